// imaging/jpeg/jpegtransform.h — the transforms of one block, and the stages
// that run them over a component's coefficient data and pels.
#pragma once

#include "imaging/jpeg/jpegcodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexajpg {

// The transform state of one component.
struct DCT_CNTRL {
    // Inverse stage.
    std::uint32_t blockRowsDone = 0;
    std::uint32_t blockRows = 0;        // block rows of the grid that hold image data
    std::uint32_t blocksPerRow = 0;
    std::uint32_t componentWidth = 0;   // samples of the component at the decode scale
    std::uint32_t outWidth = 0, outLines = 0;   // samples and lines delivered
    bool doubleH = false, doubleV = false;
    std::vector<int> row;               // the transformed block row, waiting to be delivered
    std::vector<std::uint8_t> rowBytes; // ... as bytes, where the frame is delivered as colour pixels
    std::uint32_t rowLines = 0;         // lines in it
    std::uint32_t rowLinesUsed = 0;     // of them delivered (each twice when doubled vertically)
    std::uint32_t linesDone = 0;        // output lines delivered in all
    std::uint32_t lineInElement = 0;
    Buf_Desc* element = nullptr;
    CoefSegment* cursor = nullptr;      // first segment not yet consumed
    bool finished = false;
    // Lossless frames: copies of the current line written (doubled
    // vertically: two), and the post-scaling's sums of the lines so far.
    std::uint32_t copiesWritten = 0;
    std::vector<int> scaledSums;
    std::vector<int> scaledLine;
    std::uint32_t scaledLines = 0;      // source lines in the sums
    std::uint32_t sourceLines = 0;      // source lines taken in all
    bool scaledPending = false;         // scaledLine is still to be written
    // Colour pixels (the luminance's control): the chroma terms of one chroma
    // line, r, g and b one after another, and which line they are of.
    std::vector<std::int16_t> terms;
    std::uint32_t termsLine = ~0u;
    // Forward stage.
    std::uint32_t forwardLinesDone = 0;
    CoefSegment* forwardSegment = nullptr;
    std::vector<std::uint8_t> forwardRow;   // a block row's samples, staged
};

void freeDctControl(DCT_CNTRL* dct);

#if defined(__x86_64__)
// Whether the processor has SSSE3's byte shuffles.
bool haveSsse3();
#endif

// The samples of one coded block (count coefficients in zig-zag order),
// dequantised and transformed at scale d (1..8): d x d samples, row by row.
void inverseTransform(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int scale, int precision,
                      int* out);
// The same, row y of the samples at out + y * stride.
void inverseTransform(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int scale, int precision,
                      int* out, std::size_t stride);
// The same at full size for 8-bit samples, dequantised in natural order
// with quantNatural (quant's steps at their natural positions). readWhole:
// 64 values can be read at zigzag, whatever the count.
void inverseTransform8(const std::int16_t* zigzag, int count, const std::uint16_t* quant,
                       const std::uint16_t* quantNatural, int* out, std::size_t stride, bool readWhole);
// The same into bytes.
void inverseTransform8(const std::int16_t* zigzag, int count, const std::uint16_t* quant,
                       const std::uint16_t* quantNatural, std::uint8_t* out, std::size_t stride, bool readWhole);
// The full-size transform of 8-bit samples in 32-bit lanes alone, without
// the 16-bit lanes that inverseTransform takes when the block fits them.
void inverseTransform32(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int* out);
// The forward DCT of 8 x 8 samples; the coefficients in natural order.
void forwardTransform(const int* samples, int precision, std::int32_t* natural);
// The same for samples of 8 bits (eight rows of eight, stride apart) in
// 16-bit lanes: forwardTransform's coefficients exactly.
void forwardTransform8(const std::uint8_t* samples, std::size_t stride, std::int16_t* natural);
// The same for the two blocks side by side at samples and samples + 8, their
// coefficients at natural and natural + 64 (AVX2 where the processor has it).
void forwardTransform8x2(const std::uint8_t* samples, std::size_t stride, std::int16_t* natural);
// Quantises natural-order coefficients into zig-zag order; returns the count
// (the position of the last non-zero coefficient plus one, at least 1).
int quantiseBlock(const std::int32_t* natural, const std::uint16_t* quant, int precision, std::int16_t* zigzag);

// quantiseBlock by multiplication with each step's reciprocal: the same
// results, made for one table and precision.
class Quantiser {
public:
    Quantiser(const std::uint16_t* quant, int precision);
    int quantise(const std::int32_t* natural, std::int16_t* zigzag) const;
    // The same for the coefficients of forwardTransform8, in 16-bit lanes
    // where the steps and the processor allow it.
    int quantise(const std::int16_t* natural, std::int16_t* zigzag) const;
    // Both blocks of forwardTransform8x2 (coefficients at natural and
    // natural + 64) at once, into zigzag and zigzag + 64, their counts in
    // counts: AVX2 lanes where the steps and the processor allow it.
    void quantisePair(const std::int16_t* natural, std::int16_t* zigzag, int counts[2]) const;
    // forwardTransform8x2 and quantisePair in one step, the coefficients
    // kept in registers between them.
    void transformPair(const std::uint8_t* samples, std::size_t stride, std::int16_t* zigzag, int counts[2]) const;
    // The same with the second block's coefficients where a chain of coded
    // blocks keeps them: from zigzag + counts[0] + 1 on, one place left for
    // its count (zigzag has room for 129).
    void transformPairPacked(const std::uint8_t* samples, std::size_t stride, std::int16_t* zigzag, int counts[2]) const;

private:
    std::uint64_t reciprocal_[64];
    std::int32_t half_[64];
    std::int32_t limit_;
    // 16-bit lanes, by natural position: half the step, the reciprocal and
    // the multiplier that shifts its product down (see the constructor).
    alignas(16) std::uint16_t laneHalf_[64];
    alignas(16) std::uint16_t laneReciprocal_[64];
    alignas(16) std::uint16_t laneShift_[64];
    bool lanes_ = false;
};

// Appends a coded block (count coefficients in zig-zag order) to the
// component's coefficient chain, in the block row given; current is the
// chain's last segment.
void appendCodedBlock(Instance& in, COMP_DESCR& c, CoefSegment*& current, std::uint32_t blockRow,
                      const std::int16_t* coded, int count);
// The same in two steps: room for up to room coefficients, where they go;
// then the first count of them are kept in the chain's last segment.
std::int16_t* openCodedBlock(Instance& in, COMP_DESCR& c, CoefSegment*& current, std::uint32_t blockRow, int room);
void closeCodedBlock(CoefSegment& current, int count);

// A pel chain was attached: the components that write into it start at its
// first line again.
void pelsAttached(Instance& in, Buf_Desc* pels);
// Lossless frames: one line of the component (its samples at full size,
// the component's own width) into its pels, averaged down first when the
// decode scale asks for it; false when the pels have no room. And the
// next line of the component from its pels; false when they hold none.
bool putLosslessLine(Instance& in, COMP_DESCR& c, const int* samples);
bool getLosslessLine(Instance& in, COMP_DESCR& c, int* samples, std::uint32_t width);
// Why the frame cannot be delivered as colour pixels (JPEGSetParms type
// 10): 0 when it can. With layout, the components' records are checked too.
std::uint16_t colourOutputRefusal(const Instance& in, bool layout);
// The stages as IDCTCalc and FDCTCalc run them.
std::uint16_t runInverseStage(Instance& in, Buf_Desc* pels);
std::uint16_t runForwardStage(Instance& in, Buf_Desc* pels);

} // namespace vexajpg
