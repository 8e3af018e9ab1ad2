#include "core/util/vyxutil.h"

#include "core/util/tests/runtool.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using qantest::Bytes;

// The library's default key when the deployment sets none. Stored values
// depend on it: it must never change.
constexpr char kLibraryDefaultKeyHex[] = "43d9a7d331c7f3cef552aa98ce9aa88c";

Bytes fromHex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A password padded with zero bytes to the 64-byte field of the records.
Bytes passwordField(const char* password)
{
    Bytes field(64, 0);
    std::memcpy(field.data(), password, std::strlen(password));
    return field;
}

std::optional<std::string> encryptText(const Bytes& plain, const Bytes* key = nullptr)
{
    char text[512];
    DWORD size = sizeof text;
    static const std::uint8_t none = 0;   // an empty input still has an address
    const std::uint8_t* input = plain.empty() ? &none : plain.data();
    if (!vyxutil_utlStringEncrypt(text, &size, input, static_cast<DWORD>(plain.size()),
                                  key ? key->data() : nullptr, key ? static_cast<DWORD>(key->size()) : 0))
        return std::nullopt;
    return std::string(text);
}

std::optional<Bytes> decryptText(const std::string& text, const Bytes* key = nullptr)
{
    Bytes out(256, 0xEE);
    DWORD size = static_cast<DWORD>(out.size());
    if (!vyxutil_utlStringDecrypt(out.data(), &size, text.c_str(), key ? key->data() : nullptr,
                                  key ? static_cast<DWORD>(key->size()) : 0))
        return std::nullopt;
    EXPECT_TRUE(std::all_of(out.begin() + size, out.end(), [](auto b) { return b == 0; }))
        << "the rest of the output is cleared";
    out.resize(size);
    return out;
}

// Sets or removes the default-key setting for the life of the object.
class DefaultKeySetting {
public:
    explicit DefaultKeySetting(const char* value)
    {
        if (value)
            ::setenv("QAN_ENCRYPTION_KEY", value, 1);
        else
            ::unsetenv("QAN_ENCRYPTION_KEY");
    }
    ~DefaultKeySetting() { ::unsetenv("QAN_ENCRYPTION_KEY"); }
};

TEST(StringEncryption, FieldOf64BytesGives144DigitsIn145Characters)
{
    const Bytes field = passwordField("secret");
    char text[145];
    DWORD size = sizeof text;
    ASSERT_EQ(vyxutil_utlStringEncrypt(text, &size, field.data(), 64, nullptr, 0), 1);
    EXPECT_EQ(std::strlen(text), 144u);
    EXPECT_TRUE(std::all_of(text, text + 144, [](char c) { return std::isxdigit(c) && !std::isupper(c); }))
        << text;

    std::memset(text, '#', sizeof text);
    size = 144;
    EXPECT_EQ(vyxutil_utlStringEncrypt(text, &size, field.data(), 64, nullptr, 0), 0);
    EXPECT_EQ(size, 145u) << "the figure needed is the text's, terminator included";
    EXPECT_TRUE(std::all_of(text, text + 144, [](char c) { return c == 0; })) << "the output is cleared";
    EXPECT_EQ(text[144], '#') << "nothing is written past the size";
}

TEST(StringEncryption, EachEncryptionIsFreshAndDecryptsInEitherCase)
{
    const Bytes field = passwordField("correct horse");
    const auto first = encryptText(field);
    const auto second = encryptText(field);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "a new salt each time";

    std::string upper = *first;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    for (const std::string& text : {*first, *second, upper}) {
        const std::string before = text;
        EXPECT_EQ(decryptText(text), field) << text;
        EXPECT_EQ(text, before) << "the caller's text is left as it was";
    }

    const Bytes wrongKey = {1, 2, 3};
    const auto wrong = decryptText(*first, &wrongKey);
    ASSERT_TRUE(wrong) << "there is no integrity check";
    EXPECT_EQ(wrong->size(), 64u);
    EXPECT_NE(*wrong, field);
}

