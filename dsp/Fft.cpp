// Fft.cpp: the radix-2 decimation-in-time transform, its bit-reversal tables and the windows
// the frequency estimator multiplies its blocks by.
#include "Fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

const int tableBits = 16; // tables for 1 .. 16 bits; larger transforms reverse directly

int** bitReverseTables = nullptr;

// Up to this size a transform's arrays stay in the cache whatever order they are visited in.
const int sharedTwiddleLimit = 8192;

// The three-term recurrence w[m] = 2 cos(step) w[m-1] - w[m-2] over one stage's twiddles.
struct Twiddles {
    double twoCos;
    double re1, re2, im1, im2; // w[m-1] and w[m-2]
    double re0 = 0.0, im0 = 0.0;

    void Next()
    {
        re0 = twoCos * re1 - re2;
        re2 = re1;
        re1 = re0;
        im0 = twoCos * im1 - im2;
        im2 = im1;
        im1 = im0;
    }
    float Re() const { return static_cast<float>(re0); }
    float Im() const { return static_cast<float>(im0); }
};

inline void Butterfly(float* outRe, float* outIm, int j, int k, float wRe, float wIm)
{
    const float pRe = wRe * outRe[k] - wIm * outIm[k];
    const float pIm = wRe * outIm[k] + wIm * outRe[k];
    outRe[k] = outRe[j] - pRe;
    outIm[k] = outIm[j] - pIm;
    outRe[j] += pRe;
    outIm[j] += pIm;
}

// One block of a stage: rows j and j + span for every j below span. The arrays never overlap,
// which lets the compiler run several butterflies at once.
void Butterflies(float* __restrict re, float* __restrict im, int span, const float* __restrict twRe,
                 const float* __restrict twIm)
{
    for (int j = 0; j < span; ++j) {
        const int k = j + span;
        const float pRe = twRe[j] * re[k] - twIm[j] * im[k];
        const float pIm = twRe[j] * im[k] + twIm[j] * re[k];
        re[k] = re[j] - pRe;
        im[k] = im[j] - pIm;
        re[j] += pRe;
        im[j] += pIm;
    }
}

[[noreturn]] void FatalSizeError(const char* format, int n)
{
    std::fprintf(stderr, format, n);
    std::exit(1);
}

} // namespace

bool IsFftSize(int n) { return n > 1 && (n & (n - 1)) == 0; }

void RequireFftSize(int n)
{
    if (!IsFftSize(n))
        FatalSizeError("%d is not a power of two\n", n);
}

int Log2Size(int n)
{
    if (n <= 1)
        FatalSizeError("Error: FFT called with size %d\n", n);
    int bit = 0;
    while ((n & (1 << bit)) == 0)
        ++bit;
    return bit;
}

int BitReverse(int index, int bitCount)
{
    // Unsigned, so that a negative index or a full 31-bit result never shifts into the sign.
    unsigned in = static_cast<unsigned>(index), out = 0;
    for (int b = 0; b < bitCount; ++b) {
        out = (out << 1) | (in & 1u);
        in >>= 1;
    }
    return static_cast<int>(out);
}

int TableBitReverse(int index, int bitCount)
{
    if (bitCount < 1 || bitCount > tableBits || !bitReverseTables)
        return BitReverse(index, bitCount);
    return bitReverseTables[bitCount - 1][index & ((1 << bitCount) - 1)];
}

void BuildBitReverseTables()
{
    if (bitReverseTables)
        return;
    bitReverseTables = new int*[tableBits];
    for (int b = 1; b <= tableBits; ++b) {
        const int size = 1 << b;
        int* table = new int[size];
        for (int j = 0; j < size; ++j)
            table[j] = BitReverse(j, b);
        bitReverseTables[b - 1] = table;
    }
}

bool HaveBitReverseTables() { return bitReverseTables != nullptr; }

