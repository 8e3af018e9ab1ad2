// server/repository/holdfast/query/parser.cpp — recursive descent over the
// tokens of the query language; grammar in parser.h.

#include "server/repository/holdfast/query/parser.h"

#include "server/repository/holdfast/query/lexer.h"

#include <charconv>
#include <cmath>

namespace holdfast::query {

namespace {

// Turns a query text into a Query tree, or into an offset and a message saying why it is not one.
// parse() checks the length, has tokenize() split the text, and hands the tokens to a Parser that
// lives for that one call. The parser reads strictly left to right through a shared position:
// root, then steps, then the optional sort, with bracketed conditions read by a chain of mutually
// recursive methods. The first error throws SyntaxError out of whatever depth it occurs at, and
// parse() catches it, so a failed text leaves no partial tree. Counters for steps, types, phrases,
// conditions and nesting bound the work and the recursion.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Length in characters of a UTF-8 text; a stray byte counts as one.
std::size_t characterCount(std::string_view text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). "é" is C3 A9: C3
    // masks to C0 and counts, A9 masks to 80 and does not, giving 1.
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

struct OperatorName {
    std::string_view text;
    CompareOp op;
};
// A token is compared with an entry's whole text, so the order of entries does not matter and "<"
// cannot shadow "<=". LIKE and NOT LIKE are names to the lexer; predicate() handles them.
constexpr OperatorName kOperators[] = {
    {"=", CompareOp::Equal},  {"!=", CompareOp::NotEqual},   {"<", CompareOp::Less},
    {"<=", CompareOp::LessEqual}, {">", CompareOp::Greater}, {">=", CompareOp::GreaterEqual},
};

// Thrown inside the parser only; parse() turns it into a result.
struct SyntaxError {
    // Position in the query text, taken from a token. Errors inside a full-text phrase list carry
    // the offset of the enclosing string.
    std::size_t offset;
    std::string message;
};

class Parser {
public:
    // The list must not be empty: peek() falls back on its last token. A successful tokenize()
    // ends with an End token, which meets this.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Query query()
    {
        Query q;
        root(q);
        while (peek().kind == TokenKind::Slash) {
            // Tested before the step is read, so the 32nd step is still taken and a 33rd fails at
            // its slash.
            if (q.steps.size() >= kMaxSteps)
                fail("too many steps");
            // Only a link step leads to items that a further step can start from. An empty list
            // means the previous part was the root, which any step may follow.
            if (!q.steps.empty() && q.steps.back().kind != Step::Kind::OutboundLink &&
                q.steps.back().kind != Step::Kind::InboundLink)
                fail("a component or REFERENCEDBY step ends the path");
            q.steps.push_back(step());
        }
        if (isKeyword(peek(), "SORTBY")) {
            advance();
            expect(TokenKind::LParen, "'(' after SORTBY");
            expect(TokenKind::At, "'@' before the sort attribute");
            SortKey key;
            key.attribute = expect(TokenKind::Name, "the sort attribute's name").text;
            // The direction is mandatory: a sort key without either keyword is an error, not an
            // ascending sort.
            if (acceptKeyword("DESCENDING"))
                key.descending = true;
            else if (!acceptKeyword("ASCENDING"))
                fail("expected ASCENDING or DESCENDING");
            expect(TokenKind::RParen, "')' after the sort key");
            q.sort = std::move(key);
        }
        // Without this test, text after a complete query, such as a second statement, would be
        // silently ignored.
        if (peek().kind != TokenKind::End)
            fail("unexpected text after the query");
        return q;
    }

private:
    // Reports the token not yet consumed, so call it before advancing past the culprit. Where the
    // culprit is already consumed, SyntaxError is thrown directly with that token's own offset.
    [[noreturn]] void fail(std::string message) const { throw SyntaxError{peek().offset, std::move(message)}; }

