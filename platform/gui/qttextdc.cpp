// platform/gui/qttextdc.cpp — the memory text context drawn by Qt.
//
// QPainter cannot paint on 1-bit images, so the bitmap is 8-bit grey painted
// without antialiasing (every pixel black or white) and packed to bits when
// asked for. Each character is placed by the context itself, at the integer
// advances of its font in bitmap pixels, so that extra spacing, justification
// and explicit advances land where GDI puts them.

#include "platform/textdc.h"

#include "platform/gui/qtfont_internal.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {

namespace {

// The ANSI code page of a GDI character set, as iconv names it.
const char* codeSetOf(int charSet)
{
    // A number not listed, 0 included, is read as CP1252.
    switch (charSet) {
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "GBK";
    case 136: return "BIG5";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return "CP1252";
    }
}

// These are the sets whose code pages mix one-byte and two-byte characters; the others take one
// byte a character throughout.
bool isDoubleByteSet(int charSet) { return charSet == 128 || charSet == 129 || charSet == 134 || charSet == 136; }

// Tells whether a byte opens a two-byte character. CP932 has a gap in its lead bytes, where its
// one-byte katakana lie: 0xB1 stands alone in set 128 but opens a pair in set 129.
bool isLeadByte(int charSet, std::uint8_t byte)
{
    if (charSet == 128)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return isDoubleByteSet(charSet) && byte >= 0x81 && byte <= 0xFE;
}

// Converts through UTF-8. A code set iconv does not know is read as Latin-1, while bytes that are
// malformed or cut short give an empty string, not a partial one.
QString decodeBytes(const char* codeSet, const char* bytes, std::size_t count)
{
    iconv_t cd = iconv_open("UTF-8", codeSet);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes, static_cast<qsizetype>(count));
    // UTF-8 needs at most four bytes for a code point, so four for each input byte leave room
    // enough; the extra four keep the buffer from being empty when count is 0.
    std::string out(count * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = count;
    char* to = out.data();
    std::size_t outLeft = out.size();
    // iconv moves both pointers on and counts both sizes down, so what was written is the buffer's
    // size less outLeft.
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0)
        return QString();
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - outLeft));
}

// What each single byte of a character set shows, decoded once per set.
const std::array<QString, 256>& singleBytes(int charSet)
{
    // The lock covers both the lookup and the filling, so no thread meets a table that another is
    // still filling. The returned reference stays good after unlocking: a std::map does not move
    // its entries, and none is erased here.
    static std::mutex guard;
    static std::map<int, std::array<QString, 256>> tables;
    const std::lock_guard<std::mutex> lock(guard);
    auto it = tables.find(charSet);
    if (it != tables.end())
        return it->second;
    std::array<QString, 256>& table = tables[charSet];
    const char* codeSet = codeSetOf(charSet);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // A lead byte on its own is incomplete input, so its entry is an empty string.
        table[std::size_t(b)] = decodeBytes(codeSet, &byte, 1);
    }
    return table;
}

// One character of a text: what it shows and how many bytes it took.
struct Character {
    QString text;
    // Lets extTextOut step through its advances, which come one for each byte, not one for each
    // character.
    int bytes = 1;
    bool isBreak = false;
};

// Splits the bytes into characters. In set 128, the bytes 0x41 0x82 0xA0 give "A" with one byte
// and then one character with two.
std::vector<Character> charactersOf(int charSet, const char* text, int count)
{
    std::vector<Character> out;
    const char* codeSet = codeSetOf(charSet);
    const std::array<QString, 256>& single = singleBytes(charSet);
    for (int i = 0; i < count;) {
        // A lead byte at the very end has no partner and is taken as a single byte, so the text is
        // never read past count.
        const int n = i + 1 < count && isLeadByte(charSet, static_cast<std::uint8_t>(text[i])) ? 2 : 1;
        Character c;
        c.bytes = n;
        c.text = n == 1 ? single[static_cast<std::uint8_t>(text[i])]
                        : decodeBytes(codeSet, text + i, static_cast<std::size_t>(n));
        // Only the one-byte space counts as a break for justification; a two-byte space does not.
        c.isBreak = n == 1 && text[i] == ' ';
        out.push_back(std::move(c));
        i += n;
    }
    return out;
}

