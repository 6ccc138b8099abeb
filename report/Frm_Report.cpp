// Frm_Report.cpp: being written.
