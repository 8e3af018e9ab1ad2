// server/commands/documents/tests/savedsearch_test.cpp — saved searches kept
// as library documents: loaded (38, operation 3) and saved back as the
// document's new version (operation 2), the client's way (driver → QanCmdS →
// QanCdTwS → the Holdfast object layer on a scratch repository).

#include "server/commands/documents/tests/xmltest.h"

#include "core/objects/queries/query.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "platform/module.h"
#include "core/util/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace cdtwstest;

namespace {

constexpr LONG kSavedSearch = 38;
constexpr LONG kSave = 2, kLoad = 3;
// Byte offset inside the VyxSearch record, not inside the command; document() reads and writes a
// DocId in place there.
constexpr std::size_t kSavedSearchId = 8780;
constexpr LONG kSearchWithView = 235;
constexpr std::size_t kViewCfgName = 4468;

// Value-initialised, so fields not set here stay zero. The strings go into fixed arrays without a
// length check, so callers must pass ones that fit.
VyxCriteria criterion(const char* property, const char* value)
{
    VyxCriteria c{};
    std::strcpy(c.achPropertyName, property);
    std::strcpy(c.achSearchOp, "=");
    std::strcpy(c.achValue, value);
    std::strcpy(c.achLogical1, "and");
    return c;
}

// A criteria search record attached to the command.
class AttachedSearch : public xmltest::Attached {
public:
    // The base gets the command's pVyxSearch slot together with the record type and size. The
    // record starts as a criteria search with no conditions, so conditions found after a load came
    // from the document.
    explicit AttachedSearch(Command& command)
        : Attached(command, &DmCmd::pVyxSearch, vyxDmObjTypeVyxSearch, sizeof(VyxSearch))
    {
        as<VyxSearch>()->lSearchType = kVyxSearchByCriteria;
        as<VyxSearch>()->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    }
    VyxSearch* operator->() const { return as<VyxSearch>(); }
    // A reference into the record itself: assigning to it changes the id the command carries.
    DocId& document() { return *reinterpret_cast<DocId*>(as<BYTE>() + kSavedSearchId); }
    // The values of the search's criteria, in order.
    std::vector<std::string> values() const
    {
        // Copies the strings, so the result does not depend on the record afterwards. A search
        // without conditions gives an empty vector.
        std::vector<std::string> out;
        const utlVyxList& criteria = as<VyxSearch>()->criteria;
        for (DWORD i = 0; i < criteria.dwNumInList; ++i)
            out.emplace_back(
                static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&criteria, i, sizeof(VyxCriteria)))->achValue);
        return out;
    }
};

// On the real driver (SavedSearches), or on the double where the test
// watches the search the driver is asked to run (WatchedSavedSearches).
template <class Base>
class SavedSearchesOn : public Base {
protected:
    using Base::addDocument;
    using Base::driver;

