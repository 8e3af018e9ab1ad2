// snapshotfiles_fuzzer — libFuzzer's entry for the snapshot renderer's
// command file and the DXF drawings its control library reads: the first
// byte picks the file, the rest is its bytes (tests/fuzz/snapshotfiles_input.h).
// Seeds: tests/data/snapshotfiles-seeds/; an input found wrong belongs there,
// where services_engines_snapshot_tests replays it
// (SnapshotFiles.EverySeedIsReadOrRefused).

#include "services/engines/snapshot/tests/fuzz/snapshotfiles_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qantest::FuzzFolder work("snapshotfiles_fuzzer");
    snapshotfuzz::readInput(data, size, work.path);
    return 0;
}
