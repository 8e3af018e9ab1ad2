// server/repository/brixom/searchparser.cpp — the provider's search texts,
// parsed by recursive descent into searchtext.h's form.

#include "server/repository/brixom/searchtext.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace brx::search {
namespace {

// Turns a search text into a Query in two passes: tokenize cuts the whole text into a vector of
// tokens closed by an End token, then SearchParser walks that vector with a single index, pos_.
// Its parse method takes the clauses in their fixed order and fills the Query as it goes.
// Conditions are not built into a tree: conditionList and term call each other and append to one
// flat vector, in which Open and Close elements mark the nesting. The first error throws
// SearchError, so a caller gets a complete Query or none.
constexpr std::size_t kMaxSearchText = 64 * 1024;
constexpr std::size_t kMaxName = 256;
// Counted in bytes after doubled quotes are collapsed, so the surrounding quotes and the second
// quote of a pair do not count.
constexpr std::size_t kMaxValue = 10000;
// Bounds the recursion of conditionList, which starts at depth 0 and fails above this value: 64
// nested parentheses pass, a 65th does not.
constexpr int kMaxDepth = 64;

struct SearchToken {
    // End is the default kind, so a token created without setting one marks the end of the text.
    enum Kind { Name, Text, Number, Symbol, End } kind = End;
    std::string text;
    // Byte offset of the token's first character, counted from 0, which the parser puts in its
    // error messages.
    std::size_t at = 0;
};

// ASCII letters match in either case. The casts to unsigned char are needed because std::tolower
// is undefined for negative char values, which bytes above 127 can be.
bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<SearchToken> tokenize(std::string_view s)
{
    std::vector<SearchToken> out;
    std::size_t i = 0;
    // Reports i, which moves on only once a token is complete. An unterminated text is therefore
    // reported at its opening quote, not at the end of the input.
    auto fail = [&](const char* what) { throw SearchError(std::string(what) + " at " + std::to_string(i)); };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        SearchToken t;
        t.at = i;
        if (std::isalpha(c) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            t.kind = SearchToken::Name;
            t.text = std::string(s.substr(i, j - i));
            if (t.text.size() > kMaxName)
                fail("name too long");
            i = j;
        } else if (std::isdigit(c) || (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // Starts past the first character, which is either a digit or a minus already known to
            // have a digit after it. A minus without a digit directly behind it is an unexpected
            // character.
            std::size_t j = i + 1;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            t.kind = SearchToken::Number;
            t.text = std::string(s.substr(i, j - i));
            // The converted number is thrown away: the conversion only proves that the digits fit
            // 64 bits. 9223372036854775807 passes and 9223372036854775808 fails, while the token
            // keeps the digits as written, leading zeros included.
            std::int64_t check = 0;
            auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), check);
            if (ec != std::errc() || p != t.text.data() + t.text.size())
                fail("number out of range");
            i = j;
        } else if (c == '\'') {
            std::string value;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size())
                    fail("unterminated text");
                if (s[j] == '\'') {
                    // Two quotes in a row stand for one quote inside the text; a single one ends
                    // it. 'it''s' gives it's, and '' with nothing between gives an empty value.
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        value += '\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            if (value.size() > kMaxValue)
                fail("text too long");
            t.kind = SearchToken::Text;
            t.text = std::move(value);
            i = j;
        } else {
            static constexpr std::string_view kTwo[] = {"<=", ">=", "<>"};
            t.kind = SearchToken::Symbol;
            bool two = false;
            // The two-character symbols are tried first, otherwise <= would be split into < and =.
            // At the last character substr just returns one character, which matches none of them.
            for (auto sym : kTwo)
                if (s.substr(i, 2) == sym)
                    two = true;
            if (two) {
                t.text = std::string(s.substr(i, 2));
                i += 2;
            } else if (c == '(' || c == ')' || c == ',' || c == '=' || c == '<' || c == '>' || c == ';') {
                t.text = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                fail("unexpected character");
            }
        }
        out.push_back(std::move(t));
    }
    // The parser relies on this closing token: it reads tokens without bounds checks and stops
    // advancing here.
    SearchToken end;
    end.at = s.size();
    out.push_back(end);
    return out;
}

class SearchParser {
public:
    // The tokens must end with an End token, as tokenize's do, because peek indexes the vector
    // unchecked.
    explicit SearchParser(std::vector<SearchToken> tokens) : tokens_(std::move(tokens)) {}

