// archive_fuzzer — libFuzzer's entry over the readers of compressed bytes
// from outside: the product archive, ZIP archives, compressed record variants
// and bare implode streams (tests/fuzz/archive_input.h). Seeds:
// core/util/tests/data/archive-seeds/; an input found wrong belongs there,
// where core_util_tests replays it (ArchiveSeeds.EverySeedStaysInsideItsFolder).

#include "core/util/tests/fuzz/archive_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qantest::FuzzFolder work("archive_fuzzer");
    archivefuzz::readAll(data, size, work.path);
    return 0;
}
