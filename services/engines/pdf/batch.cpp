// services/engines/pdf/batch.cpp — batch sequences and their scripts.

#include "services/engines/pdf/batch.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace batch {

// ---- Sequences -----------------------------------------------------------------------------------

namespace {

class SequenceReader {
public:
    explicit SequenceReader(const std::string& text) : s_(text) {}

    bool dictionary(std::vector<std::pair<std::string, SequenceValue>>& out, int depth)
    {
        if (depth > 32 || !literal("<<"))
            return false;
        for (;;) {
            blanks();
            if (literal(">>"))
                return true;
            std::string key;
            if (!name(key))
                return false;
            SequenceValue value;
            if (!typed(value, depth))
                return false;
            out.emplace_back(std::move(key), std::move(value));
        }
    }

    bool atEnd()
    {
        blanks();
        return at_ == s_.size();
    }

private:
    void blanks()
    {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_])))
            ++at_;
    }
    bool literal(const char* text)
    {
        blanks();
        const std::string t = text;
        if (s_.compare(at_, t.size(), t) != 0)
            return false;
        at_ += t.size();
        return true;
    }
    bool name(std::string& out)
    {
        if (!literal("/"))
            return false;
        const std::size_t start = at_;
        while (at_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[at_])) &&
               std::string("/[]()<>").find(s_[at_]) == std::string::npos)
            ++at_;
        out = s_.substr(start, at_ - start);
        return !out.empty();
    }
    bool word(std::string& out)
    {
        blanks();
        const std::size_t start = at_;
        while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-'))
            ++at_;
        out = s_.substr(start, at_ - start);
        return !out.empty();
    }
    bool text(std::string& out)
    {
        if (!literal("("))
            return false;
        while (at_ < s_.size()) {
            char ch = s_[at_++];
            if (ch == ')')
                return true;
            if (ch == '\\' && at_ < s_.size()) {
                ch = s_[at_++];
                if (ch == 'r' || ch == 'n')
                    ch = '\n';
            }
            out.push_back(ch);
        }
        return false;
    }
    bool typed(SequenceValue& value, int depth)
    {
        std::string type;
        if (!literal("[") || !name(type) || type.size() != 1)
            return false;
        value.type = type[0];
        bool ok = false;
        switch (value.type) {
        case 'i':
        case 'b': ok = word(value.text); break;
        case 'a': ok = name(value.text); break;
        case 't': ok = text(value.text); break;
        case 'c': ok = dictionary(value.entries, depth + 1); break;
        default: ok = false;
        }
        return ok && literal("]");
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

int integer(const SequenceValue* v) { return v && v->type == 'i' ? std::atoi(v->text.c_str()) : 0; }
std::string textOf(const SequenceValue* v) { return v && (v->type == 't' || v->type == 'a') ? v->text : ""; }

} // namespace

const SequenceValue* SequenceValue::find(const std::string& key) const
{
    for (const auto& [k, v] : entries)
        if (k == key)
            return &v;
    return nullptr;
}

std::optional<Sequence> parseSequence(const std::string& text)
{
    SequenceReader reader(text);
    SequenceValue top;
    if (!reader.dictionary(top.entries, 0) || !reader.atEnd())
        return std::nullopt;
    Sequence sequence;
    const SequenceValue* commands = top.find("Commands");
    if (!commands || commands->type != 'c')
        return std::nullopt;
    for (const auto& [index, command] : commands->entries) {
        (void)index;
        Command c;
        c.handler = textOf(command.find("HandlerName"));
        if (const SequenceValue* params = command.find("Params"))
            c.script = textOf(params->find("ScriptCode"));
        sequence.commands.push_back(std::move(c));
    }
    if (const SequenceValue* input = top.find("Input"))
        sequence.inputVariation = integer(input->find("FileVariation"));
    if (const SequenceValue* output = top.find("Output")) {
        sequence.outputVariation = integer(output->find("FileVariation"));
        const SequenceValue* add = output->find("AddToBaseName");
        sequence.addToBaseName = add && add->text == "true";
        sequence.insertBefore = textOf(output->find("InsertBeforeBaseName"));
        sequence.insertAfter = textOf(output->find("InsertAfterBaseName"));
    }
    return sequence;
}

// ---- Values ----------------------------------------------------------------------------------------

const Value* Value::member(const std::string& name) const
{
    for (const auto& [k, v] : members)
        if (k == name)
            return &v;
    return nullptr;
}

std::string Value::toString() const
{
    switch (kind) {
    case Undefined: return "undefined";
    case Null: return "null";
    case Boolean: return boolean ? "true" : "false";
    case Number: {
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", number);
        return buffer;
    }
    case String: return text;
    case Array: {
        std::string out;
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + items[i].toString();
        return out;
    }
    case Object: {
        const Value* name = member("name");
        const Value* message = member("message");
        if (name && message)
            return name->toString() + ": " + message->toString();
        return "[object Object]";
    }
    case Host: return "[object]";
    }
    return "";
}

