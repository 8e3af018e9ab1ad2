// imaging/rasterformats/tiff/tifheader.h — the 8-byte TIFF file header: byte
// order, version and where the first image directory lies. The TIFF reader
// starts from it and the built-in module's format test runs it alone.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class ByteSrc;

// Reads the header from offset 0 of the source (it is left after it):
// 1105 when fewer than 8 bytes; 1107 (detail 18) for a byte order other
// than "II" or "MM"; a version other than 42 only warns (1106, detail 11);
// 1107 (detail 17) for a first directory below offset 8.
Error TiffReadHeader(ByteSrc& source, std::uint32_t& firstDirectory, bool& bigEndian);

} // namespace vexa
