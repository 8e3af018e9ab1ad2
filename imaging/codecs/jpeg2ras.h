// imaging/codecs/jpeg2ras.h — JPEG images decoded by the codec library as
// raster lines, reduced to n/8 of their size inside the library where the
// wanted scales allow.
#pragma once

#include "imaging/codecs/codedsrc.h"

#include <cstdint>

struct Buf_Desc;
struct JpegComponentRecord;

namespace vexa {

constexpr std::uint16_t kErrJpegLibrary = 0x560;     // a code of the library, or more than 3 components
constexpr std::uint16_t kErrJpegLineTooLong = 0x561; // not even one reduced MCU row fits a buffer

// Owns the library instance, its buffers and the line bookkeeping. Lines are
// grey (8 bits), 24-bit R, G, B or Y, Cr, Cb, or 16-colour palette indexes.
class JpegDec : public RasFilt {
public:
    // Takes over the coded source.
    JpegDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, const double* xScale, const double* yScale,
            std::uint16_t alignment, const ColInfo* target, std::uint32_t decodeOption);
    ~JpegDec() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override { return pixels_ ? rgbColour_ : colour_; }

    // Before any line is read: asks the library for R, G, B pixels in place
    // of the Y, Cr, Cb lines, made in the pass that delivers them with the
    // toolkit's own conversion (the pixels kernel::YCrCbToRgbKernel gives).
    // True when the library gives them; the lines are R, G, B (8) from then
    // on. False, nothing changed, for lines of other kinds, planar lines or
    // frames the library does not deliver as pixels.
    bool deliverRgb();

    // Lines one decoding step fills (a whole number of reduced MCU rows).
    std::uint32_t linesPerStep() const { return linesPerStep_; }
    bool planar() const { return planar_; }

private:
    Error open();
    // The output buffers for planar or interleaved lines, made anew.
    Error layOut(bool planar);
    Error configure();
    Error restart();
    Error decodeMore();
    Error libraryError(std::uint32_t code) const;

    CodedSrc* coded_;
    const EncDesc* encoding_ = nullptr;
    std::uint32_t handle_ = 0;
    std::uint32_t width_, height_;
    ColInfo* colour_ = nullptr;
    ColInfo* rgbColour_ = nullptr;   // the lines' colour once they are pixels
    bool pixels_ = false;            // the library delivers R, G, B pixels
    std::uint32_t outputSpace_ = 0;
    std::uint32_t codedSpace_ = 0;
    std::uint8_t* input_ = nullptr;
    std::uint32_t inputLength_ = 0;
    // Two buffers a component in planar mode (the library fills one while
    // the lines of the other are read), one shared otherwise.
    std::uint8_t* planes_[3][2] = {};
    Buf_Desc* pelDescs_ = nullptr;   // [component * 2 + buffer]
    std::uint8_t active_[3] = {};    // the buffer each component is filling
    const std::uint8_t* heldData_[3] = {};
    Buf_Desc* answer_ = nullptr;     // the buffer the library's last request is still owed
    JpegComponentRecord* records_ = nullptr;
    std::uint16_t components_ = 0;
    Rect extent_;
    std::uint32_t current_ = 0;
    std::uint32_t undecoded_ = 0, held_ = 0, firstHeld_ = 0;
    std::uint32_t pixelBytes_ = 0, padBytes_ = 0;   // of one line in the output buffer
    std::uint16_t n_ = 8;
    double xAchieved_ = 1.0, yAchieved_ = 1.0;
    bool planar_ = false;
    std::uint32_t linesPerStep_ = 0;
    std::uint32_t bufferBytes_ = 0;
    std::uint32_t decodeOption_;
    std::uint16_t codedDepth_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint16_t depth_ = 0;
    std::uint32_t feed_ = 1;   // 0 wants coded bytes, 1 has them, 2 ended
};

// What the JPEG descriptor makes as its raster decoder: the coded data's
// description checked (no Gray code, no negative storage), then a JpegDec.
class Jpeg2Ras : public RasFiltForward {
public:
    Jpeg2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, const double* xScale, const double* yScale,
             std::uint16_t alignment, const ColInfo* target, std::uint32_t decodeOption);
    std::uint32_t isNegative() override { return negative_; }
    JpegDec* decoder() const { return static_cast<JpegDec*>(upstream_); }

private:
    std::uint32_t negative_ = 0;
};

} // namespace vexa
