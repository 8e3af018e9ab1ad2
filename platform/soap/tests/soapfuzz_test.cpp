// platform/soap/tests/soapfuzz_test.cpp — the toolkit's readers of what a peer
// sends, fed damaged copies of valid inputs: messages (plain envelopes,
// multipart bodies with attachments, answers, faults) written by the
// toolkit's own writer for every operation of the library, cache and toy
// ports; the WSDL files and their address rewriting; base64 texts and part
// values. The checks are those of soapfuzzing.h.
//
// QAN_FUZZ_ITERATIONS runs the loops longer; QAN_FUZZ_SEED_DIR receives the
// valid inputs, a corpus for the fuzzers in tests/fuzz/. Inputs the fuzzers
// found are kept in tests/data/fuzz/ and read again by KeptFindings.
#include "platform/soap/tests/soapfuzzing.h"
#include "platform/soap/tests/fuzz/httprequest_input.h"
#include "platform/soap/tests/fuzz/soapanswer_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace soapfuzz;

TEST(SoapReaderFuzz, DamagedMessagesAreReadOrRefused)
{
    const std::vector<std::string> seeds = messageSeeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        keepSeed("message-" + std::to_string(i), seeds[i]);
        ASSERT_EQ(checkMessage(seeds[i]), "") << "seed " << i;
    }
    for (long i = 0, n = fuzzIterations(3000); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string input = seeds[static_cast<std::size_t>(i) % seeds.size()];
        damage(input, random, delimitersOf(input));
        ASSERT_EQ(checkMessage(input), "") << "iteration " << i;
    }
}

TEST(SoapReaderFuzz, DamagedWsdlsAreReadOrRefused)
{
    std::vector<std::string> seeds;
    for (const WsdlFile& file : wsdlFiles()) {
        seeds.push_back(slurpFile(file.path));
        keepSeed("wsdl-" + std::string(file.service), seeds.back());
        ASSERT_EQ(checkWsdl(seeds.back()), "") << file.path;
    }
    for (long i = 0, n = fuzzIterations(300); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string input = seeds[static_cast<std::size_t>(i) % seeds.size()];
        damage(input, random);
        ASSERT_EQ(checkWsdl(input), "") << "iteration " << i;
    }
}

TEST(SoapReaderFuzz, DamagedBase64AndPartTextsAreDecodedOrRefused)
{
    std::mt19937 bytes(7);
    for (long i = 0, n = fuzzIterations(2000); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string plain(random() % 40, '\0');
        for (char& c : plain)
            c = static_cast<char>(bytes());
        std::string text = sd::base64Encode(plain);
        if (random() % 2)
            text.insert(random() % (text.size() + 1), "\r\n");
        damage(text, random);
        ASSERT_EQ(checkBase64(text), "") << "iteration " << i;
        ASSERT_EQ(checkPartValues(text), "") << "iteration " << i;
    }
}

// A WSDL of many operations, each with its messages and its binding, reads
// in time linear in its size: looked up anew for each operation, 4,000 of
// them took minutes.
TEST(SoapReaderFuzz, WsdlOfManyOperationsReadsQuickly)
{
    constexpr int kOperations = 5000;
    std::string messages, operations, bindings;
    for (int i = 0; i < kOperations; ++i) {
        const std::string n = std::to_string(i);
        messages += "<message name=\"M" + n + "\"><part name=\"A\" type=\"xsd:int\"/></message>";
        operations += "<operation name=\"O" + n + "\"><input message=\"t:M" + n + "\"/><output message=\"t:M" + n +
                      "\"/></operation>";
        bindings += "<operation name=\"O" + n + "\"><input><s:body use=\"literal\" namespace=\"urn:m\"/></input></operation>";
    }
    const std::string wsdl =
        "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:s=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
        "xmlns:t=\"urn:t\">" + messages + "<portType name=\"P\">" + operations + "</portType><binding name=\"B\" "
        "type=\"t:P\">" + bindings + "</binding><service name=\"Many\"><port name=\"ManyPort\" binding=\"t:B\">"
        "<s:address location=\"http://127.0.0.1/Many\"/></port></service></definitions>";
    const auto started = std::chrono::steady_clock::now();
    sd::PortModel model;
    ASSERT_EQ(sd::readWsdl(wsdl, "Many", "ManyPort", &model), S_OK);
    EXPECT_EQ(model.operations.size(), static_cast<std::size_t>(kOperations));
    EXPECT_EQ(model.namespaceUri, "urn:m");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Inputs found by the fuzzers, named after the reader: each is read or
// refused as the checks ask.
TEST(SoapReaderFuzz, KeptFindings)
{
    struct Reader {
        std::string_view prefix;
        std::string (*check)(std::string_view);
    } readers[] = {{"message-", checkMessage}, {"wsdl-", checkWsdl}, {"base64-", checkBase64}};
    // The finds, and soapmessage_fuzzer's seeds: the valid messages this
    // file's mutation test writes into QAN_FUZZ_SEED_DIR.
    std::size_t found = 0;
    for (const char* folder : {"fuzz", "message-seeds"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QAN_SOAP_TEST_DATA) / folder)) {
            const std::string name = entry.path().filename().string();
            for (const Reader& reader : readers)
                if (name.starts_with(reader.prefix)) {
                    ++found;
                    EXPECT_EQ(reader.check(slurpFile(entry.path().string())), "") << folder << "/" << name;
                }
        }
    }
    EXPECT_GT(found, 40u);
}

