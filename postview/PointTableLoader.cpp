// PointTableLoader.cpp: being written.
