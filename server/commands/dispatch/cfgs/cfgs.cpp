// server/commands/dispatch/cfgs/cfgs.cpp — QanCfgS, the configuration
// dispatcher: routes a configuration command on each object, or a
// configuration search, to the configuration server of its area, and moves
// the objects' files between client and server.
//
// Loaded server libraries come only from the dispatcher's own folder (the
// suite's module folder) and are loaded for each call; their images stay in
// the process after the first load (keptlibraries.h). A command that
// changes configuration straight from a client needs the administrator
// right, checked here on the server; commands that a server command issues
// while it runs were accepted already.

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

#include "server/commands/dispatch/keptlibraries.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "platform/comref.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/servercall.h"
#include "platform/tracelog.h"
#include "server/commands/areas/cflbs/vyxcflbs.h"
#include "server/commands/areas/cftws/vyxcftws.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/drivers/librarylog.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <strings.h>

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanCfgS");   // kept for the life of the process
    return *log;
}

#define CFGS_ERROR(text) ::plat::traceError(traceLog(), "QanCfgS", __LINE__, (text))

constexpr const char* kLinkedLibrary = "";
constexpr const char* kLibLbS = "QanCfLbS";
constexpr const char* kLibTwS = "QanCfTwS";
constexpr const char* kLibUtS = "QanCfUtS.dll";
constexpr const char* kLibRnS = "QanCfRnS.dll";
constexpr const char* kLibPrS = "QanCfPrS.dll";
constexpr const char* kLibPcS = "QanCfPcS.dll";
constexpr const char* kLibPbS = "QanCfPbS.dll";   // not part of this system
constexpr const char* kLibFtS = "QanCfFtS.dll";   // not part of this system
constexpr std::size_t kFolderSize = 261;

enum class Area { None, Library, Tarrow, Loaded };

struct Route {
    Area area;
    const char* file;   // loaded libraries
};

Route routeOf(LONG kind, bool search)
{
    switch (kind) {
    case 1: case 6: case 8: case 9: case 10: case 13: case 18: case 19: case 20: case 21: case 22: case 27: case 28:
    case 32: case 33: case 37: case 38: case 39: case 56: case 60: case 70: case 71: case 72:
        return {Area::Tarrow, kLibTwS};
    case 2: case 3: case 4: case 7: case 11: case 12: case 14: case 16: case 17: case 29: case 30: case 31: case 34:
    case 35: case 36: case 53: case 57: case 58: case 59: case 65: case 66: case 69:
        return {Area::Library, kLibLbS};
    case 43: case 54: case 55:
        return search ? Route{Area::None, nullptr} : Route{Area::Library, kLibLbS};
    case 15: case 25: case 26:
        return {Area::Loaded, kLibRnS};
    case 23: case 24:
        return {Area::Loaded, kLibPrS};
    case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 61: case 62: case 63: case 64:
        return {Area::Loaded, kLibPcS};
    case 51: case 52:
        return {Area::Loaded, kLibPbS};
    case 67: case 68:
        return {Area::Loaded, kLibFtS};
    default:   // 5, 40 to 42, and what is not a configuration kind
        return {Area::None, nullptr};
    }
}

// vyxcfgs_LoadCfgDLL: one library, from the dispatcher's own folder only.
HRESULT vyxcfgs_LoadCfgDLL(plat::ModuleHandle* module, const char* fileName)
{
    *module = plat::loadModuleBeside(reinterpret_cast<const void*>(&traceLog), fileName);
    if (!*module) {
        plat::tracef(traceLog(), plat::kTraceError, "QanCfgS(%d) - Failed to load library %s: %s", __LINE__, fileName,
                     plat::moduleErrorText());
        return E_FAIL;
    }
    cmdlibs::keepLoaded(*module);
    plat::traceDetail(traceLog(), "Returning successfully");
    return S_OK;
}

// vyxcfgs_LoadCfgDLLs: the utilities, then the library, which keeps the
// utilities loaded through its own link.
HRESULT vyxcfgs_LoadCfgDLLs(plat::ModuleHandle* module, const char* fileName)
{
    *module = {};
    plat::ModuleHandle utilities;
    HRESULT hr = vyxcfgs_LoadCfgDLL(&utilities, kLibUtS);
    if (FAILED(hr))
        return hr;
    hr = vyxcfgs_LoadCfgDLL(module, fileName);
    plat::unloadModule(utilities);
    return hr;
}

