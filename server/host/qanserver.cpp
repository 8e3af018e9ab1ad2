// server/host/qanserver.cpp — qanserver: the program that serves the suite's
// libraries over SOAP. It hosts the library and cache SOAP services on the
// address and port of its settings (server/host/hostsettings.h), over HTTPS
// when given a certificate.
//
// On its first start in a data home it creates there the Holdfast library
// "Default" with its administrator; a password it had to make up is shown
// once on standard output and kept only as the repository's hash and, like
// every kept login, encrypted in the lists of the services and the designer
// that it gives the library, and in the record of a first start whose
// set-up is not finished yet (which the next start then finishes).
// It also puts the library group "Default" in its cache, so that a desktop
// asking for that group lists the library at the address served, and makes
// the library ready to take documents: the document item type "Document"
// with a file name, a title, a class and a state, the cache's property
// definitions of them and of the version, and the starter configuration
// (menus, forms, the view, the class "Document" with its lifecycle) imported
// and put into the cache.
// Every start registers the suite's classes found beside the program; a
// service whose module is not installed is reported and left out. It serves
// until SIGINT (Ctrl-C) or SIGTERM, then finishes the requests in progress
// and ends with 0; a setting it cannot use ends it at once with a message
// and a non-zero code.
//
// Everything it creates (data home, registry store, repository, logs) is
// for its user only. On start it removes the working folders ("daveruva/tmp/")
// left by processes that no longer run, such as a server that was killed.

#include "server/host/hostsettings.h"
#include "server/host/libraryusers.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "interfaces/vyxdms.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/foldersearch.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/config.h"
#include "core/util/encryption.h"
#include "core/util/fileini.h"
#include "core/util/safestring.h"
#include "library/cache/defaultmenus.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "library/cache/vyxcache.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/heap.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/registry.h"
#include "platform/sharedsyncs.h"
#include "platform/soap/soap.h"
#include "platform/asciitext.h"
#include "platform/commandline.h"
#include "platform/spooler/spooler.h"
#include "platform/system.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"
#include "server/repository/brixom/brixom.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/soap/soapservices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kProgram = "qanserver";
constexpr const char* kLibraryName = "Default";
constexpr const char* kLibraryGroup = "Default";   // the desktop's group of the served library
constexpr const char* kDocumentType = "Document";   // item type and class of a new library's documents
constexpr const char* kClassProperty = "DocClass";  // the documents' property that names their class
constexpr const char* kStateProperty = "State";     // and the one that names their lifecycle state
constexpr const char* kStarterFile = "starter.ini";   // the configuration a new library starts with
constexpr const char* kStarterFolders = "starter-folders.txt";   // and its folders, a name a line
constexpr const char* kLibraryArea = "QanCfgLb";      // its import, loaded by name
constexpr const char* kGroupsFile = "QanCaSrv.ini";   // the cache manager's library groups
constexpr DWORD kGroupsLockWaitMs = 60000;
constexpr const char* kDesignerList = "QanCfgSv.ini";  // the designer's library list
constexpr LONG kWriteObjects = 1;                  // the object command that stores the objects sent
constexpr std::size_t kPasswordLength = 20;   // about 119 bits from 62 letters and digits
// The heap pools the serving threads share (plat::shareHeapPools): with one
// pool a thread, the memory of every past peak of logins and transfers
// would stay with the pools of the threads that served it. Eight keep the
// threads from waiting on one another's allocations (with four, eight
// clients' loops slowed down).
constexpr int kHeapPools = 8;

enum ExitCode { kServedAndStopped = 0, kCannotStart = 1, kBadSetting = 2 };

// The modules whose classes the served calls create, in registration order.
constexpr const char* kModules[] = {
    "QanPlatformSoap",   // the SOAP toolkit's attachment classes
    "QanTrans",          // transfers of the calls with files
    "QanLibHf",          // the Holdfast library driver
    "velcorstore",       // the Velcor groupware server and document library
    "QanLibD",           // the Velcor document-library driver
    "QanLibP",           // the Brixom library driver
    "brixom",            // the Brixom repository's classes
    "QanPlgnS",          // the plug-in base object
    "QanLbSpS",          // the library SOAP service
    "QanCaMgr",          // the cache manager
    "QanCaSpS",          // the cache SOAP service
    "QanClientApi",      // the automation classes scripts create, with
    "QanLbSpC",          // the library and cache SOAP clients their
    "QanCaSpC",          // library sessions run through
    "QanPrly",           // the messenger component, and the message view
    "QanMsgVw",          // control the desktops show in their message pane
};

// The command libraries the dispatchers load by name for each call and free
// after it. Loaded once here they stay mapped and set up while serving, so
// that a call's load and free only count references.
constexpr const char* kCommandLibraries[] = {
    "QanCmdS", "QanCfgS", "QanCdUtS", "QanCdTwS", "QanCdPcS", "QanCdPrS", "QanCdRnS",
    "QanCfUtS", "QanCfTwS", "QanCfLbS", "QanCfPcS", "QanCfPrS", "QanCfRnS",
};

struct HostedService {
    const char* module;
    const char* what;
    plat::soap::SoapServiceRegistration (*registration)(const std::string& folder);
};

constexpr HostedService kServices[] = {
    {"QanLbSpS", "library service", qansoap::libraryServiceRegistration},
    {"QanCaSpS", "cache service", qansoap::cacheServiceRegistration},
};

void say(const std::string& line)
{
    std::printf("%s: %s\n", kProgram, line.c_str());
    std::fflush(stdout);
}

void complain(const std::string& line)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

// A failure that the disk of the data home is full, or that a write to it
// failed, which a person can mend (room made, the disk looked at).
bool isDiskFailure(HRESULT hr)
{
    return hr == plat::hresultFromWin32(plat::ERROR_DISK_FULL) || hr == plat::hresultFromWin32(plat::ERROR_CANTWRITE) ||
           hr == plat::hresultFromWin32(plat::ERROR_WRITE_FAULT);
}

// Below this much room on the data home's disk, a first start that failed
// is told that the disk is the cause: the start writes some MiB (the
// library's database, the registry store's log, the starter's objects in
// the cache), and with less, one of its writes is the one that found none.
constexpr std::uintmax_t kRoomForAFirstStart = 8u << 20;

// Whether the data home's disk has too little room left for a first start's
// writes.
bool dataHomeDiskIsFull()
{
    std::error_code unknown;
    const std::filesystem::space_info room = std::filesystem::space(plat::dataHome(), unknown);
    return !unknown && room.available < kRoomForAFirstStart;
}

// A failure's code, with the words a person can act on where it has them:
// a step that found the data home's disk without room tells so whatever
// code it came back with (the starter import's is a bare failure, its
// cause only in its log).
std::string hresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    if (hr == plat::hresultFromWin32(plat::ERROR_DISK_FULL) || (FAILED(hr) && dataHomeDiskIsFull()))
        return code + std::string(": the disk of ") + plat::dataHome() + " is full";
    if (isDiskFailure(hr))
        return code + std::string(": a write to the disk of ") + plat::dataHome() + " failed";
    return code;
}

// After a failure: when the data home's disk has too little room, says so
// with the folder and what a start with room does, for a person told only
// that a step failed; false when there is room.
bool tellWhenTheDiskIsFull(const char* thenWhat)
{
    std::error_code unknown;
    const std::filesystem::space_info room = std::filesystem::space(plat::dataHome(), unknown);
    if (unknown || room.available >= kRoomForAFirstStart)
        return false;
    complain("the disk of the data home " + plat::dataHome() + " is full (" + std::to_string(room.available / 1024) +
             " KiB free): make room on it, and " + thenWhat);
    return true;
}

// A password of letters and digits from the kernel's random source.
bool makePassword(std::string* password)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kLetters = sizeof kAlphabet - 1;
    constexpr unsigned kUnbiased = 256 / kLetters * kLetters;   // bytes above are drawn again
    password->clear();
    while (password->size() < kPasswordLength) {
        unsigned char bytes[32];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return false;
        for (unsigned char b : bytes)
            if (b < kUnbiased && password->size() < kPasswordLength)
                password->push_back(kAlphabet[b % kLetters]);
    }
    return true;
}

bool prepareDataHome(std::string* home)
{
    *home = plat::dataHome();
    std::error_code ec;
    std::filesystem::create_directories(*home, ec);   // mode 0700 under the umask set in main
    if (ec || !std::filesystem::is_directory(*home)) {
        complain("the data home " + *home + " (QAN_HOME) cannot be created: " + ec.message());
        return false;
    }
    return true;
}

HRESULT recordFirstStart(const qanhost::HostSettings& settings, const std::string& password);

// True when there is no library "Default" yet (a damaged one is there).
bool libraryAbsent()
{
    try {
        hf::Connection::checkRepository(kLibraryName);
        return false;
    } catch (const hf::Exception& e) {
        return e.returnCode() == hf::kRcNoRepository;
    } catch (const std::exception&) {
        return false;
    }
}

