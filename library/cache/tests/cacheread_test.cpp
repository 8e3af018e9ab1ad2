// Typed configuration reads over a server cache built by the server writers,
// the server clean-ups, user preferences, the desktop INI file, and a cache
// file rewritten by another process while this one reads it.

#include "library/cache/cacheinternal.h"

#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "platform/bytearray.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

// The TypedReads tests and the last test of the file write to the cache of this library; the other
// tests that need a library take a name of their own, so the folders, links and sessions they
// remove cannot disturb what the fixture set up.
constexpr const char* kLib = "TypedLib";
// Handed to every server write in these tests. The session test builds a ClientCheck of its own,
// with 2 in the second field.
const ClientCheck kNever{0, 0, 0};

// A record of a kind, freed at the end of the scope.
struct Record {
    // Owned by the Record alone. A copy of a Record would free the same pointer a second time, so
    // hand on the object or a reference instead.
    DmObj* object = nullptr;
    // The kind decides which structure is allocated. The name must not be null and must fit
    // achName with its terminator; an empty one serves for a record that a read is about to fill.
    Record(LONG kind, const char* name, LONG libType = vyxLibTypeHoldfastMgr)
    {
        vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
        std::strcpy(object->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    // An unchecked cast: T must be the structure that belongs to the kind given to the
    // constructor, as DocPropDef does for vyxDmObjTypeDocPropDef.
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(object);
    }
};

// Builds a list entry whose command id lies in the first bytes of the summary, where commandId()
// of PartialList reads it back. Links leave the id at 0; the names list of the fixture sets it, as
// in partial(13, "Act Checkin", 10), where 13 is the kind and 10 the command.
PartialObject partial(LONG kind, const char* name, LONG commandId = 0)
{
    PartialObject entry{};
    entry.hdr.objType = kind;
    std::strcpy(entry.hdr.achName, name);
    std::memcpy(entry.summary, &commandId, sizeof commandId);
    return entry;
}

// Owns a utlVyxList of PartialObject entries and frees it at the end of the scope. It serves both
// as input, filled from the braces, and as output, when the address of its empty list goes to a
// reader or a clean-up. Like Record, it must not be copied.
struct PartialList {
    utlVyxList list{};
    PartialList(std::initializer_list<PartialObject> entries)
    {
        // Entries go in one by one in the order written, and names() gives them back in list
        // order, so the expected vectors of the tests check order as well as content.
        for (const PartialObject& e : entries)
            vyxdmobj_PartialObjectListAddObject(&list, &e);
    }
    // The constructor above suppresses the implicit default one, which the output lists need.
    PartialList() = default;
    ~PartialList() { vyxdmobj_PartialObjectListFree(&list); }
    // Copies the names out as strings, so the result stays valid after the list is freed. With an
    // empty list the loop does not run and the array pointer is not touched.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        const PartialObject* e = static_cast<const PartialObject*>(list.pArray.get());
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            out.emplace_back(e[i].hdr.achName);
        return out;
    }
    // Does not check i against the list's length: compare names() first, so that the entry is
    // known to exist.
    LONG commandId(DWORD i) const
    {
        LONG id = 0;
        std::memcpy(&id, static_cast<const PartialObject*>(list.pArray.get())[i].summary, sizeof id);
        return id;
    }
};

// Builds the source side of a link as a path of nodes, outermost first. A null name becomes an
// empty one and stands for the kind as a whole: Drawing followed by a nameless action node leads
// to the folder 09_drawing/0d_actions, under which the lists of users and groups are kept.
CfgLink link(std::initializer_list<std::pair<LONG, const char*>> nodes)
{
    CfgLink l{};
    l.hdr.objType = vyxDmObjTypeCfgLink;
    for (const auto& [kind, name] : nodes) {
        // The node count is also the index of the free slot. It goes up in the second statement,
        // so kind and name land in the same node; the caller must not pass more nodes than aNodes
        // holds.
        l.aNodes[l.lNodeCount].objType = kind;
        std::strcpy(l.aNodes[l.lNodeCount++].achName, name ? name : "");
    }
    return l;
}

// Allocates, fills and writes one record to kLib. The fill step is a plain function pointer, so a
// lambda passed here cannot capture anything. The fatal assertion needs a void function and leaves
// this helper alone: the caller carries on after a failure.
void writeObject(LONG kind, const char* name, void (*fill)(DmObj*) = nullptr)
{
    Record r(kind, name);
    if (fill)
        fill(r.object);
    ASSERT_EQ(vyxcache_serverWriteObject(r.object, kLib, &kNever, 0), S_OK) << name;
}

// Writes the items linked to a source for one target kind. With a null targetName the list belongs
// to the kind as a whole, like 0a_states_list.dat; with a name it belongs to that one target, like
// 1f_users/1f_jsmith_list.dat.
void writeLinks(const CfgLink& source, LONG target, const char* targetName, std::initializer_list<PartialObject> items)
{
    PartialList list(items);
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &list.list, kLib, asDmObj(&source), target, targetName, &kNever,
                                               0),
              S_OK);
}

// Sets the display name, which is separate from the record name in the header: state "S2" is shown
// as "In Work". The object must be a state record.
void setStateName(DmObj* state, const char* shown)
{
    std::strcpy(reinterpret_cast<StateCfg*>(state)->achStateName, shown);
}

