// server/commands/dispatch/tests/dispatch_test.cpp — routing of document,
// folder and search commands to the command libraries, the failure field of
// the command record, loading from the dispatcher's own folder only, and the
// test driver that the server libraries' tests use.
//
// The dispatcher runs from a folder of its own ("installation") that holds
// the suite's modules and, under the names of the command libraries, small
// stand-ins that answer with their own name.

#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/holdfastdriver.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "platform/bstr.h"
#include "platform/module.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace cmdtest;

namespace {

// Each of these names is linked to a small test library in the installation. A name in the second
// list gets no file there, so a command routed to it fails at loading.
constexpr const char* kStandIns[] = {"QanCdTwS", "QanCdPrS", "QanCdRnS", "QanCdPcS"};
// Libraries the dispatcher names that are not part of the system.
constexpr const char* kAbsent[] = {"QanCdPbS", "QanCdFtS"};

fs::path soName(const char* module) { return std::string("lib") + module + ".so"; }

// Holds the loaded dispatcher copy and its three exports. Tests call through these pointers
// because the dispatcher looks for libraries beside its own image, so the copy in the installation
// must be the one that runs.
struct Dispatcher {
    fs::path folder;
    plat::ModuleHandle module;
    VyxDmCmdServerDocIdCmdFn docIdCmd = nullptr;
    VyxDmCmdServerFolderIdCmdFn folderIdCmd = nullptr;
    VyxDmCmdServerVyxSearchCmdFn searchCmd = nullptr;

    // Puts a module of the installation in place of another file, for the
    // life of the object.
    struct Swap {
        // The constructor parameter has the same name and hides this member inside the constructor
        // body; both hold the same path there.
        fs::path link;
        fs::path old;
        // An empty target leaves the name missing altogether, which is how a test takes a library
        // away.
        Swap(const fs::path& link, const fs::path& target) : link(link)
        {
            // Swap is meant for names that are symbolic links. The target of a link is remembered,
            // while a plain file, such as the dispatcher copy, would be removed and not put back.
            if (fs::is_symlink(link))
                old = fs::read_symlink(link);
            fs::remove(link);
            if (!target.empty())
                fs::create_symlink(target, link);
        }
        ~Swap()
        {
            // The replacement has to go first, because create_symlink fails on a name that exists.
            // When the name was left missing, remove finds nothing and reports no error.
            fs::remove(link);
            if (!old.empty())
                fs::create_symlink(old, link);
        }
    };
};

Dispatcher& dispatcher()
{
    // Built once, at the first use in the process, and shared by the tests after that. A test that
    // changes a link must therefore restore it, which is what Swap does in its destructor.
    static Dispatcher d = [] {
        Dispatcher x;
        x.folder = qantest::dataHome() / "installation";
        fs::create_directories(x.folder);
        std::set<fs::path> standIns;
        for (const char* s : kStandIns)
            standIns.insert(soName(s));
        for (const char* s : kAbsent)
            standIns.insert(soName(s));
        // The dispatcher itself is a copy, so that its own folder is this one.
        for (const auto& entry : fs::directory_iterator(plat::moduleFolder())) {
            const fs::path name = entry.path().filename();
            if (name == soName("QanCmdS"))
                fs::copy_file(entry.path(), x.folder / name);
            else if (!standIns.count(name))
                fs::create_symlink(entry.path(), x.folder / name);
        }
        // These links can be made without a clash because the loop above skipped their names;
        // create_symlink throws if the name is taken.
        for (const char* s : kStandIns)
            fs::create_symlink(fs::path(QAN_CMDS_TEST_LIBS) / soName(s), x.folder / soName(s));
        // The path ends in the bare module name, without the lib prefix and .so suffix that the
        // file has on disk.
        const std::string path = (x.folder / "QanCmdS").string();
        x.module = plat::loadModule(path.c_str());
        // An ASSERT cannot be used here, since it returns without a value and this lambda returns
        // one. SetUp stops each routing test if the document entry point is missing.
        EXPECT_TRUE(x.module) << plat::moduleErrorText();
        x.docIdCmd = plat::moduleFunction<VyxDmCmdServerDocIdCmdFn>(x.module, "VyxDmCmdServerDocIdCmd");
        x.folderIdCmd = plat::moduleFunction<VyxDmCmdServerFolderIdCmdFn>(x.module, "VyxDmCmdServerFolderIdCmd");
        x.searchCmd = plat::moduleFunction<VyxDmCmdServerVyxSearchCmdFn>(x.module, "VyxDmCmdServerVyxSearchCmd");
        setDispatcherModule(path);
        return x;
    }();
    return d;
}

// A command record of the id, freed when it goes.
struct Command {
    DmObj* object = nullptr;
    explicit Command(LONG cmdId)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = cmdId;
    }
    ~Command() { vyxdmobj_ObjectAllocFree(&object); }
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(object); }
    HRESULT failure()
    {
        HRESULT hr = 0;
        // Copied bytewise because the field is reached by a byte offset into the record and not
        // through a typed member.
        std::memcpy(&hr, reinterpret_cast<BYTE*>(object) + kDmCmdErrorCode, sizeof hr);
        return hr;
    }
    void setFailure(HRESULT hr) { std::memcpy(reinterpret_cast<BYTE*>(object) + kDmCmdErrorCode, &hr, sizeof hr); }
};

