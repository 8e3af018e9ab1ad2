// server/repository/brixom/objp/tests/objp_folders_test.cpp — queued
// requests as custom objects, folder objects on real repository folders,
// folder links with the root made on first use, and the folder commands.

#include "server/repository/brixom/objp/tests/objptest.h"
#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/lists/typedlists.h"

#include "tests/support/cpdoc_search_cases.h"

#include <ctime>
#include <map>

using namespace brxtest;
using namespace objptest;

namespace {

// Fixture for tests that look at an object from both sides: run writes, reads and deletes through
// the object layer with codes 1, 2 and 3, while the helpers here open the same object straight in
// the repository over the admin session. That lets a test check or change the stored form without
// trusting the layer's own read.
class FoldersP : public ObjectLayerP {
protected:
    // The properties of the custom object a request or link is stored under.
    std::string storedProperty(DmObj* obj, const char* property)
    {
        // The layer's type and key give the repository id, so the lookup follows the same naming
        // as the write. A failed GetObject becomes the text "<missing>", which keeps an absent
        // object apart from a present object whose property is empty.
        const Stored s = stored(obj);
        plat::ComRef<plat::IDispatch> got;
        if (admin->GetObject(brx::kTypeCustomObject, text(objp::customRepositoryId(s.type, s.key)), missing(),
                             missing(), &got.p) != S_OK)
            return "<missing>";
        plat::ComRef<brx::IBrxCustomObject> object;
        object.p = as<brx::IBrxCustomObject>(got.release(), brx::IID_IBrxCustomObject);
        plat::ComRef<brx::IBrxProperties> props;
        object->get_Properties(&props.p);
        return propertyText(props.p, property);
    }
    // A null value leaves the property cleared, which is how a test imitates an object stored
    // without it. The ASSERT_ macros return from this helper only; the calling test carries on and
    // shows the failure in its own later checks.
    void setStoredProperty(DmObj* obj, const char* property, const char* value)
    {
        const Stored s = stored(obj);
        plat::ComRef<plat::IDispatch> got;
        ASSERT_EQ(admin->GetObject(brx::kTypeCustomObject, text(objp::customRepositoryId(s.type, s.key)), missing(),
                                   missing(), &got.p),
                  S_OK);
        plat::ComRef<brx::IBrxCustomObject> object;
        object.p = as<brx::IBrxCustomObject>(got.release(), brx::IID_IBrxCustomObject);
        plat::ComRef<brx::IBrxProperties> props;
        object->get_Properties(&props.p);
        // The clear comes first in both cases, so the old value is gone whether or not a new one
        // follows. Nothing reaches the repository until the Save below.
        ASSERT_EQ(objp::vyxobjp_PropertyClear(property, props.p), S_OK);
        if (value) {
            ASSERT_EQ(objp::vyxobjp_PropertySetText(property, value, props.p), S_OK);
        }
        ASSERT_EQ(object->Save(), S_OK) << lastError();
    }
    // A stored search of the given text in a new folder; its id.
    std::string storeSearch(const std::string& query)
    {
        // EXPECT_ is used throughout this helper because the ASSERT_ macros return without a value
        // and so cannot stand in a function that returns a string.
        plat::IDispatch* made = nullptr;
        EXPECT_EQ(admin->CreateObject(brx::kTypeFolder, text(""), missing(), &made), S_OK);
        plat::ComRef<brx::IBrxFolder> folder;
        folder.p = as<brx::IBrxFolder>(made, brx::IID_IBrxFolder);
        EXPECT_EQ(folder->Save(missing()), S_OK);
        plat::ComRef<brx::IBrxStoredSearch> stored;
        // Each BSTR made here belongs to this function and is freed straight after the one call
        // that takes it.
        BSTR n = bstr("Turbines");
        EXPECT_EQ(folder->CreateStoredSearch(n, &stored.p), S_OK);
        plat::SysFreeString(n);
        BSTR q = bstr(query);
        EXPECT_EQ(stored->put_QueryText(q), S_OK);
        plat::SysFreeString(q);
        BSTR p = bstr("SearchFolderName");
        // The folder id is kept as a property of the stored search, not in its query text. The
        // load tests expect this same F00042 at kSearchFolderIdBrixom, even for a query without
        // criteria.
        EXPECT_EQ(stored->SetSearchProperty(p, text("F00042")), S_OK);
        plat::SysFreeString(p);
        EXPECT_EQ(stored->Save(), S_OK) << lastError();
        plat::Variant id;
        stored->get_Id(&id);
        // The id comes as a VARIANT whose type is not relied on; it is turned into a string
        // VARIANT first, so that bstrVal may be read.
        plat::Variant idText;
        plat::VariantChangeType(&idText, &id, 0, plat::VT_BSTR);
        return plat::bstrToUtf8(idText.bstrVal);
    }
    // The search to load is named inside the search record itself: a DocId 8780 bytes in carries
    // the library type and the item id. On success the record's criteria and contents lists are
    // filled, and the caller frees both with vyxdmobj_VyxQueryCriteriaListFree.
    HRESULT loadStoredSearch(const std::string& id, Record& search)
    {
        auto* doc = reinterpret_cast<DocId*>(reinterpret_cast<BYTE*>(search.obj()) + 8780);
        doc->lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(doc->id.brixom.achItemId, sizeof doc->id.brixom.achItemId, id.c_str());
        return vyxobjp_LoadStoredSearch(search.obj(), context.get());
    }
};

// Gives a typed view of the record's own memory, not a copy, so writes through the reference
// change what run stores. T has to be the structure that belongs to the object type the record was
// made with.
template <class T>
T& rec(Record& r)
{
    return *r.as<T>();
}

TEST_F(FoldersP, RequestsKeepStateTimesAndTextsInTheirProperties)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // Taken before the write and in whole seconds, so a creation time set by the write can equal
    // it but not lie below it, as long as the clock is not set back.
    const LONG before = static_cast<LONG>(std::time(nullptr));

