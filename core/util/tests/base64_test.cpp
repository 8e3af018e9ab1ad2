#include "core/util/base64.h"

#include "core/util/memory.h"
#include "core/util/tests/runtool.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

namespace {

using qantest::Bytes;

std::string encoded(const Bytes& bytes)
{
    std::string out(vyxutilBase64EncodedLength(static_cast<DWORD>(bytes.size())), '?');
    DWORD n = 0;
    EXPECT_EQ(vyxutil_base64EncodeBuffer(out.data(), &n, bytes.data(), static_cast<DWORD>(bytes.size())), S_OK);
    EXPECT_EQ(n, out.size());
    return out;
}

HRESULT decoded(Bytes& out, const std::string& text)
{
    out.assign(text.size() / 4 * 3 + 3, 0xEE);
    DWORD n = 12345;
    const HRESULT hr = vyxutil_base64DecodeBuffer(out.data(), &n, text.data(), static_cast<DWORD>(text.size()), nullptr);
    out.resize(SUCCEEDED(hr) ? n : 0);
    if (FAILED(hr)) {
        EXPECT_EQ(n, 0u) << text;
    }
    return hr;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

void writeBytesFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes readBytesFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Base64, KnownValuesBothWays)
{
    struct Case { Bytes plain; const char* text; } cases[] = {
        {bytesOf("abc"), "YWJj"}, {{0xFF}, "/w=="}, {{}, ""}, {bytesOf("ab"), "YWI="},
        {{0xFB, 0xEF, 0xBE}, "++++"}, {{0xFF, 0xFF, 0xFF}, "////"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(c.plain), c.text);
        Bytes back;
        ASSERT_EQ(decoded(back, c.text), S_OK) << c.text;
        EXPECT_EQ(back, c.plain) << c.text;
    }
}

TEST(Base64, RefusesWhatIsNotBase64)
{
    for (const char* text : {"YWJjZ", "YWJjZGU", "YW*j", "YW Jj", "YW\nJ", "=WJj", "Y=Jj", "YW=j", "YW==YWJj",
                             "Y===", "YWJj\r\n"}) {
        Bytes out;
        EXPECT_EQ(decoded(out, text), E_INVALIDARG) << text;
    }
    // A caller's table may refuse more characters, or accept others.
    BYTE table[256];
    std::memset(table, VYXUTIL_BASE64_INVALID, sizeof table);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_"[i])] = static_cast<BYTE>(i);
    BYTE out[3];
    DWORD n = 0;
    EXPECT_EQ(vyxutil_base64DecodeBuffer(out, &n, "0001", 4, table), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(vyxutil_base64DecodeBuffer(out, &n, "00+1", 4, table), E_INVALIDARG);
}

TEST(Base64, AgreesWithCoreutils)
{
    for (std::size_t n : {0u, 1u, 2u, 3u, 57u, 1000u, 4099u}) {
        const Bytes plain = qantest::randomBytes(n, static_cast<std::uint32_t>(n) + 7);
        const auto run = qantest::runTool({"base64", "-w", "0"}, std::string(plain.begin(), plain.end()));
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(encoded(plain), run.out) << n;
        Bytes back;
        ASSERT_EQ(decoded(back, run.out), S_OK) << n;
        EXPECT_EQ(back, plain) << n;
    }
}

TEST(Base64, FilesRoundTripWithTheSourceTime)
{
    const auto folder = qantest::freshFolder();
    const auto source = folder / "plain.bin", text = folder / "plain.b64", back = folder / "back.bin";
    const Bytes plain = qantest::randomBytes(10000, 3);
    writeBytesFile(source, plain);
    const FILETIME stamp = plat::fileTimeFromUnix(1000000000, 0);
    {
        plat::File f;
        ASSERT_EQ(f.open(source.string(), plat::File::kWrite, plat::File::kShareRead, plat::File::Disposition::kOpenExisting), 0u);
        ASSERT_EQ(f.setTimes(nullptr, nullptr, &stamp), 0u);
    }
    ASSERT_EQ(vyxutil_base64EncodeFile(text.string().c_str(), source.string().c_str()), 0u);
    ASSERT_EQ(vyxutil_base64DecodeFile(back.string().c_str(), text.string().c_str()), 0u);
    EXPECT_EQ(readBytesFile(back), plain);
    // The whole file encoded at once, as coreutils does it.
    const auto run = qantest::runTool({"base64", "-w", "0", source.string()});
    const Bytes b64 = readBytesFile(text);
    EXPECT_EQ(std::string(b64.begin(), b64.end()), run.out);
    for (const auto& p : {text, back}) {
        plat::FileStatus st;
        ASSERT_EQ(plat::fileStatus(p.string(), &st), 0u);
        EXPECT_EQ(st.lastWriteSeconds, 1000000000) << p;
    }
}

TEST(Base64, FileErrors)
{
    const auto folder = qantest::freshFolder();
    const auto bad = folder / "bad.b64", out = folder / "out.bin";
    writeBytesFile(bad, bytesOf(std::string(5000, 'A') + "*AAA"));
    EXPECT_EQ(vyxutil_base64DecodeFile(out.string().c_str(), bad.string().c_str()), plat::ERROR_INVALID_DATA);
    EXPECT_FALSE(std::filesystem::exists(out));
    writeBytesFile(bad, bytesOf("YWJjZ"));
    EXPECT_EQ(vyxutil_base64DecodeFile(out.string().c_str(), bad.string().c_str()), plat::ERROR_INVALID_DATA);
    EXPECT_EQ(vyxutil_base64EncodeFile(out.string().c_str(), (folder / "missing").string().c_str()),
              plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(vyxutil_base64DecodeFile(out.string().c_str(), (folder / "missing").string().c_str()),
              plat::ERROR_FILE_NOT_FOUND);
}

TEST(Base64, Variants)
{
    plat::Variant v = plat::byteArrayVariant(bytesOf("abcd"));
    ASSERT_EQ(vyxutil_base64EncodeVariantSafearray(&v), S_OK);
    ASSERT_EQ(v.vt, plat::VT_BSTR);
    EXPECT_EQ(plat::bstrToUtf8(v.bstrVal), "YWJjZA==");
    ASSERT_EQ(vyxutil_base64DecodeVariantSafearray(&v), S_OK);
    auto span = plat::bytesOf(&v);
    EXPECT_EQ(Bytes(span.begin(), span.end()), bytesOf("abcd"));

    plat::Variant empty = plat::byteArrayVariant(Bytes{});
    EXPECT_EQ(vyxutil_base64EncodeVariantSafearray(&empty), E_FAIL);
    plat::Variant bad = plat::Variant::ofText("YW!j");
    EXPECT_EQ(vyxutil_base64DecodeVariantSafearray(&bad), E_FAIL);
    EXPECT_EQ(plat::bstrToUtf8(bad.bstrVal), "YW!j");   // left as it was
    plat::Variant text = plat::Variant::ofText("");
    EXPECT_EQ(vyxutil_base64DecodeVariantSafearray(&text), E_FAIL);
    EXPECT_EQ(vyxutil_base64EncodeVariantSafearray(nullptr), E_FAIL);
}

TEST(Base64, TokenUsesTheConfiguredMask)
{
    struct Case { std::optional<std::string> mask; const char* text; HRESULT hr; const char* token; } cases[] = {
        {std::nullopt, "abcd", S_OK, "YWJjZA=="},          // no mask configured
        {"010203", "abcd", S_OK, "YGBgZQ=="},              // a^1 b^2 c^3 d^1
        {"0102", "abcd", E_FAIL, nullptr},                 // not six hex digits
        {"01020g", "abcd", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        qantest::ScopedEnvironment env("QAN_OSTRA_TOKEN_MASK", c.mask);
        char* token = nullptr;
        DWORD n = 0;
        ASSERT_EQ(vyxutil_base64AllocateAndEncodeOstraToken(&token, &n, c.text), c.hr) << c.mask.value_or("-");
        if (c.token) {
            EXPECT_STREQ(token, c.token);
            EXPECT_EQ(n, std::strlen(c.token));
            void* block = token;
            vyxutil_utlMemFree(&block);
        }
    }
    char* token = nullptr;
    DWORD n = 0;
    EXPECT_EQ(vyxutil_base64AllocateAndEncodeOstraToken(&token, &n, std::string(300, 'x').c_str()), E_FAIL);
    EXPECT_EQ(vyxutil_base64AllocateAndEncodeOstraToken(&token, &n, nullptr), E_FAIL);
    EXPECT_EQ(token, nullptr);
}

// Seeded mutations of sound text: decoding refuses or succeeds, and never
// writes past 3 bytes per 4 characters.
TEST(Base64, SurvivesSeededMutations)
{
    const std::string sound = encoded(qantest::randomBytes(300, 11));
    std::mt19937 random(1217);
    for (int round = 0; round < 2000; ++round) {
        std::string text = sound;
        for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
            const std::size_t at = random() % text.size();
            if (random() % 4 == 0)
                text.resize(at);
            else
                text[at] = static_cast<char>(random());
            if (text.empty())
                text = "=";
        }
        std::vector<BYTE> out(text.size() / 4 * 3);
        out.push_back(0xA5);   // a guard byte just past the room the caller gives
        DWORD n = 0;
        const HRESULT hr = vyxutil_base64DecodeBuffer(out.data(), &n, text.data(), static_cast<DWORD>(text.size()), nullptr);
        ASSERT_TRUE(hr == S_OK || hr == E_INVALIDARG) << round;
        ASSERT_LE(n, text.size() / 4 * 3) << round;
        ASSERT_EQ(out.back(), 0xA5) << round;
    }
}

} // namespace