// A list of n document ids named ITEM00, ITEM01 and so on. With n = 0 it is an empty list, ready
// to be filled from a variant.
struct DocIds {
    utlVyxList list{};
    explicit DocIds(int n)
    {
        for (int i = 0; i < n; ++i) {
            DocId id{};
            id.lLibType = vyxLibTypeHoldfastMgr;
            std::snprintf(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, "ITEM%02d", i);
            vyxdmobj_DocIdListAddObject(&list, &id);
        }
    }
    ~DocIds() { vyxdmobj_DocIdListFree(&list); }
    // Reads the result a library left in the first bytes of the id's reserved area. The index is
    // not checked, so it must be below the number of ids in the list.
    HRESULT result(DWORD i) const
    {
        HRESULT hr = 0;
        std::memcpy(&hr, static_cast<const DocId*>(list.pArray.get())[i].reserved, sizeof hr);
        return hr;
    }
};

std::string textOf(const VARIANT& v) { return v.vt == plat::VT_BSTR ? plat::bstrToUtf8(v.bstrVal) : "<none>"; }

class Routing : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // document entry point.
    void SetUp() override { ASSERT_NE(dispatcher().docIdCmd, nullptr); }
    Dispatcher& d = dispatcher();
};

} // namespace

TEST_F(Routing, EveryCommandIdReachesItsLibrary)
{
    // Ids 56 to 58 differ by column: 56 as a document command reaches QanCdPcS, as a folder
    // command QanCdTwS. Ids without a route, such as 1, 216, 0 and -5, fall through to the default
    // library in both columns.
    struct Case {
        LONG cmdId;
        const char* document;
        const char* folder;
    } cases[] = {
        {28, "QanCdPrS", "QanCdPrS"}, {35, "QanCdRnS", "QanCdRnS"}, {56, "QanCdPcS", "QanCdTwS"},
        {57, "QanCdPcS", "QanCdTwS"}, {58, "QanCdPcS", "QanCdTwS"}, {62, "QanCdPcS", "QanCdPcS"},
        {1, "QanCdTwS", "QanCdTwS"},  {11, "QanCdTwS", "QanCdTwS"}, {216, "QanCdTwS", "QanCdTwS"},
        {0, "QanCdTwS", "QanCdTwS"},  {-5, "QanCdTwS", "QanCdTwS"},
    };
    for (const Case& c : cases) {
        Command command(c.cmdId);
        DocIds ids(3);
        plat::Variant extra;
        EXPECT_EQ(d.docIdCmd(command.cmd(), &ids.list, &extra, nullptr), S_OK) << c.cmdId;
        EXPECT_EQ(textOf(extra), c.document) << c.cmdId;
        EXPECT_EQ(command.failure(), S_OK) << c.cmdId;
        for (DWORD i = 0; i < 3; ++i)
            EXPECT_EQ(ids.result(i), static_cast<HRESULT>(i + 1)) << c.cmdId << " document " << i;

        // A folder command: every library answers E_FAIL and the record stays as it was.
        Command folder(c.cmdId);
        // Taken after the command id is set, so the comparison below covers the whole record. The
        // folder entry returns the library's E_FAIL without storing it, unlike the document entry,
        // which would write it to the failure field.
        std::vector<BYTE> before(reinterpret_cast<BYTE*>(folder.object),
                                 reinterpret_cast<BYTE*>(folder.object) + sizeof(DmCmd));
        plat::Variant folderExtra;
        EXPECT_EQ(d.folderIdCmd(folder.cmd(), nullptr, &folderExtra, nullptr), E_FAIL) << c.cmdId;
        EXPECT_EQ(textOf(folderExtra), c.folder) << c.cmdId;
        EXPECT_EQ(std::memcmp(before.data(), folder.object, before.size()), 0) << c.cmdId;
    }
}

