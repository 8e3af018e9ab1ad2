// imaging/codecs/codecs.h — the decoders and encoders the compression
// descriptors make.
#pragma once

#include "imaging/api/filesrc.h"
#include "imaging/codecs/codedsrc.h"

#include <memory>

namespace vexa {

// Uncompressed rows as lines in the caller's layout; owns the coded source
// in every outcome.
class Ncmp2Ras : public RasFilt {
public:
    Ncmp2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, double xScale, double yScale,
             std::uint16_t alignment, const ColInfo* target);
    ~Ncmp2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return negative_; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override;

private:
    RasFilt* last_ = nullptr;
    std::uint32_t negative_ = 0;
};

// PackBits: coded bytes to rows padded to an alignment, and raster lines to
// coded bytes, optionally each row behind a printer raster-transfer header.
class PackDec : public ByteSrc, public RasterObject {
public:
    using RasterObject::operator new;
    using RasterObject::operator delete;
    PackDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment);
    ~PackDec() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    // Every byte from here on comes out inverted, runs and padding alike.
    bool invertFromHere() override;
    // A copy in the same state over another clone of the coded source.
    PackDec(const PackDec& other, CodedSrc* coded);

private:
    static constexpr std::uint32_t kAhead = 4096;

    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error rewind();
    void nextState();
    // Up to want coded bytes (a run holds at most 128) into out, or dropped
    // when out is null, through a read-ahead window: a header byte is no
    // call of the coded source. The window is the coded source's own bytes
    // where it can show them, else a buffer of ours they are read into.
    Error take(std::uint8_t* out, std::uint32_t want, std::uint32_t& got);
    // Whole runs from a header on, straight from the read-ahead buffer into
    // out, while they are buffered whole and fit room; returns the bytes made.
    std::uint32_t buffered(std::uint8_t* out, std::uint32_t room);

    CodedSrc* coded_;
    std::unique_ptr<std::uint8_t[]> ahead_;
    const std::uint8_t* window_ = nullptr;   // ahead_ or the coded source's bytes; at most kAhead of them
    std::uint32_t aheadLength_ = 0, aheadIndex_ = 0;
    std::uint32_t rows_ = 0;
    std::uint32_t codedBytesPerRow_ = 0;
    std::uint32_t outBytesPerLine_ = 1;
    std::int32_t position_ = 0;
    std::uint8_t state_ = 0;
    std::uint32_t remaining_ = 0;
    std::uint8_t repeat_ = 0;
    std::uint8_t flip_ = 0;   // 0xFF when the bytes come out inverted
};

// An encoder that codes its raster a line at a time into a buffer and hands
// the coded bytes out from there: what the PackBits and the run-length
// encoders share. Seeks work on coded bytes; backwards beyond the buffered
// line they code again from the start.
class LineEncoder : public CodedSrc {
public:
    ~LineEncoder() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused (code 14)

protected:
    LineEncoder(RasFilt* raster, const EncDesc& target);
    // Asks the raster for its shape, seeks it to its first line and makes
    // the line buffer and a coded buffer of the given size; false (with the
    // pending error set) when that fails.
    bool start(std::uint32_t (*codedCapacity)(std::uint32_t bytesPerLine));
    // Codes the next piece into coded_ (codedLength_ 0 when there is none).
    virtual Error codeNext() = 0;
    virtual void restart() {}

    RasFilt* raster_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint16_t bits_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint8_t* raw_ = nullptr;
    std::uint8_t* coded_ = nullptr;
    std::uint32_t codedLength_ = 0;

private:
    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error rewind();

    std::uint32_t readIndex_ = 0;
    std::int32_t position_ = 0;
};

class PackEnc : public LineEncoder {
public:
    PackEnc(RasFilt* raster, const EncDesc& target, std::uint32_t rowHeader);

    // Codes one row of bytes into out (room for n + (n + 127) / 128 bytes,
    // and 8 more with the header); returns the coded length.
    static std::uint32_t codeRow(const std::uint8_t* row, std::uint32_t n, std::uint8_t* out, bool header);

private:
    Error codeNext() override;

    std::uint32_t dataBytesPerRow_ = 0;
    std::uint32_t rowHeader_ = 0;
};

// The bitmap run-length codec (runs, end-of-line, end-of-bitmap, delta and
// absolute escapes) for 4-, 8- and 24-bit lines in stored order.
class RLEDec : public ByteSrc, public RasterObject {
public:
    using RasterObject::operator new;
    using RasterObject::operator delete;
    RLEDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment);
    ~RLEDec() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    // A copy in the same state over another clone of the coded source.
    RLEDec(const RLEDec& other, CodedSrc* coded);

