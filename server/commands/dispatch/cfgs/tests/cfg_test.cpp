// server/commands/dispatch/cfgs/tests/cfg_test.cpp — the configuration
// dispatcher and the configuration utilities over the real object layer:
// routing, list commands, the administrator right, files a client names,
// links that follow their objects, cache marking and replication.

#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/cfgtesting.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/servercall.h"
#include "platform/slot.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace cmdtest;

namespace {

// The pointer aims into the object's own storage, so writes through it change the object, and it
// must not be used once the object is gone.
CfgLink* link(const Object& o) { return as<CfgLink>(o); }

// Builds a configuration link from its path, outermost node first: {class "Drawing"}, {state
// "Released"} gives lNodeCount 2 with the class in aNodes[0] and the state in aNodes[1]. Callers
// keep the path within what aNodes can hold. The link's own header name is not set here, so the
// nodes alone tell one link from another.
Object linkOf(std::initializer_list<std::pair<LONG, const char*>> path)
{
    Object l = make(vyxDmObjTypeCfgLink);
    for (auto [kind, name] : path) {
        // The old count is the index of the new node and the increment then covers it, which
        // relies on make() handing out a link whose count is zero.
        DmObjHeader& node = link(l)->aNodes[link(l)->lNodeCount++];
        node.objType = kind;
        // The nodes carry this library type whichever driver the test runs on, so the typed tests
        // also pass such links to the other libraries.
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
    }
    return l;
}

// Fixture that gives each test its own driver. It is a template, so inside typed tests its members
// depend on the type parameter and have to be reached through this->, while tests on the Cfg alias
// can call d() directly.
template <class Driver>
class CfgOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanTrans");
        // The Ref sits behind a unique_ptr so that it can be built here, after the COM server is
        // registered, and not already when the fixture is constructed. It is released together
        // with the fixture.
        driver = std::make_unique<Ref<Driver>>(Driver::create());
        // Configuration commands that reach the driver run through the dispatcher.
        if constexpr (std::is_same_v<Driver, HoldfastDriver>)
            (*driver)->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
                // Hands the driver's configuration commands back to the dispatcher with this same
                // driver. The lambda captures the fixture, which owns the driver, so it is valid
                // for as long as the driver is held here. Because the branch is an if constexpr,
                // drivers of other types need no cfgServer member.
                return VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
            };
    }
    // Valid only after SetUp has filled the pointer.
    Driver* d() { return driver->get(); }

    // Tells whether the library can read an object of this identity. The read goes into a copy, so
    // the caller's object keeps its contents and can be used again in later commands and checks.
    bool exists(const DmObj* object)
    {
        Object copy = make(object->hdr.objType, object->hdr.achName);
        // Kind and name are not enough for a link, because linkOf puts its identity in the nodes.
        // The whole CfgLink is copied, so a header of this kind must really belong to a full
        // CfgLink.
        if (object->hdr.objType == vyxDmObjTypeCfgLink)
            std::memcpy(copy.get(), object, sizeof(CfgLink));
        // Any failure code counts as absent, not only a "not found".
        return SUCCEEDED(d()->readObject(copy.get()));
    }

    std::unique_ptr<Ref<Driver>> driver;
};

// On the double for the tests that inject faults or count calls, and on the
// real drivers of the library types for the others.
using Cfg = CfgOn<HoldfastDriver>;
// Adds nothing to the fixture; it gives the typed tests a suite name of their own, apart from the
// Cfg alias on the double.
template <class Driver>
class RealCfg : public CfgOn<Driver> {};
// Each TYPED_TEST on RealCfg below is run once for every type in AllRealDrivers, so its
// expectations have to hold for all of those libraries.
TYPED_TEST_SUITE(RealCfg, AllRealDrivers, RealDriverNames);

}  // namespace

