// designer/areas/library/tests/exportimport_test.cpp — the configuration
// export and import between two Holdfast libraries on disk: what an export
// writes with the objects it names, an import into an empty library that
// gives back the same objects, the analysis, prerequisites and circles,
// cancelling, and the unattended entry points with their log.

#include "designer/areas/library/export/cfgexportfile.h"
#include "designer/areas/library/export/libutlthread.h"
#include "designer/areas/library/export/vyxlibutlcfg.h"

#include "core/objects/dmobj.h"
#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/util/memory.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/vyxlist.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// These credentials create a repository, log a library in by default, and open the direct
// hf::Connection sessions in itemType, properties and the access test. A repository made with
// other values would turn those later connections away, so both constants must change together
// with whatever creates the repository.
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "export-admin-secret";

// A logged-in Holdfast library of its own name on a scratch repository.
class Library {
public:
    // A new repository of that name, logged in as its administrator; or,
    // with a user, the existing one logged in as that user.
    explicit Library(const std::string& name, const char* user = nullptr, const char* password = nullptr)
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        // Naming a user means the repository must already be there. The access test relies on
        // this: SetUp has created nameB through b, and a second Library then opens the same
        // repository under another user.
        if (!user)
            hf::Connection::createRepository(name, {kAdmin, kPassword});
        // lib_ has no initialiser of its own, so it is cleared before the loop fills in the two
        // session headers. Clearing it afterwards would wipe the names and passwords again. The
        // cast to void* keeps compilers from warning about memset on a class type.
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        // ClientLib carries two session records, login and session, and both get the same library
        // name, machine, system and credentials. itemType is later handed session.hdr.achName as a
        // repository name, so that header must hold the name the repository was created with.
        for (LibSession* s : {&lib_.login, &lib_.session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
            vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, name.c_str());
            vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, name.c_str());
            vyxdmobj_SessionSetUserGroupPassword(s, user ? user : kAdmin, nullptr, password ? password : kPassword, 0);
        }
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // outcome is only remembered here. Tests that build a Library check loggedIn() before they
        // use it, and the destructor reads the same flag.
        loggedIn_ = SUCCEEDED(vyxlibmg_libraryLogin(&lib_, 0, {}));
    }
    ~Library()
    {
        // Logging out is tied to a login that succeeded, while freeing the ClientLib happens
        // either way, because the constructor has initialised the structure even when the login
        // failed. The logout has to come first, as it still needs the sessions.
        if (loggedIn_)
            vyxlibmg_libraryLogout(&lib_);
        vyxdmobj_ClientLibFree(&lib_);
    }
    // A copy would hold the same session data, and two destructors would log out and free it
    // twice. The fixture and the tests therefore hold a Library by unique_ptr or as a local.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ClientLib* get() { return &lib_; }
    bool loggedIn() const { return loggedIn_; }

private:
    ClientLib lib_;
    bool loggedIn_ = false;
};

// Owns one configuration object on the heap from construction to the end of its scope. The kind
// passed in decides which structure lies behind the DmObj header, and the name goes into the
// header, which is all that a store of a plain object or a retrieve by name needs here.
struct Record {
    Record(LONG kind, const char* name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Reinterprets the header pointer as the full structure of the kind. Nothing checks the match:
    // T has to be the structure that belongs to the kind given to the constructor, such as MenuCfg
    // for vyxDmObjTypeMenuCfg, or the fields written land in the wrong places.
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(object);
    }
    // The null initialiser runs before the constructor body, so the allocation call is handed the
    // address of a null pointer and not of an uninitialised one.
    DmObj* object = nullptr;
};

// Saves one object through the same command interface the configuration code offers: a temporary
// command record carries the add code, and the object travels beside it. The HRESULT goes back to
// the caller, which asserts on it, so this helper never ends a test itself.
HRESULT store(ClientLib* lib, DmObj* object)
{
    Record command(vyxDmObjTypeCfgCmd, "");
    const LONG add = vyxDmCfgCmdAdd;
    // The command code is written at a byte offset into the record, not through a typed field.
    // Copying the bytes with memcpy asks nothing of the alignment of that offset.
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdCode, &add, sizeof add);
    char errorText[1024] = {};
    const HRESULT hr = vyxcfgutil_cfgobjCmd(errorText, object, reinterpret_cast<CfgCmd*>(command.object), lib, {});
    // The HRESULT alone does not tell why a store was refused. The text the library filled in is
    // printed here, since it is lost once this function returns.
    if (FAILED(hr))
        std::fprintf(stderr, "store of %s: %s\n", object->hdr.achName, errorText);
    return hr;
}

// Returns void because ASSERT_EQ needs that. A failed assertion ends only this helper, not the
// test that called it, so the test runs on without the menu unless it looks for a fatal failure.
void storeMenu(ClientLib* lib, const char* name, std::initializer_list<std::pair<const char*, LONG>> entries)
{
    Record menu(vyxDmObjTypeMenuCfg, name);
    auto* m = menu.as<MenuCfg>();
    for (auto [text, command] : entries) {
        // The count doubles as the index of the next free entry, so it relies on the new record
        // starting at zero. There is no check against the size of the entries array; the callers
        // here pass one or two entries.
        MenuEntry& e = m->entries[m->lEntryCount++];
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, text);
        // A command number of zero marks a submenu. For example {"&Add", 4} becomes an entry of
        // lType 1 with the command 4, while {"documents", 0} becomes lType 2 with "documents" both
        // as its text and as the name of the menu it opens. That name is what an export follows to
        // the next menu.
        if (command) {
            e.lType = 1;
            e.lValue1 = 1;
            e.area.type1.lValue = command;
        } else {
            e.lType = 2;   // a submenu named as its text
            vyxutil_utlSafeStrcpy(e.area.achText100, sizeof e.area.achText100, text);
        }
    }
    ASSERT_EQ(store(lib, menu.object), S_OK) << name;
}

void storeView(ClientLib* lib, const char* name)
{
    Record view(vyxDmObjTypeViewCfg, name);
    // The leading and trailing blanks and the line break are the point of this text. Profile files
    // trim values and end them at a line break, so the description survives the round trip only if
    // the export encodes it. A plain description would make the comparison of stored forms much
    // weaker.
    vyxutil_utlSafeStrcpy(view.as<ViewCfg>()->achDescription, sizeof view.as<ViewCfg>()->achDescription,
                          "  State and\r\nversion  ");
    ASSERT_EQ(store(lib, view.object), S_OK);
}

// The object as the library gives it, in its stored form (header names and
// the kind's keyed text); empty when the library has none.
std::string storedForm(ClientLib* lib, LONG kind, const char* name)
{
    Record object(kind, name);
    // Any failed retrieve gives the empty string, not only an absent object. Two failed reads
    // therefore compare equal, which is why the round-trip loops first assert that the source's
    // form is not empty before they compare the target with it.
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object.object, lib, {}, 0)))
        return {};
    object.object->hdr.lStoreTime = 0;   // each library's own
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    std::string form;
    // The text may be null for an object without keyed text, and then counts as empty. The parts
    // are copied into the string here because the DataObj that holds them is freed right after, on
    // the path of success and of failure alike.
    if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(data, object.object, vyxLibTypeHoldfastMgr)))
        form = std::string(data->hdr.achName) + "|" + data->hdr.achName2 + "|" +
               (data->pchText.get() ? data->pchText.get() : "");
    vyxdataobj_DataObjAllocFree(&data);
    return form;
}

