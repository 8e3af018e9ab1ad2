// server/repository/velcor/selection.cpp — parsing and evaluating selections.

#include "server/repository/velcor/selection.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

namespace velcor {

// Turns a selection text into a tree of criteria and tests documents against it. Selection::parse
// runs a recursive descent parser that keeps its position, depth and criteria count in one
// SelectionParser object, and stores the finished tree; matches then walks the tree for one
// document. Comparisons read the document's items, while word criteria are put to the callback the
// caller passes in. Text outside the language or beyond the limits ends the parse with
// kErrSelection, so evaluation meets finished trees only. Reading calendar dates and looking up
// items by name are done here too.
enum class SelOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Contains, Begins };

// A chain of criteria joined by AND (or by OR) is one node with a child per
// criterion, so that a long chain costs no depth: only NOT and parentheses
// nest, and they are bounded by kMaxDepth. Evaluating and freeing a tree
// therefore never recurse deeper than that, however long the text.
struct SelectionNode {
    enum class Kind { All, And, Or, Not, Compare, Words } kind = Kind::All;
    std::vector<SelectionNode> children;   // And, Or: two or more; Not: one
    std::string item;
    SelOp op = SelOp::Equal;
    Value operand;
};

namespace {

constexpr double kSecondsPerDay = 86400;

// What one selection may hold: nesting of NOT and parentheses, the length of
// its text and the number of its criteria (comparisons, quoted words, @All).
// A text beyond them is refused as outside the language.
constexpr int kMaxDepth = 200;
constexpr std::size_t kMaxTextBytes = 8u << 20;
constexpr std::size_t kMaxCriteria = 250000;

[[noreturn]] void syntax(const std::string& what) { throw Error(kErrSelection, "selection: " + what); }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// -1, 0 or 1 as a is before, equal to or after b, ignoring case.
int compareIgnoringCase(std::string_view a, std::string_view b)
{
    // The first differing byte decides. When one text is the start of the other, the shorter comes
    // first, so "Ab" is before "abc".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool parseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const char* begin = text.data();
    // from_chars takes a minus but no leading plus, so the plus is stepped over here.
    if (*begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), out);
    // The whole text has to be used up: "12a" stops at the a and is no number.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

class SelectionParser {
public:
    // The parser keeps a reference to the text, which must therefore outlive it.
    explicit SelectionParser(const std::string& text) : t_(text) {}

