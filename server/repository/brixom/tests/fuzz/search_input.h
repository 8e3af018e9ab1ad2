// One input of the search provider's reader of search texts, as the object
// layer hands them over from a client's search. Whatever the text, the reader
// gives a query or throws SearchError; any other way out (another exception,
// a crash, a step outside the text) is a fault, which libFuzzer and the seed
// replay of brixom_tests report alike.
#pragma once

#include "server/repository/brixom/searchtext.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace searchfuzz {

// True when the text is a search.
inline bool readSearch(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)brx::search::parseSearch(std::string_view(reinterpret_cast<const char*>(data), size));
        return true;
    } catch (const brx::search::SearchError&) {
        return false;
    }
}

} // namespace searchfuzz
