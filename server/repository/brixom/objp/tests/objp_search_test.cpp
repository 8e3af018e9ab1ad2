// server/repository/brixom/objp/tests/objp_search_test.cpp — configuration
// searches over the custom objects of a real repository: objects by key,
// each once though stored in chunks, and configuration links by child.

#include "server/repository/brixom/objp/tests/objptest.h"
#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/variants/objvariant.h"
#include "platform/module.h"

using namespace brxtest;
using namespace objptest;

namespace {

// Adds to the object layer fixture a search connection that lives in the context. Each test logs
// in first, then opens the connection, then searches; the fixture closes it again.
class SearchesP : public ObjectLayerP {
protected:
    // Needs a login before it, because the connection is opened for context->achUserName, which
    // the login fills in. A failed ASSERT leaves only this helper, so the calling test still runs
    // on.
    void openConnection()
    {
        ASSERT_EQ(vyxobjp_SearchConnectionOpen(&context->searchConnection, vyxLibTypeBrixomDS, name.c_str(),
                                               context->achUserName),
                  S_OK);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the check of context.
    // The connection is closed before the base class tears down, while the context holding it is
    // still there.
    void TearDown() override
    {
        if (context)
            vyxobjp_SearchConnectionClose(&context->searchConnection);
        ObjectLayerP::TearDown();
    }
};

TEST_F(SearchesP, ConfigurationObjectsAreFoundOnceByKey)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    openConnection();
    Record wide(vyxDmObjTypeActionCfg, "Wide action");
    fillAction(wide.as<ActionCfg>(), 56, 'a');   // three chunks
    Record small(vyxDmObjTypeActionCfg, "Small action");
    fillAction(small.as<ActionCfg>(), 2, 'b');
    Record owned(vyxDmObjTypeActionCfg, "Owned action");
    // The owner is stored in small letters, while the search below asks for "CLERK". The third
    // case finds the object only if the comparison ignores case.
    vyxutil_utlSafeStrcpy(owned.obj()->hdr.achName2, 65, "clerk");
    ASSERT_EQ(run(1, wide.obj()), S_OK);
    ASSERT_EQ(run(1, small.obj()), S_OK);
    ASSERT_EQ(run(1, owned.obj()), S_OK);

    // Each row switches on one of the three include flags. The expected names form a set, so the
    // order of the results does not matter.
    struct Case {
        const char* what;
        LONG all, unnamed, matching;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"every object", 1, 0, 0, {"Wide action", "Small action", "Owned action"}},
        {"objects of no owner", 0, 1, 0, {"Wide action", "Small action"}},
        {"the clerk's objects", 0, 0, 1, {"Owned action"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record search(vyxDmObjTypeVyxSearch);
        auto* head = objhf::searchHead(search.obj());
        head->lSearchKind = objhf::kSearchKindConfiguration;
        head->lObjType = vyxDmObjTypeActionCfg;
        head->lResultKind = 1;
        auto* p = objhf::searchParameters<objhf::CfgObjectSearchParams>(search.obj());
        p->lIncludeAll = c.all;
        p->lIncludeUnnamed = c.unnamed;
        p->lIncludeMatching = c.matching;
        p->lSortByName = 1;
        // The owner is given in every row, also in those that do not ask for matching owners. The
        // first two rows thus show that the name alone narrows nothing.
        vyxutil_utlSafeStrcpy(p->achName2, 65, "CLERK");
        utlVyxList found{};
        ASSERT_EQ(vyxobjp_CfgSearch(search.obj(), &found, context.get()), S_OK);
        std::set<std::string> names;
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            names.insert(static_cast<DmObj*>(vyxutil_utlVyxListItem(&found, i, kDmObjLargestSize))->hdr.achName);
        EXPECT_EQ(names, c.names);
        // The set of names would hide duplicates, so the count is checked as well. If "Wide
        // action" came back once for each of its three chunks, the set would still hold three
        // names, but the list five entries.
        EXPECT_EQ(found.dwNumInList, c.names.size()) << "each object once, whatever its chunks";
        if (c.all) {
            // The full records found read back whole.
            ObjectCmd request{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeBrixomDS, 80, nullptr);
            ASSERT_EQ(vyxobjp_ObjectListRead(&request, &found, context.get()), S_OK);
        }
        vyxdmobj_ObjectListFree(&found);
    }

    // Any object type and parameters are left out here. The answer to this kind is S_OK with an
    // empty list, so a caller has to look at the count and not only at the result.
    Record nothing(vyxDmObjTypeVyxSearch);
    objhf::searchHead(nothing.obj())->lSearchKind = 10;
    utlVyxList none{};
    EXPECT_EQ(vyxobjp_CfgSearch(nothing.obj(), &none, context.get()), S_OK);
    EXPECT_EQ(none.dwNumInList, 0u);
}

TEST_F(SearchesP, ConfigurationLinksAreFoundByTheirChild)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    openConnection();
    // Fills a link of two nodes: node 0 is the parent class and node 1 the child action. The
    // search parameters further down use the same node positions.
    const auto link = [](Record& r, const char* parent, const char* child) {
        auto* l = r.as<CfgLink>();
        l->lNodeCount = 2;
        l->aNodes[0].objType = vyxDmObjTypeClassCfg;
        vyxutil_utlSafeStrcpy(l->aNodes[0].achName, 65, parent);
        l->aNodes[1].objType = vyxDmObjTypeActionCfg;
        vyxutil_utlSafeStrcpy(l->aNodes[1].achName, 65, child);
    };
    Record a(vyxDmObjTypeCfgLink), b(vyxDmObjTypeCfgLink), c(vyxDmObjTypeCfgLink);
    link(a, "Drawings", "Plot");
    link(b, "Sheets", "Plot");
    // Shares its parent with the first link but has another child. A search that matched on the
    // parent, or on nothing, would return it too and break the count of two.
    link(c, "Drawings", "Print");
    for (Record* r : {&a, &b, &c})
        ASSERT_EQ(run(1, r->obj()), S_OK);

