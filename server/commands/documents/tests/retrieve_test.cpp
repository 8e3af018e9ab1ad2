// server/commands/documents/tests/retrieve_test.cpp — view, check-out, copy
// and cancel check-out sent the client's way, with the files of the download
// transfer the client receives, and their failures.

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

using namespace cdtwstest;
using cmdtest::Call;

namespace {

constexpr LONG kCheckout = 11, kCopy = 13, kView = 42, kCancelCheckout = 8;
constexpr std::size_t kRetrieveOptions = 2252;
constexpr DWORD kLinkChecksOut = 1u << 8;
constexpr const char* kMissingItem = "A1001001A20L01B12345F67890";

DocId missingDocument()
{
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(id.id.holdfast.achItemId, kMissingItem);
    std::strcpy(id.id.holdfast.achVersion, "1");
    return id;
}

CpDoc* childOf(CpDoc* node, DWORD i)
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
}

// A compound-document set of the root and its children, attached to a command.
struct Set {
    DmObj* root = nullptr;
    explicit Set(const DocId& rootId)
    {
        vyxdmobj_ObjectAllocInitialize(&root, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        node()->child = rootId;
    }
    ~Set() { vyxdmobj_ObjectAllocFree(&root); }
    CpDoc* node() { return reinterpret_cast<CpDoc*>(root); }
    CpDoc* addChild(const DocId& id, bool checksOut, LONG relationType = 0)
    {
        CpDoc child{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&child), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                  nullptr);
        child.parent = node()->child;
        child.child = id;
        child.dwAllowedCommands = checksOut ? kLinkChecksOut : 0;
        child.lCommandId = relationType;
        vyxutil_utlVyxListAdd(&node()->children, &child, sizeof child);
        return childOf(node(), node()->children.dwNumInList - 1);
    }
    // Sends the command with the retrieval options and the set lent to it for
    // the call, for the document of the root unless another is named; the
    // set is read back in place.
    void send(IVyxDmsLibrary* driver, Command& command, DWORD options, Reply& reply,
              const DocId* current = nullptr)
    {
        command.at<DWORD>(kRetrieveOptions) = options;
        command.cmd()->pCpDoc = plat::Slot<DmObj>::adopt(root);
        sendFor(driver, command, current ? *current : node()->child, reply);
        command.cmd()->pCpDoc.release();
    }
};

} // namespace