// vyxcfgs_GetCfgFunctionAddrFromModule: always a failure HRESULT when the
// export is missing.
HRESULT vyxcfgs_GetCfgFunctionAddrFromModule(void** entry, plat::ModuleHandle module, const char* exportName)
{
    *entry = nullptr;
    if (!module)
        return E_FAIL;
    *entry = plat::moduleSymbol(module, exportName);
    if (!*entry) {
        CFGS_ERROR("Failed to get ProcAddress");
        const DWORD error = plat::moduleErrorCode();
        return error ? plat::hresultFromWin32(error) : E_FAIL;
    }
    return S_OK;
}

// Runs entry point exportName of a loaded library through call.
template <class Fn, class Call>
HRESULT runLoaded(const char* fileName, const char* exportName, Call call)
{
    plat::ModuleHandle module;
    HRESULT hr = fileName ? vyxcfgs_LoadCfgDLLs(&module, fileName) : E_FAIL;
    plat::tracef(traceLog(), plat::kTraceDetail, "Return code from loading %s is %d.", fileName ? fileName : "",
                 static_cast<int>(hr));
    if (FAILED(hr) || !module) {
        CFGS_ERROR("Failed to load config DLLs");
        return E_FAIL;
    }
    void* entry = nullptr;
    hr = vyxcfgs_GetCfgFunctionAddrFromModule(&entry, module, exportName);
    if (SUCCEEDED(hr))
        hr = call(reinterpret_cast<Fn>(entry));
    plat::unloadModule(module);
    return hr;
}

LONG commandCode(const CfgCmd* command)
{
    LONG code = 0;
    std::memcpy(&code, reinterpret_cast<const BYTE*>(command) + kCfgCmdOperation, sizeof code);
    return code;
}

// Commands that change or copy stored configuration.
bool changesConfiguration(LONG code)
{
    switch (code) {
    case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify:
    case vyxDmCfgCmdDelete: case vyxDmCfgCmdCfgLink: case vyxDmCfgCmdReplicate: case vyxDmCfgCmdClearReplicate:
        return true;
    default:
        return false;
    }
}

// Commands that take the file an object names: those that change stored
// configuration, and the lifecycle command (whose workflow comes in the
// client's history file).
bool usesClientFile(LONG code) { return changesConfiguration(code) || code == 22; }

// Kinds that users store for themselves as they work: requests, folders and
// their entries, compound-document nodes. Their preferences (kind 22) are
// theirs only under their own name.
bool userKind(LONG kind)
{
    switch (kind) {
    case 4: case 7: case 24: case 26: case 28: case 29: case 52: case 57: case 58: case 59:
    case 61: case 62: case 63: case 64: case 68:
        return true;
    default:
        return false;
    }
}

// The requests of the process domain that the process configuration server
// judges by the job they serve.
bool judgedByItsJob(LONG kind)
{
    return kind == vyxDmObjTypeAlarmRequest || kind == vyxDmObjTypeProcessRequest || kind == vyxDmObjTypeApprovalRequest;
}

// Whether the object is the preferences of the session's own user: named
// after him, with "\" and "/" as "_", letter case and all (user names tell
// cases apart: "Bob" and "bob" are two users).
bool ownPreferences(const DmObj* object, IVyxDmsLibrary* driver)
{
    if (object->hdr.objType != vyxDmObjTypeClientPrefsCfg || !driver)
        return false;
    plat::Variant form;
    LibSession session{};
    if (FAILED(driver->get_Session(&form)) || FAILED(vyxdmobj_ObjectCreateFromVariant(asDmObj(&session), &form)))
        return false;
    char user[sizeof object->hdr.achName] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &session);
    vyxdmobj_ObjectFree(asDmObj(&session));
    for (char* c = user; *c; ++c)
        if (*c == '\\' || *c == '/')
            *c = '_';
    return user[0] && std::strncmp(user, object->hdr.achName, sizeof object->hdr.achName) == 0;
}

// The request codes that change a stored request.
bool changesStoredRequest(LONG code)
{
    switch (code) {
    case vyxDmCfgCmdSetStatus: case vyxDmCfgCmdSetField: case vyxDmCfgCmdCopyField: case kCfgCmdRequestLock:
    case kCfgCmdRequestUnlock:
        return true;
    default:
        return false;
    }
}

