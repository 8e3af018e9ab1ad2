// services/engines/pdf/batch.cpp — batch sequences and the values their
// scripts hand to the application (the scripts run in batchscript.cpp).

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
} // namespace batch
