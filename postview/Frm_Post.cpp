// Frm_Post.cpp: being written.
