// server/commands/areas/cftws/lifecycle.cpp — QanCfTwS: the document
// lifecycle (kind 56). Each change fetches the document's lifecycle object
// with its history file into a fresh server working folder, changes the file
// and stores it back: events are appended (the history compressed by age
// first, the document's profile saved under its version), the workflow copy
// is replaced, and votes are recorded in the workflow's voter slots until the
// route's voting rule decides and a work-in-progress request moves the
// document.

#include "server/commands/areas/cftws/cftwsinternal.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/filelist.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/servercall.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <strings.h>

using namespace cftws;
namespace fs = std::filesystem;

namespace {

// Arguments of the lifecycle command (code 22) in the configuration command.
constexpr std::size_t kLcDocId = 1040;        // DocId
constexpr std::size_t kLcEvent = 1680;        // DocHistoryEvent
constexpr std::size_t kLcVote = 2524;         // WorkflowRole: voter, vote, time
constexpr std::size_t kLcUser = 2604;         // char[65]
constexpr std::size_t kLcUserSize = 65;
constexpr std::size_t kLcUser2 = 2669;        // char[65]
constexpr std::size_t kLcSubCommand = kCfgCmdMode2;
constexpr std::size_t kLcRouteName = 2740;    // char[65]
constexpr std::size_t kLcApprove = 2805;      // char[65]
constexpr std::size_t kLcReject = 2996;       // char[65]

constexpr LONG kSubReplaceWorkflow = 1;
constexpr LONG kSubAddEvent = 2;
constexpr LONG kSubVote = 3;
constexpr LONG kEventVote = 200;
constexpr LONG kEventWorkflowModified = 201;

constexpr LONG kVoteApprove = 1;
constexpr LONG kVoteReject = 2;

constexpr LONG kOneDay = 86400;
constexpr int kVersionNameTries = 100;
constexpr std::size_t kPathSize = 261;
constexpr std::size_t kPropertyValueSize = 2049;

LONG now() { return static_cast<LONG>(std::time(nullptr)); }

plat::ModuleHandle ownModule()
{
    static const plat::ModuleHandle module = plat::moduleOfAddress(reinterpret_cast<const void*>(&ownModule));
    return module;
}

const DocId* commandDocId(const CfgCmd* command) { return reinterpret_cast<const DocId*>(textAt(command, kLcDocId)); }
DocId* commandDocId(CfgCmd* command) { return reinterpret_cast<DocId*>(textAt(command, kLcDocId)); }
// The class, and so the lifecycle map, of the document: the stored
// profile's, put there by storedClass before any change.
const char* className(const DocId* docId) { return docId->achDisplay2; }

bool fileExists(const std::string& path) { return !path.empty() && vyxutil_fileDoesFileExist(path.c_str()); }

template <std::size_t N>
void copyText(char (&field)[N], const char* value)
{
    vyxutil_utlSafeStrcpy(field, N, value ? value : "");
}

// One document's lifecycle, held by one change at a time: each change reads
// the stored history, changes it and stores it back, and two changes at once
// would otherwise lose the first one's (a vote, an event). A named lock of
// the library and document, shared by every process of the machine.
class LifecycleLock {
public:
    LifecycleLock(const DocId* docId, IVyxDmsLibrary* driver) : hold_(lockName(docId, driver), kLockWaitMs)
    {
        if (!hold_.held())
            CFTWS_ERROR("The document's lifecycle lock could not be taken.");
    }
    bool held() const { return hold_.held(); }

private:
    static constexpr DWORD kLockWaitMs = 30000;
    static std::string lockName(const DocId* docId, IVyxDmsLibrary* driver)
    {
        const std::string library = sessionLibrary(driver);
        char id[kPathSize] = {};
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, nullptr, 0, docId);
        return "QanCfLifeCycle." + std::to_string(std::hash<std::string>{}(library + '\n' + id));
    }
    plat::NamedLockHold hold_;
};

// A server working folder, deleted with its files when it goes.
struct WorkFolder {
    char path[kPathSize] = {};
    ~WorkFolder()
    {
        std::error_code ec;
        if (path[0])
            fs::remove_all(path, ec);
    }
};

