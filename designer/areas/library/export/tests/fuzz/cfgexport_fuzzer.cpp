// cfgexport_fuzzer — libFuzzer's entry for the configuration export file's
// readers (tests/fuzz/cfgexport_input.h): the first byte picks the target
// library's type, the rest is the file. Seeds: tests/data/cfgexport-seeds/;
// an input found wrong belongs there, where designer_cfglb_file_tests
// replays it (ExportFileTest.EverySeedIsReadOrRefused).

#include "designer/areas/library/export/tests/fuzz/cfgexport_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 15))
        return 0;
    static const qantest::FuzzFolder work("cfgexport_fuzzer");
    cfgexportfuzz::readExportFile(work.path, data, size);
    return 0;
}
