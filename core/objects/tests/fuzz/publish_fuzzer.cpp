// publish_fuzzer — libFuzzer's entry for the publish configuration file and
// publish state file readers (tests/fuzz/publish_input.h). Seeds:
// tests/data/publish-seeds/; an input found wrong belongs there, where
// core_objects_tests replays it (PublishFiles.EverySeedIsReadOrRefused).

#include "core/objects/tests/fuzz/publish_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("publish_fuzzer");
    publishfuzz::readFile(work.path, data, size);
    return 0;
}
