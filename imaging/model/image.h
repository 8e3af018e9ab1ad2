// imaging/model/image.h — the raster image as a presentation object: coded
// bytes with the description of their coding, decoded only when somebody
// asks for pixels.
//
// The data live in the image metaobject; the image is its presentation face.
// The presented grid (size, resolutions) and the grid the coded data hold may
// differ: pixel work maps between them. Constructors never fail outright: the
// first failure is the pending error (queryError), with the position of a
// bad argument as its detail.
#pragma once

#include "imaging/model/mopipe.h"
#include "imaging/model/resource.h"

#include <cstdint>

namespace vexa {

class BuffSrc;
class ByteSrc;
class EncDesc;
class ImageMetaobj;
class ImgSrc;
class NLStr;
class RasFilt;

// Coded data are copied in blocks of this size (a memory segment's most).
constexpr std::int32_t kImageCopyBlock = 0xfff4;

class Image : public PData {
public:
    // Takes over source and both descriptions in every outcome. The checks run
    // in order: source (detail 8), data encoding (9), encoding (10), data
    // size (1), size (2), the four resolutions (3 to 6).
    Image(std::int32_t dataWidth, std::int32_t dataHeight, std::int32_t width, std::int32_t height,
          const Resolution& dataXResolution, const Resolution& dataYResolution, const Resolution& xResolution,
          const Resolution& yResolution, const NLStr& name, ByteSrc* source, EncDesc* dataEncoding,
          EncDesc* encoding);
    // Around a parsed image metaobject, which it takes over.
    explicit Image(ImageMetaobj* metaobject);
    ~Image() override;

    void querySize(std::int32_t& width, std::int32_t& height) const override;
    Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const override;
    void queryXResolution(Resolution& out) const override;
    void queryYResolution(Resolution& out) const override;
    Error adjustMap(Map& map, const double* xScale, const double* yScale) override;
    Error queryName(Str& name) const override;
    // What of the presented grid the data fill.
    Error queryContentRect(Rect& rect) const override;
    Error createImgSrc(const RasterRequest& request, ImgSrc*& source) override;
    // The image's metaobject, then end metaobjects.
    Error createMOSource(std::uint32_t option, MOPipe*& pipe) override;
    // The size of the data coded as the presentation encoding says. Lossless
    // re-coding is kept; a lossy one is measured on a copy.
    Error queryByteSize(std::uint32_t& bytes) const override;
    Error duplicateData(PData*& copy) const override;
    std::uint32_t queryType() const override { return kPresTypeImage; }
    std::uint16_t queryBitsPerPixel() const override;
    // The data grid's resolution follows in the same ratio.
    void setXResolution(const Resolution& resolution) override;
    void setYResolution(const Resolution& resolution) override;
    std::uint32_t queryColorSpace() const override;
    bool isIncluded(std::uint16_t, std::uint16_t, std::uint16_t) const override { return true; }
    // The edits store the result uncompressed in memory (the presentation
    // encoding stays) and leave the image as it was when they fail. A crop
    // that keeps nothing is refused.
    Error crop(const Rect& rect, std::uint32_t flag) override;
    // Multiples of 90 degrees.
    Error rotate(std::uint16_t angle) override;
    // To a size in presented pixels at the same resolutions.
    Error scale(std::int32_t width, std::int32_t height) override;

    using Resource::queryXResolution;
    using Resource::queryYResolution;

    // Takes over the description (null: a bad argument); the data keep their
    // coding until they are re-compressed.
    Error setCompression(EncDesc* encoding);
    const EncDesc* queryEncoding() const;
    // Bytes of a presented line unpadded; 0 for depths other than 1, 4, 8, 24.
    std::uint32_t queryBytesPerLine() const;
    // The data as raster lines or run-ends at the request's scales.
    Error openRaster(const RasterRequest& request, RasFilt*& filter, std::uint16_t flags);
    Error openRuns(const RasterRequest& request, RasFilt*& runs);

    ImageMetaobj* metaobject() const { return meta_; }
    // Installs new data; the old metaobject is destroyed.
    void replaceMetaobject(ImageMetaobj* metaobject);

private:
    ImageMetaobj* meta_ = nullptr;
};

// The extent of a run of pixels at a resolution, in unit: in unit code 7
// (1/1440 inch) a whole number, truncated; in others the exact fraction.
Ration pixelExtent(std::int32_t pixels, const Resolution& resolution, std::int32_t unit);

// Appends what from delivers from where it stands, in blocks of at most
// kImageCopyBlock bytes that into adopts, until a read falls short.
Error copyInBlocks(ByteSrc& from, BuffSrc& into);

// Reads rect of source strip by strip into memory blocks of a new buffer,
// lines 4-byte aligned; the pixels are never held whole in one piece.
Error storeInStrips(ImgSrc& source, const Rect& rect, std::uint16_t depth, BuffSrc*& buffer);

// The metaobject of an image that outlives the pipe, then end metaobjects.
class ImMOSrc : public MOPipe {
public:
    explicit ImMOSrc(const Image& image, std::int32_t position = 0) : image_(image), position_(position) {}
    Error getNext(Metaobj*& next) override;
    // Positions 0 (before the image), 1 (before the end), 2 (after it).
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    MOPipe* clone() override;

private:
    const Image& image_;
    std::int32_t position_;
};

// Codes the image's data anew as target says, which it takes over. Equal
// descriptions (also once target is completed from the data) change nothing;
// a failure leaves the image's data as they were.
Error RecompressImage(Image& image, EncDesc* target);

} // namespace vexa
