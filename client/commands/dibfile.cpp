// client/commands/dibfile.cpp — bitmap files read from the library: both
// header kinds, up to 256 colours, every length checked against the file.

#include "client/commands/dibfile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::uint16_t kBitmapMagic = 0x4D42;   // "BM"
constexpr std::uintmax_t kLargestBitmapFile = 64u << 20;
constexpr std::int64_t kLargestSide = 32768;
constexpr std::int64_t kLargestPixelCount = 64ll << 20;
constexpr DWORD kMostColours = 256;

std::uint16_t u16(const BYTE* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const BYTE* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put32(BYTE* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
void put16(BYTE* p, std::uint16_t v) noexcept
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

} // namespace

namespace clcmd {

void VyxDib::release()
{
    info_.fill(0);
    bits_.clear();
    bits_.shrink_to_fit();
}

int VyxDib::width() const noexcept
{
    return static_cast<int>(u32(info_.data() + 4) & 0xFFFF);
}

int VyxDib::height() const noexcept
{
    return static_cast<int>(u32(info_.data() + 8) & 0xFFFF);
}

bool VyxDib::read(const std::string& path)
{
    release();
    std::error_code error;
    const std::uintmax_t fileSize = fs::file_size(path, error);
    if (error || fileSize > kLargestBitmapFile)
        return false;
    std::vector<BYTE> file(static_cast<std::size_t>(fileSize));
    std::ifstream in(path, std::ios::binary);
    if (!file.empty() && !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size())))
        return false;
    return read(file.data(), file.size());
}

bool VyxDib::read(const BYTE* data, std::size_t size)
{
    release();
    if (!data || size < kFileHeaderSize + kCoreHeaderSize || size > kLargestBitmapFile)
        return false;
    if (u16(data) != kBitmapMagic)
        return false;
    const std::uint32_t declaredSize = u32(data + 2);
    const std::uint32_t bitsOffset = u32(data + 10);
    const std::uint32_t headerSize = u32(data + kFileHeaderSize);
    BYTE* header = info_.data();
    std::size_t entrySize = 0;
    if (headerSize == kInfoHeaderSize) {
        if (size < kFileHeaderSize + kInfoHeaderSize)
            return release(), false;
        std::memcpy(header, data + kFileHeaderSize, kInfoHeaderSize);
        entrySize = 4;
    } else if (headerSize == kCoreHeaderSize) {
        // The old core header becomes an information header.
        const BYTE* core = data + kFileHeaderSize;
        put32(header, kInfoHeaderSize);
        put32(header + 4, u16(core + 4));
        put32(header + 8, u16(core + 6));
        put16(header + 12, u16(core + 8));
        put16(header + 14, u16(core + 10));
        entrySize = 3;
    } else {
        return false;
    }
    const std::uint16_t bitCount = u16(header + 14);
    DWORD colours = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    if (headerSize == kInfoHeaderSize && u32(header + 32) != 0)
        colours = u32(header + 32);
    const std::size_t tableStart = kFileHeaderSize + headerSize;
    if (colours > kMostColours || tableStart + colours * entrySize > size)
        return release(), false;
    for (DWORD i = 0; i < colours; ++i) {
        const BYTE* from = data + tableStart + i * entrySize;
        BYTE* to = header + kInfoHeaderSize + i * 4;
        std::memcpy(to, from, 3);
        to[3] = entrySize == 4 ? from[3] : 0;
    }
    if (bitsOffset < tableStart || bitsOffset >= declaredSize || declaredSize > size)
        return release(), false;
    bits_.assign(data + bitsOffset, data + declaredSize);
    return true;
}

plat::Image VyxDib::image() const
{
    plat::Image out;
    if (bits_.empty())
        return out;
    const BYTE* header = info_.data();
    const std::int64_t width = static_cast<std::int32_t>(u32(header + 4));
    const std::int64_t rawHeight = static_cast<std::int32_t>(u32(header + 8));
    const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    const std::uint16_t bitCount = u16(header + 14);
    const std::uint32_t compression = u32(header + 16);
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
        width * height > kLargestPixelCount || compression != 0)
        return out;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return out;
    const std::int64_t stride = ((width * bitCount + 31) / 32) * 4;
    if (stride * height > static_cast<std::int64_t>(bits_.size()))
        return out;
    const auto colour = [&](std::size_t index) -> std::uint32_t {
        if (index >= kMostColours)
            return 0xFF000000u;
        const BYTE* entry = header + kInfoHeaderSize + index * 4;
        return 0xFF000000u | (static_cast<std::uint32_t>(entry[2]) << 16) |
               (static_cast<std::uint32_t>(entry[1]) << 8) | entry[0];
    };
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t source = rawHeight < 0 ? y : height - 1 - y;   // bottom-up unless negative
        const BYTE* row = bits_.data() + source * stride;
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bitCount) {
            case 1: pixel = colour((row[x / 8] >> (7 - x % 8)) & 0x1); break;
            case 4: pixel = colour((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF); break;
            case 8: pixel = colour(row[x]); break;
            case 16: {
                const std::uint16_t v = u16(row + x * 2);
                pixel = 0xFF000000u | (((v >> 10) & 0x1F) * 255 / 31) << 16 | (((v >> 5) & 0x1F) * 255 / 31) << 8 |
                        ((v & 0x1F) * 255 / 31);
                break;
            }
            default: {
                const BYTE* p = row + x * (bitCount / 8);
                pixel = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) |
                        (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
            }
            }
            out.pixels[static_cast<std::size_t>(y * width + x)] = pixel;
        }
    }
    return out;
}

DibDrawSize dibDrawSize(int bitmapWidth, int bitmapHeight, int largestWidth, int largestHeight) noexcept
{
    int width = std::min(bitmapWidth, largestWidth);
    const double ratio = bitmapWidth > 0 ? static_cast<double>(bitmapHeight) / bitmapWidth : 1.0;
    int height = static_cast<int>(width * ratio);
    if (height >= largestHeight) {
        height = largestHeight;
        width = ratio > 0 ? static_cast<int>(height / ratio) : width;
    }
    return {width, height};
}

} // namespace clcmd
