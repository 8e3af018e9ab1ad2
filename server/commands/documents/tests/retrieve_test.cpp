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

// Retrieval on the real drivers of the library types.
template <class Driver>
class RealRetrieval : public DocumentsWith<Driver> {};
TYPED_TEST_SUITE(RealRetrieval, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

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

TYPED_TEST(RealRetrieval, ViewAndCopyFetchACopyOfTheRootOnlyWithoutGathering)
{
    const DocId id = this->addDocument("plan.dwg", "first");
    const DocId other = this->addDocument("side.dwg", "second");
    for (LONG cmdId : {kView, kCopy}) {
        // Options 0: the set the command carries is neither gathered nor fetched nor changed.
        Set set(other);
        set.addChild(other, true);
        Command command(cmdId);
        Reply reply;
        set.send(this->driver.get(), command, 0, reply, &id);
        EXPECT_EQ(reply.hr, S_OK) << cmdId;
        EXPECT_EQ(this->download(reply.transfer), (std::map<std::string, std::string>{{"plan.dwg", "first"}})) << cmdId;
        EXPECT_FALSE(this->checkedOut(id)) << cmdId;
        // The set comes back as it went.
        EXPECT_EQ(this->itemOf(set.node()->child), this->itemOf(other)) << cmdId;
        EXPECT_EQ(set.node()->lOperation, 0) << cmdId;
        ASSERT_EQ(set.node()->children.dwNumInList, 1u) << cmdId;
        EXPECT_EQ(childOf(set.node(), 0)->lOperation, 0) << cmdId;
        EXPECT_FALSE(this->checkedOut(other)) << cmdId;
    }
}

TYPED_TEST(RealRetrieval, UnknownDocumentsFailWithTheRepositorysCode)
{
    for (LONG cmdId : {kView, kCheckout, kCopy, kCancelCheckout}) {
        Command command(cmdId);
        Reply reply;
        sendFor(this->driver.get(), command, this->missingDocument(), reply);
        EXPECT_LT(reply.hr, 0) << cmdId;
        EXPECT_EQ(command.failure(), reply.hr) << cmdId;
        EXPECT_EQ(reply.transfer, nullptr) << cmdId;
        EXPECT_EQ(this->itemOf(command.docId()), this->itemOf(this->missingDocument())) << cmdId;
    }
    // Without a current document the repository has nothing to fetch either.
    Command empty(kView);
    Reply reply;
    send(this->driver.get(), empty, nullptr, reply);
    EXPECT_LT(reply.hr, 0);
    EXPECT_EQ(reply.transfer, nullptr);
}

TYPED_TEST(RealRetrieval, CheckOutOfASetWithTwoChildren)
{
    const DocId root = this->addDocument("root.dwg", "root");
    const DocId flagged = this->addDocument("a.dwg", "child a");
    const DocId plain = this->addDocument("b.dwg", "child b");

    // The set travels with the command; the children are asked for.
    Set set(root);
    set.addChild(flagged, true);
    set.addChild(plain, false);
    Command out(kCheckout);
    Reply reply;
    set.send(this->driver.get(), out, 0x1, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(this->download(reply.transfer), (std::map<std::string, std::string>{
                                            {"root.dwg", "root"}, {"a.dwg", "child a"}, {"b.dwg", "child b"}}))
        << "one transfer holds the whole set";
    EXPECT_TRUE(this->checkedOut(root));
    EXPECT_TRUE(this->checkedOut(flagged));
    EXPECT_FALSE(this->checkedOut(plain));
    // The set comes back with what was done to each member.
    CpDoc* back = set.node();
    ASSERT_EQ(back->children.dwNumInList, 2u);
    EXPECT_EQ(back->lOperation, 1);
    EXPECT_EQ(childOf(back, 0)->lOperation, 1);
    EXPECT_EQ(childOf(back, 1)->lOperation, 2);
    EXPECT_EQ(*reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(childOf(back, 0)) + kCpDocCheckedOut), 1);
    EXPECT_EQ(*reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(childOf(back, 1)) + kCpDocCheckedOut), 0);
}