// Checks both lookups for each kind: second argument 0 gives the library for object commands, 1
// the one for searches. The two can differ: kind 43 yields "QanCfLbS" for objects but null for
// searches. The rows with 0, 73 and -1 check that numbers outside the served kinds give null and
// not a neighbouring entry.
TEST(CfgRouting, EveryKindReachesItsServer)
{
    struct Case {
        LONG kind;
        const char* object;   // null: refused
        const char* search;   // null: no library
    } cases[] = {
        {1, "QanCfTwS", "QanCfTwS"},       {9, "QanCfTwS", "QanCfTwS"},       {72, "QanCfTwS", "QanCfTwS"},
        {2, "QanCfLbS", "QanCfLbS"},       {3, "QanCfLbS", "QanCfLbS"},       {69, "QanCfLbS", "QanCfLbS"},
        {43, "QanCfLbS", nullptr},         {54, "QanCfLbS", nullptr},         {55, "QanCfLbS", nullptr},
        {15, "QanCfRnS.dll", "QanCfRnS.dll"}, {24, "QanCfPrS.dll", "QanCfPrS.dll"},
        {44, "QanCfPcS.dll", "QanCfPcS.dll"}, {64, "QanCfPcS.dll", "QanCfPcS.dll"},
        {51, "QanCfPbS.dll", "QanCfPbS.dll"}, {68, "QanCfFtS.dll", "QanCfFtS.dll"},
        {5, nullptr, nullptr},             {40, nullptr, nullptr},            {42, nullptr, nullptr},
        {0, nullptr, nullptr},             {73, nullptr, nullptr},            {-1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* object = vyxcfgs_LibraryOfKind(c.kind, 0);
        const char* search = vyxcfgs_LibraryOfKind(c.kind, 1);
        // Null becomes "(none)" on both sides, so a refusal matches only an expected refusal and a
        // failure message stays readable. The streamed kind tells which row failed.
        EXPECT_STREQ(object ? object : "(none)", c.object ? c.object : "(none)") << c.kind;
        EXPECT_STREQ(search ? search : "(none)", c.search ? c.search : "(none)") << c.kind;
    }
}

TEST_F(Cfg, KindsWithoutAServerAndCommandsWithoutAnObjectAreRefused)
{
    Object get = command(vyxDmCfgCmdGet);
    for (LONG kind : {vyxDmObjTypeDocument, vyxDmObjTypeAdminUp3Cfg, vyxDmObjTypeDocProfile}) {
        // The document profile starts out as a class configuration and gets its kind stamped on
        // the next line. The dispatcher therefore sees the profile kind in the header of an object
        // laid out as a class.
        Object o = make(kind == vyxDmObjTypeDocProfile ? vyxDmObjTypeClassCfg : kind, "x");
        o->hdr.objType = kind;
        // Clears the counter in each round, so the zero expected below speaks for this kind alone:
        // the refusal comes before the driver is asked for anything.
        d()->resetCalls();
        EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), o.get(), d()), E_FAIL) << kind;
        EXPECT_EQ(d()->calls(Call::ObjectCmd), 0) << kind;
    }
    // The publishing and text-filter servers are not part of the system.
    Object publish = make(vyxDmObjTypePublishCfg, "p");
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), publish.get(), d()), E_FAIL);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), nullptr, d()), E_FAIL);

    // The administrator query is the exception to the rule that a command needs an object: the
    // kind asked about and the answer both travel in the command itself, so a null object is
    // accepted.
    Object admin = command(vyxDmCfgCmdIsUserAdmin);
    setLong(admin.get(), kCfgCmdAdminKind, vyxDmObjTypeAdminLibCfg);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(admin), nullptr, d()), S_OK);
    EXPECT_EQ(getLong(admin.get(), kCfgCmdAdminResult), 1) << "the repository's administrator";
}

