// imaging/codecs/cd.h — compression descriptors and encoding descriptions.
//
// A compression descriptor (`CD`) names how an image's bytes are compressed
// and makes what reads or writes that compression: a raster decoder, for the
// bilevel compressions a run decoder, and an encoder. An encoding
// description (`EncDesc`) says how the pixels are stored: its compression,
// its colours, its components and the options the decoders and encoders
// honour. Every image, every coded source and every encoder carries one.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class CodedSrc;
class EncDesc;

constexpr std::uint16_t kErrBadEncoding = 0x600;       // a layout a decoder does not take
constexpr std::uint16_t kErrInvalidEncoding = 0x601;   // an inconsistent description

// The descriptors a compression can have.
enum class Compression : std::uint8_t {
    Default,
    GrayAbic,
    Jpeg,
    OrvMmr,
    G4Mmr,
    G3Mh,
    G3Mr,
    Tiff2,
    Abic,
    None,
    PackBits,
    Pcx,
    BmpRle,
    Gif,
};

class CD : public RasterObject {
public:
    virtual ~CD() = default;

    virtual const char* getName() const = 0;
    // Which descriptor this is, and its one value (see makeCD).
    virtual Compression kind() const = 0;
    virtual std::uint32_t value() const { return 0; }
    // A descriptor of the same class and values; null when out of memory.
    virtual CD* clone() const = 0;
    virtual bool operator==(const CD& other) const = 0;
    bool operator!=(const CD& other) const { return !(*this == other); }
    virtual bool supportsRunDecode() const { return false; }
    // Moves wanted decoding scales to ones the decoder makes directly; the
    // tolerances are fractions of the wanted scale. Always succeeds.
    virtual Error computeDecodeScale(double* xScale, double* yScale, const std::uint32_t* size,
                                     const double* upperTolerance, const double* lowerTolerance) const = 0;
    // The coded source passes to the descriptor in every outcome. size is the
    // stored width and height. A decoder that holds an error is still handed
    // out for the caller to destroy.
    virtual Error createRasterDecoder(CodedSrc* coded, double* xScale, double* yScale, const ColInfo* target,
                                      std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment,
                                      RasFilt*& decoder) const = 0;
    virtual Error createRunDecoder(CodedSrc* coded, double* xScale, double* yScale, const ColInfo* target,
                                   std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment,
                                   RasFilt*& decoder) const = 0;
    // The encoder owns the raster source from here on; it reports target.
    virtual Error createEncoder(RasFilt* raster, const EncDesc& target, CodedSrc*& encoder) const = 0;
};

// The descriptor of a compression with its one value: the frame type of
// "ORVJPEG", the end-of-line alignment of "G3MH" and "G3MR", the row header
// of "PACKBITS", the bytes per plane line of "PCX", the interlacing of "GIF".
// Null when out of memory.
CD* makeCD(Compression compression, std::uint32_t value = 0);

// JPEG frame types (the start-of-frame marker of the coding process).
enum : std::uint8_t {
    kJpegBaseline = 0xC0,
    kJpegExtended = 0xC1,
    kJpegProgressive = 0xC2,
    kJpegLossless = 0xC3,
    kJpegArithmeticExtended = 0xC9,
    kJpegArithmeticProgressive = 0xCA,
};

// The interface's name of the compression a descriptor reports ("SIMCOMP_…"),
// null for "DEFAULT".
const char* reportedCompressionName(const CD& descriptor);

class EncDesc : public RasterObject {
public:
    // Takes over compression and colour; invalid options leave code 0x601
    // pending.
    EncDesc(CD* compression, ColInfo* colour, std::uint32_t lineOrder, std::uint32_t grayCode, std::uint32_t bitOrder,
            std::uint32_t subsampled, std::uint32_t negative, std::uint8_t alignment, std::uint8_t count,
            const std::uint8_t depths[4], std::uint32_t reservedValue = 0, std::uint16_t reservedShort = 0);
    EncDesc(const EncDesc& other);
    ~EncDesc();
    // Keeps its own pending error, mirrored-lines flag and reserved values.
    EncDesc& operator=(const EncDesc& other);
    bool operator==(const EncDesc& other) const;
    bool operator!=(const EncDesc& other) const { return !(*this == other); }

    // A valid copy, or the error (code 1, or 0x601 for an invalid copy).
    Error clone(EncDesc*& copy) const;
    bool isValid() const;

    Error pendingError() const { return pending_; }
    const CD* compression() const { return compression_; }
    const ColInfo* colour() const { return colour_; }
    std::uint32_t colourSpace() const { return colour_ ? colour_->colourSpace() : kColourCustom; }
    std::uint32_t lineOrder() const { return lineOrder_; }
    std::uint32_t grayCode() const { return grayCode_; }
    std::uint32_t bitOrder() const { return bitOrder_; }
    std::uint32_t subsampled() const { return subsampled_; }
    std::uint32_t negative() const { return negative_; }
    std::uint8_t lineAlignment() const { return alignment_; }
    std::uint8_t componentCount() const { return count_; }
    std::uint8_t depth(std::uint32_t index) const { return index < 4 ? depths_[index] : 0; }
    std::uint32_t bitsPerPixel() const { return std::uint32_t{depths_[0]} + depths_[1] + depths_[2] + depths_[3]; }
    std::uint32_t mirrored() const { return mirrored_; }
    std::uint32_t reservedValue() const { return reservedValue_; }
    std::uint16_t reservedShort() const { return reservedShort_; }

    // The depth of component n, counted from 1.
    Error getComponentBits(std::uint32_t n, std::uint8_t& depth) const;
    Error setCompression(const CD& compression);
    // A null colour keeps the current one; an invalid result restores every
    // value (the colour given stays the caller's) and is code 0x601.
    Error setColour(ColInfo* colour, std::uint32_t subsampled, std::uint8_t count, const std::uint8_t depths[4]);
    Error setLineOrder(std::uint32_t lineOrder);
    // Alignments above 255 bytes cannot be stored: a bad argument.
    Error setLineAlignment(std::uint16_t alignment);
    void setMirrored(std::uint32_t mirrored) { mirrored_ = mirrored; }

private:
    friend struct EncUtl;
    void validate();

    Error pending_ = 0;
    CD* compression_ = nullptr;
    ColInfo* colour_ = nullptr;
    std::uint32_t lineOrder_ = 1;
    std::uint32_t grayCode_ = 0;
    std::uint32_t bitOrder_ = 1;
    std::uint8_t count_ = 0;
    std::uint8_t depths_[4] = {};
    std::uint32_t subsampled_ = 0;
    std::uint32_t negative_ = 0;
    std::uint32_t reservedValue_ = 0;
    std::uint16_t reservedShort_ = 0;
    std::uint8_t alignment_ = 1;
    std::uint32_t mirrored_ = 0;
};

struct EncUtl {
    // Turns a wanted encoding into one the toolkit's encoders write; the
    // description is replaced in place when anything changes.
    static Error deriveEncoding(EncDesc*& description);
};

} // namespace vexa
