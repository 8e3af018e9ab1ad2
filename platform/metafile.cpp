// platform/metafile.cpp — the bytes of Windows metafiles: recording, checking
// and the placeable header.

#include "platform/metafile.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat::gdi {

// Holds a metafile as one flat byte vector and moves it between three forms: bytes handed in,
// records walked by a reader, and records appended by a recorder. Bytes from outside are walked to
// their end record before a Metafile is made of them, and a placeable header in front is cut off.
// The recorder's calls all append through one record routine, and close() fills in the file header
// last because its sizes are known only then. Metafiles are made with new and handed out as raw
// pointers, so the caller gives each back to deleteMetaFile.
class Metafile {
public:
    // Starts at the 18-byte file header, never at a placeable one, so a file of 122 bytes with a
    // placeable header is kept as 100.
    std::vector<std::uint8_t> bytes;
};

namespace {

constexpr std::uint16_t kMemoryMetafile = 1, kDiskMetafile = 2;
// Sizes in this format count 16-bit words: 9 words are the 18 bytes of kMetaHeaderSize.
constexpr std::uint16_t kHeaderWords = 9;
constexpr std::uint16_t kVersion = 0x0300, kOldVersion = 0x0100;
constexpr std::uint16_t kSolidBrush = 0, kSolidPen = 0, kNullPen = 5;
// The end record has no parameters: two words of size and one of function.
constexpr std::uint32_t kEofWords = 3;

// Put together byte by byte, low byte first, so the result depends neither on the alignment of p
// nor on the byte order of the machine.
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) { return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16; }
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v));
    put16(out, std::uint16_t(v >> 16));
}
std::uint16_t low(std::uint32_t v) { return std::uint16_t(v); }
std::uint16_t high(std::uint32_t v) { return std::uint16_t(v >> 16); }
// Keeps the two's complement pattern of a signed coordinate: -1 becomes 0xFFFF.
std::uint16_t word(std::int32_t v) { return std::uint16_t(std::int16_t(v)); }

// The byte count of a device-independent bitmap's header, colour table and
// rows, or 0 for a header the format does not carry here.
std::size_t dibBytes(const BITMAPINFOHEADER& h, std::uint32_t usage)
{
    const std::uint16_t depth = h.biBitCount;
    // These limits come before the arithmetic below, so that neither the shift by depth nor the
    // negated height can overflow. A negative height is allowed and means rows stored top down.
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biCompression != BI_RGB || (depth != 1 && depth != 4 && depth != 8 && depth != 24) || h.biWidth > 0x7FFF ||
        h.biHeight > 0x7FFF || h.biHeight < -0x7FFF)
        return 0;
    // A colour count of zero, or one as large as the depth allows or larger, means the full table:
    // 256 entries at 8 bits. 24-bit rows carry no table.
    const std::size_t entries = depth <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << depth) ? h.biClrUsed : 1u << depth) : 0;
    // With DIB_PAL_COLORS the entries are 16-bit palette indexes instead of 4-byte colours.
    const std::size_t table = entries * (usage == DIB_PAL_COLORS ? 2 : 4);
    // Rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits, so (240 + 31) / 32 = 8 units,
    // or 32 bytes.
    const std::size_t stride = ((std::size_t(h.biWidth) * depth + 31) / 32) * 4;
    const std::size_t rows = std::size_t(h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight);
    return sizeof(BITMAPINFOHEADER) + table + stride * rows;
}

} // namespace

// The records point into bytes and copy nothing, so they are valid only as long as that buffer is.
// After a false return the vector may still hold the records found before the bad one.
bool readMetaRecords(const std::uint8_t* bytes, std::size_t size, std::vector<MetaRecord>& records)
{
    records.clear();
    if (!bytes)
        return false;
    std::size_t at = 0;
    if (size >= kPlaceableHeaderSize && le32(bytes) == kPlaceableKey)
        at = kPlaceableHeaderSize;
    // The subtraction cannot wrap: at is either 0, or 22 when size is at least 22.
    if (size - at < kMetaHeaderSize)
        return false;
    const std::uint16_t type = le16(bytes + at), headerWords = le16(bytes + at + 2), version = le16(bytes + at + 4);
    if ((type != kMemoryMetafile && type != kDiskMetafile) || headerWords != kHeaderWords ||
        (version != kVersion && version != kOldVersion))
        return false;
    at += kMetaHeaderSize;
    while (size - at >= 6) {
        const std::uint32_t words = le32(bytes + at);
        const std::uint16_t function = le16(bytes + at + 4);
        // A size under 3 words would make the parameter length below wrap, and a size of 0 would
        // never advance. Dividing the rest, not doubling words, avoids overflow: with 10 bytes
        // left, 5 words pass and 6 do not.
        if (words < 3 || words > (size - at) / 2)
            return false;
        // The walk ends at the first end record; bytes behind it are not looked at.
        if (function == META_EOF)
            return true;
        records.push_back(MetaRecord{function, bytes + at + 6, std::size_t(words) * 2 - 6});
        at += std::size_t(words) * 2;
    }
    // The bytes ran out before an end record, as in a file cut short.
    return false;
}