void FreeBitReverseTables()
{
    if (!bitReverseTables)
        return;
    for (int b = 0; b < tableBits; ++b)
        delete[] bitReverseTables[b];
    delete[] bitReverseTables;
    bitReverseTables = nullptr;
}

void ComplexFft(int n, bool inverse, const float* inRe, const float* inIm, float* outRe,
                float* outIm)
{
    RequireFftSize(n);
    if (!bitReverseTables)
        BuildBitReverseTables();
    const int bitCount = Log2Size(n);

    for (int i = 0; i < n; ++i) {
        const int j = TableBitReverse(i, bitCount);
        outRe[j] = inRe[i];
        outIm[j] = inIm ? inIm[i] : 0.0f;
    }

    const double fullTurn = inverse ? -6.283185307179586 : 6.283185307179586;

    // The twiddles come from the three-term recurrence w[m] = 2 cos(step) w[m-1] - w[m-2],
    // seeded with w[-2] and w[-1]. It is carried in double: in float it drifts by about 1e-3
    // over a 1024-point stage, and from 2^16 points on cos(step) rounds to 1.0f, which turns
    // the recurrence into a straight line.
    int span = 1;
    for (int block = 2; block <= n; block <<= 1) {
        const double step = fullTurn / block;
        const double s2 = std::sin(-2.0 * step);
        const double s1 = std::sin(-step);
        const double c2 = std::cos(-2.0 * step);
        const double c1 = std::cos(step);
        const double twoCos = 2.0 * c1;

        if (n <= sharedTwiddleLimit) {
            // Every block of a stage walks the same twiddle sequence, so it is made once (on
            // the stack: the transform allocates nothing) and applied to all blocks; the
            // butterflies then no longer wait on the recurrence, and run over contiguous rows.
            // The values are the very same, step for step.
            float twRe[sharedTwiddleLimit / 2];
            float twIm[sharedTwiddleLimit / 2];
            Twiddles w{twoCos, c1, c2, s1, s2};
            for (int m = 0; m < span; ++m) {
                w.Next();
                twRe[m] = w.Re();
                twIm[m] = w.Im();
            }
            for (int i = 0; i < n; i += block)
                Butterflies(outRe + i, outIm + i, span, twRe, twIm);
        } else {
            // Large transforms go block by block, which keeps the memory access sequential.
            for (int i = 0; i < n; i += block) {
                Twiddles w{twoCos, c1, c2, s1, s2};
                for (int m = 0; m < span; ++m) {
                    w.Next();
                    Butterfly(outRe, outIm, i + m, i + m + span, w.Re(), w.Im());
                }
            }
        }
        span = block;
    }

    if (inverse) {
        const float scale = static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            outRe[i] /= scale;
            outIm[i] /= scale;
        }
    }
}

void ApplyWindow(int type, int n, float* data)
{
    const double twoPi = 6.283185307179586;
    switch (type) {
    case Bartlett: {
        // Deliberately asymmetric: 0 only at index 0, exactly 1 at h, 1/h at index 2h - 1; for
        // odd n the last sample keeps its value. Measurements are calibrated against this shape.
        const int h = n / 2;
        for (int i = 0; i < h; ++i)
            data[i] = static_cast<float>(data[i] * (static_cast<double>(i) / h));
        for (int i = h; i < 2 * h; ++i)
            data[i] = static_cast<float>(data[i] * (1.0 - static_cast<double>(i - h) / h));
        break;
    }
    case Hamming:
    case Hanning: {
        if (n < 2) // a one-sample window is its own centre: factor 1
            return;
        const double base = type == Hamming ? 0.54 : 0.5;
        const double swing = type == Hamming ? 0.46 : 0.5;
        for (int i = 0; i < n; ++i) {
            const double factor = base - swing * std::cos(twoPi * i / (n - 1));
            data[i] = static_cast<float>(data[i] * factor);
        }
        break;
    }
    default:
        break;
    }
}
