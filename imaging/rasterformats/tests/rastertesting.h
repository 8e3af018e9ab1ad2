// imaging/rasterformats/tests/rastertesting.h — what the raster file
// readers' tests share: the corpus, a reader started through the built-in
// module, the metaobject stream taken whole, an image decoded to RGB, and
// small TIFF files built from a list of entries.
#pragma once

#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vexa::test {

using Bytes = std::vector<std::uint8_t>;

inline std::string corpusPath(const std::string& name) { return std::string(QAN_RASTER_CORPUS) + "/" + name; }

inline Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes corpusFile(const std::string& name) { return fileBytes(corpusPath(name)); }

// A complete source over a copy of the bytes.
inline BuffSrc* sourceOf(const Bytes& bytes, bool complete = true)
{
    void* block = nullptr;
    vexamem_Allocate(std::uint32_t(bytes.size() ? bytes.size() : 1), &block, __LINE__, "test");
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    auto* source = new BuffSrc(block, std::int32_t(bytes.size()), true);
    if (complete)
        source->setComplete();
    return source;
}

// The reader of a format over the source, as the built-in module starts it.
inline std::unique_ptr<MOPipe> readerOf(ByteSrc* source, const char* format)
{
    const Str name(format);
    MOPipe* pipe = nullptr;
    const Error e = BuiltinDsParse(source, &name, nullptr, 0, &pipe);
    EXPECT_FALSE(isError(e)) << format;
    return std::unique_ptr<MOPipe>(pipe);
}

inline std::unique_ptr<MOPipe> readerOf(const Bytes& bytes, const char* format)
{
    return readerOf(sourceOf(bytes), format);
}

// The metaobjects up to the end of the stream, their types as text
// ("64 66 1024 ..."), and the first error or the warnings met.
struct Stream {
    std::vector<std::unique_ptr<Metaobj>> items;
    std::string shape;
    Error error = 0;
    Error warnings = 0;

    template <class T>
    T& nth(std::uint32_t type, std::size_t n = 0)
    {
        for (auto& m : items)
            if (m->queryType() == type && n-- == 0)
                return static_cast<T&>(*m);
        ADD_FAILURE() << "no metaobject " << type;
        return static_cast<T&>(*items.front());
    }
    std::size_t count(std::uint32_t type) const
    {
        std::size_t n = 0;
        for (auto& m : items)
            n += m->queryType() == type;
        return n;
    }
};

inline Stream drain(MOPipe& pipe, int bound = 300)
{
    Stream s;
    for (int i = 0; i < bound; ++i) {
        Metaobj* m = nullptr;
        const Error e = pipe.getNext(m);
        if (isError(e)) {
            s.error = e;
            delete m;
            break;
        }
        if (e)
            s.warnings = e;
        if (!m)
            break;
        s.shape += (s.shape.empty() ? "" : " ") + std::to_string(m->queryType());
        const bool end = m->queryType() == kMetaEnd;
        s.items.emplace_back(m);
        if (end)
            break;
    }
    return s;
}

// An image as width, height and RGB triplets.
struct Rgb {
    std::uint32_t width = 0, height = 0;
    Bytes pixels;
    bool operator==(const Rgb& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& p)
{
    return out << p.width << "x" << p.height << " (" << p.pixels.size() << " bytes)";
}

// A netpbm picture (black is 1 in PBM) as RGB.
inline Rgb rgbOfPnm(const std::string& path)
{
    const pnm::Picture p = pnm::read(path);
    Rgb out{p.width, p.height, {}};
    for (const Bytes& row : p.rows)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            if (p.magic == "P4") {
                const std::uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                out.pixels.insert(out.pixels.end(), {v, v, v});
            } else if (p.magic == "P5") {
                out.pixels.insert(out.pixels.end(), {row[x], row[x], row[x]});
            } else {
                out.pixels.insert(out.pixels.end(), row.begin() + 3 * x, row.begin() + 3 * x + 3);
            }
        }
    return out;
}

