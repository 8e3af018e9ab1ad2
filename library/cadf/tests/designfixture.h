// library/cadf/tests/designfixture.h — small design files made by the tests.
#pragma once

#include "library/cadf/cadfformat.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// Appends this system's linkage with sub-id 2 (smart text) and the key.
inline Bytes withSmartLinkage(Bytes e, std::uint32_t key)
{
    Bytes linkage(cadf::kLinkageCopyBytes, 0);
    cadf::putWord(linkage.data(), static_cast<std::uint16_t>(cadf::kLinkageUserData | (linkage.size() / 2 - 1)));
    cadf::putWord(linkage.data() + 2, cadf::kLinkageOurs);
    cadf::putWord(linkage.data() + 4, cadf::kSmartTextSubId);
    std::memcpy(linkage.data() + 8, &key, sizeof key);
    e.insert(e.end(), linkage.begin(), linkage.end());
    cadf::putWord(e.data() + cadf::kWordsToFollow, static_cast<std::uint16_t>(e.size() / 2 - 2));
    cadf::putWord(e.data() + cadf::kProperties, cadf::word(e.data() + cadf::kProperties) | cadf::kPropertyAttributes);
    return e;
}

// A 3-D text element at (x, y, z) without rotation.
inline Bytes text3d(const std::string& characters, std::int32_t x, std::int32_t y, std::int32_t z)
{
    const std::size_t padded = (characters.size() + 1) & ~std::size_t{1};
    Bytes e = element(cadf::kTypeText, cadf::kText3dCharacters - cadf::kHeaderBytes + padded);
    cadf::putSwappedLong(e.data() + cadf::kTextLengthMultiplier, 1000);
    cadf::putSwappedLong(e.data() + cadf::kTextHeightMultiplier, 1000);
    const std::int32_t origin[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        cadf::putSwappedLong(e.data() + cadf::kText3dOrigin + 4 * i, origin[i]);
    e[cadf::kText3dCount] = static_cast<std::uint8_t>(characters.size());
    std::copy(characters.begin(), characters.end(), e.begin() + cadf::kText3dCharacters);
    return e;
}

// A text node tagged with the key, followed by its lines as components.
struct NodeShape {
    std::uint8_t justification = 0;
    std::int32_t origin[3] = {0, 0, 0};
    std::uint8_t maxLineLength = 40;
    std::int32_t heightMultiplier = 1000;
    std::int32_t lineSpacing = 2;
};
inline std::vector<Bytes> textNode(bool is3d, const std::vector<std::string>& lines, std::uint32_t key,
                                   const NodeShape& shape = {})
{
    Bytes node = element(cadf::kTypeTextNode, (is3d ? 86 : 70) - cadf::kHeaderBytes);
    cadf::putWord(node.data() + cadf::kNodeLineCount, static_cast<std::uint16_t>(lines.size()));
    node[cadf::kNodeMaxLineLength] = shape.maxLineLength;
    node[cadf::kNodeJustification] = shape.justification;
    cadf::putSwappedLong(node.data() + cadf::kNodeLineSpacing, shape.lineSpacing);
    cadf::putSwappedLong(node.data() + cadf::kNodeLengthMultiplier, 1000);
    cadf::putSwappedLong(node.data() + cadf::kNodeHeightMultiplier, shape.heightMultiplier);
    if (is3d) {
        cadf::putSwappedLong(node.data() + cadf::kNode3dRotation, 0x7FFFFFFF);   // no rotation
        for (int i = 0; i < 3; ++i)
            cadf::putSwappedLong(node.data() + cadf::kNode3dOrigin + 4 * i, shape.origin[i]);
    } else {
        cadf::putSwappedLong(node.data() + cadf::kNode2dOriginX, shape.origin[0]);
        cadf::putSwappedLong(node.data() + cadf::kNode2dOriginY, shape.origin[1]);
    }
    node = withSmartLinkage(node, key);
    std::vector<Bytes> all{node};
    std::uint32_t length = cadf::wordsToFollow(node.data()) - cadf::kComplexDeletedExtra;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Bytes line = is3d ? text3d(lines[i], shape.origin[0], shape.origin[1] - 10 * static_cast<std::int32_t>(i), shape.origin[2])
                          : text2d(lines[i], 0, shape.origin[0], shape.origin[1] - 10 * static_cast<std::int32_t>(i));
        line[cadf::kLevelByte] |= cadf::kComponentBit;
        length += cadf::wordsToFollow(line.data()) + 2;
        all.push_back(line);
    }
    cadf::putWord(all[0].data() + cadf::kComplexLength, static_cast<std::uint16_t>(length));
    return all;
}

// A reference attachment as a design file holds it.
inline Bytes attachment(const std::string& file, std::uint8_t number = 1, const std::string& logicalName = {},
                        const std::string& description = {}, std::uint8_t type = cadf::kTypeReferenceFile,
                        std::uint8_t level = cadf::kLevelReferenceFile)
{
    Bytes e = element(type, 2 * (cadf::kRefWordsToFollow + 2) - cadf::kHeaderBytes, level);
    cadf::putWord(e.data() + cadf::kRefFileCount, static_cast<std::uint16_t>(file.size()));
    std::copy(file.begin(), file.end(), e.begin() + cadf::kRefFile);
    e[cadf::kRefFileNumber] = number;
    cadf::putWord(e.data() + cadf::kRefLogicalCount, static_cast<std::uint16_t>(logicalName.size()));
    std::copy(logicalName.begin(), logicalName.end(), e.begin() + cadf::kRefLogical);
    cadf::putWord(e.data() + cadf::kRefDescriptionCount, static_cast<std::uint16_t>(description.size()));
    std::copy(description.begin(), description.end(), e.begin() + cadf::kRefDescription);
    return e;
}

// A raster reference (type 90); kind 0 is an attachment.
inline Bytes raster(const std::string& file, std::uint8_t kind = 0, const std::string& logicalName = {},
                    const std::string& description = {})
{
    Bytes e = element(cadf::kTypeReferenceAttachment, 220 - cadf::kHeaderBytes);
    e[cadf::kRasterKind] = kind;
    std::copy(file.begin(), file.end(), e.begin() + cadf::kRasterFile);
    std::copy(logicalName.begin(), logicalName.end(), e.begin() + cadf::kRasterLogical);
    std::copy(description.begin(), description.end(), e.begin() + cadf::kRasterDescription);
    return e;
}

inline Bytes deleted(Bytes e)
{
    e[cadf::kTypeByte] |= cadf::kDeletedBit;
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
