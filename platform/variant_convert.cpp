// platform/variant_convert.cpp — VariantChangeType.
//
// The rules are those automation clients rely on:
// - a number that does not fit the target is DISP_E_OVERFLOW; fractions going
//   to an integer type round to the nearest value, halves to the even one;
// - text is read as a decimal number (blanks around it, a leading sign,
//   thousands commas, a fraction and an exponent), and for a boolean also as
//   "True" or "False" in any case; anything else is DISP_E_TYPEMISMATCH;
// - a boolean is -1 (true) or 0 as a number, cast to the target's width, and
//   "-1" or "0" as text unless VARIANT_ALPHABOOL asks for "True" or "False";
// - VT_EMPTY reads as 0, false or the empty text; VT_NULL converts to nothing
//   but VT_NULL and VT_EMPTY;
// - an array converts only to its own type;
// - a date is written with the locale's short date and time pictures (the
//   date alone at midnight, the time alone on the zero day) and read from
//   what a user types in the short date picture, with or without a time
//   (platform/locale.h); text that is no such date is DISP_E_TYPEMISMATCH.
// Numbers are read and written as in the default English (United States) locale.

#include "platform/variant.h"

#include "platform/locale.h"
#include "platform/variant_detail.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace plat {
namespace {

// The automation date range, both ends exclusive: the days 1 January 100
// (-657434) to 31 December 9999 (2958465) with any time of day.
constexpr double kDateLow = -657435.0;
constexpr double kDateHigh = 2958466.0;
// Decimal exponents are read up to this size; anything larger is far out of range.
constexpr long long kExponentLimit = 1000000;

// A whole number as sign and magnitude, or too large for 64 bits.
struct Integer {
    bool negative = false;
    ULONGLONG magnitude = 0;
    bool tooBig = false;
};

Integer fromSigned(LONGLONG v)
{
    return {v < 0, v < 0 ? 0 - static_cast<ULONGLONG>(v) : static_cast<ULONGLONG>(v), false};
}

Integer fromUnsigned(ULONGLONG v) { return {false, v, false}; }

Integer fromReal(double v)
{
    if (std::isnan(v))
        return {false, 0, true};
    const double rounded = std::nearbyint(v);   // the default mode rounds halves to even
    const double magnitude = std::fabs(rounded);
    if (magnitude >= 18446744073709551616.0)    // 2^64
        return {false, 0, true};
    return {rounded < 0, static_cast<ULONGLONG>(magnitude), false};
}

// A decimal read from text: value = digits × 10^exponent, digits without
// leading zeros (empty for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

bool isBlank(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

bool parseDecimal(std::u16string_view text, Decimal& out)
{
    Decimal d;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : u'\0'; };
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (at(i) == '+' || at(i) == '-')
        d.negative = at(i++) == '-';

    bool sawDigit = false;
    for (;; ++i) {
        const char16_t c = at(i);
        if (isDigit(c)) {
            sawDigit = true;
            if (!d.digits.empty() || c != '0')
                d.digits.push_back(static_cast<char>(c));
        } else if (c == ',' && sawDigit) {
            continue;   // thousands separator
        } else {
            break;
        }
    }
    if (at(i) == '.') {
        for (++i; isDigit(at(i)); ++i) {
            sawDigit = true;
            if (!d.digits.empty() || at(i) != '0')
                d.digits.push_back(static_cast<char>(at(i)));
            --d.exponent;
        }
    }
    if (!sawDigit)
        return false;
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        bool negativeExponent = false;
        if (at(i) == '+' || at(i) == '-')
            negativeExponent = at(i++) == '-';
        if (!isDigit(at(i)))
            return false;
        long long e = 0;
        for (; isDigit(at(i)); ++i)
            e = std::min(e * 10 + (at(i) - '0'), kExponentLimit);
        d.exponent += negativeExponent ? -e : e;
    }
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i != text.size())
        return false;
    if (d.digits.empty())
        d.exponent = 0;
    out = std::move(d);
    return true;
}

