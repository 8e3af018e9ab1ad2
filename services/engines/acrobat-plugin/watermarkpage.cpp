// services/engines/acrobat-plugin/watermarkpage.cpp — the drawing module
// QanPdfStamp: a watermark's text drawn with cairo (its font found by
// fontconfig) onto a page of its own, a PDF in memory. A process loads it,
// with cairo, X11 and fontconfig, only when it draws a watermark.

#include "services/engines/acrobat-plugin/watermark.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace watermark {

namespace {

constexpr const char* kFallbackFamily = "Times";

std::string squeezed(std::string text)
{
    std::string out;
    for (unsigned char ch : text)
        if (!std::isspace(ch) && ch != '-')
            out.push_back(static_cast<char>(std::tolower(ch)));
    return out;
}

// The installed family of that name, compared without blanks or case; the
// fallback when the system has no such font.
std::string familyFor(const std::string& name)
{
    if (name.empty() || squeezed(name) == "timesroman")
        return kFallbackFamily;
    std::string found = kFallbackFamily;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern)
        return found;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        squeezed(reinterpret_cast<const char*>(family)) == squeezed(name))
        found = reinterpret_cast<const char*>(family);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct CairoSurface {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoContext {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

} // namespace

} // namespace watermark

QAN_EXPORT_C int qanpdfstamp_drawPage(double width, double height, const adobeapi::WatermarkRecord* record,
                                      std::string* bytes, std::string* error)
{
    using namespace watermark;
    if (!record || !bytes || !error)
        return 0;
    bytes->clear();
    std::unique_ptr<cairo_surface_t, CairoSurface> surface(
        cairo_pdf_surface_create_for_stream(appendBytes, bytes, width, height));
    std::unique_ptr<cairo_t, CairoContext> cr(cairo_create(surface.get()));
    const std::string text(record->text, strnlen(record->text, sizeof record->text));
    const std::string family = familyFor(std::string(record->font, strnlen(record->font, sizeof record->font)));
    cairo_select_font_face(cr.get(), family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const int fontSize = record->fontSize > 0 ? record->fontSize : 1;
    cairo_set_font_size(cr.get(), fontSize);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr.get(), text.c_str(), &extents);
    // Page coordinates relative to the box, y up, as the text matrix has them.
    const Box local{0, toFixed(height), toFixed(width), 0};
    const Matrix m = textMatrix(local, record->x, record->y, record->angle, fontSize, extents.width, extents.height);
    cairo_matrix_t flip;
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
    cairo_set_matrix(cr.get(), &flip);
    cairo_matrix_t placed;
    cairo_matrix_init(&placed, m.a, m.b, m.c, m.d, m.e, m.f);
    cairo_transform(cr.get(), &placed);
    // The text matrix carries the size; glyphs stand upright in y-up space.
    cairo_matrix_t glyphs;
    cairo_matrix_init(&glyphs, 1, 0, 0, -1, 0, 0);
    cairo_set_font_matrix(cr.get(), &glyphs);
    const Rgb rgb = colorOf(record->color);
    cairo_set_source_rgba(cr.get(), rgb.red, rgb.green, rgb.blue, std::clamp(record->opacity, 0.0, 1.0));
    cairo_move_to(cr.get(), 0, 0);
    cairo_show_text(cr.get(), text.c_str());
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        *error = cairo_status_to_string(cairo_surface_status(surface.get()));
        return 0;
    }
    return 1;
}