// Computes value × to / from, rounded to the nearest whole number with halves going away from
// zero: scaled(5, 3, 2) is 7.5 and gives 8, and scaled(-5, 3, 2) gives -8. Working on the positive
// size keeps both signs alike, since integer division cuts towards zero. The rounding expects a
// positive from.
std::int64_t scaled(std::int64_t value, std::int64_t to, std::int64_t from)
{
    if (from == 0)
        return value;
    const std::int64_t p = value * to;
    const std::int64_t half = from / 2;
    return p >= 0 ? (p + half) / from : -((-p + half) / from);
}

} // namespace

QFont qtGdiFont(const TextFont& asked, std::int64_t heightPixels, std::int64_t widthPixels)
{
    // The face name arrives as bytes in the font's own character set, so it is decoded like text.
    const QString face = decodeBytes(codeSetOf(asked.charSet), asked.face.data(), asked.face.size());
    QFont font(face);
    switch (asked.pitchAndFamily & 0xF0) {
    case 0x10: font.setStyleHint(QFont::Serif, QFont::NoAntialias); break;
    case 0x20: font.setStyleHint(QFont::SansSerif, QFont::NoAntialias); break;
    case 0x30: font.setStyleHint(QFont::TypeWriter, QFont::NoAntialias); break;
    default: font.setStyleStrategy(QFont::NoAntialias); break;
    }
    // Set after the hints above, since this call replaces the strategy that they passed along.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    if ((asked.pitchAndFamily & 3) == 1)
        font.setFixedPitch(true);
    // A weight of 0 means none was asked for and becomes 400; other values are held within 100 to
    // 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(asked.weight ? asked.weight : 400, 100, 900)));
    font.setItalic(asked.italic);
    font.setUnderline(asked.underline);
    font.setStrikeOut(asked.strikeOut);
    // The cell height in pixels; the em is chosen so that ascent and descent fill it.
    const int cell = static_cast<int>(std::min<std::int64_t>(std::abs(heightPixels), 4000));
    // A height of 0 falls back to 13 pixels.
    const int wanted = cell > 0 ? cell : 13;
    font.setPixelSize(wanted);
    const QFontMetricsF first(font);
    const double measured = first.ascent() + first.descent();
    // A positive asked.height is a cell height: if 20 pixels are wanted and a 20-pixel em measures
    // 24, the em becomes 400 / 24, rounded to 17. For a negative one, wanted is already the em and
    // stays. The sign is read from asked because callers may pass heightPixels without it.
    if (asked.height > 0 && measured > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(wanted * wanted / measured))));
    const std::int64_t width = std::abs(widthPixels);
    if (width > 0) {
        // Measured after the final pixel size is set, as the stretch is relative to the natural
        // width at that size: 6 pixels wanted against an average of 8 gives 75 percent.
        const QFontMetricsF natural(font);
        const double average = natural.averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * double(width) / average)), 1, 4000));
    }
    return font;
}

