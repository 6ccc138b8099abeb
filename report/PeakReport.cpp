// PeakReport.cpp: being written.
