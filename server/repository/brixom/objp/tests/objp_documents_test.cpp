// server/repository/brixom/objp/tests/objp_documents_test.cpp — document
// commands, document searches and the files of configuration objects against
// a real repository on disk, file contents checked at each step.

#include "server/repository/brixom/objp/tests/objptest.h"
#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/queries/query.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docprofile.h"

#include <filesystem>

using namespace brxtest;
using namespace objptest;

namespace {

// A document command record of library type 2.
class DocCommand {
public:
    explicit DocCommand(LONG code, const std::string& itemId = {}) : bytes_(sizeof(DocCmd))
    {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(bytes_.data()), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd,
                                  nullptr);
        get()->docCmd = code;
        get()->docId.lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(get()->docId.id.brixom.achItemId, sizeof get()->docId.id.brixom.achItemId,
                              itemId.c_str());
    }
    DocCmd* get() { return reinterpret_cast<DocCmd*>(bytes_.data()); }
    DocCmd* operator->() { return get(); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    VyxErrorBlock* error() { return reinterpret_cast<VyxErrorBlock*>(get()->errorDesc); }
    std::string itemId() { return get()->docId.id.brixom.achItemId; }
    std::string versionId() { return get()->docId.id.brixom.achVersionId; }
    void folder(const std::filesystem::path& f)
    {
        vyxutil_utlSafeStrcpy(get()->achWorkingFolder, sizeof get()->achWorkingFolder, f.string().c_str());
    }

private:
    std::vector<BYTE> bytes_;
};

class DocumentsP : public ObjectLayerP {
protected:
    using ObjectLayerP::run;
    HRESULT run(DocCommand& command, VARIANT* out = nullptr)
    {
        return vyxobjp_DocCmd(command.obj(), out, context.get());
    }

    // Adds a document titled title with content through the add command.
    std::string add(const std::string& title, const std::string& content)
    {
        const auto file = qantest::freshFolder() / (title + ".txt");
        writeFile(file, content);
        Record profile(vyxDmObjTypeDocProfile);
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, "brxName");
        attr.lValueSize = 257;
        attr.dwFlags = kProfileAttrApply;
        EXPECT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, title.c_str()), S_OK);
        EXPECT_EQ(vyxdmobj_ProfileAttrListAddAttr(objp::profileList(profile.obj(), 0), &attr), S_OK);
        DocCommand command(vyxDmDocCmdAdd);
        vyxutil_utlSafeStrcpy(command->achFullFileSpec, sizeof command->achFullFileSpec, file.string().c_str());
        command->pProfile = plat::Slot<DmObj>::adopt(profile.obj());
        EXPECT_EQ(run(command), S_OK) << command.error()->achText;
        command->pProfile.release();
        vyxdmobj_DocProfileFree(profile.obj());
        return command.itemId();
    }

    // The document's content copied out by the copy command.
    std::string copyOut(const std::string& itemId, const std::string& version = {})
    {
        DocCommand copy(vyxDmDocCmdCopy, itemId);
        vyxutil_utlSafeStrcpy(copy->docId.id.brixom.achVersionId, 10, version.c_str());
        copy.folder(qantest::freshFolder());
        EXPECT_EQ(run(copy), S_OK) << copy.error()->achText;
        return readFile(copy->achFullFileSpec);
    }
};

