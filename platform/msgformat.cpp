// platform/msgformat.cpp — the system message formatter.
//
// A conversion given in a message text is rebuilt from the parts we checked
// (flags, width, precision, conversion letter) with the length modifier that
// fits the insert's own type, so that no text from a message file ever reaches
// printf as a format of its own.

#include "platform/msgformat.h"

#include "platform/winerror.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// A width or precision above this is a damaged message, not a layout.
constexpr unsigned kMaxFieldWidth = 4096;

struct Conversion {
    std::string flags;
    unsigned width = 0;
    bool hasWidth = false;
    unsigned precision = 0;
    bool hasPrecision = false;
    char letter = 0;   // 0: none given
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readNumber(std::string_view& s, unsigned& value)
{
    value = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
        if (value > kMaxFieldWidth)
            return false;
    }
    s.remove_prefix(i);
    return true;
}

// Parses the text between the two '!' of "%1!…!".
bool parseConversion(std::string_view text, Conversion& c)
{
    while (!text.empty() && std::strchr("-+ #0", text.front())) {
        if (c.flags.find(text.front()) == std::string::npos)   // each flag once: the rebuilt format stays short
            c.flags += text.front();
        text.remove_prefix(1);
    }
    c.hasWidth = !text.empty() && isDigit(text.front());
    if (!readNumber(text, c.width))
        return false;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        c.hasPrecision = true;
        if (!readNumber(text, c.precision))
            return false;
    }
    // Length modifiers say how wide the argument was on the stack; an insert
    // knows its own type, so they only need to be well formed.
    for (std::string_view modifier : {"I64", "I32", "hh", "ll", "h", "l", "L", "I", "w", "z", "j", "t"}) {
        if (text.starts_with(modifier)) {
            text.remove_prefix(modifier.size());
            break;
        }
    }
    if (text.size() != 1 || !std::strchr("diuxXocseEfgG", text.front()))
        return false;
    c.letter = text.front();
    return true;
}

bool fits(char letter, MessageInsert::Kind kind)
{
    using Kind = MessageInsert::Kind;
    switch (letter) {
    case 's': return kind == Kind::text;
    case 'e': case 'E': case 'f': case 'g': case 'G': return kind == Kind::real;
    default: return kind == Kind::integer || kind == Kind::unsignedInteger;
    }
}

// printf with a format we built ourselves from checked parts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
void appendPrintf(std::string& out, const std::string& format, T value)
{
    char small[256];
    const int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
}
#pragma GCC diagnostic pop

void appendInsert(std::string& out, const MessageInsert& insert, const Conversion& c)
{
    using Kind = MessageInsert::Kind;
    if (c.letter == 0) {
        switch (insert.kind()) {
        case Kind::text: out += insert.text(); break;
        case Kind::integer: out += std::to_string(insert.integer()); break;
        case Kind::unsignedInteger: out += std::to_string(insert.unsignedInteger()); break;
        case Kind::real: appendPrintf(out, "%g", insert.real()); break;
        }
        return;
    }
    // The printf format of the conversion with the given length modifier and letter.
    auto printfFormat = [&c](const char* length, char letter) {
        char format[32];
        char width[8] = "";
        char precision[8] = "";
        if (c.hasWidth)
            std::snprintf(width, sizeof width, "%u", c.width);
        if (c.hasPrecision)
            std::snprintf(precision, sizeof precision, ".%u", c.precision);
        std::snprintf(format, sizeof format, "%%%s%s%s%s%c", c.flags.c_str(), width, precision, length, letter);
        return std::string(format);
    };
    switch (insert.kind()) {
    case Kind::text: {
        const std::string text(insert.text());
        appendPrintf(out, printfFormat("", 's'), text.c_str());
        break;
    }
    case Kind::integer:
    case Kind::unsignedInteger: {
        // Both kinds as the conversion reads them, at the insert's own width.
        const std::uint64_t mask = insert.bits() >= 64 ? ~0ull : (1ull << insert.bits()) - 1;
        const std::uint64_t bits = (insert.kind() == Kind::integer ? static_cast<std::uint64_t>(insert.integer())
                                                                   : insert.unsignedInteger()) & mask;
        const std::uint64_t sign = 1ull << (insert.bits() - 1);
        const long long asSigned = static_cast<long long>((bits ^ sign) - sign);   // sign-extended
        if (c.letter == 'c')
            appendPrintf(out, printfFormat("", 'c'), static_cast<int>(bits & 0xFF));
        else if (c.letter == 'd' || c.letter == 'i')
            appendPrintf(out, printfFormat("ll", 'd'), asSigned);
        else
            appendPrintf(out, printfFormat("ll", c.letter), static_cast<unsigned long long>(bits));
        break;
    }
    case Kind::real: appendPrintf(out, printfFormat("", c.letter), insert.real()); break;
    }
}

// The text that "%x" stands for, or null when x is not an escape.
const char* escapeText(char c)
{
    switch (c) {
    case '%': return "%";
    case '.': return ".";
    case '!': return "!";
    case 'n': return "\r\n";
    case 'r': return "\r";
    case 't': return "\t";
    case 'b': return " ";
    default: return nullptr;
    }
}

} // namespace

DWORD formatMessage(std::string& out, const char* format, std::span<const MessageInsert> inserts) noexcept
{
    if (!format)
        return ERROR_INVALID_PARAMETER;
    try {
        std::string result;
        std::string_view rest(format);
        while (!rest.empty()) {
            const auto percent = rest.find('%');
            result += rest.substr(0, percent);
            if (percent == std::string_view::npos)
                break;
            rest.remove_prefix(percent);   // rest starts at the '%'
            if (rest.size() == 1) {
                result += '%';
                break;
            }
            const char next = rest[1];
            if (next == '0')
                break;
            if (const char* escaped = escapeText(next)) {
                result += escaped;
                rest.remove_prefix(2);
                continue;
            }
            if (next < '1' || next > '9') {
                result += rest.substr(0, 2);
                rest.remove_prefix(2);
                continue;
            }

            std::size_t length = 2;   // "%" and the first digit
            std::size_t number = static_cast<std::size_t>(next - '0');
            if (rest.size() > 2 && isDigit(rest[2])) {
                number = number * 10 + static_cast<std::size_t>(rest[2] - '0');
                ++length;
            }
            Conversion conversion;
            if (rest.size() > length && rest[length] == '!') {
                const auto close = rest.find('!', length + 1);
                if (close == std::string_view::npos ||
                    !parseConversion(rest.substr(length + 1, close - length - 1), conversion))
                    return ERROR_INVALID_PARAMETER;
                length = close + 1;
            }
            if (number > inserts.size()) {
                result += rest.substr(0, length);
            } else {
                const MessageInsert& insert = inserts[number - 1];
                if (conversion.letter && !fits(conversion.letter, insert.kind()))
                    return ERROR_INVALID_PARAMETER;
                appendInsert(result, insert, conversion);
            }
            rest.remove_prefix(length);
        }
        out = std::move(result);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
