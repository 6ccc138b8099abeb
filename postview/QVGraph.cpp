// QVGraph.cpp: being written.