TEST(StringEncryption, DecryptionRefusesBadTextsAndLeavesTheCallerAlone)
{
    const std::string good = *encryptText(passwordField("pw"));
    struct Case {
        const char* what;
        std::string text;
        DWORD capacity;
        std::optional<std::size_t> plainLength;   // nothing: refused
    } cases[] = {
        {"salt only", good.substr(0, 16), 64, 0},
        {"odd last digit ignored", good.substr(0, 17), 64, 0},
        {"shorter than the salt", good.substr(0, 14), 64, std::nullopt},
        {"empty", "", 64, std::nullopt},
        {"letter past f", "zz" + good.substr(2), 64, std::nullopt},
        {"bad second digit", good.substr(0, 20) + "7g" + good.substr(22), 64, std::nullopt},
        {"sign in a pair", good.substr(0, 20) + "-1" + good.substr(22), 64, std::nullopt},
        {"blank in a pair", good.substr(0, 20) + " 1" + good.substr(22), 64, std::nullopt},
        {"output one byte short", good, 63, std::nullopt},
    };
    for (const auto& c : cases) {
        Bytes out(80, 0xEE);
        DWORD size = c.capacity;
        const std::string before = c.text;
        const BOOL ok = vyxutil_utlStringDecrypt(out.data(), &size, c.text.c_str(), nullptr, 0);
        EXPECT_EQ(c.text, before) << c.what;
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + c.capacity, [](auto b) { return b == 0; })) << c.what;
        EXPECT_TRUE(std::all_of(out.begin() + c.capacity, out.end(), [](auto b) { return b == 0xEE; })) << c.what;
        if (c.plainLength) {
            EXPECT_EQ(ok, 1) << c.what;
            EXPECT_EQ(size, *c.plainLength) << c.what;
        } else {
            EXPECT_EQ(ok, 0) << c.what;
            EXPECT_EQ(size, c.capacity) << c.what;
        }
    }
}

TEST(BufferEncryption, ReportsTheBytesNeededAndNeverChangesTheInput)
{
    const Bytes key = {'k', 'e', 'y'};
    const Bytes plain = qantest::randomBytes(20, 7);
    Bytes sealed(28);
    DWORD length = 0;
    EXPECT_EQ(vyxutil_utlEncryptBuffer(nullptr, &length, plain.data(), 20, key.data(), 3, 1), E_FAIL);
    EXPECT_EQ(length, 28u);
    length = 27;
    EXPECT_EQ(vyxutil_utlEncryptBuffer(sealed.data(), &length, plain.data(), 20, key.data(), 3, 1), E_FAIL);
    EXPECT_EQ(length, 28u);
    ASSERT_EQ(vyxutil_utlEncryptBuffer(sealed.data(), &length, plain.data(), 20, key.data(), 3, 1), S_OK);
    EXPECT_EQ(length, 28u);

    const Bytes sealedBefore = sealed;
    Bytes opened(20);
    length = 19;
    EXPECT_EQ(vyxutil_utlEncryptBuffer(opened.data(), &length, sealed.data(), 28, key.data(), 3, 0), E_FAIL);
    EXPECT_EQ(length, 20u);
    ASSERT_EQ(vyxutil_utlEncryptBuffer(opened.data(), &length, sealed.data(), 28, key.data(), 3, 0), S_OK);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(opened, plain);
    EXPECT_EQ(sealed, sealedBefore) << "decryption works on a copy of the salt";

    length = 100;
    EXPECT_EQ(vyxutil_utlEncryptBuffer(opened.data(), &length, sealed.data(), 7, key.data(), 3, 0), E_FAIL);
    EXPECT_EQ(length, 100u) << "an input shorter than the salt needs no figure";
}