    const Token& peek(std::size_t ahead = 0) const
    {
        // Looking past the end yields the last token, End, so lookahead needs no bounds check by
        // callers.
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    const Token& advance()
    {
        const Token& t = tokens_[pos_];
        // The position never leaves the list: at the last token it stays, and further calls return
        // End again.
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return t;
    }
    // The returned reference points into tokens_, which does not change after construction, so it
    // stays valid while later tokens are read.
    const Token& expect(TokenKind kind, const char* what)
    {
        if (peek().kind != kind)
            fail(std::string("expected ") + what);
        return advance();
    }
    static bool isKeyword(const Token& t, std::string_view keyword)
    {
        return t.kind == TokenKind::Name && equalsIgnoringCase(t.text, keyword);
    }
    bool acceptKeyword(std::string_view keyword)
    {
        if (!isKeyword(peek(), keyword))
            return false;
        advance();
        return true;
    }
    void expectKeyword(std::string_view keyword)
    {
        if (!acceptKeyword(keyword))
            fail("expected " + std::string(keyword));
    }

    void root(Query& q)
    {
        if (peek().kind == TokenKind::LParen) {
            advance();
            do {
                if (q.rootTypes.size() >= kMaxRootTypes)
                    fail("too many item types");
                expect(TokenKind::Slash, "'/' before an item type");
                // The comma expression consumes the '|' only once the left side has seen one, then
                // loops for the next type. Repeated types are kept as written.
                q.rootTypes.push_back(expect(TokenKind::Name, "an item type name").text);
            } while (peek().kind == TokenKind::Pipe && (advance(), true));
            // Parentheses are reserved for a union, so "(/Drawing)" is refused while "/Drawing" is
            // accepted.
            if (q.rootTypes.size() < 2)
                fail("expected '|' and another item type");
            expect(TokenKind::RParen, "')' after the item types");
        } else {
            expect(TokenKind::Slash, "'/' at the start of the query");
            if (peek().kind == TokenKind::Star) {
                advance();
                q.rootTypes.push_back("*");
            } else {
                q.rootTypes.push_back(expect(TokenKind::Name, "an item type name or '*'").text);
            }
        }
        // One condition follows the whole root, so for a union it is written once, after the
        // closing parenthesis.
        q.rootCondition = optionalCondition();
    }

    Step step()
    {
        expect(TokenKind::Slash, "'/'");
        Step s;
        // The link keywords are tested before a component name, so a component type bearing one of
        // these names, in whatever case, cannot be reached as a step.
        if (isKeyword(peek(), "OUTBOUNDLINK") || isKeyword(peek(), "INBOUNDLINK")) {
            // Remembered before advance(), after which peek() no longer shows the keyword.
            const bool outbound = isKeyword(peek(), "OUTBOUNDLINK");
            advance();
            s.kind = outbound ? Step::Kind::OutboundLink : Step::Kind::InboundLink;
            expect(TokenKind::LBracket, "'[' with the link type");
            expect(TokenKind::At, "'@LINKTYPE'");
            expectKeyword("LINKTYPE");
            // The lexer gives all comparison operators one token kind, so the text has to be
            // tested as well.
            if (peek().kind != TokenKind::Operator || peek().text != "=")
                fail("expected '=' after @LINKTYPE");
            advance();
            s.linkType = expect(TokenKind::String, "the link type in double quotes").text;
            expect(TokenKind::RBracket, "']' after the link type");
            // The direction fixes the reference: an outbound link written with SOURCEITEMREF
            // fails, as does an inbound one with TARGETITEMREF.
            linkEnd(outbound ? "TARGETITEMREF" : "SOURCEITEMREF", s);
        } else if (isKeyword(peek(), "REFERENCEDBY")) {
            advance();
            s.kind = Step::Kind::ReferencedBy;
            linkEnd("REFERENCER", s);
        } else {
            s.kind = Step::Kind::Component;
            s.name = expect(TokenKind::Name, "a component type name or a link step").text;
            s.condition = optionalCondition();
        }
        return s;
    }

    // '/' '@' <reference> '=>' target
    void linkEnd(std::string_view reference, Step& s)
    {
        expect(TokenKind::Slash, "'/' before the link's reference");
        expect(TokenKind::At, "'@' before the link's reference");
        expectKeyword(reference);
        expect(TokenKind::Arrow, "'=>'");
        if (peek().kind == TokenKind::Star) {
            advance();
            s.name = "*";
        } else {
            s.name = expect(TokenKind::Name, "an item type name or '*' after '=>'").text;
        }
        s.condition = optionalCondition();
    }

    std::optional<Condition> optionalCondition()
    {
        if (peek().kind != TokenKind::LBracket)
            return std::nullopt;
        advance();
        // Nesting is counted afresh for each bracket. This cannot upset an outer count, since
        // nothing inside a condition reads another bracketed condition. conditions_, in contrast,
        // runs on through the query.
        depth_ = 0;
        Condition c = orCondition();
        expect(TokenKind::RBracket, "']'");
        return c;
    }

    // A connective followed directly by ']' is dropped: query builders leave
    // one behind when their last criterion adds nothing.
    bool acceptConnective(std::string_view keyword)
    {
        if (!isKeyword(peek(), keyword))
            return false;
        // In "[@A = 1 and ]" the "and" is consumed here and false ends the chain, leaving the
        // parser at ']'. A connective before ')' gets no such treatment and fails at the missing
        // operand.
        if (peek(1).kind == TokenKind::RBracket) {
            advance();
            return false;
        }
        advance();
        return true;
    }

    // operand (keyword operand)*: the operands joined by AND or by OR.
    Condition chain(Condition::Kind kind, std::string_view keyword, Condition (Parser::*operand)())
    {
        // A lone operand is returned as it is, so the tree holds no And or Or node with a single
        // child.
        Condition first = (this->*operand)();
        if (!isKeyword(peek(), keyword))
            return first;
        Condition joined;
        joined.kind = kind;
        joined.children.push_back(std::move(first));
        while (acceptConnective(keyword))
            joined.children.push_back((this->*operand)());
        // Size 1 occurs when the only connective was a dangling one; the operand is then
        // unwrapped, as if the connective had not been written.
        return joined.children.size() == 1 ? std::move(joined.children.front()) : joined;
    }
    // OR takes AND chains as operands and AND takes unary terms, which makes AND bind tighter: "a
    // or b and c" becomes Or(a, And(b, c)).
    Condition orCondition() { return chain(Condition::Kind::Or, "OR", &Parser::andCondition); }
    Condition andCondition() { return chain(Condition::Kind::And, "AND", &Parser::unary); }

    struct DepthGuard {
        explicit DepthGuard(Parser& p) : parser(p)
        {
            // Each active unary() call counts one, the innermost predicate's included: 62
            // parentheses around "NOT @Weight = 1" make 62 + 1 + 1 = 64, the most allowed. This
            // bounds the recursion on the stack. When it throws here the destructor does not run,
            // but the parse is over anyway.
            if (++parser.depth_ > kMaxNestingDepth)
                parser.fail("condition nested too deeply");
        }
        ~DepthGuard() { --parser.depth_; }
        Parser& parser;
    };

    Condition unary()
    {
        DepthGuard guard(*this);
        if (acceptKeyword("NOT")) {
            Condition negation;
            negation.kind = Condition::Kind::Not;
            // NOT covers just the next unary term: "NOT a and b" is And(Not(a), b).
            negation.children.push_back(unary());
            return negation;
        }
        if (peek().kind == TokenKind::LParen) {
            advance();
            // Parentheses only steer the grouping; no node records them, so redundant ones leave
            // the tree unchanged.
            Condition inner = orCondition();
            expect(TokenKind::RParen, "')'");
            return inner;
        }
        if (isKeyword(peek(), "contains-text") || isKeyword(peek(), "contains-text-oracle"))
            return fullText();
        return predicate();
    }

    AttributeRef attribute()
    {
        AttributeRef a;
        if (acceptKeyword("UPPER")) {
            expect(TokenKind::LParen, "'(' after UPPER");
            expect(TokenKind::At, "'@' before the attribute name");
            a.name = expect(TokenKind::Name, "an attribute name").text;
            expect(TokenKind::RParen, "')' after UPPER's attribute");
            a.upper = true;
            return a;
        }
        expect(TokenKind::At, "'@' and an attribute name");
        a.name = expect(TokenKind::Name, "an attribute name").text;
        return a;
    }

    void countCondition(std::size_t n = 1)
    {
        // Adds to a total for the whole query: predicate() adds one, fullText() one per phrase. A
        // total of 256 passes, 257 fails.
        conditions_ += n;
        if (conditions_ > kMaxConditions)
            fail("too many conditions");
    }

    Condition predicate()
    {
        countCondition();
        Condition c;
        c.attribute = attribute();
        if (acceptKeyword("IS")) {
            // Consuming NOT is what tells the two tests apart; NULL is required after either.
            c.kind = acceptKeyword("NOT") ? Condition::Kind::IsNotNull : Condition::Kind::IsNull;
            expectKeyword("NULL");
            return c;
        }
        c.kind = Condition::Kind::Compare;
        // At this place, after the attribute, NOT can only introduce LIKE; a negation of the whole
        // predicate is read by unary().
        if (acceptKeyword("NOT")) {
            expectKeyword("LIKE");
            c.op = CompareOp::NotLike;
        } else if (acceptKeyword("LIKE")) {
            c.op = CompareOp::Like;
        } else {
            c.op = comparisonOperator();
            c.value = value();
            return c;
        }
        c.value.kind = Literal::Kind::String;
        // The index of the pattern's token, recorded before expect() moves past it.
        c.value.token = pos_;
        c.value.text = expect(TokenKind::String, "a pattern in double quotes after LIKE").text;
        if (acceptKeyword("ESCAPE")) {
            const Token& escape = expect(TokenKind::String, "the escape character in double quotes");
            // One character, not one byte, so a multi-byte UTF-8 escape is accepted. The token is
            // already consumed, hence its own offset instead of fail().
            if (characterCount(escape.text) != 1)
                throw SyntaxError{escape.offset, "the escape must be one character"};
            c.escape = escape.text;
        }
        return c;
    }

    CompareOp comparisonOperator()
    {
        if (peek().kind == TokenKind::Operator)
            for (const auto& o : kOperators)
                if (o.text == peek().text) {
                    advance();
                    return o.op;
                }
        fail("expected a comparison operator, LIKE or IS");
    }

    Literal value()
    {
        Literal v;
        if (peek().kind == TokenKind::String) {
            v.kind = Literal::Kind::String;
            v.token = pos_;
            v.text = advance().text;
            return v;
        }
        if (peek().kind != TokenKind::Number)
            fail("expected a value: a string in double quotes or a number");
        return number(advance());
    }

    static Literal number(const Token& t)
    {
        Literal v;
        v.text = t.text;
        const char* first = t.text.data();
        const char* last = first + t.text.size();
        // The spelling alone decides the kind: "13" is an Integer, "13.0" a Decimal.
        if (t.text.find('.') == std::string::npos) {
            v.kind = Literal::Kind::Integer;
            const auto r = std::from_chars(first, last, v.integer);
            // Both tests are needed: one catches a value the field cannot hold, the other
            // characters left over after the digits.
            if (r.ec != std::errc() || r.ptr != last)
                throw SyntaxError{t.offset, "number out of range"};
        } else {
            v.kind = Literal::Kind::Decimal;
            const auto r = std::from_chars(first, last, v.decimal);
            if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v.decimal))
                throw SyntaxError{t.offset, "number out of range"};
        }
        return v;
    }