// Reads the raw bytes, so line ends stay as they were written. A file that does not exist gives an
// empty string and no error, which lets the failure messages quote a log that may never have been
// created.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits a log at its line feeds and drops one carriage return before each, so "a\r\nb\r\n" gives
// "a" and "b" with no empty line at the end. Blank lines inside the file stay as empty strings and
// count in the size checks.
std::vector<std::string> lines(const fs::path& path)
{
    std::vector<std::string> out;
    std::istringstream in(fileText(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Gives each test two fresh, logged-in libraries and a folder of its own. Tests export from a, or
// from a source they create themselves, and import into b, or into a target they create, so that
// what is found on the other side can only have come through the file.
class ExportImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static because the framework builds a new fixture object for each test; a
        // member would start again at zero and reuse names. The first test gets ExportA1 and
        // ExportB1, the next ExportA2 and ExportB2.
        static int count = 0;
        const std::string n = std::to_string(++count);
        nameB = "ExportB" + n;
        a = std::make_unique<Library>("ExportA" + n);
        b = std::make_unique<Library>(nameB);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use a and b
        // without checking the logins again.
        ASSERT_TRUE(a->loggedIn());
        ASSERT_TRUE(b->loggedIn());
    }
    // The starter's shape: two menus, one a submenu of the other, and a
    // view whose description the profile functions would change.
    void configureA()
    {
        storeMenu(a->get(), "documents", {{"&Add", 4}, {"&Properties", 30}});
        // mainmenu holds nothing but a reference to documents. Exporting mainmenu alone must
        // therefore write two menus, which several tests count on in their expected lists.
        storeMenu(a->get(), "mainmenu", {{"documents", 0}});
        storeView(a->get(), "Documents");
    }
    // The item type a class of that name needs, in a library's repository.
    static void itemType(const std::string& repository, const char* name)
    {
        // Works through a connection of its own, beside the client sessions of Library, and gives
        // it up at the end of the scope. The repository must already exist, so a Library has to be
        // constructed before this is called.
        hf::Connection connection;
        connection.connect(repository, kAdmin, kPassword);
        auto definitions = connection.definitions();
        hf::ItemTypeDef type;
        type.name = name;
        type.classification = 2;
        definitions.addItemType(type);
    }
    // Document properties of a library's repository, by name and display name.
    static void properties(const std::string& repository, std::initializer_list<std::pair<const char*, const char*>> named)
    {
        hf::Connection connection;
        connection.connect(repository, kAdmin, kPassword);
        auto definitions = connection.definitions();
        for (auto [name, display] : named)
            definitions.addAttribute({name, display, hf::kAttrVarChar, 254});
    }
    fs::path folder = qantest::freshFolder();
    std::string nameB;
    // Held by pointer because the names are known only in SetUp and a Library can be neither
    // copied nor moved. Members are destroyed in reverse order, so b logs out first, then a.
    std::unique_ptr<Library> a, b;
};

// Runs the whole way once: two exports into one file, an import into the empty library, a
// comparison of the stored forms, and at last an analysis that must find nothing left to do.
TEST_F(ExportImport, AnExportImportedIntoAnEmptyLibraryGivesTheSameObjects)
{
    configureA();
    const fs::path out = folder / "out.ini";
    const fs::path log = folder / "export.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Menu, mainmenu", log.c_str()), S_OK)
        << fileText(log);
    // The item text has a lower-case kind and blanks around both parts, and must be read as "View,
    // Documents". It goes to the same output file and log as the call before, so both have to be
    // extended and not started afresh.
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), " view , Documents ", log.c_str()),
              S_OK)
        << fileText(log);
    // Tells the order in the file: the object asked for comes first, then what it names, then the
    // second run's object. The numbers are the kinds, 20 for a menu and 19 for a view. documents
    // was never asked for and is there only as the submenu of mainmenu.
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(),
              (std::vector<cfglb::ExportEntry>{{20, "mainmenu"}, {20, "documents"}, {19, "Documents"}}));
    // The log has one line for each object asked for. The submenu that was written along with
    // mainmenu gets no line of its own here, although the file lists it.
    EXPECT_EQ(lines(log), (std::vector<std::string>{cfglb::logLine("Exported", "Menu", "mainmenu"),
                                                    cfglb::logLine("Exported", "View", "Documents")}));

    const fs::path importLog = folder / "import.log";
    // The last argument chooses the mode: 1 imports, while 0, used further down, only analyses.
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), importLog.c_str(), 1), S_OK)
        << fileText(importLog);
    for (auto [kind, name] : {std::pair{vyxDmObjTypeMenuCfg, "mainmenu"}, {vyxDmObjTypeMenuCfg, "documents"},
                              {vyxDmObjTypeViewCfg, "Documents"}}) {
        const std::string inA = storedForm(a->get(), kind, name);
        ASSERT_FALSE(inA.empty()) << name;
        EXPECT_EQ(storedForm(b->get(), kind, name), inA) << name;
    }
    // The submenu came in before the menu that needs it, though listed later.
    const auto imported = lines(importLog);
    auto at = [&](const char* name) {
        for (std::size_t i = 0; i < imported.size(); ++i)
            if (imported[i].find(name) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at("Menu, documents"), at("Menu, mainmenu")) << fileText(importLog);

    // Analysed again, everything is identical and nothing fails.
    const fs::path analyseLog = folder / "analyse.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), analyseLog.c_str(), 0), S_OK);
    // Nine is the length of "Identical", the word a log line starts with when the library already
    // holds the same object. The analysis writes such lines for what came in before, so a
    // difference lost on the way would show up as another word here.
    for (const std::string& line : lines(analyseLog))
        EXPECT_EQ(line.substr(0, 9), "Identical") << line;
}

// Guards against a schedule being cut down to the words its current type uses. All twenty words
// have to arrive, those without a meaning for a daily alarm included.
TEST_F(ExportImport, AnAlarmKeepsItsWholeScheduleThroughExportAndImport)
{
    // A daily alarm at 14:05 (hour 14 unit 3, minute 5 unit 2, frequency 2)
    // over words a weekly schedule left behind.
    Record alarm(vyxDmObjTypeAlarmCfg, "Daily");
    auto* cfg = alarm.as<AlarmCfg>();
    // Fills the words with 100 to 119, so that each has a distinct value other than zero. A word
    // that is dropped, cleared or moved to a neighbouring place then shows up in the comparison at
    // the end.
    for (int i = 0; i < 20; ++i)
        cfg->alTime[i] = 100 + i;
    const std::pair<int, LONG> words[] = {{6, 14}, {7, 3}, {8, 5}, {9, 2}, {10, 2}};
    // Overwrites words 6 to 10 only: alTime[6] becomes 14 and alTime[10] becomes 2, while
    // alTime[5] keeps 105 and alTime[11] keeps 111 as the remains of the earlier schedule.
    for (auto [at, value] : words)
        cfg->alTime[at] = value;
    cfg->lValue2 = 2;
    cfg->lValue3 = 1;
    cfg->lAlarmType = 2;
    ASSERT_EQ(store(a->get(), alarm.object), S_OK);
    const fs::path out = folder / "alarm.ini";
    const fs::path log = folder / "alarm.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Alarm, Daily", log.c_str()), S_OK)
        << fileText(log);
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK)
        << fileText(log);
    Record back(vyxDmObjTypeAlarmCfg, "Daily");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back.object, b->get(), {}, 0), S_OK);
    const auto* got = back.as<AlarmCfg>();
    // Compares with the alarm built in memory, not with a copy read back from a, so a loss while
    // storing, exporting or importing is caught alike.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(got->alTime[i], cfg->alTime[i]) << "at " << 500 + 4 * i;
    EXPECT_EQ(got->lValue2, 2);
    EXPECT_EQ(got->lValue3, 1);
    EXPECT_EQ(got->lAlarmType, 2);
}

// Drives ImportRun step by step where the other entry points do it in one call, to look at the
// state between the analysis and the import.
TEST_F(ExportImport, TheAnalysisTellsIdenticalMissingAndDifferent)
{
    configureA();
    const fs::path out = folder / "out.ini";
    // A kind without a name exports all objects of that kind. The file then holds documents and
    // mainmenu but not the view, which is why the view must still be absent from b later on.
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Menu", nullptr), S_OK);
    storeMenu(b->get(), "documents", {{"&Add", 4}, {"&Properties", 30}});
    // b gets the same documents as a but a mainmenu of its own, so one analysis has to give two
    // different answers for two objects that both exist.
    storeMenu(b->get(), "mainmenu", {{"Other", 5}});

    // With directImport off, the run is moved on by repeated calls of start(): the first leaves it
    // at stage 1, the second at stage 2 with the statuses set, and the third does the import and
    // returns it to stage 0. Reading the statuses before the second call would be too early.
    cfglb::ImportRun run(b->get());
    run.inputFile = out.string();
    run.directImport = false;
    ASSERT_EQ(run.start(), S_OK);
    EXPECT_EQ(run.stage, 1);
    ASSERT_EQ(run.start(), S_OK);
    EXPECT_EQ(run.stage, 2);
    std::map<std::string, LONG> status;
    for (const auto& item : run.items())
        status[item.name] = item.status;
    EXPECT_EQ(status["documents"], cfglb::kItemIdentical);
    EXPECT_EQ(status["mainmenu"], cfglb::kItemDifferent);
    EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeViewCfg, "Documents"), "");   // analysing changed nothing

    // A later start imports what is not identical; identical items stay.
    ASSERT_EQ(run.start(), S_OK);
    EXPECT_EQ(run.stage, 0);
    EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeMenuCfg, "mainmenu"), storedForm(a->get(), vyxDmObjTypeMenuCfg, "mainmenu"));
    // documents was identical and keeps that status, as there was nothing to write. mainmenu was
    // different and must now read as imported, its content in b having been replaced by that of a.
    for (const auto& item : run.items())
        EXPECT_EQ(item.status, item.name == "documents" ? cfglb::kItemIdentical : cfglb::kItemImported) << item.name;

    Record gone(vyxDmObjTypeMenuCfg, "documents");
    // The delete call answers 1 on success, unlike the HRESULT calls around it, so comparing it
    // with S_OK would be wrong here.
    ASSERT_EQ(vyxcfgutil_cfgobjDelete(gone.object, b->get(), 0, {}), 1);
    // A new run is needed because the first one has been through its import. Two starts bring it
    // as far as the analysis, which must now report the deleted menu as missing.
    cfglb::ImportRun again(b->get());
    again.inputFile = out.string();
    again.directImport = false;
    again.start();
    again.start();
    // Makes no assumption about which menu comes first in the list: it takes the status of
    // whichever of the first two items is called documents.
    EXPECT_EQ(again.items()[0].name == "documents" ? again.items()[0].status : again.items()[1].status,
              cfglb::kItemMissing);
}

