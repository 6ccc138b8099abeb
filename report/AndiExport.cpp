// AndiExport.cpp: the raw-data and peak-table categories of the chromatography interchange
// format, by the netCDF library's own calls.
#include "AndiExport.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{

// Collects the first failing call's reason; every later call is skipped.
class NcWriter
{
public:
    bool Ok() const { return status == NC_NOERR; }
    const char* Why() const { return nc_strerror(status); }
    template <typename Call> void operator()(Call call)
    {
        if (Ok())
            status = call();
    }
    int status = NC_NOERR;
};

float Float(double v)
{
    if (std::isnan(v))
        return 0.0f;
    return static_cast<float>(
        std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

void Text(NcWriter& nc, int ncid, int var, const char* name, const std::string& value)
{
    nc([&] { return nc_put_att_text(ncid, var, name, value.size(), value.c_str()); });
}

} // namespace

std::string AndiTimeStamp(const std::string& iso)
{
    // YYYY-MM-DDThh:mm:ss, then anything up to a final Z.
    static const char shape[] = "dddd-dd-ddTdd:dd:dd";
    if (iso.size() < sizeof shape - 1 || iso.back() != 'Z')
        return "";
    std::string digits;
    for (size_t k = 0; k + 1 < sizeof shape; ++k) {
        const char want = shape[k];
        if (want == 'd') {
            if (!std::isdigit(static_cast<unsigned char>(iso[k])))
                return "";
            digits += iso[k];
        } else if (iso[k] != want) {
            return "";
        }
    }
    return digits + "+0000";
}

bool WriteAndiBytes(const AndiInput& in, std::string* bytes, std::string* error)
{
    bytes->clear();
    // A reader takes every number of the peak table as measured: an area or share that the
    // file's single-precision values cannot hold has no value to write, and 0 or the largest
    // float would be a lie.
    for (size_t k = 0; k < in.peaks.size(); ++k) {
        const AndiPeak& p = in.peaks[k];
        const char* what = nullptr;
        if (!std::isfinite(p.area) || !std::isfinite(p.areaPercent) || std::fabs(p.area) > FLT_MAX)
            what = "area";
        else if (!std::isfinite(p.height) || std::fabs(p.height) > FLT_MAX)
            what = "height";
        if (what) {
            if (error)
                *error = std::string("the ") + what + " of peak " + std::to_string(k + 1) +
                         " is too large to hold (beyond what a single-precision value holds, "
                         "3.4e38)";
            return false;
        }
    }
    NcWriter nc;
    int ncid = -1;
    const size_t points = in.ordinate.size();
    const size_t peaks = in.peaks.size();
    // No initial size: the library hands back the whole block it was given, and a block larger
    // than the file would end it with whatever that memory held before.
    nc([&] { return nc_create_mem("andi.cdf", NC_CLOBBER, 0, &ncid); });
    if (!nc.Ok()) {
        if (error)
            *error = std::string("cannot create the netCDF file: ") + nc.Why();
        return false;
    }
    int pointDim = -1, peakDim = -1, codeDim = -1;
    // The peak table is the record dimension: the classic format allows one, and a fixed
    // dimension cannot be empty, while a run without peaks must still say so.
    nc([&] { return nc_def_dim(ncid, "point_number", std::max<size_t>(points, 1), &pointDim); });
    nc([&] { return nc_def_dim(ncid, "peak_number", NC_UNLIMITED, &peakDim); });
    nc([&] { return nc_def_dim(ncid, "_2_byte_string", 2, &codeDim); });

    // Category 1, administrative information, as global attributes.
    Text(nc, ncid, NC_GLOBAL, "dataset_completeness", "C1+C2");
    Text(nc, ncid, NC_GLOBAL, "aia_template_revision", "1.0");
    Text(nc, ncid, NC_GLOBAL, "netcdf_revision", nc_inq_libvers());
    Text(nc, ncid, NC_GLOBAL, "languages", "English");
    Text(nc, ncid, NC_GLOBAL, "dataset_origin", in.programVersion);
    Text(nc, ncid, NC_GLOBAL, "dataset_date_time_stamp", AndiTimeStamp(in.datasetUtc));
    if (!in.injectionUtc.empty())
        Text(nc, ncid, NC_GLOBAL, "injection_date_time_stamp", AndiTimeStamp(in.injectionUtc));
    Text(nc, ncid, NC_GLOBAL, "experiment_title", in.title);
    Text(nc, ncid, NC_GLOBAL, "source_file_reference", in.sourceFile);
    Text(nc, ncid, NC_GLOBAL, "detector_name", "channel " + std::to_string(in.channel + 1));
    Text(nc, ncid, NC_GLOBAL, "detector_unit", "Hz");
    Text(nc, ncid, NC_GLOBAL, "retention_unit", "Seconds");
    Text(nc, ncid, NC_GLOBAL, "raw_data_table_name", in.sourceFile);
    Text(nc, ncid, NC_GLOBAL, "peak_processing_results_table_name", in.processing);
    Text(nc, ncid, NC_GLOBAL, "peak_processing_results_comments",
         "areas in Hz x Seconds; heights and baseline values in Hz");

    // Category 2, raw data.
    const char* scalars[] = {"detector_maximum_value", "detector_minimum_value",
                             "actual_run_time_length", "actual_sampling_interval",
                             "actual_delay_time"};
    int scalarVar[5];
    for (int k = 0; k < 5; ++k)
        nc([&] { return nc_def_var(ncid, scalars[k], NC_FLOAT, 0, nullptr, &scalarVar[k]); });
    int ordinateVar = -1, retentionVar = -1;
    nc([&] { return nc_def_var(ncid, "ordinate_values", NC_FLOAT, 1, &pointDim, &ordinateVar); });
    const bool uneven = in.retention.size() == points && points > 0;
    Text(nc, ncid, ordinateVar, "uniform_sampling_flag", uneven ? "N" : "Y");
    if (uneven)
        nc([&] {
            return nc_def_var(ncid, "raw_data_retention", NC_FLOAT, 1, &pointDim, &retentionVar);
        });

    // The peak table (processing results).
    const char* peakNames[] = {
        "peak_retention_time",  "peak_start_time",     "peak_end_time",
        "peak_width",           "peak_height",         "peak_area",
        "peak_area_percent",    "peak_height_percent", "baseline_start_time",
        "baseline_start_value", "baseline_stop_time",  "baseline_stop_value"};
    const int peakColumns = sizeof peakNames / sizeof peakNames[0];
    int peakVar[peakColumns];
    for (int k = 0; k < peakColumns; ++k)
        nc([&] { return nc_def_var(ncid, peakNames[k], NC_FLOAT, 1, &peakDim, &peakVar[k]); });
    int codeDims[2] = {peakDim, codeDim};
    int startCodeVar = -1, stopCodeVar = -1;
    nc([&] {
        return nc_def_var(ncid, "peak_start_detection_code", NC_CHAR, 2, codeDims, &startCodeVar);
    });
    nc([&] {
        return nc_def_var(ncid, "peak_stop_detection_code", NC_CHAR, 2, codeDims, &stopCodeVar);
    });
    nc([&] { return nc_enddef(ncid); });

    double lo = 0.0, hi = 0.0;
    if (points > 0) {
        lo = hi = in.ordinate[0];
        for (float v : in.ordinate) {
            if (std::isfinite(v)) {
                lo = std::min<double>(lo, v);
                hi = std::max<double>(hi, v);
            }
        }
    }
    const double values[5] = {hi, lo, in.samplingInterval * static_cast<double>(points),
                              in.samplingInterval, in.delay};
    for (int k = 0; k < 5; ++k) {
        const float v = Float(values[k]);
        nc([&] { return nc_put_var_float(ncid, scalarVar[k], &v); });
    }
    if (points > 0)
        nc([&] { return nc_put_var_float(ncid, ordinateVar, in.ordinate.data()); });
    if (uneven) {
        std::vector<float> r(points);
        for (size_t i = 0; i < points; ++i)
            r[i] = Float(in.retention[i]);
        nc([&] { return nc_put_var_float(ncid, retentionVar, r.data()); });
    }

    double heightSum = 0.0;
    for (const AndiPeak& p : in.peaks)
        heightSum += p.height;
    std::vector<float> column(peaks);
    for (int k = 0; k < peakColumns && peaks > 0; ++k) {
        for (size_t i = 0; i < peaks; ++i) {
            const AndiPeak& p = in.peaks[i];
            const double v[peakColumns] = {
                p.retention,   p.start,
                p.end,         p.width,
                p.height,      p.area,
                p.areaPercent, heightSum > 0.0 ? p.height / heightSum * 100.0 : 0.0,
                p.start,       p.baselineStart,
                p.end,         p.baselineStop};
            column[i] = Float(v[k]);
        }
        const size_t start = 0, count = peaks;
        nc([&] { return nc_put_vara_float(ncid, peakVar[k], &start, &count, column.data()); });
    }
    // "B": the peak meets the baseline there; "V": it was split from its neighbour at a valley.
    for (size_t i = 0; i < peaks; ++i) {
        const size_t start[2] = {i, 0}, count[2] = {1, 2};
        const char* startCode = in.peaks[i].startsAtValley ? "V " : "B ";
        const char* stopCode = in.peaks[i].endsAtValley ? "V " : "B ";
        nc([&] { return nc_put_vara_text(ncid, startCodeVar, start, count, startCode); });
        nc([&] { return nc_put_vara_text(ncid, stopCodeVar, start, count, stopCode); });
    }

    NC_memio memio{};
    const int closed = nc_close_memio(ncid, &memio);
    if (nc.Ok() && closed != NC_NOERR)
        nc.status = closed;
    if (memio.memory) {
        if (nc.Ok())
            bytes->assign(static_cast<const char*>(memio.memory), memio.size);
        std::free(memio.memory); // the library hands the block over
    }
    if (!nc.Ok()) {
        bytes->clear();
        if (error)
            *error = std::string("netCDF: ") + nc.Why();
        return false;
    }
    return true;
}