    // A print request: status in bits 9-12, its flag in bit 13.
    Record print(vyxDmObjTypePrintRequest, "PrintJob");
    auto& p = rec<PrintRequest>(print);
    // The word is 0xE00 | 0x2000 | 0x3 = 0x2E03. Shifted right by 9 it gives 23, and 23 & 0xF is
    // the status 7; shifted by 13 it gives the flag 1. The two low bits are set so that the status
    // and flag must be picked out by mask and not taken from the whole word.
    p.dwOptions = (7u << 9) | (1u << 13) | 0x3u;
    p.lValue1 = 0;   // creation time: the write's
    p.lValue2 = 1234;
    vyxutil_utlSafeStrcpy(p.achName3, sizeof p.achName3, "text A");
    vyxutil_utlSafeStrcpy(p.achText2, sizeof p.achText2, "text 'C' with quotes");
    ASSERT_EQ(run(1, print.obj()), S_OK);
    EXPECT_EQ(storedProperty(print.obj(), "brxCustObjString1"), "7");
    EXPECT_EQ(storedProperty(print.obj(), "brxCustObjString2"), "1");
    EXPECT_EQ(storedProperty(print.obj(), "brxCustObjString3"), "1234");
    EXPECT_GE(std::atol(storedProperty(print.obj(), "brxCustObjString4").c_str()), before);
    EXPECT_EQ(storedProperty(print.obj(), "brxCustObjLongString2"), "text A");
    // Only the presence of the long text is checked here, which leaves its stored form open. The
    // exact text, quotes included, is compared after the read below.
    EXPECT_NE(storedProperty(print.obj(), "brxCustObjText1"), "");

    Record back(vyxDmObjTypePrintRequest, "PrintJob");
    // Only the header is copied, since it is enough to find this request. The texts, times and
    // options compared below therefore have to come from the repository and not from the record
    // that was written.
    std::memcpy(back.obj(), print.obj(), sizeof(DmObjHeader));
    ASSERT_EQ(run(2, back.obj()), S_OK);
    const auto& b = rec<PrintRequest>(back);
    EXPECT_EQ((b.dwOptions >> 9) & 0xF, 7u);
    EXPECT_EQ((b.dwOptions >> 13) & 1, 1u);
    EXPECT_EQ(b.lValue2, 1234);
    EXPECT_GE(b.lValue1, before);
    EXPECT_STREQ(b.achName3, "text A");
    EXPECT_STREQ(b.achText2, "text 'C' with quotes");

    // Without a status property the request reads back with status 5.
    setStoredProperty(print.obj(), "brxCustObjString1", nullptr);
    // back still holds status 7 from the read before. Getting 5 shows that the read replaces the
    // status bits when the property is absent and does not leave the old ones standing.
    ASSERT_EQ(run(2, back.obj()), S_OK);
    EXPECT_EQ((rec<PrintRequest>(back).dwOptions >> 9) & 0xF, 5u);

    ASSERT_EQ(run(3, print.obj()), S_OK);
    // The deletion is checked twice: in the repository, where the custom object must be gone, and
    // through the layer, where a read must fail.
    EXPECT_EQ(storedProperty(print.obj(), "brxCustObjString1"), "<missing>");
    EXPECT_NE(run(2, back.obj()), S_OK) << "a deleted request is gone";
}

// Several fields share one stored property here. The test fixes the joined text on the way out and
// the split on the way back, with the byte 4 as the separator.
TEST_F(FoldersP, ProcessAndHoldRequestsJoinTheirParts)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record process(vyxDmObjTypeProcessRequest, "Proc");
    auto& r = rec<ProcessRequest>(process);
    r.lKeyNumber = 3;
    vyxutil_utlSafeStrcpy(r.achKeyText, sizeof r.achKeyText, "Workflow");
    r.lValue2 = -5;   // a negative due time is stored as 0
    // The value is 2 + 32 + 640 = 674: the low four bits hold 2, bit 5 a flag, and bits 7 to 9 the
    // value 5. That last part is also stored on its own, as the integer property checked below.
    r.lValue3 = 2 | (1u << 5) | (5u << 7);
    r.lValue7 = 12;
    vyxutil_utlSafeStrcpy(r.achText7, sizeof r.achText7, "abc");
    vyxutil_utlSafeStrcpy(r.achText1, sizeof r.achText1, "x");
    ASSERT_EQ(run(1, process.obj()), S_OK);
    // The literal is cut after each \x04 because a hex escape takes in all hex digits that follow:
    // written in one piece, "\x04abc" would be read as a single escape, as a, b and c are hex
    // digits. The hold text further down needs no cut, since l is not one.
    EXPECT_EQ(storedProperty(process.obj(), "brxCustObjLongString5"), std::string("12\x04" "abc\x04" "x"));
    EXPECT_EQ(storedProperty(process.obj(), "brxCustObjString3"), "0");
    EXPECT_EQ(storedProperty(process.obj(), "brxCustObjInteger6"), "5");

    // The triple is read back by its separators, whatever wrote it.
    setStoredProperty(process.obj(), "brxCustObjLongString5", "12\x04" "abc\x04" "x");
    Record back(vyxDmObjTypeProcessRequest, "Proc");
    std::memcpy(back.obj(), process.obj(), sizeof(DmObjHeader));
    // For a process request the header alone is not the whole key. The key number and key text are
    // copied as well, so that the read looks for the object that was written.
    rec<ProcessRequest>(back).lKeyNumber = r.lKeyNumber;
    std::memcpy(rec<ProcessRequest>(back).achKeyText, r.achKeyText, sizeof r.achKeyText);
    ASSERT_EQ(run(2, back.obj()), S_OK);
    const auto& b = rec<ProcessRequest>(back);
    EXPECT_EQ(b.lValue7, 12);
    EXPECT_STREQ(b.achText7, "abc");
    EXPECT_STREQ(b.achText1, "x");
    EXPECT_EQ(b.lKeyNumber, 3);
    EXPECT_STREQ(b.achKeyText, "Workflow");
    EXPECT_EQ(b.lValue3 & 0xF, 2);
    EXPECT_EQ((b.lValue3 >> 5) & 1, 1);
    EXPECT_EQ((b.lValue3 >> 7) & 7, 5);

    Record hold(vyxDmObjTypeHoldRequest, "Hold");
    auto& h = rec<HoldRequest>(hold);
    vyxdmobj_DocIdSetIdAndVersion(&h.docId, vyxLibTypeBrixomDS, "1234", "1");
    h.lHoldType = 4;
    vyxutil_utlSafeStrcpy(h.achHoldName, sizeof h.achHoldName, "LegalHold");
    vyxutil_utlSafeStrcpy(h.achHoldText4, sizeof h.achHoldText4, "legal");
    ASSERT_EQ(run(1, hold.obj()), S_OK) << stored(hold.obj()).key;
    // The hold type and the fourth text share one property: 4 and "legal" with the separator byte
    // between them.
    EXPECT_EQ(storedProperty(hold.obj(), "brxCustObjString6"), std::string("4\x04legal"));
    Record holdBack(vyxDmObjTypeHoldRequest, "Hold");
    std::memcpy(holdBack.obj(), hold.obj(), sizeof(HoldRequest));   // the key holds the document and owner
    // The copy carries every field over, so the time is set to 0 first; a value above 0 afterwards
    // can only have been filled in by the read.
    rec<HoldRequest>(holdBack).lValue1 = 0;
    ASSERT_EQ(run(2, holdBack.obj()), S_OK);
    EXPECT_GT(rec<HoldRequest>(holdBack).lValue1, 0) << "the creation time of the write";
    EXPECT_EQ(rec<HoldRequest>(holdBack).lHoldType, 4);
    EXPECT_STREQ(rec<HoldRequest>(holdBack).achHoldText4, "legal");
}

