// LineReader.cpp: being written.