// The server cache of one library: a class with two states and its actions
// linked to a user and a group.
class TypedReads : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so all TypedReads tests read one cache and
    // see what earlier ones wrote into it.
    static void SetUpTestSuite()
    {
        writeObject(vyxDmObjTypeLibCfg, "Library Configuration");
        writeObject(vyxDmObjTypeClassCfg, "Drawing");
        writeObject(vyxDmObjTypeStateCfg, "S1", [](DmObj* s) { setStateName(s, "Released"); });
        writeObject(vyxDmObjTypeStateCfg, "S2", [](DmObj* s) { setStateName(s, "In Work"); });
        // Not linked to the class below, and its display name differs from its record name, so a
        // search for "Draft" can succeed through the record name alone.
        writeObject(vyxDmObjTypeStateCfg, "Draft", [](DmObj* s) { setStateName(s, "Something else"); });
        for (const char* action : {"Act Copy", "Act Copy 2", "Act Checkin", "RZ - Add"})
            writeObject(vyxDmObjTypeActionCfg, action);

        // The literal 10 is the state kind. Cache file names carry the kind as two hex digits, so
        // 10 shows up as 0a and the action kind 13 as 0d.
        writeLinks(link({{vyxDmObjTypeClassCfg, "Drawing"}}), vyxDmObjTypeStateCfg, nullptr,
                   {partial(10, "S1"), partial(10, "S2")});
        // Here the third argument matters: two actions share command 13, "Act Checkin" has 10 and
        // "RZ - Add" has 4. The link lists below carry no ids, so a reader has to bring the two
        // sources together.
        PartialList names({partial(13, "Act Copy", 13), partial(13, "Act Copy 2", 13), partial(13, "Act Checkin", 10),
                           partial(13, "RZ - Add", 4)});
        ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names.list, kLib, 13, &kNever, 0), S_OK);
        const CfgLink actions = link({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeActionCfg, nullptr}});
        // The user and the group overlap in "Act Copy", spelled in capitals for the group, to show
        // that the merge ignores case and keeps the user's entry. "RZ - Add" is linked to neither.
        writeLinks(actions, vyxDmObjTypeUserCfg, "jsmith", {partial(13, "Act Copy"), partial(13, "Act Checkin")});
        writeLinks(actions, vyxDmObjTypeGroupCfg, "eng", {partial(13, "ACT COPY"), partial(13, "Act Copy 2")});
        // The user gets no client link, so a client list read for jsmith and eng has to come from
        // the group.
        writeLinks(link({{vyxDmObjTypeClientCfg, nullptr}}), vyxDmObjTypeGroupCfg, "eng", {partial(21, "Eng Client")});
        writeLinks(link({{vyxDmObjTypeJobCfg, nullptr}}), vyxDmObjTypeUserCfg, "jsmith", {partial(50, "Nightly")});
        writeLinks(link({{vyxDmObjTypeJobCfg, nullptr}}), vyxDmObjTypeGroupCfg, "eng",
                   {partial(50, "NIGHTLY"), partial(50, "Weekly")});
    }

    // Looks up the action for a command as jsmith of group eng would get it in class Drawing. When
    // a failure is expected the name is not compared, so the caller may pass an empty one.
    void readAction(LONG command, const char* expectedName, HRESULT expected = S_OK)
    {
        // A fresh record for each call keeps the name found by an earlier lookup from passing for
        // this one's result.
        Record action(vyxDmObjTypeActionCfg, "");
        EXPECT_EQ(vyxcache_clientReadGetActionCfg(action.object, "Drawing", kLib, "", "", "jsmith", "eng", command),
                  expected)
            << command;
        if (expected == S_OK) {
            EXPECT_STREQ(action.object->hdr.achName, expectedName) << command;
        }
    }
};

} // namespace

TEST_F(TypedReads, ObjectsStatesAndActionsOfAClass)
{
    Record config(vyxDmObjTypeLibCfg, "");
    // The name asked for plays no part for the library configuration: "any name" still brings back
    // the record stored as "Library Configuration".
    ASSERT_EQ(vyxcache_clientReadObject(config.object, kLib, "", "", vyxDmObjTypeLibCfg, "any name"), S_OK);
    EXPECT_STREQ(config.object->hdr.achName, "Library Configuration");

    Record state(vyxDmObjTypeStateCfg, "");
    // The display name is matched without regard to case, and what comes back is the state's own
    // record, whose header name is "S2".
    ASSERT_EQ(vyxcache_clientReadStateObjectByClassAndStateDisplayName(state.object, kLib, "", "", "Drawing",
                                                                       "in work"),
              S_OK);
    EXPECT_STREQ(state.object->hdr.achName, "S2");
    // The record still holds "S2" from the read before, so finding "Draft" in it proves that it
    // was filled again.
    ASSERT_EQ(vyxcache_clientReadStateObjectByClassAndStateDisplayName(state.object, kLib, "", "", "Drawing", "Draft"),
              S_OK);
    EXPECT_STREQ(state.object->hdr.achName, "Draft") << "no display name matched: the state of that name";
    EXPECT_NE(vyxcache_clientReadStateObjectByClassAndStateDisplayName(state.object, kLib, "", "", "Drawing", "Gone"),
              S_OK);
    // Without a class name there are no linked states to search: the read fails even though "In
    // Work" exists.
    EXPECT_EQ(vyxcache_clientReadStateObjectByClassAndStateDisplayName(state.object, kLib, "", "", "", "In Work"),
              E_FAIL);

    PartialList actions;
    // The user's two links come first, in their order. Of the group's two, "ACT COPY" is dropped
    // as a repeat of "Act Copy" and "Act Copy 2" is appended, which makes three entries.
    ASSERT_EQ(vyxcache_clientReadClassUserGroupActionList(&actions.list, kLib, "", "", "Drawing", "jsmith", "eng"),
              S_OK);
    EXPECT_EQ(actions.names(), (std::vector<std::string>{"Act Copy", "Act Checkin", "Act Copy 2"}))
        << "the user's links, then the group's that the user's do not name (ignoring case)";
    EXPECT_EQ(actions.commandId(0), 13) << "command ids come from the names list";
    EXPECT_EQ(actions.commandId(1), 10);
    EXPECT_EQ(actions.commandId(2), 13);

    // Command 14 folds to 13, the id of both "Act Copy" and "Act Copy 2" in the merged list, and
    // the last match wins. The 59 further down ends at "RZ - Add", which is listed with id 4 but
    // linked to neither the user nor the group.
    readAction(14, "Act Copy 2");      // two linked for the folded command: the later one
    readAction(8, "Act Checkin");      // 8 folds to 10
    readAction(59, "RZ - Add");        // nothing linked: the default of the folded id
    readAction(3, "", E_FAIL);         // nothing linked, no default
}

