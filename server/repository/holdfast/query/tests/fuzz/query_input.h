// One input of the query-language reader: a query text as a client sends it
// to the server. Whatever the text, the reader answers with a tree or with a
// syntax error at a place inside the text, and reads it the same way twice;
// anything else aborts, so libFuzzer and the seed replay of
// holdfast_query_tests report it alike.
#pragma once

#include "server/repository/holdfast/query/parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace queryfuzz {

// The tree's description when the text is a query, else empty.
inline std::string readQuery(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const holdfast::query::ParseResult first = holdfast::query::parse(text);
    const holdfast::query::ParseResult again = holdfast::query::parse(text);
    if (first.ok() != again.ok())
        std::abort();
    if (!first.ok()) {
        if (first.errorOffset > size || first.error.empty() || first.message().empty())
            std::abort();
        return {};
    }
    std::string described = holdfast::query::describe(*first.query);
    if (described.empty() || described != holdfast::query::describe(*again.query))
        std::abort();
    return described;
}

} // namespace queryfuzz
