// server/commands/documents/tests/entry_test.cpp — the document command
// entry of QanCdTwS: command ids without a handler, the failure field of the
// command record, folder commands, and the library-log timing lines.

#include "server/commands/documents/tests/cdtwstest.h"

#include <gtest/gtest.h>

using namespace cdtwstest;
using cmdtest::DriverRef;
using cmdtest::HoldfastDriver;

TEST(DocumentCommandEntry, IdsWithoutAHandlerFailWithEFailAndKeepAnEarlierFailure)
{
    DriverRef driver(HoldfastDriver::create());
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

TEST(DocumentCommandEntry, TheVelcorDocWorkflowCommandSucceedsAndChangesNothing)
{
    DriverRef driver(HoldfastDriver::create());
    Command command(33);
    DocIds ids;
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(id.id.holdfast.achItemId, "ITEM01");
    ids.add(id);
    Reply reply;
    send(driver.get(), command, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(command.failure(), S_OK);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(std::memcmp(&ids[0], &id, sizeof id), 0);
    EXPECT_EQ(driver->calls(cmdtest::Call::DocCmd), 0);
}
