// server/soap/lbsps/tests/libsoap_test.cpp — a library reached over HTTP:
// the client's library record names the listener's URL, the library manager
// makes the SOAP client driver, and every operation crosses loopback to the
// library SOAP service, which runs it on the real Holdfast driver and a
// repository on disk. Also: what the service refuses, time-outs, and a
// client no one here wrote (zeep) speaking our WSDL.

#include "core/objects/commands/dmcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/files/dochistory.h"
#include "platform/errorinfo.h"
#include "platform/winerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/callersession.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/base64.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/utf16.h"
#include "platform/variant.h"
#include "server/commands/areas/cdreqs/vyxcdreqs.h"
#include "server/commands/documents/folderactions.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxplaincmd.h"
#include "interfaces/vyxtransfer.h"
#include "platform/comref.h"
#include "server/soap/lbspc/librecords.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"
#include "tests/support/hostaddress.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/fsuid.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;
using cdtwstest::Command;
using cdtwstest::readFile;
using cdtwstest::TitleProfile;

namespace {

constexpr const char* kLibrary = "Remote Library";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "soap-admin-secret";
constexpr const char* kItemType = "Drawing";
constexpr const char* kClass = "Plans";
constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
constexpr LONG kAdd = 4, kCheckin = 10, kCheckout = 11, kCopy = 13;
constexpr std::size_t kClassField = 4545;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}
void setText(Command& command, std::size_t offset, const std::string& text)
{
    vyxutil_utlSafeStrcpy(command.text(offset), 261, text.c_str());
}
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string wsdlFolder() { return std::string(QAN_SOURCE_DIR) + "/resources/soap"; }

void registerModules()
{
    // The command library stays loaded: the modules it links keep trace
    // logs for the life of the process.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned) << plat::moduleErrorText();
    for (const char* module :
         {"QanTrans", "QanLibHf", "QanPlatformSoap", "QanLbSpC", "QanLbSpS", "QanCaMgr", "QanCaSpC", "QanCaSpS"})
        qantest::registerComServer(module);
}

// A repository with a document item type, and the library configuration
// (class Plans keeps its documents in Drawing) written straight into it.
// Beside a PostgreSQL cluster (scripts/with-postgres.sh) its rows lie there,
// in a schema of its own.
struct Repository {
    std::string name;
    explicit Repository(const std::string& repositoryName) : name(repositoryName)
    {
        hf::CreateSettings settings{kAdmin, kPassword};
        if (const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
            settings.database = database;
            settings.databaseSchema = "r" + std::to_string(getpid()) + "_" + name;
        }
        hf::Connection::createRepository(name, settings);
        hf::Connection repo;
        repo.connect(name, kAdmin, kPassword);
        cdtwstest::defineDrawings(repo);
    }
};

// The session of the library at the URL, with the administrator's login.
std::unique_ptr<LibSession> sessionFor(const std::string& repository, const std::string& url,
                                       const std::string& machine = plat::computerName(),
                                       const std::string& user = kAdmin, const std::string& password = kPassword,
                                       const std::string& library = kLibrary)
{
    auto s = std::make_unique<LibSession>();
    vyxdmobj_ObjectInitialize(asDmObj(s.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s->hdr.achName, library);
    setText(s->achVyxLibraryMachine, machine);
    setText(s->achSOAPServerURL, url);
    setText(s->holdfast.achLibrarySystem, repository);
    vyxdmobj_SessionSetUserGroupPassword(s.get(), user.c_str(), nullptr, password.c_str(), 0);
    return s;
}

struct ClientLibrary {
    utlVyxList list{};
    ClientLib* lib = nullptr;
    ClientLibrary(const std::string& repository, const std::string& url, const std::string& user = kAdmin,
                  const std::string& password = kPassword, const std::string& name = kLibrary)
    {
        auto record = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        auto s = sessionFor(repository, url, plat::computerName(), user, password, name);
        vyxdmobj_ObjectCopy(asDmObj(&record->login), asDmObj(s.get()));
        vyxdmobj_ObjectCopy(asDmObj(&record->session), asDmObj(s.get()));
        vyxdmobj_ObjectFree(asDmObj(s.get()));
        vyxdmobj_ClientLibListAddLib(&list, record.get());
        vyxdmobj_ClientLibFree(record.get());
        vyxlibmg_libraryListGetLibByName(&lib, &list, name.c_str());
    }
    ~ClientLibrary() { vyxdmobj_ClientLibListFree(&list); }
};

// The listener serving the library and cache services on loopback.
struct Service {
    plat::soap::SoapListener listener;
    explicit Service(plat::soap::SoapListenerOptions options = {}) : listener(std::move(options))
    {
        EXPECT_EQ(listener.addService(qansoap::libraryServiceRegistration(wsdlFolder())), S_OK);
        EXPECT_EQ(listener.addService(qansoap::cacheServiceRegistration(wsdlFolder())), S_OK);
        EXPECT_EQ(listener.start(), S_OK);
    }
};

// The toolkit's own client object on the library service: the requests as
// any SOAP client may send them, without the client driver.
class RawClient {
public:
    explicit RawClient(const std::string& baseUrl)
    {
        EXPECT_EQ(plat::CoCreateInstance(plat::soap::CLSID_SoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         plat::soap::IID_ISoapClient, reinterpret_cast<void**>(&client_)),
                  S_OK);
        EXPECT_EQ(client_->Init(plat::Variant::ofText(baseUrl + "/" + qansoap::kLibraryWsdlFile),
                                plat::Variant::ofText(""), plat::Variant::ofText(qansoap::kLibraryService),
                                plat::Variant::ofText(qansoap::kLibraryPort),
                                plat::Variant::ofText(qansoap::kLibraryNamespace)),
                  S_OK);
    }
    ~RawClient() { client_->Release(); }
    // Every argument by reference; the answers land in them.
    HRESULT call(const char* method, std::vector<VARIANT*> arguments)
    {
        std::u16string name = plat::toUtf16(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = plat::DISPID_UNKNOWN;
        HRESULT hr = client_->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id);
        if (FAILED(hr))
            return hr;
        std::vector<VARIANT> refs;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            VARIANT ref;
            plat::VariantInit(&ref);
            ref.vt = plat::VT_BYREF | plat::VT_VARIANT;
            ref.pvarVal = *it;
            refs.push_back(ref);
        }
        plat::DISPPARAMS params{refs.data(), nullptr, static_cast<UINT>(refs.size()), 0};
        return client_->Invoke(id, GUID_NULL, 0x400, plat::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }

private:
    plat::soap::ISoapClient* client_ = nullptr;
};

HRESULT errorCodeOf(const VARIANT& v, LONG kind, std::size_t offset)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    HRESULT code = E_UNEXPECTED;
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(object, &v)))
        std::memcpy(&code, reinterpret_cast<BYTE*>(object) + offset, sizeof code);
    vyxdmobj_ObjectAllocFree(&object);
    return code;
}
HRESULT sessionErrorOf(const VARIANT& v) { return errorCodeOf(v, vyxDmObjTypeSession, 2596); }

plat::Variant variantOf(const LibSession& s)
{
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, asDmObj(&s));
    return v;
}

std::unique_ptr<LibSession> sessionOf(const VARIANT& v)
{
    auto s = std::make_unique<LibSession>();
    vyxdmobj_ObjectInitialize(asDmObj(s.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(asDmObj(s.get()), &v), S_OK);
    return s;
}

plat::Variant objectCommand(LONG operation)
{
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = operation;
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, command);
    vyxdmobj_ObjectAllocFree(&command);
    return v;
}

plat::Variant listOf(DmObj* object)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant v;
    vyxdmobj_ObjectListWriteToVariant(&v, &list);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

// A configuration command record (freed here) sent with the objects through
// the login's driver; the driver's answer.
HRESULT cfgCommandOf(ClientLibrary& who, DmObj* record, plat::Variant objects)
{
    plat::Variant form;
    vyxdmobj_ObjectWriteToVariant(&form, record);
    vyxdmobj_ObjectAllocFree(&record);
    IUnknown* download = nullptr;
    const HRESULT hr = who.lib->pIVyxDmsLibrary->CfgCmd(&form, &objects, &download, nullptr);
    if (download)
        download->Release();
    return hr;
}

// The library configuration record, its class field set.
plat::Variant libraryConfiguration(const char* docClass)
{
    DmObj* library = nullptr;
    vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    setText(reinterpret_cast<LibCfg*>(library)->properties.achClass, docClass);
    plat::Variant v = listOf(library);
    vyxdmobj_ObjectAllocFree(&library);
    return v;
}

// The library configuration (class Plans keeps its documents in Drawing),
// written through the driver.
void configureLibrary(IVyxDmsLibrary* driver)
{
    plat::Variant command = objectCommand(kObjCmdWrite);
    plat::Variant objects = libraryConfiguration("DocClass");
    ASSERT_EQ(driver->ObjectCmd(&command, &objects), S_OK);
    DmObj* cls = nullptr;
    vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
    setText(cls->hdr.achName, kClass);
    setText(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
    reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;
    plat::Variant classCommand = objectCommand(kObjCmdWrite);
    plat::Variant classes = listOf(cls);
    vyxdmobj_ObjectAllocFree(&cls);
    ASSERT_EQ(driver->ObjectCmd(&classCommand, &classes), S_OK);
}

}  // namespace

TEST(LibraryOverSoap, ADocumentLivesThroughTheClientDriverAndTheService)
{
    registerModules();
    Repository repository("soap_repository");
    Service service;
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ClientLib* lib = library.lib;
    ASSERT_NE(lib, nullptr);

    // Login through the library manager: it makes the SOAP client driver,
    // which asks the service; the session comes back with a token.
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_EQ(lib->session.holdfast.lFullAccess, 1);
    EXPECT_EQ(std::strlen(lib->session.achServiceToken), 74u) << "37 random bytes";
    // The cache service of the process knows the login by its token, with
    // the administrator right it has.
    const std::string token = lib->session.achServiceToken;
    LONG fullAccess = 0;
    EXPECT_EQ(vyxsoap_ServiceSessionFind(token.c_str(), &fullAccess), S_OK);
    EXPECT_EQ(fullAccess, 1);
    EXPECT_EQ(std::string(lib->session.holdfast.achPassword).find(kPassword), std::string::npos);

    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, vyxLibTypeHoldfastMgr);

    // The configuration goes up through ObjectCmd; a class record with no
    // name fails inside the returned command, and that is the result here.
    {
        ASSERT_NO_FATAL_FAILURE(configureLibrary(driver));

        plat::Variant bad = objectCommand(99);
        plat::Variant badList = libraryConfiguration("DocClass");
        const HRESULT hr = driver->ObjectCmd(&bad, &badList);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(errorCodeOf(bad, vyxDmObjTypeObjectCmd, 776), hr) << "the record the caller gets carries it";
    }

    const auto run = [&](Command& command) {
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.cmd(), nullptr, 0, {}, lib);
    };
    const auto contentOf = [&](const DocId& id) {
        Command copy(kCopy);
        copy.docId() = id;
        const fs::path into = qantest::freshFolder("copy");
        setText(copy, kDmCmdWorkingFolder, into.string());
        EXPECT_EQ(run(copy), S_OK);
        return readFile(into / id.achFileName);
    };

    // Add: the file goes up as an attachment.
    const fs::path client = qantest::freshFolder("client");
    const fs::path in = client / "in" / "plan.dwg";
    writeFile(in, "version one");
    DocId id{};
    {
        Command add(kAdd);
        setText(add, kClassField, kClass);
        setText(add, kDmCmdLocalFile, in.string());
        TitleProfile profile(add, "pump layout");
        ASSERT_EQ(run(add), S_OK);
        id = add.docId();
    }
    ASSERT_EQ(std::strlen(id.id.holdfast.achItemId), 26u);
    EXPECT_EQ(contentOf(id), "version one");

    // Check-out: the file comes down as an attachment.
    const fs::path work = client / "work";
    {
        Command out(kCheckout);
        out.docId() = id;
        setText(out, kDmCmdWorkingFolder, work.string());
        ASSERT_EQ(run(out), S_OK);
    }
    EXPECT_EQ(readFile(work / "plan.dwg"), "version one");

    // Check-in of the changed file as a new version.
    writeFile(work / "plan.dwg", "version two");
    const DocId first = id;
    {
        Command back(kCheckin);
        back.docId() = id;
        setText(back, kDmCmdLocalFile, (work / "plan.dwg").string());
        ASSERT_EQ(run(back), S_OK);
        id = back.docId();
    }
    EXPECT_STRNE(id.id.holdfast.achVersion, first.id.holdfast.achVersion);
    EXPECT_EQ(contentOf(id), "version two");
    EXPECT_EQ(contentOf(first), "version one");

    // A command the library refuses: its failure is the caller's result.
    {
        Command missing(kCheckout);
        missing.docId() = id;
        setText(missing.docId().id.holdfast.achItemId, "ZZZZZZZZZZZZZZZZZZZZZZZZZZ");
        setText(missing, kDmCmdWorkingFolder, work.string());
        const HRESULT hr = run(missing);
        EXPECT_TRUE(FAILED(hr));
    }

    // Search by title, in rows.
    {
        DocSearchResults rows{};
        ASSERT_EQ(cdtwstest::searchTitles(driver, kItemType, "pump", &rows), S_OK);
        ASSERT_EQ(rows.dwNumRows, 1u);
        EXPECT_STREQ(rows.pText.get() + rows.pOffsets.get()[4], "pump layout");
        vyxdmobj_DocSearchResultsFree(&rows);
    }

    // Logout ends the token: the session as it was no longer opens anything.
    plat::Variant before;
    ASSERT_EQ(driver->get_Session(&before), S_OK);
    EXPECT_EQ(driver->SessionLogout(), S_OK);
    EXPECT_EQ(vyxsoap_ServiceSessionFind(token.c_str(), &fullAccess), E_ACCESSDENIED);
    {
        RawClient raw(service.listener.baseUrl());
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = libraryConfiguration("Other");
        ASSERT_EQ(raw.call("ObjectCmd", {&before, &command, &objects}), S_OK);
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED);
        plat::Variant again;
        plat::VariantCopy(&again, &before);
        ASSERT_EQ(raw.call("Logout", {&again}), S_OK);
        EXPECT_EQ(sessionErrorOf(again), E_ACCESSDENIED) << "a token ends once";
    }
    vyxlibmg_libraryObjectRelease(lib);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);

    // The library manager's logout ends the login on the service too.
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    const std::string second = lib->session.achServiceToken;
    EXPECT_EQ(vyxsoap_ServiceSessionFind(second.c_str(), &fullAccess), S_OK);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    EXPECT_EQ(vyxsoap_ServiceSessionFind(second.c_str(), &fullAccess), E_ACCESSDENIED);
}

// Between a client and a service on one computer the document commands'
// records cross uncompressed, and compressed otherwise: the service answers
// a command in the form it came in, so that neither side compresses a
// record only for the other to expand it again at once. Both forms carry the
// same answer.
TEST(LibraryOverSoap, ADocumentCommandIsAnsweredInTheFormItCameIn)
{
    registerModules();
    Repository repository("soap_answer_forms");
    Service service;
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ClientLib* lib = library.lib;
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NO_FATAL_FAILURE(configureLibrary(driver));
    plat::ComRef<IVyxDmsPlainCmd> plain;
    ASSERT_EQ(driver->QueryInterface(IID_IVyxDmsPlainCmd, plain.out()), S_OK)
        << "the client driver takes the records uncompressed";

    // The command runner's add goes the uncompressed way to this service.
    const fs::path in = qantest::freshFolder("forms") / "plan.dwg";
    writeFile(in, "pump plan");
    Command add(kAdd);
    setText(add, kClassField, kClass);
    setText(add, kDmCmdLocalFile, in.string());
    TitleProfile profile(add, "pump layout");
    ASSERT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib), S_OK);
    const DocId id = add.docId();
    ASSERT_EQ(std::strlen(id.id.holdfast.achItemId), 26u);

    const struct {
        const char* what;
        bool plainForm;
    } cases[] = {{"compressed", false}, {"uncompressed", true}};
    for (const auto& c : cases) {
        Command copy(kCopy);
        copy.docId() = id;
        const fs::path into = qantest::freshFolder(std::string("copy-") + c.what);
        setText(copy, kDmCmdWorkingFolder, into.string());
        plat::Variant form, ids, extra;
        ASSERT_EQ(c.plainForm ? vyxdmobj_ObjectWriteToPlainVariant(&form, copy.object)
                              : vyxdmobj_ObjectWriteToVariant(&form, copy.object),
                  S_OK);
        IUnknown* download = nullptr;
        EXPECT_EQ(c.plainForm ? plain.p->DocIdCmdPlain(&form, &ids, &extra, &download, nullptr)
                              : driver->DocIdCmd(&form, &ids, &extra, &download, nullptr),
                  S_OK)
            << c.what;
        EXPECT_EQ(libsoap::inCompressedForm(&form), !c.plainForm) << c.what << ": the answer's form";
        DmObj* answered = nullptr;
        ASSERT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&answered, &form), S_OK) << c.what;
        EXPECT_EQ(reinterpret_cast<const DmCmd*>(answered)->cmdId, kCopy) << c.what;
        EXPECT_EQ(errorCodeOf(form, vyxDmObjTypeDmCmd, 10556), S_OK) << c.what;
        DocId answeredId{};
        std::memcpy(&answeredId, reinterpret_cast<const BYTE*>(answered) + kDmCmdDocId, sizeof answeredId);
        EXPECT_STREQ(answeredId.id.holdfast.achItemId, id.id.holdfast.achItemId) << c.what;
        vyxdmobj_DmCmdAllocFree(&answered);
        EXPECT_NE(download, nullptr) << c.what << ": the document's file comes down";
        if (download)
            download->Release();
    }
}

// The cache of the server answers the client process only while it holds a
// login to the library service there: the cache SOAP client presents it.
// Large files go as they are through the command runner, the client driver
// and the service, and arrive whole and unchanged both ways.
TEST(LibraryOverSoap, LargeFilesGoUpAndComeDownWhole)
{
    registerModules();
    Repository repository("soap_large_repository");
    Service service;
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ClientLib* lib = library.lib;
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    ASSERT_NO_FATAL_FAILURE(configureLibrary(lib->pIVyxDmsLibrary.get()));
    const auto run = [&](Command& command) {
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.cmd(), nullptr, 0, {}, lib);
    };
    const qantest::Bytes random = qantest::randomBytes(12u << 20, 17);
    const std::string content(random.begin(), random.end());
    const fs::path in = qantest::freshFolder("large-in") / "survey.dwg";
    writeFile(in, content);
    Command add(kAdd);
    setText(add, kClassField, kClass);
    setText(add, kDmCmdLocalFile, in.string());
    TitleProfile profile(add, "site survey");
    ASSERT_EQ(run(add), S_OK);
    EXPECT_EQ(readFile(in), content) << "the file added stays as it was";
    const fs::path work = qantest::freshFolder("large-work");
    Command out(kCheckout);
    out.docId() = add.docId();
    setText(out, kDmCmdWorkingFolder, work.string());
    ASSERT_EQ(run(out), S_OK);
    EXPECT_TRUE(readFile(work / "survey.dwg") == content) << "checked out whole";
    vyxlibmg_libraryObjectRelease(lib);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
}

// A document larger than the service's listener takes in a request is
// refused as too large, at once, with the size of its file and the limit in
// its message; nothing of it is stored, and a smaller one goes in.
TEST(LibraryOverSoap, ADocumentTooLargeForTheServerIsRefusedWithItsSizeAndTheLimit)
{
    registerModules();
    Repository repository("soap_limit_repository");
    plat::soap::SoapListenerOptions options;
    options.maxRequestBytes = 4u << 20;
    Service service(options);
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ClientLib* lib = library.lib;
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    ASSERT_NO_FATAL_FAILURE(configureLibrary(lib->pIVyxDmsLibrary.get()));
    const auto run = [&](Command& command) {
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.cmd(), nullptr, 0, {}, lib);
    };
    const auto documents = [&] {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        return repo.evaluate(std::string("/") + kItemType, hf::kQueryLanguage, {}).size();
    };

    const fs::path in = qantest::freshFolder("limit-in") / "terrain.dwg";
    const qantest::Bytes random = qantest::randomBytes(10u << 20, 23);
    writeFile(in, std::string(random.begin(), random.end()));
    Command add(kAdd);
    setText(add, kClassField, kClass);
    setText(add, kDmCmdLocalFile, in.string());
    TitleProfile profile(add, "terrain");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(add), plat::hresult(0x80044D09));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    char text[1024] = {};
    vyxdmerror_formatVyxMsg(text, sizeof text, reinterpret_cast<const VyxErrorBlock*>(add.cmd()->errorDesc));
    EXPECT_EQ(std::string(text), "The files are too large for the library " + std::string(kLibrary) +
                                     ": they hold 10 MiB, and its server " + service.listener.baseUrl() +
                                     " takes at most 4 MiB in one request.");
    EXPECT_EQ(documents(), 0u) << "nothing stored";
    EXPECT_TRUE(fs::exists(in));

    const fs::path small = qantest::freshFolder("limit-small") / "sketch.dwg";
    writeFile(small, "a sketch");
    Command fits(kAdd);
    setText(fits, kClassField, kClass);
    setText(fits, kDmCmdLocalFile, small.string());
    TitleProfile smallProfile(fits, "sketch");
    EXPECT_EQ(run(fits), S_OK);
    EXPECT_EQ(documents(), 1u);
    vyxlibmg_libraryObjectRelease(lib);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
}

TEST(LibraryOverSoap, TheCacheAnswersWhileTheLibraryIsLoggedIn)
{
    registerModules();
    Repository repository("soap_cache_repository");
    Service service;
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ClientLib* lib = library.lib;
    ASSERT_NE(lib, nullptr);
    constexpr const char* kRelative = "cache/libs/remote library/00_library.dat";
    CacheFileHeader header{};
    std::memcpy(header.magic, kCacheFileMagic, sizeof header.magic);
    header.formatVersion = kCacheFileFormat;
    header.headerSize = kCacheFileHeaderSize;
    header.payloadLength = 7;
    const std::string stored = std::string(reinterpret_cast<const char*>(&header), sizeof header) + "payload";
    writeFile(qantest::dataHome() / "daveruva" / kRelative, stored);

    IVyxDmsCache* cache = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsCache,
                                     reinterpret_cast<void**>(&cache)),
              S_OK);
    IQanCacheSoapClient* setup = nullptr;
    ASSERT_EQ(cache->QueryInterface(IID_IQanCacheSoapClient, reinterpret_cast<void**>(&setup)), S_OK);
    const plat::Bstr machine = plat::Bstr::fromUtf8(plat::computerName());
    const plat::Bstr url = plat::Bstr::fromUtf8(service.listener.baseUrl());
    ASSERT_EQ(setup->Initialize(machine.get(), url.get()), S_OK);
    setup->Release();
    const auto fetch = [&](std::string* content) {
        const plat::Bstr name = plat::Bstr::fromUtf8(kRelative);
        IVyxDmsTransferMulti* files = nullptr;
        const HRESULT hr = cache->GetCacheFile(name.get(), &files);
        if (files) {
            BSTR path = nullptr;
            if (files->GetFileName(&path, 0) == S_OK)
                *content = readFile(plat::bstrToUtf8(path));
            plat::SysFreeString(path);
            files->Release();
        }
        return hr;
    };

    std::string content;
    EXPECT_EQ(fetch(&content), E_ACCESSDENIED) << "no login yet";
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(fetch(&content), S_OK);
    EXPECT_EQ(content, stored);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    content.clear();
    EXPECT_EQ(fetch(&content), E_ACCESSDENIED) << "the login ended";
    EXPECT_EQ(content, "");
    cache->Release();
}

// A server cache file holding the payload, written at time 1000.
std::string cacheFile(const std::string& payload)
{
    CacheFileHeader header{};
    std::memcpy(header.magic, kCacheFileMagic, sizeof header.magic);
    header.formatVersion = kCacheFileFormat;
    header.headerSize = kCacheFileHeaderSize;
    header.writeTime = 1000;
    header.payloadLength = static_cast<DWORD>(payload.size());
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

// A library list of the server cache, as the cache service writes one for
// a group of libraries.
void listLibraries(const char* group, std::initializer_list<const ClientLib*> libraries)
{
    utlVyxList list{};
    for (const ClientLib* lib : libraries)
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, lib), S_OK);
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    EXPECT_EQ(vyxcache_serverWriteLibList(group, &list, &kEveryRead, 0), S_OK);
    vyxdmobj_ClientLibListFree(&list);
}

// The cache service at the URL through its SOAP client: every read presents
// the login the calling thread acts for.
struct CacheReader {
    plat::ComRef<IVyxDmsCache> cache;
    explicit CacheReader(const std::string& url)
    {
        plat::ComRef<IVyxDmsCache> made;
        plat::ComRef<IQanCacheSoapClient> setup;
        const plat::Bstr machine = plat::Bstr::fromUtf8(plat::computerName());
        const plat::Bstr address = plat::Bstr::fromUtf8(url);
        if (plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsCache,
                                   made.out()) == S_OK &&
            made->QueryInterface(IID_IQanCacheSoapClient, setup.out()) == S_OK &&
            setup->Initialize(machine.get(), address.get()) == S_OK)
            std::swap(cache.p, made.p);
    }
    HRESULT fetch(const std::string& relative, std::string* content)
    {
        const plat::Bstr name = plat::Bstr::fromUtf8(relative);
        plat::ComRef<IVyxDmsTransferMulti> files;
        const HRESULT hr = cache->GetCacheFile(name.get(), &files.p);
        BSTR path = nullptr;
        if (files.p && files->GetFileName(&path, 0) == S_OK)
            *content = readFile(plat::bstrToUtf8(path));
        plat::SysFreeString(path);
        return hr;
    }
};

// What the service's log gains from now on; a log moved aside meanwhile
// starts anew.
class LogTail {
public:
    LogTail() : from_(fs::exists(path()) ? readFile(path()).size() : 0) {}
    std::string gained() const
    {
        const std::string text = fs::exists(path()) ? readFile(path()) : "";
        return text.substr(std::min(from_, text.size()));
    }

private:
    static fs::path path() { return qantest::dataHome() / "logs" / "QanLbSpS.log"; }
    std::size_t from_;
};

// An administrator's login over the raw client to a repository under a
// library's name, a read of one cache file with the token it was given, and
// its logout: what each step was answered, and what the log gained up to the
// logout.
struct ListedLogin {
    HRESULT call = E_UNEXPECTED;   // the SOAP call itself
    HRESULT login = E_UNEXPECTED;  // what the returned session says
    bool token = false;
    HRESULT read = E_UNEXPECTED;
    std::string content;
    std::string logged;
    HRESULT logout = S_OK;
};

ListedLogin loginAndRead(RawClient& raw, CacheReader& reader, const std::string& url, const std::string& repository,
                         const char* library, const std::string& file)
{
    ListedLogin seen;
    const LogTail tail;
    auto s = sessionFor(repository, url, plat::computerName(), kAdmin, kPassword, library);
    plat::Variant login = variantOf(*s);
    vyxdmobj_ObjectFree(asDmObj(s.get()));
    seen.call = raw.call("Login", {&login});
    if (FAILED(seen.call))
        return seen;
    seen.login = sessionErrorOf(login);
    auto returned = sessionOf(login);
    seen.token = returned->achServiceToken[0] != '\0';
    {
        const CallerSessionScope presented(returned->achServiceToken, 0);
        seen.read = reader.fetch(file, &seen.content);
    }
    seen.logged = tail.gained();
    if (seen.token) {
        plat::Variant logout = variantOf(*returned);
        seen.logout = raw.call("Logout", {&logout});
    }
    vyxdmobj_ObjectFree(asDmObj(returned.get()));
    return seen;
}

