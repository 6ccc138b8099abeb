// SequenceCalibration.cpp: the standards' and blanks' responses gathered per compound.
#include "SequenceCalibration.h"

#include <charconv>

namespace
{

std::string Short(double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

} // namespace

bool CalibrateSequence(const QuantMethod& method, const std::string& methodName,
                       const Sequence& sequence,
                       const std::vector<std::vector<CompoundPeak>>& peaks,
                       std::vector<CompoundCalibration>* curves, std::string* subject,
                       std::string* error)
{
    // Every standard must show every compound before any curve is fitted, so that the first
    // fault reported is the first standard's.
    for (size_t i = 0; i < sequence.runs.size(); ++i) {
        const SequenceRun& run = sequence.runs[i];
        if (run.type != RunType::Standard)
            continue;
        for (size_t k = 0; k < method.compounds.size(); ++k) {
            const QuantCompound& c = method.compounds[k];
            const CompoundPeak& peak = peaks[i][k];
            *subject = run.file;
            if (!peak.found) {
                *error = "no peak of " + c.name + " on channel " + std::to_string(c.channel + 1) +
                         " with its apex within " + Short(c.retentionS) + " +- " +
                         Short(c.windowS) + " s";
                return false;
            }
            if (!peak.hasResponse) {
                *error = "the internal standard " + method.internalStandard +
                         " gives no response to divide by";
                return false;
            }
            if (peak.openEnd) {
                *error = "the peak of " + c.name + " (apex at " + Short(peak.retentionS) +
                         " s) is still above the baseline where the run ends (open_end), so "
                         "its area is not the whole peak's";
                return false;
            }
        }
    }
    std::vector<CompoundCalibration> made;
    for (size_t k = 0; k < method.compounds.size(); ++k) {
        const QuantCompound& c = method.compounds[k];
        if (c.name == method.internalStandard)
            continue;
        CompoundCalibration cc;
        cc.name = c.name;
        cc.channel = c.channel;
        std::vector<double> amounts, responses, blanks;
        for (size_t i = 0; i < sequence.runs.size(); ++i) {
            const SequenceRun& run = sequence.runs[i];
            const CompoundPeak& peak = peaks[i][k];
            if (run.type == RunType::Standard) {
                amounts.push_back(run.amounts[k]);
                responses.push_back(peak.response);
                cc.files.push_back(run.file);
            } else if (run.type == RunType::Blank && (peak.hasResponse || !peak.found)) {
                blanks.push_back(peak.hasResponse ? peak.response : 0.0);
                cc.blankFiles.push_back(run.file);
            }
        }
        std::string why;
        if (!FitCalibration(amounts, responses, method.curve, &cc.curve, &why, blanks)) {
            *subject = methodName;
            *error = "compound " + c.name + ": " + why;
            return false;
        }
        made.push_back(cc);
    }
    *curves = made;
    return true;
}
