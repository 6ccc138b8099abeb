// Configuration.cpp: being written.
