// integration/office/tests/fuzz/readers_fuzzer.cpp — the tag, parameter,
// specifier and field-code readers on any bytes.

#include "integration/office/framework/readers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    // Without a newline cut is npos: first takes the whole input, while npos + 1 would wrap to 0
    // and give rest the same text again. "ab", newline, "cd" gives first "ab" and rest "cd".
    const std::string_view first = text.substr(0, cut), rest = cut == std::string_view::npos ? "" : text.substr(cut + 1);
    (void)office::readTag(first);
    (void)office::readParameter(first);
    (void)office::trimAppPropString(first);
    (void)office::fieldShowsProperty(rest, first);
    return 0;
}
