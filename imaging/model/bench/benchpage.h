// imaging/model/bench/benchpage.h — what the page benchmarks share: a
// 300-dpi letter page of text-like bilevel lines, image metaobjects over
// coded bytes, a pipe over a list of metaobjects and areas at 1440 per inch.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace benchpage {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 2550, kHeight = 3300;

// The TIFF fields of that page as one G4 strip (its bits 1 for white, as the
// toolkit's bilevel has them, so MINISBLACK).
inline void setG4PageFields(TIFF* f)
{
    TIFFSetField(f, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(f, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(f, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(f, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(f, TIFFTAG_ROWSPERSTRIP, kHeight);
}

// Text-like bilevel lines: words of black runs on white rows, 1 white.
inline Bytes letterPage()
{
    const std::uint32_t stride = (kWidth + 7) / 8;
    Bytes bits(std::size_t(stride) * kHeight, 0xFF);
    std::mt19937 random(130);
    for (std::uint32_t top = 300; top + 40 < kHeight - 300; top += 50)
        for (std::uint32_t x = 300; x + 40 < kWidth - 300; x += 24 + random() % 40)
            for (std::uint32_t y = top + random() % 8; y < top + 30; ++y)
                for (std::uint32_t k = x; k < x + 8 + random() % 12; ++k)
                    bits[std::size_t(y) * stride + k / 8] &= std::uint8_t(~(0x80u >> (k % 8)));
    return bits;
}

// The letter page written by libtiff as a one-strip G4 file at path (the
// anchors read that file); its coded strip, for the toolkit.
inline Bytes writeG4Page(const std::string& path)
{
    const Bytes bits = letterPage();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    setG4PageFields(t);
    TIFFWriteEncodedStrip(t, 0, const_cast<std::uint8_t*>(bits.data()), tmsize_t(bits.size()));
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    Bytes g4(std::size_t(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, g4.data(), tmsize_t(g4.size()));
    TIFFClose(t);
    return g4;
}

inline EncDesc* describe(Compression c, std::uint32_t colour, std::uint8_t depth)
{
    const std::uint8_t depths[4] = {depth, 0, 0, 0};
    return new EncDesc(makeCD(c), new ColInfo(colour), 1, 0, 1, 0, 0, 1, 1, depths);
}

// An image metaobject over bytes already coded as coding says.
inline std::shared_ptr<Metaobj> imageOver(const Bytes& bytes, EncDesc* coding, std::int32_t width, std::int32_t height,
                                   double dpi)
{
    void* block = nullptr;
    vexamem_Allocate(std::uint32_t(bytes.size()), &block, __LINE__, "bench");
    std::memcpy(block, bytes.data(), bytes.size());
    auto* coded = new EncSrcFwd(new BuffSrc(block, std::int32_t(bytes.size()), true), *coding);
    const Resolution r(dpi, kUnitInch);
    return std::make_shared<ImageMetaobj>(NLStr("I", 850), width, height, r, r, width, height, r, r, coded, coding);
}

// A pipe over a fixed list of metaobjects, handing out clones.
class ListPipe : public MOPipe {
public:
    explicit ListPipe(std::vector<std::shared_ptr<Metaobj>> list) : list_(std::move(list)) {}
    Error getNext(Metaobj*& next) override
    {
        next = at_ < list_.size() ? list_[at_++]->clone() : new EndMetaobj(0);
        return 0;
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        if (origin == 0)
            at_ = std::size_t(offset);
        else if (origin == 1)
            at_ = std::size_t(std::int64_t(at_) + offset);
        position = std::int32_t(at_);
        return 0;
    }
    MOPipe* clone() override
    {
        auto* copy = new ListPipe(list_);
        copy->at_ = at_;
        return copy;
    }

private:
    std::vector<std::shared_ptr<Metaobj>> list_;
    std::size_t at_ = 0;
};

inline std::shared_ptr<Metaobj> areaAt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    AreaValues a;
    a.xResolution = a.yResolution = Resolution(1440.0, kUnitInch);
    a.originX = x;
    a.originY = y;
    a.width = w;
    a.height = h;
    a.mapping = kMappingPosition;
    a.sizeKnown = 1;
    return std::make_shared<AreaMetaobj>(a);
}

} // namespace benchpage