// Creates the library on the first start; reuses it on the later ones. A
// library about to be made is recorded as not set up yet first (*recorded):
// a record that cannot be kept (a full disk) makes no library, rather than
// one whose set-up no later start would finish.
bool openLibrary(const qanhost::HostSettings& settings, bool* created, bool* recorded, std::string* adminPassword)
{
    std::string& password = *adminPassword;
    password = settings.adminPassword;
    const bool madeUp = password.empty();
    if (madeUp && !makePassword(&password)) {
        complain("no random password could be made: " + std::string(std::strerror(errno)));
        return false;
    }
    const std::string folder = hf::Connection::repositoryFolder(kLibraryName).string();
    // Where a new library keeps its rows and files (QAN_HOLDFAST_DATABASE …).
    hf::CreateSettings create = hf::CreateSettings::fromEnvironment();
    create.adminUser = settings.adminUser;
    create.adminPassword = password;
    if (libraryAbsent()) {
        const HRESULT hr = recordFirstStart(settings, password);
        if (FAILED(hr)) {
            complain("the first start of the library \"" + std::string(kLibraryName) +
                     "\" cannot be recorded in the registry store (" + hresultText(hr) + "): no library is made");
            tellWhenTheDiskIsFull("start again");
            return false;
        }
        *recorded = true;
    }
    try {
        hf::Connection::createRepository(kLibraryName, create);
    } catch (const hf::Exception& e) {
        if (e.errorId() == hf::kErrDefinitionExists) {
            // Its database must answer before anyone is served.
            try {
                hf::Connection::checkRepository(kLibraryName);
            } catch (const hf::Exception& failure) {
                complain("the library \"" + std::string(kLibraryName) + "\" (" + folder +
                         ") cannot be opened: " + failure.what());
                return false;
            }
            say("library \"" + std::string(kLibraryName) + "\": the Holdfast repository " + folder);
            return true;
        }
        complain("the library \"" + std::string(kLibraryName) + "\" cannot be created in " + folder + ": " + e.what());
        tellWhenTheDiskIsFull("the next start makes the library: nothing of it is kept");
        return false;
    } catch (const std::exception& e) {
        complain("the library \"" + std::string(kLibraryName) + "\" cannot be created in " + folder + ": " + e.what());
        tellWhenTheDiskIsFull("the next start makes the library: nothing of it is kept");
        return false;
    }
    *created = true;
    say("created the library \"" + std::string(kLibraryName) + "\" (Holdfast repository " + folder +
        ") with the administrator \"" + settings.adminUser + "\"");
    if (madeUp)
        say("the administrator's password, shown only this once: " + password);
    else
        say("the administrator's password is the one of QAN_HOLDFAST_ADMIN_PASSWORD");
    return true;
}

// One configuration object into the server cache, for every client to read.
HRESULT writeCacheObject(const char* library, LONG kind, const char* name, const std::function<void(DmObj*)>& fill)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    DmObj* object = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    if (SUCCEEDED(hr)) {
        vyxutil_utlSafeStrcpy(object->hdr.achName, name);
        fill(object);
        hr = vyxcache_serverWriteObject(object, library, &kEveryRead, 0);
    }
    vyxdmobj_ObjectAllocFree(&object);
    return hr;
}

constexpr const char* kClientCfgName = "Default Template";

// The client configuration of a new library's desktop until its starter
// configuration brings the library's own: folders from the library server.
void fillDesktopClient(ClientCfg* client)
{
    client->dwFlags3 = 1;   // folders from the library server
}

// A client's record of the library "Default" at the address served, with
// the administrator's login: the password stored encrypted, or empty where
// it is asked at the login.
std::unique_ptr<ClientLib> servedLibraryRecord(const qanhost::HostSettings& settings, const std::string& url,
                                               const std::string& password)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* session : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                  nullptr);
        vyxutil_utlSafeStrcpy(session->hdr.achName, kLibraryName);
        vyxutil_utlSafeStrcpy(session->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(session->achSOAPServerURL, url.c_str());
        vyxutil_utlSafeStrcpy(session->holdfast.achLibrarySystem, kLibraryName);
        vyxdmobj_SessionSetUserGroupPassword(session, settings.adminUser.c_str(), nullptr, password.c_str(), 0);
    }
    return lib;
}

// A new library's first start is recorded in the registry store from the
// moment the library is made until all of that start's set-up is done, with
// the administrator's login kept as every kept login is (the password
// encrypted). A start that finds the record finishes the set-up, each step
// keeping what an earlier try of it made: a first start cut short by a full
// disk or a kill leaves no library without its configuration and folders
// for good. A library without the record had its first start finished, or
// was made by a build that kept no record, whose first start then ended
// with the library set up or told that it was not: neither is set up again.
constexpr const char* kFirstStartKey = "SOFTWARE\\ORV\\TLXQAN\\Server\\FirstStart";

HRESULT recordFirstStart(const qanhost::HostSettings& settings, const std::string& password)
{
    auto lib = servedLibraryRecord(settings, "", password);
    lib->dwFlags = kClientLibSaveLogin;
    utlVyxList list{};
    HRESULT hr = vyxdmobj_ClientLibListCreate(&list, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ClientLibListAddLib(&list, lib.get());
    vyxdmobj_ClientLibFree(lib.get());
    if (SUCCEEDED(hr)) {
        // The record's values are durable together, before the library is made.
        plat::SharedSyncs recording;
        hr = vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, kFirstStartKey, &list);
        if (recording.sync() != 0 && SUCCEEDED(hr))
            hr = plat::hresultFromWin32(plat::ERROR_CANTWRITE);
    }
    vyxdmobj_ClientLibListFree(&list);
    return hr;
}

// The administrator of a library whose first start is recorded as not
// finished, into settings, and his password; false when none is recorded.
bool unfinishedFirstStart(qanhost::HostSettings* settings, std::string* password)
{
    utlVyxList list{};
    const HRESULT read = vyxlibmg_libraryListReadFromRegistry(&list, HKEY_LOCAL_MACHINE, kFirstStartKey);
    ClientLib* lib = nullptr;
    bool found = false;
    if (SUCCEEDED(read) && SUCCEEDED(vyxlibmg_libraryListGetLibByName(&lib, &list, kLibraryName))) {
        char user[65] = {}, group[65] = {}, clear[145] = {};
        DWORD size = sizeof clear - 1;
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->login);
        found = user[0] && vyxutil_utlStringDecrypt(clear, &size, lib->login.holdfast.achPassword, nullptr, 0);
        if (found) {
            settings->adminUser = user;
            password->assign(clear, strnlen(clear, size));   // the stored text may hold its terminator
        } else {
            complain("the record of the library \"" + std::string(kLibraryName) +
                     "\"'s unfinished first start holds no login: its set-up is not finished");
        }
        std::memset(clear, 0, sizeof clear);
    } else if (FAILED(read) && read != plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND)) {
        complain("the record of the library \"" + std::string(kLibraryName) + "\"'s first start cannot be read (" +
                 hresultText(read) + ")");
    }
    vyxdmobj_ClientLibListFree(&list);
    return found;
}

void finishFirstStart()
{
    const DWORD e = plat::regDeleteTree(HKEY_LOCAL_MACHINE, kFirstStartKey);
    if (e != 0 && e != plat::ERROR_FILE_NOT_FOUND)
        complain("the record of the library \"" + std::string(kLibraryName) +
                 "\"'s first start cannot be removed: the next start sets it up again (" +
                 hresultText(plat::hresultFromWin32(e)) + ")");
}

// The address this server last wrote into the records of its library that
// its clients read (the desktop's group, the cache manager's groups file and
// the designer's list), kept in the registry store: a later start on another
// port tells by it which of those records are still its own.
constexpr const char* kServerKey = "SOFTWARE\\ORV\\TLXQAN\\Server";
constexpr const char* kWrittenAddressValue = "LibraryAddress";

std::string addressOf(const ClientLib& lib)
{
    return std::string(lib.login.achSOAPServerURL, strnlen(lib.login.achSOAPServerURL, sizeof lib.login.achSOAPServerURL));
}

// Moves the record of the library from the address to the one served; false
// when it names another (a person's or the designer's choice, left alone).
bool moveAddress(ClientLib* lib, const std::string& from, const std::string& to)
{
    if (!plat::equalsIgnoringCase(lib->login.hdr.achName, kLibraryName) || addressOf(*lib) != from)
        return false;
    for (LibSession* session : {&lib->login, &lib->session})
        if (session == &lib->login || session->achSOAPServerURL[0] == 0 ||
            std::string(session->achSOAPServerURL, strnlen(session->achSOAPServerURL, sizeof session->achSOAPServerURL)) == from)
            vyxutil_utlSafeStrcpy(session->achSOAPServerURL, to.c_str());
    return true;
}

// The library's record in the cache manager's groups file, read (false when
// the file lists none) or, with write, moved and written back.
bool cacheManagerRecord(ClientLib* lib, const std::function<bool(ClientLib*)>& change, HRESULT* hr)
{
    char path[261] = {};
    *hr = S_OK;
    if (FAILED(vyxutil_fileGetIniFilePath(path, kGroupsFile, 0)) || !std::filesystem::is_regular_file(path))
        return false;
    plat::NamedLockHold hold(kGroupsFile, kGroupsLockWaitMs);
    if (!hold.held()) {
        *hr = E_FAIL;
        return false;
    }
    CVyxConfigIni groups(path);
    groups.SetSection((std::string("LibraryGroup_") + kLibraryGroup).c_str());
    char name[257] = {};
    groups.Read("Library0", name, sizeof name, "");
    if (!plat::equalsIgnoringCase(name, kLibraryName))
        return false;
    groups.SetSection((std::string("Library_") + kLibraryName).c_str());
    if (FAILED(vyxlibmg_libraryRead(lib, &groups)))
        return false;
    if (change && change(lib))
        *hr = vyxlibmg_libraryWrite(lib, &groups, 0);
    return true;
}

void rememberWrittenAddress(const std::string& url)
{
    if (const DWORD e = plat::regWriteText(HKEY_LOCAL_MACHINE, kServerKey, kWrittenAddressValue, url); e != 0)
        complain("the address the library's records name cannot be kept in the registry store (" +
                 hresultText(plat::hresultFromWin32(e)) + "): a start on another address leaves them as they are");
}