TEST_F(Routing, SearchCommandsGoToTheDefaultLibrary)
{
    DmObj* search = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    plat::Variant result;
    EXPECT_EQ(d.searchCmd(reinterpret_cast<VyxSearch*>(search), &result, nullptr), S_OK);
    EXPECT_EQ(textOf(result), "QanCdTwS");
    vyxdmobj_ObjectAllocFree(&search);
}

TEST_F(Routing, LibrariesThatAreNotPartOfTheSystemFailWithEFail)
{
    // Both ids have a route, but to libraries that the installation lacks. The utilities still
    // load, and the failure comes from the second load.
    for (LONG cmdId : {31, 224}) {
        Command command(cmdId);
        plat::Variant extra;
        EXPECT_EQ(d.docIdCmd(command.cmd(), nullptr, &extra, nullptr), E_FAIL) << cmdId;
        // The record held S_OK before the call, so the dispatcher stored its own E_FAIL there.
        EXPECT_EQ(command.failure(), E_FAIL) << cmdId;
        EXPECT_EQ(extra.vt, plat::VT_EMPTY) << cmdId << ": no library ran";

        Command folder(cmdId);
        EXPECT_EQ(d.folderIdCmd(folder.cmd(), nullptr, nullptr, nullptr), E_FAIL) << cmdId;
        EXPECT_EQ(folder.failure(), S_OK) << cmdId << ": a folder command writes nothing";
    }
}

TEST_F(Routing, TheRecordKeepsTheFirstFailure)
{
    // The field before is put into the record ahead of the call, and stored is what must be there
    // afterwards. For 990 the library writes 0x80041234 and returns E_ACCESSDENIED; the dispatcher
    // finds the field already set and leaves it. For 991 the field is still S_OK, so the returned
    // code goes in, unless the driver's 0x80044001 was there first.
    struct Case {
        const char* what;
        LONG cmdId;
        HRESULT before;
        HRESULT returned;
        HRESULT stored;
    } cases[] = {
        {"library stored its own error", 990, S_OK, E_ACCESSDENIED, static_cast<HRESULT>(0x80041234)},
        {"library only returned a failure", 991, S_OK, E_ACCESSDENIED, E_ACCESSDENIED},
        {"driver's error stays on failure", 991, static_cast<HRESULT>(0x80044001), E_ACCESSDENIED,
         static_cast<HRESULT>(0x80044001)},
        {"driver's error stays on success", 11, static_cast<HRESULT>(0x80044001), S_OK,
         static_cast<HRESULT>(0x80044001)},
    };
    for (const Case& c : cases) {
        Command command(c.cmdId);
        command.setFailure(c.before);
        EXPECT_EQ(d.docIdCmd(command.cmd(), nullptr, nullptr, nullptr), c.returned) << c.what;
        EXPECT_EQ(command.failure(), c.stored) << c.what;
    }
}

TEST_F(Routing, LibrariesLoadOnlyFromTheDispatchersFolder)
{
    // The module folder holds the real utilities library; the dispatcher's
    // folder without it fails every command rather than reaching elsewhere.
    ASSERT_TRUE(fs::exists(fs::path(plat::moduleFolder()) / soName("QanCdUtS")));
    {
        // The utilities load before the command library, so command 11 fails before QanCdTwS is
        // tried. Earlier tests may have left the utilities' image in the process, and even then
        // the missing file has to be noticed. The link returns at the end of this block, since the
        // print command below needs it.
        Dispatcher::Swap gone(d.folder / soName("QanCdUtS"), {});
        Command command(11);
        plat::Variant extra;
        EXPECT_EQ(d.docIdCmd(command.cmd(), nullptr, &extra, nullptr), E_FAIL);
        EXPECT_EQ(command.failure(), E_FAIL);
        EXPECT_EQ(extra.vt, plat::VT_EMPTY);
    }
    // The suite's own print library lies in the module folder; the one in the
    // dispatcher's folder, a stand-in, is the one reached.
    ASSERT_TRUE(fs::exists(fs::path(plat::moduleFolder()) / soName("QanCdPrS")));
    Command command(28);
    plat::Variant extra;
    EXPECT_EQ(d.docIdCmd(command.cmd(), nullptr, &extra, nullptr), S_OK);
    EXPECT_EQ(textOf(extra), "QanCdPrS");
}

