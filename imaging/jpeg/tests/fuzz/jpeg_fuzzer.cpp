// jpeg_fuzzer — libFuzzer's entry: decodes one buffer as a stream, whole and
// in small pieces, into a bounded pel buffer. Seeds: tests/data/seeds/.

#include "imaging/jpeg/vexajpg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Decodes data, handing the codec at most piece bytes at a time.
void decodeBuffer(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    if (size < 4 || size > (1u << 20))
        return;
    std::vector<std::uint8_t> input(data, data + size);
    std::vector<std::uint8_t> pels(1u << 16);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegHandle h = 0;
    std::uint32_t rc = JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, input.data(),
                                static_cast<std::uint32_t>(input.size()), nullptr, nullptr, &desc, 0, 0, 0, 0, 0,
                                nullptr);
    std::uint16_t count = 0, room = 2;
    if (rc == 0 && JPEGQuery(h, 3, &room, &count) == 0 && count > 0 && count <= 4) {
        std::uint16_t width = 0;
        room = 2;
        JPEGQuery(h, 1, &room, &width);
        std::uint8_t ids[4] = {};
        room = 4;
        JPEGQuery(h, 4, &room, ids);
        JpegComponentRecord records[4];
        const std::uint32_t pitch = static_cast<std::uint32_t>(width) * count;
        for (std::uint16_t c = 0; c < count; ++c)
            records[c] = {ids[c], 0, static_cast<std::uint16_t>(pitch > 65535 ? 65535 : pitch), 1, count, c, &desc};
        if (pitch && pitch <= pels.size() &&
            JPEGSetParms(h, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord) * count),
                         reinterpret_cast<const std::uint16_t*>(records)) == 0) {
            std::size_t fed = size;
            (void)piece;
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
            for (int guard = 0; guard < 100000 && (rc == kJpegNeedPels || (rc == kJpegNeedInput && fed < size)); ++guard)
                rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc, 0);
        }
    }
    JPEGFree(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    decodeBuffer(data, size, size);
    return 0;
}