// A cache file comes from the cache server: one that holds a record of
// another kind (a damaged or hostile server's) is refused, not read past the
// place made for the kind asked for.
TEST_F(TypedReads, ACacheFileHoldingAnotherKindIsRefused)
{
    // Two cached kinds of one version, the second the larger: the file's
    // header passes, only its record is of the wrong kind.
    const LONG kinds[] = {vyxDmObjTypeLibCfg, vyxDmObjTypeClassCfg, vyxDmObjTypeStateCfg, vyxDmObjTypeActionCfg,
                          vyxDmObjTypeUserCfg, vyxDmObjTypeGroupCfg};
    const DmObjKind* small = nullptr;
    const DmObjKind* large = nullptr;
    // Tries every ordered pair of kinds and keeps the one with equal versions and the greatest
    // difference in size. A kind paired with itself drops out because the size must be strictly
    // larger.
    for (LONG a : kinds)
        for (LONG b : kinds) {
            const DmObjKind *ra = nullptr, *rb = nullptr;
            vyxdmobj_ObjectKindLookup(&ra, a);
            vyxdmobj_ObjectKindLookup(&rb, b);
            // The test for a null small comes before large is read, so the first fitting pair is
            // taken without touching a null pointer. Later pairs replace it only when their sizes
            // lie further apart.
            if (ra && rb && ra->version == rb->version && rb->size > ra->size && (!small || rb->size - ra->size > large->size - small->size)) {
                small = ra;
                large = rb;
            }
        }
    // The pair is dereferenced from here on, so the test stops if no two kinds share a version and
    // differ in size.
    ASSERT_TRUE(small && large);
    // Both records get the same name, so their files can be told apart by folder and kind prefix
    // alone.
    writeObject(small->kind, "Foreign");
    writeObject(large->kind, "Foreign");
    // Finds the stored file of a "Foreign" record by the end of its name, which is lower-cased in
    // the cache. An empty path means that nothing was found; the callers assert on that, since a
    // fatal assertion cannot stand in a lambda that returns a value.
    const auto fileOf = [](LONG kind) {
        Record r(kind, "Foreign");
        char folder[1024] = {};
        EXPECT_EQ(vyxcache_serverGetCacheFileDir(folder, sizeof folder, r.object, kLib), S_OK);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().ends_with("_foreign.dat"))
                return entry.path();
        return fs::path();
    };
    const fs::path smallFile = fileOf(small->kind);
    const fs::path largeFile = fileOf(large->kind);
    ASSERT_FALSE(smallFile.empty());
    ASSERT_FALSE(largeFile.empty());
    // The small kind's path now holds the large kind's complete file: intact in itself, but with a
    // record too big for the place the next read provides.
    fs::copy_file(largeFile, smallFile, fs::copy_options::overwrite_existing);

    Record read(small->kind, "");
    EXPECT_NE(vyxcache_clientReadObject(read.object, kLib, "", "", small->kind, "Foreign"), S_OK);
    // The counterpart: the same bytes read under their own kind are accepted, so the refusal above
    // comes from the kind and not from a broken file.
    Record right(large->kind, "");
    EXPECT_EQ(vyxcache_clientReadObject(right.object, kLib, "", "", large->kind, "Foreign"), S_OK);
}

TEST_F(TypedReads, UserAndGroupMerges)
{
    PartialList jobs;
    // The user's spelling "Nightly" hides the group's "NIGHTLY". With an empty user name, as in
    // the next read, nothing hides it and the group's spelling appears.
    ASSERT_EQ(vyxcache_clientReadUserGroupJobCfgList(&jobs.list, kLib, "", "", "jsmith", "eng"), S_OK);
    EXPECT_EQ(jobs.names(), (std::vector<std::string>{"Nightly", "Weekly"}));
    PartialList groupOnly;
    ASSERT_EQ(vyxcache_clientReadUserGroupJobCfgList(&groupOnly.list, kLib, "", "", "", "eng"), S_OK);
    EXPECT_EQ(groupOnly.names(), (std::vector<std::string>{"NIGHTLY", "Weekly"}));

    PartialList clients;
    ASSERT_EQ(vyxcache_clientReadUserGroupClientCfgList(&clients.list, kLib, "", "", "jsmith", "eng"), S_OK);
    EXPECT_EQ(clients.names(), (std::vector<std::string>{"Eng Client"}));
    // Neither name has a client link, and the reader still succeeds with one entry, "Default
    // Template", that the fixture never wrote. Its kind is checked too, because callers get it in
    // place of a real link.
    PartialList fallback;
    ASSERT_EQ(vyxcache_clientReadUserGroupClientCfgList(&fallback.list, kLib, "", "", "nobody", "nogroup"), S_OK);
    ASSERT_EQ(fallback.names(), (std::vector<std::string>{"Default Template"}));
    EXPECT_EQ(static_cast<const PartialObject*>(fallback.list.pArray.get())[0].hdr.objType, vyxDmObjTypeClientCfg);

    // Hold configurations have no such fallback: where nothing is linked the read succeeds and the
    // list stays empty.
    PartialList none;
    ASSERT_EQ(vyxcache_clientReadUserGroupHoldCfgList(&none.list, kLib, "", "", "jsmith", "eng"), S_OK);
    EXPECT_TRUE(none.names().empty());
}