private:
    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error decodeLine();
    Error byte(std::uint8_t& value, bool& ended);
    Error bytes(std::uint8_t* to, std::uint32_t count, bool& ended);
    void putPixel(std::uint32_t x, const std::uint8_t* value);
    Error rewind();

    CodedSrc* coded_;
    std::uint32_t height_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t bits_ = 0;
    std::uint32_t dataBytesPerLine_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::int32_t total_ = 0;
    std::int32_t position_ = 0;
    std::uint8_t* line_ = nullptr;
    std::uint32_t lineValid_ = 0;
    std::uint32_t lineIndex_ = 0;
    std::uint32_t linesDecoded_ = 0;
    std::uint64_t pendingZeros_ = 0;
    bool endOfLine_ = true;   // the previous line ended with an end-of-line escape
    bool ended_ = false;      // the coded data ran out
    std::uint8_t* input_ = nullptr;
    std::uint32_t inputFill_ = 0;
    std::uint32_t inputIndex_ = 0;
};

class RLEEnc : public LineEncoder {
public:
    RLEEnc(RasFilt* raster, const EncDesc& target);

    // The coded form of one line of width pixels, its end-of-line escape
    // included; out has room for codedCapacity(bytes per line) bytes.
    static std::uint32_t codeLine(const std::uint8_t* line, std::uint32_t width, std::uint16_t bits, std::uint8_t* out);
    static std::uint32_t codedCapacity(std::uint32_t bytesPerLine);

private:
    Error codeNext() override;
    void restart() override { end_ = false; }

    bool end_ = false;   // the end of the bitmap was coded
};

// PCX: run-length coded scan lines of one to four colour planes, merged
// into packed pixels.
class PCX2Ras : public RasFilt {
public:
    PCX2Ras(CodedSrc* coded, const std::uint32_t* size, std::uint32_t bytesPerPlaneLine, const EncDesc& encoding);
    ~PCX2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return negative_; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    Error decodeLine(std::uint8_t* target, bool& complete);
    Error skip(std::uint32_t lines);
    Error rewind();

    CodedSrc* coded_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint16_t bits_ = 0;
    Rect extent_;
    ColInfo* colour_ = nullptr;
    std::uint32_t negative_ = 0;
    std::uint8_t* input_ = nullptr;
    std::uint32_t inputIndex_ = 0;
    std::uint32_t inputLeft_ = 0;
    std::uint8_t* line_ = nullptr;
    std::uint32_t bytesPerPlaneLine_ = 0;
    std::uint32_t codedLineLength_ = 0;
    std::uint16_t planes_ = 0;
    std::uint32_t delivered_ = 0;
    bool moreInput_ = true;
    std::uint32_t repeatCount_ = 0;
    std::uint8_t repeatValue_ = 0;
};

// GIF's LZW image data (in sub-blocks) to rows of 1, 4 or 8 bits padded to an
// alignment, and the filter that puts an interlaced image's rows in order.
struct GifLzw;

class GifDec : public ByteSrc, public RasterObject {
public:
    using RasterObject::operator new;
    using RasterObject::operator delete;
    GifDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment);
    ~GifDec() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;

    std::uint32_t outBytesPerLine() const { return outBytesPerLine_; }
    // A copy in the same state over another clone of the coded source.
    GifDec(const GifDec& other, CodedSrc* coded);

private:
    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error code(std::uint32_t& value);
    Error rewind();
    void nextState();
    bool putPixel(std::uint8_t* buffer, std::int32_t count, std::int32_t& done, std::uint8_t pixel);

    CodedSrc* coded_;
    std::uint32_t rows_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t dataBytesPerRow_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::int32_t position_ = 0;
    std::uint32_t padding_ = 0;
    std::int32_t start_ = 0;
    std::uint8_t state_ = 0;
    GifLzw* lzw_ = nullptr;
};

class Itl2Ras : public RasFilt {
public:
    Itl2Ras(GifDec* decoder, const std::uint32_t* size, const EncDesc& encoding);
    ~Itl2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return negative_; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return colour_; }

    // The rows of each of the four passes among the first rows of an image.
    static void passSizes(std::uint32_t rows, std::uint32_t sizes[4]);

private:
    GifDec* decoder_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint16_t bits_ = 0;
    Rect extent_;
    ColInfo* colour_ = nullptr;
    std::uint32_t negative_ = 0;
    std::uint32_t row_ = 0;
    VMSrc* passes_[4] = {};
};

// What the descriptors call to make the codecs of this unit family.
Error makeByteCodecDecoder(Compression compression, std::uint32_t value, CodedSrc* coded, const std::uint32_t* size,
                           std::uint16_t alignment, RasFilt*& decoder);

} // namespace vexa
