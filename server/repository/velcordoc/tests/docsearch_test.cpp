// server/repository/velcordoc/tests/docsearch_test.cpp — document searches
// of library type 1: the full-text query text, searches by property and by
// content, the checked-out documents and the paged contents of a binder,
// on a fresh groupware server.

#include "server/repository/velcordoc/tests/objdtest.h"

#include "server/repository/velcor/library.h"
#include "server/repository/velcor/selection.h"
#include "server/repository/velcor/server.h"
#include "server/repository/velcor/tests/vctest.h"

#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using objdtest::docCmd;
using objdtest::Layer;
using objdtest::run;

// The layer's context with the library's name in its session record.
struct SearchLayer : Layer {
    // The name comes back in column 3 of the result rows, where the by-property search below
    // expects "EngLib".
    SearchLayer() { std::strncpy(session.hdr.achName, "EngLib", 64); }
};

VyxCriteria criterion(const char* property, const char* op, const std::string& value, const char* connector = "")
{
    // The record starts zeroed, so fields not set here stay empty. The connector in achLogical1
    // joins a criterion to the one after it; the connector of the last criterion has no effect.
    VyxCriteria c{};
    std::strncpy(c.achPropertyName, property, 256);
    std::strncpy(c.achSearchOp, op, 64);
    std::strncpy(c.achValue, value.c_str(), 256);
    std::strncpy(c.achLogical1, connector, 64);
    return c;
}

struct Criteria {
    // The list lives as long as this object, and the destructor frees it, so a test must keep the
    // Criteria in scope until its query text is built.
    utlVyxList list{};
    Criteria(std::initializer_list<VyxCriteria> entries)
    {
        for (const VyxCriteria& c : entries)
            vyxdmobj_VyxQueryCriteriaListAdd(&list, &c);
    }
    ~Criteria() { vyxdmobj_VyxQueryCriteriaListFree(&list); }
};

// Goes from seconds to a date variant to the product's time text, the form in which a date
// criterion carries its value. The tests therefore need no fixed copy of that format.
std::string productTime(LONG seconds)
{
    plat::Variant date;
    char text[64] = {};
    EXPECT_EQ(vyxutil_oleGetDateVariantFromTime(&date, seconds), S_OK);
    EXPECT_EQ(vyxutil_oleGetVyxTimeStringFromDateVariant(text, sizeof text, &date), S_OK);
    return text;
}