namespace {

// Shared by the stamps and by direct painting on the bitmap, so that a character has the same
// pixels either way.
void preparePainter(QPainter& painter, const QFont& font)
{
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setFont(font);
}

// A character as the painter leaves it at a whole-pixel pen position: its
// dark pixels around the pen. Drawn without antialiasing, a character only
// ever turns pixels black, the same ones wherever it lands on whole pixels,
// so that it is drawn once and stamped after.
struct Stamp {
    bool exact = false;   // false: left to the painter each time
    int left = 0, top = 0, width = 0, height = 0;   // the dark pixels' box, from the pen
    std::vector<std::uint8_t> dark;                  // width × height, 1 where dark
};

// Draws the character on a white scratch image, finds the box of its dark pixels and keeps that
// box relative to the pen. Whenever the result cannot be relied on to be plain black and complete,
// exact stays false.
Stamp makeStamp(const QFont& font, const QString& text)
{
    Stamp stamp;
    const QFontMetrics metrics(font);
    // Room on every side for what reaches past the advance and the cell.
    const int pad = std::max(metrics.height(), 8) + 4;
    const int w = std::max(metrics.horizontalAdvance(text), metrics.maxWidth()) + 2 * pad;
    const int h = metrics.height() + 2 * pad;
    const int penX = pad, penY = pad + metrics.ascent();
    QImage scratch(w, h, QImage::Format_Grayscale8);
    if (scratch.isNull())
        return stamp;
    scratch.fill(255);
    {
        // The block ends the painter before the scratch pixels are read.
        QPainter painter(&scratch);
        preparePainter(painter, font);
        painter.drawText(QPointF(penX, penY), text);
    }
    // The box starts inside out, so the first dark pixel sets all four sides; x1 still at -1
    // afterwards means that none was found.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = scratch.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (row[x] == 255)
                continue;
            if (row[x] != 0 || x == 0 || y == 0 || x == w - 1 || y == h - 1)
                return stamp;   // a grey pixel, or ink that may go on past the room
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // Set before the test for an empty box: a space counts as exact, with a size of 0, and drawing
    // it then touches no pixel and needs no painter.
    stamp.exact = true;
    if (x1 < 0)
        return stamp;   // nothing dark: a space
    // With the pen at (20, 32) and ink starting at column 21 and row 23, left is 1 and top is -9:
    // one pixel right of the pen and nine above the baseline.
    stamp.left = x0 - penX;
    stamp.top = y0 - penY;
    stamp.width = x1 - x0 + 1;
    stamp.height = y1 - y0 + 1;
    stamp.dark.resize(std::size_t(stamp.width) * std::size_t(stamp.height));
    for (int y = 0; y < stamp.height; ++y) {
        const uchar* row = scratch.constScanLine(y0 + y) + x0;
        for (int x = 0; x < stamp.width; ++x)
            stamp.dark[std::size_t(y) * std::size_t(stamp.width) + std::size_t(x)] = row[x] == 0;
    }
    return stamp;
}

// A font with what has been learnt about its characters. The caches are mutable so that const
// drawing and measuring code can fill them, and they hold for this font alone: it must not be
// changed once they have entries.
struct MadeFont {
    QFont font;
    int charSet = 0;
    // Each character drawn once (a character drawn by the painter is shaped
    // and laid out anew each time).
    mutable QHash<QString, Stamp> stamps = {};
    // Inexact stamps are kept as well, so a failed attempt is not repeated. The reference points
    // into the hash and must not be kept across a call for another character, which may insert and
    // move entries.
    const Stamp& stampOf(const QString& text) const
    {
        auto it = stamps.constFind(text);
        if (it == stamps.constEnd())
            it = stamps.insert(text, makeStamp(font, text));
        return it.value();
    }
    // A character's advance: asked of the font once (each question shapes
    // the character anew).
    mutable QHash<QString, int> advances = {};
    int advanceOf(const QString& text) const
    {
        auto it = advances.constFind(text);
        if (it == advances.constEnd())
            it = advances.insert(text, QFontMetrics(font).horizontalAdvance(text));
        return it.value();
    }
};

class QtTextDC final : public TextDC {
public:
    // Font 0 is there from the start, so current() can always fall back on it.
    QtTextDC() { fonts_[0] = MadeFont{defaultFont(), 0}; }

    bool createBitmap(int width, int height) override
    {
        // The grey image takes a byte a pixel; a bitmap beyond 256 MB is refused.
        if (width <= 0 || height <= 0 || std::int64_t{width} * height > (std::int64_t{1} << 28))
            return false;
        QImage image(width, height, QImage::Format_Grayscale8);
        if (image.isNull())
            return false;
        image.fill(255);
        // The old bitmap is replaced only once the new one exists and is white; a refused call
        // leaves the old one as it was.
        image_ = std::move(image);
        return true;
    }