// Two libraries on one server: a desktop logged in to both reads the cache
// of each, every read presenting that library's login; a client that
// presents its login of one library (an administrator's, even) for the
// other's files, however it spells their names, is refused them, and
// stores none.
TEST(LibraryOverSoap, ALoginIsServedTheCacheOfItsOwnLibraryOnly)
{
    registerModules();
    Repository first("soap_cache_first"), second("soap_cache_second");
    Service service;
    const std::string url = service.listener.baseUrl();
    ClientLibrary a(first.name, url, kAdmin, kPassword, "Library A");
    ClientLibrary b(second.name, url, kAdmin, kPassword, "Library B");
    ASSERT_NE(a.lib, nullptr);
    ASSERT_NE(b.lib, nullptr);
    const std::string fileA = "cache/libs/library a/09_classes/09_plans.dat";
    const std::string fileB = "cache/libs/library b/09_classes/09_plans.dat";
    const fs::path served = qantest::dataHome() / "daveruva";
    writeFile(served / fileA, cacheFile("A's classes"));
    writeFile(served / fileB, cacheFile("B's classes"));

    CacheReader reader(url);
    ASSERT_NE(reader.cache.p, nullptr);
    IVyxDmsCache* cache = reader.cache.p;
    const auto fetch = [&](const std::string& relative, std::string* content) { return reader.fetch(relative, content); };

    ASSERT_EQ(vyxlibmg_libraryLogin(a.lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryLogin(b.lib, 0, {}), S_OK);
    for (const auto& [name, expected] : {std::pair{fileA, "A's classes"}, std::pair{fileB, "B's classes"}}) {
        std::string content;
        EXPECT_EQ(fetch(name, &content), S_OK) << "the desktop of both: " << name;
        EXPECT_EQ(content, cacheFile(expected)) << name;
    }

    {
        // A's login, with the administrator right of A, presented for B's files.
        const std::string tokenA(a.lib->session.achServiceToken);
        ASSERT_FALSE(tokenA.empty());
        const CallerSessionScope hostile(tokenA.c_str(), 0);
        std::string content;
        EXPECT_EQ(fetch(fileA, &content), S_OK) << "its own library";
        for (const char* name : {"cache/libs/library b/09_classes/09_plans.dat",
                                 "CACHE\\LIBS\\Library B\\09_classes\\09_PLANS.dat",
                                 "cache//libs/./library b/09_classes/09_plans.dat",
                                 "cache/libs/library b/09_classes/none.dat",
                                 "cache/libs/library a/libs/library b/09_classes/09_plans.dat",
                                 "usrprefs/host/libs/library b/16_clientprefs/16_admin.dat"}) {
            content.clear();
            EXPECT_EQ(fetch(name, &content), E_ACCESSDENIED) << name;
            EXPECT_EQ(content, "") << name;
            VARIANT_BOOL current = plat::VARIANT_FALSE;
            const plat::Bstr text = plat::Bstr::fromUtf8(name);
            EXPECT_EQ(cache->IsCacheFileCurrent(text.get(), 1000, &current), E_ACCESSDENIED) << name;
            plat::Variant bytes;
            plat::replaceWithByteArray(&bytes, "forged", 6);
            EXPECT_EQ(cache->SetCacheFile(text.get(), &bytes), E_ACCESSDENIED) << name;
        }
        EXPECT_EQ(readFile(served / fileB), cacheFile("B's classes"));
    }

    // B's login ended: B's files are refused, A's still come.
    ASSERT_EQ(vyxlibmg_libraryLogout(b.lib), S_OK);
    std::string content;
    EXPECT_EQ(fetch(fileB, &content), E_ACCESSDENIED);
    EXPECT_EQ(fetch(fileA, &content), S_OK);
    EXPECT_EQ(content, cacheFile("A's classes"));
    EXPECT_EQ(vyxlibmg_libraryLogout(a.lib), S_OK);
}

// The server's library lists name A and B: a login to A's repository made
// under B's name (or A's under B's) is refused, logged, and gets no token,
// so it is never served B's cache files; the proper login of each, and a
// login under a name no list holds, go on as before.
TEST(LibraryOverSoap, ALoginUnderAListedLibrarysNameMustReachThatLibrarysRepository)
{
    registerModules();
    Repository first("soap_listed_first"), second("soap_listed_second");
    Service service;
    const std::string url = service.listener.baseUrl();
    {
        ClientLibrary a(first.name, url, kAdmin, kPassword, "Library A");
        ClientLibrary b(second.name, url, kAdmin, kPassword, "Library B");
        utlVyxList desk{};
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&desk, a.lib), S_OK);
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&desk, b.lib), S_OK);
        static constexpr ClientCheck kEveryRead{0, 1, 0};
        EXPECT_EQ(vyxcache_serverWriteLibList("Desk", &desk, &kEveryRead, 0), S_OK);
        EXPECT_EQ(vyxcache_serverWriteLibList("Only B", &b.list, &kEveryRead, 0), S_OK);
        vyxdmobj_ClientLibListFree(&desk);
    }
    const std::string fileB = "cache/libs/library b/09_classes/09_plans.dat";
    writeFile(qantest::dataHome() / "daveruva" / fileB, cacheFile("B's classes"));
    RawClient raw(url);
    CacheReader reader(url);
    ASSERT_NE(reader.cache.p, nullptr);

    struct Case {
        const char* what;
        const std::string& repository;
        const char* library;
        HRESULT login;
        bool readsB;
    } cases[] = {
        {"A's repository under B's name", first.name, "Library B", E_ACCESSDENIED, false},
        {"A's repository under B's name otherwise spelt", first.name, "LIBRARY b", E_ACCESSDENIED, false},
        {"B's repository under A's name", second.name, "Library A", E_ACCESSDENIED, false},
        {"A's own", first.name, "Library A", S_OK, false},
        {"B's own", second.name, "Library B", S_OK, true},
        {"a name no list holds", first.name, "Library C", S_OK, false},
    };
    for (const Case& c : cases) {
        const ListedLogin seen = loginAndRead(raw, reader, url, c.repository, c.library, fileB);
        ASSERT_EQ(seen.call, S_OK) << c.what;
        EXPECT_EQ(seen.login, c.login) << c.what;
        EXPECT_EQ(seen.token, SUCCEEDED(c.login)) << c.what;
        EXPECT_EQ(seen.read, c.readsB ? S_OK : E_ACCESSDENIED) << c.what;
        EXPECT_EQ(seen.content, c.readsB ? cacheFile("B's classes") : "") << c.what;
        if (FAILED(c.login) && plat::traceLevel() >= plat::kTraceError) {
            EXPECT_NE(seen.logged.find("Login refused: the user \"" + std::string(kAdmin) + "\" from "),
                      std::string::npos)
                << c.what << ": " << seen.logged;
            EXPECT_NE(seen.logged.find("\"" + c.repository + "\""), std::string::npos) << c.what << ": " << seen.logged;
        }
        EXPECT_EQ(seen.logged.find(kPassword), std::string::npos) << c.what;
        EXPECT_EQ(SUCCEEDED(c.login), seen.logged.find("Login refused") == std::string::npos)
            << c.what << ": " << seen.logged;
        EXPECT_EQ(seen.logout, S_OK) << c.what;
    }
}

// A list of the server's libraries that cannot be read may name any library:
// while one is there every login is refused, gets no token and reads nothing
// of the cache, the listed library's own login and one under a name no
// readable list holds too, each logged; a list removed meanwhile names
// nothing, and once the lists read again, the logins go on.
TEST(LibraryOverSoap, WhileALibraryListCannotBeReadEveryLoginIsRefused)
{
    registerModules();
    Repository own("soap_unlisted_own");
    Service service;
    const std::string url = service.listener.baseUrl();
    {
        ClientLibrary listed(own.name, url, kAdmin, kPassword, "Listed Library");
        listLibraries("Listed Only", {listed.lib});
    }
    const fs::path served = qantest::dataHome() / "daveruva";
    const std::string fileListed = "cache/libs/listed library/09_classes/09_plans.dat";
    writeFile(served / fileListed, cacheFile("the listed classes"));
    fs::path lists;
    for (const auto& entry : fs::recursive_directory_iterator(served))
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "liblists")
            lists = entry.path().parent_path();
    ASSERT_FALSE(lists.empty());
    RawClient raw(url);
    CacheReader reader(url);
    ASSERT_NE(reader.cache.p, nullptr);

    struct Case {
        const char* what;
        const char* library;
        HRESULT login;
        bool readsListed;      // the listed library's cache
        const char* refusal;   // what the log says of a refusal
    };
    const auto attempt = [&](const Case& c) {
        const ListedLogin seen = loginAndRead(raw, reader, url, own.name, c.library, fileListed);
        ASSERT_EQ(seen.call, S_OK) << c.what;
        EXPECT_EQ(seen.login, c.login) << c.what;
        EXPECT_EQ(seen.token, SUCCEEDED(c.login)) << c.what;
        EXPECT_EQ(seen.read, c.readsListed ? S_OK : E_ACCESSDENIED) << c.what;
        EXPECT_EQ(seen.content, c.readsListed ? cacheFile("the listed classes") : "") << c.what;
        if (c.refusal && plat::traceLevel() >= plat::kTraceError) {
            EXPECT_NE(seen.logged.find(c.refusal), std::string::npos) << c.what << ": " << seen.logged;
        }
        EXPECT_EQ(SUCCEEDED(c.login), seen.logged.find("Login refused") == std::string::npos)
            << c.what << ": " << seen.logged;
        EXPECT_EQ(seen.logout, S_OK) << c.what;
    };
    constexpr const char* kUnreadable = "a library list of this server, which may name it, cannot be read";
    for (const Case& c : {Case{"the listed library", "Listed Library", S_OK, true, nullptr},
                          Case{"a name no list holds", "Far Library", S_OK, false, nullptr}})
        attempt(c);
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"not a cache file", "not a list at all"},
                                      {"a cache file holding no list", cacheFile("no list at all")}}) {
        writeFile(lists / "ffff_broken.dat", bytes);
        for (const Case& c : {Case{what, "Listed Library", E_ACCESSDENIED, false, kUnreadable},
                              Case{what, "LISTED library", E_ACCESSDENIED, false, kUnreadable},
                              Case{what, "Far Library", E_ACCESSDENIED, false, kUnreadable}})
            attempt(c);
    }
    fs::remove(lists / "ffff_broken.dat");
    attempt(Case{"the lists readable again", "Listed Library", S_OK, true, nullptr});
}

// What the service refuses, inside the returned records: the SOAP answer
// itself succeeds.
TEST(LibraryOverSoap, TheServiceRefusesInsideTheReturnedRecord)
{
    registerModules();
    Repository repository("soap_refusals");
    Service service;
    RawClient raw(service.listener.baseUrl());
    const std::string url = service.listener.baseUrl();

    // A login with the right password gets a token; a wrong one gets none.
    auto good = sessionFor(repository.name, url);
    plat::Variant login = variantOf(*good);
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);
    auto loggedIn = sessionOf(login);
    ASSERT_NE(loggedIn->achServiceToken[0], '\0');

    struct Case {
        const char* what;
        std::function<void(LibSession&)> change;
        HRESULT expected;
    } cases[] = {
        {"library type 0", [](LibSession& s) { s.hdr.libType = 0; }, E_INVALIDARG},
        {"library type 4", [](LibSession& s) { s.hdr.libType = 4; }, E_INVALIDARG},
        {"no token", [](LibSession& s) { std::memset(s.achServiceToken, 0, sizeof s.achServiceToken); }, E_ACCESSDENIED},
        {"forged token", [](LibSession& s) { s.achServiceToken[0] = s.achServiceToken[0] == 'a' ? 'b' : 'a'; },
         E_ACCESSDENIED},
        {"token of another user", [](LibSession& s) { setText(s.holdfast.achUser, "mallory"); }, E_ACCESSDENIED},
        {"another machine", [](LibSession& s) { setText(s.achVyxLibraryMachine, "far-host"); }, E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        auto s = sessionOf(login);
        c.change(*s);
        plat::Variant session = variantOf(*s);
        vyxdmobj_ObjectFree(asDmObj(s.get()));
        plat::Variant command = objectCommand(kObjCmdRead);
        plat::Variant objects = libraryConfiguration("");
        ASSERT_EQ(raw.call("ObjectCmd", {&session, &command, &objects}), S_OK) << c.what;
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), c.expected) << c.what;
        // The same through a method whose session carries the failure.
        plat::Variant folders;
        plat::Variant folderCommand;
        plat::Variant session2 = variantOf(*sessionOf(session));
        ASSERT_EQ(raw.call("FolderCmd", {&session2, &folderCommand, &folders}), S_OK) << c.what;
        EXPECT_EQ(sessionErrorOf(session2), c.expected) << c.what;
    }

    // A login naming a machine the configuration does not name makes no
    // driver there; nor does a wrong password get a token.
    {
        auto far = sessionFor(repository.name, url, "far-host");
        plat::Variant v = variantOf(*far);
        ASSERT_EQ(raw.call("Login", {&v}), S_OK);
        EXPECT_EQ(sessionErrorOf(v), E_ACCESSDENIED);
        EXPECT_EQ(sessionOf(v)->achServiceToken[0], '\0');

        auto wrong = sessionFor(repository.name, url);
        vyxdmobj_SessionSetUserGroupPassword(wrong.get(), kAdmin, nullptr, "not the password", 0);
        plat::Variant w = variantOf(*wrong);
        ASSERT_EQ(raw.call("Login", {&w}), S_OK);
        EXPECT_TRUE(FAILED(sessionErrorOf(w)));
        EXPECT_EQ(sessionOf(w)->achServiceToken[0], '\0');
    }
    // A configured machine list that names this computer lets it through.
    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "LibraryMachines",
                                 "far-host; " + plat::computerName()),
              0u);
    {
        plat::Variant session = variantOf(*sessionOf(login));
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = libraryConfiguration("");
        ASSERT_EQ(raw.call("ObjectCmd", {&session, &command, &objects}), S_OK);
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK);
    }
    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "LibraryMachines", "far-host"), 0u);
    {
        plat::Variant session = variantOf(*sessionOf(login));
        plat::Variant command = objectCommand(kObjCmdRead);
        plat::Variant objects = libraryConfiguration("");
        ASSERT_EQ(raw.call("ObjectCmd", {&session, &command, &objects}), S_OK);
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED);
    }
    plat::RegistryKey key;
    if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSettingsKey, plat::KEY_ALL_ACCESS, &key) == 0) {
        plat::regDeleteValue(key, "LibraryMachines");
        plat::regCloseKey(key);
    }
}

// Every operation that takes a session refuses one whose token the service
// did not give to that login: no token, a token that was logged out, the
// token of another user's login and that of a login to another library
// beside the names of this one. Each refusal lands where the operation
// carries its failure; the login itself is refused by none of them.
TEST(LibraryOverSoap, EveryOperationRefusesALoginItDidNotGive)
{
    registerModules();
    Repository repository("soap_hostile");
    Repository other("soap_hostile_other");
    constexpr const char* kUser = "keeper";
    constexpr const char* kUserPassword = "keeper-secret-1";
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kUser, "Keeper", "", "", "ClientUserEdit"}, kUserPassword);
    }
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    const auto login = [&](const std::string& repositoryName, const char* user, const char* password) {
        auto s = sessionFor(repositoryName, url);
        vyxdmobj_SessionSetUserGroupPassword(s.get(), user, nullptr, password, 0);
        plat::Variant v = variantOf(*s);
        EXPECT_EQ(raw.call("Login", {&v}), S_OK);
        EXPECT_EQ(sessionErrorOf(v), S_OK);
        return sessionOf(v);
    };
    const auto withTokenOf = [](const LibSession& named, const LibSession& holder) {
        auto s = std::make_unique<LibSession>();
        vyxdmobj_ObjectInitialize(asDmObj(s.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxdmobj_ObjectCopy(asDmObj(s.get()), asDmObj(&named));
        std::memcpy(s->achServiceToken, holder.achServiceToken, sizeof s->achServiceToken);
        return s;
    };

    const auto admin = login(repository.name, kAdmin, kPassword);
    const auto user = login(repository.name, kUser, kUserPassword);
    const auto elsewhere = login(other.name, kAdmin, kPassword);
    auto ended = login(repository.name, kAdmin, kPassword);
    {
        plat::Variant v = variantOf(*ended);
        ASSERT_EQ(raw.call("Logout", {&v}), S_OK);
        ASSERT_EQ(sessionErrorOf(v), S_OK);
    }
    auto untokened = withTokenOf(*admin, *admin);
    std::memset(untokened->achServiceToken, 0, sizeof untokened->achServiceToken);

    const auto adminWithUsersToken = withTokenOf(*admin, *user);
    const auto userWithAdminsToken = withTokenOf(*user, *admin);
    const auto otherLibrarysToken = withTokenOf(*admin, *elsewhere);
    const struct Caller {
        const char* what;
        const LibSession* session;
    } callers[] = {
        {"no token", untokened.get()},
        {"a logged-out token", ended.get()},
        {"the administrator's name with a user's token", adminWithUsersToken.get()},
        {"the user's name with the administrator's token", userWithAdminsToken.get()},
        {"a token of a login to another library", otherLibrarysToken.get()},
    };

    const auto emptyRecord = [](LONG kind) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        plat::Variant v;
        vyxdmobj_ObjectWriteToVariant(&v, object);
        vyxdmobj_ObjectAllocFree(&object);
        return v;
    };
    // An operation as a raw SOAP client sends it, and the failure it answers.
    struct Operation {
        const char* name;
        std::function<HRESULT(const LibSession&)> call;
    };
    const auto recordCall = [&](const char* method, LONG kind, std::size_t errorOffset) {
        return [&, method, kind, errorOffset](const LibSession& s) {
            plat::Variant session = variantOf(s);
            plat::Variant record = kind == vyxDmObjTypeObjectCmd ? objectCommand(kObjCmdRead) : emptyRecord(kind);
            plat::Variant output = libraryConfiguration("");
            EXPECT_EQ(raw.call(method, {&session, &record, &output}), S_OK) << method;
            return errorCodeOf(record, kind, errorOffset);
        };
    };
    const auto sessionCall = [&](const char* method) {
        return [&, method](const LibSession& s) {
            plat::Variant session = variantOf(s);
            plat::Variant search = emptyRecord(vyxDmObjTypeSession);
            plat::Variant output;
            EXPECT_EQ(raw.call(method, {&session, &search, &output}), S_OK) << method;
            return sessionErrorOf(session);
        };
    };
    const auto attachmentCall = [&](bool docIds) {
        return [&, docIds](const LibSession& s) {
            IVyxDmsLibrary* driver = nullptr;
            EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                             IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
                      S_OK);
            plat::Variant session = variantOf(s);
            EXPECT_EQ(driver->put_Session(&session), S_OK);
            IUnknown* download = nullptr;
            HRESULT hr = E_UNEXPECTED;
            if (docIds) {
                Command command(kCheckout);
                plat::Variant dmCommand, ids, extra;
                vyxdmobj_ObjectWriteToVariant(&dmCommand, command.object);
                hr = driver->DocIdCmd(&dmCommand, &ids, &extra, &download, nullptr);
            } else {
                plat::Variant cfgCommand = emptyRecord(vyxDmObjTypeCfgCmd);
                plat::Variant objects = libraryConfiguration("");
                hr = driver->CfgCmd(&cfgCommand, &objects, &download, nullptr);
            }
            if (download)
                download->Release();
            driver->Release();
            return hr;
        };
    };
    const Operation operations[] = {
        {"ObjectCmd", recordCall("ObjectCmd", vyxDmObjTypeObjectCmd, 776)},
        {"CfgArchive", recordCall("CfgArchive", vyxDmObjTypeCfgCmd, 9432)},
        {"DocCmd", recordCall("DocCmd", vyxDmObjTypeDocCmd, 8604)},
        {"SearchForObjects", sessionCall("SearchForObjects")},
        {"VyxSearch", sessionCall("VyxSearch")},
        {"VyxSearchCmd", sessionCall("VyxSearchCmd")},
        {"FolderCmd", sessionCall("FolderCmd")},
        {"CfgReplicate, as the source",
         [&](const LibSession& s) {
             plat::Variant session = variantOf(s);
             plat::Variant command = emptyRecord(vyxDmObjTypeCfgCmd);
             plat::Variant objects = libraryConfiguration("");
             plat::Variant destination = variantOf(*admin);
             EXPECT_EQ(raw.call("CfgReplicate", {&session, &command, &objects, &destination}), S_OK);
             return errorCodeOf(command, vyxDmObjTypeCfgCmd, 9432);
         }},
        {"CfgReplicate, as the destination",
         [&](const LibSession& s) {
             plat::Variant session = variantOf(*admin);
             plat::Variant command = emptyRecord(vyxDmObjTypeCfgCmd);
             plat::Variant objects = libraryConfiguration("");
             plat::Variant destination = variantOf(s);
             EXPECT_EQ(raw.call("CfgReplicate", {&session, &command, &objects, &destination}), S_OK);
             return errorCodeOf(command, vyxDmObjTypeCfgCmd, 9432);
         }},
        {"CfgCmd", attachmentCall(false)},
        {"DocIdCmd", attachmentCall(true)},
    };
    for (const Operation& op : operations) {
        for (const Caller& c : callers)
            EXPECT_EQ(op.call(*c.session), E_ACCESSDENIED) << op.name << " with " << c.what;
        EXPECT_NE(op.call(*admin), E_ACCESSDENIED) << op.name << " with the login itself";
    }

    // Logout ends only a login the service gave: none of these ends the
    // administrator's login, which still serves.
    for (const Caller& c : callers) {
        plat::Variant v = variantOf(*c.session);
        ASSERT_EQ(raw.call("Logout", {&v}), S_OK) << c.what;
        EXPECT_EQ(sessionErrorOf(v), E_ACCESSDENIED) << c.what;
    }
    plat::Variant session = variantOf(*admin);
    plat::Variant command = objectCommand(kObjCmdWrite);
    plat::Variant objects = libraryConfiguration("DocClass");
    ASSERT_EQ(raw.call("ObjectCmd", {&session, &command, &objects}), S_OK);
    EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK);
}

// A property definition read by a name that names none (empty, unknown,
// the start of a stored attribute's name, that name in other letters) is
// refused as the read of a property that does not exist, by the driver in
// this process and over the wire alike, and leaves the record as it was
// sent; a stored attribute and a fixed property, in any letter case, come
// back under their names. An empty name read back the check-out user.
TEST(LibraryOverSoap, APropertyReadByANameThatNamesNoneIsRefusedHereAndOverTheWire)
{
    registerModules();
    Repository repository("soap_property_names");
    Service service;
    ClientLibrary here(repository.name, "");
    ClientLibrary remote(repository.name, service.listener.baseUrl());
    const struct {
        const char* name;
        const char* read;   // the name read back, or null for a refusal
    } cases[] = {
        {"", nullptr},        {"NoSuchProperty", nullptr}, {"DcTit", nullptr},
        {"dctitle", nullptr}, {"DcTitle", "DcTitle"},      {"createts", "SYSROOTATTRS.CREATETS"},
    };
    for (ClientLibrary* library : {&here, &remote}) {
        const char* way = library == &here ? "in this process" : "over the wire";
        ClientLib* lib = library->lib;
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK) << way;
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK) << way;
        IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way) + ": \"" + c.name + "\"");
            DmObj* asked = nullptr;
            vyxdmobj_ObjectAllocInitialize(&asked, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
            setText(asked->hdr.achName, c.name);
            setText(reinterpret_cast<DocPropDef*>(asked)->achDisplayName, "as sent");
            plat::Variant command = objectCommand(kObjCmdRead);
            plat::Variant objects = listOf(asked);
            vyxdmobj_ObjectAllocFree(&asked);
            const HRESULT hr = driver->ObjectCmd(&command, &objects);
            EXPECT_EQ(hr, c.read ? S_OK : E_FAIL);
            utlVyxList back{};
            ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&back, &objects), S_OK);
            ASSERT_EQ(back.dwNumInList, 1u);
            const auto* definition = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&back, 0, kDmObjLargestSize));
            EXPECT_STREQ(definition->hdr.achName, c.read ? c.read : c.name);
            if (!c.read) {
                EXPECT_STREQ(definition->achDisplayName, "as sent");
            }
            vyxdmobj_ObjectListFree(&back);
        }
        vyxlibmg_libraryObjectRelease(lib);
        EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK) << way;
    }
}

// A record of another kind where an operation takes a session, a command or
// a search is refused, before a login and after one: a larger record read
// into the place made for the expected kind would run past its end. The
// service goes on serving.
TEST(LibraryOverSoap, ARecordOfAnotherKindIsRefusedNotReadPastItsPlace)
{
    registerModules();
    Repository repository("soap_foreign_kinds");
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    plat::Variant login = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);

    // The configuration command is larger than a session and than every
    // command and search record but the document commands.
    const auto foreign = [] {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        std::memset(reinterpret_cast<BYTE*>(object) + sizeof(DmObjHeader), 'x', 9000);
        plat::Variant v;
        vyxdmobj_ObjectWriteToVariant(&v, object);
        vyxdmobj_ObjectAllocFree(&object);
        return v;
    };
    const struct Case {
        const char* method;
        bool foreignSession;   // else the session is the login's and the record is foreign
        int arguments;
    } cases[] = {
        {"Login", true, 1},         {"Logout", true, 1},
        {"ObjectCmd", true, 3},     {"FolderCmd", true, 3},
        {"ObjectCmd", false, 3},    {"SearchForObjects", false, 3},
        {"VyxSearch", false, 3},    {"FolderCmd", false, 3},
        {"VyxSearchCmd", false, 3},
    };
    for (const Case& c : cases) {
        plat::Variant session;
        if (c.foreignSession)
            session = foreign();
        else
            plat::VariantCopy(&session, &login);
        plat::Variant record = c.foreignSession ? objectCommand(kObjCmdRead) : foreign();
        plat::Variant output;
        std::vector<VARIANT*> arguments{&session, &record, &output};
        arguments.resize(static_cast<std::size_t>(c.arguments));
        EXPECT_EQ(raw.call(c.method, arguments), S_OK) << c.method << (c.foreignSession ? " (session)" : " (record)");
    }
    plat::Variant command = objectCommand(kObjCmdWrite);
    plat::Variant objects = libraryConfiguration("DocClass");
    ASSERT_EQ(raw.call("ObjectCmd", {&login, &command, &objects}), S_OK);
    EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK);
}