    Query parse()
    {
        Query q;
        expectWord("SELECT");
        q.fields.push_back(name());
        while (symbol(","))
            q.fields.push_back(name());
        expectWord("FROM");
        const std::string table = name();
        if (sameWord(table, "Document"))
            q.table = Table::Document;
        else if (sameWord(table, "Version"))
            q.table = Table::Version;
        else if (sameWord(table, "CustomObject"))
            q.table = Table::CustomObject;
        else
            fail("no table " + table);
        if (word("WHERE")) {
            // Stops at a link only when that link ends the list, so a link found afterwards
            // belongs to the clause level. In "WHERE a = 1 OR CONTENTS HAS ..." the OR becomes
            // contentLink; with no link written, contentLink stays And.
            conditionList(q.where, false, 0);
            // A link left at the end joins what follows: the contents part.
            if (isLink()) {
                q.contentLink = linkKind();
                advance();
                if (word("NOT"))
                    fail("NOT before the contents part");
            }
        }
        if (word("CONTENTS")) {
            expectWord("HAS");
            conditionList(q.contents, true, 0);
            // A link after the contents part has nothing to join, so it is accepted and dropped.
            if (isLink())
                advance();
        }
        if (word("ORDER")) {
            expectWord("BY");
            do {
                Order o;
                o.property = name();
                if (word("DESC"))
                    o.descending = true;
                else
                    word("ASC");
                q.order.push_back(o);
            } while (symbol(","));
        }
        // The semicolon is optional, so the result is ignored; the End check below then refuses
        // anything after it.
        symbol(";");
        if (peek().kind != SearchToken::End)
            fail("unexpected text");
        return q;
    }

private:
    const SearchToken& peek() const { return tokens_[pos_]; }
    // Stays put on the End token, which keeps pos_ a valid index however often this is called.
    void advance()
    {
        if (tokens_[pos_].kind != SearchToken::End)
            ++pos_;
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw SearchError("syntax error at " + std::to_string(peek().at) + ": " + what);
    }
    // The kind is compared as well as the text, so a quoted 'AND' is a value and not a link.
    bool wordAt(std::size_t at, std::string_view w) const
    {
        return tokens_[at].kind == SearchToken::Name && sameWord(tokens_[at].text, w);
    }
    bool word(std::string_view w)
    {
        if (!wordAt(pos_, w))
            return false;
        advance();
        return true;
    }
    void expectWord(std::string_view w)
    {
        if (!word(w))
            fail("expected " + std::string(w));
    }
    bool symbol(std::string_view s)
    {
        if (peek().kind != SearchToken::Symbol || peek().text != s)
            return false;
        advance();
        return true;
    }
    void expectSymbol(std::string_view s)
    {
        if (!symbol(s))
            fail("expected " + std::string(s));
    }
    // Keeps clause words from being read as names, so "SELECT a, FROM" fails at FROM instead of
    // taking it as a field. PHRASE, WORD, ORDERING and DISTANCE are not listed and can still name
    // a property.
    static bool reserved(std::string_view w)
    {
        static constexpr std::string_view kWords[] = {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "LIKE",
                                                       "CONTENTS", "HAS", "ORDER", "BY", "ASC", "DESC"};
        for (auto k : kWords)
            if (sameWord(w, k))
                return true;
        return false;
    }
    std::string name()
    {
        if (peek().kind != SearchToken::Name || reserved(peek().text))
            fail("expected a name");
        std::string n = peek().text;
        advance();
        return n;
    }
    bool isLink() const { return wordAt(pos_, "AND") || wordAt(pos_, "OR"); }
    Element::Kind linkKind() const { return wordAt(pos_, "AND") ? Element::And : Element::Or; }
    // A link that ends the list (before the contents part, ORDER BY, ";" or the end).
    bool linkEndsList() const
    {
        std::size_t next = pos_ + 1;
        const SearchToken& t = tokens_[next];
        return t.kind == SearchToken::End || (t.kind == SearchToken::Symbol && t.text == ";") ||
               wordAt(next, "CONTENTS") || wordAt(next, "ORDER");
    }

