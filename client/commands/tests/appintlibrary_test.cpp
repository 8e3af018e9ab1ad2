// Integration operations run against a Holdfast library on disk through the
// real driver: the fetch into the host's folder, a saved search whose
// documents are checked out, the return of a viewed copy, and of a copy whose
// check-out ended since.

#include "client/commands/macrocmd.h"
#include "client/commands/tests/doclibrary.h"

#include "core/objects/files/tracking.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/docprofile.h"
#include "tests/support/ui_script.h"

#include <filesystem>
#include <memory>

// Everything in a namespace of its own: the test sources are compiled in
// batches, and these helpers must not meet the other files' names.
namespace appintlibrary {

using namespace clcmdtest;
namespace fs = std::filesystem;

// An operation record for documents of the library, freed at the end.
class LibraryOperation {
public:
    LibraryOperation(LONG opId, const DocumentLibrary& library)
        : op_(std::make_unique<AppIntOperation>()), library_(library.lib->session.hdr.achName)
    {
        std::memset(static_cast<void*>(op_.get()), 0, sizeof *op_);
        clcmd::setWordAt(op_.get(), clcmd::appint::kOpId, static_cast<DWORD>(opId));
    }
    ~LibraryOperation() { vyxdmobj_AppIntOperationFree(op_.get()); }
    LibraryOperation(const LibraryOperation&) = delete;
    LibraryOperation& operator=(const LibraryOperation&) = delete;

    AppIntOperation* get() const { return op_.get(); }
    void set(std::size_t offset, DWORD value) { clcmd::setWordAt(op_.get(), offset, value); }
    void text(std::size_t offset, std::size_t size, const std::string& value)
    {
        clcmd::setFieldText(op_.get(), offset, size, value);
    }
    // A document of the library, or a local file (its tracking record names the document).
    void add(const DocId* id, const std::string& file = {})
    {
        AppIntDoc entry{};
        if (id)
            std::memcpy(entry.docId, id, sizeof *id);
        clcmd::setFieldText(&entry, clcmd::appint::kDocFileSpec, kPathSize, file);
        clcmd::setFieldText(&entry, clcmd::appint::kDocLibrary, clcmd::appint::kLibraryNameSize,
                            id ? library_ : std::string());
        vyxdmobj_AppIntDocListAddDoc(&op_->documents, &entry);
    }
    AppIntDoc* entry(DWORD i) const { return clcmd::entryAt(op_.get(), i); }
    int run() const { return vyxmacrocmd_appIntOpProcess(op_.get()); }

private:
    std::unique_ptr<AppIntOperation> op_;
    std::string library_;
};

// The library's configuration and the client configuration in the cache.
void storeConfiguration(const DocumentLibrary& library)
{
    for (auto [kind, cfgName] : {std::pair{vyxDmObjTypeLibCfg, "Library Configuration"},
                                 std::pair{vyxDmObjTypeClientCfg, "Default Template"}}) {
        Object cfg(kind, cfgName);
        EXPECT_EQ(vyxcache_serverWriteObject(cfg.object, library.lib->session.hdr.achName, &kNeverCheck, 0), S_OK);
    }
}

// The running desktop whose current library is the library on disk, with
// the library's configuration and the client configuration in the cache.
struct LibraryDesktop {
    DesktopStandIn desktop;
    explicit LibraryDesktop(const DocumentLibrary& library)
    {
        storeConfiguration(library);
        vyxdmobj_ClientLibCopy(&desktop.library, library.lib.get());
        vyxdmobj_ClientLibListAddLib(&desktop.libraries, library.lib.get());
    }
    ~LibraryDesktop() { vyxdmobj_ClientLibListFree(&desktop.libraries); }
};

// A document id as the desktop's rows carry it: with its file name.
DocId withFileName(DocId id, const std::string& name)
{
    vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, name.c_str());
    return id;
}

// The tracked operation of a local file (0 when untracked).
LONG trackedOperation(const fs::path& file)
{
    DocId id{};
    LONG operation = 0;
    if (vyxtracking_objectGetDataByFileSpec(nullptr, 0, &id, nullptr, 0, nullptr, nullptr, &operation,
                                            file.string().c_str()) != S_OK)
        return 0;
    return operation;
}

