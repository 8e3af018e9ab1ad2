// server/repository/holdfast/objhf/tests/docmanage_test.cpp — index, set
// profile, delete, security, password change and version history of
// documents, each read back from the repository.

#include "server/repository/holdfast/objhf/tests/docfixture.h"

#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/docmanage.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/encryption.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace objhftest;

namespace {

// A document command record (kind 78) freed with what it carries.
class DocumentCommand {
public:
    DocumentCommand()
    {
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr), S_OK);
    }
    ~DocumentCommand() { vyxdmobj_DocCmdAllocFree(&obj_); }
    DocCmd* operator->() { return cmd(); }
    DocCmd* cmd() { return reinterpret_cast<DocCmd*>(obj_); }
    VyxErrorBlock& error() { return *objhf::commandErrorBlock(cmd()); }

    utlVyxList* security()
    {
        if (!cmd()->pSecurity.get()) {
            EXPECT_EQ(vyxutil_utlMemAlloc(&cmd()->pSecurity, 1, 1, sizeof(utlVyxList)), S_OK);
        }
        return cmd()->pSecurity.get();
    }
    void addEntry(const std::string& name, const std::string& privilegeSet, DWORD kind)
    {
        AccessEntry e{};
        vyxutil_utlSafeStrcpy(e.achName, kAclEntryNameSize, name.c_str());
        vyxutil_utlSafeStrcpy(e.achName + kAclEntryNameSize, kAclEntryNameSize, privilegeSet.c_str());
        e.dwAccess = kind;
        EXPECT_EQ(vyxdmobj_SecurityListAddObject(security(), &e), S_OK);
    }
    std::vector<std::pair<std::string, DWORD>> entries()
    {
        std::vector<std::pair<std::string, DWORD>> out;
        utlVyxList* list = security();
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(list, sizeof(AccessEntry)); ++i) {
            auto* e = static_cast<AccessEntry*>(vyxutil_utlVyxListItem(list, i, sizeof(AccessEntry)));
            out.emplace_back(std::string(e->achName) + "/" + (e->achName + kAclEntryNameSize), e->dwAccess);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // A type-3 profile with one applied attribute.
    void setProfileValue(const char* name, const char* value)
    {
        ASSERT_EQ(vyxutil_utlMemAlloc(&cmd()->pProfile, 1, 1, sizeof(DocProfile)), S_OK);
        auto* profile = reinterpret_cast<DocProfileHoldfast*>(cmd()->pProfile.get());
        vyxdmobj_ObjectInitialize(cmd()->pProfile.get(), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name);
        attr.lValueSize = 65;
        attr.dwFlags = kProfileAttrApply;
        attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
        ASSERT_EQ(vyxutil_utlMemAlloc(&attr.pchValue, 1, 1, 66), S_OK);
        vyxutil_utlSafeStrcpy(attr.pchValue.get(), 66, value);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&profile->attributes, &attr, sizeof attr), S_OK);
    }

private:
    DmObj* obj_ = nullptr;
};

std::string encrypted(const char* password)
{
    char text[kDocCmdPasswordSize] = {};
    DWORD size = sizeof text;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(text, &size, password, static_cast<DWORD>(std::strlen(password)), nullptr, 0));
    return text;
}

}  // namespace

class DocOps : public Documents {
protected:
    void SetUp() override
    {
        Documents::SetUp();
        doc = addDoc("plan");
    }

    void TearDown() override
    {
        for (auto& c : clerkRecords)
            if (c) {
                vyxobjhf_ConnectionLogout(c.get());
                vyxdmobj_ObjectFree(asDmObj(&c->session));
            }
        Documents::TearDown();
    }