// A start on an address other than the one its library's records were
// written with moves those records that still name the written address to
// the one served, so that the desktop and the designer call this server
// and not whatever now listens on the old port; a record naming another
// address was changed by a person or the designer and stays. A data home
// whose address was not kept (made by an earlier build) takes the desktop
// group's address as the written one where the cache manager's groups file
// names the same, as the first start wrote them. Says so in one line.
void followServedAddress(const std::string& url)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    auto managed = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(managed.get()), 0, sizeof *managed);
    HRESULT hr = S_OK;
    const bool inGroups = cacheManagerRecord(managed.get(), {}, &hr);
    std::string written = plat::regReadText(HKEY_LOCAL_MACHINE, kServerKey, kWrittenAddressValue).value_or("");
    if (written == url || (written.empty() && !inGroups)) {
        vyxdmobj_ClientLibFree(managed.get());
        return;   // nothing written yet, or at this address
    }
    const std::string machine = plat::computerName();
    utlVyxList group{};
    ClientLib* listed = nullptr;
    if (SUCCEEDED(vyxcache_clientReadLibList(&group, kLibraryGroup, machine.c_str(), "")))
        vyxlibmg_libraryListGetLibByName(&listed, &group, kLibraryName);
    if (written.empty() && listed && addressOf(*listed) == addressOf(*managed))
        written = addressOf(*listed);
    vyxdmobj_ClientLibFree(managed.get());
    if (written.empty() || written == url) {
        vyxdmobj_ClientLibListFree(&group);
        return;
    }
    std::vector<std::string> moved;
    if (listed && moveAddress(listed, written, url)) {
        hr = vyxcache_serverWriteLibList(kLibraryGroup, &group, &kEveryRead, 0);
        if (SUCCEEDED(hr))
            moved.push_back("the desktop's library group \"" + std::string(kLibraryGroup) + "\"");
    }
    vyxdmobj_ClientLibListFree(&group);
    std::memset(static_cast<void*>(managed.get()), 0, sizeof *managed);
    HRESULT wrote = S_OK;
    bool managedMoved = false;
    cacheManagerRecord(managed.get(), [&](ClientLib* lib) { return managedMoved = moveAddress(lib, written, url); },
                       &wrote);
    vyxdmobj_ClientLibFree(managed.get());
    if (managedMoved && SUCCEEDED(wrote))
        moved.push_back("the cache manager's groups " + std::string(kGroupsFile));
    hr = SUCCEEDED(hr) ? wrote : hr;
    utlVyxList designer{};
    if (SUCCEEDED(vyxlibmg_libraryListReadFromIni(&designer, kDesignerList, nullptr)) &&
        SUCCEEDED(vyxlibmg_libraryListGetLibByName(&listed, &designer, kLibraryName)) &&
        moveAddress(listed, written, url)) {
        const HRESULT saved = vyxlibmg_libraryListWriteToIni(kDesignerList, nullptr, &designer);
        if (SUCCEEDED(saved))
            moved.push_back("the designer's library list " + std::string(kDesignerList));
        hr = SUCCEEDED(hr) ? saved : hr;
    }
    vyxdmobj_ClientLibListFree(&designer);
    if (FAILED(hr)) {
        complain("the records of the library \"" + std::string(kLibraryName) + "\" cannot all be moved from " + written +
                 " to " + url + " (" + hresultText(hr) + "): the next start tries again");
        return;   // the written address is kept for that start
    }
    if (!moved.empty()) {
        std::string line = "the library \"" + std::string(kLibraryName) + "\" moved from " + written + " to " + url + " in";
        for (std::size_t i = 0; i < moved.size(); ++i)
            line += (i == 0 ? " " : i + 1 == moved.size() ? " and " : ", ") + moved[i];
        say(line);
    }
    rememberWrittenAddress(url);
}

// The group "Default" in the cache manager's groups file too, where the
// library groups of an installation are kept: each pass of the cache manager
// writes the groups that the file names into the cache and removes the
// others, so a group only in the cache would be gone after its first pass. A
// file that names the group already is left as it is. The cache manager
// reads and stamps the file under the lock of its name; an edit made beside
// one of its passes would be replaced by the pass's copy.
HRESULT listGroupForCacheManager(ClientLib* lib)
{
    char path[261] = {};
    if (FAILED(vyxutil_fileGetIniFilePath(path, kGroupsFile, 0)))
        return E_FAIL;
    plat::NamedLockHold hold(kGroupsFile, kGroupsLockWaitMs);
    if (!hold.held())
        return E_FAIL;
    CVyxConfigIni groups(path);
    groups.SetSection("LibraryGroups");
    int next = 0;
    for (;; ++next) {
        char name[257] = {};
        groups.Read(("Group" + std::to_string(next)).c_str(), name, sizeof name, "");
        if (!name[0])
            break;
        if (plat::equalsIgnoringCase(name, kLibraryGroup))
            return S_OK;
    }
    groups.Write(("Group" + std::to_string(next)).c_str(), kLibraryGroup);
    groups.SetSection((std::string("LibraryGroup_") + kLibraryGroup).c_str());
    groups.Write("Library0", kLibraryName);
    groups.SetSection((std::string("Library_") + kLibraryName).c_str());
    return vyxlibmg_libraryWrite(lib, &groups, 0);
}

// The desktop's view of the library just created: the group "Default" in the
// server cache listing it at the address served (opened as its administrator,
// the password asked), the library's
// configuration, a client configuration that has the desktop read its
// folders from the library, and the menus of no library that a desktop
// shows before it logs in, as the cache manager writes them. A designer's
// cache update replaces the library's.
bool writeDesktopGroup(const qanhost::HostSettings& settings, const std::string& url)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    // Every desktop given the server's address reads the group, a second
    // person's on his own data home too: its record names no user, or his
    // login would offer the administrator's name, the password field ready
    // for his own password. This data home's desktop offers the
    // administrator as its last user (below).
    auto lib = servedLibraryRecord(settings, url, "");
    for (LibSession* session : {&lib->login, &lib->session})
        vyxdmobj_SessionSetUserGroupPassword(session, "", nullptr, nullptr, 0);
    utlVyxList list{};
    HRESULT hr = vyxdmobj_ClientLibListCreate(&list, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ClientLibListAddLib(&list, lib.get());
    if (SUCCEEDED(hr))
        hr = vyxcache_serverWriteLibList(kLibraryGroup, &list, &kEveryRead, 0);
    vyxdmobj_ClientLibListFree(&list);
    if (SUCCEEDED(hr))
        hr = listGroupForCacheManager(lib.get());

    if (SUCCEEDED(hr))
        hr = writeCacheObject(kLibraryName, vyxDmObjTypeLibCfg, "Library Configuration", [](DmObj* object) {
            vyxutil_utlSafeStrcpy(reinterpret_cast<LibCfg*>(object)->properties.achClass, kClassProperty);
            vyxutil_utlSafeStrcpy(reinterpret_cast<LibCfg*>(object)->properties.achState, kStateProperty);
        });
    if (SUCCEEDED(hr))
        hr = writeCacheObject(kLibraryName, vyxDmObjTypeClientCfg, kClientCfgName, [](DmObj* object) {
            fillDesktopClient(reinterpret_cast<ClientCfg*>(object));
        });
    for (const vyxcache::DefaultMenu& menu : vyxcache::kDefaultMenus)
        if (SUCCEEDED(hr))
            hr = vyxcache::writeDefaultMenu(menu);
    // A desktop started on its own offers the user name of the last login,
    // as an installation sets it up; a choice made before is kept.
    char remember[8] = {};
    vyxcache_clientGetDesktopIniValue(remember, sizeof remember, "Library", "RememberLastUser");
    if (SUCCEEDED(hr) && !remember[0])
        hr = vyxcache_clientSetDesktopIniValue("yes", "Library", "RememberLastUser");
    // Until someone logs in here, the last user is the administrator.
    const std::string lastUserKey = std::string("LastUser_") + kLibraryName;
    char last[65] = {};
    vyxcache_clientGetDesktopIniValue(last, sizeof last, "Library", lastUserKey.c_str());
    if (SUCCEEDED(hr) && !last[0])
        hr = vyxcache_clientSetDesktopIniValue(settings.adminUser.c_str(), "Library", lastUserKey.c_str());
    if (FAILED(hr)) {
        complain("the library group \"" + std::string(kLibraryGroup) + "\" cannot be written to the cache (" +
                 hresultText(hr) + ")");
        return false;
    }
    say("the desktop's library group \"" + std::string(kLibraryGroup) + "\" lists it at " + url);
    rememberWrittenAddress(url);
    return true;
}

// The designer's library list (QanCfgSv.ini) with the library just created
// at the address served, logged in to at the designer's start as its
// administrator with the login kept (the user and password stored
// encrypted, as the designer keeps every login): the designer opens on it
// and QanConfig exports and imports it unattended. A list that names the
// library already is left as it is.
bool listLibraryForDesigner(const qanhost::HostSettings& settings, const std::string& url, const std::string& password)
{
    utlVyxList list{};
    vyxlibmg_libraryListReadFromIni(&list, kDesignerList, nullptr);   // none yet: an empty list
    ClientLib* listed = nullptr;
    HRESULT hr = S_OK;
    if (FAILED(vyxlibmg_libraryListGetLibByName(&listed, &list, kLibraryName))) {
        auto lib = servedLibraryRecord(settings, url, password);
        lib->dwFlags = kClientLibAutoLogin | kClientLibSaveLogin;
        hr = vyxdmobj_ClientLibListAddLib(&list, lib.get());
        vyxdmobj_ClientLibFree(lib.get());
        if (SUCCEEDED(hr))
            hr = vyxlibmg_libraryListWriteToIni(kDesignerList, nullptr, &list);
        if (SUCCEEDED(hr))
            say("the designer's library list " + std::string(kDesignerList) + " names it");
    }
    vyxdmobj_ClientLibListFree(&list);
    if (FAILED(hr))
        complain("the designer's library list cannot be written (" + hresultText(hr) + ")");
    return SUCCEEDED(hr);
}

