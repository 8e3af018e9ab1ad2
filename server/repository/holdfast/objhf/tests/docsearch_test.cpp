// server/repository/holdfast/objhf/tests/docsearch_test.cpp — document
// searches by criteria, of a folder's contents and of a list of ids, against
// a repository on disk.

#include "server/repository/holdfast/objhf/tests/docfixture.h"

#include "server/repository/holdfast/objhf/docsearch.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "platform/tracelog.h"
#include "tests/support/cpdoc_search_cases.h"
#include "tests/support/testing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace objhftest;
using namespace objhf;

namespace {

constexpr const char* kType = "Blueprint";
constexpr const char* kOtherType = "Sheet";

// A document search record with a view of TITLE and FileName.
struct DocSearch {
    // Zeroed bytes for a whole VyxSearch. Options, criteria, sort keys and the unused item type
    // slots are therefore empty until a test sets them.
    std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(VyxSearch));
    DocSearch(LONG type, DWORD requested)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        head()->lSearchKind = kSearchKindDocuments;
        head()->dwRequested = requested;
        // The search type shares lFlags with modifiers such as kDocSearchAllVersions and
        // kDocSearchExcludeExtensions, so those are combined with it by OR and must not overwrite
        // it.
        area()->lFlags = type;
        DocViewDef& v = area()->view;
        objhf::setText(v.achName1Prop, "TITLE");
        v.lFieldCount = 2;
        objhf::setText(v.aachFields[0], "TITLE");
        objhf::setText(v.aachFields[1], "FileName");
        // The display properties begin with the number of columns, copied in as raw bytes. Tests
        // raise it to ask for more columns than the view has fields.
        const DWORD columns = 2;
        std::memcpy(v.displayProps, &columns, sizeof columns);
        v.lFieldTextSize = 128;
        objhf::setText(area()->aachItemTypes[0], kType);
    }
    // The two criteria lists are the parts of the record that grow on the heap, so they are freed
    // here; the bytes go with the vector.
    ~DocSearch()
    {
        vyxutil_utlVyxListFree(&area()->criteria, nullptr, 0);
        vyxutil_utlVyxListFree(&area()->contents, nullptr, 0);
    }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    SearchHead* head() { return searchHead(obj()); }
    DocSearchArea* area() { return docSearchArea(obj()); }
    // The conjunction joins this criterion to the one added after it, so it belongs on the earlier
    // of two and stays empty on the last.
    void criterion(const char* attribute, const char* op, const char* value, const char* conjunction = "")
    {
        VyxCriteria c{};
        objhf::setText(c.achPropertyName, attribute);
        objhf::setText(c.achSearchOp, op);
        objhf::setText(c.achValue, value);
        objhf::setText(c.achLogical1, conjunction);
        vyxdmobj_VyxQueryCriteriaListAdd(&area()->criteria, &c);
    }
};

struct ResultSet {
    // Starts as zeros, so the destructor also has a well-defined record when a search is refused
    // and fills in nothing. Tests use a new ResultSet for each search.
    DocSearchResults r{};
    ~ResultSet() { vyxdmobj_DocSearchResultsFree(&r); }
    std::string field(DWORD row, DWORD column) const
    {
        // Offsets are stored row after row, and each leads to a string in one shared text block.
        // With nine columns, row 1 and column 8 is entry 1 * 9 + 8 = 17.
        return r.pText.get() + r.pOffsets.get()[row * r.dwNumColumns + column];
    }
    // Column 4 (the first name property, TITLE) of every row.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < r.dwNumRows; ++i)
            out.push_back(field(i, 4));
        return out;
    }
};

// Takes its own copy and sorts by character code, for searches that promise no order. Expected
// lists have to be written in that order too: digits, then capitals, then small letters, so "Pump
// X" stands before "a_b".
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

class DocSearches : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        // A failed assert in the base SetUp merely returns from that function. Without this check
        // the definitions below would be made on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        auto defs = setup.definitions();
        defs.addAttribute({"TITLE", "Title", hf::kAttrVarChar, 64});
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        hf::ItemTypeDef type;
        type.name = kType;
        type.classification = 2;
        type.versionControl = 1;
        type.maxVersions = 0;
        type.attributes = {{"TITLE"}, {"FileName"}};
        defs.addItemType(type);
        // The same definition is added again under the other name, so both types have the same
        // attributes and one criterion can be applied to either.
        type.name = kOtherType;
        defs.addItemType(type);
    }

    // A null title leaves the attribute unset, which differs from storing an empty text and is
    // what the IS NULL cases look for.
    hf::ItemPtr addDocument(const char* title, const char* fileName = "a.pdf", const char* type = kType)
    {
        auto item = setup.createItem(type, hf::kSemanticDocument);
        if (title)
            item->setAttribute("TITLE", hf::Value::text(title));
        item->setAttribute("FileName", hf::Value::text(fileName));
        item->add();
        return item;
    }

    HRESULT search(DocSearch& s, ResultSet& results)
    {
        return vyxobjhf_DocSearch(s.obj(), &results.r, user.get());
    }
};

