// server/commands/documents/tests/search_test.cpp — the search command entry
// through the dispatcher: each category reaches its search, unknown
// categories fail and write nothing, configuration searches get the result
// kind of their sub-type, and document searches that have nothing to look
// for (a Holdfast search without criteria, a smart folder whose saved
// searches add none) are answered without searching.

#include "server/commands/documents/searchcmd.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/tests/support/velcordriver.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

using namespace cdtwstest;
using cmdtest::Call;
using cmdtest::DriverRef;
using cmdtest::HoldfastDriver;

namespace {

struct Search {
    DmObj* object = nullptr;
    Search(LONG category, DWORD flags = 0)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        get()->lSearchType = category;
        get()->dwCriteriaFlags = flags;
    }
    ~Search() { vyxdmobj_ObjectAllocFree(&object); }
    VyxSearch* get() const { return reinterpret_cast<VyxSearch*>(object); }
    template <class T>
    T& at(std::size_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(object) + offset);
    }
};

// Searches through the real driver (RealSearchCommand) or through the
// double, whose calls are counted (SearchCommand).
template <class Driver>
class SearchCommandOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_unique<cmdtest::Ref<Driver>>(Driver::create());
        if constexpr (std::is_same_v<Driver, HoldfastDriver>)
            d()->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
                return VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
            };
        library = plat::loadModuleBeside(reinterpret_cast<const void*>(&vyxcfgs_LibraryOfKind), "QanCdTwS");
        entry = plat::moduleFunction<VyxDmCmdServerVyxSearchCmdFn>(library, "VyxDmCmdServerVyxSearchCmd");
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override { plat::unloadModule(library); }
    Driver* d() { return driver->get(); }

    // The search as a client sends it: through the driver and the dispatcher.
    HRESULT run(Search& search, plat::Variant* result)
    {
        plat::Variant form;
        vyxdmobj_ObjectWriteToVariant(&form, search.object);
        const HRESULT hr = d()->VyxSearchCmd(&form, result);
        vyxdmobj_ObjectFree(search.object);
        vyxdmobj_ObjectCreateFromVariant(search.object, &form);
        return hr;
    }

    std::unique_ptr<cmdtest::Ref<Driver>> driver;
    plat::ModuleHandle library;
    VyxDmCmdServerVyxSearchCmdFn entry = nullptr;
};

using SearchCommand = SearchCommandOn<HoldfastDriver>;
// The real drivers of all library types, for the searches they answer alike.
template <class Driver>
class RealSearchCommand : public SearchCommandOn<Driver> {};
TYPED_TEST_SUITE(RealSearchCommand, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);
// The real Holdfast driver: it lists the access and members of a folder it
// does not have as empty, where a Brixom library reports the missing folder.
using RealHoldfastSearchCommand = SearchCommandOn<cmdtest::RealDriver>;

} // namespace

TEST_F(SearchCommand, UnknownCategoriesFailAndOthersReachTheDriversSearch)
{
    for (LONG category : {0, 12, 14, 23, 99}) {
        Search search(category);
        plat::Variant result;
        EXPECT_EQ(run(search, &result), E_FAIL) << category;
        EXPECT_EQ(result.vt, plat::VT_EMPTY) << category << ": nothing written";
    }
    EXPECT_EQ(d()->calls(Call::VyxSearch), 0);
    int reached = 0;
    for (LONG category : {2, 3, 4, 5, 6, 13, 15, 16, 17, 18, 19, 20, 21, 22}) {
        Search search(category);
        plat::Variant result;
        run(search, &result);
        EXPECT_EQ(d()->calls(Call::VyxSearch), ++reached) << category;
    }
}