    Condition fullText()
    {
        advance();  // contains-text or contains-text-oracle: the same search
        Condition c;
        c.kind = Condition::Kind::FullText;
        expect(TokenKind::LParen, "'(' after contains-text");
        // The path is fixed syntax, checked token by token; none of it is stored in the condition.
        expect(TokenKind::Dot, "'.//TLXPARTS/@TIEREF'");
        expect(TokenKind::Slash, "'.//TLXPARTS/@TIEREF'");
        expect(TokenKind::Slash, "'.//TLXPARTS/@TIEREF'");
        expectKeyword("TLXPARTS");
        expect(TokenKind::Slash, "'/@TIEREF'");
        expect(TokenKind::At, "'@TIEREF'");
        expectKeyword("TIEREF");
        expect(TokenKind::Comma, "',' before the phrases");
        const Token& phrases = expect(TokenKind::String, "the phrases in double quotes");
        fullTextTerms(phrases, c);
        // Must follow fullTextTerms(), which fills the terms: three phrases use up three of the
        // query's conditions.
        countCondition(c.terms.size());
        expect(TokenKind::RParen, "')' after the phrases");
        c.op = comparisonOperator();
        if (peek().kind != TokenKind::Number)
            fail("expected a number after the full-text comparison");
        c.value = number(advance());
        return c;
    }

