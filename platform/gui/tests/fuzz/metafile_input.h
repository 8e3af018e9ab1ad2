// platform/gui/tests/fuzz/metafile_input.h — one input as a picture pasted
// into a document page: its two 4-byte extents, as the page's item stores
// them, then the metafile's bytes. The metafile is taken or refused; one
// taken gives its bytes back as they were (less a placeable header) and is
// played into a box of a true-colour and of a palette surface as the page
// draws its picture, twice to the same pixels. Shared by metafile_fuzzer and
// the seed replay of platform_gui_tests (Metafile.EverySeedIsTakenOrRefused).
#pragma once

#include "platform/gdisurface.h"
#include "platform/metafile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace metafilefuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t size)
{
    std::fprintf(stderr, "metafile: %s (%zu bytes)\n", what, size);
    std::abort();
}

struct Played {
    std::vector<plat::gdi::COLORREF> pixels;
    bool played = false;
};

inline Played play(const plat::gdi::Metafile* metafile, plat::gdi::DeviceKind kind, std::int32_t extentX,
                   std::int32_t extentY)
{
    constexpr std::int32_t kWidth = 48, kHeight = 36;
    plat::gdi::Window window(kWidth, kHeight, kind);
    plat::gdi::Dc& dc = window.dc();
    plat::gdi::DcMapping mapping;
    mapping.windowExtX = extentX;
    mapping.windowExtY = extentY;
    mapping.viewportOrgX = 4;
    mapping.viewportOrgY = 3;
    mapping.viewportExtX = kWidth - 8;
    mapping.viewportExtY = kHeight - 6;
    dc.setMapping(mapping);
    dc.setStretchBltMode(plat::gdi::COLORONCOLOR);
    Played out;
    out.played = plat::gdi::playMetafile(dc, metafile);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            out.pixels.push_back(dc.pixel(x, y));
    return out;
}

inline void readPicture(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return;
    std::int32_t extentX, extentY;
    std::memcpy(&extentX, data, 4);
    std::memcpy(&extentY, data + 4, 4);
    const std::uint8_t* bytes = data + 8;
    const std::size_t length = size - 8;
    plat::gdi::Metafile* metafile = plat::gdi::setMetaFileBitsEx(std::uint32_t(length), bytes);
    if (!metafile)
        return;
    const std::size_t kept = plat::gdi::getMetaFileBitsEx(metafile, 0, nullptr);
    std::vector<std::uint8_t> back(kept);
    if (plat::gdi::getMetaFileBitsEx(metafile, std::uint32_t(back.size()), back.data()) != kept || kept > length ||
        std::memcmp(back.data(), bytes + (length - kept), kept) != 0)
        wrong("bytes given back otherwise than taken", size);
    // A page draws only a picture of a positive size.
    if (extentX > 0 && extentY > 0)
        for (const plat::gdi::DeviceKind kind : {plat::gdi::DeviceKind::trueColour, plat::gdi::DeviceKind::palette8}) {
            const Played first = play(metafile, kind, extentX, extentY);
            const Played second = play(metafile, kind, extentX, extentY);
            if (first.played != second.played || first.pixels != second.pixels)
                wrong("the same picture played to other pixels", size);
        }
    plat::gdi::deleteMetaFile(metafile);
}

} // namespace metafilefuzz