// Two menus that name each other: each is written once per run, and the
// import of the pair ends with both in the library.
TEST_F(ExportImport, MutualReferencesEndInBothDirections)
{
    // ping is stored while pong does not exist yet. The store accepts a submenu name it cannot
    // find, and only so can a circle be set up at all.
    storeMenu(a->get(), "ping", {{"pong", 0}});
    storeMenu(a->get(), "pong", {{"ping", 0}});
    const fs::path out = folder / "cycle.ini";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Menu, ping", nullptr), S_OK);
    // Following ping leads to pong and back to ping. A walk that forgot what it had written would
    // not end, or would list ping twice; two entries show that it stops at the first repeat.
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList().size(), 2u);
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), nullptr, 1), S_OK);
    EXPECT_FALSE(storedForm(b->get(), vyxDmObjTypeMenuCfg, "ping").empty());
    EXPECT_FALSE(storedForm(b->get(), vyxDmObjTypeMenuCfg, "pong").empty());

    // A second run into the same file appends its entries after the old ones.
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Menu, pong", nullptr), S_OK);
    // What was already written is remembered within one run only. The second run starts from pong
    // and adds pong and ping, so the file lists ping, pong, pong, ping: four entries, with index 2
    // being the object the second run was asked for.
    const auto listed = cfglb::ExportFile(out.string()).objectList();
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2].name, "pong");
}

// Covers the unattended export that takes its items from a parameter file: a bad item must make
// the call fail without stopping the good ones, and a file that lacks a needed key must fail with
// a reason in the log.
TEST_F(ExportImport, AParameterFileWithAnUnknownKindStillExportsTheOthers)
{
    configureA();
    storeMenu(a->get(), "extra", {{"&Add", 4}});
    const fs::path params = folder / "params.ini";
    const fs::path out = folder / "params-out.ini";
    const fs::path log = folder / "params.log";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the export reads the file. Next Object Number is one more than the last item, 6 for five
    // objects. The items differ in case and blanks on purpose, such as "menu , mainmenu" and
    // "Menu,extra".
    std::ofstream(params, std::ios::binary) << "[Parameter Info]\r\nOutput File=" << out.string()
                                            << "\r\nInclude SubItems=1\r\nNext Object Number=6\r\n"
                                               "Object 1=Menu, documents\r\nObject 2=menu , mainmenu\r\n"
                                               "Object 3=Gadget, X\r\nObject 4=View, Documents\r\n"
                                               "Object 5=Menu,extra\r\n";
    EXPECT_EQ(vyxlibutlcfg_cmdLibraryExportFromParamFile(a->get(), {}, params.c_str(), log.c_str()), E_FAIL);
    const auto listed = cfglb::ExportFile(out.string()).objectList();
    // The five lines name one unknown kind and four good objects: the menus documents, mainmenu
    // and extra, and the view. All four must be in the file, including those after the unknown
    // one.
    EXPECT_EQ(listed.size(), 4u) << fileText(out);   // sub-items off: only the four named
    EXPECT_NE(fileText(log).find("Unknown object kind: Gadget"), std::string::npos) << fileText(log);

    struct Case {
        const char* what;
        const char* body;
        const char* logged;
    } cases[] = {
        {"no output file", "[Parameter Info]\r\nNext Object Number=2\r\nObject 1=Menu\r\n", "No output file"},
        {"no counter", "[Parameter Info]\r\nOutput File=x.ini\r\n", "Next Object Number"},
    };
    for (const Case& c : cases) {
        // Opening for output empties the file, so nothing of the earlier parameters is left to
        // satisfy a case that is about a missing key.
        std::ofstream(params, std::ios::binary) << c.body;
        // A log of its own for each case keeps the search for the expected text from finding a
        // line that an earlier case has written.
        const fs::path caseLog = folder / (std::string(c.what) + ".log");
        EXPECT_EQ(vyxlibutlcfg_cmdLibraryExportFromParamFile(a->get(), {}, params.c_str(), caseLog.c_str()), E_FAIL)
            << c.what;
        EXPECT_NE(fileText(caseLog).find(c.logged), std::string::npos) << c.what << ": " << fileText(caseLog);
    }
    EXPECT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, "", "Menu", nullptr), E_FAIL);
    EXPECT_EQ(vyxlibutlcfg_logInfo("", "nothing"), 0);
}

// Shows that cancelling takes effect between two objects: what is being written is finished, and
// what follows is left untouched and still marked as waiting.
TEST_F(ExportImport, AStoppedExportLeavesTheRestWaiting)
{
    configureA();
    cfglb::ExportRun run(a->get());
    run.outputFile = (folder / "stopped.ini").string();
    run.addItem(vyxDmObjTypeMenuCfg, "documents", cfglb::kItemWaiting);
    run.addItem(vyxDmObjTypeViewCfg, "Documents", cfglb::kItemWaiting);
    // An item is known by its kind and its name, ignoring case. "DOCUMENTS" as a view repeats the
    // view "Documents" and is refused with false, while the menu "documents" was accepted beside
    // that view because its kind differs.
    EXPECT_FALSE(run.addItem(vyxDmObjTypeViewCfg, "DOCUMENTS", cfglb::kItemWaiting));
    // start() calls this back as a row changes, so it has to be set before the run. It raises the
    // cancel flag once row 0 reads as exported, which puts the stop exactly between the first item
    // and the second without threads or timing.
    run.onRowChanged = [&](int row) {
        if (row == 0 && run.items()[0].status == cfglb::kItemExported)
            run.cancelFlag() = true;
    };
    // A cancelled run still returns S_OK. What tells it from a finished one is completedFlag(),
    // checked below, together with the items still waiting.
    ASSERT_EQ(run.start(), S_OK);
    EXPECT_EQ(run.items()[0].status, cfglb::kItemExported);
    EXPECT_EQ(run.items()[1].status, cfglb::kItemWaiting);
    EXPECT_FALSE(run.completedFlag());
}

// A class and the lifecycle map of its name refer to each other: each is
// written once, and both come into the other library.
TEST_F(ExportImport, AClassAndItsMapAreWrittenOnceAndImportedTogether)
{
    // This test needs a source library of its own beside the fixture's a. Adding 1000 gives
    // ExportA1001, away from the small numbers SetUp hands out; later tests use 2000 and 3000 in
    // the same way.
    static int count = 0;
    const std::string repositoryA = "ExportA" + std::to_string(++count + 1000);
    Library source(repositoryA);
    ASSERT_TRUE(source.loggedIn());
    // Both repositories need the item type before the class arrives, since an export carries the
    // class and its map but this item type is not among the entries the file lists.
    itemType(repositoryA, "Report");
    itemType(nameB, "Report");
    Record cls(vyxDmObjTypeClassCfg, "Report");
    vyxutil_utlSafeStrcpy(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast, "Report");
    ASSERT_EQ(store(source.get(), cls.object), S_OK);
    Record map(vyxDmObjTypeWFMapCfg, "Report");
    ASSERT_EQ(store(source.get(), map.object), S_OK);

    const fs::path out = folder / "class.ini";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(source.get(), {}, out.c_str(), "Document Class, Report", nullptr),
              S_OK);
    // Kind 9 is the class and 27 the lifecycle map. Only the class was asked for; the map comes
    // along by its name, and its reference back to the class must not write the class a second
    // time.
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(),
              (std::vector<cfglb::ExportEntry>{{9, "Report"}, {27, "Report"}}));
    const fs::path log = folder / "class.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK)
        << fileText(log);
    EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeClassCfg, "Report"), storedForm(source.get(), vyxDmObjTypeClassCfg, "Report"));
    EXPECT_FALSE(storedForm(b->get(), vyxDmObjTypeWFMapCfg, "Report").empty());
}

