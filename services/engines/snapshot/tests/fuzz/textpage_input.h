// One input of the snapshot's text documents: the bytes are a file a person
// asks a picture of. The file is opened as a text page and, when it is text,
// drawn at a size where its letters are legible and at a thumbnail's size
// where its words are bars, into canvases with a guard band around them; a
// step outside a canvas, or the guard band changed, aborts, so libFuzzer and
// the seed replay of services_engines_snapshot_tests report it alike.
#pragma once

#include "services/engines/snapshot/pctl/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace textpagefuzz {

// Draws the file's page at canvas sizes width x height; true when it is text.
inline bool drawTextFile(const std::filesystem::path& file)
{
    const pctl::TextApi* api = pctl_TextApi();
    double width = 0, height = 0;
    pctl::TextPage* page = api->open(file.c_str(), &width, &height);
    if (!page)
        return false;
    if (width <= 0 || height <= 0)
        std::abort();
    constexpr std::uint32_t kGuard = 0x5A5A5A5Au;
    for (const int w : {306, 51}) {
        const int h = int(w * height / width);
        const std::size_t guard = 64;
        std::vector<std::uint32_t> canvas(std::size_t(w) * std::size_t(h) + 2 * guard, kGuard);
        std::fill(canvas.begin() + guard, canvas.end() - guard, 0xFFFFFFFFu);
        const double target[4] = {0, 0, double(w), double(h)}, clip[4] = {0, 0, double(w), double(h)};
        api->draw(page, canvas.data() + guard, w, h, target, clip, 0x000000);
        for (std::size_t i = 0; i < guard; ++i)
            if (canvas[i] != kGuard || canvas[canvas.size() - 1 - i] != kGuard)
                std::abort();
    }
    api->close(page);
    return true;
}

inline bool drawTextBytes(const std::uint8_t* data, std::size_t size, const std::filesystem::path& file)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return drawTextFile(file);
}

} // namespace textpagefuzz