// A folder id of library type 2 naming a repository folder.
FolderId repositoryFolder(const std::string& id)
{
    // The id is cleared as a whole before its fields are set, because the tests copy the complete
    // structure into a command byte by byte and unset fields have to be zero there.
    FolderId f{};
    f.dwFlags = kFolderIdRepository;
    f.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(f.achRepositoryId, sizeof f.achRepositoryId, id.c_str());
    return f;
}

// Follows folder objects from their first write to their deletion. The clerk works through the
// object layer, while the admin session makes one folder behind its back, and the folder commands
// must report only what the layer made.
TEST_F(FoldersP, FolderObjectsMakeTheirRepositoryFoldersAndTheCommandsListThem)
{
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);

    // A folder object without a folder id makes a top folder first.
    Record top(vyxDmObjTypeFolder);
    vyxutil_utlSafeStrcpy(rec<FolderCfg>(top).achText42, 65, "Projects");
    vyxutil_utlSafeStrcpy(rec<FolderCfg>(top).achDescription, 257, "All projects");
    ASSERT_EQ(run(1, top.obj()), S_OK) << lastError();
    // The object went in without a name. The write puts the id of the new repository folder into
    // the header's name, and that id is from then on the key for reading, for naming a parent and
    // for the folder commands.
    const std::string topId = top.obj()->hdr.achName;
    ASSERT_FALSE(topId.empty());

    // And under its parent when it names one.
    Record sub(vyxDmObjTypeFolder);
    vyxutil_utlSafeStrcpy(rec<FolderCfg>(sub).achText42, 65, "Bridge");
    // achText43 carries the parent's folder id. The first folder left it empty and became a top
    // folder; with an id here the new folder is made below that one.
    vyxutil_utlSafeStrcpy(rec<FolderCfg>(sub).achText43, 65, topId.c_str());
    ASSERT_EQ(run(1, sub.obj()), S_OK);
    const std::string subId = sub.obj()->hdr.achName;
    ASSERT_FALSE(subId.empty());
    EXPECT_NE(subId, topId);

    Record back(vyxDmObjTypeFolder, topId);
    ASSERT_EQ(run(2, back.obj()), S_OK);
    EXPECT_STREQ(rec<FolderCfg>(back).achDescription, "All projects");
    EXPECT_STREQ(rec<FolderCfg>(back).achText42, "Projects");
    Record never(vyxDmObjTypeFolder, "999999");
    EXPECT_NE(run(2, never.obj()), S_OK);

    // A top folder made without its configuration object is not listed.
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(brx::kTypeFolder, text(""), missing(), &made), S_OK);
    plat::ComRef<brx::IBrxFolder> bare;
    bare.p = as<brx::IBrxFolder>(made, brx::IID_IBrxFolder);
    ASSERT_EQ(bare->Save(missing()), S_OK);

    // Runs operation 2, which lists the folders directly below the given parent, and checks the
    // result code against the expected one. The entries are copied out before the list is freed,
    // so callers can keep them. When a failure is expected, or the VARIANT cannot be turned into a
    // list, the result is empty.
    const auto list = [&](const FolderId& parent, DWORD options, HRESULT expected = S_OK) {
        Record command(vyxDmObjTypeFolderCmd);
        auto& c = rec<FolderCmd>(command);
        c.lOperation = 2;
        std::memcpy(c.folderId, &parent, sizeof parent);
        // The options are copied to byte 992 of the record rather than set through a field of
        // FolderCmd. The offset is part of the layout the command reads and has to move with it.
        std::memcpy(reinterpret_cast<BYTE*>(command.obj()) + 992, &options, sizeof options);
        plat::Variant out;
        EXPECT_EQ(vyxobjp_FolderCmd(command.obj(), &out, context.get()), expected);
        utlVyxList folders{};
        std::vector<CacheFolder> entries;
        if (expected == S_OK && SUCCEEDED(vyxdmobj_CacheFolderListCreateFromVariant(&folders, &out))) {
            for (DWORD i = 0; i < folders.dwNumInList; ++i)
                entries.push_back(static_cast<CacheFolder*>(folders.pArray.get())[i]);
            vyxdmobj_CacheFolderListFree(&folders);
        }
        return entries;
    };
    FolderId root = repositoryFolder(kFolderRootId);
    auto tops = list(root, 0);
    // Two top folders exist by now, but the one the admin session made has no configuration
    // object. Bridge is missing too, because the listing goes one level down and does not descend
    // into Projects.
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_STREQ(tops[0].desktop.folder.achRepositoryId, topId.c_str());
    EXPECT_EQ(tops[0].desktop.folder.lLibType, vyxLibTypeBrixomDS);
    EXPECT_EQ(tops[0].desktop.dwAccess & 1u, 1u) << "its sub-folder count is known";
    LONG children = 0;
    // Byte 816 of the entry holds the number of sub-folders, and the lowest bit of dwAccess says
    // whether that number is filled in. Projects holds only Bridge, so the count is 1.
    std::memcpy(&children, reinterpret_cast<BYTE*>(&tops[0]) + 816, sizeof children);
    EXPECT_EQ(children, 1);

    auto subs = list(repositoryFolder(topId), 0);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_STREQ(subs[0].desktop.folder.achRepositoryId, subId.c_str());

    // The id itself names a real folder; only the library type differs. The command must refuse it
    // as an invalid argument, just as it refuses an empty id with the right library type.
    FolderId foreign = repositoryFolder(topId);
    foreign.lLibType = vyxLibTypeHoldfastMgr;
    list(foreign, 0, E_INVALIDARG);
    list(repositoryFolder(""), 0, E_INVALIDARG);

    // The folder's access list read and replaced through the command's VARIANT.
    Record security(vyxDmObjTypeFolderCmd);
    auto& s = rec<FolderCmd>(security);
    const FolderId subFolder = repositoryFolder(subId);
    std::memcpy(s.folderId, &subFolder, sizeof subFolder);
    // Operation 10 replaces a folder's access list and 9 reads it. The same command record serves
    // for both, so only the operation changes between the calls while the folder id stays.
    s.lOperation = 10;
    plat::Variant none;
    EXPECT_EQ(vyxobjp_FolderCmd(security.obj(), &none, context.get()), E_FAIL) << "no access list";
    utlVyxList entries{};
    AccessEntry clerk{};
    vyxutil_utlSafeStrcpy(clerk.achName, sizeof clerk.achName, kClerk);
    // One word holds both the kind of the entry and its access level: the kind is set as a flag
    // and the level 4 is shifted up to its own bits.
    clerk.dwAccess = kAccessEntryKindUser | (4u << kAccessEntryLevelShift);
    ASSERT_EQ(vyxdmobj_SecurityListAddObject(&entries, &clerk), S_OK);
    plat::Variant wanted;
    ASSERT_EQ(vyxdmobj_SecurityListWriteToVariant(&wanted, &entries), S_OK);
    // The list has been written into the VARIANT, which is what the command takes, so it is freed
    // here. The same variable is then free to receive the list read back below.
    vyxdmobj_SecurityListFree(&entries);
    ASSERT_EQ(vyxobjp_FolderCmd(security.obj(), &wanted, context.get()), S_OK) << lastError();
    s.lOperation = 9;
    plat::Variant got;
    ASSERT_EQ(vyxobjp_FolderCmd(security.obj(), &got, context.get()), S_OK);
    ASSERT_EQ(vyxdmobj_SecurityListCreateFromVariant(&entries, &got), S_OK);
    ASSERT_EQ(entries.dwNumInList, 1u);
    EXPECT_STREQ(static_cast<AccessEntry*>(entries.pArray.get())[0].achName, kClerk);
    vyxdmobj_SecurityListFree(&entries);
    // The folder is listed again because each entry carries a copy of the access list; the listing
    // made before the change cannot show it.
    subs = list(repositoryFolder(topId), 0);
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].dwAccessCount, 1u) << "listed with its access entries";
    EXPECT_STREQ(subs[0].aAccess[0].achName, kClerk);
    // Operation 3 stands for one the command does not carry out here. It must answer E_FAIL, even
    // with a filled VARIANT at hand.
    s.lOperation = 3;
    EXPECT_EQ(vyxobjp_FolderCmd(security.obj(), &got, context.get()), E_FAIL);

    // Deleting the folder object must also take the folder out of its parent's listing, which is
    // empty afterwards as Bridge was the only entry.
    ASSERT_EQ(run(3, sub.obj()), S_OK);
    EXPECT_TRUE(list(repositoryFolder(topId), 0).empty());
}

