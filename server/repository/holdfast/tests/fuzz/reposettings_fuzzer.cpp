// reposettings_fuzzer — libFuzzer's entry for a repository's settings file
// (tests/fuzz/reposettings_input.h). Seeds: tests/data/reposettings-seeds/;
// an input found wrong belongs there, where holdfast_tests replays it
// (RepositorySettings.EverySeedIsTakenWholeOrRefused).

#include "server/repository/holdfast/tests/fuzz/reposettings_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder home("reposettings_fuzzer");
    static const bool homeSet = ::setenv("QAN_HOME", home.path.c_str(), 1) == 0;
    if (!homeSet)
        return 0;
    reposettingsfuzz::readSettings("fz", data, size);
    return 0;
}
