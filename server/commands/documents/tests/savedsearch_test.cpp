// server/commands/documents/tests/savedsearch_test.cpp — saved searches kept
// as library documents: loaded (38, operation 3) and saved back as the
// document's new version (operation 2), the client's way (driver → QanCmdS →
// QanCdTwS → the Holdfast object layer on a scratch repository).

#include "server/commands/documents/tests/xmltest.h"

#include "core/objects/queries/query.h"
#include "core/util/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cdtwstest;

namespace {

constexpr LONG kSavedSearch = 38;
constexpr LONG kSave = 2, kLoad = 3;
constexpr std::size_t kSavedSearchId = 8780;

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
    explicit AttachedSearch(Command& command)
        : Attached(command, &DmCmd::pVyxSearch, vyxDmObjTypeVyxSearch, sizeof(VyxSearch))
    {
        as<VyxSearch>()->lSearchType = kVyxSearchByCriteria;
        as<VyxSearch>()->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    }
    VyxSearch* operator->() const { return as<VyxSearch>(); }
    DocId& document() { return *reinterpret_cast<DocId*>(as<BYTE>() + kSavedSearchId); }
    // The values of the search's criteria, in order.
    std::vector<std::string> values() const
    {
        std::vector<std::string> out;
        const utlVyxList& criteria = as<VyxSearch>()->criteria;
        for (DWORD i = 0; i < criteria.dwNumInList; ++i)
            out.emplace_back(
                static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&criteria, i, sizeof(VyxCriteria)))->achValue);
        return out;
    }
};

class SavedSearches : public Documents {
protected:
    // A saved search document whose search asks for the title.
    DocId addSavedSearch(const char* name, const char* title)
    {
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
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectAllocFree(&object);
        return named(addDocument(fs::path(path).filename().string(), readFile(path)), fs::path(path).filename());
    }

    // The id as a client holds it: with the document's file name.
    static DocId named(DocId id, const fs::path& name)
    {
        std::snprintf(id.achFileName, sizeof id.achFileName, "%s", name.c_str());
        return id;
    }

    HRESULT run(LONG operation, Command& command)
    {
        command.at<LONG>(3828) = operation;
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        return reply.hr;
    }
};

} // namespace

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
    reloaded.document().id.holdfast.achVersion[0] = '\0';
    ASSERT_EQ(run(kLoad, again), S_OK);
    EXPECT_EQ(reloaded.values(), (std::vector<std::string>{"plan", "section"}));
}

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
        std::unique_ptr<AttachedSearch> search;
        if (c.attach) {
            search = std::make_unique<AttachedSearch>(command);
            search->document() = plain;
            const VyxCriteria kept = criterion("DcTitle", "kept");
            vyxdmobj_VyxQueryCriteriaListAdd(&(*search)->criteria, &kept);
        }
        EXPECT_EQ(run(c.operation, command), E_FAIL) << c.what;
        if (search) {
            EXPECT_EQ(search->values(), std::vector<std::string>{"kept"}) << c.what;
        }
    }
}
