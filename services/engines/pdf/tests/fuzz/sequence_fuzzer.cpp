// sequence_fuzzer — libFuzzer's entry for the batch sequence reader and the
// scripts it runs (tests/fuzz/sequence_input.h). Seeds:
// tests/data/sequence-seeds/; an input found wrong belongs there, where
// services_engines_pdf_tests replays it (BatchSequences.EverySeedIsReadOrRefused).

#include "services/engines/pdf/tests/fuzz/sequence_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    sequencefuzz::readSequence(data, size);
    return 0;
}
