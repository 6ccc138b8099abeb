// CliMain.cpp: quorvex-cli, the command-line companion: the options of each subcommand.
#include "BatchCommands.h"
#include "CheckCommand.h"
#include "CollectCommands.h"
#include "Configuration.h" // SettingsFileName
#include "DriftBaseline.h"
#include "EstimatorKind.h"
#include "OutputFile.h"
#include "QuantCommands.h"
#include "ReportCommands.h"
#include "ReportPdf.h" // PdfPeakLimit
#include "RunRecord.h"

#include <CLI/CLI.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace
{

// A frequency the analysis can hold: finite and within the float range.
const CLI::Validator hertz(
    [](std::string& text) -> std::string {
        // CLI11 hands the validator the text as typed, before the option's field is filled, so the
        // number is parsed here just for the test. The text is left unchanged and is converted
        // again into the field afterwards.
        double value = 0.0;
        // Words such as "nan" and "inf" are numbers to this conversion, so passing it does not yet
        // mean that the value can be used; the next test refuses them.
        if (!CLI::detail::lexical_cast(text, value))
            return "not a number: " + text;
        // Both halves are needed. NaN compares false with everything, so the FLT_MAX test alone
        // would let it through, while 1e39 is a finite double and passes isfinite but lies beyond
        // the largest float, about 3.4e38. The absolute value makes the limit hold for negative
        // frequencies too, which stay allowed, as an offset can be below zero.
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
            return "not a finite frequency: " + text;
        // An empty string is how a CLI11 validator accepts a value; any other text becomes the
        // words of the usage error.
        return "";
    },
    "HZ");

// A real number from min to max: CLI::Range lets "nan" through, since no comparison with it
// is true, and a NaN duration or stiffness would run unbounded or give NaN baselines.
CLI::Validator FiniteRange(double min, double max)
{
    // The bounds are captured by value because the validator is kept with its option and runs
    // during parsing, long after this call has returned.
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            // The validator does its own parse of the text and works in double whatever the
            // field's type, so the bounds are compared before any narrowing to the field.
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value))
                return "not a number: " + text;
            // The test asks whether the value is inside and negates the answer. Written as value <
            // min || value > max it would be false for NaN and accept it. Both ends count as
            // inside: with bounds 0 and 1e9, "0" and "1e9" pass, while "-1", "inf" and "nan" are
            // refused.
            if (!(value >= min && value <= max))
                return "Value " + text + " not in range " + CLI::detail::to_string(min) + " to " +
                       CLI::detail::to_string(max);
            // The third argument below is the type description that the help shows beside the
            // option. Options that call type_name, such as --drift-period with S, replace their
            // own type's name there; the range still comes from this validator.
            return "";
        },
        "FLOAT in [" + CLI::detail::to_string(min) + " - " + CLI::detail::to_string(max) + "]");
}

// The longest log: some thirty years, and a time the clock can add to now without overflow.
const double maxLogSeconds = 1e9;

// This string is put together from function results before main runs, so ReadingRangeText and
// ReadingBoundText must not depend on a global of another source file that is itself set up at run
// time: C++ gives no order between the two. The reading bounds come from the constants, so the
// help follows them when they change; the layout of the lines is typed here and has to be kept
// equal to what check prints.
const std::string checkFooter =
    "For each valid FILE, standard output gets one summary line\n"
    "  FILE: valid, <n> rows, <c> channels, <k> findings\n"
    "then one line per finding, in order of its first row:\n"
    "  FILE: channel <c>, rows <first>-<last>: run of <n> identical values (<v> Hz)\n"
    "  FILE: channel <c>, rows <first>-<last>: 0 Hz\n"
    "  FILE: channel <c>, rows <first>-<last>: outside " +
    ReadingRangeText() +
    "\n"
    "  FILE: channel <c>, rows <first>-<last>: frozen tail of <n> identical values (<v> Hz)\n"
    "Channels are numbered 1 and 2, as the windows name them, and rows from 0, as in the\n"
    "report (row r is line r + 1).\n"
    "A run is reported when it is longer than --max-run rows; the run that reaches the last\n"
    "row is a frozen tail when it holds at least --tail-run rows. 0 Hz is what a channel that\n"
    "never measured holds; the estimator only reports values strictly between " +
    ReadingBoundText(LowestReading) + " and " + ReadingBoundText(HighestReading) +
    " Hz.\n"
    "An invalid FILE gets one line on standard error, FILE: and the first of the desktop\n"
    "program's diagnostics (\"Invalid token in line 21\"), or the system's reason when it does\n"
    "not open.\n"
    "Exit status: 0 when every FILE is valid (findings or not), 1 otherwise.";

// Built before main, as checkFooter is. PdfPeakLimit and the settings file's name are taken from
// the code, while the column list, the default values and the formulas are plain text that has to
// be changed by hand together with the output they describe. The percent signs stand single
// because the text goes to the parser's footer and is never a printf format.
const std::string reportFooter =
    "Defaults are the post-collection window's starting values for each FILE, taken from its\n"
    "first measured line: the first whose values are all finite and above 0 Hz (a collection\n"
    "writes lines of 0 Hz until its first reading; a file with no measured line uses its first\n"
    "line). They are channel 1 minus channel 2 of that line as the offset (added to channel 2,\n"
    "it puts channel 2's point there on channel 1's), the baseline slider's whole-Hz value of\n"
    "that line's lowest frequency as drawn (the slider stops at +-1000000000 Hz),\n"
    "peak_threshold from " +
    std::string(SettingsFileName) +
    ", every row.\n"
    "Without --report, --processed, --csv or --pdf the reports go to standard output.\n"
    "--report and --processed write the same bytes as the report window's saves.\n"
    "--csv columns: file, channel (0 for channel 1, 1 for channel 2: counted from 0 as the\n"
    "report counts them, PEAKS FOR CHANNEL 0 being channel 1), peak (1, 2, ...), start_row,\n"
    "end_row, apex_row (rows counted from the selection's first row, as in the report), height\n"
    "(Hz above the baseline), half_height_width (rows between the linearly interpolated\n"
    "crossings of half the height, or the peak's end rows where it stays above), area (Hz x\n"
    "rows), area_percent\n"
    "(of the channel's total; empty when that overflowed), then the parameters used: baseline,\n"
    "threshold, offset, selection_start, selection_width (baseline empty in drift mode), then\n"
    "start_s, apex_s, end_s, width_s (the peak's rows and half-height width in seconds; empty\n"
    "when the rows' times are not known) and baseline_mode, then area_hz_s (the area in Hz x\n"
    "s at the peak's own mean row spacing; empty without times), fit_rmse (Hz, of the fit of\n"
    "the peak's cluster under --integration fit; else empty), plates (5.54 (tR / w0.5)^2, tR\n"
    "the apex's time since the run's start, or its row counted from the file's first as 1\n"
    "without times, w0.5 the width at half height, twice its one side where a neighbour fused\n"
    "above half its height hides the other), tailing (USP, W0.05 / 2f at 5 % of the height),\n"
    "asymmetry (at 10 % of the height, the part after the apex over the part before it),\n"
    "resolution (USP, 1.18 (t2 - t1) / (w0.5,1 + w0.5,2) to the previous peak of the\n"
    "channel; empty for the first) and signal_to_noise (2H / h, h the peak-to-peak of the trace\n"
    "less its baseline over the rows of no listed peak within 20 half-height widths centred on\n"
    "the apex, or over all such rows of the selection where that window holds fewer than 10),\n"
    "each measured on the trace (on the peak's fitted component under --integration fit),\n"
    "empty where the trace does not come down to the level it needs; and closed (yes, or no\n"
    "for the region still open at the selection's end, listed after its channel's peaks\n"
    "without a share). One header line, one line per\n"
    "peak. In drift mode the report text says so after its first line, the processed data\n"
    "holds the values less the drifting baseline (Hz above it, at least 0), and a processed\n"
    "OUT gets OUT.json beside it naming the mode and its parameters.\n"
    "--pdf writes the report a lab files, on numbered A4 pages: the data file's name, size and\n"
    "SHA-256, its run record (or \"no run record\"), the parameters, the chromatogram as plot\n"
    "draws it, the peak table (the numbers of --csv: rows, seconds when known, height, half\n"
    "width, area with two decimals as in the report, area %) with its totals, and the program\n"
    "and time that made it; one FILE. A report of more than " +
    std::to_string(PdfPeakLimit) +
    " peaks (noise read at a low\n"
    "threshold) is refused, since its table would run to hundreds of pages, unless\n"
    "--pdf-all-peaks is given; the plot numbers the peaks whose numbers fit, the tallest first.\n"
    "With --method METHOD --calibration CAL.json (see\n"
    "calibrate and quant) the report is made with the method's baseline mode, threshold, drift\n"
    "period and significant valleys, and the starting baseline, channel 2 offset, drift\n"
    "asymmetry and drop-line integration, in place of those options (as its standards were\n"
    "integrated), and the PDF adds a table of Amounts after the totals: the columns of quant\n"
    "--csv but the file.\n"
    "Outputs are written all together or not at all; OUT may be - for standard output, and an\n"
    "OUT that is a FIFO or a device is written straight. An OUT that is one of the FILEs, or\n"
    "two OUTs naming the same file, are refused. Exit status 0 on success, 1 otherwise.";