// Reading normally fails for a link that was never written. The link whose path is just the root
// folder is the exception: the read itself stores it, so callers need no separate step to set it
// up.
TEST_F(FoldersP, TheRootFolderLinkIsMadeOnFirstUse)
{
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);
    Record root(vyxDmObjTypeFolderLink);
    auto& r = rec<FolderLink>(root);
    r.lNodeCount = 1;
    vyxutil_utlSafeStrcpy(r.aNodes[0].achLocalId, sizeof r.aNodes[0].achLocalId, kFolderRootId);
    // This check has to come before the read. Together with the one after it, it shows that the
    // read made the object and did not merely find one.
    EXPECT_EQ(storedProperty(root.obj(), "brxCustObjString1"), "<missing>");
    ASSERT_EQ(run(2, root.obj()), S_OK);
    EXPECT_EQ(storedProperty(root.obj(), "brxCustObjString1"), kFolderRootId);
    EXPECT_EQ(rec<FolderLink>(root).lNodeCount, 1);
    EXPECT_STREQ(rec<FolderLink>(root).aNodes[0].achLocalId, kFolderRootId);

    // Any other link must have been written.
    Record link(vyxDmObjTypeFolderLink);
    auto& l = rec<FolderLink>(link);
    l.lNodeCount = 2;
    vyxutil_utlSafeStrcpy(l.aNodes[0].achLocalId, 11, kFolderRootId);
    vyxutil_utlSafeStrcpy(l.aNodes[1].achLocalId, 11, "F0001");
    vyxutil_utlSafeStrcpy(l.achText, sizeof l.achText, "Drawings");
    Record again(vyxDmObjTypeFolderLink);
    // The path, which identifies the link, is copied while the text is emptied. The text
    // "Drawings" in this record later can therefore only come from the store.
    std::memcpy(again.obj(), link.obj(), sizeof(FolderLink));
    rec<FolderLink>(again).achText[0] = 0;
    EXPECT_NE(run(2, again.obj()), S_OK);
    ASSERT_EQ(run(1, link.obj()), S_OK);
    // The same path is written a second time on purpose: an existing object under that key must
    // not make the write fail.
    ASSERT_EQ(run(1, link.obj()), S_OK) << "a rewrite replaces it";
    ASSERT_EQ(run(2, again.obj()), S_OK);
    EXPECT_STREQ(rec<FolderLink>(again).achText, "Drawings");
    ASSERT_EQ(rec<FolderLink>(again).lNodeCount, 2);
    EXPECT_STREQ(rec<FolderLink>(again).aNodes[1].achLocalId, "F0001");
    ASSERT_EQ(run(3, link.obj()), S_OK);
    EXPECT_NE(run(2, again.obj()), S_OK);
}

}  // namespace