// A class named otherwise than its item type comes in only where the item
// type holds classes of its own, which its second flag word tells; its
// first word is the classification.
TEST_F(ExportImport, AClassNamedFreelyNeedsAnItemTypeWithClassesOfItsOwn)
{
    struct Case {
        const char* itemType;
        const char* cls;
        DWORD classification;
        DWORD ownClasses;
        bool comesIn;
    } cases[] = {
        {"Contract", "Agreement", 0, 1, true},
        {"Ledger", "Entry", 1, 0, false},
    };
    for (const Case& c : cases) {
        for (Library* library : {a.get(), b.get()}) {
            // The library's name is also the name of its repository, because the Library
            // constructor copies the one into the session header. That is why the header can serve
            // as the repository name here.
            itemType(library->get()->session.hdr.achName, c.itemType);
            Record type(vyxDmObjTypeHFItemTypeCfg, c.itemType);
            type.as<HFItemTypeCfg>()->dwFlags = c.classification;
            // The two flag words are set crosswise in the cases: Contract has 0 and 1, Ledger has
            // 1 and 0. An import that looked at the first word instead of the second would let in
            // Entry and keep out Agreement, the opposite of what is expected.
            type.as<HFItemTypeCfg>()->dwFlags2 = c.ownClasses;
            ASSERT_EQ(store(library->get(), type.object), S_OK) << c.itemType;
        }
        Record cls(vyxDmObjTypeClassCfg, c.cls);
        vyxutil_utlSafeStrcpy(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast,
                              c.itemType);
        // The store into a succeeds for both classes, also for Entry, which must not come into b.
        // The rule under test is therefore one the import applies, not one the library enforces on
        // a plain store.
        ASSERT_EQ(store(a->get(), cls.object), S_OK) << c.cls;
        const fs::path out = folder / (std::string(c.cls) + ".ini");
        const std::string item = std::string("Document Class, ") + c.cls;
        ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), item.c_str(), nullptr), S_OK);
        const fs::path log = folder / (std::string(c.cls) + ".log");
        // The return value is left unchecked because the cases differ in it. Whether the class can
        // be read from b afterwards decides, and the log is printed if that is not as expected.
        vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1);
        EXPECT_EQ(!storedForm(b->get(), vyxDmObjTypeClassCfg, c.cls).empty(), c.comesIn) << c.cls << "\n"
                                                                                           << fileText(log);
    }
}

// The server refuses configuration writes without the administrator's
// right: the import reports the refusal for each item and fails.
TEST_F(ExportImport, AnImportWithoutTheAdministratorsRightFailsItemByItem)
{
    configureA();
    const fs::path out = folder / "refused.ini";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Menu, mainmenu", nullptr), S_OK);
    {
        hf::Connection connection;
        connection.connect(nameB, kAdmin, kPassword);
        // The user is added through a direct administrator connection, and the block closes it
        // before the new user logs in. The import then runs under that user, while b stays logged
        // in as administrator and can be used to look at the result.
        connection.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
    }
    Library asAnn(nameB, "ann", "ann-secret");
    ASSERT_TRUE(asAnn.loggedIn());
    const fs::path log = folder / "refused.log";
    EXPECT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(asAnn.get(), {}, out.c_str(), log.c_str(), 1), E_FAIL);
    // Each write is refused as access denied; the menu that needs the
    // refused submenu also says what it misses.
    std::vector<std::string> refused;
    for (const std::string& line : lines(log))
        if (line.rfind("Failed: 0x80070005", 0) == 0)
            refused.push_back(line.substr(line.find(": ", 19) + 2));
        else
            EXPECT_EQ(line.rfind("Missing Menu documents", 0), 0u) << line;
    // The submenu is tried before the menu that needs it, and its refusal does not end the run:
    // mainmenu is tried as well and refused with a line of its own.
    EXPECT_EQ(refused, (std::vector<std::string>{"Menu, documents", "Menu, mainmenu"}));
    EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeMenuCfg, "mainmenu"), "");
}

// A link of five elements, as the export writes them, is imported or fails
// with its reason; it is never passed over as done.
TEST_F(ExportImport, AFiveElementLinkIsTakenNotPassedOver)
{
    const fs::path out = folder / "five.ini";
    const cfglb::ExportFile file(out.string());
    // The file is written here directly through ExportFile, without an ExportRun. prepare() has to
    // succeed before the first object or link is written.
    ASSERT_EQ(file.prepare(), S_OK);
    Record link(vyxDmObjTypeCfgLink, "");
    auto* path = link.as<CfgLink>();
    // For each of the five names a menu is stored in a, read back as the library gives it, and
    // written to the file. A node with its name is then added to the link, so that the link only
    // names objects the file also holds.
    for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) {
        storeMenu(a->get(), name, {{"&Add", 4}});
        Record menu(vyxDmObjTypeMenuCfg, name);
        ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(menu.object, a->get(), {}, 0), S_OK);
        ASSERT_EQ(file.writeObject(menu.object, 1, vyxLibTypeHoldfastMgr), S_OK);
        DmObjHeader& node = path->aNodes[path->lNodeCount++];
        node.objType = vyxDmObjTypeMenuCfg;
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
    }
    ASSERT_EQ(file.writeLink(link.object, vyxLibTypeHoldfastMgr), S_OK);
    cfglb::ImportRun run(b->get());
    run.inputFile = out.string();
    run.start();
    // The comma runs the second start() first and only then asks for the result, so hr is the
    // outcome of the run as a whole and not that of the first step.
    const HRESULT hr = (run.start(), run.result());
    // The link was written after the five menus and is expected as the last item of the run. The
    // assertion on its kind guards that assumption before the status is judged.
    const cfglb::ListItem& linked = run.items().back();
    ASSERT_EQ(linked.kind, vyxDmObjTypeCfgLink);
    EXPECT_TRUE(linked.status == cfglb::kItemImported || linked.status == cfglb::kItemFailed) << linked.status;
    // The status of the item and the result of the run must agree: either the link failed and the
    // run reports failure, or neither did. A failed link under a successful result, or the
    // reverse, is an error here.
    EXPECT_EQ(linked.status == cfglb::kItemFailed, FAILED(hr)) << run.rowStatusText(linked.row);
}

// The kinds a library offers for export: property definitions and item
// types only on Holdfast libraries; every offered kind has a display name,
// which finds the kind again (ignoring case).
TEST(ExportKinds, PropertyDefinitionsAndItemTypesOnlyOnHoldfast)
{
    for (LONG libType : {vyxLibTypeVelcorDoc, vyxLibTypeBrixomDS, vyxLibTypeHoldfastMgr}) {
        const std::vector<LONG> kinds = cfglb::exportableKinds(libType);
        const bool holdfast = libType == vyxLibTypeHoldfastMgr;
        // Both kinds are checked against all three library types, so the test fails when one is
        // missing on Holdfast and also when one is offered elsewhere.
        for (LONG only : {vyxDmObjTypeDocPropDef, vyxDmObjTypeHFItemTypeCfg})
            EXPECT_EQ(std::find(kinds.begin(), kinds.end(), only) != kinds.end(), holdfast) << libType << " " << only;
        for (LONG kind : kinds) {
            const std::string name = cfglb::kindDisplayName(kind);
            ASSERT_FALSE(name.empty()) << kind;
            // The name is put in lower case before it is looked up, which proves that the search
            // ignores case. Two kinds sharing a display name would be caught as well, as the
            // lookup could give back only one of them.
            EXPECT_EQ(cfglb::exportableKindByName(plat::asciiLowered(name), libType), kind) << name;
        }
    }
    // Zero is the answer for a name that is no exportable kind on this library type, so zero
    // cannot be used as a kind of its own.
    EXPECT_EQ(cfglb::exportableKindByName("Group", vyxLibTypeHoldfastMgr), 0) << "groups are not exported";

    // The list starts empty and is filled by the call, which answers 1 on success. From then on it
    // belongs to the test, which frees it at the end with the size of its entries.
    utlVyxList list{};
    ASSERT_EQ(vyxlibutlcfg_getObjTypeList(&list), 1);
    VyxObjTypeEntry found{};
    ASSERT_EQ(vyxlibutlcfg_getObjectTypeByObjectName(&found, "notification", &list), S_OK);
    EXPECT_EQ(found.lObjType, vyxDmObjTypeNotification);
    EXPECT_EQ(vyxlibutlcfg_getObjectTypeByObjectName(&found, "Gadget", &list), E_FAIL);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(VyxObjTypeEntry));
}

// Pins down how the switch for sub-items is read, by exporting a menu with one submenu and
// counting the entries: 2 when the submenu came along, 1 when it did not.
TEST_F(ExportImport, AParameterFileSwitchesSubItemsByWordAndMayNameNothing)
{
    configureA();
    const fs::path params = folder / "words.ini";
    struct Case {
        const char* subItems;   // null: the key is absent
        // Only the words switch sub-items on. "1" gives the same single entry as "no", which is
        // easy to get wrong when writing such a file by hand, and leaving the key out counts as
        // on.
        std::size_t written;    // "Menu, mainmenu" with or without its submenu
    } cases[] = {{"yes", 2}, {"TRUE", 2}, {"1", 1}, {"no", 1}, {nullptr, 2}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = folder / ("words" + std::to_string(++n) + ".ini");
        std::ofstream file(params, std::ios::binary | std::ios::trunc);
        file << "[Parameter Info]\r\nOutput File=" << out.string() << "\r\nNext Object Number=2\r\n"
             << "Object 1=Menu, mainmenu\r\n";
        // The switch is written after the objects it governs, so the export has to read the
        // section by key and not line by line from the top.
        if (c.subItems)
            file << "Include SubItems=" << c.subItems << "\r\n";
        // The stream lives until the end of the loop pass, so it is closed by hand. Without that,
        // the export could read the file while part of its text is still in the buffer.
        file.close();
        EXPECT_EQ(vyxlibutlcfg_cmdLibraryExportFromParamFile(a->get(), {}, params.c_str(), nullptr), S_OK)
            << (c.subItems ? c.subItems : "absent");
        EXPECT_EQ(cfglb::ExportFile(out.string()).objectList().size(), c.written) << (c.subItems ? c.subItems : "absent");
    }
    // A counter of 1 passes the check and exports nothing.
    const fs::path none = folder / "none.ini";
    // The counter names the next free number, so the items are those below it. With 1 there are
    // none, which is a valid file with nothing to do and unlike a missing counter, which fails.
    std::ofstream(params, std::ios::binary | std::ios::trunc)
        << "[Parameter Info]\r\nOutput File=" << none.string() << "\r\nNext Object Number=1\r\n";
    EXPECT_EQ(vyxlibutlcfg_cmdLibraryExportFromParamFile(a->get(), {}, params.c_str(), nullptr), S_OK);
    EXPECT_TRUE(cfglb::ExportFile(none.string()).objectList().empty());
}

