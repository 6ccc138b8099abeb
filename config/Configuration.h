// Configuration.h: the settings record, read from "default.cfg" by every window that needs it.
#pragma once

#include "EstimatorKind.h"

#include <cstdio>
#include <string>

class LineReader;
class Tokenizer;
struct SettingKey;

// The settings file's name; every window and quorvex-cli read it from the working directory.
constexpr const char* SettingsFileName = "default.cfg";

// An opaque RGB colour; kept free of the GUI toolkit so that settings load without a display.
struct RgbColour {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;
};

class Configuration
{
public:
    // Every field at its default, without reading anything.
    Configuration() = default;
    // Fills every field with its default, then reads the named settings file. Never fails:
    // a missing file or bad values print their diagnostics on stderr and keep the defaults.
    // Something other than a regular file by that name (a folder, a FIFO, a device) is not
    // read, and is told as a file that did not open.
    explicit Configuration(const char* fileName);
    // The same, from an already open stream (a settings text in memory), which it closes. A
    // null stream counts as a file that did not open.
    explicit Configuration(FILE* file);
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // Exactly what reading the file printed on stderr (empty when the file was read without a
    // complaint), so that a window can show it as well.
    const std::string& GetDiagnostics() const { return diagnostics; }
    // Whether there was no settings file by that name at all: the defaults are then in use, a
    // normal way to run that the windows tell as such rather than as a problem (stderr gets
    // the same lines as for a file that would not open).
    bool IsMissing() const { return missing; }

    double sample_rate = 22050.0; // Hz: 11025, 22050 or 44100
    int period = 100;             // ms between two measurements
    int scale_w = 100;            // points across the live graph
    int scale_y0 = 0;             // Hz at the bottom of the live graph
    int scale_h = 3000;           // Hz shown on the live graph
    int points_avg = 1;           // measurements averaged into one point
    int peak_threshold = 30;      // Hz above the baseline
    RgbColour background_color{0, 0, 0};
    RgbColour left_plot_color{0, 255, 0};
    int left_plot_width = 3;
    RgbColour right_plot_color{0, 255, 255};
    int right_plot_width = 3;
    RgbColour grid_color{168, 168, 168};
    int grid_line_width = 1;
    int grid_horizontal_spacing = 10; // points
    int grid_vertical_spacing = 10;   // Hz
    RgbColour baseline_color{255, 75, 75};
    int baseline_width = 3;
    RgbColour threshold_color{255, 200, 0};
    int threshold_width = 3;
    int graph_image_w = 600;
    int graph_image_h = 200;
    RgbColour graph_image_background{255, 255, 255};
    RgbColour graph_image_left_plot{0, 255, 0};
    RgbColour graph_image_right_plot{0, 255, 255};
    RgbColour graph_image_grid{0, 0, 0};
    EstimatorKind estimator = EstimatorKind::Autocorrelation; // how a block becomes Hz
    bool keep_audio = false;  // the collection window keeps the audio as "<data file>.flac"
    std::string input_device; // the sound input's name (a part of it will do); empty: default
    int input_channel = 1;    // a one-channel collection's input channel: 1 left, 2 right
    // The drift baseline's shortest period, whole seconds; 0: chosen from each run's peaks.
    int drift_period = 0;
    Tokenizer* lexer = nullptr; // the line being parsed; owns nothing once constructed

private:
    // What both constructors do once the reader is made; fileName names the file in the
    // diagnostics when it does not open (null for a stream).
    void Read(LineReader& reader, const char* fileName);

    // Reads the value of one key from the rest of the line in lexer by the key's rule, stores
    // a valid value or prints why it keeps the previous one.
    void Parse(const SettingKey& key);
    void ParseSampleRate();
    void ParseEstimator();
    void ParseKeepAudio();
    void ParseInputDevice();
    void ParseInputChannel();
    // The shared rules: an integer of at least minimum (0 or 1), and a colour of three
    // components 0..255; key names the key in the diagnostic.
    void ParseInteger(int& field, int minimum, const char* key, const char* hint);
    void ParseColour(RgbColour& field, const char* key);
    // printf to stderr, kept in diagnostics as well; Put does the same for a fixed text.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Put(const char* text);

    std::string diagnostics;
    bool missing = false;
};