    Record search(vyxDmObjTypeVyxSearch);
    auto* head = objhf::searchHead(search.obj());
    head->lSearchKind = objhf::kSearchKindConfiguration;
    head->lSearchMode = 1;
    head->lObjType = vyxDmObjTypeCfgLink;
    auto* p = objhf::searchParameters<objhf::CfgLinkSearchParams>(search.obj());
    // Only node 1 is filled in. Node 0 stays empty and so leaves the parent open, which is how
    // both "Drawings" and "Sheets" can match.
    p->lNodeCount = 2;
    p->aNodes[1].objType = vyxDmObjTypeActionCfg;
    vyxutil_utlSafeStrcpy(p->aNodes[1].achName, 65, "Plot");
    p->lMode = 1;
    p->lSortFlag = 1;
    utlVyxList found{};
    ASSERT_EQ(vyxobjp_CfgSearch(search.obj(), &found, context.get()), S_OK);
    ASSERT_EQ(found.dwNumInList, 2u) << "the two parents of Plot";
    std::set<std::string> parents;
    // These results are read as PartialObject records, not as the full objects of the test above.
    // The size given to vyxutil_utlVyxListItem and the function that frees the list have to fit
    // that type.
    for (DWORD i = 0; i < found.dwNumInList; ++i)
        parents.insert(reinterpret_cast<const char*>(
            static_cast<PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)))->summary));
    EXPECT_EQ(parents.size(), 2u);
    // The summary is searched for the parent's name and not compared with it, so it may hold other
    // text besides.
    for (const std::string& parent : parents)
        EXPECT_TRUE(parent.find("Drawings") != std::string::npos || parent.find("Sheets") != std::string::npos)
            << parent;
    vyxdmobj_PartialObjectListFree(&found);
}

}  // namespace

