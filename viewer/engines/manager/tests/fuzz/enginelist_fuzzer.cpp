// enginelist_fuzzer — libFuzzer's entry for the engine list (VUZozaro.ini):
// the input is the file. Seeds: tests/data/seeds/enginelist-*.ini.

#include "viewer/engines/manager/tests/fuzz/enginelist_input.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool home = [] {
        const std::string folder = "/tmp/enginelist-fuzz-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        return setenv("QAN_HOME", folder.c_str(), 1) == 0;
    }();
    if (!home || size > (1u << 16))
        return 0;
    enginelistfuzz::readWholeList(data, size);
    return 0;
}
