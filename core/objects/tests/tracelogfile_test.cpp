/*
 * Tests the functions that append lines to named log files in the log folder under the data home,
 * with the logging flag and limit passed directly or taken from a session. The tests write through
 * the exported calls, then mostly read the file back with lineTexts, which also checks the shape
 * of each line. freshName ties a file name to the running test, so tests do not find each other's
 * lines. The last two tests control the moving aside of full files through environment variables,
 * and the final one has a helper process write to the same file.
 */
#include "core/objects/files/tracelogfile.h"

#include "platform/module.h"
#include "platform/process.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path logFolder() { return fs::path(plat::dataHome()) / "log"; }

// Binary mode keeps the CR LF pairs that lineTexts looks for. A file that cannot be opened gives
// an empty string, so it looks like a log without lines.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts of the file's lines (what follows the second tab); every line
// must have the date, tick and text fields and end in CR LF.
std::vector<std::string> lineTexts(const fs::path& p)
{
    std::vector<std::string> texts;
    const std::string all = readText(p);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "unterminated last line";
        if (end == std::string::npos)
            break;
        const std::string line = all.substr(at, end - at);
        const std::size_t tab1 = line.find('\t');
        // Without a first tab npos is handed on, since npos + 1 would wrap to 0 and search from
        // the start of the line.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        EXPECT_NE(tab2, std::string::npos) << line.substr(0, 80);
        if (tab2 != std::string::npos) {
            EXPECT_GT(tab1, 0u) << "a date and time";
            // The tick is what stands between the two tabs and may hold digits only. Later tabs
            // are not looked for, so a text with tabs in it comes back whole.
            EXPECT_EQ(line.substr(tab1 + 1, tab2 - tab1 - 1).find_first_not_of("0123456789"), std::string::npos);
            texts.push_back(line.substr(tab2 + 1));
        }
        at = end + 2;
    }
    return texts;
}

// The running test's name goes in front, so the stem "rsc" in
// ResourceMessagesAreCutTo255Characters gives "ResourceMessagesAreCutTo255Characters-rsc.log". The
// old file is removed because writes append, and lines of an earlier run would be read along with
// the new ones.
std::string freshName(const std::string& stem)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->name()) + "-" + stem + ".log";
    fs::remove(logFolder() / name);
    return name;
}

TEST(LibraryTraceFile, LevelRulesDecideWhatIsWritten)
{
    struct Case {
        const char* what;
        LONG level, logging, limit;
        const char* text;
        HRESULT result;
        bool written;
    } cases[] = {
        {"level above the limit", 3, 1, 2, "x", E_FAIL, false},
        {"level at the limit", 2, 1, 2, "x", S_OK, true},
        {"limit 0 writes every level", 6, 1, 0, "x", S_OK, true},
        {"logging flag 2", 1, 2, 0, "x", E_FAIL, false},
        {"logging flag 0", 1, 0, 0, "x", E_FAIL, false},
        {"empty text", 1, 1, 0, "", E_FAIL, false},
        {"no text", 1, 1, 0, nullptr, E_FAIL, false},
        {"negative level under a limit", -1, 1, 1, "x", S_OK, true},
    };
    // The file is removed before each case, so whether it exists afterwards shows what this one
    // call did. A refused call must not even leave an empty file.
    for (const auto& c : cases) {
        const std::string name = freshName("rules");
        EXPECT_EQ(vyxdmobj_TraceLogWriteMessage(c.level, c.logging, name.c_str(), c.limit, c.text), c.result) << c.what;
        EXPECT_EQ(fs::exists(logFolder() / name), c.written) << c.what;
    }
}