namespace {

// Documents filed in a folder and unfiled again, listed by folder and by
// document; access entries of the folder kept as its permissions.
TEST_F(SearchesP, FolderMembersAreFilingsAndAccessEntriesPermissions)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(brx::kTypeFolder, text(""), missing(), &made), S_OK);
    plat::ComRef<brx::IBrxFolder> folder;
    folder.p = as<brx::IBrxFolder>(made, brx::IID_IBrxFolder);
    BSTR folderName = bstr("Projects");
    ASSERT_EQ(folder->put_Name(folderName), S_OK);
    plat::SysFreeString(folderName);
    ASSERT_EQ(folder->Save(missing()), S_OK) << lastError();
    // The id arrives as a variant and is turned into text, because the folder record further down
    // takes it as a string.
    plat::Variant idValue;
    ASSERT_EQ(folder->get_Id(&idValue), S_OK);
    plat::Variant idText;
    ASSERT_EQ(plat::VariantChangeType(&idText, &idValue, 0, plat::VT_BSTR), S_OK);
    const std::string folderId = plat::bstrToUtf8(idText.bstrVal);
    plat::ComRef<brx::IBrxDocument> doc;
    doc.p = newDocument(admin.get(), "Filed", "x");
    plat::ComRef<brx::IBrxProperties> props;
    ASSERT_EQ(doc->get_Properties(&props.p), S_OK);
    const std::string itemId = propertyText(props.p, "brxId");
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    openConnection();

    Record member(vyxDmObjTypeFolderMember);
    auto* m = member.as<FolderMember>();
    m->member.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(m->member.id.brixom.achItemId, 10, itemId.c_str());
    m->folder.dwFlags = kFolderIdRepository;
    m->folder.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(m->folder.achRepositoryId, 65, folderId.c_str());
    // Command 2 reads, 1 writes and 3 deletes. Reading before the first write shows that the later
    // success comes from the filing and not from something already there.
    EXPECT_NE(run(2, member.obj()), S_OK) << "not filed yet";
    ASSERT_EQ(run(1, member.obj()), S_OK);
    ASSERT_EQ(run(1, member.obj()), S_OK) << "filing twice is no error";
    EXPECT_EQ(run(2, member.obj()), S_OK);

    // Lists filings from either side. In mode 0 the record carries the folder's id, in mode 1 the
    // document's, both at the same offset 1844. Each entry becomes "folder/item" text.
    const auto members = [&](LONG mode) {
        Record search(vyxDmObjTypeVyxSearch);
        objhf::searchHead(search.obj())->lSearchMode = mode;
        BYTE* object = reinterpret_cast<BYTE*>(search.obj()) + 1844;
        if (mode == 0)
            std::memcpy(object, &m->folder, sizeof m->folder);
        else
            std::memcpy(object, &m->member, sizeof m->member);
        utlVyxList list{};
        EXPECT_EQ(vyxobjp_FolderMemberListGet(&list, search.obj(), context.get()), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            const auto* e = static_cast<FolderMemberEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(FolderMemberEntry)));
            out.push_back(std::string(e->achLocalFolderId) + "/" + e->achItemId);
        }
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(FolderMemberEntry));
        std::memset(object, 0, sizeof(FolderId));
        return out;
    };
    const std::vector<std::string> one = {folderId + "/" + itemId};
    // Comparing with a list of exactly one entry also proves that the second filing above added no
    // second one.
    EXPECT_EQ(members(0), one) << "by folder";
    EXPECT_EQ(members(1), one) << "by document";
    ASSERT_EQ(run(3, member.obj()), S_OK);
    EXPECT_TRUE(members(1).empty()) << "unfiled";

    Record access(vyxDmObjTypeFolderAccess);
    auto* a = access.as<FolderAccess>();
    std::memcpy(&a->folder, &m->folder, sizeof a->folder);
    // The grantee is an object header inside the access record, 988 bytes from its start. Its type
    // and name together say who gets the access.
    auto* grantee = reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(access.obj()) + 988);
    grantee->objType = vyxDmObjTypeUserCfg;
    vyxutil_utlSafeStrcpy(grantee->achName, 65, kClerk);
    a->lValue = 2;
    ASSERT_EQ(run(1, access.obj()), S_OK);
    a->lValue = 3;
    ASSERT_EQ(run(1, access.obj()), S_OK) << "a second write changes the level";
    Record search(vyxDmObjTypeVyxSearch);
    // The folder id goes to offset 1840 here, not to 1844 as in the member search above. The two
    // list functions expect it in different places.
    std::memcpy(reinterpret_cast<BYTE*>(search.obj()) + 1840, &m->folder, sizeof m->folder);
    utlVyxList entries{};
    ASSERT_EQ(vyxobjp_FolderAccessListGet(&entries, search.obj(), context.get()), S_OK);
    bool found = false;
    // Looks for the clerk's entry instead of counting, so other grantees of the folder do not
    // disturb the test. An old entry with level 2 beside the new one would fail the check inside
    // the loop.
    for (DWORD i = 0; i < entries.dwNumInList; ++i) {
        const auto* e = static_cast<objp::ObjpAccessEntry*>(vyxutil_utlVyxListItem(&entries, i, sizeof(objp::ObjpAccessEntry)));
        if (std::string(e->grantee.achName) == kClerk) {
            found = true;
            EXPECT_EQ(e->lLevel, 3);
        }
    }
    EXPECT_TRUE(found);
    vyxutil_utlVyxListFree(&entries, nullptr, sizeof(objp::ObjpAccessEntry));
    std::memset(reinterpret_cast<BYTE*>(search.obj()) + 1840, 0, sizeof(FolderId));
    ASSERT_EQ(run(3, access.obj()), S_OK);
    ASSERT_EQ(run(3, access.obj()), S_OK) << "deleting an entry that is not there is no error";
    EXPECT_NE(run(2, access.obj()), S_OK);
}

}  // namespace