TEST_F(Documents, CheckOutSendsTheFileAndCancelGivesTheCheckOutBack)
{
    const DocId id = addDocument("plan.dwg", "first");
    ASSERT_TRUE(id.id.holdfast.achItemId[0]);

    Command out(kCheckout);
    Reply reply;
    sendFor(driver.get(), out, id, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(out.failure(), S_OK);
    EXPECT_EQ(download(reply.transfer), (std::map<std::string, std::string>{{"plan.dwg", "first"}}));
    EXPECT_TRUE(checkedOut(id));
    EXPECT_STREQ(out.docId().id.holdfast.achItemId, id.id.holdfast.achItemId);
    EXPECT_STREQ(out.docId().achFileName, "plan.dwg");

    // A second check-out is refused by the repository: its error, no download.
    Command again(kCheckout);
    Reply refused;
    sendFor(driver.get(), again, id, refused);
    EXPECT_LT(refused.hr, 0);
    EXPECT_EQ(again.failure(), refused.hr);
    EXPECT_EQ(refused.transfer, nullptr);

    Command cancel(kCancelCheckout);
    Reply cancelled;
    sendFor(driver.get(), cancel, id, cancelled);
    EXPECT_EQ(cancelled.hr, S_OK);
    EXPECT_EQ(cancelled.transfer, nullptr);
    EXPECT_FALSE(checkedOut(id));
    EXPECT_EQ(driver->calls(Call::DocCmd), 3) << "check-out, refused check-out, cancel";
}

TEST_F(RealDocuments, ViewAndCopyFetchACopyOfTheRootOnlyWithoutGathering)
{
    const DocId id = addDocument("plan.dwg", "first");
    const DocId other = addDocument("side.dwg", "second");
    for (LONG cmdId : {kView, kCopy}) {
        // Options 0: the set the command carries is neither gathered nor fetched nor changed.
        Set set(other);
        set.addChild(other, true);
        Command command(cmdId);
        Reply reply;
        set.send(driver.get(), command, 0, reply, &id);
        EXPECT_EQ(reply.hr, S_OK) << cmdId;
        EXPECT_EQ(download(reply.transfer), (std::map<std::string, std::string>{{"plan.dwg", "first"}})) << cmdId;
        EXPECT_FALSE(checkedOut(id)) << cmdId;
        // The set comes back as it went.
        EXPECT_STREQ(set.node()->child.id.holdfast.achItemId, other.id.holdfast.achItemId) << cmdId;
        EXPECT_EQ(set.node()->lOperation, 0) << cmdId;
        ASSERT_EQ(set.node()->children.dwNumInList, 1u) << cmdId;
        EXPECT_EQ(childOf(set.node(), 0)->lOperation, 0) << cmdId;
        EXPECT_FALSE(checkedOut(other)) << cmdId;
    }
}

TEST_F(RealDocuments, UnknownDocumentsFailWithTheRepositorysCode)
{
    for (LONG cmdId : {kView, kCheckout, kCopy, kCancelCheckout}) {
        Command command(cmdId);
        Reply reply;
        sendFor(driver.get(), command, missingDocument(), reply);
        EXPECT_LT(reply.hr, 0) << cmdId;
        EXPECT_EQ(command.failure(), reply.hr) << cmdId;
        EXPECT_EQ(reply.transfer, nullptr) << cmdId;
        EXPECT_STREQ(command.docId().id.holdfast.achItemId, kMissingItem) << cmdId;
    }
    // Without a current document the repository has nothing to fetch either.
    Command empty(kView);
    Reply reply;
    send(driver.get(), empty, nullptr, reply);
    EXPECT_LT(reply.hr, 0);
    EXPECT_EQ(reply.transfer, nullptr);
}

TEST_F(RealDocuments, CheckOutOfASetWithTwoChildren)
{
    const DocId root = addDocument("root.dwg", "root");
    const DocId flagged = addDocument("a.dwg", "child a");
    const DocId plain = addDocument("b.dwg", "child b");

    // The set travels with the command; the children are asked for.
    Set set(root);
    set.addChild(flagged, true);
    set.addChild(plain, false);
    Command out(kCheckout);
    Reply reply;
    set.send(driver.get(), out, 0x1, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(download(reply.transfer), (std::map<std::string, std::string>{
                                            {"root.dwg", "root"}, {"a.dwg", "child a"}, {"b.dwg", "child b"}}))
        << "one transfer holds the whole set";
    EXPECT_TRUE(checkedOut(root));
    EXPECT_TRUE(checkedOut(flagged));
    EXPECT_FALSE(checkedOut(plain));
    // The set comes back with what was done to each member.
    CpDoc* back = set.node();
    ASSERT_EQ(back->children.dwNumInList, 2u);
    EXPECT_EQ(back->lOperation, 1);
    EXPECT_EQ(childOf(back, 0)->lOperation, 1);
    EXPECT_EQ(childOf(back, 1)->lOperation, 2);
    EXPECT_EQ(*reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(childOf(back, 0)) + kCpDocCheckedOut), 1);
    EXPECT_EQ(*reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(childOf(back, 1)) + kCpDocCheckedOut), 0);
}

