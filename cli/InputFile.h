// InputFile.h: what the tool adds to the data-file check and load: a folder is refused (the
// line reader would take it for an empty file), a file that does not open is told by the
// system's reason, a file the check refuses takes one line naming it with the check's own
// words (the desktop prints them as its lines of their own), and a pipe, FIFO or other stream,
// which gives its bytes only once, is read once into memory so that the check and both passes
// of the loader see the same lines.
#pragma once

#include "DataFormat.h"
#include "FileReport.h"

#include <memory>
#include <string>

class Configuration;
class PointTableLoader;

// The settings in default.cfg of the working directory, read as the windows read them, except
// that a folder without one is no fault: the tool then takes the defaults without a word, since
// scripts take any line on stderr for trouble. A default.cfg that is a folder, a FIFO or a
// device is told in one line and the defaults are used; one that is wrong prints its
// diagnostics as ever.
std::unique_ptr<Configuration> ReadToolSettings();

// "quorvex-cli: <path>: Is a directory" on stderr and false for a folder; true otherwise
// (a file that does not exist or cannot be read is left to the reader to report).
bool RefuseFolder(const std::string& path);

// One data file named on the command line, checked and then loaded. Main thread only.
class DataFileInput
{
public:
    explicit DataFileInput(std::string path);

    // RefuseFolder, then the data-file check. Each refusal is one line on stderr: a file that
    // does not open "quorvex-cli: <path>: <the system's reason>", one the check refuses
    // "quorvex-cli: <path>: <its first diagnostic>" ("Invalid token in line 21"), a stream
    // larger than maxStreamBytes. True when the file may be loaded.
    bool Check();
    // Loads what Check() passed into loader (its own diagnostics on failure). A row holding a
    // number too large for the table's single precision is refused with its line number.
    bool Load(PointTableLoader& loader);

    // A stream is held in memory whole; more than this is refused rather than let grow until
    // memory runs out (a device such as /dev/zero never ends).
    static constexpr size_t maxStreamBytes = size_t(1) << 30;

private:
    bool ReadStream(int fd);

    std::string path;
    bool inMemory = false;
    std::string bytes; // the stream's whole contents, when inMemory
};

// Frees a loaded table of `rows` rows.
struct TableRelease {
    int rows = 0;
    void operator()(DataPoint** table) const { FreePointTable(table, rows); }
};

// A data file's rows, owned.
struct LoadedFile {
    std::unique_ptr<DataPoint*, TableRelease> table;
    int rowCount = 0;
    int channels = 0;
    LoadedRows Rows() const { return {table.get(), rowCount, channels}; }
};

// DataFileInput's check and load of path into *loaded; false when it cannot be loaded (the
// reasons printed).
bool LoadDataFile(const std::string& path, LoadedFile* loaded);
