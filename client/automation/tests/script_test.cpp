// Scripts against a library served by qanserver: a Python script logs in
// (a wrong password first), adds a document from a file, checks it out and
// in with a change, reads it back and logs out, through the automation
// objects created by ProgID in its own process; the repository then holds
// what it did. Others search and grant documents, make versions with and
// without a new file, and find a running desktop from their process and read
// the rows a search showed there.

#include "client/automation/apiframe.h"
#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"
#include "interfaces/clcmdexports.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/textmatch.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qantest::Child;
using qantest::environmentWith;

constexpr const char* kLibrary = "Default";   // the library qanserver's first start makes
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "script-admin-secret";
constexpr const char* kFirstDraft = "Pump report, first draft.\n";
constexpr const char* kSecondDraft = "Pump report, second draft: the seals were replaced.\n";
constexpr const char* kReader = "reader";
constexpr const char* kReaderPassword = "script-reader-secret";
constexpr int kStartSeconds = 300;   // a first start makes the library
constexpr int kScriptSeconds = 180;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> scriptEnvironment(const fs::path& home = qantest::dataHome(),
                                           std::vector<std::pair<std::string, std::string>> more = {})
{
    const std::string modules = plat::moduleFolder();
    std::vector<std::pair<std::string, std::string>> settings{{"QAN_HOME", home.string()},
                            {"QAN_MODULE_DIR", modules},
                            {"PYTHONPATH", modules},
                            {"PYTHONDONTWRITEBYTECODE", "1"},
                            {"LD_PRELOAD", qantest::sanitizerPreload()},
                            // Python keeps its own objects to the end: no leak report for them.
                            {"ASAN_OPTIONS", "detect_leaks=0"},
                            {"UBSAN_OPTIONS", "print_stacktrace=1"},
                            {"QT_QPA_PLATFORM", "offscreen"}};
    settings.insert(settings.end(), more.begin(), more.end());
    return environmentWith(settings);
}

// Runs a script to its last line; its output.
std::string runScript(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/python3", std::string(QAN_CLIENTAPI_SCRIPTS) + "/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child python(argv, scriptEnvironment());
    const std::string done = python.waitFor("(?:^|\n)END\n", kScriptSeconds);
    EXPECT_FALSE(done.empty()) << script << " did not finish:\n" << python.output();
    return python.output();
}

// The content of a version as the repository stores it: its one part
// written to a file and read back ("" with a note when it has no one part).
std::string storedContent(const hf::ItemPtr& version, const std::string& fileName)
{
    version->retrieve(hf::kRetrieveAttributes | hf::kRetrieveParts);
    auto parts = version->value(version->dataId("ATTR", "YRParts")).asItems();
    if (!parts || parts->size() != 1u)
        return "(not one part)";
    const fs::path stored = qantest::freshFolder("stored") / fileName;
    parts->at(0)->writeContentToFile(stored);
    return readFile(stored);
}

class ServedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The automation server, and the client side of the library's service that its commands reach.
        for (const char* module : {"QanClientApi", "QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
        server_ = std::make_unique<Child>(
            std::vector<std::string>{plat::moduleFolder() + "/qanserver"},
            environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                             {"QAN_LISTENER_PORT", "0"},
                             {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                             {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                             {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
        ASSERT_FALSE(url_.empty()) << "qanserver did not start: " << server_->output();
    }
    void TearDown() override
    {
        if (server_ && !url_.empty()) {
            EXPECT_EQ(server_->end(SIGINT), 0) << server_->output();
        }
    }

    std::unique_ptr<Child> server_;
    std::string url_;
};

TEST_F(ServedLibrary, AScriptLivesADocumentsLifeAndTheRepositoryHoldsIt)
{
    const fs::path work = qantest::freshFolder("script");
    fs::create_directories(work / "in");
    std::ofstream(work / "in" / "pump-report.txt", std::ios::binary) << kFirstDraft;

    const std::string out =
        runScript("document_life.py", {url_, kLibrary, kAdmin, kPassword, work.string(), plat::computerName()});
    EXPECT_NE(out.find("version 8.3.0.61"), std::string::npos) << out;
    EXPECT_NE(out.find("logged in False groups []"), std::string::npos) << out;
    // The wrong password: the library's code with the product's text, from the library class.
    const auto refused = qantest::searchPattern(out, "refused 0x(8004[0-9A-F]{4}) from (\\S+): (.+)\n");
    ASSERT_FALSE(refused.empty()) << out;
    EXPECT_EQ(refused[2], "ZEVoziziAPI.DMLibrary.1");
    EXPECT_FALSE(refused[3].empty());
    EXPECT_NE(out.find("logged in after the refusal False"), std::string::npos) << out;
    EXPECT_NE(out.find("logged in True as admin"), std::string::npos) << out;
    EXPECT_NE(out.find("checked out: Pump report, first draft."), std::string::npos) << out;
    EXPECT_NE(out.find("retrieved: Pump report, second draft"), std::string::npos) << out;
    EXPECT_NE(out.find("checked in without a file"), std::string::npos) << out;
    EXPECT_NE(out.find("transition asked"), std::string::npos) << out;
    EXPECT_NE(out.find("logged out True"), std::string::npos) << out;

    // The repository holds one document in two versions, the second with the change.
    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    const std::vector<hf::ItemPtr> documents = repository.evaluate("/Document", hf::kQueryLanguage, {});
    ASSERT_FALSE(documents.empty());
    const std::string itemId = documents[0]->pid().itemId;
    for (const hf::ItemPtr& d : documents)
        EXPECT_EQ(d->pid().itemId, itemId) << "one document only";
    hf::ItemPtr latest = repository.itemFromPid(itemId);
    latest->retrieve(hf::kRetrieveAttributes);
    EXPECT_EQ(latest->attribute("FileName").asText(), "pump-report.txt");
    // The check-in without a file kept the content: the latest version holds the change.
    EXPECT_EQ(storedContent(latest, "pump-report.txt"), kSecondDraft) << "latest version " << latest->pid().versionId;
    for (const auto& [versionId, content] : {std::pair{"1", kFirstDraft}, std::pair{"2", kSecondDraft}})
        EXPECT_EQ(storedContent(repository.itemFromPid(itemId, versionId), "pump-report.txt"), content)
            << "version " << versionId;
}

// The served library as an administrator sets it up for access lists on
// items: user lists allowed, and a second user who reads.
void allowItemAccessListsAndAddAReader()
{
    DmObj* cfg = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
    auto* lib = reinterpret_cast<LibCfg*>(cfg);
    vyxutil_utlSafeStrcpy(lib->hdr.achName, sizeof lib->hdr.achName, "Library Configuration");
    vyxutil_utlSafeStrcpy(lib->properties.achClass, sizeof lib->properties.achClass, "DocClass");
    vyxutil_utlSafeStrcpy(lib->properties.achState, sizeof lib->properties.achState, "State");
    lib->dwItemOptions |= 1;   // user access lists on items
    const ClientCheck everyRead{0, 1, 0};
    EXPECT_EQ(vyxcache_serverWriteObject(cfg, kLibrary, &everyRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&cfg);

    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    repository.users().addUser({kReader, "Reads documents", "", "", "ClientUserRead"}, kReaderPassword);
}

TEST_F(ServedLibrary, AScriptSearchesChangesAndGrantsDocuments)
{
    allowItemAccessListsAndAddAReader();
    const fs::path work = qantest::freshFolder("search-script");
    fs::create_directories(work / "in");
    const std::string out = runScript("search_and_security.py", {url_, kLibrary, kAdmin, kPassword, work.string(),
                                                                 plat::computerName(), kReader, kReaderPassword});
    // The lifecycle walked from the configuration.
    EXPECT_NE(out.find("class property DocClass state property State"), std::string::npos) << out;
    EXPECT_NE(out.find("states for add ['Draft']"), std::string::npos) << out;
    EXPECT_NE(out.find("route Draft -> In Review by Author: Submit"), std::string::npos) << out;
    EXPECT_NE(out.find("route In Review -> Released by Approver: Release"), std::string::npos) << out;
    EXPECT_NE(out.find("no route Released -> Draft 0x80004005"), std::string::npos) << out;
    // Configuration names from the cache and from the library's name lists.
    EXPECT_NE(out.find("classes [('Document', 'Document')]"), std::string::npos) << out;
    EXPECT_NE(out.find("privilege sets ['AllPrivs', 'ClientUserEdit', 'ClientUserRead']"), std::string::npos) << out;
    EXPECT_NE(out.find("access lists ['PublicReadACL']"), std::string::npos) << out;
    EXPECT_NE(out.find("views ['Documents']"), std::string::npos) << out;
    EXPECT_TRUE(qantest::containsPattern(out, "properties \\[\\('Description', '[^']+'\\), \\('FileName', '[^']+'\\)\\]"))
        << out;
    EXPECT_NE(out.find("property Description"), std::string::npos) << out;
    EXPECT_NE(out.find("roles in Draft ['Author']"), std::string::npos) << out;
    EXPECT_NE(out.find("view ['FileName', 'DcTitle', 'VERSIONID', 'State']"), std::string::npos) << out;
    // A property changed and read back from the library.
    EXPECT_NE(out.find("description read back: seals replaced"), std::string::npos) << out;
    EXPECT_NE(out.find("descriptor Document Draft controlled True type 6"), std::string::npos) << out;
    // New content for a document that is not checked out: the same version holds it.
    EXPECT_NE(out.find("content now 1 Valve report, second look."), std::string::npos) << out;
    // Two criteria find the one document; a quoted value finds none.
    EXPECT_NE(out.find("criteria read back [('Description', 0, 'seals replaced', 0), ('FileName', 6, 'pump', 0)]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("found 1 view Documents"), std::string::npos) << out;
    // The row's values as its columns give them (the version is a text property here).
    EXPECT_TRUE(qantest::containsPattern(out, "row \\S+ pump-report.txt \\['pump-report.txt', '', '1', 'Draft'\\]"))
        << out;
    EXPECT_NE(out.find("quoted value found 0"), std::string::npos) << out;
    // The saved search: a ".Vxl" file in the library that reads as an INI
    // file, loaded back with the same answer.
    const auto saved = qantest::searchPattern(out, "saved search (\\S+) (\\S+\\.Vxl)\n");
    ASSERT_FALSE(saved.empty()) << out;
    {
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, kPassword);
        hf::ItemPtr item = repository.itemFromPid(saved[1]);
        item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveParts);
        auto parts = item->value(item->dataId("ATTR", "YRParts")).asItems();
        ASSERT_TRUE(parts && parts->size() == 1u);
        const fs::path file = work / saved[2];
        parts->at(0)->writeContentToFile(file);
        Child python({"/usr/bin/python3", "-c",
                      "import configparser, sys\n"
                      "p = configparser.ConfigParser(strict=False, interpolation=None)\n"
                      "p.read(sys.argv[1])\n"
                      "print('sections', len(p.sections()), 'values', sum(len(p[s]) for s in p.sections()))\n"
                      "print('END')\n",
                      file.string()},
                     scriptEnvironment());
        python.waitFor("(?:^|\n)END\n", kScriptSeconds);
        const std::string read = python.output();
        const auto counts = qantest::searchPattern(read, "sections (\\d+) values (\\d+)");
        ASSERT_FALSE(counts.empty()) << read;
        EXPECT_GT(std::stoi(counts[1]), 0) << read << readFile(file);
        EXPECT_GT(std::stoi(counts[2]), 0) << read << readFile(file);
    }
    EXPECT_NE(out.find("loaded search found 1"), std::string::npos) << out;
    EXPECT_NE(out.find("saved search updated"), std::string::npos) << out;
    EXPECT_NE(out.find("second saved search is another item True"), std::string::npos) << out;
    // Compound-document links asked for by direction and relationship.
    EXPECT_NE(out.find("children ['valve-report.txt']"), std::string::npos) << out;
    EXPECT_NE(out.find("parents of the valve ['pump-report.txt']"), std::string::npos) << out;
    EXPECT_NE(out.find("children of another relationship 0"), std::string::npos) << out;
    // The access list: the reader is refused until granted.
    EXPECT_NE(out.find("access list 1 [('admin', 0, 'AllPrivs')]"), std::string::npos) << out;
    EXPECT_NE(out.find("reader refused 0x"), std::string::npos) << out;
    EXPECT_NE(out.find("reader reads pump-report.txt"), std::string::npos) << out;
    EXPECT_TRUE(qantest::containsPattern(out, "after the grant version (\\S+) then \\1\n")) << out;
}

TEST_F(ServedLibrary, AScriptMakesVersionsWithAndWithoutANewFile)
{
    const fs::path work = qantest::freshFolder("update-script");
    fs::create_directories(work / "in");
    const std::string out =
        runScript("update_and_versions.py", {url_, kLibrary, kAdmin, kPassword, work.string(), plat::computerName()});
    // Each step's version and check-out state, in the order the script takes them.
    std::size_t from = 0;
    for (const char* step : {"added: version 1 checked out False",
                             "checked out without a file: version 1 checked out True",
                             "checked in without a file: version 2 checked out False",
                             "content after the check-in: Gauge report.",
                             "updated with a new version: version 3 checked out False",
                             "description now: needle sticks",
                             "updated again with nothing changed: version 3 checked out False",
                             "updated with a new file: version 4 checked out False",
                             "content after the new file: Gauge report, needle freed.",
                             "updated while checked out: version 5 checked out True",
                             "description now: needle freed",
                             "check-out cancelled: version 5 checked out False"}) {
        const std::size_t at = out.find(step, from);
        EXPECT_NE(at, std::string::npos) << step << "\n" << out;
        if (at != std::string::npos)
            from = at;
    }

    // The repository: versions without a new file keep the content before them.
    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    const std::vector<hf::ItemPtr> documents =
        repository.evaluate("/Document [@FileName = \"gauge-report.txt\"]", hf::kQueryLanguage, {});
    ASSERT_FALSE(documents.empty());
    const std::string itemId = documents[0]->pid().itemId;
    for (const hf::ItemPtr& d : documents)
        EXPECT_EQ(d->pid().itemId, itemId) << "one document only";
    for (const auto& [versionId, content] : {std::pair{"2", "Gauge report.\n"}, std::pair{"3", "Gauge report.\n"},
                                             std::pair{"4", "Gauge report, needle freed.\n"},
                                             std::pair{"5", "Gauge report, needle freed.\n"}})
        EXPECT_EQ(storedContent(repository.itemFromPid(itemId, versionId), "gauge-report.txt"), content)
            << "version " << versionId;
}

TEST_F(ServedLibrary, AScriptFindsTheRunningDesktopFromItsOwnProcess)
{
    EXPECT_NE(runScript("desktop_client.py", {}).find("no desktop 0x800401E3"), std::string::npos);

    Child desktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", url_, "--cache-server",
                   plat::computerName()},
                  scriptEnvironment());
    // The desktop is in the running-object table once it answers there.
    std::string out;
    for (int attempt = 0; attempt < 60; ++attempt) {
        out = runScript("desktop_client.py", {});
        if (out.find("no desktop") == std::string::npos)
            break;
        ::usleep(500 * 1000);
    }
    EXPECT_NE(out.find("libraries 1"), std::string::npos) << out << desktop.output();
    EXPECT_NE(out.find("library Default"), std::string::npos) << out;
    EXPECT_NE(out.find("rows "), std::string::npos) << out;
    EXPECT_NE(out.find("highlighted 0"), std::string::npos) << out;

    // A session of this process's own, with two documents added, handed to
    // the desktop as its active library, as the client commands hand over a
    // login: the desktop lists the library's documents, and the script reads
    // those rows back.
    qanapi::LibraryObject* object = nullptr;
    qanapi::IDMLibrary* library = nullptr;
    ASSERT_EQ(qanapi::newLibrary(&object, &library), S_OK);
    LibSession& session = object->libraryRecord()->login;
    vyxutil_utlSafeStrcpy(session.hdr.achName, sizeof session.hdr.achName, kLibrary);
    vyxutil_utlSafeStrcpy(session.holdfast.achLibrarySystem, sizeof session.holdfast.achLibrarySystem, kLibrary);
    for (char* machine : {session.achVyxLibraryMachine, session.achClientCacheServer, session.achServerCacheMachine})
        vyxutil_utlSafeStrcpy(machine, sizeof session.achClientCacheServer, plat::computerName().c_str());
    {
        plat::Bstr url = plat::Bstr::fromUtf8(url_), user = plat::Bstr::fromUtf8(kAdmin),
                   password = plat::Bstr::fromUtf8(kPassword);
        ASSERT_EQ(library->put_DMSOAPServerURL(url.get()), S_OK);
        ASSERT_EQ(library->Login(user.get(), password.get()), S_OK);
    }
    const fs::path in = qantest::freshFolder("desktop-documents");
    for (const char* name : {"gasket-list.txt", "flange-list.txt"}) {
        std::ofstream(in / name, std::ios::binary) << name << "\n";
        plat::Bstr className = plat::Bstr::fromUtf8("Document");
        qanapi::IDMItem* item = nullptr;
        ASSERT_EQ(library->CreateItem(className.get(), plat::Variant::ofText("Draft"), &item), S_OK);
        plat::Variant missing;
        missing.vt = plat::VT_ERROR;
        missing.scode = plat::DISP_E_PARAMNOTFOUND;
        EXPECT_EQ(item->Add(plat::Variant::ofText((in / name).string()), missing, missing), S_OK) << name;
        item->Release();
    }
    ASSERT_EQ(vyxdsktpcmd_librarySetClientLib(object->libraryRecord(), 1, nullptr), S_OK);

    // A search for the two run with its rows shown in the desktop, as the
    // client's search command shows them there.
    qanapi::SearchObject* searchObject = nullptr;
    qanapi::IDMSearch* search = nullptr;
    ASSERT_EQ(qanapi::newSearch(&searchObject, &search), S_OK);
    ASSERT_EQ(searchObject->setSearchType(qanapi::dmSearchTypeCriteria), S_OK);
    ASSERT_EQ(searchObject->setLibrary(library), S_OK);
    qanapi::IDMPropertyCriterion* byName = nullptr;
    qanapi::IDMPropertyCriteria* criteria = nullptr;
    ASSERT_EQ(qanapi::createObject<qanapi::PropertyCriterionObject>(&byName), S_OK);
    ASSERT_EQ(qanapi::createObject<qanapi::PropertyCriteriaObject>(&criteria), S_OK);
    plat::Bstr property = plat::Bstr::fromUtf8("FileName");
    byName->put_PropertyName(property.get());
    byName->put_CompareOp(6);   // contains
    byName->put_PropertyValue(plat::Variant::ofText("-list"));
    criteria->Add(byName);
    byName->Release();
    ASSERT_EQ(search->put_PropertyCriteria(criteria), S_OK);
    criteria->Release();
    qanapi::IDMSearchResults* found = nullptr;
    ASSERT_EQ(search->Execute(plat::Variant::ofText("Documents"), &found), S_OK);   // the record as a run leaves it
    found->Release();
    {
        DocSearchResults rows{};
        qanapi::Command shown(searchObject->buildExecuteCommand(vyxLibTypeHoldfastMgr, &rows));
        ASSERT_TRUE(shown);
        qanapi::setWordAt(shown.get(), qanapi::kCmdData2, qanapi::wordAt(shown.get(), qanapi::kCmdData2) | 0x4);
        utlVyxList none{};
        EXPECT_EQ(vyxmaincmd_cmdProcess(&none, shown.get(), nullptr, {}, object->libraryRecord()), S_OK);
        shown.reset(nullptr);
        vyxdmobj_DocSearchResultsFree(&rows);
    }
    search->Release();

    out = runScript("desktop_client.py", {});
    EXPECT_NE(out.find("library Default logged in True"), std::string::npos) << out;
    EXPECT_NE(out.find("rows 2 columns 4"), std::string::npos) << out << desktop.output();
    for (const char* name : {"gasket-list.txt", "flange-list.txt"})
        EXPECT_NE(out.find(std::string("row ") + name + " ['" + name + "', '', '1', 'Draft']"), std::string::npos)
            << out;
    EXPECT_NE(out.find("highlighted the rows 2"), std::string::npos) << out;
    EXPECT_NE(out.find("selected ['flange-list.txt', 'gasket-list.txt']"), std::string::npos) << out;
    library->Logout();
    library->Release();
}

// The scripts page's example, taken from the page as it stands, on a data
// home that nothing but the server's first start has prepared: the
// automation classes are there, the document is added. A file that is not
// there fails with the product's own code and text.
TEST(ScriptsPage, ItsExampleRunsAsWrittenOnAFreshDataHome)
{
    const fs::path home = qantest::freshFolder("fresh-home");
    Child server({plat::moduleFolder() + "/qanserver"},
                 environmentWith({{"QAN_HOME", home.string()},
                                  {"QAN_LISTENER_PORT", "0"},
                                  {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                  {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                  {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
    ASSERT_FALSE(url.empty()) << "qanserver did not start: " << server.output();
    EXPECT_NE(server.output().find(" QanClientApi"), std::string::npos) << server.output();

    const std::string page = readFile(QAN_SCRIPTS_PAGE);
    const std::string fence = "```python\n";
    const auto from = page.find(fence);
    ASSERT_NE(from, std::string::npos) << "the page has its example";
    const auto to = page.find("```", from + fence.size());
    ASSERT_NE(to, std::string::npos);
    const fs::path work = qantest::freshFolder("page-example");
    const fs::path example = work / "add.py";
    std::ofstream(example) << page.substr(from + fence.size(), to - from - fence.size());
    const auto environment =
        scriptEnvironment(home, {{"QAN_SERVER_URL", url}, {"QAN_ADMIN_PASSWORD", kPassword}});
    {
        Child python({"/usr/bin/python3", example.string()}, environment);
        python.waitFor("\x01never\x01", kScriptSeconds);   // reads until it ends
        const std::string out = python.output();
        EXPECT_EQ(python.end(0), 0) << out;
        EXPECT_NE(out.find("added a.txt to Default"), std::string::npos) << out;
    }

    const fs::path missing = work / "missing.py";
    std::ofstream(missing) << "import os, socket, qancom\n"
                              "host = socket.gethostname().split('.')[0]\n"
                              "lib = qancom.create('ZEVoziziAPI.ZEVoziziAPI').GetLibrary('Default', host, host, 'Default')\n"
                              "lib.DMSOAPServerURL = os.environ['QAN_SERVER_URL']\n"
                              "lib.Login('admin', os.environ['QAN_ADMIN_PASSWORD'])\n"
                              "try:\n"
                              "    lib.CreateItem('Document', 'Draft').Add('/nowhere/at/all.txt')\n"
                              "    print('added what is not there')\n"
                              "except qancom.ComError as e:\n"
                              "    print('refused 0x%08X from %s: %s' % (e.hresult, e.source, e.message))\n"
                              "print('END')\n";
    Child python({"/usr/bin/python3", missing.string()}, environment);
    const std::string done = python.waitFor("(?:^|\n)END\n", kScriptSeconds);
    const std::string out = python.output();
    ASSERT_FALSE(done.empty()) << out;
    const auto refusal = qantest::searchPattern(out, "refused 0x([0-9A-F]{8}) from (\\S+): (.*)\n");
    ASSERT_FALSE(refusal.empty()) << out;
    EXPECT_EQ(refusal[1].substr(0, 4), "8004") << "the product's own code: " << out;
    EXPECT_NE(refusal[1], "80004005") << out;
    EXPECT_EQ(refusal[2], "ZEVoziziAPI.DMItem.1") << out;
    EXPECT_NE(refusal[3].find("/nowhere/at/all.txt"), std::string::npos) << "its text names the file: " << out;
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();

    // The server stopped: the login's error names the address it tried
    // and why nothing answered.
    const fs::path stopped = work / "stopped.py";
    std::ofstream(stopped) << "import os, socket, qancom\n"
                              "host = socket.gethostname().split('.')[0]\n"
                              "lib = qancom.create('ZEVoziziAPI.ZEVoziziAPI').GetLibrary('Default', host, host, 'Default')\n"
                              "lib.DMSOAPServerURL = os.environ['QAN_SERVER_URL']\n"
                              "try:\n"
                              "    lib.Login('admin', os.environ['QAN_ADMIN_PASSWORD'])\n"
                              "    print('logged in to no server')\n"
                              "except qancom.ComError as e:\n"
                              "    print('refused 0x%08X: %s' % (e.hresult, e.message))\n"
                              "print('END')\n";
    Child login({"/usr/bin/python3", stopped.string()}, environment);
    ASSERT_FALSE(login.waitFor("(?:^|\n)END\n", kScriptSeconds).empty()) << login.output();
    const std::string said = login.output();
    const auto refused = qantest::searchPattern(said, "refused 0x([0-9A-F]{8}): (.*)\n");
    ASSERT_FALSE(refused.empty()) << said;
    EXPECT_EQ(refused[2].find("(none given)"), std::string::npos) << said;
    EXPECT_NE(refused[2].find(url), std::string::npos) << "the address is named: " << said;
    EXPECT_NE(refused[2].find("No server answers"), std::string::npos) << said;
    EXPECT_NE(refused[2].find("refused"), std::string::npos) << "why: " << said;
}

} // namespace
