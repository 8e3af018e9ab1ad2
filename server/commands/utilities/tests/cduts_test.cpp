// server/commands/utilities/tests/cduts_test.cpp — working folders and client
// paths, configuration reads cache first, blank profiles, the administrator
// session, state names, role membership and the lifecycle authority check,
// against the test driver over a scratch repository and a server cache
// written by the cache's own writers.

#include "server/commands/utilities/cduts.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/commands/dispatch/vyxcmds.h"
#include "server/repository/holdfast/holdfast.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/workfolder.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <type_traits>

namespace fs = std::filesystem;
using namespace cmdtest;

namespace {

// Passed by the three cache-writing helpers of the fixture, so that what these tests put into the
// server cache is written under one and the same set of check values.
const ClientCheck kNever{0, 0, 0};

// A record from the object allocator that lives as long as its scope and is freed with it. It
// holds a bare pointer that its destructor frees, so hand it on by reference, as
// cdutsPutTransferInCommand takes it: a copy would free the same record a second time.
struct Obj {
    DmObj* object = nullptr;
    // A null name leaves the name field as the initializer left it, which the command, search and
    // unnamed-role objects rely on. A given name is copied without a length check and must fit
    // achName with its terminator.
    Obj(LONG kind, const char* name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        if (name)
            std::strcpy(object->hdr.achName, name);
    }
    ~Obj() { vyxdmobj_ObjectAllocFree(&object); }
    // An unchecked view of the record: T has to be the record type that belongs to the kind given
    // to the constructor, for instance RoleCfg for vyxDmObjTypeRole.
    template <class T>
    T* as() { return reinterpret_cast<T*>(object); }
};

// A list of named objects of one kind, to stand for what is linked below a path. Callers pass it
// as a temporary to cacheLinks; the temporary lives to the end of that full statement, so the list
// is still there while the cache writer reads it.
struct Partials {
    utlVyxList list{};
    Partials(LONG kind, std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            PartialObject p{};
            p.hdr.objType = kind;
            std::strcpy(p.hdr.achName, n);
            vyxdmobj_PartialObjectListAddObject(&list, &p);
        }
    }
    ~Partials() { vyxdmobj_PartialObjectListFree(&list); }
};

// Must be called while a test runs, since GoogleTest has no current test otherwise. The
// 60-character cut counts the prefix: ServerWorkingFoldersAreNewFoldersBelowTheServerTempFolder
// has 57 characters, makes 61 with "Lib_" and loses its last one. Tests whose names agree in their
// first 56 characters get the same library name, and so do the runs of one typed test over several
// drivers.
std::string libraryOfTest()
{
    std::string name = std::string("Lib_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return name.substr(0, 60);
}

// The state goes in by its display name ("Released"), not by the name of its configuration ("S1").
// Class and state take the same two display fields from which documentClassAndState reads them in
// the route check.
DocId docId(const char* item, const char* className, const char* stateDisplay)
{
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(id.id.holdfast.achItemId, item);
    std::strcpy(id.achDisplay2, className);
    std::strcpy(id.achDisplay3, stateDisplay);
    return id;
}

// The verdict on a document travels in the first bytes of its id's reserved field. It is copied
// out bytewise, so the field needs no particular alignment.
HRESULT resultOf(const DocId& id)
{
    HRESULT hr = 0;
    std::memcpy(&hr, id.reserved, sizeof hr);
    return hr;
}

std::string encrypted(const std::string& password)
{
    // Zero-filled, so that a call that writes nothing yields an empty string. The size goes in as
    // the room in the buffer.
    char text[145] = {};
    DWORD size = sizeof text;
    vyxutil_utlStringEncrypt(text, &size, password.data(), static_cast<DWORD>(password.size()), nullptr, 0);
    return text;
}

// The driver of a scratch repository (the real one, or the double for the
// tests that inject answers or count calls) and the server cache of its
// library.
template <class Driver>
class UtilitiesOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name comes first: the driver is created over it, and the cache helpers write under
        // the same name, which is how cached configuration and driver come to speak of one
        // library. A derived fixture has to run this before it caches anything.
        library = libraryOfTest();
        driver = Driver::create(library);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the driver may still be
        // null here.
        if (driver)
            driver->Release();
    }

    // The assertion leaves this helper and not the calling test: after a failed write the test is
    // marked failed but its body goes on. The same holds for the other cache helpers.
    void cache(DmObj* object) { ASSERT_EQ(vyxcache_serverWriteObject(object, library.c_str(), &kNever, 0), S_OK); }
    // Caches which objects are linked below a path of configuration levels. With the path Drawing,
    // S1 and a nameless role level, the target kind user with the administrator's name and the
    // list {Editor}, it says that Editor is the role this user has in state S1 of class Drawing.
    void cacheLinks(std::initializer_list<std::pair<LONG, const char*>> path, LONG target, const char* targetName,
                    const Partials& linked)
    {
        CfgLink link{};
        vyxdmobj_ObjectInitialize(asDmObj(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
        for (const auto& [kind, name] : path) {
            // The node count doubles as the write position, so the kind must be set before the
            // next statement, which writes the name and moves the count on. A null name becomes an
            // empty one: the level is then given by its kind alone. The path may not have more
            // levels than aNodes has room for.
            link.aNodes[link.lNodeCount].objType = kind;
            std::strcpy(link.aNodes[link.lNodeCount++].achName, name ? name : "");
        }
        ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &linked.list, library.c_str(), asDmObj(&link), target,
                                                   targetName, &kNever, 0),
                  S_OK);
    }
    void cacheClass(const char* name, DWORD lifeCycle, DWORD mode = 0)
    {
        Obj c(vyxDmObjTypeClassCfg, name);
        c.as<ClassCfg>()->dwLifeCycle = lifeCycle;
        c.as<ClassCfg>()->dwMode = mode;
        cache(c.object);
    }
    void cacheState(const char* name, const char* display)
    {
        Obj s(vyxDmObjTypeStateCfg, name);
        std::strcpy(s.as<StateCfg>()->achStateName, display);
        cache(s.object);
    }
    void cacheRole(const char* name, DWORD permissions)
    {
        Obj r(vyxDmObjTypeRole, name);
        r.as<RoleCfg>()->dwFlags = permissions;
        cache(r.object);
    }
    // Writes the whole list of property definitions of the library in one go. To change or add one
    // definition, a test passes the full list again, with the others repeated.
    void cacheDefinitions(std::initializer_list<std::pair<const char*, const char*>> names, LONG valueSize = 64)
    {
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, static_cast<DWORD>(names.size()));
        DWORD i = 0;
        for (const auto& [name, display] : names) {
            // The list's elements lie kDmObjLargestSize bytes apart, whatever the size of the
            // record in them, so the array cannot be indexed as DocPropDef. The third definition,
            // for example, starts at 2 * kDmObjLargestSize.
            auto* d = reinterpret_cast<DocPropDef*>(static_cast<BYTE*>(list.pArray.get()) + i++ * kDmObjLargestSize);
            vyxdmobj_ObjectInitialize(asDmObj(d), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
            std::strcpy(d->hdr.achName, name);
            std::strcpy(d->achDisplayName, display);
            d->lValueSize = valueSize;
        }
        ASSERT_EQ(vyxcache_serverWriteObjectList(&list, library.c_str(), vyxDmObjTypeDocPropDef, nullptr, &kNever, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&list);
    }
    // Each call starts from a newly initialized record, so a later call must set again what an
    // earlier one had set. The parameter is a plain function pointer: a lambda that captures
    // something does not convert to it, and values for it have to be constants or have static
    // storage.
    void cacheLibCfg(void (*fill)(LibCfg*))
    {
        Obj cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        fill(cfg.as<LibCfg>());
        cache(cfg.object);
    }

    std::string library;
    // The fixture owns the one reference that create gave it and releases it in TearDown; tests
    // use the pointer without taking their own.
    Driver* driver = nullptr;
};