// The document's stored lifecycle, fetched with its history file.
struct Stored {
    WorkFolder folder;
    ObjectPtr lifecycle;
    std::string file;   // the history file; empty when there is none
    // The stored lifecycle exists but could not be read: starting a new one
    // would replace its history.
    bool unreadable = false;
    DocLifeCycle* record() const { return as<DocLifeCycle>(lifecycle); }
};

// A document's current profile, read for the login with the document data
// command (vyxcfuts_documentReadProfile).
HRESULT readCurrentProfile(ObjectPtr& profile, const DocId* docId, IVyxDmsLibrary* driver)
{
    profile = makeObject(vyxDmObjTypeDocProfile, driver);
    if (!profile)
        return E_OUTOFMEMORY;
    return vyxcfuts_documentReadProfile(profile.get(), docId, driver);
}

// The document's class as its stored profile names it, read for the login:
// the library refuses the read to a login that may not read the document.
// named is false where the library configuration names no class property:
// its documents then keep no class to judge by (nor does the lifecycle
// service serve them).
HRESULT storedClass(char (&cls)[sizeof DocId::achDisplay2], bool& named, const DocId* docId, IVyxDmsLibrary* driver)
{
    named = false;
    ObjectPtr profile;
    HRESULT hr = readCurrentProfile(profile, docId, driver);
    if (FAILED(hr))
        return hr;
    ObjectPtr libCfg = makeObject(vyxDmObjTypeLibCfg, driver);
    if (!libCfg)
        return E_OUTOFMEMORY;
    if (FAILED(vyxcfuts_cfgRead(libCfg.get(), driver, 1)) || libCfg->hdr.objType != vyxDmObjTypeLibCfg)
        return S_OK;
    const char* property = as<LibCfg>(libCfg)->properties.achClass;
    named = property[0] != '\0';
    char value[sizeof cls] = {};
    if (named)
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property, profile.get());
    copyText(cls, value);
    return S_OK;
}

// vyxcftws_lifecycleVerifyAndWriteDocProfile: the document's current
// profile saved under the first free name of its version, unless an equal
// one is saved already; version gets the name reached.
HRESULT vyxcftws_lifecycleVerifyAndWriteDocProfile(const char* file, char (&version)[33], const DocId* docId,
                                                   IVyxDmsLibrary* driver)
{
    ObjectPtr current;
    HRESULT hr = readCurrentProfile(current, docId, driver);
    if (FAILED(hr))
        return hr;
    const LONG type = libraryType(driver);
    const std::string base = version;
    for (int i = 0; i < kVersionNameTries; ++i) {
        char name[33] = {};
        if (i == 0)
            copyText(name, base.c_str());
        else
            std::snprintf(name, sizeof name, "%s.%d", base.c_str(), i);
        copyText(version, name);
        if (!vyxdochistory_verifyVersionProfileExists(docId, name, file)) {
            vyxdochistory_writeVersionProfile(current.get(), docId, name, type, file);
            break;
        }
        ObjectPtr stored = makeObject(vyxDmObjTypeDocProfile, driver);
        if (!stored)
            return E_OUTOFMEMORY;
        vyxdmobj_ObjectFree(stored.get());
        vyxdmobj_ObjectCopy(stored.get(), current.get());
        if (SUCCEEDED(vyxdochistory_readVersionProfileByNumber(stored.get(), docId, name, type, file))
            && vyxdmobj_DocProfileCompare(stored.get(), current.get()) == 0)
            break;
    }
    return S_OK;
}

// The workflow options: the lifecycle map's of the document's class, or the
// history file's when the map cannot be read.
DocHistoryOptions workflowOptions(const char* file, const DocId* docId, IVyxDmsLibrary* driver)
{
    DocHistoryOptions options{};
    ObjectPtr map = makeObject(vyxDmObjTypeWFMapCfg, driver, className(docId));
    if (map && map->hdr.achName[0] && SUCCEEDED(vyxcfuts_cfgRead(map.get(), driver, 1))
        && map->hdr.objType == vyxDmObjTypeWFMapCfg) {
        options.dwOptions = as<WFMapCfg>(map)->dwOptions;
        options.lCompressTime = as<WFMapCfg>(map)->lCompressTime;
    } else {
        vyxdochistory_readWorkflowOptions(&options, file);
    }
    return options;
}

