// valuelist_fuzzer — libFuzzer's entry for the value-list editor's import
// file reader (tests/fuzz/valuelist_input.h). Seeds: tests/data/valuelist-seeds/;
// an input found wrong belongs there, where designer_cfgtw_tests replays it
// (ValueListRules.EverySeedIsImportedAsItsLinesSay).

#include "designer/areas/application/tests/fuzz/valuelist_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("valuelist_fuzzer");
    valuelistfuzz::importFile(work.path, data, size);
    return 0;
}