    // 'phrase' [ESCAPE 'c'] (('&' | '|') 'phrase' [ESCAPE 'c'])*
    void fullTextTerms(const Token& phrases, Condition& c)
    {
        const std::string& s = phrases.text;
        std::size_t i = 0;
        // Offsets point at the string token; the phrase list has no offsets of its own.
        const auto bad = [&](const char* message) { throw SyntaxError{phrases.offset, message}; };
        const auto skipBlanks = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
        };
        // Expects i at the opening quote, appends the unquoted text to out and leaves i just past
        // the closing quote.
        const auto quoted = [&](std::string& out) {
            if (i >= s.size() || s[i] != '\'')
                bad("full-text phrase expected in single quotes");
            for (++i;; ++i) {
                if (i >= s.size())
                    bad("full-text phrase without its closing quote");
                if (s[i] == '\'') {
                    // A quote followed by another is a literal one: 'it''s' yields it's. The
                    // second is skipped here and the loop's own increment moves on.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        out.push_back('\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    return;
                }
                out.push_back(s[i]);
            }
        };
        while (true) {
            if (c.terms.size() >= kMaxFullTextTerms)
                bad("too many full-text phrases");
            skipBlanks();
            FullTextTerm term;
            quoted(term.phrase);
            if (term.phrase.empty())
                bad("empty full-text phrase");
            skipBlanks();
            // i never exceeds the size, so compare() cannot throw; at the end of the text it
            // compares an empty piece and finds no match.
            if (s.compare(i, 6, "ESCAPE") == 0 || s.compare(i, 6, "escape") == 0) {
                i += 6;
                skipBlanks();
                std::string escape;
                quoted(escape);
                if (characterCount(escape) != 1)
                    bad("the escape must be one character");
                term.escape = std::move(escape);
                skipBlanks();
            }
            c.terms.push_back(std::move(term));
            if (i >= s.size())
                return;
            if (s[i] != '&' && s[i] != '|')
                bad("expected '&' or '|' between full-text phrases");
            // connectives[k] stands between terms[k] and terms[k + 1], so there is always one
            // fewer than terms. A trailing '&' fails on the next round, where a quoted phrase is
            // demanded.
            c.connectives.push_back(s[i]);
            ++i;
        }
    }

    std::vector<Token> tokens_;
    // Index of the next unread token, always within tokens_.
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::size_t conditions_ = 0;  // in the whole query
};

}  // namespace

std::string ParseResult::message() const
{
    if (ok())
        return {};
    return "query syntax error at offset " + std::to_string(errorOffset) + ": " + error;
}

ParseResult parse(std::string_view text)
{
    ParseResult result;
    // Checked before tokenize(), which leaves bounding the length to its caller. The size is in
    // bytes.
    if (text.size() > kMaxQueryLength) {
        result.errorOffset = kMaxQueryLength;
        result.error = "query longer than " + std::to_string(kMaxQueryLength) + " characters";
        return result;
    }
    LexResult lexed = tokenize(text);
    if (!lexed.ok) {
        result.errorOffset = lexed.errorOffset;
        result.error = std::move(lexed.error);
        return result;
    }
    try {
        // query is assigned only when the whole text was read, so after a SyntaxError it stays
        // unset and ok() is false. Other exceptions pass through to the caller.
        result.query = Parser(std::move(lexed.tokens)).query();
    } catch (const SyntaxError& e) {
        result.errorOffset = e.offset;
        result.error = e.message;
    }
    return result;
}

}  // namespace holdfast::query
