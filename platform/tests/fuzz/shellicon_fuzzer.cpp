// shellicon_fuzzer — libFuzzer's entry for the look-ups of a file's picture
// through the desktop's icon theme (tests/fuzz/shellicon_input.h). Seeds:
// tests/data/shellicon-seeds/; an input found wrong belongs there, where
// platform_tests replays it (ShellIconThemes.EverySeedIsLookedUpAsItsIndexSays).

#include "platform/tests/fuzz/shellicon_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 13))
        return 0;
    static const qantest::FuzzFolder work("shellicon_fuzzer");
    shelliconfuzz::lookUp(work.path, data, size);
    return 0;
}