// Whether the object is a request of a kind filed under its user.
bool filedUnderItsUser(const DmObj* object)
{
    const VyxCfRequestRow* row = vyxcfuts_requestRow(object->hdr.objType);
    return row && row->userOffset >= 0;
}

// The codes that write the object whole.
bool writesWhole(LONG code)
{
    return code == vyxDmCfgCmdNew || code == vyxDmCfgCmdPut || code == vyxDmCfgCmdModify || code == vyxDmCfgCmdCopy;
}

// A lifecycle request that a user who is no administrator writes straight
// names a route his role offers, as one that the transition command files
// does; the lifecycle service carries out whatever is written.
HRESULT checkTransitionRoute(LONG code, const DmObj* object, IVyxDmsLibrary* driver)
{
    if (!writesWhole(code) || object->hdr.objType != vyxDmObjTypeWipRequest || plat::insideServerCommand() ||
        vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    return vyxcduts_transitionRouteOffered(object, driver);
}

// Print and rendition requests are carried out by their services under the
// library administrator's login: a user files or rewrites one only for a
// document he may read himself. The server's own commands (the print and
// rendition commands judge the document as they file) are not judged again,
// nor is a request that names no document.
HRESULT requestedDocumentReadable(const DmObj* object, IVyxDmsLibrary* driver)
{
    const DocId* document = nullptr;
    if (object->hdr.objType == vyxDmObjTypePrintRequest)
        document = &reinterpret_cast<const PrintRequest*>(object)->docId;
    else if (object->hdr.objType == vyxDmObjTypeRendRequest)
        document = &reinterpret_cast<const RendRequest*>(object)->docId;
    if (!document || plat::insideServerCommand())
        return S_OK;
    const auto* key = reinterpret_cast<const BYTE*>(&document->id);
    if (std::all_of(key, key + sizeof document->id, [](BYTE b) { return b == 0; }))
        return S_OK;
    const HRESULT hr = vyxcfuts_documentReadAllowed(document, driver);
    if (FAILED(hr))
        CFGS_ERROR("Request refused: the user may not read the document it names.");
    return FAILED(hr) ? E_ACCESSDENIED : S_OK;
}

// Whom a lock or an unlock of a request speaks for. An administrator's
// login (the services, whose sessions each lock under their processor's
// name) speaks for the holder its record names; any other login for its own
// user, whatever the record names, as the monitors lock in their login's
// name: nobody takes or gives up a lock in another's name.
HRESULT lockUnderCaller(DmObj* object, IVyxDmsLibrary* driver)
{
    const VyxCfRequestRow* row = vyxcfuts_requestRow(object->hdr.objType);
    if (!row || row->ownerOffset < 0 || plat::insideServerCommand() || vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    return vyxcfuts_requestSetSessionOwner(object, driver);
}

// The caller's right to the command on the object. A request written whole
// is filed as a new one is (vyxcfgs_ObjectFileUnderCaller); a new one takes
// a short id no stored request holds, so it replaces none.
HRESULT checkAdministrator(const CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    const LONG code = commandCode(command);
    if (object && !plat::insideServerCommand())
        if (const HRESULT folder = vyxcfuts_folderChangeAllowed(code, command, object, driver); FAILED(folder))
            return folder;
    if (!object || !(changesConfiguration(code) || changesStoredRequest(code)))
        return S_OK;
    // A lock may store the request whole as well.
    LONG storesRequest = 0;
    std::memcpy(&storesRequest, reinterpret_cast<const BYTE*>(command) + kCfgCmdLockStoresRequest, sizeof storesRequest);
    if (writesWhole(code) || (code == kCfgCmdRequestLock && storesRequest == kCfgCmdLockStoresWhole))
        if (const HRESULT readable = requestedDocumentReadable(object, driver); FAILED(readable))
            return readable;
    if (code == vyxDmCfgCmdNew && filedUnderItsUser(object))
        return checkTransitionRoute(code, object, driver);
    HRESULT hr = vyxcfgs_ObjectChangeAllowed(object, driver);
    // A lock may store the request whole: it is filed as a write is.
    if (SUCCEEDED(hr) && (code == vyxDmCfgCmdPut || code == vyxDmCfgCmdModify || code == kCfgCmdRequestLock))
        hr = vyxcfgs_ObjectFileUnderCaller(object, driver);
    if (SUCCEEDED(hr) && (code == kCfgCmdRequestLock || code == kCfgCmdRequestUnlock))
        hr = lockUnderCaller(object, driver);
    if (SUCCEEDED(hr))
        hr = checkTransitionRoute(code, object, driver);
    return hr;
}

// COM reference held for one call.
template <class I>
using Ref = plat::ComRef<I>;

HRESULT createTransfer(Ref<IVyxDmsTransferMulti>& transfer)
{
    HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        IID_IVyxDmsTransferMulti, transfer.out());
    if (FAILED(hr))
        CFGS_ERROR("Failed to create COM pointer instance");
    return hr;
}

DmObj* objectAt(utlVyxList* objects, DWORD i)
{
    return static_cast<DmObj*>(vyxutil_utlVyxListItem(objects, i, kDmObjLargestSize));
}

DWORD objectCount(const utlVyxList* objects) { return vyxutil_utlVyxListHeldCount(objects, kDmObjLargestSize); }

bool carriesFile(const DmObj* object)
{
    return (object->hdr.dwFlags & kDmObjFlagHasFile) && object->hdr.achFilePath[0];
}

std::string text(BSTR b)
{
    try {
        return b ? plat::bstrToUtf8(b) : std::string();
    } catch (...) {
        return {};
    }
}

// vyxcfgs_UpdateAssociatedFileNames: the n-th object with a file gets the
// n-th uploaded file.
HRESULT vyxcfgs_UpdateAssociatedFileNames(utlVyxList* objects, IVyxDmsTransferMulti* upload)
{
    HRESULT hr = E_FAIL;
    SHORT index = 0;
    for (DWORD i = 0; i < objectCount(objects); ++i) {
        DmObj* object = objectAt(objects, i);
        if (!carriesFile(object))
            continue;
        BSTR name = nullptr;
        hr = upload->GetFileName(&name, index);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(object->hdr.achFilePath, sizeof object->hdr.achFilePath, text(name).c_str());
        plat::SysFreeString(name);
        ++index;
    }
    return hr;
}

// True when path lies inside folder, a server working folder.
bool inside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && vyxcduts_fileVerifyClientPath(path.c_str(), nullptr, folder.c_str()) == S_OK;
}

