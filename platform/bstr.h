// platform/bstr.h — BSTR, the length-prefixed UTF-16 text of COM.
//
// A BSTR points at UTF-16 text that is preceded by its length in bytes (32
// bits) and followed by a NUL, so it reads as a C string and may still hold
// NULs inside. The null BSTR is a valid value and means the empty text:
// SysStringLen(nullptr) is 0 and SysFreeString(nullptr) does nothing.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/utf16.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// The longest BSTR in bytes; longer requests fail as out of memory.
inline constexpr UINT kBstrMaxBytes = 0x7FFFFFF0u;

// A copy of the NUL-terminated text; null for a null text or when out of memory.
QAN_EXPORT BSTR SysAllocString(const OLECHAR* text) noexcept;
// `length` characters copied from text, or zeroed when text is null; null when out of memory.
QAN_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
// `length` bytes copied from bytes, or zeroed when bytes is null; the byte length may be odd.
QAN_EXPORT BSTR SysAllocStringByteLen(const char* bytes, UINT length) noexcept;
QAN_EXPORT void SysFreeString(BSTR text) noexcept;
// Length in characters (bytes / 2); 0 for null.
QAN_EXPORT UINT SysStringLen(BSTR text) noexcept;
// Length in bytes; 0 for null.
QAN_EXPORT UINT SysStringByteLen(BSTR text) noexcept;

inline std::u16string_view bstrView(BSTR text) noexcept
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// A new BSTR holding the UTF-8 text (malformed bytes become U+FFFD); the empty
// text gives an empty, non-null BSTR. Null when out of memory or too long.
QAN_EXPORT BSTR bstrFromUtf8(std::string_view utf8) noexcept;
// As above for a C string; a null text gives the null BSTR.
inline BSTR bstrFromUtf8(const char* utf8) noexcept
{
    return utf8 ? bstrFromUtf8(std::string_view(utf8)) : nullptr;
}

// Writes the text as UTF-8 with a NUL into out, cutting it at a character
// boundary to fit: S_OK when it fit whole, STRSAFE_E_INSUFFICIENT_BUFFER when
// it was cut, E_INVALIDARG for a null or empty buffer. A null BSTR gives "".
QAN_EXPORT HRESULT bstrToUtf8(char* out, std::size_t size, BSTR text) noexcept;

inline std::string bstrToUtf8(BSTR text) { return toUtf8(bstrView(text)); }

// Owns one BSTR and frees it when it goes.
class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(BSTR adopted) noexcept : text_(adopted) {}
    Bstr(Bstr&& other) noexcept : text_(other.release()) {}
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text_); }

    static Bstr fromUtf8(std::string_view utf8) noexcept { return Bstr(bstrFromUtf8(utf8)); }
    static Bstr copyOf(std::u16string_view text) noexcept
    {
        return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    }

    BSTR get() const noexcept { return text_; }
    // Frees the current text and hands out the slot for a function that fills it.
    BSTR* out() noexcept
    {
        reset();
        return &text_;
    }
    BSTR release() noexcept { return std::exchange(text_, nullptr); }
    void reset(BSTR text = nullptr) noexcept { SysFreeString(std::exchange(text_, text)); }

    UINT length() const noexcept { return SysStringLen(text_); }
    std::u16string_view view() const noexcept { return bstrView(text_); }
    std::string utf8() const { return bstrToUtf8(text_); }

private:
    BSTR text_ = nullptr;
};

} // namespace plat

using plat::BSTR;
using plat::LPCOLESTR;
using plat::LPOLESTR;
