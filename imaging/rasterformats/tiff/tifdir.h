// imaging/rasterformats/tiff/tifdir.h — the TIFF directory reader: one image
// file directory at a time into the description of its image, the checks
// of the combination, the colours (with the palette) and the strip table.
#pragma once

#include "imaging/foundation/str.h"

#include <cstdint>
#include <vector>

namespace vexa {

class ByteSrc;
class ColInfo;

struct TifStrip {
    std::uint32_t offset;
    std::uint32_t count;
};

// Where an array tag's values are: their element size, count, and the
// entry's value field (the values themselves when they fit in it).
struct TifArray {
    std::uint16_t elementSize = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;
    bool present = false;
};

// The values of the tags the reader knows, with their defaults.
struct TifIfdDesc {
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    std::vector<std::uint16_t> bitsPerSample;
    bool hasBitsPerSample = false;
    std::uint32_t compression = 1;
    std::int32_t photometric = -1;   // -1: absent
    std::uint32_t fillOrder = 1;
    TifArray stripOffsets;
    TifArray stripByteCounts;
    std::uint32_t orientation = 1;
    std::uint32_t samplesPerPixel = 1;
    std::uint32_t rowsPerStrip = 0xFFFFFFFFu;
    std::uint32_t xNumerator = 100, xDenominator = 1;
    std::uint32_t yNumerator = 100, yDenominator = 1;
    std::uint32_t planar = 1;
    std::uint32_t t4Options = 0;
    bool g3Fill = false;
    std::uint32_t resolutionUnit = 2;
    std::uint32_t colorMapOffset = 0;
    std::uint16_t colorMapType = 0;
    bool hasColorMap = false;
    std::uint32_t extraSamples = 0;
    std::uint32_t jpegProc = 0;
    std::uint32_t jpegInterchange = 0;
    std::uint32_t jpegInterchangeLength = 0;
    bool horizontalSubsampling = false;

    // From the checks: the depth of a sample, the colour bits a pixel, and
    // for images with extra samples the colour and extra bytes a pixel.
    std::uint32_t sampleDepth = 1;
    std::uint32_t colourBits = 1;
    std::uint16_t colourBytes = 0;
    std::uint16_t extraBytes = 0;

    // Line order (1: first row at the top), right-to-left and a quarter turn.
    std::uint32_t lineOrder() const;
    std::uint32_t rightToLeft() const;
    bool rotated() const;

    void reset() { *this = TifIfdDesc(); }
};

// The reader's part of the parser's state.
struct TifReader {
    explicit TifReader(ByteSrc* s) : source(s) {}
    ByteSrc* source;
    bool bigEndian = false;
    std::uint32_t highest = 0;   // the highest byte position any read reached
    TifIfdDesc desc;
    NLStr name;                  // from the last ImageDescription
    std::vector<TifStrip> strips;
    std::uint8_t buffer[1024] = {};

    Error readDirectory(std::uint32_t offset, std::uint32_t& next);
    // The colour description of the directory (its palette read).
    Error makeColInfo(ColInfo*& colour, std::uint32_t& invert);
    Error readStrips();
    Error readJpegInterchange();
    // A SHORT (type 3) or LONG (type 4) at an offset.
    Error readValueAt(std::uint16_t type, std::uint32_t offset, std::uint32_t& value);

    std::uint16_t word(const std::uint8_t* p) const;
    std::uint32_t dword(const std::uint8_t* p) const;
    void reached(std::uint64_t position);

private:
    Error applyEntry(const std::uint8_t* entry);
    Error readRational(std::uint32_t offset, std::uint32_t& numerator, std::uint32_t& denominator);
    Error readDescription(std::uint16_t type, std::uint32_t count, const std::uint8_t* field);
    Error checkSamples();
    Error checkLayout();
    Error readColorMap(ColInfo*& colour);
    Error readArray(const TifArray& array, std::vector<std::uint32_t>& values);
};

} // namespace vexa
