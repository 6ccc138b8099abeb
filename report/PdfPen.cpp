// PdfPen.cpp: text through Cairo's toy font interface, which the PDF surface embeds as subsets
// of the faces fontconfig finds for "sans-serif" and "monospace".
#include "PdfPen.h"

#include "Utf8.h"

namespace pdf
{

// Measures and draws text on a Cairo context in the font last selected there, so the font must be
// set before measuring, wrapping or showing. Width and Show pass text through the same Utf8Shown,
// so what is measured is what is drawn. Only Show and Footer heed drawing, which keeps line breaks
// the same on both passes.
const char* const sansFont = "sans-serif";
const char* const monoFont = "monospace";

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace pdf

void PdfPen::Font(const char* face, double size, bool bold)
{
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double PdfPen::Width(const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, Utf8Shown(text).c_str(), &extents);
    return extents.x_advance;
}

void PdfPen::Show(double x, double baseline, const std::string& text, double align)
{
    if (!drawing || text.empty())
        return;
    // With align 1, x 547.276 and a text 60 points wide, the text starts at 487.276 and ends at x.
    cairo_move_to(cr, x - align * Width(text), baseline);
    cairo_show_text(cr, Utf8Shown(text).c_str());
}

std::vector<std::string> PdfPen::Wrap(const std::string& text, double width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t next = text.find(' ', i);
        if (next == std::string::npos)
            next = text.size();
        // Two spaces in a row give an empty word, which keeps the second space inside a line but
        // adds nothing to an empty one.
        std::string word = text.substr(i, next - i);
        i = next + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (Width(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        while (Width(word) > width && word.size() > 1) {
            // Starting at one byte takes something off the word each time, so the loop ends even
            // when no piece fits.
            size_t fit = 1;
            while (fit < word.size() && Width(word.substr(0, fit + 1)) <= width)
                ++fit;
            lines.push_back(word.substr(0, fit));
            word.erase(0, fit);
        }
        line = word;
    }
    // Empty text still gives one empty line.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

void PdfPen::Footer(const std::string& madeBy, int page, int pages, bool rule)
{
    if (!drawing)
        return;
    // This font stays selected afterwards, so the next page must set its own.
    Font(pdf::sansFont, 8.0);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    if (rule) {
        cairo_move_to(cr, pdf::margin, pdf::footerBaseline - 10.0);
        cairo_line_to(cr, pdf::pageWidth - pdf::margin, pdf::footerBaseline - 10.0);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    }
    Show(pdf::margin, pdf::footerBaseline, madeBy);
    Show(pdf::pageWidth - pdf::margin, pdf::footerBaseline,
         "Page " + std::to_string(page) + " of " + std::to_string(pages), 1.0);
    // The colour outlives the page, so black is put back for the next one.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_page(cr);
}