// A value list whose values repeat (ignoring case) comes into the other
// library with each value once.
TEST_F(ExportImport, AValueListComesInWithEachValueOnce)
{
    Record list(vyxDmObjTypeCvlListCfg, "Colours");
    auto* values = &list.as<CvlListCfg>()->values;
    const char* texts[] = {"Red", "Blue", "red", "Green", "BLUE"};
    // The five places are created first and then filled one by one. Each gets a heap copy of its
    // text made with the library's own duplicate function, not a pointer to the literal.
    ASSERT_EQ(vyxutil_utlVyxListCreate(values, 5, sizeof(plat::Slot<char>)), S_OK);
    for (int i = 0; i < 5; ++i) {
        char* copy = nullptr;
        ASSERT_EQ(vyxutil_utlStrdup(&copy, texts[i]), S_OK);
        static_cast<plat::Slot<char>*>(values->pArray.get())[i] = plat::Slot<char>::adopt(copy);
    }
    ASSERT_EQ(store(a->get(), list.object), S_OK);
    {
        Record inA(vyxDmObjTypeCvlListCfg, "Colours");
        ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(inA.object, a->get(), {}, 0), S_OK);
        // Storing keeps all five values, repeats included. This check is what allows the result in
        // b to be put down to the import and not to the store into a.
        EXPECT_EQ(inA.as<CvlListCfg>()->values.dwNumInList, 5u) << "the source keeps its repeats";
    }
    const fs::path out = folder / "values.ini";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Value List, Colours", nullptr), S_OK);
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), nullptr, 1), S_OK);
    Record back(vyxDmObjTypeCvlListCfg, "Colours");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back.object, b->get(), {}, 0), S_OK);
    std::vector<std::string> kept;
    const auto* got = &back.as<CvlListCfg>()->values;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(got, sizeof(plat::Slot<char>)); ++i)
        kept.emplace_back(static_cast<const plat::Slot<char>*>(got->pArray.get())[i].get());
    // The first spelling of a value is the one that stays, and the order is kept: "red" goes
    // because of "Red" and "BLUE" because of "Blue", while "Green" moves up to third place.
    EXPECT_EQ(kept, (std::vector<std::string>{"Red", "Blue", "Green"}));
}

// A rule set brings its rules, an action set its external actions, and an
// external action the notification it sends: each written with what it
// names and imported after it; a rule set naming a rule the library does
// not hold fails.
TEST_F(ExportImport, RuleAndActionSetsTravelWithWhatTheyName)
{
    // The Record is a temporary that lives until the end of the full statement, so the pointer
    // handed to store() stays valid for the whole call and the object is freed directly after it.
    for (const char* name : {"Checked", "Signed"})
        ASSERT_EQ(store(a->get(), Record(vyxDmObjTypeRuleCfg, name).object), S_OK) << name;
    Record rules(vyxDmObjTypeRuleSetCfg, "Release rules");
    auto* r = rules.as<RuleSetCfg>();
    // The count is used as the index of the next entry and raised in the same step. The size is
    // taken from entry 0, so the raising expression appears only once in the call.
    for (const char* name : {"Checked", "Signed"})
        vyxutil_utlSafeStrcpy(r->entries[r->count++].achRule, sizeof r->entries[0].achRule, name);
    ASSERT_EQ(store(a->get(), rules.object), S_OK);
    ASSERT_EQ(store(a->get(), Record(vyxDmObjTypeNotification, "Released note").object), S_OK);
    Record notify(vyxDmObjTypeXActionCfg, "Announce");
    notify.as<XActionCfg>()->lActionType = 7;   // sends a notification
    vyxutil_utlSafeStrcpy(notify.as<XActionCfg>()->action.achName, sizeof notify.as<XActionCfg>()->action.achName,
                          "Released note");
    ASSERT_EQ(store(a->get(), notify.object), S_OK);
    Record actions(vyxDmObjTypeActionSetCfg, "On release");
    auto* set = actions.as<ActionSetCfg>();
    vyxutil_utlSafeStrcpy(set->entries[set->count++].achAction, sizeof set->entries[0].achAction, "Announce");
    ASSERT_EQ(store(a->get(), actions.object), S_OK);

    const fs::path out = folder / "sets.ini";
    const fs::path log = folder / "sets.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Rule Set, Release rules", log.c_str()),
              S_OK)
        << fileText(log);
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Action Set, On release", log.c_str()),
              S_OK)
        << fileText(log);
    // Kinds 47 and 46 are the rule set and its rules, 49 the action set, 48 the external action
    // and 11 the notification. The last is two steps away from what was asked for: the set names
    // the action, and the action names the notification.
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(),
              (std::vector<cfglb::ExportEntry>{{47, "Release rules"}, {46, "Checked"}, {46, "Signed"},
                                               {49, "On release"}, {48, "Announce"}, {11, "Released note"}}));
    const fs::path importLog = folder / "sets-import.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), importLog.c_str(), 1), S_OK)
        << fileText(importLog);
    struct Stored {
        LONG kind;
        const char* name;
    };
    for (const Stored& o : {Stored{47, "Release rules"}, Stored{46, "Checked"}, Stored{46, "Signed"},
                            Stored{49, "On release"}, Stored{48, "Announce"}, Stored{11, "Released note"}})
        EXPECT_EQ(storedForm(b->get(), o.kind, o.name), storedForm(a->get(), o.kind, o.name)) << o.name;

    // A rule set may be stored in a although the rule it names does not exist. The missing rule is
    // noticed only when the export follows the name, and the call must then not return S_OK.
    Record broken(vyxDmObjTypeRuleSetCfg, "Broken rules");
    vyxutil_utlSafeStrcpy(broken.as<RuleSetCfg>()->entries[0].achRule, sizeof r->entries[0].achRule, "Absent");
    broken.as<RuleSetCfg>()->count = 1;
    ASSERT_EQ(store(a->get(), broken.object), S_OK);
    EXPECT_NE(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, (folder / "broken.ini").c_str(),
                                                       "Rule Set, Broken rules", nullptr),
              S_OK)
        << "a rule it names is missing";
}

} // namespace