// The image's lines as the decoders give them, in the colours of their
// description, as RGB. The target is what the decoder is asked for (the
// JPEG decoder wants one: the stored colours when none is given); the
// decode option 1 asks it for every coefficient. Luminance and chroma
// lines, which the JPEG decoder gives for colour targets, go through the
// toolkit's own conversion, as the raster pipe and the displays take them.
inline Rgb rgbOfImage(ImageMetaobj& image, const ColInfo* target = nullptr, std::uint32_t option = 0)
{
    Rgb out;
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(image.queryImageSize(w, h), 0u);
    const EncDesc* stored = image.coded() ? image.coded()->encoding() : nullptr;
    if (!target && stored && stored->compression() && stored->compression()->kind() == Compression::Jpeg)
        target = stored->colour();
    RasFilt* opened = nullptr;
    const Error e = image.openRaster(opened, nullptr, nullptr, target, option, 1);
    EXPECT_FALSE(isError(e));
    if (opened && opened->getColInfo()) {
        const std::uint32_t space = opened->getColInfo()->colourSpace();
        if (space == kColourYCbCr) {
            EXPECT_EQ(stackFilter<YMN2YNM>(opened), 0u);
        }
        if (space == kColourYCbCr || space == kColourYCrCb) {
            EXPECT_EQ(stackFilter<YRB2RGB>(opened), 0u);
        }
    }
    std::unique_ptr<RasFilt> lines(opened);
    if (!lines)
        return out;
    std::uint16_t depth = 0;
    std::uint32_t stride = 0;
    lines->getBytesPerLine(stride);
    lines->getBitsPerPixel(depth);
    const ColInfo* colour = lines->getColInfo();
    const bool negative = lines->isNegative() != 0;
    const std::uint8_t* palette = nullptr;
    std::uint32_t entries = 0;
    if (depth <= 8 && colour)
        colour->getRGBPalette(palette, entries);
    const bool bgr = colour && colour->colourSpace() == kColourBgr;
    Bytes line(stride);
    out.width = std::uint32_t(w);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint32_t got = 0;
        if (isError(lines->readLines(line.data(), 1, got)) || got == 0)
            break;
        ++out.height;
        for (std::int32_t x = 0; x < w; ++x) {
            if (depth == 24) {
                const std::uint8_t* p = line.data() + 3 * x;
                out.pixels.insert(out.pixels.end(), bgr ? std::initializer_list<std::uint8_t>{p[2], p[1], p[0]}
                                                        : std::initializer_list<std::uint8_t>{p[0], p[1], p[2]});
                continue;
            }
            const std::uint32_t bit = std::uint32_t(x) * depth;
            const std::uint32_t mask = (1u << depth) - 1;
            std::uint32_t v = (line[bit / 8] >> (8 - depth - bit % 8)) & mask;
            if (negative)
                v ^= mask;
            if (v < entries)
                out.pixels.insert(out.pixels.end(), palette + 3 * v, palette + 3 * v + 3);
            else
                out.pixels.insert(out.pixels.end(), {0xEE, 0xEE, 0xEE});
        }
    }
    return out;
}

// What a writer gives for a document (the pipe is taken): its status and
// every byte, read in pieces of the given size.
struct Written {
    Error status = 0;
    Bytes bytes;
};

inline Written writeAs(MOPipe* document, const char* format, void* options = nullptr, std::int32_t piece = 1 << 16)
{
    Written out;
    const Str name(format);
    ByteSrc* made = nullptr;
    out.status = BuiltinDsGenerate(document, &name, options, &made);
    std::unique_ptr<ByteSrc> writer(made);
    if (!writer || isError(out.status))
        return out;
    Bytes piece_(static_cast<std::size_t>(piece));
    for (;;) {
        std::int32_t got = 0;
        const Error e = writer->read(piece_.data(), piece, got);
        if (isError(e)) {
            out.status = e;
            break;
        }
        out.bytes.insert(out.bytes.end(), piece_.begin(), piece_.begin() + got);
        if (got < piece)
            break;
    }
    return out;
}

// The images of a file as its reader gives them, and a document of some of them.
inline std::vector<std::shared_ptr<Metaobj>> imagesOf(const Bytes& file, const char* format)
{
    auto pipe = readerOf(file, format);
    Stream s = drain(*pipe);
    std::vector<std::shared_ptr<Metaobj>> out;
    for (auto& m : s.items)
        if (m->queryType() == kMetaImage)
            out.emplace_back(m.release());
    return out;
}

inline MOPipe* documentOf(std::vector<std::shared_ptr<Metaobj>> items) { return new ScriptPipe(std::move(items)); }

inline std::shared_ptr<Metaobj> areaTurnedBy(std::int16_t degrees)
{
    AreaValues v;
    v.orientation = degrees;
    return std::make_shared<AreaMetaobj>(v);
}

// A picture turned a quarter turn counter-clockwise.
inline Rgb turned90(const Rgb& p)
{
    // The right-hand column becomes the top line.
    Rgb out{p.height, p.width, {}};
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t from = 3 * (std::size_t(x) * p.width + (p.width - 1 - y));
            out.pixels.insert(out.pixels.end(), p.pixels.begin() + std::ptrdiff_t(from),
                              p.pixels.begin() + std::ptrdiff_t(from + 3));
        }
    return out;
}

// The bytes written into a scratch file.
inline std::string scratchFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = scratchPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A TIFF file built from directories of entries: the pixel bytes at offset
// 8, then each directory with its values that do not fit an entry.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;   // RATIONAL: numerator, denominator pairs
    std::uint32_t count = 0;             // 0: from the values
};

struct TiffFile {
    bool bigEndian = false;
    Bytes pixels;
    std::vector<std::vector<TiffEntry>> directories;
    std::int64_t lastNext = -1;          // the last directory's next offset; -1: 0
    std::vector<std::uint32_t> directoryOffsets;   // filled by build

