// services/engines/pdf/batch.h — the PDF application's batch sequences: the
// one-line sequence file with its typed values, and the JavaScript that its
// "Execute JavaScript" command runs in an embedded engine. The application's
// own objects (security, console, the document) are natives that the runner
// hands property reads and calls to; the script reaches nothing else.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace batch {

// ---- Sequences -----------------------------------------------------------------------------------

// A typed value of a sequence: [/i 3], [/b true], [/a /Name], [/t (text)],
// [/c <<...>>]; or a plain dictionary.
struct SequenceValue {
    char type = 0;   // 'i', 'b', 'a', 't', 'c'; 0 for a bare dictionary
    std::string text;   // integer digits, true/false, name, text
    std::vector<std::pair<std::string, SequenceValue>> entries;   // 'c' and bare dictionaries
    const SequenceValue* find(const std::string& key) const;
};

struct Command {
    std::string handler;   // /HandlerName
    std::string script;    // /Params /ScriptCode, for /JavaScript
};

struct Sequence {
    std::vector<Command> commands;   // in /Commands order
    int inputVariation = 0;          // /Input /FileVariation
    int outputVariation = 0;         // /Output /FileVariation
    bool addToBaseName = false;
    std::string insertBefore, insertAfter;
};

// The sequence of a file's text; nullopt when it does not read as one.
std::optional<Sequence> parseSequence(const std::string& text);

// ---- Scripts ---------------------------------------------------------------------------------------

struct Native;
struct Value {
    enum Kind { Undefined, Null, Boolean, Number, String, Array, Object, Host } kind = Undefined;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;                              // Array
    std::vector<std::pair<std::string, Value>> members;    // Object, in order
    std::shared_ptr<Native> host;

    static Value of(std::string s) { Value v; v.kind = String; v.text = std::move(s); return v; }
    static Value of(double n) { Value v; v.kind = Number; v.number = n; return v; }
    static Value of(bool b) { Value v; v.kind = Boolean; v.boolean = b; return v; }
    static Value null() { Value v; v.kind = Null; return v; }
    static Value of(std::shared_ptr<Native> n) { Value v; v.kind = Host; v.host = std::move(n); return v; }
    const Value* member(const std::string& name) const;
    std::string toString() const;
};

// An error the script may catch: an object with name and message.
struct ScriptError : std::runtime_error {
    ScriptError(const std::string& name, const std::string& message);
    Value error;
};

// An object of the application.
struct Native {
    virtual ~Native() = default;
    virtual Value get(const std::string& name);
    // Calls a method; the default raises a TypeError.
    virtual Value call(const std::string& method, std::vector<Value>& args);
};

// What one script may take: the engine's heap, and the CPU time of its
// thread. Past the heap's limit an allocation fails with a RangeError the
// script can catch; past the time the script ends.
struct Limits {
    std::size_t heapBytes = 64u << 20;
    long cpuMilliseconds = 10000;
};

// Runs a script with those globals and "this"; what console.println prints
// is appended to console. An error that the script does not catch (a native's
// exception of any kind reaches the script as an error it may catch) is
// returned as its text; "" when the script ran to its end. Nothing is thrown.
std::string run(const std::string& script, const std::map<std::string, Value>& globals, const Value& self,
                std::vector<std::string>& console, const Limits& limits = Limits{});

} // namespace batch