// A session of the library "Default" as its administrator, with its driver
// in this process; logged out and freed when it goes.
class AdminSession {
public:
    AdminSession(const qanhost::HostSettings& settings, const std::string& password)
    {
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        for (LibSession* session : {&lib_.login, &lib_.session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                      nullptr);
            vyxutil_utlSafeStrcpy(session->hdr.achName, kLibraryName);
            vyxutil_utlSafeStrcpy(session->achVyxLibraryMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(session->holdfast.achLibrarySystem, kLibraryName);
            vyxdmobj_SessionSetUserGroupPassword(session, settings.adminUser.c_str(), nullptr, password.c_str(), 0);
        }
        hr_ = vyxlibmg_libraryLogin(&lib_, 0, {});
        loggedIn_ = SUCCEEDED(hr_);
        if (loggedIn_)
            hr_ = vyxlibmg_libraryObjectActivate(&lib_, 0, {});
        if (SUCCEEDED(hr_) && !lib_.pIVyxDmsLibrary.get())
            hr_ = E_FAIL;
    }
    ~AdminSession()
    {
        if (lib_.pIVyxDmsLibrary.get())
            vyxlibmg_libraryObjectRelease(&lib_);
        if (loggedIn_)
            vyxlibmg_libraryLogout(&lib_);
        vyxdmobj_ClientLibFree(&lib_);
    }
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;

    HRESULT result() const { return hr_; }
    ClientLib* lib() { return &lib_; }

    // Reads the object of the record's kind and name from the library.
    HRESULT read(DmObj* object)
    {
        DmObj* command = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        if (FAILED(hr))
            return hr;
        const LONG read = 1;
        std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdOperation, &read, sizeof read);
        hr = vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(command), {}, &lib_);
        vyxdmobj_ObjectAllocFree(&command);
        return hr;
    }

    // Stores the object in the library; a refusal comes back in the
    // command's error block.
    HRESULT write(DmObj* object)
    {
        DmObj* command = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
        if (FAILED(hr))
            return hr;
        reinterpret_cast<ObjectCmd*>(command)->lOperation = kWriteObjects;
        utlVyxList list{};
        plat::Variant form, objects;
        hr = vyxdmobj_ObjectListCreate(&list, 0);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectListAddObject(&list, object);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectListWriteToVariant(&objects, &list);
        vyxdmobj_ObjectListFree(&list);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectWriteToVariant(&form, command);
        if (SUCCEEDED(hr))
            hr = lib_.pIVyxDmsLibrary.get()->ObjectCmd(&form, &objects);
        if (SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(command, &form)) &&
            FAILED(reinterpret_cast<ObjectCmd*>(command)->errorDesc.hrCode))
            hr = reinterpret_cast<ObjectCmd*>(command)->errorDesc.hrCode;
        vyxdmobj_ObjectAllocFree(&command);
        return hr;
    }

private:
    ClientLib lib_;
    HRESULT hr_ = E_FAIL;
    bool loggedIn_ = false;
};

// The configuration a new library starts with: the starter file beside the
// program (menus with the commands of a document's life, the search form
// and the view of its results), imported as the designer's import does it,
// on a thread of its own (the import keeps to its own apartment).
// *refused: the words of what the import found it could not do first (a
// full disk of the library's database, say), when it failed with some.
HRESULT importStarter(AdminSession& admin, const std::string& logFile, std::string* refused)
{
    const std::string starter = plat::moduleFolder() + "/" + kStarterFile;
    if (!std::filesystem::is_regular_file(starter))
        return plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND);
    const plat::ModuleHandle area = plat::loadModule(kLibraryArea);
    using ImportFn = HRESULT (*)(ClientLib*, plat::HWND, const char*, const char*, LONG);
    auto import = plat::moduleFunction<ImportFn>(area, "vyxlibutlcfg_cmdLibraryImportFromCommand");
    HRESULT hr = E_FAIL;
    if (import) {
        std::thread worker([&] {
            hr = import(admin.lib(), {}, starter.c_str(), logFile.c_str(), 1);
            plat::IErrorInfo* info = nullptr;
            if (FAILED(hr) && plat::GetErrorInfo(0, &info) == S_OK && info) {
                plat::Bstr words;
                if (SUCCEEDED(info->GetDescription(words.out())))
                    *refused = words.utf8();
                info->Release();
            }
        });
        worker.join();
    }
    plat::unloadModule(area);
    return hr;
}

// The names of the folders at the top of the library's tree (folded), as
// the designer's folder tree reads them.
std::set<std::string> topFolderNames(AdminSession& admin)
{
    std::set<std::string> names;
    FolderId top{};
    top.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(top.achLocalId, kFolderRootId);
    vyxutil_utlSafeStrcpy(top.achName, kFolderRootId);
    plat::Variant form, answer;
    utlVyxList list{};
    const HRESULT hr = vyxFolderListSearchForm(&form, &answer, vyxLibTypeHoldfastMgr, top);
    IVyxDmsLibrary* driver = admin.lib()->pIVyxDmsLibrary.get();
    if (SUCCEEDED(hr) && driver && SUCCEEDED(driver->VyxSearchCmd(&form, &answer)) &&
        SUCCEEDED(vyxdmobj_DesktopFolderListCreateFromVariant(&list, &answer))) {
        const auto* entries = static_cast<const DesktopFolder*>(list.pArray.get());
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(DesktopFolder)); ++i)
            names.insert(plat::asciiLowered(entries[i].folder.achName));
        vyxdmobj_DesktopFolderListFree(&list);
    }
    return names;
}

// The folders a new library starts with, at the top of its tree: the names
// of the starter's folder list (a name a line; lines starting with # are
// notes). Folders are the library's content, not configuration, so they do
// not travel in the configuration export file.
HRESULT makeStarterFolders(AdminSession& admin)
{
    constexpr LONG kCfgCmdNew = 3;
    constexpr std::size_t kCfgCmdPathDepth = 1612;
    constexpr std::size_t kCfgCmdPath = 1616;
    constexpr std::size_t kFolderIdInRecord = 500;
    constexpr DWORD kEveryoneReads = 2u << 1;
    std::ifstream list(plat::moduleFolder() + "/" + kStarterFolders);
    if (!list)
        return plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND);
    IVyxDmsLibrary* driver = admin.lib()->pIVyxDmsLibrary.get();
    FolderId root{};
    root.dwFlags = kFolderIdRepository;
    vyxutil_utlSafeStrcpy(root.achLocalId, kFolderRootId);
    // A folder of the list there already (made by a start cut short) is kept.
    const std::set<std::string> made = topFolderNames(admin);
    for (std::string name; std::getline(list, name);) {
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (name.empty() || name[0] == '#' || made.count(plat::asciiLowered(name)))
            continue;
        DmObj* folder = nullptr;
        DmObj* command = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&folder, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        plat::Variant form, objects;
        if (SUCCEEDED(hr)) {
            auto* id = reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folder) + kFolderIdInRecord);
            vyxutil_utlSafeStrcpy(id->achName, name.c_str());
            id->dwFlags = kEveryoneReads;
            const LONG operation = kCfgCmdNew, depth = 1;
            std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdOperation, &operation, sizeof operation);
            std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdPathDepth, &depth, sizeof depth);
            std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdPath, &root, sizeof root);
            utlVyxList one{};
            hr = vyxdmobj_ObjectListCreate(&one, 0);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_ObjectListAddObject(&one, folder);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_ObjectListWriteToVariant(&objects, &one);
            vyxdmobj_ObjectListFree(&one);
        }
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectWriteToVariant(&form, command);
        plat::IUnknown* download = nullptr;
        if (SUCCEEDED(hr))
            hr = driver ? driver->CfgCmd(&form, &objects, &download, nullptr) : E_FAIL;
        if (download)
            download->Release();
        vyxdmobj_ObjectAllocFree(&command);
        vyxdmobj_ObjectAllocFree(&folder);
        if (FAILED(hr)) {
            complain("the folder \"" + name + "\" cannot be made (" + hresultText(hr) + ")");
            return hr;
        }
    }
    // The library's own top level holds the documents added while the
    // library itself is selected on the desktop: it is a folder too.
    DmObj* top = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&top, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
    if (SUCCEEDED(hr)) {
        vyxutil_utlSafeStrcpy(top->hdr.achName, kFolderRootId);
        vyxutil_utlSafeStrcpy(reinterpret_cast<FolderCfg*>(top)->achName, kFolderRootId);
        reinterpret_cast<FolderCfg*>(top)->lLibType = vyxLibTypeHoldfastMgr;
        hr = admin.write(top);
    }
    vyxdmobj_ObjectAllocFree(&top);
    if (FAILED(hr))
        complain("the library's top level cannot hold documents (" + hresultText(hr) + ")");
    return hr;
}

// The names of a kind's objects in the library, through the configuration
// utilities that the import loaded.
std::vector<std::string> namesOf(AdminSession& admin, LONG kind)
{
    std::vector<std::string> names;
    const plat::ModuleHandle utilities = plat::loadModule("QanCfgUt");
    using ListFn = HRESULT (*)(utlVyxList*, LONG, LONG, LONG, LONG, const char*, ClientLib*);
    auto list = plat::moduleFunction<ListFn>(utilities, "vyxcfgutil_cfgobjGetCfgList");
    utlVyxList found{};
    if (list && SUCCEEDED(list(&found, kind, 1, 0, 0, nullptr, admin.lib())))
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            names.emplace_back(vyxutil_utlVyxListItems<PartialObject>(found)[i].hdr.achName);
    vyxdmobj_PartialObjectListFree(&found);
    plat::unloadModule(utilities);
    return names;
}

// The links below the path in the library, through the configuration
// utilities that the import loaded: each linked object's kind and name.
std::vector<DmObjHeader> linksBelow(AdminSession& admin, const CfgLink& path)
{
    std::vector<DmObjHeader> found;
    const plat::ModuleHandle utilities = plat::loadModule("QanCfgUt");
    using LinksFn = HRESULT (*)(utlVyxList*, const DmObj*, ClientLib*);
    auto links = plat::moduleFunction<LinksFn>(utilities, "vyxcfgutil_cfgobjGetCfgLinkList");
    auto query = std::make_unique<CfgLink>(path);
    DmObjHeader& any = query->aNodes[query->lNodeCount++];
    any = {};
    any.objType = -1;
    utlVyxList entries{};
    if (links && SUCCEEDED(links(&entries, reinterpret_cast<const DmObj*>(query.get()), admin.lib())))
        for (DWORD i = 0; i < entries.dwNumInList; ++i)
            if (const DmObjHeader& hdr = vyxutil_utlVyxListItems<PartialObject>(entries)[i].hdr; hdr.achName[0])
                found.push_back(hdr);
    vyxdmobj_PartialObjectListFree(&entries);
    plat::unloadModule(utilities);
    return found;
}