Metafile* setMetaFileBitsEx(std::uint32_t size, const void* bits)
{
    const auto* b = static_cast<const std::uint8_t*>(bits);
    std::vector<MetaRecord> records;
    if (!readMetaRecords(b, size, records))
        return nullptr;
    auto* m = new (std::nothrow) Metafile;
    if (!m)
        return nullptr;
    const std::size_t skip = size >= kPlaceableHeaderSize && le32(b) == kPlaceableKey ? kPlaceableHeaderSize : 0;
    m->bytes.assign(b + skip, b + size);
    return m;
}

std::uint32_t getMetaFileBitsEx(const Metafile* metafile, std::uint32_t size, void* bits)
{
    if (!metafile)
        return 0;
    const auto n = std::uint32_t(metafile->bytes.size());
    if (!bits)
        return n;
    // All or nothing: a buffer that is too small is left untouched.
    if (size < n)
        return 0;
    std::memcpy(bits, metafile->bytes.data(), n);
    return n;
}

Metafile* copyMetaFile(const Metafile* metafile)
{
    if (!metafile)
        return nullptr;
    auto* m = new (std::nothrow) Metafile;
    if (m)
        m->bytes = metafile->bytes;
    return m;
}

void deleteMetaFile(Metafile* metafile) { delete metafile; }

const std::vector<std::uint8_t>& metafileBytes(const Metafile* metafile)
{
    // Gives a null metafile something to refer to that outlives the call. For a real one the
    // reference lasts only as long as the metafile does.
    static const std::vector<std::uint8_t> none;
    return metafile ? metafile->bytes : none;
}

