// Fft.h: radix-2 complex FFT on single-precision arrays, and in-place window functions.
// GUI thread only: the lazily built bit-reversal tables are process-wide and unlocked.
#pragma once

enum WindowType { Rectangular = 0, Bartlett = 1, Hamming = 2, Hanning = 3 };

// True for n > 1 with a single bit set.
bool IsFftSize(int n);
// Ends the program (status 1, "<n> is not a power of two") unless IsFftSize(n).
void RequireFftSize(int n);
// Base-2 logarithm of a power of two (index of the lowest set bit); exits with status 1 for
// n <= 1.
int Log2Size(int n);
// The lowest bitCount bits of index in reverse order; higher bits are ignored.
int BitReverse(int index, int bitCount);
// BitReverse from the tables for bitCount <= 16 (computed when they are absent or for more bits).
int TableBitReverse(int index, int bitCount);
// Allocates the 16 tables (about half a megabyte) if they are absent.
void BuildBitReverseTables();
// Whether the tables are present (built by the first transform, gone after the release).
bool HaveBitReverseTables();
// Releases the tables; harmless when they are absent. The next transform rebuilds them.
void FreeBitReverseTables();
// Transforms n complex values (n a power of two, else exit status 1). inIm may be null (all
// imaginary inputs 0). Forward uses the positive exponent; inverse divides by n. Inputs and
// outputs are distinct arrays of n floats; inputs are not modified. Allocates nothing apart from
// the tables on first use.
void ComplexFft(int n, bool inverse, const float* inRe, const float* inIm, float* outRe,
                float* outIm);
// Multiplies data[0 .. n-1] in place by the window's factors (WindowType); other types change
// nothing. Hamming and Hanning of a single sample leave it unchanged.
void ApplyWindow(int type, int n, float* data);