TYPED_TEST(RealCfg, ObjectsWrittenAndReadBackThroughTheDispatcher)
{
    Object state = make(vyxDmObjTypeStateCfg, "Released");
    Object klass = make(vyxDmObjTypeClassCfg, "Drawing");
    vyxutil_utlSafeStrcpy(as<ClassCfg>(klass)->achText1008, 65, "a class text");
    Object put = command(vyxDmCfgCmdPut);
    List written{state.get(), klass.get()};
    ASSERT_EQ(VyxCfgServerListCmd(as<CfgCmd>(put), &written.list, nullptr, nullptr, this->d()), S_OK);

    Object get = command(vyxDmCfgCmdGet);
    // Holds only kind and name, so the class text checked below can have come from nowhere but the
    // library.
    Object blank = make(vyxDmObjTypeClassCfg, "Drawing");
    List read{blank.get()};
    ASSERT_EQ(VyxCfgServerListCmd(as<CfgCmd>(get), &read.list, nullptr, nullptr, this->d()), S_OK);
    // Looks at the list entry and not at blank, since the list is what the command was given to
    // fill.
    EXPECT_STREQ(reinterpret_cast<ClassCfg*>(read.at(0))->achText1008, "a class text");
    EXPECT_TRUE(this->exists(state.get()));

    Object exists14 = command(vyxDmCfgCmdExists);
    Object missing = make(vyxDmObjTypeStateCfg, "Nowhere");
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(exists14), state.get(), this->d()), S_OK);
    EXPECT_LT(VyxCfgServerObjectCmd(as<CfgCmd>(exists14), missing.get(), this->d()), 0);
}

TYPED_TEST(RealCfg, ListCommandReportsTheFirstFailureAndGoesOn)
{
    Object first = make(vyxDmObjTypeStateCfg, "One");
    Object refused = make(vyxDmObjTypeStateCfg, "Two");
    // Stamped with a kind the dispatcher refuses, and placed in the middle: "One" shows that work
    // done before the failure stays, "Three" that the list goes on after it. The result is still
    // E_FAIL although the last object succeeds.
    refused->hdr.objType = vyxDmObjTypeDocument;
    Object third = make(vyxDmObjTypeStateCfg, "Three");
    Object put = command(vyxDmCfgCmdPut);
    List objects{first.get(), refused.get(), third.get()};
    EXPECT_EQ(VyxCfgServerListCmd(as<CfgCmd>(put), &objects.list, nullptr, nullptr, this->d()), E_FAIL);
    EXPECT_TRUE(this->exists(first.get()));
    EXPECT_TRUE(this->exists(third.get()));
}

// Walks one user without the administrator right through the cases: refused changes, his own
// preferences, another user's preferences, a change inside a server command, a read, and finally
// the same change after a link has made him an administrator.
TYPED_TEST(RealCfg, ChangesFromAClientNeedTheAdministrator)
{
    this->d()->addUser("bob", "bob-secret");
    ASSERT_EQ(this->d()->loginAs("bob", "bob-secret"), S_OK);
    Object klass = make(vyxDmObjTypeClassCfg, "Guarded");
    Object put = command(vyxDmCfgCmdPut);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), klass.get(), this->d()), E_ACCESSDENIED);
    Object del = command(vyxDmCfgCmdDelete);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(del), klass.get(), this->d()), E_ACCESSDENIED);

    // What users store for themselves, and what a running server command stores.
    // Named after the user, with "/" as "_".
    std::string prefsName = cmdtest::userNameOn<TypeParam>("bob");
    std::replace(prefsName.begin(), prefsName.end(), '/', '_');
    Object prefs = make(vyxDmObjTypeClientPrefsCfg, prefsName.c_str());
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), prefs.get(), this->d()), S_OK);
    // Another user's, though his name differs from bob's in letter case alone.
    std::string othersName = prefsName;
    // Replaces the last "bob", so anything the library type puts in front of the user name is left
    // as it is. Only the first letter changes, which makes the case below fail if owners were
    // compared without regard to case.
    othersName.replace(othersName.rfind("bob"), 3, "Bob");
    Object othersPrefs = make(vyxDmObjTypeClientPrefsCfg, othersName.c_str());
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), othersPrefs.get(), this->d()), E_ACCESSDENIED);
    {
        // The right lasts only as long as this scope. The class stored inside it is also what the
        // read further down finds, since the earlier attempts to store it were refused.
        plat::ServerCommandScope accepted;
        EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), klass.get(), this->d()), S_OK);
    }
    // Reading needs no more than the layer's own rights.
    Object get = command(vyxDmCfgCmdGet);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), klass.get(), this->d()), S_OK);

    // An administrator by configuration: the link [Admin, bob].
    const std::string bob = cmdtest::userNameOn<TypeParam>("bob");
    Object adminLink = linkOf({{vyxDmObjTypeAdminLibCfg, "Admin"}, {vyxDmObjTypeUserCfg, bob.c_str()}});
    {
        // Bob cannot store the link that makes him an administrator by himself, so it is written
        // as a running server command would write it.
        plat::ServerCommandScope accepted;
        ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), adminLink.get(), this->d()), S_OK);
    }
    // The same command and object that got E_ACCESSDENIED at the start now pass with no scope open
    // and no new login, so the link takes effect within the current session.
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), klass.get(), this->d()), S_OK);
}