TEST(StringEncryption, DefaultKeyComesFromTheSetting)
{
    const Bytes field = passwordField("pw");
    const Bytes libraryKey = fromHex(kLibraryDefaultKeyHex);
    const char* deploymentHex = "00112233445566778899AABBCCDDEEFF";
    const Bytes deploymentKey = fromHex(deploymentHex);
    {
        DefaultKeySetting unset(nullptr);
        const auto text = encryptText(field);
        ASSERT_TRUE(text);
        EXPECT_EQ(decryptText(*text, &libraryKey), field) << "the library's own key when none is set";
    }
    {
        DefaultKeySetting set(deploymentHex);
        const auto text = encryptText(field);
        ASSERT_TRUE(text);
        EXPECT_EQ(decryptText(*text, &deploymentKey), field);
        EXPECT_EQ(decryptText(*text), field);
    }
    for (const char* malformed :
         {"", "00112233", "00112233445566778899AABBCCDDEEFG", "00112233445566778899AABBCCDDEEFF00"}) {
        DefaultKeySetting set(malformed);
        EXPECT_FALSE(encryptText(field)) << malformed;
        EXPECT_FALSE(decryptText(std::string(32, '0'))) << malformed;
        EXPECT_TRUE(encryptText(field, &deploymentKey)) << "a caller's own key does not need the setting";
    }
}

// The stored format checked by an independent implementation: MD5 from
// Python's hashlib, RC4 and the provider's 40-bit key rule written out below.
constexpr char kPythonModel[] = R"PY(
import hashlib, sys

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)

def key40(material):
    return hashlib.md5(material).digest()[:5] + bytes(11)

# Each argument is one job, "decrypt:key:sealed" or "encrypt:key:plain:salt"
# in hex; each answer is one line.
for job in sys.argv[1:]:
    mode, *fields = job.split(":")
    key, data = bytes.fromhex(fields[0]), bytes.fromhex(fields[1])
    if mode == "decrypt":
        salt = rc4(key40(key), data[:8])
        print(rc4(key40(salt), data[8:]).hex())
    else:
        salt = bytes.fromhex(fields[2])
        print((rc4(key40(key), salt) + rc4(key40(salt), data)).hex())
)PY";

std::string toHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Runs the model over the jobs; its answers, one a job, or nothing.
std::optional<std::vector<std::string>> runModel(const std::vector<std::string>& jobs)
{
    std::vector<std::string> arguments = {"python3", "-I", "-S", "-c", kPythonModel};
    arguments.insert(arguments.end(), jobs.begin(), jobs.end());
    const qantest::ToolRun run = qantest::runTool(arguments);
    if (run.exitCode != 0)
        return std::nullopt;
    std::istringstream in(run.out);
    std::vector<std::string> answers;
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    if (answers.size() != jobs.size())
        return std::nullopt;
    return answers;
}

TEST(StringEncryption, MatchesAnIndependentModelOfTheFormat)
{
    struct Case {
        const char* what;
        Bytes key;   // empty: the default key
        Bytes plain;
    } cases[] = {
        {"default key, 64-byte field", {}, passwordField("s3cr3t!")},
        {"short key, text", {'k'}, {'a', 'b', 'c'}},
        {"long key, binary", qantest::randomBytes(40, 1), qantest::randomBytes(33, 2)},
        {"salt only", {'k', 'e', 'y'}, {}},
    };
    // Both directions in one run of the model: it decrypts what we wrote and
    // encrypts, with a salt of its choosing, what we then read.
    std::vector<std::string> jobs;
    for (const auto& c : cases) {
        const Bytes* key = c.key.empty() ? nullptr : &c.key;
        const std::string keyHex = c.key.empty() ? kLibraryDefaultKeyHex : toHex(c.key);
        const auto ours = encryptText(c.plain, key);
        ASSERT_TRUE(ours) << c.what;
        jobs.push_back("decrypt:" + keyHex + ":" + *ours);
        jobs.push_back("encrypt:" + keyHex + ":" + toHex(c.plain) + ":0123456789abcdef");
    }
    const auto answers = runModel(jobs);
    ASSERT_TRUE(answers) << "python3 could not run the model";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Bytes* key = c.key.empty() ? nullptr : &c.key;
        EXPECT_EQ((*answers)[2 * i], toHex(c.plain)) << c.what << ": the model reads what we wrote";
        EXPECT_EQ(decryptText((*answers)[2 * i + 1], key), c.plain) << c.what << ": we read what the model wrote";
    }
}

} // namespace