// The options report, plot and export share beyond the selection: times and baseline mode.
const std::string timesAndBaselineFooter =
    "Times: the first of these gives the rows' times: --seconds-per-line S (row r written\n"
    "(r + 1) x S seconds after its collection started); --times, the measured times of a log\n"
    "--times file; NAME-times.csv beside NAME.dat, as log --times writes it (as the windows take\n"
    "it; one that does not fit the file is passed over, with a note on stderr); the nominal\n"
    "seconds per line S (period x points averaged) of the run record FILE.json that the\n"
    "collection window, log and measure -o write beside a raw data file. Without any of them (a\n"
    "run record missing, unreadable or not ours) there are no times (one note on stderr).\n"
    "Baseline: --baseline-mode constant (the default) measures every peak from --baseline, as\n"
    "the windows do. drift estimates a smooth baseline under each channel over the selection\n"
    "by asymmetric least squares (Eilers and Boelens 2005): it minimises the weighted squared\n"
    "distance to the values plus lambda times the squared second differences of the baseline,\n"
    "weighting values above it by the asymmetry p and those below by 1 - p, re-weighted until\n"
    "the weights settle (at most 10 solves, as its authors suggest). Every top that rises the\n"
    "threshold above that fit (and half of it above a smoothing with equal weights, which a\n"
    "slow bend of the drift does not) is a peak, left out with three times its distance to its\n"
    "half height on either side; the baseline is fitted again through the rest with equal\n"
    "weights, then tops a tenth as high (and ten times the noise) are left out too, up to four\n"
    "times, so that it follows the drift either way and passes under the peaks. Rows of 0 Hz\n"
    "and below (a collection's lines before its first reading) take no part. Its stiffness\n"
    "follows the run: --drift-period S is the shortest period of drift the baseline follows\n"
    "(at half its amplitude; faster changes, such as peaks, it flattens), lambda being\n"
    "(S / (2 pi x seconds per row))^4, so one baseline gives the same curve whatever the row\n"
    "rate; where S spans more than 100 rows the fit runs on means of ceil(S / 100 rows) rows,\n"
    "joined by straight lines. Without --drift-period (or with 0, or " +
    std::string(SettingsFileName) +
    "'s drift_period\n"
    "0) the period is chosen from the run: 3 times the base width of its widest peak, and at\n"
    "least 20 s (350 rows where the rows have no times, when the period is counted in rows).\n"
    "A peak there is a top of the trace (of its means over the groups of rows a 20 s period\n"
    "is fitted on) whose prominence, its rise above the higher of the lowest points between it\n"
    "and a higher point (or the trace's end) on either side, reaches the threshold and 10\n"
    "times the noise; its base width is where the trace crosses a tenth of that rise (1.82\n"
    "times where it crosses half of it, for one on a hump of the drift), and a rise wider than\n"
    "a quarter of the selection is the drift's own shape. The report's baseline line says the\n"
    "period and why. Where the baseline still rises under a peak by more than 5 % of its\n"
    "height (above the quadratic through the baseline as far outside the peak as the peak is\n"
    "wide), one line on stderr names the peak and the period to try. With --drift-lambda L\n"
    "(rows^4, larger is stiffer), lambda is L on every row. --drift-asymmetry (default 0.001)\n"
    "sets p. Peaks are then found and integrated above that baseline (a region ending where\n"
    "the trace comes back within 2 x the noise above it, the noise measured on the trace's\n"
    "second differences, or within a hundredth of the threshold where the trace is quieter);\n"
    "--threshold is the height above it, --offset still moves channel 2 first, and --baseline\n"
    "is not used.\n"
    "Valleys: --valleys all (the default) splits a peak at every valley where the trace\n"
    "dips and rises again above the baseline, as the windows do. significant splits only where\n"
    "the peaks on both sides of a valley rise more than 10 x the noise above it, merging the\n"
    "shallowest valleys first; the noise of each channel is a robust standard deviation of its\n"
    "selection, 1.4826 x the median absolute deviation of the row-to-row differences divided by\n"
    "sqrt(2). The report text then says so, with the noise, after its first line. Valleys are\n"
    "only merged: every peak of --valleys all lies inside one of significant's.\n"
    "Integration: --integration drop (the default) parts touching peaks at the valley between\n"
    "them, each taking its own rows by the trapezoidal rule. fit fits each cluster of touching\n"
    "peaks by a sum of exponentially modified Gaussians (a Gaussian of width sigma convolved\n"
    "with a decay tau, the usual model of a tailing peak), one a peak, started from each apex,\n"
    "by the GNU Scientific Library's nonlinear least squares (trust-region Levenberg-Marquardt);\n"
    "each peak's area is then its component's, its rows, apex and height still the trace's. A\n"
    "cluster whose fit fails, leaves a component outside its rows, or leaves a residual (root\n"
    "mean square) above 3 x the channel's noise (or 1 % of its tallest peak where the trace is\n"
    "quieter than the model is exact) keeps the drop line's areas, as does a cluster of more\n"
    "than 8 peaks (mostly noise split at every valley), said in one line on stderr and in the\n"
    "report text's Integration line after its first.\n"
    "A region still open where the selection ends (the trace never came back to the baseline)\n"
    "is left out of the report text and its totals, but said in one line on stderr (channel\n"
    "named from 1, rows, height) and listed in the peak table after its channel's peaks with\n"
    "closed no, when it reaches the threshold.";

// It holds no value from the code, so a plain literal is enough; WithSelection takes a std::string
// and converts it. The text about times and baseline is appended there and must not be repeated
// here.
const char* const plotFooter =
    "Draws the report of FILE: each channel's trace (channel 2 with the offset), the baseline,\n"
    "the threshold above it and every peak shaded and numbered as in the report; the x axis is\n"
    "in seconds when the rows' times are known, else in rows. The format follows OUT's name:\n"
    ".svg, .png or .pdf, or --format says it (OUT - is standard output, SVG unless --format\n"
    "says otherwise); --image-width and --image-height are pixels (PNG) or points. A file\n"
    "with more rows than twice the plot's width in pixels draws each pixel column's first,\n"
    "lowest, highest and last row, which gives the same picture. OUT is written whole or not\n"
    "at all.";

// The line about required times matters because export shares its time options with report and
// plot, where a file without times is still accepted.
const char* const exportFooter =
    "Writes channel --channel of FILE's report as an ANDI/AIA chromatography netCDF file\n"
    "(raw data and peak processing results): ordinate_values are the selection's values in\n"
    "Hz (channel 2 with the offset), actual_sampling_interval the seconds per row, the\n"
    "injection time stamp the run record's start, and the peak table gives each peak's\n"
    "retention (apex), start and end times and half-height width in seconds, height (Hz),\n"
    "area (Hz x seconds), area percent and the baseline at its start and end. The rows'\n"
    "times are required. OUT is written whole or not at all.";

// The smallest frame count is spliced in from EstimatorMinimumSamples, so it cannot differ from
// the constant. The other limits named in the text, the 1000 ms steps, the 512 Hz rate and the 1
// GiB of blocks, are typed in and need changing here when the code behind them changes.
const std::string measureFooter =
    "Replays AUDIO (WAV, FLAC, Ogg and the other formats libsndfile reads, at its own sample\n"
    "rate) through a collection: the same recorder, estimator, timer cycle (steps of at most\n"
    "1000 ms, discarding the frames of every step that leaves more than 1000 ms to wait) and\n"
    "averaging, with the timer taken as exact. The raw data lines go to standard output only\n"
    "when the whole file was measured. --period and --points-avg default to " +
    std::string(SettingsFileName) +
    ";\n"
    "--channels defaults to the file's channel count and takes its first channels. With -o RAW\n"
    "the lines go to RAW instead, with its run record RAW.json beside it (no start time: a\n"
    "replay has none), both or neither.\n"
    "Every measurement needs " +
    std::to_string(EstimatorMinimumSamples) +
    " frames: a period too short for the file's rate is refused\n"
    "with the shortest one that works, and a rate below 512 Hz is refused outright. A file\n"
    "without one complete period (or point) is refused too. Exit status 1 on any refusal.\n"
    "A file whose rest cannot be decoded (a FLAC file cut short by a full disk or a crash) is\n"
    "measured up to its last whole frame, and standard error says so.\n"
    "--like RUN measures audio that log --audio kept exactly as the run that wrote RUN did:\n"
    "the frames of each of its measurements (from AUDIO.blocks), its channels and points\n"
    "averaged, and its estimator from RUN.json unless --estimator names another; with the\n"
    "same estimator the lines are RUN's own. AUDIO must be the audio RUN.json names (the same\n"
    "file, found from here or from RUN's folder; a run moved whole keeps its file's name), and\n"
    "AUDIO.blocks a regular file of at most 1 GiB.";

