// Tokenizer.cpp: being written.
