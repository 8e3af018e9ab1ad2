// imaging/raster/rasfilters.h — the line filters the decoding chains put
// behind a decoder: uncompressed bytes to lines, polarity, orientation,
// seekability, padding and plane interleaving.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/raster/rasfilt.h"

namespace vexa {

class EncDesc;
class VMSrc;

// Lines read straight from a byte source of uncompressed rows laid out as
// an encoding description says (depth, alignment, colours, negative
// storage). Three 8-bit components are planar: all lines of the first
// plane, then of the second, then of the third.
class By2Ras : public RasFilt {
public:
    // Takes over the byte source; size is the width and height.
    By2Ras(ByteSrc* source, const std::uint32_t* size, const EncDesc& encoding);
    ~By2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return negative_; }
    // The rows are the source's bytes as they come.
    bool invertFromHere() override { return source_ && !pending_ && source_->invertFromHere(); }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    ByteSrc* source_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint16_t depth_ = 0;
    Rect extent_;
    ColInfo* colour_ = nullptr;
    std::uint32_t negative_ = 0;
};

// Inverts every bit of every line, padding included: negated lines come out
// as they show, and lines that show come out negated.
class RasNeg : public RasFiltForward {
public:
    using RasFiltForward::RasFiltForward;
    std::uint32_t isNegative() override { return upstream_ && upstream_->isNegative() ? 0 : 1; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;

private:
    // Asked on the first read (the pipe may still take the filter out
    // before): the upstream inverts as it decodes, and the lines pass.
    bool asked_ = false, upstreamInverts_ = false;
};

// Delivers the upstream's lines last first, a block of at most 65,524 bytes
// a read, seeking the upstream backwards; the upstream must seek.
class WrFlip : public RasFiltForward {
public:
    explicit WrFlip(RasFilt* upstream);
    ~WrFlip() override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;

private:
    std::uint8_t* lines_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t current_ = 0;
    std::uint32_t height_ = 0;
};

// Mirrors every line (pixels stored right to left become left to right);
// depths 1, 8 and 24.
class LRevFilt : public RasFiltForward {
public:
    explicit LRevFilt(RasFilt* upstream);
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;

private:
    std::uint16_t depth_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t bytesPerLine_ = 0;
};

// Makes a forward-only upstream seekable: every line read is kept in a
// memory store, so a line is decoded once however often it is read.
class RasRep : public RasFilt {
public:
    explicit RasRep(RasFilt* upstream);
    ~RasRep() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return upstream_ ? upstream_->isNegative() : 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return upstream_ ? upstream_->getColInfo() : nullptr; }

private:
    Error cacheFromUpstream(std::uint8_t* buffer, std::uint32_t lines, std::uint32_t& obtained);

    std::uint32_t cached_ = 0;
    std::uint32_t current_ = 0;
    RasFilt* upstream_;
    Rect extent_;
    std::uint32_t bytesPerLine_ = 0;
    VMSrc* store_ = nullptr;
    std::uint8_t* skipped_ = nullptr;   // a strip of the lines a seek passed over
};

// Re-packs lines to a multiple of an alignment: as long as their pixels
// need, rounded up.
class RasPad : public RasFiltForward {
public:
    RasPad(RasFilt* upstream, std::uint16_t alignment);
    ~RasPad() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;

private:
    std::int8_t mode_ = 0;   // 0 pass through, 1 widen, -1 narrow
    std::uint32_t current_ = 0;
    Rect extent_;
    std::uint32_t paddedBytesPerLine_ = 0;
    std::uint32_t upstreamBytesPerLine_ = 0;
    std::uint8_t* narrowing_ = nullptr;
    std::uint32_t linesPerBatch_ = 0;
};

// Chroma-paired lines (two pixels in four bytes: Y0, Y1 and one chroma
// pair) into whole 3-byte pixels, the right pixel's chroma the mean of its
// pair's and the next pair's. With exchange the two chroma samples change
// places and the colour space becomes the other of 9 and 10.
class YYXX2YXX : public RasFiltForward {
public:
    YYXX2YXX(RasFilt* upstream, std::uint32_t exchange);
    ~YYXX2YXX() override;
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }


private:
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint32_t width_ = 0;
    std::uint8_t* lines_ = nullptr;
    std::uint32_t linesPerBuffer_ = 0;
    std::uint32_t exchange_ = 0;
    ColInfo* colour_ = nullptr;
};

// Three separately stored 8-bit planes (as a planar By2Ras delivers them:
// every line of plane 1, then of plane 2, then of plane 3, the extent
// giving one plane's height) into interleaved 3-byte pixels. Lines are
// three plane lines long, their padding interleaved with them.
class ThreeToInt : public RasFiltForward {
public:
    explicit ThreeToInt(RasFilt* upstream);
    ~ThreeToInt() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;

private:
    Error refill();

    std::uint32_t planeBytesPerLine_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t capacity_ = 0;   // lines each plane buffer holds
    std::uint32_t held_ = 0;       // lines the buffers hold now
    Rect extent_;
    std::uint32_t current_ = 0;
    std::uint32_t first_ = 0;      // the first line the buffers hold
    std::uint8_t* planes_ = nullptr;   // three buffers of capacity lines, back to back
};

// Interleaved 3-byte pixels into a planar source: 8 bits a pixel, a plane
// line a line, and three planes of the upstream's height one after the
// other. The upstream is read once, whole, when the filter is made.
class IntTo3 : public RasFiltForward {
public:
    explicit IntTo3(RasFilt* upstream);
    ~IntTo3() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;

private:
    Error splitUpstream();

    std::uint32_t bytesPerLine_ = 0;        // the upstream's interleaved lines
    std::uint32_t planeBytesPerLine_ = 0;
    Rect extent_;                           // the upstream's: one plane
    std::uint32_t current_ = 0;
    VMSrc* planes_[3] = {};
};

// Four 1-bit planes (the upstream reports one plane's height and delivers
// the four one after the other, plane 1 the most significant bit) as 4-bit
// pixels. The whole image is assembled at the first read and then served
// from memory.
class C14241 : public RasFilt {
public:
    explicit C14241(RasFilt* upstream);
    ~C14241() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return upstream_ ? upstream_->isNegative() : 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return upstream_ ? upstream_->getColInfo() : nullptr; }

private:
    Error assemble();
    Error assembleBlocks(VMSrc* const planes[4]);

    std::uint32_t current_ = 0;
    RasFilt* upstream_;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t planeBytesPerLine_ = 0;
    VMSrc* store_ = nullptr;
    Rect extent_;
};

// Gray-coded 4- or 8-bit samples as binary values, in place; other depths
// pass as they are.
class Gc2Bin : public RasFiltForward {
public:
    explicit Gc2Bin(RasFilt* upstream);

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
};

// An image-rectangle source read as lines: line j is the source's row
// extent.y + j, 4-byte aligned.
class Img2Ras : public RasFilt {
public:
    explicit Img2Ras(ImgSrc* upstream);
    ~Img2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return upstream_ ? upstream_->getColInfo() : nullptr; }

private:
    ImgSrc* upstream_;
    std::uint32_t current_ = 0;
    Rect extent_;
    std::uint32_t bytesPerLine_ = 0;
};

// 4-bit greys widened to 8 bits (v × 17) or 8-bit greys narrowed to 4 (the
// high nibble), a block of upstream lines at a time.
class GreyDepth : public RasFiltForward {
public:
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    ~GreyDepth() override;

protected:
    // blockBytes: the most of the upstream's lines a block holds.
    GreyDepth(RasFilt* upstream, std::uint16_t outputDepth, std::uint16_t alignment, std::uint32_t blockBytes);
    virtual void convert(std::uint32_t lines, std::uint8_t* destination, const std::uint8_t* source) const = 0;
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t outBytesPerLine_ = 0;

private:
    Error refill();
    std::uint16_t depth_;
    Rect extent_;
    std::uint32_t current_ = 0;
    std::uint8_t* block_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t held_ = 0;
    std::uint32_t first_ = 0;
};