// The parser's own rules for log are stated here in words: device and channel fall back to the
// settings file, and so does keeping the audio. SetUpLog records which of these options were given
// so that the fallback can be told from an explicit choice; a change to one side needs the other.
const std::string logFooter =
    "Records from the default input with sample_rate, period and points_avg from " +
    std::string(SettingsFileName) +
    "\n"
    "and writes the raw data lines exactly as the collection window does. RAW is there from\n"
    "the start and grows one line at a time, each written straight to the file, so that every\n"
    "completed line survives Ctrl-C, a closed terminal, a crash or kill -9. A symlink is\n"
    "followed to its target. An existing RAW is refused unless --overwrite is given, and even\n"
    "then its old lines stay until the first new line takes their place. RAW, TIMES.csv and the\n"
    "kept audio with its blocks are locked while the log runs: a second log on any of them\n"
    "refuses to start. RAW (or TIMES.csv) - or /dev/stdout is standard output: the lines go\n"
    "through it as the shell opened it (after what a file appended to with >> holds), locked\n"
    "the same way, with no run record.\n"
    "--times writes a CSV sidecar: index,utc,elapsed_ms with the wall-clock time (ISO 8601,\n"
    "UTC) and the milliseconds since the start at which each line was written.\n"
    "A stall of more than 2 s (the process stopped, the machine suspended) is stepped over: the\n"
    "log says on standard error how far it fell behind, drops the sound recorded meanwhile and\n"
    "goes on; the sidecar's times show the gap.\n"
    "Stops at the limit, or on Ctrl-C / SIGTERM / SIGHUP (exit status 0) with every completed\n"
    "line kept; exit status 1 when the sound input is lost or a file cannot be written.\n"
    "Input: --device NAME records from the device whose name is NAME or holds it (any case);\n"
    "a NAME that fits no device or several is refused before anything is recorded. One\n"
    "channel is one input channel (--input-channel, default 1, the left), never a mix; two\n"
    "channels are input channels 1 and 2, so --channels 2 takes no --input-channel.\n"
    "Without them, " +
    std::string(SettingsFileName) +
    "'s input_device and input_channel choose, as in the window.\n"
    "Levels: the sidecar gives each line per channel N rms_dbfs_N and peak_dbfs_N (dB below\n"
    "full scale; a full-scale sine has an RMS of -3.01 dBFS; -inf for digital silence),\n"
    "clipped_N (samples at full scale, |x| >= 32767/32768, or beyond), snr_db_N (the tone over\n"
    "the rest: in each measurement's Blackman-Harris spectrum the strongest line and 5 bins\n"
    "on either side against every other bin, the noise under the line taken as dense as\n"
    "beside it; empty without a signal) and valid_N (0 when a measurement of the line found\n"
    "no tone and the channel's last value was repeated). Standard error says when a channel\n"
    "starts and stops clipping, and when its signal goes and comes back.\n"
    "--audio AUDIO.flac keeps every frame recorded (24-bit FLAC, written as it comes: a crash\n"
    "loses at most the last 4096 frames) and AUDIO.flac.blocks, the frames each measurement\n"
    "took, so that measure AUDIO.flac --like RAW measures it again line for line; the run\n"
    "record names the audio file and the input device. Without --audio, keep_audio yes in\n" +
    std::string(SettingsFileName) +
    " keeps it beside RAW as RAW.flac (RAW's full name and .flac). The name\n"
    "must end in .flac, and standard output cannot take it; with --overwrite an existing\n"
    "AUDIO.flac and its blocks stay until the first new line is written. When the input's\n"
    "first frames come late (a sound server still starting), the audio begins with silence\n"
    "for that time, and the blocks say so (silence,0,FRAMES): the lines of that time took no\n"
    "frames and measure again as they were written, without a reading.";

// The column names are the header that scripts read, so they are part of the interface of the
// command and belong with the code that prints the table.
const char* const devicesFooter =
    "One header line, then one tab-separated line per input device: index (PortAudio's), name,\n"
    "host_api, input_channels, default_rate_hz and default (yes for the system's default\n"
    "input). log --device takes the whole name or a part of it that no other name holds.";

// What calibrate and quant share: the method file and how a compound's peak is found.
const char* const methodFooter =
    "METHOD is a JSON file: {\"amount_unit\": \"mg/L\", \"response\": \"area\" or \"height\",\n"
    "\"model\": \"linear\" or \"quadratic\", \"weighting\": \"none\", \"1/x\" or \"1/x2\" (x the\n"
    "amount), \"through_origin\": true or false, \"baseline_mode\": \"constant\" or \"drift\",\n"
    "\"threshold\": Hz, \"compounds\": [{\"name\": ..., \"channel\": 0 or 1, \"retention_s\": s,\n"
    "\"window_s\": s}, ...]}, optionally \"internal_standard\": a compound's name (every other\n"
    "response is then the ratio to its response), \"drift_period_s\" (for a drift method;\n"
    "without it the period is chosen from each run, report's --drift-period 0), \"limits\": "
    "\"ich\" (the default) or \"din32645\" (for an unweighted\n"
    "line with an intercept) and \"check_tolerance_pct\" (default 15: a check standard passes\n"
    "within that many percent of its nominal amount). Every field is checked; a missing, wrong,\n"
    "unknown or repeated one is refused in one line naming the file, the compound and the\n"
    "field, and so is a METHOD or CAL.json of more than 16 MiB or a device. Each FILE is\n"
    "reported as report does with the method's baseline mode and threshold over all its rows\n"
    "(the drift baseline following the run's time base), splitting a peak only at significant\n"
    "valleys (report --valleys significant), and needs the rows' times (a NAME-times.csv beside\n"
    "it, else its run record). A compound is the largest peak (by the response) on its channel\n"
    "whose apex lies within retention_s +- window_s; windows on one channel must not overlap.\n"
    "The response is the area in Hz x s or the height in Hz.";

// It comes after methodFooter and before runTimingFooter in the help of calibrate, so it relies on
// METHOD having been explained above it and leaves the rows' times to the text below it.
const char* const calibrateFooter =
    "Each standard is FILE=AMOUNT (the amount of every compound, in amount_unit). Per compound\n"
    "the curve response = a + b x (+ c x^2) is fitted by weighted least squares (weights\n"
    "scaled to sum to the number of standards). r2 = 1 - SS_res / SS_tot, both weighted and\n"
    "SS_tot about the weighted mean; through the origin the uncentred R2 = 1 - SS_res / sum w\n"
    "y^2, since a line through 0 explains the responses about 0, not about their mean.\n"
    "residual_sd s_y = sqrt(SS_res / (n - p)), p the curve's parameters. Limits, with \"limits\":\n"
    "\"ich\" (ICH Q2(R1)): lod = 3.3 s0 / b and loq = 10 s0 / b in amount units, b the slope at\n"
    "amount 0 and s0 the noise near amount 0: the standard deviation of the blanks' responses\n"
    "when two or more blanks (--blank, a sequence's blanks) scatter, else the fit's residual SD\n"
    "at the lowest standard, s_y / sqrt(w_lowest) (s_y itself without weighting). \"din32645\"\n"
    "(DIN 32645 / ISO 11843-2, calibration-curve method, alpha = beta = 0.01, k = 3, one\n"
    "measurement): the decision limit x_NG = (s_y / b) t(0.99; n - 2) sqrt(1 + 1/n + mean(x)^2 /\n"
    "Q_x), the detection limit lod = 2 x_NG and the quantitation limit loq = x_BG, solving x_BG =\n"
    "3 (s_y / b) t(0.995; n - 2) sqrt(1 + 1/n + (x_BG - mean(x))^2 / Q_x). The slope must be\n"
    "significantly above 0: b / se(b) > t(0.95; n - p), one-sided (for a quadratic, the slope at\n"
    "both ends of the range). One recording may be one standard only: the same file by another\n"
    "name or a link, or a copy of its bytes, is refused. Linearity: Mandel's fitting test (ISO\n"
    "8466-1, DIN 38402-51) fits the same standards with and without the quadratic term, PG =\n"
    "(SS_linear - SS_quadratic) / s_quadratic^2, and says a quadratic model is needed when PG\n"
    "exceeds F(0.99; 1, n - 3); it needs one standard more than the quadratic has parameters.\n"
    "A linear method whose standards fail it is told so on stderr (exit status 0).\n"
    "CAL.json holds the method, and per compound its coefficients a, b, c, r2 and its\n"
    "r2_definition, residual_sd, degrees_of_freedom, the slope test, the range (lowest and\n"
    "highest standard), lod, loq (decision_limit under din32645), limits_from (fit or blanks)\n"
    "with noise_sd, the linearity test, the levels used (file, amount, response,\n"
    "residual_percent) and the blanks (file, response); stdout gets a short table of the same.\n"
    "A standard that is missing, unreadable or lacks a compound, and a curve the standards\n"
    "cannot give (too few, a slope that does not rise, a quadratic that turns back inside the\n"
    "range), are refused in one line, and no CAL.json is written. Exit status 0 on success, 1\n"
    "otherwise.";

