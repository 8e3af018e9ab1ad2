// imaging/codecs/tests/memcoded.h — encoded bytes held in memory, and the
// pipe that opens them, for the tests.
#pragma once

#include "imaging/codecs/codedsrc.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexa::test {

// An encoding description of one compression, colour space and components.
inline EncDesc* encoding(Compression c, std::uint32_t colour, std::uint8_t count, std::uint8_t depth,
                         std::uint32_t value = 0, std::uint32_t lineOrder = 1, std::uint32_t bitOrder = 1,
                         std::uint32_t negative = 0, std::uint8_t alignment = 1, std::uint32_t subsampled = 0)
{
    std::uint8_t depths[4] = {};
    for (std::uint8_t i = 0; i < count && i < 4; ++i)
        depths[i] = depth;
    return new EncDesc(makeCD(c, value), new ColInfo(colour), lineOrder, 0, bitOrder, subsampled, negative, alignment,
                       count, depths);
}

// The same with a colour description of the caller's (for custom palettes).
inline EncDesc* encodingWith(Compression c, ColInfo* colour, std::uint8_t count, std::uint8_t depth, std::uint32_t value = 0)
{
    std::uint8_t depths[4] = {};
    for (std::uint8_t i = 0; i < count && i < 4; ++i)
        depths[i] = depth;
    return new EncDesc(makeCD(c, value), colour, 1, 0, 1, 0, 0, 1, count, depths);
}

// A palette of 256 entries that no built-in colour model has.
inline ColInfo* customPalette()
{
    auto* rgb = static_cast<std::uint8_t*>(vexamem_StringMemory(3 * 256, __LINE__, "test"));
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = std::uint8_t(i);
        rgb[3 * i + 1] = std::uint8_t(255 - i);
        rgb[3 * i + 2] = std::uint8_t(i * 7);
    }
    return new ColInfo(rgb, 256, true);
}

// Coded bytes in memory; shown where they lie, at most piece of them a
// time, when piece is set (as a file held in memory shows them).
class MemCoded : public CodedSrc {
public:
    MemCoded(const EncDesc& e, std::vector<std::uint8_t> bytes, std::int32_t piece = 0)
        : CodedSrc(e), bytes_(std::move(bytes)), piece_(piece)
    {
    }
    bool view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered) override
    {
        delivered = std::min({count, piece_, std::int32_t(bytes_.size()) - position_});
        if (delivered <= 0) {
            delivered = 0;
            return false;
        }
        data = bytes_.data() + position_;
        position_ += delivered;
        return true;
    }
    // Each read hands over at most the next of these sizes, cycled (as a
    // source whose bytes are still arriving does); all asked for when empty.
    void readInPieces(std::vector<std::int32_t> sizes) { readSizes_ = std::move(sizes); }
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        if (!readSizes_.empty())
            count = std::min(count, readSizes_[nextRead_++ % readSizes_.size()]);
        delivered = std::max<std::int32_t>(0, std::min<std::int32_t>(count, std::int32_t(bytes_.size()) - position_));
        if (delivered > 0)
            std::memcpy(buffer, bytes_.data() + position_, std::size_t(delivered));
        position_ += delivered;
        return 0;
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : std::int64_t(bytes_.size());
        position_ = std::int32_t(std::clamp<std::int64_t>(base + offset, 0, std::int64_t(bytes_.size())));
        position = position_;
        return 0;
    }
    ByteSrc* clone() override
    {
        auto* copy = new MemCoded(*encoding(), bytes_, piece_);
        copy->position_ = position_;
        copy->readSizes_ = readSizes_;
        return copy;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::int32_t piece_;
    std::int32_t position_ = 0;
    std::vector<std::int32_t> readSizes_;
    std::size_t nextRead_ = 0;
};

class MemPipe : public EncPipe {
public:
    MemPipe(const EncDesc* e, std::vector<std::uint8_t> bytes) : EncPipe(e), bytes_(std::move(bytes)) {}
    CodedSrc* openCodedSrc() override { return new MemCoded(*encoding(), bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A file name in the test's temporary folder, and a file's bytes.
inline std::string tempPath(const std::string& name)
{
    return (std::filesystem::path(::testing::TempDir()) / name).string();
}

inline std::vector<std::uint8_t> slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vexa::test