    std::uint32_t firstDirectory() const { return std::uint32_t(8 + pixels.size() + pixels.size() % 2); }

    Bytes build()
    {
        Bytes out;
        auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out[at + i] = std::uint8_t(bigEndian ? v >> (8 * (bytes - 1 - i)) : v >> (8 * i));
        };
        out.resize(8);
        out[0] = out[1] = bigEndian ? 'M' : 'I';
        put(2, 42, 2);
        out.insert(out.end(), pixels.begin(), pixels.end());
        if (out.size() % 2)
            out.push_back(0);
        put(4, std::uint32_t(out.size()), 4);
        directoryOffsets.clear();
        for (std::size_t d = 0; d < directories.size(); ++d) {
            const auto& entries = directories[d];
            const std::size_t at = out.size();
            directoryOffsets.push_back(std::uint32_t(at));
            out.resize(at + 2 + 12 * entries.size() + 4);
            put(at, std::uint32_t(entries.size()), 2);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const TiffEntry& e = entries[i];
                const int size = e.type == 3 || e.type == 8 ? 2 : e.type == 4 || e.type == 5 || e.type >= 9 ? 4 : 1;
                const std::uint32_t count = e.count ? e.count : std::uint32_t(e.type == 5 ? e.values.size() / 2 : e.values.size());
                const std::size_t field = at + 2 + 12 * i;
                put(field, e.tag, 2);
                put(field + 2, e.type, 2);
                put(field + 4, count, 4);
                const std::size_t bytes = size * e.values.size();
                std::size_t target = field + 8;
                if (bytes > 4) {
                    if (out.size() % 2)
                        out.push_back(0);
                    put(field + 8, std::uint32_t(out.size()), 4);
                    target = out.size();
                    out.resize(out.size() + bytes);
                }
                for (std::size_t k = 0; k < e.values.size(); ++k)
                    put(target + size * k, e.values[k], size);
            }
            const std::size_t nextField = at + 2 + 12 * entries.size();
            if (d + 1 < directories.size()) {
                if (out.size() % 2)
                    out.push_back(0);
                put(nextField, std::uint32_t(out.size()), 4);
            } else {
                put(nextField, lastNext < 0 ? 0 : std::uint32_t(lastNext), 4);
            }
        }
        return out;
    }
};

// The reader's stream when the bytes arrive in pieces of the sizes given (in
// turn, over again; none: all at once), each 1105 answered by the next piece
// and the source completed with the last; the images are decoded once the
// stream has ended, so that what they give cannot depend on when they are.
struct Fed {
    Stream stream;
    std::vector<Rgb> images;
    std::size_t pieces = 0;
};

inline Fed feedInPieces(const Bytes& whole, const char* format, const std::vector<std::size_t>& sizes, int bound = 300)
{
    auto* source = new NfyBufSrc();
    std::size_t given = 0;
    Fed fed;
    auto giveMore = [&] {
        const std::size_t rest = whole.size() - given;
        const std::size_t n = sizes.empty() ? rest : std::min(rest, sizes[fed.pieces % sizes.size()]);
        if (n) {
            void* block = nullptr;
            vexamem_Allocate(std::uint32_t(n), &block, __LINE__, "test");
            std::memcpy(block, whole.data() + given, n);
            EXPECT_EQ(source->append(block, std::int32_t(n), true), 0u);
            given += n;
            ++fed.pieces;
        }
        if (given == whole.size())
            source->setComplete();
    };
    if (sizes.empty())
        giveMore();
    auto pipe = readerOf(source, format);
    Stream& s = fed.stream;
    while (int(s.items.size()) < bound) {
        Metaobj* m = nullptr;
        const Error e = pipe->getNext(m);
        if (isError(e) && codeOf(e) == 1105 && !source->isComplete()) {
            delete m;
            giveMore();
            continue;
        }
        if (isError(e)) {
            s.error = e;
            delete m;
            break;
        }
        if (e)
            s.warnings = e;
        if (!m)
            break;
        s.shape += (s.shape.empty() ? "" : " ") + std::to_string(m->queryType());
        const bool end = m->queryType() == kMetaEnd;
        s.items.emplace_back(m);
        if (end)
            break;
    }
    for (auto& m : s.items)
        if (m->queryType() == kMetaImage)
            fed.images.push_back(rgbOfImage(static_cast<ImageMetaobj&>(*m)));
    return fed;
}

// The entries of a bilevel image of w x h whose one strip lies at offset 8.
inline std::vector<TiffEntry> bilevelEntries(std::uint32_t w, std::uint32_t h)
{
    return {{256, 3, {w}}, {257, 3, {h}}, {258, 3, {1}}, {259, 3, {1}}, {262, 3, {0}},
            {273, 4, {8}}, {277, 3, {1}}, {279, 4, {(w + 7) / 8 * h}}};
}

} // namespace vexa::test
