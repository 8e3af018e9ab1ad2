// viewer/dialogs/bitmapfile.cpp — the bitmap file reader.
#include "viewer/dialogs/bitmapfile.h"

#include <vector>

namespace viewer {
namespace {

// Turns the bytes of a BMP file into an image, and that image into a bitmap handle. LoadBitmapFile
// gathers the file in memory under a size cap and passes it to decodeBitmapFile, which checks the
// headers from front to back and reads a field only once the bytes holding it are known to exist.
// The pixel loop needs no bounds tests of its own for table and rows, because those checks come
// first. Both functions build their result in a local and hand it over last, so a refusal changes
// nothing but the error.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreInfoBytes = 40;

// Puts the value together lowest byte first, so neither the machine's byte order nor the alignment
// of p matters. Each byte is widened before its shift, since a top byte of 0x80 or more shifted by
// 24 would not fit an int. The caller makes sure that four bytes are there.
std::uint32_t bmpU32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t bmpU16(const std::uint8_t* p) noexcept { return std::uint16_t(p[0] | p[1] << 8); }

} // namespace

const char* bitmapFileErrorText(BitmapFileError error) noexcept
{
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // new reason that has no text. The return after the switch serves values outside the enum.
    switch (error) {
    case BitmapFileError::none: return "The bitmap was loaded.";
    case BitmapFileError::readFailed: return "The bitmap file could not be read.";
    case BitmapFileError::tooLarge: return "The bitmap file is too large.";
    case BitmapFileError::shortFileHeader: return "The bitmap file is shorter than its file header.";
    case BitmapFileError::notBitmap: return "The file is not a bitmap file.";
    case BitmapFileError::shortInfoHeader: return "The bitmap's information header is cut short.";
    case BitmapFileError::unknownHeader: return "The bitmap's information header is of an unknown kind.";
    case BitmapFileError::compressed: return "Compressed bitmaps cannot be read.";
    case BitmapFileError::bitCount: return "Only bitmaps of 1, 4 or 8 bits per pixel can be read.";
    case BitmapFileError::badSize: return "The bitmap's width or height cannot be read.";
    case BitmapFileError::badColourTable: return "The bitmap's colour table is damaged.";
    case BitmapFileError::badPixelOffset: return "The bitmap's pixels lie outside the file.";
    case BitmapFileError::shortPixels: return "The bitmap file holds fewer pixels than its header says.";
    case BitmapFileError::noBitmap: return "The bitmap could not be made.";
    }
    return "The bitmap file cannot be read.";
}

BitmapFileError decodeBitmapFile(const std::uint8_t* data, std::size_t size, plat::Image& image)
{
    if (size > kMaxBitmapFileBytes)
        return BitmapFileError::tooLarge;
    if (size < kFileHeaderBytes)
        return BitmapFileError::shortFileHeader;
    if (data[0] != 'B' || data[1] != 'M')
        return BitmapFileError::notBitmap;
    const std::uint32_t pixelOffset = bmpU32(data + 10);
    // size is at least 14 here, so the subtraction cannot wrap.
    if (size - kFileHeaderBytes < kCoreInfoBytes)
        return BitmapFileError::shortInfoHeader;
    const std::uint8_t* info = data + kFileHeaderBytes;
    const std::uint32_t infoBytes = bmpU32(info);
    // The information header and its later versions (with masks, colour
    // spaces, profiles) share the first 40 bytes.
    if (infoBytes != 40 && infoBytes != 52 && infoBytes != 56 && infoBytes != 108 && infoBytes != 124)
        return BitmapFileError::unknownHeader;
    // The check above covered 40 bytes only; a longer header has to be there in full, because the
    // colour table is located right behind it.
    if (size - kFileHeaderBytes < infoBytes)
        return BitmapFileError::shortInfoHeader;
    const auto width = static_cast<std::int32_t>(bmpU32(info + 4));
    const auto height = static_cast<std::int32_t>(bmpU32(info + 8));
    const std::uint16_t bits = bmpU16(info + 14);
    const std::uint32_t compression = bmpU32(info + 16);
    const std::uint32_t coloursUsed = bmpU32(info + 32);
    if (compression != 0)
        return BitmapFileError::compressed;
    if (bits != 1 && bits != 4 && bits != 8)
        return BitmapFileError::bitCount;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return BitmapFileError::badSize;

    // Gives 2, 16 or 256 colours for 1, 4 or 8 bits; the shift relies on the bit count having been
    // checked.
    const std::uint32_t tableMax = 1u << bits;
    const std::uint32_t colours = coloursUsed == 0 ? tableMax : coloursUsed;
    if (colours > tableMax)
        return BitmapFileError::badColourTable;
    // All sizes below fit 64 bits with room: sides ≤ 2^14, bits ≤ 8.
    const std::uint64_t tableStart = kFileHeaderBytes + std::uint64_t{infoBytes};
    // An entry takes 4 bytes. A 40-byte header with 8 bits and a used-colour count of 0 gives 14 +
    // 40 + 256 * 4 = 1078, the lowest pixel offset then accepted.
    const std::uint64_t tableEnd = tableStart + std::uint64_t{colours} * 4;
    if (tableEnd > size)
        return BitmapFileError::badColourTable;
    // An offset equal to size passes here and is refused below as shortPixels, since even the
    // smallest bitmap needs one row of 4 bytes.
    if (pixelOffset < tableEnd || pixelOffset > size)
        return BitmapFileError::badPixelOffset;
    // Rounds the row up to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
    // units, so 8 bytes.
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    if (stride * std::uint64_t(height) > size - pixelOffset)
        return BitmapFileError::shortPixels;

    const std::uint8_t* table = data + tableStart;
    plat::Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    const std::uint32_t mask = tableMax - 1;
    for (std::int32_t row = 0; row < height; ++row) {
        // Rows are stored bottom-up.
        const std::uint8_t* line = data + pixelOffset + stride * std::uint64_t(height - 1 - row);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint64_t bit = std::uint64_t(x) * bits;
            // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 3 starts at
            // bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half. At 1 bit, x = 10 is in byte 1
            // with shift 8 - 1 - 2 = 5.
            const std::uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & mask;
            // An index past a short table shows the table's first colour.
            const std::uint8_t* entry = table + 4 * (index < colours ? index : 0);
            // A table entry holds blue, green and red in that order; its fourth byte is not used,
            // and the pixel is made opaque.
            out.pixels[std::size_t(row) * std::size_t(width) + std::size_t(x)] =
                0xFF000000u | std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
        }
    }
    image = std::move(out);
    return BitmapFileError::none;
}