    // The clerk's own pair of connection records, logged in.
    HfConnection* clerk()
    {
        if (!clerkRecords[0]) {
            for (auto& c : clerkRecords) {
                c = std::make_unique<HfConnection>();
                std::memset(static_cast<void*>(c.get()), 0, sizeof *c);
                vyxdmobj_ObjectInitialize(asDmObj(&c->session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
                c->userConnection = clerkRecords[0].get();
                c->adminConnection = clerkRecords[1].get();
            }
            clerkRecords[0]->userConnection = clerkRecords[1]->userConnection = clerkRecords[0].get();
            clerkRecords[0]->adminConnection = clerkRecords[1]->adminConnection = clerkRecords[1].get();
            clerkRecords[1]->lAdminRecord = 1;
            setLogin(clerkRecords[0].get(), kClerk, kClerkPassword);
            EXPECT_EQ(vyxobjhf_ConnectionLogin(clerkRecords[0].get()), S_OK);
        }
        return clerkRecords[0].get();
    }

    hf::ItemPtr stored(const hf::ItemPtr& item)
    {
        auto again = setup.itemFromPid(item->pid().itemId, item->pid().versionId);
        again->retrieve();
        return again;
    }

    std::string aclOf(const hf::ItemPtr& item) { return objhf::itemAclName(stored(item), user.get()); }

    // A document whose base part holds a drawing.
    hf::ItemPtr addPaper()
    {
        hftest::writeFile(scratch / "in.dwg", "drawing content");
        auto paper = setup.createItem(kDocType, hf::kSemanticDocument);
        auto part = setup.createItem("TLXBASE", 0x80);
        part->setMimeType("application/acad");
        part->setOriginalName("C:\\work\\plan.dwg");
        part->setContentFile(scratch / "in.dwg");
        auto parts = std::make_shared<hf::ItemList>();
        parts->add(part);
        paper->setValue(paper->dataId("ATTR", "YRParts"), hf::Value::parts(parts));
        paper->add();
        return paper;
    }

    // Each stored part as "type:original name:MIME type:content".
    std::vector<std::string> partsSeen(const hf::ItemPtr& paper)
    {
        auto item = stored(paper);
        std::vector<std::string> out;
        for (auto& p : item->value(item->dataId("ATTR", "YRParts")).asItems()->items()) {
            p->writeContentToFile(scratch / "out");
            out.push_back(p->itemTypeName() + ":" + p->originalName() + ":" + p->mimeType() + ":" +
                          hftest::readFile(scratch / "out"));
        }
        return out;
    }

    std::filesystem::path scratch = qantest::freshFolder();

    hf::ItemPtr doc;
    std::unique_ptr<HfConnection> clerkRecords[2];
};

// ---- Index and set profile ---------------------------------------------------------------

// Indexing moves the base content into a text-indexed part and deindexing
// back, keeping file name, content and version; doing either twice changes
// nothing; with indexing switched off nothing is looked up.
TEST_F(DocOps, IndexMovesContentBetweenBaseAndTextPart)
{
    auto paper = addPaper();
    auto partsOf = [&] { return partsSeen(paper); };
    auto run = [&](LONG useIndex, LONG index) {
        DocumentCommand c;
        setDocId(&c->docId, paper);
        c->lUseIndex = useIndex;
        c->lIndex = index;
        return vyxdocumenthf_docCmdIndex(c.cmd(), user.get());
    };
    const std::vector<std::string> base{"TLXBASE:C:\\work\\plan.dwg:application/acad:drawing content"};
    const std::vector<std::string> text{"TLXBASETEXT:plan.dwg:application/acad:drawing content"};

    ASSERT_EQ(run(1, 0), S_OK) << "deindexing content that is not indexed";
    EXPECT_EQ(partsOf(), base);
    ASSERT_EQ(run(1, 1), S_OK);
    EXPECT_EQ(partsOf(), text);
    EXPECT_EQ(stored(paper)->attribute("FileName").asText(), "plan.dwg") << "the name found is kept";
    ASSERT_EQ(run(1, 1), S_OK) << "indexed already";
    EXPECT_EQ(partsOf(), text);
    ASSERT_EQ(run(1, 0), S_OK);
    EXPECT_EQ(partsOf(), (std::vector<std::string>{"TLXBASE:plan.dwg:application/acad:drawing content"}));
    auto after = stored(paper);
    EXPECT_EQ(after->pid().versionId, "1");
    EXPECT_FALSE(after->isCheckedOut());

    DocumentCommand off;
    setDocId(&off->docId, paper);
    off->docId.id.holdfast.achItemId[0] = 'Z';   // no such document: never looked up
    EXPECT_EQ(vyxdocumenthf_docCmdIndex(off.cmd(), user.get()), S_OK);
}

// The profile's applied values reach the document without a new version; a
// document checked out before stays so; no profile is refused.
TEST_F(DocOps, SetProfileWritesAppliedValues)
{
    DocumentCommand c;
    setDocId(&c->docId, doc);
    EXPECT_EQ(vyxdocumenthf_docCmdSetProfile(doc->pid().itemId.c_str(), "1", c.cmd(), user.get()), E_INVALIDARG);

    c.setProfileValue("Title", "revised plan");
    ASSERT_EQ(vyxdocumenthf_docCmdSetProfile(doc->pid().itemId.c_str(), "1", c.cmd(), user.get()), S_OK);
    auto item = stored(doc);
    EXPECT_EQ(item->attribute("Title").asText(), "revised plan");
    EXPECT_EQ(item->pid().versionId, "1");
    EXPECT_FALSE(item->isCheckedOut());

    doc->checkOut();
    ASSERT_EQ(vyxdocumenthf_docCmdSetProfile(doc->pid().itemId.c_str(), "1", c.cmd(), user.get()), S_OK);
    EXPECT_TRUE(stored(doc)->isCheckedOut());
}

// ---- Security ----------------------------------------------------------------------------

// User, group and public entries give the document a shared product list,
// the same for every document with the same entries; reading it back gives
// the entries. A named-list entry sets that list; read back it is one entry,
// or its entries when asked to expand.
TEST_F(DocOps, SecurityIsSetAndReadBack)
{
    setup.users().addGroup({"Editors", "Editors", {kClerk}});
    auto second = addDoc("second");
    for (const auto& item : {doc, second}) {
        DocumentCommand c;
        setDocId(&c->docId, item);
        c.addEntry(kClerk, "ClientUserEdit", kAclPatronUser);
        c.addEntry("Editors", "ClientUserEdit", kAclPatronGroup);
        c.addEntry("anyone", "ClientUserRead", kAclPatronPublic);
        ASSERT_EQ(vyxdocumenthf_docCmdSetSecurity(c.cmd(), user.get()), S_OK);
    }
    const std::string shared = aclOf(doc);
    ASSERT_TRUE(setup.authorization().acl(shared));
    EXPECT_EQ(shared, "QAN_" + std::to_string(setup.authorization().acl(shared)->code)) << "named after its code";
    EXPECT_EQ(aclOf(second), shared) << "one list serves both";
    EXPECT_FALSE(stored(doc)->isCheckedOut());

    DocumentCommand get;
    setDocId(&get->docId, doc);
    get.security();
    ASSERT_EQ(vyxdocumenthf_docCmdGetSecurity(get.cmd(), user.get()), S_OK);
    using Entries = std::vector<std::pair<std::string, DWORD>>;
    EXPECT_EQ(get.entries(), (Entries{{"Editors/ClientUserEdit", kAclPatronGroup},
                                      {"TLXPUBLC/ClientUserRead", kAclPatronPublic},
                                      {"clerk/ClientUserEdit", kAclPatronUser}}));

    DocumentCommand named;
    setDocId(&named->docId, doc);
    named.addEntry("PublicReadACL", "", kAclPatronUser | kAclPatronGroup);
    named.addEntry("ignored", "ClientUserEdit", kAclPatronUser);
    ASSERT_EQ(vyxdocumenthf_docCmdSetSecurity(named.cmd(), user.get()), S_OK);
    EXPECT_EQ(aclOf(doc), "PublicReadACL");
    EXPECT_TRUE(setup.authorization().acl(shared)) << "a product list is kept";

    ASSERT_EQ(vyxdocumenthf_docCmdGetSecurity(get.cmd(), user.get()), S_OK);
    EXPECT_EQ(get.entries(), (Entries{{"PublicReadACL/", kAclPatronUser | kAclPatronGroup}}));
    get->args.lCmdFlags = 1;
    ASSERT_EQ(vyxdocumenthf_docCmdGetSecurity(get.cmd(), user.get()), S_OK);
    EXPECT_EQ(get.entries(), (Entries{{"TLXPUBLC/ClientUserRead", kAclPatronPublic}}));
}

// Entries that cannot be applied are reported, and the document keeps its
// list; an empty list is refused.
TEST_F(DocOps, SetSecurityReportsEntriesItCannotApply)
{
    struct Case {
        const char* what;
        const char* name;
        const char* privilegeSet;
        DWORD kind;
    } cases[] = {
        {"unknown privilege set", "clerk", "NoSuchSet", kAclPatronUser},
        {"unknown patron kind", "clerk", "ClientUserEdit", 6},
        {"unknown user", "nobody", "ClientUserEdit", kAclPatronUser},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DocumentCommand c;
        setDocId(&c->docId, doc);
        c.addEntry("anyone", "ClientUserRead", kAclPatronPublic);
        c.addEntry(k.name, k.privilegeSet, k.kind);
        EXPECT_TRUE(FAILED(vyxdocumenthf_docCmdSetSecurity(c.cmd(), user.get())));
        EXPECT_NE(std::string(c.error().achText).find(k.name), std::string::npos) << c.error().achText;
        EXPECT_EQ(aclOf(doc), "");
        EXPECT_FALSE(stored(doc)->isCheckedOut());
    }
    DocumentCommand empty;
    setDocId(&empty->docId, doc);
    empty.security();
    EXPECT_EQ(vyxdocumenthf_docCmdSetSecurity(empty.cmd(), user.get()), E_INVALIDARG);
}

// Getting and deleting test the user's right before anything else: a
// document whose list does not let him read it is not found for him, one he
// may only read is refused; both stay. One that grants it is deleted.
TEST_F(DocOps, RightsAreTestedBeforeGetSecurityAndDelete)
{
    auto auth = setup.authorization();
    auth.addAcl({0, "AdminOnlyACL", "", {{hftest::kAdmin, hf::kPatronUser, "AllPrivs"}}});
    auto hidden = addDoc("hidden");
    auto readable = addDoc("readable");
    for (auto& [item, acl] : {std::pair{hidden, "AdminOnlyACL"}, std::pair{readable, "PublicReadACL"}}) {
        DocumentCommand c;
        setDocId(&c->docId, item);
        c.addEntry(acl, "", kAclPatronUser | kAclPatronGroup);
        ASSERT_EQ(vyxdocumenthf_docCmdSetSecurity(c.cmd(), user.get()), S_OK);
    }
    const HRESULT notAuthorized = static_cast<HRESULT>(0x80040000u | hf::kErrNotAuthorized);

    DocumentCommand get;
    setDocId(&get->docId, hidden);
    get.security();
    EXPECT_EQ(vyxdocumenthf_docCmdGetSecurity(get.cmd(), clerk()), E_FAIL) << "not found for him";
    EXPECT_TRUE(get.entries().empty());
    setDocId(&get->docId, readable);
    EXPECT_EQ(vyxdocumenthf_docCmdGetSecurity(get.cmd(), clerk()), S_OK);

    for (const auto& [item, refusal] : {std::pair{hidden, E_FAIL}, std::pair{readable, notAuthorized}}) {
        DocumentCommand del;
        setDocId(&del->docId, item);
        EXPECT_EQ(vyxdocumenthf_docCmdDelete(del.cmd(), clerk()), refusal) << "public may only read";
        EXPECT_NO_THROW(stored(item));
    }
    DocumentCommand del;
    setDocId(&del->docId, doc);   // no list: the clerk's own privileges decide
    ASSERT_EQ(vyxdocumenthf_docCmdDelete(del.cmd(), clerk()), S_OK);
    hftest::expectError(hf::kErrItemNotFound, [&] { stored(doc); });
}

// A compound-document link is a change of the parent that names the child:
// the user may make it only to a child he may read, on his own connection
// or repeated on the administrator's.
TEST_F(DocOps, LinksReachOnlyDocumentsTheUserMayRead)
{
    setup.authorization().addAcl({0, "AdminOnlyACL", "", {{hftest::kAdmin, hf::kPatronUser, "AllPrivs"}}});
    auto hidden = addDoc("hidden");
    hidden->setProperty(hf::kAclCodeProperty, hf::Value::text("AdminOnlyACL"));
    hidden->update();
    for (const auto& [child, allowed] : {std::pair{hidden, false}, std::pair{addDoc("open"), true}}) {
        CpDoc link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                  nullptr);
        setDocId(&link.parent, doc);
        setDocId(&link.child, child);
        link.lSequence = 1;
        EXPECT_EQ(SUCCEEDED(vyxobjhf_ObjectWrite(&command, reinterpret_cast<DmObj*>(&link), clerk())), allowed)
            << child->attribute("Title").asText();
        link.lSequence = 0;
        EXPECT_EQ(read(reinterpret_cast<DmObj*>(&link)) == S_OK, allowed) << "the link is there only when allowed";
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link));
    }
}