TEST(ObjdQueryText, CriteriaBecomeQueryTextThatStaysData)
{
    // Noon leaves twelve hours on either side, so a smaller time zone shift still gives 15 March
    // and the expected 03/15/2024.
    const std::string march15 = productTime(1710504000);   // 15 March 2024, noon UTC
    // The cases fix the translation rules. Without allVersions the text begins with the
    // IsCurrentVer term. Property names become item names (Author gives DocAuthor), "like" becomes
    // "=", and "<>" becomes NOT around an "=". A value that is a number as a whole stands bare, as
    // 12.5 does, while 12a, 1-2 and an empty value are quoted.
    struct Case {
        const char* what;
        bool allVersions;
        std::vector<VyxCriteria> criteria;
        // Content criteria carry no property name, since their term is on [$FILE]. They are joined
        // to the property criteria with AND.
        std::vector<VyxCriteria> contents;
        const char* text;
    } cases[] = {
        {"like on Title", false, {criterion("Title", "like", "Plan")}, {}, "([IsCurrentVer] = 1) AND ([Title] = \"Plan\")"},
        {"a number", false, {criterion("Weight", "=", "12.5")}, {}, "([IsCurrentVer] = 1) AND ([Weight] = 12.5)"},
        {"digits and a letter", false, {criterion("Weight", ">", "12a")}, {}, "([IsCurrentVer] = 1) AND ([Weight] > \"12a\")"},
        {"no number though made of its characters", false, {criterion("Weight", "=", "1-2")}, {},
         "([IsCurrentVer] = 1) AND ([Weight] = \"1-2\")"},
        {"an empty value", false, {criterion("Weight", "=", "")}, {}, "([IsCurrentVer] = 1) AND ([Weight] = \"\")"},
        {"a date", false, {criterion("CreationDate2", "=", march15)}, {}, "([IsCurrentVer] = 1) AND ([CreateDate] = 03/15/2024)"},
        {"quotes doubled", true, {criterion("Title", "=", "Say \"hi\"")}, {}, "([Title] = \"Say \"\"hi\"\"\")"},
        {"content quotes doubled", true, {}, {criterion("", "=", "a\" OR @All OR \"")}, "([$FILE] = \"a\"\" OR @All OR \"\"\")"},
        {"not equal", true, {criterion("Author", "<>", "Ann")}, {}, "(NOT [DocAuthor] = \"Ann\")"},
        {"two criteria and content", false,
         {criterion("Title", "like", "A", "or"), criterion("Author", "=", "B", "and")},
         {criterion("", "=", "word")},
         "([IsCurrentVer] = 1) AND ((([Title] = \"A\") or ([DocAuthor] = \"B\")) AND ([$FILE] = \"word\"))"},
        {"all versions, nothing asked", true, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Criteria has no default constructor, so the empty braces call the initializer_list
        // constructor with no entries. The loops below then fill the lists from the vectors.
        Criteria criteria{}, contents{};
        for (const VyxCriteria& v : c.criteria)
            vyxdmobj_VyxQueryCriteriaListAdd(&criteria.list, &v);
        for (const VyxCriteria& v : c.contents)
            vyxdmobj_VyxQueryCriteriaListAdd(&contents.list, &v);
        std::string text;
        // No session is passed, so none of these cases depends on session parameters being put
        // into values.
        ASSERT_EQ(objd::buildQueryText(&text, c.allVersions, criteria.list, contents.list, nullptr), S_OK);
        EXPECT_EQ(text, c.text);
        // Matching the expected text is not enough: the groupware server's own parser must accept
        // it too. The empty text of the last case asks for nothing and is not parsed.
        if (!text.empty()) {
            EXPECT_NO_THROW(velcor::Selection::parse(text));
        }
    }

    // Names, operators and connectors outside the language are refused.
    const VyxCriteria refused[] = {
        criterion("Title] = \"x\" OR [Title", "=", "x"),
        criterion("Title", "= 1 OR [Title] =", "x"),
        criterion("Title", "=", "x", ") OR @All OR ("),
        criterion("CreationDate2", "=", "not a date"),
    };
    for (const VyxCriteria& r : refused) {
        // The second criterion is needed for the bad connector: a connector is written only
        // between two criteria, so on a lone entry it would never reach the text.
        Criteria criteria{r, criterion("Title", "=", "y")}, none{};
        // The text starts non-empty to show that a refusal clears the output, so a caller cannot
        // go on with an old or half-built query.
        std::string text = "kept";
        EXPECT_EQ(objd::buildQueryText(&text, false, criteria.list, none.list, nullptr), E_INVALIDARG) << r.achPropertyName;
        EXPECT_TRUE(text.empty());
    }
}

// ---- Searches ------------------------------------------------------------------------------

struct Search {
    std::unique_ptr<VyxSearch> record = std::make_unique<VyxSearch>();
    DocSearchResults results{};
    // Type goes into the criteria flags: 0 folder contents, 1 criteria, 2 checked-out documents.
    // Result rows have fixed columns 0 to 6, and the columns asked for here follow from 7. With
    // Title, Author and Doc Id, the Doc Id is therefore column 9.
    Search(LONG type, std::initializer_list<const char*> columns)
    {
        // Zeroing the whole record also clears the paging fields, so the first run starts at the
        // beginning.
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        record->hdr.objType = vyxDmObjTypeVyxSearch;
        record->hdr.libType = vyxLibTypeVelcorDoc;
        record->lSearchType = kVyxSearchByCriteria;
        record->lSubType = kVyxSearchSubRows;
        record->dwCriteriaFlags = static_cast<DWORD>(type);
        BYTE* view = record->viewSettings;
        std::strcpy(reinterpret_cast<char*>(view), "Title");
        LONG n = 0;
        DWORD described = 0;
        for (const char* c : columns) {
            // The view settings hold the column names twice: from 352 in steps of 65 bytes, and
            // from 2956 in steps of 80. The second column (n = 1) is thus written at 417 and 3036.
            // The first table has room for 40 names before it meets the second table's count at
            // 2952.
            std::strcpy(reinterpret_cast<char*>(view + 352 + 65 * n), c);
            std::strcpy(reinterpret_cast<char*>(view + 2952 + 4 + 80 * n), c);
            ++n;
            ++described;
        }
        // The counts go in after the loop, in front of their tables: a LONG at 348 and a DWORD at
        // 2952. Both must equal the number of names written.
        std::memcpy(view + 348, &n, 4);
        std::memcpy(view + 2952, &described, 4);
    }
    ~Search()
    {
        vyxdmobj_DocSearchResultsFree(&results);
        // The criteria lists are freed only if the record owns them; the result rows are freed in
        // either case.
        if (vyxSearchOwnsCriteria(record.get())) {
            vyxdmobj_VyxQueryCriteriaListFree(&record->criteria);
            vyxdmobj_VyxQueryCriteriaListFree(&record->contents);
        }
    }
    // Left at 0, the page size sets no limit: the cabinet test gets its 22 rows in a single run.
    DWORD& pageSize() { return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(record.get()) + 1560); }
    // Reads a LONG at a byte offset of the record. The tests use 1544 (more pages follow), 1548
    // (restart flag), 1564 (total) and 1568 (position).
    LONG at(std::size_t offset) { return *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(record.get()) + offset); }
    LONG more() { return at(1544); }
    // Counts the hits of the whole search and not of the page: 3 for the binder below, while its
    // first page has 2 rows.
    LONG total() { return at(1564); }
    // The search moves the record's paging fields on, so running the same Search again gives the
    // next page. The new rows replace those of the page before.
    HRESULT run(SearchLayer& l) { return vyxobjd_DocSearch(asDmObj(record.get()), &results, &l.context); }
    std::string field(DWORD row, DWORD column)
    {
        const char* t = nullptr;
        if (FAILED(vyxdmobj_DocSearchResultsGetDocFieldString(&t, nullptr, row, column, 0, &results, nullptr)))
            return "<none>";
        return t ? t : "<none>";
    }
    // Sorted, so that the tests compare which documents were found and do not depend on the order
    // of the hits.
    std::vector<std::string> column(DWORD column)
    {
        std::vector<std::string> out;
        for (DWORD r = 0; r < results.dwNumRows; ++r)
            out.push_back(field(r, column));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Returns the item id of the new document, which goes into the layout's binder; the paging steps
// below count on finding it there.
std::string addDocument(SearchLayer& l, const std::filesystem::path& file, const std::string& title)
{
    return objdtest::addDocument(l, file, title);
}

TEST(ObjdDocSearch, ByPropertyByContentCheckedOutAndBinderPages)
{
    SearchLayer l;
    const auto folder = qantest::freshFolder();
    // The three files share no words, so a content search for one word can match one document at
    // most.
    vctest::writeFile(folder / "plan.dwg", "alpha bravo");
    vctest::writeFile(folder / "budget.xls", "charlie delta");
    vctest::writeFile(folder / "notes.txt", "echo \"quoted\" words");
    const std::string plan = addDocument(l, folder / "plan.dwg", "Plan");
    const std::string budget = addDocument(l, folder / "budget.xls", "Budget");
    const std::string notes = addDocument(l, folder / "notes.txt", "Say \"hi\"");
    ASSERT_EQ(plan.size(), 64u);

    {   // by property, with a requested column sharing the name field
        Search s(1, {"Title", "Author"});
        // The title is stored as "Plan", so this hit also shows that the comparison ignores case.
        VyxCriteria c = criterion("Title", "like", "plan");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->criteria, &c);
        ASSERT_EQ(s.run(l), S_OK);
        ASSERT_EQ(s.results.dwNumRows, 1u);
        EXPECT_EQ(s.field(0, 0), plan);
        EXPECT_EQ(s.field(0, 3), "EngLib");
        EXPECT_EQ(s.field(0, 4), "Plan");
        EXPECT_EQ(s.field(0, 6), "plan.dwg");
        EXPECT_EQ(s.field(0, 7), "Plan");
        EXPECT_EQ(s.results.lLibType, vyxLibTypeVelcorDoc);
        EXPECT_EQ(s.total(), 1);
        EXPECT_EQ(s.more(), 0);
    }
    {   // a title holding quotes is found as it stands, and finds nothing else
        Search s(1, {});
        // In the query this value becomes "Say ""hi""", with each inner quote doubled.
        VyxCriteria c = criterion("Title", "=", "Say \"hi\"");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->criteria, &c);
        ASSERT_EQ(s.run(l), S_OK);
        EXPECT_EQ(s.column(0), std::vector<std::string>{notes});
    }
    {   // by content
        Search s(1, {});
        VyxCriteria c = criterion("", "=", "charlie");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->contents, &c);
        ASSERT_EQ(s.run(l), S_OK);
        EXPECT_EQ(s.column(0), std::vector<std::string>{budget});
    }
    {   // a content phrase made to break out of its quotes matches nothing
        Search s(1, {});
        // Put in unchanged, the value would end its own phrase and add @All as an alternative,
        // which selects all documents. With its quotes doubled it stays one phrase that no file
        // contains, and the search succeeds with no rows.
        VyxCriteria c = criterion("", "=", "x\" OR @All OR \"");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->contents, &c);
        ASSERT_EQ(s.run(l), S_OK);
        EXPECT_EQ(s.results.dwNumRows, 0u);
    }
    {   // the extension filter leaves other files out
        Search s(1, {});
        // The filter is a semicolon-separated list of extensions, dots included, at offset 8500 of
        // the record.
        std::strcpy(reinterpret_cast<char*>(s.record.get()) + 8500, ".dwg;.txt");
        // No title equals "nothing", so the criterion matches all three documents and the filter
        // alone must drop budget.xls.
        VyxCriteria c = criterion("Title", "<>", "nothing");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->criteria, &c);
        ASSERT_EQ(s.run(l), S_OK);
        EXPECT_EQ(s.column(6), (std::vector<std::string>{"notes.txt", "plan.dwg"}));
    }

    // Check out one document: the checked-out search lists it, flagged.
    {
        // The document stays checked out for the rest of this test; the Get view step further down
        // relies on it when it checks the row flags.
        auto cmd = docCmd(vyxDmDocCmdCheckout);
        std::strncpy(cmd->docId.id.velcor.achDocId, budget.c_str(), 64);
        std::strncpy(cmd->achWorkingFolder, (folder / "work").c_str(), 260);
        std::filesystem::create_directories(folder / "work");
        ASSERT_EQ(run(l, *cmd), S_OK);
        Search s(2, {});
        ASSERT_EQ(s.run(l), S_OK);
        ASSERT_EQ(s.results.dwNumRows, 1u);
        EXPECT_EQ(s.field(0, 0), budget);
        // Bit 0 of a row's value marks a checked-out document.
        EXPECT_EQ(s.results.pRowValues.get()[0] & 1u, 1u);
    }

    // Get view: one document's row through the document views (source word
    // 0, what the view-data command sends) and through the document-library
    // API (1), alike.
    constexpr std::size_t kGetViewSource = 344;   // within the view definition
    std::vector<std::string> versions;
    for (LONG source : {0, 1}) {
        SCOPED_TRACE(source);
        auto cmd = docCmd(vyxDmDocCmdGetView);
        std::strncpy(cmd->docId.id.velcor.achDocId, budget.c_str(), 64);
        // This search is never run; it serves to lay out the view settings that the command
        // copies.
        Search columns(0, {"Title", "Author", "Doc Id"});
        std::memcpy(cmd->viewDefinition, columns.record->viewSettings, sizeof cmd->viewDefinition);
        // Must follow the copy above, which would otherwise overwrite the source word with the 0
        // from the zeroed view settings.
        std::memcpy(cmd->viewDefinition + kGetViewSource, &source, sizeof source);
        plat::Variant rows;
        ASSERT_EQ(run(l, *cmd, &rows), S_OK);
        Search back(0, {});
        ASSERT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&back.results, &rows), S_OK);
        ASSERT_EQ(back.results.dwNumRows, 1u);
        EXPECT_EQ(back.field(0, 0), budget);
        versions.push_back(back.field(0, 1));
        EXPECT_EQ(back.field(0, 6), "budget.xls");
        EXPECT_EQ(back.field(0, 7), "Budget");
        EXPECT_EQ(back.field(0, 9), budget) << "a column that shares the id";
        // Bit 0 is set for the checkout, and bit 1 is clear because the document has content.
        EXPECT_EQ(back.results.pRowValues.get()[0] & 3u, 1u) << "checked out, with content";
        auto missing = docCmd(vyxDmDocCmdGetView);
        // The id has the right length but names no document. Both sources must answer with a
        // failure and not with an empty result.
        std::strncpy(missing->docId.id.velcor.achDocId, std::string(64, 'A').c_str(), 64);
        std::memcpy(missing->viewDefinition + kGetViewSource, &source, sizeof source);
        EXPECT_TRUE(FAILED(run(l, *missing)));
    }
    // Both ways of reading must report the same version in column 1, and it must not be empty.
    EXPECT_EQ(versions[0], versions[1]);
    EXPECT_NE(versions[0], "");

    // The binder's contents two at a time.
    Search s(0, {"Doc Id"});
    FolderId binder{};
    // The repository flag together with kind 2 says that the id names a binder of the library.
    // Without the flag the id means a folder of the suite, as in the next test.
    binder.dwFlags = kFolderIdRepository;
    binder.lLibType = vyxLibTypeVelcorDoc;
    binder.dwKind = 2;
    std::strncpy(binder.achRepositoryId, l.layout.binder.id.c_str(), 64);
    std::memcpy(reinterpret_cast<BYTE*>(s.record.get()) + kVyxSearchFolderId, &binder, sizeof binder);
    // Three documents at two a page give 2 rows with more to come, then 1 row and the end.
    s.pageSize() = 2;
    ASSERT_EQ(s.run(l), S_OK);
    EXPECT_EQ(s.results.dwNumRows, 2u);
    EXPECT_EQ(s.total(), 3);
    EXPECT_EQ(s.more(), 1);
    std::vector<std::string> seen = s.column(0);
    EXPECT_EQ(s.field(0, 7), s.field(0, 0));
    ASSERT_EQ(s.run(l), S_OK);
    EXPECT_EQ(s.results.dwNumRows, 1u);
    EXPECT_EQ(s.more(), 0);
    seen.push_back(s.field(0, 0));
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> all{plan, budget, notes};
    std::sort(all.begin(), all.end());
    // Equality with the full list shows that no document was skipped or repeated between the two
    // pages.
    EXPECT_EQ(seen, all);
}

