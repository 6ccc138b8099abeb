// PdfPen.h: what the PDF documents (a report, a batch report) set their text with: an A4 page
// and its margins, a face and size, a text's width, text on a baseline, words set in lines of a
// width, the footer with the page number, and the bytes of the PDF surface collected. A
// document lays itself out twice, first to count its pages without drawing, then drawing: the
// pen measures on both passes and draws on the second only.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace pdf
{

// A4 in points, and the parts of a page.
const double pageWidth = 595.276;
const double pageHeight = 841.890;
const double margin = 48.0;
const double textWidth = pageWidth - 2 * margin;
const double contentBottom = pageHeight - 60.0; // the footer lies below
const double footerBaseline = pageHeight - 32.0;
// Body text: its size and the step from one line to the next.
const double bodySize = 9.5;
const double bodyLine = 13.0;

extern const char* const sansFont;
extern const char* const monoFont;

// A cairo_write_func_t that appends to the std::string its closure points at.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length);

} // namespace pdf

class PdfPen
{
protected:
    PdfPen(cairo_t* cr, bool drawing) : cr(cr), drawing(drawing) {}

    void Font(const char* face, double size, bool bold = false);
    // Cairo takes only UTF-8; a file's name may be any bytes (shown with U+FFFD).
    double Width(const std::string& text);
    // Text whose baseline lies at baseline: from x (align 0), centred on it (0.5) or ending at
    // it (1). Nothing while only counting pages.
    void Show(double x, double baseline, const std::string& text, double align = 0.0);
    // The lines that text takes within width, broken at spaces, and inside a word (a long path
    // or a digest) only when the word alone is too wide.
    std::vector<std::string> Wrap(const std::string& text, double width);
    // The page's footer (what made the document and when on the left, "Page N of M" on the
    // right, over a rule when asked), then the page is shown. Nothing while only counting.
    void Footer(const std::string& madeBy, int page, int pages, bool rule);

    cairo_t* const cr;
    const bool drawing;
};
