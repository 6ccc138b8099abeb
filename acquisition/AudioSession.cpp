// AudioSession.cpp: being written.
