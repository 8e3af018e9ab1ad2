// imaging/raster/dsplpage.h — the surface tree of a page shown scaled to
// grey: a page surface holds one object-area surface per placed object, in
// painting order; an object-area surface holds the scale-to-gray buffer of
// its image or of its object rendered at display scale, or the page surface
// of the resource its reference names.
#pragma once

#include "imaging/foundation/map.h"
#include "imaging/raster/imgacl.h"

#include <memory>
#include <vector>

namespace vexa {

class Array;
class DevInfo;
class Resource;
struct ObjEntry;

class DspLPage : public ImgAcl {
public:
    // map: page pixels to display pixels; an empty view is the whole page.
    DspLPage(SysRes* sysRes, DevInfo& devInfo, Resource& page, const Map& map, Rect view, Point position,
             std::uint16_t value1, std::uint32_t targetOption, Array* filter, bool overpaint, int depth = 0);

    Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) override;
    Error negate() override;
    Error rotate(std::uint16_t angle) override;

    std::size_t childCount() const { return children_.size(); }
    ImgAcl* child(std::size_t i) const { return children_[i].get(); }

private:
    std::vector<std::unique_ptr<ImgAcl>> children_;
    Rect visible_{};
    Map toVisible_;
};

class DspOA : public ImgAcl {
public:
    // map: area units to display pixels, without offsets.
    DspOA(SysRes* sysRes, DevInfo& devInfo, ObjEntry& entry, Point position, const Map& map, std::uint16_t value1,
          std::uint32_t targetOption, int depth = 0);

    Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) override;
    Error negate() override;
    Error rotate(std::uint16_t angle) override;

    ImgAcl* child() const { return child_.get(); }

private:
    Error makeImageChild(DevInfo& devInfo, ObjEntry& entry, const Map& scale, Point at, std::uint32_t targetOption);
    Error makeRenderedChild(ObjEntry& entry, const Map& scale, Point at);

    std::unique_ptr<ImgAcl> child_;
};

// Turns a child's rectangle (x, w, y, h) inside a parent of width W and
// height H as the display turns its rectangles.
Rect turnedWithin(const Rect& r, std::int32_t parentWidth, std::int32_t parentHeight, std::uint16_t angle);

// The code of a display whose object's data is missing.
constexpr std::uint16_t kCodeMissing = 4;

// A map that only moves by x and y.
inline Map translation(std::int32_t x, std::int32_t y) { return Map(1.0, double(x), 1.0, double(y)); }

} // namespace vexa
