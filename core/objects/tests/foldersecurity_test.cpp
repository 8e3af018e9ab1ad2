// The desktop folder security filter.

#include "core/objects/session/foldersecurity.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/tests/fake_driver.h"
#include "core/objects/variants/objvariant.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The entry starts zeroed and at most size - 1 characters are copied, so a long name is cut and
// still terminated. Kind and level share dwAccess: level 6 is stored as 6 <<
// kAccessEntryLevelShift, beside the kind's bits.
AccessEntry entry(const char* name, DWORD kind, DWORD level)
{
    AccessEntry e{};
    std::strncpy(e.achName, name, sizeof e.achName - 1);
    e.dwAccess = kind | (level << kAccessEntryLevelShift);
    return e;
}

// idFlags carries the folder's default level, made with kLevel, and may add kFolderIdRepository.
struct FolderSpec {
    const char* id;
    DWORD idFlags;
    std::vector<AccessEntry> entries;
    bool askLibrary = false;
};

// A cache folder list made of the specs.
struct CacheFolders {
    utlVyxList list{};
    explicit CacheFolders(const std::vector<FolderSpec>& specs)
    {
        EXPECT_EQ(vyxdmobj_CacheFolderListCreate(&list, static_cast<DWORD>(specs.size())), S_OK);
        for (std::size_t i = 0; i < specs.size(); ++i) {
            CacheFolder& f = at(i);
            // Neither this copy nor that of the entries checks its room: an id must fit
            // achLocalId, and a spec may have at most kCacheFolderMaxAccessEntries entries.
            std::strcpy(f.desktop.folder.achLocalId, specs[i].id);
            f.desktop.folder.dwFlags = specs[i].idFlags;
            f.bFlags = specs[i].askLibrary ? kCacheFolderAskLibrary : 0;
            f.dwAccessCount = static_cast<DWORD>(specs[i].entries.size());
            std::copy(specs[i].entries.begin(), specs[i].entries.end(), f.aAccess);
        }
    }
    ~CacheFolders() { vyxdmobj_CacheFolderListFree(&list); }
    // The index is not checked, and the reference points into the list's block, so it is good only
    // while this object lives.
    CacheFolder& at(std::size_t i) { return static_cast<CacheFolder*>(list.pArray.get())[i]; }
    // The filter writes the level it worked out back into the cached record. Reading it here
    // therefore works for folders that the filter left out of its output too.
    DWORD level(std::size_t i) { return (at(i).desktop.dwAccess & kDesktopFolderLevelMask) >> kDesktopFolderLevelShift; }
};

// Names are set only for the two library types that have a branch here; for any other type, such
// as vyxLibTypeVelcorDoc, user and group are ignored.
std::unique_ptr<LibSession> session(LONG libType, const char* user, const char* group)
{
    auto s = std::make_unique<LibSession>();
    s->hdr.objType = vyxDmObjTypeSession;
    s->hdr.libType = libType;
    if (libType == vyxLibTypeBrixomDS) {
        std::strcpy(s->brixom.achUser, user);
        std::strcpy(s->brixom.achGroup, group);
    } else if (libType == vyxLibTypeHoldfastMgr) {
        std::strcpy(s->holdfast.achUser, user);
        std::strcpy(s->holdfast.achGroup, group);
    }
    return s;
}

// The ids of the kept folders, in order.
std::string kept(const utlVyxList& folders)
{
    std::string ids;
    // A comma goes before each id but the first, so an empty list gives an empty string.
    for (DWORD i = 0; i < folders.dwNumInList; ++i)
        ids += std::string(i ? "," : "") + static_cast<const DesktopFolder*>(folders.pArray.get())[i].folder.achLocalId;
    return ids;
}

constexpr DWORD kLevel(DWORD level) { return level << kFolderIdLevelShift; }

