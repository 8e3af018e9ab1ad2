// imaging/datastreams/ppds/fontmetrics.h — advance widths of the printer's
// proportional faces, as the converter lays text out with them.
//
// A face is asked for at a cell height and an average character width of
// 8 × the point size in 1/1440 inch; the answer is the advance of each of
// the 256 byte values (read as Windows-1252, which is how the printer's
// fonts were measured) and the average width. "Courier New", "Helvetica"
// and "Times New Roman" are served by the metric-compatible Liberation
// faces found through fontconfig (Liberation Mono, Sans and Serif).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa {

struct FaceWidths {
    std::array<std::int32_t, 256> widths{};
    std::int32_t average = 0;
};

class FontMetrics {
public:
    // Statuses of a query, as the converter reports them.
    enum : std::uint16_t {
        kUnknownFamily = 166,
        kNoScaling = 167,      // the face cannot be set to the size
        kNoMetrics = 168,
        kNoWidths = 169,
        kNoFace = 172,         // no file for the face
    };

    virtual ~FontMetrics() = default;
    // 0 with the widths filled, or one of the statuses.
    virtual std::uint16_t widths(std::string_view face, int pointSize, bool bold, bool italic, FaceWidths& out) = 0;

    // The process's FreeType-backed metrics (faces loaded once, kept).
    static FontMetrics& system();
};

} // namespace vexa