TYPED_TEST(RealCfg, AFileAClientNamesMustBeOneItUploaded)
{
    // The file really exists, so the refusal below cannot be put down to a missing file; what
    // matters is that it was never uploaded.
    const std::string outside = (qantest::freshFolder() / "outside.txt").string();
    std::ofstream(outside) << "server file";
    Object klass = make(vyxDmObjTypeClassCfg, "WithFile");
    klass->hdr.dwFlags |= kDmObjFlagHasFile;
    vyxutil_utlSafeStrcpy(klass->hdr.achFilePath, sizeof klass->hdr.achFilePath, outside.c_str());
    Object put = command(vyxDmCfgCmdPut);
    setLong(put.get(), kCfgCmdFileTransfer, 1);
    List objects{klass.get()};
    EXPECT_EQ(VyxCfgServerListCmd(as<CfgCmd>(put), &objects.list, nullptr, nullptr, this->d()), E_ACCESSDENIED);
    // The refusal must come before anything is stored, or a class would remain that names a file
    // it never received.
    EXPECT_FALSE(this->exists(klass.get()));
    EXPECT_EQ(reinterpret_cast<const char*>(put.get())[kCfgCmdServerDownloadFolder], '\0')
        << "the server download folder is cleared after the list";
}

TEST(CfgPaths, ParentPathTextsParse)
{
    // A path is a list of nodes parted by \x05, each a kind number, \x04 and a name. The literals
    // are split after each escape because a hex escape takes in every hex digit that follows:
    // "\x04Drawing" would read as \x04D. Six nodes are cut to five, ending in "E". A node without
    // a separator, with kind 0, with a kind that is no number or with an empty name ends the
    // parse, and the nodes before it are kept.
    struct Case {
        const char* text;
        LONG count;
        LONG lastKind;
        const char* lastName;
    } cases[] = {
        {"9\x04" "Drawing\x05" "10\x04" "Released", 2, 10, "Released"},
        {"9\x04" "A\x05" "10\x04" "B\x05" "10\x04" "C\x05" "10\x04" "D\x05" "10\x04" "E\x05" "10\x04" "F", 5, 10, "E"},
        {"9\x04" "A\x05" "bad\x05" "10\x04" "B", 1, 9, "A"},
        {"9\x04" "A\x05" "0\x04" "B", 1, 9, "A"},
        {"9\x04" "A\x05" "10\x04", 1, 9, "A"},
        {"", 0, 0, ""},
        {"x\x04" "A", 0, 0, ""},
    };
    for (const auto& c : cases) {
        CfgLink l{};
        // A wrong count to start from, so the rows that expect 0 show that the parser resets it
        // even when it finds no node. Malformed text still returns S_OK; the count is the only
        // sign of where parsing ended.
        l.lNodeCount = 99;
        EXPECT_EQ(vyxcfuts_parseParentPath(&l, c.text), S_OK);
        EXPECT_EQ(l.lNodeCount, c.count) << c.text;
        // With a count of 0 the index below would be -1.
        if (c.count > 0) {
            EXPECT_EQ(l.aNodes[c.count - 1].objType, c.lastKind) << c.text;
            EXPECT_STREQ(l.aNodes[c.count - 1].achName, c.lastName) << c.text;
        }
    }
}

