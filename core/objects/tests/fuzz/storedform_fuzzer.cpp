// storedform_fuzzer — libFuzzer's entry for the read conversion of the stored
// forms a repository's database gives back (tests/fuzz/storedform_input.h).
// Seeds: tests/data/storedform-seeds/; an input found wrong belongs there,
// where core_objects_tests replays it (StoredForms.EverySeedIsReadWithinItsRecord).
// With QAN_FUZZ_SEED_DIR set, the program writes the product's own form of a
// new record of every kind there.

#include "core/objects/tests/fuzz/storedform_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 15))
        return 0;
    static const qantest::FuzzFolder work("storedform_fuzzer");
    static const bool home = setenv("QAN_HOME", work.path.c_str(), 1) == 0;
    (void)home;
    static const bool seeded = [] {
        if (const char* folder = std::getenv("QAN_FUZZ_SEED_DIR"))
            for (const std::string& form : storedformfuzz::productForms()) {
                const std::string name = "kind" + std::to_string(std::uint8_t(form[0])) + "-library" +
                                         std::to_string(std::uint8_t(form[1]));
                std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << form;
            }
        return true;
    }();
    (void)seeded;
    storedformfuzz::readForm(data, size);
    return 0;
}
