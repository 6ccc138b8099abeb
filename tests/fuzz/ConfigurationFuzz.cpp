// ConfigurationFuzz.cpp: arbitrary bytes as a settings file. Whatever it holds, loading must
// end with every setting valid, and each setting must hold what the file's key and value
// rules give: a model written from the reading, token, key and value rules replays the file
// over the defaults and the loader must agree field by field. The input reaches the loader as
// a stream in memory.
#include "Configuration.h"
#include "FuzzSupport.h"
#include "TextModel.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

enum Family { Rate, Positive, NotNegative, Colour, Estimator, KeepAudio, Device, Channel };

struct Key {
    const char* name;
    Family family;
    int Configuration::*integer;
    RgbColour Configuration::*colour;
};

const Key Keys[] = {
    {"sample_rate", Rate, nullptr, nullptr},
    {"period", Positive, &Configuration::period, nullptr},
    {"scale_w", Positive, &Configuration::scale_w, nullptr},
    {"scale_y0", NotNegative, &Configuration::scale_y0, nullptr},
    {"scale_h", Positive, &Configuration::scale_h, nullptr},
    {"points_avg", Positive, &Configuration::points_avg, nullptr},
    {"peak_threshold", NotNegative, &Configuration::peak_threshold, nullptr},
    {"background_color", Colour, nullptr, &Configuration::background_color},
    {"left_plot_color", Colour, nullptr, &Configuration::left_plot_color},
    {"left_plot_width", Positive, &Configuration::left_plot_width, nullptr},
    {"right_plot_color", Colour, nullptr, &Configuration::right_plot_color},
    {"right_plot_width", Positive, &Configuration::right_plot_width, nullptr},
    {"grid_color", Colour, nullptr, &Configuration::grid_color},
    {"grid_line_width", Positive, &Configuration::grid_line_width, nullptr},
    {"grid_horizontal_spacing", Positive, &Configuration::grid_horizontal_spacing, nullptr},
    {"grid_vertical_spacing", Positive, &Configuration::grid_vertical_spacing, nullptr},
    {"baseline_color", Colour, nullptr, &Configuration::baseline_color},
    {"baseline_width", Positive, &Configuration::baseline_width, nullptr},
    {"threshold_color", Colour, nullptr, &Configuration::threshold_color},
    {"threshold_width", Positive, &Configuration::threshold_width, nullptr},
    {"graph_image_w", Positive, &Configuration::graph_image_w, nullptr},
    {"graph_image_h", Positive, &Configuration::graph_image_h, nullptr},
    {"graph_image_background", Colour, nullptr, &Configuration::graph_image_background},
    {"graph_image_left_plot", Colour, nullptr, &Configuration::graph_image_left_plot},
    {"graph_image_right_plot", Colour, nullptr, &Configuration::graph_image_right_plot},
    {"graph_image_grid", Colour, nullptr, &Configuration::graph_image_grid},
    {"estimator", Estimator, nullptr, nullptr},
    {"keep_audio", KeepAudio, nullptr, nullptr},
    {"input_device", Device, nullptr, nullptr},
    {"input_channel", Channel, &Configuration::input_channel, nullptr},
};
const int KeyCount = sizeof Keys / sizeof Keys[0];

// The settings as the model sees them, one slot per key in table order.
struct Model {
    double rate = 0;
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    bool keepAudio = false;
    char device[text_model::MostPerLine + 1] = {};
    int integers[KeyCount] = {};
    RgbColour colours[KeyCount] = {};
};

// The model reads the input by the rules settings files are read by (TextModel.h, written from
// textinput/TextRules.h, and the rest of a line as Tokenizer::TakeRest states it), not through
// the reader and tokenizer the loader uses (their own target checks them against the same
// rules), and allocates nothing, so that each execution costs little beyond the loader's own
// work.

const size_t MostPerLine = text_model::MostPerLine;

// A token as the model finds it: its kind and the bytes of its text.
struct ModelToken {
    const char* text;
    size_t size;
    int kind;
};

// The tokens of one line, one at a time; none after a comment.
class ModelLexer
{
public:
    ModelLexer(const char* line, size_t length) : line(line), length(length), lexer(line, length) {}

    bool Next(ModelToken& token)
    {
        text_model::Token found;
        if (!lexer.Next(found))
            return false;
        token = {line + found.first, found.size, found.kind};
        return true;
    }

    // The rest of the line up to a '#', without the blanks around it; no token after it.
    void Rest(char* out)
    {
        size_t first = lexer.Position();
        size_t end = first;
        while (end < length && line[end] != '#')
            ++end;
        lexer.Finish();
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (first < end && blank(line[first]))
            ++first;
        while (end > first && blank(line[end - 1]))
            --end;
        std::memcpy(out, line + first, end - first);
        out[end - first] = '\0';
    }

private:
    const char* line;
    size_t length;
    text_model::Lexer lexer;
};

