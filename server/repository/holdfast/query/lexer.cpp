// server/repository/holdfast/query/lexer.cpp — the tokens of the query
// language.

#include "server/repository/holdfast/query/lexer.h"

#include "platform/utf8check.h"

namespace holdfast::query {

namespace {

// Plain ASCII comparisons, so the locale plays no part: a byte of a multi-byte UTF-8 character is
// neither digit, letter nor blank, and outside a string it ends in "unexpected character".
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool startsName(char c) { return isLetter(c) || c == '_'; }
// A name takes dots and hyphens greedily: a.b and x-1 are one Name token each, while "x -1" gives
// a Name and the Number -1.
bool continuesName(char c) { return startsName(c) || isDigit(c) || c == '.' || c == '-'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

struct SingleCharToken {
    char character;
    TokenKind kind;
};
constexpr SingleCharToken kSingleCharTokens[] = {
    {'/', TokenKind::Slash},    {'*', TokenKind::Star},     {'(', TokenKind::LParen},
    {')', TokenKind::RParen},   {'[', TokenKind::LBracket}, {']', TokenKind::RBracket},
    {'|', TokenKind::Pipe},     {'@', TokenKind::At},       {',', TokenKind::Comma},
    {'.', TokenKind::Dot},
};

// run() skips blanks and calls next(), which picks a reader by the first character. Each reader
// starts with pos_ on its token's first character and on success leaves it just past the last one;
// after a failure run() stops and hands out what fail() recorded. pos_ is not rewound, so an
// object serves for one run.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    LexResult run()
    {
        LexResult result;
        result.tokens.reserve(text_.size() / 4 + 2);   // about one token in four characters
        while (true) {
            while (pos_ < text_.size() && isBlank(text_[pos_]))
                ++pos_;
            if (pos_ >= text_.size())
                break;
            Token token;
            token.offset = pos_;
            // The tokens read so far stay in the result, but without the End token.
            if (!next(token)) {
                result.errorOffset = errorOffset_;
                result.error = error_;
                return result;
            }
            result.tokens.push_back(std::move(token));
        }
        // Even an empty or blank text yields this one token, placed at the text's length.
        result.tokens.push_back(Token{TokenKind::End, {}, text_.size()});
        result.ok = true;
        return result;
    }

private:
    // The result is false so that a reader can record the error and give up in one return
    // statement.
    bool fail(std::size_t offset, std::string message)
    {
        errorOffset_ = offset;
        error_ = std::move(message);
        return false;
    }

    bool next(Token& token)
    {
        const char c = text_[pos_];
        if (c == '"')
            return string(token);
        // A minus belongs to the number only when a digit follows at once; any other minus that
        // starts a token is refused below.
        if (isDigit(c) || (c == '-' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1])))
            return number(token);
        if (startsName(c)) {
            std::size_t end = pos_ + 1;
            while (end < text_.size() && continuesName(text_[end]))
                ++end;
            token.kind = TokenKind::Name;
            token.text.assign(text_.substr(pos_, end - pos_));
            pos_ = end;
            return true;
        }
        if (c == '=' || c == '!' || c == '<' || c == '>')
            return operatorToken(token);
        // A dot gets here only outside names and numbers: .5 gives Dot, then the Number 5.
        for (const auto& single : kSingleCharTokens) {
            if (single.character == c) {
                token.kind = single.kind;
                ++pos_;
                return true;
            }
        }
        return fail(pos_, "unexpected character");
    }

    // Undoes the doubling of quotes: "a""b" becomes the text a"b.
    bool string(Token& token)
    {
        token.kind = TokenKind::String;
        std::size_t i = pos_ + 1;
        while (i < text_.size()) {
            // The characters up to the next quote or NUL go in at once.
            std::size_t end = i;
            while (end < text_.size() && text_[end] != '"' && text_[end] != '\0')
                ++end;
            token.text.append(text_.substr(i, end - i));
            i = end;
            if (i >= text_.size())
                break;
            if (text_[i] == '\0')
                return fail(i, "NUL character in a string");
            if (i + 1 < text_.size() && text_[i + 1] == '"') {
                token.text.push_back('"');
                i += 2;
                continue;
            }
            // A string is text: bytes that are no UTF-8 are refused here, on
            // every engine alike, rather than compared as they stand.
            const std::size_t malformed = plat::firstMalformedUtf8(text_.substr(pos_ + 1, i - pos_ - 1));
            // The check runs over the raw characters, doubled quotes included, so its position
            // only needs the start of the contents added to be an offset in the whole text.
            if (malformed != std::string_view::npos)
                return fail(pos_ + 1 + malformed, "a string that is not UTF-8 text");
            pos_ = i + 1;
            return true;
        }
        // Points at the opening quote, since the scan has run to the end of the text.
        return fail(pos_, "string without its closing quote");
    }

    // The digits are kept as written and not converted, so no length overflows here and -12.50
    // keeps its last zero.
    bool number(Token& token)
    {
        token.kind = TokenKind::Number;
        std::size_t i = pos_;
        if (text_[i] == '-')
            ++i;
        while (i < text_.size() && isDigit(text_[i]))
            ++i;
        if (i < text_.size() && text_[i] == '.') {
            ++i;
            if (i >= text_.size() || !isDigit(text_[i]))
                return fail(i, "digits expected after the decimal point");
            while (i < text_.size() && isDigit(text_[i]))
                ++i;
        }
        // Refuses 12ab, 1.2.3 and 5-3 rather than splitting them; "5 -3" passes as two numbers.
        if (i < text_.size() && (continuesName(text_[i]) || text_[i] == '"'))
            return fail(i, "a number runs into another token");
        token.text.assign(text_.substr(pos_, i - pos_));
        pos_ = i;
        return true;
    }

    bool operatorToken(Token& token)
    {
        const char c = text_[pos_];
        const char after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        // Tested before the plain "=", which would otherwise split the arrow into "=" and ">".
        if (c == '=' && after == '>') {
            token.kind = TokenKind::Arrow;
            pos_ += 2;
            return true;
        }
        token.kind = TokenKind::Operator;
        if (c == '=') {
            token.text = "=";
            ++pos_;
            return true;
        }
        if (c == '!') {
            if (after != '=')
                return fail(pos_, "\"!\" without \"=\"");
            token.text = "!=";
            pos_ += 2;
            return true;
        }
        // < <= > >=
        token.text.assign(1, c);
        // Only "=" can extend the operator, so <> comes out as two tokens, "<" and ">".
        ++pos_;
        if (after == '=') {
            token.text.push_back('=');
            ++pos_;
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t errorOffset_ = 0;
    std::string error_;
};

}  // namespace

// The tokens hold copies of their characters, so they may outlive the text.
LexResult tokenize(std::string_view text)
{
    return Lexer(text).run();
}

}  // namespace holdfast::query
