// ConfigurationFuzz.cpp: arbitrary bytes as a settings file. Whatever it holds, loading must
// end with every setting valid, and each setting must hold what the file's key and value
// rules give: a model written from the reading, token, key and value rules replays the file
// over the defaults and the loader must agree field by field. The input reaches the loader as
// a stream in memory.
#include "Configuration.h"
#include "FuzzSupport.h"
#include "Tokenizer.h" // the token kinds

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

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

// The model reads the input by the rules settings files are read by, not through the reader
// and tokenizer the loader uses (their own target checks them against the same rules), and
// allocates nothing, so that each execution costs little beyond the loader's own work.

// A settings line holds at most 127 characters; a longer one reads as pieces of that many.
const size_t MostPerLine = 127;

// A token as the model finds it: its kind and the bytes of its text.
struct ModelToken {
    const char* text;
    size_t size;
    int kind;
};

// Characters that count towards a token: '.', digits, letters and '_'. A space or tab ends a
// token once something was counted, '#' begins a comment (the rest of the line) where no token
// has begun and ends the token before it otherwise, and every other character is passed over
// without ending the token.
bool Counted(char c)
{
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A token's kind follows from its counted characters alone.
int KindOf(char firstCounted, int points, bool letters)
{
    const bool digitFirst = IsDigit(firstCounted);
    if (digitFirst && !letters && points == 0)
        return Integer;
    if (digitFirst && !letters && points == 1)
        return Real;
    if (!digitFirst && firstCounted != '.' && points == 0)
        return Identifier;
    return Malformed;
}

// The tokens of one line, one at a time; none after a comment.
class ModelLexer
{
public:
    ModelLexer(const char* line, size_t length) : line(line), length(length) {}

    bool Next(ModelToken& token)
    {
        while (p < length && line[p] != '#' && !Counted(line[p]))
            ++p;
        if (p >= length)
            return false;
        if (line[p] == '#') {
            token = {line + p, length - p, Comment};
            p = length;
            return true;
        }
        size_t count = 0;
        size_t second = 0; // position of the second counted character
        int points = 0;
        bool letters = false;
        size_t q = p;
        for (; q < length && line[q] != ' ' && line[q] != '\t' && line[q] != '#'; ++q) {
            if (!Counted(line[q]))
                continue;
            if (++count == 2)
                second = q;
            points += line[q] == '.';
            letters = letters || (line[q] != '.' && !IsDigit(line[q]));
        }
        // The text is a slice of as many bytes as were counted. It starts at the first
        // counted character, except that while only one has been counted every character
        // passed over moves the start onto itself: so the start lies just before the second
        // counted character, or with one only on the last position the token covers.
        const size_t start = count >= 2 ? second - 1 : q - 1;
        token = {line + start, count, KindOf(line[p], points, letters)};
        p = q < length && line[q] != '#' ? q + 1 : q; // a delimiter is used up
        return true;
    }

private:
    const char* line;
    size_t length;
    size_t p = 0;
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
    const ModelToken* token = Take(lexer, slot);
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
    }
}

// Applies every line's keys in file order. A line ends at LF, or after 127 characters; a CR
// right before its LF belongs to the line end (also when the piece stopped between the two);
// a NUL ends the line's text.
void Replay(Model& model, const uint8_t* data, size_t size)
{
    const char* const bytes = reinterpret_cast<const char*>(data);
    size_t p = 0;
    while (p < size) {
        const char* const line = bytes + p;
        size_t take = 0;
        bool ended = false;
        while (take < MostPerLine && p + take < size)
            if (bytes[p + take++] == '\n') {
                ended = true;
                break;
            }
        p += take;
        size_t length = take;
        if (ended) {
            --length;
            if (length > 0 && line[length - 1] == '\r')
                --length;
        } else if (take == MostPerLine && line[take - 1] == '\r' && p < size && bytes[p] == '\n') {
            --length;
            ++p;
        }
        for (size_t i = 0; i < length; ++i)
            if (line[i] == '\0') {
                length = i;
                break;
            }

        ModelLexer lexer(line, length);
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
