// imaging/jpeg/tests/jpegtesting.h — streams made by libjpeg-turbo, decoded
// by it and by the codec, for the tests to compare.
#pragma once

#include "imaging/jpeg/vexajpg.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jpegtest {

using Bytes = std::vector<std::uint8_t>;

struct EncodeOptions {
    int width = 64, height = 48;
    int components = 3;              // 1 grey, 3 YCbCr, 4 CMYK
    int sampling[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};   // H, V per component
    int quality = 75;
    int restartInterval = 0;         // MCUs
    bool arithmetic = false;
    bool optimize = false;
    bool separateScans = false;      // one scan per component
    bool progressive = false;
    unsigned seed = 1;
    std::string name() const;
};

// A test picture: smooth gradients with noise and a few hard edges.
Bytes makePicture(int width, int height, int channels, unsigned seed);
Bytes encodeWithLibjpeg(const EncodeOptions& options);

// Component planes at full resolution (subsampled ones replicated), as
// libjpeg decodes them with its accurate integer transform.
struct Planes {
    int width = 0, height = 0, components = 0;
    std::vector<Bytes> plane;
};
Planes decodeWithLibjpeg(const Bytes& jpeg);
// The quantised coefficients of each component, natural order, block rows of
// width_in_blocks blocks.
struct Coefficients {
    std::vector<int> widthInBlocks, heightInBlocks;
    std::vector<std::vector<std::int16_t>> blocks;   // per component, 64 per block
};
Coefficients coefficientsWithLibjpeg(const Bytes& jpeg);

// The codec's decode: the headers from the first bytes, the rest fed in
// chunks of the sizes given (cycled; empty: all at once).
struct CodecResult {
    std::uint32_t rc = 0;
    Planes planes;
};
CodecResult decodeWithCodec(const Bytes& jpeg, const std::vector<std::uint32_t>& chunks = {},
                            std::uint32_t pelBufferLines = 0);

// Where the first scan's entropy-coded data begins.
std::size_t headerLength(const Bytes& jpeg);

} // namespace jpegtest
