// integration/cad/av15/avnames.h — what the viewer bridge reads from outside:
// the viewer's request words, file names with the viewer's document prefix,
// the raster counterparts of a drawing, and the path a WM_COPYDATA carries.
// Pure functions over texts and the file system, fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace av15 {

// The kind of request: the low 15 bits of the viewer's word.
constexpr uint32_t requestKind(uint32_t word) { return word & 0x7FFF; }

// The name without a leading "::ODMA" (compared ignoring case).
std::string withoutDocumentPrefix(const std::string& name);

// A path the viewer may be told to show: not empty, no double quote (it
// would end the command's quoted text) and no control character.
bool isQuotablePath(const std::string& path);

using Exists = std::function<bool(const std::string&)>;
// The file to open for a drawing: its raster counterpart when there is one.
std::string drawingToRaster(const std::string& file, const Exists& exists);
// The drawing a file belongs to, for every request about a file.
std::string rasterToDrawing(const std::string& file, const Exists& exists);

// The path of a view request: the data up to its first zero byte, at most
// 527 bytes of it, which must be a quotable path. False for anything else.
constexpr std::size_t kViewDataLongest = 527;
bool readViewRequest(const void* data, std::size_t size, std::string& path);

} // namespace av15