namespace {

// Shortens the many name assignments below. The size bounds the copy and has to be the real length
// of the field; callers pass its sizeof, or 65 for the integration links and the plug-in name
// inside a property's area.
void putName(char* field, std::size_t size, const char* name) { vyxutil_utlSafeStrcpy(field, size, name); }

// A lifecycle state, a value-list link, a numbered class, a job, an XML
// export, a document type definition and its component, an action and an
// application integration each bring what they name: exported after them
// in the file's walk, imported into an empty library ahead of them, and
// equal there field by field.
TEST_F(ExportImport, StatesLinksClassesJobsAndDefinitionsTravelWithWhatTheyName)
{
    // One row per kind of object: the item to export, a function that fills the source library,
    // and the exact entries expected in the file, in order. To cover a new reference, add the
    // object it names to the function and its entry to the list.
    struct Case {
        const char* spec;
        std::function<void(ClientLib*)> configure;
        std::vector<cfglb::ExportEntry> written;
        // The empty default lets the rows leave this out. Only the action needs properties, as its
        // form fields name them.
        std::vector<std::pair<const char*, const char*>> properties = {};   // of the source's repository
    };
    const Case cases[] = {
        {"Lifecycle State, In Review",
         [](ClientLib* lib) {
             // Three states are stored as possible targets, and the state under test names all
             // three. Ignored sits in a field whose switch is off, so it must stay out of the file
             // although it exists and is named.
             for (const char* name : {"Draft", "Released", "Ignored"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeStateCfg, name).object), S_OK) << name;
             ASSERT_EQ(store(lib, Record(vyxDmObjTypePrintCfg, "Review copy").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeRenditionCfg, "Review PDF").object), S_OK);
             Record state(vyxDmObjTypeStateCfg, "In Review");
             auto* s = state.as<StateCfg>();
             // Two bits are set, and with them the names Draft and Released count as references.
             // Following the names without looking at these bits would add Ignored to the list and
             // fail the comparison.
             s->dwFlags3696 = (1u << 0) | (1u << 10);   // moves the previous version, and this one
             putName(s->achText3700, sizeof s->achText3700, "Draft");
             putName(s->achText3766, sizeof s->achText3766, "Released");
             putName(s->achText3733, sizeof s->achText3733, "Ignored");   // its switch is off
             putName(s->aachNames64048[0], sizeof s->aachNames64048[0], "Review copy");
             // The name is put in the second place while the first is left empty, so a walk that
             // stopped at the first empty place would lose this setting.
             putName(s->aachNames64243[1], sizeof s->aachNames64243[1], "Review PDF");
             ASSERT_EQ(store(lib, state.object), S_OK);
         },
         {{10, "In Review"}, {10, "Draft"}, {10, "Released"}, {23, "Review copy"}, {25, "Review PDF"}}},
        {"Value List Link, Country to city",
         [](ClientLib* lib) {
             for (const char* name : {"Countries", "Cities of France", "Cities of Spain"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeCvlListCfg, name).object), S_OK) << name;
             Record link(vyxDmObjTypeCvlLinkCfg, "Country to city");
             auto* l = link.as<CvlLinkCfg>();
             putName(l->achName, sizeof l->achName, "Countries");
             for (auto [value, list] : {std::pair{"France", "Cities of France"}, {"Spain", "Cities of Spain"}}) {
                 CvlLinkEntry entry{};
                 putName(entry.achText1, sizeof entry.achText1, value);
                 putName(entry.achName, sizeof entry.achName, list);
                 ASSERT_EQ(vyxutil_utlVyxListAdd(&l->links, &entry, sizeof entry), S_OK);
             }
             ASSERT_EQ(store(lib, link.object), S_OK);
         },
         {{17, "Country to city"}, {16, "Countries"}, {16, "Cities of France"}, {16, "Cities of Spain"}}},
        {"Document Class, Manual",
         [](ClientLib* lib) {
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeDocNumberCfg, "Manual numbers").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypePluginCfg, "Stamp").object), S_OK);
             // No lifecycle map is stored here, yet the expected list holds kind 27 under the
             // class's name, and the loop below requires the source to give that map. A stored
             // class therefore comes with a map of its name.
             Record cls(vyxDmObjTypeClassCfg, "Manual");
             auto* c = cls.as<ClassCfg>();
             putName(c->lib.achHoldfast, sizeof c->lib.achHoldfast, "Manual");
             c->dwMode |= 1u << 10;   // numbers new documents
             putName(c->achText2692, sizeof c->achText2692, "Manual numbers");
             putName(c->aachNames2497[0], sizeof c->aachNames2497[0], "Stamp");
             ASSERT_EQ(store(lib, cls.object), S_OK);
         },
         {{9, "Manual"}, {60, "Manual numbers"}, {27, "Manual"}, {14, "Stamp"}}},
        {"Job, Nightly",
         [](ClientLib* lib) {
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeRuleCfg, "Unsigned").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeXActionCfg, "Sign").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeAlarmCfg, "At night").object), S_OK);
             Record job(vyxDmObjTypeJobCfg, "Nightly");
             auto* j = job.as<JobCfg>();
             // The two values decide which kind each name is looked up as. With 1 and 1, the names
             // lead to a rule (46) and an external action (48); the next job sets the second to 2,
             // and its name is looked up as an action set (49).
             j->lValue1 = 1;   // a rule, not a rule set
             j->lValue2 = 1;   // an external action, not a set
             putName(j->achName3, sizeof j->achName3, "Unsigned");
             putName(j->achName4, sizeof j->achName4, "Sign");
             putName(j->achName5, sizeof j->achName5, "At night");
             ASSERT_EQ(store(lib, job.object), S_OK);
         },
         {{50, "Nightly"}, {46, "Unsigned"}, {48, "Sign"}, {44, "At night"}}},
        {"Job, Every document",
         [](ClientLib* lib) {
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeActionSetCfg, "Archive all").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeAlarmCfg, "Weekly").object), S_OK);
             Record job(vyxDmObjTypeJobCfg, "Every document");
             auto* j = job.as<JobCfg>();
             j->lValue1 = 1;
             j->lValue2 = 2;   // an action set
             // This text stands in the name field but means that nothing is chosen. The export
             // must not look for a rule of that name, so the expected list goes straight from the
             // job to its action set and alarm.
             putName(j->achName3, sizeof j->achName3, "<No selection>");   // no rule chosen
             putName(j->achName4, sizeof j->achName4, "Archive all");
             putName(j->achName5, sizeof j->achName5, "Weekly");
             ASSERT_EQ(store(lib, job.object), S_OK);
         },
         {{50, "Every document"}, {49, "Archive all"}, {44, "Weekly"}}},
        {"XML Export, Orders out",
         [](ClientLib* lib) {
             Record cls(vyxDmObjTypeClassCfg, "Manual");
             putName(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast, "Manual");
             ASSERT_EQ(store(lib, cls.object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeDocTemplateCfg, "Order form").object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeProfUpdateCfg, "Received").object), S_OK);
             Record map(vyxDmObjTypeXMLMapCfg, "Orders");
             // One map entry leads to three objects: the class, the template and the profile
             // update. achText1 holds the text "order", which is no object's name and leaves no
             // trace in the expected list.
             XmlMapEntry entry{};
             putName(entry.achName, sizeof entry.achName, "Manual");
             putName(entry.achText1, sizeof entry.achText1, "order");
             putName(entry.achText2, sizeof entry.achText2, "Order form");
             putName(entry.achText4, sizeof entry.achText4, "Received");
             ASSERT_EQ(vyxutil_utlVyxListAdd(&map.as<XMLMapCfg>()->maps, &entry, sizeof entry), S_OK);
             ASSERT_EQ(store(lib, map.object), S_OK);
             Record out(vyxDmObjTypeXMLExportCfg, "Orders out");
             putName(out.as<XMLExportCfg>()->achText, sizeof out.as<XMLExportCfg>()->achText, "Orders");
             ASSERT_EQ(store(lib, out.object), S_OK);
         },
         {{72, "Orders out"}, {71, "Orders"}, {9, "Manual"}, {27, "Manual"}, {34, "Order form"}, {6, "Received"}}},
        {"DTD, Manual",
         [](ClientLib* lib) {
             Record cls(vyxDmObjTypeClassCfg, "Manual");
             putName(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast, "Manual");
             ASSERT_EQ(store(lib, cls.object), S_OK);
             for (const char* name : {"Chapter", "Section"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeDTDCompCfg, name).object), S_OK) << name;
             // No field of the definition is given a class. It is its own name, Manual, that leads
             // the export to the class, which is why the class must be stored under the same name.
             Record dtd(vyxDmObjTypeDTDCfg, "Manual");
             for (const char* name : {"Chapter", "Section"}) {
                 DTDComponentEntry entry{};
                 putName(entry.achName, sizeof entry.achName, name);
                 ASSERT_EQ(vyxutil_utlVyxListAdd(&dtd.as<DTDCfg>()->components, &entry, sizeof entry), S_OK);
             }
             ASSERT_EQ(store(lib, dtd.object), S_OK);
         },
         {{38, "Manual"}, {9, "Manual"}, {27, "Manual"}, {39, "Chapter"}, {39, "Section"}}},
        {"DTD Component, Chapter",
         [](ClientLib* lib) {
             Record cls(vyxDmObjTypeClassCfg, "Manual");
             putName(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast, "Manual");
             ASSERT_EQ(store(lib, cls.object), S_OK);
             for (const char* name : {"Chapter bar", "Page popup"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeMenuCfg, name).object), S_OK) << name;
             storeView(lib, "Chapters");
             Record component(vyxDmObjTypeDTDCompCfg, "Chapter");
             auto* c = component.as<DTDCompCfg>();
             // The 9 is the same number as the kind of a class, and achText101 then names the
             // class. The menus and the view come from three separate fields, so each of them has
             // to be followed on its own.
             c->lValue100 = 9;   // its documents are chosen by class
             putName(c->achText101, sizeof c->achText101, "Manual");
             putName(c->achText155, sizeof c->achText155, "Chapter bar");   // a component node's menu bar
             putName(c->achText187, sizeof c->achText187, "Page popup");    // a document node's popup
             putName(c->achText158, sizeof c->achText158, "Chapters");      // the view of its link search
             ASSERT_EQ(store(lib, component.object), S_OK);
         },
         {{39, "Chapter"}, {9, "Manual"}, {27, "Manual"}, {20, "Chapter bar"}, {20, "Page popup"}, {19, "Chapters"}}},
        {"Action, Sign off",
         [](ClientLib* lib) {
             for (const char* name : {"Sign pad", "Before sign"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypePluginCfg, name).object), S_OK) << name;
             Record action(vyxDmObjTypeActionCfg, "Sign off");
             auto* a = action.as<ActionCfg>();
             PropertyEntry* header = a->form.aHeaderFields;
             header[0].lType = 1;
             putName(header[0].achName, sizeof header[0].achName, "DcTitle");
             // Both header fields name a property, so both appear as kind 2. The second also
             // carries a plug-in name inside its area, which is read as text only for this field
             // type; the form's fields and the action's own plug-in table are thus two separate
             // sources of plug-ins.
             header[1].lType = 10;   // a field a plug-in fills
             putName(header[1].achName, sizeof header[1].achName, "Signer");
             putName(reinterpret_cast<char*>(header[1].area), 65, "Sign pad");
             putName(a->aachPlugins[2][0], sizeof a->aachPlugins[2][0], "Before sign");
             ASSERT_EQ(store(lib, action.object), S_OK);
         },
         {{13, "Sign off"}, {2, "DcTitle"}, {2, "Signer"}, {14, "Sign pad"}, {14, "Before sign"}},
         {{"DcTitle", "Title"}, {"Signer", "Signed by"}}},
        {"Application Integration, Word",
         [](ClientLib* lib) {
             // Mail documents is stored but not linked, so it must not be written. The same goes
             // for the text in achText2 below, which names no menu: taking it for a reference
             // would make the export fail on a missing object.
             for (const char* name : {"Word documents", "Word tools", "Mail documents"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeMenuCfg, name).object), S_OK) << name;
             Record word(vyxDmObjTypeAppIntegrationCfg, "Word");
             auto* w = word.as<AppIntegrationCfg>();
             w->dwType = 4;
             putName(w->area.linked.links[0].achText1, 65, "Word documents");
             putName(w->area.linked.links[1].achText1, 65, "Word tools");
             putName(w->area.linked.links[1].achText2, 65, "Not a menu");   // the entry's label
             ASSERT_EQ(store(lib, word.object), S_OK);
         },
         {{33, "Word"}, {20, "Word documents"}, {20, "Word tools"}}},
        {"Application Integration, Mail",
         [](ClientLib* lib) {
             for (const char* name : {"Mail documents", "Mail tools"})
                 ASSERT_EQ(store(lib, Record(vyxDmObjTypeMenuCfg, name).object), S_OK) << name;
             Record mail(vyxDmObjTypeAppIntegrationCfg, "Mail");
             auto* m = mail.as<AppIntegrationCfg>();
             // The type selects which part of the area is in use: area.many for 7, area.linked for
             // the 4 of the row above. Setting the type and filling the other part would leave the
             // links unread.
             m->dwType = 7;
             // Entries 0 to 6 all name Mail documents, which must be written once, and only entry
             // 7 names Mail tools. A walk that ended after seven entries would therefore miss Mail
             // tools.
             for (int i = 0; i < 8; ++i)   // one entry more than an office host holds
                 putName(m->area.many.links[i].achText1, 65, i < 7 ? "Mail documents" : "Mail tools");
             ASSERT_EQ(store(lib, mail.object), S_OK);
         },
         {{33, "Mail"}, {20, "Mail documents"}, {20, "Mail tools"}}},
        {"Client Configuration, Desktop",
         [](ClientLib* lib) {
             storeView(lib, "Documents");
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeMenuCfg, "mainmenu").object), S_OK);
             Record word(vyxDmObjTypeAppIntegrationCfg, "Word");
             word.as<AppIntegrationCfg>()->dwType = 4;
             ASSERT_EQ(store(lib, word.object), S_OK);
             ASSERT_EQ(store(lib, Record(vyxDmObjTypeStatusMsgCfg, "Plain status").object), S_OK);
             Record client(vyxDmObjTypeClientCfg, "Desktop");
             auto* c = client.as<ClientCfg>();
             putName(c->texts81[0].achText, sizeof c->texts81[0].achText, "Documents");
             putName(c->achText40, sizeof c->achText40, "mainmenu");
             // The value is the same 4 that the Word integration has as its dwType. That
             // integration is stored without links, so it adds nothing beyond itself to the list.
             c->names[0].lValue = 4;
             putName(c->names[0].achName, sizeof c->names[0].achName, "Word");   // Word's integration
             putName(c->achText303, sizeof c->achText303, "Plain status");        // its status messages
             c->mainTool.dwFlags = 1;   // the default viewer: the program the system has for a file
             ASSERT_EQ(store(lib, client.object), S_OK);
         },
         {{21, "Desktop"}, {19, "Documents"}, {20, "mainmenu"}, {33, "Word"}, {66, "Plain status"}}},
    };
    static int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const std::string n = std::to_string(++count + 2000);
        const std::string repositoryA = "ExportA" + n, repositoryB = "ExportB" + n;
        // Each row gets its own pair of repositories and leaves the fixture's a and b alone.
        // Several rows store a class called Manual or the same menus, and a shared target could
        // hold an object from an earlier row and hide that it is missing from the file.
        Library source(repositoryA);
        Library target(repositoryB);
        ASSERT_TRUE(source.loggedIn() && target.loggedIn());
        itemType(repositoryA, "Manual");
        itemType(repositoryB, "Manual");
        // The properties are created in the source only. The target must get DcTitle and Signer
        // from the file, and before the action, whose fields need them.
        for (auto [name, display] : c.properties)
            properties(repositoryA, {{name, display}});
        c.configure(source.get());
        // An assertion inside the configure function returns only from that function. This check
        // stops the test here, so it does not go on to export from a half-filled library.
        if (HasFatalFailure())
            return;
        const fs::path out = folder / ("refs" + n + ".ini");
        const fs::path log = folder / ("refs" + n + ".log");
        ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(source.get(), {}, out.c_str(), c.spec, log.c_str()), S_OK)
            << fileText(log);
        EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(), c.written) << fileText(log);
        ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(target.get(), {}, out.c_str(), log.c_str(), 1), S_OK)
            << fileText(log);
        // Each expected entry is read from both libraries. The source's form must not be empty, as
        // two failed reads would otherwise count as equal.
        for (const cfglb::ExportEntry& e : c.written) {
            const std::string inA = storedForm(source.get(), e.kind, e.name.c_str());
            ASSERT_FALSE(inA.empty()) << e.name;
            EXPECT_EQ(storedForm(target.get(), e.kind, e.name.c_str()), inA) << e.name;
        }
        EXPECT_TRUE(storedForm(target.get(), vyxDmObjTypeStateCfg, "Ignored").empty());
    }
}