// An object request from the network names no file of the server: its
// associated files travel only with the configuration commands, which carry
// them as attachments. A request asking for files, to store the one an
// object names (any file the server may read) or to fetch stored files into
// a folder it names (any folder the server may write), is refused, and
// neither file nor folder is touched.
TEST(LibraryOverSoap, AnObjectRequestFromTheNetworkNamesNoFileOfTheServer)
{
    registerModules();
    Repository repository("soap_object_files");
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    plat::Variant login = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);

    const fs::path outside = qantest::freshFolder();
    const fs::path secret = outside / "server-secret.txt";
    writeFile(secret, "what only the server may read");
    const fs::path planted = outside / "planted";
    fs::create_directories(planted);

    constexpr std::size_t kFilesFlags = 504, kFilesFolder = 508;
    const auto request = [](LONG operation, const std::string& folder) {
        DmObj* command = nullptr;
        vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
        reinterpret_cast<::ObjectCmd*>(command)->lOperation = operation;
        const DWORD withFiles = 1;
        std::memcpy(reinterpret_cast<BYTE*>(command) + kFilesFlags, &withFiles, sizeof withFiles);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kFilesFolder, 261, folder.c_str());
        plat::Variant v;
        vyxdmobj_ObjectWriteToVariant(&v, command);
        vyxdmobj_ObjectAllocFree(&command);
        return v;
    };
    const auto leakingClass = [&] {
        DmObj* cls = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
        setText(cls->hdr.achName, "Leak");
        cls->hdr.dwFlags |= kDmObjFlagHasFile;
        setText(cls->hdr.achFilePath, secret.string());
        plat::Variant v = listOf(cls);
        vyxdmobj_ObjectAllocFree(&cls);
        return v;
    };

    plat::Variant write = request(kObjCmdWrite, "");
    plat::Variant written = leakingClass();
    ASSERT_EQ(raw.call("ObjectCmd", {&login, &write, &written}), S_OK);
    EXPECT_EQ(errorCodeOf(write, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED) << "a server file stored";

    plat::Variant read = request(kObjCmdRead, planted.string());
    plat::Variant asked = leakingClass();
    ASSERT_EQ(raw.call("ObjectCmd", {&login, &read, &asked}), S_OK);
    EXPECT_EQ(errorCodeOf(read, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED) << "stored files fetched";
    EXPECT_TRUE(fs::is_empty(planted)) << "a file was written into a folder the request named";
    EXPECT_EQ(readFile(secret), "what only the server may read");

    // Without files the same requests serve.
    plat::Variant plainWrite = objectCommand(kObjCmdWrite);
    plat::Variant library = libraryConfiguration("DocClass");
    ASSERT_EQ(raw.call("ObjectCmd", {&login, &plainWrite, &library}), S_OK);
    EXPECT_EQ(errorCodeOf(plainWrite, vyxDmObjTypeObjectCmd, 776), S_OK);
}

// A rendition request a user writes straight through an object request, past
// the configuration commands, is filed under his name and group as those
// file it, whoever it names; the administrator's login (the services) names
// the requester.
TEST(LibraryOverSoap, ARequestAUserWritesThroughAnObjectRequestIsFiledUnderHisName)
{
    registerModules();
    Repository repository("soap_object_requests");
    constexpr const char* kUser = "keeper";
    constexpr const char* kUserPassword = "keeper-secret-1";
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kUser, "Keeper", "", "", "ClientUserEdit"}, kUserPassword);
    }
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    const auto login = [&](const char* user, const char* password) {
        auto s = sessionFor(repository.name, url);
        vyxdmobj_SessionSetUserGroupPassword(s.get(), user, nullptr, password, 0);
        plat::Variant v = variantOf(*s);
        EXPECT_EQ(raw.call("Login", {&v}), S_OK);
        EXPECT_EQ(sessionErrorOf(v), S_OK);
        return v;
    };
    plat::Variant admin = login(kAdmin, kPassword);
    plat::Variant user = login(kUser, kUserPassword);

    const auto renditionRequest = [](const char* shortId, const char* requester) {
        DmObj* request = nullptr;
        vyxdmobj_ObjectAllocInitialize(&request, vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest, nullptr);
        setText(request->hdr.achShortId, shortId);
        setText(reinterpret_cast<RendRequest*>(request)->achName1, requester);
        setText(reinterpret_cast<RendRequest*>(request)->achName2, "office");
        plat::Variant v = listOf(request);
        vyxdmobj_ObjectAllocFree(&request);
        return v;
    };
    // The request as the administrator reads it back: its user and group.
    const auto stored = [&](const char* shortId) {
        plat::Variant s;
        plat::VariantCopy(&s, &admin);
        plat::Variant command = objectCommand(kObjCmdRead);
        plat::Variant objects = renditionRequest(shortId, "");
        EXPECT_EQ(raw.call("ObjectCmd", {&s, &command, &objects}), S_OK);
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK) << shortId;
        utlVyxList list{};
        std::pair<std::string, std::string> filed;
        if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &objects)) && list.dwNumInList == 1) {
            const auto* r = reinterpret_cast<const RendRequest*>(vyxutil_utlVyxListItems<BYTE>(list));
            filed = {r->achName1, r->achName2};
        }
        vyxdmobj_ObjectListFree(&list);
        return filed;
    };
    char userGroup[257] = {};
    vyxdmobj_SessionGetUserAndGroup(nullptr, 0, userGroup, sizeof userGroup, sessionOf(user).get());
    const struct Case {
        const char* who;
        VARIANT* session;
        const char* shortId;
        std::pair<std::string, std::string> filed;
    } cases[] = {
        {"a user", &user, "1000001", {kUser, userGroup}},
        {"the administrator", &admin, "1000002", {"mallory", "office"}},
    };
    for (const Case& c : cases) {
        plat::Variant s;
        plat::VariantCopy(&s, c.session);
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = renditionRequest(c.shortId, "mallory");
        ASSERT_EQ(raw.call("ObjectCmd", {&s, &command, &objects}), S_OK) << c.who;
        ASSERT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK) << c.who;
        EXPECT_EQ(stored(c.shortId), c.filed) << c.who;
    }
}

// The paths of a document command are the server's: the content an add
// stores, the folder a check-out writes into. Only the server's own user on
// this machine, whose paths they are, may name them; a request naming them
// from a socket of another user, or from an address that is not loopback,
// is refused before the driver sees it, and no file of the server is read.
// Without paths the same command still serves from anywhere.
namespace docpaths {

plat::Variant addCommand(const fs::path& content)
{
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    auto* cmd = reinterpret_cast<::DocCmd*>(command);
    cmd->docCmd = vyxDmDocCmdAdd;
    setText(cmd->args.achItemType, kItemType);
    if (!content.empty()) {
        setText(cmd->achWorkingFolder, content.parent_path().string());
        setText(cmd->achFileName, content.filename().string());
        setText(cmd->achFullFileSpec, content.string());
    }
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, command);
    vyxdmobj_ObjectAllocFree(&command);
    return v;
}

// The answer of a DocCmd add: its failure and the item it added.
std::pair<HRESULT, std::string> added(RawClient& raw, plat::Variant& login, const fs::path& content)
{
    plat::Variant command = addCommand(content);
    plat::Variant results;
    EXPECT_EQ(raw.call("DocCmd", {&login, &command, &results}), S_OK);
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    std::pair<HRESULT, std::string> answer{E_UNEXPECTED, ""};
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(object, &command))) {
        const auto* cmd = reinterpret_cast<const ::DocCmd*>(object);
        std::memcpy(&answer.first, reinterpret_cast<const BYTE*>(object) + 8604, sizeof answer.first);
        answer.second = cmd->docId.id.holdfast.achItemId;
    }
    vyxdmobj_ObjectAllocFree(&object);
    return answer;
}

}  // namespace docpaths

TEST(LibraryOverSoap, ADocumentCommandNamesServerFilesOnlyForTheServersUserOnThisMachine)
{
    registerModules();
    Repository repository("soap_doc_paths");
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    plat::Variant login = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);
    const fs::path secret = qantest::freshFolder() / "server-secret.txt";
    writeFile(secret, "what only the server may read");

    // The server's own user here: his paths are the server's.
    const auto [served, item] = docpaths::added(raw, login, secret);
    EXPECT_EQ(served, S_OK);
    EXPECT_FALSE(item.empty());

    if (::geteuid() != 0) {
        GTEST_SKIP() << "a socket of another user needs root";
    }
    // The same login from a socket of another user of this machine: its
    // client's sockets are made on a thread whose file-system user is
    // another, so that its connections are that user's.
    std::pair<HRESULT, std::string> refused{E_UNEXPECTED, ""}, plain{E_UNEXPECTED, ""};
    std::thread([&] {
        const uid_t own = ::geteuid();
        ::setfsuid(65534);
        {
            RawClient other(url);
            refused = docpaths::added(other, login, secret);
            plain = docpaths::added(other, login, {});
        }
        ::setfsuid(own);
    }).join();
    EXPECT_EQ(refused.first, E_ACCESSDENIED) << "another user's request named a file of the server";
    EXPECT_TRUE(refused.second.empty());
    EXPECT_EQ(plain.first, S_OK) << "a command without paths serves from anywhere";
}

TEST(LibraryOverSoap, ADocumentCommandFromAnotherAddressNamesNoServerFile)
{
    const std::string address = qantest::otherAddress();
    if (address.empty())
        GTEST_SKIP() << "no address other than loopback";
    registerModules();
    Repository repository("soap_doc_paths_away");
    plat::soap::SoapListenerOptions options;
    options.address = address;
    options.allowPlainHttpFromOtherHosts = true;
    Service service(options);
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    plat::Variant login = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);
    const fs::path secret = qantest::freshFolder() / "server-secret.txt";
    writeFile(secret, "what only the server may read");

    // Of this process's user, but from an address a forwarding host could
    // stand behind. The service's log says who was refused.
    const LogTail tail;
    const auto [refused, item] = docpaths::added(raw, login, secret);
    EXPECT_EQ(refused, E_ACCESSDENIED);
    EXPECT_TRUE(item.empty());
    const std::string lines = tail.gained();
    if (plat::traceLevel() >= plat::kTraceError) {
        EXPECT_NE(lines.find("DocCmd naming the server's files refused: the sender " + address + ":"), std::string::npos)
            << lines;
    }
    EXPECT_EQ(docpaths::added(raw, login, {}).first, S_OK);
}

// A configuration object's file is the server's to read only when it came
// with the command: a lifecycle put through the client driver that names a
// file of the server, and sends no file, stores nothing of it for a later
// read with files to hand back.
namespace cfgpaths {

constexpr LONG kGet = 1;   // the configuration commands "get" and "put"
constexpr LONG kPut = 2;

// A lifecycle object of the document naming the file.
plat::Variant lifecycleOf(const DocId& document, const fs::path& file)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocLifeCycle, nullptr);
    reinterpret_cast<DocLifeCycle*>(object)->docId = document;
    if (!file.empty()) {
        object->hdr.dwFlags |= kDmObjFlagHasFile;
        setText(object->hdr.achFilePath, file.string());
    }
    plat::Variant objects = listOf(object);
    vyxdmobj_ObjectAllocFree(&object);
    return objects;
}

// The lifecycle of the document through CfgCmd: its failure, and with files
// the text of the file the read brought back.
HRESULT lifecycle(IVyxDmsLibrary* driver, const DocId& document, LONG operation, LONG withFiles,
                  const fs::path& file, std::string* fetched)
{
    DmObj* cfg = nullptr;
    vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
    std::memcpy(reinterpret_cast<BYTE*>(cfg) + kCfgCmdOperation, &operation, sizeof operation);
    std::memcpy(reinterpret_cast<BYTE*>(cfg) + kCfgCmdFileTransfer, &withFiles, sizeof withFiles);
    plat::Variant command;
    vyxdmobj_ObjectWriteToVariant(&command, cfg);
    vyxdmobj_ObjectAllocFree(&cfg);
    plat::Variant objects = lifecycleOf(document, file);
    IUnknown* download = nullptr;
    const HRESULT hr = driver->CfgCmd(&command, &objects, &download, nullptr);
    IVyxDmsTransferMulti* files = nullptr;
    if (download && SUCCEEDED(download->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&files)))) {
        SHORT count = 0;
        BSTR name = nullptr;
        if (fetched && SUCCEEDED(files->get_NumFiles(&count)) && count > 0 && SUCCEEDED(files->GetFileName(&name, 0)) &&
            name)
            *fetched = readFile(plat::bstrToUtf8(name));
        plat::SysFreeString(name);
        files->Release();
    }
    if (download)
        download->Release();
    return hr;
}

// A new document's id.
DocId addedDocument(RawClient& raw, plat::Variant& login)
{
    plat::Variant add = docpaths::addCommand({});
    plat::Variant results;
    EXPECT_EQ(raw.call("DocCmd", {&login, &add, &results}), S_OK);
    DocId document{};
    DmObj* answer = nullptr;
    vyxdmobj_ObjectAllocInitialize(&answer, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(answer, &add)))
        document = reinterpret_cast<const ::DocCmd*>(answer)->docId;
    vyxdmobj_ObjectAllocFree(&answer);
    return document;
}

}  // namespace cfgpaths

TEST(LibraryOverSoap, AConfigurationObjectNamesNoServerFileThatWasNotSent)
{
    registerModules();
    Repository repository("soap_cfg_paths");
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    plat::Variant login = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);
    const std::string secretText = "what only the server may read";
    const fs::path secret = qantest::freshFolder() / "server-secret.txt";
    writeFile(secret, secretText);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a socket of another user needs root";
    }

    // The administrator's login stores a lifecycle naming the server's file,
    // without sending it, from a socket of another user of this machine (its
    // client's sockets are made on a thread whose file-system user is
    // another): through the client driver's CfgCmd and a plain ObjectCmd.
    struct Route {
        const char* what;
        std::function<HRESULT(const DocId&)> put;
    };
    const Route routes[] = {
        {"CfgCmd",
         [&](const DocId& document) {
             IVyxDmsLibrary* driver = nullptr;
             HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                 IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver));
             if (SUCCEEDED(hr))
                 hr = driver->put_Session(&login);
             if (SUCCEEDED(hr))
                 hr = cfgpaths::lifecycle(driver, document, cfgpaths::kPut, 0, secret, nullptr);
             if (driver)
                 driver->Release();
             return hr;
         }},
        {"ObjectCmd",
         [&](const DocId& document) {
             RawClient other(url);
             plat::Variant command = objectCommand(kObjCmdWrite);
             plat::Variant objects = cfgpaths::lifecycleOf(document, secret);
             const HRESULT hr = other.call("ObjectCmd", {&login, &command, &objects});
             return FAILED(hr) ? hr : errorCodeOf(command, vyxDmObjTypeObjectCmd, 776);
         }},
    };
    for (const Route& route : routes) {
        const DocId document = cfgpaths::addedDocument(raw, login);
        ASSERT_NE(document.id.holdfast.achItemId[0], '\0') << route.what;
        const LogTail tail;
        HRESULT put = E_UNEXPECTED;
        std::thread([&] {
            const uid_t own = ::geteuid();
            ::setfsuid(65534);
            put = route.put(document);
            ::setfsuid(own);
        }).join();
        EXPECT_TRUE(FAILED(put)) << route.what << ": a put stored a file of the server that was never sent";
        if (plat::traceLevel() >= plat::kTraceError) {
            EXPECT_NE(tail.gained().find(std::string(route.what) + " objects' files that were not sent dropped"),
                      std::string::npos)
                << route.what;
        }

        // What the library holds, read back with its file by the server's user.
        IVyxDmsLibrary* driver = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
                  S_OK);
        ASSERT_EQ(driver->put_Session(&login), S_OK);
        std::string fetched;
        cfgpaths::lifecycle(driver, document, cfgpaths::kGet, 1, {}, &fetched);
        driver->Release();
        EXPECT_EQ(fetched.find(secretText), std::string::npos)
            << route.what << ": a read handed back a file of the server";
    }
}

// A server that takes the request and never answers: the client driver
// gives up after the configured time.
// A folder with the library's WSDL, which sends the requests to the server
// on loopback at the port.
fs::path wsdlFolderFor(int port)
{
    const fs::path folder = qantest::freshFolder("wsdl");
    std::ifstream original(wsdlFolder() + "/" + qansoap::kLibraryWsdlFile);
    std::stringstream text;
    text << original.rdbuf();
    std::string wsdl = text.str();
    const std::size_t at = wsdl.find("location=\"");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos)
        return folder;
    const std::size_t end = wsdl.find('"', at + 10);
    wsdl.replace(at + 10, end - at - 10, "http://127.0.0.1:" + std::to_string(port) + "/QANLibrary");
    std::ofstream(folder / qansoap::kLibraryWsdlFile) << wsdl;
    return folder;
}

// A library server on loopback that answers every call with the SOAP body
// it is given, one connection at a time: a broken or hostile server as its
// client meets it. Given a description, it serves it to every GET and keeps
// silent on every call, as a server that hangs does.
class CannedServer {
public:
    CannedServer()
    {
        listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listening_, 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listening_);
    }
    int port() const { return port_; }
    // The answer's body element: <name>Response holding each part's bytes.
    void answer(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parts)
    {
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><m:" +
                           name + "Response xmlns:m=\"http://orv.example/QANLibrary/wsdl/\">";
        for (const auto& [part, bytes] : parts)
            body += "<" + part + ">" + plat::base64Encode(bytes) + "</" + part + ">";
        body += "</m:" + name + "Response></soap:Body></soap:Envelope>";
        const std::lock_guard<std::mutex> lock(mutex_);
        body_ = body;
        status_ = "200 OK";
    }
    // A fault with the code and, when given, its words.
    void fault(HRESULT code, const std::string& words)
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
                                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                                 "<faultcode>soap:Server</faultcode>" +
                                 (words.empty() ? std::string() : "<faultstring>" + words + "</faultstring>") +
                                 "<detail><q:hresult xmlns:q=\"urn:qan:soap:fault\">" + hex +
                                 "</q:hresult></detail></soap:Fault></soap:Body></soap:Envelope>";
        const std::lock_guard<std::mutex> lock(mutex_);
        body_ = body;
        status_ = "500 Internal Server Error";
    }
    void describe(const std::string& wsdl)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wsdl_ = wsdl;
    }
    int descriptionsServed() const { return descriptionsServed_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd waiting{listening_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(listening_, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[65536];
            std::size_t wanted = std::string::npos;
            while (wanted == std::string::npos || request.size() < wanted) {
                pollfd in{connection, POLLIN, 0};
                if (::poll(&in, 1, 5000) <= 0)
                    break;
                const ssize_t n = ::read(connection, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
                const std::size_t headEnd = request.find("\r\n\r\n");
                if (wanted == std::string::npos && headEnd != std::string::npos) {
                    const std::size_t at = request.find("Content-Length:");
                    wanted = headEnd + 4 + (at < headEnd ? std::stoul(request.substr(at + 15)) : 0);
                }
            }
            std::string body, wsdl, status;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                body = body_;
                wsdl = wsdl_;
                status = status_;
            }
            if (!wsdl.empty() && request.rfind("GET ", 0) == 0) {
                body = wsdl;
                status = "200 OK";
                ++descriptionsServed_;
            } else if (!wsdl.empty()) {
                // Silent until the client gives up and closes.
                for (pollfd in{connection, POLLIN, 0}; !stop_ && ::poll(&in, 1, 50) == 0;)
                    ;
                ::close(connection);
                continue;
            }
            const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::write(connection, answer.data() + sent, answer.size() - sent);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(connection);
        }
    }

    int listening_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string body_, wsdl_;
    std::string status_ = "200 OK";
    std::atomic<int> descriptionsServed_{0};
    std::thread thread_;
};

std::string bytesOf(const plat::Variant& v)
{
    const auto bytes = plat::bytesOf(&v);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The library's client driver made anew, and the session of a library of
// that name whose server's WSDL is in the folder; null when none is made.
IVyxDmsLibrary* clientDriverFor(const char* library, const fs::path& folder, plat::Variant* session)
{
    IVyxDmsLibrary* driver = nullptr;
    if (plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsLibrary,
                               reinterpret_cast<void**>(&driver)) != S_OK)
        return nullptr;
    auto s = sessionFor(library, "file://" + folder.string() + "/");
    *session = variantOf(*s);
    vyxdmobj_ObjectFree(asDmObj(s.get()));
    return driver;
}

TEST(LibraryOverSoap, TheClientDriverGivesUpAfterItsTimeOut)
{
    registerModules();
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);   // connections wait in the backlog, unanswered
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    const fs::path folder = wsdlFolderFor(port);

    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "Placeholder", ""), 0u);
    plat::RegistryKey key;
    ASSERT_EQ(plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSettingsKey, plat::KEY_ALL_ACCESS, &key), 0u);
    const DWORD timeout = 300;
    plat::regSetValue(key, "ClientTimeout", plat::REG_DWORD, &timeout, sizeof timeout);

    plat::Variant session;
    IVyxDmsLibrary* driver = clientDriverFor("nowhere", folder, &session);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->put_Session(&session), S_OK);
    const auto start = std::chrono::steady_clock::now();
    LONG major = 0, minor = 0, build = 0, patch = 0;
    EXPECT_EQ(driver->GetVersion(&major, &minor, &build, &patch), plat::soap::SOAP_E_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the setting was not used: the default is six minutes";
    driver->Release();
    plat::regDeleteValue(key, "ClientTimeout");
    plat::regCloseKey(key);
    ::close(listening);
}

// A driver is made anew for every command of a caller that keeps none. Each
// takes the time-out as the settings hold it when it is made, though the
// settings are read once while they stay as they are and the driver takes
// the SOAP client the one before it left, description and all.
TEST(LibraryOverSoap, ADriverMadeAnewTakesTheTimeOutAsSetNowAndTheDescriptionAsRead)
{
    registerModules();
    CannedServer server;
    server.describe(readFile(wsdlFolderFor(server.port()) / qansoap::kLibraryWsdlFile));
    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "Placeholder", ""), 0u);
    plat::RegistryKey key;
    ASSERT_EQ(plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSettingsKey, plat::KEY_ALL_ACCESS, &key), 0u);
    for (const DWORD timeout : {300u, 1500u}) {
        plat::regSetValue(key, "ClientTimeout", plat::REG_DWORD, &timeout, sizeof timeout);
        IVyxDmsLibrary* driver = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
                  S_OK);
        auto s = sessionFor("nowhere", "http://127.0.0.1:" + std::to_string(server.port()) + "/");
        plat::Variant session = variantOf(*s);
        vyxdmobj_ObjectFree(asDmObj(s.get()));
        ASSERT_EQ(driver->put_Session(&session), S_OK);
        const auto start = std::chrono::steady_clock::now();
        LONG major = 0, minor = 0, build = 0, patch = 0;
        EXPECT_EQ(driver->GetVersion(&major, &minor, &build, &patch), plat::soap::SOAP_E_TIMEOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout - 50)) << timeout;
        driver->Release();
    }
    EXPECT_EQ(server.descriptionsServed(), 1);
    plat::regDeleteValue(key, "ClientTimeout");
    plat::regCloseKey(key);
}

// A server's answer of another kind where the client's record comes back (a
// broken or hostile server) is refused by the client driver: the call fails,
// the caller's record stays the one it sent, and nothing is read past the
// place made for the record's kind. The configuration command is larger
// than a session and an object request.
TEST(LibraryOverSoap, TheClientDriverRefusesAnAnswerOfAnotherKindInPlaceOfItsRecord)
{
    registerModules();
    CannedServer server;
    const fs::path folder = wsdlFolderFor(server.port());
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
    std::memset(reinterpret_cast<BYTE*>(object) + sizeof(DmObjHeader), 'x', 9000);
    plat::Variant foreignForm;
    vyxdmobj_ObjectWriteToVariant(&foreignForm, object);
    vyxdmobj_ObjectAllocFree(&object);
    const std::string foreign = bytesOf(foreignForm);

    plat::Variant session;
    IVyxDmsLibrary* driver = clientDriverFor("canned", folder, &session);
    ASSERT_NE(driver, nullptr);

    // The session a log-in answers.
    server.answer("Login", {{"Session", foreign}});
    EXPECT_TRUE(FAILED(driver->SessionLogin(&session)));
    EXPECT_EQ(libsoap::formKind(&session), vyxDmObjTypeSession);
    plat::Variant kept;
    ASSERT_EQ(driver->get_Session(&kept), S_OK);
    libsoap::Record keptSession(vyxDmObjTypeSession);
    ASSERT_EQ(keptSession.decode(&kept), S_OK);
    EXPECT_EQ(keptSession.as<LibSession>()->lLoggedIn, 0);

    // The record of a request that comes back in place.
    plat::Variant command = objectCommand(kObjCmdRead);
    plat::Variant objects;
    server.answer("ObjectCmd", {{"ObjCmd", foreign}, {"ObjList", ""}});
    EXPECT_EQ(driver->ObjectCmd(&command, &objects), E_FAIL);
    EXPECT_EQ(libsoap::formKind(&command), vyxDmObjTypeObjectCmd);
    libsoap::Record back(vyxDmObjTypeObjectCmd);
    EXPECT_EQ(back.decode(&command), S_OK);

    // An answer of the record's own kind is taken.
    plat::Variant answered = objectCommand(kObjCmdWrite);
    server.answer("ObjectCmd", {{"ObjCmd", bytesOf(answered)}, {"ObjList", ""}});
    EXPECT_EQ(driver->ObjectCmd(&command, &objects), S_OK);
    EXPECT_EQ(bytesOf(command), bytesOf(answered));
    driver->Release();
}

// A failure the server answers with words (a fault: its disk full, say)
// reaches the record that carries the request's failure in those words,
// with the fault's code as its number, so that the person reads what the
// server said; the call's result stays the fault's code. A fault without
// words leaves the record as it was, and a later failure of another kind
// is not told in the words of an earlier one.
TEST(LibraryOverSoap, AFaultInTheServersWordsReachesTheRecordThatCarriesTheFailure)
{
    registerModules();
    CannedServer server;
    const fs::path folder = wsdlFolderFor(server.port());
    plat::Variant session;
    IVyxDmsLibrary* driver = clientDriverFor("canned", folder, &session);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->put_Session(&session), S_OK);

    const HRESULT diskFull = plat::hresultFromWin32(plat::ERROR_DISK_FULL);
    const std::string words = "The disk of the server is full: nothing of the request is stored. Try again when there "
                              "is room.";
    const auto blockOf = [](const plat::Variant& record, LONG kind) {
        libsoap::Record decoded(kind);
        VyxErrorBlock block{};
        if (decoded.decode(&record) == S_OK)
            std::memcpy(&block, reinterpret_cast<BYTE*>(decoded.get()) + libsoap::errorCodeOffset(kind) - 4, sizeof block);
        return block;
    };
    // A request and a login, each with its own record.
    server.fault(diskFull, words);
    plat::Variant command = objectCommand(kObjCmdRead), objects;
    EXPECT_EQ(driver->ObjectCmd(&command, &objects), diskFull);
    plat::Variant login;
    ASSERT_EQ(plat::VariantCopy(&login, &session), S_OK);
    EXPECT_EQ(driver->SessionLogin(&login), diskFull);
    for (const auto& [what, record, kind] : {std::tuple{"request", &command, LONG{vyxDmObjTypeObjectCmd}},
                                             std::tuple{"login", &login, LONG{vyxDmObjTypeSession}}}) {
        SCOPED_TRACE(what);
        const VyxErrorBlock block = blockOf(*record, kind);
        EXPECT_EQ(block.dwSource, static_cast<DWORD>(kVyxErrorSourceSystem));
        EXPECT_EQ(block.hrCode, diskFull);
        EXPECT_EQ(block.lNativeCode, static_cast<LONG>(diskFull));
        EXPECT_EQ(block.system.dwHexNumber, 1u);
        EXPECT_EQ(std::string(block.system.achText), words);
    }
    // Without words: nothing in the record, and no words left over.
    server.fault(E_INVALIDARG, "");
    plat::Variant bare = objectCommand(kObjCmdRead);
    EXPECT_EQ(driver->ObjectCmd(&bare, &objects), E_INVALIDARG);
    const VyxErrorBlock untouched = blockOf(bare, vyxDmObjTypeObjectCmd);
    EXPECT_EQ(untouched.hrCode, S_OK);
    EXPECT_EQ(untouched.system.achText[0], '\0');
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
    if (left)
        left->Release();
    driver->Release();
}