TEST(AppIntOnLibrary, FetchPutsTheDocumentsFileIntoTheHostsFolder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocumentLibrary library("appint_fetch");
    LibraryDesktop running(library);
    const DocId plan = library.add("plan.txt", "plan from the library");
    const DocId sheet = withFileName(library.add("sheet.txt", "sheet from the library"), "sheet.txt");

    struct Case {
        LONG opId;
        DocId doc;
        const char* file;
        const char* content;
        bool checkedOut;
    } cases[] = {
        {8, plan, "plan.txt", "plan from the library", true},      // check out
        {10, sheet, "sheet.txt", "sheet from the library", false}, // copy
    };
    for (const Case& c : cases) {
        const fs::path host = qantest::freshFolder("host-" + std::to_string(c.opId));
        LibraryOperation op(c.opId, library);
        op.set(clcmd::appint::kCallerFlags, clcmd::appint::kCallerDocumentsGiven);
        op.text(clcmd::appint::kTargetDir, clcmd::appint::kTargetDirSize, host.string());
        op.add(&c.doc);
        EXPECT_EQ(op.run(), S_OK) << c.opId;
        EXPECT_EQ(readText(host / c.file), c.content) << c.opId << ": the file lands in the host's folder";
        EXPECT_EQ(clcmd::entryFile(op.entry(0)), (host / c.file).string()) << c.opId << ": and its path comes back";
        EXPECT_EQ(library.checkedOut(c.doc), c.checkedOut) << c.opId;
        EXPECT_EQ(trackedFile(c.doc), c.checkedOut ? (host / c.file).string() : "") << c.opId;
    }
}

} // namespace appintlibrary

namespace appintlibrary {

TEST(AppIntOnLibrary, TheReturnOfAViewedFileEndsTheView)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocumentLibrary library("appint_view_return");
    LibraryDesktop running(library);
    DocList docs({withFileName(library.add("plan.txt", "plan to look at"), "plan.txt")});
    const fs::path views = qantest::freshFolder("views");

    // The view (command 42) in a folder of its own, with its lock file.
    clcmd::CommandRecord view(vyxLibTypeHoldfastMgr, 42);
    prepare(view.get(), clcmd::flag::kPerDocument | clcmd::flag::kInteractive, views);
    clcmd::setWordAt(view.get(), 2252, 0x80);   // the action's own-folder option
    ASSERT_EQ(vyxmaincmd_cmdProcess(&docs.list, view.get(), nullptr, {}, library.lib.get()), S_OK);
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(views))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << "one folder of the view's own";
    const fs::path copy = folders[0] / "plan.txt";
    EXPECT_EQ(readText(copy), "plan to look at");
    EXPECT_TRUE(fs::exists(folders[0] / "plan.VWL")) << "the view's lock file";
    EXPECT_EQ(trackedOperation(copy), 42);
    EXPECT_FALSE(library.checkedOut(docs[0]));

    // The host hands the viewed file back: the view ends, the folder goes.
    LibraryOperation back(7, library);
    back.add(nullptr, copy.string());
    EXPECT_EQ(back.run(), S_OK);
    EXPECT_FALSE(fs::exists(folders[0])) << "the view's folder and its lock file are gone";
    EXPECT_EQ(trackedOperation(copy), 0) << "and its tracking record";
    EXPECT_TRUE(fs::exists(views)) << "the folder the views are made in stays";
    EXPECT_FALSE(library.checkedOut(docs[0])) << "nothing was checked in";
}

