// Fft.cpp: being written.