TEST_F(DocSearches, CriteriaFollowTheWildcardEscapeAndNullRules)
{
    // Most titles come in pairs that tell a literal from a wildcard: 50%off and 500ff, a_b and
    // axb, x^%y and x%y. If a doubled character were read as a wildcard, the second of a pair
    // would turn up as well.
    for (const char* title : {"50%off", "500ff", "a_b", "axb", "x^%y", "x%y", "plain pump", "Pump X"})
        addDocument(title);
    // The document without a title, whose .tif name is also what the extension checks at the end
    // depend on.
    addDocument(nullptr, "none.tif");
    addDocument("pump sheet", "s.pdf", kOtherType);

    // The titles are listed in the order sorted() gives. As an example, 50%% becomes a literal
    // percent and no wildcard, so the value is found anywhere in a title and matches 50%off, while
    // 500ff has no percent to match.
    struct Case {
        const char* what;
        const char* op;
        const char* value;
        DWORD options;
        std::vector<std::string> titles;
        const char* secondType = "";
    } cases[] = {
        {"a doubled percent is a literal percent", "like", "50%%", 0, {"50%off"}},
        {"a doubled underscore is a literal underscore", "like", "a__b", 0, {"a_b"}},
        {"the escape candidate itself stays literal", "like", "^%%", 0, {"x^%y"}},
        {"a single underscore matches one character", "like", "a_b", 0, {"a_b", "axb"}},
        {"an asterisk matches any run", "LIKE", "x*y", 0, {"x%y", "x^%y"}},
        {"without wildcards the value is found anywhere", "like", "pump", 0, {"plain pump"}},
        {"case-insensitive", "like", "pump", kDocSearchCaseInsensitive, {"Pump X", "plain pump"}},
        {"two item types", "like", "pump", 0, {"plain pump", "pump sheet"}, kOtherType},
        {"every item type", "like", "pump", kDocSearchAllItemTypes, {"plain pump", "pump sheet"}},
        {"empty with = is IS NULL", "=", "", 0, {""}},
        {"not equal leaves the missing value out", "<>", "axb", 0,
         {"50%off", "500ff", "Pump X", "a_b", "plain pump", "x%y", "x^%y"}},
        {"empty with <> is IS NOT NULL", "<>", "", 0,
         {"50%off", "500ff", "Pump X", "a_b", "axb", "plain pump", "x%y", "x^%y"}},
        {"a quote in a value is a character", "=", "x\"] | /* [@TITLE != \"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A limit of 100 is far above the number of documents, so no case can be cut short and
        // lMoreResults has to be 0.
        DocSearch s(kDocSearchCriteria, 100);
        s.area()->dwOptions = c.options;
        // An empty second name leaves the search with the one type that the constructor set.
        objhf::setText(s.area()->aachItemTypes[1], c.secondType);
        s.criterion("TITLE", c.op, c.value);
        ResultSet r;
        ASSERT_EQ(search(s, r), S_OK);
        EXPECT_EQ(sorted(r.titles()), c.titles);
        EXPECT_EQ(s.head()->lReturned, static_cast<LONG>(c.titles.size()));
        EXPECT_EQ(s.head()->lMoreResults, 0);
    }

    // Operators must come from a known list and attributes must have the form of a name. Anything
    // else ends in E_INVALIDARG with no rows, whereas odd text in a value, as in the table above,
    // is merely compared.
    struct Refused {
        const char* what;
        const char* attribute;
        const char* op;
    } refused[] = {
        {"an operator outside the list", "TITLE", "= \"x\") or (@TITLE"},
        {"an attribute that is no name", "TITLE] | /*[@TITLE", "="},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        DocSearch s(kDocSearchCriteria, 100);
        s.criterion(c.attribute, c.op, "x");
        ResultSet r;
        EXPECT_EQ(search(s, r), E_INVALIDARG);
        EXPECT_EQ(r.r.dwNumRows, 0u);
    }

    // The criterion selects the one untitled document, so the row count shows the extension filter
    // alone: none.tif is not in the list and is dropped.
    DocSearch filtered(kDocSearchCriteria, 100);
    filtered.criterion("TITLE", "=", "");
    objhf::setText(filtered.area()->achExtensions, ".PDF;.doc");
    ResultSet none;
    ASSERT_EQ(search(filtered, none), S_OK);
    EXPECT_EQ(none.r.dwNumRows, 0u) << "the file without a title is a .tif";
    // Turns the same list into one of extensions to leave out. The .tif is not on it, so the
    // document now passes and the count goes from 0 to 1.
    filtered.area()->lFlags |= kDocSearchExcludeExtensions;
    ResultSet kept;
    ASSERT_EQ(search(filtered, kept), S_OK);
    EXPECT_EQ(kept.r.dwNumRows, 1u);
}

// Checks the column layout by position, so a column added in front of these shifts the numbers
// used here.
TEST_F(DocSearches, RowsCarryTheFixedColumnsAndOnlyTheFirstSortKey)
{
    const auto b = addDocument("b", "b.pdf");
    addDocument("c", "a.pdf");
    addDocument("a", "c.pdf");
    DocSearch s(kDocSearchCriteria, 10);
    s.criterion("TITLE", "like", "*");
    DocViewDef& v = s.area()->view;
    // Two sort keys are given, but the order is to follow the first one, TITLE descending, which
    // puts document b in row 1.
    v.lSortCount = 2;
    objhf::setText(v.aSort[0].achName, "TITLE");
    v.aSort[0].lDescending = 1;
    objhf::setText(v.aSort[1].achName, "FileName");
    ResultSet r;
    ASSERT_EQ(search(s, r), S_OK);
    EXPECT_EQ(r.titles(), (std::vector<std::string>{"c", "b", "a"}));
    // Seven fixed columns and the view's two. The view's own columns therefore start at 7.
    ASSERT_EQ(r.r.dwNumColumns, 9u);
    EXPECT_EQ(r.field(1, 0), b->pid().itemId);
    EXPECT_EQ(r.field(1, 1), "1");
    EXPECT_EQ(r.field(1, 6), "b.pdf");
    EXPECT_EQ(r.field(1, 7), "b") << "the view's TITLE column";
    EXPECT_EQ(r.field(1, 8), "b.pdf");
    // Both offsets, entries 17 and 15, are the same number: the file name is stored once in the
    // text block and two columns lead to it. Code that edits one column's text would change the
    // other.
    EXPECT_EQ(r.r.pOffsets.get()[1 * 9 + 8], r.r.pOffsets.get()[1 * 9 + 6]) << "FileName shares column 6";
    EXPECT_EQ(r.field(0, 3), r.field(2, 3)) << "one library name for all rows";

    // A display column beyond the view's fields is empty.
    const DWORD three = 3;
    // The view still has two fields but now asks for three columns, so a row grows to 7 + 3 = 10
    // and column 9 has no field behind it.
    std::memcpy(v.displayProps, &three, sizeof three);
    ResultSet wider;
    ASSERT_EQ(search(s, wider), S_OK);
    ASSERT_EQ(wider.r.dwNumColumns, 10u);
    EXPECT_EQ(wider.field(0, 9), "");
}

TEST_F(DocSearches, ACursorSearchReportsMoreResults)
{
    // With 501 rows requested, 503 documents leave two over: enough to report more results and to
    // be fetched by a second search.
    constexpr int kDocuments = 503;
    std::vector<hf::ItemPtr> documents;
    // Counting from 1000 keeps the numbers at four digits, so text order is the same as number
    // order, from "bulk 1000" to "bulk 1502". The follow-up search by title depends on that.
    for (int i = 0; i < kDocuments; ++i)
        documents.push_back(addDocument(("bulk " + std::to_string(1000 + i)).c_str()));
    DocSearch s(kDocSearchCriteria, 501);
    s.criterion("TITLE", "like", "bulk*");
    // Sorting by title fixes which row is the last one, "bulk 1500" in row 500. The next search
    // continues from it.
    s.area()->view.lSortCount = 1;
    objhf::setText(s.area()->view.aSort[0].achName, "TITLE");
    ResultSet r;
    ASSERT_EQ(search(s, r), S_OK);
    EXPECT_EQ(r.r.dwNumRows, 501u);
    EXPECT_EQ(s.head()->lReturned, 501);
    EXPECT_EQ(s.head()->dwProcessed, 501u);
    EXPECT_EQ(s.head()->lFound, 501) << "the row read to tell that more exist is not counted as found";
    EXPECT_EQ(s.head()->lMoreResults, 1);
    // The resume key is the item id, column 0, of the last row returned.
    EXPECT_EQ(std::string(s.head()->achResumeKey), r.field(500, 0));


    // The rows read so far are not read again: the rest comes without more.
    DocSearch rest(kDocSearchCriteria, 501);
    rest.criterion("TITLE", "like", "bulk*", "and");
    // Joined to the pattern by the "and" above, this leaves the titles after "bulk 1500", which
    // are two: 503 - 501.
    rest.criterion("TITLE", ">", r.field(500, 4).c_str());
    ResultSet last;
    ASSERT_EQ(search(rest, last), S_OK);
    EXPECT_EQ(last.r.dwNumRows, static_cast<DWORD>(kDocuments - 501));
    EXPECT_EQ(rest.head()->lMoreResults, 0);
    EXPECT_EQ(rest.head()->achResumeKey[0], '\0');

    // The members of a folder this large come in batches of at most 500.
    KindRecord<FolderCfg> folder(7);
    objhf::setText(folder->hdr.achName, "Bulk");
    ASSERT_EQ(write(folder.obj()), S_OK);
    auto folderItem = setup.evaluate("/VYXFolder", hf::kQueryLanguage, {}).at(0);
    // Links have to be loaded and the folder checked out before members are added. The check-in
    // after the loop stores all the additions together.
    folderItem->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks | hf::kRetrieveCheckOut);
    for (const auto& document : documents)
        folderItem->folderAdd(document);
    folderItem->update(hf::kUpdateCheckIn);
    // A maximum of 0 means no limit and returns all 503 members; 501 stops one past a full batch
    // of 500, so the limit must hold across batches.
    for (DWORD maximum : {0u, 501u}) {
        SCOPED_TRACE(maximum);
        std::vector<BYTE> bytes(sizeof(VyxSearch));
        DmObj* members = reinterpret_cast<DmObj*>(bytes.data());
        vyxdmobj_ObjectInitialize(members, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        // The search kind tells which parameters the record holds, here the folder member ones,
        // through which the folder's name is set below.
        searchHead(members)->lSearchKind = kSearchKindFolderMembers;
        searchHead(members)->lObjType = vyxDmObjTypeFolderMember;
        searchHead(members)->dwMaxResults = maximum;
        objhf::setText(searchParameters<FolderMemberSearchParams>(members)->achFolderName, "Bulk");
        utlVyxList list{};
        ASSERT_EQ(vyxobjhf_CfgSearch(members, &list, user.get()), S_OK);
        const DWORD expected = maximum ? maximum : kDocuments;
        EXPECT_EQ(list.dwNumInList, expected);
        EXPECT_EQ(searchHead(members)->lReturned, static_cast<LONG>(expected));
        EXPECT_EQ(searchHead(members)->lFound, 0) << "the member search finds no number";
        vyxdmobj_FolderMemberListFree(&list);
    }
}

// One document with two versions is enough, because its title differs between them and so tells
// which versions a search returned.
TEST_F(DocSearches, AFolderSearchHonoursAllVersionsOnEveryPath)
{
    KindRecord<FolderCfg> folder(7);
    objhf::setText(folder->hdr.achName, "Box");
    ASSERT_EQ(write(folder.obj()), S_OK);
    auto document = addDocument("v1");
    document->setAttribute("TITLE", hf::Value::text("v2"));
    document->update(hf::kUpdateNewVersion);
    KindRecord<FolderMember> member(59);
    objhf::setText(member->folder.achLocalId, "Box");
    // The member is named by item id with no version, so the link itself does not settle which
    // version a search has to show.
    member->member.lLibType = vyxLibTypeHoldfastMgr;
    objhf::setText(member->member.id.holdfast.achItemId, document->pid().itemId);
    ASSERT_EQ(write(member.obj()), S_OK);

    // Both request sizes appear with and without all versions, as 10 and 501 rows are read in
    // different ways and the flag has to count in both.
    struct Case {
        DWORD requested;
        bool allVersions;
        std::vector<std::string> titles;
    } cases[] = {
        {10, false, {"v2"}}, {10, true, {"v1", "v2"}}, {501, false, {"v2"}}, {501, true, {"v1", "v2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + (c.allVersions ? " all versions" : " latest"));
        DocSearch s(kDocSearchFolder | (c.allVersions ? kDocSearchAllVersions : 0), c.requested);
        // Leads into the search record itself, so clearing and filling it sets the folder the
        // search will use.
        FolderId* id = docSearchFolder(s.obj());
        std::memset(static_cast<void*>(id), 0, sizeof *id);
        id->lLibType = vyxLibTypeHoldfastMgr;
        objhf::setText(id->achLocalId, "Box");
        ResultSet r;
        ASSERT_EQ(search(s, r), S_OK);
        EXPECT_EQ(sorted(r.titles()), c.titles);
    }

    // A folder id flagged as belonging to the repository is not accepted by this search and gives
    // E_FAIL.
    DocSearch native(kDocSearchFolder, 10);
    docSearchFolder(native.obj())->dwFlags = kFolderIdRepository;
    ResultSet r;
    EXPECT_EQ(search(native, r), E_FAIL);
}

TEST_F(DocSearches, AnIdListGoesOnPastAMissingDocument)
{
    const auto first = addDocument("first");
    const auto gone = addDocument("gone");
    const auto last = addDocument("last");
    last->setAttribute("TITLE", hf::Value::text("last, again"));
    last->update(hf::kUpdateNewVersion);
    // The id is copied before the delete, so the list below can name a document that is no longer
    // there.
    const std::string goneId = gone->pid().itemId;
    gone->del();

    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_DocIdListCreate(&ids, 3), S_OK);
    auto* entries = static_cast<DocId*>(ids.pArray.get());
    const std::string idsOf[] = {first->pid().itemId, goneId, last->pid().itemId};
    for (int i = 0; i < 3; ++i)
        vyxdmobj_DocIdSetIdAndVersion(&entries[i], vyxLibTypeHoldfastMgr, idsOf[i].c_str(), "1");

    // Built for its view alone; the search type and the count of 0 are not passed on to the lookup
    // by ids.
    DocSearch view(kDocSearchCriteria, 0);
    // With 0 the version in each id is passed over and the latest is shown, so the last title is
    // "last, again". With 1 the version "1" given in the list counts and the title is "last".
    // Either way the missing id is skipped, the call succeeds and the list's order is kept.
    for (LONG useVersion : {0, 1}) {
        SCOPED_TRACE(useVersion);
        view.area()->view.lUseVersion = useVersion;
        ResultSet r;
        ASSERT_EQ(vyxsearchhf_GetDocResultsFromDocIdList(&r.r, &ids, &view.area()->view, user.get()), S_OK);
        EXPECT_EQ(r.titles(), (std::vector<std::string>{"first", useVersion ? "last" : "last, again"}));
    }
    vyxdmobj_DocIdListFree(&ids);
}

class CpDocSearches : public Documents {
protected:
    // Stores one parent and child link. The sequence sets its place among the links of the same
    // parent, and the tests rely on it for the order of children.
    void writeLink(const hf::ItemPtr& from, const hf::ItemPtr& to, LONG sequence)
    {
        KindRecord<CpDoc> link(vyxDmObjTypeCpDocLink);
        setDocId(&link->parent, from);
        setDocId(&link->child, to);
        link->lSequence = sequence;
        ASSERT_EQ(write(link.obj()), S_OK);
    }

    // Searches from a node whose parent (direction 0) or child (else) is doc,
    // named by another version id when one is given.
    HRESULT searchFrom(KindRecord<CpDoc>& node, const hf::ItemPtr& doc, LONG direction, DWORD depthMode = 0,
                       const char* versionId = nullptr)
    {
        std::vector<BYTE> bytes(sizeof(VyxSearch));
        DmObj* search = reinterpret_cast<DmObj*>(bytes.data());
        vyxdmobj_ObjectInitialize(search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        searchHead(search)->lSearchKind = 12;
        searchHead(search)->lObjType = vyxDmObjTypeCpDocLink;
        searchHead(search)->dwMaxResults = 2000;
        // The filter lies behind a CpDoc that itself starts 1840 bytes into the search record. The
        // direction is copied into its first bytes, and the depth mode and flags are set through
        // the struct.
        auto* settings = reinterpret_cast<CpDocFilter*>(bytes.data() + 1840 + sizeof(CpDoc));
        std::memcpy(settings, &direction, sizeof direction);
        settings->dwDepthMode = depthMode;
        settings->dwFlags = 1u << 4;   // links of every relation
        // The direction also decides which end of the node names the starting document: its parent
        // when going down, its child when going up.
        DocId* id = direction == 0 ? &node->parent : &node->child;
        setDocId(id, doc);
        if (versionId)
            std::snprintf(id->id.holdfast.achVersion, sizeof id->id.holdfast.achVersion, "%s", versionId);
        // The links found are hung under node, so the caller's record owns the tree and has to
        // outlive any pointers taken into it.
        return vyxobjhf_CpDocListSearch(search, node.obj(), user.get());
    }

    // In a downward search the new document of each entry is its child, in an upward one its
    // parent; the flag picks that end.
    static std::vector<std::string> children(CpDoc* node, bool parents = false)
    {
        std::vector<std::string> ids;
        const DWORD n = vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc));
        for (DWORD i = 0; i < n; ++i) {
            const auto* entry = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
            ids.push_back((parents ? entry->parent : entry->child).id.holdfast.achItemId);
        }
        return ids;
    }
};

TEST_F(CpDocSearches, LinksAreFoundLevelByLevelInEitherDirection)
{
    // The links form a diamond: assembly holds sub and part, and both hold the screw. The screw
    // can thus be reached twice, which is the case the tree checks are about.
    auto assembly = addDoc("assembly"), sub = addDoc("sub"), part = addDoc("part"), screw = addDoc("screw");
    writeLink(assembly, sub, 1);
    writeLink(assembly, part, 2);
    writeLink(sub, screw, 1);
    writeLink(part, screw, 1);
    auto id = [](const hf::ItemPtr& item) { return item->pid().itemId; };

    KindRecord<CpDoc> tree(vyxDmObjTypeCpDocLink);
    ASSERT_EQ(searchFrom(tree, assembly, 0), S_OK);
    // The order follows the sequence numbers 1 and 2. This is an assert because the next lines
    // take entries 0 and 1.
    ASSERT_EQ(children(tree.operator->()), (std::vector<std::string>{id(sub), id(part)}));
    auto* first = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&tree->children, 0, sizeof(CpDoc)));
    auto* second = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&tree->children, 1, sizeof(CpDoc)));
    EXPECT_EQ(children(first), std::vector<std::string>{id(screw)});
    EXPECT_TRUE(children(second).empty()) << "the screw is in the tree already";
    EXPECT_EQ(std::string(first->parent.id.holdfast.achItemId), id(assembly)) << "the parent is put back";

    KindRecord<CpDoc> flat(vyxDmObjTypeCpDocLink);
    // The last argument, depth mode 1, keeps the search to the first level, so sub is listed
    // without its screw.
    ASSERT_EQ(searchFrom(flat, assembly, 0, 1), S_OK);
    EXPECT_EQ(children(flat.operator->()).size(), 2u);
    EXPECT_TRUE(children(static_cast<CpDoc*>(vyxutil_utlVyxListItem(&flat->children, 0, sizeof(CpDoc)))).empty())
        << "the first level only";

    KindRecord<CpDoc> users(vyxDmObjTypeCpDocLink);
    ASSERT_EQ(searchFrom(users, screw, 1, 1), S_OK);
    // Both links to the screw have sequence 1, so neither parent has a claim to come first and the
    // lists are compared sorted.
    EXPECT_EQ(sorted(children(users.operator->(), true)), sorted({id(sub), id(part)}));

    KindRecord<CpDoc> redline(vyxDmObjTypeCpDocLink);
    redline->lRelationFromFlag = 3;
    EXPECT_EQ(searchFrom(redline, screw, 1), E_FAIL) << "parents of a link that is not a plain link";
}

