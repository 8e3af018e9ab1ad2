// server/repository/holdfast/sqlquery.h — a query tree turned into one
// parameterised SELECT over the repository's tables (sqlschema.h).
//
// Part of the SQL module: only the query executor includes it. Every value of
// the query text is bound as a parameter; names (item types, component types,
// attributes, link types) are resolved through the definitions into ids,
// which are bound too. The only text that reaches the SQL is the module's own.
//
// The SELECT's rows, in result order: (kind, id, owner version row,
// component type id, rank), where kind 0 is an item version (id =
// hf_version.id, the other three NULL) and kind 1 a component row (id =
// hf_comp_row.id, with the version row that holds it, its component type and
// its index among that version's rows of the type), then sort key and order
// columns, then from column kResultHeadColumn on the head of the version
// (for a component row, of the version that holds it) as readItemHead reads
// it (sqlstore.h).
//
// Meaning of a query over the stored rows:
// - Candidates are versions of items; with latestOnly only the latest
//   version of each item, at every step of the path.
// - A condition on an attribute holds when the version (or component row)
//   has a value of that attribute that satisfies it; a missing value
//   satisfies only IS NULL (and NOT of a condition). LIKE is case-sensitive;
//   UPPER() folds ASCII letters.
// - A link step keeps the versions of the items linked from (OUTBOUNDLINK)
//   or to (INBOUNDLINK) the items found so far by links of that type.
// - REFERENCEDBY keeps the versions and component rows whose reference
//   attributes point at a version found so far (or at its item as a whole).
// - A full-text condition holds when a large object of the version has
//   text that holds the phrase, ignoring case: its words next to each other
//   in order, found through the word index (a "%" at the end of a phrase
//   lets its last word go on); a phrase with other wildcards (it is a LIKE
//   pattern with its own escape) is looked for as a piece of the text. Its
//   score is 1 or 0 and is compared with the number.
// - Without SORTBY, results come in the order they were stored (component
//   rows in their collection order).
// - With a reader, only versions and component rows of items that the
//   reader may read are results (see aclGrantCondition); the path's earlier
//   levels are not filtered.
//
// Failures throw hf::Exception: kErrItemTypeMissing (7087) for a name the
// repository has no definition of, kErrInvalidValue for a value that the
// attribute's type cannot be compared with, kErrQuerySyntax for a form the
// repository cannot answer.
#pragma once

#include "server/repository/holdfast/query/ast.h"
#include "server/repository/holdfast/query/lexer.h"
#include "server/repository/holdfast/sqlstore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hf::sql {

struct QueryLimits {
    bool latestOnly = false;                 // retrieve option 0x100
    std::optional<std::int64_t> maxResults;  // none: all
    std::optional<QueryReader> reader;       // none: every item is a result
};

// The SQL condition that the access list whose code is the expression
// aclCode grants the privilege (a bound parameter's text, such as "?2") to
// the user (likewise): the item has no list (code 0), or a rule of the list
// for the user, for a group he belongs to or for the public names a
// privilege set that holds the privilege. The rules are found through the
// index on their list, row by row: no temporary table per statement.
std::string aclGrantCondition(const std::string& aclCode, const std::string& user, const std::string& privilege);

// A parameter that holds a string of the query text: a value compared with
// an attribute, converted as the attribute's type stores it, or a LIKE
// pattern as written.
struct TextParam {
    std::size_t param = 0;       // index into params
    std::size_t token = 0;       // the string's index among the text's tokens
    bool asWritten = false;      // a pattern: bound as it stands
    int type = 0;                // else the attribute's type
    std::string attribute;       // and its name, for the error
};

// The parts of items that a repository holds any of: items are built
// without looking for the others.
struct HeldParts {
    bool componentRows = true;
    bool references = true;
};