TEST_F(TypedReads, BlankProfilesFromTheCachedDefinitions)
{
    utlVyxList definitions{};
    for (const char* name : {"Title", "Number", "Owner"}) {
        Record definition(vyxDmObjTypeDocPropDef, name);
        definition.as<DocPropDef>()->lValueSize = 40;
        ASSERT_EQ(vyxdmobj_ObjectListAddObject(&definitions, definition.object), S_OK);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, kLib, vyxDmObjTypeDocPropDef, nullptr, &kNever, 0), S_OK);
    // With the list freed, the profiles below can get their attributes from the cache alone.
    vyxdmobj_ObjectListFree(&definitions);

    auto library = std::make_unique<ClientLib>();
    // Zeroes the whole structure, so the fields not set here, lLoggedIn among them, start at 0.
    // The first profile call relies on that to be turned away as not logged in.
    std::memset(static_cast<void*>(library.get()), 0, sizeof *library);
    library->session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(library->session.hdr.achName, kLib);

    DocProfile profile{};
    EXPECT_EQ(vyxcache_clientCreateBlankDocProfile(asDmObj(&profile), 0, library.get()), E_FAIL) << "not logged in";
    library->session.lLoggedIn = 1;
    ASSERT_EQ(vyxcache_clientCreateBlankDocProfile(asDmObj(&profile), 0, library.get()), S_OK);
    // Captures profile by reference, so each call reads the attributes the profile holds at that
    // moment. The cast to the Holdfast form fits because the library's type is
    // vyxLibTypeHoldfastMgr.
    const auto attributeNames = [&] {
        std::vector<std::string> names;
        const utlVyxList& list = reinterpret_cast<DocProfileHoldfast*>(&profile)->attributes;
        const ProfileAttr* attrs = static_cast<const ProfileAttr*>(list.pArray.get());
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            names.emplace_back(attrs[i].achName);
        return names;
    };
    EXPECT_EQ(attributeNames(), (std::vector<std::string>{"Title", "Number", "Owner"}));
    // The same profile variable is filled again below, so its attribute list has to be released
    // first.
    vyxdmobj_ObjectFree(asDmObj(&profile));

    // The result follows the order of this list but takes the spelling of the definitions: "owner"
    // comes back as "Owner", ahead of "Title". A name without a definition is left out and does
    // not make the call fail.
    utlVyxList wanted{};
    for (const char* name : {"owner", "Title", "Missing"}) {
        NameEntry entry{};
        std::strcpy(entry.achName, name);
        vyxdmobj_NameListAdd(&wanted, &entry);
    }
    ASSERT_EQ(vyxcache_clientCreateBlankDocProfileFromPropertyNames(asDmObj(&profile), &wanted, library.get()), S_OK);
    EXPECT_EQ(attributeNames(), (std::vector<std::string>{"Owner", "Title"}));
    vyxdmobj_ObjectFree(asDmObj(&profile));
    vyxdmobj_NameListFree(&wanted);
}

// The whole blank profile is kept for the next one made from the same list:
// each change of the cached definitions shows in the very next profile.
TEST_F(TypedReads, AKeptBlankProfileFollowsTheCachedDefinitions)
{
    // Replaces the whole cached list of definitions, so names missing from the vector are gone
    // from the cache afterwards.
    const auto cacheDefinitions = [](std::vector<const char*> names, LONG size) {
        utlVyxList definitions{};
        for (const char* name : names) {
            Record definition(vyxDmObjTypeDocPropDef, name);
            definition.as<DocPropDef>()->lValueSize = size;
            vyxdmobj_ObjectListAddObject(&definitions, definition.object);
        }
        EXPECT_EQ(vyxcache_serverWriteObjectList(&definitions, kLib, vyxDmObjTypeDocPropDef, nullptr, &kNever, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&definitions);
    };
    auto library = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(library.get()), 0, sizeof *library);
    library->session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(library->session.hdr.achName, kLib);
    library->session.lLoggedIn = 1;
    // Makes a blank profile and flattens it to one string of name/size pairs, each followed by a
    // space, such as "Title/40 Owner/40 ". One comparison then covers the names, their order,
    // their number and their sizes.
    const auto blank = [&] {
        DocProfile profile{};
        EXPECT_EQ(vyxcache_clientCreateBlankDocProfile(asDmObj(&profile), 0, library.get()), S_OK);
        std::string text;
        const utlVyxList& list = reinterpret_cast<DocProfileHoldfast*>(&profile)->attributes;
        const ProfileAttr* attrs = static_cast<const ProfileAttr*>(list.pArray.get());
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            text += std::string(attrs[i].achName) + "/" + std::to_string(attrs[i].lValueSize) + " ";
        vyxdmobj_ObjectFree(asDmObj(&profile));
        return text;
    };
    // Each step starts from the state the one before left behind, so the order matters. "Numbre"
    // has as many letters as "Number": the names and the sizes stay equally long, and a check of
    // length alone would miss the change.
    const struct {
        const char* change;
        std::vector<const char*> names;
        LONG size;
        const char* profile;
    } steps[] = {
        {"first", {"Title", "Number", "Owner"}, 40, "Title/40 Number/40 Owner/40 "},
        {"a definition renamed, same length", {"Title", "Numbre", "Owner"}, 40, "Title/40 Numbre/40 Owner/40 "},
        {"the value sizes", {"Title", "Numbre", "Owner"}, 80, "Title/80 Numbre/80 Owner/80 "},
        {"a definition taken away", {"Title", "Owner"}, 80, "Title/80 Owner/80 "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        cacheDefinitions(step.names, step.size);
        // The first call after a change must see the new definitions; the second repeats it with
        // nothing changed, when the kept profile may be used.
        EXPECT_EQ(blank(), step.profile);
        EXPECT_EQ(blank(), step.profile) << "kept";
        // A profile of named definitions between two whole ones.
        utlVyxList wanted{};
        NameEntry entry{};
        std::strcpy(entry.achName, "Owner");
        vyxdmobj_NameListAdd(&wanted, &entry);
        DocProfile named{};
        // A profile with one attribute is made in between, and the whole profile is compared once
        // more afterwards: the partial one must not take the place of the kept one.
        EXPECT_EQ(vyxcache_clientCreateBlankDocProfileFromPropertyNames(asDmObj(&named), &wanted, library.get()), S_OK);
        EXPECT_EQ(reinterpret_cast<DocProfileHoldfast*>(&named)->attributes.dwNumInList, 1u);
        vyxdmobj_ObjectFree(asDmObj(&named));
        vyxdmobj_NameListFree(&wanted);
        EXPECT_EQ(blank(), step.profile);
    }
    // The kept profile still matches the cached definitions at this point, so the login has to be
    // checked before it is handed out.
    library->session.lLoggedIn = 0;
    DocProfile profile{};
    EXPECT_EQ(vyxcache_clientCreateBlankDocProfile(asDmObj(&profile), 0, library.get()), E_FAIL) << "not kept past the login";
}

TEST(ServerCleanup, ObjectsNoLongerListedGoWithTheirLinks)
{
    const char* lib = "CleanLib";
    for (const char* name : {"Drawing", "Sheet"}) {
        Record r(vyxDmObjTypeClassCfg, name);
        ASSERT_EQ(vyxcache_serverWriteObject(r.object, lib, &kNever, 0), S_OK);
    }
    const CfgLink below = link({{vyxDmObjTypeClassCfg, "Drawing"}});
    // Puts a list into the folder beneath the class Drawing, so that the removal further down has
    // more to delete than the class's own file.
    PartialList states({partial(10, "S1")});
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &states.list, lib, asDmObj(&below), 10, nullptr, &kNever, 0),
              S_OK);
    char folder[1024];
    Record drawing(vyxDmObjTypeClassCfg, "Drawing");
    ASSERT_EQ(vyxcache_serverGetCacheFileDir(folder, sizeof folder, drawing.object, lib), S_OK);
    // The folder comes back with its closing separator, which is why file names are appended to it
    // directly.
    ASSERT_TRUE(fs::exists(std::string(folder) + "09_drawing/0a_states_list.dat"));

    PartialList stillThere({partial(9, "Sheet")});
    PartialList removed;
    // Writing the names list is also the clean-up: a class with a file but no entry in the new
    // list is deleted along with its folder, and its name goes into the first list. "Sheet" is
    // listed and stays.
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(&removed.list, &stillThere.list, lib, 9, &kNever, 0), S_OK);
    EXPECT_EQ(removed.names(), (std::vector<std::string>{"Drawing"})) << "the name read from the file";
    EXPECT_FALSE(fs::exists(std::string(folder) + "09_drawing.dat"));
    EXPECT_FALSE(fs::exists(std::string(folder) + "09_drawing"));
    EXPECT_TRUE(fs::exists(std::string(folder) + "09_sheet.dat"));
    EXPECT_TRUE(fs::exists(std::string(folder) + "09_classes_list.dat"));
    EXPECT_TRUE(vyxcache_serverDoesLibraryDirExist(lib));
    EXPECT_FALSE(vyxcache_serverDoesLibraryDirExist("NoSuchLib"));

    // Property value lists are never removed with the value lists of kind 16.
    Record values(vyxDmObjTypeCvlListCfg, "Status");
    // The writer stores the record under a changed name for the time of the write, so the caller's
    // object is checked for its own name afterwards.
    ASSERT_EQ(vyxcache_serverWriteLibPropCvlList(values.object, lib, &kNever, 0), S_OK);
    EXPECT_STREQ(values.object->hdr.achName, "Status") << "the name is put back";
    PartialList noValueLists;
    // An empty list for kind 16 declares every value list of that kind gone. The property value
    // list read next has to survive it.
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &noValueLists.list, lib, 16, &kNever, 0), S_OK);
    Record readBack(vyxDmObjTypeCvlListCfg, "");
    EXPECT_EQ(vyxcache_clientReadLibPropCvlList(readBack.object, lib, "", "", 16, "Status"), S_OK);

    // Library lists no longer valid are deleted and reported without "00_".
    utlVyxList libraries{};
    // The list of libraries is empty, but a file is written all the same, as the clean-up below
    // shows by finding it.
    ASSERT_EQ(vyxcache_serverWriteLibList("Old", &libraries, &kNever, 0), S_OK);
    ASSERT_EQ(vyxcache_serverWriteLibList("Current", &libraries, &kNever, 0), S_OK);
    PartialList valid({partial(0, "Current")});
    PartialList gone;
    ASSERT_EQ(vyxcache_serverCleanupLibLists(&gone.list, &valid.list), S_OK);
    EXPECT_EQ(gone.names(), (std::vector<std::string>{"old"})) << "the file name, lower-cased as every cache path";
}

