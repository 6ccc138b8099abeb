// Frm_Coll.cpp: being written.