TEST_F(DocumentsP, ADocumentLivesThroughAddCheckOutCheckInAndDelete)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const std::string id = add("Drawing 1", "first content");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(copyOut(id), "first content");

    DocCommand info(vyxDmDocCmdGetInfo, id);
    EXPECT_EQ(run(info), S_OK);
    EXPECT_EQ(info->args.lCmdFlags & 1, 0) << "the document exists";
    EXPECT_EQ(info.versionId(), "1");
    EXPECT_FALSE(info->docId.dwRowFlags & kDocIdSettingCheckedOut);

    const auto work = qantest::freshFolder();
    DocCommand out(vyxDmDocCmdCheckout, id);
    out.folder(work);
    ASSERT_EQ(run(out), S_OK) << out.error()->achText;
    EXPECT_EQ(readFile(out->achFullFileSpec), "first content");
    EXPECT_EQ(std::filesystem::path(out->achFullFileSpec).parent_path(), work);
    ASSERT_EQ(run(info), S_OK);
    EXPECT_TRUE(info->docId.dwRowFlags & kDocIdSettingCheckedOut);

    writeFile(out->achFullFileSpec, "second content");
    DocCommand in(vyxDmDocCmdCheckin, id);
    in.folder(work.string() + "\\");   // one trailing backslash goes
    vyxutil_utlSafeStrcpy(in->achFileName, sizeof in->achFileName, out->achFileName);
    in->lUseIndex = 1;
    ASSERT_EQ(run(in), S_OK) << in.error()->achText;
    EXPECT_EQ(in.versionId(), "2");
    EXPECT_EQ(copyOut(id), "second content");
    EXPECT_EQ(copyOut(id, "1"), "first content");

    DocCommand history(vyxDmDocCmdVersionHistory, id);
    history->args.lCmdFlags = 10;
    plat::Variant listed;
    ASSERT_EQ(run(history, &listed), S_OK);
    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&ids, &listed), S_OK);
    ASSERT_EQ(ids.dwNumInList, 2u);
    std::set<std::string> versions;
    for (DWORD i = 0; i < ids.dwNumInList; ++i) {
        const DocId& v = vyxutil_utlVyxListItems<DocId>(ids)[i];
        EXPECT_EQ(std::string(v.id.brixom.achItemId), id);
        versions.insert(v.id.brixom.achVersionId);
    }
    EXPECT_EQ(versions, (std::set<std::string>{"1", "2"}));
    vyxdmobj_DocIdListFree(&ids);

    DocCommand del(vyxDmDocCmdDelete, id);
    ASSERT_EQ(run(del), S_OK);
    ASSERT_EQ(run(info), S_OK) << "information never fails";
    EXPECT_EQ(info->args.lCmdFlags & 1, 1) << "the document is gone";
}

// The no-content bits of an id and a profile say whether the document has
// a file, as every layer of the suite reads them; the repository's
// "protected" property (set for the documents their author may change) is
// not one of them.
TEST_F(DocumentsP, TheNoContentBitsTellADocumentWithoutAFile)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    DocCommand bare(vyxDmDocCmdAdd);
    ASSERT_EQ(run(bare), S_OK) << bare.error()->achText;
    const struct {
        std::string id;
        bool noContent;
    } cases[] = {{add("With file", "content"), false}, {bare.itemId(), true}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.id.empty());
        DocCommand info(vyxDmDocCmdGetInfo, c.id);
        ASSERT_EQ(run(info), S_OK);
        EXPECT_EQ((info->docId.dwRowFlags & kDocIdSettingNoContent) != 0, c.noContent) << c.id;
        Record profile(vyxDmObjTypeDocProfile);
        DocCommand get(vyxDmDocCmdGetProfile, c.id);
        get->pProfile = plat::Slot<DmObj>::adopt(profile.obj());
        EXPECT_EQ(run(get), S_OK) << get.error()->achText;
        get->pProfile.release();
        EXPECT_EQ((objp::profileFlags(profile.obj()) & kDocProfileNoContent) != 0, c.noContent) << c.id;
        vyxdmobj_DocProfileFree(profile.obj());
    }
}

TEST_F(DocumentsP, CommandsOutsideTheTableAndRefusedDeletesFail)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const std::string id = add("Kept", "kept content");
    for (LONG code : {0, 21}) {
        DocCommand bad(code, id);
        EXPECT_EQ(run(bad), E_FAIL);
        EXPECT_EQ(bad.error()->hrCode, E_FAIL) << "stored as the command's result";
    }
    DocCommand rendition(vyxDmDocCmdDocRendition, id);
    rendition->rendition.lRenditionType = 19;
    EXPECT_EQ(run(rendition), E_FAIL);

    // The clerk may read but not delete it: the refusal is the command's failure.
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);
    DocCommand del(vyxDmDocCmdDelete, id);
    EXPECT_EQ(run(del), E_ACCESSDENIED);
    EXPECT_EQ(del.error()->hrCode, E_ACCESSDENIED);
    EXPECT_NE(std::string(del.error()->achText), "") << "with the repository's text";
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    EXPECT_EQ(copyOut(id), "kept content");
}

