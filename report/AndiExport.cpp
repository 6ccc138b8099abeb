// AndiExport.cpp: the raw-data and peak-table categories of the chromatography interchange
// format, by the netCDF library's own calls.
#include "AndiExport.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{

// The netCDF library brings HDF5, curl, TLS and Kerberos with it: some 9 MB of pages that every
// run of the tool mapped at its start, a streaming check included, for the one export that
// writes netCDF. It is loaded by that export, the first time it is asked for; the header still
// types every call.
struct NetCdf {
    decltype(&::nc_strerror) strerror = nullptr;
    decltype(&::nc_inq_libvers) inq_libvers = nullptr;
    decltype(&::nc_create_mem) create_mem = nullptr;
    decltype(&::nc_close_memio) close_memio = nullptr;
    decltype(&::nc_def_dim) def_dim = nullptr;
    decltype(&::nc_def_var) def_var = nullptr;
    decltype(&::nc_enddef) enddef = nullptr;
    decltype(&::nc_put_att_text) put_att_text = nullptr;
    decltype(&::nc_put_var_float) put_var_float = nullptr;
    decltype(&::nc_put_vara_float) put_vara_float = nullptr;
    decltype(&::nc_put_vara_text) put_vara_text = nullptr;
    std::string failure; // why it could not be loaded; empty when it was
};

template <typename Function> bool Bind(void* library, const char* name, Function* slot)
{
    *slot = reinterpret_cast<Function>(dlsym(library, name));
    return *slot != nullptr;
}

NetCdf Load()
{
    NetCdf lib;
    void* library = dlopen(QUORVEX_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        lib.failure =
            std::string("cannot load the netCDF library: ") + (why ? why : QUORVEX_NETCDF_SONAME);
        return lib;
    }
    const char* missing = nullptr;
    const auto bind = [&](const char* name, auto* slot) {
        if (!missing && !Bind(library, name, slot))
            missing = name;
    };
    bind("nc_strerror", &lib.strerror);
    bind("nc_inq_libvers", &lib.inq_libvers);
    bind("nc_create_mem", &lib.create_mem);
    bind("nc_close_memio", &lib.close_memio);
    bind("nc_def_dim", &lib.def_dim);
    bind("nc_def_var", &lib.def_var);
    bind("nc_enddef", &lib.enddef);
    bind("nc_put_att_text", &lib.put_att_text);
    bind("nc_put_var_float", &lib.put_var_float);
    bind("nc_put_vara_float", &lib.put_vara_float);
    bind("nc_put_vara_text", &lib.put_vara_text);
    if (missing) {
        lib.failure = std::string("the netCDF library " QUORVEX_NETCDF_SONAME " has no ") + missing;
        dlclose(library);
    }
    return lib;
}

// Loaded once for the process (threads may export at once); kept until it ends.
const NetCdf& Library()
{
    static const NetCdf lib = Load();
    return lib;
}

// Collects the first failing call's reason; every later call is skipped.
class NcWriter
{
public:
    bool Ok() const { return status == NC_NOERR; }
    const char* Why() const { return Library().strerror(status); }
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
    const NetCdf& lib = Library();
    nc([&] { return lib.put_att_text(ncid, var, name, value.size(), value.c_str()); });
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
    const NetCdf& lib = Library();
    if (!lib.failure.empty()) {
        if (error)
            *error = lib.failure;
        return false;
    }
    NcWriter nc;
    int ncid = -1;
    const size_t points = in.ordinate.size();
    const size_t peaks = in.peaks.size();
    // No initial size: the library hands back the whole block it was given, and a block larger
    // than the file would end it with whatever that memory held before.
    nc([&] { return lib.create_mem("andi.cdf", NC_CLOBBER, 0, &ncid); });
    if (!nc.Ok()) {
        if (error)
            *error = std::string("cannot create the netCDF file: ") + nc.Why();
        return false;
    }
    int pointDim = -1, peakDim = -1, codeDim = -1;
    // The peak table is the record dimension: the classic format allows one, and a fixed
    // dimension cannot be empty, while a run without peaks must still say so.
    nc([&] { return lib.def_dim(ncid, "point_number", std::max<size_t>(points, 1), &pointDim); });
    nc([&] { return lib.def_dim(ncid, "peak_number", NC_UNLIMITED, &peakDim); });
    nc([&] { return lib.def_dim(ncid, "_2_byte_string", 2, &codeDim); });

    // Category 1, administrative information, as global attributes.
    Text(nc, ncid, NC_GLOBAL, "dataset_completeness", "C1+C2");
    Text(nc, ncid, NC_GLOBAL, "aia_template_revision", "1.0");
    Text(nc, ncid, NC_GLOBAL, "netcdf_revision", lib.inq_libvers());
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
        nc([&] { return lib.def_var(ncid, scalars[k], NC_FLOAT, 0, nullptr, &scalarVar[k]); });
    int ordinateVar = -1, retentionVar = -1;
    nc([&] { return lib.def_var(ncid, "ordinate_values", NC_FLOAT, 1, &pointDim, &ordinateVar); });
    const bool uneven = in.retention.size() == points && points > 0;
    Text(nc, ncid, ordinateVar, "uniform_sampling_flag", uneven ? "N" : "Y");
    if (uneven)
        nc([&] {
            return lib.def_var(ncid, "raw_data_retention", NC_FLOAT, 1, &pointDim, &retentionVar);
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
        nc([&] { return lib.def_var(ncid, peakNames[k], NC_FLOAT, 1, &peakDim, &peakVar[k]); });
    int codeDims[2] = {peakDim, codeDim};
    int startCodeVar = -1, stopCodeVar = -1;
    nc([&] {
        return lib.def_var(ncid, "peak_start_detection_code", NC_CHAR, 2, codeDims, &startCodeVar);
    });
    nc([&] {
        return lib.def_var(ncid, "peak_stop_detection_code", NC_CHAR, 2, codeDims, &stopCodeVar);
    });
    nc([&] { return lib.enddef(ncid); });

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
        nc([&] { return lib.put_var_float(ncid, scalarVar[k], &v); });
    }
    if (points > 0)
        nc([&] { return lib.put_var_float(ncid, ordinateVar, in.ordinate.data()); });
    if (uneven) {
        std::vector<float> r(points);
        for (size_t i = 0; i < points; ++i)
            r[i] = Float(in.retention[i]);
        nc([&] { return lib.put_var_float(ncid, retentionVar, r.data()); });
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
        nc([&] { return lib.put_vara_float(ncid, peakVar[k], &start, &count, column.data()); });
    }
    // "B": the peak meets the baseline there; "V": it was split from its neighbour at a valley.
    for (size_t i = 0; i < peaks; ++i) {
        const size_t start[2] = {i, 0}, count[2] = {1, 2};
        const char* startCode = in.peaks[i].startsAtValley ? "V " : "B ";
        const char* stopCode = in.peaks[i].endsAtValley ? "V " : "B ";
        nc([&] { return lib.put_vara_text(ncid, startCodeVar, start, count, startCode); });
        nc([&] { return lib.put_vara_text(ncid, stopCodeVar, start, count, stopCode); });
    }

    NC_memio memio{};
    const int closed = lib.close_memio(ncid, &memio);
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
