// CompoundPeaks.cpp: windows on the apex times, and the internal standard's ratio.
#include "CompoundPeaks.h"

#include <cmath>

// Matches each compound to one peak row, then turns the responses into ratios in a second pass.
// The first pass fills one entry per compound, and an entry without a match keeps its defaults.
// The second pass starts only when every entry is settled, since the internal standard may stand
// anywhere in the method's list.
std::vector<CompoundPeak> FindCompoundPeaks(const QuantMethod& method,
                                            const std::vector<PeakRow>& rows, const TimeAxis& times,
                                            int selectionStart)
{
    std::vector<CompoundPeak> found(method.compounds.size());
    for (size_t k = 0; k < method.compounds.size(); ++k) {
        const QuantCompound& compound = method.compounds[k];
        CompoundPeak& best = found[k];
        for (const PeakRow& row : rows) {
            // A closed peak always before the open rest of the run.
            if (row.channel != compound.channel || (!row.closed && best.found && !best.openEnd))
                continue;
            const PeakTimes t =
                TimesOfPeak(times, selectionStart, row.start, row.apex, row.end, row.halfWidth);
            // The negated <= puts a NaN apex time outside the window; an apex exactly on the edge
            // is inside.
            if (!(std::fabs(t.apex - compound.retentionS) <= compound.windowS))
                continue;
            CompoundPeak peak;
            peak.found = true;
            peak.channel = row.channel;
            peak.peak = row.peak;
            peak.retentionS = t.apex;
            // At the peak's own row spacing, so that standards and samples logged at different
            // rates compare.
            peak.area = AreaInHzS(row, times, selectionStart);
            peak.height = row.height;
            peak.response = method.response == ResponseKind::Height ? peak.height : peak.area;
            peak.hasResponse = true;
            peak.openEnd = !row.closed;
            // An equal response does not replace the one held, so the earlier row wins a tie.
            if (!best.found || (best.openEnd && !peak.openEnd) || peak.response > best.response)
                best = peak;
        }
    }
    if (method.HasInternalStandard()) {
        const CompoundPeak standard = found[method.Find(method.internalStandard)];
        for (size_t k = 0; k < found.size(); ++k) {
            if (method.compounds[k].name == method.internalStandard)
                continue;
            // The divisor must be above 0. Responses of 50 and 200 give 0.25, while area and
            // height stay undivided.
            if (!standard.found || !(standard.response > 0.0))
                found[k].hasResponse = false;
            else
                found[k].response /= standard.response;
            found[k].openEnd = found[k].openEnd || (found[k].found && standard.openEnd);
        }
    }
    return found;
}
