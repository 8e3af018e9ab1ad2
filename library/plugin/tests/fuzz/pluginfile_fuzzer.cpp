// pluginfile_fuzzer — libFuzzer's entry for the readers of the files a
// plug-in program writes back (tests/fuzz/pluginfile_input.h). Seeds:
// tests/data/pluginfile-seeds/; an input found wrong belongs there, where
// library_plugin_tests replays it (PluginFiles.EverySeedIsReadOrRefused).

#include "library/plugin/tests/fuzz/pluginfile_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("pluginfile_fuzzer");
    pluginfilefuzz::readFile(work.path, data, size);
    return 0;
}