TEST_F(RealDocuments, RootOnlyFetchesTheRootAndKeepsTheChildrenInTheSet)
{
    const DocId root = addDocument("root.dwg", "root");
    const DocId child = addDocument("a.dwg", "child a");
    Set set(root);
    set.addChild(child, true);
    Command out(kCheckout);
    Reply reply;
    set.send(driver.get(), out, 0x1 | 0x40, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(download(reply.transfer), (std::map<std::string, std::string>{{"root.dwg", "root"}}));
    EXPECT_TRUE(checkedOut(root));
    EXPECT_FALSE(checkedOut(child));
    EXPECT_EQ(set.node()->children.dwNumInList, 1u);
}

TEST_F(RealDocuments, AFailingMemberRemovesTheWholeDownload)
{
    const DocId root = addDocument("root.dwg", "root");
    Set set(root);
    set.addChild(missingDocument(), false);
    Command copy(kCopy);
    Reply reply;
    set.send(driver.get(), copy, 0x1, reply);
    EXPECT_LT(reply.hr, 0);
    EXPECT_EQ(copy.failure(), reply.hr);
    EXPECT_EQ(reply.transfer, nullptr);
}

TEST_F(RealDocuments, TheDownloadTakesTheFileNameOfTheIdButNeverLeavesItsFolder)
{
    const DocId id = addDocument("plan.dwg", "first");
    struct Case {
        const char* asked;
        const char* received;
    } cases[] = {{"", "plan.dwg"}, {"Plan-Copy.dwg", "Plan-Copy.dwg"}, {"PLAN.DWG", "plan.dwg"},
                 {"../escaped.dwg", "plan.dwg"}, {"sub/escaped.dwg", "plan.dwg"}};
    for (const Case& c : cases) {
        DocId asked = id;
        std::snprintf(asked.achFileName, sizeof asked.achFileName, "%s", c.asked);
        Command copy(kCopy);
        Reply reply;
        sendFor(driver.get(), copy, asked, reply);
        ASSERT_EQ(reply.hr, S_OK) << c.asked;
        EXPECT_EQ(download(reply.transfer), (std::map<std::string, std::string>{{c.received, "first"}})) << c.asked;
    }
}

TEST_F(RealDocuments, ADocumentWithoutContentGivesAnEmptyDownload)
{
    const DocId id = addDocument("", "", "Note");
    ASSERT_TRUE(id.id.holdfast.achItemId[0]);
    Command view(kView);
    Reply reply;
    sendFor(driver.get(), view, id, reply);
    ASSERT_EQ(reply.hr, S_OK);
    ASSERT_NE(reply.transfer, nullptr) << "the transfer goes back all the same";
    EXPECT_TRUE(download(reply.transfer).empty());
}

TEST_F(RealDocuments, ARedlineChildIsDownloadedUnderANameOfItsOwn)
{
    const DocId root = addDocument("plan.dwg", "root");
    DocId markup = addDocument("markup.dwg", "red lines");
    // The markup carries the name of its drawing, which the root takes first.
    std::strcpy(markup.achFileName, "plan.dwg");
    Set set(root);
    set.addChild(markup, false, 3);
    Command out(kCheckout);
    Reply reply;
    set.send(driver.get(), out, 0x1, reply);
    ASSERT_EQ(reply.hr, S_OK);
    const auto files = download(reply.transfer);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("plan.dwg"), "root");
    for (const auto& [name, content] : files)
        if (name != "plan.dwg") {
            EXPECT_EQ(name.rfind("plan.", 0), 0u) << name;
            EXPECT_EQ(content, "red lines");
        }
}

TEST_F(Documents, AViewRefusedByTheLifecycleCheckFetchesNothing)
{
    DocId id = addDocument("plan.dwg", "first");
    // A class whose configuration cannot be read does not let the user's roles be skipped.
    std::strcpy(id.achDisplay2, "NoSuchClass");
    for (LONG cmdId : {kView, kCopy}) {
        Command command(cmdId);
        Reply reply;
        sendFor(driver.get(), command, id, reply);
        EXPECT_EQ(reply.hr, plat::hresult(0x8004510A)) << cmdId;
        EXPECT_EQ(command.failure(), reply.hr) << cmdId;
        EXPECT_EQ(reply.transfer, nullptr) << cmdId;
    }
    EXPECT_EQ(driver->calls(Call::DocCmd), 0) << "the repository was not asked";
    // The check-out's own check asks for no roles.
    Command out(kCheckout);
    Reply reply;
    sendFor(driver.get(), out, id, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_TRUE(checkedOut(id));
}