ScriptError::ScriptError(const std::string& name, const std::string& message)
    : std::runtime_error(name + ": " + message)
{
    error.kind = Value::Object;
    error.members = {{"name", Value::of(name)}, {"message", Value::of(message)}};
}

Value Native::get(const std::string&) { return {}; }

Value Native::call(const std::string& method, std::vector<Value>&)
{
    throw ScriptError("TypeError", method + " is not a function");
}

// ---- Scripts ---------------------------------------------------------------------------------------

namespace {

struct Token {
    enum Kind { End, Name, Text, Number, Mark } kind = End;
    std::string text;
    double number = 0;
    int line = 1;
};

std::vector<Token> tokens(const std::string& s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    int line = 1;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '\n')
            ++line;
        if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            if (end == std::string::npos)
                throw ScriptError("SyntaxError", "unterminated comment");
            for (std::size_t k = i; k < end; ++k)
                line += s[k] == '\n';
            i = end + 2;
        } else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$') {
            const std::size_t start = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$'))
                ++i;
            out.push_back({Token::Name, s.substr(start, i - start), 0, line});
        } else if (std::isdigit(static_cast<unsigned char>(ch))) {
            char* end = nullptr;
            const double n = std::strtod(s.c_str() + i, &end);
            out.push_back({Token::Number, "", n, line});
            i = static_cast<std::size_t>(end - s.c_str());
        } else if (ch == '"' || ch == '\'') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= s.size() || s[i] == '\n')
                    throw ScriptError("SyntaxError", "unterminated string literal");
                char c = s[i++];
                if (c == ch)
                    break;
                if (c == '\\' && i < s.size()) {
                    c = s[i++];
                    c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                text.push_back(c);
            }
            out.push_back({Token::Text, text, 0, line});
        } else if (std::string("(){}[],;.:=+").find(ch) != std::string::npos) {
            out.push_back({Token::Mark, std::string(1, ch), 0, line});
            ++i;
        } else {
            throw ScriptError("SyntaxError", std::string("unexpected character '") + ch + "'");
        }
    }
    out.push_back({Token::End, "", 0, line});
    return out;
}

// The tree of a script.
struct Expr {
    enum Kind { Literal, Name, This, Member, Index, Call, ArrayLit, ObjectLit, Add } kind;
    Value value;                  // Literal
    std::string name;             // Name, Member; ObjectLit keys in keys
    std::vector<std::unique_ptr<Expr>> parts;   // operands, arguments (callee first), elements
    std::vector<std::string> keys;
};

struct Stmt {
    enum Kind { Var, Expression, Block, Try, ForIn } kind;
    std::string name;             // Var, catch name, ForIn variable
    std::unique_ptr<Expr> expr;
    std::vector<std::unique_ptr<Stmt>> body;      // Block, Try's block, ForIn's single statement
    std::vector<std::unique_ptr<Stmt>> handler;   // Try's catch block
};

class Parser {
public:
    explicit Parser(const std::string& script) : t_(tokens(script)) {}

