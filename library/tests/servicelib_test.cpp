/*
 * Writes lists of ServiceLib records to registry keys below HKEY_CURRENT_USER and compares what is
 * read back. A test describes its records as Spec values; addService turns each into a ServiceLib
 * and adds it to a ServiceList, which frees its records at the end of the scope. The vyxlibmg
 * calls then store that list under a key from openListKey and fill a second list or a single
 * record from it. freshPath has to come first in a test, since it deletes the tree that an earlier
 * run may have left under the same name.
 */
#include "library/libmg.h"

#include "core/util/vyxutil.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ServiceList {
    ~ServiceList() { vyxdmobj_ServiceLibListFree(&head); }
    DWORD size() const { return head.dwNumInList; }
    // The index is not checked, so i must be below size(). The reference is writable although the
    // method is const, which lets a test change a stored record in place.
    ServiceLib& operator[](DWORD i) const { return vyxutil_utlVyxListItems<ServiceLib>(head)[i]; }
    utlVyxList head{};
};

// An open list key below HKEY_CURRENT_USER, fresh for the running test.
HKEY openListKey(const std::string& path)
{
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // test goes on with the key as it then stands. A key that already exists is opened with its
    // contents, which is how the tests get back to a list they have written.
    HKEY key{};
    EXPECT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, path.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    return key;
}

// Must be called while a test runs, as the path ends in the running test's name. That keeps the
// two tests out of each other's keys.
std::string freshPath()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string("Software\\QanTests\\Services\\") + info->name();
    // The result is ignored: on a first run there is no tree to delete.
    plat::regDeleteTree(HKEY_CURRENT_USER, path.c_str());
    return path;
}

// A key that does not open gives an empty vector too, so an empty result does not tell a missing
// key from one without sub-keys.
std::vector<std::string> subKeys(const std::string& path)
{
    std::vector<std::string> names;
    HKEY key{};
    if (plat::regOpenKey(HKEY_CURRENT_USER, path.c_str(), plat::KEY_READ, &key) != 0)
        return names;
    char name[257];
    DWORD size = sizeof name;
    // size goes in by address, so it is set back to the whole buffer before each further call;
    // otherwise a short name could limit the room for the next.
    for (DWORD i = 0; plat::regEnumKey(key, i, name, &size) == 0; ++i, size = sizeof name)
        names.emplace_back(name);
    plat::regCloseKey(key);
    return names;
}

// Serves twice: as the input of addService and as the expected values after reading back.
struct Spec {
    const char* name;
    LONG type;
    DWORD sessions, checkEvery;
    std::vector<ServiceBlackout> blackouts;
    std::vector<std::pair<const char*, LONG>> processes;
};

// A failing ASSERT returns from this function only; the calling test goes on with a list that
// lacks the record.
void addService(ServiceList& list, const Spec& spec)
{
    // The list is given lib.get(), not release(), so this allocation is still deleted when the
    // function returns.
    auto lib = std::make_unique<ServiceLib>();
    LibSession& login = lib->lib.login;
    // The session is initialised before its name, user and password are filled in. The type given
    // here is what hdr.libType is compared with after the round trip.
    ASSERT_EQ(vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), spec.type, vyxDmObjTypeSession, nullptr),
              S_OK);
    vyxutil_utlSafeStrcpy(login.hdr.achName, spec.name);
    vyxutil_utlSafeStrcpy(login.brixom.achUser, "svc");   // the user field of types 2 and 3
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&login, nullptr, nullptr, "svc-pass", 0), S_OK);
    lib->dwSessions = spec.sessions;
    lib->dwCheckEverySecs = spec.checkEvery;
    for (const auto& b : spec.blackouts)
        ASSERT_EQ(vyxutil_utlVyxListAdd(&lib->blackouts, &b, sizeof b), S_OK);
    for (const auto& [name, active] : spec.processes) {
        ServiceProcess p{};
        vyxutil_utlSafeStrcpy(p.achName, name);
        vyxutil_utlSafeStrcpy(p.achData, (std::string(name) + " data").c_str());
        p.lActive = active;
        ASSERT_EQ(vyxdmobj_ServiceProcessListAdd(&lib->processes, &p), S_OK);
    }
    // The list takes the record over.
    ASSERT_EQ(vyxdmobj_ServiceLibListAdd(&list.head, lib.get()), S_OK);
}

