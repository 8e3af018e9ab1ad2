// platform/soap/tests/soapmessage_test.cpp — messages in their XML and MIME
// forms: round trips, and damaged messages read without harm.
#include "platform/soap/soapinternal.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace plat::soap::detail;

const std::vector<Part> kParts = {
    {"Data", PartType::kBytes}, {"Name", PartType::kString}, {"Count", PartType::kInt}, {"Files", PartType::kAttachments}};

Message sample()
{
    Message m;
    m.operation = "Store";
    m.ns = "urn:test";
    m.parts = {{"Data", PartType::kBytes, false, std::string("\0\1\2--x\r\n", 8), {}},
               {"Name", PartType::kString, false, "a < b & \"c\"", {}},
               {"Count", PartType::kInt, false, "-17", {}},
               {"Files", PartType::kAttachments, false, "", {"one", std::string("\r\n--", 4), ""}}};
    return m;
}

const PartsOf kPartsOf = [](std::string_view element) -> const std::vector<Part>* {
    return element == "Store" ? &kParts : nullptr;
};

TEST(SoapMessage, RoundTripsEveryPartType)
{
    const HttpBody body = writeMessage(sample());
    ASSERT_TRUE(body.contentType.starts_with("multipart/related"));
    Message read;
    ASSERT_EQ(readMessage(body.contentType, body.bytes, kPartsOf, &read), S_OK);
    EXPECT_EQ(read.operation, "Store");
    EXPECT_EQ(read.ns, "urn:test");
    ASSERT_EQ(read.parts.size(), 4u);
    const Message expected = sample();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.parts[i].text, expected.parts[i].text) << i;
        EXPECT_EQ(read.parts[i].attachments, expected.parts[i].attachments) << i;
    }
}

TEST(SoapMessage, Base64OfEveryShortLength)
{
    for (std::size_t n = 0; n < 12; ++n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes += static_cast<char>(0xF0 + i);
        std::string back;
        ASSERT_TRUE(base64Decode(base64Encode(bytes), &back)) << n;
        EXPECT_EQ(back, bytes) << n;
    }
    std::string out;
    for (const char* bad : {"A", "AB=C", "A===", "!!!!", "QQ==QQ=="})
        EXPECT_FALSE(base64Decode(bad, &out)) << bad;
}

// Damaged copies of a valid message: each is read or refused, never more.
TEST(SoapMessage, DamagedMessagesAreReadOrRefused)
{
    const HttpBody body = writeMessage(sample());
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = body.bytes;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0: damaged[at] = static_cast<char>(random()); break;
            case 1: damaged.resize(at); break;
            default: damaged.insert(at, damaged.substr(random() % damaged.size(), random() % 16)); break;
            }
        }
        Message read;
        const HRESULT hr = readMessage(body.contentType, damaged, kPartsOf, &read);
        if (SUCCEEDED(hr)) {
            std::size_t attachments = 0;
            for (const PartValue& p : read.parts)
                attachments += p.attachments.size();
            EXPECT_LE(attachments, 3u * 2) << round;
        } else {
            EXPECT_TRUE(hr == E_INVALIDARG || hr == E_NOTIMPL) << round << " " << std::hex << hr;
        }
    }
}

} // namespace
