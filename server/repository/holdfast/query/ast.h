// server/repository/holdfast/query/ast.h — the syntax tree of the
// repository's query language (query-language code 7).
//
// A query selects items. It starts at one or more item types (or every item
// type, "*"), narrows them with a condition in brackets, and may walk on
// from there: to child components, along links in either direction, or to
// the items that reference the current ones. It may end with one sort key.
//
//   /VYXFolder [@VYXObjKey = "k"] /OUTBOUNDLINK[@LINKTYPE = "YRFolder"]
//       /@TARGETITEMREF => * [@SEMANTICTYPE = 1] SORTBY (@VYXText2 ASCENDING)
//
// The tree holds names exactly as written; resolving them against the
// repository's definitions is the translator's business. Values are kept as
// literals and never become SQL text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace holdfast::query {

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, NotLike };

struct Literal {
    enum class Kind { String, Integer, Decimal, Null };
    Kind kind = Kind::Null;
    std::string text;      // the string's characters (quotes undoubled), or the number as written
    std::int64_t integer = 0;  // Kind::Integer
    double decimal = 0;        // Kind::Decimal
    // A string: the index of its token among the text's tokens (lexer.h).
    std::size_t token = kNoToken;
    static constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);
};

// An attribute operand: @NAME or UPPER(@NAME).
struct AttributeRef {
    std::string name;
    bool upper = false;
};

// One phrase of a full-text condition: 'phrase' [ESCAPE 'c'].
struct FullTextTerm {
    std::string phrase;
    std::optional<std::string> escape;
};

// A condition inside brackets.
struct Condition {
    enum class Kind {
        Compare,   // attribute op value [ESCAPE "c"]
        IsNull,    // attribute IS NULL
        IsNotNull, // attribute IS NOT NULL
        FullText,  // contains-text(.//TLXPARTS/@TIEREF, "'a' & 'b' | 'c'") op number
        And,       // children, two or more
        Or,        // children, two or more
        Not,       // one child
    };
    Kind kind = Kind::Compare;

    AttributeRef attribute;             // Compare, IsNull, IsNotNull
    CompareOp op = CompareOp::Equal;    // Compare, FullText (score op number)
    Literal value;                      // Compare; FullText: the number compared with
    std::optional<std::string> escape;  // Compare with Like/NotLike

    // FullText: terms joined by connectives; connectives[i] joins terms[i]
    // and terms[i + 1] and is '&' (both) or '|' (either); '&' binds tighter.
    std::vector<FullTextTerm> terms;
    std::vector<char> connectives;

    std::vector<Condition> children;    // And, Or, Not
};

// One step after the root.
struct Step {
    enum class Kind {
        Component,     // /Name [cond]: child components of that component type
        OutboundLink,  // /OUTBOUNDLINK[@LINKTYPE = "t"]/@TARGETITEMREF => Type [cond]
        InboundLink,   // /INBOUNDLINK[@LINKTYPE = "t"]/@SOURCEITEMREF => Type [cond]
        ReferencedBy,  // /REFERENCEDBY/@REFERENCER => Type [cond]
    };
    Kind kind = Kind::Component;
    std::string name;        // Component: the component type; links: the target type, "*" for any
    std::string linkType;    // OutboundLink, InboundLink
    std::optional<Condition> condition;
};

struct SortKey {
    std::string attribute;
    bool descending = false;
};

struct Query {
    std::vector<std::string> rootTypes;  // "*" alone for every item type; two or more: a union
    std::optional<Condition> rootCondition;
    std::vector<Step> steps;
    std::optional<SortKey> sort;
};

// A compact, canonical rendering of a tree, for traces and tests, e.g.
// (query (root VYXFolder) (where (= @VYXObjKey "k")) (out "YRFolder" * ...)).
std::string describe(const Query& query);
std::string describe(const Condition& condition);

}  // namespace holdfast::query
