// modulefiles_fuzzer — libFuzzer's entry for the readers of the files beside
// the modules: language libraries' string tables and version resources
// (tests/fuzz/modulefiles_input.h). Seeds: tests/data/modulefiles-seeds/; an
// input found wrong belongs there, where platform_tests replays it
// (ModuleFiles.EverySeedIsReadOrRefused).

#include "platform/tests/fuzz/modulefiles_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const qantest::FuzzFolder work("modulefiles_fuzzer");
    modulefilesfuzz::readFile(work.path, data, size);
    return 0;
}