// The person's check-out ended with a check-in the library finished after
// his computer had stopped waiting for it. The first return of his copy (a
// Check In) tells him so and sends nothing; his copy stays as it is and is no
// longer recorded as a check-out, so that the next return (the office's
// close) does not tell him again: it meets a file of no library document's,
// as a copy from the library is, and asks what to do with it.
TEST(AppIntOnLibrary, ACopyWhoseCheckOutEndedSinceIsToldOnceAndKept)
{
    DocumentLibrary library("appint_checkout_ended");
    LibraryDesktop running(library);
    const DocId plan = withFileName(library.add("plan.txt", "plan from the library"), "plan.txt");
    const fs::path host = qantest::freshFolder("host-ended");
    {
        qantest::UiScript ui;
        answerErrors(ui);
        LibraryOperation out(8, library);
        out.set(clcmd::appint::kCallerFlags, clcmd::appint::kCallerDocumentsGiven);
        out.text(clcmd::appint::kTargetDir, clcmd::appint::kTargetDirSize, host.string());
        out.add(&plan);
        ASSERT_EQ(out.run(), S_OK);
    }
    const fs::path copy = host / "plan.txt";
    ASSERT_EQ(trackedOperation(copy), 11);
    writeText(copy, "the person's later words");
    library.item(plan)->checkIn();   // the check-in the library finished late
    const std::string versions = library.item(plan)->pid().versionId;

    const auto checkoutEndedTold = [](const qantest::UiScript& ui) {
        int told = 0;
        for (const auto& box : ui.messageBoxes())
            told += box.text.find("is no longer checked out") != std::string::npos;
        return told;
    };
    {
        qantest::UiScript ui;
        answerErrors(ui);
        LibraryOperation checkIn(7, library);
        checkIn.add(nullptr, copy.string());
        EXPECT_NE(checkIn.run(), S_OK);
        EXPECT_EQ(checkoutEndedTold(ui), 1);
    }
    EXPECT_EQ(readText(copy), "the person's later words");
    EXPECT_EQ(trackedOperation(copy), 0) << "still recorded as checked out here";

    // The later return asks about a file of no document's; nothing is done.
    qantest::UiScript ui;
    answerErrors(ui);
    constexpr UINT kAddOptionDialog = 3420;
    constexpr int kDoNothing = 3421;
    bool asked = false;
    ui.answerOnce(kAddOptionDialog, [&](plat::DialogDriver& d) {
        asked = true;
        d.press(kDoNothing);
    });
    LibraryOperation close(7, library);
    close.add(nullptr, copy.string());
    EXPECT_EQ(close.run(), S_OK);
    EXPECT_EQ(checkoutEndedTold(ui), 0) << "told again";
    EXPECT_TRUE(asked);
    EXPECT_EQ(readText(copy), "the person's later words");
    EXPECT_FALSE(library.checkedOut(plan));
    EXPECT_EQ(library.item(plan)->pid().versionId, versions) << "a version made";
}

} // namespace appintlibrary

namespace appintlibrary {

// A desktop that keeps the search and the rows it is given to show.
class ShowingDesktop : public DesktopStandIn {
public:
    HRESULT LoadSearchAndResults(plat::VARIANT* search, plat::VARIANT* rows) override
    {
        ++shown;
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        if (vyxdmobj_ObjectCreateFromVariant(object, search) == S_OK) {
            const utlVyxList& criteria = reinterpret_cast<VyxSearch*>(object)->criteria;
            for (DWORD i = 0; i < criteria.dwNumInList; ++i)
                values.emplace_back(
                    static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&criteria, i, sizeof(VyxCriteria)))->achValue);
        }
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectAllocFree(&object);
        DocSearchResults results{};
        if (vyxdmobj_DocSearchResultsCreateFromVariant(&results, rows) == S_OK) {
            for (DWORD row = 0; row < results.dwNumRows; ++row) {
                DocId id{};
                if (vyxdmobj_DocIdGetFromDocSearchResults(&id, &results, row) == S_OK)
                    items.emplace_back(id.id.holdfast.achItemId);
            }
        }
        vyxdmobj_DocSearchResultsFree(&results);
        std::sort(items.begin(), items.end());
        return S_OK;
    }
    int shown = 0;
    std::vector<std::string> values;
    std::vector<std::string> items;
};