TEST_F(DocumentsP, SeveralValuesSplitAndJoinWithQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {"\"x, y\", z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\", plain", {"say \"hi\"", "plain"}},
        {" , ,one,,", {"one"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(objp::splitValueText(c.text), c.values) << c.text;

    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(brx::kTypePropertyDescription, text("Tags"), missing(), &made), S_OK);
    plat::ComRef<brx::IBrxPropertyDescription> d;
    d.p = as<brx::IBrxPropertyDescription>(made, brx::IID_IBrxPropertyDescription);
    ASSERT_EQ(d->put_Size(64), S_OK);
    ASSERT_EQ(d->SetState(14, VARIANT_TRUE), S_OK);
    ASSERT_EQ(d->Save(), S_OK) << lastError();
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const std::string id = add("Tagged", "t");
    plat::ComRef<brx::IBrxDocument> doc;
    ASSERT_EQ(objp::vyxdocumentp_DocumentObjectGet(&doc.p, id.c_str(), "", context.get()), S_OK);
    ASSERT_EQ(objp::documentPropertySetText(doc.p, "Tags", "red, \"a, b\", say \"\"x\"\""), S_OK);
    ASSERT_EQ(doc->Save(missing()), S_OK) << lastError();
    char joined[256] = {};
    ASSERT_EQ(objp::documentPropertyGetText(joined, sizeof joined, doc.p, "Tags", false), S_OK);
    EXPECT_STREQ(joined, "red, \"a, b\", \"say \"\"x\"\"\"") << "a value with a comma or quote is quoted";
}

// Search texts built from a search record: names and operators checked,
// values quoted with their quotes doubled.
TEST_F(DocumentsP, SearchTextsQuoteValuesAndRefuseForeignNamesAndOperators)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    struct Case {
        const char *name, *op, *value;
        const char* expected;   // null: refused
    };
    const Case cases[] = {
        {"brxName", "like", "abc", "SELECT brxId FROM Document WHERE (brxName like '%abc%')  ;"},
        {"brxName", "LIKE", "a%c", "SELECT brxId FROM Document WHERE (brxName like 'a%c')  ;"},
        {"brxName", "=", "O'Brien", "SELECT brxId FROM Document WHERE (brxName = 'O''Brien')  ;"},
        {"brxName", "not like", "it's", "SELECT brxId FROM Document WHERE (brxName not like '%it''s%')  ;"},
        {"brxName) OR (1", "=", "1", nullptr},
        {"brxName", "= 'x') OR ('1'", "1", nullptr},
        {"brxName", "~", "x", nullptr},
    };
    for (const Case& c : cases) {
        objp::SearchQuery query;
        query.fields = {"brxId"};
        VyxCriteria criterion{};
        vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, c.name);
        vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, c.op);
        vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, c.value);
        query.criteria.push_back(criterion);
        std::string statement;
        const HRESULT hr = objp::buildSearchStatement(&statement, query, context.get());
        if (c.expected) {
            EXPECT_EQ(hr, S_OK) << c.name;
            EXPECT_EQ(statement, c.expected);
        } else {
            EXPECT_EQ(hr, E_INVALIDARG) << c.name << " " << c.op;
        }
    }
}