// vyxcftws_lifecycleCheckCompressByTime: drops the events older than the
// period when the options ask for it. E_FAIL when nothing is old enough.
HRESULT vyxcftws_lifecycleCheckCompressByTime(const char* file, const DocId* docId, IVyxDmsLibrary* driver)
{
    const DocHistoryOptions options = workflowOptions(file, docId, driver);
    if (!(options.dwOptions & kWFMapCompressEvents))
        return S_OK;
    const LONG period = options.lCompressTime < kOneDay ? kWFMapDefaultCompressTime : options.lCompressTime;
    const LONG cutoff = now() - period;
    LONG next = 1;
    vyxdochistory_readNextEventNumber(&next, file);
    const LONG last = next - 1;
    if (last < 1)
        return E_FAIL;
    LONG keepFrom = 0;
    DocHistoryEvent event{};
    for (LONG i = last; i >= 1 && keepFrom == 0; --i) {
        vyxdochistory_readEventByNumber(&event, i, file);
        if (event.lTime < cutoff)
            keepFrom = i + 1;
    }
    if (keepFrom == 0)
        return E_FAIL;

    const std::string out = (fs::path(file).parent_path() / "1.out").string();
    std::error_code ec;
    fs::remove(out, ec);
    DocHistoryHeader header{};
    vyxdochistory_readHeader(&header, file);
    vyxdochistory_writeHeader(&header, out.c_str());
    DocHistoryOptions kept{};
    vyxdochistory_readWorkflowOptions(&kept, file);
    vyxdochistory_writeWorkflowOptions(&kept, out.c_str());
    ObjectPtr workflow = makeObject(vyxDmObjTypeWFMapCfg, driver);
    if (!workflow)
        return E_OUTOFMEMORY;
    vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), file);
    vyxdochistory_writeWorkflow(as<WFMapCfg>(workflow), out.c_str());
    vyxdochistory_writeNextEventNumber(0, out.c_str());

    ObjectPtr current;
    if (HRESULT hr = readCurrentProfile(current, docId, driver); FAILED(hr)) {
        fs::remove(out, ec);
        return hr;
    }
    const LONG type = libraryType(driver);
    for (LONG i = keepFrom; i <= last; ++i) {
        vyxdochistory_readEventByNumber(&event, i, file);
        const char* version = event.achDocVersion;
        if (!vyxdochistory_verifyVersionProfileExists(docId, version, out.c_str())
            && vyxdochistory_verifyVersionProfileExists(docId, version, file)) {
            ObjectPtr saved = makeObject(vyxDmObjTypeDocProfile, driver);
            if (saved) {
                vyxdmobj_ObjectFree(saved.get());
                vyxdmobj_ObjectCopy(saved.get(), current.get());
                vyxdochistory_readVersionProfileByNumber(saved.get(), docId, version, type, file);
                vyxdochistory_writeVersionProfile(saved.get(), docId, version, type, out.c_str());
            }
        }
        vyxdochistory_writeEvent(&event, out.c_str());
    }
    fs::remove(file, ec);
    fs::rename(out, file, ec);
    return ec ? E_FAIL : S_OK;
}

// vyxcftws_lifecycleWriteEvent: appends the event, with the document's
// version and its profile saved under it.
HRESULT vyxcftws_lifecycleWriteEvent(const char* file, DocHistoryEvent* event, const DocId* docId,
                                     IVyxDmsLibrary* driver)
{
    vyxcftws_lifecycleCheckCompressByTime(file, docId, driver);
    char version[33] = {};
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, version, sizeof version, docId);
    vyxcftws_lifecycleVerifyAndWriteDocProfile(file, version, docId, driver);
    copyText(event->achDocVersion, version);
    vyxdochistory_writeEvent(event, file);
    return S_OK;
}

// A configuration command through the driver (and so the dispatcher), with
// the object's file travelling.
HRESULT serviceCommand(LONG code, DmObj* object, const char* folder, IVyxDmsLibrary* driver)
{
    ObjectPtr command = makeCommand(code, driver);
    if (!command)
        return E_OUTOFMEMORY;
    setLongAt(command.get(), kCfgCmdFileTransfer, 1);
    setText(command.get(), kCfgCmdWorkingFolder, kPathSize, folder);
    return vyxlbcmd_cmdProcessServiceCfgCmd(object, as<CfgCmd>(command), driver);
}