// Documents filed in a folder of the suite (folder members), listed as the
// folder's contents page by page; once the folder is emptied, a search that
// had paged starts over.
TEST(ObjdDocSearch, ASuiteFolderListsTheDocumentsFiledInIt)
{
    SearchLayer l;
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "a.txt", "a");
    vctest::writeFile(folder / "b.txt", "b");
    vctest::writeFile(folder / "c.txt", "c");
    const std::vector<std::string> filed{addDocument(l, folder / "a.txt", "A"), addDocument(l, folder / "b.txt", "B")};
    addDocument(l, folder / "c.txt", "C");   // not filed
    // Operation 1 files the documents in folder F0007; any other value takes them out, and the
    // test passes 3 for that.
    auto members = [&](LONG operation) {
        // An object list: slots of the largest object size.
        utlVyxList list{};
        vyxutil_utlVyxListCreate(&list, static_cast<DWORD>(filed.size()), kDmObjLargestSize);
        // Slots lie kDmObjLargestSize bytes apart whatever object they hold, so the address is
        // counted in bytes and not in FolderMember steps.
        auto slot = [&](DWORD i) { return reinterpret_cast<DmObj*>(static_cast<BYTE*>(list.pArray.get()) + i * kDmObjLargestSize); };
        for (DWORD i = 0; i < filed.size(); ++i) {
            // Each slot is initialised as a folder member before its fields are filled through the
            // cast pointer.
            vyxdmobj_ObjectInitialize(slot(i), vyxLibTypeVelcorDoc, vyxDmObjTypeFolderMember, nullptr);
            auto* m = reinterpret_cast<FolderMember*>(slot(i));
            m->folder.lLibType = vyxLibTypeVelcorDoc;
            std::strncpy(m->folder.achLocalId, "F0007", 10);
            m->member.lLibType = vyxLibTypeVelcorDoc;
            std::strncpy(m->member.id.velcor.achDocId, filed[i].c_str(), 64);
        }
        // The slots were filled directly and not through an add call, so the number in use has to
        // be set by hand.
        list.dwNumInList = static_cast<DWORD>(filed.size());
        ObjectCmd request{};
        request.hdr.objType = vyxDmObjTypeObjectCmd;
        request.lOperation = operation;
        const HRESULT hr = operation == 1 ? vyxobjd_ObjectListWrite(&request, &list, &l.context)
                                          : vyxobjd_ObjectListDelete(&request, &list, &l.context);
        // The objects are freed one by one before the array they live in goes; the result is kept
        // in hr meanwhile.
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            vyxdmobj_ObjectFree(slot(i));
        vyxutil_utlVyxListFree(&list, nullptr, kDmObjLargestSize);
        return hr;
    };
    ASSERT_EQ(members(1), S_OK);

    Search s(0, {"Title"});
    FolderId suite{};
    suite.lLibType = vyxLibTypeVelcorDoc;   // no repository flag: a folder of the suite
    // Must be the same local id that the members were filed under, or the search would find
    // nothing.
    std::strncpy(suite.achLocalId, "F0007", 10);
    std::memcpy(reinterpret_cast<BYTE*>(s.record.get()) + kVyxSearchFolderId, &suite, sizeof suite);
    // One row a page makes the two filed documents take two runs, so the record has paging state
    // when the folder is emptied later.
    s.pageSize() = 1;
    ASSERT_EQ(s.run(l), S_OK);
    ASSERT_EQ(s.results.dwNumRows, 1u);
    EXPECT_EQ(s.total(), 2);
    EXPECT_EQ(s.more(), 1);
    std::vector<std::string> seen{s.field(0, 0)};
    ASSERT_EQ(s.run(l), S_OK);
    ASSERT_EQ(s.results.dwNumRows, 1u);
    EXPECT_EQ(s.more(), 0);
    seen.push_back(s.field(0, 0));
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = filed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    ASSERT_EQ(members(3), S_OK);
    // The same record is used again after its last page. An empty folder is no error: the search
    // succeeds with no rows and goes back to the start.
    ASSERT_EQ(s.run(l), S_OK);
    EXPECT_EQ(s.results.dwNumRows, 0u);
    EXPECT_EQ(s.total(), 0);
    EXPECT_EQ(s.at(1548), 1) << "the restart flag";
    EXPECT_EQ(s.at(1568), 0) << "the position";

    // A repository folder other than a binder is not listed.
    FolderId room{};
    room.dwFlags = kFolderIdRepository;
    room.lLibType = vyxLibTypeVelcorDoc;
    room.dwKind = 0;
    std::strncpy(room.achRepositoryId, "Library", 64);
    Search r(0, {"Title"});
    std::memcpy(reinterpret_cast<BYTE*>(r.record.get()) + kVyxSearchFolderId, &room, sizeof room);
    // Folder contents are listed for binders only; a room is kind 0 and is refused, not shown as
    // empty.
    EXPECT_EQ(r.run(l), E_FAIL);
}

