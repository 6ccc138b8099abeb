// InputFile.h: what the tool adds to the data-file check and load: a folder is refused (the
// line reader would take it for an empty file), a file that does not open is told by the
// system's reason, a file the check refuses takes one line naming it with the check's own
// words (the desktop prints them as its lines of their own), and a pipe, FIFO or other stream,
// which gives its bytes only once, is read once like any file, up to a limit.
#pragma once

#include "BlockLineReader.h"
#include "DataFormat.h"
#include "FileReport.h"

#include <memory>
#include <string>

class CheckedRows;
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

// One data file named on the command line, checked and loaded in one reading. Main thread only.
class DataFileInput
{
public:
    explicit DataFileInput(std::string path);

    // RefuseFolder, then the data-file check and the load into loader in the same reading.
    // Each refusal is one line on stderr: a file that does not open "quorvex-cli: <path>: <the
    // system's reason>", one the check refuses "quorvex-cli: <path>: <its first diagnostic>"
    // ("Invalid token in line 21"), a stream larger than maxStreamBytes, a read that fails, a
    // row holding a number too large for the table's single precision (with its line number);
    // a table too large for memory is told by the loader. True when loaded.
    bool CheckAndLoad(PointTableLoader& loader);
    // The same check, without a table: each row of the file is handed to rows as it is read.
    // True when the file passed (the rows may still hold a number beyond a float: rows judge).
    bool Check(CheckedRows& rows);

    // A stream is read once, as a file is; more than this is refused rather than read on until
    // whatever it fills runs out (a device such as /dev/zero never ends).
    static constexpr long long maxStreamBytes = 1LL << 30;

private:
    // The reading of the file, or null after the refusal has been printed.
    std::unique_ptr<BlockLineReader> Open();
    // The refusal of a reading that stopped short; false.
    bool RefuseUnfinished(const BlockLineReader& reader);
    // The check's diagnostics, caught while the reading runs, told in one line; false.
    bool RefuseInvalid(const std::string& printed);

    std::string path;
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
