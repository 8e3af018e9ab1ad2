// imaging/raster/imgacl.cpp — what every drawing surface does alike.

#include "imaging/raster/imgacl.h"

#include "platform/gdisurface.h"

#include <utility>

namespace vexa {

Error ImgAcl::negate()
{
    negated_ = !negated_;
    return 0;
}

Error ImgAcl::rotate(std::uint16_t angle)
{
    angle %= 360;
    if (angle == 90 || angle == 270)
        std::swap(area_.width, area_.height);
    return 0;
}

void ImgAcl::moveTo(std::int32_t x, std::int32_t y)
{
    area_.x = x;
    area_.y = y;
}

void paintBackground(plat::gdi::Dc* dc, const Rect& band, bool negated)
{
    if (!dc || band.isEmpty())
        return;
    // Signed edges: a band left of or above a scrolled window stays there.
    dc->fillRect(plat::gdi::RECT{band.x, band.y, band.x + band.width, band.y + band.height},
                 negated ? plat::gdi::BLACK_BRUSH : plat::gdi::WHITE_BRUSH);
}

} // namespace vexa
