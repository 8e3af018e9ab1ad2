// snapshotfiles_fuzzer — libFuzzer's entry for the snapshot renderer's
// command file and the DXF drawings its control library reads: the first
// byte picks the file, the rest is its bytes (tests/fuzz/snapshotfiles_input.h).
// Seeds: tests/data/snapshotfiles-seeds/; an input found wrong belongs there,
// where services_engines_snapshot_tests replays it
// (SnapshotFiles.EverySeedIsReadOrRefused).

#include "services/engines/snapshot/tests/fuzz/snapshotfiles_input.h"

#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The folder each input is written into, removed when the run ends.
struct InputFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("snapshotfiles_fuzzer-" + std::to_string(getpid()));
    InputFolder() { std::filesystem::create_directories(path); }
    ~InputFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFolder folder;
    snapshotfuzz::readInput(data, size, folder.path);
    return 0;
}
