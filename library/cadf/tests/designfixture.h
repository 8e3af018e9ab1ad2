// library/cadf/tests/designfixture.h — small design files made by the tests.
#pragma once

#include "library/cadf/cadfformat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cadftest {

using Bytes = std::vector<std::uint8_t>;

// An element of the given type whose body is words long after the 36-byte
// header, with no attribute linkages.
inline Bytes element(std::uint8_t type, std::size_t bodyBytes, std::uint8_t level = 1)
{
    Bytes e(cadf::kHeaderBytes + bodyBytes, 0);
    e[cadf::kLevelByte] = level;
    e[cadf::kTypeByte] = type;
    const auto wtf = static_cast<std::uint16_t>(e.size() / 2 - 2);
    cadf::putWord(e.data() + cadf::kWordsToFollow, wtf);
    cadf::putWord(e.data() + cadf::kAttributeIndex, static_cast<std::uint16_t>(wtf - 14));
    cadf::putWord(e.data() + cadf::kProperties, cadf::kNewElementProperties);
    return e;
}

inline void setRange(Bytes& e, std::array<std::int32_t, 6> range)
{
    for (std::size_t i = 0; i < range.size(); ++i)
        cadf::putScanValue(e.data() + cadf::kRange + 4 * i, range[i]);
}

// The design file header element: 768 words, 2-D or 3-D by its first byte.
inline Bytes designHeader(bool is3d)
{
    Bytes e(1536, 0);
    e[0] = is3d ? 0xC8 : 0x08;
    if (is3d)
        e[cadf::kDesignHeaderFlagsByte] = cadf::kDesignHeader3dFlag;
    e[1] = cadf::kTypeDesignHeader;
    cadf::putWord(e.data() + cadf::kWordsToFollow, 0x02FE);
    return e;
}

// A line from a to b (z used in 3-D only).
inline Bytes line(bool is3d, std::array<std::int32_t, 3> a, std::array<std::int32_t, 3> b)
{
    const std::size_t axes = is3d ? 3 : 2;
    Bytes e = element(cadf::kTypeLine, 2 * axes * 4);
    for (std::size_t i = 0; i < axes; ++i) {
        cadf::putSwappedLong(e.data() + cadf::kHeaderBytes + 4 * i, a[i]);
        cadf::putSwappedLong(e.data() + cadf::kHeaderBytes + 4 * (axes + i), b[i]);
    }
    setRange(e, {std::min(a[0], b[0]), std::min(a[1], b[1]), is3d ? std::min(a[2], b[2]) : 0,
                 std::max(a[0], b[0]), std::max(a[1], b[1]), is3d ? std::max(a[2], b[2]) : 0});
    return e;
}

// A 2-D text element.
inline Bytes text2d(const std::string& characters, std::uint8_t justification, std::int32_t x, std::int32_t y,
                    std::int32_t lengthMultiplier = 1000, std::int32_t heightMultiplier = 1000)
{
    const std::size_t padded = (characters.size() + 1) & ~std::size_t{1};
    Bytes e = element(cadf::kTypeText, cadf::kText2dCharacters - cadf::kHeaderBytes + padded);
    e[cadf::kTextJustification] = justification;
    cadf::putSwappedLong(e.data() + cadf::kTextLengthMultiplier, lengthMultiplier);
    cadf::putSwappedLong(e.data() + cadf::kTextHeightMultiplier, heightMultiplier);
    cadf::putSwappedLong(e.data() + cadf::kText2dOriginX, x);
    cadf::putSwappedLong(e.data() + cadf::kText2dOriginY, y);
    e[cadf::kText2dCount] = static_cast<std::uint8_t>(characters.size());
    std::copy(characters.begin(), characters.end(), e.begin() + cadf::kText2dCharacters);
    return e;
}

// The file: header, elements, end-of-design mark.
inline Bytes designFile(bool is3d, const std::vector<Bytes>& elements, bool mark = true)
{
    Bytes file = designHeader(is3d);
    for (const Bytes& e : elements)
        file.insert(file.end(), e.begin(), e.end());
    if (mark) {
        file.push_back(0xFF);
        file.push_back(0xFF);
    }
    return file;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace cadftest