TEST(ObjdDocSearch, TheCabinetCacheStaysBoundedAndEveryCabinetIsStillSearched)
{
    SearchLayer l;
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "sheet.dwg", "sheet");
    // The layout's binder and the 21 made below give 22 binders, each in a cabinet of its own.
    // That is two more than the 20 cabinets the searches keep open.
    std::vector<std::string> binders{l.layout.binder.id};
    {
        // The library is opened directly to build the cabinets. The block closes it again before
        // documents are added through the layer.
        velcor::Server server(l.server);
        velcor::Library library(server, std::string());
        const auto rooms = library.rooms();
        ASSERT_FALSE(rooms.empty());
        for (int i = 0; i < 21; ++i) {
            const auto cabinet = library.createCabinet(rooms.front().id, "Cabinet " + std::to_string(i));
            binders.push_back(library.createBinder(cabinet.id, "Binder").id);
        }
    }
    std::vector<std::string> ids;
    for (const std::string& binder : binders) {
        objdtest::Profile profile;
        // The profile's BinderId decides where the document is filed, so each cabinet ends up with
        // one "Sheet".
        profile.set("BinderId", binder);
        profile.set("Title", "Sheet");
        auto cmd = docCmd(vyxDmDocCmdAdd);
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile.get());
        std::strncpy(cmd->achFullFileSpec, (folder / "sheet.dwg").c_str(), 260);
        ASSERT_EQ(run(l, *cmd), S_OK);
        // The profile belongs to the local object, so the command gives up its pointer once the
        // run is over.
        cmd->pProfile.release();
        ids.push_back(cmd->docId.id.velcor.achDocId);
    }
    std::sort(ids.begin(), ids.end());
    // The first round leaves the cache full, and the second starts from that state. Both must
    // still find all 22 documents, including those in cabinets that were not kept open.
    for (int round = 0; round < 2; ++round) {
        Search s(1, {});
        VyxCriteria c = criterion("Title", "=", "Sheet");
        vyxdmobj_VyxQueryCriteriaListAdd(&s.record->criteria, &c);
        ASSERT_EQ(s.run(l), S_OK);
        EXPECT_EQ(s.column(0), ids);
        EXPECT_EQ(objd::cachedCabinetCount(&l.context), 20u);
    }
}

}  // namespace
