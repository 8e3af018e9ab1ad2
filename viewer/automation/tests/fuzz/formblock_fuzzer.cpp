// formblock_fuzzer — libFuzzer's entry for the 260-byte form request block
// read back from shared memory: the first byte sizes the engine's path
// buffer, the rest is what the embedding window wrote. Seeds:
// viewer/automation/tests/data/formblock-seeds/ (FormLookupReaders.* reads them).
#include "viewer/automation/tests/fuzz/formblock_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024)
        return 0;
    formblockfuzz::lookUp(data, size);
    return 0;
}
