// imaging/raster/tests/pnm.h — small PBM, PGM, PPM and PAM pictures in files,
// for the tests that hand pictures to outside programs and read theirs back.
#pragma once

#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace vexa::test {

// A file in the test's temp folder, named for this process.
inline std::string tempPath(const std::string& prefix, const std::string& name)
{
    return (std::filesystem::path(::testing::TempDir()) / (prefix + "-" + std::to_string(::getpid()) + "-" + name)).string();
}

namespace pnm {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

// A netpbm picture: its rows as stored (PBM rows packed eight pixels a byte,
// the first in the high bit; PGM one byte a pixel; PPM and PAM one byte a sample).
struct Picture {
    std::string magic;
    std::uint32_t width = 0, height = 0, depth = 1;
    Lines rows;
};

inline std::size_t rowBytes(const Picture& p)
{
    return p.magic == "P4" ? (p.width + 7) / 8 : std::size_t{p.width} * (p.magic == "P6" ? 3 : p.depth);
}

inline void write(const Picture& p, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << p.magic << "\n" << p.width << " " << p.height << "\n";
    if (p.magic != "P4")
        out << "255\n";
    for (const Bytes& row : p.rows)
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
}

inline Picture read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture p;
    std::size_t at = 0;
    if (bytes.compare(0, 2, "P7") == 0) {
        const std::size_t end = bytes.find("ENDHDR\n");
        if (end == std::string::npos)
            return p;
        std::istringstream header(bytes.substr(3, end - 3));
        for (std::string key, value; header >> key >> value;) {
            if (key == "WIDTH") p.width = std::uint32_t(std::stoul(value));
            if (key == "HEIGHT") p.height = std::uint32_t(std::stoul(value));
            if (key == "DEPTH") p.depth = std::uint32_t(std::stoul(value));
        }
        p.magic = "P7";
        at = end + 7;
    } else {
        std::istringstream header(bytes);
        std::uint32_t maxval = 1;
        header >> p.magic >> p.width >> p.height;
        if (p.magic != "P4")
            header >> maxval;
        at = std::size_t(header.tellg()) + 1;   // one white-space byte ends the header
    }
    const std::size_t stride = rowBytes(p);
    for (std::uint32_t y = 0; y < p.height && at + stride <= bytes.size(); ++y, at += stride)
        p.rows.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + stride));
    return p;
}

inline Picture random(const std::string& magic, std::uint32_t width, std::uint32_t height, std::uint32_t seed)
{
    Picture p{magic, width, height, 1, {}};
    std::mt19937 bits(seed);
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(rowBytes(p));
        for (auto& b : row)
            b = std::uint8_t(bits());
        if (magic == "P4" && width % 8)   // the bits past the last pixel are no pixels
            row.back() &= std::uint8_t(0xFF << (8 - width % 8));
        p.rows.push_back(row);
    }
    return p;
}

// Flat patches of distinct hues (or their greys), 16 x 16 pixels each (one
// JPEG MCU), four a row, two rows.
constexpr std::uint8_t kPatchHues[8][3] = {{220, 30, 30}, {30, 200, 40},  {40, 50, 210},   {230, 220, 40},
                                           {40, 210, 220}, {200, 40, 200}, {240, 240, 240}, {128, 128, 128}};

inline Picture patches(const std::string& magic)
{
    Picture p{magic, 64, 32, 1, {}};
    for (std::uint32_t y = 0; y < p.height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* c = kPatchHues[y / 16 * 4 + x / 16];
            if (magic == "P6")
                row.insert(row.end(), c, c + 3);
            else
                row.push_back(std::uint8_t((c[0] + 2 * c[1] + c[2]) / 4));
        }
        p.rows.push_back(row);
    }
    return p;
}

inline std::uint16_t depthOf(const Picture& p) { return p.magic == "P4" ? 1 : p.magic == "P6" ? 24 : 8; }
inline std::uint32_t colourOf(const Picture& p)
{
    return p.magic == "P4" ? kColourBilevel : p.magic == "P6" ? kColourRgb : kColourGrey256;
}
inline MemRas* lines(const Picture& p) { return new MemRas(colourOf(p), depthOf(p), p.width, p.rows); }

} // namespace pnm

} // namespace vexa::test
