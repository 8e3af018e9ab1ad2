#include "core/util/zipvariant.h"
#include "core/util/memory.h"

#include "platform/bytearray.h"
#include "platform/bstr.h"
#include "platform/safearray.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using qantest::Bytes;

Bytes bytesIn(const VARIANT& v)
{
    auto span = plat::bytesOf(&v);
    return Bytes(span.begin(), span.end());
}

std::uint32_t wordAt(const Bytes& b, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

Bytes compressed(const Bytes& original)
{
    plat::Variant v = plat::byteArrayVariant(original);
    EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
    return bytesIn(v);
}

TEST(CompressedVariant, RoundTripsEveryLength)
{
    for (std::size_t n : {1u, 35u, 36u, 1000u, 65536u, 1u << 20}) {
        Bytes original = qantest::randomBytes(n, static_cast<std::uint32_t>(n));
        if (n >= 1000)   // some runs so that matches are found too
            std::memset(original.data() + n / 4, 'x', n / 4);
        plat::Variant v = plat::byteArrayVariant(original);
        ASSERT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK) << n;
        plat::Variant out;
        ASSERT_EQ(vyxutil_zipExpandVariantSafearray(&out, &v), S_OK) << n;
        EXPECT_EQ(bytesIn(out), original) << n;
    }
}

TEST(CompressedVariant, HeaderOfAThousandBytes)
{
    Bytes original(1000);
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<std::uint8_t>("object record "[i % 14]);
    const Bytes packed = compressed(original);
    ASSERT_GE(packed.size(), 36u);
    const std::uint8_t magic[16] = {0x42, 0x58, 0x59, 0x56, 0x4B, 0x52, 0xD3, 0x11,
                                    0xA4, 0x95, 0x00, 0x10, 0x4B, 0xF9, 0x4A, 0x28};
    EXPECT_EQ(std::memcmp(packed.data(), magic, 16), 0);
    EXPECT_EQ(wordAt(packed, 16), 0x00010000u);
    EXPECT_EQ(wordAt(packed, 20), 36u);
    EXPECT_EQ(wordAt(packed, 24), packed.size());
    EXPECT_EQ(wordAt(packed, 28), 1000u);
    Crc32Register crc;
    crc.add(packed.data() + 36, packed.size() - 36);
    EXPECT_EQ(wordAt(packed, 32), crc.value()) << "register over the compressed bytes, not inverted";
    EXPECT_LT(packed.size(), 200u);
}

TEST(CompressedVariant, Crc32MatchesTheZipCheckValue)
{
    Crc32Register crc;
    crc.add("123456789", 9);
    EXPECT_EQ(~crc.value(), 0xCBF43926u);

    // Eight bytes a step for long runs: the same register whatever the
    // pieces, and the known value of a longer text.
    const std::string text = "The quick brown fox jumps over the lazy dog";
    Crc32Register whole;
    whole.add(text.data(), text.size());
    EXPECT_EQ(~whole.value(), 0x414FA339u);
    for (std::size_t cut : {1u, 7u, 8u, 9u, 17u}) {
        Crc32Register pieces;
        for (std::size_t at = 0; at < text.size(); at += cut)
            pieces.add(text.data() + at, std::min(cut, text.size() - at));
        EXPECT_EQ(pieces.value(), whole.value()) << "pieces of " << cut;
    }
}

TEST(CompressedVariant, RejectsDamagedStreamsAndLeavesTheDestination)
{
    const Bytes good = compressed(qantest::randomBytes(5000, 7));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"flipped payload byte", [](Bytes& b) { b[40] ^= 0xFF; }},
        {"shorter than the header", [](Bytes& b) { b.resize(35); }},
        {"wrong magic", [](Bytes& b) { b[0] ^= 1; }},
        {"header size not 36", [](Bytes& b) { b[20] = 37; }},
        {"cut stream", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"huge stated length", [](Bytes& b) { std::memset(b.data() + 28, 0xFF, 4); b[60] ^= 0x10; }},
        // The check covers the compressed bytes only: a stated length short
        // of what the stream expands to is found by the expansion itself.
        {"stated length one short", [](Bytes& b) {
             std::uint32_t n;
             std::memcpy(&n, b.data() + 28, 4);
             --n;
             std::memcpy(b.data() + 28, &n, 4);
         }},
    };
    for (const auto& c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        plat::Variant source = plat::byteArrayVariant(damaged);
        plat::Variant destination = plat::Variant::ofI4(42);
        EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&destination, &source), E_FAIL) << c.what;
        EXPECT_EQ(destination.vt, VT_I4) << c.what;
        EXPECT_EQ(destination.lVal, 42) << c.what;
    }
}