// vyxcfgs_TransferCreateServerDownload.
HRESULT vyxcfgs_TransferCreateServerDownload(Ref<IVyxDmsTransferMulti>& download, char* folder, std::size_t size)
{
    HRESULT hr = createTransfer(download);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = download->CreateWorkingDir()))
        return hr;
    BSTR working = nullptr;
    if (FAILED(hr = download->get_WorkingDir(&working)))
        return hr;
    const std::string path = text(working);
    plat::SysFreeString(working);
    plat::tracef(traceLog(), plat::kTraceDetail, "WorkingDir is [%s].", path.c_str());
    if (path.size() >= size) {
        CFGS_ERROR("The working dir filename length is too long.");
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(folder, size, path.c_str());
    return S_OK;
}

// vyxcfgs_AddAssociatedFileNamesToDownload: files placed in the server
// download folder travel back to the caller.
HRESULT vyxcfgs_AddAssociatedFileNamesToDownload(IUnknown** out, IVyxDmsTransferMulti* download, utlVyxList* objects,
                                                 const std::string& folder)
{
    if (!out || !download)
        return E_FAIL;
    if (*out)
        (*out)->Release();
    *out = nullptr;
    for (DWORD i = 0; i < objectCount(objects); ++i) {
        const DmObj* object = objectAt(objects, i);
        if (!carriesFile(object) || !vyxutil_fileDoesFileExist(object->hdr.achFilePath)
            || !inside(object->hdr.achFilePath, folder))
            continue;
        BSTR path = plat::bstrFromUtf8(object->hdr.achFilePath);
        const HRESULT hr = download->AddFile(path);
        plat::SysFreeString(path);
        if (FAILED(hr))
            break;
    }
    return download->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT vyxcfgs_ObjectChangeAllowed(const DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return E_POINTER;
    if (plat::insideServerCommand())
        return S_OK;
    return vyxcfgs_ObjectChangeAllowedForLogin(object, driver);
}

HRESULT vyxcfgs_ObjectChangeAllowedForLogin(const DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return E_POINTER;
    if (ownPreferences(object, driver))
        return S_OK;
    if (userKind(object->hdr.objType) && !filedUnderItsUser(object))
        return S_OK;
    if (vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    if (userKind(object->hdr.objType)) {
        if (SUCCEEDED(vyxcfuts_requestFiledUnderCaller(object, driver)))
            return S_OK;
        CFGS_ERROR("Request change refused: the request is another user's and the user is not an administrator of "
                   "the library.");
        return E_ACCESSDENIED;
    }
    CFGS_ERROR("Configuration change refused: the user is not an administrator of the library.");
    return E_ACCESSDENIED;
}

HRESULT vyxcfgs_ObjectFileUnderCaller(DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return E_POINTER;
    const VyxCfRequestRow* row = vyxcfuts_requestRow(object->hdr.objType);
    if (!row || row->userOffset < 0 || plat::insideServerCommand() || vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    return vyxcfuts_requestSetSessionUser(object, driver);
}

HRESULT vyxcfgs_ObjectStoredStraightAllowed(DmObj* object, BOOL write, IVyxDmsLibrary* driver)
{
    HRESULT hr = vyxcfgs_ObjectChangeAllowed(object, driver);
    if (SUCCEEDED(hr) && !plat::insideServerCommand())
        hr = vyxcfuts_folderChangeAllowed(write ? vyxDmCfgCmdPut : vyxDmCfgCmdDelete, nullptr, object, driver);
    if (SUCCEEDED(hr) && judgedByItsJob(object->hdr.objType) && !plat::insideServerCommand()
        && !vyxcfuts_sessionIsLibraryAdmin(driver)) {
        CFGS_ERROR("Request change refused: a request of a job is written past the process configuration server by "
                   "a user who is not an administrator of the library.");
        hr = E_ACCESSDENIED;
    }
    if (SUCCEEDED(hr) && write)
        hr = requestedDocumentReadable(object, driver);
    if (SUCCEEDED(hr) && write)
        hr = vyxcfgs_ObjectFileUnderCaller(object, driver);
    return hr;
}

const char* vyxcfgs_LibraryOfKind(LONG kind, BOOL search)
{
    const Route route = routeOf(kind, search != 0);
    switch (route.area) {
    case Area::None: return nullptr;
    case Area::Loaded: return route.file;
    default: return route.file;
    }
}

HRESULT VyxCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerObjectCmd");
    if (!command)
        return E_POINTER;
    qan::LibraryLogTiming timing(driver, "VyxCfgServerObjectCmd");
    Route route{Area::None, nullptr};
    if (object) {
        route = routeOf(object->hdr.objType, false);
        if (route.area == Area::None) {
            CFGS_ERROR("The CfgObj type is unreconized.");
            return E_FAIL;
        }
    } else if (commandCode(command) == vyxDmCfgCmdIsUserAdmin) {
        plat::traceDetail(traceLog(), "CfgCmd = vyxDmCfgCmdIsUserAdmin");
        route = {Area::Library, kLibLbS};
    }
    HRESULT hr = checkAdministrator(command, object, driver);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    // What the configuration server stores while it carries out the command
    // (links, cache marks, requests of a job) was accepted with it.
    plat::ServerCommandScope accepted;
    try {
        switch (route.area) {
        case Area::Library:
            hr = VyxLibraryCfgServerObjectCmd(command, object, driver);
            plat::tracef(traceLog(), plat::kTraceDetail,
                         "Return code from VyxLibraryCfgServerObjectCmd  using LIBRARY DLL [%d].", static_cast<int>(hr));
            break;
        case Area::Tarrow:
            hr = VyxTarrowCfgServerObjectCmd(command, object, driver);
            plat::tracef(traceLog(), plat::kTraceDetail,
                         "Return code from VyxLibraryCfgServerObjectCmd using TARROW DLL [%d].", static_cast<int>(hr));
            break;
        default:
            hr = runLoaded<VyxCfgServerObjectCmdFn>(route.file, "VyxCfgServerObjectCmd",
                                                    [&](VyxCfgServerObjectCmdFn fn) { return fn(command, object, driver); });
            if (hr == E_FAIL && !route.file)
                return hr;
            break;
        }
    } catch (...) {
        CFGS_ERROR("Exception in a configuration server.");
        hr = E_FAIL;
    }
    timing.end(hr);
    plat::tracef(traceLog(), plat::kTraceDetail, "Returned: %d", static_cast<int>(hr));
    return hr;
}

HRESULT VyxCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerSearchCmd");
    if (!search)
        return E_POINTER;
    const Route route = routeOf(search->lObjKind, true);
    HRESULT hr = E_FAIL;
    try {
        switch (route.area) {
        case Area::Library: hr = VyxLibraryCfgServerSearchCmd(search, results, driver); break;
        case Area::Tarrow: hr = VyxTarrowCfgServerSearchCmd(search, results, driver); break;
        case Area::Loaded:
            hr = runLoaded<VyxCfgServerSearchCmdFn>(route.file, "VyxCfgServerSearchCmd",
                                                    [&](VyxCfgServerSearchCmdFn fn) { return fn(search, results, driver); });
            break;
        case Area::None:
            CFGS_ERROR("Failed to load config DLLs");
            break;
        }
    } catch (...) {
        CFGS_ERROR("Exception in a configuration server.");
        hr = E_FAIL;
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Returned: %d", static_cast<int>(hr));
    return hr;
}

HRESULT VyxCfgServerListCmd(CfgCmd* command, utlVyxList* objects, IUnknown** download, const char16_t* uploadFiles,
                            IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerListCmd");
    if (!command)
        return E_POINTER;
    // The administrator question names no object; a driver hands it over
    // with an empty list.
    if (!objects || (objects->dwNumInList == 0 && commandCode(command) == vyxDmCfgCmdIsUserAdmin)) {
        const HRESULT hr = VyxCfgServerObjectCmd(command, nullptr, driver);
        plat::tracef(traceLog(), plat::kTraceDetail, "Returned: %d", static_cast<int>(hr));
        return hr;
    }
    LONG withFiles = 0;
    std::memcpy(&withFiles, reinterpret_cast<const BYTE*>(command) + kCfgCmdFileTransfer, sizeof withFiles);
    char* serverFolder = reinterpret_cast<char*>(command) + kCfgCmdServerDownloadFolder;
    Ref<IVyxDmsTransferMulti> upload;
    Ref<IVyxDmsTransferMulti> serverDownload;
    std::string uploadFolder;
    HRESULT hr = S_OK;
    if (withFiles && uploadFiles) {
        plat::traceDetail(traceLog(), "Creating a multi transfer COM Object");
        hr = createTransfer(upload);
        if (SUCCEEDED(hr)) {
            BSTR list = plat::SysAllocString(reinterpret_cast<const OLECHAR*>(uploadFiles));
            hr = upload->SetFileListFromString(list);
            plat::SysFreeString(list);
            BSTR working = nullptr;
            if (SUCCEEDED(upload->get_WorkingDir(&working)))
                uploadFolder = text(working);
            plat::SysFreeString(working);
        }
        if (SUCCEEDED(hr))
            vyxcfgs_UpdateAssociatedFileNames(objects, upload.p);
        if (FAILED(hr))
            return hr;
    }
    if (withFiles) {
        hr = vyxcfgs_TransferCreateServerDownload(serverDownload, serverFolder, kFolderSize);
        if (FAILED(hr))
            return hr;
    }
    const std::string downloadFolder(serverFolder, strnlen(serverFolder, kFolderSize));

    // Every object is tried; the first failure is the list's result.
    HRESULT first = S_OK;
    for (DWORD i = 0; i < objectCount(objects); ++i) {
        DmObj* object = objectAt(objects, i);
        HRESULT one;
        // A file a client names must be one it uploaded with this command.
        if (withFiles && carriesFile(object) && usesClientFile(commandCode(command))
            && !inside(object->hdr.achFilePath, uploadFolder)) {
            CFGS_ERROR("An object's file is not one uploaded with the command.");
            one = E_ACCESSDENIED;
        } else {
            one = VyxCfgServerObjectCmd(command, object, driver);
        }
        if (FAILED(one) && SUCCEEDED(first))
            first = one;
    }
    hr = first;
    std::memset(serverFolder, 0, kFolderSize);
    if (withFiles && download)
        vyxcfgs_AddAssociatedFileNamesToDownload(download, serverDownload.p, objects, downloadFolder);
    plat::tracef(traceLog(), plat::kTraceDetail, "Returned: %d", static_cast<int>(hr));
    return hr;
}
