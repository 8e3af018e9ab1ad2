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

// ---- Lossless frames ----------------------------------------------------------

struct LosslessOptions {
    int width = 23, height = 5;
    int components = 1;
    int sampling[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    int precision = 8;
    int predictor = 1;
    int pointTransform = 0;
    int restartLines = 0;
    bool arithmetic = false;
    unsigned seed = 1;
    std::string name() const;
    int hMax() const;
    int vMax() const;
    int componentWidth(int c) const;
    int componentHeight(int c) const;
};

// The headers a lossless encoder takes (SOI, frame, table, restart
// interval, scan, EOI).
Bytes losslessTemplate(const LosslessOptions& o);
using Plane = std::vector<std::uint16_t>;
// Each component's samples at its own resolution.
std::vector<Plane> losslessPicture(const LosslessOptions& o);
// A plane as pels: bytes, or 16-bit samples low byte first above 8 bits.
Bytes pelBytes(const Plane& p, int precision);

struct Encoded {
    std::uint32_t rc = 0;
    Bytes stream;
};
// Encodes the planes, each component's pels handed over linesPerBuffer
// lines at a time (0: all at once), the output taken in pieces of outPiece.
Encoded encodeLossless(const LosslessOptions& o, const std::vector<Plane>& planes, int linesPerBuffer = 0,
                       std::uint32_t outPiece = 1 << 20);

struct Decoded {
    std::uint32_t rc = 0;
    std::vector<Plane> planes;   // each at the size the codec delivers
};
// Decodes planar pels (each component its own chain) of the widths and
// lines given, the input fed in chunks, each component's pels
// linesPerBuffer lines at a time (0: all at once); a scale other than 8
// post-scales.
Decoded decodeLossless(const Bytes& stream, int precision, const std::vector<int>& widths,
                       const std::vector<int>& heights, const std::vector<std::uint32_t>& chunks = {},
                       int linesPerBuffer = 0, std::uint16_t scale = 8);

} // namespace jpegtest