bool Same(const ModelToken& token, const char* word)
{
    size_t i = 0;
    for (; i < token.size; ++i)
        if (word[i] != token.text[i])
            return false;
    return word[i] == '\0';
}

// The decimal value of an Integer token's text as strtol reads it (a sign the slice took in
// is the number's), if it fits an int.
bool Number(const ModelToken* token, int& value)
{
    if (!token || token->kind != Integer)
        return false;
    char text[MostPerLine + 1];
    std::memcpy(text, token->text, token->size);
    text[token->size] = '\0';
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The next token of the line, or null.
const ModelToken* Take(ModelLexer& lexer, ModelToken& token)
{
    return lexer.Next(token) ? &token : nullptr;
}

void Apply(Model& model, int k, ModelLexer& lexer)
{
    ModelToken slot;
    if (Keys[k].family == Colour) {
        int component[3] = {-1, -1, -1};
        for (int& c : component) {
            const ModelToken* token = Take(lexer, slot);
            if (token && token->kind == Integer && !Number(token, c))
                c = 256; // beyond an int is out of range too
        }
        bool valid = true;
        for (int c : component)
            valid = valid && c >= 0 && c <= 255;
        if (valid)
            model.colours[k] = {static_cast<unsigned char>(component[0]),
                                static_cast<unsigned char>(component[1]),
                                static_cast<unsigned char>(component[2]), 255};
        return;
    }
    if (Keys[k].family == Device) {
        lexer.Rest(model.device);
        return;
    }
    const ModelToken* token = Take(lexer, slot);
    if (Keys[k].family == KeepAudio) {
        if (token && token->kind == Identifier && (Same(*token, "yes") || Same(*token, "no")))
            model.keepAudio = Same(*token, "yes");
        return;
    }
    if (Keys[k].family == Estimator) {
        // One word naming an estimator, exactly as written; anything else keeps the field.
        if (token && token->kind == Identifier) {
            if (Same(*token, "autocorrelation"))
                model.estimator = EstimatorKind::Autocorrelation;
            else if (Same(*token, "spectral"))
                model.estimator = EstimatorKind::Spectral;
        }
        return;
    }
    int value = 0;
    if (Number(token, value)) {
        if (Keys[k].family == Rate && (value == 11025 || value == 22050 || value == 44100))
            model.rate = value;
        else if (Keys[k].family == Positive && value > 0)
            model.integers[k] = value;
        else if (Keys[k].family == NotNegative && value >= 0)
            model.integers[k] = value;
        else if (Keys[k].family == Channel && (value == 1 || value == 2))
            model.integers[k] = value;
    }
}

// Applies every line's keys in file order.
void Replay(Model& model, const uint8_t* data, size_t size)
{
    size_t p = 0;
    while (p < size) {
        const text_model::Slice slice = text_model::NextLine(data, size, p);
        ModelLexer lexer(reinterpret_cast<const char*>(data) + slice.first, slice.size);
        ModelToken token;
        while (lexer.Next(token)) {
            if (token.kind == Identifier)
                for (int k = 0; k < KeyCount; ++k)
                    if (Same(token, Keys[k].name)) {
                        Apply(model, k, lexer);
                        break;
                    }
        }
    }
}

bool SameColour(const RgbColour& a, const RgbColour& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The defaults, as an empty settings file leaves them.
    static Model defaults = [] {
        const Configuration empty(OpenMemory(nullptr, 0));
        Model m;
        m.rate = empty.sample_rate;
        m.estimator = empty.estimator;
        m.keepAudio = empty.keep_audio;
        for (int k = 0; k < KeyCount; ++k) {
            if (Keys[k].integer)
                m.integers[k] = empty.*Keys[k].integer;
            if (Keys[k].colour)
                m.colours[k] = empty.*Keys[k].colour;
        }
        return m;
    }();

    const Configuration c(OpenMemory(data, size));
    FUZZ_REQUIRE(c.lexer == nullptr); // owns nothing once constructed
    Model model = defaults;
    Replay(model, data, size);

    FUZZ_REQUIRE(c.sample_rate == 11025.0 || c.sample_rate == 22050.0 || c.sample_rate == 44100.0);
    FUZZ_REQUIRE(c.sample_rate == model.rate);
    FUZZ_REQUIRE(c.estimator == model.estimator);
    FUZZ_REQUIRE(c.keep_audio == model.keepAudio);
    FUZZ_REQUIRE(c.input_device == model.device);
    for (int k = 0; k < KeyCount; ++k) {
        if (Keys[k].integer) {
            const int v = c.*Keys[k].integer;
            FUZZ_REQUIRE(v == model.integers[k]);
            FUZZ_REQUIRE(v >= (Keys[k].family == NotNegative ? 0 : 1));
        }
        if (Keys[k].colour) {
            FUZZ_REQUIRE(SameColour(c.*Keys[k].colour, model.colours[k]));
            FUZZ_REQUIRE((c.*Keys[k].colour).alpha == 255);
        }
    }
    return 0;
}