TEST(UserPrefsAndDesktopIni, StoredUnderTheUserAndRedirectedPerLogin)
{
    Record prefs(vyxDmObjTypeClientPrefsCfg, "");
    // Nothing is stored for this user yet, and the read succeeds with a record already named for
    // the user. The backslash of the login name becomes an underscore, since the name ends up in a
    // file name.
    ASSERT_EQ(vyxcache_clientReadUserPrefs(prefs.object, "PrefLib", "", "", 3, "dom\\jsmith", 0), S_OK);
    EXPECT_STREQ(prefs.object->hdr.achName, "dom_jsmith");
    EXPECT_EQ(prefs.object->hdr.objType, vyxDmObjTypeClientPrefsCfg);
    ASSERT_EQ(vyxcache_clientWriteUserPrefs(prefs.object, "PrefLib", "", "", 0), S_OK);
    char path[1024];
    ASSERT_EQ(vyxcache_fileClientUserPrefsFileBuildPath(path, sizeof path, "libs/PrefLib/16_clientprefs/16_dom_jsmith.dat",
                                                        ""),
              S_OK);
    EXPECT_TRUE(fs::exists(path)) << path;

    const fs::path main = qantest::dataHome() / "QanDsktp.ini";
    // The blanks and capitals are deliberate input: the switch has to be recognised in spite of
    // them, or the writes below would go to the main file.
    ASSERT_EQ(plat::profileWriteString("Startup", "RedirectToUserLoginName", " TRUE ", main.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("Desk", "Shared", "from main", main.c_str()), 0u);
    char value[64];
    // The first write after the redirection is on. It creates the user's file from the main one
    // before it adds the value, so "Shared" can be read there as well.
    ASSERT_EQ(vyxcache_clientSetDesktopIniValue("mine", "Desk", "Own"), S_OK);
    ASSERT_EQ(vyxcache_clientGetDesktopIniValue(value, sizeof value, "Desk", "Shared"), S_OK);
    EXPECT_STREQ(value, "from main") << "the per-user file starts as a copy";
    ASSERT_EQ(vyxcache_clientGetDesktopIniValue(value, sizeof value, "Desk", "Own"), S_OK);
    EXPECT_STREQ(value, "mine");
    EXPECT_EQ(vyxcache_clientGetDesktopIniValue(value, sizeof value, "Desk", "Missing"), E_FAIL);
    const fs::path perUser = qantest::dataHome() / "redirect" / (plat::loginUserName() + "_QanDsktp.ini");
    EXPECT_TRUE(fs::exists(perUser));
    // Reads the main file directly, past the redirection. The empty default comes back because
    // "Own" was written to the user's file alone.
    char unchanged[64];
    plat::profileGetString("Desk", "Own", "", unchanged, sizeof unchanged, main.c_str());
    EXPECT_STREQ(unchanged, "") << "the main file is left alone";
    // Takes the redirect switch away again, so that it does not reach later tests that use the
    // same data folder.
    fs::remove(main);
}

// Users whose names differ in letter case alone keep their preferences
// apart: the files once shared one lower-cased name, and each user read the
// preferences the other wrote. A name without capitals keeps its file.
TEST(UserPrefsAndDesktopIni, NamesDifferingInCaseAloneKeepFilesOfTheirOwn)
{
    // A capital is stored as a caret and its small letter, and a backslash as an underscore:
    // "JSmith" gives ^j^smith, while "jsmith" stays as it is. Names that differ in case alone thus
    // stay apart even in lower-cased paths.
    const struct {
        const char* user;
        const char* file;
    } users[] = {{"jsmith", "16_jsmith.dat"}, {"JSmith", "16_^j^smith.dat"}, {"dom\\JSMITH", "16_dom_^j^s^m^i^t^h.dat"}};
    for (const auto& u : users) {
        Record prefs(vyxDmObjTypeClientPrefsCfg, "");
        ASSERT_EQ(vyxcache_clientReadUserPrefs(prefs.object, "CaseLib", "", "", 3, u.user, 0), S_OK) << u.user;
        auto* record = reinterpret_cast<ClientPrefsCfg*>(prefs.object);
        // Marks each user's preferences with the user's name, so a record read back shows whose
        // file it came from.
        std::snprintf(record->achDefaultClass, sizeof record->achDefaultClass, "class of %s", u.user);
        ASSERT_EQ(vyxcache_clientWriteUserPrefs(prefs.object, "CaseLib", "", "", 0), S_OK) << u.user;
        char path[1024];
        ASSERT_EQ(vyxcache_fileClientUserPrefsFileBuildPath(path, sizeof path,
                                                            (std::string("libs/CaseLib/16_clientprefs/") + u.file).c_str(), ""),
                  S_OK);
        EXPECT_TRUE(fs::exists(path)) << u.user << " " << path;
    }
    // Reads start after all three users have written. A read straight after each write would not
    // notice a later user overwriting an earlier one's file.
    for (const auto& u : users) {
        Record back(vyxDmObjTypeClientPrefsCfg, "");
        ASSERT_EQ(vyxcache_clientReadUserPrefs(back.object, "CaseLib", "", "", 3, u.user, 0), S_OK) << u.user;
        EXPECT_EQ(std::string(reinterpret_cast<ClientPrefsCfg*>(back.object)->achDefaultClass),
                  std::string("class of ") + u.user);
    }
}

// A copy of mode 2 is checked again once its library's session changed: a
// session id read before, and kept by this process, gives way at once to the
// one another process set.
TEST(CacheFileAcrossProcesses, ASessionEndedByAnotherProcessIsSeenAtTheNextRead)
{
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("SessionLib", 1), 0);
    DWORD session = 0;
    ASSERT_EQ(vyxcache_clientGetLibrarySessionId(&session, "SessionLib"), 0);
    ASSERT_NE(session, 0u);
    // Read a second time so that this process surely holds its own copy of the id before the other
    // process changes the file.
    ASSERT_EQ(vyxcache_clientGetLibrarySessionId(&session, "SessionLib"), 0);
    ASSERT_NE(session, 0u);
    plat::Process other;
    ASSERT_EQ(other.start({QAN_CACHE_TEST_WRITER, "--end-session", "SessionLib"}), 0u);
    // The other process must have finished, and finished well, before the next read; otherwise an
    // old id could simply mean that the session had not been ended yet.
    ASSERT_TRUE(other.wait(60000));
    ASSERT_EQ(other.exitCode(), 0u);
    // The call itself still succeeds; that the session is over shows in the id being 0.
    ASSERT_EQ(vyxcache_clientGetLibrarySessionId(&session, "SessionLib"), 0);
    EXPECT_EQ(session, 0u) << "the session as it was before another process ended it";
    // With mode 2 and no session left, the check must answer 1.
    ClientCheck check{0, 2, 0};
    EXPECT_EQ(vyxcache_clientCheckForUpdate(&check, 0, 12345, "SessionLib"), 1);
}

