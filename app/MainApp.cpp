// MainApp.cpp: being written.
