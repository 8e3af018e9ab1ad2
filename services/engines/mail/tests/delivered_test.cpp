// services/engines/mail/tests/delivered_test.cpp — the mail sender's
// delivered log: who took a message is had again when the request is tried
// again.

#include "services/engines/mail/tests/fuzz/delivered_input.h"
#include "services/engines/mail/tests/fuzz/requestfile_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void readInput(const fs::path& folder, const std::string& input)
{
    deliveredfuzz::readLog(folder, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// When the server took the message, everyone but the refused is recorded:
// the refused addresses arrive joined by blanks, and one holding a blank
// itself was once cut at it, recorded as taken and never mailed again.
TEST(DeliveredLog, ARefusedAddressHoldingABlankIsNotRecordedAsTaken)
{
    const fs::path folder = qantest::freshFolder("delivered-refused");
    const std::vector<std::string> recipients = {"\"ann smith\"@example.org", "bob@example.org",
                                                 "carol@example.org"};
    deliveredfuzz::withLogOf(folder, "<req-5@notify.example>", [&](const DeliveredLog& log) {
        g_sending.delivered = &log;
        g_sending.recipients = recipients;
        recordTaken("\"ANN SMITH\"@example.org carol@example.org");
        g_sending = {};
    });
    deliveredfuzz::withLogOf(folder, "<req-5@notify.example>", [&](const DeliveredLog& log) {
        EXPECT_FALSE(log.has(recipients[0]));
        EXPECT_TRUE(log.has(recipients[1]));
        EXPECT_FALSE(log.has(recipients[2]));
    });
}

// The fuzzer's seeds and finds (tests/fuzz/delivered_input.h aborts on a
// wrong answer).
TEST(DeliveredLog, EverySeedKeepsWhoTookTheMessage)
{
    const fs::path folder = qantest::freshFolder("delivered");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_MAIL_TEST_DATA "/delivered-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        readInput(folder, std::string((std::istreambuf_iterator<char>(in)), {}));
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
}

// The request file fuzzer's seeds and finds (tests/fuzz/requestfile_input.h
// aborts on a text cut inside a character or a path or address cut short).
TEST(MailRequestFile, EverySeedIsReadAsItsValuesSay)
{
    const fs::path folder = qantest::freshFolder("requestfile");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_MAIL_TEST_DATA "/requestfile-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        requestfilefuzz::readRequestFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}

// A zero byte in a damaged request file ends its value, as it ends the
// subject's and the text's: the address checked against the delivered log
// and its length is the one mailed, and an attachment's path the one sent.
TEST(MailRequestFile, AZeroByteEndsAnAddressAndAPath)
{
    const fs::path file = qantest::freshFolder("requestfile-zero") / "request.Ini";
    const std::string text = std::string("[Recipients]\nRecipient_1=ann@example.org") + '\0' +
                             "uk;Recipient_Specified;Address_None\n[Attachments]\nAttachment_1=/tmp/plan" + '\0' +
                             ".pdf\n";
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(recipientAddresses(file.string()), std::vector<std::string>{"ann@example.org"});
    const std::vector<MailAttachment> attachments = attachmentsOf(file.string());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_STREQ(attachments[0].achPath, "/tmp/plan");
}

} // namespace
