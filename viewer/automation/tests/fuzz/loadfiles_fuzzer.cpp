// loadfiles_fuzzer — libFuzzer's entry for the hand-over's "LOAD FILES"
// section and the file-name list parser. Seeds:
// viewer/automation/tests/data/loadfiles-seeds/ (HandOverReaders.* reads them).
#include "viewer/automation/tests/fuzz/loadfiles_input.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string profile = "/tmp/loadfiles-fuzz-" + std::to_string(getpid()) + ".ini";
    if (size > (1u << 16))
        return 0;
    loadfilesfuzz::takeFiles(data, size, profile);
    return 0;
}