namespace {

// Adds to the folder fixture what searches need: a search connection kept in the context. The
// tests write their objects first, then call openConnection, then search.
class RequestSearchesP : public FoldersP {
protected:
    void TearDown() override
    {
        // The connection is closed before the base class takes down what it set up. This also runs
        // for a test that stopped before openConnection, so the close has to accept a connection
        // that was never opened.
        if (context)
            vyxobjp_SearchConnectionClose(&context->searchConnection);
        FoldersP::TearDown();
    }
    void openConnection()
    {
        ASSERT_EQ(vyxobjp_SearchConnectionOpen(&context->searchConnection, vyxLibTypeBrixomDS, name.c_str(),
                                               context->achUserName),
                  S_OK);
    }
    void print(const std::string& name, const std::string& printer, DWORD status, DWORD flag, LONG due)
    {
        Record r(vyxDmObjTypePrintRequest, name);
        auto& p = rec<PrintRequest>(r);
        // The same packing as in the request test: status 12 with the flag set gives 6144 + 8192 =
        // 14336. The status must stay within 0 to 15, since 16 would spill into the flag bit.
        p.dwOptions = (status << 9) | (flag << 13);
        p.lValue2 = due;
        vyxutil_utlSafeStrcpy(p.achName3, sizeof p.achName3, printer.c_str());
        ASSERT_EQ(run(1, r.obj()), S_OK);
    }
    // The key texts and statuses of the print requests a search lists.
    std::vector<std::string> prints(LONG mode, LONG status = 0, LONG dueOn = 0, LONG due = 0)
    {
        Record search(vyxDmObjTypeVyxSearch);
        auto* head = objhf::searchHead(search.obj());
        head->lSearchKind = objhf::kSearchKindConfiguration;
        head->lSearchMode = 2;
        head->lObjType = vyxDmObjTypePrintRequest;
        auto* p = objhf::searchParameters<objhf::RequestSearchParams>(search.obj());
        p->lState = mode;
        p->lStatus = status;
        p->lDueTimeOn = dueOn;
        p->lDueTime = due;
        p->lSortByKey = 1;
        utlVyxList list{};
        EXPECT_EQ(vyxobjp_CfgSearch(search.obj(), &list, context.get()), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            // Entries are 980 bytes apart and are read by offset: the name at 0, the request id at
            // 65 and the status at 152. The same 980 has to be given when the list is freed, so a
            // change of the entry size touches both places.
            const BYTE* e = static_cast<const BYTE*>(list.pArray.get()) + std::size_t{i} * 980;
            LONG st = 0;
            std::memcpy(&st, e + 152, sizeof st);
            EXPECT_NE(std::string(reinterpret_cast<const char*>(e) + 65), "") << "its request id";
            out.push_back(std::string(reinterpret_cast<const char*>(e)) + ":" + std::to_string(st));
        }
        vyxutil_utlVyxListFree(&list, nullptr, 980);
        return out;
    }
};

TEST_F(RequestSearchesP, StandardRequestsAreFoundByModeDueTimeAndOnceByName)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    print("Job1", "Plotter", 4, 1, 100);
    print("Job2", "plotter", 12, 1, 200);
    print("Job3", "Laser", 5, 0, 5000);
    print("Job4", "Laser", 7, 0, 300);
    openConnection();

    using V = std::vector<std::string>;
    // Mode 4: waiting with the flag set, each name once (ignoring case).
    const V once = prints(4);
    ASSERT_EQ(once.size(), 1u);
    // Which of the two spellings survives is left open. Only the first seven characters are
    // compared, which also drops the status, as that depends on the entry kept.
    EXPECT_EQ(once[0].substr(0, 7) == "Plotter" || once[0].substr(0, 7) == "plotter", true);
    // Mode 0: waiting without the flag; a status of 12 is above 4 as a number.
    EXPECT_EQ(prints(0), (V{"Laser:5", "Laser:7"}));
    // Mode 1 asks for one exact status. Only Job2 has 12, and it is found although its flag is
    // set.
    EXPECT_EQ(prints(1, 12), (V{"plotter:12"}));
    // Mode 3 returns all four requests, so neither the flag nor a repeated name leaves one out.
    EXPECT_EQ(prints(3).size(), 4u);
    // Due by 400: the one due at 5000 waits.
    EXPECT_EQ(prints(0, 0, 1, 400), (V{"Laser:7"}));
}

TEST_F(RequestSearchesP, FolderLinksAreFoundByTheirFolder)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // The path runs from the root down, and its last node is the folder the link stands for. The
    // search results below show that last node.
    const auto write = [&](std::vector<std::string> path, const std::string& text) {
        Record link(vyxDmObjTypeFolderLink);
        auto& l = rec<FolderLink>(link);
        l.lNodeCount = static_cast<LONG>(path.size());
        for (std::size_t i = 0; i < path.size(); ++i)
            vyxutil_utlSafeStrcpy(l.aNodes[i].achLocalId, 11, path[i].c_str());
        vyxutil_utlSafeStrcpy(l.achText, sizeof l.achText, text.c_str());
        ASSERT_EQ(run(1, link.obj()), S_OK);
    };
    write({kFolderRootId, "F1"}, "One");
    write({kFolderRootId, "F2"}, "Two");
    write({kFolderRootId, "F1", "F3"}, "Three");
    openConnection();
    const auto find = [&](LONG mode, std::vector<std::string> path, LONG time = 0) {
        Record search(vyxDmObjTypeVyxSearch);
        auto* head = objhf::searchHead(search.obj());
        head->lSearchKind = objhf::kSearchKindFolders;
        // The low bits hold the search mode and bit 5 is set beside them, so mode 2 is sent as 34.
        head->lSearchMode = mode | (1 << 5);
        auto* p = objhf::searchParameters<objhf::FolderSearchParams>(search.obj());
        p->lPathLength = static_cast<LONG>(path.size());
        for (std::size_t i = 0; i < path.size(); ++i)
            vyxutil_utlSafeStrcpy(p->aPath[i].achLocalId, 11, path[i].c_str());
        p->lTime = time;
        utlVyxList list{};
        EXPECT_EQ(vyxobjp_CfgSearch(search.obj(), &list, context.get()), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            out.push_back(static_cast<FolderId*>(list.pArray.get())[i].achLocalId);
        vyxdmobj_FolderIdListFree(&list);
        return out;
    };
    using V = std::vector<std::string>;
    // The search names F3 alone although the link was written with the path root, F1, F3: a link
    // is found by the folder at its end, not by its full path.
    EXPECT_EQ(find(0, {"F3"}), V{"F3"});
    EXPECT_EQ(find(2, {}, 1), (V{"F1", "F2", "F3"})) << "added since";
    // A time one minute ahead leaves nothing to find, while time 1 above brings back all three
    // links. The margin keeps the writes of this test from falling on or after the limit.
    EXPECT_TRUE(find(2, {}, static_cast<LONG>(std::time(nullptr)) + 60).empty());
}

}  // namespace

