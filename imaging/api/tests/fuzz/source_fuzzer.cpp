// source_fuzzer — libFuzzer's entry: the input's first bytes are a script of
// operations on byte sources (create, append, read, seek, clone, complete,
// length, destroy) made over the rest of the input, in memory and as a file.
// Seeds: tests/data/seeds/source-*.bin.

#include "imaging/api/vexaapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes the first 32 bytes as sixteen steps of two bytes, an operation and its argument, and uses
// the rest as content for a buffer source and for a temporary file read through a file source. The
// argument also picks the source from a list that clones join, and every handle in that list is
// destroyed at the end.
constexpr std::size_t kScript = 32;

void run(const std::uint8_t* data, std::size_t size)
{
    // An input of exactly 32 bytes still runs, with no content.
    if (size < kScript || size > (1u << 20))
        return;
    const std::uint8_t* script = data;
    const std::uint8_t* bytes = data + kScript;
    const std::size_t n = size - kScript;
    rcStruct rc{sizeof(rcStruct), 0};
    std::vector<SimHandle> sources;
    SimHandle first = 0;
    SimTbsCreateByteBufferSrc(nullptr, 0, 0, &first, &rc);
    // This entry keeps the list from being empty, which the modulo that picks a source relies on.
    sources.push_back(first);

    // The process id keeps fuzzers running side by side from overwriting each other's file.
    const std::string path = "/tmp/source-fuzz-" + std::to_string(getpid());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, n, f);
        std::fclose(f);
        SimHandle file = 0;
        if (SimTbsCreateByteFileSrc(path.c_str(), 0, &file, &rc) == 0)
            sources.push_back(file);
    }

    std::vector<std::uint8_t> out(4096);
    std::size_t fed = 0;
    for (std::size_t i = 0; i + 1 < kScript; i += 2) {
        const SimHandle s = sources[script[i + 1] % sources.size()];
        const std::uint32_t arg = script[i + 1];
        std::uint32_t got = 0;
        switch (script[i] % 8) {
        case 0:
            if (fed < n) {
                const std::size_t k = std::min<std::size_t>(n - fed, 1 + arg * 37);
                SimTbsAppendByteBufferSrc(s, const_cast<std::uint8_t*>(bytes + fed), static_cast<std::uint32_t>(k),
                                          kSimBufferCopy, 0, &rc);
                // Moves on whatever the append returned, so a refused piece is skipped, not
                // retried.
                fed += k;
            }
            break;
        // At most 1 + 255 * 16 = 4081 bytes, which fits the 4096 of out.
        case 1: SimTbsReadByteSrc(s, out.data(), 1 + arg * 16, &got, 0, &rc); break;
        // The cast allows seeking backwards: 200 becomes -56, an offset of -2968.
        case 2: SimTbsSeekByteSrc(s, static_cast<std::int8_t>(arg) * 53, arg % 3, &got, &rc); break;
        case 3: {
            SimHandle clone = 0;
            if (sources.size() < 8 && SimTbsCloneByteSrc(s, &clone, &rc) == 0)
                sources.push_back(clone);
            break;
        }
        case 4: SimTbsSetByteSrcComplete(s, &rc); break;
        case 5: SimTbsQuerySrcLength(s, &got, 0, &rc); break;
        case 6: SimTbsReadByteSrc(s, out.data(), static_cast<std::uint32_t>(out.size()), &got, 0, &rc); break;
        default: SimTbsDestroySrc(0x1000 + arg, &rc); break;   // a made-up handle
        }
    }
    for (SimHandle s : sources)
        SimTbsDestroySrc(s, &rc);
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run(data, size);
    return 0;
}