TEST(CacheFileAcrossProcesses, ARewrittenFileIsNeverSeenHalfWritten)
{
    constexpr int kWrites = 200;
    plat::Process writer;
    // The writer runs while the loop below reads; nothing but the final wait ties the two
    // together.
    ASSERT_EQ(writer.start({QAN_CACHE_TEST_WRITER, "ChurnLib", std::to_string(kWrites)}), 0u);
    char relative[1024];
    // The path is built in two steps, first relative to the cache and then as a full path, so this
    // test opens the same file the writer replaces.
    ASSERT_EQ(vyxcache_dirGetObjectListPath(relative, sizeof relative, "ChurnLib", 16, "churn"), S_OK);
    char path[1024];
    ASSERT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, relative), S_OK);

    // Read the bytes as any reader may, without the file's lock.
    std::set<DWORD> counts;
    int reads = 0;
    for (bool done = false; !done;) {
        // Asked before the read, not after it: when the writer turns out to have ended, the round
        // still goes on to read the finished file. So at least one read happens even if the writer
        // is done before the loop starts.
        done = writer.wait(0);
        std::ifstream in(path, std::ios::binary);
        // The file may not exist before the first write; that round does not count as a read.
        if (!in)
            continue;
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), {});
        // The payload starts at byte 80, behind the header. The length in the header must match
        // the rest exactly, so a file cut short or mixed from two writes fails here or when the
        // names are parsed.
        ASSERT_GE(bytes.size(), 80u);
        CacheFileHeader header{};
        std::memcpy(&header, bytes.data(), sizeof header);
        ASSERT_EQ(bytes.size(), 80u + header.payloadLength);
        const plat::Variant payload = plat::byteArrayVariant(std::span(bytes).subspan(80));
        utlVyxList names{};
        ASSERT_EQ(vyxdmobj_NameListCreateFromVariant(&names, &payload), S_OK);
        counts.insert(names.dwNumInList);
        vyxdmobj_NameListFree(&names);
        ++reads;
    }
    ASSERT_EQ(writer.exitCode(), 0u);
    EXPECT_GT(reads, 0);
    // Whole files hold 1 name or 400 names; any other number would be a mixture of two states.
    for (DWORD count : counts)
        EXPECT_TRUE(count == 1 || count == 400) << count;
}

