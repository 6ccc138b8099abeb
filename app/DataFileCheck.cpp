// DataFileCheck.cpp: being written.
