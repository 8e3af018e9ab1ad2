// imaging/raster/colfilt.h — line filters between the RGB byte orders,
// grey, YCrCb and YCbCr and their chroma-paired forms, each a frame around
// one line kernel of colkern.h.
//
// In-place filters deliver lines of the upstream's size and convert the
// caller's buffer after reading into it; buffered filters, whose lines
// differ in size, read into a line buffer of their own (as many lines as
// fit into 65,524 bytes) and convert from there.
#pragma once

#include "imaging/raster/rasfilt.h"

#include <cstddef>
#include <cstdint>

namespace vexa {

using LineKernel = void (*)(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);

class InPlaceColour : public RasFiltForward {
public:
    ~InPlaceColour() override = default;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

protected:
    // outputSpace: the colour space delivered; its constructor checks what
    // the kernel needs of the upstream's lines (24 bits, whole pixels).
    InPlaceColour(RasFilt* upstream, LineKernel kernel, std::uint32_t outputSpace);
    // The upstream delivers the lines converted already: they pass as they are.
    void passLinesOn() { kernel_ = nullptr; }

private:
    LineKernel kernel_;
    Rect extent_;
    std::uint32_t bytesPerLine_ = 0;
    ColInfo colour_;
};

class BufferedColour : public RasFiltForward {
public:
    ~BufferedColour() override;
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

protected:
    // inputDepth: what the upstream must deliver; outputBytesPerLine from
    // the width.
    BufferedColour(RasFilt* upstream, std::uint16_t inputDepth, std::uint16_t outputDepth, std::uint32_t outputSpace,
                   std::uint32_t (*outputBytesPerLine)(std::uint32_t width));
    virtual void convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const = 0;

private:
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    Rect extent_;
    std::uint8_t* lines_ = nullptr;
    std::uint32_t linesPerBuffer_ = 0;
    std::uint16_t outputDepth_;
    ColInfo colour_;
};

// R, G, B (8) into Y, Cb, Cr (10).
class RGB2YBR : public InPlaceColour {
public:
    explicit RGB2YBR(RasFilt* upstream);
};

// R, G, B (8) into Y, Cr, Cb (9).
class RGB2YRB : public InPlaceColour {
public:
    explicit RGB2YRB(RasFilt* upstream);
};

// Y, Cr, Cb (9) into R, G, B (8). Over a JPEG decoder the codec library
// makes the pixels itself, as it delivers them (the same values).
class YRB2RGB : public InPlaceColour {
public:
    explicit YRB2RGB(RasFilt* upstream);
};

// Y, Cr, Cb and Y, Cb, Cr (9 and 10) into each other: the decoders put it
// behind lines of 10 for targets of other colour spaces.
class YMN2YNM : public InPlaceColour {
public:
    explicit YMN2YNM(RasFilt* upstream);
};

// R, G, B and B, G, R (8 and 7) into each other.
class SwapRB : public InPlaceColour {
public:
    explicit SwapRB(RasFilt* upstream);
};

// R, G, B (8) into 256 greys (2), lines of 4 × ((width + 3) / 4) bytes.
class RGB2Gray : public BufferedColour {
public:
    explicit RGB2Gray(RasFilt* upstream);

private:
    void convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const override;
};

// R, G, B (8) into paired Y, Cb, Cr (10 at 16 bits).
class RGB2YYBR : public BufferedColour {
public:
    explicit RGB2YYBR(RasFilt* upstream);

private:
    void convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const override;
};

// R, G, B (8) into paired Y, Cr, Cb (9 at 16 bits).
class RGB2YYRB : public BufferedColour {
public:
    explicit RGB2YYRB(RasFilt* upstream);

private:
    void convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const override;
};

// Y, Cr, Cb or Y, Cb, Cr (9, 10) into the paired form of the same space, or
// with exchange of the other.
class YXX2YYXX : public BufferedColour {
public:
    YXX2YYXX(RasFilt* upstream, std::uint32_t exchange);

private:
    void convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const override;
    std::uint16_t exchange_;
};

} // namespace vexa