TYPED_TEST(RealSearchCommand, ConfigurationSearchesTakeTheResultKindOfTheirSubType)
{
    const struct {
        DWORD subType;
        LONG resultKindBefore, resultKindAfter;
    } cases[] = {
        {2, 0, 5}, {3, 0, 6}, {4, 0, 8}, {5, 0, 9}, {6, 0, 10}, {7, 0, 7}, {8, 0, 11}, {9, 12, 12},
        {9, 3, 2}, {10, 0, 13}, {11, 0, 14}, {12, 0, 15}, {13, 0, 22}, {0, 1, 1}, {0, 4, 2},
    };
    for (const auto& c : cases) {
        Search search(1, c.subType);
        search.get()->lSubType = c.resultKindBefore;
        search.get()->lObjKind = vyxDmObjTypeFolder;
        plat::Variant result;
        this->entry(search.get(), &result, this->d());
        EXPECT_EQ(search.get()->lSubType, c.resultKindAfter) << c.subType << "/" << c.resultKindBefore;
    }
    // Full objects of a kind kept by the object layer come back as an object list.
    for (const char* name : {"G1", "G2"}) {
        DmObj* group = nullptr;
        vyxdmobj_ObjectAllocInitialize(&group, vyxLibTypeHoldfastMgr, vyxDmObjTypeGroupCfg, nullptr);
        vyxutil_utlSafeStrcpy(group->hdr.achName, sizeof group->hdr.achName, name);
        EXPECT_EQ(this->d()->writeObject(group), S_OK);
        vyxdmobj_ObjectAllocFree(&group);
    }
    Search search(1, 0);
    search.get()->lSubType = 1;
    search.get()->lObjKind = vyxDmObjTypeGroupCfg;
    search.at<LONG>(1848) = 1;   // objects without a second name
    plat::Variant result;
    ASSERT_EQ(this->run(search, &result), S_OK);
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &result), S_OK);
    EXPECT_EQ(list.dwNumInList, 2u);
    vyxdmobj_ObjectListFree(&list);
}

TEST_F(RealHoldfastSearchCommand, FolderCategoriesSetTheirKindsAndReachTheFolderSearches)
{
    const struct {
        LONG category, resultKind, objectKind;
    } cases[] = {{8, 16, 57}, {10, 17, 58}, {11, 19, 59}};
    for (const auto& c : cases) {
        Search search(c.category);
        plat::Variant result;
        EXPECT_EQ(entry(search.get(), &result, d()), S_OK) << c.category;
        EXPECT_EQ(search.get()->lSubType, c.resultKind) << c.category;
        EXPECT_EQ(search.get()->lObjKind, c.objectKind) << c.category;
        EXPECT_NE(result.vt, plat::VT_EMPTY) << c.category << ": the list, empty or not";
    }
}

TEST_F(SearchCommand, NothingToLookForIsNotSearched)
{
    // A Holdfast criteria search without criteria or saved search.
    Search empty(7, kVyxSearchCriteriaFlags);
    plat::Variant result;
    EXPECT_EQ(run(empty, &result), S_OK);
    EXPECT_EQ(result.vt, plat::VT_EMPTY);
    EXPECT_EQ(d()->calls(Call::VyxSearch), 0);

    // Asked to search even without criteria, it goes to the driver.
    Search anyway(7, kVyxSearchCriteriaFlags);
    anyway.get()->dwLibCriteriaFlags = kSearchOptionWithoutCriteria;
    plat::Variant found;
    run(anyway, &found);
    EXPECT_EQ(d()->calls(Call::VyxSearch), 1);

    // A smart folder (search type 0, folder kind 1) becomes a criteria
    // search; its folder names no saved search, so nothing is looked for.
    FolderCfg smart{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&smart), vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
    vyxutil_utlSafeStrcpy(smart.hdr.achName, sizeof smart.hdr.achName, "1234");
    smart.dwFolderWord = kFolderCfgTypeDocument;
    ASSERT_EQ(d()->writeObject(reinterpret_cast<DmObj*>(&smart)), S_OK);
    Search folder(7, 0);
    folder.at<DWORD>(kSearchFolderKind) = 1;
    auto& path = folder.at<FolderLink>(kSearchFolderPath);
    path.lNodeCount = 2;
    vyxutil_utlSafeStrcpy(path.aNodes[0].achLocalId, sizeof path.aNodes[0].achLocalId, kFolderRootId);
    vyxutil_utlSafeStrcpy(path.aNodes[1].achLocalId, sizeof path.aNodes[1].achLocalId, "1234");
    plat::Variant none;
    EXPECT_EQ(entry(folder.get(), &none, d()), S_OK);
    EXPECT_EQ(folder.get()->dwCriteriaFlags & kVyxSearchTypeMask, kVyxSearchCriteriaFlags) << "now a criteria search";
    EXPECT_EQ(d()->calls(Call::VyxSearch), 1);

    // A search naming a saved search that cannot be fetched still runs.
    Search saved(7, kVyxSearchCriteriaFlags);
    vyxdmobj_DocIdSetIdAndVersion(&saved.at<DocId>(kSearchSavedSearch), vyxLibTypeHoldfastMgr, "SAVED", "1");
    plat::Variant rows;
    run(saved, &rows);
    EXPECT_EQ(d()->calls(Call::VyxSearch), 2);
}