HRESULT fetch(const CfgCmd* command, Stored& stored, IVyxDmsLibrary* driver)
{
    HRESULT hr = vyxcfuts_createServerTempDir(stored.folder.path, sizeof stored.folder.path, ownModule());
    if (FAILED(hr))
        return hr;
    stored.lifecycle = makeObject(vyxDmObjTypeDocLifeCycle, driver);
    if (!stored.lifecycle)
        return E_OUTOFMEMORY;
    stored.record()->docId = *commandDocId(command);
    hr = serviceCommand(vyxDmCfgCmdGet, stored.lifecycle.get(), stored.folder.path, driver);
    if (stored.lifecycle->hdr.objType != vyxDmObjTypeDocLifeCycle) {
        vyxdmobj_ObjectFree(stored.lifecycle.get());
        vyxdmobj_ObjectInitialize(stored.lifecycle.get(), libraryType(driver), vyxDmObjTypeDocLifeCycle, nullptr);
    }
    stored.record()->docId = *commandDocId(command);
    if (SUCCEEDED(hr) && (stored.lifecycle->hdr.dwFlags & kDmObjFlagHasFile) && fileExists(stored.lifecycle->hdr.achFilePath))
        stored.file = stored.lifecycle->hdr.achFilePath;
    if (FAILED(hr)) {
        ObjectPtr probe = makeObject(vyxDmObjTypeDocLifeCycle, driver);
        ObjectPtr exists = makeCommand(vyxDmCfgCmdExists, driver);
        if (!probe || !exists)
            return E_OUTOFMEMORY;
        reinterpret_cast<DocLifeCycle*>(probe.get())->docId = *commandDocId(command);
        stored.unreadable = SUCCEEDED(vyxlbcmd_cmdProcessServiceCfgCmd(probe.get(), as<CfgCmd>(exists), driver));
    }
    return hr;
}

// Whether a change may go on from what was fetched.
bool usable(const Stored& stored)
{
    if (stored.unreadable)
        CFTWS_ERROR("The document's lifecycle could not be read.");
    return stored.folder.path[0] && !stored.unreadable;
}

// A new lifecycle object for the document, its history file at path.
void startNew(Stored& stored, const CfgCmd* command, const std::string& path, IVyxDmsLibrary* driver)
{
    vyxdmobj_ObjectFree(stored.lifecycle.get());
    vyxdmobj_ObjectInitialize(stored.lifecycle.get(), libraryType(driver), vyxDmObjTypeDocLifeCycle, nullptr);
    stored.record()->docId = *commandDocId(command);
    stored.file = path;
}

void startNewWithFile(Stored& stored, const CfgCmd* command, const char* user, IVyxDmsLibrary* driver)
{
    char path[kPathSize] = {};
    vyxdochistory_initializeFile(path, stored.folder.path, commandDocId(command), user);
    startNew(stored, command, path, driver);
}

HRESULT store(Stored& stored, IVyxDmsLibrary* driver)
{
    DmObj* object = stored.lifecycle.get();
    object->hdr.dwFlags |= kDmObjFlagHasFile;
    copyText(object->hdr.achFilePath, stored.file.c_str());
    return serviceCommand(vyxDmCfgCmdModify, object, stored.folder.path, driver);
}