TEST_F(DocumentsP, DocumentSearchesPageByTheirResumeKeyAndFindByContent)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    std::set<std::string> added;
    for (int i = 0; i < 7; ++i)
        added.insert(add("page " + std::to_string(i), i == 3 ? "a turbine blade" : "filler text"));
    add("other", "x");
    ASSERT_EQ(vyxobjp_SearchConnectionOpen(&context->searchConnection, vyxLibTypeBrixomDS, name.c_str(), kAdmin),
              S_OK);

    std::vector<BYTE> bytes(sizeof(VyxSearch));
    DmObj* search = reinterpret_cast<DmObj*>(bytes.data());
    vyxdmobj_ObjectInitialize(search, vyxLibTypeBrixomDS, vyxDmObjTypeVyxSearch, nullptr);
    auto* head = objhf::searchHead(search);
    head->lSearchKind = objhf::kSearchKindDocuments;
    head->dwRequested = 3;
    auto* area = objhf::docSearchArea(search);
    area->lFlags = objhf::kDocSearchCriteria;
    vyxutil_utlSafeStrcpy(area->view.achName1Prop, 65, "brxName");
    VyxCriteria criterion{};
    vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, "brxName");
    vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, "like");
    vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, "page");
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&area->criteria, &criterion), S_OK);

    std::multiset<std::string> seen;
    std::vector<LONG> pages;
    for (int call = 0; call < 5; ++call) {
        DocSearchResults results{};
        ASSERT_EQ(vyxobjp_DocSearch(search, &results, &context->session, context.get()), S_OK);
        pages.push_back(static_cast<LONG>(results.dwNumRows));
        for (DWORD r = 0; r < results.dwNumRows; ++r) {
            const char* id = nullptr;
            vyxdmobj_DocSearchResultsGetDocFieldString(&id, nullptr, r, 0, 0, &results, nullptr);
            seen.insert(id);
            const char* title = nullptr;
            vyxdmobj_DocSearchResultsGetDocFieldString(&title, nullptr, r, 4, 0, &results, nullptr);
            EXPECT_EQ(std::string(title).rfind("page ", 0), 0u);
        }
        vyxdmobj_DocSearchResultsFree(&results);
        if (!head->lMoreResults)
            break;
        EXPECT_NE(std::string(head->achResumeKey), "");
    }
    EXPECT_EQ(pages, (std::vector<LONG>{3, 3, 1}));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), added);
    EXPECT_EQ(seen.size(), added.size()) << "every row exactly once";

    // With a maximum ("Maximum Rows"), the pages resume by key up to it and
    // the search then ends: no row twice, none past the maximum.
    head->dwProcessed = 0;
    head->lRunningTotal = 0;
    head->dwMaxResults = 5;
    std::memset(head->achResumeKey, 0, sizeof head->achResumeKey);
    std::multiset<std::string> capped;
    pages.clear();
    for (int call = 0; call < 5; ++call) {
        DocSearchResults results{};
        ASSERT_EQ(vyxobjp_DocSearch(search, &results, &context->session, context.get()), S_OK);
        pages.push_back(static_cast<LONG>(results.dwNumRows));
        for (DWORD r = 0; r < results.dwNumRows; ++r) {
            const char* id = nullptr;
            vyxdmobj_DocSearchResultsGetDocFieldString(&id, nullptr, r, 0, 0, &results, nullptr);
            capped.insert(id);
        }
        vyxdmobj_DocSearchResultsFree(&results);
        if (!head->lMoreResults)
            break;
    }
    EXPECT_EQ(pages, (std::vector<LONG>{3, 2}));
    EXPECT_EQ(std::set<std::string>(capped.begin(), capped.end()).size(), 5u) << "five rows, each once";
    EXPECT_STREQ(head->achResumeKey, "") << "nothing to resume past the maximum";
    head->dwMaxResults = 0;

    // By content: the word index finds the one document.
    vyxdmobj_VyxQueryCriteriaListFree(&area->criteria);
    head->dwProcessed = 0;
    head->lRunningTotal = 0;
    head->dwRequested = 0;
    std::memset(head->achResumeKey, 0, sizeof head->achResumeKey);
    VyxCriteria phrase{};
    vyxutil_utlSafeStrcpy(phrase.achValue, sizeof phrase.achValue, "turbine blade");
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&area->contents, &phrase), S_OK);
    DocSearchResults results{};
    ASSERT_EQ(vyxobjp_DocSearch(search, &results, &context->session, context.get()), S_OK);
    ASSERT_EQ(results.dwNumRows, 1u);
    const char* title = nullptr;
    vyxdmobj_DocSearchResultsGetDocFieldString(&title, nullptr, 0, 4, 0, &results, nullptr);
    EXPECT_STREQ(title, "page 3");
    vyxdmobj_DocSearchResultsFree(&results);
    vyxdmobj_VyxQueryCriteriaListFree(&area->contents);
    vyxdmobj_ObjectFree(search);
    EXPECT_EQ(vyxobjp_SearchConnectionClose(&context->searchConnection), S_OK);
    EXPECT_EQ(context->searchConnection, nullptr);
}

TEST_F(DocumentsP, ConnectionStringsAreBuiltFromPlainParts)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    plat::IDispatch* c = nullptr;
    EXPECT_EQ(vyxobjp_SearchConnectionOpen(&c, 3, name.c_str(), kAdmin), E_INVALIDARG);
    EXPECT_EQ(vyxobjp_SearchConnectionOpen(&c, 2, (name + ";LogonID=admin").c_str(), kClerk), E_INVALIDARG);
    EXPECT_EQ(vyxobjp_SearchConnectionOpen(&c, 2, name.c_str(), "clerk;prompt=0"), E_INVALIDARG);
    EXPECT_EQ(c, nullptr);
}