// A value stating more than its kind holds, or than the thread's budget has
// left, is refused before it is expanded; the budget counts every expansion
// (a value met again too) while it lives, and only then.
TEST(CompressedVariant, AValueBeyondItsBoundOrTheBudgetIsRefused)
{
    const Bytes original(4096, 'r');
    const plat::Variant packed = plat::byteArrayVariant(compressed(original));
    const auto expands = [&](std::size_t most) {
        plat::Variant out = plat::Variant::ofI4(42);
        const HRESULT hr = vyxutil_zipExpandVariantSafearrayAtMost(&out, &packed, most);
        EXPECT_EQ(out.vt, SUCCEEDED(hr) ? VT_ARRAY | VT_UI1 : VT_I4);
        return hr;
    };
    EXPECT_EQ(expands(4096), S_OK);
    EXPECT_EQ(expands(4095), E_FAIL);
    {
        ZipExpansionBudget budget(3 * 4096 - 1);
        EXPECT_EQ(expands(4096), S_OK);
        {
            ZipExpansionBudget inner(4095);
            EXPECT_EQ(expands(4096), E_FAIL);
        }
        EXPECT_EQ(expands(4096), S_OK);
        EXPECT_EQ(expands(4096), E_FAIL);
        EXPECT_EQ(budget.left(), 4095u);
    }
    EXPECT_EQ(expands(4096), S_OK);
}

// The budget of what is expanded and the thread's memory budget live side
// by side: one made while the other lives stands in for neither, and an
// expansion takes its stated length from each.
TEST(CompressedVariant, TheExpansionAndMemoryBudgetsKeepPlacesOfTheirOwn)
{
    const plat::Variant packed = plat::byteArrayVariant(compressed(Bytes(4096, 'm')));
    const auto expands = [&] {
        plat::Variant out;
        return vyxutil_zipExpandVariantSafearray(&out, &packed);
    };
    {
        ZipExpansionBudget expansion(3 * 4096);
        {
            UtlMemBudget memory(1u << 20);
            EXPECT_EQ(UtlMemBudget::current(), &memory);
            EXPECT_EQ(expands(), S_OK);
            EXPECT_EQ(expansion.left(), 2 * 4096u);
            EXPECT_LE(memory.left(), (1u << 20) - 4096);
            {
                ZipExpansionBudget inner(4096);
                EXPECT_EQ(UtlMemBudget::current(), &memory);
            }
        }
        EXPECT_EQ(UtlMemBudget::current(), nullptr);
        EXPECT_EQ(expands(), S_OK);
        EXPECT_EQ(expansion.left(), 4096u);
        {
            UtlMemBudget tight(4095);
            EXPECT_EQ(expands(), E_FAIL);
            EXPECT_TRUE(tight.ranShort());
        }
    }
    EXPECT_EQ(UtlMemBudget::current(), nullptr);
}

TEST(CompressedVariant, RefusesWhatIsNotANonEmptyByteArray)
{
    plat::Variant empty = plat::byteArrayVariant({});
    plat::Variant text = plat::Variant::ofText("abc");
    plat::Variant words;
    words.vt = VT_ARRAY | VT_UI2;
    words.parray = plat::SafeArrayCreateVector(VT_UI2, 0, 2);
    for (VARIANT* v : {static_cast<VARIANT*>(&empty), static_cast<VARIANT*>(&text), static_cast<VARIANT*>(&words)}) {
        const VARTYPE before = v->vt;
        EXPECT_EQ(vyxutil_zipCompressVariantSafearray(v), E_FAIL);
        EXPECT_EQ(v->vt, before);
        plat::Variant out;
        EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&out, v), E_FAIL);
        EXPECT_EQ(out.vt, VT_EMPTY);
    }
    EXPECT_EQ(plat::SafeArrayGetElemsize(words.parray), 2u);
}

} // namespace

namespace {

// Inputs shaped like the records that travel: mostly zeros with short texts,
// repeated words, random bytes, and lengths around the work windows' edges.
Bytes goldenInput(int which)
{
    switch (which) {
    case 0:
        return Bytes(1, 'a');
    case 1: {
        Bytes b(24000, 0);   // a record: fixed text fields, mostly empty
        for (std::size_t at : {0u, 300u, 4100u, 9000u, 23990u})
            std::memcpy(b.data() + at, "pump layout 12", 10);
        return b;
    }
    case 2: {
        Bytes b(9000);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>("object record "[i % 14]);
        return b;
    }
    case 3:
        return qantest::randomBytes(8713, 7);
    default: {
        Bytes b = qantest::randomBytes(70000, 35);
        for (std::size_t i = 0; i < b.size(); i += 3)
            b[i] = static_cast<std::uint8_t>(b[i] & 0x0F);   // matches of every length and distance
        std::memset(b.data() + 30000, 0, 5000);
        return b;
    }
    }
}

} // namespace

// Peers and stored files hold these bytes: a change of the compressor that
// alters them, however small, is caught here.
TEST(CompressedVariant, KeepsTheCompressedBytesOfKnownInputs)
{
    struct Golden {
        std::size_t size;
        std::uint32_t crc;
    };
    const Golden golden[] = {{42, 0xF1DA2467}, {223, 0x3F96ABE9}, {109, 0x7C5FD94E}, {9815, 0x9F18058E}, {72444, 0xD358F867}};
    for (int which = 0; which < 5; ++which) {
        const Bytes original = goldenInput(which);
        for (int round = 0; round < 2; ++round) {   // the second call is answered from the recent results
            const Bytes packed = compressed(original);
            Crc32Register crc;
            crc.add(packed.data(), packed.size());
            EXPECT_EQ(packed.size(), golden[which].size) << which;
            EXPECT_EQ(crc.value(), golden[which].crc) << which;
            plat::Variant v = plat::byteArrayVariant(packed), out;
            ASSERT_EQ(vyxutil_zipExpandVariantSafearray(&out, &v), S_OK) << which;
            EXPECT_EQ(bytesIn(out), original) << which;
        }
    }
}