TEST_F(Routing, ALibraryWithoutTheExportGivesAFailureHresult)
{
    // Command 35 is routed to this name. The replacement loads without error, so the failure comes
    // from looking up the export and not from loading.
    Dispatcher::Swap swap(d.folder / soName("QanCdRnS"), fs::path(QAN_CMDS_TEST_LIBS) / "libQanCdNoExports.so");
    Command command(35);
    const HRESULT hr = d.docIdCmd(command.cmd(), nullptr, nullptr, nullptr);
    // ERROR_PROC_NOT_FOUND is 127, which becomes the HRESULT 0x8007007F. That is negative as a
    // signed value, so FAILED recognises it, whereas a bare 127 would pass for success.
    EXPECT_EQ(hr, plat::hresultFromWin32(plat::ERROR_PROC_NOT_FOUND));
    EXPECT_LT(hr, 0) << "a failure, never a positive error number";
    EXPECT_EQ(command.failure(), hr);
    Command folder(35);
    EXPECT_LT(d.folderIdCmd(folder.cmd(), nullptr, nullptr, nullptr), 0);
    DmObj* search = nullptr;
    vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    {
        // Searches have no routing table and go straight to the default library, so that is the
        // one to replace here.
        Dispatcher::Swap noDefault(d.folder / soName("QanCdTwS"),
                                   fs::path(QAN_CMDS_TEST_LIBS) / "libQanCdNoExports.so");
        EXPECT_LT(d.searchCmd(reinterpret_cast<VyxSearch*>(search), nullptr, nullptr), 0);
    }
    vyxdmobj_ObjectAllocFree(&search);
}

TEST_F(Routing, OverlappingCallsEachLoadAndUnloadTheirLibrary)
{
    std::vector<std::thread> threads;
    // Counted by all workers at once, hence atomic. The check itself is made in the main thread
    // after the joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Threads 1 and 3 send print commands, 0 and 2 default ones, 25 each. The 100
                // calls thus overlap both on one library and across two, while all of them share
                // the utilities.
                Command command(t % 2 ? 28 : 11);
                plat::Variant extra;
                if (d.docIdCmd(command.cmd(), nullptr, &extra, nullptr) != S_OK ||
                    textOf(extra) != (t % 2 ? "QanCdPrS" : "QanCdTwS"))
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Routing, ALibraryStaysLoadedFromOneCommandToTheNext)
{
    // Process commands go to a library that nothing else in this process
    // loads: only the dispatcher can be keeping its image.
    const std::string library = fs::canonical(d.folder / soName("QanCdPcS")).string();
    void* first = nullptr;
    for (int call = 0; call < 3; ++call) {
        Command command(62);
        plat::Variant extra;
        ASSERT_EQ(d.docIdCmd(command.cmd(), nullptr, &extra, nullptr), S_OK) << call;
        ASSERT_EQ(textOf(extra), "QanCdPcS") << call;
        // RTLD_NOLOAD yields a handle only if the image is already in the process, so the probe
        // cannot load the library itself. A successful probe does add a reference.
        void* image = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(image, nullptr) << "call " << call << ": the library was unloaded when its call returned";
        if (call == 0)
            first = image;
        EXPECT_EQ(image, first) << "call " << call << ": the library was loaded again";
        // Drops the probe's reference. If it stayed, the test itself would hold the image, and the
        // following rounds would pass even if the dispatcher had let it go.
        if (image)
            ::dlclose(image);
    }
}

// ---- the test driver ----------------------------------------------------------------------

class TestDriver : public Routing {};

