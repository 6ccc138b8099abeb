// Fft.h: radix-2 complex FFT on single-precision arrays, and in-place window functions.
// GUI thread only: the lazily built bit-reversal tables are process-wide and unlocked.
#pragma once

enum WindowType { Rectangular = 0, Bartlett = 1, Hamming = 2, Hanning = 3 };

bool IsFftSize(int n);
// Base-2 logarithm of a power of two; exits with status 1 for n <= 1.
int Log2Size(int n);
int BitReverse(int index, int bitCount);
// BitReverse from the tables for bitCount <= 16 (the tables must exist), computed otherwise.
int TableBitReverse(int index, int bitCount);
void BuildBitReverseTables();
void FreeBitReverseTables();
// Transforms n complex values (n a power of two, else exit status 1). inIm may be null.
// Forward uses the positive exponent; inverse divides by n. Inputs are not modified.
void ComplexFft(int n, bool inverse, const float* inRe, const float* inIm, float* outRe,
                float* outIm);
// Multiplies data[0 .. n-1] in place by the window's factors; other types change nothing.
void ApplyWindow(int type, int n, float* data);
