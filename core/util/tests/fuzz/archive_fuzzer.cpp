// archive_fuzzer — libFuzzer's entry over the readers of compressed bytes
// from outside: the product archive, ZIP archives, compressed record variants
// and bare implode streams (tests/fuzz/archive_input.h). Seeds:
// core/util/tests/data/archive-seeds/; an input found wrong belongs there,
// where core_util_tests replays it (ArchiveSeeds.EverySeedStaysInsideItsFolder).

#include "core/util/tests/fuzz/archive_input.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The folder the expansions write into, removed when the run ends.
struct WorkFolder {
    std::filesystem::path path;
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "archive_fuzzer-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const WorkFolder work;
    archivefuzz::readAll(data, size, work.path);
    return 0;
}