// The search internals are exported too, under their plain names.
TEST(SearchInternalsP, AreExportedByTheirPlainNames)
{
    // The module is loaded at run time and its functions are looked up by name, so a lost export
    // shows up as a failed check with its name. No repository is needed.
    const plat::ModuleHandle module = plat::loadModule("QanObjP");
    ASSERT_TRUE(module) << plat::moduleErrorText();
    for (const char* name : {"vyxsearchp_SearchConnectionOpen", "vyxsearchp_SearchConnectionClose",
                             "vyxsearchp_CfgSearchExec", "vyxsearchp_CfgSearchInitQuery",
                             "vyxsearchp_CpDocListSearchExec", "vyxsearchp_LoadStoredSearch",
                             "vyxsearchp_SQLQueryReadValue"})
        EXPECT_NE(plat::moduleSymbol(module, name), nullptr) << name;

    const auto readValue = QAN_MODULE_FUNCTION(module, vyxsearchp_SQLQueryReadValue);
    ASSERT_NE(readValue, nullptr);
    // Reading begins at offset from and ends at offset after. In the first row the quote opens at
    // 10, the doubled quote becomes one, the bracket inside the quotes belongs to the value, and
    // the text's closing quote is at 22. The two brackets at 23 and 24 are counted, which leaves
    // the position at 25.
    struct Case {
        const char* text;
        DWORD from;
        const char* value;
        LONG closing;
        DWORD after;
    } cases[] = {
        {"brxName = 'it''s a ( b')) and", 10, "it's a ( b", 2, 25},
        {"x like Pump%)) or", 7, "Pump%", 2, 14},
        {"x =", 3, "", 0, 3},
    };
    for (const Case& c : cases) {
        VyxCriteria criterion{};
        // The position is both input and output, so a copy is passed and the row keeps its
        // starting offset for reference.
        DWORD position = c.from;
        EXPECT_EQ(readValue(&criterion, c.text, &position), S_OK) << c.text;
        EXPECT_STREQ(criterion.achValue, c.value) << c.text;
        EXPECT_EQ(criterion.lCloseParens, c.closing) << c.text;
        EXPECT_EQ(position, c.after) << c.text;
    }
    VyxCriteria criterion{};
    // Offset 99 lies past the five characters of "short" and is refused. The last row above starts
    // exactly at the end, 3 of 3, and is accepted with an empty value.
    DWORD beyond = 99;
    EXPECT_EQ(readValue(&criterion, "short", &beyond), E_INVALIDARG);
    EXPECT_EQ(readValue(&criterion, nullptr, &beyond), E_INVALIDARG);

    const auto close = QAN_MODULE_FUNCTION(module, vyxsearchp_SearchConnectionClose);
    ASSERT_NE(close, nullptr);
    // A null pointer to the connection's slot is an error, while a slot that holds no connection
    // is not.
    EXPECT_EQ(close(nullptr), E_FAIL);
    plat::IDispatch* none = nullptr;
    EXPECT_EQ(close(&none), S_OK) << "nothing held";
    // Comes last, because readValue and close point into the module and must not be called once it
    // is unloaded.
    plat::unloadModule(module);
}