    // Writes property definitions (name, display name, width) into the
    // server cache of the library, as the cache service keeps them.
    static void cacheDefinitions(const char* library,
                                 std::initializer_list<std::tuple<const char*, const char*, LONG>> definitions)
    {
        using Write = HRESULT (*)(const utlVyxList*, const char*, LONG, const char*, const ClientCheck*, DWORD);
        // Static, so the module is loaded on the first call only and the handle is kept for later
        // ones.
        static const plat::ModuleHandle cache = plat::loadModule("QanCache");
        // The function is found by name at run time. The compiler cannot compare Write with the
        // real signature, so the two must be kept in step by hand.
        const auto write = plat::moduleFunction<Write>(cache, "vyxcache_serverWriteObjectList");
        // A fatal assertion returns from this helper only; the calling test goes on.
        ASSERT_NE(write, nullptr);
        utlVyxList list{};
        // The list gets its full size up front and the loop fills the items in place. They are
        // spaced by kDmObjLargestSize, not by sizeof(DocPropDef), so every access must use that
        // same size.
        vyxdmobj_ObjectListCreate(&list, static_cast<DWORD>(definitions.size()));
        DWORD i = 0;
        for (const auto& [name, display, width] : definitions) {
            auto* d = static_cast<DocPropDef*>(vyxutil_utlVyxListItem(&list, i++, kDmObjLargestSize));
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(d), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef,
                                      nullptr);
            std::strcpy(d->hdr.achName, name);
            std::strcpy(d->achDisplayName, display);
            d->lValueSize = width;
        }
        const ClientCheck never{0, 0, 0};
        // EXPECT rather than ASSERT, so that the list is still freed when the write fails.
        EXPECT_EQ(write(&list, library, vyxDmObjTypeDocPropDef, nullptr, &never, 0), S_OK);
        vyxdmobj_ObjectListFree(&list);
    }

    // A saved search document whose search asks for the title.
    DocId addSavedSearch(const char* name, const char* title)
    {
        // Builds the search as a record, has the library write it to a data file in a fresh
        // folder, then stores the bytes of that file as a document. The document therefore has the
        // format the library itself produces.
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        auto* search = reinterpret_cast<VyxSearch*>(object);
        search->lSearchType = kVyxSearchByCriteria;
        search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
        const VyxCriteria c = criterion("DcTitle", title);
        vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
        char path[261] = {};
        const fs::path folder = qantest::freshFolder("saved");
        EXPECT_EQ(vyxdmobj_SavedSearchCreateDataFile(path, name, folder.c_str(), object), S_OK);
        // The record's contents are released while it is still allocated; the allocation goes
        // afterwards.
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectAllocFree(&object);
        // The document's name is taken from the path that was handed back, not from the name
        // argument, so it is the one the file really got.
        return named(addDocument(fs::path(path).filename().string(), readFile(path)), fs::path(path).filename());
    }

    // The id as a client holds it: with the document's file name.
    static DocId named(DocId id, const fs::path& name)
    {
        // The id came in by value, so the caller's copy keeps its old name. A name too long for
        // the field is cut and still terminated.
        std::snprintf(id.achFileName, sizeof id.achFileName, "%s", name.c_str());
        return id;
    }

    // No current document is sent: the search record names the document it is loaded from or saved
    // to.
    HRESULT run(LONG operation, Command& command)
    {
        command.at<LONG>(3828) = operation;
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        return reply.hr;
    }
};

using SavedSearches = SavedSearchesOn<RealDocuments>;
using WatchedSavedSearches = SavedSearchesOn<Documents>;

} // namespace

// Each of the three commands has a search record of its own, so the final load cannot pass on
// conditions left over from the save.
TEST_F(SavedSearches, LoadAndSaveGoThroughTheDocument)
{
    const DocId document = addSavedSearch("drawings.Vxl", "plan");

    Command load(kSavedSearch);
    AttachedSearch loaded(load);
    loaded.document() = document;
    ASSERT_EQ(run(kLoad, load), S_OK);
    EXPECT_EQ(loaded.values(), std::vector<std::string>{"plan"});
    EXPECT_STREQ(loaded.document().id.holdfast.achItemId, document.id.holdfast.achItemId)
        << "the record still names its document";

    // Saved back with a second condition: the document's new version.
    Command save(kSavedSearch);
    AttachedSearch saving(save);
    saving.document() = document;
    // This record was never loaded, so both conditions are given. The reload must then give plan,
    // section; plan, plan, section would mean the save had added to the old search instead of
    // replacing it.
    for (const char* value : {"plan", "section"}) {
        const VyxCriteria c = criterion("DcTitle", value);
        vyxdmobj_VyxQueryCriteriaListAdd(&saving->criteria, &c);
    }
    ASSERT_EQ(run(kSave, save), S_OK);
    EXPECT_FALSE(checkedOut(document)) << "checked in again";

    // The document's latest version holds the saved search.
    Command again(kSavedSearch);
    AttachedSearch reloaded(again);
    reloaded.document() = document;
    // Only the record's copy of the id loses its version; document keeps its own.
    reloaded.document().id.holdfast.achVersion[0] = '\0';
    ASSERT_EQ(run(kLoad, again), S_OK);
    EXPECT_EQ(reloaded.values(), (std::vector<std::string>{"plan", "section"}));
}

