/*
 * Checks the wire form of VARIANTs by writing values out, reading the bytes back and comparing
 * what comes out with what went in. Two builders make sample arrays, and encode() turns a value
 * into bytes with a codec that refuses objects, so no channel is needed. From there the tests go
 * three ways: whole encodings must read back equal, prefixes and bad type codes must be refused
 * with an empty value, and stored seed files must be either read or refused. The reader is handed
 * a view of bytes held by the test, so those bytes have to outlive it.
 */
#include "platform/variantwire.h"

#include "platform/safearray.h"
#include "platform/tests/fuzz/variantwire_input.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using plat::Variant;

// A channel without objects.
class NoObjects final : public plat::ObjectCodec {
public:
    // Writing and reading fail with different codes. A refused read gives the same code as a
    // damaged packet, so a reader that passes it on reports an object as bad input.
    HRESULT writeObject(plat::WireWriter&, IUnknown*) noexcept override { return plat::DISP_E_TYPEMISMATCH; }
    HRESULT readObject(plat::WireReader&, IDispatch**) noexcept override { return plat::RPC_E_INVALID_DATAPACKET; }
};

// A 3 x 2 array of VT_I4 indexed from (1, -1), element (i, j) = 10 * i + j.
Variant twoDimensional()
{
    // Each bound is a count followed by a lower index: {3, 1} covers 1 to 3 and {2, -1} covers -1
    // to 0, which are the limits of the loops below.
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
    Variant v;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = plat::SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = -1; j <= 0; ++j) {
            const LONG at[] = {i, j};
            LONG value = 10 * i + j;
            plat::SafeArrayPutElement(v.parray, at, &value);
        }
    return v;
}

// Texts with a null one among them, inside an array of VARIANTs.
Variant nestedTexts()
{
    // Only indexes 0 and 2 are filled below. Index 1 keeps the null BSTR the new array starts
    // with, which is the null text the round trip has to preserve.
    SAFEARRAY* texts = plat::SafeArrayCreateVector(VT_BSTR, 0, 3);
    LONG at = 0;
    plat::SafeArrayPutElement(texts, &at, plat::Bstr::fromUtf8("first").get());
    at = 2;
    plat::SafeArrayPutElement(texts, &at, plat::Bstr::fromUtf8("third").get());
    Variant inner;
    inner.vt = VT_ARRAY | VT_BSTR;
    inner.parray = texts;
    Variant outer;
    outer.vt = VT_ARRAY | VT_VARIANT;
    outer.parray = plat::SafeArrayCreateVector(VT_VARIANT, 0, 1);
    at = 0;
    // inner ends with this function while outer is returned, so the element has to be a copy with
    // its own array of texts.
    plat::SafeArrayPutElement(outer.parray, &at, &inner);
    return outer;
}

std::vector<std::uint8_t> encode(const VARIANT& v)
{
    NoObjects none;
    plat::WireWriter out;
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions returning void.
    // After a failed write the test is marked failed but still gets whatever bytes were produced.
    EXPECT_EQ(plat::writeWireVariant(out, v, none), S_OK);
    return out.bytes();
}

TEST(VariantWire, ArraysRoundTripWithTheirBoundsAndTexts)
{
    NoObjects none;
    {
        const auto bytes = encode(twoDimensional());
        plat::WireReader in(bytes);
        Variant back;
        VARTYPE type = 0;
        ASSERT_EQ(plat::readWireVariant(in, &back, &type, none), S_OK);
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(type, VT_ARRAY | VT_I4);
        LONG low = 0, high = 0;
        // SafeArray dimensions count from 1, so 2 is the second bound, {2, -1}: low is -1 and high
        // is -1 + 2 - 1 = 0.
        plat::SafeArrayGetLBound(back.parray, 2, &low);
        plat::SafeArrayGetUBound(back.parray, 2, &high);
        EXPECT_EQ(low, -1);
        EXPECT_EQ(high, 0);
        // Row 3, column -1 holds 10 * 3 - 1 = 29. A reader that swapped the dimensions or lost the
        // lower bounds would not find it there.
        const LONG at[] = {3, -1};
        LONG value = 0;
        ASSERT_EQ(plat::SafeArrayGetElement(back.parray, at, &value), S_OK);
        EXPECT_EQ(value, 29);
    }
    {
        const auto bytes = encode(nestedTexts());
        plat::WireReader in(bytes);
        Variant back;
        VARTYPE type = 0;
        ASSERT_EQ(plat::readWireVariant(in, &back, &type, none), S_OK);
        LONG at = 0;
        Variant inner;
        ASSERT_EQ(plat::SafeArrayGetElement(back.parray, &at, &inner), S_OK);
        ASSERT_EQ(inner.vt, VT_ARRAY | VT_BSTR);
        BSTR* texts = nullptr;
        // Access locks the array until SafeArrayUnaccessData, and a locked array cannot be
        // destroyed. The checks in between are EXPECTs, so a failing one still reaches the unlock
        // before inner goes.
        ASSERT_EQ(plat::SafeArrayAccessData(inner.parray, reinterpret_cast<void**>(&texts)), S_OK);
        EXPECT_EQ(plat::bstrToUtf8(texts[0]), "first");
        EXPECT_EQ(texts[1], nullptr) << "the null text stays null";
        EXPECT_EQ(plat::bstrToUtf8(texts[2]), "third");
        plat::SafeArrayUnaccessData(inner.parray);
    }
}