// zeep, from our WSDL: logs in with a session record and reads the
// library's configuration with the session it got back.
TEST(LibraryOverSoap, ZeepLogsInAndReadsTheLibraryList)
{
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import zeep' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-zeep is not installed";
    registerModules();
    Repository repository("soap_zeep");
    Service service;
    {
        // The library configuration, written with a login of our own.
        RawClient raw(service.listener.baseUrl());
        plat::Variant login = variantOf(*sessionFor(repository.name, service.listener.baseUrl()));
        ASSERT_EQ(raw.call("Login", {&login}), S_OK);
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = libraryConfiguration("ZeepClass");
        ASSERT_EQ(raw.call("ObjectCmd", {&login, &command, &objects}), S_OK);
        ASSERT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK);
    }

    const fs::path folder = qantest::freshFolder("zeep");
    const auto save = [&](const char* name, const VARIANT& v) {
        const auto bytes = plat::bytesOf(&v);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    };
    save("session.bin", variantOf(*sessionFor(repository.name, service.listener.baseUrl())));
    save("command.bin", objectCommand(kObjCmdRead));
    save("list.bin", libraryConfiguration(""));
    const fs::path script = folder / "client.py";
    std::ofstream(script) << "import sys, os, zeep\n"
                             "d = sys.argv[2]\n"
                             "read = lambda n: open(os.path.join(d, n), 'rb').read()\n"
                             "client = zeep.Client(sys.argv[1])\n"
                             "session = client.service.Login(Session=read('session.bin'))\n"
                             "answer = client.service.ObjectCmd(Session=session, ObjCmd=read('command.bin'),\n"
                             "                                  ObjList=read('list.bin'))\n"
                             "open(os.path.join(d, 'answer.bin'), 'wb').write(answer['ObjList'])\n"
                             "client.service.Logout(Session=session)\n";
    const std::string command = python + " '" + script.string() + "' '" + service.listener.baseUrl() + "/" +
                                qansoap::kLibraryWsdlFile + "' '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string bytes = qantest::fileContent(folder / "answer.bin");
    plat::Variant list;
    ASSERT_EQ(vyxdmobj_VariantBufferCreate(&list, static_cast<DWORD>(bytes.size())), S_OK);
    std::memcpy(plat::bytesOf(&list).data(), bytes.data(), bytes.size());
    utlVyxList objects{};
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&objects, &list), S_OK);
    ASSERT_EQ(objects.dwNumInList, 1u);
    const auto* read = reinterpret_cast<const LibCfg*>(vyxutil_utlVyxListItems<BYTE>(objects));
    EXPECT_STREQ(read->properties.achClass, "ZeepClass");
    vyxdmobj_ObjectListFree(&objects);
}

// The administrator switch of the client driver: each true needs its false
// before the user's slot is current again; the flag follows the last call.
TEST(LibraryOverSoap, TheClientDriverKeepsTheUserAndAdministratorSlots)
{
    registerModules();
    IVyxDmsLibrary* driver = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
              S_OK);
    auto s = sessionFor("user-repository", "http://127.0.0.1:1");
    plat::Variant session = variantOf(*s);
    vyxdmobj_ObjectFree(asDmObj(s.get()));
    ASSERT_EQ(driver->put_Session(&session), S_OK);
    const auto currentSystem = [&] {
        plat::Variant v;
        EXPECT_EQ(driver->get_Session(&v), S_OK);
        return std::string(sessionOf(v)->holdfast.achLibrarySystem);
    };
    VARIANT_BOOL flag = 0;
    EXPECT_EQ(driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(currentSystem(), "") << "the administrator's slot is empty";
    EXPECT_EQ(driver->put_AdminEnabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(driver->get_AdminEnabled(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(currentSystem(), "") << "still the administrator's slot";
    EXPECT_EQ(driver->put_AdminEnabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(currentSystem(), "user-repository");
    EXPECT_EQ(driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(driver->get_AdminEnabled(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    BSTR name = nullptr;
    EXPECT_EQ(driver->get_LogFileName(&name), E_NOTIMPL);
    EXPECT_EQ(driver->ObjectCmd(nullptr, &session), E_POINTER);
    driver->Release();

    // A server URL carrying a user name and password is refused before
    // anything is sent.
    ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
              S_OK);
    auto withSecret = sessionFor("user-repository", "http://admin:secret@127.0.0.1:1");
    plat::Variant secretSession = variantOf(*withSecret);
    vyxdmobj_ObjectFree(asDmObj(withSecret.get()));
    EXPECT_EQ(driver->SessionLogin(&secretSession), E_INVALIDARG);
    driver->Release();
}

// The calls with attachments, refused by the service: the answer holds the
// data attachments only, the command carries the failure, and that failure
// is the caller's result; no download transfer comes.
TEST(LibraryOverSoap, ARefusedAttachmentCallAnswersItsRecordsOnly)
{
    registerModules();
    Service service;
    IVyxDmsLibrary* driver = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
              S_OK);
    auto s = sessionFor("no_repository", service.listener.baseUrl());   // never logged in: no token
    plat::Variant session = variantOf(*s);
    vyxdmobj_ObjectFree(asDmObj(s.get()));
    ASSERT_EQ(driver->put_Session(&session), S_OK);

    DmObj* record = nullptr;
    vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
    plat::Variant cfgCommand;
    vyxdmobj_ObjectWriteToVariant(&cfgCommand, record);
    vyxdmobj_ObjectAllocFree(&record);
    plat::Variant objects = libraryConfiguration("Kept");
    IUnknown* download = nullptr;
    EXPECT_EQ(driver->CfgCmd(&cfgCommand, &objects, &download, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(errorCodeOf(cfgCommand, vyxDmObjTypeCfgCmd, 9432), E_ACCESSDENIED);
    EXPECT_EQ(download, nullptr);
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &objects), S_OK);
    EXPECT_EQ(list.dwNumInList, 1u) << "the list comes back as it went";
    vyxdmobj_ObjectListFree(&list);

    Command docIdCommand(kCheckout);
    plat::Variant dmCommand, ids, extra;
    vyxdmobj_ObjectWriteToVariant(&dmCommand, docIdCommand.object);
    EXPECT_EQ(driver->DocIdCmd(&dmCommand, &ids, &extra, &download, nullptr), E_ACCESSDENIED);
    DmObj* answered = nullptr;
    ASSERT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&answered, &dmCommand), S_OK);
    EXPECT_EQ(reinterpret_cast<DmCmd*>(answered)->cmdId, kCheckout) << "the command came back in its place";
    vyxdmobj_DmCmdAllocFree(&answered);
    EXPECT_EQ(download, nullptr);
    driver->Release();
}

// A user without the administrator right who sets a rights field in his
// own session record gains nothing: the service runs every call with the
// session the driver returned at his login.
TEST(LibraryOverSoap, AUsersOwnRecordGivesHimNoRights)
{
    registerModules();
    Repository repository("soap_rights");
    constexpr const char* kUser = "keeper";
    constexpr const char* kUserPassword = "keeper-secret-1";
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kUser, "Keeper", "", "", "ClientUserEdit"}, kUserPassword);
        repo.users().addGroup({"Admins", "the library's administrators", {}});
    }
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);

    // The administrator links the group Admins below [Admin].
    plat::Variant admin = variantOf(*sessionFor(repository.name, url));
    ASSERT_EQ(raw.call("Login", {&admin}), S_OK);
    {
        DmObj* link = nullptr;
        vyxdmobj_ObjectAllocInitialize(&link, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
        auto* path = reinterpret_cast<CfgLink*>(link);
        path->lNodeCount = 2;
        path->aNodes[0].objType = vyxDmObjTypeAdminLibCfg;
        setText(path->aNodes[0].achName, "Admin");
        path->aNodes[1].objType = vyxDmObjTypeGroupCfg;
        setText(path->aNodes[1].achName, "Admins");
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = listOf(link);
        vyxdmobj_ObjectAllocFree(&link);
        ASSERT_EQ(raw.call("ObjectCmd", {&admin, &command, &objects}), S_OK);
        ASSERT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), S_OK);
    }

    auto user = sessionFor(repository.name, url);
    vyxdmobj_SessionSetUserGroupPassword(user.get(), kUser, nullptr, kUserPassword, 0);
    plat::Variant login = variantOf(*user);
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);
    ASSERT_EQ(sessionOf(login)->holdfast.lFullAccess, 0);

    struct Field {
        const char* what;
        std::function<void(LibSession&)> forge;
    } fields[] = {
        {"full access", [](LibSession& s) { s.holdfast.lFullAccess = 1; }},
        {"active group", [](LibSession& s) { setText(s.holdfast.achGroup, "Admins"); }},
        {"group list",
         [](LibSession& s) {
             NameEntry entry{};
             setText(entry.achName, "Admins");
             vyxutil_utlVyxListAdd(&s.holdfast.groups, &entry, sizeof entry);
             setText(s.holdfast.achGroup, "Admins");
         }},
        {"access-list owner, logged-in and error words",
         [](LibSession& s) {
             s.holdfast.lAclOwner = 1;
             s.lLoggedIn = 1;
             std::memset(s.errorDesc, 0, sizeof s.errorDesc);
         }},
    };
    for (const Field& f : fields) {
        auto forged = sessionOf(login);
        f.forge(*forged);
        plat::Variant session = variantOf(*forged);
        vyxdmobj_ObjectFree(asDmObj(forged.get()));

        // The library configuration through ObjectCmd.
        plat::Variant objCommand = objectCommand(kObjCmdWrite);
        plat::Variant library = libraryConfiguration("Forged");
        ASSERT_EQ(raw.call("ObjectCmd", {&session, &objCommand, &library}), S_OK) << f.what;
        EXPECT_EQ(errorCodeOf(objCommand, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED) << f.what;

        // A class configuration through CfgCmd, from the client driver.
        IVyxDmsLibrary* driver = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibrarySoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
                  S_OK);
        ASSERT_EQ(driver->put_Session(&session), S_OK);
        DmObj* cfg = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        const LONG put = 2;   // the configuration command "put"
        std::memcpy(reinterpret_cast<BYTE*>(cfg) + kCfgCmdOperation, &put, sizeof put);
        plat::Variant cfgCommand;
        vyxdmobj_ObjectWriteToVariant(&cfgCommand, cfg);
        vyxdmobj_ObjectAllocFree(&cfg);
        DmObj* klass = nullptr;
        vyxdmobj_ObjectAllocInitialize(&klass, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
        setText(klass->hdr.achName, "Forged");
        plat::Variant classes = listOf(klass);
        vyxdmobj_ObjectAllocFree(&klass);
        IUnknown* download = nullptr;
        EXPECT_EQ(driver->CfgCmd(&cfgCommand, &classes, &download, nullptr), E_ACCESSDENIED) << f.what;
        if (download)
            download->Release();
        driver->Release();
    }

    // Nothing reached the library.
    plat::Variant command = objectCommand(kObjCmdRead);
    plat::Variant objects = libraryConfiguration("");
    ASSERT_EQ(raw.call("ObjectCmd", {&admin, &command, &objects}), S_OK);
    utlVyxList read{};
    if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&read, &objects)) && read.dwNumInList == 1) {
        EXPECT_STRNE(reinterpret_cast<const LibCfg*>(vyxutil_utlVyxListItems<BYTE>(read))->properties.achClass,
                     "Forged");
    }
    vyxdmobj_ObjectListFree(&read);
    DmObj* klass = nullptr;
    vyxdmobj_ObjectAllocInitialize(&klass, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
    setText(klass->hdr.achName, "Forged");
    plat::Variant classes = listOf(klass);
    vyxdmobj_ObjectAllocFree(&klass);
    plat::Variant readClass = objectCommand(kObjCmdRead);
    ASSERT_EQ(raw.call("ObjectCmd", {&admin, &readClass, &classes}), S_OK);
    EXPECT_TRUE(FAILED(errorCodeOf(readClass, vyxDmObjTypeObjectCmd, 776))) << "no class Forged was stored";
}

// The driver that served a login's Login stays with that login, logged on,
// and serves its later calls (none checks the password again) and no other
// login's. It goes at Logout, after the idle time, and first of all when
// more logins keep drivers than the pool holds; the login's next call then
// logs on afresh.
TEST(LibraryOverSoap, EachLoginKeepsItsOwnDriverUntilItEnds)
{
    registerModules();
    Repository repository("soap_kept_drivers");
    constexpr const char* kUser = "keeper";
    constexpr const char* kUserPassword = "keeper-secret-1";
    const auto setUserPassword = [&](const char* password) {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().setPassword(kUser, password);
    };
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kUser, "Keeper", "", "", "ClientUserEdit"}, kUserPassword);
    }
    Service service;
    const std::string url = service.listener.baseUrl();
    RawClient raw(url);
    const auto login = [&](const char* user, const char* password) {
        auto s = sessionFor(repository.name, url);
        vyxdmobj_SessionSetUserGroupPassword(s.get(), user, nullptr, password, 0);
        plat::Variant v = variantOf(*s);
        EXPECT_EQ(raw.call("Login", {&v}), S_OK);
        return v;
    };
    const auto tokenOf = [](const VARIANT& v) { return std::string(sessionOf(v)->achServiceToken); };
    const auto kept = [&](const VARIANT& v) { return vyxsoap_ServiceDriverKept(tokenOf(v).c_str()); };
    // The library configuration written as the login: only the
    // administrator may.
    const auto writeLibrary = [&](const VARIANT& session) {
        plat::Variant s;
        plat::VariantCopy(&s, &session);
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = libraryConfiguration("DocClass");
        EXPECT_EQ(raw.call("ObjectCmd", {&s, &command, &objects}), S_OK);
        return errorCodeOf(command, vyxDmObjTypeObjectCmd, 776);
    };

    plat::Variant admin = login(kAdmin, kPassword);
    plat::Variant user = login(kUser, kUserPassword);
    ASSERT_EQ(sessionErrorOf(admin), S_OK);
    ASSERT_EQ(sessionErrorOf(user), S_OK);
    EXPECT_EQ(kept(admin), 1);
    EXPECT_EQ(kept(user), 1);
    // Calls of the two logins in turn: each runs as its own login.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(writeLibrary(admin), S_OK) << round;
        EXPECT_EQ(writeLibrary(user), E_ACCESSDENIED) << round;
    }
    // A password changed meanwhile does not stop a login that holds its
    // connection: the password is not checked again.
    setUserPassword("keeper-secret-2");
    EXPECT_EQ(writeLibrary(user), E_ACCESSDENIED) << "runs as the user (a new logon would fail otherwise)";

    // Logout ends the login and its driver.
    {
        plat::Variant s;
        plat::VariantCopy(&s, &user);
        ASSERT_EQ(raw.call("Logout", {&s}), S_OK);
        EXPECT_EQ(sessionErrorOf(s), S_OK);
    }
    EXPECT_EQ(kept(user), 0);
    EXPECT_EQ(writeLibrary(user), E_ACCESSDENIED) << "the token ended";
    EXPECT_EQ(kept(admin), 1) << "another login's driver stays";

    // Unused for the idle time, the driver goes; the login stays, and its
    // next call logs on again (with the password as it is now).
    // The idle time is long again before the next call, whose driver a
    // loaded machine could otherwise leave unused for 150 ms before it is
    // counted.
    vyxsoap_ServiceDriverLimits(0, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(kept(admin), 0);
    vyxsoap_ServiceDriverLimits(0, 10 * 60 * 1000);
    EXPECT_EQ(writeLibrary(admin), S_OK);
    EXPECT_EQ(kept(admin), 1);

    // With room for one driver, a second login's driver sends the first's.
    setUserPassword(kUserPassword);
    vyxsoap_ServiceDriverLimits(1, 0);
    plat::Variant second = login(kUser, kUserPassword);
    ASSERT_EQ(sessionErrorOf(second), S_OK);
    EXPECT_EQ(kept(second), 1);
    EXPECT_EQ(kept(admin), 0);
    EXPECT_EQ(writeLibrary(admin), S_OK) << "a login whose driver went logs on again";
    EXPECT_EQ(kept(admin), 1);
    EXPECT_EQ(kept(second), 0);
    EXPECT_EQ(writeLibrary(second), E_ACCESSDENIED) << "and never with another login's driver";
    vyxsoap_ServiceDriverLimits(256, 0);
}

// Calls of one login that overlap (a load's workers on copies of one
// session) each take a driver of their own at once: none waits for another
// to give its driver back. The login then keeps every driver given back,
// hands each to one call at a time, and releases them all when it ends or
// its token is given again.
TEST(LibraryOverSoap, OverlappingCallsOfOneLoginEachTakeADriverAtOnce)
{
    struct CountedDriver : IUnknown {
        std::atomic<ULONG> refs{1};
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
    };
    const std::string token = "overlapping-calls-token";
    ServiceLogin who{};
    setText(who.achLibrary, "Overlaps");
    setText(who.achUser, "worker");
    ASSERT_EQ(vyxsoap_ServiceSessionAdd(token.c_str(), &who, nullptr), S_OK);

    // Three calls under way at once: none is kept yet, and none waits.
    IUnknown* taken[3] = {};
    ULONGLONG leases[3] = {};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vyxsoap_ServiceDriverTake(token.c_str(), &taken[i], &leases[i]), S_FALSE) << i;
        EXPECT_EQ(taken[i], nullptr);
        EXPECT_NE(leases[i], 0u);
    }
    EXPECT_EQ(vyxsoap_ServiceDriverKept(token.c_str()), 1) << "calls under way";
    CountedDriver drivers[3];
    for (int i = 0; i < 3; ++i)
        vyxsoap_ServiceDriverKeep(token.c_str(), leases[i], &drivers[i]);
    for (const CountedDriver& d : drivers)
        EXPECT_EQ(d.refs.load(), 1u) << "kept, not released";

    // Three more at once get the three kept drivers, each a different one;
    // a fourth makes its own.
    std::vector<IUnknown*> again;
    for (int i = 0; i < 3; ++i) {
        IUnknown* d = nullptr;
        EXPECT_EQ(vyxsoap_ServiceDriverTake(token.c_str(), &d, &leases[i]), S_OK) << i;
        again.push_back(d);
    }
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::unique(again.begin(), again.end()), again.end()) << "no driver serves two calls";
    IUnknown* fourth = nullptr;
    ULONGLONG fourthLease = 0;
    EXPECT_EQ(vyxsoap_ServiceDriverTake(token.c_str(), &fourth, &fourthLease), S_FALSE);
    vyxsoap_ServiceDriverKeep(token.c_str(), fourthLease, nullptr);

    // The token given again while the calls run: their drivers go when
    // they come back, and so do the kept ones at the end of the login.
    vyxsoap_ServiceDriverKeep(token.c_str(), leases[0], again[0]);
    ASSERT_EQ(vyxsoap_ServiceSessionAdd(token.c_str(), &who, nullptr), S_OK);
    vyxsoap_ServiceDriverKeep(token.c_str(), leases[1], again[1]);
    vyxsoap_ServiceDriverKeep(token.c_str(), leases[2], again[2]);
    for (const CountedDriver& d : drivers)
        EXPECT_EQ(d.refs.load(), 0u) << "released";
    EXPECT_EQ(vyxsoap_ServiceDriverKept(token.c_str()), 0);
    vyxsoap_ServiceSessionEnd(token.c_str());
}

// Many logins, few requests at once: the server's database connections go
// with the requests under way, not with every login it keeps (on
// PostgreSQL, a connection each would meet the database's limit of them at
// its default, a hundred), and a connection that served one user's login
// carries nothing of his rights to the next. Logins of the administrator and
// of a user without the right to write the library configuration call in
// turn from several threads at once.
TEST(LibraryOverSoap, LoginsShareTheServersDatabaseConnectionsAndEachKeepsItsOwnRights)
{
    registerModules();
    Repository repository("soap_store_pool");
    constexpr const char* kUser = "pooled";
    constexpr const char* kUserPassword = "pooled-secret-1";
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kUser, "Pooled", "", "", "ClientUserEdit"}, kUserPassword);
    }
    constexpr int kThreads = 4;
    plat::soap::SoapListenerOptions options;
    options.threads = kThreads;
    Service service(options);
    const std::string url = service.listener.baseUrl();

    constexpr int kLogins = 40;
    std::vector<plat::Variant> logins(kLogins);
    {
        RawClient raw(url);
        for (int i = 0; i < kLogins; ++i) {
            auto s = sessionFor(repository.name, url);
            if (i % 2)
                vyxdmobj_SessionSetUserGroupPassword(s.get(), kUser, nullptr, kUserPassword, 0);
            logins[static_cast<std::size_t>(i)] = variantOf(*s);
            ASSERT_EQ(raw.call("Login", {&logins[static_cast<std::size_t>(i)]}), S_OK) << i;
            ASSERT_EQ(sessionErrorOf(logins[static_cast<std::size_t>(i)]), S_OK) << i;
        }
    }
    // The configuration is there before the calls race to write it (two
    // first writes at once would both make it, and one is refused).
    const auto writeLibrary = [&](RawClient& raw, const VARIANT& login) {
        plat::Variant session;
        plat::VariantCopy(&session, &login);
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = libraryConfiguration("DocClass");
        const HRESULT sent = raw.call("ObjectCmd", {&session, &command, &objects});
        return std::make_pair(sent, errorCodeOf(command, vyxDmObjTypeObjectCmd, 776));
    };
    {
        RawClient raw(url);
        ASSERT_EQ(writeLibrary(raw, logins[0]), std::make_pair(S_OK, S_OK));
    }
    std::mutex lock;
    std::vector<std::string> wrong;
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&, t] {
            RawClient raw(url);
            for (int round = 0; round < 3; ++round)
                for (int i = t; i < kLogins; i += 6) {
                    const auto [sent, answer] = writeLibrary(raw, logins[static_cast<std::size_t>(i)]);
                    if (sent != S_OK || answer != (i % 2 ? E_ACCESSDENIED : S_OK)) {
                        char line[96];
                        std::snprintf(line, sizeof line, "login %d, round %d: sent %08x, answered %08x", i, round,
                                      static_cast<unsigned>(sent), static_cast<unsigned>(answer));
                        const std::lock_guard<std::mutex> held(lock);
                        wrong.push_back(line);
                    }
                }
        });
    for (std::thread& caller : callers)
        caller.join();
    std::string wrongCalls;
    for (const std::string& line : wrong)
        wrongCalls += "\n  " + line;
    EXPECT_TRUE(wrong.empty()) << "every call answered as its own login:" << wrongCalls;

    // The connections to the repository's database this process holds now:
    // at most one a serving thread, beside those of the few keepers of the
    // logins' records (eight), where each of the 40 logins held its own.
    const std::string database =
        std::filesystem::weakly_canonical(hf::Connection::repositoryFolder(repository.name) / "repository.db").string();
    int open = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string() == database)
            ++open;
    }
    EXPECT_LE(open, kThreads + 8);
    RawClient raw(url);
    for (plat::Variant& login : logins)
        EXPECT_EQ(raw.call("Logout", {&login}), S_OK);
}

// ---- several servers of one library ----------------------------------------------------------
//
// Two qanserver processes keep one library: on PostgreSQL (under
// scripts/with-postgres.sh) each in a data home of its own, with the one
// database and one shared content folder; else both in this program's data
// home on its SQLite repository. The client is this program's client driver,
// whose session names the server it talks to.

namespace {

constexpr const char* kBob = "bob";
constexpr const char* kBobPassword = "bob-secret";

// qanserver in a data home, on a free port of loopback; its output in a file.
// settings: further variables of its environment ("NAME=value").
class ServerProcess {
public:
    explicit ServerProcess(fs::path home, std::vector<std::string> settings = {})
        : home_(std::move(home)), settings_(std::move(settings))
    {
        start();
    }
    ~ServerProcess() { stop(SIGKILL); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // On a free port, or on the one given (a restart where the clients
    // know it).
    void start(int port = 0)
    {
        stop(SIGKILL);
        static int starts = 0;
        log_ = home_ / ("qanserver-" + std::to_string(++starts) + ".log");
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "QAN_HOME" && name.rfind("QAN_LISTENER_", 0) != 0 && name.rfind("QAN_HOLDFAST_", 0) != 0)
                variables.push_back(entry);
        }
        for (const std::string& v : {"QAN_HOME=" + home_.string(), "QAN_LISTENER_PORT=" + std::to_string(port),
                                     std::string("QAN_HOLDFAST_ADMIN_USER=") + kAdmin,
                                     std::string("QAN_HOLDFAST_ADMIN_PASSWORD=") + kPassword})
            variables.push_back(v);
        variables.insert(variables.end(), settings_.begin(), settings_.end());
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string program = plat::moduleFolder() + "/qanserver";
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        url_.clear();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (pid_ > 0 && url_.empty() && std::chrono::steady_clock::now() < until) {
            const std::string output = readFile(log_);
            const auto m = output.find("(Ctrl-C stops)") != std::string::npos
                               ? qantest::searchPattern(output, "listening on (\\S+)/ ")
                               : std::vector<std::string>{};
            if (!m.empty())
                url_ = m[1];
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // A server that has not ended two minutes after a gentler signal is
    // killed, and the case fails saying so, rather than waiting for ever.
    void stop(int signal)
    {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (::waitpid(pid_, nullptr, signal == SIGKILL ? 0 : WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= until) {
                    ADD_FAILURE() << "the server had not ended 120 s after signal " << signal << ": killed\n"
                                  << output();
                    signal = SIGKILL;
                    ::kill(pid_, signal);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
        pid_ = -1;
    }
    const std::string& url() const { return url_; }
    std::string output() const { return readFile(log_); }
    pid_t pid() const { return pid_; }

private:
    fs::path home_;
    std::vector<std::string> settings_;
    fs::path log_;
    pid_t pid_ = -1;
    std::string url_;
};

// The client's login goes on through the server at the URL.
void talkTo(ClientLib* lib, const std::string& url)
{
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    plat::Variant form;
    ASSERT_EQ(driver->get_Session(&form), S_OK);
    auto s = sessionOf(form);
    setText(s->achSOAPServerURL, url);
    setText(lib->session.achSOAPServerURL, url);
    plat::Variant changed = variantOf(*s);
    vyxdmobj_ObjectFree(asDmObj(s.get()));
    ASSERT_EQ(driver->put_Session(&changed), S_OK);
}

// A client of the library: logged in through the server at the URL, its
// documents' commands run through its library.
class Client {
public:
    Client(const std::string& repository, const std::string& url, const std::string& user = kAdmin,
           const std::string& password = kPassword)
        : library_(repository, url, user, password), files_(qantest::freshFolder("client"))
    {
    }
    ~Client()
    {
        if (library_.lib) {
            vyxlibmg_libraryObjectRelease(library_.lib);
            vyxlibmg_libraryLogout(library_.lib);
        }
    }
    HRESULT login()
    {
        HRESULT hr = vyxlibmg_libraryLogin(library_.lib, 0, {});
        if (SUCCEEDED(hr))
            hr = vyxlibmg_libraryObjectActivate(library_.lib, 0, {});
        return hr;
    }
    ClientLib* lib() const { return library_.lib; }
    HRESULT run(Command& command) { return vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.cmd(), nullptr, 0, {}, library_.lib); }

    HRESULT add(const std::string& name, const std::string& content, DocId* id)
    {
        writeFile(files_ / "in" / name, content);
        Command add(kAdd);
        setText(add, kClassField, kClass);
        setText(add, kDmCmdLocalFile, (files_ / "in" / name).string());
        TitleProfile profile(add, name);
        const HRESULT hr = run(add);
        *id = add.docId();
        return hr;
    }
    HRESULT checkOut(const DocId& id)
    {
        Command out(kCheckout);
        out.docId() = id;
        setText(out, kDmCmdWorkingFolder, (files_ / "work").string());
        return run(out);
    }
    // Checks in the checked-out file with the content; id becomes the new version's.
    HRESULT checkIn(DocId* id, const std::string& content)
    {
        const fs::path file = files_ / "work" / id->achFileName;
        writeFile(file, content);
        Command back(kCheckin);
        back.docId() = *id;
        setText(back, kDmCmdLocalFile, file.string());
        const HRESULT hr = run(back);
        if (SUCCEEDED(hr))
            *id = back.docId();
        return hr;
    }
    std::string contentOf(const DocId& id)
    {
        Command copy(kCopy);
        copy.docId() = id;
        const fs::path into = qantest::freshFolder("copy");
        setText(copy, kDmCmdWorkingFolder, into.string());
        return SUCCEEDED(run(copy)) ? readFile(into / id.achFileName) : std::string("(refused)");
    }

private:
    ClientLibrary library_;
    fs::path files_;
};

}  // namespace

class SeveralServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerModules();
        static int counter = 0;
        repository = "several_" + std::to_string(counter++);
        hf::CreateSettings settings{kAdmin, kPassword};
        const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE");
        if (database) {
            settings.database = database;
            settings.databaseSchema = "several_" + std::to_string(getpid()) + "_" + repository;
            settings.contentFolder = qantest::freshFolder("shared").string();
        }
        hf::Connection::createRepository(repository, settings);
        {
            hf::Connection repo;
            repo.connect(repository, kAdmin, kPassword);
            cdtwstest::defineDrawings(repo);
            repo.users().addUser({kBob, "Bob", "", "", "ClientUserEdit"}, kBobPassword);
        }
        fs::path second = qantest::dataHome();
        if (database) {
            // The second server's data home names the same database, schema
            // and content folder. It is one home for every case, as the first
            // server's is: a first start, which makes the home's own starter
            // library, comes once, and each case's library is its own folder.
            static const fs::path secondHome = qantest::freshFolder("second-home");
            second = secondHome;
            const fs::path folder = second / "repositories" / repository;
            fs::create_directories(folder);
            fs::copy_file(hf::Connection::repositoryFolder(repository) / "repository.conf", folder / "repository.conf");
        }
        a = std::make_unique<ServerProcess>(qantest::dataHome());
        b = std::make_unique<ServerProcess>(second);
        ASSERT_FALSE(a->url().empty()) << a->output();
        ASSERT_FALSE(b->url().empty()) << b->output();
        Client setup(repository, a->url());
        ASSERT_EQ(setup.login(), S_OK) << a->output();
        ASSERT_NO_FATAL_FAILURE(configureLibrary(setup.lib()->pIVyxDmsLibrary.get()));
    }
    // What both servers printed, for a failure's message.
    std::string outputs() const { return "first server:\n" + a->output() + "\nsecond server:\n" + b->output(); }