// An action's form fields must name properties of the library it comes
// into, by name or by display name; the check ends at the first field
// without a property, and one that neither the library nor the file has
// keeps the action out, telling the property.
TEST_F(ExportImport, AnActionsFieldsNameTheLibrarysPropertiesByNameOrDisplayName)
{
    // Only the target has this property, with the name DcHeading and the display name Heading. The
    // source has neither, so the actions refer to something that only makes sense in the library
    // they come into.
    properties(nameB, {{"DcHeading", "Heading"}});
    constexpr LONG kFieldWithoutProperty = 9;
    struct Case {
        // The second row has three fields, and the check must end at the empty one: Nowhere lies
        // behind it and is not looked at, so the action comes in. Without the gap, as in the third
        // row, the same Nowhere keeps the action out.
        const char* action;
        std::vector<const char*> fields;   // an empty one has no property
        bool comesIn;
    } cases[] = {
        {"By display name", {"Heading"}, true},
        {"Only up to a gap", {"DcHeading", "", "Nowhere"}, true},
        {"Unknown field", {"DcHeading", "Nowhere"}, false},
    };
    const fs::path out = folder / "actions.ini";
    for (const Case& c : cases) {
        Record action(vyxDmObjTypeActionCfg, c.action);
        PropertyEntry* fields = action.as<ActionCfg>()->form.aHeaderFields;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            // An empty name gives the field type 9, which stands for a field without a property;
            // any other name gives type 1. It is the type of the second field that ends the check
            // in the row with the gap.
            fields[i].lType = c.fields[i][0] ? 1 : kFieldWithoutProperty;
            putName(fields[i].achName, sizeof fields[i].achName, c.fields[i]);
        }
        ASSERT_EQ(store(a->get(), action.object), S_OK) << c.action;
        // The source names properties it lacks itself: the export tells
        // them, and writes the action all the same.
        const std::string spec = std::string("Action, ") + c.action;
        vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), spec.c_str(), nullptr);
    }
    const fs::path log = folder / "actions.log";
    // All three actions are in the one file, as the exports append to it. The call as a whole
    // reports failure because of the one that stays out, while the other two are imported all the
    // same.
    EXPECT_NE(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK);
    const auto told = lines(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeActionCfg, c.action).empty(), !c.comesIn);
        const std::string line = c.comesIn ? cfglb::logLine("Imported", "Action", c.action)
                                           : cfglb::logLine("Missing Document Property Nowhere", "Action", c.action);
        EXPECT_NE(std::find(told.begin(), told.end(), line), told.end()) << fileText(log);
    }
}

