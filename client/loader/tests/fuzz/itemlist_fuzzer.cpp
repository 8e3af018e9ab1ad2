// itemlist_fuzzer — libFuzzer's entry for the loader's item list reader: the
// input is the file a person imports (tests/fuzz/itemlist_input.h). Seeds:
// tests/data/itemlist-seeds/; an input found wrong belongs there, where
// client_loader_tests replays it (ItemListFields.EverySeedIsReadWithoutFault).
// The loader runs in a data home of the program's own, the work folder.

#include "client/loader/tests/fuzz/itemlist_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const qantest::FuzzFolder work("itemlist_fuzzer");
    static const bool homeSet = setenv("QAN_HOME", work.path.c_str(), 1) == 0;
    (void)homeSet;
    itemlistfuzz::readItemList(work.path, data, size);
    return 0;
}