// A document's delete lists the links below it once it is gone, to tidy
// them away: that finds none and is no error in the layer's log, while a
// lookup that fails (a version id that is no number) still is.
TEST_F(CpDocSearches, TheLinksBelowADeletedDocumentAreNoneAndNoErrorInTheLog)
{
    auto assembly = addDoc("assembly"), part = addDoc("part");
    writeLink(assembly, part, 1);
    const std::filesystem::path log = qantest::dataHome() / "logs" / "QanObjHf.log";
    // A log that does not exist yet counts as empty text, so the sizes taken from it work on a
    // fresh data home too.
    const auto logged = [&] { return std::filesystem::exists(log) ? qantest::fileContent(log) : std::string(); };

    KindRecord<CpDoc> badVersion(vyxDmObjTypeCpDocLink);
    // The size before the search marks where its own messages begin; the lookup in the log starts
    // there and passes over older entries.
    std::size_t before = logged().size();
    EXPECT_TRUE(FAILED(searchFrom(badVersion, assembly, 0, 0, "1x")));
    // Below the error trace level no error line is due, so its presence is checked only when such
    // lines are written.
    if (plat::traceLevel() >= plat::kTraceError) {
        EXPECT_NE(logged().find(" L1 ", before), std::string::npos) << "a failed lookup is an error still";
    }

    assembly->del();
    KindRecord<CpDoc> gone(vyxDmObjTypeCpDocLink);
    before = logged().size();
    ASSERT_EQ(searchFrom(gone, assembly, 0), S_OK);
    EXPECT_TRUE(children(gone.operator->()).empty());
    if (plat::traceLevel() >= plat::kTraceError) {
        const std::string text = logged();
        // The start is held within the text, because substr throws when asked to begin past the
        // end, as it would if the log had become shorter.
        EXPECT_EQ(text.find(" L1 ", std::min(before, text.size())), std::string::npos) << text.substr(before);
    }
}