// vyxcftws_lifecycleAddEvent (sub-command 2).
HRESULT addEvent(CfgCmd* command, IVyxDmsLibrary* driver)
{
    Stored stored;
    fetch(command, stored, driver);
    if (!usable(stored))
        return E_FAIL;
    DocHistoryEvent event;
    std::memcpy(&event, textAt(command, kLcEvent), sizeof event);
    // Whom the history names. A library administrator's login (the services
    // writing the event of the request they carried out) names the
    // request's user, or itself where the request keeps none (a job's
    // process request stores no requester); any other login is named
    // itself, whoever its record names, so that no user writes history in
    // another's name.
    const char* named = textAt(command, kLcUser);
    std::string creator(named, strnlen(named, kLcUserSize));
    const bool administrator = vyxcfuts_sessionIsLibraryAdmin(driver);
    if (!administrator || !event.achUser[0]) {
        std::string user, group;
        sessionUser(driver, user, group);
        if (user.empty())
            return E_FAIL;
        copyText(event.achUser, user.c_str());
        copyText(event.achGroup, group.c_str());
        if (!administrator || creator.empty())
            creator = user;
    }
    if (stored.file.empty())
        startNewWithFile(stored, command, creator.c_str(), driver);
    vyxcftws_lifecycleWriteEvent(stored.file.c_str(), &event, commandDocId(command), driver);
    return store(stored, driver);
}

// The client's history file, expanded when it came as a compressed file set.
std::string clientHistoryFile(DmObj* object, const char* workFolder)
{
    if (!object || !(object->hdr.dwFlags & kDmObjFlagHasFile) || !fileExists(object->hdr.achFilePath))
        return {};
    std::string file = object->hdr.achFilePath;
    const fs::path path(file);
    if (strcasecmp(path.extension().string().c_str(), ".Vpz") != 0 && !(object->hdr.dwFlags & kDmObjFlagFileKind))
        return file;
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(workFolder);
    utlVyxList names{};
    vyxutil_zipExpand(file.c_str(), folder.c_str(), &names);
    const char* first = vyxutil_fileFileNameListEntry(&names, 0);
    if (first && fileExists(first)) {
        std::error_code ec;
        fs::remove(file, ec);
        file = first;
    }
    vyxutil_fileFileNameListFree(&names);
    return file;
}

bool namesAuthor(const WFMapCfg* map, const std::string& user)
{
    for (const WFMapAuthor& author : map->authors)
        if (author.achName[0] && user == std::string(author.achName, strnlen(author.achName, sizeof author.achName)))
            return true;
    return false;
}

// Whether the login may replace the document's map: an administrator of the
// library, or a user whom the class's lifecycle map lets change its
// documents' maps as their author (one of the class's authors where they
// count, one of the stored document map's where they count, or the
// document's creator where he counts), judged from the class's map and the
// stored history, never from the file the client sends.
bool mayReplaceWorkflow(const Stored& stored, const CfgCmd* command, IVyxDmsLibrary* driver)
{
    if (vyxcfuts_sessionIsLibraryAdmin(driver))
        return true;
    std::string user, group;
    sessionUser(driver, user, group);
    ObjectPtr classMap = makeObject(vyxDmObjTypeWFMapCfg, driver, className(commandDocId(command)));
    ObjectPtr get = makeCommand(vyxDmCfgCmdGet, driver);
    if (user.empty() || !classMap || !get
        || VyxTarrowCfgServerObjectCmd(as<CfgCmd>(get), classMap.get(), driver) != S_OK
        || classMap->hdr.objType != vyxDmObjTypeWFMapCfg)
        return false;
    const WFMapCfg* cls = as<WFMapCfg>(classMap);
    if (!(cls->dwOptions & kWFMapDocumentChanges))
        return false;
    if ((cls->dwOptions & kWFMapClassAuthors) && namesAuthor(cls, user))
        return true;
    if (stored.file.empty())
        return false;
    if (cls->dwOptions & kWFMapDocumentAuthors) {
        ObjectPtr documentMap = makeObject(vyxDmObjTypeWFMapCfg, driver);
        if (documentMap && SUCCEEDED(vyxdochistory_readWorkflow(as<WFMapCfg>(documentMap), stored.file.c_str()))
            && namesAuthor(as<WFMapCfg>(documentMap), user))
            return true;
    }
    DocHistoryHeader header{};
    return (cls->dwOptions & kWFMapCreatorIsAuthor)
           && SUCCEEDED(vyxdochistory_readHeader(&header, stored.file.c_str()))
           && user == std::string(header.achCreateUser, strnlen(header.achCreateUser, sizeof header.achCreateUser));
}