// ---- Delete --------------------------------------------------------------------------------

// A document that is the child of two compound documents loses both links
// and is deleted; one refused for another reason keeps its error.
TEST_F(DocOps, DeleteRemovesLinksOfCompoundDocuments)
{
    for (const char* title : {"assembly one", "assembly two"}) {
        auto parent = addDoc(title);
        CpDoc link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                  nullptr);
        setDocId(&link.parent, parent);
        setDocId(&link.child, doc);
        link.lSequence = 1;
        ASSERT_EQ(write(reinterpret_cast<DmObj*>(&link)), S_OK);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link));
    }
    hftest::expectError(hf::kErrReferenced, [&] { stored(doc)->del(); });

    DocumentCommand del;
    setDocId(&del->docId, doc);
    ASSERT_EQ(vyxdocumenthf_docCmdDelete(del.cmd(), user.get()), S_OK);
    hftest::expectError(hf::kErrItemNotFound, [&] { stored(doc); });
    EXPECT_EQ(del.error().achText[0], '\0') << "no error left behind";

    auto other = addDoc("held");
    hf::Connection clerkSide;
    clerkSide.connect(name, kClerk, kClerkPassword);
    clerkSide.itemFromPid(other->pid().itemId)->checkOut();
    setDocId(&del->docId, other);
    EXPECT_EQ(vyxdocumenthf_docCmdDelete(del.cmd(), user.get()),
              static_cast<HRESULT>(0x80040000u | hf::kErrCheckedOutByOther));
    EXPECT_NO_THROW(stored(other));
}