std::vector<std::uint8_t> placeableMetafile(const Metafile* metafile, const RECT& bounds, std::uint16_t unitsPerInch)
{
    std::vector<std::uint8_t> out;
    put32(out, kPlaceableKey);
    put16(out, 0);
    put16(out, word(bounds.left));
    put16(out, word(bounds.top));
    put16(out, word(bounds.right));
    put16(out, word(bounds.bottom));
    put16(out, unitsPerInch);
    put32(out, 0);
    // The checksum is the exclusive or of the ten words written so far, so it must be taken before
    // it is appended itself. With empty bounds and 1440 units (0x05A0) it is 0xCDD7 ^ 0x9AC6 ^
    // 0x05A0 = 0x52B1.
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
        checksum ^= le16(out.data() + i);
    put16(out, checksum);
    const auto& body = metafileBytes(metafile);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Keeps room for the file header, so that records follow it from the start and close() can
// overwrite it in place.
MetafileRecorder::MetafileRecorder() { bytes_.resize(kMetaHeaderSize, 0); }
MetafileRecorder::~MetafileRecorder() = default;

// The size counts itself and the function: setWindowOrg has 2 parameters, so it writes 5 words, 10
// bytes. Parameters go out in the order given, which for this format is the reverse of the drawing
// call's, hence y before x in the callers.
void MetafileRecorder::record(std::uint16_t function, const std::vector<std::uint16_t>& words)
{
    const auto size = std::uint32_t(3 + words.size());
    put32(bytes_, size);
    put16(bytes_, function);
    for (std::uint16_t w : words)
        put16(bytes_, w);
    largestRecordWords_ = std::max(largestRecordWords_, size);
}

void MetafileRecorder::setMapMode(std::int16_t mode) { record(META_SETMAPMODE, {word(mode)}); }
void MetafileRecorder::setWindowOrg(std::int16_t x, std::int16_t y) { record(META_SETWINDOWORG, {word(y), word(x)}); }
void MetafileRecorder::setWindowExt(std::int16_t width, std::int16_t height)
{
    record(META_SETWINDOWEXT, {word(height), word(width)});
}
void MetafileRecorder::setBkColor(std::uint32_t colour) { record(META_SETBKCOLOR, {low(colour), high(colour)}); }
void MetafileRecorder::setBkMode(std::int16_t mode) { record(META_SETBKMODE, {word(mode)}); }
void MetafileRecorder::setTextColor(std::uint32_t colour) { record(META_SETTEXTCOLOR, {low(colour), high(colour)}); }
void MetafileRecorder::setStretchBltMode(std::int16_t mode) { record(META_SETSTRETCHBLTMODE, {word(mode)}); }

bool MetafileRecorder::stretchDIBits(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                                     std::int16_t sx, std::int16_t sy, std::int16_t sw, std::int16_t sh,
                                     const void* bits, const BITMAPINFO* info, std::uint32_t usage, std::uint32_t rop)
{
    if (!bits || !info)
        return false;
    const std::size_t total = dibBytes(info->bmiHeader, usage);
    if (!total)
        return false;
    // Must be the same arithmetic as in dibBytes, since the header and table size is found by
    // subtracting the rows from its total.
    const std::size_t stride = ((std::size_t(info->bmiHeader.biWidth) * info->bmiHeader.biBitCount + 31) / 32) * 4;
    const std::size_t rows = std::size_t(info->bmiHeader.biHeight < 0 ? -std::int64_t(info->bmiHeader.biHeight)
                                                                      : info->bmiHeader.biHeight);
    const std::size_t rowBytes = stride * rows;
    const std::size_t infoBytes = total - rowBytes;   // header and colour table
    std::vector<std::uint16_t> words{low(rop), high(rop), std::uint16_t(usage), word(sh), word(sw), word(sy),
                                     word(sx), word(height), word(width), word(y), word(x)};
    std::vector<std::uint8_t> dib(total, 0);   // always an even count: 40, the table, rows of 4n
    // The colour table is read from directly behind the header in info, while the rows come from
    // bits; the record needs them joined.
    std::memcpy(dib.data(), info, infoBytes);
    std::memcpy(dib.data() + infoBytes, bits, rowBytes);
    for (std::size_t i = 0; i < dib.size(); i += 2)
        words.push_back(le16(dib.data() + i));
    record(META_STRETCHDIB, words);
    return true;
}

void MetafileRecorder::rectangle(const RECT& rect, std::uint32_t fill, bool outline, std::uint32_t outlineColour)
{
    // Objects take the lowest free slots: the brush 0, the pen 1.
    record(META_CREATEBRUSHINDIRECT, {kSolidBrush, low(fill), high(fill), 0});
    record(META_CREATEPENINDIRECT, {outline ? kSolidPen : kNullPen, 1, 0, low(outlineColour), high(outlineColour)});
    // The header states how many object slots a player needs. Deleting both objects below frees
    // the slots, so any number of rectangles still needs two.
    objects_ = std::max<std::uint16_t>(objects_, 2);
    record(META_SELECTOBJECT, {0});
    record(META_SELECTOBJECT, {1});
    record(META_RECTANGLE, {word(rect.bottom), word(rect.right), word(rect.top), word(rect.left)});
    record(META_DELETEOBJECT, {0});
    record(META_DELETEOBJECT, {1});
}

void MetafileRecorder::textOut(std::int16_t x, std::int16_t y, const std::string& text)
{
    // The count is a signed 16-bit word in the record, so longer text is cut at 32767 bytes.
    const std::size_t n = std::min<std::size_t>(text.size(), 0x7FFF);
    std::vector<std::uint16_t> words{std::uint16_t(n)};
    // Two characters share a word, the first in the low byte, and an odd end is filled with zero:
    // "abc" gives the count 3, then 0x6261 and 0x0063.
    for (std::size_t i = 0; i < n; i += 2)
        words.push_back(std::uint16_t(std::uint8_t(text[i]) | (i + 1 < n ? std::uint8_t(text[i + 1]) << 8 : 0)));
    words.push_back(word(y));
    words.push_back(word(x));
    record(META_TEXTOUT, words);
}

Metafile* MetafileRecorder::close()
{
    put32(bytes_, kEofWords);
    put16(bytes_, META_EOF);
    largestRecordWords_ = std::max(largestRecordWords_, kEofWords);
    std::vector<std::uint8_t> header;
    put16(header, kMemoryMetafile);
    put16(header, kHeaderWords);
    put16(header, kVersion);
    // Counted after the end record is appended and with the header's room included: an empty
    // recording is 18 + 6 bytes, 12 words.
    put32(header, std::uint32_t(bytes_.size() / 2));
    put16(header, objects_);
    put32(header, largestRecordWords_);
    put16(header, 0);
    std::memcpy(bytes_.data(), header.data(), kMetaHeaderSize);
    auto* m = new (std::nothrow) Metafile;
    if (m)
        m->bytes = std::move(bytes_);
    // Puts back the state the constructor made, also when no Metafile could be allocated; that
    // recording is then gone and null is returned.
    bytes_.assign(kMetaHeaderSize, 0);
    largestRecordWords_ = 0;
    objects_ = 0;
    return m;
}

} // namespace plat::gdi
