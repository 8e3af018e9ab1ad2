// imaging/codecs/ras2jpeg.h — raster lines encoded as JPEG by the codec
// library: 8-bit grey lines, or 16-bit lines of Y0, Y1, Cb, Cr groups.
#pragma once

#include "imaging/codecs/codedsrc.h"

#include <cstddef>
#include <cstdint>

struct Buf_Desc;
struct JpegComponentRecord;

namespace vexa {

constexpr std::uint16_t kErrJpegInputTooWide = 0x565;   // not even 8 lines fit one input buffer

// The most a colour image's lines may take to be read once and kept: 64 MiB
// holds a 5,600 × 5,600 picture, and the codec keeps the image's
// coefficients, twice that, anyway.
constexpr std::uint64_t kJpegWholeImageBytes = std::uint64_t{64} << 20;

// count pixels of groups Y0, Y1, Cb, Cr split into the three planes: both
// luminance samples of a group to y, its Cb to cb and its Cr to cr.
void SplitYYCbCr(std::size_t count, std::uint8_t* cr, std::uint8_t* cb, std::uint8_t* y, const std::uint8_t* source);

class Ras2Jpeg : public CodedSrc {
public:
    // Takes over the upstream; the frame type of the target's descriptor
    // chooses the process. A colour image of at most wholeImageBytes is
    // read from the upstream once.
    Ras2Jpeg(RasFilt* upstream, const EncDesc& target, std::uint64_t wholeImageBytes = kJpegWholeImageBytes);
    ~Ras2Jpeg() override;

    // The coded bytes in order. An upstream that ends before its extent
    // ends the stream where its lines ended, and the read that meets that
    // end reports code 6.
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only back to the start (offset 0 from the start), which rewinds
    // nothing once bytes were read; position 0 always.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;   // refused

    std::uint32_t linesPerBuffer() const { return linesPerBuffer_; }
    bool split() const { return split_; }
    // Colour lines are kept whole once read when the image fits the limit.
    bool keepsWholeImage() const { return whole_ != nullptr; }

private:
    Error encodeMore();
    Error fill(std::uint32_t first);
    Error readWhole();
    Error readKept(std::uint32_t want, std::uint8_t* y, std::uint32_t& got);
    void splitLines(const std::uint8_t* lines, std::uint32_t count, std::uint8_t* y, std::uint8_t* cb,
                    std::uint8_t* cr) const;
    Error libraryError(std::uint32_t code) const;

    RasFilt* upstream_;
    Rect extent_;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t handle_ = 0;
    std::uint8_t* input_[3] = {};
    Buf_Desc* descs_ = nullptr;   // one a component
    std::uint8_t* output_ = nullptr;
    std::uint32_t outputLength_ = 0;
    std::uint32_t consumed_ = 0;   // of the coded bytes in the output buffer
    bool giveOutput_ = true;
    JpegComponentRecord* records_ = nullptr;
    std::uint16_t components_ = 1;
    std::uint32_t linesPerBuffer_ = 0;
    bool split_ = false;
    bool planes_ = false;   // the components' lines go as planes (split, or kept whole)
    std::uint16_t depth_ = 0;
    std::uint32_t feed_ = 0;   // 0 encoding, 2 finished
    bool shortUpstream_ = false;
    // The codec takes each component's lines whole before the next
    // component's. A colour image that fits the limit is read from
    // the upstream once, kept as three planes, and every component is
    // handed all its lines from there; a larger one is handed to each component in batches from its
    // own next line, read again from the upstream where another has moved on.
    std::uint8_t* whole_ = nullptr;
    std::uint8_t* plane_[3] = {};   // where each component's lines start in whole_
    std::uint32_t wholeLines_ = 0;
    // The luminance of lines read while the codec asks for luminance goes
    // out from here, never into the kept image.
    std::uint8_t* luminance_ = nullptr;
    std::uint32_t luminanceLines_ = 0;
    bool wholeRead_ = false;
    std::uint32_t given_[3] = {};
    std::uint32_t batchStart_ = 0, batchLines_ = 0;
    bool haveBatch_ = false;
    std::uint8_t* staging_ = nullptr;
    std::uint32_t stagingLines_ = 0;
    std::uint32_t linesRead_ = 0;
};

} // namespace vexa