// ---- Password ------------------------------------------------------------------------------

// The old password is always tested; the new one logs in afterwards.
TEST_F(DocOps, ChangePasswordTestsTheOldPassword)
{
    DocumentCommand c;
    objhf::setText(c->args.achOldPassword, encrypted("wrong-password"));
    objhf::setText(c->args.achNewPassword, encrypted("clerk-new-secret"));
    EXPECT_EQ(vyxdocumenthf_docCmdChangePassword(c.cmd(), clerk()),
              static_cast<HRESULT>(0x80040000u | hf::kErrConnectRefused));
    objhf::setText(c->args.achOldPassword, "not hex");
    EXPECT_EQ(vyxdocumenthf_docCmdChangePassword(c.cmd(), clerk()), E_INVALIDARG);

    objhf::setText(c->args.achOldPassword, encrypted(kClerkPassword));
    ASSERT_EQ(vyxdocumenthf_docCmdChangePassword(c.cmd(), clerk()), S_OK);
    hf::Connection check;
    hftest::expectError(hf::kErrConnectRefused, [&] { check.connect(name, kClerk, kClerkPassword); });
    EXPECT_NO_THROW(check.connect(name, kClerk, "clerk-new-secret"));
}

// ---- Version history -------------------------------------------------------------------------

TEST_F(DocOps, VersionHistoryListsUpToTheCount)
{
    newVersion(doc);
    newVersion(doc);
    for (const auto& [count, expected] : {std::pair{LONG{2}, 2u}, std::pair{LONG{10}, 3u}, std::pair{LONG{0}, 0u}}) {
        SCOPED_TRACE(count);
        DocumentCommand c;
        setDocId(&c->docId, doc);
        c->args.lCmdFlags = count;
        utlVyxList ids{};
        ASSERT_EQ(vyxdocumenthf_docCmdVersionHistory(&ids, c.cmd(), user.get()), S_OK);
        ASSERT_EQ(ids.dwNumInList, expected);
        std::set<std::string> versions;
        for (DWORD i = 0; i < ids.dwNumInList; ++i) {
            auto* id = static_cast<DocId*>(vyxutil_utlVyxListItem(&ids, i, sizeof(DocId)));
            EXPECT_STREQ(id->id.holdfast.achItemId, doc->pid().itemId.c_str());
            versions.insert(id->id.holdfast.achVersion);
        }
        EXPECT_EQ(versions.size(), expected) << "each version once";
        vyxdmobj_DocIdListFree(&ids);
    }
    DocumentCommand missing;
    setDocId(&missing->docId, doc);
    missing->docId.id.holdfast.achItemId[0] = 'Z';
    missing->args.lCmdFlags = 5;
    utlVyxList none{};
    EXPECT_EQ(vyxdocumenthf_docCmdVersionHistory(&none, missing.cmd(), user.get()), E_FAIL);
}