TYPED_TEST(RealCfg, ChangesMarkTheirCacheTypePendingInEveryCacheConfiguration)
{
    // Two cache configurations, every type last updated at 5.
    std::vector<Object> caches;
    for (const char* name : {"Site A", "Site B"}) {
        caches.push_back(make(vyxDmObjTypeCacheCfg, name));
        for (auto& entry : as<CacheCfg>(caches.back())->aSchedule)
            entry.lValue28 = 5;
        ASSERT_EQ(this->d()->writeObject(caches.back().get()), S_OK);
    }
    // Reads the configuration afresh on each call, so it reports what the library holds and not
    // the objects built above.
    auto updateTimes = [&](const char* name) {
        Object c = make(vyxDmObjTypeCacheCfg, name);
        EXPECT_EQ(this->d()->readObject(c.get()), S_OK);
        std::vector<LONG> times;
        for (const auto& entry : as<CacheCfg>(c)->aSchedule)
            times.push_back(entry.lValue28);
        return times;
    };

    // A modify that asks for no marking, and a request, leave them alone.
    Object state = make(vyxDmObjTypeStateCfg, "Released");
    Object modify = command(vyxDmCfgCmdModify);
    // The wish for no marking travels in the command, not in the object: the same state put
    // without it further down does mark the caches.
    setLong(modify.get(), kCfgCmdModifyNoCacheUpdate, 1);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(modify), state.get(), this->d()), S_OK);
    Object request = make(vyxDmObjTypeNotificationRequest, "n");
    Object put = command(vyxDmCfgCmdPut);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), request.get(), this->d()), S_OK);
    EXPECT_EQ(updateTimes("Site A"), std::vector<LONG>(kCacheScheduleCount, 5));

    // A state is cache type 8; the library's own search finds the cache
    // configurations.
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), state.get(), this->d()), S_OK);
    for (const char* name : {"Site A", "Site B"}) {
        // Comparing the whole schedule also proves that no entry other than 8 moved from 5.
        std::vector<LONG> expected(kCacheScheduleCount, 5);
        expected[8] = vyxCacheServerUpdatePending;
        EXPECT_EQ(updateTimes(name), expected) << name;
    }
    // The type count itself is already out of range as a type number and is refused.
    EXPECT_EQ(vyxcfcas_cachecfgSetUpdateTimeByType("Site A", kCacheDataTypeCount, 0, this->d()), E_FAIL);
}

TYPED_TEST(RealCfg, AStaleCopyOfTheCacheConfigurationKeepsTheServersPendingMarks)
{
    // A cache manager reads its configuration, every type last updated at 5 ...
    Object cache = make(vyxDmObjTypeCacheCfg, "Site A");
    // Both fields start out equal. Below, a stamp sets the two together, while a pending mark or a
    // rebuild request changes lValue28 alone.
    for (auto& entry : as<CacheCfg>(cache)->aSchedule)
        entry.lValue28 = entry.lValue32 = 5;
    ASSERT_EQ(this->d()->writeObject(cache.get()), S_OK);
    // Read before the marks are made, so its entries 8 and 9 still say 5 when it is written back.
    Object copy = make(vyxDmObjTypeCacheCfg, "Site A");
    ASSERT_EQ(this->d()->readObject(copy.get()), S_OK);
    // ... a change marks type 8 pending meanwhile ...
    ASSERT_EQ(vyxcfcas_cachecfgSetUpdateTimeByType("Site A", 8, vyxCacheServerUpdatePending, this->d()), S_OK);
    ASSERT_EQ(vyxcfcas_cachecfgSetUpdateTimeByType("Site A", 9, vyxCacheServerUpdatePending, this->d()), S_OK);
    // ... and the manager writes its copy back, stamping type 3 before it rebuilds it.
    as<CacheCfg>(copy)->aSchedule[3].lValue28 = as<CacheCfg>(copy)->aSchedule[3].lValue32 = 99;
    // Entry by entry, the write merges the two sides. Type 8 is pending in the library and 5 in
    // the copy, and stays pending. Type 3 goes from 5 to 99. Type 5 is marked by the copy alone,
    // and that mark is taken over. Type 9 is pending in the library, but the copy's request to
    // rebuild now wins.
    as<CacheCfg>(copy)->aSchedule[5].lValue28 = vyxCacheServerUpdatePending;
    as<CacheCfg>(copy)->aSchedule[9].lValue28 = kCacheRebuildNow;
    Object put = command(vyxDmCfgCmdPut);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), copy.get(), this->d()), S_OK);
    Object now = make(vyxDmObjTypeCacheCfg, "Site A");
    ASSERT_EQ(this->d()->readObject(now.get()), S_OK);
    const auto& schedule = as<CacheCfg>(now)->aSchedule;
    EXPECT_EQ(schedule[8].lValue28, vyxCacheServerUpdatePending) << "the mark made meanwhile stays";
    EXPECT_EQ(schedule[3].lValue28, 99) << "the stamp is written";
    EXPECT_EQ(schedule[5].lValue28, vyxCacheServerUpdatePending) << "what the writer marked itself is kept";
    EXPECT_EQ(schedule[9].lValue28, kCacheRebuildNow) << "a rebuild asked at once stays asked";
    EXPECT_EQ(schedule[0].lValue28, 5);

    // A stamp of the marked type itself clears its mark: its rebuild follows the stamp.
    as<CacheCfg>(copy)->aSchedule[8].lValue28 = as<CacheCfg>(copy)->aSchedule[8].lValue32 = 100;
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(put), copy.get(), this->d()), S_OK);
    ASSERT_EQ(this->d()->readObject(now.get()), S_OK);
    EXPECT_EQ(as<CacheCfg>(now)->aSchedule[8].lValue28, 100);
}