// The entries of a list search and their order under every switch, in both
// directions, on the shared assembly.
TEST_F(CpDocSearches, EverySwitchListsTheSameTreeInTheSameOrder)
{
    std::map<std::string, hf::ItemPtr> items;
    std::map<std::string, std::string> titles;
    // The reverse of items, from item id to title, so that found links can be printed with
    // readable names.
    for (const char* title : {"asm", "sub1", "sub2", "part", "screw"}) {
        items[title] = addDoc(title);
        titles[items[title]->pid().itemId] = title;
    }
    // The version ids are noted on either side of newVersion. Links choose between them, and the
    // second one marks the part as @2 in the printed trees.
    const std::string partFirst = items["part"]->pid().versionId;
    newVersion(items["part"]);
    const std::string partSecond = items["part"]->pid().versionId;

    for (const qantest::CpDocCaseLink& c : qantest::cpDocCaseLinks()) {
        KindRecord<CpDoc> record(vyxDmObjTypeCpDocLink);
        setDocId(&record->parent, items[c.from]);
        // A link's target version is empty for 0, the first version for 1 and the second for any
        // other number.
        setDocId(&record->child, items[c.to], c.toVersion == 0 ? std::string() : c.toVersion == 1 ? partFirst : partSecond);
        record->lSequence = c.sequence;
        record->lRelationFromFlag = c.relationFrom;
        ASSERT_EQ(write(record.obj()), S_OK);
    }

    // Each bracket is one link, written parent>child@version, with the links found below it nested
    // inside. In "(asm>sub1@1(sub1>screw@1))" sub1 sits under asm and the screw under sub1. The
    // keys must match the shared cases' texts exactly, since at() throws for a case with no tree
    // here.
    const std::map<std::string, std::string> trees = {
        {"children, every level", "(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))(asm>part@2)"},
        {"children, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@2)"},
        {"children, every version", "(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))(asm>part@1)"},
        {"children, removed too", "(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))(asm>part@2)"},
        {"children, repeats, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@2)"},
        {"children, every version and repeats, first level", "(asm>sub1@1)(asm>sub2@1)(asm>part@1)(asm>part@2)"},
        {"parents of the screw, every level", "(sub1>screw@1(asm>sub1@1))(sub2>r)(part>screw@1)"},
        {"parents of the screw, first level", "(sub1>screw@1)(sub2>r)(part>screw@1)"},
        {"parents of the part, every level", "(asm>part@1)(sub1>part@2(screw>sub1@1(sub2>r)))(sub2>part@1)"},
        {"parents of the part, every version", "(asm>part@1)(sub1>part@2(screw>sub1@1(sub2>r)))(sub2>part@1)"},
        {"parents of the part, repeats round the loop once",
         "(asm>part@1)(sub1>part@2(asm>sub1@1)(screw>sub1@1(sub1>screw@1)(sub2>r)(part>screw@1)))"
         "(sub2>part@1(asm>sub2@1))"},
        {"parents of the screw, repeats, first level", "(sub1>screw@1)(sub2>r)(part>screw@1)"},
    };
    for (const qantest::CpDocSearchCase& c : qantest::cpDocSearchCases()) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes(sizeof(VyxSearch));
        DmObj* search = reinterpret_cast<DmObj*>(bytes.data());
        vyxdmobj_ObjectInitialize(search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        searchHead(search)->lSearchKind = 12;
        searchHead(search)->lObjType = vyxDmObjTypeCpDocLink;
        searchHead(search)->dwMaxResults = 2000;
        BYTE* settings = bytes.data() + offsetof(SearchHead, lSearchMode) + sizeof(CpDoc);
        // These switches are copied to fixed byte offsets within the settings, the direction at 0
        // and the others at 8, 12 and 16. The depth mode and flags follow through the struct, so
        // all of them must be in place before the search runs.
        for (const auto& [offset, value] : {std::pair{0, c.direction}, {8, c.repeat}, {12, c.versions}, {16, c.removed}})
            std::memcpy(settings + offset, &value, sizeof value);
        auto* filter = reinterpret_cast<CpDocFilter*>(settings);
        filter->dwDepthMode = c.depthMode;
        filter->dwFlags = 1u << 4;   // links of every relation
        KindRecord<CpDoc> node(vyxDmObjTypeCpDocLink);
        // Going down, the document is named as its item stands. Going up, the version is left
        // empty, since the expected parents of the part include links to both of its versions.
        if (c.direction == 0)
            setDocId(&node->parent, items[c.document]);
        else
            vyxdmobj_DocIdSetIdAndVersion(&node->child, vyxLibTypeHoldfastMgr,
                                          items[c.document]->pid().itemId.c_str(), "");
        ASSERT_EQ(vyxobjhf_CpDocListSearch(search, node.obj(), user.get()), S_OK);
        EXPECT_EQ(qantest::cpDocCaseTree(
                      node.operator->(), [&](const DocId& id) { return titles[id.id.holdfast.achItemId]; },
                      [&](const DocId& id) { return std::string(id.id.holdfast.achVersion) == partSecond; }),
                  trees.at(c.what));
    }
}

