// CalibrationFile.h: the calibration file that calibrate writes and quant reads (JSON): the
// method it was made with, and per compound its curve, quality, limits, linearity test and the
// standards it was fitted to. A reader fits each curve again from its standards, so a file
// whose numbers were changed by hand is refused rather than used; the blanks that gave its
// limits are kept with it for the same reason. No toolkit; any thread.
#pragma once

#include "CalibrationCurve.h"
#include "QuantMethod.h"

#include <string>
#include <vector>

struct CompoundCalibration {
    std::string name;
    int channel = 0;
    CalibrationCurve curve;
    std::vector<std::string> files;      // the standard of each level, in the curve's order
    std::vector<std::string> blankFiles; // the blank of each of the curve's blanks, in order
};

// The method as a calibration keeps it (JSON): every field the results depend on, defaults
// included, so that two methods that would give other numbers are told apart.
std::string MethodJsonText(const QuantMethod& method);

// "Hz s", "Hz" or "ratio": what the method's responses are measured in.
const char* ResponseUnit(const QuantMethod& method);

// The file's text (ending with a line end). program: "<program> <version>" of the writer;
// methodFile: the method's name as given.
std::string CalibrationJson(const QuantMethod& method, const std::string& methodFile,
                            const std::string& program,
                            const std::vector<CompoundCalibration>& curves);

// Reads a calibration made with `method` (the same fields, compounds and settings; a default the
// method leaves out is the same as that value stated): one curve for each compound but the
// internal standard, in the method's order. False with *error when the text is not such a file
// or gives a key twice, was made with another method (naming the field that differs and both
// values), lacks a compound, or holds coefficients that its standards do not give.
bool ParseCalibration(const std::string& text, const QuantMethod& method,
                      std::vector<CompoundCalibration>* curves, std::string* error);

// Whether a file's name can be kept in a calibration file as it is: JSON text is UTF-8, and a
// name in another encoding would be kept as some other name.
bool KeepableName(const std::string& name);