Integer integerOf(const Decimal& d)
{
    Integer n;
    n.negative = d.negative;
    if (d.digits.empty())
        return n;
    const long long size = static_cast<long long>(d.digits.size());
    const long long wholeDigits = size + d.exponent;
    if (wholeDigits > 20)                       // 10^20 is past every integer type
        return {false, 0, true};
    const auto digitAt = [&](long long k) { return k < size ? static_cast<ULONGLONG>(d.digits[static_cast<std::size_t>(k)] - '0') : 0; };
    constexpr ULONGLONG kMax = std::numeric_limits<ULONGLONG>::max();
    for (long long k = 0; k < wholeDigits; ++k) {
        const ULONGLONG digit = digitAt(k);
        if (n.magnitude > (kMax - digit) / 10)
            return {false, 0, true};
        n.magnitude = n.magnitude * 10 + digit;
    }
    if (wholeDigits >= 0 && wholeDigits < size) {
        const int first = d.digits[static_cast<std::size_t>(wholeDigits)] - '0';
        bool restNonZero = false;
        for (long long k = wholeDigits + 1; k < size && !restNonZero; ++k)
            restNonZero = d.digits[static_cast<std::size_t>(k)] != '0';
        const bool up = first > 5 || (first == 5 && (restNonZero || (n.magnitude & 1)));
        if (up) {
            if (n.magnitude == kMax)
                return {false, 0, true};
            ++n.magnitude;
        }
    }
    return n;
}

HRESULT realOf(const Decimal& d, double& out)
{
    if (d.digits.empty()) {
        out = 0.0;
        return S_OK;
    }
    std::string text = d.digits + 'e' + std::to_string(d.exponent);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (static_cast<long long>(d.digits.size()) + d.exponent > 0)
            return DISP_E_OVERFLOW;
        value = 0.0;                            // too small to tell from zero
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    out = d.negative ? -value : value;
    return S_OK;
}