// A user's or group's list the other way round: what it is linked below, at
// the path of those objects with their own element unnamed.
struct HolderList {
    std::unique_ptr<CfgLink> at;
    LONG kind = 0;
    std::string name;
    utlVyxList entries{};
};

HRESULT writeLinksList(const CfgLink& at, LONG kind, const char* name, const utlVyxList& entries)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    return vyxcache_serverWriteCfgLinksList(nullptr, &entries, kLibraryName, reinterpret_cast<const DmObj*>(&at), kind,
                                            name, &kEveryRead, 0);
}

// The cache's lists of what the library links below a path, and below
// those, as far as links go: the states of a class, the roles of a state.
// A user or group linked below one of them is listed the other way round
// (the roles a user holds in a state), as the desktop and the server ask.
HRESULT cacheLinksBelow(AdminSession& admin, CfgLink& path, std::map<std::string, HolderList>& holders)
{
    const std::vector<DmObjHeader> linked = linksBelow(admin, path);
    std::map<LONG, utlVyxList> byKind;
    HRESULT hr = S_OK;
    for (const DmObjHeader& child : linked) {
        PartialObject entry{};
        if (child.objType != vyxDmObjTypeUserCfg && child.objType != vyxDmObjTypeGroupCfg) {
            entry.hdr = child;
            hr = vyxdmobj_PartialObjectListAddObject(&byKind[child.objType], &entry);
        } else {
            std::string key = std::to_string(child.objType) + '\n' + child.achName;
            for (LONG i = 0; i + 1 < path.lNodeCount; ++i)
                key += '\n' + std::to_string(path.aNodes[i].objType) + '\n' + path.aNodes[i].achName;
            HolderList& holder = holders[plat::asciiLowered(key)];
            if (!holder.at) {
                holder.at = std::make_unique<CfgLink>(path);
                std::memset(holder.at->aNodes[path.lNodeCount - 1].achName, 0, sizeof child.achName);
                holder.kind = child.objType;
                holder.name = child.achName;
            }
            entry.hdr = path.aNodes[path.lNodeCount - 1];
            hr = vyxdmobj_PartialObjectListAddObject(&holder.entries, &entry);
        }
        if (FAILED(hr))
            break;
    }
    for (auto& [kind, entries] : byKind) {
        if (SUCCEEDED(hr))
            hr = writeLinksList(path, kind, nullptr, entries);
        vyxdmobj_PartialObjectListFree(&entries);
    }
    for (const DmObjHeader& child : linked) {
        if (FAILED(hr) || path.lNodeCount >= kCfgLinkMaxNodes - 1)
            break;
        if (child.objType == vyxDmObjTypeUserCfg || child.objType == vyxDmObjTypeGroupCfg)
            continue;
        path.aNodes[path.lNodeCount++] = child;
        hr = cacheLinksBelow(admin, path, holders);
        --path.lNodeCount;
    }
    return hr;
}

// The library's first user, its administrator, holds every role that the
// library's classes give in their states, so that the first documents can
// be taken through their whole lifecycle. Who holds a role is the library's
// content, like its folders, so it does not travel in the configuration
// export file.
HRESULT giveRolesToAdministrator(AdminSession& admin, const std::vector<std::string>& classes, const std::string& user)
{
    auto path = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(path.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    const auto push = [&](LONG kind, const char* name) {
        DmObjHeader& node = path->aNodes[path->lNodeCount++];
        node = {};
        node.objType = kind;
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, name);
    };
    for (const std::string& cls : classes) {
        path->lNodeCount = 0;
        push(vyxDmObjTypeClassCfg, cls.c_str());
        for (const DmObjHeader& state : linksBelow(admin, *path)) {
            if (state.objType != vyxDmObjTypeStateCfg)
                continue;
            push(vyxDmObjTypeStateCfg, state.achName);
            for (const DmObjHeader& role : linksBelow(admin, *path)) {
                if (role.objType != vyxDmObjTypeRole)
                    continue;
                push(vyxDmObjTypeRole, role.achName);
                push(vyxDmObjTypeUserCfg, user.c_str());
                const HRESULT hr = admin.write(reinterpret_cast<DmObj*>(path.get()));
                path->lNodeCount -= 2;
                if (FAILED(hr)) {
                    complain("the administrator \"" + user + "\" cannot be given the role \"" + role.achName +
                             "\" of the class \"" + cls + "\" (" + hresultText(hr) + ")");
                    return hr;
                }
            }
            --path->lNodeCount;
        }
    }
    return S_OK;
}

// The library's first user is one of its administrators as the designer
// lists them: linked below the library's administration object, where the
// designer's "Library Administrators" read the users and groups. The
// repository lets him administer the library without the link; the link is
// what a person sees there and can add others beside.
HRESULT linkAdministrator(AdminSession& admin, const std::string& user)
{
    auto path = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(path.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    for (const auto& [kind, name] : {std::pair<LONG, const char*>{vyxDmObjTypeAdminLibCfg, "Admin"},
                                     std::pair<LONG, const char*>{vyxDmObjTypeUserCfg, user.c_str()}}) {
        DmObjHeader& node = path->aNodes[path->lNodeCount++];
        node = {};
        node.objType = kind;
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, name);
    }
    const HRESULT hr = admin.write(reinterpret_cast<DmObj*>(path.get()));
    if (FAILED(hr))
        complain("the administrator \"" + user + "\" cannot be listed among the library's administrators (" +
                 hresultText(hr) + ")");
    return hr;
}

// The links below every object of the kind of the library (the classes,
// the rendition configurations), in the cache.
HRESULT cacheLinksOf(AdminSession& admin, LONG kind, const std::vector<std::string>& names)
{
    std::map<std::string, HolderList> holders;
    HRESULT hr = S_OK;
    for (const std::string& name : names) {
        auto path = std::make_unique<CfgLink>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(path.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                                  nullptr);
        DmObjHeader& top = path->aNodes[path->lNodeCount++];
        top.objType = kind;
        top.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(top.achName, name.c_str());
        hr = cacheLinksBelow(admin, *path, holders);
        if (FAILED(hr))
            break;
    }
    for (auto& [key, holder] : holders) {
        if (SUCCEEDED(hr))
            hr = writeLinksList(*holder.at, holder.kind, holder.name.c_str(), holder.entries);
        vyxdmobj_PartialObjectListFree(&holder.entries);
    }
    return hr;
}

// What the desktop reads of the imported configuration, put into the cache
// as the cache manager's pass leaves it: the library's menus (its client
// configuration names those the desktop shows), the search forms, views and classes of the library with their
// names lists, the actions whose forms and options the commands read, the
// classes' states, roles and lifecycle maps, the client configuration that
// names the search form and view offered, the integrations' configurations
// with their property exchanges, and the links below the classes (with the
// administrator's roles, given first); the administrator is linked among the
// library's administrators.
HRESULT cacheStarter(AdminSession& admin, const std::string& administrator)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    struct Kind {
        LONG kind;
        const char* cacheLibrary;
        bool namesList;
    };
    for (const Kind& k : {Kind{vyxDmObjTypeMenuCfg, kLibraryName, true}, Kind{vyxDmObjTypeSearchCfg, kLibraryName, true},
                          Kind{vyxDmObjTypeViewCfg, kLibraryName, true}, Kind{vyxDmObjTypeActionCfg, kLibraryName, false},
                          Kind{vyxDmObjTypeClassCfg, kLibraryName, true}, Kind{vyxDmObjTypeStateCfg, kLibraryName, false},
                          Kind{vyxDmObjTypeRole, kLibraryName, false}, Kind{vyxDmObjTypeWFMapCfg, kLibraryName, false},
                          Kind{vyxDmObjTypeClientCfg, kLibraryName, false},
                          Kind{vyxDmObjTypePrintCfg, kLibraryName, true},
                          Kind{vyxDmObjTypeRenditionCfg, kLibraryName, true},
                          Kind{vyxDmObjTypeRenditionOutputCfg, kLibraryName, false},
                          Kind{vyxDmObjTypeAppIntegrationCfg, kLibraryName, false},
                          Kind{vyxDmObjTypeProfUpdateCfg, kLibraryName, false}}) {
        utlVyxList names{};
        HRESULT hr = S_OK;
        for (const std::string& name : namesOf(admin, k.kind)) {
            DmObj* object = nullptr;
            hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, k.kind, nullptr);
            if (SUCCEEDED(hr)) {
                vyxutil_utlSafeStrcpy(object->hdr.achName, name.c_str());
                hr = admin.read(object);
            }
            if (SUCCEEDED(hr))
                hr = vyxcache_serverWriteObject(object, k.cacheLibrary, &kEveryRead, 0);
            if (SUCCEEDED(hr)) {
                PartialObject entry{};
                entry.hdr.objType = k.kind;
                entry.hdr.libType = vyxLibTypeHoldfastMgr;
                vyxutil_utlSafeStrcpy(entry.hdr.achName, name.c_str());
                vyxutil_utlSafeStrcpy(entry.hdr.achName2, name.c_str());
                hr = vyxdmobj_PartialObjectListAddObject(&names, &entry);
            }
            vyxdmobj_ObjectAllocFree(&object);
            if (FAILED(hr))
                break;
        }
        if (SUCCEEDED(hr) && k.namesList && names.dwNumInList > 0)
            hr = vyxcache_serverWriteObjectNamesList(nullptr, &names, kLibraryName, k.kind, &kEveryRead, 0);
        vyxdmobj_PartialObjectListFree(&names);
        if (FAILED(hr))
            return hr;
    }
    const std::vector<std::string> classes = namesOf(admin, vyxDmObjTypeClassCfg);
    if (const HRESULT hr = giveRolesToAdministrator(admin, classes, administrator); FAILED(hr))
        return hr;
    if (const HRESULT hr = linkAdministrator(admin, administrator); FAILED(hr))
        return hr;
    if (const HRESULT hr = cacheLinksOf(admin, vyxDmObjTypeClassCfg, classes); FAILED(hr))
        return hr;
    if (const HRESULT hr = cacheLinksOf(admin, vyxDmObjTypeRenditionCfg, namesOf(admin, vyxDmObjTypeRenditionCfg));
        FAILED(hr))
        return hr;
    // The integrations' configurations name their property exchanges by links.
    return cacheLinksOf(admin, vyxDmObjTypeAppIntegrationCfg, namesOf(admin, vyxDmObjTypeAppIntegrationCfg));
}