// The files of configuration objects: kept by title key, one per key, found
// and fetched again, and gone with their object.
TEST_F(DocumentsP, ConfigurationFilesAreKeptByTitleKey)
{
    std::string key;
    EXPECT_EQ(objp::vyxobjp_TitleKeyBuild(&key, "D\x06" "00\x05" "Maps", 56), S_OK);
    EXPECT_EQ(key, "VyxObject\x05" "56\x05" "00\x05" "Maps");
    EXPECT_EQ(objp::vyxobjp_TitleKeyBuild(&key, "", 1), S_OK);
    EXPECT_EQ(key, "VyxObject\x05");
    EXPECT_EQ(objp::vyxobjp_TitleKeyBuild(&key, "no number", 1), E_FAIL);

    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const std::string titleKey = "VyxObject\x05" "56\x05" "Kept";
    const auto source = qantest::freshFolder() / "map.xml";
    writeFile(source, "<map/>");
    ASSERT_EQ(objp::vyxobjp_VyxFileAddByTitleKey(source.c_str(), titleKey, false, true, context.get()), S_OK);
    writeFile(source, "<map version='2'/>");
    ASSERT_EQ(objp::vyxobjp_VyxFileAddByTitleKey(source.c_str(), titleKey, false, true, context.get()), S_OK);
    // A second document of the same title: a lookup takes the first and
    // deletes nothing (it may be what another user stored).
    plat::ComRef<brx::IBrxDocument> twin;
    twin.p = newDocument(admin.get(), titleKey, "twin");

    std::string first;
    ASSERT_EQ(objp::vyxobjp_VyxFileGetItemIdByTitleKey(&first, titleKey, true, context.get()), S_OK);
    ASSERT_FALSE(first.empty());
    std::string again;
    ASSERT_EQ(objp::vyxobjp_VyxFileGetItemIdByTitleKey(&again, titleKey, true, context.get()), S_OK);
    EXPECT_EQ(again, first);
    const auto target = qantest::freshFolder();
    std::string path;
    ASSERT_EQ(objp::vyxobjp_VyxFileFindByTitleKey(&path, target.c_str(), titleKey, true, context.get()), S_OK);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), target);
    EXPECT_EQ(readFile(path), "<map version='2'/>") << "the rewrite replaced the first file";

    ASSERT_EQ(objp::vyxobjp_VyxFileDeleteById(first, context.get()), S_OK);
    ASSERT_EQ(objp::vyxobjp_VyxFileFindByTitleKey(&path, target.c_str(), titleKey, true, context.get()), S_OK);
    EXPECT_EQ(readFile(path), "twin") << "the lookups left the twin";
    // A rewrite replaces every document of the key, once its own is stored;
    // a deleted object takes them all.
    writeFile(source, "<map version='3'/>");
    ASSERT_EQ(objp::vyxobjp_VyxFileAddByTitleKey(source.c_str(), titleKey, false, true, context.get()), S_OK);
    plat::ComRef<brx::IBrxDocument> laterTwin;
    laterTwin.p = newDocument(admin.get(), titleKey, "another twin");
    ASSERT_EQ(objp::vyxobjp_VyxFileFindByTitleKey(&path, target.c_str(), titleKey, true, context.get()), S_OK);
    EXPECT_EQ(readFile(path), "<map version='3'/>");
    ASSERT_EQ(objp::vyxobjp_VyxFileDeleteByTitleKey(titleKey, context.get()), S_OK);
    EXPECT_EQ(objp::vyxobjp_VyxFileFindByTitleKey(&path, target.c_str(), titleKey, true, context.get()), E_FAIL);
}

