// viewer/document/tests/fuzz/pageitems_input.h — one input of the page items'
// readers: the bytes as a page's "Contents" stream (each item's class, data
// and place, a pasted picture's pixels) and as the 8 extent bytes of an
// embedding. What reads whole writes back to the same bytes.
#pragma once

#include "viewer/document/cntritem.h"
#include "viewer/document/srvritem.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pageitemsfuzz {

inline void readItems(const std::uint8_t* data, std::size_t size)
{
    viewer::PageItems items;
    if (viewer::readPageItems(data, size, nullptr, items)) {
        const std::vector<std::uint8_t> written = viewer::writePageItems(items);
        viewer::PageItems again;
        if (!viewer::readPageItems(written.data(), written.size(), nullptr, again) ||
            viewer::writePageItems(again) != written)
            std::abort();
    }
    viewer::CViewerSrvrItem server(nullptr);
    if (server.Deserialize(data, size) && server.Serialize() != std::vector<std::uint8_t>(data, data + 8))
        std::abort();
}

// Valid streams: a pasted picture, and a picture then an item of a class
// nobody serves, whose data is kept as it came.
inline std::vector<std::vector<std::uint8_t>> seeds()
{
    viewer::PageItems items;
    plat::Image image;
    image.width = 3, image.height = 2;
    image.pixels = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0u, 0xFFFFFFFFu, 0x80808080u};
    items.push_back(std::make_unique<viewer::CViewerCntrItem>());
    items.back()->CreateFromImage(image);
    items.back()->position = {-7, 20, 300, 400};
    std::vector<std::uint8_t> one = viewer::writePageItems(items);
    std::vector<std::uint8_t> two = one;
    two[0] = 2;
    const std::uint8_t tail[] = {0x01, 0x80, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55,
                                 0x55, 0x55, 0x55, 0x55, 1, 0, 0, 0, 3, 0, 0, 0, 0x10, 0x01, 0x00};
    two.insert(two.end(), std::begin(tail), std::end(tail));
    two.insert(two.end(), viewer::kItemPlaceSize, 0x05);
    return {one, two, {0xD2, 0x04, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}};
}

} // namespace pageitemsfuzz
