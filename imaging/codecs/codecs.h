// imaging/codecs/codecs.h — the decoders and encoders the compression
// descriptors make.
#pragma once

#include "imaging/codecs/codedsrc.h"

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

private:
    PackDec(const PackDec& other, CodedSrc* coded);
    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error rewind();
    void nextState();

    CodedSrc* coded_;
    std::uint32_t rows_ = 0;
    std::uint32_t codedBytesPerRow_ = 0;
    std::uint32_t outBytesPerLine_ = 1;
    std::int32_t position_ = 0;
    std::uint8_t state_ = 0;
    std::uint32_t remaining_ = 0;
    std::uint8_t repeat_ = 0;
};

class PackEnc : public CodedSrc {
public:
    PackEnc(RasFilt* raster, const EncDesc& target, std::uint32_t rowHeader);
    ~PackEnc() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused (code 14)

    // Codes one row of bytes into out (room for n + (n + 127) / 128 bytes,
    // and 8 more with the header); returns the coded length.
    static std::uint32_t codeRow(const std::uint8_t* row, std::uint32_t n, std::uint8_t* out, bool header);

private:
    Error run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done);
    Error rewind();

    RasFilt* raster_;
    std::uint32_t rows_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t dataBytesPerRow_ = 0;
    std::uint32_t codedLength_ = 0;
    std::uint32_t readIndex_ = 0;
    std::int32_t position_ = 0;
    std::uint8_t* raw_ = nullptr;
    std::uint8_t* coded_ = nullptr;
    std::uint32_t rowHeader_ = 0;
};

// What the descriptors call to make the codecs of this unit family.
Error makeByteCodecDecoder(Compression compression, std::uint32_t value, CodedSrc* coded, const std::uint32_t* size,
                           std::uint16_t alignment, RasFilt*& decoder);

} // namespace vexa
