// server/commands/documents/tests/validate_test.cpp — document ids filled
// from their profiles (command 53): the wanted parts only, property names
// from the command, the check-out bit.

#include "server/commands/documents/tests/cdtwstest.h"

#include <gtest/gtest.h>

using namespace cdtwstest;

namespace {

// One row of command 53's arguments: the property name goes to kArgs as text, and the five LONG
// switches follow from kArgs + 132 in steps of four bytes.
struct Wants {
    const char* classProperty;
    LONG cls, state, version, checkout, fileName;
};

} // namespace

TEST_F(RealDocuments, IdsAreFilledFromTheirProfilesWithTheWantedPartsOnly)
{
    // The profiles are read with the document-data command (216).
    Command probe(216);
    Reply probed;
    send(driver.get(), probe, nullptr, probed);
    // Only E_FAIL from the probe skips the test; with a different result the test goes on, and the
    // checks below decide.
    if (probed.hr == E_FAIL)
        GTEST_SKIP() << "the document-data command is not in this build";

    const DocId id = addDocument("plan.dwg", "first");
    Command out(11);
    Reply checkedOutReply;
    sendFor(driver.get(), out, id, checkedOutReply);
    ASSERT_EQ(checkedOutReply.hr, S_OK);

    struct Case {
        Wants wants;
        const char* fileName;
        const char* version;
        const char* cls;
        bool checkoutBit;
    } cases[] = {
        {{"FileName", 1, 0, 1, 1, 1}, "plan.dwg", "1", "plan.dwg", true},
        {{"FileName", 0, 0, 0, 0, 0}, "", "", "", false},
        {{"", 0, 0, 1, 0, 1}, "plan.dwg", "1", "", false},
    };
    for (const Case& c : cases) {
        // The id starts with nothing but its library type and item id, so a file name, version or
        // check-out bit found later was filled in by the command.
        DocId bare{};
        bare.lLibType = vyxLibTypeHoldfastMgr;
        std::strcpy(bare.id.holdfast.achItemId, id.id.holdfast.achItemId);
        DocIds ids;
        ids.add(bare);
        Command fill(53);
        std::strcpy(fill.text(kArgs), c.wants.classProperty);
        fill.at<LONG>(kArgs + 132) = c.wants.cls;
        fill.at<LONG>(kArgs + 136) = c.wants.state;
        fill.at<LONG>(kArgs + 140) = c.wants.version;
        fill.at<LONG>(kArgs + 144) = c.wants.checkout;
        fill.at<LONG>(kArgs + 148) = c.wants.fileName;
        Reply reply;
        send(driver.get(), fill, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_STREQ(ids[0].achFileName, c.fileName);
        EXPECT_STREQ(ids[0].id.holdfast.achVersion, c.version);
        // The class text is the value of whichever property the command names. The first case
        // names FileName, so "plan.dwg" is expected here as well as in achFileName.
        EXPECT_STREQ(ids[0].achDisplay2, c.cls);
        // The document stays checked out in all three cases, so the clear bit in the last two
        // shows that the switch was respected.
        EXPECT_EQ((ids[0].dwRowFlags & 1u) != 0, c.checkoutBit);
    }
}
