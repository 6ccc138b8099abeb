// QuantMethod.h: a quantitation method as a lab writes it in a JSON file: what each compound is
// (channel, retention time and window), how its peaks are integrated, and how its calibration
// curve is fitted. No toolkit; any thread.
#pragma once

#include "CalibrationCurve.h"
#include "ReportSession.h" // BaselineMode

#include <cstddef>
#include <string>
#include <vector>

enum class ResponseKind { Area, Height };
// "area" / "height"
const char* ResponseKindName(ResponseKind kind);

struct QuantCompound {
    std::string name;
    int channel = 0;         // 0 or 1, as in the peak report
    double retentionS = 0.0; // s after the start of the run
    double windowS = 0.0;    // the apex lies within retentionS +- windowS
};

// The tolerance of a check standard when the method names none, percent of the nominal amount.
constexpr double DefaultCheckTolerancePct = 15.0;

struct QuantMethod {
    std::string amountUnit; // "mg/L"
    ResponseKind response = ResponseKind::Area;
    CurveSettings curve;
    BaselineMode baselineMode = BaselineMode::Drift;
    int threshold = 0;            // Hz above the baseline
    double driftPeriodS = 0.0;    // the shortest baseline feature followed, s; 0: the default
    std::string internalStandard; // a compound's name, or empty
    std::vector<QuantCompound> compounds;
    // A check standard passes when its amount lies within this many percent of its nominal.
    double checkTolerancePct = DefaultCheckTolerancePct;

    // The index of the compound so named, or -1.
    int Find(const std::string& name) const;
    bool HasInternalStandard() const { return !internalStandard.empty(); }
};

// Reads the method from JSON text. False with *error set to the field at fault and what is
// wrong with it, "compound NAME: field: problem" or "field: problem", when a field is missing,
// given twice, of the wrong kind, outside its range, or not one the method has.
bool ParseQuantMethod(const std::string& text, QuantMethod* method, std::string* error);

// The most a method or calibration file holds: a few kilobytes make one, and anything far
// larger (or a device that never ends) is refused before it is read into memory.
inline constexpr size_t MaxQuantFileBytes = size_t(16) << 20;
// The whole small file at path, for a method or calibration (what: "a method file"): a pipe the
// user named is read once, a device or a FIFO without a writer is refused. False with *error
// (the reason, for after the file's name).
bool ReadQuantFileText(const std::string& path, const char* what, std::string* text,
                       std::string* error);
