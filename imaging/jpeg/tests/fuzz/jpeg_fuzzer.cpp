// jpeg_fuzzer — libFuzzer's entry: decodes one buffer as a stream whole, as a
// chain of small pieces, and with its scan data handed over a few bytes per
// call, into a bounded pel buffer; the three must give the same answer and the
// same samples. Seeds: tests/data/seeds/.

#include "imaging/jpeg/vexajpg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    std::uint32_t rc = 0;
    Bytes pels;
    std::uint64_t delivered = 0;
};

enum class Split { Whole, Chain, Streamed };

// Where the first scan's data begins, as far as the segments' lengths say.
std::size_t headerEnd(const Bytes& s)
{
    std::size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF) {
        const std::size_t length = static_cast<std::size_t>(s[i + 2] << 8 | s[i + 3]);
        const bool sos = s[i + 1] == 0xDA;
        i += 2 + length;
        if (sos)
            break;
    }
    return i < s.size() ? i : s.size();
}

Outcome decode(const Bytes& input, Split split, std::uint32_t piece, std::uint32_t beyondHeaders = 0)
{
    Outcome o;
    std::vector<Bytes> pieces;
    const std::size_t first =
        split == Split::Streamed ? std::min(input.size(), headerEnd(input) + beyondHeaders) : input.size();
    const bool buffer = split != Split::Chain;
    if (split != Split::Chain)
        pieces.emplace_back(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(first));
    else
        for (std::size_t at = 0; at < first; at += piece)
            pieces.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(std::min(first, at + piece)));
    std::vector<Buf_Desc> chain(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        chain[i] = {pieces[i].data(), static_cast<std::uint32_t>(pieces[i].size()), 0,
                    i + 1 < pieces.size() ? &chain[i + 1] : nullptr};
    if (chain.empty())
        return o;
    o.pels.assign(1u << 16, 0);
    Buf_Desc desc{o.pels.data(), static_cast<std::uint32_t>(o.pels.size()), 0, nullptr};
    JpegHandle h = 0;
    o.rc = buffer ? JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, pieces[0].data(),
                             static_cast<std::uint32_t>(pieces[0].size()), nullptr, nullptr, &desc, 0, 0, 0, 0, 0,
                             nullptr)
                  : JPEGInit(&h, kJpegInputChain | kJpegOutputBuffer | kJpegPelsChains, chain.data(), 0, nullptr,
                             nullptr, &desc, 0, 0, 0, 0, 0, nullptr);
    std::uint16_t count = 0, room = 2;
    if (o.rc == 0 && JPEGQuery(h, 3, &room, &count) == 0 && count > 0 && count <= 4) {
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
        o.rc = 0xFFFF;
        if (pitch && pitch <= o.pels.size())
            o.rc = JPEGSetParms(h, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord) * count),
                                reinterpret_cast<const std::uint16_t*>(records));
        std::size_t fed = first;
        Bytes more;
        if (o.rc == 0)
            o.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
        for (int guard = 0; guard < 100000; ++guard) {
            if (o.rc == kJpegNeedPels) {
                // Each buffer's samples count; the buffer is then used again.
                for (std::uint32_t i = 0; i < desc.bufused; ++i)
                    o.delivered = o.delivered * 31 + o.pels[i];
                o.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc, 0);
            } else if (o.rc == kJpegNeedInput && fed < input.size()) {
                const std::size_t n = std::min<std::size_t>(piece, input.size() - fed);
                more.assign(input.begin() + static_cast<std::ptrdiff_t>(fed),
                            input.begin() + static_cast<std::ptrdiff_t>(fed + n));
                fed += n;
                o.rc = JPEGRun(h, more.data(), static_cast<std::uint32_t>(more.size()), nullptr, nullptr, nullptr, 0);
            } else {
                break;
            }
        }
        if (o.rc == 0)
            for (std::uint32_t i = 0; i < desc.bufused; ++i)
                o.delivered = o.delivered * 31 + o.pels[i];
    }
    JPEGFree(h);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5 || size > (1u << 18))
        return 0;
    // The first byte chooses the size of the pieces and how far past the
    // headers the first one reaches; the rest is the stream.
    const std::uint32_t piece = 1 + data[0] % 13;
    const std::uint32_t beyond = data[0] / 13 % 5 * 3;
    const Bytes input(data + 1, data + size);
    const Outcome whole = decode(input, Split::Whole, 0);
    for (Split split : {Split::Chain, Split::Streamed}) {
        const Outcome part = decode(input, split, piece, beyond);
        // Headers that run past where their lengths said they end cannot be
        // read by JPEGInit from the first bytes alone.
        if (split == Split::Streamed && part.rc == 0x8BD3)
            continue;
        if (part.rc != whole.rc || (whole.rc == 0 && part.delivered != whole.delivered))
            std::abort();
    }
    return 0;
}
