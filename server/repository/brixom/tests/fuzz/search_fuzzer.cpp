// search_fuzzer — libFuzzer's entry for the search provider's reader of
// search texts (tests/fuzz/search_input.h). Seeds: tests/data/search-seeds/;
// an input found wrong belongs there, where brixom_tests replays it
// (BrixomSearchParser.EverySeedReadsOrIsRefused).

#include "server/repository/brixom/tests/fuzz/search_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    searchfuzz::readSearch(data, size);
    return 0;
}