// vyxcftws_lifecycleModifyWorkflow (sub-command 1).
HRESULT modifyWorkflow(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    // The client's file is used only when it travelled with this command:
    // the dispatcher then holds it to the files uploaded with it.
    if (longAt(command, kCfgCmdFileTransfer) != 1)
        return E_FAIL;
    Stored stored;
    fetch(command, stored, driver);
    if (!usable(stored))
        return E_FAIL;
    if (!mayReplaceWorkflow(stored, command, driver)) {
        CFTWS_ERROR("Workflow change refused: the class's lifecycle map does not let the user change the document's "
                    "map.");
        return E_ACCESSDENIED;
    }
    const std::string client = clientHistoryFile(object, stored.folder.path);
    if (client.empty())
        return E_FAIL;
    if (!stored.file.empty()) {
        DocHistoryHeader header{};
        vyxdochistory_readHeader(&header, client.c_str());
        vyxdochistory_writeHeader(&header, stored.file.c_str());
        DocHistoryOptions options{};
        vyxdochistory_readWorkflowOptions(&options, client.c_str());
        vyxdochistory_writeWorkflowOptions(&options, stored.file.c_str());
        ObjectPtr workflow = makeObject(vyxDmObjTypeWFMapCfg, driver);
        if (!workflow)
            return E_OUTOFMEMORY;
        vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), client.c_str());
        vyxdochistory_writeWorkflow(as<WFMapCfg>(workflow), stored.file.c_str());
    } else {
        char path[kPathSize] = {};
        vyxdochistory_buildFileName(path, stored.folder.path, commandDocId(command));
        std::error_code ec;
        fs::copy_file(client, path, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return E_FAIL;
        startNew(stored, command, path, driver);
    }
    std::string user;
    std::string group;
    sessionUser(driver, user, group);
    DocHistoryEvent event{};
    event.lCmdId = kEventWorkflowModified;
    event.lTime = now();
    copyText(event.achUser, user.empty() ? textAt(command, kLcUser) : user.c_str());
    copyText(event.achGroup, user.empty() ? textAt(command, kLcUser2) : group.c_str());
    vyxcftws_lifecycleWriteEvent(stored.file.c_str(), &event, commandDocId(command), driver);
    return store(stored, driver);
}

// ---- Votes ------------------------------------------------------------------------

enum class Decision { Open, Approved, Rejected };

Decision decide(const WorkflowRoute& route)
{
    int n = 0;
    while (n < static_cast<int>(kWorkflowRoleCount) && route.roles[n].achName[0])
        ++n;
    int a = 0;
    int r = 0;
    for (int i = 0; i < n; ++i) {
        a += route.roles[i].lVoteAnswer == kVoteApprove;
        r += route.roles[i].lVoteAnswer == kVoteReject;
    }
    const int rule = static_cast<int>((route.dwVote >> 3) & 7u);
    const int required = static_cast<int>((route.dwVote >> 6) & 31u);
    bool approved = false;
    bool rejected = false;
    switch (rule) {
    case 0:
        approved = n > 0 && a == n;
        rejected = n > 0 && a < n && r > 0;
        break;
    case 1:
        approved = a >= n / 2 + 1;
        rejected = !approved && r >= n / 2 + 1;
        break;
    case 2:
        approved = n > 0 && a >= required;
        rejected = n > 0 && !approved && n - r < required;
        break;
    default: break;
    }
    return approved ? Decision::Approved : rejected ? Decision::Rejected : Decision::Open;
}