    std::vector<std::unique_ptr<Stmt>> program()
    {
        std::vector<std::unique_ptr<Stmt>> out;
        while (peek().kind != Token::End)
            out.push_back(statement(0));
        return out;
    }

private:
    const Token& peek() const { return t_[at_]; }
    bool isMark(const char* m) const { return peek().kind == Token::Mark && peek().text == m; }
    bool isName(const char* n) const { return peek().kind == Token::Name && peek().text == n; }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw ScriptError("SyntaxError", what + " at line " + std::to_string(peek().line));
    }
    void expect(const char* m)
    {
        if (!isMark(m))
            fail(std::string("'") + m + "' expected");
        ++at_;
    }
    std::string identifier()
    {
        if (peek().kind != Token::Name)
            fail("a name expected");
        return t_[at_++].text;
    }
    void depth(int d) const
    {
        if (d > 64)
            fail("too deeply nested");
    }

    std::vector<std::unique_ptr<Stmt>> block(int d)
    {
        expect("{");
        std::vector<std::unique_ptr<Stmt>> out;
        while (!isMark("}")) {
            if (peek().kind == Token::End)
                fail("'}' expected");
            out.push_back(statement(d + 1));
        }
        ++at_;
        return out;
    }

    std::unique_ptr<Stmt> statement(int d)
    {
        depth(d);
        auto s = std::make_unique<Stmt>();
        if (isMark("{")) {
            s->kind = Stmt::Block;
            s->body = block(d);
        } else if (isName("var")) {
            ++at_;
            s->kind = Stmt::Var;
            s->name = identifier();
            if (isMark("=")) {
                ++at_;
                s->expr = expression(d);
            }
            semicolon();
        } else if (isName("try")) {
            ++at_;
            s->kind = Stmt::Try;
            s->body = block(d);
            if (!isName("catch"))
                fail("catch expected");
            ++at_;
            expect("(");
            s->name = identifier();
            expect(")");
            s->handler = block(d);
        } else if (isName("for")) {
            ++at_;
            s->kind = Stmt::ForIn;
            expect("(");
            if (isName("var"))
                ++at_;
            s->name = identifier();
            if (!isName("in"))
                fail("in expected");
            ++at_;
            s->expr = expression(d);
            expect(")");
            s->body.push_back(statement(d + 1));
        } else {
            s->kind = Stmt::Expression;
            s->expr = expression(d);
            semicolon();
        }
        return s;
    }

    void semicolon()
    {
        if (isMark(";"))
            ++at_;
        else if (!isMark("}") && peek().kind != Token::End)
            fail("';' expected");
    }

    std::unique_ptr<Expr> expression(int d)
    {
        depth(d);
        std::unique_ptr<Expr> left = postfix(d);
        while (isMark("+")) {
            ++at_;
            auto sum = std::make_unique<Expr>(Expr{Expr::Add, {}, {}, {}, {}});
            sum->parts.push_back(std::move(left));
            sum->parts.push_back(postfix(d));
            left = std::move(sum);
        }
        return left;
    }

    std::unique_ptr<Expr> postfix(int d)
    {
        std::unique_ptr<Expr> e = primary(d);
        for (;;) {
            if (isMark(".")) {
                ++at_;
                auto m = std::make_unique<Expr>(Expr{Expr::Member, {}, identifier(), {}, {}});
                m->parts.push_back(std::move(e));
                e = std::move(m);
            } else if (isMark("[")) {
                ++at_;
                auto m = std::make_unique<Expr>(Expr{Expr::Index, {}, {}, {}, {}});
                m->parts.push_back(std::move(e));
                m->parts.push_back(expression(d + 1));
                expect("]");
                e = std::move(m);
            } else if (isMark("(")) {
                ++at_;
                auto c = std::make_unique<Expr>(Expr{Expr::Call, {}, {}, {}, {}});
                c->parts.push_back(std::move(e));
                while (!isMark(")")) {
                    c->parts.push_back(expression(d + 1));
                    if (!isMark(")"))
                        expect(",");
                }
                ++at_;
                e = std::move(c);
            } else {
                return e;
            }
        }
    }

    std::unique_ptr<Expr> primary(int d)
    {
        const Token& t = peek();
        if (t.kind == Token::Text || t.kind == Token::Number) {
            ++at_;
            return std::make_unique<Expr>(
                Expr{Expr::Literal, t.kind == Token::Text ? Value::of(t.text) : Value::of(t.number), {}, {}, {}});
        }
        if (t.kind == Token::Name) {
            ++at_;
            if (t.text == "this")
                return std::make_unique<Expr>(Expr{Expr::This, {}, {}, {}, {}});
            if (t.text == "true" || t.text == "false")
                return std::make_unique<Expr>(Expr{Expr::Literal, Value::of(t.text == "true"), {}, {}, {}});
            if (t.text == "null")
                return std::make_unique<Expr>(Expr{Expr::Literal, Value::null(), {}, {}, {}});
            return std::make_unique<Expr>(Expr{Expr::Name, {}, t.text, {}, {}});
        }
        if (isMark("(")) {
            ++at_;
            std::unique_ptr<Expr> e = expression(d + 1);
            expect(")");
            return e;
        }
        if (isMark("[")) {
            ++at_;
            auto a = std::make_unique<Expr>(Expr{Expr::ArrayLit, {}, {}, {}, {}});
            while (!isMark("]")) {
                a->parts.push_back(expression(d + 1));
                if (!isMark("]"))
                    expect(",");
            }
            ++at_;
            return a;
        }
        if (isMark("{")) {
            ++at_;
            auto o = std::make_unique<Expr>(Expr{Expr::ObjectLit, {}, {}, {}, {}});
            while (!isMark("}")) {
                if (peek().kind == Token::Text)
                    o->keys.push_back(t_[at_++].text);
                else
                    o->keys.push_back(identifier());
                expect(":");
                o->parts.push_back(expression(d + 1));
                if (!isMark("}"))
                    expect(",");
            }
            ++at_;
            return o;
        }
        fail("an expression expected");
    }

    std::vector<Token> t_;
    std::size_t at_ = 0;
};

