// imaging/codecs/codedsrc.h — coded byte sources, the decoding pipe that
// opens an encoded image as raster lines, and the uncompressed encoder.
#pragma once

#include "imaging/codecs/cd.h"

namespace vexa {

// A byte source that carries the encoding of its bytes: every coded input of
// a decoder and every encoder's output is one. Complete from the start.
class CodedSrc : public ByteSrc, public RasterObject {
public:
    using RasterObject::operator new;
    using RasterObject::operator delete;

    // Carries a clone of the description (out of memory: code 1 pending).
    explicit CodedSrc(const EncDesc& encoding);
    // Carries a clone of what the upstream carries.
    explicit CodedSrc(const CodedSrc* upstream);
    ~CodedSrc() override;

    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }
    // Null only when the clone failed (then the pending error says so).
    const EncDesc* encoding() const { return encoding_; }

private:
    void adopt(const EncDesc* encoding);
    EncDesc* encoding_ = nullptr;
};

// The bytes of another source unchanged, with the encoding they have.
class EncSrcFwd : public CodedSrc {
public:
    // Takes over inner in every outcome (null: code 1 pending); carries a
    // clone of the encoding.
    EncSrcFwd(ByteSrc* inner, const EncDesc& encoding);
    ~EncSrcFwd() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // Over a clone of the inner source; null when either cannot be had.
    ByteSrc* clone() override;

private:
    ByteSrc* inner_;
};

// The bytes of its upstream with the bit order of every byte reversed.
class BitOrder : public CodedSrc {
public:
    explicit BitOrder(CodedSrc* upstream);
    ~BitOrder() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;

private:
    CodedSrc* upstream_;
};

// The encoder of uncompressed images: the lines of a raster source as bytes.
class Ras2Comp : public CodedSrc {
public:
    Ras2Comp(RasFilt* raster, const EncDesc& target);
    ~Ras2Comp() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // From the start or relative; from the end is refused.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused (code 14)

private:
    Error fillLine(bool& got);
    std::int32_t position() const;

    RasFilt* raster_;
    std::uint8_t* line_ = nullptr;
    std::uint32_t partial_ = 0;   // bytes of the buffered line already delivered; 0 when none
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t linesRead_ = 0;
};

// Opens an encoded image: its concrete classes belong to the image objects,
// which give the encoded bytes as a fresh coded source.
class EncPipe : public RasterObject {
public:
    explicit EncPipe(const EncDesc* encoding) : encoding_(encoding) {}
    virtual ~EncPipe() = default;

    // A new coded source over the image's encoded bytes, at their start;
    // null when out of memory.
    virtual CodedSrc* openCodedSrc() = 0;

    // The image as top-down, left-to-right lines in the colours of their
    // description, padded to alignment.
    static Error openRasterPipe(EncPipe& pipe, RasFilt*& filter, double* xScale, double* yScale,
                                const ColInfo* target, std::uint32_t decodeOption, const std::uint32_t* size,
                                std::uint16_t alignment);
    // The image as run-end lines in stored order; no decoder (and success)
    // when its lines are stored bottom-up or mirrored.
    static Error openRunPipe(EncPipe& pipe, RasFilt*& decoder, double* xScale, double* yScale, const ColInfo* target,
                             std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment);

    const EncDesc* encoding() const { return encoding_; }
    Error pendingError() const { return pending_; }

protected:
    Error pending_ = 0;

private:
    Error openSource(CodedSrc*& source);
    const EncDesc* encoding_;
};

} // namespace vexa
