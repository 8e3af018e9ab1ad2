// integration/cad/tests/drawing.h — the design files of the CAD tests: a
// drawing with numbered text nodes and a cell with its tags, written with
// the suite's design-file fixtures.
#pragma once

#include "integration/cad/tests/fakeustation.h"

#include "library/cadf/tests/designfixture.h"
#include "tests/support/testing.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace cadtest {

namespace fs = std::filesystem;
using cadftest::Bytes;

inline constexpr std::size_t kNodeNumberAt = 40;

// A design file with text nodes numbered 1 to 3 and one cell ("VALVE"
// unless named) with its tags; the positions of the cell header and of each node.
struct Drawing {
    fs::path path;
    std::map<int, uint32_t> nodes;
    uint32_t cell = 0;
};

inline uint16_t r50(const char* three)
{
    static const char* set = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789";
    uint16_t v = 0;
    for (int i = 0; i < 3; ++i)
        v = static_cast<uint16_t>(v * 40 + (std::strchr(set, three[i]) - set));
    return v;
}

inline Drawing drawing(const std::map<int, std::string>& nodes, const std::map<std::string, std::string>& tags = {},
                const std::string& cellName = "VALVE")
{
    const std::string padded = (cellName + "      ").substr(0, 6);
    Drawing d;
    d.path = qantest::freshFolder("dgn") / "plan.dgn";
    std::vector<Bytes> elements;
    uint32_t at = 1536;
    for (const auto& [number, line] : nodes) {
        auto node = cadftest::textNode(false, {line}, 7, {.origin = {100 * number, 200, 0}});
        cadf::putWord(node[0].data() + kNodeNumberAt, static_cast<uint16_t>(number));
        d.nodes[number] = at;
        for (auto& e : node) {
            at += static_cast<uint32_t>(e.size());
            elements.push_back(e);
        }
    }
    if (!tags.empty()) {
        Bytes cell = cadftest::element(cadf::kTypeCellHeader, 92 - 36);
        cadf::putWord(cell.data() + 38, r50(padded.substr(0, 3).c_str()));
        cadf::putWord(cell.data() + 40, r50(padded.substr(3).c_str()));
        Bytes line = cadftest::line(false, {0, 0, 0}, {10, 10, 0});
        line[cadf::kLevelByte] |= cadf::kComponentBit;
        cadf::putWord(cell.data() + cadf::kComplexLength,
                      static_cast<uint16_t>(cadf::wordsToFollow(cell.data()) - 17 + line.size() / 2));
        d.cell = at;
        at += static_cast<uint32_t>(cell.size() + line.size());
        elements.push_back(cell);
        elements.push_back(line);
        for (const auto& [name, value] : tags)
            elements.push_back(fakeustn_tagElement(d.cell, name, value));
    }
    cadftest::writeFile(d.path, cadftest::designFile(false, elements));
    return d;
}

// Every element of the file that is not deleted, in order.
template <class Visit>
inline void forEachElement(const fs::path& file, Visit visit)
{
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at + 4 <= bytes.size() && cadf::word(bytes.data() + at) != cadf::kEndOfDesign) {
        const std::size_t size = cadf::elementBytes(cadf::wordsToFollow(bytes.data() + at));
        if (at + size > bytes.size())
            break;
        if (!(bytes[at + cadf::kTypeByte] & cadf::kDeletedBit))
            visit(bytes.data() + at);
        at += size;
    }
}

// The value of every tag of the file by its name.
inline std::map<std::string, std::string> tagValues(const fs::path& file)
{
    std::map<std::string, std::string> values;
    forEachElement(file, [&](const uint8_t* e) {
        if (cadf::elementType(e) == 37)
            values[std::string(reinterpret_cast<const char*>(e + 40), strnlen(reinterpret_cast<const char*>(e + 40), 32))] =
                std::string(reinterpret_cast<const char*>(e + 76), cadf::word(e + 74));
    });
    return values;
}

} // namespace cadtest
