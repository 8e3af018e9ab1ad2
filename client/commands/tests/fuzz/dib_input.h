// client/commands/tests/fuzz/dib_input.h — one input as a bitmap file the
// library hands the client (a page thumbnail, a support file shown as an
// icon), read as the document window and the list icons read it: a file read
// gives the same bitmap again, and its picture is empty or exactly as wide
// and high as its header says, drawn within the preview's box. Shared by
// dib_fuzzer and the seed replay of client_commands_tests
// (ThumbnailBitmaps.EverySeedIsReadOrRefused).
#pragma once

#include "client/commands/dibfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dibfuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t size)
{
    std::fprintf(stderr, "bitmap file: %s (%zu bytes)\n", what, size);
    std::abort();
}

inline void readBitmap(const std::uint8_t* data, std::size_t size)
{
    clcmd::VyxDib dib;
    const bool read = dib.read(data, size);
    if (read == dib.empty())
        wrong("a bitmap read without bits, or refused with them", size);
    clcmd::VyxDib again;
    if (again.read(data, size) != read || again.info() != dib.info())
        wrong("the same bytes read otherwise", size);
    const plat::Image picture = dib.image();
    if (picture.empty())
        return;
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height))
        wrong("a picture whose pixels are not its width by its height", size);
    const auto field = [&](std::size_t at) {
        const auto& info = dib.info();
        return std::int32_t(std::uint32_t(info[at]) | std::uint32_t(info[at + 1]) << 8 |
                            std::uint32_t(info[at + 2]) << 16 | std::uint32_t(info[at + 3]) << 24);
    };
    const std::int64_t height = field(8);
    if (picture.width != field(4) || picture.height != (height < 0 ? -height : height))
        wrong("a picture of another size than its header", size);
    // The document window's preview box.
    const clcmd::DibDrawSize shown = clcmd::dibDrawSize(picture.width, picture.height, 300, 200);
    if (shown.width < 0 || shown.height < 0 || shown.width > 300 || shown.height > 200)
        wrong("a picture drawn outside the preview's box", size);
    const plat::Image drawn = plat::scaleImage(picture, shown.width, shown.height);
    if (shown.width > 0 && shown.height > 0 &&
        drawn.pixels.size() != std::size_t(shown.width) * std::size_t(shown.height))
        wrong("a preview of another size than asked", size);
}

} // namespace dibfuzz
