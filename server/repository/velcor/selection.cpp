// server/repository/velcor/selection.cpp — parsing and evaluating selections.

#include "server/repository/velcor/selection.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace velcor {

enum class SelOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Contains, Begins };

struct SelectionNode {
    enum class Kind { All, And, Or, Not, Compare, Words } kind = Kind::All;
    std::unique_ptr<SelectionNode> left, right;
    std::string item;
    SelOp op = SelOp::Equal;
    Value operand;
};

namespace {

constexpr double kSecondsPerDay = 86400;

[[noreturn]] void syntax(const std::string& what) { throw Error(kErrSelection, "selection: " + what); }

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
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
    if (*begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

class SelectionParser {
public:
    explicit SelectionParser(const std::string& text) : t_(text) {}

    std::unique_ptr<SelectionNode> parseAll()
    {
        auto node = parseOr();
        skipSpace();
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
    bool keyword(const char* word)
    {
        skipSpace();
        const std::string w(word);
        if (t_.size() - at_ < w.size() || !sameIgnoringCase(t_.substr(at_, w.size()), w))
            return false;
        const std::size_t end = at_ + w.size();
        if (end < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[end])) || t_[end] == '_'))
            return false;
        at_ = end;
        return true;
    }
    bool symbol(const char* s)
    {
        skipSpace();
        const std::string w(s);
        if (t_.compare(at_, w.size(), w) != 0)
            return false;
        at_ += w.size();
        return true;
    }
    static std::unique_ptr<SelectionNode> join(SelectionNode::Kind kind, std::unique_ptr<SelectionNode> l,
                                               std::unique_ptr<SelectionNode> r)
    {
        auto n = std::make_unique<SelectionNode>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }
    std::unique_ptr<SelectionNode> parseOr()
    {
        auto node = parseAnd();
        while (keyword("OR"))
            node = join(SelectionNode::Kind::Or, std::move(node), parseAnd());
        return node;
    }
    std::unique_ptr<SelectionNode> parseAnd()
    {
        auto node = parseUnary();
        while (keyword("AND"))
            node = join(SelectionNode::Kind::And, std::move(node), parseUnary());
        return node;
    }
    std::unique_ptr<SelectionNode> parseUnary()
    {
        if (++depth_ > 200)
            syntax("nested too deeply");
        std::unique_ptr<SelectionNode> node;
        if (keyword("NOT"))
            node = join(SelectionNode::Kind::Not, parseUnary(), nullptr);
        else
            node = parsePrimary();
        --depth_;
        return node;
    }
    std::string quoted()
    {
        // at_ is on the opening quote
        std::string out;
        for (++at_; at_ < t_.size(); ++at_) {
            if (t_[at_] == '"') {
                if (at_ + 1 < t_.size() && t_[at_ + 1] == '"') {
                    out += '"';
                    ++at_;
                    continue;
                }
                ++at_;
                return out;
            }
            out += t_[at_];
        }
        syntax("a text without its closing quote");
    }
    std::unique_ptr<SelectionNode> parsePrimary()
    {
        skipSpace();
        if (symbol("(")) {
            auto node = parseOr();
            if (!symbol(")"))
                syntax("a missing )");
            return node;
        }
        if (keyword("@All"))
            return std::make_unique<SelectionNode>();
        if (at_ < t_.size() && t_[at_] == '"') {
            auto node = std::make_unique<SelectionNode>();
            node->kind = SelectionNode::Kind::Words;
            node->operand = Value::ofText(quoted());
            usesWords = true;
            return node;
        }
        if (!symbol("["))
            syntax("an item in brackets, a quoted text or ( expected at " + std::to_string(at_));
        const std::size_t close = t_.find(']', at_);
        if (close == std::string::npos || close == at_)
            syntax("an item name without its ]");
        auto node = std::make_unique<SelectionNode>();
        node->kind = SelectionNode::Kind::Compare;
        node->item = t_.substr(at_, close - at_);
        at_ = close + 1;
        static const struct {
            const char* text;
            SelOp op;
        } kOps[] = {{"<>", SelOp::NotEqual}, {"!=", SelOp::NotEqual}, {"<=", SelOp::LessEqual},
                    {">=", SelOp::GreaterEqual}, {"=", SelOp::Equal}, {"<", SelOp::Less}, {">", SelOp::Greater}};
        bool found = false;
        for (const auto& o : kOps)
            if (symbol(o.text)) {
                node->op = o.op;
                found = true;
                break;
            }
        if (!found) {
            if (keyword("CONTAINS"))
                node->op = SelOp::Contains;
            else if (keyword("BEGINS"))
                node->op = SelOp::Begins;
            else
                syntax("an operator expected after [" + node->item + "]");
        }
        node->operand = parseOperand();
        if (sameIgnoringCase(node->item, "$FILE")) {
            if (node->op != SelOp::Equal && node->op != SelOp::Contains)
                syntax("[$FILE] takes = or CONTAINS");
            node->kind = SelectionNode::Kind::Words;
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
        if (word.empty())
            return Value::ofText("");
        double n = 0;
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
};

// -1, 0, 1, or 2 when the two cannot be compared.
int compareValues(const Value& item, const Value& operand, bool& comparable)
{
    comparable = true;
    if (operand.kind == ValueKind::Text && item.kind == ValueKind::Text) {
        const std::string a = lowered(item.text), b = lowered(operand.text);
        return a < b ? -1 : a > b ? 1 : 0;
    }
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
    if (op == SelOp::Contains)
        return lowered(valueText(item)).find(lowered(valueText(operand))) != std::string::npos;
    if (op == SelOp::Begins)
        return lowered(valueText(item)).rfind(lowered(valueText(operand)), 0) == 0;
    bool comparable = true;
    const int c = compareValues(item, operand, comparable);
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
    case SelectionNode::Kind::And: return evaluate(*n.left, doc, words) && evaluate(*n.right, doc, words);
    case SelectionNode::Kind::Or: return evaluate(*n.left, doc, words) || evaluate(*n.right, doc, words);
    case SelectionNode::Kind::Not: return !evaluate(*n.left, doc, words);
    case SelectionNode::Kind::Words: return words ? words(n.operand.text) : false;
    case SelectionNode::Kind::Compare: {
        const Item* item = doc.find(n.item);
        if (item == nullptr || item->values.empty())
            return compareOne(Value::ofText(""), n.op, n.operand);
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
    if (std::sscanf(text.c_str(), "%d/%d/%d%c", &month, &day, &year, &rest) != 3)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1601 || year > 9999)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    seconds = static_cast<double>(timegm(&tm));
    return true;
}

Selection::Selection(std::unique_ptr<SelectionNode> root, bool usesWords) : root_(std::move(root)), usesWords_(usesWords) {}
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;
Selection::~Selection() = default;

Selection Selection::parse(const std::string& text)
{
    SelectionParser parser(text);
    auto root = parser.parseAll();
    return Selection(std::move(root), parser.usesWords);
}

bool Selection::matches(const DocumentRecord& doc, const std::function<bool(const std::string&)>& words) const
{
    return evaluate(*root_, doc, words);
}

Item* DocumentRecord::find(const std::string& name)
{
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