// It stands in the same place for quant as calibrateFooter does for calibrate. The order in which
// the flags are named is their order of precedence: a peak that is both below the loq and outside
// the standards' range is reported as below_loq, the earlier of the two.
const char* const quantFooter =
    "CAL.json must come from calibrate with the same METHOD (its curves are fitted again from\n"
    "its levels and blanks and must match). The CSV has one line per FILE and compound: file,\n"
    "compound, channel, retention_s (the apex, s), response, amount, amount_low, amount_high,\n"
    "unit, flag, type (unknown), nominal (a check's amount), replicates (1), replicate_sd, model,\n"
    "weighting, confidence (0.95), dof (the curve's degrees of freedom), decision_limit (under\n"
    "din32645), lod, loq and limits (ich_fit, ich_blanks, din32645, or none). Amounts,\n"
    "intervals, limits and SDs have 6 significant digits; retention_s and response 6 decimals.\n"
    "amount is the root of the fitted curve at the response (for a quadratic, the one on the\n"
    "branch rising through the range); amount_low and amount_high are amount -+ t x s_x0, t\n"
    "Student's two-sided 95 % quantile with n - p degrees of freedom and s_x0 the standard\n"
    "error of the inverse prediction of one measurement, ISO 8466-1 (8466-2 for a quadratic)\n"
    "and the Eurachem guide: s_x0 = sqrt(s_y^2 / w0 + s_y^2 g' (X'WX)^-1 g) / |dy/dx| at the\n"
    "amount, g = (1, x0, x0^2), w0 the weight of the amount (of the lowest standard below it),\n"
    "which for an unweighted line is (s_y / b) sqrt(1 + 1/n + (y0 - mean y)^2 / (b^2 Sxx)).\n"
    "flag: the first of not_found (no peak, or no internal standard to divide by), open_end\n"
    "(found only in the region still open where the run ends: its area is short of the\n"
    "peak's; calibrate refuses such a standard), below_lod\n"
    "(under din32645: below the decision limit, not detected), below_loq, below_range,\n"
    "above_range (outside the standards' amounts), ok. The internal\n"
    "standard's own line gives its response and no amount. Without --csv the table goes to\n"
    "stdout; a FILE that cannot be read fails the command and nothing is written.";

// This text carries the file formats of both ways to run batch, the whole sequence at once and one
// run at a time. The combinations it leaves out, such as --integrate-only with --csv, are the ones
// that SetUpBatch makes the parser refuse.
const char* const batchFooter =
    "SEQUENCE.csv is the run list, a CSV file with a header: file, type (blank, standard,\n"
    "check or unknown), amount (a standard's or check's nominal amount of every compound; for\n"
    "several compounds amount_COMPOUND columns, each taking amount's place for its compound),\n"
    "level (a name; standards of one level hold the same amounts) and replicate_of (empty, or\n"
    "the file of the first injection of a sample: that run and every run naming it are one\n"
    "replicate group of unknowns or of checks). A file name is relative to the sequence file's\n"
    "folder. Rows are counted as a spreadsheet counts them, the header being row 1; a bad row\n"
    "is refused in one line naming the file, the row and the field, and so is a run given\n"
    "twice (the same file by another name or a link, or a copy of its bytes).\n"
    "Every run is integrated with METHOD as quant does, --jobs N processes at once (default:\n"
    "one per processor). The standards give each compound's curve and the blanks its limits\n"
    "(as calibrate does; CAL.json is the file calibrate --sequence SEQUENCE.csv writes), and\n"
    "every other run is quantified: AMOUNTS.csv is the table quant --sequence SEQUENCE.csv\n"
    "writes, byte for byte. A replicate group's line follows its last run's: the amount of the\n"
    "mean response of its k runs, its interval from ISO 8466-1 with 1/k for 1 (k measurements\n"
    "of one sample), and replicate_sd, the SD of the runs' own amounts. A check whose amount lies\n"
    "outside check_tolerance_pct (default 15) of its nominal amount is check_failed, and a blank\n"
    "above the lod (the decision limit under din32645) blank_above_lod. BATCH.pdf is the report\n"
    "a lab files: per compound the curve with its standards and its residuals, r2, the model\n"
    "and weighting, the limits and where they came from, Mandel's test; the amounts with their\n"
    "intervals and flags by compound; each run's file, type and SHA-256; the method's and the\n"
    "calibration's names and SHA-256, and the program's version. Outputs are written all\n"
    "together or not at all. Standard output gets the curves' table and, last, the line\n"
    "\"batch: N runs, S standards, B blanks; C checks, F failed: FILE (COMPOUND, ...); ...\"\n"
    "(on standard error when an output is standard output). Exit status 0, failed checks or\n"
    "not; 1 when a run cannot be read or a curve cannot be made, and nothing is written.\n"
    "For a job array elsewhere: batch METHOD RUN --integrate-only -o RUN.result integrates one\n"
    "run into a small result file (each compound's peak, the run's name, size and SHA-256, the\n"
    "method), and batch METHOD SEQUENCE.csv --from-results RESULT... -o CAL.json ... makes the\n"
    "same outputs from those files, one per run (name each RUN as the sequence does, from its\n"
    "folder). The README shows it with GNU parallel and as a Slurm job array.";

// Kept apart from the footers above because calibrate, quant and batch share it, just as they
// share AddRunTiming, which adds the two options it explains. Report, plot and export describe
// their times in timesAndBaselineFooter instead, since a file without times is not refused by all
// of them.
const char* const runTimingFooter =
    "Times: each run's rows are timed by the first of: --seconds-per-line S (every run's row r\n"
    "(r + 1) x S seconds after its start); --times RUN=TIMES.csv, the log --times file of the\n"
    "run so named (as given, or as the sequence names it; TIMES.csv alone for a command's only\n"
    "run); NAME-times.csv beside NAME.dat, as log --times writes it and the windows take it;\n"
    "the nominal line interval of the run record NAME.dat.json. A run with none is refused:\n"
    "the retention windows need the times.";

// A subcommand added to the tool: its parser, and what runs it once the command line parsed.
// Each setup function owns its options, so a subcommand's options live in one place.
struct Subcommand {
    // Not owned: the CLI::App in main owns its subcommands, so this pointer is good for as long as
    // that object lives. After parsing, main asks it whether the subcommand was the one given.
    CLI::App* command;
    // The closure holds a shared pointer to the options where the subcommand has some. That keeps
    // alive the fields whose addresses the parser has stored, so a Subcommand must be kept until
    // parsing is over. It may be called only after that, since it reads how often each option was
    // given, and its result is the exit status.
    std::function<int()> run;
};

