// imaging/model/graphic.h — a solid-colour rectangle as a presentation
// object (a highlight or a mask), and the painting of plain rectangles that
// it shares with the references drawn as boxes.
#pragma once

#include "imaging/model/mopipe.h"
#include "imaging/model/resource.h"

#include <cstdint>

namespace vexa {

class GraphicMetaobj;

class Graphic : public PData {
public:
    // Takes over the metaobject.
    explicit Graphic(GraphicMetaobj* metaobject);
    ~Graphic() override;

    // Keeps the part of the rectangle within it (possibly nothing).
    Error crop(const Rect& area, std::uint32_t flag) override;
    void querySize(std::int32_t& width, std::int32_t& height) const override;
    Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const override;
    void queryXResolution(Resolution& out) const override;
    void queryYResolution(Resolution& out) const override;
    Error queryName(Str& name) const override;
    // The rectangle in target pixels filled with the colour.
    Error createImgSrc(const RasterRequest& request, ImgSrc*& source) override;
    Error createMOSource(std::uint32_t option, MOPipe*& pipe) override;
    // Quarter turns swap the sides; other angles change nothing.
    Error rotate(std::uint16_t angle) override;
    Error duplicateData(PData*& copy) const override;
    std::uint32_t queryType() const override { return kPresTypeGraphic; }
    std::uint16_t queryBitsPerPixel() const override { return 1; }
    bool isIncluded(std::uint16_t, std::uint16_t, std::uint16_t) const override { return true; }

    using Resource::queryXResolution;
    using Resource::queryYResolution;

    const GraphicMetaobj* metaobject() const { return meta_; }

private:
    Error rebuild(std::int32_t width, std::int32_t height, const Resolution& x, const Resolution& y);

    GraphicMetaobj* meta_;
};

// A source of the request's depth over the rectangle of width x height
// object pixels mapped to the target (at least 1 x 1), painted white in grey
// and bilevel and with colour (three bytes) in 24-bit colour.
Error paintRectangle(const RasterRequest& request, std::int32_t width, std::int32_t height,
                     const std::uint8_t colour[3], ImgSrc*& source);

// The graphic's metaobject, then end metaobjects.
class GraphMOS : public MOPipe {
public:
    // Takes over the metaobject.
    explicit GraphMOS(GraphicMetaobj* metaobject) : meta_(metaobject) {}
    ~GraphMOS() override;
    Error getNext(Metaobj*& next) override;
    // Position 0 before the metaobject, 1 at the end.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // Starts again at the metaobject.
    MOPipe* clone() override;

private:
    GraphicMetaobj* meta_;
    std::int32_t position_ = 0;
};

} // namespace vexa