TEST_F(DocSearches, ContentsCriteriaFindTextWithTheirConnectivesAndEscapes)
{
    hf::ItemTypeDef note;
    note.name = "Note";
    note.classification = 1;
    // The contents search needs a type whose documents are indexed for text, which Blueprint and
    // Sheet are not set up for, so the test brings its own.
    note.textSearchable = 1;
    note.attributes = {{"TITLE"}, {"FileName"}};
    setup.definitions().addItemType(note);
    const auto folder = qantest::dataHome() / ("notes-" + name);
    std::filesystem::create_directories(folder);
    // The title also serves as the name of the content file. "50% off" and "500 units" are there
    // to tell a literal percent from a wildcard.
    for (auto [title, text] : {std::pair{"bronze pump", "a bronze pump, 50% off"}, std::pair{"steel pump", "steel pump"},
                               std::pair{"it's", "it's \"big\""}, std::pair{"bulk", "500 units"}}) {
        auto item = setup.createItem("Note", hf::kSemanticDocument);
        item->setAttribute("TITLE", hf::Value::text(title));
        hftest::writeFile(folder / title, text);
        item->setMimeType("text/plain");
        // The MIME type and the content are set before add, so the text is stored together with
        // the item.
        item->setContentFile(folder / title);
        item->add();
    }
    // The connective joins a phrase to the one after it, so the last phrase of a case has none.
    struct Phrase {
        const char* text;
        const char* connective;
    };
    // PUMP finds texts written in small letters without any option being set. With "and" the steel
    // pump drops out for lack of "bronze"; with "or" one of the two words is enough.
    struct Case {
        const char* what;
        std::vector<Phrase> phrases;
        std::vector<std::string> titles;
    } cases[] = {
        {"one phrase", {{"PUMP", ""}}, {"bronze pump", "steel pump"}},
        {"both phrases", {{"pump", "and"}, {"bronze", ""}}, {"bronze pump"}},
        {"either phrase", {{"bronze", "or"}, {"steel", ""}}, {"bronze pump", "steel pump"}},
        {"a literal percent", {{"50%%", ""}}, {"bronze pump"}},
        {"quotes of both kinds", {{"it's \"big\"", ""}}, {"it's"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocSearch s(kDocSearchCriteria, 100);
        objhf::setText(s.area()->aachItemTypes[0], "Note");
        for (const Phrase& p : c.phrases) {
            VyxCriteria criterion{};
            objhf::setText(criterion.achValue, p.text);
            objhf::setText(criterion.achLogical1, p.connective);
            // Phrases go into the contents list and not the criteria list, and carry just a value
            // and a connective: there is no property or operator to name.
            vyxdmobj_VyxQueryCriteriaListAdd(&s.area()->contents, &criterion);
        }
        ResultSet r;
        ASSERT_EQ(search(s, r), S_OK);
        EXPECT_EQ(sorted(r.titles()), c.titles);
    }
}