TEST(DesktopFolders, TheRootListIsFoundAndPassesThroughTheSecurityFilter)
{
    auto library = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(library.get()), 0, sizeof *library);
    std::strcpy(library->session.hdr.achName, "DeskLib");
    library->session.hdr.libType = 3;
    std::strcpy(library->session.holdfast.achUser, "ann");
    // The folder records are handled as raw bytes, with texts at fixed offsets. The root is asked
    // for by "{vyxroot}" at offset 8, and the reader fills in offset 492 with the capital form
    // under which the list was written.
    BYTE root[828] = {};
    std::strcpy(reinterpret_cast<char*>(root + 8), "{vyxroot}");
    BYTE named[828] = {};
    std::strcpy(reinterpret_cast<char*>(named + 492), "{VYXROOT}");

    utlVyxList cached{};
    ASSERT_EQ(vyxcache_serverWriteCacheFolderList(&cached, "DeskLib", named, &kNever, 0), S_OK);
    utlVyxList shown{};
    EXPECT_EQ(vyxcache_clientReadDesktopFolderList(&shown, 0, library.get(), root), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(root + 492), "{VYXROOT}");
    EXPECT_EQ(shown.dwNumInList, 0u);

    // Two folders: the user's own entry grants level 3 on the second only.
    ASSERT_EQ(vyxdmobj_CacheFolderListCreate(&cached, 2), S_OK);
    // Entries follow one another at a distance of 6276 bytes, so this is the second of the two.
    // The first keeps no entry for any user.
    BYTE* second = static_cast<BYTE*>(cached.pArray.get()) + 6276;
    std::strcpy(reinterpret_cast<char*>(second + 8), "F2");
    const DWORD one = 1;
    // The 1 at offset 832 stands ahead of the user entry, which starts at 836 with the name and
    // has its rights word 132 bytes further on.
    std::memcpy(second + 832, &one, 4);
    // The session's user is "ann": the entry has to apply in spite of the capitals.
    std::strcpy(reinterpret_cast<char*>(second + 836), "ANN");
    // Gives 1 | 24 = 25: the level sits from bit 3 upwards, with bit 0 set beside it.
    const DWORD userLevel3 = 1 | (3u << 3);
    std::memcpy(second + 836 + 132, &userLevel3, 4);
    ASSERT_EQ(vyxcache_serverWriteCacheFolderList(&cached, "DeskLib", named, &kNever, 0), S_OK);
    vyxdmobj_CacheFolderListFree(&cached);
    // Minimum 0 shows both folders, 3 leaves the one that grants exactly 3, and 4 leaves none. So
    // the level must reach the minimum, not exceed it, and a folder without an entry passes at 0
    // alone.
    for (const auto& [minimum, expected] : {std::pair{0, 2u}, {3, 1u}, {4, 0u}}) {
        ASSERT_EQ(vyxcache_clientReadDesktopFolderList(&shown, minimum, library.get(), root), S_OK) << minimum;
        EXPECT_EQ(shown.dwNumInList, expected) << minimum;
        if (expected == 1) {
            EXPECT_STREQ(static_cast<const char*>(shown.pArray.get()) + 8, "F2");
        }
        vyxdmobj_DesktopFolderListFree(&shown);
    }
}

TEST(ServerCleanup, LinkListsAndUserAndGroupLinks)
{
    const char* lib = "LinkLib";
    const CfgLink drawing = link({{vyxDmObjTypeClassCfg, "Drawing"}});
    const CfgLink actions = link({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeActionCfg, nullptr}});
    PartialList some({partial(13, "A")});
    for (LONG target : {vyxDmObjTypeStateCfg, vyxDmObjTypeActionCfg, vyxDmObjTypeGroupCfg})
        ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &some.list, lib, asDmObj(&drawing), target, nullptr,
                                                   &kNever, 0),
                  S_OK);
    for (const char* user : {"jsmith", "gone"})
        ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &some.list, lib, asDmObj(&actions), vyxDmObjTypeUserCfg,
                                                   user, &kNever, 0),
                  S_OK);
    char folder[1024];
    // The fixed path matches the nodes of the links above. It ends in a slash, so the names
    // checked below can be appended directly.
    ASSERT_EQ(vyxcache_fileServerCacheFileBuildPath(folder, sizeof folder, "libs/LinkLib/09_classes/09_Drawing/"), S_OK);
    const std::string base = folder;

    // Users no longer linked lose their lists.
    BYTE valid[76] = {};
    // A valid user is a record of 76 bytes with the name at offset 8. The capitals differ from the
    // stored "jsmith", whose list must still be kept; "gone" is missing here and is removed.
    std::strcpy(reinterpret_cast<char*>(valid + 8), "JSmith");
    utlVyxList users{};
    ASSERT_EQ(vyxutil_utlVyxListAdd(&users, valid, sizeof valid), S_OK);
    PartialList removedUsers;
    ASSERT_EQ(vyxcache_serverCleanupUsersGroupsLinks(&removedUsers.list, &users, lib, asDmObj(&actions),
                                                     vyxDmObjTypeUserCfg),
              S_OK);
    vyxutil_utlVyxListFree(&users, nullptr, sizeof valid);
    EXPECT_EQ(removedUsers.names(), (std::vector<std::string>{"gone"}));
    EXPECT_TRUE(fs::exists(base + "0d_actions/1f_users/1f_jsmith_list.dat"));

    // Kinds no longer linked lose their lists and the folders beneath; group lists stay.
    PartialList kinds({partial(vyxDmObjTypeStateCfg, "")});
    PartialList removedKinds;
    ASSERT_EQ(vyxcache_serverCleanupLinkLists(&removedKinds.list, &kinds.list, lib, asDmObj(&drawing)), S_OK);
    EXPECT_EQ(removedKinds.names(), (std::vector<std::string>{"actions"}));
    EXPECT_TRUE(fs::exists(base + "0a_states_list.dat"));
    EXPECT_TRUE(fs::exists(base + "1e_groups_list.dat"));
    EXPECT_FALSE(fs::exists(base + "0d_actions_list.dat"));
    // The folder still held jsmith's list, which the user clean-up above had kept, so whatever
    // lies beneath an unlinked kind goes with it.
    EXPECT_FALSE(fs::exists(base + "0d_actions"));

    // An empty list: with a target kind nothing is written, without one the
    // source's folder goes.
    PartialList none;
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &none.list, lib, asDmObj(&drawing), vyxDmObjTypeRole, nullptr,
                                               &kNever, 0),
              S_OK);
    EXPECT_FALSE(fs::exists(base + "08_roles_list.dat"));
    // The 0 for the target kind turns the same call into a removal: the class's link folder
    // disappears with the state and group lists that were left in it.
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &none.list, lib, asDmObj(&drawing), 0, nullptr, &kNever, 0),
              S_OK);
    EXPECT_FALSE(fs::exists(base));
}

