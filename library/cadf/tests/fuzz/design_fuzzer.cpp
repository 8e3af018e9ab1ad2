// design_fuzzer — libFuzzer's entry for the design-file readers: the input
// is the file (tests/fuzz/design_input.h). Seeds: tests/data/design-seeds/;
// an input found wrong belongs there, where library_cadf_tests replays it
// (DamagedDesignFiles.EverySeedThroughEveryReader).

#include "library/cadf/tests/fuzz/design_input.h"

#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The folder the readers work in, removed when the run ends.
struct WorkFolder {
    std::filesystem::path path;
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "design_fuzzer-XXXXXX").string();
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
    if (size > (1u << 18))
        return 0;
    static const WorkFolder work;
    designfuzz::throughEveryReader(work.path, cadftest::Bytes(data, data + size));
    return 0;
}
