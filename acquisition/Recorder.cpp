// Recorder.cpp: being written.