    std::string repository;
    std::unique_ptr<ServerProcess> a, b;
};

// A login made through one server checks in through the other, outlives a
// restart of the server, and its logout through one ends it on both.
TEST_F(SeveralServers, ALoginGoesOnThroughTheOtherServerAndOutlivesARestart)
{
    Client client(repository, a->url());
    ASSERT_EQ(client.login(), S_OK);
    DocId id{};
    ASSERT_EQ(client.add("plan.dwg", "version one", &id), S_OK);
    ASSERT_EQ(client.checkOut(id), S_OK);

    ASSERT_NO_FATAL_FAILURE(talkTo(client.lib(), b->url()));
    ASSERT_EQ(client.checkIn(&id, "version two"), S_OK);
    EXPECT_EQ(client.contentOf(id), "version two");

    b->start();   // a restart: the login is not in its process any more
    ASSERT_FALSE(b->url().empty()) << b->output();
    ASSERT_NO_FATAL_FAILURE(talkTo(client.lib(), b->url()));
    EXPECT_EQ(client.contentOf(id), "version two") << outputs();

    // Logout through the second server ends the login on the first too.
    plat::Variant before;
    ASSERT_EQ(client.lib()->pIVyxDmsLibrary->get_Session(&before), S_OK);
    EXPECT_EQ(client.lib()->pIVyxDmsLibrary->SessionLogout(), S_OK);
    // The first server's very next call of the login, an add, is refused.
    ASSERT_EQ(client.lib()->pIVyxDmsLibrary->put_Session(&before), S_OK);
    ASSERT_NO_FATAL_FAILURE(talkTo(client.lib(), a->url()));
    DocId late{};
    EXPECT_TRUE(FAILED(client.add("late.dwg", "after the logout", &late))) << outputs();
    RawClient raw(a->url());
    plat::Variant command = objectCommand(kObjCmdWrite);
    plat::Variant objects = libraryConfiguration("Other");
    ASSERT_EQ(raw.call("ObjectCmd", {&before, &command, &objects}), S_OK);
    EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED);
}

// A server started again on another port: a login pointed to its new
// address goes on there in full, adds included.
TEST_F(SeveralServers, ALoginPointedToARestartedServersNewAddressAddsThere)
{
    b->stop(SIGTERM);   // one server here
    Client client(repository, a->url());
    ASSERT_EQ(client.login(), S_OK);
    DocId before{};
    ASSERT_EQ(client.add("before.dwg", "before the move", &before), S_OK);
    const std::string old = a->url();
    a->start();   // on a free port, another one than before
    ASSERT_FALSE(a->url().empty()) << a->output();
    ASSERT_NE(a->url(), old);
    ASSERT_NO_FATAL_FAILURE(talkTo(client.lib(), a->url()));
    EXPECT_EQ(client.contentOf(before), "before the move") << a->output();
    DocId after{};
    ASSERT_EQ(client.add("after.dwg", "after the move", &after), S_OK) << a->output();
    EXPECT_EQ(client.contentOf(after), "after the move");
    ASSERT_EQ(client.checkOut(after), S_OK);
    ASSERT_EQ(client.checkIn(&after, "checked in after the move"), S_OK);
    EXPECT_EQ(client.contentOf(after), "checked in after the move");
}

// A check-out through one server holds against another user through the other.
TEST_F(SeveralServers, ACheckOutThroughOneServerIsRefusedToAnotherUserThroughTheOther)
{
    Client admin(repository, a->url());
    Client bob(repository, b->url(), kBob, kBobPassword);
    ASSERT_EQ(admin.login(), S_OK);
    ASSERT_EQ(bob.login(), S_OK);
    DocId id{};
    ASSERT_EQ(admin.add("valve.dwg", "by admin", &id), S_OK);
    ASSERT_EQ(admin.checkOut(id), S_OK);
    EXPECT_TRUE(FAILED(bob.checkOut(id)));
    ASSERT_EQ(admin.checkIn(&id, "by admin again"), S_OK);
    EXPECT_EQ(bob.checkOut(id), S_OK) << "checked in, it is free";
}

namespace {

// The object layer's own command on a document, as a hostile client sends
// it through DocCmd (a check-in with the file at content): the call's
// failure, or the one the record carries.
HRESULT objectLayerCommand(Client& client, LONG code, const DocId& id, const fs::path& content = {})
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    auto* cmd = reinterpret_cast<::DocCmd*>(object);
    cmd->docCmd = code;
    cmd->docId = id;
    if (!content.empty()) {
        setText(cmd->achWorkingFolder, content.parent_path().string());
        setText(cmd->achFileName, content.filename().string());
        setText(cmd->achFullFileSpec, content.string());
    }
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, object);
    vyxdmobj_ObjectAllocFree(&object);
    plat::Variant results;
    const HRESULT hr = client.lib()->pIVyxDmsLibrary.get()->DocCmd(&v, &results);
    return FAILED(hr) ? hr : errorCodeOf(v, vyxDmObjTypeDocCmd, 8604);
}

// The server's document command on a document (fill sets its other fields).
HRESULT serverCommand(Client& client, LONG cmdId, const DocId& id, const std::function<void(Command&)>& fill = {})
{
    Command c(cmdId);
    c.docId() = id;
    if (fill)
        fill(c);
    if (cmdId != 18)
        return client.run(c);
    cdtwstest::DocIds ids;   // a delete takes its documents as a list
    ids.add(id);
    return vyxlbcmd_cmdProcessDocumentCmd(&ids.list, c.cmd(), nullptr, 0, {}, client.lib());
}

struct HostileCall {
    const char* what;
    std::function<HRESULT()> call;
};

}  // namespace

// A peer logged in as bob, through the other server, sends every command
// that would end or change the administrator's check-out, both as the
// server's document commands and as the object layer's own commands
// straight through DocCmd, and deletes an earlier version: each is refused,
// and the administrator still holds the document as he left it, its earlier
// version as well, and checks in what he changed.
TEST_F(SeveralServers, WhatAnotherUserHoldsNoPeerChecksInReleasesDeletesOrRenames)
{
    Client admin(repository, a->url());
    Client bob(repository, b->url(), kBob, kBobPassword);
    ASSERT_EQ(admin.login(), S_OK);
    ASSERT_EQ(bob.login(), S_OK);
    DocId id{};
    ASSERT_EQ(admin.add("held.dwg", "by admin first", &id), S_OK);
    const DocId earlier = id;
    ASSERT_EQ(admin.checkOut(id), S_OK);
    ASSERT_EQ(admin.checkIn(&id, "by admin"), S_OK);
    ASSERT_EQ(admin.checkOut(id), S_OK);

    const fs::path bobs = qantest::freshFolder("bobs");
    const fs::path content = bobs / id.achFileName;
    writeFile(content, "by bob");
    const auto fromBobs = [&](Command& c) { setText(c, kDmCmdLocalFile, content.string()); };
    const auto intoBobs = [&](Command& c) { setText(c, kDmCmdWorkingFolder, bobs.string()); };
    const auto renamed = [](Command& c) { setText(c, cdtwstest::kArgs, "renamed.dwg"); };
    const HostileCall calls[] = {
        {"check-in", [&] { return serverCommand(bob, kCheckin, id, fromBobs); }},
        {"cancel check-out", [&] { return serverCommand(bob, 8, id); }},
        {"check-out", [&] { return serverCommand(bob, kCheckout, id, intoBobs); }},
        {"delete", [&] { return serverCommand(bob, 18, id); }},
        {"rename", [&] { return serverCommand(bob, 34, id, renamed); }},
        {"the object layer's check-in", [&] { return objectLayerCommand(bob, vyxDmDocCmdCheckin, id, content); }},
        {"the object layer's cancel check-out", [&] { return objectLayerCommand(bob, vyxDmDocCmdCancelCheckout, id); }},
        {"the object layer's delete", [&] { return objectLayerCommand(bob, vyxDmDocCmdDelete, id); }},
        {"an earlier version's delete", [&] { return serverCommand(bob, 18, earlier); }},
    };
    for (const HostileCall& c : calls) {
        EXPECT_TRUE(FAILED(c.call())) << c.what << "\n" << outputs();
        EXPECT_EQ(admin.contentOf(id), "by admin") << c.what;
        EXPECT_EQ(admin.contentOf(earlier), "by admin first") << c.what;
    }
    ASSERT_EQ(admin.checkIn(&id, "by admin again"), S_OK) << "the administrator still holds it\n" << outputs();
    EXPECT_EQ(admin.contentOf(id), "by admin again");
    EXPECT_STREQ(id.achFileName, "held.dwg");
}

// A document whose access list lets only the administrator at it is, for
// bob through the other server, neither read, copied, checked out, changed,
// renamed nor deleted, an earlier version included, by the server's
// document commands or the object layer's own, nor found by his searches;
// the administrator finds it as it was.
TEST_F(SeveralServers, ADocumentTheUserMayNotReadIsNeitherReadNorChangedByAPeer)
{
    Client admin(repository, a->url());
    Client bob(repository, b->url(), kBob, kBobPassword);
    ASSERT_EQ(admin.login(), S_OK);
    ASSERT_EQ(bob.login(), S_OK);
    DocId id{};
    ASSERT_EQ(admin.add("guarded.dwg", "the first version", &id), S_OK);
    const DocId earlier = id;
    ASSERT_EQ(admin.checkOut(id), S_OK);
    ASSERT_EQ(admin.checkIn(&id, "for the administrator"), S_OK);
    EXPECT_EQ(bob.contentOf(id), "for the administrator") << "readable before it is guarded";
    {
        hf::Connection repo;
        repo.connect(repository, kAdmin, kPassword);
        repo.authorization().addAcl({0, "AdminOnlyACL", "", {{kAdmin, hf::kPatronUser, "AllPrivs"}}});
        auto item = repo.itemFromPid(id.id.holdfast.achItemId);
        item->retrieve();
        item->setProperty(hf::kAclCodeProperty, hf::Value::text("AdminOnlyACL"));
        item->update();
    }
    const fs::path bobs = qantest::freshFolder("bobs");
    const fs::path content = bobs / id.achFileName;
    writeFile(content, "by bob");
    const auto intoBobs = [&](Command& c) { setText(c, kDmCmdWorkingFolder, bobs.string()); };
    const auto renamed = [](Command& c) { setText(c, cdtwstest::kArgs, "renamed.dwg"); };
    const HostileCall calls[] = {
        {"copy", [&] { return serverCommand(bob, kCopy, id, intoBobs); }},
        {"view", [&] { return serverCommand(bob, 42, id, intoBobs); }},
        {"check-out", [&] { return serverCommand(bob, kCheckout, id, intoBobs); }},
        {"delete", [&] { return serverCommand(bob, 18, id); }},
        {"rename", [&] { return serverCommand(bob, 34, id, renamed); }},
        {"the object layer's copy", [&] { return objectLayerCommand(bob, vyxDmDocCmdCopy, id, content); }},
        {"the object layer's check-out", [&] { return objectLayerCommand(bob, vyxDmDocCmdCheckout, id, content); }},
        {"the object layer's profile", [&] { return objectLayerCommand(bob, vyxDmDocCmdGetProfile, id); }},
        {"the object layer's security", [&] { return objectLayerCommand(bob, vyxDmDocCmdGetSecurity, id); }},
        {"the object layer's delete", [&] { return objectLayerCommand(bob, vyxDmDocCmdDelete, id); }},
        {"an earlier version's copy", [&] { return serverCommand(bob, kCopy, earlier, intoBobs); }},
        {"an earlier version's delete", [&] { return serverCommand(bob, 18, earlier); }},
    };
    for (const HostileCall& c : calls)
        EXPECT_TRUE(FAILED(c.call())) << c.what << "\n" << outputs();
    // Nor is it among the rows of his searches.
    const auto rowsFound = [](Client& who) {
        DocSearchResults rows{};
        const HRESULT hr = cdtwstest::searchTitles(who.lib()->pIVyxDmsLibrary.get(), kItemType, "guarded", &rows);
        const DWORD found = SUCCEEDED(hr) ? rows.dwNumRows : 99;
        vyxdmobj_DocSearchResultsFree(&rows);
        return found;
    };
    EXPECT_EQ(rowsFound(bob), 0u);
    EXPECT_EQ(rowsFound(admin), 1u);
    EXPECT_EQ(readFile(content), "by bob") << "nothing of the document was written for him";
    EXPECT_EQ(bob.contentOf(id), "(refused)");
    EXPECT_EQ(admin.contentOf(id), "for the administrator");
    EXPECT_EQ(admin.contentOf(earlier), "the first version");
    EXPECT_EQ(admin.checkOut(id), S_OK) << "held by no one\n" << outputs();
}

// A new file name that a peer gives a document names a file in the server's
// own working folder whatever it holds: a path keeps only its last part,
// and a name that is none, or one longer than a file name may be, is
// refused, the document keeping its name and content. Nothing is written
// where the path pointed.
TEST_F(SeveralServers, ANewFileNameFromAPeerIsAFileOfTheServersOwnFolder)
{
    Client bob(repository, a->url(), kBob, kBobPassword);
    ASSERT_EQ(bob.login(), S_OK);
    DocId id{};
    ASSERT_EQ(bob.add("plan.dwg", "the plan", &id), S_OK);
    const fs::path elsewhere = qantest::freshFolder("elsewhere");
    const struct Case {
        std::string name;
        const char* stored;   // null: refused
    } cases[] = {
        {"../../../escape.dwg", "escape.dwg"},
        {"..\\..\\back.dwg", "back.dwg"},
        {(elsewhere / "absolute.dwg").string(), "absolute.dwg"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"sub/", nullptr},
        {std::string(256, 'n') + ".dwg", nullptr},
    };
    for (const Case& c : cases) {
        Command rename(34);
        rename.docId() = id;
        std::memcpy(rename.text(cdtwstest::kArgs), c.name.data(), std::min<std::size_t>(c.name.size(), 260));
        const HRESULT hr = bob.run(rename);
        if (c.stored) {
            EXPECT_EQ(hr, S_OK) << c.name << "\n" << outputs();
            if (SUCCEEDED(hr))
                id = rename.docId();
            EXPECT_STREQ(id.achFileName, c.stored) << c.name;
        } else {
            EXPECT_TRUE(FAILED(hr)) << c.name;
        }
        EXPECT_EQ(bob.contentOf(id), "the plan") << c.name;
    }
    // The copies read back lie in folders of their own; no other file took
    // a name the paths pointed to.
    for (const fs::path& root : {qantest::dataHome(), elsewhere})
        for (const auto& entry : fs::recursive_directory_iterator(root))
            for (const char* name : {"escape.dwg", "back.dwg", "absolute.dwg"})
                EXPECT_FALSE(entry.path().filename() == name &&
                             entry.path().string().find("/copy") == std::string::npos)
                    << entry.path();
}

// Two configuration objects keep a password of a login the server uses: the
// library configuration the service login's, a rendition output into another
// library the login to that library. Neither reaches a user without the
// administrator right, through the library service or the cache service;
// the administrator reads both whole. A write sending either back empty, as
// a designer that never showed it does, keeps the stored password, but not
// for a login of another user.
TEST_F(SeveralServers, TheServiceLoginsPasswordReachesNoOneButTheAdministrator)
{
    Client admin(repository, a->url());
    ASSERT_EQ(admin.login(), S_OK);
    Client bob(repository, a->url(), kBob, kBobPassword);
    ASSERT_EQ(bob.login(), S_OK);
    char encrypted[145] = {};
    DWORD size = sizeof encrypted;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(encrypted, &size, kPassword, static_cast<DWORD>(std::strlen(kPassword)),
                                         nullptr, 0));
    using Login = std::pair<std::string, std::string>;   // a kept login's name and password
    struct Keeper {
        const char* what;
        LONG kind;
        const char* name;        // of the object
        const char* cacheFile;   // the end of its cache file's name
        std::function<void(DmObj*, const Login&)> put;
        std::function<Login(const DmObj*)> get;
    };
    const Keeper keepers[] = {
        {"the library configuration", vyxDmObjTypeLibCfg, "Library Configuration", "_library configuration.dat",
         [](DmObj* o, const Login& login) {
             auto* cfg = reinterpret_cast<LibCfg*>(o);
             setText(cfg->properties.achClass, "DocClass");
             cfg->dwAdminLoginOptions = 1;
             setText(cfg->achAdminUserId, login.first);
             setText(cfg->achAdminPassword, login.second);
         },
         [](const DmObj* o) {
             const auto* cfg = reinterpret_cast<const LibCfg*>(o);
             return Login{cfg->achAdminUserId, cfg->achAdminPassword};
         }},
        {"a rendition output into another library", vyxDmObjTypeRenditionOutputCfg, "To The Archive",
         "_to the archive.dat",
         [](DmObj* o, const Login& login) {
             reinterpret_cast<RenditionOutputCfg*>(o)->dwFlags = 1;   // into a library
             RendOutputType1& out = reinterpret_cast<RenditionOutputCfg*>(o)->output.type1;
             out.lDestinationKind = vyxLibTypeHoldfastMgr;
             setText(out.achName, "Archive");
             setText(out.destination.kind3.achText1, login.first);
             setText(out.destination.kind3.achText2, login.second);
             setText(out.destination.kind3.achName1, "archive_repository");
         },
         [](const DmObj* o) {
             const RendOutputType1& out = reinterpret_cast<const RenditionOutputCfg*>(o)->output.type1;
             return Login{out.destination.kind3.achText1, out.destination.kind3.achText2};
         }},
    };
    const auto objectOf = [](const Keeper& k, const Login* login) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, k.kind, nullptr);
        setText(object->hdr.achName, k.name);
        if (login)
            k.put(object, *login);
        return object;
    };
    const auto write = [&](Client& client, const Keeper& k, const Login& login) {
        DmObj* object = objectOf(k, &login);
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = listOf(object);
        vyxdmobj_ObjectAllocFree(&object);
        return client.lib()->pIVyxDmsLibrary.get()->ObjectCmd(&command, &objects);
    };
    const auto fromLibrary = [&](Client& client, const Keeper& k) {
        DmObj* key = objectOf(k, nullptr);
        plat::Variant command = objectCommand(kObjCmdRead);
        plat::Variant objects = listOf(key);
        vyxdmobj_ObjectAllocFree(&key);
        EXPECT_EQ(client.lib()->pIVyxDmsLibrary.get()->ObjectCmd(&command, &objects), S_OK) << k.what;
        utlVyxList list{};
        Login login{"(unread)", ""};
        if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &objects)) && list.dwNumInList == 1)
            login = k.get(static_cast<const DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize)));
        vyxdmobj_ObjectListFree(&list);
        return login;
    };
    const Login whole{kAdmin, encrypted}, withoutPassword{kAdmin, ""};
    for (const Keeper& k : keepers) {
        ASSERT_EQ(write(admin, k, whole), S_OK) << k.what;
        // As the cache manager's pass keeps it for the library's clients.
        DmObj* object = objectOf(k, &whole);
        const ClientCheck never{0, 0, 0};
        ASSERT_EQ(vyxcache_serverWriteObject(object, kLibrary, &never, 0), S_OK) << k.what;
        vyxdmobj_ObjectAllocFree(&object);
    }
    // The cache file as the cache service hands it to the login.
    const auto cachedFile = [&](const Keeper& k) {
        fs::path cached;
        for (const auto& entry : fs::recursive_directory_iterator(qantest::dataHome() / "daveruva" / "cache" / "libs"))
            if (entry.path().filename().string().ends_with(k.cacheFile) &&
                entry.path().string().find("/remote library/") != std::string::npos)
                cached = fs::relative(entry.path(), qantest::dataHome() / "daveruva");
        EXPECT_FALSE(cached.empty()) << k.what;
        return cached;
    };
    const auto fromCache = [&](Client& client, const Keeper& k) {
        const fs::path cached = cachedFile(k);
        plat::Variant form;
        EXPECT_EQ(client.lib()->pIVyxDmsLibrary.get()->get_Session(&form), S_OK);
        const auto session = sessionOf(form);
        const CallerSessionScope as(session->achServiceToken, 0);
        vyxdmobj_ObjectFree(asDmObj(session.get()));
        plat::ComRef<IQanCacheSoapClient> cache;
        EXPECT_EQ(plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IQanCacheSoapClient, reinterpret_cast<void**>(cache.out())),
                  S_OK);
        Login login{"(unread)", ""};
        if (!cache.p || cached.empty())
            return login;
        const plat::Bstr machine = plat::Bstr::fromUtf8(plat::computerName());
        const plat::Bstr url = plat::Bstr::fromUtf8(a->url());
        EXPECT_EQ(cache->Initialize(machine.get(), url.get()), S_OK);
        plat::ComRef<IVyxDmsCache> files;
        EXPECT_EQ(cache->QueryInterface(IID_IVyxDmsCache, reinterpret_cast<void**>(files.out())), S_OK);
        IVyxDmsTransferMulti* transfer = nullptr;
        const plat::Bstr name = plat::Bstr::fromUtf8(cached.string());
        if (!files.p || FAILED(files->GetCacheFile(name.get(), &transfer)) || !transfer)
            return login;
        plat::ComRef<IVyxDmsTransferMulti> local;
        const fs::path into = qantest::freshFolder("cached");
        const plat::Bstr folder = plat::Bstr::fromUtf8(into.string());
        if (SUCCEEDED(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                             IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(local.out()))) &&
            SUCCEEDED(local->DownloadFiles(transfer, folder.get()))) {
            plat::Variant payload;
            DmObj* object = objectOf(k, nullptr);
            if (SUCCEEDED(vyxcache_fileCacheFileRead(&payload, nullptr, (into / cached.filename()).c_str())) &&
                SUCCEEDED(vyxdmobj_ObjectCreateFromVariantOfKind(object, &payload, k.kind)))
                login = k.get(object);
            vyxdmobj_ObjectAllocFree(&object);
        }
        transfer->Release();
        return login;
    };
    for (const Keeper& k : keepers) {
        EXPECT_EQ(fromLibrary(bob, k), withoutPassword) << k.what;
        EXPECT_EQ(fromCache(bob, k), withoutPassword) << k.what;
        EXPECT_EQ(fromLibrary(admin, k), whole) << k.what;
        EXPECT_EQ(fromCache(admin, k), whole) << k.what;

        // Sent back empty: the stored password stays, and still reaches
        // the administrator alone.
        ASSERT_EQ(write(admin, k, withoutPassword), S_OK) << k.what;
        EXPECT_EQ(fromLibrary(admin, k), whole) << k.what;
        EXPECT_EQ(fromLibrary(bob, k), withoutPassword) << k.what;
        // Another user's login, sent without a password, does not take the
        // stored one.
        const Login other{kBob, ""};
        ASSERT_EQ(write(admin, k, other), S_OK) << k.what;
        EXPECT_EQ(fromLibrary(admin, k), other) << k.what;
        ASSERT_EQ(write(admin, k, whole), S_OK) << k.what;
    }
}

// What hostile peers send (a login with a wrong password, calls under
// another login's token, a password change with a wrong old password) and
// what the servers answer leave no password, encrypted or not, and no
// login's token in any log or output of the servers.
TEST_F(SeveralServers, NoLogHoldsAPasswordOrATokenThatPeersSent)
{
    constexpr const char* kGuess = "guessed-secret-9";
    constexpr const char* kNew = "bobs-new-secret-7";
    // The first server traces every detail.
    a = std::make_unique<ServerProcess>(qantest::dataHome(), std::vector<std::string>{"QAN_TRACE_LEVEL=5"});
    ASSERT_FALSE(a->url().empty()) << a->output();
    Client admin(repository, a->url());
    Client bob(repository, b->url(), kBob, kBobPassword);
    Client guesser(repository, a->url(), kAdmin, kGuess);
    ASSERT_EQ(admin.login(), S_OK);
    ASSERT_EQ(bob.login(), S_OK);
    EXPECT_TRUE(FAILED(guesser.login()));
    const auto tokenOf = [](Client& client) {
        plat::Variant form;
        EXPECT_EQ(client.lib()->pIVyxDmsLibrary.get()->get_Session(&form), S_OK);
        const auto session = sessionOf(form);
        const std::string token = session->achServiceToken;
        vyxdmobj_ObjectFree(asDmObj(session.get()));
        return token;
    };
    const std::string adminToken = tokenOf(admin), bobToken = tokenOf(bob);
    ASSERT_FALSE(adminToken.empty());
    ASSERT_FALSE(bobToken.empty());
    const auto encrypted = [](const char* password) {
        char text[145] = {};
        DWORD size = sizeof text;
        EXPECT_TRUE(vyxutil_utlStringEncrypt(text, &size, password, static_cast<DWORD>(std::strlen(password)),
                                             nullptr, 0));
        return std::string(text);
    };
    const std::string oldSent = encrypted(kGuess), newSent = encrypted(kNew);
    {
        Command change(9);
        vyxutil_utlSafeStrcpy(change.text(cdtwstest::kArgs), kDocCmdPasswordSize, oldSent.c_str());
        vyxutil_utlSafeStrcpy(change.text(cdtwstest::kArgs + kDocCmdPasswordSize), kDocCmdPasswordSize,
                              newSent.c_str());
        EXPECT_TRUE(FAILED(bob.run(change))) << "a wrong old password changes nothing";
    }
    {
        // Bob's name with the administrator's token, through both servers.
        RawClient raw(a->url());
        auto forged = sessionFor(repository, a->url(), plat::computerName(), kBob, kBobPassword);
        setText(forged->achServiceToken, adminToken);
        plat::Variant session = variantOf(*forged);
        plat::Variant command = objectCommand(kObjCmdRead);
        plat::Variant objects = libraryConfiguration("");
        ASSERT_EQ(raw.call("ObjectCmd", {&session, &command, &objects}), S_OK);
        EXPECT_EQ(errorCodeOf(command, vyxDmObjTypeObjectCmd, 776), E_ACCESSDENIED);
    }
    DocId id{};
    ASSERT_EQ(admin.add("secrets.dwg", "content", &id), S_OK);
    ASSERT_EQ(admin.checkOut(id), S_OK);
    EXPECT_TRUE(FAILED(bob.checkOut(id)));

    std::string texts = outputs();
    for (const auto& entry : fs::recursive_directory_iterator(qantest::dataHome() / "logs"))
        if (entry.is_regular_file())
            texts += readFile(entry.path());
    ASSERT_NE(texts.find(" qanserver L5 "), std::string::npos) << "the detail lines are there";
    for (const std::string& secret : {std::string(kPassword), std::string(kBobPassword), std::string(kGuess),
                                      std::string(kNew), oldSent, newSent, adminToken, bobToken})
        EXPECT_EQ(texts.find(secret), std::string::npos) << secret;
}