TEST(LibraryTraceFile, LinesEndOnceAndTheFolderIsMadeOnTheFirstWrite)
{
    // With the whole folder gone, the first write below has to create it. freshName copes with the
    // missing folder, as removing a path that does not exist is no error.
    fs::remove_all(logFolder());
    const std::string name = freshName("lines");
    ASSERT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, "first"), S_OK);
    // A line feed at the end of the text does not add an empty line: "second\n" reads back as
    // "second", ended by one CR LF.
    ASSERT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, "second\n"), S_OK);
    ASSERT_EQ(vyxdmobj_TraceLogPrintfMessage(1, 1, name.c_str(), 0, "%s %d", "third", 3), S_OK);
    // The formatted text is cut to 1023 characters, so 77 of these 1100 are dropped and the call
    // still succeeds.
    const std::string long1100(1100, 'p');
    ASSERT_EQ(vyxdmobj_TraceLogPrintfMessage(1, 1, name.c_str(), 0, "%s", long1100.c_str()), S_OK);
    // The refusal goes by the formatted result: the format "%s" is not empty, but its output is.
    // No line is added, so four are expected.
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessage(1, 1, name.c_str(), 0, "%s", ""), E_FAIL);
    EXPECT_EQ(lineTexts(logFolder() / name),
              (std::vector<std::string>{"first", "second", "third 3", std::string(1023, 'p')}));
}

TEST(LibraryTraceFile, SessionSettingsAndUnsafeNames)
{
    auto session = std::make_unique<LibSession>();
    session->lSessionLog = 1;
    session->lSessionLogLevel = 2;
    // A user name with path parts stays one file inside the log folder.
    std::strcpy(session->achSessionLogFile, "../../esc\\ape.log");
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessageSession(2, session.get(), "in %s", "session"), S_OK);
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessageSession(3, session.get(), "filtered"), E_FAIL);
    // The slashes and the backslash each become an underscore while the dots stay, which turns
    // "../../esc\ape.log" into ".._.._esc_ape.log".
    EXPECT_EQ(lineTexts(logFolder() / ".._.._esc_ape.log"), std::vector<std::string>{"in session"});
    EXPECT_FALSE(fs::exists(fs::path(plat::dataHome()) / "esc"));

    // A name of two dots alone would mean the parent folder, so here the dots are replaced too.
    std::strcpy(session->achSessionLogFile, "..");
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessageSession(1, session.get(), "dots"), S_OK);
    EXPECT_EQ(lineTexts(logFolder() / "__"), std::vector<std::string>{"dots"});

    session->lSessionLog = 0;
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessageSession(1, session.get(), "off"), E_FAIL);
    EXPECT_EQ(vyxdmobj_TraceLogPrintfMessageSession(1, nullptr, "x"), E_FAIL);
    EXPECT_EQ(vyxdmobj_TraceLogRscFormatMsgSession(1, nullptr, plat::ModuleHandle{}, 1), E_FAIL);
}

TEST(LibraryTraceFile, ResourceMessagesAreCutTo255Characters)
{
    const auto table = qantest::freshFolder() / "QanTraceTestENU.strings";
    // Each row is a message number, a tab and the text. %1 takes a string and %2!d! a decimal
    // number, so message 10 with "a.doc" and 12 reads "Opened a.doc in 12 ms".
    std::ofstream(table, std::ios::binary) << "10\tOpened %1 in %2!d! ms\n"
                                           << "11\t%1 and more\n";
    const plat::ModuleHandle module = plat::loadModule(table.c_str());
    ASSERT_TRUE(module);
    const std::string name = freshName("rsc");
    ASSERT_EQ(vyxdmobj_TraceLogRscFormatMsg(1, 1, name.c_str(), 0, module, 10, "a.doc", 12), S_OK);
    // These 400 characters pass the limit of 255 by themselves, so the words after %1 in message
    // 11 are cut off as well.
    const std::string big(400, 'b');
    ASSERT_EQ(vyxdmobj_TraceLogRscFormatMsg(1, 1, name.c_str(), 0, module, 11, big.c_str()), S_OK);
    // Message number 0 is refused, and level 5 in the next call is over its limit of 4. Neither
    // adds a line, so two are expected.
    EXPECT_EQ(vyxdmobj_TraceLogRscFormatMsg(1, 1, name.c_str(), 0, module, 0), E_FAIL);
    EXPECT_EQ(vyxdmobj_TraceLogRscFormatMsg(5, 1, name.c_str(), 4, module, 10, "x", 1), E_FAIL);
    EXPECT_EQ(lineTexts(logFolder() / name), (std::vector<std::string>{"Opened a.doc in 12 ms", std::string(255, 'b')}));

    auto session = std::make_unique<LibSession>();
    session->lSessionLog = 1;
    std::strcpy(session->achSessionLogFile, name.c_str());
    ASSERT_EQ(vyxdmobj_TraceLogRscFormatMsgSession(1, session.get(), module, 10, "s.doc", 1), S_OK);
    EXPECT_EQ(lineTexts(logFolder() / name).back(), "Opened s.doc in 1 ms");
    plat::unloadModule(module);
}