TEST(VariantWire, EveryCutShortValueIsRefused)
{
    NoObjects none;
    Variant text = Variant::ofText("abc");
    // A plain VARIANT that borrows text through pvarVal, so text has to be alive while the
    // reference is encoded.
    VARIANT reference{};
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &text;
    const Variant values[] = {twoDimensional(), nestedTexts()};
    std::vector<std::vector<std::uint8_t>> encodings = {encode(values[0]), encode(values[1]), encode(reference)};
    for (const auto& bytes : encodings) {
        // Tries each proper prefix, from no bytes at all to one byte short. The full length is
        // left out because it is a valid value.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            plat::WireReader in(std::span(bytes.data(), cut));
            // out is given no initial value, so the VT_EMPTY check below holds only if the reader
            // sets it even when it refuses the input.
            VARIANT out;
            VARTYPE type = 0;
            EXPECT_EQ(plat::readWireVariant(in, &out, &type, none), plat::RPC_E_INVALID_DATAPACKET) << cut;
            EXPECT_EQ(out.vt, VT_EMPTY) << cut;
        }
    }
}

// An array with an empty dimension is a value the writer sends: it reads
// back with its bounds whatever follows it. A type code no VARIANT may have
// is refused, alone or inside a reference, and leaves the value empty; it
// once came back as an array the suite could neither clear nor send on.
TEST(VariantWire, EmptyArraysReadBackAndTypesNoVariantHasAreRefused)
{
    NoObjects none;
    // The empty dimension first and last.
    for (const auto& bounds : {std::array<SAFEARRAYBOUND, 2>{{{0, 0}, {5, 1}}},
                               std::array<SAFEARRAYBOUND, 2>{{{5, 1}, {0, 0}}}}) {
        Variant empty;
        empty.vt = VT_ARRAY | VT_I4;
        empty.parray = plat::SafeArrayCreate(VT_I4, 2, bounds.data());
        const auto bytes = encode(empty);
        plat::WireReader in(bytes);
        Variant back;
        VARTYPE type = 0;
        ASSERT_EQ(plat::readWireVariant(in, &back, &type, none), S_OK) << bounds[0].cElements;
        EXPECT_TRUE(in.atEnd());
        // The bounds are compared with those of the source array. The empty dimension {0, 0} has
        // low 0 and high 0 + 0 - 1 = -1, while {5, 1} runs from 1 to 5.
        for (UINT d = 1; d <= 2; ++d) {
            LONG low = 0, high = 0, lowBack = 0, highBack = 0;
            plat::SafeArrayGetLBound(empty.parray, d, &low);
            plat::SafeArrayGetUBound(empty.parray, d, &high);
            plat::SafeArrayGetLBound(back.parray, d, &lowBack);
            plat::SafeArrayGetUBound(back.parray, d, &highBack);
            EXPECT_EQ(lowBack, low) << d;
            EXPECT_EQ(highBack, high) << d;
        }
    }
    const struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"absent array of type 0x40", {0x40, 0x20, 0x00}},
        {"reference to an absent array of type 0x40", {0x0C, 0x40, 0x40, 0x60, 0x00}},
        {"absent array of nothing", {0x00, 0x20, 0x00}},
    };
    for (const Case& c : cases) {
        plat::WireReader in(c.bytes);
        VARIANT out;
        VARTYPE type = 0;
        EXPECT_EQ(plat::readWireVariant(in, &out, &type, none), plat::RPC_E_INVALID_DATAPACKET) << c.what;
        EXPECT_EQ(out.vt, VT_EMPTY) << c.what;
    }
}

// The fuzzer's seeds and the inputs it found wrong: each is read or refused,
// and what is read writes back to the same bytes (variantwire_input.h aborts
// when it does not).
TEST(VariantWire, EverySeedReadsOrIsRefused)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_VARIANTWIRE_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        const HRESULT hr = variantwirefuzz::readValues(bytes.data(), bytes.size());
        EXPECT_TRUE(hr == S_OK || hr == plat::RPC_E_INVALID_DATAPACKET) << entry.path();
        ++files;
    }
    // A loop over an empty folder would pass without testing anything, so a minimum number of
    // seeds is required.
    EXPECT_GE(files, 4);
}

} // namespace
