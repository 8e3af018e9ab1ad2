// services/engines/mail/tests/smtpanswers_test.cpp — smtpanswers_fuzzer's
// seeds and finds, each watched as an SMTP dialogue (the input aborts on a
// recipient refused twice or a message taken without its data).

#include "services/engines/mail/tests/fuzz/smtpanswers_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace smtpanswers_test {

// Stored and literal dialogues run through watchDialogue, which aborts the whole program when one
// of its rules is broken, so the expectations here need only cover its results: how often the
// message was taken and which refusals were kept.
std::vector<std::string> refusedOf(std::string_view dialogue)
{
    int taken = 0;
    return smtpanswersfuzz::watchDialogue(dialogue, taken).refused;
}

TEST(SmtpAnswers, EverySeedRefusesEachRecipientOnce)
{
    const std::map<std::string, int> takenBy = {{"delivered.txt", 1},        {"two-refused.txt", 1},
                                                {"multi-line-refusal.txt", 1}, {"bare-cr-in-answer.txt", 0},
                                                {"data-refused.txt", 0},      {"cut-short.txt", 1}};
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MAIL_TEST_DATA "/smtpanswers-seeds")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = qantest::fileContent(entry.path());
        int taken = 0;
        smtpanswersfuzz::watchDialogue(bytes, taken);
        // A seed missing from the table is still watched, only without a check of its count, so a
        // new find can be added as a file alone.
        if (takenBy.count(name)) {
            EXPECT_EQ(taken, takenBy.at(name));
        }
        ++seeds;
    }
    // An empty folder would otherwise pass without testing anything.
    EXPECT_GE(seeds, 6);
}

TEST(SmtpAnswers, ARecipientIsRefusedOnceWithEveryLineOfItsAnswer)
{
    // The three lines of one answer become a single refusal, joined by blanks, and the accepted
    // recipient adds none.
    EXPECT_EQ(refusedOf(">RCPT TO:<b@example.org>\n550-this mailbox\n550-is not\n550 here\n"
                        ">RCPT TO:<c@example.org>\n250 OK\n"),
              std::vector<std::string>{"b@example.org (550-this mailbox 550-is not 550 here)"});
    // A carriage return inside the answer becomes a blank.
    EXPECT_EQ(refusedOf(">RCPT TO:<b@example.org>\r\n550 no\rsuch user\r\n"),
              std::vector<std::string>{"b@example.org (550 no such user)"});
    EXPECT_EQ(refusedOf(">RCPT TO:<b@example.org>\r\n451 later\r\n>RCPT TO:<c@example.org>\r\n250 OK\r\n"),
              std::vector<std::string>{"b@example.org (451 later)"});
}

} // namespace smtpanswers_test