TEST(LibraryTraceFile, AFileThatCannotBeOpenedIsNotAFailure)
{
    const std::string name = freshName("blocked");
    fs::create_directories(logFolder() / name);   // a folder where the file would be
    // The message is lost, yet the result is S_OK, so a caller cannot tell from it that nothing
    // was written.
    EXPECT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, "lost"), S_OK);
    fs::remove_all(logFolder() / name);
}

// A library log that reaches its size is moved aside, a few kept.
TEST(LibraryTraceFile, AFullFileIsMovedAsideKeepingAFew)
{
    const std::string name = freshName("rotated");
    setenv("QAN_LOG_ROTATE_BYTES", "1000", 1);
    setenv("QAN_LOG_KEEP", "3", 1);
    const std::string text(90, 'x');
    // A line has 90 characters of text, two tabs, CR LF and a date, so 100 lines exceed 9400
    // bytes. The file and its three kept parts, each below 1200 bytes, hold less than 4800, so
    // older lines must have been dropped.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, text.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, "newest"), S_OK);
    unsetenv("QAN_LOG_ROTATE_BYTES");
    unsetenv("QAN_LOG_KEEP");
    const fs::path file = logFolder() / name;
    EXPECT_EQ(lineTexts(file).back(), "newest");
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        const fs::path part = file.string() + suffix;
        ASSERT_TRUE(fs::exists(part)) << suffix;
        // The extra 200 bytes leave room for the line that takes a file past 1000.
        EXPECT_LT(fs::file_size(part), 1000u + 200) << suffix;
        for (const std::string& t : lineTexts(part))
            EXPECT_TRUE(t == text || t == "newest") << suffix;
    }
    EXPECT_FALSE(fs::exists(file.string() + ".4")) << "three are kept";
}

TEST(LibraryTraceFile, TwoProcessesWritingAtOnceKeepEveryLineWhole)
{
    constexpr int kLines = 150;
    const std::string name = freshName("shared");
    // However long the helper takes, the file is not moved aside meanwhile:
    // every line written must be found in it.
    setenv("QAN_LOG_ROTATE_BYTES", "0", 1);
    plat::Process helper;
    ASSERT_EQ(helper.start({QAN_OBJECTS_TEST_HELPER, "trace", name, std::to_string(kLines), "h"}), 0u);
    // Write for as long as the helper does, so that the two really overlap.
    const std::string text(12000, 'm');
    int written = 0;
    // The loop ends once the helper is done and at least kLines lines were written here. After the
    // helper was seen to end, wait is not called again.
    for (bool helperDone = false; !helperDone || written < kLines;) {
        helperDone = helperDone || helper.wait(0);
        ASSERT_EQ(vyxdmobj_TraceLogWriteMessage(1, 1, name.c_str(), 0, text.c_str()), S_OK);
        ++written;
        ASSERT_LT(written, 100000) << "the helper does not end";
    }
    ASSERT_EQ(helper.exitCode(), 0u);
    unsetenv("QAN_LOG_ROTATE_BYTES");

    // Lines are counted by their first character: m for this process, h for the helper, which got
    // that letter as its last argument.
    std::map<char, int> lines;
    for (const std::string& t : lineTexts(logFolder() / name)) {
        ASSERT_EQ(t.size(), 12000u) << "a line was broken";
        // The size check above ensures that t[0] exists. A line of one repeated character cannot
        // contain a piece of the other process's text.
        ASSERT_EQ(t.find_first_not_of(t[0]), std::string::npos) << "lines were mixed";
        ++lines[t[0]];
    }
    EXPECT_EQ(lines['m'], written);
    EXPECT_EQ(lines['h'], kLines);
}

} // namespace