TYPED_TEST(RealRetrieval, RootOnlyFetchesTheRootAndKeepsTheChildrenInTheSet)
{
    const DocId root = this->addDocument("root.dwg", "root");
    const DocId child = this->addDocument("a.dwg", "child a");
    Set set(root);
    set.addChild(child, true);
    Command out(kCheckout);
    Reply reply;
    set.send(this->driver.get(), out, 0x1 | 0x40, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(this->download(reply.transfer), (std::map<std::string, std::string>{{"root.dwg", "root"}}));
    EXPECT_TRUE(this->checkedOut(root));
    EXPECT_FALSE(this->checkedOut(child));
    EXPECT_EQ(set.node()->children.dwNumInList, 1u);
}

TYPED_TEST(RealRetrieval, AFailingMemberRemovesTheWholeDownload)
{
    const DocId root = this->addDocument("root.dwg", "root");
    Set set(root);
    set.addChild(this->missingDocument(), false);
    Command copy(kCopy);
    Reply reply;
    set.send(this->driver.get(), copy, 0x1, reply);
    EXPECT_LT(reply.hr, 0);
    EXPECT_EQ(copy.failure(), reply.hr);
    EXPECT_EQ(reply.transfer, nullptr);
}

TYPED_TEST(RealRetrieval, TheDownloadTakesTheFileNameOfTheIdButNeverLeavesItsFolder)
{
    const DocId id = this->addDocument("plan.dwg", "first");
    // A document library writes the file under the name the command gives,
    // also where it differs from the stored one only in case.
    constexpr bool kNamedAsAsked = TestFixture::kVelcor;
    struct Case {
        const char* asked;
        const char* received;
    } cases[] = {{"", "plan.dwg"}, {"Plan-Copy.dwg", "Plan-Copy.dwg"}, {"PLAN.DWG", kNamedAsAsked ? "PLAN.DWG" : "plan.dwg"},
                 {"../escaped.dwg", "plan.dwg"}, {"sub/escaped.dwg", "plan.dwg"}};
    for (const Case& c : cases) {
        DocId asked = id;
        std::snprintf(asked.achFileName, sizeof asked.achFileName, "%s", c.asked);
        Command copy(kCopy);
        Reply reply;
        sendFor(this->driver.get(), copy, asked, reply);
        ASSERT_EQ(reply.hr, S_OK) << c.asked;
        EXPECT_EQ(this->download(reply.transfer), (std::map<std::string, std::string>{{c.received, "first"}})) << c.asked;
    }
}

TYPED_TEST(RealRetrieval, ADocumentWithoutContentGivesAnEmptyDownload)
{
    const DocId id = this->addDocument("", "", "Note");
    ASSERT_FALSE(this->itemOf(id).empty());
    Command view(kView);
    Reply reply;
    sendFor(this->driver.get(), view, id, reply);
    if constexpr (TestFixture::kVelcor) {
        // A document library has nothing to copy for a document without a
        // file and says so.
        EXPECT_EQ(reply.hr, E_FAIL);
        EXPECT_EQ(view.failure(), E_FAIL);
        return;
    }
    ASSERT_EQ(reply.hr, S_OK);
    ASSERT_NE(reply.transfer, nullptr) << "the transfer goes back all the same";
    EXPECT_TRUE(this->download(reply.transfer).empty());
}

TYPED_TEST(RealRetrieval, ARedlineChildIsDownloadedUnderANameOfItsOwn)
{
    const DocId root = this->addDocument("plan.dwg", "root");
    DocId markup = this->addDocument("markup.dwg", "red lines");
    // The markup carries the name of its drawing, which the root takes first.
    std::strcpy(markup.achFileName, "plan.dwg");
    Set set(root);
    set.addChild(markup, false, 3);
    Command out(kCheckout);
    Reply reply;
    set.send(this->driver.get(), out, 0x1, reply);
    ASSERT_EQ(reply.hr, S_OK);
    const auto files = this->download(reply.transfer);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("plan.dwg"), "root");
    // The name is the one the markup's id holds once the set is read: a
    // library whose profiles carry the file name (Brixom) gives the markup
    // its own, in its redline form, and so does a Holdfast library, which
    // reads the set of a document without links as a set of none.
    const char* base = this->kVelcor ? "plan." : "markup.d01_S";
    for (const auto& [name, content] : files)
        if (name != "plan.dwg") {
            EXPECT_EQ(name.rfind(base, 0), 0u) << name;
            EXPECT_EQ(content, "red lines");
        }
}

TEST_F(Documents, AViewRefusedByTheLifecycleCheckFetchesNothing)
{
    const DocId id = addDocument("plan.dwg", "first");
    // A class whose configuration cannot be read does not let the user's
    // roles be skipped. The document keeps it (in its title, the class
    // property the library configuration names); the id sent names none.
    {
        auto item = setup.itemFromPid(id.id.holdfast.achItemId);
        item->retrieve();
        item->setAttribute("DcTitle", hf::Value::text("NoSuchClass"));
        item->update();
        DmObj* library = nullptr;
        vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
        std::strcpy(library->hdr.achName, "Library Configuration");
        std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DcTitle");
        writeObject(driver.get(), library);
        vyxdmobj_ObjectAllocFree(&library);
    }
    driver->resetCalls();
    for (LONG cmdId : {kView, kCopy}) {
        Command command(cmdId);
        Reply reply;
        sendFor(driver.get(), command, id, reply);
        EXPECT_EQ(reply.hr, plat::hresult(0x8004510A)) << cmdId;
        EXPECT_EQ(command.failure(), reply.hr) << cmdId;
        EXPECT_EQ(reply.transfer, nullptr) << cmdId;
    }
    EXPECT_EQ(driver->calls(Call::DocCmd), 2) << "the repository was asked for the document's class alone";
    // The check-out's own check asks for no roles.
    Command out(kCheckout);
    Reply reply;
    sendFor(driver.get(), out, id, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_TRUE(checkedOut(id));
}