    // Window extents are logical units and viewport extents are pixels. Keeping them at 1 or more
    // prevents division by zero when scaling. Fonts are sized in pixels when they are created, so
    // the extents must be set before createFont; later changes do not resize a font.
    void setExtents(int windowWidth, int windowHeight, int viewportWidth, int viewportHeight) override
    {
        winW_ = std::max(windowWidth, 1);
        winH_ = std::max(windowHeight, 1);
        vpW_ = std::max(viewportWidth, 1);
        vpH_ = std::max(viewportHeight, 1);
    }

    TextFontId createFont(const TextFont& asked) override
    {
        const QString face = decodeBytes(codeSetOf(asked.charSet), asked.face.data(), asked.face.size());
        // 0 is the answer for a missing face and never the id of a font created here.
        if (asked.exactFace && !installed(face))
            return 0;
        // Asked sizes are logical: a height of 240 with a window height of 1440 and a viewport
        // height of 600 gives 100 pixels. The sign goes here, while asked still carries it for
        // qtGdiFont.
        const QFont font = qtGdiFont(asked, scaled(std::abs(std::int64_t{asked.height}), vpH_, winH_),
                                     scaled(std::abs(std::int64_t{asked.width}), vpW_, winW_));
        const TextFontId id = next_++;
        fonts_[id] = MadeFont{font, asked.charSet};
        return id;
    }

    TextFontId selectFont(TextFontId font) override
    {
        // The earlier id is returned so that the caller can select it again; an unknown id changes
        // nothing.
        const TextFontId before = selected_;
        if (fonts_.count(font))
            selected_ = font;
        return before;
    }

    void deleteFont(TextFontId font) override
    {
        // The default font and the selected one are kept, so drawing always has a font; a selected
        // font must be deselected before it can be deleted.
        if (font != 0 && font != selected_)
            fonts_.erase(font);
    }

    // Names the family that Qt matched, which may differ from the one asked for.
    std::string fontFamily() override { return QFontInfo(current().font).family().toStdString(); }

    void setCharacterExtra(int extra) override { extra_ = extra; }

    void setJustification(int extra, int breaks) override
    {
        // Zero or negative breaks turn justification off, and advancesOf then never divides by
        // them.
        justifyExtra_ = breaks > 0 ? extra : 0;
        justifyBreaks_ = breaks > 0 ? breaks : 0;
    }

    bool textOut(int x, int y, const char* text, int count) override
    {
        if (!text || count < 0 || image_.isNull())
            return false;
        const auto characters = charactersOf(current().charSet, text, count);
        std::vector<double> at;
        // The offsets are whole pixels from the start of the text, so together with a whole-pixel
        // x0 each exact character can be stamped.
        advancesOf(characters, at);
        // Created by drawCharacter for the first character that has no stamp and then shared by
        // the rest of the text; often none is needed.
        std::optional<QPainter> painter;
        const double x0 = static_cast<double>(toDeviceX(x));
        const int yd = toDeviceY(y);
        for (std::size_t i = 0; i < characters.size(); ++i)
            drawCharacter(painter, x0 + at[i], yd, characters[i].text);
        return true;
    }

    bool extTextOut(int x, int y, const char* text, int count, const int* advances) override
    {
        // The array must hold one advance for each byte of the text, count in all.
        if (!text || count < 0 || !advances || image_.isNull())
            return false;
        const auto characters = charactersOf(current().charSet, text, count);
        std::optional<QPainter> painter;
        const int yd = toDeviceY(y);
        // Advances are summed in logical units and only the sum is scaled, so rounding does not
        // pile up. At half scale, advances of 5 put characters at 0, 3, 5 and 8, where rounding
        // each advance first would give 0, 3, 6 and 9.
        std::int64_t logical = x;
        int byte = 0;
        for (const Character& c : characters) {
            drawCharacter(painter, static_cast<double>(toDeviceX(logical)), yd, c.text);
            // A two-byte character moves the pen by both of its entries.
            for (int k = 0; k < c.bytes; ++k)
                logical += advances[byte++];
        }
        return true;
    }

