// cachefile_fuzzer — libFuzzer's entry for the client cache's readers of its
// files: the first byte picks the file, the rest is its bytes
// (tests/fuzz/cachefile_input.h), in a data home of the program's own.
// Seeds: tests/data/cachefile-seeds/, the cache writers' valid files, which
// the program also writes into QAN_FUZZ_SEED_DIR when that is set; an input
// found wrong belongs there, where library_cache_tests replays it
// (CacheFile.EverySeedIsReadOrRefused).

#include "library/cache/tests/fuzz/cachefile_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    static const qantest::FuzzFolder work("cachefile_fuzzer");
    static const bool ready = [] {
        setenv("QAN_HOME", work.path.c_str(), 1);
        if (const char* seeds = std::getenv("QAN_FUZZ_SEED_DIR")) {
            int n = 0;
            for (const auto& form : cachefuzz::validForms())
                std::ofstream(std::filesystem::path(seeds) / cachefuzz::kReaderNames[n++], std::ios::binary)
                    .write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
        }
        return true;
    }();
    (void)ready;
    (void)cachefuzz::readCacheFile(data, size);
    return 0;
}