TEST(ServiceLibraries, RoundTripWithBlackoutsAndProcesses)
{
    const std::string path = freshPath();
    // A library key left from before is replaced by the list.
    HKEY stale{};
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, (path + "\\Old\\Blackouts\\Blackout1").c_str(),
                                 plat::KEY_ALL_ACCESS, &stale, nullptr),
              0u);
    plat::regCloseKey(stale);

    // Alpha has both nested lists, Beta no blackouts and Gamma no processes, so empty nested lists
    // are covered beside filled ones.
    const Spec specs[] = {
        {"Alpha", vyxLibTypeBrixomDS, 3, 45, {{1, 0, 3600, 600}, {2, 6, 0, 86400}}, {{"Render", 1}, {"Index", 0}}},
        {"Beta", vyxLibTypeHoldfastMgr, 1, 30, {}, {{"Only", 1}}},
        {"Gamma", vyxLibTypeVelcorDoc, 2, 10, {{3, 1, 7200, 60}}, {}},
    };
    ServiceList list;
    for (const auto& s : specs)
        addService(list, s);
    ASSERT_EQ(vyxlibmg_serviceLibListWriteToRegistry(openListKey(path), &list.head), S_OK);
    // The comparison is exact: "Old" must be gone, and each login name must have become a key
    // name.
    EXPECT_EQ(subKeys(path), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    HKEY key = openListKey(path);
    ServiceList back;
    ASSERT_EQ(vyxlibmg_serviceLibListReadFromRegistry(&back.head, key), S_OK);
    plat::regCloseKey(key);
    ASSERT_EQ(back.size(), 3u);
    for (DWORD i = 0; i < 3; ++i) {
        const Spec& s = specs[i];
        const ServiceLib& lib = back[i];
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(lib.lib.login.hdr.achName, s.name);
        EXPECT_EQ(lib.lib.login.hdr.libType, s.type);
        EXPECT_TRUE(lib.lib.dwFlags & kClientLibSaveLogin);
        EXPECT_EQ(lib.dwSessions, s.sessions);
        EXPECT_EQ(lib.dwCheckEverySecs, s.checkEvery);
        // The count is asserted first, so the indexes in the loop below stay within the list.
        ASSERT_EQ(lib.blackouts.dwNumInList, s.blackouts.size());
        for (std::size_t b = 0; b < s.blackouts.size(); ++b)
            EXPECT_EQ(std::memcmp(&vyxutil_utlVyxListItems<ServiceBlackout>(lib.blackouts)[b], &s.blackouts[b],
                                  sizeof(ServiceBlackout)),
                      0);
        ASSERT_EQ(lib.processes.dwNumInList, s.processes.size());
        for (std::size_t p = 0; p < s.processes.size(); ++p) {
            const ServiceProcess& got = vyxutil_utlVyxListItems<ServiceProcess>(lib.processes)[p];
            EXPECT_STREQ(got.achName, s.processes[p].first);
            EXPECT_EQ(std::string(got.achData), std::string(s.processes[p].first) + " data");
            EXPECT_EQ(got.lActive, s.processes[p].second);
        }
    }
    EXPECT_STREQ(back[0].lib.login.brixom.achUser, "svc") << "credentials are always written";
    // Compared with the source record's field, not with the text passed to the setter, so the
    // check holds whatever form the setter keeps it in.
    EXPECT_STREQ(back[0].lib.login.brixom.achPassword, list[0].lib.login.brixom.achPassword);

    // An empty list removes every library.
    ServiceList none;
    ASSERT_EQ(vyxlibmg_serviceLibListWriteToRegistry(openListKey(path), &none.head), S_OK);
    EXPECT_TRUE(subKeys(path).empty());
    // Creates the key again should the write have removed it, so the read meets an existing key
    // without sub-keys.
    key = openListKey(path);
    ServiceList empty;
    EXPECT_EQ(vyxlibmg_serviceLibListReadFromRegistry(&empty.head, key), S_OK);
    EXPECT_EQ(empty.size(), 0u);
    plat::regCloseKey(key);
}

