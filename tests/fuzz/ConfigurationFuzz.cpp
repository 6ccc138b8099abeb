// ConfigurationFuzz.cpp: arbitrary bytes as a settings file. Whatever it holds, loading must
// end with every setting valid, and each setting must hold what the file's key and value
// rules give: a model replays the file's tokens (from the line reader and tokenizer, which
// have their own fuzz target) over the defaults and the loader must agree field by field.
#include "Configuration.h"
#include "FuzzSupport.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

const char Delimiters[] = {' ', '\t'};

enum Family { Rate, Positive, NotNegative, Colour, Estimator };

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
};
const int KeyCount = sizeof Keys / sizeof Keys[0];

// The settings as the model sees them, one slot per key in table order.
struct Model {
    double rate = 0;
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    int integers[KeyCount] = {};
    RgbColour colours[KeyCount] = {};
};

// The decimal value of an Integer token's text, if it fits an int.
bool Number(const Token* token, int& value)
{
    if (!token || token->GetKind() != Integer)
        return false;
    errno = 0;
    const long long v = std::strtoll(token->GetText(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

void Apply(Model& model, int k, Tokenizer& lexer)
{
    if (Keys[k].family == Colour) {
        int component[3] = {-1, -1, -1};
        for (int& c : component) {
            Token* token = lexer.NextToken();
            if (token && token->GetKind() == Integer && !Number(token, c))
                c = 256; // beyond an int is out of range too
            delete token;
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
    Token* token = lexer.NextToken();
    if (Keys[k].family == Estimator) {
        // One word naming an estimator, exactly as written; anything else keeps the field.
        if (token && token->GetKind() == Identifier) {
            if (std::strcmp(token->GetText(), "autocorrelation") == 0)
                model.estimator = EstimatorKind::Autocorrelation;
            else if (std::strcmp(token->GetText(), "spectral") == 0)
                model.estimator = EstimatorKind::Spectral;
        }
        delete token;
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
    }
    delete token;
}

void Replay(Model& model, const uint8_t* data, size_t size)
{
    LineReader reader(OpenMemory(data, size), 128);
    FUZZ_REQUIRE(reader.IsOpen());
    while (!reader.AtEnd()) {
        reader.ReadLine();
        Tokenizer lexer(reader.GetLine(), reader.GetLineLength(), Delimiters, sizeof Delimiters);
        while (Token* token = lexer.NextToken()) {
            if (token->GetKind() == Identifier)
                for (int k = 0; k < KeyCount; ++k)
                    if (std::strcmp(token->GetText(), Keys[k].name) == 0) {
                        Apply(model, k, lexer);
                        break;
                    }
            delete token;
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
        WriteScratch(nullptr, 0);
        const Configuration empty(ScratchPath().c_str());
        Model m;
        m.rate = empty.sample_rate;
        m.estimator = empty.estimator;
        for (int k = 0; k < KeyCount; ++k) {
            if (Keys[k].integer)
                m.integers[k] = empty.*Keys[k].integer;
            if (Keys[k].colour)
                m.colours[k] = empty.*Keys[k].colour;
        }
        return m;
    }();

    WriteScratch(data, size);
    const Configuration c(ScratchPath().c_str());
    FUZZ_REQUIRE(c.lexer == nullptr); // owns nothing once constructed
    Model model = defaults;
    Replay(model, data, size);

    FUZZ_REQUIRE(c.sample_rate == 11025.0 || c.sample_rate == 22050.0 || c.sample_rate == 44100.0);
    FUZZ_REQUIRE(c.sample_rate == model.rate);
    FUZZ_REQUIRE(c.estimator == model.estimator);
    for (int k = 0; k < KeyCount; ++k) {
        if (Keys[k].integer) {
            const int v = c.*Keys[k].integer;
            FUZZ_REQUIRE(v == model.integers[k]);
            FUZZ_REQUIRE(v >= (Keys[k].family == Positive ? 1 : 0));
        }
        if (Keys[k].colour) {
            FUZZ_REQUIRE(SameColour(c.*Keys[k].colour, model.colours[k]));
            FUZZ_REQUIRE((c.*Keys[k].colour).alpha == 255);
        }
    }
    return 0;
}
