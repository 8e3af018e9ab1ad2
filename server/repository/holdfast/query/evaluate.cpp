// server/repository/holdfast/query/evaluate.cpp — queries of the client library.
//
// Until the query language lands, a query only has its item type checked
// (the repository's error 7087 when it is missing); any other query is
// refused with the syntax error.

#include "server/repository/holdfast/session.h"

#include <cctype>

namespace hf {
namespace {

// The item type named at the start of "/Type …", empty for "/*" and others.
std::string leadingItemType(std::string_view query)
{
    std::size_t i = 0;
    while (i < query.size() && std::isspace(static_cast<unsigned char>(query[i])))
        ++i;
    if (i >= query.size() || query[i] != '/')
        return {};
    std::size_t start = ++i;
    while (i < query.size() && (std::isalnum(static_cast<unsigned char>(query[i])) || query[i] == '_'))
        ++i;
    return std::string(query.substr(start, i - start));
}

std::shared_ptr<detail::Session> querySession(const std::shared_ptr<detail::Session>& session, std::string_view query,
                                              int language)
{
    if (!session || !session->isOpen())
        throw Exception(kErrNotConnected, "not connected", 0, "Connection");
    if (language != kQueryLanguage)
        throw Exception(kErrQuerySyntax, "unknown query language " + std::to_string(language), 0, "Connection");
    std::string type = leadingItemType(query);
    if (!type.empty())
        session->requireItemType(type);
    throw Exception(kErrQuerySyntax, "query not understood: " + std::string(query), 0, "Connection");
}

}  // namespace

std::vector<ItemPtr> Connection::evaluate(std::string_view query, int language, const QueryOptions& /*options*/)
{
    querySession(session_, query, language);
    return {};
}

std::unique_ptr<Cursor> Connection::execute(std::string_view query, int language, const QueryOptions& /*options*/)
{
    querySession(session_, query, language);
    return nullptr;
}

}  // namespace hf
