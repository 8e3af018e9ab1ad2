// contentpath_fuzzer — libFuzzer's entry for the store stage's reading of the
// content file a resource value of an imported XML file names
// (tests/fuzz/contentpath_input.h). Seeds: tests/data/contentpath-seeds/ of
// services/plugins; an input found wrong belongs there, where
// services_plugins_tests replays it
// (XmlStoreContentPath.EverySeedNamesAFileInsideOrNone).

#include "services/plugins/xmlstore/tests/fuzz/contentpath_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    static const qantest::FuzzFolder work("contentpath_fuzzer");
    static const std::filesystem::path in = contentpathfuzz::makeFixture(work.path);
    contentpathfuzz::readValue(in, data, size);
    return 0;
}
