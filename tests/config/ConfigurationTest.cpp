// ConfigurationTest.cpp: settings files against the resulting record and every diagnostic.
#include "Configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// A file name of this process and test alone: ctest runs tests in parallel, and other builds'
// test runs share the temporary directory.
std::string UniquePath(const char* name)
{
    // gtest sets current_test_info() only while a test runs, and fixture objects are built within
    // that time, so a fixture's member initialiser may call this but a global's may not. In
    // ValuesAndDiagnostics under process 4711, "cfg_test.cfg" becomes
    // "quorvex_4711_ValuesAndDiagnostics_cfg_test.cfg" in the temporary directory.
    return testing::TempDir() + "quorvex_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

using Fields = std::map<std::string, std::string>;

// Writes a colour the way a settings file does, red, green and blue with one space between, so
// expected values can be copied from the settings text.
std::string Colour(const RgbColour& c)
{
    std::string text =
        std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    // Alpha shows up only when it is not 255. An expected "0 255 0" therefore also states that
    // alpha is 255, and a stray alpha of 0 would read "0 255 0 alpha 0" and fail the comparison.
    if (c.alpha != 255)
        text += " alpha " + std::to_string(c.alpha);
    return text;
}

// The whole record as text, so that a case states only what it changes and any other field
// that moved shows up by name.
Fields Describe(const Configuration& c)
{
    // The names are the keys of the settings file, which lets the tests pass a key straight to
    // DefaultsWith. A field left out here is compared by no test, so a new setting needs an entry
    // both here and in defaults. The sample rate prints with six decimals, hence "22050.000000",
    // while the whole numbers print plain.
    return {
        {"sample_rate", std::to_string(c.sample_rate)},
        {"period", std::to_string(c.period)},
        {"scale_w", std::to_string(c.scale_w)},
        {"scale_y0", std::to_string(c.scale_y0)},
        {"scale_h", std::to_string(c.scale_h)},
        {"points_avg", std::to_string(c.points_avg)},
        {"peak_threshold", std::to_string(c.peak_threshold)},
        {"background_color", Colour(c.background_color)},
        {"left_plot_color", Colour(c.left_plot_color)},
        {"left_plot_width", std::to_string(c.left_plot_width)},
        {"right_plot_color", Colour(c.right_plot_color)},
        {"right_plot_width", std::to_string(c.right_plot_width)},
        {"grid_color", Colour(c.grid_color)},
        {"grid_line_width", std::to_string(c.grid_line_width)},
        {"grid_horizontal_spacing", std::to_string(c.grid_horizontal_spacing)},
        {"grid_vertical_spacing", std::to_string(c.grid_vertical_spacing)},
        {"baseline_color", Colour(c.baseline_color)},
        {"baseline_width", std::to_string(c.baseline_width)},
        {"threshold_color", Colour(c.threshold_color)},
        {"threshold_width", std::to_string(c.threshold_width)},
        {"graph_image_w", std::to_string(c.graph_image_w)},
        {"graph_image_h", std::to_string(c.graph_image_h)},
        {"graph_image_background", Colour(c.graph_image_background)},
        {"graph_image_left_plot", Colour(c.graph_image_left_plot)},
        {"graph_image_right_plot", Colour(c.graph_image_right_plot)},
        {"graph_image_grid", Colour(c.graph_image_grid)},
        {"estimator", EstimatorName(c.estimator)},
        {"keep_audio", c.keep_audio ? "yes" : "no"},
        {"input_device", c.input_device},
        {"input_channel", std::to_string(c.input_channel)},
    };
}

// The record expected when nothing is set. It is compared with a default-constructed
// Configuration, with failed opens and with the shipped settings file, so a changed default has to
// change in the program, in that file and here.
const Fields defaults = {
    {"sample_rate", "22050.000000"},
    {"period", "100"},
    {"scale_w", "100"},
    {"scale_y0", "0"},
    {"scale_h", "3000"},
    {"points_avg", "1"},
    {"peak_threshold", "30"},
    {"background_color", "0 0 0"},
    {"left_plot_color", "0 255 0"},
    {"left_plot_width", "3"},
    {"right_plot_color", "0 255 255"},
    {"right_plot_width", "3"},
    {"grid_color", "168 168 168"},
    {"grid_line_width", "1"},
    {"grid_horizontal_spacing", "10"},
    {"grid_vertical_spacing", "10"},
    {"baseline_color", "255 75 75"},
    {"baseline_width", "3"},
    {"threshold_color", "255 200 0"},
    {"threshold_width", "3"},
    {"graph_image_w", "600"},
    {"graph_image_h", "200"},
    {"graph_image_background", "255 255 255"},
    {"graph_image_left_plot", "0 255 0"},
    {"graph_image_right_plot", "0 255 255"},
    {"graph_image_grid", "0 0 0"},
    {"estimator", "autocorrelation"},
    {"keep_audio", "no"},
    {"input_device", ""},
    {"input_channel", "1"},
};

// Builds an expected record from the defaults and the few fields a case changes: {{"period",
// "250"}} gives the whole table with only period moved from 100 to 250.
Fields DefaultsWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    // Works on a copy, because the cases share the defaults table.
    Fields fields = defaults;
    for (const auto& [key, value] : changes) {
        // The assignment below would quietly add a misspelt key as a new field, and the comparison
        // would then fail for a reason hard to see. This names the wrong key instead. It is an
        // EXPECT because gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(fields.count(key), 1u) << key;
        fields[key] = value;
    }
    return fields;
}