// ---- Through the dispatcher ------------------------------------------------------------------

// The later steps of a document's life through the document command entry
// point: profile, filing into a folder, index, security, version history,
// delete, each read back.
TEST_F(DocOps, LaterStepsOfADocumentsLifeRunThroughTheDispatcher)
{
    auto paper = addPaper();
    auto run = [&](DocumentCommand& c, VARIANT* data = nullptr) {
        setDocId(&c->docId, paper);
        return vyxobjhf_DocCmd(reinterpret_cast<DmObj*>(c.cmd()), data, user.get());
    };

    DocumentCommand profile;
    profile->docCmd = vyxDmDocCmdSetProfile;
    profile.setProfileValue("Title", "ground floor");
    ASSERT_EQ(run(profile), S_OK);
    EXPECT_EQ(stored(paper)->attribute("Title").asText(), "ground floor");

    // Filed into a folder, and found there.
    std::vector<char> folder(kDmObjLargestSize), member(kDmObjLargestSize);
    auto* folderRec = reinterpret_cast<DmObj*>(folder.data());
    vyxdmobj_ObjectInitialize(folderRec, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
    objhf::setText(folderRec->hdr.achName, "Plans");
    ASSERT_EQ(write(folderRec), S_OK);
    auto* memberRec = reinterpret_cast<FolderMember*>(member.data());
    vyxdmobj_ObjectInitialize(asDmObj(memberRec), vyxLibTypeHoldfastMgr, vyxDmObjTypeFolderMember, nullptr);
    objhf::setText(memberRec->folder.achLocalId, "Plans");
    setDocId(&memberRec->member, paper);
    ASSERT_EQ(write(asDmObj(memberRec)), S_OK);
    EXPECT_EQ(read(asDmObj(memberRec)), S_OK);
    vyxdmobj_ObjectFree(asDmObj(memberRec));
    vyxdmobj_ObjectFree(folderRec);

    DocumentCommand index;
    index->docCmd = vyxDmDocCmdIndex;
    index->lUseIndex = 1;
    index->lIndex = 1;
    ASSERT_EQ(run(index), S_OK);
    EXPECT_EQ(partsSeen(paper), std::vector<std::string>{"TLXBASETEXT:plan.dwg:application/acad:drawing content"});

    DocumentCommand secure;
    secure->docCmd = vyxDmDocCmdSetSecurity;
    secure.addEntry("anyone", "ClientUserEdit", kAclPatronPublic);
    ASSERT_EQ(run(secure), S_OK);
    DocumentCommand security;
    security->docCmd = vyxDmDocCmdGetSecurity;
    security.security();
    ASSERT_EQ(run(security), S_OK);
    EXPECT_EQ(security.entries(), (std::vector<std::pair<std::string, DWORD>>{
                                      {"TLXPUBLC/ClientUserEdit", kAclPatronPublic}}));

    newVersion(paper);
    DocumentCommand history;
    history->docCmd = vyxDmDocCmdVersionHistory;
    history->args.lCmdFlags = 5;
    plat::Variant versions;
    ASSERT_EQ(run(history, &versions), S_OK);
    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&ids, &versions), S_OK);
    EXPECT_EQ(ids.dwNumInList, 2u);
    vyxdmobj_DocIdListFree(&ids);

    DocumentCommand del;
    del->docCmd = vyxDmDocCmdDelete;
    ASSERT_EQ(run(del), S_OK);
    hftest::expectError(hf::kErrItemNotFound, [&] { stored(paper); });
}
