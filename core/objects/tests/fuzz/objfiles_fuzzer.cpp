// objfiles_fuzzer — libFuzzer's entry for the pointer file, saved search
// file and document history file readers (tests/fuzz/objfiles_input.h). Seeds:
// tests/data/objfiles-seeds/; an input found wrong belongs there, where
// core_objects_tests replays it (ObjectFiles.EverySeedIsReadOrRefused).

#include "core/objects/tests/fuzz/objfiles_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("objfiles_fuzzer");
    objfilesfuzz::readFile(work.path, data, size);
    return 0;
}
