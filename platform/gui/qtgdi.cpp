// platform/gui/qtgdi.cpp — device contexts and bitmaps held as QImages:
// RGB32 for true colour, RGB16 for 16-bit devices, Indexed8 whose colour
// table is the device palette for palette devices, Mono for 1-bit bitmaps.
// Pixels are moved by hand so that every rule of the header holds exactly.

#include "platform/gdisurface.h"

#include "platform/metafile.h"

#include "platform/gui/qtfont_internal.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <cstdlib>
#include <vector>

namespace plat::gdi {

// Does the raster work of GDI device contexts on QImages: stretch copies, fills, shapes, text,
// reading back and the playing of metafiles. A drawing call asks DcBody for its surface, turns
// colours into stored pixel values through a Writer, and writes clipped rows. Copies from surfaces
// and from device-independent rows share stretchRows, while shapes and text gather a PixelMask
// that applyMask combines with the surface. Colours, pen, brush, mapping and raster operation live
// in DcBody and are read at the time of the call, so they must be set before drawing. A context
// with a recorder has no surface of its own: copies and colour changes go to the recorder until
// closeMetafile ends it, and playMetafile turns such records into drawing again.
class Bitmap {
public:
    QImage image;
};

// The state behind a Dc, in three forms: a window draws into its own image, a memory context into
// the selected bitmap, and a metafile context into its recorder. Code that draws looks for the
// recorder first, because such a context normally has no surface and would otherwise be refused.
struct DcBody {
    DeviceKind kind = DeviceKind::trueColour;
    QImage own;                 // a window's client area
    bool window = false;
    // A plain pointer that the context does not own: destroying the context leaves the bitmap
    // alive, and the bitmap has to outlast its selection.
    Bitmap* selected = nullptr;
    std::vector<PaletteColour> palette;   // 256 entries on a palette device
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    mutable std::unordered_map<COLORREF, std::uint8_t> nearest;
    std::unique_ptr<MetafileRecorder> recorder;   // a metafile context
    DcPen pen;
    DcBrush brush;
    int rop2 = 13;   // R2_COPYPEN
    int technology = DT_RASDISPLAY;
    DcMapping mapping;
    std::int32_t x = 0, y = 0;   // the current position, logical units
    std::optional<TextFont> font;
    // What saveDC keeps. The entries are filled by position, so a field added or moved here needs
    // the same change in saveDC; text and background share a type, and swapping them would still
    // compile. The selected bitmap and the palette are not part of it, so restoreDC leaves them as
    // they are.
    struct Saved {
        COLORREF text, background;
        int bkMode, stretchMode;
        DcPen pen;
        DcBrush brush;
        int rop2;
        DcMapping mapping;
        std::int32_t x, y;
        std::optional<TextFont> font;
    };
    std::vector<Saved> saved;

    // Null for a memory context with no bitmap selected, which callers test before drawing. For a
    // window its own image wins even if a bitmap has been selected.
    QImage* surface() { return window ? &own : selected ? &selected->image : nullptr; }
    const QImage* surface() const { return window ? &own : selected ? &selected->image : nullptr; }
};

namespace {

// Lies outside the 24 bits a colour uses, so pixel() can return it for a point off the surface
// without its being taken for a colour.
constexpr COLORREF kInvalid = 0xFFFFFFFF;

// A COLORREF holds red in its low byte, while a QRgb holds blue there. Values must pass through
// these helpers, or red and blue change places: 0x0000FF is red here and becomes 0xFFFF0000 as a
// QRgb, with the opaque top byte that qRgb adds.
inline std::uint8_t redOf(COLORREF c) { return std::uint8_t(c & 0xFF); }
inline std::uint8_t greenOf(COLORREF c) { return std::uint8_t((c >> 8) & 0xFF); }
inline std::uint8_t blueOf(COLORREF c) { return std::uint8_t((c >> 16) & 0xFF); }
inline COLORREF rgb(int r, int g, int b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
inline COLORREF fromQRgb(QRgb q) { return rgb(qRed(q), qGreen(q), qBlue(q)); }
inline QRgb toQRgb(COLORREF c) { return qRgb(redOf(c), greenOf(c), blueOf(c)); }
// A 24-bit device-independent pixel (blue, green, red) as a true-colour one.
inline QRgb trueColourOf(const std::uint8_t* p) { return qRgb(p[2], p[1], p[0]); }

QImage::Format formatOf(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::highColour: return QImage::Format_RGB16;
    case DeviceKind::palette8: return QImage::Format_Indexed8;
    default: return QImage::Format_RGB32;
    }
}

QList<QRgb> tableOf(const std::vector<PaletteColour>& palette)
{
    QList<QRgb> table;
    table.reserve(qsizetype(palette.size()));
    for (const PaletteColour& p : palette)
        table.push_back(qRgb(p.red, p.green, p.blue));
    return table;
}

// Compares squared distances over the three channels. Because a later entry must be strictly
// nearer, the lowest index wins among equals, and an exact match ends the search. For the grey
// 100,100,100 and a table of black and white the distances are 30000 and 72075, so the result is
// 0. An empty table gives 0 as well.
std::uint8_t nearestIndex(const QList<QRgb>& table, COLORREF c)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < table.size(); ++i) {
        const long dr = long(qRed(table[i])) - redOf(c), dg = long(qGreen(table[i])) - greenOf(c),
                   db = long(qBlue(table[i])) - blueOf(c);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return std::uint8_t(best);
}

// Writes colours into one surface form; palette look-ups are remembered.
// The form is read once: rows are written by loops chosen per form, never a
// pixel at a time through the image.
class Writer {
public:
    // The colour table is taken once, here. A palette set on the image afterwards does not reach
    // this Writer, so each drawing call makes a new one instead of keeping it between calls.
    explicit Writer(QImage& image) : image_(image), format_(image.format())
    {
        if (format_ == QImage::Format_Indexed8)
            table_ = image.colorTable();
    }
    std::uint32_t value(COLORREF c)
    {
        // Gives the pixel as the target stores it, ready for store and fill. For 16 bits the
        // channels shrink to 5, 6 and 5 bits: 255,128,0 becomes 31, 32 and 0, which packs to
        // 0xFC00.
        switch (format_) {
        case QImage::Format_RGB32: return toQRgb(c);
        case QImage::Format_RGB16:
            return std::uint32_t((redOf(c) >> 3) << 11 | (greenOf(c) >> 2) << 5 | (blueOf(c) >> 3));
        case QImage::Format_Indexed8: {
            auto it = cache_.find(c);
            if (it != cache_.end())
                return it->second;
            const std::uint8_t index = nearestIndex(table_, c);
            cache_.emplace(c, index);
            return index;
        }
        default:   // Mono: dark colours are 0 bits
            // The weights add up to 100, so the limit 12800 stands for a grey of 128: grey 128
            // gives a 1 bit and grey 127, at 12700, a 0 bit. Pure green reaches 15045 and is
            // light, pure red reaches 7650 and is dark.
            return (redOf(c) * 30 + greenOf(c) * 59 + blueOf(c) * 11) >= 12800 ? 1u : 0u;
        }
    }
    // Pixels x .. x + count - 1 of a row take the values given.
    void store(uchar* row, std::int32_t x, const std::uint32_t* v, std::int32_t count) const
    {
        // Neither the column nor the count is checked here, so callers clip to the image first.
        // The values must come from value() or be in the same form already, since they are
        // narrowed without conversion.
        switch (format_) {
        case QImage::Format_RGB32: std::copy_n(v, count, reinterpret_cast<QRgb*>(row) + x); break;
        case QImage::Format_RGB16:
            std::transform(v, v + count, reinterpret_cast<std::uint16_t*>(row) + x,
                           [](std::uint32_t p) { return std::uint16_t(p); });
            break;
        case QImage::Format_Indexed8:
            std::transform(v, v + count, row + x, [](std::uint32_t p) { return uchar(p); });
            break;
        default:
            for (std::int32_t i = 0; i < count; ++i)
                putBit(row, x + i, v[i]);
        }
    }
    // Pixels x0 .. x1 - 1 of a row take one value.
    void fill(uchar* row, std::int32_t x0, std::int32_t x1, std::uint32_t v) const
    {
        // Needs x0 no greater than x1, as std::fill would run past the row otherwise. The callers
        // test for an empty span before they get here.
        switch (format_) {
        case QImage::Format_RGB32: std::fill(reinterpret_cast<QRgb*>(row) + x0, reinterpret_cast<QRgb*>(row) + x1, v); break;
        case QImage::Format_RGB16:
            std::fill(reinterpret_cast<std::uint16_t*>(row) + x0, reinterpret_cast<std::uint16_t*>(row) + x1,
                      std::uint16_t(v));
            break;
        case QImage::Format_Indexed8: std::fill(row + x0, row + x1, uchar(v)); break;
        default:
            for (std::int32_t x = x0; x < x1; ++x)
                putBit(row, x, v);
        }
    }
    // Bytes a pixel of the form; 0 for bits.
    int pixelBytes() const
    {
        switch (format_) {
        case QImage::Format_RGB32: return 4;
        case QImage::Format_RGB16: return 2;
        case QImage::Format_Indexed8: return 1;
        default: return 0;
        }
    }

private:
    static void putBit(uchar* row, std::int32_t x, std::uint32_t v)
    {
        // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under the mask
        // 0x20. The other seven bits belong to neighbouring pixels and must survive.
        if (v)
            row[x >> 3] |= uchar(0x80 >> (x & 7));
        else
            row[x >> 3] &= uchar(~(0x80 >> (x & 7)));
    }

