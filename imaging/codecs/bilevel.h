// imaging/codecs/bilevel.h — the bilevel codecs: the one line decoder of the
// fax codings and ABIC with its raster and run-end faces, the encoder of the
// fax codings, and the grey-scale ABIC decoder.
//
// Colour sense: the codings' white is delivered as pixel value 0 and their
// black as 1 unless the encoding's negative option is set; pixel value 0 is
// black in the bilevel colour space, so the decoders themselves decide which
// coded colour shows black and answer isNegative() with 0.
#pragma once

#include "imaging/codecs/bikernel.h"
#include "imaging/codecs/codedsrc.h"

namespace vexa {

constexpr std::uint16_t kErrBilevelWidth = 0x520;    // a width the bilevel decoder cannot take
constexpr std::uint16_t kErrBilevelData = 0x521;     // damaged bilevel coded data (warning or error)
constexpr std::uint16_t kErrEncoderSetup = 0x525;    // the encoder's line records do not fit the width
constexpr std::uint16_t kErrEncoderStatus = 0x526;   // the encoding kernel stopped unexpectedly
constexpr std::uint16_t kErrBadRunData = 0x550;

// Run-end line records: 16-bit little-endian words, length (bytes, header
// included, a multiple of 4), three reserved zeros, then pairs of columns
// (start, end) of the second colour; every record closes with (w, w).
namespace RunRecord {
constexpr std::uint32_t kHeaderBytes = 8;
inline std::uint16_t word(const std::uint8_t* record, std::uint32_t i)
{
    return static_cast<std::uint16_t>(record[2 * i] | (record[2 * i + 1] << 8));
}
} // namespace RunRecord

// The line decoder of the bilevel codings, a byte source of raster lines or
// of run-end records. Owns the coded source in every outcome.
class MMRDec : public ByteSrc, public RasterObject {
public:
    using RasterObject::operator new;
    using RasterObject::operator delete;

    static constexpr std::int32_t kPortion = 0x8000;

    MMRDec(ByteSrc* coded, std::uint32_t width, std::uint32_t height, const double* yScale, std::uint16_t alignment,
           std::uint32_t negate, std::int32_t algorithm, bool runs, bool reduce);
    ~MMRDec() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // In raster bytes (lines × bytes per line): from the start or an offset
    // 0 from the current position.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused (code 14)

    std::uint32_t bytesPerLine() const { return bytesPerLine_; }
    const Rect& extent() const { return extent_; }
    double appliedScale() const { return scale_; }
    bool widened() const { return widened_; }

private:
    Error restart();
    Error fill();
    bool probeWidth();

    ByteSrc* coded_;
    std::int32_t algorithm_;
    bool runs_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t reduction_ = 1;
    double scale_ = 1.0;
    Rect extent_;
    std::uint32_t negate_;
    bool widened_ = false;
    BiKernel* kernel_ = nullptr;
    std::uint8_t* input_ = nullptr;
    std::uint16_t status_ = kBiStarted;
    bool needInput_ = true;
    std::int32_t position_ = 0;   // raster bytes delivered (whole lines × bytes per line for runs)
    std::int32_t runBytes_ = 0;   // record bytes delivered
};

// What both faces of the bilevel decoder answer from it: one bit a pixel,
// its line length, extent and vertical scale (horizontal 1.0), colour space 0.
template <class Face>
class MmrFace : public Face {
public:
    ~MmrFace() override { delete decoder_; }

    Error getBitsPerPixel(std::uint16_t& depth) override
    {
        depth = 1;
        return this->pending_;
    }
    Error getBytesPerLine(std::uint32_t& bytes) override
    {
        bytes = decoder_ ? decoder_->bytesPerLine() : 0;
        return this->pending_;
    }
    Error getExtent(Rect& extent) override
    {
        extent = decoder_ ? decoder_->extent() : Rect{};
        return this->pending_;
    }
    Error getScale(double& x, double& y) override
    {
        x = 1.0;
        y = decoder_ ? decoder_->appliedScale() : 1.0;
        return this->pending_;
    }
    const ColInfo* getColInfo() override { return &colour_; }

    MMRDec* decoder() const { return decoder_; }

protected:
    // Checks the encoding (an unsuitable one is code 0x600, kept, with the
    // decoder still made for the caller to give up) and makes the decoder,
    // which takes the coded source over.
    void makeDecoder(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height,
                     const double* yScale, std::uint16_t alignment, bool runs, bool reduce);

    MMRDec* decoder_ = nullptr;
    ColInfo colour_{kColourBilevel};
};

// A stream of run-end records, one per line. It travels through the
// descriptors' decoder slot; its lines are read with read(), not
// readLines(), which it refuses.
class RunSrc : public RasFilt {
public:
    virtual Error read(void* buffer, std::int32_t count, std::int32_t& delivered) = 0;
    // In raster bytes, as the decoder counts them.
    virtual Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) = 0;

    std::uint32_t isNegative() override { return 0; }
    Error readLines(void*, std::uint32_t, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
};

// The raster face of the bilevel decoder: lines of colour space 0. One class
// for every bilevel compression, told apart by the algorithm code.
class Mmr2Ras : public MmrFace<RasFilt> {
public:
    Mmr2Ras(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height, const double* yScale,
            std::uint16_t alignment);

    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
};

// The run-end face: the decoder's records as they come.
class Mmr2Run : public MmrFace<RunSrc> {
public:
    Mmr2Run(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height, const double* yScale,
            std::uint16_t alignment, bool reduce);

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
};

// Whether an encoding is one bilevel component of colour space 0 without
// Gray code, as every bilevel decoder wants.
bool isBilevelEncoding(const EncDesc* encoding);

// Raster lines of a bilevel image to fax-coded bytes. The algorithm: 0 the
// toolkit's MMR (tagged end-of-line codes before the first two lines), 1
// T.4 one-dimensional, 2 T.4 two-dimensional (K = 2), 3 the same with K = 4,
// 4 T.6, 6 TIFF type 2. Raster 0 bits are coded white and 1 bits black, the
// other way round when the description is negative, so that the stream
// decodes to the raster under the description it carries.
class MMREnc : public CodedSrc {
public:
    MMREnc(RasFilt* raster, const EncDesc& target, std::int32_t algorithm, std::uint32_t alignEol = 0);
    ~MMREnc() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only back to the start, or reporting the bytes delivered.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused (code 14)

private:
    struct Coder;
    Error restart();
    Error nextLine(bool& got);

    RasFilt* raster_;
    std::int32_t algorithm_;
    std::uint32_t alignEol_;
    Coder* coder_ = nullptr;
    std::uint8_t* band_ = nullptr;
    std::uint32_t bandLines_ = 0;
    std::uint32_t bandHeld_ = 0;
    std::uint32_t bandNext_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    Rect extent_;
    std::int32_t delivered_ = 0;
    bool inputEnded_ = false;
    bool finished_ = false;
};

// Four-bit grey images whose bit planes (most significant first) follow one
// another as one ABIC image of four times the height.
class GBIC2Ras : public RasFilt {
public:
    GBIC2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment);
    ~GBIC2Ras() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return &colour_; }

private:
    // The plane decoder, the planes merged into pixels, the Gray code
    // undone where the stream has it, and the lines padded to the
    // alignment asked for.
    RasFilt* chain_ = nullptr;
    ColInfo colour_{kColourGrey16};
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t bytesPerLine_ = 0;
};

} // namespace vexa