bool LoadBitmapFile(plat::BitmapHandle& bitmap, plat::File& file, BitmapFileError* error)
{
    const auto fail = [&](BitmapFileError why) {
        if (error)
            *error = why;
        return false;
    };
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        std::size_t done = 0;
        if (file.read(chunk, sizeof chunk, &done) != 0)
            return fail(BitmapFileError::readFailed);
        // A successful read of no bytes marks the end; a short read is just appended and the loop
        // goes on.
        if (done == 0)
            break;
        // Tested before the append, so the buffer does not grow past the cap however long the file
        // is.
        if (bytes.size() + done > kMaxBitmapFileBytes)
            return fail(BitmapFileError::tooLarge);
        bytes.insert(bytes.end(), chunk, chunk + done);
    }
    plat::Image image;
    // An empty file arrives with size 0 and is refused as shortFileHeader before the data pointer
    // is used.
    if (const BitmapFileError why = decodeBitmapFile(bytes.data(), bytes.size(), image); why != BitmapFileError::none)
        return fail(why);
    const plat::BitmapHandle made = plat::createBitmap(image);
    if (!made)
        return fail(BitmapFileError::noBitmap);
    bitmap = made;
    if (error)
        *error = BitmapFileError::none;
    return true;
}

} // namespace viewer