// The background services installed on this machine (the service table)
// that serve no library yet are given the new library, logged in as its
// administrator with the login kept (the password stored encrypted, as every
// kept login): so the print, rendition, lifecycle and other requests of the
// library are carried out without more set-up. A service given a library
// list of its own keeps it.
bool offerLibraryToServices(const qanhost::HostSettings& settings, const std::string& password)
{
    constexpr const char* kServicesRoot = "SOFTWARE\\ORV\\Tq5 Corvane\\";
    std::vector<std::string> given;
    bool allGiven = true;
    for (const std::string& service : plat::serviceNames()) {
        const std::string key = kServicesRoot + service;
        utlVyxList existing{};
        const HRESULT read = vyxlibmg_libraryListReadFromRegistry(&existing, HKEY_LOCAL_MACHINE, key.c_str());
        const bool served = SUCCEEDED(read) && existing.dwNumInList > 0;
        // A service that served a library of this name before it was made
        // again keeps a login the new library does not know (it has only its
        // administrator), and would fail at every try: that entry is given
        // the new login, its other settings kept.
        ClientLib* former = nullptr;
        for (DWORD i = 0; served && i < existing.dwNumInList; ++i) {
            ClientLib& lib = vyxutil_utlVyxListItems<ClientLib>(existing)[i];
            if (std::strncmp(lib.login.hdr.achName, kLibraryName, sizeof lib.login.hdr.achName) == 0)
                former = &lib;
        }
        if (former) {
            vyxdmobj_SessionSetUserGroupPassword(&former->login, settings.adminUser.c_str(), nullptr, password.c_str(), 0);
            former->dwFlags |= kClientLibSaveLogin;
            const HRESULT hr = vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, key.c_str(), &existing);
            if (SUCCEEDED(hr))
                given.push_back(service);
            else {
                allGiven = false;
                complain("the service " + service + " cannot be given the library (" + hresultText(hr) + ")");
            }
        }
        vyxdmobj_ClientLibListFree(&existing);
        if (served)
            continue;
        ClientLib lib{};
        for (LibSession* session : {&lib.login, &lib.session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                      nullptr);
            vyxutil_utlSafeStrcpy(session->hdr.achName, kLibraryName);
            vyxutil_utlSafeStrcpy(session->achVyxLibraryMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(session->holdfast.achLibrarySystem, kLibraryName);
        }
        vyxdmobj_SessionSetUserGroupPassword(&lib.login, settings.adminUser.c_str(), nullptr, password.c_str(), 0);
        lib.dwFlags = kClientLibSaveLogin;
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, &lib, sizeof lib);
        const HRESULT hr = vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, key.c_str(), &list);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));   // the list held a copy of the record
        vyxdmobj_ClientLibFree(&lib);
        if (SUCCEEDED(hr))
            given.push_back(service);
        else {
            allGiven = false;
            complain("the service " + service + " cannot be given the library (" + hresultText(hr) + ")");
        }
    }
    if (!given.empty()) {
        std::string names;
        for (const std::string& name : given)
            names += (names.empty() ? "" : ", ") + name;
        say("the services " + names + " serve the library \"" + std::string(kLibraryName) + "\"");
    }
    return allGiven;
}

// The print configuration of the machine's default printer, when the print
// system has one: method 2, the document printed by its own type, on the
// sizes of paper the Documents -> Print dialog offers.
constexpr const char* kStarterPrintCfg = "Default printer";
constexpr const char* kStarterPaper = "iso_a4_210x297mm";
constexpr DWORD kStarterOneSided = 1u << 3, kStarterMonochrome = 1u << 6;   // the defaults word's sides and colour

// Writes a new object of the kind and name into the library, filled in by
// fill(object).
template <class Fill>
HRESULT writeStarterObject(AdminSession& admin, LONG kind, const char* name, const Fill& fill)
{
    DmObj* object = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    if (SUCCEEDED(hr)) {
        vyxutil_utlSafeStrcpy(object->hdr.achName, name);
        fill(object);
        hr = admin.write(object);
    }
    vyxdmobj_ObjectAllocFree(&object);
    return hr;
}

// A print configuration of the method, on the sizes of paper the Documents
// -> Print dialog offers; fill sets what the method needs.
template <class Fill>
HRESULT writeStarterPrintCfg(AdminSession& admin, const char* name, DWORD method, const Fill& fill)
{
    return writeStarterObject(admin, vyxDmObjTypePrintCfg, name, [&](DmObj* object) {
        auto* cfg = reinterpret_cast<PrintCfg*>(object);
        cfg->dwType = method;
        vyxutil_utlSafeStrcpy(cfg->printers[0].achName, kStarterPaper);
        cfg->printers[0].dwFlags = 1;
        cfg->lNextPrinter = 1;
        fill(*cfg);
    });
}

// The print configuration that prints into a PDF file, for a machine
// without a printer: method 3, its submit command the suite's qanpdffile
// beside this program, which makes the PDF with the print system's filters
// alone (no queue, no scheduler) in prints/ of the data home, or where a
// PDF rendition asks for it.
constexpr const char* kStarterPdfCfg = "PDF file";
constexpr const char* kPdfFileProgram = "qanpdffile";

HRESULT writeStarterPrinter(AdminSession& admin)
{
    const std::string program = plat::moduleFolder() + "/" + kPdfFileProgram;
    HRESULT hr = writeStarterPrintCfg(admin, kStarterPdfCfg, 3, [&](PrintCfg& cfg) {
        vyxutil_utlSafeStrcpy(cfg.print.type3.achText, program.c_str());   // the configuration's submit command
    });
    if (FAILED(hr))
        return hr;
    say("the print configuration \"" + std::string(kStarterPdfCfg) + "\" prints into PDF files in " +
        plat::dataHome() + "/prints");

    std::string printer;
    if (plat::spoolerDefaultPrinter(&printer) != 0 || printer.empty()) {
        say("the print system names no default printer: the library has no print configuration for one");
        return S_OK;
    }
    hr = writeStarterPrintCfg(admin, kStarterPrintCfg, 2, [&](PrintCfg& cfg) {   // a printer of the print system
        vyxutil_utlSafeStrcpy(cfg.print.type2.achText1, printer.c_str());
        cfg.print.type2.dwFlag = 1;   // by the document's own type
        cfg.print.type2.dwOptions1 = 0xFF;
        // Sides and colour offered with a choice made, as the configuration
        // editor's printer options give a group the printer supports
        // without a default: one side, monochrome (what the request asked
        // for while they were unset). The orientation stays the paper's.
        cfg.print.type2.dwOptions2 = kStarterOneSided | kStarterMonochrome;
    });
    if (SUCCEEDED(hr))
        say("the print configuration \"" + std::string(kStarterPrintCfg) + "\" prints on \"" + printer + "\"");
    return hr;
}

// The rendition configurations a new library starts with: "PDF", the
// document printed into a PDF file by the print configuration "PDF file"
// (no printer needed), put into renditions/ of the data home; and
// "Thumbnail", a picture of 128 x 128 at 8 bits stored with the document.
constexpr const char* kStarterPdfRendition = "PDF";
constexpr const char* kStarterThumbnailRendition = "Thumbnail";
constexpr const char* kStarterRenditionFolder = "Rendition folder";

HRESULT writeStarterRenditions(AdminSession& admin)
{
    // The rendition configuration's words, as its editor sets them.
    constexpr DWORD kPdfToFile = 1u << 0, kPdfByPrintCfg = 1u << 3, kPdfPrinterWritesPdf = 1u << 5;
    constexpr DWORD kThumbnail128 = 1, kThumbnailDepth8 = 3u << 3, kThumbnailWhole = 1;
    constexpr DWORD kOutputToFolder = 2;
    const std::string folder = plat::dataHome() + "/renditions";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    HRESULT hr = writeStarterObject(admin, vyxDmObjTypeRenditionOutputCfg, kStarterRenditionFolder, [&](DmObj* object) {
        auto* output = reinterpret_cast<RenditionOutputCfg*>(object);
        output->dwFlags = kOutputToFolder;
        vyxutil_utlSafeStrcpy(output->output.achPath, folder.c_str());
    });
    if (SUCCEEDED(hr))
        hr = writeStarterObject(admin, vyxDmObjTypeRenditionCfg, kStarterPdfRendition, [](DmObj* object) {
            auto* pdf = reinterpret_cast<RenditionCfg*>(object);
            pdf->dwType = 0;
            pdf->rendition.type0.dwOptions = kPdfToFile | kPdfByPrintCfg | kPdfPrinterWritesPdf;
            vyxutil_utlSafeStrcpy(pdf->rendition.type0.achName, kStarterPdfCfg);
        });
    if (SUCCEEDED(hr))
        hr = writeStarterObject(admin, vyxDmObjTypeCfgLink, "", [](DmObj* object) {
            auto* link = reinterpret_cast<CfgLink*>(object);
            const std::pair<LONG, const char*> nodes[] = {{vyxDmObjTypeRenditionCfg, kStarterPdfRendition},
                                                          {vyxDmObjTypeRenditionOutputCfg, kStarterRenditionFolder}};
            for (const auto& [kind, name] : nodes) {
                DmObjHeader& node = link->aNodes[link->lNodeCount++];
                node = {};
                node.objType = kind;
                node.libType = vyxLibTypeHoldfastMgr;
                vyxutil_utlSafeStrcpy(node.achName, name);
            }
        });
    if (SUCCEEDED(hr))
        hr = writeStarterObject(admin, vyxDmObjTypeRenditionCfg, kStarterThumbnailRendition, [](DmObj* object) {
            auto* thumbnail = reinterpret_cast<RenditionCfg*>(object);
            thumbnail->dwType = 2;
            thumbnail->rendition.type2.dwOptions = kThumbnail128 | kThumbnailDepth8;
            thumbnail->rendition.type2.dwFlags = kThumbnailWhole;
        });
    if (SUCCEEDED(hr))
        say("the renditions \"" + std::string(kStarterPdfRendition) + "\" (into " + folder + ") and \"" +
            kStarterThumbnailRendition + "\" (stored with the document)");
    return hr;
}

