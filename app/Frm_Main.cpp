// Frm_Main.cpp: being written.