// The three lines of an integer key's rejected value.
std::string Rejected(const std::string& key, const std::string& text, const std::string& hint,
                     int kept)
{
    // kept is the value that stays in force: the default, or what an earlier line of the same file
    // set. "period 200" followed by "period x" is told with 200, not 100. The sample rate's
    // message says "rate" and not its key, so its cases spell out their text instead of calling
    // this.
    return "Error: invalid value for " + key + " \"" + text + "\".\n" + hint +
           "\nPrevious or default value (" + std::to_string(kept) + ") will be used.\n\n";
}

std::string Mismatched(const std::string& text, int line)
{
    return "Error: invalid or mismatched token \"" + text + "\" in config file line " +
           std::to_string(line) + ".\nSkipping to next token.\n";
}

std::string BadColour(const std::string& key)
{
    // The closing message of a refused colour. Complaints about a missing or non-numeric component
    // are printed before it and stand in the case itself. A component that is a number out of
    // range, such as 256, has no line of its own, so this text is then the whole output.
    return key + " not initialized correctly.\n"
                 "A color consists of three integers between 0 and 255.  Example: 255 128 255\n"
                 "Previous or default value will be used.\n\n";
}

// The three lines and the empty one of a rejected estimator.
std::string BadEstimator(const std::string& text, const std::string& kept)
{
    // kept is the estimator's name as EstimatorName gives it, so after "estimator spectral" a bad
    // value is told with "spectral" and not with the default.
    return "Error: invalid value for estimator \"" + text +
           "\".\nValid estimators are autocorrelation or spectral.\nPrevious or default value (" +
           kept + ") will be used.\n\n";
}

// Only the hand-written period cases use this hint. EveryIntegerKeyStatesItsOwnRule spells out its
// texts again, so a reworded message has to change in both places.
const std::string periodHint = "Period must be an integer greater than 0.  Example: 250";
// Ends without a line end, because the cases add it together with the line that names the rate
// kept.
const std::string rateHint = "Valid sample rates are 11025, 22050, or 44100.";