TEST(AppIntOnLibrary, CheckOutOfASavedSearchRunsTheSearch)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocumentLibrary library("appint_saved_search");
    const char* name = library.lib->session.hdr.achName;
    storeConfiguration(library);
    // The properties a search view shows, as the cache service keeps them.
    utlVyxList definitions{};
    const DWORD text = static_cast<DWORD>(hf::kAttrVarChar) << 3;
    for (auto [property, word] : {std::pair{"DcTitle", text}, std::pair{"FileName", text},
                                  std::pair{"VERSIONID", text | (1u << 15)}}) {
        Object def(vyxDmObjTypeDocPropDef, property);
        def.setText(kPropDefDisplayName, 65, property);
        def.setWord(kPropDefValueSize, 64);
        def.setWord(kPropDefLibTypeWord, word);
        vyxdmobj_ObjectListAddObject(&definitions, def.object);
    }
    EXPECT_EQ(vyxcache_serverWriteObjectList(&definitions, name, vyxDmObjTypeDocPropDef, nullptr, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);
    ShowingDesktop desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, library.lib.get());

    // Two documents titled "pump" and one titled otherwise.
    std::vector<std::string> pumps;
    DocList found;
    for (auto [file, title] : {std::pair{"pump-a.txt", "pump"}, std::pair{"valve.txt", "valve"},
                               std::pair{"pump-b.txt", "pump"}}) {
        const DocId id = library.add(file, file);
        auto item = library.item(id);
        item->setAttribute("DcTitle", hf::Value::text(title));
        item->update();
        if (std::string(title) == "pump")
            pumps.emplace_back(id.id.holdfast.achItemId);
    }
    std::sort(pumps.begin(), pumps.end());

    // The saved search: a document of the library holding a search for the title.
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    auto* search = reinterpret_cast<VyxSearch*>(object);
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = 4;   // result rows
    search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    VyxCriteria pump{};
    std::strcpy(pump.achPropertyName, "DcTitle");
    std::strcpy(pump.achSearchOp, "=");
    std::strcpy(pump.achValue, "pump");
    std::strcpy(pump.achLogical1, "and");
    vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &pump);
    char path[kPathSize] = {};
    const fs::path folder = qantest::freshFolder("saved-search");
    ASSERT_EQ(vyxdmobj_SavedSearchCreateDataFile(path, "pumps.Vxl", folder.c_str(), object), S_OK);
    vyxdmobj_ObjectFree(object);
    vyxdmobj_ObjectAllocFree(&object);
    DocList saved({withFileName(library.add("pumps.Vxl", readText(path)), "pumps.Vxl")});

    // The check-out of the saved search runs it and shows what it finds.
    const fs::path work = qantest::freshFolder("saved-search-work");
    clcmd::CommandRecord checkout(vyxLibTypeHoldfastMgr, 11);
    prepare(checkout.get(), clcmd::flag::kPerDocument | clcmd::flag::kInteractive, work);
    EXPECT_EQ(vyxmaincmd_cmdProcess(&saved.list, checkout.get(), nullptr, {}, library.lib.get()), S_OK);
    EXPECT_EQ(desktop.shown, 1) << "the search's rows go to the desktop";
    // The search loaded from the library, with its condition once: the
    // library does not add the saved search's conditions again to a search
    // that carries them.
    EXPECT_EQ(desktop.values, std::vector<std::string>{"pump"}) << "the search loaded from the library";
    EXPECT_EQ(desktop.items, pumps) << "the documents the search finds";
    EXPECT_TRUE(fs::is_empty(work)) << "nothing is checked out";
    EXPECT_FALSE(library.checkedOut(saved[0]));
    for (const std::string& item : pumps)
        EXPECT_FALSE(library.checkedOut(docId(item)));
}

// An id handed over bare (no file name, as an add-in or the automation
// interface may send it) is read from the library before its file moves:
// copy and view bring the file under its library name, as check-out does.
TEST(AppIntOnLibrary, CopyViewAndCheckOutOfABareIdReadItFromTheLibraryFirst)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocumentLibrary library("bare_document_id");
    LibraryDesktop running(library);
    const DocId added = library.add("layout.txt", "the library's layout");
    const struct {
        LONG cmdId;
        bool checksOut;
    } cases[] = {{13, false}, {42, false}, {11, true}};
    for (const auto& c : cases) {
        DocList docs({added});
        std::memset(docs[0].achFileName, 0, sizeof docs[0].achFileName);
        const fs::path work = qantest::freshFolder("bare-" + std::to_string(c.cmdId));
        clcmd::CommandRecord command(vyxLibTypeHoldfastMgr, c.cmdId);
        prepare(command.get(), clcmd::flag::kPerDocument | clcmd::flag::kInteractive, work);
        ASSERT_EQ(vyxmaincmd_cmdProcess(&docs.list, command.get(), nullptr, {}, library.lib.get()), S_OK) << c.cmdId;
        EXPECT_EQ(readText(work / "layout.txt"), "the library's layout") << c.cmdId;
        EXPECT_EQ(library.checkedOut(added), c.checksOut) << c.cmdId;
    }
    EXPECT_TRUE(ui.messageBoxes().empty());
}

} // namespace appintlibrary