// The options of a report's selection, times and baseline mode, shared by report, plot and
// export; Apply() records which were given once the command line parsed.
struct SelectionFlags {
    // These pointers belong to the subcommand they were added to. AddSelectionOptions fills all of
    // them, and Apply uses them without a null check, so a field added here must also be set
    // there.
    CLI::Option* baseline = nullptr;
    CLI::Option* threshold = nullptr;
    CLI::Option* offset = nullptr;
    CLI::Option* width = nullptr;
    // This one goes to s.times in Apply, not to the selection itself, because the seconds per line
    // are part of how the rows get their times.
    CLI::Option* secondsPerLine = nullptr;
    CLI::Option* driftLambda = nullptr;
    // Tells an explicit --drift-period 0, which asks for a period chosen from the run, from no
    // option at all, which leaves the choice to the settings file.
    CLI::Option* driftPeriod = nullptr;
    // Works from the number of times each option was given and not from the values, because a
    // typed value may equal the field's default and still has to win over what would be derived
    // from the file or the settings. Called before parsing it would find every count at 0 and mark
    // everything as absent.
    void Apply(SelectionOptions& s) const
    {
        s.hasDriftLambda = driftLambda->count() > 0;
        s.hasDriftPeriod = driftPeriod->count() > 0;
        s.hasBaseline = baseline->count() > 0;
        s.hasThreshold = threshold->count() > 0;
        s.hasOffset = offset->count() > 0;
        s.hasWidth = width->count() > 0;
        // The options without a flag here, such as --start, --valleys and --times, are handed on
        // by their fields alone, so for them a value that was typed and an equal default cannot be
        // told apart.
        s.times.hasSecondsPerLine = secondsPerLine->count() > 0;
    }
};

// Binds each option to a field of s by reference; the parser writes there later, when the command
// line is read. So s has to stay at its address until then, which WithSelection ensures by passing
// an object held by a shared pointer. Of the options made, those returned are the ones for which
// it matters whether they were given.
SelectionFlags AddSelectionOptions(CLI::App* cmd, SelectionOptions& s)
{
    SelectionFlags f;
    // Only hertz guards this value, so negative baselines are accepted. No default is shown in the
    // help, because the starting baseline is worked out from each data file.
    f.baseline = cmd->add_option("--baseline", s.baseline, "Baseline frequency, Hz")->check(hertz);
    f.threshold =
        cmd->add_option("--threshold", s.threshold, "Peak threshold above the baseline, Hz");
    f.offset = cmd->add_option("--offset", s.offset, "Channel 2 offset, Hz")->check(hertz);
    // Rows count from 0, so 0 is the first line of the file. Whether the selection fits the file
    // cannot be judged here, since no file has been opened while the command line is parsed.
    cmd->add_option("--start", s.start, "First row of the selection (from 0)")
        ->check(CLI::Range(0, INT_MAX));
    // A width of 1 is refused, so a selection given by hand has at least two rows and therefore at
    // least one step between rows. Leaving the option out is recorded as hasWidth being false and
    // does not count as a width of any size.
    f.width =
        cmd->add_option("--width", s.width, "Rows in the selection")->check(CLI::Range(2, INT_MAX));
    // The words typed on the command line and the values they stand for. The transformer below
    // keeps its own copy, so the map may go out of scope when this function returns.
    const std::map<std::string, BaselineMode> modes{{"constant", BaselineMode::Constant},
                                                    {"drift", BaselineMode::Drift}};
    // The transformer swaps the word for the enumerator's number before the field is set and
    // refuses words that are not in the map. Its own description would list the enumerators'
    // numbers in the help, so it is emptied and type_name shows the words to type instead. The
    // names there are typed a second time and must follow the map.
    cmd->add_option("--baseline-mode", s.baselineMode,
                    "constant (as the windows) or drift (estimated under the peaks)")
        ->transform(CLI::CheckedTransformer(modes).description(""))
        ->type_name("constant|drift");
    // The default shown in the help is read from s.drift.lambda at this moment, so the field must
    // already hold it when this function is called. FiniteRange and not CLI::Range guards it, for
    // the sake of NaN.
    f.driftLambda =
        cmd->add_option("--drift-lambda", s.drift.lambda, "Drift baseline stiffness (rows^4)")
            ->check(FiniteRange(MinDriftLambda, MaxDriftLambda))
            ->capture_default_str();
    // Period and lambda are two ways to give the same stiffness, so naming both is a usage error
    // and neither has precedence. The exclusion needs f.driftLambda, which is why that option is
    // added first. Zero is inside the range because it has a meaning of its own, and no default is
    // captured because it comes from the settings file and not from the field.
    f.driftPeriod = cmd->add_option("--drift-period", s.driftPeriodS,
                                    "Shortest drift the baseline follows, s (default: " +
                                        std::string(SettingsFileName) +
                                        "'s drift_period; 0 or none: chosen from the run)")
                        ->type_name("S")
                        ->check(FiniteRange(0.0, 1e9))
                        ->excludes(f.driftLambda);
    // The asymmetry p weights the values above the baseline and 1 - p those below. With p = 0.001
    // the weights are 0.001 and 0.999, so peaks hardly lift the curve. At 0.5 both sides would
    // weigh the same and the curve would run through the middle of the data, hence an upper bound
    // just under it; the lower bound keeps the weight above zero.
    cmd->add_option("--drift-asymmetry", s.drift.asymmetry,
                    "Drift baseline weight of values above it")
        ->check(FiniteRange(1e-9, 0.4999))
        ->capture_default_str();
    // The same pattern as for the baseline modes: a new rule needs its word in this map and in the
    // type name below.
    const std::map<std::string, ValleyRule> rules{{"all", ValleyRule::All},
                                                  {"significant", ValleyRule::Significant}};
    // The default is whatever s.valleys holds on entry, since the option changes the field only
    // when it is given. The word "all" in the help text therefore has to agree with that starting
    // value.
    cmd->add_option("--valleys", s.valleys,
                    "Split peaks at every valley (all, as the windows) or at significant ones")
        ->transform(CLI::CheckedTransformer(rules).description(""))
        ->type_name("all|significant");
    // A word missing from this map is refused at the command line even if the enumeration has a
    // value for it.
    const std::map<std::string, IntegrationRule> integrations{{"drop", IntegrationRule::Drop},
                                                              {"fit", IntegrationRule::Fit}};
    // This is chosen independently of --valleys: the valley rule decides which peaks exist, and
    // this rule decides how touching ones share their area. The parser accepts all four
    // combinations.
    cmd->add_option("--integration", s.integration,
                    "Part the areas of touching peaks at the valley (drop) or by fitting them "
                    "(fit)")
        ->transform(CLI::CheckedTransformer(integrations).description(""))
        ->type_name("drop|fit");
    // The bounds come from the named constants that AddRunTiming uses as well, so a row spacing
    // accepted by report is accepted by calibrate, quant and batch too. The value is for one row:
    // with 0.5, row 3 lies (3 + 1) x 0.5 = 2 s after the start.
    f.secondsPerLine = cmd->add_option("--seconds-per-line", s.times.secondsPerLine,
                                       "Seconds between two rows, instead of the run record's")
                           ->type_name("S")
                           ->check(FiniteRange(MinSecondsPerLine, MaxSecondsPerLine));
    // This option is not returned in the flags; whoever uses the selection has to go by the path
    // itself.
    CLI::Option* times =
        cmd->add_option("--times", s.times.timesPath, "Row times from a log --times file")
            ->type_name("TIMES.csv");
    // Measured times and a fixed spacing would contradict each other for the same rows, so the
    // pair is refused at the command line and no order between them needs to be remembered. CLI11
    // applies an exclusion in both directions, so one call is enough.
    times->excludes(f.secondsPerLine);
    return f;
}

// A subcommand that works on a selection of a data file (report, plot, export): the shared
// options added to cmd now, so that they follow the ones already added in its help, its own
// footer followed by theirs, and its run once the flags given are recorded.
template <class Options>
Subcommand WithSelection(CLI::App* cmd, std::shared_ptr<Options> options, const std::string& footer,
                         int (*run)(const Options&))
{
    // Options must be usable as a SelectionOptions, since the object itself is passed as one. The
    // parser keeps references into the object behind the shared pointer, not into the pointer, so
    // copying the pointer into the closure below does not disturb them.
    const SelectionFlags flags = AddSelectionOptions(cmd, *options);
    // The joined text is handed over as a string of its own. The line break between the two parts
    // is needed because the footers end without one.
    cmd->footer(footer + "\n" + timesAndBaselineFooter);
    // The closure copies the shared pointer, the small struct of option pointers and the function
    // pointer, so nothing in it refers to this call's locals. Apply has to come before run,
    // because run receives the options as const and would otherwise see every "has" field as it
    // was before parsing.
    return {cmd, [options, flags, run] {
                flags.Apply(*options);
                return run(*options);
            }};
}

