/*
 * Checks plat::VariantChangeType, largely through tables of source value, target type, expected
 * HRESULT and expected result. Small builders make the source Variants, run() converts each table
 * row into a fresh destination, and describe() turns the result into one string such as "I4:42",
 * so that type and value are compared together. Tests about references, shared objects, in-place
 * conversion and dates call the function directly. The date tests depend on the locale pictures in
 * force, which they set through scoped objects that have to outlive the conversions.
 */
#include "platform/safearray.h"
#include "platform/variant.h"

#include "platform/tests/counted_object.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using plat::Variant;
using plattest::CountedObject;

// fill writes the payload while the holder is still tagged VT_EMPTY. The type goes on last, so the
// tag is the vt argument whatever fill does to the VARIANT.
Variant make(VARTYPE vt, auto fill)
{
    Variant v;
    fill(static_cast<VARIANT&>(v));
    v.vt = vt;
    return v;
}
// Narrows an int, so callers must stay within -128 to 127; a larger value would wrap here, before
// the conversion under test sees it.
Variant i1(int x) { return make(VT_I1, [&](VARIANT& v) { v.cVal = static_cast<CHAR>(x); }); }
Variant i2(SHORT x) { return make(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
Variant i4(LONG x) { return make(VT_I4, [&](VARIANT& v) { v.lVal = x; }); }
Variant i8(LONGLONG x) { return make(VT_I8, [&](VARIANT& v) { v.llVal = x; }); }
Variant ui1(BYTE x) { return make(VT_UI1, [&](VARIANT& v) { v.bVal = x; }); }
Variant ui4(ULONG x) { return make(VT_UI4, [&](VARIANT& v) { v.ulVal = x; }); }
Variant ui8(ULONGLONG x) { return make(VT_UI8, [&](VARIANT& v) { v.ullVal = x; }); }
Variant r4(FLOAT x) { return make(VT_R4, [&](VARIANT& v) { v.fltVal = x; }); }
Variant r8(DOUBLE x) { return make(VT_R8, [&](VARIANT& v) { v.dblVal = x; }); }
Variant date(DATE x) { return make(VT_DATE, [&](VARIANT& v) { v.date = x; }); }
Variant boolean(bool x) { return Variant::ofBool(x); }
Variant text(const char* s) { return Variant::ofText(s); }
// Typed as text but with a null pointer, unlike empty(), which has no type at all: converting this
// one to VT_I4 is a mismatch, while converting empty() gives 0.
Variant nullText() { return make(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); }
Variant empty() { return Variant(); }
Variant null() { return make(VT_NULL, [](VARIANT&) {}); }
Variant error(SCODE x) { return make(VT_ERROR, [&](VARIANT& v) { v.scode = x; }); }

// std::to_chars ignores the locale and gives the shortest digits that read back to the same T. A
// float must therefore be passed as a float: 3.4e38f prints as "3.4e+38", but widened to double
// first it would print many more digits.
template <class T>
std::string number(T value)
{
    // A 64-bit integer needs at most 20 characters and the shortest form of a double at most 24,
    // so the buffer cannot run out and ec is not examined.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// The value as "TYPE:value", for comparing results in one line.
std::string describe(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    // Going through signed char makes the byte 0x80 print as -128 even on platforms where plain
    // char is unsigned.
    case VT_I1: return "I1:" + number(static_cast<int>(static_cast<signed char>(v.cVal)));
    case VT_I2: return "I2:" + number(v.iVal);
    case VT_I4: return "I4:" + number(v.lVal);
    case VT_INT: return "INT:" + number(v.intVal);
    case VT_I8: return "I8:" + number(v.llVal);
    case VT_UI1: return "UI1:" + number(static_cast<unsigned>(v.bVal));
    case VT_UI2: return "UI2:" + number(v.uiVal);
    case VT_UI4: return "UI4:" + number(v.ulVal);
    case VT_UINT: return "UINT:" + number(v.uintVal);
    case VT_UI8: return "UI8:" + number(v.ullVal);
    case VT_R4: return "R4:" + number(v.fltVal);
    case VT_R8: return "R8:" + number(v.dblVal);
    case VT_DATE: return "DATE:" + number(v.date);
    // Prints the raw 16-bit value, so a true stored as 1 instead of -1 shows up as a difference.
    case VT_BOOL: return "BOOL:" + number(v.boolVal);
    // A null BSTR and an empty one get different strings, because the row "empty to text is empty,
    // not null" has to tell them apart.
    case VT_BSTR: return v.bstrVal ? "BSTR:" + plat::bstrToUtf8(v.bstrVal) : "BSTR(null)";
    // A type without a case prints its tag alone: two different byte arrays would both give "vt
    // 8209" (0x2000 + 17). Results of such types need their own checks, as in the array and object
    // tests.
    default: return "vt " + number(v.vt);
    }
}

// One table row. src owns its content until the table goes out of scope. Rows that expect a
// failure leave expect empty, and flags stands last so that rows without flags can omit it.
struct Case {
    const char* what;
    Variant src;
    VARTYPE to;
    HRESULT hr;
    std::string expect;   // the result on success
    USHORT flags = 0;
};

// Uses EXPECT and not ASSERT, so one bad row does not hide the rows after it; c.what identifies
// the row in the output.
void run(Case* cases, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        Case& c = cases[i];
        // A new destination per row starts as VT_EMPTY, which is what lets the failure branch
        // below notice a change.
        Variant dest;
        const HRESULT hr = plat::VariantChangeType(&dest, &c.src, c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << c.what;
        // The branch follows the actual result, not the expected one. If a conversion that should
        // overflow succeeds instead, its value is compared with the empty expect and so appears in
        // the failure message.
        if (SUCCEEDED(hr))
            EXPECT_EQ(describe(dest), c.expect) << c.what;
        else
            EXPECT_EQ(dest.vt, VT_EMPTY) << c.what << ": the destination is changed only on success";
    }
}

// Overflow means the source was understood but does not fit the target; mismatch means there is no
// such conversion or the text cannot be read. To VT_I4, "2147483648" overflows and "12abc"
// mismatches.
constexpr HRESULT kOverflow = DISP_E_OVERFLOW;
constexpr HRESULT kMismatch = DISP_E_TYPEMISMATCH;

// Rounding comes before the range check, and halves go to the even neighbour. For VT_I4,
// 2147483647.4 becomes 2147483647 and fits, 2147483647.5 becomes 2147483648 and overflows, while
// -2147483648.5 becomes -2147483648 and fits. DATE to I4 follows the same rule: 36526.5 gives
// 36526.
TEST(VariantChangeType, BetweenNumbers)
{
    // The limits of UI8 need care in floating point. UINT64_MAX has no exact double and becomes
    // 2^64, hence the expected 18446744073709551616. In the other direction 2^64 itself must
    // overflow, so a check such as value <= double(UINT64_MAX) would let it through.
    Case cases[] = {
        {"I4 to I2", i4(42), VT_I2, S_OK, "I2:42"},
        {"I2 top", i4(32767), VT_I2, S_OK, "I2:32767"},
        {"I2 past top", i4(32768), VT_I2, kOverflow, ""},
        {"I2 bottom", i4(-32768), VT_I2, S_OK, "I2:-32768"},
        {"I2 past bottom", i4(-32769), VT_I2, kOverflow, ""},
        {"negative to UI1", i4(-1), VT_UI1, kOverflow, ""},
        {"negative to UI4", i4(-1), VT_UI4, kOverflow, ""},
        {"negative to UI8", i8(-1), VT_UI8, kOverflow, ""},
        {"UI1 top", i4(255), VT_UI1, S_OK, "UI1:255"},
        {"UI1 past top", i4(256), VT_UI1, kOverflow, ""},
        {"UI4 top to I4", ui4(4294967295u), VT_I4, kOverflow, ""},
        {"UI4 top to I8", ui4(4294967295u), VT_I8, S_OK, "I8:4294967295"},
        {"I8 bottom to I4", i8(INT64_MIN), VT_I4, kOverflow, ""},
        {"I8 bottom to text", i8(INT64_MIN), VT_BSTR, S_OK, "BSTR:-9223372036854775808"},
        {"UI8 top to I8", ui8(UINT64_MAX), VT_I8, kOverflow, ""},
        {"UI8 top to R8", ui8(UINT64_MAX), VT_R8, S_OK, "R8:18446744073709551616"},
        {"I1 to I2", i1(-128), VT_I2, S_OK, "I2:-128"},
        {"I2 to I1 past bottom", i2(-129), VT_I1, kOverflow, ""},
        {"I4 to INT and UINT", i4(7), VT_UINT, S_OK, "UINT:7"},
        {"R8 half rounds to even (down)", r8(2.5), VT_I4, S_OK, "I4:2"},
        {"R8 half rounds to even (up)", r8(3.5), VT_I4, S_OK, "I4:4"},
        {"R8 negative half", r8(-2.5), VT_I4, S_OK, "I4:-2"},
        {"R8 below half", r8(2.4999), VT_I4, S_OK, "I4:2"},
        {"R8 above half", r8(2.5000001), VT_I4, S_OK, "I4:3"},
        {"R8 small negative", r8(-0.4), VT_I4, S_OK, "I4:0"},
        {"R8 rounds into range", r8(2147483647.4), VT_I4, S_OK, "I4:2147483647"},
        {"R8 rounds out of range", r8(2147483647.5), VT_I4, kOverflow, ""},
        {"R8 bottom half to even", r8(-2147483648.5), VT_I4, S_OK, "I4:-2147483648"},
        {"R8 NaN", r8(std::nan("")), VT_I4, kOverflow, ""},
        {"R8 infinity", r8(INFINITY), VT_UI8, kOverflow, ""},
        {"R8 2^64 to UI8", r8(18446744073709551616.0), VT_UI8, kOverflow, ""},
        {"R8 to R4", r8(1.5), VT_R4, S_OK, "R4:1.5"},
        {"R8 too large for R4", r8(1e300), VT_R4, kOverflow, ""},
        {"R4 to R8", r4(0.25f), VT_R8, S_OK, "R8:0.25"},
        {"R8 to DATE", r8(36526.5), VT_DATE, S_OK, "DATE:36526.5"},
        {"R8 past the last date", r8(2958466.0), VT_DATE, kOverflow, ""},
        {"R8 before the first date", r8(-657435.0), VT_DATE, kOverflow, ""},
        {"DATE to I4 rounds", date(36526.5), VT_I4, S_OK, "I4:36526"},
    };
    run(cases, std::size(cases));
}

// VARIANT_TRUE is the 16-bit value -1. Unsigned targets take its bits, giving 255, 65535 or
// 4294967295 by width, where the integer -1 overflows. Booleans therefore cannot share the range
// check used for numbers.
TEST(VariantChangeType, BooleansAreMinusOneOrZero)
{
    // Any non-zero number is true, tested on the full value: 0.1 would become 0 if rounded first,
    // and 1 << 40 has 32 zero low bits, so narrowing it would give false. Words match in any
    // letter case but are not trimmed, so " true" mismatches, whereas " 5 " is read as a number
    // with its blanks skipped.
    Case cases[] = {
        {"true to I2", boolean(true), VT_I2, S_OK, "I2:-1"},
        {"true to I4", boolean(true), VT_I4, S_OK, "I4:-1"},
        {"true to UI1 keeps the bits", boolean(true), VT_UI1, S_OK, "UI1:255"},
        {"true to UI2", boolean(true), VT_UI2, S_OK, "UI2:65535"},
        {"true to UI4", boolean(true), VT_UI4, S_OK, "UI4:4294967295"},
        {"true to R8", boolean(true), VT_R8, S_OK, "R8:-1"},
        {"false to I4", boolean(false), VT_I4, S_OK, "I4:0"},
        {"non-zero integer", i4(5), VT_BOOL, S_OK, "BOOL:-1"},
        {"zero integer", i4(0), VT_BOOL, S_OK, "BOOL:0"},
        {"negative integer", i2(-3), VT_BOOL, S_OK, "BOOL:-1"},
        {"fraction", r8(0.1), VT_BOOL, S_OK, "BOOL:-1"},
        {"large unsigned", ui8(1ull << 40), VT_BOOL, S_OK, "BOOL:-1"},
        {"true as text", boolean(true), VT_BSTR, S_OK, "BSTR:-1"},
        {"false as text", boolean(false), VT_BSTR, S_OK, "BSTR:0"},
        {"true as word", boolean(true), VT_BSTR, S_OK, "BSTR:True", plat::VARIANT_ALPHABOOL},
        {"false as word", boolean(false), VT_BSTR, S_OK, "BSTR:False", plat::VARIANT_ALPHABOOL},
        {"word True", text("True"), VT_BOOL, S_OK, "BOOL:-1"},
        {"word in any case", text("fALSe"), VT_BOOL, S_OK, "BOOL:0"},
        {"word TRUE", text("TRUE"), VT_BOOL, S_OK, "BOOL:-1"},
        {"#TRUE#", text("#TRUE#"), VT_BOOL, S_OK, "BOOL:-1"},
        {"number text zero", text("0"), VT_BOOL, S_OK, "BOOL:0"},
        {"number text non-zero", text(" 5 "), VT_BOOL, S_OK, "BOOL:-1"},
        {"negative zero text", text("-0.0"), VT_BOOL, S_OK, "BOOL:0"},
        {"other word", text("yes"), VT_BOOL, kMismatch, ""},
        {"word with a blank", text(" true"), VT_BOOL, kMismatch, ""},
        {"empty text", text(""), VT_BOOL, kMismatch, ""},
        {"word to a number", text("True"), VT_I4, kMismatch, ""},
    };
    run(cases, std::size(cases));
}

// Text bound for an integer type cannot pass through a double. 9007199254740993 is 2^53 + 1 and
// would come back as 9007199254740992, and 2.50000000000000000000001 would collapse to 2.5 and
// round to 2 instead of 3.
TEST(VariantChangeType, TextToNumbers)
{
    // The digits decide before the exponent does: "0e999999999999" is 0 while "1e999999999999"
    // overflows, although neither exponent fits in 32 bits. Too small is no error, so 1e-400 gives
    // 0. The largest float is about 3.4028e38, which places 3.4e38 and 3.5e38 on either side of
    // the limit.
    Case cases[] = {
        {"plain", text("42"), VT_I4, S_OK, "I4:42"},
        {"blanks and sign", text(" \t-17 \r\n"), VT_I4, S_OK, "I4:-17"},
        {"plus sign", text("+8"), VT_I2, S_OK, "I2:8"},
        {"leading zeros", text("00042"), VT_I4, S_OK, "I4:42"},
        {"thousands", text("1,000,000"), VT_I4, S_OK, "I4:1000000"},
        {"exponent", text("1.5e3"), VT_I4, S_OK, "I4:1500"},
        {"fraction rounds half to even", text("2.5"), VT_I4, S_OK, "I4:2"},
        {"fraction rounds up", text("3.5"), VT_I4, S_OK, "I4:4"},
        {"long fraction above half", text("2.50000000000000000000001"), VT_I4, S_OK, "I4:3"},
        {"small", text("1e-5"), VT_I4, S_OK, "I4:0"},
        {"I4 bottom", text("-2147483648"), VT_I4, S_OK, "I4:-2147483648"},
        {"I4 past top", text("2147483648"), VT_I4, kOverflow, ""},
        {"exact beyond double precision", text("9007199254740993"), VT_I8, S_OK, "I8:9007199254740993"},
        {"UI8 top", text("18446744073709551615"), VT_UI8, S_OK, "UI8:18446744073709551615"},
        {"UI8 past top", text("18446744073709551616"), VT_UI8, kOverflow, ""},
        {"far too many digits", text("99999999999999999999999"), VT_I8, kOverflow, ""},
        {"huge exponent", text("1e999999999999"), VT_I4, kOverflow, ""},
        {"zero with huge exponent", text("0e999999999999"), VT_I4, S_OK, "I4:0"},
        {"negative to unsigned", text("-1"), VT_UI4, kOverflow, ""},
        {"leading point", text(".5"), VT_R8, S_OK, "R8:0.5"},
        {"trailing point", text("5."), VT_R8, S_OK, "R8:5"},
        {"decimal fraction", text("0.1"), VT_R8, S_OK, "R8:0.1"},
        {"R8 overflow", text("1e400"), VT_R8, kOverflow, ""},
        {"R8 underflow is zero", text("1e-400"), VT_R8, S_OK, "R8:0"},
        {"R4 in range", text("3.4e38"), VT_R4, S_OK, "R4:3.4e+38"},
        {"R4 overflow", text("3.5e38"), VT_R4, kOverflow, ""},
        {"letters", text("abc"), VT_I4, kMismatch, ""},
        {"empty", text(""), VT_I4, kMismatch, ""},
        {"null text", nullText(), VT_I4, kMismatch, ""},
        {"blanks only", text("   "), VT_R8, kMismatch, ""},
        {"trailing letters", text("12abc"), VT_I4, kMismatch, ""},
        {"exponent without digits", text("1e"), VT_R8, kMismatch, ""},
        {"point only", text("."), VT_R8, kMismatch, ""},
        {"sign only", text("-"), VT_I4, kMismatch, ""},
        {"inner blank", text("1 2"), VT_I4, kMismatch, ""},
        {"leading comma", text(",1"), VT_I4, kMismatch, ""},
        {"hexadecimal", text("0x10"), VT_I4, kMismatch, ""},
        {"two signs", text("--1"), VT_I4, kMismatch, ""},
        {"full-width digits", text("４２"), VT_I4, kMismatch, ""},
    };
    run(cases, std::size(cases));
}

// An R8 is written with at most 15 significant digits and an R4 with 7. 123456789012345678 thus
// becomes 1.23456789012346E+17. Treating 0.1f as an R8 would expose its error as
// 0.100000001490116; seven digits give 0.1.
TEST(VariantChangeType, NumbersToText)
{
    // The text comes from the conversion itself, not from number(), so its form differs: a capital
    // E, a signed exponent of at least two digits, and no minus sign on zero.
    Case cases[] = {
        {"I4", i4(42), VT_BSTR, S_OK, "BSTR:42"},
        {"negative I4", i4(-7), VT_BSTR, S_OK, "BSTR:-7"},
        {"I1", i1(-5), VT_BSTR, S_OK, "BSTR:-5"},
        {"UI1", ui1(200), VT_BSTR, S_OK, "BSTR:200"},
        {"UI8 top", ui8(UINT64_MAX), VT_BSTR, S_OK, "BSTR:18446744073709551615"},
        {"R8 fraction", r8(2.5), VT_BSTR, S_OK, "BSTR:2.5"},
        {"R8 decimal", r8(0.1), VT_BSTR, S_OK, "BSTR:0.1"},
        {"R8 whole", r8(100.0), VT_BSTR, S_OK, "BSTR:100"},
        {"R8 15 digits", r8(1.0 / 3.0), VT_BSTR, S_OK, "BSTR:0.333333333333333"},
        {"R8 large", r8(1e20), VT_BSTR, S_OK, "BSTR:1E+20"},
        {"R8 long", r8(123456789012345678.0), VT_BSTR, S_OK, "BSTR:1.23456789012346E+17"},
        {"R8 small", r8(1.5e-7), VT_BSTR, S_OK, "BSTR:1.5E-07"},
        {"R8 negative zero", r8(-0.0), VT_BSTR, S_OK, "BSTR:0"},
        {"R4 7 digits", r4(0.1f), VT_BSTR, S_OK, "BSTR:0.1"},
        {"R4 whole", r4(1234567.0f), VT_BSTR, S_OK, "BSTR:1234567"},
        {"text to text", text("same"), VT_BSTR, S_OK, "BSTR:same"},
    };
    run(cases, std::size(cases));
}

// VT_EMPTY converts to the zero value of the target, while VT_NULL converts to nothing but NULL or
// EMPTY. Known types without a conversion between them give a mismatch; tags that a result cannot
// have give DISP_E_BADVARTYPE, including by-reference targets, although by-reference sources are
// accepted.
TEST(VariantChangeType, EmptyNullErrorsArraysAndBadTypes)
{
    Variant bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = plat::SafeArrayCreateVector(VT_UI1, 0, 3);
    // bytes is moved into the table below, so a second array is kept for the checks that follow
    // it.
    Variant bytesAgain;
    ASSERT_EQ(plat::VariantCopy(&bytesAgain, &bytes), S_OK);

    Case cases[] = {
        {"empty to I4", empty(), VT_I4, S_OK, "I4:0"},
        {"empty to text is empty, not null", empty(), VT_BSTR, S_OK, "BSTR:"},
        {"empty to BOOL", empty(), VT_BOOL, S_OK, "BOOL:0"},
        {"empty to R8", empty(), VT_R8, S_OK, "R8:0"},
        {"empty to NULL", empty(), VT_NULL, S_OK, "NULL"},
        {"null to I4", null(), VT_I4, kMismatch, ""},
        {"null to text", null(), VT_BSTR, kMismatch, ""},
        {"null to BOOL", null(), VT_BOOL, kMismatch, ""},
        {"null to EMPTY", null(), VT_EMPTY, S_OK, "EMPTY"},
        {"null to NULL", null(), VT_NULL, S_OK, "NULL"},
        {"I4 to NULL", i4(1), VT_NULL, kMismatch, ""},
        {"anything to EMPTY", text("x"), VT_EMPTY, S_OK, "EMPTY"},
        {"error code to I4", error(plat::E_FAIL), VT_I4, kMismatch, ""},
        {"array to text", std::move(bytes), VT_BSTR, kMismatch, ""},
        {"number to an array", i4(1), VT_ARRAY | VT_I4, kMismatch, ""},
        {"to a type not held", i4(1), VT_DECIMAL, DISP_E_BADVARTYPE, ""},
        {"to a by-reference type", i4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, ""},
        {"to an unknown type", i4(1), VARTYPE(99), DISP_E_BADVARTYPE, ""},
        {"from an unknown type", make(VARTYPE(15), [](VARIANT&) {}), VT_I4, DISP_E_BADVARTYPE, ""},
    };
    run(cases, std::size(cases));

    Variant copied;
    ASSERT_EQ(plat::VariantChangeType(&copied, &bytesAgain, 0, VT_ARRAY | VT_UI1), S_OK);
    // Both holders release their array at the end of the test, so a shared pointer would be freed
    // twice.
    EXPECT_NE(copied.parray, bytesAgain.parray) << "an array to its own type is a copy";
    EXPECT_EQ(plat::VariantChangeType(nullptr, &copied, 0, VT_I4), E_INVALIDARG);
}

// The by-reference VARIANTs here are plain structs without a destructor. They borrow local
// variables, so there is nothing to clear, and those variables must outlive the calls.
TEST(VariantChangeType, ReadsThroughReferences)
{
    LONG number = 42;
    VARIANT ref;
    plat::VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &number;
    Variant dest;
    ASSERT_EQ(plat::VariantChangeType(&dest, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(dest), "BSTR:42");
    // dest still holds the text "42" from the call before, so this also replaces an owned value.
    // The result carries VT_I4 without the VT_BYREF bit.
    ASSERT_EQ(plat::VariantChangeType(&dest, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(describe(dest), "I4:42") << "the same base type by value";

    Variant inner = text("7");
    VARIANT outer;
    plat::VariantInit(&outer);
    // Two steps are followed here: from outer to inner, then from the text "7" to the number 7.
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    ASSERT_EQ(plat::VariantChangeType(&dest, &outer, 0, VT_I2), S_OK);
    EXPECT_EQ(describe(dest), "I2:7");
    EXPECT_EQ(describe(inner), "BSTR:7") << "the referenced value is only read";

    // The pointer is not set here, so the test relies on plat::VariantInit leaving it null. A null
    // reference must be reported, not followed.
    VARIANT dangling;
    plat::VariantInit(&dangling);
    dangling.vt = VT_BYREF | VT_BSTR;
    EXPECT_EQ(plat::VariantChangeType(&dest, &dangling, 0, VT_I4), E_INVALIDARG);
}

// Source and destination may be the same VARIANT. The result has to be complete before the old
// content is released: freeing "17" first would leave nothing to read, and a failed conversion
// could no longer keep "abc".
TEST(VariantChangeType, InPlaceAndFailureKeepsTheDestination)
{
    Variant v = text("17");
    ASSERT_EQ(plat::VariantChangeType(&v, &v, 0, VT_I4), S_OK);   // the text is freed: the leak check sees it
    EXPECT_EQ(describe(v), "I4:17");

    Variant word = text("abc");
    ASSERT_EQ(plat::VariantChangeType(&word, &word, 0, VT_I4), kMismatch);
    EXPECT_EQ(describe(word), "BSTR:abc");

    Variant dest = text("keep");
    ASSERT_EQ(plat::VariantChangeType(&dest, &word, 0, VT_I4), kMismatch);
    EXPECT_EQ(describe(dest), "BSTR:keep");
    // v has been VT_I4 since the first step, so this converts the number 17 and not the text.
    ASSERT_EQ(plat::VariantChangeType(&dest, &v, 0, VT_R8), S_OK);
    EXPECT_EQ(describe(dest), "R8:17") << "the old text is released on success";
}

TEST(VariantChangeType, ObjectsBetweenUnknownAndDispatch)
{
    // The object starts with one reference, which disp takes over without an AddRef. The counts
    // below follow from that: 2 with unk, 3 with back, and 2 again once back is cleared.
    auto* object = new CountedObject;
    Variant disp;
    disp.vt = VT_DISPATCH;
    disp.pdispVal = object;
    Variant unk;
    ASSERT_EQ(plat::VariantChangeType(&unk, &disp, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unk.vt, VT_UNKNOWN);
    EXPECT_EQ(unk.punkVal, static_cast<IUnknown*>(object));
    EXPECT_EQ(object->refs(), 2u);

    Variant back;
    ASSERT_EQ(plat::VariantChangeType(&back, &unk, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(object->refs(), 3u);
    back.clear();

    // From here the object denies IDispatch. The conversion must ask the object for the interface
    // and pass on its answer; relabelling the pointer would succeed wrongly.
    object->refuseDispatch();
    EXPECT_EQ(plat::VariantChangeType(&back, &unk, 0, VT_DISPATCH), plat::E_NOINTERFACE);
    EXPECT_EQ(back.vt, VT_EMPTY);
    EXPECT_EQ(plat::VariantChangeType(&back, &disp, 0, VT_I4), kMismatch);
    EXPECT_EQ(plat::VariantChangeType(&back, &disp, 0, VT_BSTR), kMismatch);
    // Still just disp and unk: the three failed conversions above have left no reference behind.
    EXPECT_EQ(object->refs(), 2u);

    // An empty source gives a null object pointer and succeeds, in line with the zero values that
    // EMPTY gives for other types.
    Variant nothing;
    ASSERT_EQ(plat::VariantChangeType(&back, &nothing, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(back.vt, VT_DISPATCH);
    EXPECT_EQ(back.pdispVal, nullptr);
}

// Automation dates of a day and a time of it, as the conversions count them.
constexpr DATE kJan31 = 45322.0;   // 2024-01-31
// Noon on kJan31 is 45322.5. The seconds are summed first and divided once, because the tests
// compare dates with exact equality and separate fractions for hour, minute and second could
// differ in the last bit. Not meant for times on days before zero, where the fraction counts away
// from zero: 6:00 on day -1 is -1.25.
constexpr DATE at(DATE day, int hour, int minute = 0, int second = 0)
{
    return day + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Takes src by value so that a temporary can be passed and still have an address. src is destroyed
// on return, so dest must not share its content.
HRESULT change(Variant& dest, Variant src, VARTYPE vt)
{
    return plat::VariantChangeType(&dest, &src, 0, vt);
}

// Midnight drops the time and the zero day drops the date. For 0.0, where both apply, the time is
// written so that the text is not empty.
TEST(VariantChangeType, DatesAsTextInTheLocalePictures)
{
    qantest::LocalePictures defaults;   // M/d/yyyy and h:mm:ss tt
    // In the row with 86399.6 seconds, rounding gives 86400, which has to carry into the next day;
    // the time is then midnight and disappears, leaving "2/1/2024".
    const struct {
        DATE value;
        const char* text;
    } written[] = {
        {kJan31, "1/31/2024"},                           // midnight: the date alone
        {at(kJan31, 13, 45, 7), "1/31/2024 1:45:07 PM"},
        {at(kJan31, 12), "1/31/2024 12:00:00 PM"},
        {at(kJan31, 0, 0, 1), "1/31/2024 12:00:01 AM"},
        {0.0, "12:00:00 AM"},                            // the zero day: the time alone
        {at(0.0, 15), "3:00:00 PM"},
        {1.0, "12/31/1899"},
        {-1.25, "12/29/1899 6:00:00 AM"},                // before the zero day the time still runs forward
        {kJan31 + 86399.6 / 86400.0, "2/1/2024"},         // to the nearest second
        {at(2958465.0, 23, 59, 59), "12/31/9999 11:59:59 PM"},
        {-657434.0, "1/1/0100"},
    };
    for (const auto& c : written) {
        Variant dest;
        ASSERT_EQ(change(dest, date(c.value), VT_BSTR), S_OK) << c.text;
        EXPECT_EQ(describe(dest), std::string("BSTR:") + c.text);
        Variant back;   // and read back to the same second
        ASSERT_EQ(plat::VariantChangeType(&back, &dest, 0, VT_DATE), S_OK) << c.text;
        // Writing rounds to whole seconds, so half a second is the largest difference allowed. The
        // 86399.6 row comes back 0.4 seconds later than it went in.
        EXPECT_NEAR(back.date, c.value, 0.5 / 86400.0) << c.text;
    }
    // A DATE source outside the range gives E_INVALIDARG, unlike a number converted to VT_DATE,
    // which overflows. NaN is listed because it compares neither below the first day nor above the
    // last, so a check for those two alone would miss it.
    for (const DATE outside : {2958466.0, -657435.0, std::numeric_limits<double>::quiet_NaN()}) {
        Variant dest;
        EXPECT_EQ(change(dest, date(outside), VT_BSTR), E_INVALIDARG) << outside;
        EXPECT_EQ(dest.vt, VT_EMPTY);
    }
}

TEST(VariantChangeType, TextTypedAsADate)
{
    // Lies far below the first valid date, -657434, so it cannot be confused with an expected
    // value in the table.
    constexpr DATE kRefused = -1e9;
    // With AM or PM the hour must be 1 to 12, and 12 AM becomes hour 0, so both "13:00 PM" and
    // "0:30 AM" are refused. A bare hour needs the marker: "3 PM" is a time, a lone 3 after a date
    // is not. A plain number such as "36526" is not taken as a day count, and "1/2" is not
    // completed with a year.
    const struct {
        const char* text;
        DATE expected;   // kRefused: a type mismatch
    } cases[] = {
        {"1/31/2024", kJan31},
        {"  01/31/2024  ", kJan31},
        {"1-31-2024", kJan31},
        {"1.31.2024", kJan31},
        {"1/31/2024 1:45:07 PM", at(kJan31, 13, 45, 7)},
        {"1/31/2024 13:45:07", at(kJan31, 13, 45, 7)},
        {"1/31/2024 1:45 pm", at(kJan31, 13, 45)},
        {"1/31/2024 1:45p", at(kJan31, 13, 45)},
        {"1/31/2024 12:00 AM", kJan31},
        {"1/31/2024 12:59:59 AM", at(kJan31, 0, 59, 59)},
        {"1/31/2024 12:00 PM", at(kJan31, 12)},
        {"1/31/2024 3 PM", at(kJan31, 15)},
        {"1/31/2024 0:00", kJan31},
        {"1/31/2024 23:59:59", at(kJan31, 23, 59, 59)},
        {"13:45:07", at(0.0, 13, 45, 7)},          // a time alone falls on the zero day
        {"3 PM", at(0.0, 15)},
        {"AM 9:30", at(0.0, 9, 30)},
        {"1/31/24", kJan31},                       // two-digit years: 1930 to 2029
        {"1/1/00", 36526.0},
        {"1/1/29", 47119.0},
        {"1/1/30", 10959.0},
        {"1/1/99", 36161.0},
        {"2/29/2024", kJan31 + 29},
        {"1/1/100", -657434.0},
        {"12/31/9999 11:59:59 PM", at(2958465.0, 23, 59, 59)},
        // Never a wrong date: anything else is refused.
        {"", kRefused},
        {"   ", kRefused},
        {"abc", kRefused},
        {"36526", kRefused},
        {"1/2", kRefused},
        {"1/2/2003/4", kRefused},
        {"1/2-2003", kRefused},
        {"2/29/2023", kRefused},
        {"13/1/2024", kRefused},
        {"0/1/2024", kRefused},
        {"1/32/2024", kRefused},
        {"4/31/2024", kRefused},
        {"1/31/099", kRefused},
        {"1/31/10000", kRefused},
        {"1/31/02024", kRefused},
        {"1/31/2024 24:00", kRefused},
        {"1/31/2024 13:00 PM", kRefused},
        {"1/31/2024 0:30 AM", kRefused},
        {"1/31/2024 12:60", kRefused},
        {"1/31/2024 12:30:60", kRefused},
        {"1/31/2024 3", kRefused},
        {"1/31/2024 1:2:3:4", kRefused},
        {"1/31/2024 x", kRefused},
        {"1/31/2024 1:45 PM PM", kRefused},
        {"1/31/2024T13:45", kRefused},
        {"\xEF\xBC\x91/2/2003", kRefused},   // a full-width digit
    };
    qantest::LocalePictures defaults;
    for (const auto& c : cases) {
        Variant dest;
        const HRESULT hr = change(dest, text(c.text), VT_DATE);
        if (c.expected == kRefused) {
            EXPECT_EQ(hr, kMismatch) << '"' << c.text << '"';
            EXPECT_EQ(dest.vt, VT_EMPTY) << c.text;
        } else {
            ASSERT_EQ(hr, S_OK) << '"' << c.text << '"';
            EXPECT_EQ(dest.date, c.expected) << c.text;
        }
    }
}

// The short date picture fixes the order of day, month and year when text is read, but the typed
// separators may differ from it: "2/1/2024" under dd.MM.yyyy is 2 January, kJan31 - 29. Quoted
// literals in a picture are written out but need not be typed.
TEST(VariantChangeType, DatesFollowTheLocalePicturesSet)
{
    const struct {
        const char* shortDate;
        const char* time;
        const char* typed;
        DATE value;
        const char* written;
    } cases[] = {
        {"dd.MM.yyyy", "HH:mm:ss", "31.01.2024 13:45:07", at(kJan31, 13, 45, 7), "31.01.2024 13:45:07"},
        {"dd.MM.yyyy", "HH:mm:ss", "2/1/2024", kJan31 - 29, "02.01.2024"},   // day first
        {"d/M/yy", "h:mm tt", "31/1/24 1:45 PM", at(kJan31, 13, 45), "31/1/24 1:45 PM"},
        {"yyyy-MM-dd", "HH.mm", "2024-01-31 13.45", at(kJan31, 13, 45), "2024-01-31 13.45"},
        {"yyyy'年'M'月'd'日'", "H:mm", "2024/1/31 9:05", at(kJan31, 9, 5), "2024年1月31日 9:05"},
    };
    for (const auto& c : cases) {
        // Both objects last for one turn of the loop, so reading and writing back must happen
        // inside it. The pictures change between rows, so a conversion that cached the first ones
        // would fail later rows.
        qantest::ScopedEnvironment shortDate("QAN_SHORT_DATE_FORMAT", c.shortDate);
        qantest::ScopedEnvironment time("QAN_TIME_FORMAT", c.time);
        Variant read;
        ASSERT_EQ(change(read, text(c.typed), VT_DATE), S_OK) << c.typed;
        EXPECT_EQ(read.date, c.value) << c.typed;
        Variant written;
        ASSERT_EQ(plat::VariantChangeType(&written, &read, 0, VT_BSTR), S_OK) << c.typed;
        EXPECT_EQ(describe(written), std::string("BSTR:") + c.written);
    }
    // Month first in a day-first picture is no date, not another one.
    qantest::ScopedEnvironment shortDate("QAN_SHORT_DATE_FORMAT", "dd.MM.yyyy");
    Variant dest;
    EXPECT_EQ(change(dest, text("1/31/2024"), VT_DATE), kMismatch);
}

} // namespace