// The service configurations of the background services the suite ships,
// each with its queue running: a service reads its own at every stop check
// and, without it, fails that read several times a second for as long as it
// runs (the queue then counts as running, so nothing else changes). The
// service number names the record.
HRESULT writeStarterServiceCfgs(AdminSession& admin)
{
    constexpr DWORD kQueueRuns = 1u;   // bit 0 of the flags word after the service number
    for (LONG type : {vyxServiceTypePrint, vyxServiceTypeRendition, vyxServiceTypeProcess, vyxServiceTypeNotification,
                      vyxServiceTypeWip}) {
        DmObj* object = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &type);
        if (SUCCEEDED(hr)) {
            std::memcpy(reinterpret_cast<ServiceCfg*>(object)->reserved, &kQueueRuns, sizeof kQueueRuns);
            hr = admin.write(object);
        }
        vyxdmobj_ObjectAllocFree(&object);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Makes the new library ready to take documents, as a designer would set it
// up: the repository's document item type, the class of that type in the
// library, and in the cache the class and the property definitions that the
// new-document form, the searches and the document list read. Run again
// over what a try cut short made, it keeps that: a property or item type
// there already is kept, the library's configuration keeps its other
// settings, and the starter's objects are written over their own. False
// when a step failed (told).
bool prepareForDocuments(const qanhost::HostSettings& settings, const std::string& password)
{
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    const std::string failure = "the library \"" + std::string(kLibraryName) + "\" cannot take documents: ";
    try {
        hf::Connection repository;
        repository.connect(kLibraryName, settings.adminUser, password);
        auto definitions = repository.definitions();
        for (const hf::AttributeDef& attribute : {hf::AttributeDef{"FileName", "File name", hf::kAttrVarChar, 254},
                                                  hf::AttributeDef{"DcTitle", "Title", hf::kAttrVarChar, 254},
                                                  hf::AttributeDef{"Author", "Author", hf::kAttrVarChar, 254},
                                                  hf::AttributeDef{"Description", "Description", hf::kAttrVarChar, 254},
                                                  hf::AttributeDef{kClassProperty, "Class", hf::kAttrVarChar, 64},
                                                  hf::AttributeDef{kStateProperty, "Lifecycle state", hf::kAttrVarChar, 64}})
            if (!definitions.attribute(attribute.name))
                definitions.addAttribute(attribute);
        hf::ItemTypeDef document;
        document.name = kDocumentType;
        document.classification = 2;   // a document: its content in a part
        document.attributes = {{"FileName"}, {"DcTitle"}, {"Author"}, {"Description"}, {kClassProperty},
                               {kStateProperty}};
        if (!definitions.itemType(kDocumentType))
            definitions.addItemType(document);
    } catch (const std::exception& e) {
        complain(failure + "its item type cannot be defined: " + e.what());
        return false;
    }
    AdminSession admin(settings, password);
    if (FAILED(admin.result())) {
        complain(failure + "its administrator cannot log in (" + hresultText(admin.result()) + ")");
        return false;
    }
    // The library's configuration names the properties of the class and the
    // state.
    DmObj* library = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    if (SUCCEEDED(hr)) {
        vyxutil_utlSafeStrcpy(library->hdr.achName, "Library Configuration");
        admin.read(library);   // none yet in a new library
        vyxutil_utlSafeStrcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, kClassProperty);
        vyxutil_utlSafeStrcpy(reinterpret_cast<LibCfg*>(library)->properties.achState, kStateProperty);
        hr = admin.write(library);
    }
    vyxdmobj_ObjectAllocFree(&library);
    if (FAILED(hr)) {
        complain(failure + "its configuration cannot be written (" + hresultText(hr) + ")");
        return false;
    }
    // The property definitions as the library gives them.
    utlVyxList properties{};
    hr = vyxdmobj_ObjectListCreate(&properties, 0);
    for (const char* name : {"DcTitle", "FileName", "Author", "Description", kClassProperty, kStateProperty, "VERSIONID"}) {
        DmObj* definition = nullptr;
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectAllocInitialize(&definition, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
        if (SUCCEEDED(hr)) {
            vyxutil_utlSafeStrcpy(definition->hdr.achName, name);
            hr = vyxdmobj_ObjectListAddObject(&properties, definition);
        }
        vyxdmobj_ObjectAllocFree(&definition);
    }
    if (SUCCEEDED(hr))
        hr = vyxlbcmd_getMultiObjectListFromLibrary(&properties, admin.lib());
    if (SUCCEEDED(hr))
        hr = vyxcache_serverWriteObjectList(&properties, kLibraryName, vyxDmObjTypeDocPropDef, nullptr, &kEveryRead, 0);
    vyxdmobj_ObjectListFree(&properties);
    if (FAILED(hr)) {
        complain(failure + "its property definitions cannot be written to the cache (" + hresultText(hr) + ")");
        return false;
    }
    const std::string logFolder = plat::dataHome() + "/log";
    std::error_code made;
    std::filesystem::create_directories(logFolder, made);   // the user's alone, as the data home
    const std::string log = logFolder + "/starter-import.log";
    std::string refused;
    hr = importStarter(admin, log, &refused);
    if (SUCCEEDED(hr))
        hr = writeStarterPrinter(admin);
    if (SUCCEEDED(hr))
        hr = writeStarterRenditions(admin);
    if (SUCCEEDED(hr))
        hr = writeStarterServiceCfgs(admin);
    if (SUCCEEDED(hr))
        hr = cacheStarter(admin, settings.adminUser);
    if (SUCCEEDED(hr))
        hr = makeStarterFolders(admin);
    if (FAILED(hr)) {
        complain("the library \"" + std::string(kLibraryName) + "\" has no starter configuration: " + kStarterFile +
                 " cannot be imported (" + (refused.empty() ? std::string() : "the first item failed: " + refused + "; ") +
                 hresultText(hr) + "; the detail is in " + log + ")");
        return false;
    }
    say("the library's menus, forms, view, the class \"" + std::string(kDocumentType) +
        "\" with its lifecycle and the folders come from " + kStarterFile + " and " + kStarterFolders);
    return true;
}

// Makes the type-1 library of the settings' groupware server when it is
// missing (velcorsetup beside this program, with the user of its settings).
bool openVelcorLibrary(const qanhost::HostSettings& settings)
{
    if (settings.velcorServer.empty())
        return true;
    plat::Process setup;
    const std::string program = plat::moduleFolder() + "/velcorsetup";
    if (setup.start({program, settings.velcorServer}) != 0 || !setup.wait(0xFFFFFFFF) || setup.exitCode() != 0) {
        complain("the type-1 library on the groupware server \"" + settings.velcorServer +
                 "\" (QAN_VELCOR_SERVER) cannot be made with " + program);
        return false;
    }
    say("type-1 library: the groupware server \"" + settings.velcorServer + "\", library system \"Eng\"");
    return true;
}

// Creates the Brixom library when one is asked for and not there yet.
bool openBrixomLibrary(const qanhost::HostSettings& settings)
{
    if (settings.brixomLibrary.empty())
        return true;
    const std::string& name = settings.brixomLibrary;
    const std::string folder = plat::dataHome() + "/repositories/" + name;
    std::string password = settings.brixomAdminPassword.empty() ? settings.adminPassword : settings.brixomAdminPassword;
    const bool madeUp = password.empty();
    if (madeUp && !makePassword(&password)) {
        complain("no random password could be made: " + std::string(std::strerror(errno)));
        return false;
    }
    const HRESULT hr = brx::createRepository(name, {settings.brixomAdminUser, password});
    if (hr == brx::BRX_E_EXISTS) {
        say("library \"" + name + "\": the Brixom repository " + folder);
        return true;
    }
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "%#010x", static_cast<unsigned>(hr));
        complain("the Brixom library \"" + name + "\" cannot be created in " + folder + " (" + code + ")");
        return false;
    }
    say("created the library \"" + name + "\" (Brixom repository " + folder + ") with the administrator \"" +
        settings.brixomAdminUser + "\"");
    if (madeUp)
        say("the Brixom administrator's password, shown only this once: " + password);
    return true;
}

