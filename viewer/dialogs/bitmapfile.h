// viewer/dialogs/bitmapfile.h — a bitmap file (BMP) loaded into a bitmap of
// the window model: the toolbar pictures callers name by file.
//
// Read: the 14-byte file header ("BM"), an information header of 40 bytes
// (or one of the larger versions, whose extra fields are skipped), 1, 4 or 8
// bits per pixel, uncompressed, bottom-up rows padded to 4 bytes. The colour
// table holds the header's used-colour count of entries (2 to the power of
// the bit count when 0); the pixels start where the file header says. Every
// field is checked against the bytes the file really holds; anything else is
// refused with a reason and the caller's bitmap is left as it was.
#pragma once

#include "platform/file.h"
#include "platform/imagelist.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

enum class BitmapFileError {
    none,
    readFailed,         // the file could not be read
    tooLarge,           // larger than any bitmap the viewer reads
    shortFileHeader,    // fewer than 14 bytes
    notBitmap,          // no "BM" at the start
    shortInfoHeader,    // the information header is cut short
    unknownHeader,      // an information header size the reader does not know
    compressed,         // run-length or other compression
    bitCount,           // not 1, 4 or 8 bits per pixel
    badSize,            // width or height 0, negative (top-down) or too large
    badColourTable,     // more colours than the bit count allows, or cut short
    badPixelOffset,     // the pixels start inside the headers or past the end
    shortPixels,        // fewer pixel rows than the height
    noBitmap,           // the bitmap could not be made
};

// A sentence for the reason, for messages and traces.
const char* bitmapFileErrorText(BitmapFileError error) noexcept;

// The largest side and the largest file the reader takes.
inline constexpr std::int32_t kMaxBitmapSide = 16384;
inline constexpr std::size_t kMaxBitmapFileBytes = std::size_t{64} << 20;

// The picture of the bitmap file's bytes (opaque 0xFFRRGGBB pixels, top row
// first); image is untouched unless none is answered.
BitmapFileError decodeBitmapFile(const std::uint8_t* data, std::size_t size, plat::Image& image);

// Reads the open file from its current position to its end and makes a
// bitmap of it. True: bitmap holds the new bitmap (one it held before is
// the caller's to delete). False: bitmap is unchanged and error, when
// given, says why.
bool LoadBitmapFile(plat::BitmapHandle& bitmap, plat::File& file, BitmapFileError* error = nullptr);

} // namespace viewer
