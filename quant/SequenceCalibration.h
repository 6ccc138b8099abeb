// SequenceCalibration.h: each compound's curve from the standards of a run list, with the
// blanks' responses for its limits: what calibrate fits from its standards and batch from a
// sequence, so that both give one calibration file for one set of runs. No toolkit, no files;
// any thread.
#pragma once

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "Sequence.h"

#include <string>
#include <vector>

// Fits one curve per compound but the internal standard, in the method's order, from the
// sequence's standards (their amounts) and blanks (a blank without the compound's peak
// responds 0; one without its internal standard is left out). peaks: per run of the sequence
// (the unknowns' and checks' are not looked at). False with *subject (a standard's file, or
// methodName for a curve) and *error when a standard lacks a compound's peak or its internal
// standard, or a curve cannot be fitted ("compound NAME: why").
bool CalibrateSequence(const QuantMethod& method, const std::string& methodName,
                       const Sequence& sequence,
                       const std::vector<std::vector<CompoundPeak>>& peaks,
                       std::vector<CompoundCalibration>* curves, std::string* subject,
                       std::string* error);