// The console object.
struct Console : Native {
    explicit Console(std::vector<std::string>& out) : out_(out) {}
    Value call(const std::string& method, std::vector<Value>& args) override
    {
        if (method != "println")
            return Native::call(method, args);
        out_.push_back(args.empty() ? "" : args[0].toString());
        return {};
    }
    std::vector<std::string>& out_;
};

class Runner {
public:
    Runner(const std::map<std::string, Value>& globals, const Value& self) : vars_(globals), self_(self) {}

    void run(const std::vector<std::unique_ptr<Stmt>>& statements)
    {
        for (const auto& s : statements)
            execute(*s);
    }

private:
    void execute(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Var: vars_[s.name] = s.expr ? evaluate(*s.expr) : Value{}; break;
        case Stmt::Expression: evaluate(*s.expr); break;
        case Stmt::Block: run(s.body); break;
        case Stmt::Try:
            try {
                run(s.body);
            } catch (const ScriptError& e) {
                vars_[s.name] = e.error;
                run(s.handler);
            }
            break;
        case Stmt::ForIn: {
            const Value over = evaluate(*s.expr);
            std::vector<std::string> names;
            if (over.kind == Value::Object)
                for (const auto& [k, v] : over.members)
                    names.push_back(k);
            else if (over.kind == Value::Array)
                for (std::size_t i = 0; i < over.items.size(); ++i)
                    names.push_back(std::to_string(i));
            for (const std::string& n : names) {
                vars_[s.name] = Value::of(n);
                run(s.body);
            }
            break;
        }
        }
    }

    Value property(const Value& object, const std::string& name)
    {
        switch (object.kind) {
        case Value::Undefined:
        case Value::Null: throw ScriptError("TypeError", object.toString() + " has no properties");
        case Value::Object: {
            const Value* v = object.member(name);
            return v ? *v : Value{};
        }
        case Value::Array:
            if (name == "length")
                return Value::of(static_cast<double>(object.items.size()));
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
                std::stoul(name) < object.items.size())
                return object.items[std::stoul(name)];
            return {};
        case Value::String:
            if (name == "length")
                return Value::of(static_cast<double>(object.text.size()));
            return {};
        case Value::Host: return object.host->get(name);
        default: return {};
        }
    }

    Value evaluate(const Expr& e)
    {
        switch (e.kind) {
        case Expr::Literal: return e.value;
        case Expr::This: return self_;
        case Expr::Name: {
            auto it = vars_.find(e.name);
            if (it == vars_.end())
                throw ScriptError("ReferenceError", e.name + " is not defined");
            return it->second;
        }
        case Expr::Member: return property(evaluate(*e.parts[0]), e.name);
        case Expr::Index: {
            const Value object = evaluate(*e.parts[0]);
            return property(object, evaluate(*e.parts[1]).toString());
        }
        case Expr::Call: {
            const Expr& callee = *e.parts[0];
            std::vector<Value> args;
            if (callee.kind != Expr::Member)
                throw ScriptError("TypeError", "only methods can be called");
            const Value object = evaluate(*callee.parts[0]);
            for (std::size_t i = 1; i < e.parts.size(); ++i)
                args.push_back(evaluate(*e.parts[i]));
            if (object.kind == Value::Undefined || object.kind == Value::Null)
                throw ScriptError("TypeError", object.toString() + " has no properties");
            if (object.kind != Value::Host)
                throw ScriptError("TypeError", callee.name + " is not a function");
            return object.host->call(callee.name, args);
        }
        case Expr::ArrayLit: {
            Value a;
            a.kind = Value::Array;
            for (const auto& p : e.parts)
                a.items.push_back(evaluate(*p));
            return a;
        }
        case Expr::ObjectLit: {
            Value o;
            o.kind = Value::Object;
            for (std::size_t i = 0; i < e.parts.size(); ++i)
                o.members.emplace_back(e.keys[i], evaluate(*e.parts[i]));
            return o;
        }
        case Expr::Add: {
            const Value l = evaluate(*e.parts[0]);
            const Value r = evaluate(*e.parts[1]);
            if (l.kind == Value::Number && r.kind == Value::Number)
                return Value::of(l.number + r.number);
            return Value::of(l.toString() + r.toString());
        }
        }
        return {};
    }

    std::map<std::string, Value> vars_;
    Value self_;
};

} // namespace

std::string run(const std::string& script, const std::map<std::string, Value>& globals, const Value& self,
                std::vector<std::string>& console)
{
    try {
        Parser parser(script);
        const std::vector<std::unique_ptr<Stmt>> program = parser.program();
        std::map<std::string, Value> all = globals;
        if (!all.count("console"))
            all["console"] = Value::of(std::make_shared<Console>(console));
        Runner(all, self).run(program);
    } catch (const ScriptError& e) {
        return e.error.toString();
    }
    return "";
}

} // namespace batch
