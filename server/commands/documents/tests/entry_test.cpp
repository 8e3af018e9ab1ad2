// server/commands/documents/tests/entry_test.cpp — the document command
// entry of QanCdTwS: command ids without a handler, the failure field of the
// command record, folder commands, and the library-log timing lines.

#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/tests/support/velcordriver.h"

#include <gtest/gtest.h>

using namespace cdtwstest;

namespace {

// On the real drivers of all library types.
template <class Driver>
class DocumentCommandEntry : public ::testing::Test {};
TYPED_TEST_SUITE(DocumentCommandEntry, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

} // namespace

TYPED_TEST(DocumentCommandEntry, IdsWithoutAHandlerFailWithEFailAndKeepAnEarlierFailure)
{
    cmdtest::Ref<TypeParam> driver(TypeParam::create());
    for (LONG cmdId : {17, 23, 24, 25, 27, 36, 41, 43, 56, 57, 58, 212, 214, 0, 9999}) {
        Command command(cmdId);
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, E_FAIL) << cmdId;
        EXPECT_EQ(command.failure(), E_FAIL) << cmdId;
        EXPECT_EQ(reply.transfer, nullptr) << cmdId;

        Command stored(cmdId);
        stored.failure() = static_cast<HRESULT>(0x80044B01);
        Reply second;
        send(driver.get(), stored, nullptr, second);
        EXPECT_EQ(second.hr, E_FAIL) << cmdId;
        EXPECT_EQ(stored.failure(), static_cast<HRESULT>(0x80044B01)) << cmdId << ": a stored failure stays";
    }
}

TEST_F(Documents, LibraryLogLinesAreWrittenOnlyWhenLoggingIsOn)
{
    const DocId id = addDocument("plan.dwg", "first");
    {
        Command out(11);
        Reply reply;
        sendFor(driver.get(), out, id, reply);
        ASSERT_EQ(reply.hr, S_OK);
        EXPECT_GT(driver->calls(cmdtest::Call::GetLoggingEnabled), 0);
        EXPECT_EQ(driver->calls(cmdtest::Call::GetLogFileName), 0) << "the file name is not asked for with logging off";
    }

    // The library log is a file of the log folder of the data home.
    const std::filesystem::path log = qantest::dataHome() / "log" / "cdtws-library.log";
    std::filesystem::remove(log);
    driver->session().lSessionLog = 1;
    std::strcpy(driver->session().achSessionLogFile, "cdtws-library.log");
    Command cancel(8);
    Reply cancelled;
    sendFor(driver.get(), cancel, id, cancelled);
    ASSERT_EQ(cancelled.hr, S_OK);
    Command view(42);
    Reply viewed;
    sendFor(driver.get(), view, id, viewed);
    ASSERT_EQ(viewed.hr, S_OK);
    const std::string text = readFile(log);
    // Each routine of a call writes its own pair of lines, nested ones too.
    for (const char* line : {"VyxDmCmdServerDocIdCmd - start", "VyxDmCmdServerDocIdCmd - end, result 0x0",
                             "vyxcdtws_cancelCheckoutDocId - start", "vyxcdtws_cancelCheckoutDocId - end, result 0x0",
                             "vyxcdtws_viewDocId - start", "vyxcdtws_cpdocGetDocumentSet - end, result 0x0",
                             "vyxcdtws_transferCreateServerDownload - start", "vyxcdtws_documentGetFromLibrary - start",
                             "vyxcdtws_transferAddFile - end, result 0x0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The VelcorDoc workflow command does nothing; filling ids from profiles
// that cannot be read keeps the ids as they came. Both succeed.
TEST_F(Documents, CommandsThatLeaveTheIdsAsTheyCame)
{
    DocId missing{};
    missing.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(missing.id.holdfast.achItemId, "A1001001A20L01B12345F67890");
    std::strcpy(missing.achFileName, "kept.dwg");
    std::strcpy(missing.achDisplay2, "Kept class");
    for (LONG cmdId : {33, 53}) {
        DocIds ids;
        ids.add(missing);
        Command command(cmdId);
        Reply reply;
        send(driver.get(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK) << cmdId;
        EXPECT_EQ(command.failure(), S_OK) << cmdId;
        ASSERT_EQ(ids.size(), 1u) << cmdId;
        EXPECT_EQ(std::memcmp(&ids[0], &missing, sizeof missing), 0) << cmdId;
        if (cmdId == 33) {
            EXPECT_EQ(driver->calls(cmdtest::Call::DocCmd), 0) << "the workflow command asks the library nothing";
        }
    }
}