// Registers the classes of every module that is installed; the names of the
// ones registered. A registry store that is damaged, or cannot be written (a
// full disk), takes no class: it is named and *storeDamaged set, for the
// server to stop rather than serve nothing (every request answered 404).
std::vector<std::string> registerModules(bool* storeDamaged)
{
    std::vector<std::string> registered, absent;
    // The classes' hundreds of values are made durable together, by one
    // sync at the end, before anything is served or made.
    plat::SharedSyncs registering;
    for (const char* name : kModules) {
        const plat::ModuleHandle module = plat::loadModule(name);   // stays loaded while serving
        if (!module) {
            if (plat::moduleErrorCode() == plat::ERROR_MOD_NOT_FOUND)
                absent.push_back(name);
            else
                complain(std::string(name) + " cannot be loaded: " + plat::moduleErrorText());
            continue;
        }
        auto registerServer = plat::moduleFunction<plat::DllRegisterServerFunction>(module, "DllRegisterServer");
        const HRESULT hr = registerServer ? registerServer() : E_FAIL;
        if (hr == plat::hresultFromWin32(plat::ERROR_BADDB)) {
            complain("the registry store " + plat::registryFolder() + "/registry.db is damaged: " + name +
                     " cannot register its classes in it");
            *storeDamaged = true;
            return registered;
        }
        if (isDiskFailure(hr)) {
            // Nothing is served or made: every start registers the classes
            // again, so the next one finds nothing half done.
            complain("the registry store " + plat::registryFolder() + "/registry.db cannot be written (" +
                     hresultText(hr) + "): " + name + " cannot register its classes in it; no library is made");
            if (!tellWhenTheDiskIsFull("start again"))
                complain("start again once its disk can be written");
            *storeDamaged = true;
            return registered;
        }
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "%#010x", static_cast<unsigned>(hr));
            complain(std::string(name) + " does not register its classes (" + code + ")");
            continue;
        }
        registered.push_back(name);
    }
    if (const int failed = registering.sync(); failed != 0) {
        complain("the registry store " + plat::registryFolder() + "/registry.db cannot be written (its log could not "
                 "be synced to the disk, error " + std::to_string(failed) + "): the classes are not registered; no "
                 "library is made");
        if (!tellWhenTheDiskIsFull("start again"))
            complain("start again once its disk can be written");
        *storeDamaged = true;
        return registered;
    }
    std::string line = "registered";
    for (const auto& name : registered)
        line += " " + name;
    say(line);
    if (!absent.empty()) {
        line = "not installed beside " + std::string(kProgram) + ", left out:";
        for (const auto& name : absent)
            line += " " + name;
        say(line);
    }
    return registered;
}

// Loads the command libraries that are installed, for the life of the
// process; one that is not is left to fail as it would at its call.
void keepCommandLibrariesLoaded()
{
    for (const char* name : kCommandLibraries)
        [[maybe_unused]] const plat::ModuleHandle module = plat::loadModule(name);
}

bool isRegistered(const std::vector<std::string>& registered, const char* module)
{
    for (const auto& name : registered)
        if (name == module)
            return true;
    return false;
}

// Adds the services whose modules are registered; how many.
int addServices(plat::soap::SoapListener& listener, const std::vector<std::string>& registered)
{
    int added = 0;
    for (const HostedService& service : kServices) {
        const auto registration = service.registration(plat::moduleFolder());
        if (!isRegistered(registered, service.module)) {
            say(std::string("the ") + service.what + " " + registration.name + " is not served: " + service.module +
                " is not installed");
            continue;
        }
        if (FAILED(listener.addService(registration))) {
            complain(std::string("the ") + service.what + " " + registration.name + " is not served: " +
                     registration.wsdlFile + " cannot be read");
            continue;
        }
        ++added;
    }
    return added;
}

// Why the address and port cannot be bound, found by trying it; empty when
// the address is no numeric one or the bind now works.
std::string bindFailure(const std::string& address, int port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        return {};
    }
    const int sock = ::socket(storage.ss_family, SOCK_STREAM, 0);
    if (sock < 0)
        return std::strerror(errno);
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    std::string why;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        why = errno == EADDRINUSE ? "the port is in use by another program" : std::strerror(errno);
    ::close(sock);
    return why;
}

}  // namespace

constexpr const char* kUsage =
    "usage: qanserver\n"
    "       qanserver --add-user NAME [--library NAME]\n"
    "       qanserver --set-password NAME [--library NAME]\n"
    "       qanserver --remove-user NAME [--library NAME]\n"
    "Serves the suite's libraries over SOAP until Ctrl-C or SIGTERM. It takes no\n"
    "arguments: its data home is QAN_HOME (by default the folder the program is in),\n"
    "its address, port and certificate the settings QAN_LISTENER_* (docs/settings.md).\n"
    "On its first start in a data home it creates the library \"Default\" there.\n"
    "--add-user adds a user to the library (\"Default\" unless --library names\n"
    "another) with the password of the first line of standard input, and\n"
    "--set-password gives a user the password read so; --remove-user removes one.\n"
    "Each works beside a serving qanserver, whose next login sees the change, and\n"
    "ends with 0 when done, 1 when refused and 2 for a bad command line.\n";

int main(int argc, char** argv)
{
    if (const std::optional<int> code = qanhost::administerLibraryUser(argc, argv))
        return *code;
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "qanserver", kUsage, kBadSetting))
        return *code;
    if (argc > 1) {
        std::fprintf(stderr, "qanserver: takes no arguments, not %s\n%s", argv[1], kUsage);
        return kBadSetting;
    }
    ::umask(077);
    plat::shareHeapPools(kHeapPools);
    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    qanhost::HostSettings settings;
    std::string error;
    if (!qanhost::readHostSettings(&settings, &error)) {
        complain(error);
        return kBadSetting;
    }
    std::string home;
    if (!prepareDataHome(&home))
        return kCannotStart;
    say("data home " + home);
    if (const std::size_t removed = plat::removeAbandonedWorkingFolders(plat::workingFolderRoot()))
        say("removed " + std::to_string(removed) + " working folder(s) of processes that no longer run");

    plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
    int result = kServedAndStopped;
    {
        bool storeDamaged = false;
        const std::vector<std::string> registered = registerModules(&storeDamaged);
        if (storeDamaged) {
            plat::CoUninitialize();
            return kCannotStart;
        }
        keepCommandLibrariesLoaded();
        plat::soap::SoapListenerOptions options;
        options.address = settings.address;
        options.port = settings.port;
        options.certificateFile = settings.certificateFile;
        options.privateKeyFile = settings.privateKeyFile;
        options.headerTimeoutMs = settings.headerTimeoutSeconds * 1000;
        options.bodyTimeoutMs = settings.bodyTimeoutSeconds * 1000;
        options.minBodyBytesPerSecond = static_cast<std::size_t>(settings.minBodyBytesPerSecond);
        options.idleTimeoutMs = settings.idleTimeoutSeconds * 1000;
        options.maxConnections = static_cast<std::size_t>(settings.maxConnections);
        options.memoryBodyBytes = static_cast<std::size_t>(settings.spoolThresholdBytes);
        options.requestMemoryBytes = static_cast<std::size_t>(settings.requestMemoryMegabytes) << 20;
        options.note = say;   // a connection a limit ended, in the server's output as its other lines
        static_assert(std::size_t{qanhost::kDefaultRequestMemoryMegabytes} << 20 ==
                      plat::soap::kDefaultRequestMemoryBytes);
        plat::soap::SoapListener listener(options);
        bool created = false;    // the library "Default" made by this start
        bool recorded = false;   // and its first start recorded as not finished
        std::string adminPassword;
        if (addServices(listener, registered) == 0)
            say("no service is installed: requests are answered with 404");
        if (FAILED(listener.start())) {
            std::string why = bindFailure(options.address, options.port);
            if (why.empty())
                why = options.certificateFile.empty()
                          ? "the address is not one of this machine's"
                          : "the certificate or its key cannot be loaded (QAN_LISTENER_CERTIFICATE, "
                            "QAN_LISTENER_PRIVATE_KEY)";
            complain("cannot serve on " + options.address + " port " + std::to_string(options.port) + ": " + why);
            result = kCannotStart;
        } else if (!openLibrary(settings, &created, &recorded, &adminPassword) || !openVelcorLibrary(settings) ||
                   !openBrixomLibrary(settings)) {
            // Bound first, so that a start that cannot serve makes no library
            // and shows no password; no one knows the address yet.
            listener.stop();
            result = kCannotStart;
        } else {
            if (options.certificateFile.empty() && options.address != "127.0.0.1" && options.address != "::1")
                say("without a certificate, plain HTTP is served to this machine only");
            // The record was kept before the library was made, so that
            // whatever of its set-up a full disk or a kill cuts short is
            // finished by a later start.
            qanhost::HostSettings firstStart = settings;
            if (!created && unfinishedFirstStart(&firstStart, &adminPassword)) {
                recorded = true;
                say("the library \"" + std::string(kLibraryName) +
                    "\" was made by a start that did not finish setting it up: this start finishes it");
            }
            if (!created)
                followServedAddress(listener.baseUrl());
            if (created || recorded) {
                // A failure is told, and the library served. What the set-up
                // writes on this thread is made durable by one sync, before
                // its record is removed and before anyone is told the address.
                plat::SharedSyncs settingUp;
                bool done = writeDesktopGroup(firstStart, listener.baseUrl());
                done = prepareForDocuments(firstStart, adminPassword) && done;
                done = offerLibraryToServices(firstStart, adminPassword) && done;
                done = listLibraryForDesigner(firstStart, listener.baseUrl(), adminPassword) && done;
                if (const int failed = settingUp.sync(); failed != 0) {
                    complain("what the first start set up could not be synced to the disk (error " +
                             std::to_string(failed) + ")");
                    done = false;
                }
                if (done && recorded)
                    finishFirstStart();
                else if (!done && recorded && !tellWhenTheDiskIsFull("the next start finishes setting up the library"))
                    complain("the library \"" + std::string(kLibraryName) +
                             "\" is not set up whole: the next start finishes what failed");
            }
            say("listening on " + listener.baseUrl() + "/ (Ctrl-C stops)");
            int signal = 0;
            sigwait(&stopSignals, &signal);
            say("stopping");
            listener.stop();
            say("stopped");
        }
    }
    plat::CoUninitialize();
    return result;
}
