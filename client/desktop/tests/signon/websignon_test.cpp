// client/desktop/tests/signon/websignon_test.cpp — what the record takes from
// a sign-on answer's document, and websignon_fuzzer's seeds replayed (the
// input aborts on a name the document does not give or one cut in half).

#include "client/desktop/tests/fuzz/websignon_input.h"

#include "platform/tracelog.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qandsk {
QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanDsk");
    return log;
}
} // namespace qandsk

namespace websignon_test {

std::string take(const std::string& document)
{
    return websignonfuzz::takeAnswer(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
}

std::string credentials(const std::string& name) { return "<Credentials userName=\"" + name + "\"/>"; }

TEST(WebSignOn, TheNameFillsItsFieldWithWholeCharacters)
{
    const std::string u62(62, 'u'), u61(61, 'u');
    const struct {
        const char* what;
        std::string document, taken;
    } cases[] = {
        {"a name", credentials("jsmith"), "jsmith"},
        {"longer than the field", credentials(std::string(80, 'u')), std::string(63, 'u')},
        {"an accent across the field's end", credentials(u62 + "\xc3\xa9"), u62},
        {"an accent ending at the field's end", credentials(u61 + "\xc3\xa9"), u61 + "\xc3\xa9"},
        {"a sign across the field's end", credentials(u61 + "\xe2\x82\xac"), u61},
        {"not a credentials document", "<credentials userName=\"x\"/>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(take(c.document), c.taken) << c.what;
}

TEST(WebSignOn, EverySeedNamesItsUserWholeOrNobody)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_WEBSIGNON_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = qantest::fileContent(entry.path());
        take(bytes);
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
}

// The sign-on's request answered whole by a loopback server: a name only
// from a 200 answer, nothing from one whose head runs past its bound.
std::string served(const std::string& answer)
{
    return websignonfuzz::takeServedAnswer(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
}

TEST(WebSignOn, EveryServedAnswerSeedChangesTheRecordOnlyAsItSays)
{
    const struct {
        const char* seed;
        std::string taken;
    } named[] = {
        {"plain.http", "jsmith"},
        {"http-1.0-until-close.http", "ann"},
        {"chunked.http", "chunked"},
        {"refused-403.http", ""},
        {"redirect.http", ""},
        {"body-flood.http", ""},
        {"head-flood.http", ""},
        {"accent-across-the-field-end.http", std::string(62, 'u')},
        {"status-line-past-its-bound.http", ""},
    };
    const std::filesystem::path folder = QAN_SIGNONANSWER_SEEDS;
    for (const auto& c : named)
        EXPECT_EQ(served(qantest::fileContent(folder / c.seed)), c.taken) << c.seed;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        served(qantest::fileContent(entry.path()));
        ++seeds;
    }
    EXPECT_GE(seeds, static_cast<int>(std::size(named)));
}

// A head with a line, or as a whole, past the connection's bounds takes no
// name, and the desktop goes on; a header line near the bound does not stop
// the name.
TEST(WebSignOn, AHeadPastItsBoundsTakesNoName)
{
    for (const qantest::OverlongHead& c : qantest::answersWithHeadsPastTheirBounds(credentials("jsmith")))
        EXPECT_EQ(served(c.answer), "") << c.what;
    EXPECT_EQ(served("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8000, 'p') + "\r\nContent-Length: $LENGTH\r\n\r\n" +
                     credentials("jsmith")),
              "jsmith");
}

} // namespace websignon_test
