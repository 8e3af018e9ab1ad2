// desktopentry_fuzzer — libFuzzer's entry for the readers of the host
// desktop's entries and glob list (tests/fuzz/desktopentry_input.h). Seeds:
// tests/data/desktopentry-seeds/; an input found wrong belongs there, where
// platform_tests replays it (DesktopEntries.EverySeedOpensTheDocumentWithItsProgram).

#include "platform/tests/fuzz/desktopentry_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 13))
        return 0;
    static const qantest::FuzzFolder work("desktopentry_fuzzer");
    desktopentryfuzz::openWith(work.path, data, size);
    return 0;
}