TYPED_TEST(RealCfg, ReplicationCopiesIntoTheDestinationOnlyWhereAllowed)
{
    Ref<TypeParam> destination(TypeParam::create("CmdTestLib2"));
    Object klass = make(vyxDmObjTypeClassCfg, "Drawing");
    // The object must be in the source library first, as replication reads it from there.
    ASSERT_EQ(this->d()->writeObject(klass.get()), S_OK);

    Object replicate = command(vyxDmCfgCmdReplicate);
    Object copy = make(vyxDmObjTypeClassCfg, "Drawing");
    EXPECT_EQ(vyxcfuts_ObjectReplicate(as<CfgCmd>(replicate), copy.get(), this->d()), E_FAIL) << "no destination";

    auto slot = plat::Slot<IVyxDmsLibrary>::adopt(destination->library());
    std::uint32_t id = 0;
    // The command carries the destination as a 32-bit slot number and not as a pointer, so the
    // number is taken from the start of the slot object.
    std::memcpy(&id, &slot, sizeof id);
    setLong(replicate.get(), kCfgCmdReplDestination, static_cast<LONG>(id));
    ASSERT_EQ(vyxcfuts_ObjectReplicate(as<CfgCmd>(replicate), copy.get(), this->d()), S_OK);
    Object there = make(vyxDmObjTypeClassCfg, "Drawing");
    ASSERT_EQ(destination->readObject(there.get()), S_OK);
    EXPECT_TRUE(there->hdr.dwFlags & kDmObjFlagStored) << "marked as replicated";
    EXPECT_STREQ(reinterpret_cast<const char*>(there.get()) + 428, kLibraryName);

    EXPECT_EQ(vyxcfuts_ObjectReplicate(as<CfgCmd>(replicate), copy.get(), this->d()), E_FAIL) << "exists there";
    // The overwrite flag turns the refusal just seen into success. With the mark switched off as
    // well, the second copy replaces the marked one, so the stored flag must be gone when the
    // object is read again.
    setLong(replicate.get(), kCfgCmdReplOverwrite, 1);
    setLong(replicate.get(), kCfgCmdReplNoMark, 1);
    EXPECT_EQ(vyxcfuts_ObjectReplicate(as<CfgCmd>(replicate), copy.get(), this->d()), S_OK);
    ASSERT_EQ(destination->readObject(there.get()), S_OK);
    EXPECT_FALSE(there->hdr.dwFlags & kDmObjFlagStored) << "copied without the mark";

    // The command still has a valid destination and the overwrite flag, so neither of the two
    // refusals above applies here.
    Object user = make(vyxDmObjTypeUserCfg, "bob");
    EXPECT_EQ(vyxcfuts_ObjectReplicate(as<CfgCmd>(replicate), user.get(), this->d()), E_FAIL);
    // Takes the entry out of the slot table by number and type tag, so that the table does not
    // keep the destination library after the test.
    plat::slots::remove(id, plat::slots::tagOf<IVyxDmsLibrary>());
}