TEST_F(TestDriver, ObjectsRoundTripThroughTheObjectLayer)
{
    DriverRef driver(HoldfastDriver::create());
    LibCfg cfg{};
    vyxdmobj_ObjectInitialize(asDmObj(&cfg), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    std::strcpy(cfg.hdr.achName, "Library Configuration");
    std::strcpy(cfg.achAdminUserId, "keeper");
    ASSERT_EQ(driver->writeObject(asDmObj(&cfg)), S_OK);
    EXPECT_EQ(driver->calls(Call::ObjectCmd), 1);

    // A second record with nothing but the name filled in. The administrator's id can therefore
    // come only from what was stored.
    LibCfg back{};
    vyxdmobj_ObjectInitialize(asDmObj(&back), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    std::strcpy(back.hdr.achName, "Library Configuration");
    ASSERT_EQ(driver->readObject(asDmObj(&back)), S_OK);
    EXPECT_STREQ(back.achAdminUserId, "keeper");

    // A fault injected on the object command reaches the caller.
    driver->intercept = [](Call call, VARIANT*, VARIANT*) -> std::optional<HRESULT> {
        // Returning a code replaces the outcome of the object command, while an empty optional
        // lets other calls go on as usual.
        if (call == Call::ObjectCmd)
            return static_cast<HRESULT>(0x80041111);
        return std::nullopt;
    };
    EXPECT_EQ(driver->readObject(asDmObj(&back)), static_cast<HRESULT>(0x80041111));
    vyxdmobj_ObjectFree(asDmObj(&cfg));
    vyxdmobj_ObjectFree(asDmObj(&back));
}

// The user a session names, in the block of its library type.
const char* sessionUser(const LibSession& s)
{
    return s.hdr.libType == vyxLibTypeBrixomDS ? s.brixom.achUser : s.holdfast.achUser;
}

// Every driver of the tests, the real ones and the double, logs in alike.
template <class Driver>
void logsInAsTheRepositorysUsers()
{
    cmdtest::Ref<Driver> driver(Driver::create());
    EXPECT_EQ(driver->session().lLoggedIn, 1);
    EXPECT_STREQ(sessionUser(driver->session()), kAdminUser);
    driver->addUser("clerk", "clerk-secret-1");
    EXPECT_EQ(driver->loginAs("clerk", "clerk-secret-1"), S_OK);
    // Fetches the session through the interface as a variant, as a library would, and not through
    // the test accessor used above.
    plat::Variant v;
    ASSERT_EQ(driver->get_Session(&v), S_OK);
    LibSession s;
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(asDmObj(&s), &v), S_OK);
    EXPECT_STREQ(sessionUser(s), "clerk");
    EXPECT_EQ(s.lLoggedIn, 1);
    EXPECT_STREQ(s.hdr.achName, kLibraryName);
    vyxdmobj_ObjectFree(asDmObj(&s));
    EXPECT_LT(driver->loginAs("clerk", "wrong-password-1"), 0);
}

TEST_F(TestDriver, SessionsLogInAsTheRepositorysUsers)
{
    logsInAsTheRepositorysUsers<RealDriver>();
    logsInAsTheRepositorysUsers<HoldfastDriver>();
    logsInAsTheRepositorysUsers<BrixomDriver>();
}

TEST_F(TestDriver, DocumentCommandsGoThroughTheDispatcherWithTheDriver)
{
    DriverRef driver(HoldfastDriver::create());
    Command command(11);
    // A slot word from the client names an object that lives in this process.
    IUnknown* stranger = driver.get();
    // Registers the driver itself in a slot and writes the slot's word into the record, where a
    // client could put any number. The word is valid in this process, so a wrongly accepted one
    // would show up as a transfer that is not null.
    const auto slot = plat::Slot<IUnknown>::adopt(stranger);
    const std::uint32_t word = slot.id();
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + kDmCmdTransferSlot, &word, sizeof word);

    DocIds ids(2);
    plat::Variant c, l, extra;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&c, command.object), S_OK);
    ASSERT_EQ(vyxdmobj_DocIdListWriteToVariant(&l, &ids.list), S_OK);
    IUnknown* transfer = nullptr;
    ASSERT_EQ(driver->DocIdCmd(&c, &l, &extra, &transfer, nullptr), S_OK);
    EXPECT_EQ(transfer, nullptr) << "the record's slot word is never taken as the transfer";
    EXPECT_EQ(textOf(extra), "QanCdTwS");
    EXPECT_EQ(driver->calls(Call::GetLibraryType), 1) << "the library called back into the driver";

    // The list travelled as a variant, so the results are in the variant and not in ids. It is
    // read back into a fresh, empty list.
    DocIds back(0);
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&back.list, &l), S_OK);
    ASSERT_EQ(back.list.dwNumInList, 2u);
    EXPECT_EQ(back.result(0), 1);
    EXPECT_EQ(back.result(1), 2);
    // The command did not take the slot, so the test releases the entry it adopted.
    plat::Slot<IUnknown>::fromId(word).release();
}