TEST(DesktopFolderSecurity, LevelsFromTheFoldersOwnEntriesAndTheMinimum)
{
    // For ann of group staff, DEF2 has no entries and keeps its default 2. In USER6 the group
    // entry "ann" does not count as the user, while "ANN" matches without regard to case and gives
    // 6. GROUP5 takes 5 from its first staff entry, over both the later 2 and the default 7. NONE
    // names only bob and stays at 0.
    CacheFolders cached({
        {"DEF2", kLevel(2), {}},
        {"USER6", kLevel(1), {entry("ann", kAccessEntryKindGroup, 3), entry("ANN", kAccessEntryKindUser, 6)}},
        {"GROUP5", kLevel(7), {entry("other", kAccessEntryKindUser, 1), entry("Staff", kAccessEntryKindGroup, 5),
                               entry("staff", kAccessEntryKindGroup, 2)}},
        {"NONE", 0, {entry("bob", kAccessEntryKindUser, 7)}},
    });
    const auto holdfast = session(vyxLibTypeHoldfastMgr, "ann", "staff");
    struct Case {
        LONG minimum;
        // The minimum is inclusive: 5 keeps GROUP5 at exactly 5, 0 keeps even a folder of level 0,
        // and 8 is above every level here.
        const char* expected;
    } cases[] = {{0, "DEF2,USER6,GROUP5,NONE"}, {5, "USER6,GROUP5"}, {6, "USER6"}, {8, ""}};
    for (const Case& c : cases) {
        utlVyxList out{};
        ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, c.minimum, holdfast.get(), nullptr), S_OK);
        EXPECT_EQ(kept(out), c.expected) << c.minimum;
        vyxdmobj_DesktopFolderListFree(&out);
    }
    // The last case kept no folder, yet the levels are still there to read in the cached records.
    EXPECT_EQ(cached.level(0), 2u);
    EXPECT_EQ(cached.level(1), 6u);
    EXPECT_EQ(cached.level(2), 5u) << "the first group entry that names the group";
    EXPECT_EQ(cached.level(3), 0u);

    // A document library gives its repository folders level 1 by default.
    CacheFolders repository({{"REPO", kFolderIdRepository | kLevel(6), {}}, {"LOCAL", kLevel(6), {}}});
    // Both folders carry level 6, but only REPO has the repository flag, so only it drops to 1.
    const auto velcor = session(vyxLibTypeVelcorDoc, "", "");
    utlVyxList out{};
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &repository.list, 0, velcor.get(), nullptr), S_OK);
    EXPECT_EQ(repository.level(0), 1u);
    EXPECT_EQ(repository.level(1), 6u);
    vyxdmobj_DesktopFolderListFree(&out);

    // The output list, the cached list and the session are each required. The driver is not: the
    // successful calls above pass null for it.
    EXPECT_EQ(vyxdmobj_DesktopFolderApplySecurity(nullptr, &cached.list, 0, holdfast.get(), nullptr), E_FAIL);
    EXPECT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, nullptr, 0, holdfast.get(), nullptr), E_FAIL);
    EXPECT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, nullptr, nullptr), E_FAIL);
}

TEST(DesktopFolderSecurity, AnAccessCountBeyondTheRecordIsBounded)
{
    CacheFolders cached({{"F", 0, {}}});
    // The count claims far more entries than the record has room for, and the only match sits in
    // the last slot. Level 3 thus needs a scan that reaches that slot but takes its limit from the
    // record, not from the count.
    cached.at(0).dwAccessCount = 0xFFFFFFFF;
    cached.at(0).aAccess[kCacheFolderMaxAccessEntries - 1] = entry("ann", kAccessEntryKindUser, 3);
    const auto holdfast = session(vyxLibTypeHoldfastMgr, "ann", "staff");
    utlVyxList out{};
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, holdfast.get(), nullptr), S_OK);
    EXPECT_EQ(cached.level(0), 3u);
    vyxdmobj_DesktopFolderListFree(&out);
}