// Gives a test one settings file to write and read again as often as it likes. Load does the
// checks that hold for any text, and leaves the comparison with the expected output and record to
// the test.
class ConfigurationFile : public testing::Test
{
protected:
    // Set anew for each test, since gtest builds a fresh fixture object per test and the name
    // contains the test's name.
    std::string path = UniquePath("cfg_test.cfg");
    // Runs after a failed assertion too, so a failing test leaves no settings file behind.
    void TearDown() override { std::remove(path.c_str()); }
    // Loads text as the settings file; returns what was printed and the resulting record.
    std::string Load(const std::string& text, Fields& fields)
    {
        // The unnamed stream ends with this statement, which flushes and closes the file before
        // Configuration opens it. Opening truncates what the previous case wrote, and binary mode
        // keeps CR LF as the case gives it.
        std::ofstream(path, std::ios::binary) << text;
        // Reading and printing happen inside the constructor, so the capture has to start before
        // it. gtest allows one capture of stderr at a time, so a test calling Load must not have
        // its own open.
        testing::internal::CaptureStderr();
        const Configuration config(path.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        // The tokenizer serves only while the file is read; a finished Configuration must hold no
        // pointer to it.
        EXPECT_EQ(config.lexer, nullptr);
        // The text kept for a window must equal the printed one byte for byte. Checking it here
        // covers each case that goes through Load, valid ones included, where both are empty.
        EXPECT_EQ(config.GetDiagnostics(), printed);
        fields = Describe(config);
        return printed;
    }
};

TEST_F(ConfigurationFile, ValuesAndDiagnostics)
{
    const struct {
        // Names the row in a failure's trace; the program never sees it.
        const char* what;
        std::string text;
        // The complete record, so a key that also moved a neighbour's field fails. A minus in
        // front of a number is dropped and "-100" is stored as 100, but "5-3" is refused as "-3"
        // and scale_y0 stays 0. An input_device without a value is accepted, unlike other keys: it
        // empties the name and so brings back the default input.
        Fields fields;
        // Exact output, in the order of printing. With a value missing, the quoted text is empty;
        // with a comment in its place, the comment is quoted, as in "# fast". For colours, the
        // lines about single components come first and the BadColour text closes the group.
        std::string diagnostics;
    } cases[] = {
        {"empty file", "", defaults, ""},
        {"comments and blank lines only", "# settings\n\n   \t\n  # more\n", defaults, ""},
        {"value and a comment", "period 250 # faster\n", DefaultsWith({{"period", "250"}}), ""},
        {"several keys on one line", "period 250 scale_w 50\tpoints_avg 2\n",
         DefaultsWith({{"period", "250"}, {"scale_w", "50"}, {"points_avg", "2"}}), ""},
        {"CR LF line ends", "period 7\r\ngrid_color 1 2 3\r\n",
         DefaultsWith({{"period", "7"}, {"grid_color", "1 2 3"}}), ""},
        {"last line without line end", "period 250", DefaultsWith({{"period", "250"}}), ""},
        {"key in capitals", "PERIOD 250\n", defaults,
         Mismatched("PERIOD", 1) + Mismatched("250", 1)},
        {"unknown word on a later line", "\n# x\nperiods 5\n", defaults,
         Mismatched("periods", 3) + Mismatched("5", 3)},
        {"real or malformed token where a key belongs", "1.5 .5\n", defaults,
         Mismatched("1.5", 1) + Mismatched(".5", 1)},
        {"0 is no period", "period 0\n", defaults, Rejected("period", "0", periodHint, 100)},
        {"0 is a valid scale_y0 and peak_threshold", "scale_y0 5\nscale_y0 0\npeak_threshold 0\n",
         DefaultsWith({{"peak_threshold", "0"}}), ""},
        {"real is no period", "period 100.5\n", defaults,
         Rejected("period", "100.5", periodHint, 100)},
        {"word is no period", "period fast\n", defaults,
         Rejected("period", "fast", periodHint, 100)},
        {"minus sign is skipped", "scale_y0 -100\n", DefaultsWith({{"scale_y0", "100"}}), ""},
        {"a sign inside a number makes it negative", "scale_y0 5-3\n", defaults,
         Rejected("scale_y0", "-3", "Scale starting y-coordinate must be an integer.  Example: 100",
                  0)},
        {"number beyond int", "period 99999999999\n", defaults,
         Rejected("period", "99999999999", periodHint, 100)},
        {"accepted rates", "sample_rate 11025\n", DefaultsWith({{"sample_rate", "11025.000000"}}),
         ""},
        {"rate 48000", "sample_rate 48000\n", defaults,
         "Error: invalid value for rate \"48000\".\n" + rateHint +
             "\nPrevious or default value (22050) will be used.\n\n"},
        {"rate as a real", "sample_rate 22050.0\n", defaults,
         "Error: invalid value for rate \"22050.0\".\n" + rateHint +
             "\nPrevious or default value (22050) will be used.\n\n"},
        {"rejected rate keeps the earlier one", "sample_rate 44100\nsample_rate 48000\n",
         DefaultsWith({{"sample_rate", "44100.000000"}}),
         "Error: invalid value for rate \"48000\".\n" + rateHint +
             "\nPrevious or default value (44100) will be used.\n\n"},
        {"same key twice: the later wins", "period 200\nperiod 300\n",
         DefaultsWith({{"period", "300"}}), ""},
        {"same key twice: a bad later value keeps the earlier", "period 200\nperiod x\n",
         DefaultsWith({{"period", "200"}}), Rejected("period", "x", periodHint, 200)},
        {"key followed by a comment", "period # fast\n", defaults,
         Rejected("period", "# fast", periodHint, 100)},
        {"key with no value", "period\nscale_w 50\n", DefaultsWith({{"scale_w", "50"}}),
         Rejected("period", "", periodHint, 100)},
        {"rate with no value", "sample_rate\n", defaults,
         "Error: invalid value for rate \"\".\n" + rateHint +
             "\nPrevious or default value (22050) will be used.\n\n"},
        {"a value belongs to its key's line", "period\n250\n", defaults,
         Rejected("period", "", periodHint, 100) + Mismatched("250", 2)},
        {"colour", "background_color 255 128 0\n",
         DefaultsWith({{"background_color", "255 128 0"}}), ""},
        {"colour component of 256", "grid_color 1 2 256\n", defaults, BadColour("grid_color")},
        {"colour component beyond int", "grid_color 99999999999 2 3\n", defaults,
         BadColour("grid_color")},
        {"colour with a word", "grid_color 1 red 3\n", defaults,
         "Error: invalid GREEN color value \"red\".\n" + BadColour("grid_color")},
        {"colour with four numbers", "background_color 1 2 3 4\n",
         DefaultsWith({{"background_color", "1 2 3"}}), Mismatched("4", 1)},
        {"colour without blue", "baseline_color 1 2\n", defaults,
         "Error: no BLUE value given.\n" + BadColour("baseline_color")},
        {"colour key alone", "graph_image_grid\n", defaults,
         "Error: no RED value given.\nError: no GREEN value given.\nError: no BLUE value "
         "given.\n" +
             BadColour("graph_image_grid")},
        {"colour key followed by a comment", "threshold_color # red\n", defaults,
         "Error: invalid RED color value \"# red\".\nError: no GREEN value given.\nError: no "
         "BLUE value given.\n" +
             BadColour("threshold_color")},
        {"bad colour keeps the earlier one", "grid_color 1 2 3\ngrid_color 1 2 300\n",
         DefaultsWith({{"grid_color", "1 2 3"}}), BadColour("grid_color")},
        {"spectral estimator", "estimator spectral\n", DefaultsWith({{"estimator", "spectral"}}),
         ""},
        {"autocorrelation estimator after spectral",
         "estimator spectral\nestimator autocorrelation\n", defaults, ""},
        {"estimator in capitals", "estimator Spectral\n", defaults,
         BadEstimator("Spectral", "autocorrelation")},
        {"unknown estimator keeps the earlier one", "estimator spectral\nestimator fft\n",
         DefaultsWith({{"estimator", "spectral"}}), BadEstimator("fft", "spectral")},
        {"estimator as a number", "estimator 2\n", defaults, BadEstimator("2", "autocorrelation")},
        {"estimator as a malformed word", "estimator 2nd\n", defaults,
         BadEstimator("2nd", "autocorrelation")},
        {"estimator with no value", "estimator\n", defaults, BadEstimator("", "autocorrelation")},
        {"estimator followed by a comment", "estimator # spectral\n", defaults,
         BadEstimator("# spectral", "autocorrelation")},
        {"keep audio", "keep_audio yes\n", DefaultsWith({{"keep_audio", "yes"}}), ""},
        {"keep audio is yes or no", "keep_audio yes\nkeep_audio 1\n",
         DefaultsWith({{"keep_audio", "yes"}}),
         "Error: invalid value for keep_audio \"1\".\nkeep_audio must be yes or no.\n"
         "Previous or default value (yes) will be used.\n\n"},
        {"a device's name with its spaces and signs",
         "input_device  HDA Intel PCH: ALC3246 Analog (hw:0,0)   # the built-in one\nperiod 9\n",
         DefaultsWith(
             {{"input_device", "HDA Intel PCH: ALC3246 Analog (hw:0,0)"}, {"period", "9"}}),
         ""},
        {"no device name: the default input", "input_device USB\ninput_device\n", defaults, ""},
        {"the right input channel", "input_channel 2\n", DefaultsWith({{"input_channel", "2"}}),
         ""},
        {"input channel 3", "input_channel 3\n", defaults,
         "Error: invalid value for input_channel \"3\".\ninput_channel must be 1 (left) or 2 "
         "(right).\nPrevious or default value (1) will be used.\n\n"},
        {"estimator takes one token", "estimator spectral autocorrelation\n",
         DefaultsWith({{"estimator", "spectral"}}), Mismatched("autocorrelation", 1)},
        {"long comment: its rest reads as a line of its own",
         "# " + std::string(125, 'x') + "more words\nperiod 9\n", DefaultsWith({{"period", "9"}}),
         Mismatched("more", 2) + Mismatched("words", 2)},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failures reported inside the loop body, those from Load among
        // them. Without it a failure would show only the shared line numbers.
        SCOPED_TRACE(c.what);
        Fields fields;
        const std::string printed = Load(c.text, fields);
        // Both comparisons are EXPECTs, so a row that prints the wrong text still shows its
        // record, and the remaining rows run as well.
        EXPECT_EQ(printed, c.diagnostics);
        EXPECT_EQ(fields, c.fields);
    }
}

// Takes the keys whose refusal has the common three-line form through 0, 2.5 and 7. It catches a
// key that is wired to another key's hint, lower limit or field. sample_rate and input_channel
// accept only listed values and have their own texts, so they are tested elsewhere.
TEST_F(ConfigurationFile, EveryIntegerKeyStatesItsOwnRule)
{
    const struct {
        const char* key;
        // True for scale_y0 and peak_threshold, where 0 is a usable value; the other keys start at
        // 1.
        bool zeroAllowed;
        // Written out per key, since the wording and the example number differ: the two grid
        // spacings, for instance, end in 10 and 100.
        const char* hint;
        // It is also the number a refusal must name as kept, because each Load starts from a fresh
        // Configuration.
        int value; // default
    } keys[] = {
        {"period", false, "Period must be an integer greater than 0.  Example: 250", 100},
        {"scale_w", false, "Scale width must be an integer greater than 0.  Example: 100", 100},
        {"scale_y0", true, "Scale starting y-coordinate must be an integer.  Example: 100", 0},
        {"scale_h", false, "Scale height must be an integer greater than 0.  Example: 100", 3000},
        {"points_avg", false, "Points to average must be an integer greater than 0.  Example: 5",
         1},
        {"peak_threshold", true, "Peak threshold must be an integer.  Example: 100", 30},
        {"left_plot_width", false,
         "Left channel plot width must be an integer greater than 0.  Example: 3", 3},
        {"right_plot_width", false,
         "Right channel plot width must be an integer greater than 0.  Example: 3", 3},
        {"grid_line_width", false, "Grid line width must be an integer greater than 0.  Example: 3",
         1},
        {"grid_horizontal_spacing", false,
         "Grid horizontal spacing must be an integer greater than 0.  Example: 10", 10},
        {"grid_vertical_spacing", false,
         "Grid vertical spacing must be an integer greater than 0.  Example: 100", 10},
        {"baseline_width", false, "Baseline width must be an integer greater than 0.  Example: 3",
         3},
        {"threshold_width", false, "Threshold width must be an integer greater than 0.  Example: 3",
         3},
        {"graph_image_w", false,
         "Graph image width must be an integer greater than 0.  Example: 600", 600},
        {"graph_image_h", false,
         "Graph image height must be an integer greater than 0.  Example: 200", 200},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const std::string key = k.key;
        Fields fields;
        // An accepted 0 must print nothing. For scale_y0 this is the only sign of acceptance, as
        // its default is 0 too and the record looks the same either way.
        EXPECT_EQ(Load(key + " 0\n", fields),
                  k.zeroAllowed ? "" : Rejected(key, "0", k.hint, k.value));
        // For a key that refuses 0 this puts the default in place of itself, so the plain defaults
        // are expected. For peak_threshold it expects 0 where the default is 30.
        EXPECT_EQ(fields, DefaultsWith({{key, k.zeroAllowed ? "0" : std::to_string(k.value)}}));
        // A real is refused even by the keys that take 0, and it is not rounded or cut to 2. The
        // value named is the default again, because the 0 loaded before belonged to another
        // Configuration.
        EXPECT_EQ(Load(key + " 2.5\n", fields), Rejected(key, "2.5", k.hint, k.value));
        EXPECT_EQ(fields, defaults);
        // 7 is the default of none of these keys, so the comparison below can pass only if this
        // key's field, and no other, was set.
        EXPECT_EQ(Load(key + " 7\n", fields), "");
        EXPECT_EQ(fields, DefaultsWith({{key, "7"}}));
    }
}

// Checks that each colour key is named in its own refusal and sets its own field. The details of
// bad components are left to ValuesAndDiagnostics.
TEST_F(ConfigurationFile, EveryColourKeyNamesItself)
{
    // Holds the colour fields that Describe writes. A new colour key has to be added here too, or
    // neither its message nor its field is tried.
    const char* const keys[] = {"background_color",       "left_plot_color",
                                "right_plot_color",       "grid_color",
                                "baseline_color",         "threshold_color",
                                "graph_image_background", "graph_image_left_plot",
                                "graph_image_right_plot", "graph_image_grid"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        Fields fields;
        // Only the last component is out of range, so red and green have already been read as
        // valid when the refusal comes. The record must still be untouched: a colour is taken
        // whole or not at all.
        EXPECT_EQ(Load(std::string(key) + " 0 0 256\n", fields), BadColour(key));
        EXPECT_EQ(fields, defaults);
        // Three different numbers in falling order, so components stored in the wrong order would
        // show as well.
        EXPECT_EQ(Load(std::string(key) + " 9 8 7\n", fields), "");
        EXPECT_EQ(fields, DefaultsWith({{key, "9 8 7"}}));
    }
}

// A settings text read from a stream in memory must give exactly what the same text read from
// a file by name gives: the record, what is printed and the diagnostics a window shows.
TEST_F(ConfigurationFile, StreamAndFileAgree)
{
    // Has no expected output: what Load gets for the same text by file name is the reference. The
    // rows aim at places where two ways of reading could part, such as line ends, the buffer's
    // limit and a NUL.
    const struct {
        const char* what;
        // In the split CR LF row, "period 8" and 118 spaces make 126 characters, so the CR is the
        // 127th and last of its piece and the LF starts the next. The NUL row passes its length,
        // as a string built from the bare literal would stop at the NUL after 8 characters.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"every kind of complaint",
         "sample_rate 48000\nperiod 0 scale_y0 5-3 points_avg 5\nPERIOD 250\n"
         "background_color 255 128 255 7\ngrid_color 12 abc\nbaseline_color 256 0 0 # x\n"
         "peak_threshold 99999999999\nthreshold_width\nestimator fft\nestimator spectral\n"},
        {"CR LF line ends and no final line end", "period 7\r\ngrid_color 1 2 3\r\nscale_w 9"},
        {"a line longer than the buffer", "# " + std::string(125, 'x') + "period 5\nperiod 6\n"},
        {"a CR LF split by the end of the buffer",
         "period 8" + std::string(118, ' ') + "\r\nscale_h 12\n"},
        {"a NUL ends a line's text", std::string("period 3\0scale_w 4\nscale_h 5\n", 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fields byName;
        // Load has closed its own capture of stderr when it returns, which leaves the way free for
        // the one below.
        const std::string printedByName = Load(c.text, byName);

        // fmemopen reads c.text's own bytes without copying them, so the row must outlive the
        // stream. The size is passed, so a NUL inside the text does not end the stream. Mode "r"
        // never writes, which makes the const_cast harmless.
        FILE* stream = fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
        // A null stream would be read as a failed open and give the defaults, so going on would
        // compare the wrong thing.
        ASSERT_NE(stream, nullptr);
        testing::internal::CaptureStderr();
        const Configuration config(stream); // closes the stream
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.lexer, nullptr);
        // This includes the line numbers in the messages, so both ways must also count the pieces
        // of an overlong line alike.
        EXPECT_EQ(printed, printedByName);
        EXPECT_EQ(config.GetDiagnostics(), printed);
        EXPECT_EQ(Describe(config), byName);
    }
}

TEST(Configuration, NoStreamKeepsTheDefaults)
{
    testing::internal::CaptureStderr();
    // The cast picks the constructor that takes a stream; a bare nullptr would fit the one taking
    // a file name just as well.
    const Configuration config(static_cast<FILE*>(nullptr));
    // Only the second of the two lines that a missing file gives: without a name there is no file
    // to tell of.
    const std::string expected =
        "Error opening configuration file.  Default configuration will be used.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(config.GetDiagnostics(), expected);
    EXPECT_EQ(Describe(config), defaults);
}

// Reads a file in which each setting differs from its default. A key that is ignored or ends up in
// another field therefore changes the record.
TEST(Configuration, EveryKeySetsItsOwnField)
{
    testing::internal::CaptureStderr();
    // QUORVEX_TEST_DATA must be a string literal, because the compiler joins it with the file name
    // that follows.
    const Configuration config(QUORVEX_TEST_DATA "/cfg_every_key.cfg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The parentheses around Fields{...} are needed: the preprocessor splits macro arguments at
    // commas that stand only in braces. The colours, widths and spacings run through 1 to 37
    // without a repeat, so a swap among them is visible in the failure.
    EXPECT_EQ(Describe(config), (Fields{
                                    {"sample_rate", "44100.000000"},
                                    {"period", "250"},
                                    {"scale_w", "50"},
                                    {"scale_y0", "100"},
                                    {"scale_h", "2000"},
                                    {"points_avg", "5"},
                                    {"peak_threshold", "40"},
                                    {"background_color", "1 2 3"},
                                    {"left_plot_color", "4 5 6"},
                                    {"left_plot_width", "7"},
                                    {"right_plot_color", "8 9 10"},
                                    {"right_plot_width", "11"},
                                    {"grid_color", "12 13 14"},
                                    {"grid_line_width", "15"},
                                    {"grid_horizontal_spacing", "16"},
                                    {"grid_vertical_spacing", "17"},
                                    {"baseline_color", "18 19 20"},
                                    {"baseline_width", "21"},
                                    {"threshold_color", "22 23 24"},
                                    {"threshold_width", "25"},
                                    {"graph_image_w", "800"},
                                    {"graph_image_h", "300"},
                                    {"graph_image_background", "26 27 28"},
                                    {"graph_image_left_plot", "29 30 31"},
                                    {"graph_image_right_plot", "32 33 34"},
                                    {"graph_image_grid", "35 36 37"},
                                    {"estimator", "spectral"},
                                    {"keep_audio", "yes"},
                                    {"input_device", "USB Audio CODEC (hw:1,0)"},
                                    {"input_channel", "2"},
                                }));
}

// Ties the shipped settings file to the built-in defaults, so that deleting the file changes no
// setting.
TEST(Configuration, ShippedSettingsFileHoldsTheDefaults)
{
    testing::internal::CaptureStderr();
    const Configuration config(QUORVEX_TEST_DATA "/../../default.cfg");
    // The record alone would also match if the file had not been opened, as that gives the
    // defaults too. The empty output rules that out, since a failed open prints a message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Describe(config), defaults);
    EXPECT_FALSE(config.IsMissing());
}

TEST(Configuration, MissingFileKeepsTheDefaults)
{
    // The directory does not exist, so the open fails without the test having to create or delete
    // anything.
    const std::string path = testing::TempDir() + "no_such_dir/default.cfg";
    testing::internal::CaptureStderr();
    const Configuration config(path.c_str());
    // Two steps complain in turn: the open, which names the path, and then the loading, which
    // falls back to the defaults.
    const std::string expected =
        "Error opening file " + path +
        ".\nError opening configuration file.  Default configuration will be used.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(config.GetDiagnostics(), expected); // what a window shows
    EXPECT_EQ(Describe(config), defaults);
    EXPECT_TRUE(config.IsMissing()); // which the windows tell as the defaults in use
}

// A folder would read as an empty file and a FIFO would wait for a writer (the window would hang
// as it opens): neither is read, and both are told as a settings file that did not open.
TEST(Configuration, AFolderOrFifoIsToldAsNotOpened)
{
    // Both cases use this one path in turn, so each has to remove what it made before the next
    // begins.
    const std::string path = testing::TempDir() + "quorvex_cfg_" + std::to_string(getpid());
    const struct {
        const char* what;
        // Creates the thing at path and returns 0 on success. The lambdas capture nothing, which
        // is what lets them convert to a plain function pointer.
        int (*make)(const char* path);
    } cases[] = {
        {"a folder", [](const char* p) { return mkdir(p, 0755); }},
        {"a FIFO", [](const char* p) { return mkfifo(p, 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // If nothing was created, the constructor would meet a missing file, which prints the same
        // two lines; only IsMissing would tell the difference.
        ASSERT_EQ(c.make(path.c_str()), 0);
        testing::internal::CaptureStderr();
        const Configuration config(path.c_str());
        const std::string expected =
            "Error opening file " + path +
            ".\nError opening configuration file.  Default configuration will be used.\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        EXPECT_EQ(config.GetDiagnostics(), expected);
        EXPECT_EQ(Describe(config), defaults);
        EXPECT_FALSE(config.IsMissing()); // something is there, and it is not a settings file
        // std::remove deletes an empty folder as well as a FIFO. Were the folder left, mkfifo
        // would fail in the second case because the name is taken.
        std::remove(path.c_str());
    }
}

// Naming no file is a choice and not a failure: the record is the same as after a failed open, but
// nothing is printed or kept as a diagnostic. A null stream, by contrast, is told as an error.
TEST(Configuration, NoFileNamedKeepsTheDefaultsSilently)
{
    testing::internal::CaptureStderr();
    const Configuration config;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(config.GetDiagnostics(), "");
    EXPECT_EQ(Describe(config), defaults);
}

} // namespace
