// imaging/raster/dsp.h — displays: a page rendered once for one output
// device at one scale, drawn into a window's device context as often as the
// window repaints, negated and turned in quarter turns.
//
// A display computes rectangles and hands them to its drawing surface; the
// surface owns the pixels. Building a display from a page maps the page onto
// the device, chooses the depth and colours, and reads the page's composed
// image source in strips into a device bitmap; a large page of images keeps
// a copy of the page and renders the strips a draw reaches when it first
// reaches them (imaging/raster/psstrips.h), to the same pixels.
#pragma once

#include "imaging/api/export.h"
#include "imaging/foundation/map.h"

#include <cstdint>

namespace plat::gdi {
class Dc;
class Window;
} // namespace plat::gdi

namespace vexa {

class Array;
class ColInfo;
class DevInfo;
class ImgAcl;
class ImgSrc;
class Resource;
class SysRes;
struct RasterRequest;

// How a page is mapped onto the display.
enum : std::int32_t {
    kDspMapByResolution = 0,
    kDspStretch = 1,
    kDspFit = 2,
};

// The least width and height of a display, in pixels.
constexpr std::int32_t kDspMinimumSize = 32;

// The most one display's bitmap may take. A page is drawn whole at the
// display's scale, so a page that declares a huge size (a file's header is
// all it takes) would otherwise ask for gigabytes before a pixel is read;
// past this it is refused as out of memory. A colour page of A0 at twice
// its size on a screen, or a bilevel one at eight times, still fits.
constexpr std::uint64_t kDspMaximumBytes = std::uint64_t{256} << 20;
// A page of images whose display takes more than this is rendered a strip of
// rows at a time, the first time a strip is drawn (imaging/raster/psstrips.h).
constexpr std::uint64_t kDspDrawnWholeBytes = std::uint64_t{32} << 20;

struct DspParams {
    Rect view{};                 // page pixels; empty: the whole page
    Resolution targetX, targetY; // zero: the device's
    Rect dest{};                 // for modes 1 and 2
    std::int32_t mode = kDspMapByResolution;
    std::uint16_t value1 = 0, value2 = 0, value3 = 0;
    std::uint32_t targetOption = 0;   // 1: bilevel pages as 8-bit grey
    std::uint16_t tolerance[2] = {0, 0};   // percentages
    Array* filter = nullptr;     // owned; destroyed when construction ends
    // A page of images whose rendering takes more bytes is rendered as it
    // is drawn.
    std::uint64_t wholeUpTo = kDspDrawnWholeBytes;
};

class Dsp : public Export {
public:
    Dsp(SysRes* sysRes, bool ownsSysRes, const Resolution& targetX, const Resolution& targetY);
    ~Dsp() override;

    // Repaints: the display placed at origin, cut to destination (the
    // window's client area when empty); background where no image lies.
    virtual Error display(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, Point origin);
    // Stretches source (display pixels) onto destination; no background.
    virtual Error display2(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination,
                           const Rect& source);
    virtual void querySize(std::int32_t& width, std::int32_t& height) const;
    virtual const Resolution* queryXResolution() const { return &xRes_; }
    virtual const Resolution* queryYResolution() const { return &yRes_; }
    virtual const Resolution* queryDeviceXResolution() const { return &deviceXRes_; }
    virtual const Resolution* queryDeviceYResolution() const { return &deviceYRes_; }
    virtual Error negate();
    virtual Error rotate(std::uint16_t angle);
    virtual Error render(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params, double factor1,
                         double factor2);

    // Maps the page, renders it and takes over the params' filter.
    Error initFromPage(DevInfo& devInfo, Resource& page, DspParams& params);
    static Error buildMap(std::int32_t mode, const Rect& view, const Rect& dest, const Resolution& pageXRes,
                          const Resolution& pageYRes, const Resolution& targetXRes, const Resolution& targetYRes,
                          Map& map);
    // Reads the source in strips into one device bitmap; takes over colInfo.
    Error buildSurface(ImgSrc* source, ColInfo* colInfo);
    // A surface that renders the strips a draw reaches, from a copy of the
    // page, when the page allows it.
    bool buildShownStrips(Resource& page, const DspParams& params, const RasterRequest& request,
                          const ColInfo& colour);
    static Error realizePalette(SysRes* sysRes, plat::gdi::Dc* dc);
    // What the page's objects are asked for: the map, colour and depth with
    // the display's values, target option and filter.
    static RasterRequest requestFor(const Map& map, const ColInfo& colour, std::uint16_t depth,
                                    const DspParams& params);

    Error pendingError() const { return error_; }
    const Map& pageMap() const { return pageMap_; }
    const Rect& imageArea() const { return imageArea_; }
    const Rect& extent() const { return extent_; }
    bool negated() const { return negated_ != 0; }
    ImgAcl* surface() const { return surface_; }

protected:
    Map pageMap_;
    Rect imageArea_{};
    Rect extent_{};
    Resolution pageXRes_{1.0, kUnitInch}, pageYRes_{1.0, kUnitInch};
    Resolution xRes_, yRes_;
    Resolution deviceXRes_, deviceYRes_;
    std::int32_t negated_ = 0;
    ImgAcl* surface_ = nullptr;
    SysRes* sysRes_;
    bool ownsSysRes_;
    Error error_ = 0;
};

namespace Dsp2 {
// A display of the page for the holder's device; the display is stored
// through out also when its construction failed, so that it can be destroyed.
Error createFromPage(Dsp*& out, SysRes* sysRes, bool ownsSysRes, Resource& page, DspParams params);
} // namespace Dsp2

} // namespace vexa