using Utilities = UtilitiesOn<HoldfastDriver>;
using RealUtilities = UtilitiesOn<RealDriver>;

// Keeps the order in which the profile lists its attributes, so a comparison with the result
// checks the order as well as the selection.
std::vector<std::string> attributeNames(DmObj* profile)
{
    const auto* p = reinterpret_cast<const DocProfileHoldfast*>(profile);
    std::vector<std::string> names;
    const auto* attrs = static_cast<const ProfileAttr*>(p->attributes.pArray.get());
    for (DWORD i = 0; attrs && i < p->attributes.dwNumInList; ++i)
        names.emplace_back(attrs[i].achName);
    return names;
}

// Each attribute as "name/display name/value size".
std::string attributesOf(DmObj* profile)
{
    const auto* p = reinterpret_cast<const DocProfileHoldfast*>(profile);
    std::string text;
    const auto* attrs = static_cast<const ProfileAttr*>(p->attributes.pArray.get());
    for (DWORD i = 0; attrs && i < p->attributes.dwNumInList; ++i)
        text += std::string(attrs[i].achName) + "/" + attrs[i].achDisplayName + "/" +
                std::to_string(attrs[i].lValueSize) + " ";
    return text;
}

} // namespace

// ---- working folders and client paths --------------------------------------------------------

TEST_F(RealUtilities, ServerWorkingFoldersAreNewFoldersBelowTheServerTempFolder)
{
    char first[261] = {};
    char second[261] = {};
    ASSERT_EQ(vyxcduts_createServerTempDir(first, sizeof first, {}), S_OK);
    ASSERT_EQ(vyxcduts_createServerTempDir(second, sizeof second, {}), S_OK);
    EXPECT_STRNE(first, second);
    for (const char* p : {first, second}) {
        EXPECT_EQ(std::string(p).back(), '/');
        EXPECT_TRUE(fs::is_directory(p)) << p;
        // The path ends with a separator, so the first parent_path() merely drops that and the
        // second one gives the folder above: ".../tmp/x/" becomes ".../tmp/x" and then ".../tmp".
        EXPECT_EQ(fs::path(p).parent_path().parent_path(), qantest::dataHome() / "daveruva" / "tmp") << p;
    }
    // Four bytes cannot hold the path. The folder has been made by the time its length is known,
    // so the function removes it again before it fails.
    char tiny[4] = {};
    EXPECT_EQ(vyxcduts_createServerTempDir(tiny, sizeof tiny, {}), E_FAIL);
}

TEST_F(RealUtilities, ClientPathsAreAcceptedOnlyInsideTheCallsWorkingFolder)
{
    char folder[261] = {};
    ASSERT_EQ(vyxcduts_createServerTempDir(folder, sizeof folder, {}), S_OK);
    const fs::path outside = qantest::freshFolder("outside");
    // A name below this link looks as if it lay in the working folder, but resolves to a file in
    // the outside folder.
    fs::create_symlink(outside, fs::path(folder) / "link");
    const std::string w = folder;
    // The command is null in these calls, so there is no transfer folder and the working folder
    // alone decides. Being inside is meant strictly, which is why the folder itself is refused.
    // "outside/x" does lie in the folder named with it, yet is refused because that folder is not
    // below the server's temp root. The empty path fails as an argument, before anything is
    // resolved.
    struct Case {
        const char* what;
        std::string path;
        const char* workingFolder;
        HRESULT expected;
    } cases[] = {
        {"file in the working folder", w + "doc.txt", folder, S_OK},
        {"file in a subfolder", w + "sub/doc.txt", folder, S_OK},
        {"backslashes", w + "sub\\doc.txt", folder, S_OK},
        {"parent steps out", w + "../../../etc/passwd", folder, E_ACCESSDENIED},
        {"parent steps back in", w + "sub/../doc.txt", folder, S_OK},
        {"absolute path elsewhere", "/etc/passwd", folder, E_ACCESSDENIED},
        {"link out of the folder", w + "link/secret", folder, E_ACCESSDENIED},
        {"the folder itself", w, folder, E_ACCESSDENIED},
        {"a working folder that is no server folder", (outside / "x").string(), outside.c_str(), E_ACCESSDENIED},
        {"no folder at all", w + "doc.txt", nullptr, E_ACCESSDENIED},
        {"empty path", "", folder, E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxcduts_fileVerifyClientPath(c.path.c_str(), nullptr, c.workingFolder), c.expected) << c.what;
}

// The files exist here, so paths without dot steps are resolved in one go, while those with ".."
// still take the part-by-part way. Both ways must reach the verdicts given for paths that are not
// there yet.
TEST_F(RealUtilities, ClientPathsThatExistAreJudgedAsThoseThatDoNot)
{
    char folder[261] = {};
    ASSERT_EQ(vyxcduts_createServerTempDir(folder, sizeof folder, {}), S_OK);
    const fs::path w = folder;
    const fs::path outside = qantest::freshFolder("outside");
    fs::create_directories(w / "sub");
    for (const fs::path& file : {w / "doc.txt", w / "sub" / "doc.txt", outside / "secret"})
        std::ofstream(file) << "x";
    fs::create_symlink(outside, w / "link");
    fs::create_symlink(w / "sub", w / "inner");
    // The two links show that the destination counts and not the spelling: "inner/doc.txt"
    // resolves to "sub/doc.txt" and is accepted, "link/secret" resolves to the outside folder and
    // is refused. A subfolder lies strictly inside and passes; the working folder itself does not.
    struct Case {
        const char* what;
        std::string path;
        HRESULT expected;
    } cases[] = {
        {"file in the working folder", (w / "doc.txt").string(), S_OK},
        {"file in a subfolder", (w / "sub" / "doc.txt").string(), S_OK},
        {"backslashes", w.string() + "sub\\doc.txt", S_OK},
        {"link to a subfolder", (w / "inner" / "doc.txt").string(), S_OK},
        {"link out of the folder", (w / "link" / "secret").string(), E_ACCESSDENIED},
        {"the link out itself", (w / "link").string(), E_ACCESSDENIED},
        {"parent steps back in", (w / "sub" / ".." / "doc.txt").string(), S_OK},
        {"parent steps out", (w / ".." / ".." / ".." / "etc" / "passwd").string(), E_ACCESSDENIED},
        {"the folder itself", w.string(), E_ACCESSDENIED},
        {"a subfolder", (w / "sub").string(), S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxcduts_fileVerifyClientPath(c.path.c_str(), nullptr, folder), c.expected) << c.what;
}

// A transfer with its working folder made (its name in folder); null on failure.
static IVyxDmsTransferMulti* cdutsTransferWithWorkingDir(std::string* folder)
{
    // The class is looked up in its COM server, so that has to be registered before the object can
    // be created. On success the caller holds one reference to the transfer and has to release it.
    qantest::registerComServer("QanTrans");
    IVyxDmsTransferMulti* transfer = nullptr;
    if (plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                               IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer)) != S_OK)
        return nullptr;
    BSTR name = nullptr;
    // The folder has to be made before its name is asked for; the || keeps that order and skips
    // the second call when the first one fails. Either failure releases the transfer, so a null
    // result leaves the caller nothing to free.
    if (transfer->CreateWorkingDir() != S_OK || transfer->get_WorkingDir(&name) != S_OK) {
        transfer->Release();
        return nullptr;
    }
    *folder = plat::bstrToUtf8(name);
    plat::SysFreeString(name);
    return transfer;
}

