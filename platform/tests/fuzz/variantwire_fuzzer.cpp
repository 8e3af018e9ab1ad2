// variantwire_fuzzer — libFuzzer's entry for the reader of VARIANTs a peer
// sends over the running-object table: the input is the bytes of the values.
// Seeds: tests/data/variantwire-seeds/; an input found wrong belongs there,
// where platform_tests replays it (VariantWire.EverySeedReadsOrIsRefused).

#include "platform/tests/fuzz/variantwire_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    variantwirefuzz::readValues(data, size);
    return 0;
}