// Shows the shape that the other setup functions follow: make the options, add a subcommand whose
// options write into them, set the footer, and return a closure that runs the command on the same
// object.
Subcommand SetUpCheck(CLI::App& app)
{
    // Held on the heap and shared, because the parser writes into the fields after this function
    // has returned. An object on the stack would be gone by then.
    auto check = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand("check", "Check data files and scan them for runs, "
                                                "impossible values and frozen tails");
    // The field is a vector, so the positional takes as many names as are given; required() makes
    // an empty list a usage error, and RunCheck is not started without a file.
    cmd->add_option("FILE", check->files, "Data files")->required();
    // The limit itself is still allowed: with --max-run 100 a run of 100 equal values is passed
    // over and one of 101 is reported. The default in the help is read from the limits as they
    // stand in the new options object.
    cmd->add_option("--max-run", check->limits.maxRun,
                    "Longest run of identical values not reported")
        ->check(CLI::Range(1, INT_MAX))
        ->capture_default_str();
    // Starts at 2 because the last row is always a run of at least one value, so a limit of 1
    // would report a frozen tail in every file with a row. A tail shorter than --max-run can still
    // be reported when it reaches this limit.
    cmd->add_option("--tail-run", check->limits.tailRun, "Shortest frozen tail reported")
        ->check(CLI::Range(2, INT_MAX))
        ->capture_default_str();
    cmd->footer(checkFooter);
    // The options need no "has" fields here: check works with its defaults or with the values
    // given and does not care which they are.
    return {cmd, [check] { return RunCheck(*check); }};
}

// Adds its options in two groups around the shared ones. The order of the calls is the order in
// the help: the files, the selection, then the outputs.
Subcommand SetUpReport(CLI::App& app)
{
    auto report = std::make_shared<ReportOptions>();
    CLI::App* cmd = app.add_subcommand("report", "Peak report, processed data and peak "
                                                 "table of data files");
    cmd->add_option("FILE", report->files, "Data files")->required();
    // The closure is made here, before the output options exist, and that is fine: it refers to
    // the options object and not to the options of the parser, and it runs only when all of them
    // have been added and parsed.
    Subcommand made = WithSelection(cmd, report, reportFooter, RunReport);
    // The output options are plain paths without a check at this level. That two of them name the
    // same file, or one of the inputs, is not something the parser can see.
    cmd->add_option("--report", report->reportPath, "Write the report text to OUT")
        ->type_name("OUT");
    cmd->add_option("--processed", report->processedPath, "Write the processed data to OUT")
        ->type_name("OUT");
    cmd->add_option("--csv", report->csvPath, "Write the peak table to OUT")->type_name("OUT");
    CLI::Option* pdf = cmd->add_option("--pdf", report->pdfPath, "Write the PDF report to OUT")
                           ->type_name("OUT.pdf");
    // Without --pdf there would be no table for this flag to lengthen, so giving it alone is a
    // usage error and is not silently ignored.
    cmd->add_flag("--pdf-all-peaks", report->pdfAllPeaks,
                  "List every peak in the PDF, even beyond " + std::to_string(PdfPeakLimit))
        ->needs(pdf);
    // Kept in a variable, like the calibration below, only to tie the two together; its value goes
    // into the options in the ordinary way.
    CLI::Option* method = cmd->add_option("--method", report->methodPath,
                                          "Add the amounts of a method's compounds "
                                          "to the PDF")
                              ->type_name("METHOD");
    CLI::Option* calibration =
        cmd->add_option("--calibration", report->calibrationPath,
                        "The calibration (from calibrate) the amounts come from")
            ->type_name("CAL.json");
    // CLI11's needs works in one direction only, so the tie takes both statements. --method alone
    // is refused for want of a calibration, --calibration alone for want of a method, and the two
    // together still for want of --pdf, because the amounts are added to the PDF. The last case
    // reaches --calibration through --method.
    method->needs(calibration)->needs(pdf);
    calibration->needs(method);
    return made;
}

// Like report it adds its own options on both sides of the shared ones, but it takes a single
// file, since one picture is written.
Subcommand SetUpPlot(CLI::App& app)
{
    auto plot = std::make_shared<PlotOptions>();
    CLI::App* cmd = app.add_subcommand("plot", "Draw a data file's report as SVG, PNG or PDF");
    cmd->add_option("FILE", plot->file, "Data file")->required();
    cmd->add_option("-o,--output", plot->outPath,
                    "Picture to write (.svg, .png or .pdf; - for "
                    "standard output)")
        ->type_name("OUT")
        ->required();
    // Without this option formatName keeps its starting value and the format follows the name of
    // OUT. Standard output has no such name, which is why the option exists beside the suffixes.
    cmd->add_option("--format", plot->formatName, "svg, png or pdf, whatever OUT's name says")
        ->check(CLI::IsMember({"svg", "png", "pdf"}));
    Subcommand made = WithSelection(cmd, plot, plotFooter, RunPlot);
    // The same bounds hold for both sides and for each format, although the number means pixels
    // for PNG and points otherwise. The upper bound keeps the bitmap's size within limits: at
    // 20000 by 20000 it already has 400 million pixels.
    cmd->add_option("--image-width", plot->width, "Width of the picture (pixels or points)")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    cmd->add_option("--image-height", plot->height, "Height of the picture (pixels or points)")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    return made;
}

// Every option of its own comes before the shared ones, so unlike report and plot it can return
// the result of WithSelection at once.
Subcommand SetUpExport(CLI::App& app)
{
    auto out = std::make_shared<ExportOptions>();
    CLI::App* cmd = app.add_subcommand("export", "Write a data file's channel and peaks as an "
                                                 "ANDI chromatography file");
    cmd->add_option("FILE", out->file, "Data file")->required();
    // A required option and not a second positional, so that the command line names the format it
    // writes and the output cannot be swapped with the data file.
    cmd->add_option("--andi", out->andiPath, "ANDI/AIA netCDF file to write")
        ->type_name("OUT.cdf")
        ->required();
    // The channel counts from 0 here, while the messages of check and the windows count from 1. So
    // --channel 1 is what check calls channel 2, and the help text spells out both.
    cmd->add_option("--channel", out->channel,
                    "Channel to export, counted from 0 as the report counts them: 0 (channel 1) "
                    "or 1 (channel 2)")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
    return WithSelection(cmd, out, exportFooter, RunExport);
}

// --estimator autocorrelation|spectral; any other name is a usage error.
CLI::Option* AddEstimatorOption(CLI::App* cmd, EstimatorKind& kind)
{
    // The option has no field of the enumeration's type to write to, so a function receives the
    // name and stores the kind. CLI11 runs the check before that function, so ParseEstimatorName
    // gets only the two names that EstimatorName gives, and its result need not be looked at. The
    // kind is captured by reference and must outlive the parsing, which it does as part of the
    // caller's shared options.
    return cmd
        ->add_option_function<std::string>(
            "--estimator",
            [&kind](const std::string& name) { ParseEstimatorName(name.c_str(), &kind); },
            "How a block of samples becomes Hz (default: " + std::string(SettingsFileName) +
                "'s estimator, else autocorrelation)")
        ->type_name("NAME")
        ->check(CLI::IsMember({EstimatorName(EstimatorKind::Autocorrelation),
                               EstimatorName(EstimatorKind::Spectral)}));
}

// Several of its values have a default that is known only later, from the settings file, the audio
// file or an earlier run, so the closure has to pass on which of them were given.
Subcommand SetUpMeasure(CLI::App& app)
{
    auto measure = std::make_shared<MeasureOptions>();
    CLI::App* cmd =
        app.add_subcommand("measure", "Measure a recorded audio file into raw data lines");
    cmd->add_option("AUDIO", measure->audioPath, "Audio file")->required();
    // Whole milliseconds from 1 upwards. Whether the period holds enough frames depends on the
    // sample rate of the audio, so that can be decided only once the file is open.
    CLI::Option* period =
        cmd->add_option("--period", measure->periodMs, "Milliseconds between measurements")
            ->check(CLI::Range(1, INT_MAX));
    CLI::Option* pointsAvg =
        cmd->add_option("--points-avg", measure->pointsAvg, "Measurements averaged into one point")
            ->check(CLI::Range(1, INT_MAX));
    // Its option pointer is not kept here and there is no "has" field set for it; the default is
    // the channel count of the file. The exclusion further down finds the option again by its
    // name.
    cmd->add_option("--channels", measure->channels, "Channels to measure (1 or 2)")
        ->check(CLI::Range(1, 2));
    CLI::Option* estimator = AddEstimatorOption(cmd, measure->estimator);
    // Not required: without it the lines go to standard output and there is no run record.
    cmd->add_option("-o,--output", measure->outputPath,
                    "Write the lines to RAW and its run record to RAW.json")
        ->type_name("RAW");
    CLI::Option* like =
        cmd->add_option("--like", measure->likePath,
                        "Measure AUDIO kept by log --audio exactly as the run that wrote RUN "
                        "did, block for block")
            ->type_name("RUN");
    // A replay like RUN takes its measurements from the blocks kept with the audio and its
    // averaging from RUN, so a period or point count given beside it could only contradict them.
    // --estimator is left out of the exclusions on purpose: it may be named to measure the same
    // blocks in another way.
    like->excludes(period)->excludes(pointsAvg);
    // The name has to match the one the option was added with above, as get_option throws for a
    // name it does not know. That would happen while the parser is set up, and so for every
    // subcommand.
    like->excludes(cmd->get_option("--channels"));
    cmd->footer(measureFooter);
    // The option pointers are copied into the closure; they stay good because the app that owns
    // them lives in main until the command has finished.
    return {cmd, [measure, period, pointsAvg, estimator] {
                measure->hasPeriod = period->count() > 0;
                measure->hasPointsAvg = pointsAvg->count() > 0;
                // Three sources can decide the estimator: this option, the run named by --like,
                // and the settings file. The flag lets an explicit --estimator win even when it
                // names the same kind the field held already.
                measure->hasEstimator = estimator->count() > 0;
                return RunMeasure(*measure);
            }};
}