// The copy of a cache file that goes to a login without the administrator
// right loses the password of the login a library configuration or a
// rendition output into another library keeps, whatever the library's type;
// every other copy is left as it was.
TEST(ServerCopyForAUser, LosesEveryKeptPasswordAndNothingElse)
{
    // A distinctive text, so that the last check can search the whole stored form for it.
    constexpr const char* kKept = "0123456789abcdef";
    // Returns the function that fills the record, with the library type captured by value. Because
    // it captures, the table below holds std::function and not the plain pointer writeObject
    // takes.
    const auto library = [](LONG type) {
        return [type](DmObj* o) {
            o->hdr.libType = type;
            auto* cfg = reinterpret_cast<LibCfg*>(o);
            std::strcpy(cfg->achAdminUserId, "service");
            std::strcpy(cfg->achAdminPassword, kKept);
        };
    };
    const auto output = [](LONG destination) {
        return [destination](DmObj* o) {
            auto* cfg = reinterpret_cast<RenditionOutputCfg*>(o);
            cfg->dwFlags = 1;
            cfg->output.type1.lDestinationKind = destination;
            RendDestination& d = cfg->output.type1.destination;
            // Each destination kind keeps its text in another member, so the password has to be
            // put where lDestinationKind says it is.
            std::strcpy(destination == vyxLibTypeVelcorDoc ? d.kind1.achText2
                        : destination == vyxLibTypeBrixomDS ? d.kind2.achText2 : d.kind3.achText2, kKept);
        };
    };
    struct Case {
        const char* what;
        LONG kind;
        const char* name;
        std::function<void(DmObj*)> fill;
        // S_OK where a password was taken out, S_FALSE where the copy had none and was left alone.
        HRESULT copied;
    } cases[] = {
        {"a Holdfast library's configuration", vyxDmObjTypeLibCfg, "Holdfast Configuration",
         library(vyxLibTypeHoldfastMgr), S_OK},
        {"a Brixom library's configuration", vyxDmObjTypeLibCfg, "Brixom Configuration", library(vyxLibTypeBrixomDS),
         S_OK},
        {"a document library's configuration", vyxDmObjTypeLibCfg, "Velcor Configuration",
         library(vyxLibTypeVelcorDoc), S_OK},
        {"an output into a document library", vyxDmObjTypeRenditionOutputCfg, "Into Velcor",
         output(vyxLibTypeVelcorDoc), S_OK},
        {"an output into a Brixom library", vyxDmObjTypeRenditionOutputCfg, "Into Brixom", output(vyxLibTypeBrixomDS),
         S_OK},
        {"an output into a Holdfast library", vyxDmObjTypeRenditionOutputCfg, "Into Holdfast",
         output(vyxLibTypeHoldfastMgr), S_OK},
        {"a configuration without a password", vyxDmObjTypeLibCfg, "Bare Configuration", nullptr, S_FALSE},
        {"a class", vyxDmObjTypeClassCfg, "Kept Class", nullptr, S_FALSE},
    };
    for (const Case& c : cases) {
        Record r(c.kind, c.name);
        if (c.fill)
            c.fill(r.object);
        ASSERT_EQ(vyxcache_serverWriteObject(r.object, kLib, &kNever, 0), S_OK) << c.what;
        char folder[1024] = {};
        ASSERT_EQ(vyxcache_serverGetCacheFileDir(folder, sizeof folder, r.object, kLib), S_OK) << c.what;
        fs::path stored;
        // Cache file names are lower-cased, so the ending is too. The cast to unsigned char keeps
        // tolower defined for characters that are negative as plain char.
        std::string ending = "_" + std::string(c.name) + ".dat";
        for (char& ch : ending)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().ends_with(ending))
                stored = entry.path();
        ASSERT_FALSE(stored.empty()) << c.what;
        // The clean-up works on a copy in a fresh folder; the stored file stays as it was and is
        // read below as the reference.
        const fs::path copy = qantest::freshFolder("copy") / stored.filename();
        fs::copy_file(stored, copy);
        CacheFileHeader before{}, after{};
        plat::Variant original, payload;
        ASSERT_EQ(vyxcache_fileCacheFileRead(&original, &before, stored.c_str()), S_OK) << c.what;

        EXPECT_EQ(vyxcache_serverCopyWithoutServicePassword(copy.c_str()), c.copied) << c.what;
        ASSERT_EQ(vyxcache_fileCacheFileRead(&payload, &after, copy.c_str()), S_OK) << c.what;
        // Taking the password out must not make the copy look newer than the file it was made
        // from.
        EXPECT_EQ(after.writeTime, before.writeTime) << c.what;
        Record back(c.kind, "");
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(back.object, &payload), S_OK) << c.what;
        // The expected record is the original with its password cleared here by other means than
        // the function under test. For kinds that keep none it stays as read.
        Record expected(c.kind, c.name);
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(expected.object, &original), S_OK) << c.what;
        if (c.kind == vyxDmObjTypeLibCfg)
            std::memset(expected.as<LibCfg>()->achAdminPassword, 0, sizeof expected.as<LibCfg>()->achAdminPassword);
        else if (c.kind == vyxDmObjTypeRenditionOutputCfg)
            vyxdmobj_RendOutputClearPassword(&expected.as<RenditionOutputCfg>()->output.type1);
        plat::Variant expectedForm, backForm;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&expectedForm, expected.object), S_OK);
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&backForm, back.object), S_OK);
        // Takes the length along, so zero bytes inside the stored form do not end the comparison
        // early.
        const auto bytes = [](const plat::Variant& v) {
            const auto span = plat::bytesOf(&v);
            return std::string(reinterpret_cast<const char*>(span.data()), span.size());
        };
        EXPECT_EQ(bytes(backForm), bytes(expectedForm)) << c.what;
        // Equality alone would not show a password that both forms still carried elsewhere in the
        // record, so the text itself must not turn up anywhere.
        EXPECT_EQ(bytes(backForm).find(kKept), std::string::npos) << c.what;
    }
}
