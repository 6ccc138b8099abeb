// AndiExport.h: one channel of a report as an ANDI (AIA) chromatography netCDF file, raw data
// and peak table, which chromatography data systems import. Written through the netCDF library
// into memory, so the caller decides how the bytes reach the disk. No toolkit; any thread.
#pragma once

#include <string>
#include <vector>

struct AndiPeak {
    double retention = 0.0; // s after injection, the apex
    double start = 0.0;     // s
    double end = 0.0;       // s
    double width = 0.0;     // s at half height
    double height = 0.0;    // Hz above the baseline
    double area = 0.0;      // Hz x s
    double areaPercent = 0.0;
    double baselineStart = 0.0;  // Hz, the baseline at the peak's first row
    double baselineStop = 0.0;   // Hz, at its last row
    bool startsAtValley = false; // split from the peak before rather than rising from the baseline
    bool endsAtValley = false;
};

struct AndiInput {
    std::vector<float> ordinate;   // Hz, one value per point
    double samplingInterval = 0.0; // s between points
    double delay = 0.0;            // s from injection to the first point
    std::vector<double> retention; // s per point when the points are not evenly spaced; or empty
    std::string injectionUtc;      // ISO 8601 UTC ("2024-05-01T12:00:00.123Z"); empty: unknown
    std::string datasetUtc;        // when this file is made, same form
    std::string programVersion;    // the writer
    std::string sourceFile;        // the data file
    std::string title;             // the experiment title
    std::string processing;        // how the peaks were found (baseline mode and parameters)
    int channel = 0; // counted from 0 as the report counts them; named "channel 1" in the file
    std::vector<AndiPeak> peaks;
};

// "20240501120000+0000" from "2024-05-01T12:00:00.123Z"; empty for text of another form.
std::string AndiTimeStamp(const std::string& isoUtc);

// The file's bytes (netCDF classic format); false with the library's reason in *error.
bool WriteAndiBytes(const AndiInput& input, std::string* bytes, std::string* error);
