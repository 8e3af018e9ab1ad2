// library/cadf/cadfnumber.cpp — word-swapped integers, scan-format ranges,
// VAX D-floating doubles and transforms as design files store them.

#include "library/cadf/cadfformat.h"
#include "library/cadf/vyxcadf.h"

#include <bit>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint32_t swapHalves(std::uint32_t v) { return (v << 16) | (v >> 16); }

// The four stored words of a VAX double, first word first.
struct VaxWords {
    std::uint16_t w[4];
};

VaxWords vaxWordsOf(double value)
{
    VaxWords v;
    std::memcpy(v.w, &value, sizeof v.w);
    return v;
}

double fromVaxWords(const VaxWords& v)
{
    double value;
    std::memcpy(&value, v.w, sizeof value);
    return value;
}

// VAX exponent 0 is zero (sign clear) or a reserved operand (sign set).
bool vaxToNative(const VaxWords& v, double* native)
{
    const std::uint64_t sign = v.w[0] >> 15;
    const std::uint64_t exponent = (v.w[0] >> 7) & 0xFF;
    if (exponent == 0) {
        if (sign)
            return false;
        *native = 0.0;
        return true;
    }
    const std::uint64_t mantissa55 = (static_cast<std::uint64_t>(v.w[0] & 0x7F) << 48)
        | (static_cast<std::uint64_t>(v.w[1]) << 32) | (static_cast<std::uint64_t>(v.w[2]) << 16) | v.w[3];
    const std::uint64_t bits = (sign << 63) | ((exponent + cadf::kVaxExponentShift) << 52) | (mantissa55 >> 3);
    *native = std::bit_cast<double>(bits);
    return true;
}

bool nativeToVax(double native, VaxWords* v)
{
    if (!std::isfinite(native))
        return false;
    if (std::fabs(native) < cadf::kVaxZeroBelow) {
        *v = VaxWords{{0, 0, 0, 0}};
        return true;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(native);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent < cadf::kVaxNativeExponentMin || exponent > cadf::kVaxNativeExponentMax)
        return false;
    const std::uint64_t mantissa55 = (bits & ((std::uint64_t{1} << 52) - 1)) << 3;
    const std::uint64_t vaxExponent = static_cast<std::uint64_t>(exponent - cadf::kVaxExponentShift);
    v->w[0] = static_cast<std::uint16_t>(((bits >> 63) << 15) | (vaxExponent << 7) | ((mantissa55 >> 48) & 0x7F));
    v->w[1] = static_cast<std::uint16_t>(mantissa55 >> 32);
    v->w[2] = static_cast<std::uint16_t>(mantissa55 >> 16);
    v->w[3] = static_cast<std::uint16_t>(mantissa55);
    return true;
}

// Converts every value or none.
template <class Convert>
HRESULT convertAll(double* values, int count, Convert convert)
{
    if (count < 0 || (count > 0 && !values))
        return E_FAIL;
    // Two passes keep the caller's values when one of them is refused.
    double converted;
    for (int i = 0; i < count; ++i)
        if (!convert(values[i], &converted))
            return E_FAIL;
    for (int i = 0; i < count; ++i)
        convert(values[i], &values[i]);
    return S_OK;
}

bool vaxValueToNative(double stored, double* out) { return vaxToNative(vaxWordsOf(stored), out); }

bool nativeValueToVax(double native, double* out)
{
    VaxWords v;
    if (!nativeToVax(native, &v))
        return false;
    *out = fromVaxWords(v);
    return true;
}

void transpose(double* m)
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

} // namespace

void vyxcadf_swapWordArray(void* values, int wordCount)
{
    auto* items = static_cast<std::uint8_t*>(values);
    for (int i = 0; i < wordCount / 2; ++i) {
        std::uint32_t v;
        std::memcpy(&v, items + 4 * i, 4);
        v = swapHalves(v);
        std::memcpy(items + 4 * i, &v, 4);
    }
}

void vyxcadf_convertToScanFormat(std::uint32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = swapHalves(values[i] - cadf::kScanOffset);
}

void vyxcadf_convertFromScanFormat(std::uint32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = swapHalves(values[i]) - cadf::kScanOffset;
}

HRESULT vyxcadf_convertDoubleArray(double* values, int count)
{
    return convertAll(values, count, vaxValueToNative);
}

HRESULT vyxcadf_unconvertDoubleArray(double* values, int count)
{
    return convertAll(values, count, nativeValueToVax);
}

HRESULT vyxcadf_unconvertTransform(double* matrix, bool is3d)
{
    if (!matrix)
        return E_FAIL;
    double m[9];
    std::memcpy(m, matrix, sizeof m);
    transpose(m);
    if (!is3d) {
        m[2] = m[3];
        m[3] = m[4];
        for (int i = 4; i < 9; ++i)
            m[i] = 0.0;
    }
    if (FAILED(vyxcadf_unconvertDoubleArray(m, 9)))
        return E_FAIL;
    std::memcpy(matrix, m, sizeof m);
    return S_OK;
}

HRESULT vyxcadf_convertTransform(double* matrix, bool is3d)
{
    if (!matrix)
        return E_FAIL;
    double m[9];
    std::memcpy(m, matrix, sizeof m);
    if (FAILED(vyxcadf_convertDoubleArray(m, 9)))
        return E_FAIL;
    if (!is3d) {
        const double a = m[0], b = m[1], c = m[2], d = m[3];
        const double expanded[9] = {a, b, 0, c, d, 0, 0, 0, 0};
        std::memcpy(m, expanded, sizeof m);
    }
    transpose(m);
    std::memcpy(matrix, m, sizeof m);
    return S_OK;
}

void vyxcadf_convertTextRotationToAngle(double* angle, std::uint32_t stored)
{
    if (!angle)
        return;
    *angle = stored == 0 ? 0.0 : static_cast<std::int32_t>(swapHalves(stored)) * cadf::kTextRotationUnit;
}
