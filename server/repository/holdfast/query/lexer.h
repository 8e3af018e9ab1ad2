// server/repository/holdfast/query/lexer.h — the tokens of the query
// language.
//
// Strings are written between double quotes, a doubled quote standing for
// one; any character but NUL may stand inside, since item keys carry control
// characters as separators, and a string must be UTF-8 text. Names start with a letter or "_" and go on with
// letters, digits, "_", "." and "-" (`SYSROOTATTRS.CREATETS`, `item-type`,
// `contains-text`). Numbers are decimal, with an optional sign and fraction.
// Keywords are names; the parser recognises them, ignoring case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace holdfast::query {

enum class TokenKind {
    End,
    Slash,      // /
    Star,       // *
    LParen,     // (
    RParen,     // )
    LBracket,   // [
    RBracket,   // ]
    Pipe,       // |
    At,         // @
    Arrow,      // =>
    Comma,      // ,
    Dot,        // .
    Operator,   // = != < <= > >=
    String,     // text: the characters, quotes undoubled
    Number,     // text: as written
    Name,       // text: as written
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t offset = 0;  // of its first character in the query text
};

struct LexResult {
    std::vector<Token> tokens;  // ends with an End token when ok
    bool ok = false;
    std::size_t errorOffset = 0;
    std::string error;
};

// Splits a query text into tokens. The caller bounds the text's length.
LexResult tokenize(std::string_view text);

}  // namespace holdfast::query