    // Appends in text order and applies no precedence between AND and OR; that is left to the
    // reader of the vector. "a = 1 OR NOT (b = 2)" gives Test, Or, Not, Open, Test, Close.
    void conditionList(std::vector<Element>& out, bool contents, int depth)
    {
        if (depth > kMaxDepth)
            fail("too deeply nested");
        term(out, contents, depth);
        while (isLink() && !linkEndsList()) {
            out.push_back({linkKind()});
            advance();
            if (word("NOT"))
                out.push_back({Element::Not});
            term(out, contents, depth);
        }
    }

    void term(std::vector<Element>& out, bool contents, int depth)
    {
        if (symbol("(")) {
            out.push_back({Element::Open});
            conditionList(out, contents, depth + 1);
            // A link right before ")" is left over from a builder: it joins nothing.
            if (isLink() && tokens_[pos_ + 1].kind == SearchToken::Symbol && tokens_[pos_ + 1].text == ")")
                advance();
            expectSymbol(")");
            out.push_back({Element::Close});
            return;
        }
        // Handles a NOT that starts a condition; the one after a link is taken in conditionList.
        // In the contents part a leading NOT is refused, since contentTest expects PHRASE or WORD.
        if (!contents && wordAt(pos_, "NOT") && !wordAt(pos_ + 1, "LIKE")) {
            advance();
            out.push_back({Element::Not});
            term(out, contents, depth + 1);
            return;
        }
        contents ? contentTest(out) : test(out);
    }

    void test(std::vector<Element>& out)
    {
        Element e{Element::Test};
        e.condition.property = name();
        // The reference stays good after advance, which changes pos_ but not the vector.
        const SearchToken& t = peek();
        if (t.kind == SearchToken::Symbol) {
            static constexpr struct {
                std::string_view text;
                Operator op;
            } kOps[] = {{"=", Operator::Equal},     {"<>", Operator::NotEqual},    {"<", Operator::Less},
                        {">", Operator::Greater},   {"<=", Operator::LessEqual}, {">=", Operator::GreaterEqual}};
            bool found = false;
            for (const auto& o : kOps)
                if (t.text == o.text) {
                    e.condition.op = o.op;
                    found = true;
                }
            // Commas, parentheses and semicolons are Symbol tokens too, so a symbol here need not
            // be an operator.
            if (!found)
                fail("expected an operator");
            advance();
        } else if (word("LIKE")) {
            e.condition.op = Operator::Like;
        } else if (word("NOT")) {
            expectWord("LIKE");
            e.condition.op = Operator::NotLike;
        } else {
            fail("expected an operator");
        }
        if (peek().kind == SearchToken::Text) {
            e.condition.value = peek().text;
        } else if (peek().kind == SearchToken::Number) {
            e.condition.value = peek().text;
            // Keeps the two forms apart although both are stored as text: 10 and '10' give the
            // same value and differ only in this flag.
            e.condition.quoted = false;
        } else {
            fail("expected a value");
        }
        advance();
        out.push_back(std::move(e));
    }

    void contentTest(std::vector<Element>& out)
    {
        Element e{Element::Content};
        if (!word("PHRASE") && !word("WORD"))
            fail("expected PHRASE or WORD");
        expectSymbol("=");
        if (peek().kind != SearchToken::Text)
            fail("expected a text");
        e.content.phrase = peek().text;
        advance();
        // The options may come in either order, and a repeated one overwrites the earlier. Without
        // them the defaults hold: in order, distance 0.
        while (symbol(",")) {
            if (word("ORDERING")) {
                expectSymbol("=");
                if (word("INORDER"))
                    e.content.inOrder = true;
                else if (word("RANDOM"))
                    e.content.inOrder = false;
                else
                    fail("expected INORDER or RANDOM");
            } else if (word("DISTANCE")) {
                expectSymbol("=");
                // Six characters at most keep the value within 999999, so std::stoi below cannot
                // overflow. The length counts leading zeros, so 0000001 is refused.
                if (peek().kind != SearchToken::Number || peek().text.front() == '-' || peek().text.size() > 6)
                    fail("expected a distance");
                e.content.distance = std::stoi(peek().text);
                advance();
            } else {
                fail("expected ORDERING or DISTANCE");
            }
        }
        out.push_back(std::move(e));
    }

    std::vector<SearchToken> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace

Query parseSearch(std::string_view text)
{
    // Checked before tokenizing, so the limit also bounds the number of tokens and the memory they
    // take.
    if (text.size() > kMaxSearchText)
        throw SearchError("search text too long");
    return SearchParser(tokenize(text)).parse();
}

}  // namespace brx::search
