// services/engines/acrobat-plugin/watermark.cpp — text watermarks drawn with
// cairo into a page of their own and laid over the document's pages by qpdf.

#include "services/engines/acrobat-plugin/watermark.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

namespace watermark {

namespace {

// The degree conversion of the drawing, with 3.14 for pi.
constexpr double kRadiansPerDegree = 0.017444444444444446;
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

// One page of the box's size holding the record's text: a PDF in memory.
std::string stampPage(const Box& box, const adobeapi::WatermarkRecord& record)
{
    const double width = fromFixed(box.right) - fromFixed(box.left);
    const double height = fromFixed(box.top) - fromFixed(box.bottom);
    std::string bytes;
    std::unique_ptr<cairo_surface_t, CairoSurface> surface(
        cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height));
    std::unique_ptr<cairo_t, CairoContext> cr(cairo_create(surface.get()));
    const std::string text(record.text, strnlen(record.text, sizeof record.text));
    const std::string family = familyFor(std::string(record.font, strnlen(record.font, sizeof record.font)));
    cairo_select_font_face(cr.get(), family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const int fontSize = record.fontSize > 0 ? record.fontSize : 1;
    cairo_set_font_size(cr.get(), fontSize);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr.get(), text.c_str(), &extents);
    // Page coordinates relative to the box, y up, as the text matrix has them.
    Box local{0, toFixed(height), toFixed(width), 0};
    const Matrix m = textMatrix(local, record.x, record.y, record.angle, fontSize, extents.width, extents.height);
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
    const Rgb rgb = colorOf(record.color);
    cairo_set_source_rgba(cr.get(), rgb.red, rgb.green, rgb.blue, std::clamp(record.opacity, 0.0, 1.0));
    cairo_move_to(cr.get(), 0, 0);
    cairo_show_text(cr.get(), text.c_str());
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface.get())));
    return bytes;
}

// Copied streams read their data from the document they came from, which
// ends before the target is saved: their bytes are taken over now.
void ownStreams(QPDFObjectHandle object, std::set<QPDFObjGen>& seen)
{
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isStream()) {
        QPDFObjectHandle dict = object.getDict();
        object.replaceStreamData(object.getRawStreamData(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        ownStreams(dict, seen);
    } else if (object.isDictionary()) {
        for (const std::string& key : object.getKeys())
            ownStreams(object.getKey(key), seen);
    } else if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i)
            ownStreams(object.getArrayItem(i), seen);
    }
}

Box boxOf(QPDFPageObjectHelper page)
{
    const QPDFObjectHandle::Rectangle r = page.getCropBox(true).getArrayAsRectangle();
    return Box{toFixed(std::min(r.llx, r.urx)), toFixed(std::max(r.lly, r.ury)), toFixed(std::max(r.llx, r.urx)),
               toFixed(std::min(r.lly, r.ury))};
}

void stamp(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, const Box& box,
           const adobeapi::WatermarkRecord& record)
{
    const std::string bytes = stampPage(box, record);
    QPDF drawn;
    drawn.processMemoryFile("watermark", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> drawnPages = QPDFPageDocumentHelper(drawn).getAllPages();
    if (drawnPages.empty())
        throw std::runtime_error("the watermark page was not drawn");
    QPDFObjectHandle form = pdf.copyForeignObject(drawnPages[0].getFormXObjectForPage());
    std::set<QPDFObjGen> seen;
    ownStreams(form, seen);
    const PageSpan span = pagesOf(record, static_cast<int>(pages.size()));
    const QPDFObjectHandle::Rectangle where(fromFixed(box.left), fromFixed(box.bottom), fromFixed(box.right),
                                            fromFixed(box.top));
    for (int i = span.first; i <= span.last; ++i) {
        QPDFPageObjectHelper& page = pages[static_cast<std::size_t>(i)];
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        std::string key;
        for (int n = 0;; ++n) {
            key = "/QanWm" + std::to_string(n);
            if (!xobjects.hasKey(key))
                break;
        }
        xobjects.replaceKey(key, form);
        const std::string placement = page.placeFormXObject(form, key, where, false, false, false);
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n" + placement), false);
    }
}

} // namespace

Fixed toFixed(double value) { return static_cast<Fixed>(std::floor(value * 65536.0 + 0.5)); }
double fromFixed(Fixed value) { return value / 65536.0; }

Matrix textMatrix(const Box& box, double x, double y, int angleDegrees, int fontSize, double textWidth,
                  double textHeight)
{
    const double a = angleDegrees * kRadiansPerDegree;
    const double theta = a + std::atan2(textHeight, textWidth);
    const double r = std::sqrt(textWidth * textWidth + textHeight * textHeight);
    const double dx = std::trunc(std::cos(theta) * r * 0.5);
    const double dy = std::trunc(std::sin(theta) * r * 0.5);
    const Fixed tx = box.left + static_cast<Fixed>((box.right - box.left) * x) - static_cast<Fixed>(dx * 65536);
    const Fixed ty = box.bottom + static_cast<Fixed>((box.top - box.bottom) * y) - static_cast<Fixed>(dy * 65536);
    // (T × R) × S: scaled, then rotated, then moved.
    const double c = std::cos(a), s = std::sin(a);
    return Matrix{fontSize * c, fontSize * s, -fontSize * s, fontSize * c, fromFixed(tx), fromFixed(ty)};
}

Rgb colorOf(std::int32_t color)
{
    const auto channel = [&](int shift) {
        return fromFixed(toFixed(((static_cast<std::uint32_t>(color) >> shift) & 0xFF) / 255.0));
    };
    return Rgb{channel(0), channel(8), channel(16)};
}

PageSpan pagesOf(const adobeapi::WatermarkRecord& record, int pageCount)
{
    if (!record.pageRange)
        return PageSpan{0, pageCount - 1};
    // The first page is 1; a start of 0 or below starts at the first page.
    const int first = std::max(record.startPage, 1) - 1;
    return PageSpan{first, std::min(record.endPage, pageCount) - 1};
}

std::string draw(QPDF& pdf, int boxPage, const adobeapi::WatermarkRecord* records, int count,
                 std::string* firstError)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        return "the document has no pages";
    const Box box = boxOf(pages[static_cast<std::size_t>(std::clamp(boxPage, 0, static_cast<int>(pages.size()) - 1))]);
    std::string lastError;
    for (int i = 0; i < std::min(count, adobeapi::kMaxWatermarks); ++i) {
        try {
            stamp(pdf, pages, box, records[i]);
        } catch (const std::exception& e) {
            lastError = e.what();
            if (firstError && firstError->empty())
                *firstError = lastError;
        }
        if (records[i].last == 1)
            break;
    }
    return lastError;
}

} // namespace watermark
