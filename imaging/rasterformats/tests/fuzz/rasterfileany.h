// imaging/rasterformats/tests/fuzz/rasterfileany.h — any bytes through the
// TIFF, bitmap, GIF, PCX, DCX and JFIF readers, for the fuzzer and the sanitized
// tests alike: every metaobject is taken, every image of a sane size is
// decoded, the pipe is read again from its start and through a clone.
// Nothing may crash, loop or leak.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/mopipe.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa::test {

constexpr const char* kRasterFileFormats[] = {"TIFF_V6", "KW7_BMP", "GIF", "PCX", "DCX"};

inline void decodeAnyImage(ImageMetaobj& image)
{
    std::int32_t w = 0, h = 0;
    if (isError(image.queryImageSize(w, h)) || w <= 0 || h <= 0 || std::int64_t(w) * h > (1 << 20))
        return;
    RasFilt* lines = nullptr;
    if (isError(image.openRaster(lines, nullptr, nullptr, nullptr, 0, 1)) || !lines) {
        delete lines;
        return;
    }
    std::uint32_t stride = 0;
    if (!isError(lines->getBytesPerLine(stride)) && stride > 0 && stride < (1u << 20)) {
        std::vector<std::uint8_t> line(stride);
        for (std::int32_t y = 0; y < h; ++y) {
            std::uint32_t got = 0;
            if (isError(lines->readLines(line.data(), 1, got)) || got == 0)
                break;
        }
    }
    delete lines;
}

// Takes metaobjects until the end of the stream (or an error, or a bound).
inline void drainAny(MOPipe& pipe, bool decode)
{
    for (int i = 0; i < 400; ++i) {
        Metaobj* m = nullptr;
        const Error e = pipe.getNext(m);
        std::unique_ptr<Metaobj> held(m);
        if (isError(e) || !m)
            return;
        if (decode && m->queryType() == kMetaImage)
            decodeAnyImage(static_cast<ImageMetaobj&>(*m));
        if (m->queryType() == kMetaEnd)
            return;
    }
}

inline void readAnyFileAs(const char* format, const std::uint8_t* data, std::size_t size)
{
    auto* source = new BuffSrc(data, static_cast<std::int32_t>(size), false);
    source->setComplete();
    MOPipe* made = nullptr;
    const Str name(format);
    if (isError(BuiltinDsParse(source, &name, nullptr, 0, &made)) || !made) {
        delete made;
        return;
    }
    std::unique_ptr<MOPipe> pipe(made);
    drainAny(*pipe, true);
    std::int32_t at = 0;
    if (!isError(pipe->seek(0, kSeekStart, at)))
        drainAny(*pipe, false);
    std::unique_ptr<MOPipe> copy(pipe->clone());
    if (copy && !isError(copy->seek(2, kSeekStart, at)))
        drainAny(*copy, false);
}

inline void readAnyRasterFile(const std::uint8_t* data, std::size_t size)
{
    for (const char* format : kRasterFileFormats)
        readAnyFileAs(format, data, size);
}

// The JFIF reader alone, and its image decoded through the JPEG bridge.
inline void readAnyJfifFile(const std::uint8_t* data, std::size_t size) { readAnyFileAs("JPG", data, size); }

} // namespace vexa::test
