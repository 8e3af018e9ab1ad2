// core/objects/errors/errormsg.cpp — product and user messages of an error block:
// argument texts from a product message's conversions, the product text, the
// user form of a product message, and the user text with its arguments.

#include "core/objects/errors/dmerror.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/records/textbounds.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using qanobj::charLength;
using qanobj::fieldText;
using qanobj::guarded;
using qanobj::storeText;

namespace {

// Product messages are read into working buffers of these sizes.
constexpr std::size_t kArgScanMessageMax = 1023;
constexpr std::size_t kMessageMax = 2055;

// A conversion built from a product message, "%" included, is at most this long.
constexpr std::size_t kConversionMax = 31;
// Widths and precisions beyond what a 64-character argument text can show
// are held here, so a conversion never asks for a huge text.
constexpr unsigned kFieldMax = 4096;
// Argument numbers are read up to this value; larger ones stay larger.
constexpr unsigned kNumberCap = 100000;

constexpr std::string_view kConversionLetters = "lhcCdiouxXeEfgGnpsS";

bool isConversionLetter(char c) { return c != '\0' && kConversionLetters.find(c) != std::string_view::npos; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at pos and moves past its digits; 0 when there are none.
unsigned readNumber(std::string_view s, std::size_t& pos)
{
    unsigned n = 0;
    for (; pos < s.size() && isDigit(s[pos]); ++pos)
        if (n < kNumberCap)
            n = n * 10 + static_cast<unsigned>(s[pos] - '0');
    return n;
}

// The argument slot a placeholder number names: number - 1, with 0 counting as 1.
unsigned argIndex(unsigned number) { return number == 0 ? 0 : number - 1; }

// A placeholder of a product message as the text formatters see it: '%', the
// digits, and an optional '!' with conversion letters and one closing '!'.
struct Placeholder {
    unsigned number;
    std::size_t end;   // index after the placeholder
};

Placeholder scanPlaceholder(std::string_view message, std::size_t percent)
{
    std::size_t i = percent + 1;
    const unsigned number = readNumber(message, i);
    if (i < message.size() && message[i] == '!') {
        ++i;
        while (i < message.size() && isConversionLetter(message[i]))
            ++i;
        if (i < message.size() && message[i] == '!')
            ++i;
    }
    return {number, i};
}

// Whether s[i] starts a doubled percent sign.
bool isDoubledPercent(std::string_view s, std::size_t i) { return i + 1 < s.size() && s[i + 1] == '%'; }

// ---------------------------------------------------------------------------
// One argument formatted with a conversion taken from a product message. The
// conversion is parsed and rebuilt, never handed to printf as found, since a
// language library is only a text file: flags, a width, a precision and one
// conversion letter are honoured. The letter says whether the argument points
// to a text (s, S) or to a 32-bit value, which printf then gets as the type the
// letter reads. Anything else, length modifiers and '*' included, gives an
// empty text.

struct Conversion {
    std::string flags;
    unsigned width = 0;
    bool hasWidth = false;
    unsigned precision = 0;
    bool hasPrecision = false;
    char letter = 0;
};

unsigned readField(std::string_view s, std::size_t& pos)
{
    const unsigned n = readNumber(s, pos);
    return n < kFieldMax ? n : kFieldMax;
}

bool parseConversion(std::string_view text, Conversion& c)
{
    std::size_t i = 1;   // after '%'
    while (i < text.size() && text[i] != '\0' && std::strchr("-+ #0", text[i]))
        c.flags += text[i++];
    if (i < text.size() && isDigit(text[i])) {
        c.hasWidth = true;
        c.width = readField(text, i);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        c.hasPrecision = true;
        c.precision = readField(text, i);
    }
    if (i + 1 != text.size() || text[i] == 'l' || text[i] == 'h')
        return false;
    c.letter = text[i];
    return true;
}

// The conversion for printf with the letter that reads the argument's type.
// Flags that printf leaves undefined for that letter are dropped.
std::string printfPattern(const Conversion& c, char letter)
{
    const bool alternateForm = std::strchr("oxXeEfgG", letter) != nullptr;
    const bool zeroPadding = std::strchr("diouxXeEfgG", letter) != nullptr;
    std::string p = "%";
    for (char f : c.flags)
        if ((f != '#' || alternateForm) && (f != '0' || zeroPadding))
            p += f;
    if (c.hasWidth)
        p += std::to_string(c.width);
    if (c.hasPrecision) {
        p += '.';
        p += std::to_string(c.precision);
    }
    p += letter;
    return p;
}

template <class Value>
std::string printed(const std::string& pattern, Value value)
{
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string formatArgument(std::string_view conversionText, const void* argument)
{
    Conversion c;
    if (!parseConversion(conversionText, c))
        return {};
    if (c.letter == 's' || c.letter == 'S')
        return printed(printfPattern(c, 's'), static_cast<const char*>(argument));

    std::int32_t value;
    std::memcpy(&value, argument, sizeof value);
    switch (c.letter) {
    case 'd':
    case 'i':
        return printed(printfPattern(c, 'd'), static_cast<int>(value));
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        return printed(printfPattern(c, c.letter), static_cast<unsigned>(value));
    case 'c':
    case 'C':
        return printed(printfPattern(c, 'c'), static_cast<int>(value));
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        return printed(printfPattern(c, c.letter), static_cast<double>(value));
    case 'p':
        return printed(std::string("%08X"), static_cast<unsigned>(value));
    default:   // 'n' would store through the argument: it shows nothing
        return {};
    }
}

// ---------------------------------------------------------------------------

HRESULT fillArguments(VyxErrorBlock* block, HRESULT code, const void* const (&args)[kVyxErrorArgCount])
{
    const std::string message = qanobj::productMessage(code, kArgScanMessageMax);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t percent = message.find('%', pos);
        if (percent == std::string::npos)
            return S_OK;
        if (isDoubledPercent(message, percent)) {
            pos = percent + 2;
            continue;
        }
        std::size_t i = percent + 1;
        const unsigned number = readNumber(message, i);
        if (i < message.size() && message[i] == '!')
            ++i;
        std::string conversion = "%";
        bool complete = false;
        while (i < message.size() && conversion.size() < kConversionMax) {
            conversion += message[i++];
            if (isConversionLetter(conversion.back())) {
                complete = true;
                break;
            }
        }
        if (!complete)
            return S_OK;
        if (i < message.size() && message[i] == '!')
            ++i;
        if (number > kVyxErrorArgCount)
            return S_OK;
        const unsigned index = argIndex(number);
        if (const void* argument = args[index])
            storeText(block->achArgs[index], kVyxErrorArgSize, formatArgument(conversion, argument));
        if (number == kVyxErrorArgCount)
            return S_OK;
        pos = i;
    }
}

// The product text: each placeholder shows the argument text of its number,
// in the order the placeholders come; %% shows one percent sign. Only the
// first five placeholders are filled, and a number above 5 names no argument.
// The text of an argument as a message shows it: an empty one says it is missing.
std::string insertText(const VyxErrorBlock& block, unsigned index)
{
    std::string text(fieldText(block.achArgs[index], kVyxErrorArgSize));
    return text.empty() ? qanobj::missingInsertText() : text;
}

std::string productText(const VyxErrorBlock& block)
{
    const std::string message = qanobj::productMessage(block.hrCode, kMessageMax);
    std::string out;
    std::size_t placeholders = 0;
    for (std::size_t i = 0; i < message.size();) {
        if (message[i] != '%') {
            out += message[i++];
            continue;
        }
        if (isDoubledPercent(message, i)) {
            out += '%';
            i += 2;
            continue;
        }
        const Placeholder p = scanPlaceholder(message, i);
        const unsigned index = argIndex(p.number);
        if (placeholders++ < kVyxErrorArgCount && index < kVyxErrorArgCount)
            out += insertText(block, index);
        i = p.end;
    }
    return out;
}

std::string userFormOfProductMessage(HRESULT code)
{
    const std::string message = qanobj::productMessage(code, kMessageMax);
    std::string out;
    for (std::size_t i = 0; i < message.size();) {
        if (message[i] != '%') {
            out += message[i++];
        } else if (isDoubledPercent(message, i)) {
            out += "%%";
            i += 2;
        } else {
            const Placeholder p = scanPlaceholder(message, i);
            out += '%';
            out += std::to_string(p.number);
            i = p.end;
        }
    }
    return out;
}

std::string userTextWithArguments(std::string_view userText, const VyxErrorBlock& block)
{
    std::string out;
    for (std::size_t i = 0; i < userText.size();) {
        if (userText[i] != '%') {
            const std::size_t n = charLength(userText, i);
            out.append(userText.substr(i, n));
            i += n;
            continue;
        }
        if (isDoubledPercent(userText, i)) {
            out += '%';
            i += 2;
            continue;
        }
        ++i;
        const unsigned number = readNumber(userText, i);
        if (number >= 1 && number <= kVyxErrorArgCount)
            out += insertText(block, number - 1);
    }
    return out;
}

} // namespace

HRESULT vyxdmerror_formatArgs(VyxErrorBlock* block, HRESULT code, const void* arg1, const void* arg2,
                              const void* arg3, const void* arg4, const void* arg5)
{
    if (!block)
        return E_FAIL;
    block->hrCode = code;
    std::memset(block->achArgs, 0, sizeof block->achArgs);
    const void* const args[kVyxErrorArgCount] = {arg1, arg2, arg3, arg4, arg5};
    return guarded([&] { return fillArguments(block, code, args); });
}

HRESULT vyxdmerror_formatVyxMsg(char* text, DWORD size, const VyxErrorBlock* block)
{
    if (!text || size == 0)
        return E_FAIL;
    text[0] = '\0';
    if (!block)
        return E_FAIL;
    switch (block->dwSource) {
    case kVyxErrorSourceComponent1:
    case kVyxErrorSourceComponent2:
    case kVyxErrorSourceComponent3:
        storeText(text, size, fieldText(block->achText, sizeof block->achText));
        return E_FAIL;
    case kVyxErrorSourceSystem:
        storeText(text, size, fieldText(block->system.achText, sizeof block->system.achText));
        return E_FAIL;
    case kVyxErrorSourceProduct:
        break;
    default:
        return E_FAIL;
    }
    if (block->hrCode >= 0)
        return S_OK;
    return guarded([&] {
        storeText(text, size, productText(*block));
        return S_OK;
    });
}

HRESULT vyxdmerror_translateVyxMsgFmtToUserMsgFmt(char* text, DWORD size, HRESULT code)
{
    if (!text)
        return E_FAIL;
    if (size == 0)
        return S_OK;
    text[0] = '\0';
    return guarded([&] {
        storeText(text, size, userFormOfProductMessage(code));
        return S_OK;
    });
}

HRESULT vyxdmerror_formatUserMsg(char* text, DWORD size, const char* file, const VyxErrorBlock* block)
{
    if (!text || size == 0)
        return E_FAIL;
    text[0] = '\0';
    if (!file || !block || !qanobj::fileExists(file))
        return E_FAIL;
    char userText[kVyxUserMessageMax + 1];
    if (FAILED(vyxdmerror_readErrorByNumber(userText, sizeof userText, block->hrCode, file)) || !userText[0])
        return E_FAIL;
    return guarded([&] {
        storeText(text, size, userTextWithArguments(userText, *block));
        return S_OK;
    });
}