// 16 clients over both servers add and check in at once; the second server
// is killed in the middle. What any server acknowledged is in the library,
// and the first server goes on serving.
TEST_F(SeveralServers, SixteenClientsLoseNothingAcknowledgedWhenOneServerIsKilled)
{
    constexpr int kClients = 16, kRounds = 3;
    struct Acknowledged {
        DocId id{};
        std::string content;
    };
    std::mutex lock;
    std::vector<Acknowledged> acknowledged;
    std::atomic<int> done{0};
    std::atomic<int> failedOnFirst{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        const bool onFirst = c % 2 == 0;
        const std::string url = onFirst ? a->url() : b->url();
        clients.emplace_back([&, c, onFirst, url] {
            Client client(repository, url);
            if (FAILED(client.login())) {
                failedOnFirst += onFirst;
                return;
            }
            for (int r = 0; r < kRounds; ++r) {
                const std::string name = "c" + std::to_string(c) + "r" + std::to_string(r) + ".dwg";
                DocId id{};
                const bool ok = SUCCEEDED(client.add(name, name + " one", &id)) && SUCCEEDED(client.checkOut(id)) &&
                                SUCCEEDED(client.checkIn(&id, name + " two"));
                if (!ok) {
                    failedOnFirst += onFirst;
                    continue;
                }
                ++done;
                const std::lock_guard<std::mutex> held(lock);
                acknowledged.push_back({id, name + " two"});
            }
        });
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (done < kClients / 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b->stop(SIGKILL);
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(failedOnFirst.load(), 0) << "the first server served on";
    EXPECT_GE(acknowledged.size(), static_cast<std::size_t>(kClients / 2 * kRounds));

    Client check(repository, a->url());
    ASSERT_EQ(check.login(), S_OK);
    for (const auto& ack : acknowledged)
        EXPECT_EQ(check.contentOf(ack.id), ack.content) << ack.id.achFileName;
}

// 32 clients add and check in on one server while it is killed three times
// at moments drawn at random, and started again each time. Every add and
// check-in that the server acknowledged is in the library with its content
// whole: an answer comes only once the change is on disk, whatever else
// was syncing with it when the server died.
TEST_F(SeveralServers, ThirtyTwoClientsLoseNothingAcknowledgedWhenTheServerIsKilledThreeTimes)
{
    constexpr int kClients = 32, kKills = 3;
    b->stop(SIGTERM);   // one server here; the second is not needed
    std::random_device entropy;
    const unsigned seed = entropy();
    std::mt19937 draw(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    // How many times the server was started again, and whether it is being
    // killed and started now; it comes back on its port.
    const std::string url = a->url();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    std::mutex serverLock;
    int generation = 0;
    bool down = false;
    const auto current = [&] {
        const std::lock_guard<std::mutex> held(serverLock);
        return std::make_pair(generation, down);
    };

    struct Acknowledged {
        DocId id{};
        std::string content;
    };
    std::mutex lock;
    std::vector<Acknowledged> acknowledged;
    std::atomic<int> sinceStart{0}, failedWhileUp{0};
    std::atomic<bool> stop{false};
    std::string firstFailure;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            // A request that fails while the server runs on, from the start
            // in which it began, is a fault; else it waits for the server.
            const auto failed = [&](int began, const char* what) {
                auto [now, isDown] = current();
                const bool fault = now == began && !isDown;
                if (fault) {
                    ++failedWhileUp;
                    const std::lock_guard<std::mutex> held(lock);
                    if (firstFailure.empty())
                        firstFailure = std::string(what) + " of client " + std::to_string(c);
                }
                while (!stop && isDown) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    std::tie(now, isDown) = current();
                }
                return fault;
            };
            // A slow login may meet the first kill too.
            Client client(repository, url);
            for (;;) {
                const int began = current().first;
                if (SUCCEEDED(client.login()))
                    break;
                if (failed(began, "login") || stop)
                    return;
            }
            for (int r = 0; !stop; ++r) {
                const std::string name = "k" + std::to_string(c) + "r" + std::to_string(r) + ".dwg";
                // Some kilobytes, each file its own, so that a torn or
                // swapped file shows.
                std::string first = name + ":";
                while (first.size() < 6000)
                    first += std::to_string(first.size() * 31 + c) + ",";
                const std::string second = first + "checked in";
                const int began = current().first;
                DocId id{};
                if (FAILED(client.add(name, first, &id))) {
                    failed(began, "add");
                    continue;
                }
                {
                    const std::lock_guard<std::mutex> held(lock);
                    acknowledged.push_back({id, first});
                }
                ++sinceStart;
                if (FAILED(client.checkOut(id))) {
                    failed(began, "check-out");
                    continue;
                }
                if (FAILED(client.checkIn(&id, second))) {
                    failed(began, "check-in");
                    continue;
                }
                const std::lock_guard<std::mutex> held(lock);
                acknowledged.push_back({id, second});
            }
        });

    // Each kill comes once the clients have had some adds answered since
    // the last start, at a moment drawn from the next few hundred
    // milliseconds.
    std::uniform_int_distribution<int> pause(50, 600);
    const auto waitForAdds = [&](int adds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (sinceStart < adds && failedWhileUp < kClients && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    for (int k = 0; k < kKills; ++k) {
        waitForAdds(kClients / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(draw)));
        {
            const std::lock_guard<std::mutex> held(serverLock);
            down = true;
        }
        a->stop(SIGKILL);
        a->start(port);
        if (a->url() != url) {
            ADD_FAILURE() << "not started again on its port: " << a->output();
            break;
        }
        sinceStart = 0;
        const std::lock_guard<std::mutex> held(serverLock);
        ++generation;
        down = false;
    }
    if (!current().second)
        waitForAdds(kClients / 2);
    stop = true;
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(failedWhileUp.load(), 0) << firstFailure << "\n" << a->output();
    EXPECT_GE(acknowledged.size(), static_cast<std::size_t>(kClients * 2));

    ASSERT_FALSE(current().second);
    Client check(repository, url);
    ASSERT_EQ(check.login(), S_OK) << a->output();
    int lost = 0;
    for (const auto& ack : acknowledged)
        if (check.contentOf(ack.id) != ack.content && ++lost <= 5)
            ADD_FAILURE() << "acknowledged and not found whole: " << ack.id.achFileName;
    EXPECT_EQ(lost, 0) << "of " << acknowledged.size();
}

// Document numbers drawn through both servers at once: each number once,
// none skipped (the numbering's lock holds across the servers).
TEST_F(SeveralServers, NumbersDrawnThroughBothServersAtOnceAreEachDrawnOnce)
{
    constexpr LONG kCmdNumbers = 55;
    constexpr std::size_t kNumberCount = 4472, kNumberCfg = 4737;
    constexpr int kDraws = 4;
    constexpr LONG kEach = 2;
    {
        Client setup(repository, a->url());
        ASSERT_EQ(setup.login(), S_OK);
        DmObj* cfg = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocNumberCfg, nullptr);
        setText(cfg->hdr.achName, "Shared");
        reinterpret_cast<DocNumberCfg*>(cfg)->dwFlags = 1 | (3 << 4);   // numeric, width 3
        setText(reinterpret_cast<DocNumberCfg*>(cfg)->achText61, "001");
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects = listOf(cfg);
        vyxdmobj_ObjectAllocFree(&cfg);
        ASSERT_EQ(setup.lib()->pIVyxDmsLibrary->ObjectCmd(&command, &objects), S_OK);
    }
    std::mutex lock;
    std::vector<std::string> drawn;
    std::atomic<int> failures{0};
    std::vector<std::thread> drawers;
    for (const std::string& url : {a->url(), b->url()})
        drawers.emplace_back([&, url] {
            Client client(repository, url);
            if (FAILED(client.login())) {
                ++failures;
                return;
            }
            for (int i = 0; i < kDraws; ++i) {
                Command command(kCmdNumbers);
                setText(command, kNumberCfg, "Shared");
                command.at<LONG>(kNumberCount) = kEach;
                cdtwstest::DocIds ids;
                cdtwstest::Reply reply;
                cdtwstest::send(client.lib()->pIVyxDmsLibrary.get(), command, &ids, reply);
                if (reply.hr != S_OK) {
                    ++failures;
                    continue;
                }
                const std::lock_guard<std::mutex> held(lock);
                for (DWORD n = 0; n < ids.size(); ++n)
                    drawn.push_back(ids[n].achFileName);
            }
        });
    for (auto& t : drawers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 2 * kDraws * kEach; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i);
        expected.push_back(number);
    }
    EXPECT_EQ(drawn, expected);
}

// Commands that succeed leave no error in the servers' traces at the
// default level: the loop of a user's work (add, check-out, check-in, a
// copy), after one loop that warms the server up (its first reads of the
// library's configuration, which its cache does not hold yet).
TEST_F(SeveralServers, CommandsThatSucceedTraceNoError)
{
    Client client(repository, a->url());
    ASSERT_EQ(client.login(), S_OK);
    const auto loop = [&](int round) {
        DocId id{};
        const std::string name = "loop" + std::to_string(round) + ".dwg";
        ASSERT_EQ(client.add(name, "first", &id), S_OK);
        ASSERT_EQ(client.checkOut(id), S_OK);
        ASSERT_EQ(client.checkIn(&id, "second"), S_OK);
        ASSERT_EQ(client.contentOf(id), "second");
    };
    ASSERT_NO_FATAL_FAILURE(loop(0));
    const fs::path logs = qantest::dataHome() / "logs";
    std::map<fs::path, std::uintmax_t> before;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logs, ec))
        before[entry.path()] = entry.file_size(ec);
    for (int round = 1; round <= 3; ++round)
        ASSERT_NO_FATAL_FAILURE(loop(round));
    std::string errors;
    for (const auto& entry : fs::directory_iterator(logs, ec)) {
        const std::string text = readFile(entry.path());
        std::istringstream lines(text.substr(std::min<std::size_t>(before[entry.path()], text.size())));
        for (std::string line; std::getline(lines, line);)
            if (line.find(" qanserver L1 ") != std::string::npos)
                errors += entry.path().filename().string() + ": " + line + "\n";
    }
    EXPECT_EQ(errors, "");
}

// The most memory the process has held so far, in bytes.
std::size_t peakMemoryOf(pid_t pid)
{
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// A request from a sender without a login cannot make the server expand
// much: a session (of a command or a logout), or the command that carries
// the refusal, whose compressed form states 160 MiB (and truly expands to
// it) is answered as a damaged one is, and the server's peak memory stays
// about where it was.
TEST(LibraryOverSoap, ARecordStatingHundredsOfMegabytesIsRefusedBeforeTheLoginUnexpanded)
{
    registerModules();
    ServerProcess server(qantest::dataHome());
    ASSERT_FALSE(server.url().empty()) << server.output();
    RawClient raw(server.url());
    constexpr std::size_t kStated = std::size_t{160} << 20;
    // A record's own bytes followed by zeros to kStated, compressed: a form
    // that expands as far as it states.
    const auto swollen = [&](const DmObj* record) {
        plat::Variant plain;
        EXPECT_EQ(vyxdmobj_ObjectWriteToPlainVariant(&plain, record), S_OK);
        qantest::Bytes bytes(kStated, 0);
        const auto own = plat::bytesOf(&plain);
        std::copy(own.begin(), own.end(), bytes.begin());
        plat::Variant v = plat::byteArrayVariant(bytes);
        EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
        return v;
    };
    const auto damaged = [](const plat::Variant& form) {
        auto bytes = plat::bytesOf(&form);
        return plat::byteArrayVariant(qantest::Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    };
    auto session = sessionFor("no_such_repository", server.url());
    const plat::Variant sessionForm = variantOf(*session);
    const plat::Variant bigSession = swollen(asDmObj(session.get()));
    vyxdmobj_ObjectFree(asDmObj(session.get()));
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    const plat::Variant commandForm = objectCommand(kObjCmdRead);
    const plat::Variant bigCommand = swollen(command);
    vyxdmobj_ObjectAllocFree(&command);

    // The command's answer to a session and a command as given.
    const auto answer = [&](const plat::Variant& s, const plat::Variant& c) {
        plat::Variant sent, record, objects;
        plat::VariantCopy(&sent, &s);
        plat::VariantCopy(&record, &c);
        EXPECT_EQ(raw.call("ObjectCmd", {&sent, &record, &objects}), S_OK);
        return errorCodeOf(record, vyxDmObjTypeObjectCmd, 776);
    };
    const auto loggedOut = [&](const plat::Variant& s) {
        plat::Variant sent;
        plat::VariantCopy(&sent, &s);
        EXPECT_EQ(raw.call("Logout", {&sent}), S_OK);
        return sessionErrorOf(sent);
    };
    const HRESULT damagedSession = answer(damaged(sessionForm), commandForm);
    const HRESULT damagedCommand = answer(sessionForm, damaged(commandForm));
    const HRESULT damagedLogout = loggedOut(damaged(sessionForm));
    EXPECT_TRUE(FAILED(damagedSession));
    EXPECT_TRUE(FAILED(damagedCommand));
    EXPECT_TRUE(FAILED(damagedLogout));
    // What a request as long takes to be read is in the peak before.
    const plat::Variant noise =
        plat::byteArrayVariant(qantest::randomBytes(plat::bytesOf(&bigSession).size(), 7));
    answer(noise, noise);
    const std::size_t before = peakMemoryOf(server.pid());
    ASSERT_GT(before, 0u);
    EXPECT_EQ(answer(bigSession, commandForm), damagedSession);
    EXPECT_EQ(answer(sessionForm, bigCommand), damagedCommand);
    EXPECT_EQ(loggedOut(bigSession), damagedLogout);
    const std::size_t after = peakMemoryOf(server.pid());
    EXPECT_LT(after, before + kStated / 4) << "peak before " << before << ", after " << after;
}

namespace {

// A list's form with its count word set to count, and zeros after its
// entries up to padding bytes in all, compressed.
plat::Variant restated(const plat::Variant& list, DWORD count, std::size_t padding = 0)
{
    plat::Variant plain;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&plain, &list), S_OK);
    const auto own = plat::bytesOf(&plain);
    qantest::Bytes bytes(own.begin(), own.end());
    std::memcpy(bytes.data(), &count, sizeof count);
    if (bytes.size() < padding)
        bytes.resize(padding, 0);
    plat::Variant v = plat::byteArrayVariant(bytes);
    EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
    return v;
}

// A list of n choice lists, each holding values values of length bytes.
plat::Variant choiceLists(DWORD n, DWORD values, std::size_t length)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    const std::string text(length, 'v');
    for (DWORD i = 0; i < n; ++i) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeCvlListCfg, nullptr);
        setText(object->hdr.achName, "Hostile" + std::to_string(i));
        auto* cvl = reinterpret_cast<CvlListCfg*>(object);
        vyxutil_utlVyxListCreate(&cvl->values, values, sizeof(plat::Slot<char>));
        for (DWORD v = 0; v < values; ++v) {
            auto* slot = static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(&cvl->values, v, sizeof(plat::Slot<char>)));
            vyxutil_utlMemAlloc(slot, static_cast<DWORD>(length) + 1, 1, 1);
            std::memcpy(slot->get(), text.data(), length);
        }
        vyxdmobj_ObjectListAddObject(&list, object);
        vyxdmobj_ObjectAllocFree(&object);
    }
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&v, &list), S_OK);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

// A tree of links, width children to every node down to depth levels.
void growTree(CpDoc* node, int width, int depth)
{
    if (depth == 0)
        return;
    vyxutil_utlVyxListCreate(&node->children, static_cast<DWORD>(width), sizeof(CpDoc));
    for (int i = 0; i < width; ++i) {
        auto* child = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, static_cast<DWORD>(i), sizeof(CpDoc)));
        LONG command = 11;
        vyxdmobj_ObjectInitialize(asDmObj(child), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, &command);
        growTree(child, width, depth - 1);
    }
}

plat::Variant linkTree(int width, int depth)
{
    DmObj* root = nullptr;
    LONG command = 11;
    vyxdmobj_ObjectAllocInitialize(&root, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, &command);
    growTree(reinterpret_cast<CpDoc*>(root), width, depth);
    plat::Variant v = listOf(root);
    vyxdmobj_ObjectAllocFree(&root);
    return v;
}

// Zeros of the length, compressed.
plat::Variant compressedZeros(std::size_t length)
{
    plat::Variant v = plat::byteArrayVariant(qantest::Bytes(length, 0));
    EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
    return v;
}

}  // namespace

// After the login, what reading a request makes is counted for the request
// as a whole against the listener's bound: objects, their tables and texts
// and every expansion. A request that would make more is answered with a
// fault whose words the client's record carries, before anything of it is
// done; the next request is served. A count its entries do not bear out is
// refused as a damaged list is.
TEST(LibraryOverSoap, ARequestWhoseReadingWouldMakeTooMuchIsRefusedInWordsAndTheNextIsServed)
{
    registerModules();
    Repository repository("soap_request_memory");
    plat::soap::SoapListenerOptions options;
    options.requestMemoryBytes = std::size_t{8} << 20;
    Service service(options);
    ClientLibrary library(repository.name, service.listener.baseUrl());
    ASSERT_EQ(vyxlibmg_libraryLogin(library.lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(library.lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = library.lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    ASSERT_NO_FATAL_FAILURE(configureLibrary(driver));

    const HRESULT tooLarge = plat::hresultFromWin32(plat::ERROR_NOT_ENOUGH_QUOTA);
    const std::string words = "The request is too large: reading it would take more than the 8 MB the server allows "
                              "one request, so nothing of it is done. Send fewer or smaller objects at a time.";
    const auto wordsOf = [](const plat::Variant& record, LONG kind) {
        libsoap::Record decoded(kind);
        VyxErrorBlock block{};
        if (decoded.decode(&record) == S_OK)
            std::memcpy(&block, reinterpret_cast<BYTE*>(decoded.get()) + libsoap::errorCodeOffset(kind) - 4,
                        sizeof block);
        return std::string(block.system.achText);
    };
    // A library configuration naming this class leads each list written.
    const auto led = [](const plat::Variant& rest) {
        plat::Variant form = libraryConfiguration("Refused");
        utlVyxList list{}, more{};
        EXPECT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &form), S_OK);
        if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&more, &rest)))
            for (DWORD i = 0; i < more.dwNumInList; ++i)
                vyxdmobj_ObjectListAddObject(&list, static_cast<DmObj*>(vyxutil_utlVyxListItem(&more, i, kDmObjLargestSize)));
        plat::Variant v;
        EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&v, &list), S_OK);
        vyxdmobj_ObjectListFree(&list);
        vyxdmobj_ObjectListFree(&more);
        return v;
    };
    const plat::Variant three = choiceLists(3, 1, 8);
    const struct Case {
        const char* what;
        plat::Variant objects;
        bool refusedAsTooLarge;   // else as a damaged list, inside the record
    } cases[] = {
        {"many small objects", led(choiceLists(100, 0, 0)), true},
        {"entries holding large texts", led(choiceLists(5, 1, std::size_t{2} << 20)), true},
        {"many nested lists", led(linkTree(12, 3)), true},
        {"a stated count its zeros bear out", restated(led(three), 40000, std::size_t{20} << 20), true},
        {"a stated count far past its entries", restated(led(three), 1000000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(plat::bytesOf(&c.objects).size(), std::size_t{1} << 20) << "a small request";
        plat::Variant command = objectCommand(kObjCmdWrite);
        plat::Variant objects;
        plat::VariantCopy(&objects, &c.objects);
        const HRESULT hr = driver->ObjectCmd(&command, &objects);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(hr == tooLarge, c.refusedAsTooLarge) << std::hex << hr;
        EXPECT_EQ(wordsOf(command, vyxDmObjTypeObjectCmd) == words, c.refusedAsTooLarge);

        // Nothing of it reached the library, and the next request is served.
        plat::Variant read = objectCommand(kObjCmdRead);
        plat::Variant stored = libraryConfiguration("");
        ASSERT_EQ(driver->ObjectCmd(&read, &stored), S_OK);
        utlVyxList list{};
        ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &stored), S_OK);
        ASSERT_EQ(list.dwNumInList, 1u);
        EXPECT_STREQ(vyxutil_utlVyxListItems<LibCfg>(list)->properties.achClass, "DocClass");
        vyxdmobj_ObjectListFree(&list);
    }

    // Lists each under the bound that together pass it: a document command's
    // two lists of 1.5 MB each (each expansion paying for the buffers it
    // fills on its way as well).
    Command docIdCommand(kCheckout);
    plat::Variant dmCommand;
    vyxdmobj_ObjectWriteToVariant(&dmCommand, docIdCommand.object);
    constexpr std::size_t kList = std::size_t{3} << 19;
    plat::Variant ids = compressedZeros(kList), extra = compressedZeros(kList);
    IUnknown* download = nullptr;
    EXPECT_EQ(driver->DocIdCmd(&dmCommand, &ids, &extra, &download, nullptr), tooLarge);
    EXPECT_EQ(download, nullptr);
    EXPECT_EQ(wordsOf(dmCommand, vyxDmObjTypeDmCmd), words);
    // Either alone is read.
    plat::Variant alone = compressedZeros(kList), none;
    vyxdmobj_ObjectWriteToVariant(&dmCommand, docIdCommand.object);
    EXPECT_NE(driver->DocIdCmd(&dmCommand, &alone, &none, &download, nullptr), tooLarge);
    if (download)
        download->Release();
}

// A logged-in sender's hand-made request of 64 KB, a list of as many small
// objects as its compressed form holds, once made the server hold a page or
// more of each 95,000-byte entry it made for them (some 130 MB for this
// one). It is refused with a fault, and the server's peak memory grows by
// little more than the bound of one request.
TEST(LibraryOverSoap, AHandMadeRequestOfSixtyFourKilobytesSwellsTheServerNoFurtherThanItsBound)
{
    registerModules();
    Repository repository("soap_swelling");
    constexpr std::size_t kBound = std::size_t{32} << 20;
    ServerProcess server(qantest::dataHome(), {"QAN_LISTENER_REQUEST_MEMORY_MB=32"});
    ASSERT_FALSE(server.url().empty()) << server.output();
    RawClient raw(server.url());
    plat::Variant login = variantOf(*sessionFor(repository.name, server.url()));
    ASSERT_EQ(raw.call("Login", {&login}), S_OK);
    ASSERT_EQ(sessionErrorOf(login), S_OK);

    // The list's form: its head, then one object's form again and again.
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeCvlListCfg, nullptr);
    setText(object->hdr.achName, "Swelling");
    plat::Variant objectForm;
    ASSERT_EQ(vyxdmobj_ObjectWriteToPlainVariant(&objectForm, object), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
    const auto listOfMany = [&](DWORD n) {
        const auto form = plat::bytesOf(&objectForm);
        qantest::Bytes bytes(8, 0);
        std::memcpy(bytes.data(), &n, sizeof n);
        for (DWORD i = 0; i < n; ++i)
            bytes.insert(bytes.end(), form.begin(), form.end());
        plat::Variant v = plat::byteArrayVariant(bytes);
        EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
        return v;
    };
    constexpr std::size_t kRequest = 64u << 10;
    DWORD objects = 1024;
    plat::Variant list = listOfMany(objects);
    while (true) {
        plat::Variant more = listOfMany(objects + objects / 4);
        if (plat::bytesOf(&more).size() > kRequest)
            break;
        objects += objects / 4;
        list = std::move(more);
    }
    ASSERT_LE(plat::bytesOf(&list).size(), kRequest);
    // What a request as long takes to be received is in the peak before.
    plat::Variant noise = plat::byteArrayVariant(qantest::randomBytes(plat::bytesOf(&list).size(), 11));
    plat::Variant noiseCommand = objectCommand(kObjCmdRead);
    ASSERT_EQ(raw.call("ObjectCmd", {&login, &noiseCommand, &noise}), S_OK);
    const std::size_t before = peakMemoryOf(server.pid());
    plat::Variant command = objectCommand(kObjCmdRead);
    const HRESULT hr = raw.call("ObjectCmd", {&login, &command, &list});
    const std::size_t after = peakMemoryOf(server.pid());
    std::printf("%u objects in %zu bytes: the server's peak memory grew by %.1f MB (bound %zu MB), from %zu MB\n",
                objects, plat::bytesOf(&list).size(), static_cast<double>(after - before) / (1 << 20), kBound >> 20,
                before >> 20);
    EXPECT_EQ(hr, plat::hresultFromWin32(plat::ERROR_NOT_ENOUGH_QUOTA));
    // The bound pays for what reading makes; the request's own copies and
    // the heap's overhead come on top.
    EXPECT_LT(after - before, kBound + kBound / 4) << "peak before " << before << ", after " << after;
}

namespace {

// A server of its own bound to 32 MB a request, a user without the
// administrator right logged in to it (his session as the login answered
// it), and the server's cache service as his desktop reaches it (every call
// presenting his login).
struct UserOnItsOwnServer {
    Repository repository;
    ServerProcess server;
    plat::Variant login;
    std::string token;
    std::unique_ptr<CacheReader> cache;

    explicit UserOnItsOwnServer(const char* name)
        : repository(name), server(qantest::dataHome(), {"QAN_LISTENER_REQUEST_MEMORY_MB=32"})
    {
        {
            hf::Connection repo;
            repo.connect(repository.name, kAdmin, kPassword);
            repo.users().addUser({kBob, "Bob", "", "", "ClientUserEdit"}, kBobPassword);
        }
        EXPECT_FALSE(server.url().empty()) << server.output();
        RawClient raw(server.url());
        login = variantOf(*sessionFor(repository.name, server.url(), plat::computerName(), kBob, kBobPassword, "Lib1"));
        EXPECT_EQ(raw.call("Login", {&login}), S_OK);
        EXPECT_EQ(sessionErrorOf(login), S_OK);
        token = sessionOf(login)->achServiceToken;
        EXPECT_FALSE(token.empty());
        cache = std::make_unique<CacheReader>(server.url());
        EXPECT_NE(cache->cache.p, nullptr);
    }
};

}  // namespace