HRESULT toInteger(const VARIANT& src, Integer& out)
{
    switch (src.vt) {
    case VT_EMPTY: out = {}; return S_OK;
    case VT_I1: out = fromSigned(static_cast<signed char>(src.cVal)); return S_OK;
    case VT_I2: out = fromSigned(src.iVal); return S_OK;
    case VT_I4: out = fromSigned(src.lVal); return S_OK;
    case VT_INT: out = fromSigned(src.intVal); return S_OK;
    case VT_I8: out = fromSigned(src.llVal); return S_OK;
    case VT_UI1: out = fromUnsigned(src.bVal); return S_OK;
    case VT_UI2: out = fromUnsigned(src.uiVal); return S_OK;
    case VT_UI4: out = fromUnsigned(src.ulVal); return S_OK;
    case VT_UINT: out = fromUnsigned(src.uintVal); return S_OK;
    case VT_UI8: out = fromUnsigned(src.ullVal); return S_OK;
    case VT_R4: out = fromReal(src.fltVal); return S_OK;
    case VT_R8: out = fromReal(src.dblVal); return S_OK;
    case VT_DATE: out = fromReal(src.date); return S_OK;
    case VT_BSTR: {
        Decimal d;
        if (!parseDecimal(bstrView(src.bstrVal), d))
            return DISP_E_TYPEMISMATCH;
        out = integerOf(d);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toReal(const VARIANT& src, double& out)
{
    switch (src.vt) {
    case VT_EMPTY: out = 0.0; return S_OK;
    case VT_I1: out = static_cast<signed char>(src.cVal); return S_OK;
    case VT_I2: out = src.iVal; return S_OK;
    case VT_I4: out = src.lVal; return S_OK;
    case VT_INT: out = src.intVal; return S_OK;
    case VT_I8: out = static_cast<double>(src.llVal); return S_OK;
    case VT_UI1: out = src.bVal; return S_OK;
    case VT_UI2: out = src.uiVal; return S_OK;
    case VT_UI4: out = src.ulVal; return S_OK;
    case VT_UINT: out = src.uintVal; return S_OK;
    case VT_UI8: out = static_cast<double>(src.ullVal); return S_OK;
    case VT_BOOL: out = src.boolVal; return S_OK;
    case VT_R4: out = src.fltVal; return S_OK;
    case VT_R8: out = src.dblVal; return S_OK;
    case VT_DATE: out = src.date; return S_OK;
    case VT_BSTR: {
        Decimal d;
        if (!parseDecimal(bstrView(src.bstrVal), d))
            return DISP_E_TYPEMISMATCH;
        return realOf(d, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

bool equalsIgnoringCase(std::u16string_view text, std::u16string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char16_t>(c - 'a' + 'A');
        char16_t w = word[i];
        if (w >= 'a' && w <= 'z')
            w = static_cast<char16_t>(w - 'a' + 'A');
        if (c != w)
            return false;
    }
    return true;
}

HRESULT toBool(const VARIANT& src, VARIANT_BOOL& out)
{
    if (src.vt == VT_BSTR) {
        const std::u16string_view text = bstrView(src.bstrVal);
        if (text == u"#TRUE#" || equalsIgnoringCase(text, u"True")) {
            out = VARIANT_TRUE;
            return S_OK;
        }
        if (text == u"#FALSE#" || equalsIgnoringCase(text, u"False")) {
            out = VARIANT_FALSE;
            return S_OK;
        }
        Decimal d;
        if (!parseDecimal(text, d))
            return DISP_E_TYPEMISMATCH;
        out = d.digits.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    if (src.vt == VT_BOOL) {
        out = src.boolVal;
        return S_OK;
    }
    if (src.vt == VT_R4 || src.vt == VT_R8 || src.vt == VT_DATE) {
        double r = 0.0;
        toReal(src, r);
        out = r != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    Integer n;
    const HRESULT hr = toInteger(src, n);
    if (FAILED(hr))
        return hr;
    out = n.magnitude != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Stores n in the integer type vt, or DISP_E_OVERFLOW when it does not fit.
HRESULT storeInteger(const Integer& n, VARTYPE vt, VARIANT& out)
{
    if (n.tooBig)
        return DISP_E_OVERFLOW;
    LONGLONG low = 0;
    ULONGLONG high = 0;
    switch (vt) {
    case VT_I1: low = INT8_MIN, high = INT8_MAX; break;
    case VT_I2: low = INT16_MIN, high = INT16_MAX; break;
    case VT_I4: case VT_INT: low = INT32_MIN, high = INT32_MAX; break;
    case VT_I8: low = INT64_MIN, high = INT64_MAX; break;
    case VT_UI1: high = UINT8_MAX; break;
    case VT_UI2: high = UINT16_MAX; break;
    case VT_UI4: case VT_UINT: high = UINT32_MAX; break;
    case VT_UI8: high = UINT64_MAX; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    const ULONGLONG lowMagnitude = 0 - static_cast<ULONGLONG>(low);
    if (n.negative ? n.magnitude > lowMagnitude : n.magnitude > high)
        return DISP_E_OVERFLOW;
    // Two's complement: the low bits of the negated magnitude are the value.
    const ULONGLONG bits = n.negative ? 0 - n.magnitude : n.magnitude;
    switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(bits); break;
    case VT_I2: out.iVal = static_cast<SHORT>(bits); break;
    case VT_I4: out.lVal = static_cast<LONG>(bits); break;
    case VT_INT: out.intVal = static_cast<INT>(bits); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(bits); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(bits); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(bits); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(bits); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(bits); break;
    default: out.ullVal = bits; break;
    }
    return S_OK;
}

// A boolean goes to an integer type as its 16-bit value cast to the target
// width, so true is -1, or all bits set in an unsigned type.
void storeBoolAsInteger(VARIANT_BOOL b, VARTYPE vt, VARIANT& out)
{
    const LONGLONG v = b;
    switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(v); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v); break;
    case VT_I4: out.lVal = static_cast<LONG>(v); break;
    case VT_INT: out.intVal = static_cast<INT>(v); break;
    case VT_I8: out.llVal = v; break;
    case VT_UI1: out.bVal = static_cast<BYTE>(v); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(v); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(v); break;
    default: out.ullVal = static_cast<ULONGLONG>(v); break;
    }
}

// Writes a number as text the way automation does: up to `precision`
// significant digits, an exponent ("1E+20") only when the plain form would be long.
template <class Real>
std::string realText(Real value, int precision)
{
    if (value == 0)
        return "0";   // also for -0
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    std::string text(buf, ec == std::errc() ? end : buf);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text;
}

template <class Int>
std::string integerText(Int value)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? end : buf);
}

HRESULT toText(const VARIANT& src, USHORT flags, BSTR& out)
{
    std::string text;
    switch (src.vt) {
    case VT_EMPTY: break;
    case VT_I1: text = integerText(static_cast<int>(static_cast<signed char>(src.cVal))); break;
    case VT_I2: text = integerText(src.iVal); break;
    case VT_I4: text = integerText(src.lVal); break;
    case VT_INT: text = integerText(src.intVal); break;
    case VT_I8: text = integerText(src.llVal); break;
    case VT_UI1: text = integerText(static_cast<unsigned>(src.bVal)); break;
    case VT_UI2: text = integerText(src.uiVal); break;
    case VT_UI4: text = integerText(src.ulVal); break;
    case VT_UINT: text = integerText(src.uintVal); break;
    case VT_UI8: text = integerText(src.ullVal); break;
    case VT_R4: text = realText(src.fltVal, 7); break;
    case VT_R8: text = realText(src.dblVal, 15); break;
    case VT_BOOL:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            text = src.boolVal ? "True" : "False";
        else
            text = src.boolVal ? "-1" : "0";
        break;
    case VT_DATE:
        if (!dateToText(text, src.date))
            return E_INVALIDARG;   // not a date of the years 100 to 9999
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = bstrFromUtf8(text);
    return out ? S_OK : E_OUTOFMEMORY;
}

// Text that is no date, a plain number among it, is a type mismatch.
HRESULT dateOfText(std::u16string_view text, DATE& out)
{
    std::string narrow;
    for (const char16_t c : text) {
        if (c > 0x7E)
            return DISP_E_TYPEMISMATCH;
        narrow += static_cast<char>(c);
    }
    return dateFromText(narrow, out) ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT toObject(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    if (src.vt == VT_EMPTY) {
        out.punkVal = nullptr;
        return S_OK;
    }
    if (vt == VT_UNKNOWN && src.vt == VT_DISPATCH) {
        out.punkVal = nullptr;
        return src.pdispVal ? src.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&out.punkVal)) : S_OK;
    }
    if (vt == VT_DISPATCH && src.vt == VT_UNKNOWN) {
        out.pdispVal = nullptr;
        return src.punkVal ? src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out.pdispVal)) : S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Converts the by-value src (of another type than vt) into out.
HRESULT coerce(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out)
{
    if (vt == VT_EMPTY)
        return S_OK;
    if (vt == VT_NULL)
        return src.vt == VT_EMPTY ? S_OK : DISP_E_TYPEMISMATCH;
    if (src.vt == VT_NULL || ((src.vt | vt) & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;

    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: {
        if (src.vt == VT_BOOL) {
            storeBoolAsInteger(src.boolVal, vt, out);
            return S_OK;
        }
        Integer n;
        const HRESULT hr = toInteger(src, n);
        return FAILED(hr) ? hr : storeInteger(n, vt, out);
    }
    case VT_R4: {
        double r = 0.0;
        const HRESULT hr = toReal(src, r);
        if (FAILED(hr))
            return hr;
        if (std::isfinite(r) && std::fabs(r) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(r);
        return S_OK;
    }
    case VT_R8:
        return toReal(src, out.dblVal);
    case VT_DATE: {
        if (src.vt == VT_BSTR)
            return dateOfText(bstrView(src.bstrVal), out.date);
        double r = 0.0;
        const HRESULT hr = toReal(src, r);
        if (FAILED(hr))
            return hr;
        if (!(r > kDateLow && r < kDateHigh))
            return DISP_E_OVERFLOW;
        out.date = r;
        return S_OK;
    }
    case VT_BOOL:
        return toBool(src, out.boolVal);
    case VT_BSTR:
        return toText(src, flags, out.bstrVal);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return toObject(src, vt, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (!isValidVariantType(src->vt) || !isValidVariantType(vt) || (vt & VT_BYREF))
        return DISP_E_BADVARTYPE;

    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr))
        return hr;

    VARIANT result;
    VariantInit(&result);
    if (value.vt == vt) {
        result = value;
        VariantInit(&value);
    } else {
        try {
            hr = coerce(value, flags, vt, result);
        } catch (...) {
            hr = E_OUTOFMEMORY;   // the only thing the text work can throw
        }
        VariantClear(&value);
        if (FAILED(hr))
            return hr;
        result.vt = vt;
    }

    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

} // namespace plat
