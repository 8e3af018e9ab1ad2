// Search views and search commands: the default view of each library type,
// views read from the cache with their display properties, searches that
// need not ask the library, and document commands met by saved searches.

#include "client/commands/searchcmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "tests/support/ui_script.h"

#include <vector>

using namespace clcmdtest;
using namespace clcmd;
using namespace clcmd::searchview;

namespace {

// The view is a flat byte record: at kPropertyList a count word, after it fixed name fields of 65
// bytes. Name i therefore starts at kPropertyList + 4 + i * 65, the third one at + 134. The count
// is taken as it stands, so call this only on a view that a successful call has filled.
std::vector<std::string> viewColumns(const BYTE* view)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < wordAt(view, kPropertyList); ++i)
        names.push_back(fieldText(view, kPropertyList + 4 + i * 65, 65));
    return names;
}

// The library configuration and the property definitions of the test
// library in the server cache.
struct SearchLibrary {
    Object library{vyxDmObjTypeLibCfg, "Library Configuration"};
    std::unique_ptr<ClientLib> lib = libraryRecord(true);
    SearchLibrary()
    {
        // Set before the store, as the view test looks for this name both at the start of each
        // view and among the default columns.
        library.setText(offsetof(LibCfg, properties.achClass), 33, "DOCCLASS");
        library.store();
        utlVyxList definitions{};
        // Only these two properties get a definition. The view test also names a column "Unknown",
        // which has none, to see what happens without a display name and width.
        for (const auto& [name, shown, width] :
             std::vector<std::tuple<const char*, const char*, LONG>>{{"Title", "Document Title", 120},
                                                                     {"DOCCLASS", "Class", 40}}) {
            Object def(vyxDmObjTypeDocPropDef, name);
            def.setText(offsetof(DocPropDef, achDisplayName), 65, shown);
            def.as<DocPropDef>()->lValueSize = width;
            vyxdmobj_ObjectListAddObject(&definitions, def.object);
        }
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_EQ(vyxcache_serverWriteObjectList(&definitions, kLibrary, vyxDmObjTypeDocPropDef, nullptr,
                                                 &kNeverCheck, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&definitions);
    }
};

} // namespace

TEST(SearchViews, TheDefaultViewOfEachLibraryType)
{
    struct Case {
        LONG type;
        const char* attribute;
        std::vector<std::string> columns;
    } cases[] = {
        {vyxLibTypeVelcorDoc, "Doc_Class_Name", {"Title", "File Name", "Doc Class Name", "Version"}},
        {vyxLibTypeBrixomDS, "", {"brxName", "brxVerFileName", "brxDocCurVerNum"}},
        {vyxLibTypeBrixomDS, "brxClass", {"brxName", "brxVerFileName", "brxClass", "brxDocCurVerNum"}},
        {vyxLibTypeHoldfastMgr, "DOCCLASS", {"Title", "FileName", "DOCCLASS", "VERSIONID"}},
        {0, "X", {}},
    };
    for (const Case& c : cases) {
        auto lib = libraryRecord(true);
        // The type is held in the session and in the login, so both are set alike.
        lib->session.hdr.libType = lib->login.hdr.libType = c.type;
        Object library(vyxDmObjTypeLibCfg, "Library Configuration");
        library.setText(offsetof(LibCfg, properties.achClass), 33, c.attribute);
        Object view(vyxDmObjTypeViewCfg, "anything");
        ASSERT_EQ(vyxsearchcmd_SearchViewGetDefaultView(view.object, library.object, {}, 0, lib.get()), S_OK);
        const auto* cfg = view.as<ViewCfg>();
        std::vector<std::string> columns;
        for (LONG i = 0; i < cfg->lTextCount; ++i)
            columns.emplace_back(cfg->achTexts[i]);
        EXPECT_EQ(columns, c.columns) << c.type << " " << c.attribute;
        EXPECT_EQ(std::string(cfg->hdr.achName), kDefaultViewName);
        EXPECT_EQ(cfg->lValue3, 1000) << "maximum results";
        EXPECT_EQ(cfg->lValue4, 100);
        // One sort field where there are columns, none otherwise; the check below reads values[0]
        // only in the first case.
        EXPECT_EQ(cfg->lValueCount, c.columns.empty() ? 0 : 1);
        if (!c.columns.empty()) {
            EXPECT_EQ(std::string(cfg->values[0].achName), c.columns[0]) << "the first sort field";
        }
    }
}