// An action's words come in with every bit they hold, those no option
// offers too.
TEST_F(ExportImport, AnActionKeepsEveryBitOfItsWords)
{
    Record action(vyxDmObjTypeActionCfg, "Every bit");
    auto* cfg = action.as<ActionCfg>();
    // The low byte holds 13 and the upper three bytes a pattern, which gives 0xA5A5A50D. An import
    // that kept only the action's number would bring back 13 alone.
    cfg->dwAction = 0xA5A5A500u | 13;
    // One word has all its bits set, and the other two are complements of each other. Any bit that
    // is masked off, set or swapped between the words makes at least one comparison fail.
    const DWORD words[3] = {0xFFFFFFFFu, 0x5A5A5A5Au, 0xA5A5A5A5u};
    std::memcpy(cfg->adwOptions, words, sizeof words);
    ASSERT_EQ(store(a->get(), action.object), S_OK);
    const fs::path out = folder / "action.ini";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Action, Every bit", nullptr),
              S_OK);
    const fs::path log = folder / "action.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK)
        << fileText(log);
    Record back(vyxDmObjTypeActionCfg, "Every bit");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back.object, b->get(), {}, 0), S_OK);
    EXPECT_EQ(back.as<ActionCfg>()->dwAction, cfg->dwAction);
    for (int w = 0; w < 3; ++w)
        EXPECT_EQ(back.as<ActionCfg>()->adwOptions[w], words[w]) << w;
}

// A search's fields are checked the same way, and every property the
// library lacks is told before the search is kept out.
TEST_F(ExportImport, ASearchTellsEveryPropertyTheLibraryLacks)
{
    properties(nameB, {{"DcHeading", "Heading"}});
    struct Case {
        const char* search;
        // In the second row Heading is known, and the two around it are not. The check has to go
        // on after Gone in order to name Lost too, unlike that of an action, where one missing
        // property is told.
        std::vector<const char*> fields;
        std::vector<const char*> missing;
    } cases[] = {
        {"By heading", {"Heading", "DcHeading"}, {}},
        {"Lost fields", {"Gone", "Heading", "Lost"}, {"Gone", "Lost"}},
    };
    const fs::path out = folder / "searches.ini";
    for (const Case& c : cases) {
        Record search(vyxDmObjTypeSearchCfg, c.search);
        PropertyEntry* fields = search.as<SearchCfg>()->aFields;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            fields[i].lType = 1;
            putName(fields[i].achName, sizeof fields[i].achName, c.fields[i]);
        }
        ASSERT_EQ(store(a->get(), search.object), S_OK) << c.search;
        const std::string spec = std::string("Search, ") + c.search;
        vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), spec.c_str(), nullptr);
    }
    const fs::path log = folder / "searches.log";
    EXPECT_NE(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK);
    const auto told = lines(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // The search must be absent exactly when something is missing. A partial import, with the
        // unknown fields left out, would count as an error.
        EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeSearchCfg, c.search).empty(), !c.missing.empty());
        for (const char* name : c.missing) {
            const std::string line = cfglb::logLine(std::string("Missing Document Property ") + name, "Search", c.search);
            EXPECT_NE(std::find(told.begin(), told.end(), line), told.end()) << name << "\n" << fileText(log);
        }
    }
}

// An import takes a definition's components and a value-list link's entries
// each once: a repeated name, or a repeated value with the same list, goes.
TEST_F(ExportImport, RepeatedComponentsAndLinkEntriesComeInOnce)
{
    static int count = 0;
    const std::string repositoryA = "ExportA" + std::to_string(++count + 3000);
    Library source(repositoryA);
    ASSERT_TRUE(source.loggedIn());
    itemType(repositoryA, "Manual");
    itemType(nameB, "Manual");
    Record cls(vyxDmObjTypeClassCfg, "Manual");
    putName(cls.as<ClassCfg>()->lib.achHoldfast, sizeof cls.as<ClassCfg>()->lib.achHoldfast, "Manual");
    ASSERT_EQ(store(source.get(), cls.object), S_OK);
    Record dtd(vyxDmObjTypeDTDCfg, "Manual");
    // The definition gets three entries, of which the last repeats the first in capitals. The
    // source is left with all three, so that dropping the repeat falls to the import.
    for (const char* name : {"Chapter", "Section", "CHAPTER"}) {
        ASSERT_EQ(store(source.get(), Record(vyxDmObjTypeDTDCompCfg, name).object), S_OK) << name;
        DTDComponentEntry entry{};
        putName(entry.achName, sizeof entry.achName, name);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&dtd.as<DTDCfg>()->components, &entry, sizeof entry), S_OK);
    }
    ASSERT_EQ(store(source.get(), dtd.object), S_OK);
    for (const char* name : {"Countries", "Cities of France", "Cities of Spain"})
        ASSERT_EQ(store(source.get(), Record(vyxDmObjTypeCvlListCfg, name).object), S_OK) << name;
    Record link(vyxDmObjTypeCvlLinkCfg, "Country to city");
    putName(link.as<CvlLinkCfg>()->achName, sizeof link.as<CvlLinkCfg>()->achName, "Countries");
    // A repeat needs both the value and the list to match, ignoring case. The third entry repeats
    // the first and goes. The second shares only its value with the first, and the fourth shares
    // only its list with the second, so both stay and three entries are left.
    for (auto [value, list] : {std::pair{"France", "Cities of France"}, {"France", "Cities of Spain"},
                               {"FRANCE", "cities of france"}, {"Spain", "Cities of Spain"}}) {
        CvlLinkEntry entry{};
        putName(entry.achText1, sizeof entry.achText1, value);
        putName(entry.achName, sizeof entry.achName, list);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&link.as<CvlLinkCfg>()->links, &entry, sizeof entry), S_OK);
    }
    ASSERT_EQ(store(source.get(), link.object), S_OK);

    const fs::path out = folder / "repeated.ini";
    for (const char* spec : {"DTD, Manual", "Value List Link, Country to city"})
        ASSERT_EQ(vyxlibutlcfg_cmdLibraryExportFromCommand(source.get(), {}, out.c_str(), spec, nullptr), S_OK) << spec;
    const fs::path log = folder / "repeated.log";
    ASSERT_EQ(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK)
        << fileText(log);

    Record dtdInB(vyxDmObjTypeDTDCfg, "Manual");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(dtdInB.object, b->get(), {}, 0), S_OK);
    const utlVyxList& components = dtdInB.as<DTDCfg>()->components;
    // This is an ASSERT and not an EXPECT because the lines below index the array directly; with
    // fewer entries they would read past its end. The same holds for the link's three entries.
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&components, sizeof(DTDComponentEntry)), 2u);
    const auto* c = static_cast<const DTDComponentEntry*>(components.pArray.get());
    EXPECT_STREQ(c[0].achName, "Chapter");
    EXPECT_STREQ(c[1].achName, "Section");

    Record linkInB(vyxDmObjTypeCvlLinkCfg, "Country to city");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(linkInB.object, b->get(), {}, 0), S_OK);
    const utlVyxList& entries = linkInB.as<CvlLinkCfg>()->links;
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&entries, sizeof(CvlLinkEntry)), 3u);
    const auto* e = static_cast<const CvlLinkEntry*>(entries.pArray.get());
    // Entry 1 is the second France entry, which shows that it was not taken for a repeat of the
    // first. Entry 2 is Spain, moved up one place by the dropped entry.
    EXPECT_EQ(std::string(e[1].achText1) + "/" + e[1].achName, "France/Cities of Spain");
    EXPECT_EQ(std::string(e[2].achText1) + "/" + e[2].achName, "Spain/Cities of Spain");
}

// A state comes in though a print setting it names is in neither the file
// nor the library; the run still tells what was missing.
TEST_F(ExportImport, AStateWithoutItsPrintSettingStillComesIn)
{
    Record state(vyxDmObjTypeStateCfg, "Archived");
    // The missing setting stands in the third place with the two before it empty, so it is found
    // only if the empty places are passed over.
    putName(state.as<StateCfg>()->aachNames64048[2], sizeof state.as<StateCfg>()->aachNames64048[2], "Gone");
    ASSERT_EQ(store(a->get(), state.object), S_OK);
    const fs::path out = folder / "state.ini";
    // The export reports failure for the missing setting but still writes the state, so the return
    // value alone does not tell whether the file can be used. The list checked next holds the
    // state and nothing else.
    EXPECT_NE(vyxlibutlcfg_cmdLibraryExportFromCommand(a->get(), {}, out.c_str(), "Lifecycle State, Archived", nullptr),
              S_OK)
        << "the print setting it names is missing";
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(), (std::vector<cfglb::ExportEntry>{{10, "Archived"}}));
    // The run tells the missing setting and fails, the state being written all the same.
    const fs::path log = folder / "state.log";
    EXPECT_NE(vyxlibutlcfg_cmdLibraryImportFromCommand(b->get(), {}, out.c_str(), log.c_str(), 1), S_OK);
    const auto told = lines(log);
    // Exactly two lines are expected: the missing setting first, then the import of the state. The
    // size is asserted before both are read by index.
    ASSERT_EQ(told.size(), 2u) << fileText(log);
    EXPECT_EQ(told[0].rfind("Missing Print Configuration", 0), 0u) << told[0];
    EXPECT_EQ(told[1], cfglb::logLine("Imported", "Lifecycle State", "Archived"));
    // The state comes in unchanged, still naming the setting that does not exist. This differs
    // from an action or a search, which a missing property keeps out altogether.
    EXPECT_EQ(storedForm(b->get(), vyxDmObjTypeStateCfg, "Archived"), storedForm(a->get(), vyxDmObjTypeStateCfg, "Archived"));
}

} // namespace
