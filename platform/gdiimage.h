// platform/gdiimage.h — what a drawing surface holds, as the image a picture
// control or an image list takes.
#pragma once

#include "platform/gdisurface.h"
#include "platform/imagelist.h"

#include <algorithm>
#include <cstddef>

namespace plat::gdi {

// The rectangle of the surface as opaque 0xAARRGGBB pixels (a COLORREF keeps
// red in its low byte); an empty rectangle gives an empty image.
// readSurface reads it into an image held by the caller, whose pixels are
// reused when it has the rectangle's size already.
inline void readSurface(const Dc& surface, const RECT& r, plat::Image& image)
{
    image.width = std::max(r.right - r.left, 0);
    image.height = std::max(r.bottom - r.top, 0);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    // A row at a time, read by the surface itself.
    for (int y = 0; y < image.height; ++y)
        surface.readRow(r.left, r.top + y, image.width,
                        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
}

inline plat::Image imageOfSurface(const Dc& surface, const RECT& r)
{
    plat::Image image;
    readSurface(surface, r, image);
    return image;
}

} // namespace plat::gdi
