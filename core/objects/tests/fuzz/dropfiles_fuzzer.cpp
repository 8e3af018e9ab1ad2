// dropfiles_fuzzer — libFuzzer's entry for the reader of the files a drop
// from another program names (tests/fuzz/dropfiles_input.h). Seeds:
// tests/data/dropfiles-seeds/; an input found wrong belongs there, where
// core_objects_tests replays it (DragDropItems.EverySeedDropIsReadOrRefused).

#include "core/objects/tests/fuzz/dropfiles_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const qantest::FuzzFolder work("dropfiles_fuzzer");
    dropfilesfuzz::readInput(work.path, data, size);
    return 0;
}