TEST_F(DocumentsP, LifecyclesAreStoredAsTheirFileOnly)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const auto source = qantest::freshFolder() / "life.vxm";
    writeFile(source, "states and routes");
    Record life(vyxDmObjTypeDocLifeCycle, "Release");
    life.obj()->hdr.dwFlags |= kDmObjFlagHasFile;
    vyxutil_utlSafeStrcpy(life.obj()->hdr.achFilePath, sizeof life.obj()->hdr.achFilePath, source.c_str());
    ObjectCmd request{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeBrixomDS, 80, nullptr);
    ASSERT_EQ(objp::vyxobjp_ObjectWrite(&request, life.obj(), context.get()), S_OK);

    Record back(vyxDmObjTypeDocLifeCycle, "Release");
    auto* files = reinterpret_cast<objp::ObjpRequestFiles*>(reinterpret_cast<BYTE*>(&request) + objp::kObjpRequestFiles);
    files->dwFlags = 1;
    const auto target = qantest::freshFolder();
    vyxutil_utlSafeStrcpy(files->achFolder, sizeof files->achFolder, target.c_str());
    ASSERT_EQ(objp::vyxobjp_ObjectRead(&request, back.obj(), context.get()), S_OK);
    EXPECT_TRUE(back.obj()->hdr.dwFlags & kDmObjFlagHasFile);
    EXPECT_EQ(readFile(back.obj()->hdr.achFilePath), "states and routes");

    ASSERT_EQ(objp::vyxobjp_ObjectDelete(&request, back.obj(), context.get()), S_OK);
    Record gone(vyxDmObjTypeDocLifeCycle, "Release");
    EXPECT_EQ(objp::vyxobjp_ObjectRead(&request, gone.obj(), context.get()), E_FAIL);
}

TEST_F(DocumentsP, CompoundLinksKeepTheirRelationAndPublishSettingsTheirParts)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record link(vyxDmObjTypeCpDocLink);
    auto* l = link.as<CpDoc>();
    l->parent.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(l->parent.id.brixom.achItemId, 10, "11");
    vyxutil_utlSafeStrcpy(l->parent.id.brixom.achVersionId, 10, "1");
    l->child.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(l->child.id.brixom.achItemId, 10, "12");
    l->lCommandId = 4;
    l->lSequence = 2;
    vyxutil_utlSafeStrcpy(l->achRelationType, sizeof l->achRelationType, "Reference");
    vyxutil_utlSafeStrcpy(l->achLinkProperty, sizeof l->achLinkProperty, "Sheet=2");
    ASSERT_EQ(run(1, link.obj()), S_OK);

    Record back(vyxDmObjTypeCpDocLink);
    std::memcpy(&back.as<CpDoc>()->parent, &l->parent, sizeof(DocId) * 2);
    back.as<CpDoc>()->lCommandId = 4;   // the key is parent, child and command
    ASSERT_EQ(run(2, back.obj()), S_OK);
    const auto* b = back.as<CpDoc>();
    EXPECT_EQ(b->lCommandId, 4);
    EXPECT_EQ(b->lSequence, 2);
    EXPECT_STREQ(b->achRelationType, "Reference");
    EXPECT_STREQ(b->achLinkProperty, "Sheet=2");
    EXPECT_STREQ(b->child.id.brixom.achItemId, "12");
    ASSERT_EQ(run(3, back.obj()), S_OK);
    Record gone(vyxDmObjTypeCpDocLink);
    std::memcpy(&gone.as<CpDoc>()->parent, &l->parent, sizeof(DocId) * 2);
    gone.as<CpDoc>()->lCommandId = 4;
    EXPECT_NE(run(2, gone.obj()), S_OK);

    // Publish settings: without the short text the coded text goes in
    // chunks and comes back whole; a rewrite kept whole leaves no trace of it.
    const auto mask = [](DmObj* obj, LONG m) { std::memcpy(reinterpret_cast<char*>(obj) + 2540, &m, sizeof m); };
    Record publish(vyxDmObjTypePublishCfg, "Weekly");
    auto* p = publish.as<PublishCfg>();
    p->dwSource = kPublishSourceKeyed;
    p->lLocal2208 = 1700000011;
    p->lLocal2212 = 77;
    vyxutil_utlSafeStrcpy(p->achLocalText2281, sizeof p->achLocalText2281, "longer text");
    vyxutil_utlSafeStrcpy(p->achDescription, sizeof p->achDescription, std::string(250, 'd').c_str());
    for (int i = 0; i < 3; ++i)
        vyxutil_utlSafeStrcpy(p->aachList360[i], 65, std::string(60, static_cast<char>('a' + i)).c_str());
    for (int i = 0; i < 3; ++i)
        vyxutil_utlSafeStrcpy(p->aachList361[i], 65, std::string(60, static_cast<char>('k' + i)).c_str());
    vyxutil_utlSafeStrcpy(p->achText372, sizeof p->achText372, std::string(250, 't').c_str());
    vyxutil_utlSafeStrcpy(p->achText384, sizeof p->achText384, std::string(250, 'u').c_str());
    mask(publish.obj(), 0x3F);
    ASSERT_EQ(run(1, publish.obj()), S_OK);
    const auto readBack = [&](Record& r) {
        mask(r.obj(), 0x3F);
        return run(2, r.obj());
    };
    Record full(vyxDmObjTypePublishCfg, "Weekly");
    ASSERT_EQ(readBack(full), S_OK);
    const auto* f = full.as<PublishCfg>();
    EXPECT_EQ(f->lLocal2208, 1700000011);
    EXPECT_EQ(f->lLocal2212, 77);
    EXPECT_STREQ(f->achLocalText2216, "");
    EXPECT_STREQ(f->achLocalText2281, "longer text");
    EXPECT_STREQ(f->achDescription, p->achDescription);
    EXPECT_STREQ(f->achText384, p->achText384);
    EXPECT_STREQ(f->aachList361[2], p->aachList361[2]);

    std::memset(p->achText384, 0, sizeof p->achText384);
    std::memset(p->achText372, 0, sizeof p->achText372);
    std::memset(p->aachList361, 0, sizeof p->aachList361);
    std::memset(p->achDescription, 0, sizeof p->achDescription);
    vyxutil_utlSafeStrcpy(p->achDescription, sizeof p->achDescription, "now short");
    vyxutil_utlSafeStrcpy(p->achLocalText2216, sizeof p->achLocalText2216, "short");
    ASSERT_EQ(run(1, publish.obj()), S_OK);
    Record shorter(vyxDmObjTypePublishCfg, "Weekly");
    ASSERT_EQ(readBack(shorter), S_OK);
    EXPECT_STREQ(shorter.as<PublishCfg>()->achDescription, "now short");
    EXPECT_STREQ(shorter.as<PublishCfg>()->achLocalText2216, "short");
    EXPECT_STREQ(shorter.as<PublishCfg>()->achText384, "") << "no trace of the longer text";
    EXPECT_STREQ(shorter.as<PublishCfg>()->aachList361[2], "");
}

}  // namespace