// The one subcommand that runs until it is told to stop. Its closure therefore also sets up the
// signal handling, which must not happen when the subcommand is merely added to the parser.
Subcommand SetUpLog(CLI::App& app)
{
    auto log = std::make_shared<LogOptions>();
    CLI::App* cmd = app.add_subcommand("log", "Collect from the default input into a raw "
                                              "data file, without a window");
    // Required although standard output may be meant: that is asked for with -, so a forgotten
    // file name cannot send a long log to the terminal by accident.
    cmd->add_option("RAW", log->rawPath, "Raw data file to write")->required();
    cmd->add_option("--channels", log->channels, "Channels to record (1 or 2)")
        ->check(CLI::Range(1, 2))
        ->capture_default_str();
    // Zero is refused: the shortest duration is a millisecond, and leaving the option out is how
    // to ask for no limit. The longest comes from maxLogSeconds, so that the end time can be
    // computed without overflow.
    CLI::Option* duration = cmd->add_option("--duration", log->durationS, "Stop after S seconds")
                                ->type_name("S")
                                ->check(FiniteRange(1e-3, maxLogSeconds));
    CLI::Option* points = cmd->add_option("--points", log->points, "Stop after N lines")
                              ->type_name("N")
                              ->check(CLI::Range(1, INT_MAX));
    // At most one limit may be given, so there is no question of which ends the log first. With
    // neither, it runs until a signal or an error.
    duration->excludes(points);
    cmd->add_option("--times", log->timesPath, "Write a sidecar of line times to TIMES.csv")
        ->type_name("TIMES.csv");
    // A flag is false unless given, so by default an existing file is refused and is not replaced.
    cmd->add_flag("--overwrite", log->overwrite,
                  "Replace an existing RAW (and TIMES.csv) once the first new line is there");
    CLI::Option* estimator = AddEstimatorOption(cmd, log->estimator);
    // Any text is accepted here, because the names of the devices are known only to the sound
    // system. Whether NAME fits exactly one device is decided when the log starts, not while
    // parsing.
    CLI::Option* device =
        cmd->add_option("--device", log->device,
                        "Record from the input device whose name holds NAME (see quorvex-cli "
                        "devices); default: " +
                            std::string(SettingsFileName) +
                            "'s input_device, else the system's default input")
            ->type_name("NAME");
    // Not tied to --channels in the parser, since the rule depends on that option's value and not
    // on its presence: --channels 1 --input-channel 2 is a valid pair, while --channels 2 leaves
    // no input channel to choose.
    CLI::Option* inputChannel =
        cmd->add_option("--input-channel", log->inputChannel,
                        "With one channel: the input channel recorded, 1 (left) or 2 (right); "
                        "default: " +
                            std::string(SettingsFileName) + "'s input_channel, else 1")
            ->check(CLI::Range(1, 2));
    // The flag for this option is needed because keep_audio in the settings can ask for the audio
    // too, under a name made from RAW; a path given here has to take precedence over that.
    CLI::Option* audio = cmd->add_option("--audio", log->audioPath,
                                         "Keep every input frame in AUDIO.flac (24-bit FLAC), with "
                                         "AUDIO.flac.blocks; default: RAW.flac when " +
                                             std::string(SettingsFileName) + " says keep_audio yes")
                             ->type_name("AUDIO.flac");
    cmd->footer(logFooter);
    return {cmd, [log, estimator, device, inputChannel, audio] {
                // These four fields say which choices were typed, and so which are not to be
                // filled in from the settings file. They are set before the handlers go in, while
                // nothing is being recorded yet.
                log->hasEstimator = estimator->count() > 0;
                log->hasDevice = device->count() > 0;
                log->hasInputChannel = inputChannel->count() > 0;
                log->hasAudio = audio->count() > 0;
                // Only a log is stopped by a signal; the other subcommands keep the defaults.
                const std::atomic<bool>& stop = InstallStopHandlers();
                // The flag is passed on by reference and not as a value, so that a signal arriving
                // while the log runs is seen by it. The reference also means that the flag is
                // owned outside this closure.
                return RunLog(*log, stop);
            }};
}

// --seconds-per-line and --times of calibrate, quant and batch: how their runs are timed
// beyond what lies beside each. The option returned records whether the seconds were given.
CLI::Option* AddRunTiming(CLI::App* cmd, RunTiming& timing)
{
    // Takes the RunTiming part of the caller's options, which calibrate, quant and batch each
    // have, so that the three read the same options with the same bounds. The object must outlive
    // the parsing, as with the selection options.
    CLI::Option* seconds =
        cmd->add_option("--seconds-per-line", timing.secondsPerLine,
                        "Seconds between rows of every run, in place of the records'")
            ->type_name("S")
            ->check(FiniteRange(MinSecondsPerLine, MaxSecondsPerLine));
    // The text is stored as given, RUN= included: only the subcommand knows its runs and can match
    // the name or accept a bare TIMES.csv when there is just one. It excludes the fixed spacing
    // for the same reason as in the selection options.
    cmd->add_option("--times", timing.times,
                    "A run's log --times file (TIMES.csv alone: the only run's)")
        ->type_name("RUN=TIMES.csv")
        ->excludes(seconds);
    // Given back because the count is known only after parsing; each caller's closure turns it
    // into hasSecondsPerLine. A new caller that drops this pointer would accept --seconds-per-line
    // and never mark it as given.
    return seconds;
}

// The parser insists only on METHOD and the output. Standards, blanks and a sequence may be given
// in any mixture, so RunCalibrate receives combinations that no rule here has ruled out.
Subcommand SetUpCalibrate(CLI::App& app)
{
    auto cal = std::make_shared<CalibrateOptions>();
    CLI::App* cmd = app.add_subcommand("calibrate", "Fit each compound's calibration curve "
                                                    "from standards of known amounts");
    cmd->add_option("METHOD", cal->methodPath, "Method file (JSON)")->required();
    // FILE=AMOUNT stays one string here. Splitting it is left to the subcommand, and the parser
    // has no opinion about a missing or malformed amount.
    cmd->add_option("--standard", cal->standards, "A standard and its amount")
        ->type_name("FILE=AMOUNT");
    cmd->add_option("--blank", cal->blanks, "A blank run, whose responses give the limits")
        ->type_name("FILE");
    // Only the standards and blanks of the sequence are used here; quant uses its other runs, and
    // batch does both in one go. That is why one file can be given to all three unchanged.
    cmd->add_option("--sequence", cal->sequencePath,
                    "Take the standards and blanks of a sequence file (see batch)")
        ->type_name("SEQUENCE.csv");
    cmd->add_option("-o,--output", cal->outPath, "Calibration file to write")
        ->type_name("CAL.json")
        ->required();
    // Added after the output so that the timing options come last in the help, next to the footer
    // text that explains them.
    CLI::Option* seconds = AddRunTiming(cmd, *cal);
    cmd->footer(std::string(methodFooter) + "\n" + calibrateFooter + "\n" + runTimingFooter);
    return {cmd, [cal, seconds] {
                // Without this assignment a spacing given on the command line would be stored but
                // not marked as given.
                cal->hasSecondsPerLine = seconds->count() > 0;
                return RunCalibrate(*cal);
            }};
}