    bool glyphPlacement(const char* text, int count, std::vector<std::uint16_t>& glyphs) override
    {
        glyphs.clear();
        if (!text || count < 0)
            return false;
        // The text is decoded as a whole, so one malformed character leaves no glyphs at all,
        // though the call still succeeds.
        const QString s = decodeBytes(codeSetOf(current().charSet), text, static_cast<std::size_t>(count));
        const QRawFont raw = QRawFont::fromFont(current().font);
        if (!raw.isValid())
            return false;
        // Glyph numbers belong to the selected font; glyphsOut must be called with the same font
        // selected for them to show the same characters.
        for (quint32 g : raw.glyphIndexesForString(s))
            glyphs.push_back(static_cast<std::uint16_t>(g));
        return true;
    }

    bool glyphsOut(int x, int y, const std::uint16_t* glyphs, int count) override
    {
        if (!glyphs || count < 0 || image_.isNull())
            return false;
        const QRawFont raw = QRawFont::fromFont(current().font);
        if (!raw.isValid())
            return false;
        QList<quint32> indexes;
        for (int i = 0; i < count; ++i)
            indexes.push_back(glyphs[i]);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        QList<QPointF> positions;
        QPointF at(0, 0);
        for (const QPointF& a : advances) {
            positions.push_back(at);
            // Advances are rounded to whole pixels and take the extra spacing, as in textOut;
            // justification plays no part, since glyph numbers do not tell which are breaks.
            at += QPointF(std::round(a.x()) + static_cast<double>(scaled(extra_, vpW_, winW_)), 0);
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        QPainter painter(&image_);
        prepare(painter);
        painter.drawGlyphRun(QPointF(static_cast<double>(toDeviceX(x)), toDeviceY(y)), run);
        return true;
    }

    bool textExtent(const char* text, int count, int& width, int& height) override
    {
        // Both sizes are 0 when the call fails.
        width = height = 0;
        if (!text || count < 0)
            return false;
        const auto characters = charactersOf(current().charSet, text, count);
        std::vector<double> at;
        const double device = advancesOf(characters, at);
        // The width is summed in pixels and then turned back into logical units: 50 pixels with a
        // window width of 1440 and a viewport width of 600 give 120. Extra spacing and
        // justification are included, so it matches what textOut draws.
        width = static_cast<int>(scaled(std::llround(device), winW_, vpW_));
        height = static_cast<int>(scaled(QFontMetrics(current().font).height(), winH_, vpH_));
        return true;
    }

    bool charWidths(int first, int last, int* widths) override
    {
        // The bytes run from first to last inclusive, so widths needs last - first + 1 entries.
        if (!widths || first < 0 || last > 255 || first > last)
            return false;
        const QFontMetrics metrics(current().font);
        const std::array<QString, 256>& single = singleBytes(current().charSet);
        for (int b = first; b <= last; ++b) {
            const QString& s = single[std::size_t(b)];
            // A byte that shows nothing alone, such as a lead byte, has width 0. Extra spacing is
            // not counted in.
            widths[b - first] = static_cast<int>(scaled(s.isEmpty() ? 0 : metrics.horizontalAdvance(s), winW_, vpW_));
        }
        return true;
    }

    void line(int x1, int y1, int x2, int y2) override
    {
        if (image_.isNull())
            return;
        // Coordinates are bitmap pixels here and are not scaled by the extents. Straight lines
        // include their start and leave out their end: from 2 to 6 blackens 2 to 5, and from 6 to
        // 2 blackens 3 to 6. Equal ends draw nothing.
        if (y1 == y2) {
            const int from = x2 >= x1 ? x1 : x2 + 1;
            const int to = x2 >= x1 ? x2 - 1 : x1;
            for (int x = from; x <= to; ++x)
                blacken(x, y1);
        } else if (x1 == x2) {
            const int from = y2 >= y1 ? y1 : y2 + 1;
            const int to = y2 >= y1 ? y2 - 1 : y1;
            for (int y = from; y <= to; ++y)
                blacken(x1, y);
        } else {
            QPainter painter(&image_);
            painter.setRenderHint(QPainter::Antialiasing, false);
            // A pen of width 0 is cosmetic: one pixel wide.
            painter.setPen(QPen(Qt::black, 0));
            painter.drawLine(x1, y1, x2, y2);
        }
    }

    void fillRect(int left, int top, int right, int bottom) override
    {
        if (image_.isNull())
            return;
        // Corners are logical and may come in either order. After the swaps, the right column and
        // the bottom row lie outside the filled area.
        int l = toDeviceX(left), r = toDeviceX(right), t = toDeviceY(top), b = toDeviceY(bottom);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, image_.width());
        b = std::min(b, image_.height());
        // A rectangle wholly beside the bitmap leaves r below l after clipping; without the max,
        // the negative width would become a huge size.
        for (int y = t; y < b; ++y)
            std::memset(image_.scanLine(y) + l, 0, static_cast<std::size_t>(std::max(r - l, 0)));
    }