namespace {

// Checks the reader of stored query text with a statement written by hand, so its result does not
// depend on the builder that the next test pairs it with.
TEST_F(FoldersP, StoredSearchesLoadTheirFolderCriteriaAndContents)
{
    const auto store = [&](const std::string& query) { return storeSearch(query); };
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const auto load = [&](const std::string& id, Record& search) { return loadStoredSearch(id, search); };

    Record search(vyxDmObjTypeVyxSearch);
    ASSERT_EQ(load(store("SELECT brxName FROM Document WHERE ((brxName like 'O''Brien''s, a=b%') or "
                         "brxVerFileName = plan.txt)) and brxDocCurVerNum >= 2 CONTENTS HAS "
                         "(PHRASE='turbine, blade',ORDERING=INORDER,DISTANCE=0 ) ORDER BY brxName"),
                   search),
              S_OK);
    auto* v = search.as<::VyxSearch>();
    // The load sets the type and sub-type of the record as well as its lists; the record was
    // handed in with nothing but the id of the stored search.
    EXPECT_EQ(v->lSearchType, 7);
    EXPECT_EQ(v->lSubType, 4);
    EXPECT_EQ(v->dwCriteriaFlags, 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(search.obj()) + objp::kSearchFolderIdBrixom, "F00042");
    ASSERT_EQ(v->criteria.dwNumInList, 3u);
    const auto* c = static_cast<const VyxCriteria*>(v->criteria.pArray.get());
    // The pair around the first criterion alone is its own, not counted.
    EXPECT_EQ(c[0].lOpenParens, 1);
    EXPECT_STREQ(c[0].achPropertyName, "brxName");
    EXPECT_STREQ(c[0].achSearchOp, "like");
    EXPECT_STREQ(c[0].achValue, "O'Brien's, a=b%") << "quotes doubled only as data";
    EXPECT_EQ(c[0].lCloseParens, 0);
    // The word that joins two criteria is kept on the earlier one, so "or" stands on the first and
    // "and" on the second.
    EXPECT_STREQ(c[0].achLogical1, "or");
    EXPECT_STREQ(c[1].achValue, "plan.txt");
    EXPECT_EQ(c[1].lCloseParens, 2);
    EXPECT_STREQ(c[1].achLogical1, "and");
    // The two-character operator must come back whole and not as ">" with "=" left at the front of
    // the value.
    EXPECT_STREQ(c[2].achSearchOp, ">=");
    EXPECT_STREQ(c[2].achValue, "2");
    ASSERT_EQ(v->contents.dwNumInList, 1u);
    const auto* phrase = static_cast<const VyxCriteria*>(v->contents.pArray.get());
    // The comma sits inside the quotes and so belongs to the phrase, although commas also separate
    // the phrase from ORDERING and DISTANCE. ORDERING=INORDER comes back as order 0, and the
    // parentheses around the group are not counted as the criterion's own.
    EXPECT_STREQ(phrase->achValue, "turbine, blade");
    EXPECT_EQ(phrase->lOrder, 0);
    EXPECT_EQ(phrase->lOpenParens, 0);
    EXPECT_EQ(phrase->lCloseParens, 0);
    vyxdmobj_VyxQueryCriteriaListFree(&v->criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&v->contents);

    // Without " where ": no criteria, the folder all the same.
    Record plain(vyxDmObjTypeVyxSearch);
    ASSERT_EQ(load(store("SELECT brxName FROM Document"), plain), S_OK);
    EXPECT_EQ(plain.as<::VyxSearch>()->criteria.dwNumInList, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(plain.obj()) + objp::kSearchFolderIdBrixom, "F00042");
    Record none(vyxDmObjTypeVyxSearch);
    EXPECT_NE(load("999999", none), S_OK);
}

// Builds a statement, stores it, loads it and builds it again, once for each operator. Builder and
// reader must agree on quoting, parentheses and joining words even when the values contain the
// very words and signs that structure the statement.
TEST_F(FoldersP, StoredSearchesReadBackWhatTheSearchBuilderWrites)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // Values that hold the words the reader cuts the text at, quotes, blanks,
    // parentheses and the builder's own punctuation.
    const char* const values[] = {"a order by b", "x WHERE y", "count", "the count of", "p contents has q",
                                  "O'Brien's ' ORDER BY '", "(a) = 'b' ;", "not like", "and or", ""};
    const char* const operators[] = {"=", "<>", "<", ">", "<=", ">=", "like", "not like"};
    const char* const names[] = {"brxName", "brxVerFileName", "brxDocCurVerNum"};
    const struct {
        const char *first, *second;
    } links[] = {{"and", ""}, {"or", ""}, {"and", "not"}, {"or", "not"}};
    const auto criterion = [](const std::string& name, const std::string& op, const std::string& value,
                              LONG open, LONG close, const char* link1, const char* link2) {
        VyxCriteria c{};
        vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, name.c_str());
        vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op.c_str());
        vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, value.c_str());
        c.lOpenParens = open;
        c.lCloseParens = close;
        vyxutil_utlSafeStrcpy(c.achLogical1, sizeof c.achLogical1, link1);
        vyxutil_utlSafeStrcpy(c.achLogical2, sizeof c.achLogical2, link2);
        return c;
    };
    for (const char* op : operators) {
        objp::SearchQuery written;
        written.fields = {"brxId", "brxName"};
        // The search for "like" also matches "not like", so both operators get the leading
        // wildcard; the empty value then becomes "%".
        const bool like = std::string(op).find("like") != std::string::npos;
        const std::size_t count = std::size(values);
        for (std::size_t i = 0; i < count; ++i) {
            // like values carry their own wildcard, which the builder then keeps as it is
            const std::string value = like ? std::string("%") + values[i] : values[i];
            const bool last = i + 1 == count;
            // With ten values, two parentheses open at 0, 3, 6 and 9 and two close at 2, 5, 8 and
            // 9, so eight stand on each side. The last criterion opens and closes its own group,
            // which tests pairs around a single criterion. Names and joining words rotate by
            // index, and the last criterion gets no joining word because nothing follows it.
            written.criteria.push_back(criterion(names[i % std::size(names)], op, value, i % 3 == 0 ? 2 : 0,
                                                 i % 3 == 2 || last ? 2 : 0, last ? "" : links[i % 4].first,
                                                 last ? "" : links[i % 4].second));
        }
        for (const char* phrase : {"turbine order by blade", "where, now = then", "it's DISTANCE=3"}) {
            VyxCriteria c = criterion("", "", phrase, 0, 0, "or", "");
            // The first letter of the phrase selects its settings: the one starting with t has
            // order 0 and distance 0, the one with w order 1, and the one with i distance 3. The
            // last phrase also spells out DISTANCE=3 in its text, which must stay text.
            c.lOrder = phrase[0] == 'w' ? 1 : 0;
            c.lDistance = phrase[0] == 'i' ? 3 : 0;
            written.contents.push_back(c);
        }
        // Each phrase was added with "or"; the last one has no successor, so its joining word is
        // taken away again after the loop.
        vyxutil_utlSafeStrcpy(written.contents.back().achLogical1, 65, "");
        written.sort = {{"brxName", true}, {"brxId", false}};
        std::string text;
        ASSERT_EQ(objp::buildSearchStatement(&text, written, context.get()), S_OK) << op;

        Record search(vyxDmObjTypeVyxSearch);
        ASSERT_EQ(loadStoredSearch(storeSearch(text), search), S_OK) << text;
        auto* loaded = search.as<::VyxSearch>();
        objp::SearchQuery read;
        // The load is checked for criteria and contents only. Fields and sort order are taken over
        // from the written query, because the rebuilt statement could not equal the first one
        // without them.
        read.fields = written.fields;
        read.sort = written.sort;
        // The elements are copied into the vectors, so comparing and rebuilding work on the
        // copies, and the loaded lists can be freed at the end of each round.
        read.criteria.assign(static_cast<const VyxCriteria*>(loaded->criteria.pArray.get()),
                             static_cast<const VyxCriteria*>(loaded->criteria.pArray.get()) + loaded->criteria.dwNumInList);
        read.contents.assign(static_cast<const VyxCriteria*>(loaded->contents.pArray.get()),
                             static_cast<const VyxCriteria*>(loaded->contents.pArray.get()) + loaded->contents.dwNumInList);
        ASSERT_EQ(read.criteria.size(), written.criteria.size()) << text;
        for (std::size_t i = 0; i < read.criteria.size(); ++i) {
            const VyxCriteria &w = written.criteria[i], &r = read.criteria[i];
            EXPECT_STREQ(r.achPropertyName, w.achPropertyName) << text;
            EXPECT_STREQ(r.achSearchOp, w.achSearchOp) << text;
            EXPECT_STREQ(r.achValue, w.achValue) << text;
            EXPECT_EQ(r.lOpenParens, w.lOpenParens) << i << " " << text;
            EXPECT_EQ(r.lCloseParens, w.lCloseParens) << i << " " << text;
            EXPECT_STREQ(r.achLogical1, w.achLogical1) << i << " " << text;
            EXPECT_STREQ(r.achLogical2, w.achLogical2) << i << " " << text;
        }
        ASSERT_EQ(read.contents.size(), written.contents.size()) << text;
        for (std::size_t i = 0; i < read.contents.size(); ++i) {
            EXPECT_STREQ(read.contents[i].achValue, written.contents[i].achValue) << text;
            EXPECT_EQ(read.contents[i].lOrder, written.contents[i].lOrder) << text;
            EXPECT_EQ(read.contents[i].lDistance, written.contents[i].lDistance) << text;
            EXPECT_STREQ(read.contents[i].achLogical1, written.contents[i].achLogical1) << text;
        }
        std::string again;
        ASSERT_EQ(objp::buildSearchStatement(&again, read, context.get()), S_OK);
        // Comparing the whole statement catches what the field checks above do not look at, such
        // as a difference in the property name or operator of a phrase.
        EXPECT_EQ(again, text);
        vyxdmobj_VyxQueryCriteriaListFree(&loaded->criteria);
        vyxdmobj_VyxQueryCriteriaListFree(&loaded->contents);
    }
}

}  // namespace