TEST(SearchViews, ANamedViewIsReadAndAnUnknownOneFallsBackToTheDefault)
{
    DesktopStandIn desktop;   // answers no view of its own
    SearchLibrary s;
    Object named(vyxDmObjTypeViewCfg, "Engineering");
    auto* cfg = named.as<ViewCfg>();
    cfg->lTextCount = 2;
    vyxutil_utlSafeStrcpy(cfg->achTexts[0], 65, "DOCCLASS");
    vyxutil_utlSafeStrcpy(cfg->achTexts[1], 65, "Unknown");
    cfg->lValue3 = 250;
    // Stored after its fields are filled, as the view is looked up by name below and not through
    // this object.
    named.store();
    qantest::UiScript ui;
    answerErrors(ui);
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        const char* viewName;
        std::size_t errors;
    } cases[] = {
        {"Engineering", {"DOCCLASS", "Unknown"}, "Engineering", 0},
        {"<dEfAuLt vIeW>", {"Title", "FileName", "DOCCLASS", "VERSIONID"}, kDefaultViewName, 0},
        {"Missing", {"Title", "FileName", "DOCCLASS", "VERSIONID"}, kDefaultViewName, 1},
    };
    // Three lookups: a stored name, the default's own name in mixed case, which gives the default
    // without an error, and an unknown name, which gives the same columns after one error.
    for (const Case& c : cases) {
        // The script keeps counting over all cases, so each one compares with its own starting
        // number.
        const std::size_t before = ui.messageBoxes().size() + ui.windows().size();
        // Filled with 0xCC so that a count or text the call leaves unwritten shows up as a wrong
        // value instead of passing for zero or empty.
        std::vector<BYTE> view(kSize, 0xCC);
        ASSERT_EQ(vyxsearchcmd_SearchViewGet(view.data(), nullptr, c.name, {}, 0, 1, s.lib.get()), S_OK) << c.name;
        EXPECT_EQ(viewColumns(view.data()), c.columns) << c.name;
        EXPECT_EQ(fieldText(view.data(), kName, 65), c.viewName) << c.name;
        EXPECT_EQ(fieldText(view.data(), 0, 65), "DOCCLASS") << "the library's attribute names lead the view";
        EXPECT_EQ(ui.messageBoxes().size() + ui.windows().size() - before, c.errors) << c.name;
    }
    std::vector<BYTE> view(kSize, 0);
    ASSERT_EQ(vyxsearchcmd_SearchViewGet(view.data(), nullptr, "Engineering", {}, 0, 0, s.lib.get()), S_OK);
    EXPECT_EQ(wordAt(view.data(), kMaxResults), 250u);
    // Fatal, because the entries read next exist only if the count is 2. They follow the count
    // word and lie kDisplayEntrySize apart.
    ASSERT_EQ(wordAt(view.data(), kDisplayList), 2u);
    EXPECT_EQ(fieldText(view.data(), kDisplayList + 4, 65), "Class") << "shown by its display name";
    EXPECT_EQ(wordAt(view.data(), kDisplayList + 4 + kDisplayWidth), 40u);
    EXPECT_EQ(fieldText(view.data(), kDisplayList + 4 + kDisplayEntrySize, 65), "Unknown") << "kept as named";
    // Class brings its 40 and Unknown, having no definition, adds nothing. Title's 120 does not
    // count, as this view does not name it.
    EXPECT_EQ(wordAt(view.data(), kTotalWidth), 40u);
    // A missing name is a failure; it does not fall back to the default as an unknown name does.
    EXPECT_EQ(vyxsearchcmd_SearchViewGet(view.data(), nullptr, nullptr, {}, 0, 0, s.lib.get()), E_FAIL);
}