TEST(DesktopFolderSecurity, BrixomFullAccessFolderGroupAndGroupList)
{
    CacheFolders cached({
        {"A", kLevel(1), {entry("ann", kAccessEntryKindUser, 2)}},
        {"B", kLevel(1), {entry("folks", kAccessEntryKindGroup, 3), entry("Readers", kAccessEntryKindGroup, 6)}},
        {"C", kLevel(1), {entry("ann", kAccessEntryKindUser, 2), entry("readers", kAccessEntryKindGroup, 5)}},
    });
    // No entry names the group "none", so any group level below has to come from the folder group
    // or the group list.
    auto brixom = session(vyxLibTypeBrixomDS, "ann", "none");
    // Full access gives level 4 everywhere, replacing the default 1 and ann's own entry of 2
    // alike.
    brixom->brixom.lFullAccess = 1;
    utlVyxList out{};
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, brixom.get(), nullptr), S_OK);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cached.level(i), 4u) << i;
    vyxdmobj_DesktopFolderListFree(&out);

    // The folder group counts only where neither the user nor the group has
    // an entry; the best listed group raises the level.
    brixom->brixom.lFullAccess = 0;
    // A and C keep 2 from ann's own entries. B has no entry for ann or "none", so "FOLKS" matches
    // "folks" and gives 3.
    std::strcpy(brixom->brixom.achFolderGroup, "FOLKS");
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, brixom.get(), nullptr), S_OK);
    EXPECT_EQ(cached.level(0), 2u);
    EXPECT_EQ(cached.level(1), 3u);
    EXPECT_EQ(cached.level(2), 2u);
    vyxdmobj_DesktopFolderListFree(&out);

    // With the list in use, READERS raises B from 3 to 6 and C from 2 to 5, even though C has an
    // entry for the user. A has no readers entry and stays at 2.
    brixom->brixom.lGroupListAccess = 1;
    NameEntry readers{};
    std::strcpy(readers.achName, "READERS");
    ASSERT_EQ(vyxutil_utlVyxListAdd(&brixom->brixom.groups, &readers, sizeof readers), S_OK);
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, brixom.get(), nullptr), S_OK);
    EXPECT_EQ(cached.level(0), 2u);
    EXPECT_EQ(cached.level(1), 6u);
    EXPECT_EQ(cached.level(2), 5u);
    vyxdmobj_DesktopFolderListFree(&out);
    // Frees what the session holds, such as the group list; the record itself still belongs to the
    // unique_ptr.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(brixom.get()));
}

// A driver that answers the folder access search with set entries, or fails.
class AccessDriver : public objtest::FakeDriver {
public:
    std::vector<FolderAccessEntry> answer;
    // A failing value makes the search return it without writing any results; the search is still
    // counted and recorded.
    HRESULT result = S_OK;
    int searches = 0;
    std::unique_ptr<::VyxSearch> lastSearch = std::make_unique<::VyxSearch>();

    HRESULT get_LibraryType(LONG* type) override
    {
        *type = vyxLibTypeHoldfastMgr;
        return S_OK;
    }
    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        ++searches;
        // The earlier recording is released first, since the record is filled again by each
        // search. On the first search it is still empty.
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(lastSearch.get()));
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(lastSearch.get()), search), S_OK);
        if (FAILED(result))
            return result;
        utlVyxList list{};
        for (const FolderAccessEntry& e : answer)
            EXPECT_EQ(vyxdmobj_FolderAccessListAddObject(&list, &e), S_OK);
        const HRESULT hr = vyxdmobj_FolderAccessListWriteToVariant(results, &list);
        // The list is only needed to build the variant, so it is freed here whether or not the
        // write succeeded.
        vyxdmobj_FolderAccessListFree(&list);
        return hr;
    }
    ~AccessDriver() override { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(lastSearch.get())); }
};

// The kind goes into the header's object type, which tells a user record from a group record.
FolderAccessEntry answered(LONG kind, const char* name, LONG level)
{
    FolderAccessEntry e{};
    e.hdr.objType = kind;
    std::strcpy(e.hdr.achName, name);
    e.lLevel = level;
    return e;
}