namespace {

// Writes links between documents and lets the search build the tree below document 11. The links
// include a loop, a second version and a removed link, so each rule for leaving out a link has one
// case.
TEST_F(RequestSearchesP, CompoundTreesFollowTheirLinksDownEachDocumentOnce)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const auto id = [](const std::string& item, const std::string& version = "1") {
        DocId d{};
        d.lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(d.id.brixom.achItemId, 10, item.c_str());
        vyxutil_utlSafeStrcpy(d.id.brixom.achVersionId, 10, version.c_str());
        return d;
    };
    const auto link = [&](const DocId& parent, const DocId& child, LONG sequence) {
        Record r(vyxDmObjTypeCpDocLink);
        auto* l = r.as<CpDoc>();
        l->parent = parent;
        l->child = child;
        l->lCommandId = 4;
        l->lSequence = sequence;
        vyxutil_utlSafeStrcpy(l->achRelationType, sizeof l->achRelationType, "Reference");
        ASSERT_EQ(run(1, r.obj()), S_OK);
    };
    // 11 holds 12 and 13; 12 holds 14 and, in a loop, 11 again; 13 is also
    // linked in a second version; a removed link (negative sequence) to 15.
    link(id("11"), id("12"), 1);
    link(id("11"), id("13"), 2);
    link(id("11"), id("13", "2"), 3);
    link(id("11"), id("15"), -1);
    link(id("12"), id("14"), 1);
    link(id("12"), id("11"), 2);
    openConnection();

    Record search(vyxDmObjTypeVyxSearch);
    auto* filter = reinterpret_cast<CpDocFilter*>(reinterpret_cast<BYTE*>(search.obj()) + 7748);
    filter->dwFlags = 1u << 4;   // every relation
    Record tree(vyxDmObjTypeCpDocLink);
    // The search starts from the parent set in this record and hangs what it finds below it, as a
    // list of children that hold lists of their own.
    tree.as<CpDoc>()->parent = id("11");
    ASSERT_EQ(vyxobjp_CpDocListSearch(search.obj(), tree.obj(), context.get()), S_OK);
    const auto items = [](CpDoc* node) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < node->children.dwNumInList; ++i) {
            const CpDoc* c = static_cast<CpDoc*>(node->children.pArray.get()) + i;
            out.push_back(std::string(c->child.id.brixom.achItemId) + ":" + c->child.id.brixom.achVersionId);
        }
        // Sorting makes the comparison independent of the order in which the links are listed; the
        // order itself is covered by the next test.
        std::sort(out.begin(), out.end());
        return out;
    };
    CpDoc* root = tree.as<CpDoc>();
    using V = std::vector<std::string>;
    EXPECT_EQ(items(root), (V{"12:1", "13:2"})) << "the later version kept, the removed link left out";
    // The position of 12 is not assumed. The check above established that there are two children
    // and one of them is 12, so if the first is not, the next is.
    CpDoc* twelve = static_cast<CpDoc*>(root->children.pArray.get());
    if (std::string(twelve->child.id.brixom.achItemId) != "12")
        ++twelve;
    EXPECT_EQ(items(twelve), (V{"14:1"})) << "the loop back to 11 is left out";
    // The node was itself the starting point for the level below, so its own ids are checked last:
    // its parent must still be 11.
    EXPECT_STREQ(twelve->parent.id.brixom.achItemId, "11") << "the ids are put back after the level below";
}

