// imaging/raster/imgacl.cpp — what every drawing surface does alike.

#include "imaging/raster/imgacl.h"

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

} // namespace vexa