    SelectionNode parseAll()
    {
        if (t_.size() > kMaxTextBytes)
            syntax("a text longer than " + std::to_string(kMaxTextBytes) + " bytes");
        SelectionNode node = parseOr();
        skipSpace();
        // parseOr stops at the first thing it cannot join on, so a leftover such as the ) in `@All
        // )` shows up here.
        if (at_ != t_.size())
            syntax("unexpected text at " + std::to_string(at_));
        return node;
    }
    bool usesWords = false;

private:
    void skipSpace()
    {
        while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_])))
            ++at_;
    }
    bool keyword(std::string_view word)
    {
        skipSpace();
        // at_ never passes the end of the text, so the subtraction cannot wrap round.
        if (t_.size() - at_ < word.size() || !sameIgnoringCase(std::string_view(t_).substr(at_, word.size()), word))
            return false;
        const std::size_t end = at_ + word.size();
        // A keyword must end at a word boundary: ORDER is not OR followed by DER. On a mismatch
        // only blanks have been passed, so the caller can try another word at the same place.
        if (end < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[end])) || t_[end] == '_'))
            return false;
        at_ = end;
        return true;
    }
    bool symbol(std::string_view s)
    {
        skipSpace();
        if (std::string_view(t_).substr(at_, s.size()) != s)
            return false;
        at_ += s.size();
        return true;
    }
    // The operands of one chain of AND (or OR) become the children of one node.
    SelectionNode parseChain(SelectionNode::Kind kind, const char* word, SelectionNode (SelectionParser::*operand)())
    {
        // A lone operand is handed back as it is, which is why And and Or nodes have two children
        // or more. `"x" OR "y" OR "z"` gives one Or node with three children.
        SelectionNode first = (this->*operand)();
        if (!keyword(word))
            return first;
        SelectionNode chain;
        chain.kind = kind;
        chain.children.push_back(std::move(first));
        do
            chain.children.push_back((this->*operand)());
        while (keyword(word));
        return chain;
    }
    // OR is the outer level and its operands are AND chains, so AND binds tighter: `"x" OR "y" AND
    // "z"` means "x" OR ("y" AND "z").
    SelectionNode parseOr() { return parseChain(SelectionNode::Kind::Or, "OR", &SelectionParser::parseAnd); }
    SelectionNode parseAnd() { return parseChain(SelectionNode::Kind::And, "AND", &SelectionParser::parseUnary); }
    SelectionNode parseUnary()
    {
        // Level gives the depth back on every way out, a throw included. It is built before the
        // increment, so the count also balances when the limit check throws.
        struct Level {
            int& depth;
            ~Level() { --depth; }
        } level{depth_};
        if (++depth_ > kMaxDepth)
            syntax("nested too deeply");
        if (!keyword("NOT"))
            return parsePrimary();
        SelectionNode node;
        node.kind = SelectionNode::Kind::Not;
        // NOT takes a single unary: `NOT "x" AND "y"` negates "x" alone. Parentheses come back to
        // parseUnary through parseOr, so both kinds of nesting pass the depth check.
        node.children.push_back(parseUnary());
        return node;
    }
    SelectionNode criterion(SelectionNode::Kind kind)
    {
        if (++criteria_ > kMaxCriteria)
            syntax("more than " + std::to_string(kMaxCriteria) + " criteria");
        SelectionNode node;
        node.kind = kind;
        return node;
    }
    std::string quoted()
    {
        // at_ is on the opening quote; "" inside stands for one quote
        std::string out;
        // For `"a""b"` the first round appends a, finds a second quote right behind the closing
        // one, adds one quote and goes on; the next round appends b and returns a"b.
        for (++at_;;) {
            const std::size_t quote = t_.find('"', at_);
            if (quote == std::string::npos)
                syntax("a text without its closing quote");
            out.append(t_, at_, quote - at_);
            at_ = quote + 1;
            if (at_ < t_.size() && t_[at_] == '"') {
                out += '"';
                ++at_;
                continue;
            }
            return out;
        }
    }
    SelectionNode parsePrimary()
    {
        skipSpace();
        if (symbol("(")) {
            SelectionNode node = parseOr();
            if (!symbol(")"))
                syntax("a missing )");
            return node;
        }
        if (keyword("@All"))
            return criterion(SelectionNode::Kind::All);
        if (at_ < t_.size() && t_[at_] == '"') {
            SelectionNode node = criterion(SelectionNode::Kind::Words);
            node.operand = Value::ofText(quoted());
            usesWords = true;
            return node;
        }
        if (!symbol("["))
            syntax("an item in brackets, a quoted text or ( expected at " + std::to_string(at_));
        const std::size_t close = t_.find(']', at_);
        // The name is taken as it stands between the brackets, blanks included; an empty [] is
        // refused.
        if (close == std::string::npos || close == at_)
            syntax("an item name without its ]");
        SelectionNode node = criterion(SelectionNode::Kind::Compare);
        node.item = t_.substr(at_, close - at_);
        at_ = close + 1;
        // The order matters: the two-character operators come before =, < and >, or else <= would
        // be taken as < with a stray = behind it.
        static const struct {
            const char* text;
            SelOp op;
        } kOps[] = {{"<>", SelOp::NotEqual}, {"!=", SelOp::NotEqual}, {"<=", SelOp::LessEqual},
                    {">=", SelOp::GreaterEqual}, {"=", SelOp::Equal}, {"<", SelOp::Less}, {">", SelOp::Greater}};
        bool found = false;
        for (const auto& o : kOps)
            if (symbol(o.text)) {
                node.op = o.op;
                found = true;
                break;
            }
        if (!found) {
            if (keyword("CONTAINS"))
                node.op = SelOp::Contains;
            else if (keyword("BEGINS"))
                node.op = SelOp::Begins;
            else
                syntax("an operator expected after [" + node.item + "]");
        }
        node.operand = parseOperand();
        // Turned into a Words node, the comparison goes to the word index and its op is not looked
        // at again, so = and CONTAINS do the same here.
        if (sameIgnoringCase(node.item, "$FILE")) {
            if (node.op != SelOp::Equal && node.op != SelOp::Contains)
                syntax("[$FILE] takes = or CONTAINS");
            node.kind = SelectionNode::Kind::Words;
            usesWords = true;
        }
        return node;
    }
    Value parseOperand()
    {
        skipSpace();
        if (at_ < t_.size() && t_[at_] == '"')
            return Value::ofText(quoted());
        const std::size_t start = at_;
        while (at_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[at_])) || t_[at_] == '+' ||
                                   t_[at_] == '-' || t_[at_] == '.' || t_[at_] == '/'))
            ++at_;
        const std::string word = t_.substr(start, at_ - start);
        // With no digit, sign, dot or slash at this place the operand counts as left out.
        if (word.empty())
            return Value::ofText("");
        double n = 0;
        // A slash commits the operand to being a date: 1/2 is refused, whereas 1.2.3 is no number
        // and is kept as text.
        if (word.find('/') != std::string::npos) {
            if (!parseCalendarDate(word, n))
                syntax("no date: " + word);
            return Value::ofDate(n);
        }
        if (parseNumber(word, n))
            return Value::ofNumber(n);
        return Value::ofText(word);
    }

    const std::string& t_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::size_t criteria_ = 0;
};