namespace {

TEST_F(DocumentsP, ThumbnailsAreKeptOnePerDocument)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    const std::string id = add("Pictured", "the drawing");
    const auto image = qantest::freshFolder() / "thumb.png";
    const auto rendition = [&](LONG op, DocCommand& c) {
        c->rendition.lRenditionType = kDocRenditionThumbnail;
        c->rendition.lRenditionOp = op;
        return run(c);
    };
    writeFile(image, "first image");
    DocCommand add1(vyxDmDocCmdDocRendition, id);
    vyxutil_utlSafeStrcpy(add1->achFullFileSpec, sizeof add1->achFullFileSpec, image.c_str());
    ASSERT_EQ(rendition(kDocRenditionAdd, add1), S_OK);
    writeFile(image, "second image");
    ASSERT_EQ(rendition(kDocRenditionAdd, add1), S_OK);

    DocCommand get(vyxDmDocCmdDocRendition, id);
    get.folder(qantest::freshFolder());
    ASSERT_EQ(rendition(kDocRenditionGetWithFile, get), S_OK);
    EXPECT_EQ(readFile(get->achFullFileSpec), "second image") << "one thumbnail, the last added";
    EXPECT_EQ(get.itemId(), id) << "the command keeps its document";
    EXPECT_NE(std::string(get->rendition.renditionDocId.id.brixom.achItemId), "");

    DocCommand del(vyxDmDocCmdDocRendition, id);
    ASSERT_EQ(rendition(kDocRenditionDelete, del), S_OK);
    DocCommand none(vyxDmDocCmdDocRendition, id);
    ASSERT_EQ(rendition(kDocRenditionGetId, none), S_OK);
    EXPECT_STREQ(none->rendition.renditionDocId.id.brixom.achItemId, "") << "gone";
    EXPECT_EQ(rendition(kDocRenditionDelete, none), S_OK) << "nothing to delete is no failure";
    EXPECT_EQ(copyOut(id), "the drawing");
}

}  // namespace