TYPED_TEST(RealCfg, LinksFollowTheirObjectsWhenCopiedAndDeleted)
{
    Object put = command(vyxDmCfgCmdPut);
    Object klass = make(vyxDmObjTypeClassCfg, "Drawing");
    Object state = make(vyxDmObjTypeStateCfg, "Released");
    Object role = make(vyxDmObjTypeRole, "Checker");
    Object classState = linkOf({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "Released"}});
    Object classStateRole = linkOf(
        {{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "Released"}, {vyxDmObjTypeRole, "Checker"}});
    List setup{klass.get(), state.get(), role.get(), classState.get(), classStateRole.get()};
    ASSERT_EQ(VyxCfgServerListCmd(as<CfgCmd>(put), &setup.list, nullptr, nullptr, this->d()), S_OK);

    // Copying the class copies the links below it, level by level.
    Object copy = command(vyxDmCfgCmdCopy);
    // The source's name goes into the command, while the object passed with it is the target:
    // "Drawing" is copied to "Sheet".
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(copy.get()) + kCfgCmdCopySourceName, 65, "Drawing");
    Object sheet = make(vyxDmObjTypeClassCfg, "Sheet");
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(copy), sheet.get(), this->d()), S_OK);
    Object copied = linkOf({{vyxDmObjTypeClassCfg, "Sheet"}, {vyxDmObjTypeStateCfg, "Released"}});
    // Only the first node changes from "Drawing" to "Sheet"; the state and the role keep their
    // names. This third level shows that the copy goes past the direct children.
    Object copiedBelow = linkOf(
        {{vyxDmObjTypeClassCfg, "Sheet"}, {vyxDmObjTypeStateCfg, "Released"}, {vyxDmObjTypeRole, "Checker"}});
    EXPECT_TRUE(this->exists(copied.get()));
    EXPECT_TRUE(this->exists(copiedBelow.get()));
    EXPECT_TRUE(this->exists(classState.get())) << "the source keeps its links";

    // Deleting the state deletes the links that end in it (in every library
    // type, every link through it), then the state.
    Object del = command(vyxDmCfgCmdDelete);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(del), state.get(), this->d()), S_OK);
    EXPECT_FALSE(this->exists(state.get()));
    EXPECT_FALSE(this->exists(classState.get()));
    EXPECT_FALSE(this->exists(copied.get()));
    // This link does not end in the state but runs through it to the role, so it has to go as
    // well. The class and the role, which are only linked to the state, must survive.
    EXPECT_FALSE(this->exists(copiedBelow.get()));
    EXPECT_TRUE(this->exists(klass.get()));
    EXPECT_TRUE(this->exists(role.get()));

    // Deleting a link deletes the links below it, and nothing else.
    Object draft = linkOf({{vyxDmObjTypeClassCfg, "Sheet"}, {vyxDmObjTypeStateCfg, "Draft"}});
    Object draftRole =
        linkOf({{vyxDmObjTypeClassCfg, "Sheet"}, {vyxDmObjTypeStateCfg, "Draft"}, {vyxDmObjTypeRole, "Checker"}});
    // Shares the state "Draft" with the link deleted below but starts at another class. It must
    // stay, which shows that links are matched by their whole leading path and not by the last
    // node.
    Object other = linkOf({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "Draft"}});
    List more{draft.get(), draftRole.get(), other.get()};
    ASSERT_EQ(VyxCfgServerListCmd(as<CfgCmd>(put), &more.list, nullptr, nullptr, this->d()), S_OK);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(del), draft.get(), this->d()), S_OK);
    EXPECT_FALSE(this->exists(draft.get()));
    EXPECT_FALSE(this->exists(draftRole.get()));
    EXPECT_TRUE(this->exists(other.get()));
}