WorkflowRoute* findVoteRoute(WFMapCfg* map, const CfgCmd* command)
{
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&map->routes, sizeof(WorkflowRoute)); ++i) {
        auto* route = static_cast<WorkflowRoute*>(vyxutil_utlVyxListItem(&map->routes, i, sizeof(WorkflowRoute)));
        if ((route->dwFlags & 7u) == vyxWFMapRouteTypeVote
            && strcasecmp(route->achPrompt, textAt(command, kLcRouteName)) == 0
            && (strcasecmp(route->achSourceState, textAt(command, kLcApprove)) == 0
                || strcasecmp(route->achBackwardState, textAt(command, kLcReject)) == 0))
            return route;
    }
    return nullptr;
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// The route's voters from the document property it names; a voter still
// listed keeps its vote.
void takeDynamicVoters(WorkflowRoute* route, const DocId* docId, IVyxDmsLibrary* driver)
{
    if ((route->dwVote & 7u) != vyxDynamicUserByDocProperty || !route->achCvlList[0])
        return;
    ObjectPtr profile;
    if (FAILED(readCurrentProfile(profile, docId, driver)))
        return;
    char value[kPropertyValueSize] = {};
    vyxdmobj_DocProfileGetAttrValue(value, sizeof value, route->achCvlList, profile.get());
    WorkflowRole voters[kWorkflowRoleCount] = {};
    std::string_view rest = value;
    for (std::size_t slot = 0; slot < kWorkflowRoleCount && !rest.empty(); ++slot) {
        const std::size_t comma = rest.find(',');
        copyText(voters[slot].achName, trimmed(rest.substr(0, comma)).c_str());
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    for (std::size_t slot = 0; slot < kWorkflowRoleCount && voters[slot].achName[0]; ++slot)
        for (const WorkflowRole& current : route->roles)
            if (current.achName[0] && strcasecmp(current.achName, voters[slot].achName) == 0) {
                voters[slot] = current;
                break;
            }
    std::copy(std::begin(voters), std::end(voters), route->roles);
}

// The request that moves the document along the decided route.
HRESULT createWipRequest(const WorkflowRoute& route, bool approved, const CfgCmd* command, const char* user,
                         const char* group, const char* voter, IVyxDmsLibrary* driver)
{
    ObjectPtr request = makeObject(vyxDmObjTypeWipRequest, driver);
    ObjectPtr put = makeCommand(vyxDmCfgCmdNew, driver);
    if (!request || !put)
        return E_OUTOFMEMORY;
    auto* r = as<WipRequest>(request);
    const DocId* docId = commandDocId(command);
    r->docId = *docId;
    r->dwFlags = (r->dwFlags & ~0xFFFFu) | 0x2800u | ((route.dwFlags >> 3) & 0xFu);
    copyText(r->achTextA, user);
    copyText(r->achTextB, group);
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, r->achTextC, sizeof r->achTextC, docId);
    copyText(r->achText1, className(docId));
    r->lValue2 = 0;
    copyText(r->achSubText1, route.achPrompt);
    copyText(r->achSubText2, approved ? route.achSourceState : route.achBackwardState);
    copyText(r->achSubText3, voter);
    return vyxcfuts_ObjectPut(as<CfgCmd>(put), request.get(), driver);
}

