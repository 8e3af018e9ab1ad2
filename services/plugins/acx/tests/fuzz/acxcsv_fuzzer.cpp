// acxcsv_fuzzer — libFuzzer's entry for the customer action import's reading
// of its CSV list (tests/fuzz/acxcsv_input.h). Seeds: tests/data/acxcsv-seeds/;
// an input found wrong belongs there, where services_plugins_acx replays it
// (AcxImportList.EverySeedIsReadAsItsLinesSay).

#include "services/plugins/acx/tests/fuzz/acxcsv_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("acxcsv_fuzzer");
    acxcsvfuzz::readList(work.path, data, size);
    return 0;
}