// The WSDL fuzzer's seeds: small WSDLs each holding a port one of the
// readers asks for, so that its mutations reach the operations and parts.
TEST(SoapWsdlSeeds, EverySeedReadsAPortWhole)
{
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QAN_SOAP_TEST_DATA) + "/wsdl-seeds")) {
        const std::string name = entry.path().filename().string();
        const std::string text = slurpFile(entry.path().string());
        EXPECT_EQ(checkWsdl(text), "") << name;
        std::size_t ports = 0;
        for (const WsdlFile& file : wsdlFiles()) {
            sd::PortModel model;
            ports += sd::readWsdl(text, file.service, file.port, &model) == S_OK;
        }
        EXPECT_EQ(ports, 1u) << name;
        ++found;
    }
    EXPECT_GE(found, 3u);
}

// The raw HTTP fuzzer's seeds and the inputs it found wrong, sent to the
// listener's HTTP server as its program sends them: each is answered with a
// status line or closed, and a request that runs holds its whole body
// (httprequest_input.h aborts otherwise).
TEST(SoapHttpSeeds, EverySeedIsAnsweredOrClosed)
{
    const std::filesystem::path work = qantest::freshFolder("http");
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SOAP_HTTP_SEEDS)) {
        const std::string bytes = slurpFile(entry.path().string());
        httpfuzz::readRequest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), work);
        ++found;
    }
    EXPECT_GE(found, 9u);
}

// The answer fuzzer's seeds and finds, served raw to the client's calls of
// the toy port: each call succeeds only on a 200 answer with the values its
// parts give, or fails, and a good answer after it reads as it says
// (soapanswer_input.h aborts otherwise).
TEST(SoapAnswerSeeds, EverySeedIsReadOrRefused)
{
    const std::string wsdl =
        soapanswerfuzz::wsdlAt(qantest::freshFolder("answers"), std::string(QAN_SOAP_TEST_DATA) + "/Toy.wsdl");
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QAN_SOAP_TEST_DATA) + "/answer-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = slurpFile(entry.path().string());
        soapanswerfuzz::readAnswer(wsdl, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++found;
    }
    EXPECT_GE(found, 5u);
}

// A head with a line, or as a whole, past the connection's bounds fails the
// call as a bad answer, and the process goes on; a good answer whose header
// line is near the bound reads after it.
TEST(SoapAnswerSeeds, AHeadPastItsBoundsFailsTheCall)
{
    const std::string wsdl =
        soapanswerfuzz::wsdlAt(qantest::freshFolder("heads"), std::string(QAN_SOAP_TEST_DATA) + "/Toy.wsdl");
    soapanswerfuzz::ToyClient toy(wsdl);
    for (const qantest::OverlongHead& c : qantest::answersWithHeadsPastTheirBounds("<x/>")) {
        soapanswerfuzz::server().answer(c.answer);
        EXPECT_EQ(toy.call("IsPositive", {plat::Variant::ofI4(1)}), plat::soap::SOAP_E_BADRESPONSE) << c.what;
    }
    std::string padded = soapanswerfuzz::goodExchangeAnswer();
    padded.insert(padded.find("\r\n") + 2, "X-Pad: " + std::string(8000, 'p') + "\r\n");
    soapanswerfuzz::server().answer(padded);
    const std::string before = "a head past its bounds";
    soapanswerfuzz::exchange(toy, padded, &before);
}

} // namespace