// -1, 0, 1, or 2 when the two cannot be compared.
int compareValues(const Value& item, const Value& operand, bool& comparable)
{
    comparable = true;
    if (operand.kind == ValueKind::Text && item.kind == ValueKind::Text)
        return compareIgnoringCase(item.text, operand.text);
    // At least one side is a number or a date by now, so a text on the other side has to read as a
    // number: the text "10" is greater than the number 9, though as text it would come before "9".
    double a = item.number, b = operand.number;
    if (item.kind == ValueKind::Text && !parseNumber(item.text, a)) {
        comparable = false;
        return 0;
    }
    if (operand.kind == ValueKind::Text && !parseNumber(operand.text, b)) {
        comparable = false;
        return 0;
    }
    if (operand.kind == ValueKind::Date) {   // a date operand names a whole day
        // Both sides become day numbers: an item at 90000 and an operand at 86400 both give 1 and
        // are equal. floor also keeps times before 1970 on their day: -1 second gives day -1,
        // where a cast would give 0.
        a = std::floor(a / kSecondsPerDay);
        b = std::floor(b / kSecondsPerDay);
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string valueText(const Value& v)
{
    if (v.kind == ValueKind::Text)
        return v.text;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v.number);
    return buffer;
}

bool compareOne(const Value& item, SelOp op, const Value& operand)
{
    // CONTAINS and BEGINS work on the text form of any kind of value, so the number 125 begins
    // with 12. An empty operand is found in every text.
    if (op == SelOp::Contains)
        return lowered(valueText(item)).find(lowered(valueText(operand))) != std::string::npos;
    if (op == SelOp::Begins)
        return lowered(valueText(item)).rfind(lowered(valueText(operand)), 0) == 0;
    bool comparable = true;
    const int c = compareValues(item, operand, comparable);
    // Values that cannot be compared are unequal but neither before nor after: the text abc
    // against 5 satisfies <> and no other ordering or equality test.
    if (!comparable)
        return op == SelOp::NotEqual;
    switch (op) {
    case SelOp::Equal: return c == 0;
    case SelOp::NotEqual: return c != 0;
    case SelOp::Less: return c < 0;
    case SelOp::Greater: return c > 0;
    case SelOp::LessEqual: return c <= 0;
    case SelOp::GreaterEqual: return c >= 0;
    default: return false;
    }
}

bool evaluate(const SelectionNode& n, const DocumentRecord& doc, const std::function<bool(const std::string&)>& words)
{
    switch (n.kind) {
    case SelectionNode::Kind::All: return true;
    case SelectionNode::Kind::And:
        for (const SelectionNode& child : n.children)
            if (!evaluate(child, doc, words))
                return false;
        return true;
    case SelectionNode::Kind::Or:
        for (const SelectionNode& child : n.children)
            if (evaluate(child, doc, words))
                return true;
        return false;
    case SelectionNode::Kind::Not: return !evaluate(n.children.front(), doc, words);
    // Without a callback no word criterion holds, which makes its negation by NOT hold.
    case SelectionNode::Kind::Words: return words ? words(n.operand.text) : false;
    case SelectionNode::Kind::Compare: {
        const Item* item = doc.find(n.item);
        if (item == nullptr || item->values.empty())
            return compareOne(Value::ofText(""), n.op, n.operand);
        // One fitting value is enough for <> too: the values 1 and 2 satisfy `[x] <> 1` through
        // the 2. `NOT [x] = 1` is the way to ask that no value is 1.
        for (const Value& v : item->values)
            if (compareOne(v, n.op, n.operand))
                return true;
        return false;
    }
    }
    return false;
}

}  // namespace

bool parseCalendarDate(const std::string& text, double& seconds)
{
    int month = 0, day = 0, year = 0;
    char rest = 0;
    // The %c must find nothing: three conversions mean the text ended with the year, while
    // 1/2/2000x yields four.
    if (std::sscanf(text.c_str(), "%d/%d/%d%c", &month, &day, &year, &rest) != 3)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1601 || year > 9999)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // timegm takes the fields as UTC and the result is the start of that day: 1/2/1970 gives
    // 86400.
    seconds = static_cast<double>(timegm(&tm));
    return true;
}

Selection::Selection(std::unique_ptr<SelectionNode> root, bool usesWords) : root_(std::move(root)), usesWords_(usesWords) {}
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;
// The move operations and the destructor are defined here because unique_ptr needs the complete
// SelectionNode to delete it, and the header merely declares that type.
Selection::~Selection() = default;

Selection Selection::parse(const std::string& text)
{
    SelectionParser parser(text);
    auto root = std::make_unique<SelectionNode>(parser.parseAll());
    return Selection(std::move(root), parser.usesWords);
}

bool Selection::matches(const DocumentRecord& doc, const std::function<bool(const std::string&)>& words) const
{
    // A Selection that has been moved from has no tree and must not be asked.
    return evaluate(*root_, doc, words);
}

Item* DocumentRecord::find(const std::string& name)
{
    // The first item of that name wins. The pointer leads into items and is good only until that
    // vector changes.
    for (Item& i : items)
        if (sameIgnoringCase(i.name, name))
            return &i;
    return nullptr;
}

const Item* DocumentRecord::find(const std::string& name) const
{
    return const_cast<DocumentRecord*>(this)->find(name);
}

}  // namespace velcor
