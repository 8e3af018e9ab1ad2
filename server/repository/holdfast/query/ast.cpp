// server/repository/holdfast/query/ast.cpp — the canonical rendering of a
// query tree.

#include "server/repository/holdfast/query/ast.h"

#include <cstdio>

namespace holdfast::query {

namespace {

// Indexed by the numeric value of CompareOp, so the entries must stay in the order of that enum:
// GreaterEqual is 5 and picks ">=". An operator added to the enum without an entry here would read
// past the end.
constexpr const char* kOperatorNames[] = {"=", "!=", "<", "<=", ">", ">=", "like", "not-like"};

// Between double quotes, a quote doubled; control characters as \xNN so that
// a rendering stays on one line.
void appendQuoted(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would compare as -61, fall below 0x20
        // and be escaped; as unsigned it is 195 and passes through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\"\"";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void appendAttribute(std::string& out, const AttributeRef& a)
{
    out += a.upper ? "(upper @" + a.name + ")" : "@" + a.name;
}

// Numbers are rendered from their text, not from integer or decimal, so 1.50 stays 1.50.
void appendLiteral(std::string& out, const Literal& v)
{
    if (v.kind == Literal::Kind::String)
        appendQuoted(out, v.text);
    else if (v.kind == Literal::Kind::Null)
        out += "null";
    else
        out += v.text;
}

void appendCondition(std::string& out, const Condition& c)
{
    switch (c.kind) {
    case Condition::Kind::Compare:
        out += "(";
        out += kOperatorNames[static_cast<int>(c.op)];
        out += " ";
        appendAttribute(out, c.attribute);
        out += " ";
        appendLiteral(out, c.value);
        if (c.escape) {
            out += " escape ";
            appendQuoted(out, *c.escape);
        }
        out += ")";
        return;
    case Condition::Kind::IsNull:
    case Condition::Kind::IsNotNull:
        out += c.kind == Condition::Kind::IsNull ? "(is-null " : "(is-not-null ";
        appendAttribute(out, c.attribute);
        out += ")";
        return;
    case Condition::Kind::FullText:
        out += "(contains (";
        for (std::size_t i = 0; i < c.terms.size(); ++i) {
            if (i > 0) {
                out += " ";
                // The connective before term i is at i - 1, so n terms need at least n - 1
                // connectives. No parentheses show that '&' binds tighter: the terms come out
                // flat, as "a" & "b" | "c".
                out.push_back(c.connectives[i - 1]);
                out += " ";
            }
            appendQuoted(out, c.terms[i].phrase);
            if (c.terms[i].escape) {
                out += " escape ";
                appendQuoted(out, *c.terms[i].escape);
            }
        }
        out += ") ";
        out += kOperatorNames[static_cast<int>(c.op)];
        out += " ";
        appendLiteral(out, c.value);
        out += ")";
        return;
    case Condition::Kind::And:
    case Condition::Kind::Or:
    case Condition::Kind::Not:
        out += c.kind == Condition::Kind::And ? "(and" : c.kind == Condition::Kind::Or ? "(or" : "(not";
        // Each child brings its own parentheses, so nesting stays unambiguous: a Not over one
        // comparison gives (not (= @A "k")). The recursion goes as deep as the tree.
        for (const Condition& child : c.children) {
            out += " ";
            appendCondition(out, child);
        }
        out += ")";
        return;
    }
}

void appendWhere(std::string& out, const std::optional<Condition>& c)
{
    // An absent condition adds nothing, not even a space; the separating space belongs to the
    // where clause.
    if (!c)
        return;
    out += " (where ";
    appendCondition(out, *c);
    out += ")";
}

}  // namespace

std::string describe(const Condition& condition)
{
    std::string out;
    appendCondition(out, condition);
    return out;
}

std::string describe(const Query& query)
{
    std::string out = "(query (root";
    for (const std::string& type : query.rootTypes)
        out += " " + type;
    out += ")";
    // The root's parenthesis is already closed, so its condition follows it as a sibling, whereas
    // a step's condition is written inside the step.
    appendWhere(out, query.rootCondition);
    for (const Step& step : query.steps) {
        // Each case leaves its parenthesis open for the shared close after the condition; a new
        // kind of step must open one too.
        switch (step.kind) {
        case Step::Kind::Component:
            out += " (component " + step.name;
            break;
        case Step::Kind::OutboundLink:
        case Step::Kind::InboundLink:
            out += step.kind == Step::Kind::OutboundLink ? " (outbound " : " (inbound ";
            appendQuoted(out, step.linkType);
            out += " " + step.name;
            break;
        case Step::Kind::ReferencedBy:
            out += " (referencedby " + step.name;
            break;
        }
        appendWhere(out, step.condition);
        out += ")";
    }
    if (query.sort)
        out += " (sortby @" + query.sort->attribute + (query.sort->descending ? " descending)" : " ascending)");
    out += ")";
    return out;
}

}  // namespace holdfast::query