TEST(SearchCommands, SearchesThatNeedNotAskTheLibrary)
{
    auto lib = libraryRecord(true);   // no driver: a call to the library would fail
    ObjectRecord search(vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch);
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 38);
    // The search belongs to its ObjectRecord and the rows are a local variable. The command only
    // borrows both, so they are released from its slots before the test ends.
    cmd.get()->pVyxSearch = plat::Slot<DmObj>::adopt(search.get());
    DocSearchResults rows{};
    cmd.get()->pResults = plat::Slot<DocSearchResults>::adopt(&rows);
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    s->lSearchType = kVyxSearchByCriteria;
    s->lSubType = 4;

    // The root folder: nothing to ask for.
    s->dwCriteriaFlags = 0;
    // Points into the search record itself, so writing or clearing the folder changes what the
    // command sees.
    auto* folder = reinterpret_cast<FolderId*>(textAt(s, kVyxSearchFolderId));
    vyxutil_utlSafeStrcpy(folder->achLocalId, sizeof folder->achLocalId, kFolderRootId);
    // With no driver behind the library, S_OK can only mean that the command answered by itself,
    // here with no rows.
    EXPECT_EQ(vyxsearchcmd_cmdDocSearch(cmd.get(), "", {}, lib.get()), S_OK);
    EXPECT_EQ(rows.dwNumRows, 0u);

    // A query without criteria on a library of type 3.
    std::memset(folder, 0, sizeof *folder);
    // The folder was cleared first, so this is not the root folder case again.
    s->dwCriteriaFlags = 1;
    EXPECT_EQ(vyxsearchcmd_cmdDocSearch(cmd.get(), "", {}, lib.get()), S_OK);

    // What is not a document search, or has nowhere to put its answer, fails.
    s->lSearchType = 10;
    EXPECT_EQ(vyxsearchcmd_cmdDocSearch(cmd.get(), "", {}, lib.get()), E_FAIL);
    // The type is put back so that the next failure can come only from sub type 21.
    s->lSearchType = kVyxSearchByCriteria;
    s->lSubType = 21;
    EXPECT_EQ(vyxsearchcmd_cmdDocSearch(cmd.get(), "", {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxsearchcmd_cmdSearch(cmd.get(), {}, nullptr, 0), E_FAIL) << "no library record";
    // Detaches what the command borrowed and also sets up the last check, which needs a command
    // without a search. Only EXPECT is used since the slots were filled, so a failed check cannot
    // skip this.
    cmd.get()->pVyxSearch.release();
    cmd.get()->pResults.release();
    EXPECT_EQ(vyxsearchcmd_cmdSearchLoad(cmd.get(), {}, lib.get()), E_FAIL) << "no search record";
}

TEST(SearchCommands, DocumentCommandsOnASavedSearch)
{
    DesktopStandIn desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, libraryRecord(true).get());
    qantest::UiScript ui;
    answerErrors(ui);
    std::vector<LONG> ran;
    // Each handler notes its own id, so `ran` shows which commands got as far as being carried
    // out. The handlers keep a reference to this local vector and must be taken away before the
    // test ends.
    for (LONG id : {11, 28, 30})
        setHandler(id, [&ran, id](const HandlerCall&) {
            ran.push_back(id);
            return S_OK;
        });
    DocId saved = docId("S1");
    // The file name, its ending in mixed case, is all that sets this document apart from a plain
    // docId("S1").
    vyxutil_utlSafeStrcpy(saved.achFileName, sizeof saved.achFileName, "open items.Vxl");
    auto lib = libraryRecord(true);

    CommandRecord checkout(vyxLibTypeHoldfastMgr, 11);
    setCmdFlags(checkout.get(), flag::kPerDocument);
    DocList one({saved});
    vyxmaincmd_cmdProcess(&one.list, checkout.get(), nullptr, {}, lib.get());
    EXPECT_TRUE(ran.empty()) << "nothing is checked out";
    // The command record is rewritten in place, from 11 to 38, which is why each command below
    // starts from a fresh record.
    EXPECT_EQ(checkout.get()->cmdId, 38) << "the command became the search";
    EXPECT_EQ(checkout.get()->pVyxSearch.get(), nullptr) << "what was attached for the call is gone";

    // Counted after the check-out, so a box that command may have shown is not taken for the print
    // command's.
    const std::size_t boxes = ui.messageBoxes().size();
    CommandRecord print(vyxLibTypeHoldfastMgr, 28);
    setCmdFlags(print.get(), flag::kPerDocument);
    vyxmaincmd_cmdProcess(&one.list, print.get(), nullptr, {}, lib.get());
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(ui.messageBoxes().size(), boxes + 1) << "message 1125";
    EXPECT_EQ(ui.messageBoxes().back().text, rscText(1125));

    CommandRecord properties(vyxLibTypeHoldfastMgr, 30);
    setCmdFlags(properties.get(), flag::kPerDocument);
    vyxmaincmd_cmdProcess(&one.list, properties.get(), nullptr, {}, lib.get());
    // The first two commands left the list empty, so a single 30 means one call for the one
    // document.
    EXPECT_EQ(ran, std::vector<LONG>{30}) << "other commands go on";
    // An empty handler takes the recording one away, which would otherwise write to a vector that
    // is gone.
    for (LONG id : {11, 28, 30})
        setHandler(id, {});
}