    bool bits(void* buffer, std::uint32_t bytes) override
    {
        if (!buffer || image_.isNull())
            return false;
        const int width = image_.width();
        // Rows are padded to 16 bits: a width of 17 takes 4 bytes.
        const std::uint64_t rowBytes = static_cast<std::uint64_t>((width + 15) / 16) * 2;
        // The size is checked before anything is written, so a buffer that is too small is left
        // untouched.
        if (rowBytes * static_cast<std::uint64_t>(image_.height()) > bytes)
            return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        for (int y = 0; y < image_.height(); ++y) {
            const uchar* row = image_.constScanLine(y);
            std::uint8_t* to = out + rowBytes * static_cast<std::uint64_t>(y);
            // Rows start all light, so the loops write only where there is a dark pixel, and the
            // padding bits stay 1.
            std::memset(to, 0xFF, rowBytes);
            // A dark pixel is a 0 bit. Text leaves most runs of 8 pixels all
            // light or all dark: those are one test each.
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                std::uint64_t eight = 0;
                // memcpy reads the eight pixels without asking for alignment. Byte order does not
                // matter, since the result is compared only with all high bits set or none.
                std::memcpy(&eight, row + x, 8);
                const std::uint64_t light = eight & kHighBits;
                if (light == kHighBits)
                    continue;
                std::uint8_t byte = 0;
                // No light pixel leaves the byte 0, all dark. In a mixed run the leftmost pixel
                // becomes the highest bit: a dark one followed by seven light ones gives 0x7F.
                if (light != 0)
                    for (int k = 0; k < 8; ++k)
                        byte = static_cast<std::uint8_t>(byte << 1 | (row[x + k] >= 128));
                to[x >> 3] = byte;
            }
            // The last pixels of a width that is no multiple of 8: a dark pixel at x = 9 clears
            // bit 0x40 of byte 1.
            for (; x < width; ++x) {
                if (row[x] < 128)
                    to[x >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
            }
        }
        return true;
    }

private:
    static QFont defaultFont()
    {
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::TypeWriter);
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPixelSize(13);
        return font;
    }

    static bool installed(const QString& face)
    {
        // An empty name never counts as installed; other names match whatever their case.
        if (face.isEmpty())
            return false;
        const QStringList families = QFontDatabase::families();
        return std::any_of(families.begin(), families.end(),
                           [&](const QString& f) { return f.compare(face, Qt::CaseInsensitive) == 0; });
    }

    const MadeFont& current() const
    {
        auto it = fonts_.find(selected_);
        return it != fonts_.end() ? it->second : fonts_.at(0);
    }

    int toDeviceX(std::int64_t x) const { return static_cast<int>(scaled(x, vpW_, winW_)); }
    int toDeviceY(std::int64_t y) const { return static_cast<int>(scaled(y, vpH_, winH_)); }

    void prepare(QPainter& painter) const { preparePainter(painter, current().font); }

