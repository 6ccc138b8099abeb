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
    const bool found = stat(fileName, &info) == 0;
    missing = !found && errno == ENOENT;
    if (found && !S_ISREG(info.st_mode)) {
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

// How a key's value is read.
enum class SettingRule {
    SampleRate, // one of the three sound card rates
    Integer,    // an integer of at least `minimum`
    Colour,     // three integers 0..255
    Estimator,  // an estimator's name
    KeepAudio,  // yes or no
    Device,     // the rest of the line: a sound input's name, or a part of it
    Channel,    // 1 or 2
};

// A key of the settings file, the field it sets and the rule its value follows.
struct SettingKey {
    const char* key;
    SettingRule rule;
    int Configuration::*integer = nullptr;      // SettingRule::Integer
    int minimum = 0;                            // the lowest valid integer (0 or 1)
    const char* hint = nullptr;                 // what a valid integer is, for its diagnostic
    RgbColour Configuration::*colour = nullptr; // SettingRule::Colour
};

namespace
{

SettingKey IntegerKey(const char* key, int Configuration::*field, int minimum, const char* hint)
{
    return {key, SettingRule::Integer, field, minimum, hint, nullptr};
}

SettingKey ColourKey(const char* key, RgbColour Configuration::*field)
{
    return {key, SettingRule::Colour, nullptr, 0, nullptr, field};
}

// Every key, in the order of the fields and of default.cfg.
const SettingKey settingKeys[] = {
    {"sample_rate", SettingRule::SampleRate},
    IntegerKey("period", &Configuration::period, 1,
               "Period must be an integer greater than 0.  Example: 250\n"),
    IntegerKey("scale_w", &Configuration::scale_w, 1,
               "Scale width must be an integer greater than 0.  Example: 100\n"),
    IntegerKey("scale_y0", &Configuration::scale_y0, 0,
               "Scale starting y-coordinate must be an integer.  Example: 100\n"),
    IntegerKey("scale_h", &Configuration::scale_h, 1,
               "Scale height must be an integer greater than 0.  Example: 100\n"),
    IntegerKey("points_avg", &Configuration::points_avg, 1,
               "Points to average must be an integer greater than 0.  Example: 5\n"),
    IntegerKey("peak_threshold", &Configuration::peak_threshold, 0,
               "Peak threshold must be an integer.  Example: 100\n"),
    ColourKey("background_color", &Configuration::background_color),
    ColourKey("left_plot_color", &Configuration::left_plot_color),
    IntegerKey("left_plot_width", &Configuration::left_plot_width, 1,
               "Left channel plot width must be an integer greater than 0.  Example: 3\n"),
    ColourKey("right_plot_color", &Configuration::right_plot_color),
    IntegerKey("right_plot_width", &Configuration::right_plot_width, 1,
               "Right channel plot width must be an integer greater than 0.  Example: 3\n"),
    ColourKey("grid_color", &Configuration::grid_color),
    IntegerKey("grid_line_width", &Configuration::grid_line_width, 1,
               "Grid line width must be an integer greater than 0.  Example: 3\n"),
    IntegerKey("grid_horizontal_spacing", &Configuration::grid_horizontal_spacing, 1,
               "Grid horizontal spacing must be an integer greater than 0.  Example: 10\n"),
    IntegerKey("grid_vertical_spacing", &Configuration::grid_vertical_spacing, 1,
               "Grid vertical spacing must be an integer greater than 0.  Example: 100\n"),
    ColourKey("baseline_color", &Configuration::baseline_color),
    IntegerKey("baseline_width", &Configuration::baseline_width, 1,
               "Baseline width must be an integer greater than 0.  Example: 3\n"),
    ColourKey("threshold_color", &Configuration::threshold_color),
    IntegerKey("threshold_width", &Configuration::threshold_width, 1,
               "Threshold width must be an integer greater than 0.  Example: 3\n"),
    IntegerKey("graph_image_w", &Configuration::graph_image_w, 1,
               "Graph image width must be an integer greater than 0.  Example: 600\n"),
    IntegerKey("graph_image_h", &Configuration::graph_image_h, 1,
               "Graph image height must be an integer greater than 0.  Example: 200\n"),
    ColourKey("graph_image_background", &Configuration::graph_image_background),
    ColourKey("graph_image_left_plot", &Configuration::graph_image_left_plot),
    ColourKey("graph_image_right_plot", &Configuration::graph_image_right_plot),
    ColourKey("graph_image_grid", &Configuration::graph_image_grid),
    {"estimator", SettingRule::Estimator},
    {"keep_audio", SettingRule::KeepAudio},
    {"input_device", SettingRule::Device},
    {"input_channel", SettingRule::Channel},
    IntegerKey("drift_period", &Configuration::drift_period, 0,
               "Drift period must be a whole number of seconds, 0 to choose it from each run.  "
               "Example: 300\n"),
};

const SettingKey* FindKey(const char* word)
{
    for (const SettingKey& key : settingKeys)
        if (std::strcmp(word, key.key) == 0)
            return &key;
    return nullptr;
}

} // namespace

void Configuration::Read(LineReader& reader, const char* fileName)
{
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
                const SettingKey* key =
                    token->GetKind() == Identifier ? FindKey(token->GetText()) : nullptr;
                if (key) {
                    Parse(*key);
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

void Configuration::Parse(const SettingKey& key)
{
    switch (key.rule) {
    case SettingRule::SampleRate:
        ParseSampleRate();
        return;
    case SettingRule::Integer:
        ParseInteger(this->*key.integer, key.minimum, key.key, key.hint);
        return;
    case SettingRule::Colour:
        ParseColour(this->*key.colour, key.key);
        return;
    case SettingRule::Estimator:
        ParseEstimator();
        return;
    case SettingRule::KeepAudio:
        ParseKeepAudio();
        return;
    case SettingRule::Device:
        ParseInputDevice();
        return;
    case SettingRule::Channel:
        ParseInputChannel();
        return;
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

void Configuration::ParseInteger(int& field, int minimum, const char* key, const char* hint)
{
    Token* token = lexer->NextToken();
    int value = 0;
    if (token && token->GetKind() == Integer && ToInt(token->GetText(), value) &&
        value >= minimum) {
        field = value;
    } else {
        Print("Error: invalid value for %s \"%s\".\n", key, token ? token->GetText() : "");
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

void Configuration::ParseKeepAudio()
{
    Token* token = lexer->NextToken();
    const char* text = token ? token->GetText() : "";
    if (token && token->GetKind() == Identifier &&
        (std::strcmp(text, "yes") == 0 || std::strcmp(text, "no") == 0)) {
        keep_audio = std::strcmp(text, "yes") == 0;
    } else {
        Print("Error: invalid value for keep_audio \"%s\".\n"
              "keep_audio must be yes or no.\n"
              "Previous or default value (%s) will be used.\n\n",
              text, keep_audio ? "yes" : "no");
    }
    delete token;
}

void Configuration::ParseInputDevice()
{
    // A device's name holds spaces, colons and brackets ("USB Audio CODEC (hw:1,0)"): the rest
    // of the line is taken as it stands, up to a comment.
    input_device = lexer->TakeRest();
}

void Configuration::ParseInputChannel()
{
    Token* token = lexer->NextToken();
    int value = 0;
    if (token && token->GetKind() == Integer && ToInt(token->GetText(), value) &&
        (value == 1 || value == 2)) {
        input_channel = value;
    } else {
        Print("Error: invalid value for input_channel \"%s\".\n"
              "input_channel must be 1 (left) or 2 (right).\n"
              "Previous or default value (%i) will be used.\n\n",
              token ? token->GetText() : "", input_channel);
    }
    delete token;
}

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