// The three positionals are filled in the order in which they are added, so METHOD and CAL must
// come before FILE. In quant M.json CAL.json a.dat b.dat the first two names go to their own
// fields and the files are a.dat and b.dat.
Subcommand SetUpQuant(CLI::App& app)
{
    auto quant = std::make_shared<QuantOptions>();
    CLI::App* cmd = app.add_subcommand("quant", "Amounts of each compound in data files, from "
                                                "a calibration");
    cmd->add_option("METHOD", quant->methodPath, "Method file (JSON)")->required();
    cmd->add_option("CAL", quant->calibrationPath, "Calibration file from calibrate")
        ->type_name("CAL.json")
        ->required();
    // Not required, because the runs can come from --sequence instead. A command line with neither
    // therefore passes the parser.
    cmd->add_option("FILE", quant->files, "Data files");
    cmd->add_option("--sequence", quant->sequencePath,
                    "Quantify a sequence file's runs but its standards (see batch)")
        ->type_name("SEQUENCE.csv");
    // An empty path stands for standard output here, whereas in batch an empty csvPath means that
    // no table is written.
    cmd->add_option("--csv", quant->csvPath, "Write the amounts to OUT")->type_name("OUT");
    CLI::Option* seconds = AddRunTiming(cmd, *quant);
    cmd->footer(std::string(methodFooter) + "\n" + quantFooter + "\n" + runTimingFooter);
    return {cmd, [quant, seconds] {
                quant->hasSecondsPerLine = seconds->count() > 0;
                return RunQuant(*quant);
            }};
}

// One parser for three ways of working: the whole sequence, a single run into a result file, and
// the sequence from such files. The exclusions near the end keep their options apart, and RunBatch
// tells the ways apart by integrateOnly and fromResults.
Subcommand SetUpBatch(CLI::App& app)
{
    auto batch = std::make_shared<BatchOptions>();
    CLI::App* cmd = app.add_subcommand("batch", "Calibrate and quantify a lab's sequence of runs "
                                                "in one go, or one run of it");
    cmd->add_option("METHOD", batch->methodPath, "Method file (JSON)")->required();
    // One positional for two meanings, so the field is called input: the sequence file normally,
    // the data file of the run under --integrate-only. The parser cannot tell which kind of file
    // it was given.
    cmd->add_option("SEQUENCE", batch->input,
                    "Sequence file (CSV); with --integrate-only, the one run")
        ->type_name("SEQUENCE.csv|RUN")
        ->required();
    cmd->add_option("-o,--output", batch->outPath,
                    "Calibration file; with --integrate-only, the run's result file")
        ->type_name("CAL.json|RUN.result")
        ->required();
    CLI::Option* csv =
        cmd->add_option("--csv", batch->csvPath, "Write the amounts to OUT")->type_name("OUT");
    CLI::Option* pdf = cmd->add_option("--pdf", batch->pdfPath, "Write the batch report to OUT")
                           ->type_name("OUT.pdf");
    // The range begins at 1, so the 0 that stands for one process per processor can come only from
    // leaving the option out; --jobs 0 is a usage error. The upper bound of 1024 stops a slip of
    // the keyboard from starting a vast number of processes.
    CLI::Option* jobs = cmd->add_option("--jobs", batch->jobs,
                                        "Runs integrated at once, each in a process (default: "
                                        "one per processor)")
                            ->type_name("N")
                            ->check(CLI::Range(1, 1024));
    // With this flag -o names the run's result file and not the calibration file, which is why the
    // help of both positional and output gives two type names.
    CLI::Option* only = cmd->add_flag("--integrate-only", batch->integrateOnly,
                                      "Integrate the one run RUN into the result file -o");
    // Takes a list, one result file for each run. An empty vector means that the runs themselves
    // are to be read.
    CLI::Option* from = cmd->add_option("--from-results", batch->fromResults,
                                        "Take each run's peaks from its result file instead")
                            ->type_name("RESULT");
    // A single run gives peaks and no amounts, so there is nothing to put into a table or report;
    // it has no second run to integrate beside it, and it produces result files and does not read
    // them. Each of the four pairs is refused in whichever order the options are given.
    only->excludes(csv)->excludes(pdf)->excludes(jobs)->excludes(from);
    // With the peaks already in the result files nothing is left to integrate, so a number of
    // processes would have no effect. The table and the report stay allowed, since they are what
    // this way of working is for.
    from->excludes(jobs);
    CLI::Option* seconds = AddRunTiming(cmd, *batch);
    cmd->footer(std::string(methodFooter) + "\n" + batchFooter + "\n" + runTimingFooter);
    return {cmd, [batch, seconds] {
                // The same step as in calibrate and quant. It applies to every run of the
                // sequence, as batch has a single spacing and no spacing per run.
                batch->hasSecondsPerLine = seconds->count() > 0;
                return RunBatch(*batch);
            }};
}

// Has no options, so there is no shared object to keep alive and the closure captures nothing.
Subcommand SetUpDevices(CLI::App& app)
{
    CLI::App* cmd = app.add_subcommand("devices", "List the sound input devices");
    cmd->footer(devicesFooter);
    return {cmd, [] { return RunDevices(); }};
}

// "quorvex-cli: <the parser's words>; see quorvex-cli SUBCOMMAND --help": one line and exit
// status 1, as every other refusal of the tool, where the parser would print a second line and
// exit with a status of its own (105 for a value out of range, 109 for an unknown option).
std::string UsageErrorLine(const CLI::App& app, std::string problem)
{
    // Line breaks inside the text become "; " and one at its very end is dropped: "a\nb\n" becomes
    // first "a; b\n" and then "a; b". The search goes on from the place just replaced, which no
    // longer holds a line break, so the loop ends. The text is taken by value because it is edited
    // here.
    for (size_t at = problem.find('\n'); at != std::string::npos; at = problem.find('\n', at))
        problem.replace(at, 1, at + 1 == problem.size() ? "" : "; ");
    std::string help = "quorvex-cli";
    // Without arguments get_subcommands gives those met on the command line, not all that exist. A
    // wrong option of plot thus points to "quorvex-cli plot --help", while an error before any
    // subcommand was recognised points to "quorvex-cli --help".
    for (const CLI::App* sub : app.get_subcommands())
        help += " " + sub->get_name();
    return "quorvex-cli: " + problem + "; see " + help + " --help\n";
}

} // namespace

int main(int argc, char** argv)
{
    // The result is not used; the call is there for its timing. POSIX umask returns the mask only
    // by setting a new one, and the mask belongs to the whole process, so a thread creating a file
    // at that moment could get the wrong permissions. It must stay ahead of everything that may
    // start a thread.
    CurrentUmask(); // read while the process has one thread
    // A signal that ends the tool leaves no output half in place; log stops on them instead.
    InstallPendingNameCleanup();

    // Declared before the array of subcommands and so destroyed after it. The array's closures
    // hold pointers to options that this object owns, and the options in turn write into objects
    // that the closures keep alive, so both must last until the command has run.
    CLI::App app{"quorvex-cli: check, report, plot, export, measure, log, calibrate and "
                 "quantify tone-frequency data files, one or a sequence at a time; list the "
                 "sound inputs"};
    // Exactly one subcommand: none and two are both usage errors. The loop at the end relies on
    // this when it returns after the first one it finds parsed.
    app.require_subcommand(1);
    // Each call registers its subcommand with app as a side effect, so the array must be complete
    // before parsing. A braced list is evaluated from left to right, which makes this order also
    // the order of the subcommands in the help. A new subcommand needs nothing more than its setup
    // function and an entry here.
    const Subcommand subcommands[] = {SetUpCheck(app),     SetUpReport(app), SetUpMeasure(app),
                                      SetUpLog(app),       SetUpPlot(app),   SetUpExport(app),
                                      SetUpCalibrate(app), SetUpQuant(app),  SetUpBatch(app),
                                      SetUpDevices(app)};
    try {
        // This only fills the options and counts how often each was given. No subcommand starts
        // from within the parser, so an error late in the command line is found before any file is
        // opened or written.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help by an exception as well, with the exit code 0. Here
        // app.exit prints the help and returns that 0; going on to the lines below would turn it
        // into an error message and status 1.
        if (e.get_exit_code() == 0) // --help
            return app.exit(e);
        // The names of the subcommands met so far are still in app after the failed parse, and
        // UsageErrorLine uses them to say which help to read.
        std::fputs(UsageErrorLine(app, e.what()).c_str(), stderr);
        return 1;
    }
    for (const Subcommand& subcommand : subcommands) {
        // Asks the parser's own record of what was given, so the name of a subcommand is written
        // in its setup function only and is not compared again here.
        if (!subcommand.command->parsed())
            continue;
        try {
            // The closure completes its options and then does the whole work of the command; its
            // result is the exit status of the process.
            return subcommand.run();
        } catch (const std::bad_alloc&) {
            // The subcommands name the file that was too large where they can; this is the
            // last line before the process would abort. Writing to stderr allocates nothing.
            std::fputs("quorvex-cli: out of memory\n", stderr);
            return 1;
        }
    }
    return 1; // require_subcommand(1) lets no command line through without one
}