// A user may store one cache file, his own preference file. One whose
// compressed form states 160 MB (and truly expands to it) is refused with the
// bound's error before it is expanded: the server's peak memory stays about
// where it was and nothing is stored. His preference file of a few bytes is
// stored as before.
TEST(LibraryOverSoap, ACacheFileStatingMoreThanARequestMayMakeIsRefusedUnexpanded)
{
    registerModules();
    UserOnItsOwnServer user("soap_cache_swelling");
    ASSERT_NE(user.cache->cache.p, nullptr);
    const CallerSessionScope bob(user.token.c_str(), 0);
    const std::string prefs = "usrprefs/libs/lib1/16_clientprefs/16_bob.dat";
    const fs::path stored = qantest::dataHome() / "daveruva" / prefs;
    fs::create_directories(qantest::dataHome() / "daveruva");
    const plat::Bstr name = plat::Bstr::fromUtf8(prefs);
    constexpr std::size_t kStated = std::size_t{160} << 20;

    // What a request as long takes to be received is in the peak before.
    plat::Variant zeros = plat::byteArrayVariant(qantest::Bytes(kStated, 0));
    plat::Variant packed;
    plat::VariantCopy(&packed, &zeros);
    ASSERT_EQ(vyxutil_zipCompressVariantSafearray(&packed), S_OK);
    const plat::Variant noise =
        plat::byteArrayVariant(qantest::randomBytes(plat::bytesOf(&packed).size() * 9 / 10, 5));
    ASSERT_EQ(user.cache->cache->SetCacheFile(name.get(), &noise), S_OK) << user.server.output();
    const std::size_t before = peakMemoryOf(user.server.pid());
    ASSERT_GT(before, 0u);

    EXPECT_EQ(user.cache->cache->SetCacheFile(name.get(), &zeros), plat::hresultFromWin32(plat::ERROR_NOT_ENOUGH_QUOTA));
    const std::size_t after = peakMemoryOf(user.server.pid());
    EXPECT_LT(after, before + kStated / 4) << "peak before " << before << ", after " << after;
    EXPECT_EQ(fs::file_size(stored), plat::bytesOf(&noise).size());

    const plat::Variant small = plat::byteArrayVariant(qantest::Bytes(100, 'p'));
    EXPECT_EQ(user.cache->cache->SetCacheFile(name.get(), &small), S_OK);
    EXPECT_EQ(readFile(stored), std::string(100, 'p'));
}

// A request for support files names them in a list whose form states its
// count: four million empty names cost it a few kilobytes compressed, and
// each once made the server a 261-byte entry and a handle of the process's
// table, which they filled. The names are read where they lie: the server's
// peak memory stays about where it was, the request finds no support file,
// and the next hands out the one asked for.
TEST(LibraryOverSoap, ASupportFileRequestOfMillionsOfNamesMakesNothingForThem)
{
    registerModules();
    UserOnItsOwnServer user("soap_support_names");
    ASSERT_NE(user.cache->cache.p, nullptr);
    const CallerSessionScope bob(user.token.c_str(), 0);
    writeFile(qantest::dataHome() / "daveruva" / "support" / "qanview.dll", "view");
    const auto namesForm = [](DWORD count, const std::string& names) {
        qantest::Bytes bytes(8, 0);
        std::memcpy(bytes.data(), &count, sizeof count);
        bytes.insert(bytes.end(), names.begin(), names.end());
        return plat::byteArrayVariant(bytes);
    };
    const auto ask = [&](const plat::Variant& names, std::string* content) {
        plat::ComRef<IUnknown> files;
        const HRESULT hr = user.cache->cache->GetSupportFiles(&names, &files.p);
        plat::ComRef<IVyxDmsTransferMulti> transfer;
        BSTR path = nullptr;
        if (files.p && files->QueryInterface(IID_IVyxDmsTransferMulti, transfer.out()) == S_OK &&
            transfer->GetFileName(&path, 0) == S_OK)
            *content = readFile(plat::bstrToUtf8(path));
        plat::SysFreeString(path);
        return hr;
    };
    constexpr DWORD kNames = DWORD{4} << 20;
    const plat::Variant many = namesForm(kNames, std::string(kNames, '\0'));
    std::string content;
    // A form as long that is no list (its count past its bytes) is in the peak before.
    EXPECT_EQ(ask(namesForm(kNames + 1, std::string(kNames, '\0')), &content), E_INVALIDARG);
    const std::size_t before = peakMemoryOf(user.server.pid());
    ASSERT_GT(before, 0u);
    EXPECT_EQ(ask(many, &content), E_FAIL);
    const std::size_t after = peakMemoryOf(user.server.pid());
    EXPECT_LT(after, before + (std::size_t{64} << 20)) << "peak before " << before << ", after " << after;
    EXPECT_EQ(content, "");
    EXPECT_EQ(ask(namesForm(2, std::string("missing.dll\0qanview.dll\0", 24)), &content), S_OK);
    EXPECT_EQ(content, "view");
}

// A file pair's header is a record and its form word, a few hundred bytes
// expanded. One whose compressed form states 160 MB (and truly expands to
// it, the record leading) is refused as a damaged header is, before it is
// expanded: the server's peak memory stays about where it was.
TEST(LibraryOverSoap, AFileHeaderStatingHundredsOfMegabytesIsRefusedUnexpanded)
{
    registerModules();
    UserOnItsOwnServer user("soap_file_header");
    RawClient raw(user.server.url());
    SoapFileHeader header{};
    std::strcpy(header.szFileName, "plan.dwg");
    const auto headerForm = [&](std::size_t length) {
        qantest::Bytes bytes(std::max(length, sizeof header + 4), 0);
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + sizeof header, &kSoapFilePlain, sizeof kSoapFilePlain);
        plat::Variant v = plat::byteArrayVariant(bytes);
        EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&v), S_OK);
        return v;
    };
    // A configuration command carrying one file: the session, the command,
    // the objects, and the file's pair.
    const auto send = [&](const plat::Variant& fileHeader) {
        plat::ComRef<plat::soap::ISoapSentAttachments> sent;
        EXPECT_EQ(plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         plat::soap::IID_ISoapSentAttachments, sent.out()),
                  S_OK);
        DmObj* record = nullptr;
        vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        plat::Variant command;
        vyxdmobj_ObjectWriteToVariant(&command, record);
        vyxdmobj_ObjectAllocFree(&record);
        const plat::Variant objects = libraryConfiguration("Kept");
        const plat::Variant content = plat::byteArrayVariant(qantest::Bytes(64, 'c'));
        const VARIANT* parts[] = {&user.login, &command, &objects, &fileHeader, &content};
        for (const VARIANT* part : parts)
            EXPECT_EQ(vyxsoap_AddByteArrayAttachment(sent.p, part), S_OK);
        plat::Variant request;
        request.vt = plat::VT_UNKNOWN;
        request.punkVal = sent.p;
        sent.p->AddRef();
        plat::Variant answer;
        const HRESULT hr = raw.call("CfgCmd", {&request, &answer});
        plat::ComRef<plat::soap::ISoapReceivedAttachments> received;
        plat::Variant answered;
        if (answer.vt == plat::VT_UNKNOWN && answer.punkVal &&
            answer.punkVal->QueryInterface(plat::soap::IID_ISoapReceivedAttachments, received.out()) == S_OK)
            vyxsoap_GetByteArrayAttachment(&answered, received.p, 0);
        EXPECT_EQ(hr, S_OK);
        return errorCodeOf(answered, vyxDmObjTypeCfgCmd, 9432);
    };
    constexpr std::size_t kStated = std::size_t{160} << 20;
    const plat::Variant swollen = headerForm(kStated);
    const HRESULT damaged = send(plat::byteArrayVariant(qantest::Bytes(100, 0)));
    EXPECT_TRUE(FAILED(damaged));
    // What a request as long takes to be received is in the peak before.
    send(plat::byteArrayVariant(qantest::randomBytes(plat::bytesOf(&swollen).size(), 3)));
    const std::size_t before = peakMemoryOf(user.server.pid());
    ASSERT_GT(before, 0u);
    EXPECT_EQ(send(swollen), damaged);
    const std::size_t after = peakMemoryOf(user.server.pid());
    EXPECT_LT(after, before + kStated / 4) << "peak before " << before << ", after " << after;
    EXPECT_NE(send(headerForm(0)), damaged) << "a header as the clients send it is read";
}

// Rendition and lifecycle requests are filed under the user who queued them.
// A user who is no administrator changes, through the configuration
// commands, his own requests and none of another's: writing one whole,
// deleting it, setting its status or locking it is refused, and it stays as
// it was; a request he writes whole under another's name is filed under his
// own. The administrator changes any.
TEST(LibraryOverSoap, AUserChangesHisOwnRequestsAndNoneOfAnothers)
{
    registerModules();
    Repository repository("soap_request_owners");
    constexpr const char* kKeeper = "keeper";
    constexpr const char* kKeeperPassword = "keeper-secret-1";
    {
        hf::Connection repo;
        repo.connect(repository.name, kAdmin, kPassword);
        repo.users().addUser({kBob, "Bob", "", "", "ClientUserEdit"}, kBobPassword);
        repo.users().addUser({kKeeper, "Keeper", "", "", "ClientUserEdit"}, kKeeperPassword);
    }
    ServerProcess server(qantest::dataHome());
    ASSERT_FALSE(server.url().empty()) << server.output();
    ClientLibrary admin(repository.name, server.url()), bob(repository.name, server.url(), kBob, kBobPassword),
        keeper(repository.name, server.url(), kKeeper, kKeeperPassword);
    for (ClientLibrary* library : {&admin, &bob, &keeper}) {
        ASSERT_EQ(vyxlibmg_libraryLogin(library->lib, 0, {}), S_OK) << server.output();
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(library->lib, 0, {}), S_OK);
    }

    // A request of the kind (its requester's name and a note in texts the
    // kind keeps), the command on it, and the stored one as the administrator
    // reads it: its requester and note, empty when none is stored.
    struct Kind {
        LONG kind;
        std::size_t requester, note;
        DWORD flags;   // a lifecycle request of sub-type 1 is keyed by its short id
    };
    const auto request = [](const Kind& k, const char* shortId, const char* requester, const char* note) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, k.kind, nullptr);
        setText(object->hdr.achShortId, shortId);
        auto* bytes = reinterpret_cast<char*>(object);
        vyxutil_utlSafeStrcpy(bytes + k.requester, 65, requester);
        vyxutil_utlSafeStrcpy(bytes + k.note, 65, note);
        std::memcpy(bytes + 1140, &k.flags, sizeof k.flags);
        plat::Variant v = listOf(object);
        vyxdmobj_ObjectAllocFree(&object);
        return v;
    };
    const auto command = [&](ClientLibrary& who, LONG code, plat::Variant objects) {
        DmObj* record = nullptr;
        vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        std::memcpy(reinterpret_cast<BYTE*>(record) + kCfgCmdOperation, &code, sizeof code);
        return cfgCommandOf(who, record, std::move(objects));
    };
    const auto stored = [&](const Kind& k, const char* shortId) {
        std::pair<std::string, std::string> found;
        plat::Variant read = objectCommand(kObjCmdRead);
        plat::Variant back = request(k, shortId, "", "");
        utlVyxList list{};
        if (admin.lib->pIVyxDmsLibrary->ObjectCmd(&read, &back) == S_OK &&
            SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &back)) && list.dwNumInList == 1) {
            const char* r = reinterpret_cast<const char*>(vyxutil_utlVyxListItems<BYTE>(list));
            found = {r + k.requester, r + k.note};
        }
        vyxdmobj_ObjectListFree(&list);
        return found;
    };
    using Filed = std::pair<std::string, std::string>;
    const struct Case {
        const char* what;
        ClientLibrary* who;
        LONG code;
        const char* shortId;
        const char* requester;
        HRESULT answer;
        Filed after;
    } cases[] = {
        {"another's written whole", &bob, vyxDmCfgCmdPut, "2000001", kKeeper, E_ACCESSDENIED, {kKeeper, "keeper's"}},
        {"another's modified", &bob, vyxDmCfgCmdModify, "2000001", kKeeper, E_ACCESSDENIED, {kKeeper, "keeper's"}},
        {"another's status set", &bob, vyxDmCfgCmdSetStatus, "2000001", kKeeper, E_ACCESSDENIED, {kKeeper, "keeper's"}},
        {"another's locked", &bob, kCfgCmdRequestLock, "2000001", kKeeper, E_ACCESSDENIED, {kKeeper, "keeper's"}},
        {"another's deleted", &bob, vyxDmCfgCmdDelete, "2000001", kKeeper, E_ACCESSDENIED, {kKeeper, "keeper's"}},
        {"a new one under another's name", &bob, vyxDmCfgCmdPut, "2000003", kKeeper, S_OK, {kBob, "changed"}},
        {"his own written whole", &bob, vyxDmCfgCmdPut, "2000002", kBob, S_OK, {kBob, "changed"}},
        {"his own status set", &bob, vyxDmCfgCmdSetStatus, "2000002", kBob, S_OK, {kBob, "changed"}},
        {"his own deleted", &bob, vyxDmCfgCmdDelete, "2000002", kBob, S_OK, {}},
        {"the administrator's write", &admin, vyxDmCfgCmdPut, "2000001", kKeeper, S_OK, {kKeeper, "changed"}},
        {"the administrator's delete", &admin, vyxDmCfgCmdDelete, "2000001", kKeeper, S_OK, {}},
    };
    const Kind kinds[] = {
        {vyxDmObjTypeRendRequest, offsetof(RendRequest, achName1), offsetof(RendRequest, achName3), 1},
        {vyxDmObjTypeWipRequest, offsetof(WipRequest, achTextA), offsetof(WipRequest, achText1), (1u << 5) | 1u},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        ASSERT_EQ(command(keeper, vyxDmCfgCmdPut, request(k, "2000001", kKeeper, "keeper's")), S_OK);
        ASSERT_EQ(command(bob, vyxDmCfgCmdPut, request(k, "2000002", kBob, "bob's")), S_OK);
        ASSERT_EQ(stored(k, "2000001"), (Filed{kKeeper, "keeper's"}));
        for (const Case& c : cases) {
            EXPECT_EQ(command(*c.who, c.code, request(k, c.shortId, c.requester, "changed")), c.answer) << c.what;
            EXPECT_EQ(stored(k, c.shortId), c.after) << c.what;
        }
    }
}

namespace {

// A repository of its own with the user Bob, served by its own server
// process, and the administrator's and Bob's logins to it over its socket.
struct AdministratorAndBob {
    Repository repository;
    ServerProcess server;
    ClientLibrary admin, bob;

    explicit AdministratorAndBob(const char* name)
        : repository(withBob(name)), server(qantest::dataHome()), admin(repository.name, server.url()),
          bob(repository.name, server.url(), kBob, kBobPassword)
    {
    }
    // Both logged in with their drivers made; the first failure otherwise.
    HRESULT logIn()
    {
        if (server.url().empty())
            return E_FAIL;
        for (ClientLibrary* library : {&admin, &bob}) {
            if (const HRESULT hr = vyxlibmg_libraryLogin(library->lib, 0, {}); FAILED(hr))
                return hr;
            if (const HRESULT hr = vyxlibmg_libraryObjectActivate(library->lib, 0, {}); FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // The same, and the library configured by the administrator
    // (configureLibrary), so that documents of its class can be added.
    HRESULT logInToConfiguredLibrary()
    {
        const HRESULT hr = logIn();
        if (SUCCEEDED(hr))
            configureLibrary(admin.lib->pIVyxDmsLibrary.get());
        return ::testing::Test::HasFatalFailure() ? E_FAIL : hr;
    }

private:
    static Repository withBob(const char* name)
    {
        Repository made(name);
        hf::Connection repo;
        repo.connect(made.name, kAdmin, kPassword);
        repo.users().addUser({kBob, "Bob", "", "", "ClientUserEdit"}, kBobPassword);
        return made;
    }
};

// The records and commands of the folder, lifecycle and hold tests below.
DmObj* newRecord(LONG kind);
DmObj* folderRecord(const FolderId& id);
DmObj* accessEntry(const FolderId& folder, const char* user, LONG level);
HRESULT configureOne(ClientLibrary& who, LONG code, LONG folderSubCode, DmObj* object,
                     const std::vector<FolderId>& parentPath = {});
HRESULT straightOne(ClientLibrary& who, LONG operation, DmObj* object);

}  // namespace

// The alarm, process and approval requests of a job are the job's work,
// whose links (the job given to a user, the request a document's request
// belongs to) only the process configuration commands follow. A user who is
// no administrator writes none of them straight through an object request:
// he neither takes a request's lock from the service, decides an approval,
// deletes a request nor queues a new one for a job, and each stays as it
// was. The administrator's object requests, as the services send them,
// still store them.
TEST(LibraryOverSoap, AUserWritesNoRequestOfAJobStraightThroughAnObjectRequest)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    registerModules();
    AdministratorAndBob logins("soap_job_requests");
    ASSERT_EQ(logins.logIn(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;

    // Each kind keyed by the job "Nightly", and the field that matters in it:
    // the lock holder of an alarm or process request, an approval's decision.
    struct Kind {
        const char* what;
        LONG kind;
        std::size_t keyKind, keyName, field;
        bool text;
    } kinds[] = {
        {"process request", vyxDmObjTypeProcessRequest, pq::kObjType, pq::kObjName, pq::kLockId, true},
        {"approval request", vyxDmObjTypeApprovalRequest, aq::kObjType, aq::kObjName, aq::kStatus, false},
        {"alarm request", vyxDmObjTypeAlarmRequest, offsetof(AlarmRequest, lValue6), offsetof(AlarmRequest, achText1),
         offsetof(AlarmRequest, achText2), true},
    };
    const auto request = [](const Kind& k, const char* shortId, const char* value) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, k.kind, nullptr);
        setText(object->hdr.achShortId, shortId);
        auto* bytes = reinterpret_cast<char*>(object);
        const LONG job = vyxDmObjTypeJobCfg;
        std::memcpy(bytes + k.keyKind, &job, sizeof job);
        vyxutil_utlSafeStrcpy(bytes + k.keyName, 65, "Nightly");
        if (k.kind == vyxDmObjTypeAlarmRequest)
            setText(reinterpret_cast<AlarmRequest*>(object)->achAlarmName, "Hourly");
        if (k.text) {
            vyxutil_utlSafeStrcpy(bytes + k.field, 65, value);
        } else {
            const LONG word = std::atoi(value);
            std::memcpy(bytes + k.field, &word, sizeof word);
        }
        plat::Variant v = listOf(object);
        vyxdmobj_ObjectAllocFree(&object);
        return v;
    };
    const auto straight = [](ClientLibrary& who, LONG operation, plat::Variant objects) {
        plat::Variant command = objectCommand(operation);
        const HRESULT hr = who.lib->pIVyxDmsLibrary->ObjectCmd(&command, &objects);
        return FAILED(hr) ? hr : errorCodeOf(command, vyxDmObjTypeObjectCmd, 776);
    };
    // The field as the administrator reads the stored request; "(none)"
    // when none is stored under the id.
    const auto stored = [&](const Kind& k, const char* shortId) {
        std::string found = "(none)";
        plat::Variant read = objectCommand(kObjCmdRead);
        plat::Variant back = request(k, shortId, "");
        utlVyxList list{};
        if (admin.lib->pIVyxDmsLibrary->ObjectCmd(&read, &back) == S_OK
            && errorCodeOf(read, vyxDmObjTypeObjectCmd, 776) == S_OK
            && SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &back)) && list.dwNumInList == 1) {
            const char* r = reinterpret_cast<const char*>(vyxutil_utlVyxListItems<BYTE>(list));
            LONG word = 0;
            std::memcpy(&word, r + k.field, sizeof word);
            found = k.text ? std::string(r + k.field, strnlen(r + k.field, 65)) : std::to_string(word);
        }
        vyxdmobj_ObjectListFree(&list);
        return found;
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string kept = k.text ? "autobox_1" : "0";
        ASSERT_EQ(straight(admin, kObjCmdWrite, request(k, "3000001", kept.c_str())), S_OK) << logins.server.output();
        ASSERT_EQ(stored(k, "3000001"), kept);
        const char* taken = k.text ? kBob : "1";
        const struct Case {
            const char* what;
            LONG operation;
            const char* shortId;
            std::string after;
        } cases[] = {
            {"its field written", kObjCmdWrite, "3000001", kept},
            {"deleted", kObjCmdDelete, "3000001", kept},
            {"a new one queued", kObjCmdWrite, "3000002", "(none)"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(straight(bob, c.operation, request(k, c.shortId, taken)), E_ACCESSDENIED) << c.what;
            EXPECT_EQ(stored(k, c.shortId), c.after) << c.what;
        }
        EXPECT_EQ(straight(admin, kObjCmdWrite, request(k, "3000001", taken)), S_OK);
        EXPECT_EQ(stored(k, "3000001"), taken) << "the administrator's write";
    }
}

// The folder tree is judged by the server from the login's level on the
// folder, as the folder's access entries give it (else the folder's default
// level): level 2 places a folder, a link or a document in the folder, the
// creator's level 3 changes, unlinks or deletes the folder and its access
// entries; unlinking the tree from its root is the administrator's alone.
// Bob is given each level on the administrator's folder in turn; what his
// level does not allow is refused and leaves the folder as it was, through
// the configuration commands, the assignment command and straight through
// an object request alike.
TEST(LibraryOverSoap, AFolderIsChangedOnlyAsTheLoginsLevelOnItAllows)
{
    registerModules();
    AdministratorAndBob logins("soap_folder_rights");
    ASSERT_EQ(logins.logIn(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;

    constexpr LONG kUpdate = 10, kDefaultLevel = 1;
    const auto folderId = [](const char* shortId) {
        FolderId id{};
        id.dwFlags = static_cast<DWORD>(kDefaultLevel) << kFolderIdLevelShift;
        setText(id.achLocalId, shortId);
        return id;
    };
    const FolderId drawings = folderId("1000001");
    DocId plan{};
    const auto access = [&](const char* user, LONG level) { return accessEntry(drawings, user, level); };
    const auto folderStands = [&] { return configureOne(admin, vyxDmCfgCmdExists, 0, folderRecord(drawings)) == S_OK; };
    const auto member = [&] {
        auto* m = reinterpret_cast<FolderMember*>(newRecord(vyxDmObjTypeFolderMember));
        m->folder = drawings;
        m->folder.lLibType = vyxLibTypeHoldfastMgr;
        m->member = plan;
        return reinterpret_cast<DmObj*>(m);
    };
    // A place of the folder below another ("1000098").
    const auto placeOfDrawings = [&] {
        auto* l = reinterpret_cast<FolderLink*>(newRecord(vyxDmObjTypeFolderLink));
        l->aNodes[0] = folderId("1000098");
        l->aNodes[1] = drawings;
        l->lNodeCount = 2;
        return reinterpret_cast<DmObj*>(l);
    };
    const auto rootLink = [&] {
        auto* l = reinterpret_cast<FolderLink*>(newRecord(vyxDmObjTypeFolderLink));
        l->aNodes[0] = folderId(kFolderRootId);
        l->aNodes[0].dwFlags = kFolderIdRepository;
        l->lNodeCount = 1;
        return reinterpret_cast<DmObj*>(l);
    };
    const auto link = [&](const char* below) {
        auto* l = reinterpret_cast<FolderLink*>(newRecord(vyxDmObjTypeFolderLink));
        l->aNodes[0] = drawings;
        l->aNodes[1] = folderId(below);
        l->lNodeCount = 2;
        return reinterpret_cast<DmObj*>(l);
    };

    ASSERT_EQ(configureOne(admin, 0, vyxDmCfgCmdNew, folderRecord(drawings)), S_OK) << logins.server.output();
    ASSERT_TRUE(folderStands());
    ASSERT_NO_FATAL_FAILURE(configureLibrary(admin.lib->pIVyxDmsLibrary.get()));
    {
        const fs::path content = qantest::freshFolder("folder-rights") / "plan.dwg";
        writeFile(content, "plan");
        Command add(kAdd);
        setText(add, kClassField, kClass);
        setText(add, kDmCmdLocalFile, content.string());
        TitleProfile profile(add, "plan");
        ASSERT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, admin.lib), S_OK);
        plan = add.docId();
    }
    // The document assigned to the folder, or taken out of it, by the
    // assignment command that the desktop's drops send.
    const auto assign = [&](LONG mode) {
        Command cmd(20);
        cmd.docId() = plan;
        auto* bytes = reinterpret_cast<BYTE*>(cmd.cmd());
        std::memcpy(bytes + kFolderAssignMode, &mode, sizeof mode);
        std::memcpy(bytes + kFolderAssignFolder, &drawings, sizeof drawings);
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.cmd(), nullptr, 0, {}, bob.lib);
    };

    ASSERT_EQ(configureOne(admin, vyxDmCfgCmdNew, 0, placeOfDrawings()), S_OK);

    const struct Case {
        const char* what;
        LONG needs;
        std::function<HRESULT()> send;
    } cases[] = {
        {"a folder made below it", 2,
         [&] { return configureOne(bob, 0, vyxDmCfgCmdNew, folderRecord(folderId("")), {drawings}); }},
        {"a folder linked below it", 2, [&] { return configureOne(bob, vyxDmCfgCmdNew, 0, link("1000099")); }},
        {"a document placed in it", 2, [&] { return configureOne(bob, vyxDmCfgCmdNew, 0, member()); }},
        {"a document placed in it straight", 2, [&] { return straightOne(bob, kObjCmdWrite, member()); }},
        {"a document assigned to it", 2, [&] { return assign(kFolderAssignModeAssign); }},
        {"a document taken out of it", 2, [&] { return assign(kFolderAssignModeRemove); }},
        {"its properties changed", 3, [&] { return configureOne(bob, 0, kUpdate, folderRecord(drawings)); }},
        {"an access entry given on it", 3, [&] { return configureOne(bob, vyxDmCfgCmdNew, 0, access("carl", 3)); }},
        {"an access entry written straight", 3, [&] { return straightOne(bob, kObjCmdWrite, access("dora", 3)); }},
        {"a place of it unlinked", 3, [&] { return configureOne(bob, vyxDmCfgCmdDelete, 0, placeOfDrawings()); }},
        {"the tree unlinked from the root", 5, [&] { return configureOne(bob, vyxDmCfgCmdDelete, 0, rootLink()); }},
        {"deleted", 3, [&] { return configureOne(bob, 0, vyxDmCfgCmdDelete, folderRecord(drawings)); }},
    };
    // Level 1 is the folder's default for those its entries name not.
    for (const LONG level : {kDefaultLevel, LONG{2}, LONG{3}}) {
        SCOPED_TRACE("level " + std::to_string(level));
        if (level != kDefaultLevel) {
            ASSERT_EQ(configureOne(admin, vyxDmCfgCmdPut, 0, access(kBob, level)), S_OK);
        }
        for (const Case& c : cases) {
            const HRESULT answer = c.send();
            if (level >= c.needs) {
                EXPECT_EQ(answer, S_OK) << c.what;
            } else {
                EXPECT_EQ(answer, E_ACCESSDENIED) << c.what;
                EXPECT_TRUE(folderStands()) << c.what;
            }
        }
    }
    EXPECT_FALSE(folderStands()) << "deleted at the creator's level";
}

namespace {

DmObj* newRecord(LONG kind)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    return object;
}

// A folder of the library's tree by its short id and name, at the folders'
// default level 1 for those its entries name not.
FolderId treeFolder(const char* shortId, const char* name)
{
    FolderId id{};
    id.dwFlags = DWORD{1} << kFolderIdLevelShift;
    id.lLibType = vyxLibTypeHoldfastMgr;
    setText(id.achLocalId, shortId);
    setText(id.achName, name);
    return id;
}

// The folder's record, as the folder command makes it below the root.
DmObj* folderRecord(const FolderId& id)
{
    auto* folder = reinterpret_cast<FolderCfg*>(newRecord(vyxDmObjTypeFolder));
    setText(folder->hdr.achName, id.achLocalId);
    setText(folder->achText42, id.achName);
    *reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folder) + 500) = id;
    return reinterpret_cast<DmObj*>(folder);
}

