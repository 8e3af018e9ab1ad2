// server/repository/holdfast/query/parser.h — reads a query text of the
// repository's query language (query-language code 7) into its tree.
//
// Grammar (keywords ignore case; blanks separate tokens anywhere):
//
//   query     := root linkstep* [endstep] [SORTBY '(' '@' name (ASCENDING | DESCENDING) ')']
//   root      := ( '/' name | '/' '*' | '(' '/' name ('|' '/' name)+ ')' ) [cond]
//   linkstep  := '/' OUTBOUNDLINK link '/' '@' TARGETITEMREF '=>' target
//              | '/' INBOUNDLINK link '/' '@' SOURCEITEMREF '=>' target
//   endstep   := '/' REFERENCEDBY '/' '@' REFERENCER '=>' target
//              | '/' name [cond]                              (child components)
//   link      := '[' '@' LINKTYPE '=' string ']'
//   target    := ( '*' | name ) [cond]
//   cond      := '[' or [AND | OR] ']'      (a dangling connective before ']' is ignored)
//   or        := and (OR and)*
//   and       := unary (AND unary)*
//   unary     := NOT unary | '(' or ')' | predicate
//   predicate := attr op value
//              | attr [NOT] LIKE string [ESCAPE string]
//              | attr IS [NOT] NULL
//              | (contains-text | contains-text-oracle)
//                    '(' '.' '/' '/' TLXPARTS '/' '@' TIEREF ',' string ')' op number
//   attr      := '@' name | UPPER '(' '@' name ')'
//   op        := '=' | '!=' | '<' | '<=' | '>' | '>='
//   value     := string | number
//
// The string of a full-text condition holds phrases in single quotes (a
// doubled single quote stands for one), each optionally followed by
// ESCAPE 'c', joined by '&' (both) or '|' (either).
//
// A text outside this language, longer than kMaxQueryLength, nested deeper
// than kMaxNestingDepth or past the other bounds below fails; it never
// crashes or runs away, and what passes stays within what the SQL that it
// becomes may hold.
#pragma once

#include "server/repository/holdfast/query/ast.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace holdfast::query {

constexpr std::size_t kMaxQueryLength = 64 * 1024;
constexpr int kMaxNestingDepth = 64;       // parentheses and NOTs inside one condition
constexpr std::size_t kMaxSteps = 32;      // steps after the root
constexpr std::size_t kMaxRootTypes = 64;  // item types of a union
constexpr std::size_t kMaxFullTextTerms = 64;
constexpr std::size_t kMaxConditions = 256;  // comparisons, null tests and full-text phrases in all

struct ParseResult {
    std::optional<Query> query;  // set when the text is a valid query
    std::size_t errorOffset = 0; // else: where reading stopped
    std::string error;           // and why, e.g. "expected ']'"

    bool ok() const { return query.has_value(); }
    // "query syntax error at offset 12: expected ']'"
    std::string message() const;
};

ParseResult parse(std::string_view text);

}  // namespace holdfast::query
