// registry_fuzzer — libFuzzer's entry for the registry's readers of its
// stored records: the input is the store's database file
// or records written into it (tests/fuzz/registry_input.h), in a data home of
// the program's own, kept in memory where the system has a tmpfs: the store
// syncs each change, which on a disk took most of an input's time. Seeds:
// tests/data/registry-seeds/; an input found wrong belongs there, where
// platform_tests replays it (RegistryStore.EverySeedIsReadWithoutFault).

#include "platform/tests/fuzz/registry_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    static const qantest::FuzzFolder work("registry_fuzzer", qantest::memoryBackedTemp());
    static const bool homeSet = setenv("QAN_HOME", work.path.c_str(), 1) == 0;
    (void)homeSet;
    registryfuzz::readStore(data, size);
    return 0;
}