// The user's access entry of the level on the folder.
DmObj* accessEntry(const FolderId& folder, const char* user, LONG level)
{
    auto* entry = reinterpret_cast<FolderAccess*>(newRecord(vyxDmObjTypeFolderAccess));
    entry->folder = folder;
    auto* owner = reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(entry) + 988);
    owner->objType = vyxDmObjTypeUserCfg;
    owner->libType = vyxLibTypeHoldfastMgr;
    setText(owner->achName, user);
    std::memcpy(reinterpret_cast<BYTE*>(entry) + 1412, &level, sizeof level);
    return reinterpret_cast<DmObj*>(entry);
}

// A configuration command of the code on the object (freed here); with a
// sub-code, the folder command (12) of that sub-code, with the parent path
// of a new folder.
HRESULT configureOne(ClientLibrary& who, LONG code, LONG folderSubCode, DmObj* object,
                     const std::vector<FolderId>& parentPath)
{
    constexpr LONG kFolderCommand = 12;
    constexpr std::size_t kSubCode = 1040, kPathDepth = 1612, kPath = 1616;
    DmObj* record = newRecord(vyxDmObjTypeCfgCmd);
    auto* bytes = reinterpret_cast<BYTE*>(record);
    const LONG operation = folderSubCode ? kFolderCommand : code;
    const LONG depth = static_cast<LONG>(parentPath.size());
    std::memcpy(bytes + kCfgCmdOperation, &operation, sizeof operation);
    std::memcpy(bytes + kSubCode, &folderSubCode, sizeof folderSubCode);
    std::memcpy(bytes + kPathDepth, &depth, sizeof depth);
    if (!parentPath.empty())
        std::memcpy(bytes + kPath, parentPath.data(), parentPath.size() * sizeof(FolderId));
    plat::Variant objects = listOf(object);
    vyxdmobj_ObjectAllocFree(&object);
    return cfgCommandOf(who, record, std::move(objects));
}

// An object request of the operation on the object (freed here), with the
// failure the request record carries back.
HRESULT straightOne(ClientLibrary& who, LONG operation, DmObj* object)
{
    plat::Variant request = objectCommand(operation);
    plat::Variant objects = listOf(object);
    vyxdmobj_ObjectAllocFree(&object);
    const HRESULT hr = who.lib->pIVyxDmsLibrary->ObjectCmd(&request, &objects);
    return FAILED(hr) ? hr : errorCodeOf(request, vyxDmObjTypeObjectCmd, 776);
}

// The short ids of the folders that hold the document, as the member
// search by document finds them for the login.
std::set<std::string> foldersHolding(ClientLibrary& who, const DocId& document)
{
    constexpr LONG kSearchFolderMembers = 11;
    constexpr DWORD kMembersByDocument = 1;
    constexpr std::size_t kMemberSearchItemId = 1909;
    auto* search = reinterpret_cast<VyxSearch*>(newRecord(vyxDmObjTypeVyxSearch));
    search->lSearchType = kSearchFolderMembers;
    search->dwCriteriaFlags = kMembersByDocument;
    vyxdmobj_DocIdGetIdAndVersion(reinterpret_cast<char*>(search) + kMemberSearchItemId, 65, nullptr, 0, &document);
    plat::Variant form, result;
    vyxdmobj_ObjectWriteToVariant(&form, reinterpret_cast<DmObj*>(search));
    DmObj* made = reinterpret_cast<DmObj*>(search);
    vyxdmobj_ObjectAllocFree(&made);
    std::set<std::string> folders;
    utlVyxList list{};
    if (who.lib->pIVyxDmsLibrary->VyxSearchCmd(&form, &result) == S_OK
        && SUCCEEDED(vyxdmobj_FolderMemberListCreateFromVariant(&list, &result)))
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            folders.insert(static_cast<FolderMemberEntry*>(list.pArray.get())[i].achLocalFolderId);
    vyxdmobj_FolderMemberListFree(&list);
    return folders;
}

// Command 20 of the mode and flags for the documents; fill writes the rest
// of its argument area (the folder, a path's folder action, the two ids of
// a copy to a revision).
HRESULT assignmentCommand(ClientLibrary& who, LONG mode, DWORD flags, const std::vector<DocId>& documents,
                          const std::function<void(BYTE*)>& fill)
{
    Command cmd(20);
    auto* bytes = reinterpret_cast<BYTE*>(cmd.cmd());
    std::memcpy(bytes + kFolderAssignFlags, &flags, sizeof flags);
    std::memcpy(bytes + kFolderAssignMode, &mode, sizeof mode);
    if (fill)
        fill(bytes);
    cdtwstest::DocIds ids;
    for (const DocId& id : documents)
        ids.add(id);
    return vyxlbcmd_cmdProcessDocumentCmd(&ids.list, cmd.cmd(), nullptr, 0, {}, who.lib);
}

// A document the administrator adds, with the title.
DocId addedDocument(ClientLibrary& admin, const char* title)
{
    const fs::path content = qantest::freshFolder("assigned") / (std::string(title) + ".dwg");
    writeFile(content, title);
    Command add(kAdd);
    setText(add, kClassField, kClass);
    setText(add, kDmCmdLocalFile, content.string());
    TitleProfile profile(add, title);
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, admin.lib), S_OK) << title;
    return add.docId();
}

// Gives the document an access list that lets only the administrator in.
void guardFromAllButTheAdministrator(const Repository& repository, const DocId& document)
{
    hf::Connection repo;
    repo.connect(repository.name, kAdmin, kPassword);
    repo.authorization().addAcl({0, "AdminOnlyACL", "", {{kAdmin, hf::kPatronUser, "AllPrivs"}}});
    auto item = repo.itemFromPid(document.id.holdfast.achItemId);
    item->retrieve();
    item->setProperty(hf::kAclCodeProperty, hf::Value::text("AdminOnlyACL"));
    item->update();
}

// A request search of the administrator's kind: the request kind, the
// list it answers with, the member and selector that choose the requests
// (a record of newRecord's, for the caller to free).
VyxSearch* requestSearch(LONG kind, LONG list, LONG member, LONG selector)
{
    constexpr std::size_t kResultKind = 504, kMember = 1840, kSelector = 1844;
    auto* search = reinterpret_cast<VyxSearch*>(newRecord(vyxDmObjTypeVyxSearch));
    search->lSearchType = 1;
    search->lObjKind = kind;
    search->lLimit2 = 100;
    auto* bytes = reinterpret_cast<BYTE*>(search);
    std::memcpy(bytes + kResultKind, &list, sizeof list);
    std::memcpy(bytes + kMember, &member, sizeof member);
    std::memcpy(bytes + kSelector, &selector, sizeof selector);
    return search;
}

// The requests of the kind (24 print, 26 rendition) filed for the
// document, among every request of the kind the administrator's request
// search finds.
int requestsFor(ClientLibrary& admin, LONG kind, const DocId& document)
{
    constexpr std::size_t kEntryDocument = 160;
    constexpr LONG kEvery = 3;
    const bool print = kind == vyxDmObjTypePrintRequest;
    const DWORD entrySize = print ? 980 : 912;
    VyxSearch* search = requestSearch(kind, print ? 5 : 6, print ? 2 : 3, kEvery);
    utlVyxList found{};
    int n = -1;
    if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&found, search, {}, admin.lib))) {
        n = 0;
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, entrySize); ++i) {
            const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, entrySize));
            n += std::strcmp(reinterpret_cast<const DocId*>(entry + kEntryDocument)->id.holdfast.achItemId,
                             document.id.holdfast.achItemId) == 0;
        }
    }
    vyxutil_utlVyxListFree(&found, nullptr, entrySize);
    DmObj* made = reinterpret_cast<DmObj*>(search);
    vyxdmobj_ObjectAllocFree(&made);
    return n;
}

// A print (28) or rendition (35) command for the documents, sent as the
// client's driver sends it; the documents come back with their results.
HRESULT requestCommand(ClientLibrary& who, LONG cmdId, cdtwstest::DocIds& ids)
{
    const bool print = cmdId == 28;
    Command cmd(cmdId);
    BYTE* arguments = reinterpret_cast<BYTE*>(cmd.cmd()) + offsetof(DmCmd, commandData);
    auto* request = reinterpret_cast<DmObj*>(arguments);
    vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr,
                              print ? vyxDmObjTypePrintRequest : vyxDmObjTypeRendRequest, nullptr);
    const LONG checkAuthority = print ? 1 : 0;   // as the client sets it
    std::memcpy(arguments + (print ? sizeof(PrintRequest) : sizeof(RendRequest)), &checkAuthority,
                sizeof checkAuthority);
    cdtwstest::Reply reply;
    cdtwstest::send(who.lib->pIVyxDmsLibrary.get(), cmd, &ids, reply);
    return reply.hr;
}

// A print or rendition request for the document, as a record to write.
DmObj* requestRecord(LONG kind, const DocId& document, const char* shortId)
{
    DmObj* request = newRecord(kind);
    setText(request->hdr.achShortId, shortId);
    std::memcpy(reinterpret_cast<BYTE*>(request) + offsetof(PrintRequest, docId), &document, sizeof document);
    return request;
}

}  // namespace

// The print and rendition services print and render as the library's
// administrator, so a request is filed only for a document its login may
// read: Bob's for the administrator's guarded document is refused with
// E_ACCESSDENIED and files nothing, whether it comes as the print or
// rendition command or as a request written straight (a configuration
// command's new, an object request's write); his for a document he reads,
// and the administrator's for either, are filed.
TEST(LibraryOverSoap, PrintsAndRenditionsAreFiledOnlyForADocumentTheLoginMayRead)
{
    registerModules();
    AdministratorAndBob logins("soap_print_reads");
    ASSERT_EQ(logins.logInToConfiguredLibrary(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;
    const DocId plan = addedDocument(admin, "plan"), guarded = addedDocument(admin, "guarded");
    guardFromAllButTheAdministrator(logins.repository, guarded);

    enum class Way { Command, New, Written };
    int shortIds = 3000000;
    const auto file = [&](ClientLibrary& who, LONG kind, Way way, const DocId& document) {
        const bool print = kind == vyxDmObjTypePrintRequest;
        if (way == Way::Command) {
            cdtwstest::DocIds ids;
            ids.add(document);
            const HRESULT hr = requestCommand(who, print ? 28 : 35, ids);
            if (FAILED(hr) || ids.size() != 1)
                return FAILED(hr) ? hr : E_UNEXPECTED;
            HRESULT result = E_UNEXPECTED;
            std::memcpy(&result, ids[0].reserved, sizeof result);
            return result;
        }
        DmObj* request = requestRecord(kind, document, std::to_string(++shortIds).c_str());
        return way == Way::New ? configureOne(who, vyxDmCfgCmdNew, 0, request)
                               : straightOne(who, kObjCmdWrite, request);
    };
    const struct Case {
        const char* what;
        ClientLibrary* who;
        const DocId* document;
        HRESULT answer;
    } cases[] = {
        {"Bob's for a document he reads", &bob, &plan, S_OK},
        {"Bob's for a document he may not read", &bob, &guarded, E_ACCESSDENIED},
        {"the administrator's for the guarded document", &admin, &guarded, S_OK},
    };
    for (const LONG kind : {LONG{vyxDmObjTypePrintRequest}, LONG{vyxDmObjTypeRendRequest}})
        for (const Way way : {Way::Command, Way::New, Way::Written})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(static_cast<int>(way)) + ": " + c.what);
                const int before = requestsFor(admin, kind, *c.document);
                ASSERT_GE(before, 0);
                EXPECT_EQ(file(*c.who, kind, way, *c.document), c.answer) << logins.server.output();
                EXPECT_EQ(requestsFor(admin, kind, *c.document), before + (c.answer == S_OK ? 1 : 0));
            }
}

// Where the user's roles decide a command (delete, view, print), the server
// judges the document by the class and state it is stored with, not by
// those the id he sends names. Bob's commands on a document of the
// controlled class, in a state the library configures no roles for, are
// refused as it is stored, whether his id names its class, none, or a
// class the check passes (the library's "Plans"); it is neither deleted nor
// printed. A document of no class is printed whatever class his id names.
TEST(LibraryOverSoap, TheRoleCheckJudgesTheStoredClassAndStateNotTheIds)
{
    registerModules();
    AdministratorAndBob logins("soap_stored_class");
    ASSERT_EQ(logins.logInToConfiguredLibrary(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;
    DocId controlled{};
    {
        hf::Connection repo;
        repo.connect(logins.repository.name, kAdmin, kPassword);
        auto defs = repo.definitions();
        defs.addAttribute({"DocState", "State", hf::kAttrVarChar, 64});
        defs.addAttribute({"DocClass", "Class", hf::kAttrVarChar, 64});
        hf::ItemTypeDef type;
        type.name = "Controlled";
        type.classification = 2;
        type.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}, {"DocState"}};
        defs.addItemType(type);
        auto item = repo.createItem("Controlled", hf::kSemanticDocument);
        item->setAttribute("DocClass", hf::Value::text("Controlled"));
        item->setAttribute("DocState", hf::Value::text("Released"));
        item->add();
        controlled.lLibType = vyxLibTypeHoldfastMgr;
        setText(controlled.id.holdfast.achItemId, item->pid().itemId);
    }
    {
        // The class puts delete, view and print under lifecycle control.
        DmObj* library = newRecord(vyxDmObjTypeLibCfg);
        setText(library->hdr.achName, "Library Configuration");
        setText(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
        setText(reinterpret_cast<LibCfg*>(library)->properties.achState, "DocState");
        ASSERT_EQ(straightOne(admin, kObjCmdWrite, library), S_OK);
        DmObj* cls = newRecord(vyxDmObjTypeClassCfg);
        setText(cls->hdr.achName, "Controlled");
        reinterpret_cast<ClassCfg*>(cls)->dwLifeCycle = 0x100 | 0x40 | 0x200;
        ASSERT_EQ(straightOne(admin, kObjCmdWrite, cls), S_OK);
    }
    const DocId plain = addedDocument(admin, "plain");
    const auto sentAs = [](DocId id, const char* className, const char* state) {
        setText(id.achDisplay2, className);
        setText(id.achDisplay3, state);
        return id;
    };
    constexpr HRESULT kStateNotConfigured = static_cast<HRESULT>(0x80045109);
    const auto send = [&](LONG cmdId, const DocId& id) {
        if (cmdId == 28) {
            cdtwstest::DocIds ids;
            ids.add(id);
            HRESULT result = requestCommand(bob, cmdId, ids);
            if (SUCCEEDED(result) && ids.size() == 1)
                std::memcpy(&result, ids[0].reserved, sizeof result);
            return result;
        }
        Command cmd(cmdId);
        cdtwstest::Reply reply;
        cdtwstest::DocIds ids;
        if (cmdId == 18)
            ids.add(id);
        else
            cmd.docId() = id;
        cdtwstest::send(bob.lib->pIVyxDmsLibrary.get(), cmd, cmdId == 18 ? &ids : nullptr, reply);
        return reply.hr;
    };
    const struct Case {
        const char* what;
        DocId sent;
        HRESULT answer;
    } cases[] = {
        {"as it is stored", sentAs(controlled, "Controlled", "Released"), kStateNotConfigured},
        {"without a class", sentAs(controlled, "", ""), kStateNotConfigured},
        {"as a class the check passes", sentAs(controlled, "Plans", "Released"), kStateNotConfigured},
    };
    for (const LONG cmdId : {LONG{18}, LONG{42}, LONG{28}})
        for (const Case& c : cases)
            EXPECT_EQ(send(cmdId, c.sent), c.answer) << cmdId << " " << c.what << logins.server.output();
    EXPECT_EQ(requestsFor(admin, vyxDmObjTypePrintRequest, controlled), 0);
    {
        hf::Connection repo;
        repo.connect(logins.repository.name, kAdmin, kPassword);
        EXPECT_TRUE(repo.itemFromPid(controlled.id.holdfast.achItemId)) << "not deleted";
    }
    EXPECT_EQ(send(28, sentAs(plain, "Controlled", "Released")), S_OK);
    EXPECT_EQ(requestsFor(admin, vyxDmObjTypePrintRequest, plain), 1);
}

// The assignment command's other modes go by the same rights as placing a
// document: level 2 on each folder a document is taken out of (judged
// folder by folder, so the folders where the login's level falls short
// keep it, and the answer says it was refused), and for a copy of a
// document's folders to a revision the old document's read right and
// level 2 on each folder the new one goes into; a path the command makes
// first makes no level below a folder the login may not add to, nor files
// into a folder it names that he may not add to; emptying a folder deletes
// it only at the level that deletes it. Bob has level 2 on "Open" and the
// default level 1 on "Closed"; "Guarded" is a document only the
// administrator may read. The administrator's commands do it all.
TEST(LibraryOverSoap, TheAssignmentCommandTakesAndCopiesFoldersOnlyAsTheLoginsLevelsAndReadRightAllow)
{
    registerModules();
    AdministratorAndBob logins("soap_assign_modes");
    ASSERT_EQ(logins.logInToConfiguredLibrary(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;
    const FolderId open = treeFolder("1000011", "Open"), closed = treeFolder("1000012", "Closed");
    for (const FolderId& folder : {open, closed})
        ASSERT_EQ(configureOne(admin, 0, vyxDmCfgCmdNew, folderRecord(folder)), S_OK) << logins.server.output();
    ASSERT_EQ(configureOne(admin, vyxDmCfgCmdPut, 0, accessEntry(open, kBob, 2)), S_OK);
    const DocId plan = addedDocument(admin, "plan"), guarded = addedDocument(admin, "guarded"),
                bobs = addedDocument(admin, "bobs");
    guardFromAllButTheAdministrator(logins.repository, guarded);
    const auto inFolder = [](const FolderId& folder) {
        return [folder](BYTE* args) { std::memcpy(args + kFolderAssignFolder, &folder, sizeof folder); };
    };
    const auto byPath = [](const char* path) {
        return [path](BYTE* args) {
            FolderAction action{};
            action.dwAction = kFolderActionCreateAndAssign;
            setText(action.achFolderPath, path);
            std::memcpy(args + kFolderAssignFolder, &action, sizeof action);
        };
    };
    const auto revisionOf = [](const DocId& old, const DocId& revision) {
        return [old, revision](BYTE* args) {
            std::memcpy(args + kFolderAssignOldDocId, &old, sizeof old);
            std::memcpy(args + kFolderAssignNewDocId, &revision, sizeof revision);
        };
    };
    // Before each case: Plan and Guarded in both folders, Bob's in none.
    const auto refile = [&] {
        for (const DocId& id : {plan, guarded, bobs})
            EXPECT_EQ(assignmentCommand(admin, kFolderAssignModeRemoveFromAll, 0, {id}, {}), S_OK);
        for (const FolderId& folder : {open, closed})
            EXPECT_EQ(assignmentCommand(admin, kFolderAssignModeAssign, 0, {plan, guarded}, inFolder(folder)), S_OK);
    };
    using Folders = std::set<std::string>;
    const Folders both{"1000011", "1000012"}, openOnly{"1000011"}, closedOnly{"1000012"};
    const struct Case {
        const char* what;
        ClientLibrary* who;
        LONG mode;
        DWORD flags;
        std::vector<DocId> documents;
        std::function<void(BYTE*)> fill;
        HRESULT answer;
        const DocId* looked;   // whose folders are then
        Folders after;
    } cases[] = {
        {"taken out of every folder", &bob, kFolderAssignModeRemoveFromAll, 0, {plan}, {}, E_ACCESSDENIED, &plan,
         closedOnly},
        {"the administrator's taken out of every folder", &admin, kFolderAssignModeRemoveFromAll, 0, {plan}, {}, S_OK,
         &plan, {}},
        {"the folders of a document he may not read copied", &bob, kFolderAssignModeCopyToRevision, 0, {},
         revisionOf(guarded, bobs), E_ACCESSDENIED, &bobs, {}},
        {"the folders of a readable document copied", &bob, kFolderAssignModeCopyToRevision, 0, {},
         revisionOf(plan, bobs), E_ACCESSDENIED, &bobs, openOnly},
        {"the administrator's copy of the folders", &admin, kFolderAssignModeCopyToRevision, 0, {},
         revisionOf(guarded, bobs), S_OK, &bobs, both},
        {"filed by a path into a folder he may not add to", &bob, kFolderAssignModeAssign, 1, {bobs}, byPath("Closed"),
         E_ACCESSDENIED, &bobs, {}},
        {"filed by a path making a folder below it", &bob, kFolderAssignModeAssign, 1, {bobs},
         byPath("Closed>Below"), E_ACCESSDENIED, &bobs, {}},
        {"filed by a path into a folder he may add to", &bob, kFolderAssignModeAssign, 1, {bobs}, byPath("Open"), S_OK,
         &bobs, openOnly},
        {"the last documents taken out of a folder deleted when empty", &bob, kFolderAssignModeRemove, 1,
         {plan, guarded}, inFolder(open), E_ACCESSDENIED, &plan, closedOnly},
    };
    for (const Case& c : cases) {
        refile();
        EXPECT_EQ(assignmentCommand(*c.who, c.mode, c.flags, c.documents, c.fill), c.answer) << c.what;
        EXPECT_EQ(foldersHolding(admin, *c.looked), c.after) << c.what;
        EXPECT_EQ(configureOne(admin, vyxDmCfgCmdExists, 0, folderRecord(open)), S_OK) << c.what;
    }
}

// A document's lifecycle (its history, the votes cast and its copy of the
// map) is written and deleted straight only by the administrator's login,
// as the lifecycle service deletes it; users change it through the
// lifecycle command, which records who did what. Bob's writes and deletes
// of the administrator's document's lifecycle, through a configuration
// command or an object request, are refused and leave it as it was.
TEST(LibraryOverSoap, ADocumentsLifecycleIsWrittenOrDeletedStraightOnlyByTheAdministrator)
{
    registerModules();
    AdministratorAndBob logins("soap_lifecycle_writes");
    ASSERT_EQ(logins.logInToConfiguredLibrary(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;
    const DocId plan = addedDocument(admin, "plan");
    const auto lifecycle = [&] {
        DmObj* object = newRecord(vyxDmObjTypeDocLifeCycle);
        reinterpret_cast<DocLifeCycle*>(object)->docId = plan;
        return object;
    };
    {
        constexpr LONG kLifecycleCommand = 22, kAddEvent = 2;
        constexpr std::size_t kLcDocId = 1040, kLcEvent = 1680;
        DmObj* record = newRecord(vyxDmObjTypeCfgCmd);
        auto* bytes = reinterpret_cast<BYTE*>(record);
        std::memcpy(bytes + kCfgCmdOperation, &kLifecycleCommand, sizeof kLifecycleCommand);
        std::memcpy(bytes + kCfgCmdMode2, &kAddEvent, sizeof kAddEvent);
        std::memcpy(bytes + kLcDocId, &plan, sizeof plan);
        DocHistoryEvent event{};
        event.lCmdId = 72;
        event.lTime = 1700000000;
        std::memcpy(bytes + kLcEvent, &event, sizeof event);
        DmObj* object = lifecycle();
        plat::Variant objects = listOf(object);
        vyxdmobj_ObjectAllocFree(&object);
        ASSERT_EQ(cfgCommandOf(admin, record, std::move(objects)), S_OK) << logins.server.output();
    }
    const auto stands = [&] { return configureOne(admin, vyxDmCfgCmdExists, 0, lifecycle()) == S_OK; };
    ASSERT_TRUE(stands());
    const HostileCall calls[] = {
        {"written whole", [&] { return configureOne(bob, vyxDmCfgCmdPut, 0, lifecycle()); }},
        {"made anew", [&] { return configureOne(bob, vyxDmCfgCmdNew, 0, lifecycle()); }},
        {"modified", [&] { return configureOne(bob, vyxDmCfgCmdModify, 0, lifecycle()); }},
        {"deleted", [&] { return configureOne(bob, vyxDmCfgCmdDelete, 0, lifecycle()); }},
        {"written straight", [&] { return straightOne(bob, kObjCmdWrite, lifecycle()); }},
        {"deleted straight", [&] { return straightOne(bob, kObjCmdDelete, lifecycle()); }},
    };
    for (const HostileCall& c : calls) {
        EXPECT_EQ(c.call(), E_ACCESSDENIED) << c.what;
        EXPECT_TRUE(stands()) << c.what;
    }
    EXPECT_EQ(configureOne(admin, vyxDmCfgCmdDelete, 0, lifecycle()), S_OK) << "the administrator's delete";
    EXPECT_FALSE(stands());
}

// A records hold keeps a document from being deleted by anyone but an
// administrator; it is removed by the user who placed it or by an
// administrator. Bob's hold command that removes the holds of the
// administrator's document takes his own hold off and keeps the
// administrator's, and says it was refused; the administrator's removes
// what is left.
TEST(LibraryOverSoap, AUserRemovesOnlyTheHoldsHePlacedHimself)
{
    registerModules();
    AdministratorAndBob logins("soap_hold_removal");
    ASSERT_EQ(logins.logInToConfiguredLibrary(), S_OK) << logins.server.output();
    ClientLibrary& admin = logins.admin;
    ClientLibrary& bob = logins.bob;
    const DocId plan = addedDocument(admin, "plan");
    constexpr LONG kHoldCommand = 62;
    const auto hold = [&](ClientLibrary& who, LONG action, const char* name) {
        Command cmd(kHoldCommand);
        BYTE* arguments = reinterpret_cast<BYTE*>(cmd.cmd()) + offsetof(DmCmd, commandData);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(arguments + kCdPcsHoldName), 65, name);
        std::memcpy(arguments + kCdPcsHoldAction, &action, sizeof action);
        cdtwstest::DocIds ids;
        ids.add(plan);
        return vyxlbcmd_cmdProcessDocumentCmd(&ids.list, cmd.cmd(), nullptr, 0, {}, who.lib);
    };
    // The holds of the document as "user:hold", as the administrator's
    // request search finds them.
    const auto holds = [&] {
        constexpr std::size_t kDocument = 1920;
        constexpr LONG kHoldList = 7, kByDocument = 4;
        VyxSearch* search = requestSearch(vyxDmObjTypeHoldRequest, kHoldList, kHoldList, kByDocument);
        std::memcpy(reinterpret_cast<BYTE*>(search) + kDocument, &plan, sizeof plan);
        plat::Variant form, result;
        DmObj* made = reinterpret_cast<DmObj*>(search);
        vyxdmobj_ObjectWriteToVariant(&form, made);
        vyxdmobj_ObjectAllocFree(&made);
        std::set<std::string> found;
        utlVyxList list{};
        constexpr DWORD kEntrySize = 920;
        constexpr std::size_t kEntryUser = 0, kEntryHold = 136;
        if (admin.lib->pIVyxDmsLibrary->VyxSearchCmd(&form, &result) == S_OK
            && SUCCEEDED(vyxdmobj_HoldRequestObjectListCreateFromVariant(&list, &result)))
            for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, kEntrySize); ++i) {
                const auto* entry = static_cast<const char*>(vyxutil_utlVyxListItem(&list, i, kEntrySize));
                found.insert(std::string(entry + kEntryUser) + ":" + (entry + kEntryHold));
            }
        vyxdmobj_HoldRequestObjectListFree(&list);
        return found;
    };
    ASSERT_EQ(hold(admin, kCdPcsHoldPlace, "Litigation"), S_OK) << logins.server.output();
    ASSERT_EQ(hold(bob, kCdPcsHoldPlace, "Review"), S_OK);
    ASSERT_EQ(holds(), (std::set<std::string>{std::string(kAdmin) + ":Litigation", std::string(kBob) + ":Review"}));
    EXPECT_EQ(hold(bob, kCdPcsHoldRemove, ""), E_ACCESSDENIED);
    EXPECT_EQ(holds(), std::set<std::string>{std::string(kAdmin) + ":Litigation"});
    EXPECT_EQ(hold(admin, kCdPcsHoldRemove, ""), S_OK);
    EXPECT_TRUE(holds().empty());
}
