// Configuration.cpp: the settings record's defaults and the parser of its settings file.
//
// A line holds keys, each followed by its value tokens, and optional comments. A bad value
// keeps the field's previous value (its default or an earlier valid value of the same file)
// and parsing goes on, so whatever the file holds every field ends up valid.
#include "Configuration.h"

#include "DataFormat.h" // the line capacity and delimiters settings share with data files
#include "FatalError.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace
{

// atoi's reading of a number token, but an out-of-range value is refused rather than left to
// undefined behaviour. A token's text may begin with a skipped sign ("5-3" reads as "-3").
bool ToInt(const char* text, int& value)
{
    errno = 0;
    const long parsed = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

Configuration::Configuration(const char* fileName)
{
    // A folder reads as an empty file, and a FIFO or a device may never answer or never end.
    struct stat info {
    };
    if (stat(fileName, &info) == 0 && !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "Error opening file %s.\n", fileName); // as the line reader says
        LineReader notOpened(static_cast<FILE*>(nullptr), LineCapacity);
        Read(notOpened, fileName);
        return;
    }
    LineReader reader(fileName, LineCapacity);
    Read(reader, fileName);
}

Configuration::Configuration(FILE* file)
{
    LineReader reader(file, LineCapacity);
    Read(reader, nullptr);
}

void Configuration::Read(LineReader& reader, const char* fileName)
{
    // Grouped by first letter, so that a word is compared only with the few keys that begin
    // as it does.
    static const struct Key {
        const char* key;
        void (Configuration::*parse)();
    } keys[] = {
        {"background_color", &Configuration::ParseBackgroundColor},
        {"baseline_color", &Configuration::ParseBaselineColor},
        {"baseline_width", &Configuration::ParseBaselineWidth},
        {"estimator", &Configuration::ParseEstimator},
        {"graph_image_w", &Configuration::ParseGraphImageW},
        {"graph_image_h", &Configuration::ParseGraphImageH},
        {"graph_image_background", &Configuration::ParseGraphImageBackground},
        {"graph_image_left_plot", &Configuration::ParseGraphImageLeftPlot},
        {"graph_image_right_plot", &Configuration::ParseGraphImageRightPlot},
        {"graph_image_grid", &Configuration::ParseGraphImageGrid},
        {"grid_color", &Configuration::ParseGridColor},
        {"grid_line_width", &Configuration::ParseGridLineWidth},
        {"grid_horizontal_spacing", &Configuration::ParseGridHorizontalSpacing},
        {"grid_vertical_spacing", &Configuration::ParseGridVerticalSpacing},
        {"left_plot_color", &Configuration::ParseLeftPlotColor},
        {"left_plot_width", &Configuration::ParseLeftPlotWidth},
        {"period", &Configuration::ParsePeriod},
        {"points_avg", &Configuration::ParsePointsAvg},
        {"peak_threshold", &Configuration::ParsePeakThreshold},
        {"right_plot_color", &Configuration::ParseRightPlotColor},
        {"right_plot_width", &Configuration::ParseRightPlotWidth},
        {"sample_rate", &Configuration::ParseSampleRate},
        {"scale_w", &Configuration::ParseScaleW},
        {"scale_y0", &Configuration::ParseScaleY0},
        {"scale_h", &Configuration::ParseScaleH},
        {"threshold_color", &Configuration::ParseThresholdColor},
        {"threshold_width", &Configuration::ParseThresholdWidth},
    };
    // For each first byte, the keys from the first to past the last that begin with it (none
    // for most). A word's text may begin with any byte the tokenizer passed over.
    static const struct Spans {
        unsigned char begin[256];
        unsigned char end[256];
    } spans = [] {
        Spans s{};
        const int count = sizeof keys / sizeof keys[0];
        for (int i = count - 1; i >= 0; --i)
            s.begin[static_cast<unsigned char>(keys[i].key[0])] = static_cast<unsigned char>(i);
        for (int i = 0; i < count; ++i)
            s.end[static_cast<unsigned char>(keys[i].key[0])] = static_cast<unsigned char>(i + 1);
        return s;
    }();

    if (!reader.IsOpen()) {
        // The line reader has printed its own line for a named file; the windows show it too.
        if (fileName)
            diagnostics = std::string("Error opening file ") + fileName + ".\n";
        Put("Error opening configuration file.  Default configuration will be used.\n");
        return;
    }

    int lineNumber = 0;
    while (!reader.AtEnd()) {
        ++lineNumber;
        reader.ReadLine();
        lexer = new (std::nothrow) Tokenizer(reader.GetLine(), reader.GetLineLength(),
                                             FieldDelimiters, FieldDelimiterCount);
        if (!lexer)
            ExitWithMessage("Error allocating memory for lexer.\n");

        while (Token* token = lexer->NextToken()) {
            if (token->GetKind() != Comment) {
                void (Configuration::*parse)() = nullptr;
                if (token->GetKind() == Identifier) {
                    const char* const text = token->GetText(); // never empty
                    const unsigned char first = static_cast<unsigned char>(text[0]);
                    for (int i = spans.begin[first]; i < spans.end[first]; ++i)
                        if (std::strcmp(text, keys[i].key) == 0) {
                            parse = keys[i].parse;
                            break;
                        }
                }
                if (parse) {
                    (this->*parse)();
                } else {
                    Print("Error: invalid or mismatched token \"%s\" in config file line %i.\n"
                          "Skipping to next token.\n",
                          token->GetText(), lineNumber);
                }
            }
            delete token;
        }

        delete lexer;
        lexer = nullptr;
    }
}

void Configuration::ParseSampleRate()
{
    Token* token = lexer->NextToken();
    int value = 0;
    if (token && token->GetKind() == Integer && ToInt(token->GetText(), value) &&
        (value == 11025 || value == 22050 || value == 44100)) {
        sample_rate = value;
    } else {
        // A key that ends its line has no value text to quote: it is shown as "".
        Print("Error: invalid value for rate \"%s\".\n"
              "Valid sample rates are 11025, 22050, or 44100.\n"
              "Previous or default value (%i) will be used.\n\n",
              token ? token->GetText() : "", static_cast<int>(sample_rate));
    }
    delete token;
}

void Configuration::ParseInteger(int& field, int minimum, const char* invalidValue,
                                 const char* hint)
{
    Token* token = lexer->NextToken();
    int value = 0;
    if (token && token->GetKind() == Integer && ToInt(token->GetText(), value) &&
        value >= minimum) {
        field = value;
    } else {
        Print(invalidValue, token ? token->GetText() : "");
        Put(hint);
        Print("Previous or default value (%i) will be used.\n\n", field);
    }
    delete token;
}

void Configuration::ParseColour(RgbColour& field, const char* key)
{
    static const char* const names[] = {"RED", "GREEN", "BLUE"};
    int component[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        Token* token = lexer->NextToken();
        if (!token) {
            Print("Error: no %s value given.\n", names[i]);
            continue;
        }
        if (token->GetKind() == Integer) {
            // Too large for an int is as far out of range as 256.
            if (!ToInt(token->GetText(), component[i]))
                component[i] = 256;
        } else {
            Print("Error: invalid %s color value \"%s\".\n", names[i], token->GetText());
        }
        delete token;
    }

    bool valid = true;
    for (int c : component)
        valid = valid && c >= 0 && c <= 255;
    if (valid) {
        field.red = static_cast<unsigned char>(component[0]);
        field.green = static_cast<unsigned char>(component[1]);
        field.blue = static_cast<unsigned char>(component[2]);
        field.alpha = 255;
    } else {
        Put(key);
        Put(" not initialized correctly.\n"
            "A color consists of three integers between 0 and 255.  Example: 255 128 255\n"
            "Previous or default value will be used.\n\n");
    }
}

void Configuration::ParsePeriod()
{
    ParseInteger(period, 1, "Error: invalid value for period \"%s\".\n",
                 "Period must be an integer greater than 0.  Example: 250\n");
}

void Configuration::ParseScaleW()
{
    ParseInteger(scale_w, 1, "Error: invalid value for scale_w \"%s\".\n",
                 "Scale width must be an integer greater than 0.  Example: 100\n");
}

void Configuration::ParseScaleY0()
{
    ParseInteger(scale_y0, 0, "Error: invalid value for scale_y0 \"%s\".\n",
                 "Scale starting y-coordinate must be an integer.  Example: 100\n");
}

void Configuration::ParseScaleH()
{
    ParseInteger(scale_h, 1, "Error: invalid value for scale_h \"%s\".\n",
                 "Scale height must be an integer greater than 0.  Example: 100\n");
}

void Configuration::ParsePointsAvg()
{
    ParseInteger(points_avg, 1, "Error: invalid value for points_avg \"%s\".\n",
                 "Points to average must be an integer greater than 0.  Example: 5\n");
}

void Configuration::ParsePeakThreshold()
{
    ParseInteger(peak_threshold, 0, "Error: invalid value for peak_threshold \"%s\".\n",
                 "Peak threshold must be an integer.  Example: 100\n");
}

void Configuration::ParseBackgroundColor() { ParseColour(background_color, "background_color"); }

void Configuration::ParseLeftPlotColor() { ParseColour(left_plot_color, "left_plot_color"); }

void Configuration::ParseLeftPlotWidth()
{
    ParseInteger(left_plot_width, 1, "Error: invalid value for left_plot_width \"%s\".\n",
                 "Left channel plot width must be an integer greater than 0.  Example: 3\n");
}

void Configuration::ParseRightPlotColor() { ParseColour(right_plot_color, "right_plot_color"); }

void Configuration::ParseRightPlotWidth()
{
    ParseInteger(right_plot_width, 1, "Error: invalid value for right_plot_width \"%s\".\n",
                 "Right channel plot width must be an integer greater than 0.  Example: 3\n");
}

void Configuration::ParseGridColor() { ParseColour(grid_color, "grid_color"); }

void Configuration::ParseGridLineWidth()
{
    ParseInteger(grid_line_width, 1, "Error: invalid value for grid_line_width \"%s\".\n",
                 "Grid line width must be an integer greater than 0.  Example: 3\n");
}

void Configuration::ParseGridHorizontalSpacing()
{
    ParseInteger(grid_horizontal_spacing, 1,
                 "Error: invalid value for grid_horizontal_spacing \"%s\".\n",
                 "Grid horizontal spacing must be an integer greater than 0.  Example: 10\n");
}

void Configuration::ParseGridVerticalSpacing()
{
    ParseInteger(grid_vertical_spacing, 1,
                 "Error: invalid value for grid_vertical_spacing \"%s\".\n",
                 "Grid vertical spacing must be an integer greater than 0.  Example: 100\n");
}

void Configuration::ParseBaselineColor() { ParseColour(baseline_color, "baseline_color"); }

void Configuration::ParseBaselineWidth()
{
    ParseInteger(baseline_width, 1, "Error: invalid value for baseline_width \"%s\".\n",
                 "Baseline width must be an integer greater than 0.  Example: 3\n");
}

void Configuration::ParseThresholdColor() { ParseColour(threshold_color, "threshold_color"); }

void Configuration::ParseThresholdWidth()
{
    ParseInteger(threshold_width, 1, "Error: invalid value for threshold_width \"%s\".\n",
                 "Threshold width must be an integer greater than 0.  Example: 3\n");
}

void Configuration::ParseGraphImageW()
{
    ParseInteger(graph_image_w, 1, "Error: invalid value for graph_image_w \"%s\".\n",
                 "Graph image width must be an integer greater than 0.  Example: 600\n");
}

void Configuration::ParseGraphImageH()
{
    ParseInteger(graph_image_h, 1, "Error: invalid value for graph_image_h \"%s\".\n",
                 "Graph image height must be an integer greater than 0.  Example: 200\n");
}

void Configuration::ParseGraphImageBackground()
{
    ParseColour(graph_image_background, "graph_image_background");
}

void Configuration::ParseGraphImageLeftPlot()
{
    ParseColour(graph_image_left_plot, "graph_image_left_plot");
}

void Configuration::ParseGraphImageRightPlot()
{
    ParseColour(graph_image_right_plot, "graph_image_right_plot");
}

void Configuration::ParseGraphImageGrid() { ParseColour(graph_image_grid, "graph_image_grid"); }

void Configuration::ParseEstimator()
{
    Token* token = lexer->NextToken();
    if (!(token && token->GetKind() == Identifier &&
          ParseEstimatorName(token->GetText(), &estimator))) {
        Print("Error: invalid value for estimator \"%s\".\n"
              "Valid estimators are autocorrelation or spectral.\n"
              "Previous or default value (%s) will be used.\n\n",
              token ? token->GetText() : "", EstimatorName(estimator));
    }
    delete token;
}

void Configuration::Print(const char* format, ...)
{
    // A message quotes at most one line's token, so it fits here and is formatted once; only a
    // longer one would be formatted again into the diagnostics themselves.
    char text[512];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        Put(text);
    } else if (length >= 0) {
        const size_t start = diagnostics.size();
        diagnostics.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&diagnostics[start], static_cast<size_t>(length) + 1, format, again);
        diagnostics.resize(start + static_cast<size_t>(length));
        std::fputs(diagnostics.c_str() + start, stderr);
    }
    va_end(again);
}

void Configuration::Put(const char* text)
{
    std::fputs(text, stderr);
    diagnostics += text;
}
