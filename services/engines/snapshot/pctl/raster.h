// services/engines/snapshot/pctl/raster.h — the viewer control's raster
// images: read with Qt's image readers and libtiff, drawn scaled and
// smoothed. They live in their own module, pctlimage, which the control
// loads only when it opens a raster image, so that drawing a PDF page never
// loads Qt.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace pctl {

// Whether the path ends with that extension (given in lower case), in any case.
inline bool endsWith(const std::string& path, const char* extension)
{
    const std::size_t n = std::strlen(extension);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    return true;
}

struct RasterImage;   // an image read from a file

struct RasterInfo {
    int width = 0, height = 0;
    int bits = 0;                  // the file's bits per pixel: 1, 4, 8 or 24
    int paletteCount = 0;
    std::uint32_t palette[256] = {};   // 0xRRGGBB
    bool hasResolution = false;
};

struct RasterApi {
    // null when the file reads as no image.
    RasterImage* (*open)(const char* path, RasterInfo* info);
    // Draws the image into target (x, y, width, height, in canvas pixels),
    // kept inside clip (the same four numbers), on a canvas of 0xFFRRGGBB
    // pixels, one row after the other.
    void (*draw)(RasterImage* image, std::uint32_t* canvas, int width, int height, const double target[4],
                 const double clip[4]);
    void (*close)(RasterImage* image);
};

} // namespace pctl

// The module's one entry.
extern "C" const pctl::RasterApi* pctl_RasterApi();