// vyxcftws_lifecycleSubmitVote (sub-command 3).
HRESULT submitVote(CfgCmd* command, IVyxDmsLibrary* driver)
{
    WorkflowRole vote;
    std::memcpy(&vote, textAt(command, kLcVote), sizeof vote);
    if (!vote.achName[0])
        return E_FAIL;
    // The voter is the session's user, whoever the record names.
    std::string user;
    std::string group;
    sessionUser(driver, user, group);
    if (user.empty())
        return E_FAIL;
    copyText(vote.achName, user.c_str());

    Stored stored;
    const HRESULT fetched = fetch(command, stored, driver);
    if (!usable(stored))
        return E_FAIL;
    const DocId* docId = commandDocId(command);
    ObjectPtr workflow = makeObject(vyxDmObjTypeWFMapCfg, driver);
    if (!workflow)
        return E_OUTOFMEMORY;
    if (!stored.file.empty())
        vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), stored.file.c_str());
    else
        startNewWithFile(stored, command, user.c_str(), driver);
    auto* map = as<WFMapCfg>(workflow);
    if (vyxutil_utlVyxListHeldCount(&map->states, sizeof(WorkflowState)) == 0
        || vyxutil_utlVyxListHeldCount(&map->routes, sizeof(WorkflowRoute)) == 0) {
        ObjectPtr fromClass = makeObject(vyxDmObjTypeWFMapCfg, driver, className(docId));
        ObjectPtr get = makeCommand(vyxDmCfgCmdGet, driver);
        if (fromClass && get) {
            VyxTarrowCfgServerObjectCmd(as<CfgCmd>(get), fromClass.get(), driver);
            if (fromClass->hdr.objType == vyxDmObjTypeWFMapCfg)
                workflow = std::move(fromClass);
        }
        map = as<WFMapCfg>(workflow);
    }
    WorkflowRoute* route = findVoteRoute(map, command);
    if (!route)
        return fetched;

    takeDynamicVoters(route, docId, driver);
    for (WorkflowRole& slot : route->roles)
        if (slot.achName[0] && strcasecmp(slot.achName, vote.achName) == 0) {
            slot.lVoteAnswer = vote.lVoteAnswer;
            slot.lVoteTime = vote.lVoteTime ? vote.lVoteTime : now();
            break;
        }
    const Decision decision = decide(*route);
    if (decision != Decision::Open
        && SUCCEEDED(createWipRequest(*route, decision == Decision::Approved, command, user.c_str(), group.c_str(),
                                      vote.achName, driver)))
        for (WorkflowRole& slot : route->roles) {
            slot.lVoteAnswer = 0;
            slot.lVoteTime = 0;
        }

    vyxdochistory_writeWorkflow(map, stored.file.c_str());
    DocHistoryEvent event{};
    event.lCmdId = kEventVote;
    event.lTime = now();
    copyText(event.achRoleName, vote.achName);
    copyText(event.achUser, user.c_str());
    copyText(event.achGroup, user.empty() ? textAt(command, kLcUser2) : group.c_str());
    copyText(event.fields.transition.achSourceState, textAt(command, kLcRouteName));
    copyText(event.fields.transition.achDestinationState,
             vote.lVoteAnswer == kVoteApprove  ? route->achSourceState
             : vote.lVoteAnswer == kVoteReject ? route->achBackwardState
                                               : "");
    vyxcftws_lifecycleWriteEvent(stored.file.c_str(), &event, docId, driver);
    const HRESULT hr = store(stored, driver);
    if (FAILED(hr))
        return hr;
    switch (decision) {
    case Decision::Approved: return kVyxVoteApproved;
    case Decision::Rejected: return kVyxVoteRejected;
    default: return kVyxVoteRecorded;
    }
}

// A login that may not read the document reads nothing of its lifecycle
// either: the history tells who did what to it and when, and its map whom
// it goes to. The administrator's login (the services, the designer) reads
// every document's.
HRESULT readAllowed(const DmObj* object, IVyxDmsLibrary* driver)
{
    return vyxcfuts_documentReadAllowed(&reinterpret_cast<const DocLifeCycle*>(object)->docId, driver);
}

}  // namespace

// VyxCfgServerLifeCycleCmd.
HRESULT cftws::lifeCycleCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet:
        if (const HRESULT allowed = readAllowed(object, driver); FAILED(allowed))
            return allowed;
        return vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete:
        return vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmCfgCmdExists: {
        const LONG withFiles = longAt(command, kCfgCmdFileTransfer);
        setLongAt(command, kCfgCmdFileTransfer, 0);
        const HRESULT hr = vyxcfuts_CfgCommand(command, object, driver);
        setLongAt(command, kCfgCmdFileTransfer, withFiles);
        return hr;
    }
    case 22: {
        // The server stores the lifecycle on its own behalf, one change at a time.
        plat::ServerCommandScope serverCommand;
        LifecycleLock lock(commandDocId(command), driver);
        if (!lock.held())
            return E_FAIL;
        // The document's class comes from its stored profile, never from
        // the id the command carries, so that nobody judges or changes a
        // document by another class's map; a login that may not read the
        // document changes nothing of its lifecycle. The services'
        // administrator login goes on where the profile cannot be read.
        char cls[sizeof DocId::achDisplay2] = {};
        bool named = false;
        if (SUCCEEDED(storedClass(cls, named, commandDocId(command), driver))) {
            if (named)
                copyText(commandDocId(command)->achDisplay2, cls);
        } else if (!vyxcfuts_sessionIsLibraryAdmin(driver)) {
            CFTWS_ERROR("Lifecycle change refused: the document cannot be read for the user.");
            return E_ACCESSDENIED;
        }
        switch (longAt(command, kLcSubCommand)) {
        case kSubReplaceWorkflow: return modifyWorkflow(command, object, driver);
        case kSubAddEvent: return addEvent(command, driver);
        case kSubVote: return submitVote(command, driver);
        default: return E_FAIL;
        }
    }
    default: return E_FAIL;
    }
}