    // Draws one character with its pen at (x, y): stamped where it can be,
    // else by the painter, made when first needed.
    void drawCharacter(std::optional<QPainter>& painter, double x, int y, const QString& text)
    {
        const Stamp& stamp = current().stampOf(text);
        // A stamp is right only at whole pixels. The bound on x keeps the cast to int below within
        // range.
        if (stamp.exact && x == std::floor(x) && std::abs(x) < 1e9) {
            const int left = static_cast<int>(x) + stamp.left, top = y + stamp.top;
            // Clips the stamp's columns to the bitmap: at left = -3 drawing starts with column 3,
            // and a stamp 8 wide at 95 on a bitmap 100 wide stops before column 5. The row loop
            // clips top and bottom likewise.
            const int from = std::max(0, -left), to = std::min(stamp.width, image_.width() - left);
            for (int r = std::max(0, -top); r < stamp.height && top + r < image_.height(); ++r) {
                uchar* row = image_.scanLine(top + r) + left;
                const std::uint8_t* dark = stamp.dark.data() + std::size_t(r) * std::size_t(stamp.width);
                for (int c = from; c < to; ++c)
                    if (dark[c])
                        row[c] = 0;
            }
            return;
        }
        if (!painter) {
            painter.emplace(&image_);
            prepare(*painter);
        }
        painter->drawText(QPointF(x, y), text);
    }

    // Where each character starts, in bitmap pixels from the text's start,
    // and the whole advance: the font's whole-pixel advances with the extra
    // spacing and each break's share of the justification.
    double advancesOf(const std::vector<Character>& characters, std::vector<double>& at) const
    {
        const MadeFont& font = current();
        const double extra = static_cast<double>(scaled(extra_, vpW_, winW_));
        int breaksSeen = 0;
        double x = 0;
        at.clear();
        for (const Character& c : characters) {
            at.push_back(x);
            x += font.advanceOf(c.text) + extra;
            if (c.isBreak && justifyBreaks_ > 0) {
                // Spread as GDI does: the remainder goes to the first breaks.
                const int share = justifyExtra_ / justifyBreaks_ + (breaksSeen < justifyExtra_ % justifyBreaks_);
                x += static_cast<double>(scaled(share, vpW_, winW_));
                ++breaksSeen;
            }
        }
        return x;
    }

    void blacken(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
            image_.scanLine(y)[x] = 0;
    }

    // Null until createBitmap succeeds; until then drawing does nothing and bits() fails.
    QImage image_;
    std::int64_t winW_ = 1, winH_ = 1, vpW_ = 1, vpH_ = 1;
    std::map<TextFontId, MadeFont> fonts_;
    TextFontId selected_ = 0;
    // Counts up and never goes back, so the id of a deleted font is not given out again.
    TextFontId next_ = 1;
    // This and justifyExtra_ are in logical units, scaled to pixels when used.
    int extra_ = 0;
    int justifyExtra_ = 0;
    int justifyBreaks_ = 0;
};

std::atomic<TextDCMaker> gMaker{nullptr};

} // namespace

// A Qt application for the fonts, made once when the process has none:
// offscreen (text needs no display, and a display that cannot be reached
// would end the process), unless QT_QPA_PLATFORM names another platform.
void ensureTextApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // An application that already exists is used as it is, whatever its platform.
        if (QCoreApplication::instance())
            return;
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        // With a platform named in the environment, argc hides the two option words and Qt reads
        // the variable itself. These are static because QApplication keeps referring to argc and
        // argv for as long as it lives.
        static int argc = chosen && *chosen ? 1 : 3;
        static char name[] = "qan";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        auto* app = new QApplication(argc, argv);   // lives as long as the process
        // Without this, closing the last window would end the event loop of an application made
        // merely for fonts.
        app->setQuitOnLastWindowClosed(false);
    });
}

std::unique_ptr<TextDC> createQtTextDC()
{
    try {
        // Must come before the context is built, whose constructor already creates a font.
        ensureTextApplication();
        if (!QCoreApplication::instance())
            return nullptr;
        return std::make_unique<QtTextDC>();
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<TextDC> createTextDC()
{
    // Read once, so the pointer tested is the one called even if another thread changes the maker
    // in between.
    const TextDCMaker maker = gMaker.load();
    return maker ? maker() : createQtTextDC();
}

// Returns the maker that was set before, so that a caller can put it back; null brings back the Qt
// context.
TextDCMaker setTextDCMaker(TextDCMaker maker) { return gMaker.exchange(maker); }

} // namespace plat