// The shared assembly: each case's tree, entries and order.
TEST_F(RequestSearchesP, EverySwitchListsTheSameTreeInTheSameOrder)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const auto id = [](const std::string& item, int version) {
        DocId d{};
        d.lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(d.id.brixom.achItemId, 10, item.c_str());
        vyxutil_utlSafeStrcpy(d.id.brixom.achVersionId, 10, version == 2 ? "2" : "1");
        return d;
    };
    for (const qantest::CpDocCaseLink& c : qantest::cpDocCaseLinks()) {
        Record r(vyxDmObjTypeCpDocLink);
        auto* l = r.as<CpDoc>();
        l->parent = id(c.from, 1);
        l->child = id(c.to, c.toVersion);
        // A link with relationFrom 1 gets command 5 and is stored beside a link with command 4
        // between the same two documents. With one fixed command the later write would replace the
        // earlier one.
        l->lCommandId = 4 + c.relationFrom;   // the key is parent, child and command
        l->lSequence = c.sequence;
        l->lRelationFromFlag = c.relationFrom;
        vyxutil_utlSafeStrcpy(l->achRelationType, sizeof l->achRelationType, "Reference");
        ASSERT_EQ(run(1, r.obj()), S_OK);
    }
    openConnection();

    // Each entry reads parent>child@version, with the next level nested inside its parentheses. A
    // minus at the end marks a removed link, as in screw@1-. The keys must match the texts of the
    // shared cases exactly, because at() throws for a case without an entry here.
    const std::map<std::string, std::string> trees = {
        {"children, every level", "(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))(asm>part@2)"},
        {"children, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@2)"},
        {"children, every version", "(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))(asm>part@1)"},
        {"children, removed too", "(asm>sub1@1)(asm>sub2@1(sub2>r))(asm>part@2)(asm>screw@1-)"},
        {"children, repeats, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@2)(asm>screw@1-)"},
        {"children, every version and repeats, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@1)(asm>part@2)"},
        {"parents of the screw, every level", "(sub1>screw@1(asm>sub1@1))(sub2>screw@1)(part>screw@1)"},
        {"parents of the screw, first level", "(sub1>screw@1)(sub2>screw@1)(part>screw@1)"},
        {"parents of the part, every level", "(asm>part@1)(sub1>part@1(screw>sub1@1))(sub2>part@1)"},
        {"parents of the part, every version", "(asm>part@1)(sub1>part@1(screw>sub1@1))(sub2>part@1)"},
        {"parents of the part, repeats round the loop once",
         "(asm>part@1)(sub1>part@1(asm>sub1@1)(screw>sub1@1(sub1>screw@1)(sub2>screw@1(asm>sub2@1))(part>screw@1)))"
         "(sub2>part@1(asm>sub2@1))"},
        {"parents of the screw, repeats, first level", "(asm>screw@1-)(sub1>screw@1)(sub2>screw@1)(part>screw@1)"},
    };
    for (const qantest::CpDocSearchCase& c : qantest::cpDocSearchCases()) {
        SCOPED_TRACE(c.what);
        Record search(vyxDmObjTypeVyxSearch);
        // The filter settings start at byte 7748 of the search record. Direction, repeat, versions
        // and removed are copied in by their offsets 0, 8, 12 and 16, while depth and relation
        // flags are set through the structure laid over the same bytes.
        BYTE* settings = reinterpret_cast<BYTE*>(search.obj()) + 7748;
        for (const auto& [offset, value] : {std::pair{0, c.direction}, {8, c.repeat}, {12, c.versions}, {16, c.removed}})
            std::memcpy(settings + offset, &value, sizeof value);
        auto* filter = reinterpret_cast<CpDocFilter*>(settings);
        filter->dwDepthMode = c.depthMode;
        filter->dwFlags = 1u << 4;   // every relation
        // The starting document goes on the side the search leaves from: with direction 0 it is
        // the parent and its children are listed; otherwise it is the child and its parents are
        // listed.
        Record tree(vyxDmObjTypeCpDocLink);
        (c.direction == 0 ? tree.as<CpDoc>()->parent : tree.as<CpDoc>()->child) = id(c.document, 1);
        ASSERT_EQ(vyxobjp_CpDocListSearch(search.obj(), tree.obj(), context.get()), S_OK);
        EXPECT_EQ(qantest::cpDocCaseTree(
                      tree.as<CpDoc>(), [](const DocId& d) { return std::string(d.id.brixom.achItemId); },
                      [](const DocId& d) { return std::string(d.id.brixom.achVersionId) == "2"; }),
                  trees.at(c.what));
    }
}

}  // namespace

namespace {

TEST_F(RequestSearchesP, PublishSettingsAreFoundByTheirSelectionBits)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // Both settings have the same source and differ only in dwFlags500, 5 against 6, so the search
    // below can tell them apart by that value alone.
    for (const auto& [name, status] : {std::pair<std::string, DWORD>{"Weekly", 5}, {"Daily", 6}}) {
        Record publish(vyxDmObjTypePublishCfg, name);
        publish.as<PublishCfg>()->dwSource = 2;
        publish.as<PublishCfg>()->dwFlags500 = status;
        const LONG mask = 0x3F;
        std::memcpy(reinterpret_cast<char*>(publish.obj()) + 2540, &mask, sizeof mask);
        ASSERT_EQ(run(1, publish.obj()), S_OK);
    }
    openConnection();
    Record search(vyxDmObjTypeVyxSearch);
    auto* head = objhf::searchHead(search.obj());
    head->lSearchKind = objhf::kSearchKindConfiguration;
    head->lSearchMode = 9;
    head->lObjType = vyxDmObjTypePublishCfg;
    auto* p = objhf::searchParameters<objhf::PublishCfgSearchParams>(search.obj());
    // 0x15 sets bits 0, 2 and 4, each of which switches on one selection. The search clears the
    // bits it has used, so a bit left over afterwards would be a condition that was not applied.
    p->dwMask = 0x15;
    // The low byte holds the source 2 and the next byte the value 5, together 1282. Weekly matches
    // both; Daily has the same source but 6, and so drops out.
    p->dwPacked = 2 | (5u << 8);
    p->lTime = static_cast<LONG>(std::time(nullptr)) + 100;
    utlVyxList list{};
    ASSERT_EQ(vyxobjp_CfgSearch(search.obj(), &list, context.get()), S_OK);
    EXPECT_EQ(p->dwMask, 0u) << "every selection bit used";
    ASSERT_EQ(list.dwNumInList, 1u);
    const auto* entry = static_cast<const DmObjHeader*>(list.pArray.get());
    EXPECT_STREQ(entry->achName, "Weekly");
    EXPECT_EQ(entry->objType, vyxDmObjTypePublishCfg);
    // The entries of this list are 80 bytes each and are read as object headers, unlike the
    // 980-byte entries of a request search. The size given to the free call has to fit the kind of
    // list.
    vyxutil_utlVyxListFree(&list, nullptr, 80);
}

}  // namespace
