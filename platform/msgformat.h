// platform/msgformat.h — the system message formatter (FormatMessage with a
// format string and an argument array).
//
// Message texts name their inserts by number, so that a translation may put
// them in another order:
//
//   %1 … %99     the insert of that number; %1!d! gives it a printf-style
//                conversion (flags, width, precision, then one of
//                d i u x X o c s e E f g G; length modifiers such as l or I64
//                are accepted and ignored, as each insert knows its own type)
//   %%  %.  %!   a percent sign, a full stop, an exclamation mark
//   %n  %r  %t  %b   a line break (CR LF), a carriage return, a tab, a space
//   %0           ends the message here
//
// An insert without a conversion is written as it stands (a number in
// decimal). An insert number beyond the inserts given is left in the text as
// written, conversion and all: the formatter never reads past the inserts it
// was given. Any other character after '%' is left as it stands.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// One insert of a message: a text or a number.
class MessageInsert {
public:
    enum class Kind { text, integer, unsignedInteger, real };

    MessageInsert(const char* text) noexcept : kind_(Kind::text), text_(text ? text : "(null)") {}
    MessageInsert(std::string_view text) noexcept : kind_(Kind::text), text_(text) {}
    MessageInsert(const std::string& text) noexcept : kind_(Kind::text), text_(text) {}
    template <std::signed_integral T>
    MessageInsert(T value) noexcept : kind_(Kind::integer), integer_(value), bits_(8 * sizeof(T))
    {}
    template <std::unsigned_integral T>
    MessageInsert(T value) noexcept : kind_(Kind::unsignedInteger), unsigned_(value), bits_(8 * sizeof(T))
    {}
    MessageInsert(double value) noexcept : kind_(Kind::real), real_(value) {}

    Kind kind() const noexcept { return kind_; }
    std::string_view text() const noexcept { return text_; }
    std::int64_t integer() const noexcept { return integer_; }
    std::uint64_t unsignedInteger() const noexcept { return unsigned_; }
    double real() const noexcept { return real_; }
    // The width of a number's own type: a signed value read by an unsigned
    // conversion (%1!x!) is read at that width, as printf reads an int.
    unsigned bits() const noexcept { return bits_; }

private:
    Kind kind_;
    std::string_view text_;   // a text insert refers to the caller's text for the call
    std::int64_t integer_ = 0;
    std::uint64_t unsigned_ = 0;
    double real_ = 0;
    unsigned bits_ = 64;
};

// Formats a message into out. Returns ERROR_SUCCESS, or ERROR_INVALID_PARAMETER
// for a null format, a malformed or unknown conversion, or a conversion that
// does not fit the insert's kind (a text for %1!d!); out is left as it was on
// failure.
QAN_EXPORT DWORD formatMessage(std::string& out, const char* format, std::span<const MessageInsert> inserts) noexcept;

inline DWORD formatMessage(std::string& out, const char* format, std::initializer_list<MessageInsert> inserts) noexcept
{
    return formatMessage(out, format, std::span<const MessageInsert>(inserts.begin(), inserts.size()));
}

} // namespace plat
