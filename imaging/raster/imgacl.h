// imaging/raster/imgacl.h — drawing surfaces: what holds a rendered page in
// a device-ready form and stretches any rectangle of it into a device
// context, negates it and turns it by quarter turns.
//
// The device contexts are the platform's in-memory ones (platform/gdisurface.h).
#pragma once

#include "imaging/foundation/vexaerr.h"
#include "imaging/raster/rect.h"

#include <cstdint>

namespace plat::gdi {
class Dc;
class Window;
} // namespace plat::gdi

namespace vexa {

class SysRes;

class ImgAcl {
public:
    explicit ImgAcl(SysRes* sysRes) : sysRes_(sysRes) {}
    virtual ~ImgAcl() = default;
    ImgAcl(const ImgAcl&) = delete;
    ImgAcl& operator=(const ImgAcl&) = delete;

    // Stretches source (the surface's pixels) onto destination (the
    // context's); the window is where the renderer-drawn surfaces paint.
    virtual Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) = 0;
    virtual Error negate();
    // Quarter turns exchange the area's width and height.
    virtual Error rotate(std::uint16_t angle);
    void moveTo(std::int32_t x, std::int32_t y);

    Error pendingError() const { return error_; }
    const Rect& area() const { return area_; }
    bool negated() const { return negated_ != 0; }
    std::int32_t mix() const { return mix_; }

protected:
    SysRes* sysRes_;
    Error error_ = 0;
    Rect area_{};
    std::int32_t negated_ = 0;
    std::int32_t mix_ = 1;
};

// The display background over a band: white, black when negated.
void paintBackground(plat::gdi::Dc* dc, const Rect& band, bool negated);

} // namespace vexa