TEST(DesktopFolderSecurity, FoldersThatAskTheLibraryUseItsEntries)
{
    // OWN may ask but already has ann's entry, ASK has only a group entry, and NOASK lacks the
    // flag.
    CacheFolders cached({
        {"OWN", kLevel(1), {entry("ann", kAccessEntryKindUser, 2)}, true},
        {"ASK", kLevel(1), {entry("staff", kAccessEntryKindGroup, 3)}, true},
        {"NOASK", kLevel(1), {}},
    });
    const auto holdfast = session(vyxLibTypeHoldfastMgr, "ann", "staff");
    // Held by a plain pointer because the driver deletes itself; the one reference from new is
    // given up by the Release below, after the last run that uses it.
    auto* driver = new AccessDriver;
    // The group record comes first with 5, so level 6 shows that the user record wins over it.
    driver->answer = {answered(vyxDmObjTypeGroupCfg, "STAFF", 5), answered(vyxDmObjTypeUserCfg, "Ann", 6)};
    utlVyxList out{};
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, holdfast.get(), driver), S_OK);
    EXPECT_EQ(driver->searches, 1) << "only a folder without the user's own entry asks";
    EXPECT_EQ(cached.level(0), 2u);
    EXPECT_EQ(cached.level(1), 6u) << "the library's user record";
    EXPECT_EQ(cached.level(2), 1u);
    // Refers to the driver's recording, which the next search overwrites, so these checks must
    // come before the filter runs again.
    const ::VyxSearch& search = *driver->lastSearch;
    EXPECT_EQ(search.hdr.objType, vyxDmObjTypeVyxSearch);
    EXPECT_EQ(search.hdr.libType, vyxLibTypeHoldfastMgr);
    EXPECT_EQ(search.lSearchType, kVyxSearchConfigObjects);
    EXPECT_EQ(search.lSubType, kVyxSearchSubFolderAccess);
    EXPECT_EQ(search.lObjKind, vyxDmObjTypeFolderAccess);
    EXPECT_EQ(search.lLimit2, 2000);
    // The folder id is read by its byte offset, 1848, so this check depends on the record's exact
    // layout.
    EXPECT_STREQ(reinterpret_cast<const char*>(&search) + 1840 + 8, "ASK");
    vyxdmobj_DesktopFolderListFree(&out);

    // A group record counts only when the folder's entries gave no group level.
    driver->answer = {answered(vyxDmObjTypeGroupCfg, "staff", 7)};
    // The folder's own staff entry already gives 3, so the library's 7 for the same group is not
    // used.
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, holdfast.get(), driver), S_OK);
    EXPECT_EQ(cached.level(1), 3u);
    vyxdmobj_DesktopFolderListFree(&out);

    // A library that cannot be reached leaves the level of the folder's own entries.
    driver->result = E_FAIL;
    // The failed search does not fail the filter. With levels 2, 3 and 1, the minimum of 4 leaves
    // nothing in the output.
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 4, holdfast.get(), driver), S_OK);
    EXPECT_EQ(cached.level(1), 3u);
    EXPECT_EQ(out.dwNumInList, 0u);
    vyxdmobj_DesktopFolderListFree(&out);
    driver->Release();

    // Without a driver one is asked of the library manager, which cannot make
    // one for a library that is not configured here. The manager is kept
    // loaded for the rest of the run: the state it keeps for the process is
    // not freed when it unloads, which the leak check would report.
    static const plat::ModuleHandle manager = plat::loadModule("QanLibMg");
    (void)manager;
    ASSERT_EQ(vyxdmobj_DesktopFolderApplySecurity(&out, &cached.list, 0, holdfast.get(), nullptr), S_OK);
    EXPECT_EQ(kept(out), "OWN,ASK,NOASK");
    EXPECT_EQ(cached.level(1), 3u);
    vyxdmobj_DesktopFolderListFree(&out);
}

} // namespace