TEST(ServiceLibraries, NumberedEntriesThatDoNotOpenAreSkipped)
{
    const std::string path = freshPath();
    ServiceList list;
    // All four fields of a blackout hold its own number, which shows later which entries survived.
    addService(list, {"Lib", vyxLibTypeBrixomDS, 1, 30, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}, {}});
    ASSERT_EQ(vyxlibmg_serviceLibListWriteToRegistry(openListKey(path), &list.head), S_OK);
    // Three sub-keys, of which "Blackout2" is gone: numbers 1 to 3 find two.
    const std::string blackouts = path + "\\Lib\\Blackouts";
    ASSERT_EQ(plat::regDeleteTree(HKEY_CURRENT_USER, (blackouts + "\\Blackout2").c_str()), 0u);
    HKEY other{};
    // Brings the number of sub-keys back to three, so that counting up to it still reaches
    // "Blackout3".
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, (blackouts + "\\Other").c_str(), plat::KEY_ALL_ACCESS, &other,
                                 nullptr),
              0u);
    plat::regCloseKey(other);

    HKEY key = openListKey(path);
    auto lib = std::make_unique<ServiceLib>();
    ASSERT_EQ(vyxlibmg_serviceLibReadFromRegistry(lib.get(), "Lib", key), S_OK);
    ASSERT_EQ(lib->blackouts.dwNumInList, 2u);
    // The gap is closed up: entry 3 now stands at index 1.
    EXPECT_EQ(vyxutil_utlVyxListItems<ServiceBlackout>(lib->blackouts)[1].dwStartDay, 3u);
    EXPECT_EQ(lib->processes.dwNumInList, 0u);
    // Frees what the read put into the record; the record itself stays with the unique_ptr and is
    // filled again below.
    vyxdmobj_ServiceLibFree(lib.get());

    // A missing library key: E_FAIL.
    EXPECT_EQ(vyxlibmg_serviceLibReadFromRegistry(lib.get(), "Nope", key), E_FAIL);

    // Writing one library again with a shorter list leaves no old entry behind.
    auto& entry = list[0];
    // Just the count is lowered; the three items stay where they are, and the count is put back
    // before the list is freed.
    entry.blackouts.dwNumInList = 1;
    ASSERT_EQ(vyxlibmg_serviceLibWriteToRegistry(key, &entry), S_OK);
    ASSERT_EQ(vyxlibmg_serviceLibReadFromRegistry(lib.get(), "Lib", key), S_OK);
    EXPECT_EQ(lib->blackouts.dwNumInList, 1u);
    vyxdmobj_ServiceLibFree(lib.get());
    entry.blackouts.dwNumInList = 3;

    // A record marked for deletion is not written.
    entry.lib.dwFlags |= kClientLibMarkedForDeletion;
    // The new name makes a wrongly written record visible as a second key; under its old name it
    // would hide behind "Lib".
    vyxutil_utlSafeStrcpy(entry.lib.login.hdr.achName, "Marked");
    ASSERT_EQ(vyxlibmg_serviceLibWriteToRegistry(key, &entry), S_OK);
    EXPECT_EQ(subKeys(path), std::vector<std::string>{"Lib"});
    plat::regCloseKey(key);
}

} // namespace
