// RunList.h: the Quantify window's run list as the texts of its cells, and the sequence those
// stand for, both ways: what the table shows of a sequence opened, and the sequence a list typed
// in says. Its own rows are counted as the table numbers them, the first run being run 1. No
// toolkit; any thread, so that a long list is read and made on a worker.
#pragma once

#include "Sequence.h"

#include <string>
#include <vector>

// The fixed columns; one amount column per compound follows them, in the method's order.
enum RunColumn { RUN_FILE, RUN_TYPE, RUN_AMOUNT, RUN_LEVEL, RUN_REPLICATE, RUN_FIXED };

// Rows of cells (UTF-8), each as wide as the list: the fixed columns, then the amounts.
using RunRows = std::vector<std::vector<std::string>>;

// The sequence the rows say, the compounds of the amount columns named by amountColumns; a
// row with nothing in it is no run. False with "run N: FIELD: problem" in *error (N the list's
// row), or the sequence reader's words for what is not one row's fault.
bool SequenceOfRows(const RunRows& rows, const std::vector<std::string>& amountColumns,
                    const QuantMethod& method, Sequence* sequence, std::string* error);

// The rows that show sequence (runs of method), with one empty row after them for the next run:
// an amount alone where every compound of a run holds the same, else each compound's in its
// amount column.
RunRows RowsOfSequence(const Sequence& sequence, const QuantMethod& method,
                       const std::vector<std::string>& amountColumns);

// The compounds that get an amount column in the run list: every one but the internal
// standard, in the method's order.
std::vector<std::string> AmountColumnsOf(const QuantMethod& method);