// Names the transfer in the command's transfer slot, as the runner does.
static plat::Slot<IUnknown> cdutsPutTransferInCommand(Obj& command, IVyxDmsTransferMulti* transfer)
{
    // The command gets a 32-bit id and no pointer, and transferFolder turns the id back into the
    // object. The returned slot must therefore be kept for as long as the command is to find its
    // transfer. The tests first release the slot and then their own reference to the transfer.
    auto slot = plat::Slot<IUnknown>::adopt(transfer);
    const std::uint32_t id = slot.id();
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + kDmCmdTransferSlot, &id, sizeof id);
    return slot;
}

TEST_F(RealUtilities, ClientPathsInsideTheCommandsTransferAreAccepted)
{
    // No working folder is passed in these calls, so an accepted path can owe that to the
    // transfer's folder alone.
    std::string working;
    IVyxDmsTransferMulti* transfer = cdutsTransferWithWorkingDir(&working);
    ASSERT_NE(transfer, nullptr);

    Obj command(vyxDmObjTypeDmCmd, nullptr);
    auto slot = cdutsPutTransferInCommand(command, transfer);
    const DmCmd* cmd = command.as<DmCmd>();
    EXPECT_EQ(vyxcduts_fileVerifyClientPath((working + "/upload.dat").c_str(), cmd, nullptr), S_OK);
    // A file that is not there yet can be judged only by resolving its path; once it exists, a
    // look at the entry itself may already settle it. Both have to end in the same verdict.
    std::ofstream(working + "/present.dat") << "there";
    EXPECT_EQ(vyxcduts_fileVerifyClientPath((working + "/present.dat").c_str(), cmd, nullptr), S_OK);
    fs::remove(working + "/present.dat");
    EXPECT_EQ(vyxcduts_fileVerifyClientPath((working + "/../upload.dat").c_str(), cmd, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(vyxcduts_fileVerifyClientPath("/etc/passwd", cmd, nullptr), E_ACCESSDENIED);
    // The command still carries the id, but it leads to no object any more. transferFolder then
    // gives an empty path, and nothing counts as lying inside an empty folder.
    slot.release();
    EXPECT_EQ(vyxcduts_fileVerifyClientPath((working + "/upload.dat").c_str(), cmd, nullptr), E_ACCESSDENIED)
        << "a slot word that names no live transfer gives no folder";
    transfer->Release();
}

TEST_F(RealUtilities, ATransfersFolderSpelledThroughALinkIsJudgedWhereItLies)
{
    const char* home = std::getenv("QAN_HOME");
    ASSERT_NE(home, nullptr);
    const fs::path link = qantest::freshFolder() / "home link";
    fs::create_directory_symlink(fs::canonical(home), link);
    // Has to be in place before the transfer is made, since the transfer's folder is named from
    // the data home. It lasts for the rest of the test, so the folder is spelled through the link
    // throughout.
    const qantest::ScopedEnvironment linkedHome("QAN_HOME", link.string());
    std::string working;
    IVyxDmsTransferMulti* transfer = cdutsTransferWithWorkingDir(&working);
    ASSERT_NE(transfer, nullptr);
    // The transfer names its folder with a separator at the end; parent_path() takes off just
    // that, so this is still the folder itself and not the one above it.
    const fs::path spelled = fs::path(working).parent_path();
    ASSERT_EQ(spelled.string().rfind(link.string(), 0), 0u) << "the transfer names its folder through the link";
    const fs::path real = fs::canonical(spelled);
    fs::create_directory_symlink("/etc", real / "out");
    std::ofstream(real / "present.dat") << "there";

    Obj command(vyxDmObjTypeDmCmd, nullptr);
    auto slot = cdutsPutTransferInCommand(command, transfer);
    // The transfer knows its folder by the spelling through the link. A file named by the real
    // path does not begin with that spelling, so the verdict comes from resolving the folder too
    // and comparing the two real paths. With "out", both spellings resolve to a place below /etc
    // and are refused.
    const struct {
        fs::path path;
        HRESULT expected;
    } cases[] = {
        {spelled / "upload.dat", S_OK},
        {real / "upload.dat", S_OK},                           // where the folder lies
        {spelled / "present.dat", S_OK},                       // a file that is there, both ways
        {real / "present.dat", S_OK},
        {real.parent_path() / "upload.dat", E_ACCESSDENIED},   // beside it
        {spelled / ".." / "upload.dat", E_ACCESSDENIED},
        {spelled / "out" / "passwd", E_ACCESSDENIED},          // a link inside leads out
        {real / "out" / "passwd", E_ACCESSDENIED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxcduts_fileVerifyClientPath(c.path.c_str(), command.as<DmCmd>(), nullptr), c.expected) << c.path;
    slot.release();
    // Removes the link itself; what it points to stays untouched.
    fs::remove(real / "out");
    fs::remove(real / "present.dat");
    transfer->Release();
}

// An entry directly in the transfer's folder is judged by where it leads when
// it is a link.
TEST_F(RealUtilities, ALinkDirectlyInTheTransfersFolderIsJudgedWhereItLeads)
{
    std::string working;
    IVyxDmsTransferMulti* transfer = cdutsTransferWithWorkingDir(&working);
    ASSERT_NE(transfer, nullptr);
    const fs::path folder = fs::path(working).parent_path();
    std::ofstream(folder / "plan.dwg") << "there";
    const fs::path outside = qantest::freshFolder() / "secret.txt";
    std::ofstream(outside) << "not the command's";
    fs::create_symlink(outside, folder / "to outside");
    fs::create_symlink(folder / "plan.dwg", folder / "to inside");
    // A link to a file not yet there: writing through it would make the file outside.
    fs::create_symlink(outside.parent_path() / "made.txt", folder / "to nothing outside");
    fs::create_directory(folder / "sub");
    fs::create_symlink(outside.parent_path() / "made.txt", folder / "sub" / "to nothing outside");

    Obj command(vyxDmObjTypeDmCmd, nullptr);
    auto slot = cdutsPutTransferInCommand(command, transfer);
    // "to outside" is there but is a link, so the quick look at the entry does not accept it and
    // resolving leads to the outside file. The two links to a missing file cannot be resolved to
    // an end: the first step that does not exist turns out to be a link, and the path resolves to
    // nothing. "sub/not yet there" has a plain missing step at that place and is accepted as
    // named.
    const struct {
        const char* name;
        HRESULT expected;
    } cases[] = {
        {"plan.dwg", S_OK},
        {"to inside", S_OK},
        {"to outside", E_ACCESSDENIED},
        {"to nothing outside", E_ACCESSDENIED},
        {"sub/to nothing outside", E_ACCESSDENIED},
        {"sub/not yet there", S_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxcduts_fileVerifyClientPath((folder / c.name).c_str(), command.as<DmCmd>(), nullptr), c.expected)
            << c.name;
    slot.release();
    for (const char* name : {"plan.dwg", "to outside", "to inside", "to nothing outside"})
        fs::remove(folder / name);
    fs::remove_all(folder / "sub");
    transfer->Release();
}

// ---- configuration reads -------------------------------------------------------------------

TEST_F(Utilities, ConfigurationReadsComeFromTheCacheFirstWhenAsked)
{
    // The same role gets 0x2 in the cache and 0x40 in the library, so the value that comes back
    // tells which of the two answered. Viewer is stored in the library alone, to show what a cache
    // miss does.
    cacheRole("Editor", 0x2);
    Obj stored(vyxDmObjTypeRole, "Editor");
    stored.as<RoleCfg>()->dwFlags = 0x40;
    ASSERT_EQ(driver->writeObject(stored.object), S_OK);
    Obj onlyInLibrary(vyxDmObjTypeRole, "Viewer");
    onlyInLibrary.as<RoleCfg>()->dwFlags = 0x200;
    ASSERT_EQ(driver->writeObject(onlyInLibrary.object), S_OK);
    // The counts start here, so that the writes above have no part in what is expected of the
    // reads.
    driver->resetCalls();

    Obj fromCache(vyxDmObjTypeRole, "Editor");
    ASSERT_EQ(vyxcduts_cfgRead(fromCache.object, driver, 1), S_OK);
    EXPECT_EQ(fromCache.as<RoleCfg>()->dwFlags, 0x2u);
    EXPECT_EQ(driver->calls(Call::CfgCmd), 0);

    // Sources 0 and 2 both pass over the cached role and give the library's 0x40. The bits of
    // kRoleAlwaysSet may come along with a role read from the library and are masked out before
    // comparing.
    for (LONG source : {0, 2}) {
        Obj fromLibrary(vyxDmObjTypeRole, "Editor");
        ASSERT_EQ(vyxcduts_cfgRead(fromLibrary.object, driver, source), S_OK) << source;
        EXPECT_EQ(fromLibrary.as<RoleCfg>()->dwFlags & ~kRoleAlwaysSet, 0x40u) << source;
    }
    Obj missed(vyxDmObjTypeRole, "Viewer");
    ASSERT_EQ(vyxcduts_cfgRead(missed.object, driver, 1), S_OK) << "not cached: the library answers";
    EXPECT_EQ(missed.as<RoleCfg>()->dwFlags & ~kRoleAlwaysSet, 0x200u);
    EXPECT_STREQ(missed.object->hdr.achName, "Viewer");

    Obj unnamed(vyxDmObjTypeRole, nullptr);
    EXPECT_EQ(vyxcduts_cfgRead(unnamed.object, driver, 1), E_FAIL);
    Obj none(vyxDmObjTypeRole, "x");
    none.object->hdr.objType = vyxDmObjTypeNone;
    EXPECT_EQ(vyxcduts_cfgRead(none.object, driver, 1), E_FAIL);
    Obj absent(vyxDmObjTypeRole, "Nobody");
    EXPECT_LT(vyxcduts_cfgRead(absent.object, driver, 2), 0);
}

TEST_F(Utilities, ADocumentCommandReadsTheLibraryConfigurationOnce)
{
    Obj stored(vyxDmObjTypeLibCfg, "Library Configuration");
    std::strcpy(stored.as<LibCfg>()->properties.achClass, "DocClass");
    ASSERT_EQ(driver->writeObject(stored.object), S_OK);
    driver->resetCalls();
    // Without an hr argument the read is expected to succeed. With one, the result is handed to
    // the caller unjudged, for the administrator's read, of which just the call count matters.
    const auto classRead = [&](LONG source, HRESULT* hr = nullptr) {
        Obj cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        const HRESULT read = vyxcduts_cfgRead(cfg.object, driver, source);
        if (hr)
            *hr = read;
        else
            EXPECT_EQ(read, S_OK);
        return std::string(cfg.as<LibCfg>()->properties.achClass);
    };

    vyxcduts_commandScopeEnter();
    EXPECT_EQ(classRead(1), "DocClass");
    // Scopes nest: leaving this inner one must not drop the configuration that the outer one has
    // read, so the count stays at 1 over the three reads.
    vyxcduts_commandScopeEnter();   // a command the command runs
    EXPECT_EQ(classRead(1), "DocClass");
    vyxcduts_commandScopeLeave();
    EXPECT_EQ(classRead(1), "DocClass");
    EXPECT_EQ(driver->calls(Call::CfgCmd), 1) << "read once in the command";
    EXPECT_EQ(classRead(0), "DocClass");
    EXPECT_EQ(driver->calls(Call::CfgCmd), 2) << "a read from the library itself goes to it";
    // Even with a scope open and the configuration already kept, a read under the administrator's
    // session goes to the driver, which raises the count from 2 to 3.
    driver->put_AdminEnabled(VARIANT_TRUE);
    HRESULT asAdministrator = S_OK;
    classRead(1, &asAdministrator);
    EXPECT_EQ(driver->calls(Call::CfgCmd), 3) << "the administrator's session reads for itself";
    driver->put_AdminEnabled(VARIANT_FALSE);
    vyxcduts_commandScopeLeave();

    // Changed between two commands, while no scope is open. If the kept configuration outlived the
    // outermost leave, the next command would still see "DocClass".
    std::strcpy(stored.as<LibCfg>()->properties.achClass, "Drawings");
    ASSERT_EQ(driver->writeObject(stored.object), S_OK);
    vyxcduts_commandScopeEnter();
    EXPECT_EQ(classRead(1), "Drawings") << "the next command reads the changed configuration";
    vyxcduts_commandScopeLeave();
    EXPECT_EQ(classRead(1), "Drawings");
}

TEST_F(RealUtilities, BlankProfilesTakeTheCachedPropertyDefinitions)
{
    cacheDefinitions({{"Title", "Title"}, {"DocClass", "Class"}, {"FileName", "File"}, {"Phase", "Status"},
                      {"Owner", "Owner"}});
    // The class property is named in another case than its definition, "docclass" for "DocClass",
    // and the state property by the display name "Status" of the definition "Phase". Both must
    // still be found, as the partial profile shows: it takes the class, the file name and the
    // state and leaves out Title and Owner.
    cacheLibCfg([](LibCfg* cfg) {
        std::strcpy(cfg->properties.achClass, "docclass");
        std::strcpy(cfg->properties.achState, "Status");   // a display name
    });
    utlVyxList definitions{};
    ASSERT_EQ(vyxcduts_getDocPropDefList(&definitions, driver), S_OK);
    EXPECT_EQ(definitions.dwNumInList, 5u);
    vyxdmobj_ObjectListFree(&definitions);

    DocProfile profile{};
    ASSERT_EQ(vyxcduts_createBlankDocProfile(asDmObj(&profile), 0, driver), S_OK);
    EXPECT_EQ(attributeNames(asDmObj(&profile)),
              (std::vector<std::string>{"Title", "DocClass", "FileName", "Phase", "Owner"}));
    vyxdmobj_DocProfileFree(asDmObj(&profile));

    ASSERT_EQ(vyxcduts_createBlankPartialDocProfile(asDmObj(&profile), driver), S_OK);
    EXPECT_EQ(attributeNames(asDmObj(&profile)), (std::vector<std::string>{"DocClass", "FileName", "Phase"}));
    vyxdmobj_DocProfileFree(asDmObj(&profile));

    // The definitions stay in the cache, so the failures that follow come from the missing login
    // and not from missing data.
    ASSERT_EQ(driver->SessionLogout(), S_OK);
    EXPECT_EQ(vyxcduts_createBlankDocProfile(asDmObj(&profile), 0, driver), E_FAIL);
    EXPECT_EQ(vyxcduts_createBlankPartialDocProfile(asDmObj(&profile), driver), E_FAIL);
    EXPECT_EQ(profile.hdr.objType, 0) << "left cleared";
}

// A blank profile is kept for the next call made from the same things: each
// change of what it is made from shows in the very next profile, whichever
// of the two kinds is asked in between.
TEST_F(RealUtilities, AKeptBlankProfileFollowsEveryChangeOfWhatItIsMadeFrom)
{
    cacheLibCfg([](LibCfg* cfg) { std::strcpy(cfg->properties.achClass, "DocClass"); });
    const auto blank = [&](bool partial) {
        DocProfile profile{};
        const HRESULT hr = partial ? vyxcduts_createBlankPartialDocProfile(asDmObj(&profile), driver)
                                   : vyxcduts_createBlankDocProfile(asDmObj(&profile), 0, driver);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(profile.hdr.objType, vyxDmObjTypeDocProfile);
        std::string text = attributesOf(asDmObj(&profile));
        vyxdmobj_DocProfileFree(asDmObj(&profile));
        return text;
    };
    // The steps build on one another: each change is made to the cache that the step before left
    // behind, so their order matters. "File" and "Data" are of equal length, so that a comparison
    // of sizes alone would miss the renaming. Adding Phase changes the whole profile but not the
    // partial one, which takes it up once the library names "Status" as its state property.
    const struct {
        const char* change;
        std::function<void()> make;
        const char* whole;
        const char* partial;
    } steps[] = {
        {"first", [&] { cacheDefinitions({{"Title", "Title"}, {"DocClass", "Class"}, {"FileName", "File"}}); },
         "Title/Title/64 DocClass/Class/64 FileName/File/64 ", "DocClass/Class/64 FileName/File/64 "},
        {"nothing", [] {}, "Title/Title/64 DocClass/Class/64 FileName/File/64 ", "DocClass/Class/64 FileName/File/64 "},
        {"a definition renamed, same length",
         [&] { cacheDefinitions({{"Title", "Title"}, {"DocClass", "Class"}, {"FileName", "Data"}}); },
         "Title/Title/64 DocClass/Class/64 FileName/Data/64 ", "DocClass/Class/64 FileName/Data/64 "},
        {"the value sizes",
         [&] { cacheDefinitions({{"Title", "Title"}, {"DocClass", "Class"}, {"FileName", "Data"}}, 80); },
         "Title/Title/80 DocClass/Class/80 FileName/Data/80 ", "DocClass/Class/80 FileName/Data/80 "},
        {"a definition added",
         [&] { cacheDefinitions({{"Title", "Title"}, {"DocClass", "Class"}, {"FileName", "Data"}, {"Phase", "Status"}}, 80); },
         "Title/Title/80 DocClass/Class/80 FileName/Data/80 Phase/Status/80 ", "DocClass/Class/80 FileName/Data/80 "},
        {"the library's state property",
         [&] {
             // The record is written anew, so the class property has to be named again beside the
             // state property; without it the partial profile would change for a second reason.
             cacheLibCfg([](LibCfg* cfg) {
                 std::strcpy(cfg->properties.achClass, "DocClass");
                 std::strcpy(cfg->properties.achState, "Status");
             });
         },
         "Title/Title/80 DocClass/Class/80 FileName/Data/80 Phase/Status/80 ",
         "DocClass/Class/80 FileName/Data/80 Phase/Status/80 "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        // Each order: the whole profile after the partial one and after itself.
        EXPECT_EQ(blank(false), step.whole);
        EXPECT_EQ(blank(false), step.whole);
        EXPECT_EQ(blank(true), step.partial);
        EXPECT_EQ(blank(true), step.partial);
        EXPECT_EQ(blank(false), step.whole);
    }
    ASSERT_EQ(driver->SessionLogout(), S_OK);
    DocProfile profile{};
    EXPECT_EQ(vyxcduts_createBlankDocProfile(asDmObj(&profile), 0, driver), E_FAIL) << "not kept past the login";
}

// ---- the administrator session -------------------------------------------------------------

TEST_F(Utilities, TheAdministratorSessionComesFromTheLibraryConfiguration)
{
    // Both users exist with their own passwords, so that the session's user name shows at each
    // point whose login is in force.
    driver->addUser("clerk", "clerk-secret-1");
    driver->addUser("keeper", "keeper-secret-1");
    ASSERT_EQ(driver->loginAs("clerk", "clerk-secret-1"), S_OK);

    // Without the administrator-login flag and without credentials: nothing changes.
    cacheLibCfg([](LibCfg* cfg) { std::strcpy(cfg->achAdminUserId, "keeper"); });
    driver->resetCalls();
    EXPECT_EQ(vyxcduts_LibrarySetAdmin(1, nullptr, nullptr, driver), E_FAIL);
    EXPECT_EQ(driver->calls(Call::PutAdminEnabled), 0);
    EXPECT_EQ(driver->calls(Call::SessionLogin), 0);

    // Static because the lambda that fills the configuration may not capture. The value is
    // assigned in a statement of its own, so it is made anew each time the test runs.
    static std::string password;
    password = encrypted("keeper-secret-1");
    cacheLibCfg([](LibCfg* cfg) {
        cfg->dwAdminLoginOptions = 1;
        std::strcpy(cfg->achAdminUserId, "keeper");
        std::strcpy(cfg->achAdminPassword, password.c_str());
    });
    ASSERT_EQ(vyxcduts_LibrarySetAdmin(1, nullptr, nullptr, driver), S_OK);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    driver->get_AdminEnabled(&enabled);
    EXPECT_NE(enabled, VARIANT_FALSE);
    EXPECT_STREQ(driver->session().holdfast.achUser, "keeper");
    EXPECT_EQ(driver->session().lLoggedIn, 1);
    EXPECT_EQ(driver->calls(Call::SessionLogin), 1);

    // The second switch on finds the administrator already logged in and only adds to the count,
    // now 2. The first switch off takes it to 1 and leaves keeper in the session; the second takes
    // it to 0 and brings clerk back.
    ASSERT_EQ(vyxcduts_LibrarySetAdmin(1, nullptr, nullptr, driver), S_OK);
    EXPECT_EQ(driver->calls(Call::SessionLogin), 1) << "already the administrator: no new login";

    // The switches are counted: the second one on needs its own switch off.
    ASSERT_EQ(vyxcduts_LibrarySetAdmin(0, nullptr, nullptr, driver), S_OK);
    EXPECT_STREQ(driver->session().holdfast.achUser, "keeper");
    ASSERT_EQ(vyxcduts_LibrarySetAdmin(0, nullptr, nullptr, driver), S_OK);
    EXPECT_STREQ(driver->session().holdfast.achUser, "clerk");

    // Credentials of the caller, refused by the repository.
    const std::string wrong = encrypted("not-the-password");
    // The session is switched over before the login is tried, so a refused login has to undo the
    // switch; otherwise the driver would be left marked as the administrator's.
    EXPECT_EQ(vyxcduts_LibrarySetAdmin(1, "keeper", wrong.c_str(), driver), E_FAIL);
    driver->get_AdminEnabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_FALSE) << "switched back after the failed login";
}

// ---- state names and role membership ------------------------------------------------------

TEST_F(RealUtilities, StateNamesAreFoundByDisplayName)
{
    cacheState("S1", "Released");
    cacheState("S2", "In Work");
    // Display names are looked up among the states linked below the class, so the two state
    // records would not be found for Drawing without this list.
    cacheLinks({{vyxDmObjTypeClassCfg, "Drawing"}}, vyxDmObjTypeStateCfg, nullptr,
               Partials(vyxDmObjTypeStateCfg, {"S1", "S2"}));
    char name[65] = {};
    ASSERT_EQ(vyxcduts_stateGetStateCfgNameFromDisplayName(name, "Drawing", "in work", driver), S_OK);
    EXPECT_STREQ(name, "S2");
    // A display name that no state of the class carries comes back unchanged and with S_OK. A
    // caller therefore cannot tell from the result alone whether a state was found.
    ASSERT_EQ(vyxcduts_stateGetStateCfgNameFromDisplayName(name, "Drawing", "Obsolete", driver), S_OK);
    EXPECT_STREQ(name, "Obsolete");
    EXPECT_EQ(vyxcduts_stateGetStateCfgNameFromDisplayName(nullptr, "Drawing", "x", driver), E_FAIL);
    EXPECT_EQ(vyxcduts_stateGetStateCfgNameFromDisplayName(name, nullptr, "x", driver), E_FAIL);
    EXPECT_EQ(vyxcduts_stateGetStateCfgNameFromDisplayName(name, "Drawing", nullptr, driver), E_FAIL);
}

namespace {

// Answers configuration-link searches sent through the driver from a table
// of paths ("Drawing/S1/Editor/31" = users of role Editor).
void answerLinkSearches(HoldfastDriver* driver, std::map<std::string, std::vector<const char*>> table)
{
    // The table is captured by value because the lambda stays in the driver after this function
    // has returned. Calls other than searches get no answer here and go on to the driver's own
    // handling.
    driver->intercept = [table](Call call, VARIANT* search, VARIANT* result) -> std::optional<HRESULT> {
        if (call != Call::VyxSearchCmd)
            return std::nullopt;
        Obj s(vyxDmObjTypeVyxSearch, nullptr);
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(s.object, search)))
            return E_FAIL;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(s.object);
        LONG count = 0;
        // The search holds the number of levels as a LONG, followed directly by that many object
        // headers, the shape that linkLevelCount and linkLevel read as well. If the layout of the
        // search record changes, the two offsets here have to follow.
        std::memcpy(&count, bytes + 1844, sizeof count);
        std::string key;
        for (LONG i = 0; i < count; ++i) {
            const auto* level = reinterpret_cast<const DmObjHeader*>(bytes + 1848 + i * sizeof(DmObjHeader));
            // A named level adds its name to the key and a nameless one the number of its kind.
            // Levels Drawing, S1 and Editor with a nameless level of kind 31 after them give
            // "Drawing/S1/Editor/31".
            key += (i ? "/" : "") + (level->achName[0] ? std::string(level->achName) : std::to_string(level->objType));
        }
        // A path that the table does not have is answered with an empty list and S_OK: nothing is
        // linked there, which is not an error.
        const auto found = table.find(key);
        utlVyxList list{};
        if (found != table.end())
            for (const char* n : found->second) {
                PartialObject p{};
                std::strcpy(p.hdr.achName, n);
                vyxdmobj_PartialObjectListAddObject(&list, &p);
            }
        plat::VariantClear(result);
        vyxdmobj_PartialObjectListWriteToVariant(result, &list);
        vyxdmobj_PartialObjectListFree(&list);
        return S_OK;
    };
}

} // namespace

TEST_F(Utilities, RoleMembershipIsSearchedInTheLibrary)
{
    answerLinkSearches(driver, {{"Drawing/S1/Editor/31", {"jsmith", "ADMIN"}},
                                {"Drawing/S1/Editor/30", {"eng"}},
                                {"Drawing/S1/Viewer/30", {"sales"}}});
    // Names match whatever their case: "admin" finds "ADMIN" among the users, and "ENG" finds the
    // group "eng". Viewer has no user list in the table, so its members come from the group alone:
    // 0 for "eng", 1 for "sales". An empty user or a null group is an error even where the other
    // of the two would be a member.
    struct Case {
        const char* role;
        const char* user;
        const char* group;
        HRESULT expected;
    } cases[] = {
        {"Editor", "admin", "none", 1}, {"Editor", "someone", "ENG", 1}, {"Viewer", "admin", "eng", 0},
        {"Viewer", "x", "sales", 1},    {"Editor", "", "eng", E_FAIL},   {"Editor", "admin", nullptr, E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxcduts_verifyIfUserOrGrpIsMemberOfRoleByLibrary("Drawing", "S1", c.role, c.user, c.group, driver),
                  c.expected)
            << c.role << " " << c.user;
}

// ---- the lifecycle authority check ----------------------------------------------------------

// The properties that hold a stored document's class and state.
constexpr const char* kClassProperty = "DocClass";
constexpr const char* kStateProperty = "DocState";

template <class Driver>
class AuthorityOn : public UtilitiesOn<Driver> {
protected:
    using Base = UtilitiesOn<Driver>;
    using Base::cacheClass;
    using Base::cacheLinks;
    using Base::cacheRole;
    using Base::cacheState;
    using Base::driver;
    // True for the two drivers whose repository these tests can open directly. For the others
    // SetUp writes no library configuration and no definitions, and the repository member stays
    // unconnected, so stored() is of use with these two alone.
    static constexpr bool kHoldfast = std::is_same_v<Driver, RealDriver> || std::is_same_v<Driver, HoldfastDriver>;

    void SetUp() override
    {
        // The command library of the document-id check, loaded for the
        // program: its trace log lives as long.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        // Leaves SetUp before the driver is created when the module cannot be loaded; TearDown
        // then finds a null driver.
        ASSERT_TRUE(pinned) << plat::moduleErrorText();
        Base::SetUp();
        // Drawing: check-out, cancel check-out, delete and transition under
        // lifecycle control; transitions through requests. Its state S1
        // ("Released") has the role Editor (check out, transition) for the
        // user and Viewer (view) for nobody.
        cacheClass("Drawing", 0x10 | 0x8 | 0x100 | 0x1000 | 0x1);
        // Sheet has a lifecycle bit set as well, but its class kind 2 exempts it from the check: a
        // delete that is refused for a Drawing passes for a Sheet.
        cacheClass("Sheet", 0x10, /*class kind*/ 2);
        cacheState("S1", "Released");
        cacheLinks({{vyxDmObjTypeClassCfg, "Drawing"}}, vyxDmObjTypeStateCfg, nullptr,
                   Partials(vyxDmObjTypeStateCfg, {"S1"}));
        cacheRole("Editor", 0x02 | 0x80);
        cacheRole("Viewer", 0x200);
        // The roles are cached per user, under the name this driver gives the administrator.
        // Viewer is cached as a role but linked to nobody, which makes it a role that grants
        // viewing and yet does not help this user.
        cacheLinks({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "S1"}, {vyxDmObjTypeRole, nullptr}},
                   vyxDmObjTypeUserCfg, cmdtest::userNameOn<Driver>(kAdminUser).c_str(),
                   Partials(vyxDmObjTypeRole, {"Editor"}));
        if constexpr (kHoldfast) {
            // Documents keep their class and state in two properties that the
            // library configuration names.
            Base::cacheLibCfg([](LibCfg* cfg) {
                std::strcpy(cfg->properties.achClass, kClassProperty);
                std::strcpy(cfg->properties.achState, kStateProperty);
            });
            // The two properties must be defined before the item type that lists them as its
            // attributes.
            repository.connect(driver->repository(), kAdminUser, kAdminPassword);
            auto defs = repository.definitions();
            for (const char* name : {kClassProperty, kStateProperty})
                defs.addAttribute({name, name, hf::kAttrVarChar, 64});
            hf::ItemTypeDef drawing;
            drawing.name = "Drawing";
            drawing.classification = 2;
            drawing.attributes = {{kClassProperty}, {kStateProperty}};
            defs.addItemType(drawing);
        }
    }

    // A document stored with the class and state (empty: none); its id
    // names neither.
    DocId stored(const char* className, const char* state)
    {
        // The item type is Drawing whatever class is asked for; the class that the check judges is
        // the value of the class property. stored("Sheet", "Released") is thus an item of type
        // Drawing whose stored class is Sheet. An empty class or state leaves its property unset.
        auto item = repository.createItem("Drawing", hf::kSemanticDocument);
        if (className[0])
            item->setAttribute(kClassProperty, hf::Value::text(className));
        if (state[0])
            item->setAttribute(kStateProperty, hf::Value::text(state));
        item->add();
        return docId(item->pid().itemId.c_str(), "", "");
    }
    // The stored document's id as a client sends it, naming the class and state.
    static DocId sentAs(DocId id, const char* className, const char* state)
    {
        // Works on its own copy of the id, so one stored document can be sent under several names
        // in the same test.
        std::strcpy(id.achDisplay2, className);
        std::strcpy(id.achDisplay3, state);
        return id;
    }

    std::vector<DocId> check(std::vector<DocId> ids, LONG cmdId, LONG checkRoles = 1)
    {
        utlVyxList list{};
        for (const DocId& id : ids)
            vyxdmobj_DocIdListAddObject(&list, &id);
        // The call as a whole succeeds even when documents are refused; each verdict is in its own
        // id and is read with resultOf.
        EXPECT_EQ(vyxcduts_wipverifyCmdAuthorityByDocIdList(&list, cmdId, checkRoles, driver), S_OK);
        const auto* back = static_cast<const DocId*>(list.pArray.get());
        // The ids are copied out before the list is freed, since they lie in the list's memory.
        std::vector<DocId> out(back, back + list.dwNumInList);
        vyxdmobj_DocIdListFree(&list);
        return out;
    }

    hf::Connection repository;
};

using Authority = AuthorityOn<HoldfastDriver>;
using StoredAuthority = AuthorityOn<RealDriver>;
template <class Driver>
class RealAuthority : public AuthorityOn<Driver> {};
TYPED_TEST_SUITE(RealAuthority, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

// The role check of a list reads the documents' classes and states with
// one document-id check and runs once for each class and state: a further
// document of the same class and state costs the driver only the read of
// its profile, whatever the verdict; the same document twice is checked
// twice.
TEST_F(Authority, TenDocumentsOfOneClassAndStateCostOneCheck)
{
    std::vector<DocId> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(sentAs(stored("Drawing", "Released"), "Drawing", "Released"));
    const auto callsOf = [&](const std::vector<DocId>& ids, LONG cmdId) {
        driver->resetCalls();
        check(ids, cmdId);
        EXPECT_EQ(driver->calls(Call::DocIdCmd), 1) << ids.size() << " documents: one read for the list";
        EXPECT_EQ(driver->calls(Call::DocCmd), static_cast<int>(ids.size())) << "one profile each";
        return driver->totalCalls();
    };
    for (LONG cmdId : {11, 18}) {
        // The difference between two documents and one is the price of a further document of the
        // same class and state. Ten must then cost one + 9 * oneRead; a role check repeated for
        // each document would cost more. Naming the same document twice must cost more than two
        // different ones, as it is not taken over from the first.
        const int one = callsOf({ten[0]}, cmdId), two = callsOf({ten[0], ten[1]}, cmdId);
        const int oneRead = two - one;
        ASSERT_GT(oneRead, 0);
        EXPECT_EQ(callsOf(ten, cmdId), one + 9 * oneRead) << cmdId;
        EXPECT_GT(callsOf({ten[0], ten[0]}, cmdId), two) << cmdId << ": the same document is checked again";
        for (const DocId& id : check(ten, cmdId)) {
            // Command 11 is granted by Editor and 18 by no role. Both go through the same
            // counting, which shows that a refusal is shared among like documents just as a grant
            // is.
            EXPECT_EQ(resultOf(id), cmdId == 11 ? S_OK : kCdUtsNoRoleGrants) << cmdId;
            EXPECT_EQ(id.dwRowFlags & (kDocIdUnderLifecycle | kDocIdWipActionMask),
                      kDocIdUnderLifecycle | kDocIdWipActionCheck)
                << cmdId;
        }
    }
}

// Where roles decide, a document is judged by the class and state it is
// stored with, whatever the id the client sent names: no class, another
// class (one the check passes, or one whose roles would grant), another
// state. The ids come back with the names they were sent with.
TEST_F(StoredAuthority, EachDocumentIsJudgedByItsStoredClassAndState)
{
    const DocId drawing = stored("Drawing", "Released"), sheet = stored("Sheet", "Released"),
                plain = stored("", "");
    // In each case the stored values win. A stored drawing is refused command 18 even when sent
    // without a class, and is granted 11 although the state sent has no configuration. A stored
    // sheet passes both commands although sent as a drawing, and a document stored without a class
    // passes as well.
    const struct Case {
        const char* what;
        DocId sent;
        LONG cmdId;
        HRESULT result;
    } cases[] = {
        {"a drawing sent as it is", sentAs(drawing, "Drawing", "Released"), 18, kCdUtsNoRoleGrants},
        {"a drawing sent without a class", sentAs(drawing, "", "Released"), 18, kCdUtsNoRoleGrants},
        {"a drawing sent as a class the check passes", sentAs(drawing, "Sheet", "Released"), 42, kCdUtsNoRoleGrants},
        {"a drawing sent in a state of no configuration", sentAs(drawing, "Drawing", "Nowhere"), 11, S_OK},
        {"a sheet sent as a drawing", sentAs(sheet, "Drawing", "Released"), 11, S_OK},
        {"a sheet sent as a drawing, a command no role grants", sentAs(sheet, "Drawing", "Released"), 18, S_OK},
        {"a document of no class sent as a drawing", sentAs(plain, "Drawing", "Released"), 18, S_OK},
    };
    for (const Case& c : cases) {
        const auto out = check({c.sent}, c.cmdId);
        EXPECT_EQ(resultOf(out[0]), c.result) << c.what;
        EXPECT_STREQ(out[0].achDisplay2, c.sent.achDisplay2) << c.what;
        EXPECT_STREQ(out[0].achDisplay3, c.sent.achDisplay3) << c.what;
    }
    // A list lends one document's verdict only to others stored alike: the
    // drawing sent as a sheet is not judged as the sheet before it.
    const auto out = check({sentAs(sheet, "Sheet", "Released"), sentAs(drawing, "Sheet", "Released")}, 18);
    EXPECT_EQ(resultOf(out[0]), S_OK);
    EXPECT_EQ(resultOf(out[1]), kCdUtsNoRoleGrants);
}

// The verdicts of one document's check by its class and state: the roles'
// permissions, the refusal codes, the lifecycle bits it sets or clears.
TYPED_TEST(RealAuthority, VerdictsAndRefusalCodes)
{
    // Result and flags are separate outcomes: delete is refused with 0x90 and view is refused with
    // 0x20, while cancel check-out passes with 0x90 without a role being asked. The first case
    // names the state "released" in lower case and still finds "Released". A class that cannot be
    // read is an error only for a command that needs roles.
    struct Case {
        const char* what;
        DocId id;
        LONG cmdId;
        HRESULT result;
        DWORD flags;
    } cases[] = {
        {"check-out granted by Editor", docId("1", "Drawing", "released"), 11, S_OK, 0x90},
        {"delete granted by no role", docId("1", "Drawing", "Released"), 18, kCdUtsNoRoleGrants, 0x90},
        {"view: Viewer does not name the user", docId("1", "Drawing", "Released"), 42, kCdUtsNoRoleGrants, 0x20},
        {"cancel check-out: flags only", docId("1", "Drawing", "Released"), 8, S_OK, 0x90},
        {"render is not examined", docId("1", "Drawing", "Released"), 35, S_OK, 0x20},
        {"state without configuration", docId("1", "Drawing", "Nowhere"), 11, kCdUtsStateNotFound, 0x90},
        {"class of another kind", docId("1", "Sheet", "Released"), 18, S_OK, 0x20},
        {"class that cannot be read", docId("1", "Ghost", "Released"), 11, kCdUtsClassNotRead, 0x20},
        {"unreadable class, command without roles", docId("1", "Ghost", "Released"), 8, S_OK, 0x20},
        {"no class", docId("1", "", "Released"), 18, S_OK, 0x20},
    };
    for (const Case& c : cases) {
        DocId id = c.id;
        // Starting from set bits shows that the check replaces what it finds: a command outside
        // the class's lifecycle control must not come back still marked as under it.
        id.dwRowFlags = kDocIdUnderLifecycle | 0x20;   // bits left by an earlier command
        // The verdict is given twice, as the return value and inside the id, and the two have to
        // agree.
        EXPECT_EQ(vyxcduts_wipCmdValidationByDocId(&id, 1, 1, 1, c.cmdId, this->driver), c.result) << c.what;
        EXPECT_EQ(resultOf(id), c.result) << c.what;
        EXPECT_EQ(id.dwRowFlags & 0x1F0, c.flags) << c.what;
    }
}

TEST_F(StoredAuthority, TheClientsCommandFlagsNeverSkipTheCheck)
{
    Obj command(vyxDmObjTypeDmCmd, nullptr);
    const DocId drawing = stored("Drawing", "Released");
    DocId id = drawing;
    // Bits 8 to 10 of the command's flags are clear: the check still runs.
    EXPECT_EQ(vyxcduts_wipverifyCmdAuthorityByDocId(command.as<DmCmd>(), &id, 18, 1, driver), kCdUtsNoRoleGrants);
    EXPECT_EQ(resultOf(id), kCdUtsNoRoleGrants);
    // The check writes its verdict into the id, so the next call starts again from the stored one.
    // That call also passes no command at all, which must make no difference to the check.
    id = drawing;
    EXPECT_EQ(vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &id, 11, 1, driver), S_OK);
    EXPECT_EQ(id.dwRowFlags & kDocIdUnderLifecycle, kDocIdUnderLifecycle);
}

TEST_F(Authority, ATransitionWaitsForAPendingRequest)
{
    bool pending = true;
    // Captures by reference, so that setting pending to false below changes the driver's answer
    // without a new intercept. The object's kind decides: a read of a lifecycle request is
    // answered here, and other configuration calls go on to the driver.
    driver->intercept = [&](Call call, VARIANT*, VARIANT* objects) -> std::optional<HRESULT> {
        if (call != Call::CfgCmd)
            return std::nullopt;
        utlVyxList list{};
        vyxdmobj_ObjectListCreateFromVariant(&list, objects);
        const bool wip = list.dwNumInList && static_cast<DmObj*>(list.pArray.get())->hdr.objType ==
                                                 vyxDmObjTypeWipRequest;
        vyxdmobj_ObjectListFree(&list);
        if (!wip)
            return std::nullopt;
        // Found in request state 0, or not found.
        return pending ? S_OK : static_cast<HRESULT>(0x80040001);
    };
    const DocId drawing = stored("Drawing", "Released");
    // Editor grants transitions, so without the pending request this check would pass, as the
    // second one does. The request outweighs the role.
    EXPECT_EQ(resultOf(check({drawing}, 40)[0]), kCdUtsWipPending);
    pending = false;
    EXPECT_EQ(resultOf(check({drawing}, 40)[0]), S_OK) << "Editor grants transitions";
}

TEST_F(Authority, TheLibrarySourceSearchesMembershipOfEachRole)
{
    // Class, state and roles stored in the library; the links answered by the driver.
    Obj c(vyxDmObjTypeClassCfg, "Drawing");
    c.as<ClassCfg>()->dwLifeCycle = 0x100 | 0x10;
    Obj s(vyxDmObjTypeStateCfg, "S1");
    std::strcpy(s.as<StateCfg>()->achStateName, "Released");
    Obj editor(vyxDmObjTypeRole, "Editor");
    editor.as<RoleCfg>()->dwFlags = 0x02;
    Obj viewer(vyxDmObjTypeRole, "Viewer");
    viewer.as<RoleCfg>()->dwFlags = 0x200;
    // Goes through pointers because copies of the objects would free their records twice.
    for (Obj* o : {&c, &s, &editor, &viewer})
        ASSERT_EQ(driver->writeObject(o->object), S_OK);
    // The table follows the order of the searches: the states of the class, the roles of the
    // state, then the users of each role. Viewer stands first and neither grants check-out nor
    // names the user, so command 11 passes only if the search goes on to Editor.
    answerLinkSearches(driver, {{"Drawing/10", {"S1"}},
                                {"Drawing/S1/8", {"Viewer", "Editor"}},
                                {"Drawing/S1/Editor/31", {kAdminUser}},
                                {"Drawing/S1/Viewer/31", {"someone-else"}}});
    // Library searches need a group to test membership: the session's.
    std::strcpy(driver->session().holdfast.achGroup, "staff");

    DocId id = docId("1", "Drawing", "Released");
    EXPECT_EQ(vyxcduts_wipCmdValidationByDocId(&id, 2, 1, 1, 11, driver), S_OK);
    EXPECT_EQ(id.dwRowFlags & kDocIdUnderLifecycle, kDocIdUnderLifecycle);
    EXPECT_EQ(vyxcduts_wipCmdValidationByDocId(&id, 2, 1, 1, 42, driver), kCdUtsNoRoleGrants)
        << "Viewer grants view but the user is not its member";
    // The same command that source 2 has just refused passes with source 0, which shows that the
    // source alone turns the check off.
    EXPECT_EQ(vyxcduts_wipCmdValidationByDocId(&id, 0, 1, 1, 42, driver), S_OK) << "source 0: no check";
}
