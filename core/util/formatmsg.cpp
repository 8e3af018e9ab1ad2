// core/util/formatmsg.cpp — messages from format strings and resources.

#include "core/util/formatmsg.h"

#include "core/util/safestring.h"
#include "platform/langlib.h"
#include "platform/msgformat.h"
#include "platform/winerror.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest string read from a resource module.
constexpr std::size_t kMaxResourceString = 1023;
constexpr std::size_t kMaxInserts = 99;

enum class ArgumentType : std::uint8_t { unnamed, text, int32, int64, uint32, uint64, real };

// The type of an argument, from the conversion between the '!'s of "%1!…!".
ArgumentType typeOfConversion(std::string_view conversion)
{
    if (conversion.empty())
        return ArgumentType::unnamed;
    const char letter = conversion.back();
    const std::string_view length = conversion.substr(0, conversion.size() - 1);
    const bool wide = length.ends_with("I64") || length.ends_with("ll") || length.ends_with("z") ||
                      length.ends_with("j") || length.ends_with("t") || length.ends_with("I");
    switch (letter) {
    case 's': return ArgumentType::text;
    case 'e': case 'E': case 'f': case 'g': case 'G': return ArgumentType::real;
    case 'd': case 'i': return wide ? ArgumentType::int64 : ArgumentType::int32;
    case 'c': return ArgumentType::int32;
    case 'u': case 'x': case 'X': case 'o': return wide ? ArgumentType::uint64 : ArgumentType::uint32;
    default: return ArgumentType::unnamed;   // the formatter refuses it
    }
}

// The type of each insert the format names, by number (index 0 unused), and
// the highest number named. Mirrors the formatter's reading of the format;
// the first use of a number decides its type.
struct InsertTypes {
    std::array<ArgumentType, kMaxInserts + 1> type{};
    std::size_t highest = 0;
};

InsertTypes insertTypes(std::string_view format)
{
    InsertTypes types;
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        const char next = format[i + 1];
        if (next == '0')
            break;
        if (next < '1' || next > '9') {
            ++i;   // an escape such as %% or %n, or a character left as it stands
            continue;
        }
        std::size_t number = static_cast<std::size_t>(next - '0');
        std::size_t end = i + 2;
        if (end < format.size() && format[end] >= '0' && format[end] <= '9')
            number = number * 10 + static_cast<std::size_t>(format[end++] - '0');
        ArgumentType type = ArgumentType::text;   // no conversion: !s!
        if (end < format.size() && format[end] == '!') {
            const std::size_t close = format.find('!', end + 1);
            if (close == std::string_view::npos)
                break;   // the formatter refuses the message
            type = typeOfConversion(format.substr(end + 1, close - end - 1));
            end = close + 1;
        }
        if (types.type[number] == ArgumentType::unnamed)
            types.type[number] = type;
        if (number > types.highest)
            types.highest = number;
        i = end - 1;
    }
    return types;
}

std::vector<plat::MessageInsert> readInserts(const InsertTypes& types, va_list arguments)
{
    std::vector<plat::MessageInsert> inserts;
    inserts.reserve(types.highest);
    va_list list;
    va_copy(list, arguments);
    for (std::size_t n = 1; n <= types.highest; ++n) {
        switch (types.type[n]) {
        case ArgumentType::text: inserts.emplace_back(va_arg(list, const char*)); break;
        case ArgumentType::int32: inserts.emplace_back(va_arg(list, std::int32_t)); break;
        case ArgumentType::int64: inserts.emplace_back(va_arg(list, std::int64_t)); break;
        case ArgumentType::uint32: inserts.emplace_back(va_arg(list, std::uint32_t)); break;
        case ArgumentType::uint64: inserts.emplace_back(va_arg(list, std::uint64_t)); break;
        case ArgumentType::real: inserts.emplace_back(va_arg(list, double)); break;
        case ArgumentType::unnamed:   // never shown; one argument slot
            inserts.emplace_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(va_arg(list, void*))));
            break;
        }
    }
    va_end(list);
    return inserts;
}

// The string, cut to the longest a resource string may be, at a whole
// character.
DWORD loadResourceString(plat::ModuleHandle module, UINT id, std::string& text)
{
    const DWORD error = plat::loadString(module, id, text);
    if (error != plat::ERROR_SUCCESS)
        return error;
    if (text.size() > kMaxResourceString) {
        std::size_t cut = kMaxResourceString;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return plat::ERROR_SUCCESS;
}

} // namespace

DWORD vyxutil_utlVFormatMsg(char* buffer, std::size_t size, const char* format, va_list arguments)
{
    if (!buffer || size == 0)
        return plat::ERROR_INVALID_PARAMETER;
    buffer[0] = '\0';
    if (!format)
        return plat::ERROR_INVALID_PARAMETER;
    try {
        const std::vector<plat::MessageInsert> inserts = readInserts(insertTypes(format), arguments);
        std::string message;
        const DWORD error = plat::formatMessage(message, format, inserts);
        if (error != plat::ERROR_SUCCESS)
            return error;
        if (message.size() >= size)
            return plat::ERROR_INSUFFICIENT_BUFFER;
        message.copy(buffer, message.size());
        buffer[message.size()] = '\0';
        return plat::ERROR_SUCCESS;
    } catch (...) {
        return plat::ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD vyxutil_utlFormatMsg(char* buffer, std::size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const DWORD error = vyxutil_utlVFormatMsg(buffer, size, format, arguments);
    va_end(arguments);
    return error;
}

DWORD vyxutil_utlRscVFormatMsg(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, va_list arguments)
{
    try {
        std::string format;
        if (const DWORD error = loadResourceString(module, id, format); error != plat::ERROR_SUCCESS)
            return error;
        return vyxutil_utlVFormatMsg(buffer, size, format.c_str(), arguments);
    } catch (...) {
        return plat::ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD vyxutil_utlRscFormatMsg(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    const DWORD error = vyxutil_utlRscVFormatMsg(buffer, size, module, id, arguments);
    va_end(arguments);
    return error;
}

DWORD vyxutil_utlRscVSNPrintf(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, va_list arguments)
{
    if (!buffer || size == 0)
        return plat::ERROR_INVALID_PARAMETER;
    buffer[0] = '\0';
    try {
        std::string format;
        if (const DWORD error = loadResourceString(module, id, format); error != plat::ERROR_SUCCESS)
            return error;
        // The format is one of our own resource strings; a cut text is still success.
        vyxutil_utlSafeVSNPrintf(buffer, size, format.c_str(), arguments);
        return plat::ERROR_SUCCESS;
    } catch (...) {
        return plat::ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD vyxutil_utlRscSNPrintf(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    const DWORD error = vyxutil_utlRscVSNPrintf(buffer, size, module, id, arguments);
    va_end(arguments);
    return error;
}
