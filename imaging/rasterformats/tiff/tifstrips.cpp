// imaging/rasterformats/tiff/tifstrips.cpp — the strip table of an image.

#include "imaging/rasterformats/rasterio.h"
#include "imaging/rasterformats/tiff/tifdir.h"

#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dstifpa2"

namespace vexa {

using namespace raster;

namespace {
constexpr std::uint32_t kStripOffsetsDetail = 8;
constexpr std::uint32_t kStripCountDetail = 9;
} // namespace

Error TifReader::readArray(const TifArray& a, std::vector<std::uint32_t>& values)
{
    values.clear();
    Error chain = 0;
    if (a.elementSize != 2 && a.elementSize != 4)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kStripCountDetail);
    const std::uint64_t bytes = std::uint64_t(a.count) * a.elementSize;
    if (bytes <= 4) {
        // Held in the entry: one LONG, one SHORT, or two SHORTs.
        if (a.elementSize == 4 || a.count == 1)
            values.push_back(a.value);
        else
            values = {a.value >> 16, a.value & 0xFFFF};
        values.resize(a.count);
        return chain;
    }
    // The count comes from the file: the array must lie within the source
    // before anything the size of it is allocated, so a few bytes cannot ask
    // for gigabytes. Seeking to its end costs nothing and answers 1105 when
    // the bytes are not (or not yet) there.
    const std::uint64_t end = std::uint64_t(a.value) + bytes;
    if (end > 0x7FFFFFFF)
        return VEXA_ERROR(kErrShort);
    if (VEXA_PASS(chain, seekExact(*source, std::int64_t(end), VEXA_UNIT, __LINE__)))
        return chain;
    std::vector<std::uint8_t> raw;
    try {
        raw.resize(static_cast<std::size_t>(bytes));
        values.resize(a.count);
    } catch (const std::bad_alloc&) {
        values.clear();
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    if (VEXA_PASS(chain, seekExact(*source, a.value, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, readExact(*source, raw.data(), std::int32_t(bytes), VEXA_UNIT, __LINE__))) {
        values.clear();
        return chain;
    }
    reached(end);
    for (std::uint32_t i = 0; i < a.count; ++i)
        values[i] = a.elementSize == 4 ? dword(raw.data() + 4 * i) : word(raw.data() + 2 * i);
    return chain;
}

Error TifReader::readStrips()
{
    strips.clear();
    const TifIfdDesc& d = desc;
    Error chain = 0;
    if (!d.stripOffsets.present)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kStripOffsetsDetail);
    std::vector<std::uint32_t> offsets, counts;
    if (VEXA_PASS(chain, readArray(d.stripOffsets, offsets)))
        return chain;
    if (d.stripByteCounts.present) {
        if (VEXA_PASS(chain, readArray(d.stripByteCounts, counts)))
            return chain;
        if (counts.size() < offsets.size())
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kStripCountDetail);
    } else if (offsets.size() == 1) {
        std::uint64_t count = 0;
        if (d.compression == 1) {
            count = (std::uint64_t(d.samplesPerPixel) * d.sampleDepth * d.width + 7) / 8 * d.length;
        } else {
            // The data run to the end of the source, which is known only once
            // the source says it is complete: taken earlier, the strip would
            // end wherever the bytes had got to when the directory was read.
            if (!source->isComplete())
                return VEXA_ERROR(kErrShort);
            std::int32_t end = 0;
            if (VEXA_PASS(chain, lengthOf(*source, end, VEXA_UNIT, __LINE__)))
                return chain;
            if (offsets[0] >= std::uint32_t(end))
                return VEXA_ERROR(kErrShort);
            count = std::uint32_t(end) - offsets[0];
        }
        if (count > 0x7FFFFFFF)
            return VEXA_ERROR(kErrShort);
        counts.push_back(static_cast<std::uint32_t>(count));
    } else {
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kStripCountDetail);
    }
    std::uint64_t earlier = 0;
    strips.reserve(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        std::uint32_t count = counts[i];
        const std::uint64_t end = std::uint64_t(offsets[i]) + count;
        std::int32_t at = 0;
        if (end > 0x7FFFFFFF)
            return VEXA_ERROR(kErrShort);
        if (VEXA_PASS(chain, source->seek(std::int32_t(end), kSeekStart, at)))
            return chain;
        if (std::uint64_t(at) < end) {
            // The last strip of uncompressed data in a complete file may be
            // shorter than counted when what is left covers the image.
            const std::uint64_t present = at > std::int32_t(offsets[i]) ? std::uint32_t(at) - offsets[i] : 0;
            const std::uint64_t whole = std::uint64_t(d.width) * d.length / 8;
            const std::uint64_t remainder = whole > earlier ? whole - earlier : 0;
            if (d.compression != 1 || i + 1 != offsets.size() || !source->isComplete() || present < remainder)
                return VEXA_ERROR(kErrShort);
            count = static_cast<std::uint32_t>(present);
        } else {
            reached(std::uint32_t(at));
        }
        earlier += count;
        strips.push_back({offsets[i], count});
    }
    return chain;
}

Error TifReader::readJpegInterchange()
{
    const TifIfdDesc& d = desc;
    Error chain = 0;
    if (d.jpegInterchange == 0 || d.jpegInterchangeLength == 0)
        return VEXA_SITE(readStrips());
    strips.clear();
    const std::uint64_t end = std::uint64_t(d.jpegInterchange) + d.jpegInterchangeLength;
    if (VEXA_PASS(chain, seekExact(*source, end, VEXA_UNIT, __LINE__)))
        return chain;
    reached(end);
    strips.push_back({d.jpegInterchange, d.jpegInterchangeLength});
    return chain;
}

} // namespace vexa
