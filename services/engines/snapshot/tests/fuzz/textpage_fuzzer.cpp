// textpage_fuzzer — libFuzzer's entry for the snapshot's text documents: the
// input is the file (tests/fuzz/textpage_input.h). Seeds:
// tests/data/text-seeds/; an input found wrong belongs there, where
// services_engines_snapshot_tests replays it (TextPages.EverySeedOpensAndDraws).
// Fontconfig keeps its configuration for the life of the process: run with
// LSAN_OPTIONS=suppressions=platform/gui/tests/lsan.supp.

#include "services/engines/snapshot/tests/fuzz/textpage_input.h"

#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The file each input is written to, removed when the run ends.
struct InputFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("textpage_fuzzer-" + std::to_string(getpid()) + ".txt");
    ~InputFile()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    textpagefuzz::drawTextBytes(data, size, file.path);
    return 0;
}