struct TranslatedQuery {
    std::string sql;
    std::vector<SqlValue> params;            // ?1 … ?n
    std::vector<TextParam> textParams;       // in the order they were bound
    // What the repository held when the query last ran, and the snapshot
    // version it was found in (Store::snapshotVersion): its runs in that
    // snapshot need not look again. Kept by the caller that runs it.
    mutable std::optional<std::pair<std::uint64_t, HeldParts>> held;
};

// The parameters of the translated query for another text of the same
// tokens whose strings at textParams may differ: those strings converted as
// the translation converts them, the other parameters as they are. Throws
// what the translation of that text throws for a value its attribute's type
// cannot take (the first one in the order bound). Into params, whose room
// (and that of its texts) serves again.
void paramsForText(const TranslatedQuery& query, const std::vector<holdfast::query::Token>& tokens,
                   std::vector<SqlValue>& params);

// Result row kinds (first column).
inline constexpr std::int64_t kResultVersion = 0;
inline constexpr std::int64_t kResultComponentRow = 1;
inline constexpr std::size_t kResultHeadColumn = 8;

// A SELECT of one row: 1 when the repository holds any component row (else
// 0), then 1 when it holds any reference (HeldParts).
const char* heldPartsQuery();

// The definitions a query's names are resolved against.
class QueryNames {
public:
    struct Type {
        std::int64_t id = 0;
        int kind = 0;  // 0 item type, 1 component type
    };
    struct Attribute {
        std::int64_t id = 0;
        int type = 0;  // attribute type code
    };
    virtual ~QueryNames() = default;
    virtual std::optional<Type> type(const std::string& name) = 0;
    virtual std::optional<Attribute> attribute(const std::string& name) = 0;
    virtual std::optional<std::int64_t> linkType(const std::string& name) = 0;
    // May a search of these item types (ids) find its answer cheaper among
    // their own items than through its LIKE's trigrams: are they few among
    // many (fewAmongMany below)? Where that is not known, they may be.
    virtual bool fewAmongMany(const std::vector<std::int64_t>& typeIds)
    {
        (void)typeIds;
        return true;
    }
    // Do these item types hold more than kFewTypeItems items together, so
    // that a search of a value that few of them have may find it cheaper
    // among the attribute's values than among their items? Where that is
    // not known, they may.
    virtual bool manyItems(const std::vector<std::int64_t>& typeIds)
    {
        (void)typeIds;
        return true;
    }
    // Is the attribute (its id) one of each of these item types' own, so
    // that the store keeps a row for each of their versions that lacks its
    // value (hf_missing, sqlschema.h)? Where that is not known, it is not.
    virtual bool typesHoldAttribute(const std::vector<std::int64_t>& typeIds, std::int64_t attributeId)
    {
        (void)typeIds;
        (void)attributeId;
        return false;
    }
};

// A search of named item types whose LIKE is driven through the values'
// trigrams counts the types' items first, to read them one by one where
// they are few (at most kFewTypeItems) and the library's other items many;
// that count and its branches cost every search of the types, so the
// statement holds them only for types that may be so few among so many.
// countTypeItems counts, in one look, the items of the types up to
// kFewTypeItems and one more, and the library's up to twice as many and
// one more.
inline constexpr int kFewTypeItems = 1000;
struct TypeItems {
    std::int64_t type = 0;      // the types' items
    std::int64_t library = 0;   // every item
    // Few: at most kFewTypeItems. Among many: more than that many items of
    // other types, whose matches the trigrams would read beside the types'
    // (with fewer, reading them all costs less than the count and its
    // branches).
    bool fewAmongMany() const { return type <= kFewTypeItems && library - type > kFewTypeItems; }
};
TypeItems countTypeItems(Store& store, const std::vector<std::int64_t>& typeIds);

TranslatedQuery translateQuery(const holdfast::query::Query& query, QueryNames& names, const QueryLimits& limits,
                               const Backend& backend);
// How many queries this process has translated (for the tests of the
// callers' cache of translations).
std::uint64_t translatedQueryCount();

}  // namespace hf::sql
