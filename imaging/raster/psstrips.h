// imaging/raster/psstrips.h — the surface of a large display whose rows are
// rendered when they are first drawn.
//
// A display holds its page rendered for the device, so that a repaint only
// copies. A tall page makes that hundreds of megabytes (a bitmap of 45 x
// 4,259,863 pixels is 202 MB at 100 per cent, every pixel mapped to the
// device's colours, and four times that as the screen's pixels) while a
// window shows a few hundred rows. This surface keeps the page's image source
// instead and renders the strips of rows a draw reaches, in the strips the
// whole display is read in, keeping them in the display's pixel layout; each
// draw copies its rows into a device bitmap of their own and stretches that
// as the device-bitmap surface stretches the whole. The pixels drawn are the
// whole surface's.
//
// The source is made from a copy of the page that the surface owns, so that
// the display stays the page as it was built, whatever is done to the page
// or its document later. A quarter or half turn makes the whole bitmap once
// and turns it, as the device-bitmap surface does.
#pragma once

#include "imaging/raster/imgacl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

class ColInfo;
class ImgSrc;
class PSBmp;
class Resource;

// One read of a rendering's rows from row on (counted from area's top): a
// strip of linesPerStrip rows into the strip buffer of stripBytes, cleared
// first; rows is what it delivered inside the area, at least one. A display
// reads its rendering so from the top.
Error readRenderedStrip(ImgSrc& source, const Rect& area, std::uint32_t linesPerStrip, std::uint8_t* strip,
                        std::uint32_t stripBytes, std::uint32_t row, std::uint32_t& rows);

class PSStrips : public ImgAcl {
public:
    // Takes over the page copy, the source made from it and the colour
    // description; imageArea is the rendering's rectangle in the source's
    // coordinates, depth its bits a pixel.
    PSStrips(SysRes* sysRes, Resource* page, ImgSrc* source, ColInfo* colInfo, std::uint16_t depth,
             const Rect& imageArea);
    ~PSStrips() override;

    Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) override;
    Error negate() override;
    Error rotate(std::uint16_t angle) override;

    // Renders the first strip: a source that cannot be read fails the
    // surface when it is made, as it fails the whole bitmap.
    Error renderFirst();
    // The rows rendered so far.
    std::uint32_t rowsRendered() const;

private:
    // Renders the strips down to row to, in order.
    Error renderRows(std::uint32_t to);
    // The whole bitmap, as the device-bitmap surface holds it.
    Error makeWhole();
    PSBmp* bitmapOfRows(std::uint32_t from, std::uint32_t to, Error& error);

    std::unique_ptr<Resource> page_;
    std::unique_ptr<ImgSrc> source_;
    std::unique_ptr<ColInfo> colInfo_;
    std::uint16_t depth_;
    Rect imageArea_;
    std::uint32_t lineBytes_ = 0, linesPerStrip_ = 0, stripBytes_ = 0;
    std::vector<std::uint8_t> stripBuffer_;
    // The rows rendered, from the top: each read's rows from its first.
    struct Chunk {
        std::uint32_t first;
        std::vector<std::uint8_t> rows;
    };
    std::vector<Chunk> chunks_;
    std::uint32_t rendered_ = 0;
    std::unique_ptr<PSBmp> whole_;
};

} // namespace vexa
