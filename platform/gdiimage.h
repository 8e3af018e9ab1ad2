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
inline plat::Image imageOfSurface(const Dc& surface, const RECT& r)
{
    plat::Image image;
    image.width = std::max(r.right - r.left, 0);
    image.height = std::max(r.bottom - r.top, 0);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    std::size_t at = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = surface.pixel(r.left + x, r.top + y);
            image.pixels[at++] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        }
    return image;
}

} // namespace plat::gdi