// Each attached search carries one condition beforehand, so a refusal that had already cleared or
// replaced the list would show.
TEST_F(SavedSearches, RefusalsLeaveTheSearchAsItWas)
{
    const DocId plain = named(addDocument("notes.txt", "not a search"), "notes.txt");
    struct Case {
        const char* what;
        LONG operation;
        bool attach;
    } cases[] = {
        {"a document that is no saved search", kLoad, true},
        {"an unknown operation", 5, true},
        {"no search record", kLoad, false},
    };
    for (const Case& c : cases) {
        Command command(kSavedSearch);
        // Declared after the command, so it is destroyed first, while the command it refers to
        // still exists.
        std::unique_ptr<AttachedSearch> search;
        if (c.attach) {
            search = std::make_unique<AttachedSearch>(command);
            search->document() = plain;
            const VyxCriteria kept = criterion("DcTitle", "kept");
            // The star reaches the AttachedSearch, whose own arrow operator then leads to the
            // VyxSearch record.
            vyxdmobj_VyxQueryCriteriaListAdd(&(*search)->criteria, &kept);
        }
        EXPECT_EQ(run(c.operation, command), E_FAIL) << c.what;
        if (search) {
            EXPECT_EQ(search->values(), std::vector<std::string>{"kept"}) << c.what;
        }
    }
}

TEST_F(WatchedSavedSearches, ASavedSearchRunsWithTheColumnsOfAViewConfiguration)
{
    DocId document = addSavedSearch("drawings.Vxl", "plan");
    // The library's property definitions, in the server cache of a library
    // name of this test's own.
    std::strcpy(driver->session().hdr.achName, "Lib_SearchWithView");
    // The library name must equal the one just given to the session. FileName is defined but not
    // in the view, and the view's NoSuchProperty is not defined, so the columns show which of the
    // two lists they follow.
    cacheDefinitions("Lib_SearchWithView", {{"DcTitle", "Title", 40}, {"FileName", "File", 25}});
    DmObj* view = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&view, vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr), S_OK);
    std::strcpy(view->hdr.achName, "Drawings");
    auto* cfg = reinterpret_cast<ViewCfg*>(view);
    cfg->lTextCount = 2;   // the view's property list
    std::strcpy(cfg->achTexts[0], "DcTitle");
    std::strcpy(cfg->achTexts[1], "NoSuchProperty");
    ASSERT_EQ(driver->writeObject(view), S_OK);
    vyxdmobj_ObjectAllocFree(&view);

    // The search the driver is asked to run, as it arrives.
    std::vector<BYTE> searched;
    // The returned nullopt supplies no result, so this hook only watches the search.
    driver->intercept = [&](cmdtest::Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
        if (call == cmdtest::Call::VyxSearch && first) {
            DmObj* record = nullptr;
            vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
            if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(record, first)))
                searched.assign(reinterpret_cast<BYTE*>(record), reinterpret_cast<BYTE*>(record) + sizeof(VyxSearch));
            // The snapshot holds the record's bytes, not what its pointers lead to. After this
            // call only fields stored inline, such as the view settings, may be read from it.
            vyxdmobj_ObjectFree(record);
            vyxdmobj_ObjectAllocFree(&record);
        }
        return std::nullopt;
    };
    // Hides the fixture's run. For this command offset 3828 holds the document's id, where the
    // saved search command has its operation.
    auto run = [&](const DocId& id, const char* viewName) {
        Command command(kSearchWithView);
        command.at<DocId>(3828) = id;
        std::strcpy(command.text(kViewCfgName), viewName);
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        return reply.hr;
    };

    ASSERT_EQ(run(document, "Drawings"), S_OK);
    // Fails when no search arrived, and must stay fatal because the reads below rely on the full
    // size.
    ASSERT_EQ(searched.size(), sizeof(VyxSearch));
    // The offsets below count from viewSettings. Columns start at 2956 and are 80 bytes apart, so
    // the second is at 3036; a width lies 68 bytes into its column, the first at 3024.
    const BYTE* v = searched.data() + offsetof(VyxSearch, viewSettings);
    EXPECT_STREQ(reinterpret_cast<const char*>(v + 260), "Drawings");
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(v + 348), 2u) << "the view's property list";
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(v + 2952), 2u) << "a display column per property";
    EXPECT_STREQ(reinterpret_cast<const char*>(v + 2956), "Title") << "a defined property shows its display name";
    EXPECT_EQ(*reinterpret_cast<const LONG*>(v + 2956 + 68), 40) << "and its width";
    EXPECT_STREQ(reinterpret_cast<const char*>(v + 2956 + 80), "NoSuchProperty")
        << "a property without a definition keeps its name";
    // Only Title adds to the sum: 40 from its definition and nothing for the undefined property.
    // The 25 of FileName stays out because the view does not list it.
    EXPECT_EQ(*reinterpret_cast<const LONG*>(v + 6652), 40) << "the total width";

    // Drops the snapshot of the successful run, which would otherwise make the last check fail.
    searched.clear();
    EXPECT_EQ(run(DocId{}, "Drawings"), E_FAIL) << "no saved search";
    EXPECT_TRUE(FAILED(run(document, "NoSuchView"))) << "no view configuration";
    EXPECT_TRUE(searched.empty()) << "nothing was searched";
}