    QImage& image_;
    const QImage::Format format_;
    QList<QRgb> table_;
    std::unordered_map<COLORREF, std::uint8_t> cache_;
};

// The colour of a pixel of a colour surface; for a 1-bit one its bit.
COLORREF colourAt(const QImage& image, const uchar* row, std::int32_t x)
{
    switch (image.format()) {
    case QImage::Format_RGB32: return fromQRgb(reinterpret_cast<const QRgb*>(row)[x]);
    case QImage::Format_RGB16: {
        const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(row)[x];
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones, so that full intensity comes back as full: a
        // red of 31 gives 248 | 7 = 255, where a plain shift would stop at 248.
        return rgb(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
    }
    case QImage::Format_Indexed8: return fromQRgb(image.color(row[x]));
    // The result here is 0 or 1 and not a colour. Callers that read bilevel surfaces turn it into
    // the context's text or background colour, or into black and white.
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

// The sampling rule: the centre of destination pixel i lands in source
// pixel start + (2i + 1) * from / (2 * to).
std::vector<std::int32_t> samples(std::int32_t start, std::int32_t from, std::int32_t to)
{
    // Two pixels stretched to four read 0, 0, 1, 1; four shrunk to two read 1 and 3. The results
    // stay within start .. start + from - 1, and the product is taken in 64 bits because it can
    // pass 32. The callers have made sure that to is at least 1.
    std::vector<std::int32_t> out(static_cast<std::size_t>(to));
    for (std::int32_t i = 0; i < to; ++i)
        out[std::size_t(i)] =
            start + std::int32_t((2 * std::int64_t(i) + 1) * from / (2 * std::int64_t(to)));
    return out;
}

std::vector<PaletteColour> greyRamp()
{
    std::vector<PaletteColour> p(256);
    for (int i = 0; i < 256; ++i)
        p[std::size_t(i)] = PaletteColour{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    return p;
}

DcBody* makeBody(DeviceKind kind, const PaletteColour* palette, int entries)
{
    auto* body = new (std::nothrow) DcBody;
    if (!body)
        return nullptr;
    body->kind = kind;
    // The palette starts as a ramp of greys, so that entries the caller does not give are still
    // defined: with 16 entries given, index 16 stays the grey 16,16,16. A null palette leaves the
    // whole ramp, and entries past 256 are ignored.
    if (kind == DeviceKind::palette8) {
        body->palette = greyRamp();
        for (int i = 0; palette && i < entries && i < 256; ++i)
            body->palette[std::size_t(i)] = palette[i];
    }
    return body;
}

// The colours of a device-independent image's table, 16-bit indices into
// the context's palette with DIB_PAL_COLORS.
std::vector<COLORREF> colourTable(const Dc& dc, const BITMAPINFO* info, std::uint32_t usage)
{
    const std::uint16_t depth = info->bmiHeader.biBitCount;
    std::vector<COLORREF> table;
    if (depth > 8)
        return table;
    // Reads the full 2, 16 or 256 entries whatever biClrUsed says, so the caller's info must have
    // room for that many. playMetafile pads a shorter table with zeros for this reason.
    const std::size_t n = std::size_t{1} << depth;
    table.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (usage == DIB_PAL_COLORS) {
            const auto* indices = reinterpret_cast<const std::uint16_t*>(info->bmiColors);
            // An index outside the palette gives black, and so does any index on a context that
            // has no palette.
            const PaletteColour p = dc.paletteEntry(indices[i]);
            table[i] = rgb(p.red, p.green, p.blue);
        } else {
            const RGBQUAD& q = info->bmiColors[i];
            table[i] = rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    return table;
}

std::uint32_t dibStride(std::uint16_t depth, std::int32_t width)
{
    // Rows end on a 4-byte boundary: 3 pixels of 24 bits are 72 bits, which round up to 3 words,
    // or 12 bytes. The product is taken in 64 bits.
    return std::uint32_t(((std::int64_t(width) * depth + 31) / 32) * 4);
}

// A stretch copy into a metafile context: the part of the source area that
// lies on the source's surface, as 24-bit bottom-up rows, onto the matching
// part of the destination.
bool recordCopy(DcBody& body, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const Dc& source, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                std::uint32_t rop)
{
    const QImage* from = source.body()->surface();
    if (!from || width < 1 || height < 1 || sw < 1 || sh < 1 || (rop != SRCCOPY && rop != NOTSRCCOPY))
        return false;
    // Clips the source to its surface, since pixels outside it cannot be read. The sums are taken
    // in 64 bits so that a far corner does not wrap.
    const std::int32_t cx0 = std::max(sx, 0), cy0 = std::max(sy, 0);
    const std::int32_t cx1 = std::int32_t(std::min<std::int64_t>(std::int64_t(sx) + sw, from->width()));
    const std::int32_t cy1 = std::int32_t(std::min<std::int64_t>(std::int64_t(sy) + sh, from->height()));
    // Nothing of the source is visible: the copy counts as done, and no record is written.
    if (cx1 <= cx0 || cy1 <= cy0)
        return true;
    const std::int32_t w = cx1 - cx0, h = cy1 - cy0;
    const auto scale = [](std::int32_t v, std::int32_t to, std::int32_t of) {
        return std::int32_t(std::int64_t(v) * to / of);
    };
    // Both edges are scaled as offsets from the uncut source, so the visible part lands where the
    // whole copy would have put it. With 50 source columns going to 100, a cut of 10 on the left
    // moves the target edge by 20.
    const std::int32_t dx0 = x + scale(cx0 - sx, width, sw), dx1 = x + scale(cx1 - sx, width, sw);
    const std::int32_t dy0 = y + scale(cy0 - sy, height, sh), dy1 = y + scale(cy1 - sy, height, sh);
    BITMAPINFO info{};
    // The positive height marks the rows as bottom-up, and the loop below stores them to match:
    // source row 0 goes into the last row of the buffer.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::uint32_t stride = dibStride(24, w);
    std::vector<std::uint8_t> rows(std::size_t(stride) * std::size_t(h), 0);
    const bool mono = from->format() == QImage::Format_Mono;
    const COLORREF text = body.text, background = body.background;
    for (std::int32_t r = 0; r < h; ++r) {
        const uchar* in = from->constScanLine(cy0 + r);
        std::uint8_t* out = rows.data() + std::size_t(h - 1 - r) * stride;
        for (std::int32_t c = 0; c < w; ++c) {
            COLORREF v = colourAt(*from, in, cx0 + c);
            // A bilevel source takes its two colours from the receiving context: 0 bits become its
            // text colour and 1 bits its background, as stretchBlt has it.
            if (mono)
                v = v ? background : text;
            out[3 * c] = blueOf(v);
            out[3 * c + 1] = greenOf(v);
            out[3 * c + 2] = redOf(v);
        }
    }
    // The pixels are recorded as they are and the operation goes along with them. NOTSRCCOPY
    // therefore inverts when the record is played; inverting here too would cancel it.
    return body.recorder->stretchDIBits(std::int16_t(dx0), std::int16_t(dy0), std::int16_t(dx1 - dx0),
                                        std::int16_t(dy1 - dy0), 0, 0, std::int16_t(w), std::int16_t(h),
                                        rows.data(), &info, DIB_RGB_COLORS, rop);
}

} // namespace

// Contexts.

Dc* Dc::createMemory(DeviceKind kind, const PaletteColour* palette, int entries)
{
    DcBody* body = makeBody(kind, palette, entries);
    if (!body)
        return nullptr;
    // The Dc takes over the body and deletes it in its destructor. If the Dc cannot be allocated
    // nobody owns the body yet, so it is freed here. The new context has no surface until a bitmap
    // is selected.
    Dc* dc = new (std::nothrow) Dc(body);
    if (!dc)
        delete body;
    return dc;
}

Dc::~Dc() { delete body_; }

DeviceKind Dc::kind() const { return body_->kind; }
int Dc::technology() const { return body_->technology; }
void Dc::setTechnology(int technology) { body_->technology = technology; }

void Dc::realizePalette(const PaletteColour* entries, int count)
{
    if (body_->kind != DeviceKind::palette8 || !entries)
        return;
    for (int i = 0; i < count && i < 256; ++i)
        body_->palette[std::size_t(i)] = entries[i];
    body_->nearest.clear();
    // The window's image carries its own copy of the colours, so it has to be given the new ones.
    // Its pixels keep their indices and so change colour at once, while bitmaps made earlier keep
    // the table they were created with.
    if (body_->window)
        body_->own.setColorTable(tableOf(body_->palette));
}

PaletteColour Dc::paletteEntry(int index) const
{
    // On a device without a palette the vector is empty, so every index ends here and gives black.
    if (index < 0 || std::size_t(index) >= body_->palette.size())
        return PaletteColour{0, 0, 0};
    return body_->palette[std::size_t(index)];
}

Bitmap* Dc::select(Bitmap* bitmap)
{
    // Hands back the bitmap selected before, which still belongs to the caller. Null is accepted
    // and leaves a memory context without a surface.
    Bitmap* before = body_->selected;
    body_->selected = bitmap;
    return before;
}

Dc* Dc::createMetafile()
{
    Dc* dc = createMemory(DeviceKind::trueColour);
    if (dc)
        dc->body_->recorder = std::make_unique<MetafileRecorder>();
    return dc;
}

COLORREF Dc::setTextColor(COLORREF colour)
{
    // The colour goes to the recorder for playback and is kept in the context as well, because
    // recordCopy needs it to colour bilevel sources. The top byte is dropped so that later
    // arithmetic works on 24 bits.
    if (body_->recorder)
        body_->recorder->setTextColor(colour & 0xFFFFFF);
    return std::exchange(body_->text, colour & 0xFFFFFF);
}
COLORREF Dc::setBkColor(COLORREF colour)
{
    if (body_->recorder)
        body_->recorder->setBkColor(colour & 0xFFFFFF);
    return std::exchange(body_->background, colour & 0xFFFFFF);
}
int Dc::setBkMode(int mode)
{
    if (body_->recorder)
        body_->recorder->setBkMode(std::int16_t(mode));
    return std::exchange(body_->bkMode, mode);
}
int Dc::setStretchBltMode(int mode)
{
    if (body_->recorder)
        body_->recorder->setStretchBltMode(std::int16_t(mode));
    return std::exchange(body_->stretchMode, mode);
}
int Dc::stretchBltMode() const { return body_->stretchMode; }

namespace {

// The copy's clipping and sampling (see the header), for any source of
// rows: gather(fy, fxs, count, out) gives the target values of source row
// fy at the columns fxs. Rows sampling the same source row are gathered once.
// Only the source rows fromTop .. fromBottom - 1 are at hand: target rows
// sampling others are left alone. A true-colour target whose rows are not
// the source's takes the values straight into its rows.
template <class Gather>
void stretchRows(QImage& target, const Writer& writer, bool apart, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, std::int32_t fromWidth, std::int32_t fromTop, std::int32_t fromBottom,
                 std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Gather gather)
{
    // The samples are worked out for the whole destination before clipping. A copy that hangs over
    // an edge thus shows the same pixels as an uncut one; sampling the clipped part alone would
    // shift them.
    const std::vector<std::int32_t> columns = samples(sx, sw, width);
    const std::vector<std::int32_t> rows = samples(sy, sh, height);
    const std::int32_t x0 = std::max(x, 0), x1 = std::min<std::int64_t>(std::int64_t(x) + width, target.width());
    const std::int32_t y0 = std::max(y, 0), y1 = std::min<std::int64_t>(std::int64_t(y) + height, target.height());
    // The samples rise with the column, so the columns reading inside the
    // source are one run a .. b - 1.
    std::int32_t a = x0, b = x1;
    // Drops columns that would read left or right of the source, so gather gets columns from 0 to
    // fromWidth - 1 and need not check them. Target pixels of dropped columns keep what they had.
    while (a < b && columns[std::size_t(a - x)] < 0)
        ++a;
    while (b > a && columns[std::size_t(b - 1 - x)] >= fromWidth)
        --b;
    if (a >= b)
        return;
    const std::int32_t* fxs = columns.data() + (a - x);
    const std::int32_t count = b - a;
    // Writing straight into the target row needs a source in other memory: if both were one image,
    // gather could overwrite pixels of the row it is still reading. It also needs 32-bit pixels,
    // as gather delivers values of that size.
    if (apart && target.format() == QImage::Format_RGB32) {
        const std::uint32_t* last = nullptr;   // the row written last, of source row lastRow
        std::int32_t lastRow = -1;
        for (std::int32_t ty = y0; ty < y1; ++ty) {
            const std::int32_t fy = rows[std::size_t(ty - y)];
            if (fy < fromTop || fy >= fromBottom)
                continue;
            auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(ty)) + a;
            // When a copy enlarges, neighbouring target rows read the same source row, and copying
            // the finished row is enough. Equal samples stand next to each other, so comparing
            // with the last row written finds them.
            if (fy != lastRow)
                gather(fy, fxs, count, row);
            else
                std::memcpy(row, last, std::size_t(count) * 4);
            last = row;
            lastRow = fy;
        }
        return;
    }
    std::vector<std::uint32_t> line(static_cast<std::size_t>(count));
    std::int32_t lineRow = -1;   // the source row line holds
    for (std::int32_t ty = y0; ty < y1; ++ty) {
        const std::int32_t fy = rows[std::size_t(ty - y)];
        if (fy < fromTop || fy >= fromBottom)
            continue;
        // The buffer is gathered in full before the row is stored, and it is kept for the
        // following target rows that read the same source row.
        if (fy != lineRow) {
            gather(fy, fxs, count, line.data());
            lineRow = fy;
        }
        writer.store(target.scanLine(ty), a, line.data(), count);
    }
}

} // namespace

bool Dc::stretchBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Dc& source,
                    std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t rop)
{
    // This test comes before the surfaces are looked up, as a metafile context normally has none
    // and would be refused below.
    if (body_->recorder)
        return recordCopy(*body_, x, y, width, height, source, sx, sy, sw, sh, rop);
    QImage* target = body_->surface();
    const QImage* from = source.body_->surface();
    // Sizes below 1 are refused rather than mirrored, and the plain and the inverted copy are the
    // two operations known here. A refusal leaves the target as it was.
    if (!target || !from || width < 1 || height < 1 || sw < 1 || sh < 1 || (rop != SRCCOPY && rop != NOTSRCCOPY))
        return false;
    // The inversion flips the 24 colour bits before the Writer maps the colour. On a palette
    // target this looks up the entry nearest to the inverted colour; inverting the index would
    // give an unrelated one.
    const COLORREF invert = rop == NOTSRCCOPY ? 0xFFFFFF : 0;
    Writer writer(*target);
    // Sources with few colours map each of them once.
    std::vector<std::uint32_t> direct;
    const bool mono = from->format() == QImage::Format_Mono;
    if (mono) {
        direct = {writer.value(body_->text ^ invert), writer.value(body_->background ^ invert)};
    } else if (from->format() == QImage::Format_Indexed8) {
        // Holds a value for each of the 256 possible bytes, because the row loop below uses the
        // pixel as an index without a check.
        direct.resize(256);
        for (int i = 0; i < 256; ++i)
            direct[std::size_t(i)] = writer.value(fromQRgb(from->color(i)) ^ invert);
    }
    const bool sameTrueColour = from->format() == QImage::Format_RGB32 && target->format() == QImage::Format_RGB32;
    stretchRows(*target, writer, from != target, x, y, width, height, from->width(), 0, from->height(), sx, sy, sw, sh,
                [&](std::int32_t fy, const std::int32_t* fxs, std::int32_t count, std::uint32_t* v) {
                    const uchar* in = from->constScanLine(fy);
                    // Pixels of the same form pass without conversion. The mask covers three
                    // bytes, so the opaque top byte survives an inverted copy, and since it treats
                    // the channels alike their order does not matter.
                    if (sameTrueColour) {
                        const auto* px = reinterpret_cast<const QRgb*>(in);
                        for (std::int32_t i = 0; i < count; ++i)
                            v[i] = px[fxs[i]] ^ invert;
                    } else if (mono) {
                        const std::uint32_t zero = direct[0], one = direct[1];
                        for (std::int32_t i = 0; i < count; ++i)
                            v[i] = (in[fxs[i] >> 3] >> (7 - (fxs[i] & 7))) & 1 ? one : zero;
                    } else if (!direct.empty()) {
                        for (std::int32_t i = 0; i < count; ++i)
                            v[i] = direct[in[fxs[i]]];
                    } else {
                        for (std::int32_t i = 0; i < count; ++i)
                            v[i] = writer.value(colourAt(*from, in, fxs[i]) ^ invert);
                    }
                });
    return true;
}

void Dc::fillRect(const RECT& rect, StockBrush brush)
{
    // Indexed by the stock brush number, from white to black. The check below keeps other stock
    // objects, such as the null brush, from reading past the table; they draw nothing.
    static constexpr COLORREF kBrushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (brush < WHITE_BRUSH || brush > BLACK_BRUSH)
        return;
    if (body_->recorder) {
        // Without a pen a rectangle fills one unit less than its corners.
        body_->recorder->rectangle(RECT{rect.left, rect.top, rect.right + 1, rect.bottom + 1}, kBrushes[brush], false, 0);
        return;
    }
    QImage* target = body_->surface();
    if (!target)
        return;
    Writer writer(*target);
    const std::uint32_t v = writer.value(kBrushes[brush]);
    // The rectangle is taken in surface pixels: neither the mapping nor the raster operation has a
    // part in this fill. The right and bottom edges are left out, so 0 to 10 covers ten columns.
    const std::int32_t x0 = std::max(rect.left, 0), x1 = std::min(rect.right, target->width());
    const std::int32_t y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, target->height());
    for (std::int32_t yy = y0; x0 < x1 && yy < y1; ++yy)
        writer.fill(target->scanLine(yy), x0, x1, v);
}

// ---- pens, brushes and raster operations ----

namespace {

// The binary raster operation as its truth table: bit (P ? 2 : 0) + (D ? 1 : 0)
// of rop - 1 gives the result for pen bit P over destination bit D.
COLORREF combineRop2(int rop, COLORREF pen, COLORREF dest)
{
    // For rop 13 the table is 12, binary 1100, which leaves both terms with the pen set, so the
    // result is the pen. For rop 7 it is 6, binary 0110: the terms where pen and destination
    // differ, an exclusive or.
    const unsigned table = unsigned(rop - 1);
    COLORREF out = 0;
    if (table & 1) out |= ~pen & ~dest;
    if (table & 2) out |= ~pen & dest;
    if (table & 4) out |= pen & ~dest;
    if (table & 8) out |= pen & dest;
    return out & 0xFFFFFF;
}

// Pixels of one shape in device coordinates, each combined once however
// often the shape covers it.
class PixelMask {
public:
    // Covers x0 .. x1 - 1 by y0 .. y1 - 1, and a reversed rectangle becomes an empty mask.
    // Collecting the pixels first matters for operations such as exclusive or, where drawing a
    // pixel twice would bring back what was there.
    PixelMask(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
        : x0_(x0), y0_(y0), w_(std::max(0, x1 - x0)), h_(std::max(0, y1 - y0)), bits_(std::size_t(w_) * std::size_t(h_))
    {
    }
    void set(std::int32_t x, std::int32_t y)
    {
        if (x >= x0_ && y >= y0_ && x < x0_ + w_ && y < y0_ + h_)
            bits_[std::size_t(y - y0_) * std::size_t(w_) + std::size_t(x - x0_)] = 1;
    }
    void fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    {
        for (std::int32_t yy = std::max(top, y0_); yy < std::min(bottom, y0_ + h_); ++yy)
            for (std::int32_t xx = std::max(left, x0_); xx < std::min(right, x0_ + w_); ++xx)
                bits_[std::size_t(yy - y0_) * std::size_t(w_) + std::size_t(xx - x0_)] = 1;
    }
    template <class Visit>
    void each(Visit visit) const
    {
        for (std::int32_t yy = 0; yy < h_; ++yy)
            for (std::int32_t xx = 0; xx < w_; ++xx)
                if (bits_[std::size_t(yy) * std::size_t(w_) + std::size_t(xx)])
                    visit(x0_ + xx, y0_ + yy);
    }

private:
    std::int32_t x0_, y0_, w_, h_;
    std::vector<std::uint8_t> bits_;
};

std::int32_t mapAxis(std::int64_t v, std::int32_t windowOrg, std::int32_t windowExt, std::int32_t viewportOrg,
                     std::int32_t viewportExt)
{
    // A window extent of zero counts as 1, so the division stays defined. With a window extent of
    // 100, a viewport extent of 200 and both origins 0, the value 50 goes to 100; a negative
    // extent on one side turns the axis round.
    if (windowExt == 0)
        windowExt = 1;
    return std::int32_t((v - windowOrg) * viewportExt / windowExt + viewportOrg);
}

std::int32_t mapX(const DcMapping& m, std::int64_t x)
{
    return mapAxis(x, m.windowOrgX, m.windowExtX, m.viewportOrgX, m.viewportExtX);
}

std::int32_t mapY(const DcMapping& m, std::int64_t y)
{
    return mapAxis(y, m.windowOrgY, m.windowExtY, m.viewportOrgY, m.viewportExtY);
}

// A logical rectangle in the surface's pixels, left above right and top
// above bottom whichever way the mapping turns its axes.
struct DeviceRect {
    std::int32_t l, t, r, b;
};

DeviceRect deviceRect(const DcMapping& m, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom)
{
    // The corners are mapped first and then put in order. With a vertical axis that runs upwards
    // the logical top lands below the bottom, and the loops over the rectangle would find nothing
    // without the swap.
    DeviceRect d{mapX(m, left), mapY(m, top), mapX(m, right), mapY(m, bottom)};
    if (d.l > d.r) std::swap(d.l, d.r);
    if (d.t > d.b) std::swap(d.t, d.b);
    return d;
}

// The pen's width in the surface's pixels: a width of 0 or 1 is one pixel
// whatever the mapping.
int penPixels(const DcPen& pen, const DcMapping& m)
{
    if (pen.width <= 1)
        return 1;
    // Wider pens follow the horizontal scale for lines of either direction: a width of 3 under a
    // window extent of 100 and a viewport extent of 200 becomes 6 pixels. The inner maximum guards
    // the division against a zero extent, the outer one keeps the pen visible.
    return std::max(1, int(std::int64_t(pen.width) * std::abs(m.viewportExtX) / std::max(1, std::abs(m.windowExtX))));
}

// Combines the mask's pixels, clipped to the surface, with the colour.
void applyMask(DcBody& body, const PixelMask& mask, COLORREF colour)
{
    QImage* target = body.surface();
    if (!target)
        return;
    Writer writer(*target);
    const std::int32_t w = target->width(), h = target->height();
    // The mask may reach beyond the surface, since shapes are built in device coordinates without
    // regard to its size. This test is what keeps the pixel access inside the image.
    mask.each([&](std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        COLORREF dest = 0;
        // The operations 1, 4, 13 and 16 give black, the inverted pen, the pen and white, whatever
        // lies below, so reading the old pixel is spared. The others combine colours rather than
        // stored values; on a palette surface the result is then matched to the nearest entry.
        if (body.rop2 != 13 && body.rop2 != 1 && body.rop2 != 16 && body.rop2 != 4)
            dest = fromQRgb(target->pixel(x, y));
        const std::uint32_t v = writer.value(combineRop2(body.rop2, colour & 0xFFFFFF, dest));
        writer.store(target->scanLine(y), x, &v, 1);
    });
}

// The device pixels of a pen of the width stamped along a line, the end
// point left out.
void maskLine(PixelMask& mask, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int width)
{
    // An even pen has its extra pixel on the left and top: width 3 reaches one pixel to both
    // sides, width 4 reaches two before and one after.
    const int before = width / 2, after = (width - 1) / 2;
    const std::int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const std::int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int32_t err = dx + dy, x = x0, y = y0;
    // Steps by an error term, moving along one axis or both. From 0,0 to 4,2 it stamps 0,0, then
    // 1,1, 2,1 and 3,2, and stops at the end point. Leaving that out lets the next line start
    // there without covering it twice; a line of no length draws nothing.
    while (x != x1 || y != y1) {
        mask.fill(x - before, y - before, x + after + 1, y + after + 1);
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

} // namespace

int Dc::saveDC()
{
    DcBody& b = *body_;
    // The values stand in the order in which Saved declares its fields. The result is the new
    // depth, so the first save gives 1, a number restoreDC accepts.
    b.saved.push_back({b.text, b.background, b.bkMode, b.stretchMode, b.pen, b.brush, b.rop2, b.mapping, b.x, b.y, b.font});
    return int(b.saved.size());
}

bool Dc::restoreDC(int saved)
{
    DcBody& b = *body_;
    const int depth = int(b.saved.size());
    // A positive number names a level and a negative one counts back from the latest: with three
    // levels saved, -1 means level 3 and -3 means level 1. Zero and levels that do not exist are
    // refused without a change.
    const int target = saved > 0 ? saved : depth + saved + 1;
    if (saved == 0 || target < 1 || target > depth)
        return false;
    // The entry is copied before the list is cut, as the cut removes the restored level together
    // with those saved after it.
    const DcBody::Saved s = b.saved[std::size_t(target - 1)];
    b.saved.resize(std::size_t(target - 1));
    b.text = s.text;
    b.background = s.background;
    b.bkMode = s.bkMode;
    b.stretchMode = s.stretchMode;
    b.pen = s.pen;
    b.brush = s.brush;
    b.rop2 = s.rop2;
    b.mapping = s.mapping;
    b.x = s.x;
    b.y = s.y;
    b.font = s.font;
    return true;
}

int Dc::setROP2(int rop)
{
    // Zero is not a valid operation, so as a result it tells a refused call from the former
    // operation. The range also keeps combineRop2's table within its four bits.
    if (rop < 1 || rop > 16)
        return 0;
    return std::exchange(body_->rop2, rop);
}

int Dc::rop2() const { return body_->rop2; }
DcPen Dc::selectPen(const DcPen& pen) { return std::exchange(body_->pen, pen); }
DcBrush Dc::selectBrush(const DcBrush& brush) { return std::exchange(body_->brush, brush); }
DcMapping Dc::setMapping(const DcMapping& mapping) { return std::exchange(body_->mapping, mapping); }
DcMapping Dc::mapping() const { return body_->mapping; }

bool Dc::rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    DcBody& b = *body_;
    if (b.recorder)
        return true;
    if (!b.surface())
        return false;
    const DcMapping& m = b.mapping;
    const auto [l, t, r, bo] = deviceRect(m, left, top, right, bottom);
    const bool pen = b.pen.style != PS_NULL;
    const int width = penPixels(b.pen, m);
    const int before = width / 2, after = (width - 1) / 2;
    if (b.brush.style != BS_NULL) {
        // The interior is painted before the outline, so that the pen lies on top. Without a pen
        // the area ends one pixel earlier at the right and bottom, in the same way as playMetafile
        // draws it.
        PixelMask fill(l, t, r, bo);
        fill.fill(l, t, pen ? r : r - 1, pen ? bo : bo - 1);
        applyMask(b, fill, b.brush.colour);
    }
    if (pen && r > l && bo > t) {
        // The pen is centred on the edge pixels, so the mask is larger than the rectangle. With
        // width 3 the top edge covers t - 1 to t + 1 and the bottom one bo - 2 to bo. The four
        // sides share one mask because they overlap at the corners, which must be combined once.
        PixelMask frame(l - before, t - before, r + after, bo + after);
        frame.fill(l - before, t - before, r + after, t + after + 1);             // top
        frame.fill(l - before, bo - 1 - before, r + after, bo + after);           // bottom
        frame.fill(l - before, t - before, l + after + 1, bo + after);            // left
        frame.fill(r - 1 - before, t - before, r + after, bo + after);            // right
        applyMask(b, frame, b.pen.colour);
    }
    return true;
}

bool Dc::ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    DcBody& b = *body_;
    if (b.recorder)
        return true;
    if (!b.surface())
        return false;
    const DcMapping& m = b.mapping;
    const auto [l, t, r, bo] = deviceRect(m, left, top, right, bottom);
    if (r - l < 1 || bo - t < 1)
        return true;
    const bool pen = b.pen.style != PS_NULL;
    const int width = pen ? penPixels(b.pen, m) : 0;
    // Pixel centres inside the ellipse through the corners' pixel centres;
    // the outline is what lies inside it but outside the one shrunk by the pen.
    const double cx = (l + r - 1) / 2.0, cy = (t + bo - 1) / 2.0;
    const double ax = std::max(0.5, (r - l) / 2.0), ay = std::max(0.5, (bo - t) / 2.0);
    auto inside = [&](std::int32_t x, std::int32_t y, double shrink) {
        const double rx = ax - shrink, ry = ay - shrink;
        // A pen as wide as the radius leaves no inner ellipse, so the whole shape counts as
        // outline. The test also keeps the division below away from zero.
        if (rx <= 0 || ry <= 0)
            return false;
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    PixelMask fill(l, t, r, bo), frame(l, t, r, bo);
    for (std::int32_t y = t; y < bo; ++y)
        for (std::int32_t x = l; x < r; ++x) {
            if (!inside(x, y, 0))
                continue;
            // A pixel goes into one of the two masks and not into both, so an inverting operation
            // does not meet it twice. The outline grows inwards here, unlike that of rectangle(),
            // which is centred on the edge.
            if (pen && !inside(x, y, width))
                frame.set(x, y);
            else
                fill.set(x, y);
        }
    if (b.brush.style != BS_NULL)
        applyMask(b, fill, b.brush.colour);
    if (pen)
        applyMask(b, frame, b.pen.colour);
    return true;
}

void Dc::moveTo(std::int32_t x, std::int32_t y)
{
    // The position is kept in logical units and mapped when a line is drawn, so a mapping set in
    // between applies to the start point as well.
    body_->x = x;
    body_->y = y;
}

bool Dc::lineTo(std::int32_t x, std::int32_t y)
{
    DcBody& b = *body_;
    // The position moves before the early returns, so following lines start in the right place
    // even when this one is not drawn, as with a null pen or in a metafile context.
    const std::int32_t fromX = b.x, fromY = b.y;
    b.x = x;
    b.y = y;
    if (b.recorder)
        return true;
    if (!b.surface())
        return false;
    if (b.pen.style == PS_NULL)
        return true;
    const DcMapping& m = b.mapping;
    const std::int32_t x0 = mapX(m, fromX), x1 = mapX(m, x), y0 = mapY(m, fromY), y1 = mapY(m, y);
    const int width = penPixels(b.pen, m);
    // The margin of one pen width on each side leaves room for the stamps around both end points;
    // pixels outside the mask would be dropped silently.
    PixelMask mask(std::min(x0, x1) - width, std::min(y0, y1) - width, std::max(x0, x1) + width + 1,
                   std::max(y0, y1) + width + 1);
    maskLine(mask, x0, y0, x1, y1, width);
    applyMask(b, mask, b.pen.colour);
    return true;
}

std::optional<TextFont> Dc::selectFont(const std::optional<TextFont>& font)
{
    return std::exchange(body_->font, font);
}

int Dc::drawText(std::string_view text, RECT& rect, std::uint32_t format)
{
    DcBody& b = *body_;
    if (!b.font)
        return 0;
    // Comes before any font is made or measured, because Qt's font classes need an application
    // object.
    ensureTextApplication();
    const DcMapping& m = b.mapping;
    const std::int64_t extX = std::max(1, std::abs(m.windowExtX)), extY = std::max(1, std::abs(m.windowExtY));
    const std::int64_t vpX = std::max(1, std::abs(m.viewportExtX)), vpY = std::max(1, std::abs(m.viewportExtY));
    // The font is made at its size in device pixels, so the text is drawn sharp and not scaled
    // afterwards. A height of -12 under a viewport twice the window gives 24; the sign is dropped
    // here but still reaches qtGdiFont in the font itself.
    const QFont font = qtGdiFont(*b.font, std::abs(std::int64_t{b.font->height}) * vpY / extY,
                                 std::abs(std::int64_t{b.font->width}) * vpX / extX);
    const QFontMetrics metrics(font);
    const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const std::int32_t w = metrics.horizontalAdvance(shown), h = metrics.ascent() + metrics.descent();
    // Takes device pixels back to logical units and rounds to the nearest: 25 pixels at two pixels
    // a unit give (2500 + 100) / 200 = 13.
    const auto logical = [](std::int64_t device, std::int64_t ext, std::int64_t vp) {
        return std::int32_t((device * ext + vp / 2) / vp);
    };
    const std::int32_t height = logical(h, extY, vpY);
    // Measuring moves the right and bottom edges and draws nothing. It comes before the recorder
    // and surface tests, so it also works for a context that has no surface.
    if (format & DT_CALCRECT) {
        rect.right = rect.left + logical(w, extX, vpX);
        rect.bottom = rect.top + height;
        return height;
    }
    if (b.recorder)
        return height;
    QImage* target = b.surface();
    if (!target)
        return 0;
    const auto [l, t, r, bo] = deviceRect(m, rect.left, rect.top, rect.right, rect.bottom);
    const std::int32_t x0 = (format & DT_RIGHT) ? r - w : l;
    // Brings the angle, in tenths of a degree, into 0 .. 3599: -900 becomes 2700. The second
    // remainder is needed because the first one keeps the sign.
    const int angle = ((b.font->escapement % 3600) + 3600) % 3600;
    if (w <= 0 || h <= 0)
        return height;
    // The glyphs are painted apart, then laid onto the surface pixel by
    // pixel, so that every surface form takes them.
    const std::int32_t reach = angle ? w + h : 0;
    // Turned text can swing out to any side of its starting corner by up to the diagonal of its
    // box. That is never longer than w + h, so this margin holds it at every angle.
    QImage glyphs(w + 2 * reach, h + 2 * reach, QImage::Format_ARGB32);
    glyphs.fill(Qt::transparent);
    {
        QPainter painter(&glyphs);
        // Smoothing is off and a later test at half opacity decides between ink and none, since
        // palette and bilevel surfaces cannot hold blended edges.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.translate(reach, reach);
        // QPainter turns clockwise for positive angles, while the escapement counts anticlockwise,
        // hence the sign. The translation before it makes the text's top left corner the pivot.
        if (angle)
            painter.rotate(-angle / 10.0);
        painter.drawText(0, metrics.ascent(), shown);
    }
    const bool clip = !(format & DT_NOCLIP);
    // The background box is upright, so it is laid for level text and left out for turned text. It
    // must come before the ink, which it would otherwise cover.
    if (b.bkMode == OPAQUE && !angle) {
        const std::int32_t bl = clip ? std::max(x0, l) : x0, br = clip ? std::min(x0 + w, r) : x0 + w;
        const std::int32_t bb = clip ? std::min(t + h, bo) : t + h;
        PixelMask box(bl, t, br, bb);
        box.fill(bl, t, br, bb);
        // The box is copied over the surface whatever operation the context has. The value is put
        // back at once, as later shapes depend on it.
        const int rop = std::exchange(b.rop2, 13);
        applyMask(b, box, b.background);
        b.rop2 = rop;
    }
    PixelMask ink(x0 - reach, t - reach, x0 + w + reach, t + h + reach);
    for (int yy = 0; yy < glyphs.height(); ++yy) {
        const auto* row = reinterpret_cast<const QRgb*>(glyphs.constScanLine(yy));
        for (int xx = 0; xx < glyphs.width(); ++xx) {
            // Undoes the margin: the glyph pixel at reach,reach is the text's top left corner and
            // lands on x0,t.
            const std::int32_t dx = x0 - reach + xx, dy = t - reach + yy;
            if (qAlpha(row[xx]) >= 128 && (!clip || (dx >= l && dx < r && dy >= t && dy < bo)))
                ink.set(dx, dy);
        }
    }
    const int rop = std::exchange(b.rop2, 13);   // text ignores the raster operation
    applyMask(b, ink, b.text);
    b.rop2 = rop;
    return height;
}

std::int32_t Dc::width() const
{
    const QImage* s = body_->surface();
    return s ? s->width() : 0;
}

std::int32_t Dc::height() const
{
    const QImage* s = body_->surface();
    return s ? s->height() : 0;
}

COLORREF Dc::pixel(std::int32_t x, std::int32_t y) const
{
    const QImage* s = body_->surface();
    // A point outside the surface, or a context without one, gives kInvalid and not black, so a
    // caller can tell the two apart.
    if (!s || x < 0 || y < 0 || x >= s->width() || y >= s->height())
        return kInvalid;
    const COLORREF c = colourAt(*s, s->constScanLine(y), x);
    // A bilevel bitmap stores no colours of its own, so one bitmap can read differently through
    // two contexts with different text and background colours.
    if (s->format() == QImage::Format_Mono)
        return c ? body_->background : body_->text;
    return c;
}

bool Dc::readRow(std::int32_t x, std::int32_t y, std::int32_t count, std::uint32_t* out) const
{
    if (count <= 0 || !out)
        return true;
    const auto white = [](std::uint32_t* from, std::uint32_t* to) { std::fill(from, to, 0xFFFFFFFFu); };
    const QImage* s = body_->surface();
    // Without a surface the row comes back white and the result is false, so a caller that ignores
    // the result still has defined pixels.
    if (!s) {
        white(out, out + count);
        return false;
    }
    if (y < 0 || y >= s->height()) {
        white(out, out + count);
        return true;
    }
    // Columns [first, last) lie on the surface; 64-bit so that x + count cannot overflow.
    const std::int64_t begin = x, end = begin + count;
    const std::int64_t first = std::clamp<std::int64_t>(begin, 0, s->width());
    const std::int64_t last = std::clamp<std::int64_t>(end, first, s->width());
    white(out, out + (first - begin));
    white(out + (last - begin), out + count);
    std::uint32_t* to = out + (first - begin);
    const uchar* row = s->constScanLine(y);
    // Turns a COLORREF into the 0xFFRRGGBB form of the output by swapping red and blue and setting
    // the top byte: 0x0000FF becomes 0xFFFF0000.
    const auto opaque = [](COLORREF c) {
        return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    };
    switch (s->format()) {
    case QImage::Format_RGB32: {
        const QRgb* in = reinterpret_cast<const QRgb*>(row);
        for (std::int64_t c = first; c < last; ++c)
            *to++ = 0xFF000000u | in[c];
        break;
    }
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = s->colorTable();
        for (std::int64_t c = first; c < last; ++c) {
            const uchar index = row[c];
            *to++ = 0xFF000000u | (index < table.size() ? table[index] : 0u);
        }
        break;
    }
    case QImage::Format_Mono: {
        const std::uint32_t one = opaque(body_->background), zero = opaque(body_->text);
        for (std::int64_t c = first; c < last; ++c)
            *to++ = (row[c >> 3] >> (7 - (c & 7))) & 1 ? one : zero;
        break;
    }
    default:
        for (std::int64_t c = first; c < last; ++c)
            *to++ = opaque(colourAt(*s, row, std::int32_t(c)));
        break;
    }
    return true;
}

bool Dc::savePng(const std::string& path) const
{
    const QImage* s = body_->surface();
    return s && s->convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "PNG");
}

Window::Window(std::int32_t width, std::int32_t height, DeviceKind kind, const PaletteColour* palette, int entries)
{
    DcBody* body = makeBody(kind, palette, entries);
    body->window = true;
    // Raises a size below 1 to 1, so clientRect, which reads the image, reports at least one pixel
    // each way.
    body->own = QImage(std::max(width, 1), std::max(height, 1), formatOf(kind));
    // The colour table has to be in place before the fill below, since its Writer looks up white
    // there; with an empty table it would get index 0.
    if (kind == DeviceKind::palette8)
        body->own.setColorTable(tableOf(body->palette));
    dc_ = new Dc(body);
    dc_->fillRect(RECT{0, 0, width, height}, WHITE_BRUSH);
}

Window::~Window() { delete dc_; }

RECT Window::clientRect() const { return RECT{0, 0, dc_->body_->own.width(), dc_->body_->own.height()}; }

// Bitmaps.

Bitmap* createBitmap(std::int32_t width, std::int32_t height, std::uint32_t planes, std::uint32_t bitsPerPixel,
                     const void* bits)
{
    if (width < 1 || height < 1 || planes != 1 || bitsPerPixel != 1)
        return nullptr;
    auto* b = new (std::nothrow) Bitmap;
    if (!b)
        return nullptr;
    b->image = QImage(width, height, QImage::Format_Mono);
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    // A new QImage holds undefined pixels. Clearing it gives 0 bits throughout when the caller
    // passes no data.
    b->image.fill(0);
    // The data must cover the whole bitmap with rows padded to 2 bytes: a width of 17 takes 4
    // bytes a row.
    if (bits)
        setBitmapBits(b, std::uint32_t((width + 15) / 16 * 2 * height), bits);
    return b;
}

Bitmap* createDIBitmap(const Dc& compatible, const BITMAPINFOHEADER& header)
{
    // The header gives the size alone, a negative height counting by its amount. The depth of the
    // bitmap follows the context and not the header's bit count.
    const std::int32_t width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (width < 1 || height < 1)
        return nullptr;
    auto* b = new (std::nothrow) Bitmap;
    if (!b)
        return nullptr;
    b->image = QImage(width, height, formatOf(compatible.kind()));
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    // The bitmap gets a copy of the context's colours as they are now; a palette realized later
    // does not change it.
    if (compatible.kind() == DeviceKind::palette8)
        b->image.setColorTable(tableOf(compatible.body()->palette));
    b->image.fill(0);
    return b;
}

// The bitmap should be taken out of its context before this call, as the context keeps a plain
// pointer to it.
void deleteObject(Bitmap* bitmap) { delete bitmap; }

void bitmapSize(const Bitmap* bitmap, std::int32_t& width, std::int32_t& height)
{
    width = bitmap ? bitmap->image.width() : 0;
    height = bitmap ? bitmap->image.height() : 0;
}

std::uint32_t bitmapDepth(const Bitmap* bitmap)
{
    if (!bitmap)
        return 0;
    switch (bitmap->image.format()) {
    case QImage::Format_Mono: return 1;
    case QImage::Format_Indexed8: return 8;
    case QImage::Format_RGB16: return 16;
    default: return 32;
    }
}

std::int32_t setBitmapBits(Bitmap* bitmap, std::uint32_t bytes, const void* bits)
{
    if (!bitmap || !bits || bitmap->image.format() != QImage::Format_Mono)
        return 0;
    // Rows in the caller's data end on 2 bytes but those of a QImage on 4, so they are copied one
    // at a time. Whole rows count: 5 bytes for rows of 2 fill two rows and the result is 4.
    const std::uint32_t line = std::uint32_t((bitmap->image.width() + 15) / 16 * 2);
    const auto* in = static_cast<const std::uint8_t*>(bits);
    std::uint32_t done = 0;
    for (std::int32_t y = 0; y < bitmap->image.height() && done + line <= bytes; ++y, done += line)
        std::memcpy(bitmap->image.scanLine(y), in + done, line);
    return std::int32_t(done);
}

std::int32_t getBitmapBits(const Bitmap* bitmap, std::uint32_t bytes, void* bits)
{
    if (!bitmap || !bits || bitmap->image.format() != QImage::Format_Mono)
        return 0;
    const std::uint32_t line = std::uint32_t((bitmap->image.width() + 15) / 16 * 2);
    auto* out = static_cast<std::uint8_t*>(bits);
    std::uint32_t done = 0;
    // Stops before a row that would not fit whole, so no more than the given number of bytes is
    // written and the result is a multiple of the row length.
    for (std::int32_t y = 0; y < bitmap->image.height() && done + line <= bytes; ++y, done += line)
        std::memcpy(out + done, bitmap->image.constScanLine(y), line);
    return std::int32_t(done);
}

std::int32_t setDIBits(const Dc& dc, Bitmap* bitmap, std::uint32_t start, std::uint32_t lines, const void* bits,
                       const BITMAPINFO* info, std::uint32_t usage)
{
    if (!bitmap || !bits || !info)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::uint16_t depth = h.biBitCount;
    if (h.biPlanes != 1 || (depth != 1 && depth != 4 && depth != 8 && depth != 24) || h.biWidth < 1)
        return 0;
    QImage& image = bitmap->image;
    const bool bottomUp = h.biHeight > 0;
    const std::int32_t height = bottomUp ? h.biHeight : -h.biHeight;
    const std::uint32_t stride = dibStride(depth, h.biWidth);
    const std::vector<COLORREF> table = colourTable(dc, info, usage);
    Writer writer(image);
    // The colour table is turned into target values once, so pixels of 1, 4 and 8 bits need a
    // look-up and no colour matching.
    std::vector<std::uint32_t> mapped(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        mapped[i] = writer.value(table[i]);
    // Columns beyond the narrower of the two are left alone: extra ones in the data are not read,
    // and extra ones in the bitmap keep their content.
    const std::int32_t width = std::min(h.biWidth, image.width());
    std::vector<std::uint32_t> line(static_cast<std::size_t>(width));
    std::int32_t moved = 0;
    for (std::uint32_t k = 0; k < lines && std::int64_t(start) + k < height; ++k) {
        const std::int32_t scan = std::int32_t(start + k);
        const std::int32_t row = bottomUp ? height - 1 - scan : scan;
        // An image taller than the bitmap has rows with no place in it; they are passed over and
        // not counted in the result.
        if (row < 0 || row >= image.height())
            continue;
        const auto* in = static_cast<const std::uint8_t*>(bits) + std::size_t(k) * stride;
        std::uint32_t* v = line.data();
        switch (depth) {
        case 1:
            for (std::int32_t x = 0; x < width; ++x)
                v[x] = mapped[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            // Two pixels share a byte, with the even column in the high half: 0x3A gives entry 3
            // and then entry 10.
            for (std::int32_t x = 0; x < width; ++x)
                v[x] = mapped[(x & 1) ? in[x >> 1] & 0xF : in[x >> 1] >> 4];
            break;
        case 8:
            for (std::int32_t x = 0; x < width; ++x)
                v[x] = mapped[in[x]];
            break;
        default:
            if (image.format() == QImage::Format_RGB32) {
                // True colour takes the bytes as they stand: straight into the row.
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
                for (std::int32_t x = 0; x < width; ++x)
                    out[x] = trueColourOf(in + 3 * x);
                // Counted here because the continue leaves the loop body before the store and the
                // count that serve the other cases.
                ++moved;
                continue;
            }
            for (std::int32_t x = 0; x < width; ++x)
                v[x] = writer.value(rgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]));
        }
        writer.store(image.scanLine(row), 0, v, width);
        ++moved;
    }
    return moved;
}

std::int32_t getDIBits(const Dc&, const Bitmap* bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
                       const BITMAPINFO* info, std::uint32_t)
{
    if (!bitmap || !bits || !info)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::uint16_t depth = h.biBitCount;
    if (h.biPlanes != 1 || (depth != 1 && depth != 4 && depth != 8 && depth != 24) || h.biWidth < 1)
        return 0;
    const QImage& image = bitmap->image;
    const bool bottomUp = h.biHeight > 0;
    const std::int32_t height = bottomUp ? h.biHeight : -h.biHeight;
    const std::uint32_t stride = dibStride(depth, h.biWidth);
    QList<QRgb> table;
    if (depth <= 8)
        for (std::size_t i = 0; i < (std::size_t{1} << depth); ++i)
            table.push_back(qRgb(info->bmiColors[i].rgbRed, info->bmiColors[i].rgbGreen, info->bmiColors[i].rgbBlue));
    // The nearest entry is remembered for the length of the call, as images repeat colours and a
    // search can run through 256 entries.
    std::unordered_map<COLORREF, std::uint8_t> cache;
    auto indexOf = [&](COLORREF c) {
        auto it = cache.find(c);
        if (it != cache.end())
            return it->second;
        const std::uint8_t i = nearestIndex(table, c);
        cache.emplace(c, i);
        return i;
    };
    const std::int32_t width = std::min(h.biWidth, image.width());
    std::int32_t moved = 0;
    for (std::uint32_t k = 0; k < lines && std::int64_t(start) + k < height; ++k) {
        const std::int32_t scan = std::int32_t(start + k);
        const std::int32_t row = bottomUp ? height - 1 - scan : scan;
        if (row < 0 || row >= image.height())
            continue;
        auto* out = static_cast<std::uint8_t*>(bits) + std::size_t(k) * stride;
        // The row is cleared first because pixels of 1 and 4 bits are added with OR, which would
        // mix with what the buffer held. It also zeroes the padding and any columns wider than the
        // bitmap.
        std::memset(out, 0, stride);
        const uchar* in = image.constScanLine(row);
        for (std::int32_t x = 0; x < width; ++x) {
            COLORREF c = colourAt(image, in, x);
            // No text and background colours are applied here: 1 bits leave as white and 0 bits as
            // black, whatever the context has set.
            if (image.format() == QImage::Format_Mono)
                c = c ? 0xFFFFFF : 0;
            switch (depth) {
            case 1: out[x >> 3] |= std::uint8_t((indexOf(c) & 1) << (7 - (x & 7))); break;
            // An even column fills the high half and an odd one the low half: index 5 at x = 3
            // goes into the low half of byte 1.
            case 4: out[x >> 1] |= std::uint8_t((indexOf(c) & 0xF) << ((x & 1) ? 0 : 4)); break;
            case 8: out[x] = indexOf(c); break;
            default:
                out[3 * x] = blueOf(c);
                out[3 * x + 1] = greenOf(c);
                out[3 * x + 2] = redOf(c);
            }
        }
        ++moved;
    }
    return moved;
}

} // namespace plat::gdi

namespace plat::gdi {

std::int32_t stretchDIBits(Dc& dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, const void* bits,
                           const BITMAPINFO* info, std::uint32_t usage, std::uint32_t rop)
{
    if (!bits || !info || info->bmiHeader.biWidth < 1 || info->bmiHeader.biHeight == 0)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // A recorded call gives the full number of rows on success, like a drawn one, so callers need
    // not tell the two kinds of context apart.
    if (dc.body()->recorder)
        return dc.body()->recorder->stretchDIBits(std::int16_t(x), std::int16_t(y), std::int16_t(width),
                                                  std::int16_t(height), std::int16_t(sx), std::int16_t(sy),
                                                  std::int16_t(sw), std::int16_t(sh), bits, info, usage, rop)
                   ? rows
                   : 0;
    return stretchDIBitsLines(dc, x, y, width, height, sx, sy, sw, sh, 0, std::uint32_t(rows), bits, info, usage, rop);
}

std::int32_t stretchDIBitsLines(Dc& dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t first,
                                std::uint32_t lines, const void* bits, const BITMAPINFO* info, std::uint32_t usage,
                                std::uint32_t rop)
{
    if (!bits || !info || info->bmiHeader.biWidth < 1 || info->bmiHeader.biHeight == 0 || dc.body()->recorder)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Written as a subtraction so that first + lines cannot wrap. The test before it has made sure
    // that first is below rows.
    if (lines == 0 || first >= std::uint32_t(rows) || lines > std::uint32_t(rows) - first)
        return 0;
    const std::uint16_t depth = h.biBitCount;
    if (h.biPlanes != 1 || (depth != 1 && depth != 4 && depth != 8 && depth != 24))
        return 0;
    QImage* target = dc.body()->surface();
    if (!target || width < 1 || height < 1 || sw < 1 || sh < 1 || (rop != SRCCOPY && rop != NOTSRCCOPY))
        return 0;
    // The rows are sampled where they lie, as a copy from a bitmap holding
    // them would sample it: each colour reaches the target as that bitmap's
    // pixel would.
    const COLORREF invert = rop == NOTSRCCOPY ? 0xFFFFFF : 0;
    Writer writer(*target);
    const std::vector<COLORREF> table = colourTable(dc, info, usage);
    std::vector<std::uint32_t> mapped(table.size());
    // The inversion is applied to the colours and not to the indices, so the loops for 1, 4 and 8
    // bits need not know about it.
    for (std::size_t i = 0; i < table.size(); ++i)
        mapped[i] = writer.value(table[i] ^ invert);
    const bool trueColour = target->format() == QImage::Format_RGB32;
    const bool bottomUp = h.biHeight > 0;
    // A bottom-up image counts its source rows from the bottom, and its scan
    // lines from the bottom up.
    const std::int32_t fromTop = bottomUp ? rows - sy - sh : sy;
    const std::int32_t scan0 = std::int32_t(first), scans = std::int32_t(lines);
    // The band as rows counted from the top: in a bottom-up image of 100 rows the first 10 scan
    // lines are rows 90 to 99. In the same way sy = 0 with sh = 20 makes the sampled area start at
    // row 80.
    const std::int32_t topRow = bottomUp ? rows - scan0 - scans : scan0;
    const std::uint32_t stride = dibStride(depth, h.biWidth);
    const auto* base = static_cast<const std::uint8_t*>(bits);
    // Each sampled row is first turned into target values along the span
    // its columns read, in order; the columns then take those values, as
    // whole runs where they read consecutive pixels (a copy near its own
    // size is a few long runs).
    std::vector<std::uint32_t> octets;   // bilevel: the 8 values of each byte
    // For the byte 0xA0 the eight values are those of entries 1, 0, 1, 0, 0, 0, 0, 0. Whole bytes
    // can then be copied without testing bits.
    if (depth == 1) {
        octets.resize(256 * 8);
        for (std::size_t b = 0; b < 256; ++b)
            for (std::size_t k = 0; k < 8; ++k)
                octets[8 * b + k] = mapped[(b >> (7 - k)) & 1];
    }
    struct Run {
        std::int32_t at, from, length;   // columns at.. take span values from..
    };
    std::vector<Run> runs;
    std::vector<std::uint32_t> span;
    std::int32_t spanStart = 0;   // the source column span[0] holds
    // Target rows whose sample lies outside the band are left alone, so an image may arrive in
    // several bands with the same rectangles, each call drawing its share. The rows are not part
    // of the target, hence the true.
    stretchRows(*target, writer, true, x, y, width, height, h.biWidth, topRow, topRow + scans, sx, fromTop, sw, sh,
                [&](std::int32_t fy, const std::int32_t* fxs, std::int32_t count, std::uint32_t* v) {
                    // stretchRows passes the same columns for every row of a copy, so the span and
                    // its runs are laid out on the first call and used again. Columns 5, 6, 7 and
                    // 9 of an 8-bit image give a run of three from 0 and a run of one from 4.
                    if (span.empty()) {
                        // Bilevel spans start on a byte, so that bytes turn whole.
                        spanStart = depth == 1 ? fxs[0] & ~7 : fxs[0];
                        // The eight extra places let the last byte of a bilevel row be written
                        // whole, even when the last column read is not the end of that byte.
                        span.resize(std::size_t(fxs[count - 1] - spanStart + 8));
                        for (std::int32_t i = 0; i < count; ++i) {
                            if (i > 0 && fxs[i] == fxs[i - 1] + 1)
                                ++runs.back().length;
                            else
                                runs.push_back(Run{i, fxs[i] - spanStart, 1});
                        }
                    }
                    // Turns the row back into its scan line, less the first one at hand, since
                    // bits starts with the band. In a bottom-up image of 100 rows with first = 0,
                    // row 95 is the fifth line of the data.
                    const std::uint8_t* in = base + std::size_t((bottomUp ? rows - 1 - fy : fy) - scan0) * stride;
                    const std::int32_t last = fxs[count - 1];
                    std::uint32_t* out = span.data();
                    switch (depth) {
                    case 1:
                        for (std::int32_t byte = spanStart >> 3; byte <= last >> 3; ++byte, out += 8)
                            std::memcpy(out, octets.data() + 8 * std::size_t(in[byte]), 8 * sizeof *out);
                        break;
                    case 4:
                        for (std::int32_t c = spanStart; c <= last; ++c)
                            *out++ = mapped[(c & 1) ? in[c >> 1] & 0xF : in[c >> 1] >> 4];
                        break;
                    case 8:
                        for (std::int32_t c = spanStart; c <= last; ++c)
                            *out++ = mapped[in[c]];
                        break;
                    default:
                        if (trueColour) {
                            // Four bytes read as one are blue, green, red and
                            // the next pixel's blue, which the opaque top byte
                            // covers; the last pixel is read on its own.
                            std::int32_t c = spanStart;
                            for (; c < last; ++c)
                                *out++ = qFromLittleEndian<std::uint32_t>(in + 3 * std::size_t(c)) | 0xFF000000u;
                            *out++ = trueColourOf(in + 3 * std::size_t(c));
                            // Here the pixels have skipped both the colour table and the Writer,
                            // so the inversion is still to be done. The mask leaves the opaque top
                            // byte as it is.
                            if (invert)
                                for (std::uint32_t* p = span.data(); p != out; ++p)
                                    *p ^= invert;
                        } else {
                            for (std::int32_t c = spanStart; c <= last; ++c) {
                                const std::uint8_t* p = in + 3 * std::size_t(c);
                                *out++ = writer.value(rgb(p[2], p[1], p[0]) ^ invert);
                            }
                        }
                    }
                    // With fewer than four columns to a run on average, single look-ups replace
                    // the many short copies: for 100 columns, 26 runs are read one by one and 25
                    // are copied as runs.
                    if (runs.size() * 4 > std::size_t(count)) {
                        for (std::int32_t i = 0; i < count; ++i)
                            v[i] = span[std::size_t(fxs[i] - spanStart)];
                    } else {
                        for (const Run& r : runs)
                            std::memcpy(v + r.at, span.data() + r.from, std::size_t(r.length) * sizeof *v);
                    }
                });
    // The number of lines taken in, which does not depend on how many target rows they reached.
    return scans;
}

Metafile* closeMetafile(Dc* dc)
{
    // Takes over the context and deletes it whatever happens, so the caller must not use it again.
    // One that records nothing gives null.
    if (!dc || !dc->body()->recorder) {
        delete dc;
        return nullptr;
    }
    // The recorder belongs to the context, so it has to be closed before the context is deleted.
    Metafile* metafile = dc->body()->recorder->close();
    delete dc;
    return metafile;
}

namespace {

struct PlayObject {
    bool used = false;
    bool pen = false;
    bool nullPen = false;
    COLORREF colour = 0;
};

std::int16_t param(const MetaRecord& r, std::size_t index)
{
    // Parameters are 16-bit words with the low byte first, and they are signed because coordinates
    // may be negative. Nothing is checked here: the cases compare the number of words first.
    return std::int16_t(r.parameters[2 * index] | r.parameters[2 * index + 1] << 8);
}
COLORREF colourParam(const MetaRecord& r, std::size_t index)
{
    // The low word comes first. Going through an unsigned type matters, as a low word such as
    // 0xFFFF would otherwise spread its sign over the blue byte.
    return (std::uint16_t(param(r, index)) | COLORREF(std::uint16_t(param(r, index + 1))) << 16) & 0xFFFFFF;
}

void fillArea(Dc& dc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, COLORREF colour)
{
    QImage* target = dc.body()->surface();
    if (!target)
        return;
    Writer writer(*target);
    const std::uint32_t v = writer.value(colour);
    // Takes surface pixels, already mapped, and clips them. The early return below matters because
    // fill must not get a reversed span.
    const std::int32_t x0 = std::max(l, 0), x1 = std::min(r, target->width());
    if (x0 >= x1)
        return;
    for (std::int32_t yy = std::max(t, 0); yy < std::min(b, target->height()); ++yy)
        writer.fill(target->scanLine(yy), x0, x1, v);
}

} // namespace

bool playMetafile(Dc& dc, const Metafile* metafile)
{
    const auto& bytes = metafileBytes(metafile);
    std::vector<MetaRecord> records;
    if (!metafile || !readMetaRecords(bytes.data(), bytes.size(), records))
        return false;
    // The records' coordinates, less the window origin they set, are the
    // context's logical ones: its mapping takes them to its pixels.
    std::int32_t originX = 0, originY = 0;
    // Taken once at the start. The origin from the records is kept beside it and subtracted first,
    // so the context's own mapping stays unchanged by the playing.
    const DcMapping m = dc.mapping();
    const auto toX = [&](std::int32_t x) {
        return mapX(m, std::int64_t{x} - originX);
    };
    const auto toY = [&](std::int32_t y) {
        return mapY(m, std::int64_t{y} - originY);
    };
    std::vector<PlayObject> objects;
    // Until a record selects others, shapes are drawn with a white brush and a black one-pixel
    // pen; the context's own pen and brush are not used.
    PlayObject brush{true, false, false, 0xFFFFFF}, pen{true, true, false, 0};
    const auto words = [](const MetaRecord& r) { return r.parameterBytes / 2; };
    for (const MetaRecord& r : records) {
        const std::size_t n = words(r);
        switch (r.function) {
        case META_SETWINDOWORG:
            // A record too short for its kind ends the playing with false, and what earlier
            // records drew stays on the surface.
            if (n < 2)
                return false;
            // The words stand in the reverse order of the call's arguments, so y comes before x.
            // Rectangles and copies below are read backwards in the same way.
            originY = param(r, 0);
            originX = param(r, 1);
            break;
        // These change the context itself and are not put back, so the last colours set by the
        // records remain after the playing.
        case META_SETBKCOLOR:
        case META_SETTEXTCOLOR:
            if (n < 2)
                return false;
            (r.function == META_SETBKCOLOR ? dc.setBkColor(colourParam(r, 0)) : dc.setTextColor(colourParam(r, 0)));
            break;
        case META_SETBKMODE:
        case META_SETSTRETCHBLTMODE:
            if (n < 1)
                return false;
            (r.function == META_SETBKMODE ? dc.setBkMode(param(r, 0)) : dc.setStretchBltMode(param(r, 0)));
            break;
        case META_CREATEBRUSHINDIRECT:
        case META_CREATEPENINDIRECT: {
            const bool isPen = r.function == META_CREATEPENINDIRECT;
            if (n < (isPen ? 5u : 3u))
                return false;
            // A pen holds its style, two words of width and then its colour at word 3; a brush has
            // its colour straight after the style. Style 5 is the null pen.
            PlayObject o{true, isPen, isPen && param(r, 0) == 5, colourParam(r, isPen ? 3 : 1)};
            // Later records name objects by slot number, so a new one must take the lowest free
            // slot: after slots 0 and 1 are filled and 0 is deleted, the next object is 0 again.
            auto slot = std::find_if(objects.begin(), objects.end(), [](const PlayObject& p) { return !p.used; });
            if (slot == objects.end())
                objects.push_back(o);
            else
                *slot = o;
            break;
        }
        case META_SELECTOBJECT:
        case META_DELETEOBJECT: {
            if (n < 1)
                return false;
            const auto index = std::size_t(std::uint16_t(param(r, 0)));
            // A number that names no live object is passed over, and the playing goes on with the
            // current pen and brush.
            if (index >= objects.size() || !objects[index].used)
                break;
            // Deleting frees the slot alone. Selecting copies the object, so a pen or brush
            // deleted while in use keeps drawing until another is selected.
            if (r.function == META_DELETEOBJECT)
                objects[index].used = false;
            else
                (objects[index].pen ? pen : brush) = objects[index];
            break;
        }
        case META_RECTANGLE: {
            if (n < 4)
                return false;
            const std::int32_t b = toY(param(r, 0)), rt = toX(param(r, 1));
            const std::int32_t t = toY(param(r, 2)), l = toX(param(r, 3));
            // With a pen the whole rectangle is filled in its colour and the inside, one pixel
            // smaller on each side, is then painted over by the brush. Without one the area ends a
            // pixel earlier at the right and bottom.
            if (pen.nullPen) {
                fillArea(dc, l, t, rt - 1, b - 1, brush.colour);
            } else {
                fillArea(dc, l, t, rt, b, pen.colour);
                fillArea(dc, l + 1, t + 1, rt - 1, b - 1, brush.colour);
            }
            break;
        }
        case META_STRETCHDIB: {
            // Eleven words of arguments, 22 bytes, come before the image header. The test covers
            // both, so the subtraction and the copy of the header below stay inside the record.
            if (n < 11 + sizeof(BITMAPINFOHEADER) / 2)
                return false;
            const std::uint8_t* dib = r.parameters + 22;
            const std::size_t dibSize = r.parameterBytes - 22;
            BITMAPINFOHEADER h;
            std::memcpy(&h, dib, sizeof h);
            const std::uint32_t usage = std::uint16_t(param(r, 2));
            const std::uint16_t depth = h.biBitCount;
            if (h.biSize != sizeof h || h.biWidth < 1 || h.biHeight == 0 || h.biWidth > 0x7FFF ||
                h.biHeight > 0x7FFF || h.biHeight < -0x7FFF || (depth != 1 && depth != 4 && depth != 8 && depth != 24))
                return false;
            const std::size_t full = depth <= 8 ? std::size_t(1) << depth : 0;
            // The file may store fewer colours than the depth allows. An 8-bit image with
            // biClrUsed = 16 has 16 entries, and its pixels follow straight after them.
            const std::size_t entries = h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
            const std::size_t unit = usage == DIB_PAL_COLORS ? 2 : 4;
            const std::size_t table = entries * unit;
            const std::size_t rows = std::size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
            // Header, colours and all rows must fit in the record before a pointer to them is
            // handed on, as stretchDIBits has no length to check against.
            if (sizeof h + table + dibStride(depth, h.biWidth) * rows > dibSize)
                return false;
            // The colour table as the drawing reads it: every entry, unused ones black.
            std::vector<std::uint8_t> info(sizeof h + full * unit + sizeof(RGBQUAD), 0);
            // The buffer has room for the full table, since colourTable reads that many entries.
            // The extra RGBQUAD makes it as large as a BITMAPINFO even for 24 bits, where the
            // table is empty.
            std::memcpy(info.data(), dib, sizeof h + table);
            const std::uint32_t rop = std::uint16_t(param(r, 0)) | std::uint32_t(std::uint16_t(param(r, 1))) << 16;
            // Both edges are mapped and the size is their difference. Mapping the width alone
            // would round on its own and could leave gaps between neighbouring copies.
            const std::int32_t x = toX(param(r, 10)), y = toY(param(r, 9));
            stretchDIBits(dc, x, y, toX(param(r, 10) + param(r, 8)) - x, toY(param(r, 9) + param(r, 7)) - y, param(r, 6),
                          param(r, 5), param(r, 4), param(r, 3), dib + sizeof h + table,
                          reinterpret_cast<const BITMAPINFO*>(info.data()), usage, rop);
            break;
        }
        default:
            break;   // mapping modes, extents and text leave the pixels alone
        }
    }
    return true;
}

} // namespace plat::gdi
