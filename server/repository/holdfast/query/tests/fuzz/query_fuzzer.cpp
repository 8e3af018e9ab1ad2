// query_fuzzer — libFuzzer's entry for the query-language reader: the input
// is the query text a client sends (tests/fuzz/query_input.h). Seeds:
// tests/data/query-seeds/; an input found wrong belongs there, where
// holdfast_query_tests replays it (QueryParser.EverySeedReadsOrIsRefused).

#include "server/repository/holdfast/query/tests/fuzz/query_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Longer texts are refused by their length alone.
    if (size > holdfast::query::kMaxQueryLength + 16)
        return 0;
    queryfuzz::readQuery(data, size);
    return 0;
}
