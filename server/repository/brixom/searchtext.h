// server/repository/brixom/searchtext.h — the search language of the
// provider, parsed.
//
// The provider takes one form of text and no other:
//
//   SELECT name {, name} FROM table
//     [WHERE condition {link condition} [link]]
//     [CONTENTS HAS content {link content}]
//     [ORDER BY name [ASC|DESC] {, name [ASC|DESC]}] [;]
//
//   condition := "(" condition-list ")" | [NOT] name operator value
//   operator  := = | <> | < | > | <= | >= | LIKE | NOT LIKE
//   link      := AND | OR, either followed by NOT
//   value     := 'text' (a quote doubled inside) | integer
//   content   := "(" content-list ")" | (PHRASE | WORD) = 'text'
//                [, ORDERING = (INORDER | RANDOM)] [, DISTANCE = integer]
//
// Keywords in any case; tables "Document", "Version" and "CustomObject".
// Everything else is a syntax error. Names and values are kept as texts: the
// SQL module checks the names against the repository's definitions and binds
// every value, so no text of a search ever becomes SQL.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brx::search {

class SearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Table { Document, Version, CustomObject };

enum class Operator { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like, NotLike };

struct Condition {
    std::string property;
    Operator op = Operator::Equal;
    std::string value;
    bool quoted = true;   // the value was a quoted text, else an integer
};

struct ContentCondition {
    std::string phrase;
    bool inOrder = true;
    int distance = 0;
};

// One element of a WHERE or CONTENTS HAS part, in the text's order: the
// parser has checked that they form a well-built expression.
struct Element {
    enum Kind { Open, Close, And, Or, Not, Test, Content } kind;
    Condition condition{};          // Test
    ContentCondition content{};     // Content
};

struct Order {
    std::string property;
    bool descending = false;
};

struct Query {
    std::vector<std::string> fields;
    Table table = Table::Document;
    std::vector<Element> where;       // empty: every row
    Element::Kind contentLink = Element::And;   // how the contents part joins the conditions
    std::vector<Element> contents;    // empty: no contents part
    std::vector<Order> order;
};

// Parses the text; SearchError (with the place) for anything outside the form.
Query parseSearch(std::string_view text);

}  // namespace brx::search