class C41281 : public GreyDepth {
public:
    C41281(RasFilt* upstream, std::uint16_t alignment);

private:
    void convert(std::uint32_t lines, std::uint8_t* destination, const std::uint8_t* source) const override;
};

class C81241 : public GreyDepth {
public:
    C81241(RasFilt* upstream, std::uint16_t alignment);

private:
    void convert(std::uint32_t lines, std::uint8_t* destination, const std::uint8_t* source) const override;
};

// The upstream's image turned by 0, 90, 180 or 270 degrees counter-clockwise:
// at 90 the right-hand column becomes the top line. At 90 and 270 a read of
// every line at once reads the whole upstream into the caller's buffer; a
// read of fewer turns the whole image once and holds the result (up to
// kMostHeld; a larger one is turned and held a band of lines at a time,
// the upstream read once a band, so put a RasRep before an upstream that
// cannot seek back). At 180 memory stays one strip. Lines are 4-byte aligned
// both sides.
class RasRot : public RasFiltForward {
public:
    // The most of its result a quarter turn read in parts holds.
    static constexpr std::uint64_t kMostHeld = 256ull << 20;

    // mostHeld 0 keeps memory to one strip at every angle, at the cost of
    // reading the whole upstream again for every read of a quarter turn.
    RasRot(RasFilt* upstream, std::uint16_t angle, std::uint64_t mostHeld = kMostHeld);
    ~RasRot() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;

    // Lines of the result in the caller's memory, one after another.
    struct Block {
        std::uint8_t* lines = nullptr;
        std::uint32_t count = 0;
    };
    // Reads the result lines from the current one on into blocks, the first
    // block's lines first, as readLines would give them; a quarter turn
    // reads its upstream once for all of them, holding nothing. For a
    // caller that keeps the whole result in pieces of its own.
    Error readBlocks(const Block* blocks, std::size_t count, std::uint32_t& delivered);

    // Whether a turn by angle over upstream (one that may hold) reads the
    // upstream once, from its first line to its last, however it is read:
    // a quarter turn whose result it holds whole. Then a cache of the
    // upstream's lines beneath it would only copy them.
    static bool readsUpstreamOnce(RasFilt& upstream, std::uint16_t angle);

private:
    Error turn(const Block* blocks, std::size_t count, std::uint32_t first);
    Error readStrip(std::uint8_t* strip, std::uint32_t lines, std::uint32_t& got);
    // Turns the band of result lines from first into held_, at least lines
    // of them (none held when its memory is refused).
    Error holdBand(std::uint32_t first, std::uint32_t lines);

    std::uint32_t current_ = 0;
    Rect result_;
    Rect source_;
    std::uint32_t resultBytesPerLine_ = 0;
    std::uint32_t sourceBytesPerLine_ = 0;
    std::uint16_t depth_ = 0;
    std::uint16_t angle_ = 0;
    std::uint64_t mostHeld_ = kMostHeld;
    // Result lines heldFirst_ to heldFirst_ + heldLines_ - 1 of a quarter
    // turn read in parts, in room for bandLines_.
    void* held_ = nullptr;
    std::uint32_t heldFirst_ = 0;
    std::uint32_t heldLines_ = 0;
    std::uint32_t bandLines_ = 0;
    bool heldRefused_ = false;
};

// Puts a filter over a chain, which it takes over. A filter that cannot be
// made leaves the chain to the caller (code 1); one that holds an error is
// destroyed with the chain, which becomes null.
template <class Filter, class... Args>
Error stackFilter(RasFilt*& chain, Args... args)
{
    auto* filter = new Filter(chain, args...);
    if (!filter)
        return makeError(kErrNoMemory, "rasfilt", __LINE__);
    chain = filter;
    if (Error e = filter->pendingError()) {
        delete chain;
        chain = nullptr;
        return withSite(e, "rasfilt", __LINE__);
    }
    return 0;
}

// The largest request one read of the plane filters serves, in bytes.
constexpr std::size_t kPlaneReadLimit = 0x10000;

} // namespace vexa