// The saved search's conditions are taken only when the search sent has none of its own: none
// gives pump, pump stays a single pump, and valve is not joined by pump.
TEST_F(WatchedSavedSearches, ASearchNamingASavedSearchHasItsConditionsOnce)
{
    const DocId document = addSavedSearch("pumps.Vxl", "pump");
    // The conditions of the search the driver is asked to run.
    std::vector<std::string> searched;
    driver->intercept = [&](cmdtest::Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
        if (call == cmdtest::Call::VyxSearch && first) {
            DmObj* record = nullptr;
            vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
            if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(record, first))) {
                const utlVyxList& criteria = reinterpret_cast<VyxSearch*>(record)->criteria;
                for (DWORD i = 0; i < criteria.dwNumInList; ++i)
                    searched.emplace_back(static_cast<const VyxCriteria*>(
                                              vyxutil_utlVyxListItem(&criteria, i, sizeof(VyxCriteria)))
                                              ->achValue);
            }
            vyxdmobj_ObjectFree(record);
            vyxdmobj_ObjectAllocFree(&record);
            // Answers the search here and leaves the rows untouched.
            return S_OK;   // found nothing
        }
        return std::nullopt;
    };
    struct Case {
        const char* what;
        std::vector<const char*> own;   // conditions the search carries when sent
        std::vector<std::string> expected;
    } cases[] = {
        {"the saved search named alone takes its conditions", {}, {"pump"}},
        {"a search loaded from the saved search keeps them once", {"pump"}, {"pump"}},
        {"conditions changed after loading are searched as they are", {"valve"}, {"valve"}},
    };
    for (const Case& c : cases) {
        // This command only houses the record; the search goes straight to the driver's
        // VyxSearchCmd below.
        Command command(kSavedSearch);
        AttachedSearch search(command);
        search.document() = document;
        for (const char* value : c.own) {
            const VyxCriteria own = criterion("DcTitle", value);
            vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &own);
        }
        // The hook appends, so the conditions of the previous case must go first.
        searched.clear();
        plat::Variant form, rows;
        // The operator is called by name because the cast needs the plain record pointer.
        vyxdmobj_ObjectWriteToVariant(&form, reinterpret_cast<DmObj*>(search.operator->()));
        EXPECT_TRUE(SUCCEEDED(driver->VyxSearchCmd(&form, &rows))) << c.what;
        EXPECT_EQ(searched, c.expected) << c.what;
    }
}
