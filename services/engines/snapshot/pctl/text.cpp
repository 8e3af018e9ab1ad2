// services/engines/snapshot/pctl/text.cpp — pctltext, the viewer control's
// text documents: the first page of the text laid out in a monospaced face
// (found by fontconfig) and drawn with cairo.

#include "services/engines/snapshot/pctl/text.h"

#include "platform/export.h"

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pctl {

namespace {

// A letter page with three-quarter-inch margins, ten-point type on twelve
// points of line: 57 lines of 84 columns, as plain text prints.
constexpr double kPageWidth = 612, kPageHeight = 792;
constexpr double kMargin = 54;
constexpr double kFontSize = 10, kLineHeight = 12;
constexpr int kColumns = 84;
constexpr int kLines = int((kPageHeight - 2 * kMargin) / kLineHeight);
constexpr int kTabWidth = 8;
// Enough of the file for a full page even of long wrapped lines.
constexpr std::size_t kReadLimit = 256 * 1024;
// Below this many pixels to the em, letters are no longer legible: each word
// is drawn as a grey bar, as a thumbnail of a page shows its text.
constexpr double kLegiblePixels = 5;

using Line = std::u32string;

} // namespace

struct TextPage {
    std::vector<Line> lines;
};

namespace {

// What cairo cannot take is no character (half of a UTF-16 pair, or a code
// past the last character, as a damaged or non-text file holds them): it
// refuses the whole line and draws nothing more on the page. Such a code is
// drawn as the replacement character.
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The bytes as UTF-8 when they are that (a cut last character allowed);
// false otherwise.
bool decodeUtf8(const std::string& bytes, std::u32string& out)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0)
            return false;
        if (i + extra >= bytes.size() && extra > 0)
            return true;   // cut where the read stopped
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        out += c;
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::u32string decodeUtf16(const std::string& bytes, bool bigEndian)
{
    std::u32string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto unit = [&](std::size_t at) {
            const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
            return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
        };
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += c;
    }
    return out;
}

// The file's characters: UTF-16 with its byte-order mark, UTF-8, or else
// one character a byte (Latin-1). Empty with no text when the bytes are not
// text (NULs or many control characters, as in any binary file).
bool decode(const std::string& bytes, std::u32string& out)
{
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        out = decodeUtf16(bytes, bytes[0] == '\xFE');
    } else {
        std::size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        if (!decodeUtf8(bytes.substr(from), out)) {
            out.clear();
            for (std::size_t i = from; i < bytes.size(); ++i)
                out += char32_t(static_cast<unsigned char>(bytes[i]));
        }
    }
    std::size_t controls = 0;
    for (char32_t c : out) {
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A && c != 0x1B)
            ++controls;
    }
    return controls * 20 <= out.size();
}

// The first page: lines wrapped at the page's columns, tabs expanded, up to
// the page's last line or a form feed.
std::vector<Line> firstPage(const std::u32string& text)
{
    std::vector<Line> lines(1);
    for (std::size_t i = 0; i < text.size() && int(lines.size()) <= kLines; ++i) {
        const char32_t c = text[i];
        if (c == '\f')
            break;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r') {
            lines.emplace_back();
            continue;
        }
        if (int(lines.back().size()) >= kColumns)
            lines.emplace_back();
        if (c == '\t')
            lines.back().append(std::size_t(kTabWidth - lines.back().size() % kTabWidth), U' ');
        else if (c >= 0x20 && c != 0x7F)
            lines.back() += c;
    }
    if (int(lines.size()) > kLines)
        lines.resize(kLines);
    return lines;
}

TextPage* open(const char* path, double* width, double* height)
{
    if (!path)
        return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string bytes(kReadLimit, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    std::u32string text;
    if (!decode(bytes, text))
        return nullptr;
    if (width)
        *width = kPageWidth;
    if (height)
        *height = kPageHeight;
    return new TextPage{firstPage(text)};
}

void draw(TextPage* page, std::uint32_t* canvas, int width, int height, const double target[4], const double clip[4],
          std::uint32_t ink)
{
    if (!page || !canvas || width <= 0 || height <= 0 || target[2] <= 0 || target[3] <= 0)
        return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(canvas),
                                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, clip[0], clip[1], clip[2], clip[3]);
    cairo_clip(cr);
    cairo_translate(cr, target[0], target[1]);
    const double scale = target[3] / kPageHeight;
    cairo_scale(cr, target[2] / kPageWidth, scale);
    const double r = ((ink >> 16) & 0xFF) / 255.0, g = ((ink >> 8) & 0xFF) / 255.0, b = (ink & 0xFF) / 255.0;
    const bool legible = kFontSize * scale >= kLegiblePixels;
    if (legible) {
        cairo_set_source_rgb(cr, r, g, b);
        cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, kFontSize);
    } else {
        cairo_set_source_rgba(cr, r, g, b, 0.6);
    }
    const double advance = (kPageWidth - 2 * kMargin) / kColumns;
    std::string utf8;
    for (std::size_t n = 0; n < page->lines.size(); ++n) {
        const Line& line = page->lines[n];
        const double baseline = kMargin + kFontSize + double(n) * kLineHeight;
        if (legible) {
            utf8.clear();
            for (char32_t c : line)
                appendUtf8(utf8, c);
            cairo_move_to(cr, kMargin, baseline);
            cairo_show_text(cr, utf8.c_str());
            continue;
        }
        // Each word a bar of the letters' middle height.
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == U' ') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && line[end] != U' ')
                ++end;
            cairo_rectangle(cr, kMargin + double(i) * advance, baseline - kFontSize * 0.55, double(end - i) * advance,
                            kFontSize * 0.55);
            i = end;
        }
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

void close(TextPage* page) { delete page; }

const TextApi kApi{open, draw, close};

} // namespace
} // namespace pctl

QAN_EXPORT_C const pctl::TextApi* pctl_TextApi() { return &pctl::kApi; }
