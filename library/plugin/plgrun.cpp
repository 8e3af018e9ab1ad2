// library/plugin/plgrun.cpp — running plug-ins: the paths of plug-in files,
// program and library plug-ins, plug-in configurations (a link, a command, or
// a file set first brought up to date from the library), the service side
// with its request file and the client side with its client file.
//
// Programs are started from argument vectors only. A file that a
// configuration downloads runs only from the client plug-in folder, under the
// plain name its record gives, and only once the configuration's version is
// the one installed.

#include "library/plugin/plginternal.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/config.h"
#include "core/util/fileprogram.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "platform/window.h"
#include "interfaces/vyxplugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using qanplg::kPathSize;
using qanplg::textOf;

namespace {

namespace fs = std::filesystem;

constexpr DWORD kMessageSize = 512;
constexpr DWORD kNameSize = 65;
constexpr DWORD kProcessPollMs = 50;
constexpr DWORD kNoWaitPauseMs = 250;

// ---- the fields of a plug-in configuration and its file records ----------------

constexpr DWORD kPluginTypeMenu = 1;
constexpr DWORD kPluginTypeService = 3;
constexpr DWORD kMenuLink = 1;
constexpr DWORD kMenuCommand = 2;

DWORD pluginType(const PluginCfg& cfg) { return cfg.dwFlags & 0xF; }
DWORD menuType(const PluginCfg& cfg) { return cfg.dwSubFlags & 0x7; }
std::string linkOrCommand(const PluginCfg& cfg) { return textOf(cfg.achText1); }
std::string argumentTemplate(const PluginCfg& cfg) { return textOf(cfg.achText2); }
LONG cfgVersion(const PluginCfg& cfg) { return static_cast<LONG>(cfg.dwValue); }

constexpr DWORD kFileDownload = 1u << 0;
constexpr DWORD kFileRun = 1u << 1;
constexpr DWORD kFileNoWait = 1u << 4;
constexpr DWORD kRunLibrary = 0;
constexpr DWORD kRunProgram = 1;

DWORD runType(const PluginFileEntry& file) { return (file.dwFlags >> 2) & 0x3; }
std::string fileSpec(const PluginFileEntry& file) { return textOf(file.achText1); }
std::string serverFolder(const PluginFileEntry& file) { return textOf(file.achText2); }
std::string downloadFolder(const PluginFileEntry& file) { return textOf(file.achText3); }
std::string programArguments(const PluginFileEntry& file) { return textOf(file.achName1); }
std::string entryPoint(const PluginFileEntry& file) { return textOf(file.achName2); }

DWORD fileCount(const PluginCfg& cfg) { return vyxutil_utlVyxListHeldCount(&cfg.files, sizeof(PluginFileEntry)); }
PluginFileEntry* fileAt(const PluginCfg& cfg, DWORD i)
{
    return static_cast<PluginFileEntry*>(vyxutil_utlVyxListItem(&cfg.files, i, sizeof(PluginFileEntry)));
}

// ---- paths ------------------------------------------------------------------------

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string fileNameOf(const std::string& path)
{
    const auto cut = std::find_if(path.rbegin(), path.rend(), isSeparator);
    return std::string(cut.base(), path.end());
}

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool exists(const std::string& path) { return plat::fileAttributes(path) != plat::kInvalidAttributes; }

std::string clientPluginFolder()
{
    char folder[kPathSize] = {};
    vyxcache_fileClientGetPluginPath(folder, sizeof folder);
    return folder;
}

// True when the path names a file below the folder (after "." and ".."
// and links are resolved).
bool isInside(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    std::error_code ignored;
    const fs::path base = fs::weakly_canonical(withSlashes(folder), ignored);
    const fs::path file = fs::weakly_canonical(withSlashes(path), ignored);
    const fs::path rest = file.lexically_relative(base);
    return !rest.empty() && rest != "." && *rest.begin() != "..";
}

// The local path of a plug-in file that may be run. A file that is
// downloaded lies in the client plug-in folder under the plain name of its
// record; anything else is refused with E_ACCESSDENIED.
HRESULT runnablePath(const PluginFileEntry& file, std::string& path)
{
    char built[kPathSize] = {};
    vyxdmplg_buildPluginFilePath(built, &file, 0);
    path = built;
    if (!(file.dwFlags & kFileDownload))
        return S_OK;
    if (!plat::isPlainFileName(fileNameOf(fileSpec(file))) || !isInside(path, clientPluginFolder())) {
        PLG_ERROR("a downloaded plug-in file lies outside the plug-in folder");
        return E_ACCESSDENIED;
    }
    return S_OK;
}

// ---- program and library plug-ins ----------------------------------------------

// The parent window disabled for the life of the object.
class DisabledWindow {
public:
    explicit DisabledWindow(plat::HWND parent) : parent_(parent)
    {
        if (plat::Window* window = plat::windowFromHandle(parent_))
            window->enable(false);
    }
    ~DisabledWindow() { enable(); }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;
    void enable()
    {
        if (plat::Window* window = plat::windowFromHandle(parent_))
            window->enable(true);
    }

private:
    plat::HWND parent_;
};

// A plug-in server object, unregistered and released at the end unless kept.
struct PluginServer {
    IVyxDmsPlugin* plugin = nullptr;
    BSTR name = nullptr;
    bool keep = false;
    PluginServer() = default;
    PluginServer(const PluginServer&) = delete;
    PluginServer& operator=(const PluginServer&) = delete;
    ~PluginServer()
    {
        if (plugin && !keep && FAILED(plugin->_ROTUnregister()))
            PLG_ERROR("unregister failed");
        if (plugin)
            plugin->Release();
        plat::SysFreeString(name);
    }
    HRESULT create()
    {
        IUnknown* object = nullptr;
        HRESULT hr = vyxdmplg_createPluginServerObject(&object, &name);
        if (SUCCEEDED(hr)) {
            hr = object->QueryInterface(IID_IVyxDmsPlugin, reinterpret_cast<void**>(&plugin));
            object->Release();
        }
        return hr;
    }
    HRESULT unregister()
    {
        keep = true;   // once only
        return plugin ? plugin->_ROTUnregister() : S_OK;
    }
};

HRESULT runProgram(const PluginFileEntry& file, ClientLib* lib, const char* requestFile, plat::HWND parent)
{
    std::string program;
    if (const HRESULT hr = runnablePath(file, program); FAILED(hr))
        return hr;
    std::vector<std::string> arguments{program};
    PluginServer server;
    if (requestFile && *requestFile) {
        arguments.emplace_back(requestFile);
    } else {
        if (const HRESULT hr = server.create(); FAILED(hr)) {
            PLG_ERROR("CreatePlugInServer object failed");
            return hr;
        }
        // The configured arguments, each expanded on its own.
        qanplg::CommandLineContext context;
        context.lib = lib;
        for (std::string& argument : qanplg::expandCommandLineArguments(programArguments(file), context))
            arguments.push_back(std::move(argument));
        arguments.emplace_back("/PluginServer");
        arguments.push_back(plat::bstrToUtf8(server.name));
    }
    DisabledWindow disabled(parent);
    plat::Process process;
    if (const DWORD error = process.start(arguments); error != 0) {
        plat::tracef(qanplg::trace(), plat::kTraceError, "the plug-in program %s could not be started",
                     program.c_str());
        return plat::hresultFromWin32(error);
    }
    if (file.dwFlags & kFileNoWait) {
        server.keep = true;   // the program may still look for it
        process.wait(kNoWaitPauseMs);
        return S_OK;
    }
    while (!process.wait(kProcessPollMs))
        vyxutil_utlPeekMessage();
    return S_OK;
}

// A plug-in library's entry takes the request file it is to carry out or,
// without one, the name of the plug-in server made for it; each is called
// through its own type, as a call through another type is undefined.
using RequestFileEntry = LONG (*)(const char* requestFile);
using ServerEntry = LONG (*)(const OLECHAR* serverName);

HRESULT runLibrary(const PluginFileEntry& file, const char* requestFile)
{
    std::string path;
    if (const HRESULT hr = runnablePath(file, path); FAILED(hr))
        return hr;
    const plat::ModuleHandle module = plat::loadModule(path.c_str());
    if (!module) {
        PLG_ERROR("LoadLibrary failed");
        return plat::hresultFromWin32(plat::moduleErrorCode());
    }
    HRESULT status = S_OK;
    const auto entry = plat::moduleFunction<RequestFileEntry>(module, entryPoint(file).c_str());
    if (!entry) {
        PLG_ERROR(requestFile && *requestFile ? "could not get imifile cmd - lpPluginCmdIni"
                                              : "could not get the plug-in entry point");
        status = plat::hresultFromWin32(plat::moduleErrorCode());
    } else if (requestFile && *requestFile) {
        status = entry(requestFile);
    } else {
        PluginServer server;
        status = server.create();
        if (FAILED(status)) {
            PLG_ERROR("CreatePlugInServer object failed");
        } else {
            status = reinterpret_cast<ServerEntry>(entry)(server.name);
            if (const HRESULT unregistered = server.unregister(); FAILED(unregistered)) {
                PLG_ERROR("unregister failed");
                status = unregistered;
            }
        }
    }
    plat::unloadModule(module);
    return status;
}

// ---- plug-in configurations ---------------------------------------------------------

// What a configuration runs with: the request file of a file set or the
// argument text of a link (text), and the arguments of a command.
struct CfgArguments {
    std::string text;
    std::vector<std::string> command;
};

// Fetches the files of the set that are missing or not current with one
// plug-in download command; the version is recorded once they are here.
HRESULT bringFilesUpToDate(const PluginCfg& cfg, ClientLib* lib, plat::HWND parent)
{
    const bool current = vyxdmplg_compareLocalPluginCfgVersion(cfgVersion(cfg), cfg.hdr.achName) == 0;
    DmObj* rootObj = nullptr;
    if (const HRESULT hr = vyxdmobj_ObjectAllocInitialize(&rootObj, lib->session.hdr.libType,
                                                          vyxDmObjTypeCpDocLink, nullptr);
        FAILED(hr))
        return hr;
    auto* root = reinterpret_cast<CpDoc*>(rootObj);
    std::vector<std::string> fetched;
    bool downloads = false;
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < fileCount(cfg) && SUCCEEDED(hr); ++i) {
        const PluginFileEntry* file = fileAt(cfg, i);
        if (!file || !(file->dwFlags & kFileDownload))
            continue;
        downloads = true;
        std::string path;
        hr = runnablePath(*file, path);
        if (SUCCEEDED(hr) && (!exists(path) || !current)) {
            hr = vyxdmobj_CpDocAddDownloadNode(root, path.c_str());
            fetched.push_back(path);
        }
    }
    if (SUCCEEDED(hr) && !fetched.empty()) {
        hr = qanplg::runPluginDownload(root, cfg.hdr.achName, lib, parent);
        if (FAILED(hr))
            PLG_ERROR("failed");
        for (const std::string& path : fetched)
            if (SUCCEEDED(hr) && !exists(path)) {
                plat::tracef(qanplg::trace(), plat::kTraceError, "%s was not downloaded", path.c_str());
                hr = E_FAIL;
            }
        // A program arrives as a plain file; it runs from the plug-in folder.
        for (DWORD i = 0; i < fileCount(cfg) && SUCCEEDED(hr); ++i) {
            const PluginFileEntry* file = fileAt(cfg, i);
            std::string path;
            if (file && (file->dwFlags & kFileDownload) && runType(*file) == kRunProgram &&
                SUCCEEDED(runnablePath(*file, path)) && exists(path)) {
                std::error_code ignored;
                fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add, ignored);
            }
        }
    }
    vyxdmobj_ObjectAllocFree(&rootObj);
    if (SUCCEEDED(hr) && !current)
        hr = vyxdmplg_writeLocalPluginCfgVersion(cfgVersion(cfg), cfg.hdr.achName);
    // Downloaded files run only at the configuration's own version.
    if (SUCCEEDED(hr) && downloads && vyxdmplg_compareLocalPluginCfgVersion(cfgVersion(cfg), cfg.hdr.achName) != 0) {
        PLG_ERROR("the plug-in's version could not be recorded");
        hr = E_FAIL;
    }
    return hr;
}

HRESULT processCfg(PluginCfg& cfg, ClientLib* lib, LONG run, const CfgArguments& arguments, plat::HWND parent)
{
    if (pluginType(cfg) == kPluginTypeMenu) {
        if (run != 1)
            return S_OK;
        if (menuType(cfg) == kMenuLink)
            return vyxutil_fileExecuteURL(linkOrCommand(cfg).c_str(), arguments.text.c_str());
        if (menuType(cfg) == kMenuCommand) {
            std::vector<std::string> command{linkOrCommand(cfg)};
            command.insert(command.end(), arguments.command.begin(), arguments.command.end());
            return qanplg::startDetached(command);
        }
        return S_OK;
    }
    if (lib == nullptr)
        return E_FAIL;
    if (const HRESULT hr = bringFilesUpToDate(cfg, lib, parent); FAILED(hr))
        return hr;
    if (run != 1)
        return S_OK;
    HRESULT result = S_OK;
    bool missingLibrary = false;
    for (DWORD i = 0; i < fileCount(cfg); ++i) {
        const PluginFileEntry* file = fileAt(cfg, i);
        if (!file || !(file->dwFlags & kFileRun))
            continue;
        HRESULT hr = S_OK;
        if (runType(*file) == kRunProgram) {
            hr = runProgram(*file, lib, arguments.text.c_str(), parent);
        } else if (runType(*file) == kRunLibrary) {
            char path[kPathSize] = {};
            vyxdmplg_buildPluginFilePath(path, file, 0);
            if (!exists(path)) {
                PLG_ERROR("DLL does not exist");
                missingLibrary = true;
                result = E_FAIL;
                continue;
            }
            hr = runLibrary(*file, arguments.text.c_str());
        } else {
            continue;
        }
        if (!missingLibrary || hr != S_OK)
            result = hr;
    }
    return result;
}

// A configuration of kind 14 read through the client cache of the library.
struct CachedCfg {
    DmObj* obj = nullptr;
    CachedCfg() = default;
    CachedCfg(const CachedCfg&) = delete;
    CachedCfg& operator=(const CachedCfg&) = delete;
    ~CachedCfg() { vyxdmobj_ObjectAllocFree(&obj); }
    PluginCfg& cfg() { return *reinterpret_cast<PluginCfg*>(obj); }
    HRESULT read(const char* name, ClientLib& lib)
    {
        const LibSession& s = lib.session;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&obj, s.hdr.libType, vyxDmObjTypePluginCfg, nullptr);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(obj->hdr.achName, kNameSize, name);
        hr = vyxcache_clientReadObject(obj, s.hdr.achName, s.achClientCacheServer, s.achSOAPServerURL,
                                       vyxDmObjTypePluginCfg, name);
        if (hr != S_OK) {
            PLG_ERROR("vyxcache_clientReadObject failed");
            return FAILED(hr) ? hr : E_FAIL;
        }
        return S_OK;
    }
};

// The lines at the head of a plug-in client file.
constexpr const char* kClientFileComments[] = {
    "; [ExitReturn] is the plug-in's answer:",
    ";   Status: 0 let the operation continue, 1 veto it, 2 continue without the product's own dialog",
    ";   RefreshMode: 0 no refresh, 1 refresh all shown properties",
    ";   Message: shown to the user when not empty",
    ";   FocusProperty: the property field that gets the input focus afterwards",
    "; [ItemData_1] holds the document's properties, numbered from 1 up to NumberOfProperties:",
    ";   PropertyLabel_n, PropertyValue_n, PropertyReadOnly_n (1 read-only), PropertyMaxBufferSize_n",
    ";   to change a property set PropertyUpdateFlag_n to 1 and PropertyUpdateValue_n to its new value",
};

HRESULT writeClientFile(const char* file, const PluginCfg& cfg, const PluginExitReturn& answer, DocId* id,
                        DmObj* profile, ClientLib* lib, plat::HWND parent)
{
    CVyxConfigIni ini(file);
    for (const char* line : kClientFileComments) {
        std::string text(line);
        ini.WriteComment(text.data());
    }
    ini.SetSection("ControlData");
    ini.Write("PluginCfgName", textOf(cfg.hdr.achName).c_str());
    ini.Write("NumberOfItems", "1");
    ini.Write("ParentWindowHandle", parent ? std::to_string(parent.id).c_str() : "");
    vyxdmplg_clientsideExitReturnWriteToFile(&ini, &answer);
    vyxdmplg_clientsideClientLibInfoWriteToFile(&ini, &lib);
    if (profile)
        vyxdmplg_clientsideDocProfileWriteToFile(&ini, profile, id, lib);
    return S_OK;
}

void removeFile(const char* path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// True when the configuration runs a plug-in library, in this process.
bool runsInProcess(const PluginCfg& cfg)
{
    for (DWORD i = 0; i < fileCount(cfg); ++i)
        if (const PluginFileEntry* file = fileAt(cfg, i);
            file && (file->dwFlags & kFileRun) && runType(*file) == kRunLibrary)
            return true;
    return false;
}

// The caller's live session lent to the plug-in libraries of one request
// file for as long as the object lives.
class SessionLoan {
public:
    SessionLoan(const char* file, ClientLib* lib)
    {
        if (FAILED(vyxlibmg_librarySessionLend(token_, sizeof token_, file, lib))) {
            PLG_ERROR("the library session could not be lent to the plug-in");
            token_[0] = '\0';
        }
    }
    ~SessionLoan()
    {
        if (token_[0])
            vyxlibmg_librarySessionEndLoan(token_);
    }
    SessionLoan(const SessionLoan&) = delete;
    SessionLoan& operator=(const SessionLoan&) = delete;

private:
    char token_[64] = {};
};

} // namespace

HRESULT vyxdmplg_expandEnvVariablesInPath(char* path, DWORD size, LONG server)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (path == nullptr || *path == '\0' || size == 0)
            return S_OK;
        qanplg::CommandLineContext context;
        context.path = true;
        context.server = server == 1;
        const std::string expanded = qanplg::expandCommandLine(std::string(path, strnlen(path, size)), context);
        if (!expanded.empty())
            std::snprintf(path, size, "%s", expanded.c_str());
        return S_OK;
    });
}

HRESULT vyxdmplg_buildPluginFilePath(char* path, const PluginFileEntry* file, LONG server)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (path == nullptr || file == nullptr)
            return E_FAIL;
        const bool download = (file->dwFlags & kFileDownload) != 0;
        std::string built = server == 1 ? serverFolder(*file) : download ? downloadFolder(*file) : fileSpec(*file);
        if (built.empty())
            built = plat::moduleFolder();
        if (server == 1 || download) {
            if (!built.empty() && !isSeparator(built.back()))
                built += '/';
            built += fileNameOf(fileSpec(*file));
        }
        char text[kPathSize] = {};
        std::snprintf(text, sizeof text, "%s", built.c_str());
        vyxdmplg_expandEnvVariablesInPath(text, sizeof text, server);
        std::snprintf(path, kPathSize, "%s", withSlashes(text).c_str());
        return S_OK;
    });
}

HRESULT vyxdmplg_createPluginServerObject(IUnknown** plugin, BSTR* name)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (plugin == nullptr || name == nullptr)
            return E_POINTER;
        *plugin = nullptr;
        *name = nullptr;
        IVyxDmsPlugin* object = nullptr;
        HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsPlugin, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsPlugin,
                                            reinterpret_cast<void**>(&object));
        if (FAILED(hr)) {
            PLG_ERROR("CreateInstance failed");
            return hr;
        }
        hr = object->_ROTRegister();
        if (FAILED(hr)) {
            PLG_ERROR("ROTRegister failed");
            object->Release();
            return hr;
        }
        hr = object->get__ROTName(name);
        if (FAILED(hr)) {
            PLG_ERROR("get_ROTName failed");
            object->_ROTUnregister();
            object->Release();
            return hr;
        }
        *plugin = object;
        return S_OK;
    });
}

HRESULT vyxdmplg_processPluginFileEXE(const PluginFileEntry* file, ClientLib* lib, const char* requestFile,
                                      plat::HWND parent)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (file == nullptr)
            return E_INVALIDARG;
        return runProgram(*file, lib, requestFile, parent);
    });
}

HRESULT vyxdmplg_processPluginFileDLL(const PluginFileEntry* file, ClientLib*, const char* requestFile)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (file == nullptr)
            return E_INVALIDARG;
        return runLibrary(*file, requestFile);
    });
}

HRESULT vyxdmplg_processPluginCfg(char*, DWORD, PluginCfg* cfg, ClientLib* lib, LONG run, const char* argument,
                                  PluginExitReturn*, plat::HWND parent)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (cfg == nullptr)
            return E_INVALIDARG;
        // A command gets the argument text as one argument.
        CfgArguments arguments;
        if (argument && *argument) {
            arguments.text = argument;
            arguments.command.emplace_back(argument);
        }
        return processCfg(*cfg, lib, run, arguments, parent);
    });
}

LONG vyxdmplg_servicePluginWriteIniFileAndProcess(char* message, DWORD messageSize, PluginCfg* cfg, DmObj* request,
                                                  const utlVyxList* docIds, char* tempFileSpec, DWORD tempFileSpecSize,
                                                  const char* workingDir, const char* logFile, ClientLib* lib,
                                                  LONG externalMsgs)
{
    return qanplg::guarded<LONG>(-1, [&]() -> LONG {
        if (cfg == nullptr || pluginType(*cfg) != kPluginTypeService)
            return 0;
        const bool haveFolder = workingDir && *workingDir;
        char file[kPathSize] = {};
        if (FAILED(vyxutil_utlGenerateUniqueFileName(file, sizeof file, haveFolder ? workingDir : nullptr, "ini")))
            return -1;
        // No credential goes into the file: a plug-in library that runs in
        // this process borrows the live session instead.
        std::optional<SessionLoan> loan;
        if (lib) {
            qanplg::writeLibrarySection(file, *lib);
            if (runsInProcess(*cfg))
                loan.emplace(file, lib);
        }
        const auto put = [&](const char* key, const char* value) {
            plat::profileWriteString("Service", key, value, file);
        };
        put("PluginCfgName", textOf(cfg->hdr.achName).c_str());
        if (haveFolder)
            put("WorkingDir", workingDir);
        if (logFile && *logFile)
            put("LogFile", logFile);
        if (tempFileSpec && *tempFileSpec)
            put("TempFileSpec", tempFileSpec);
        // A status window of this process goes by its handle text, which
        // is what the plug-in sends its texts to.
        const std::string window = plat::statusWindowHandleText(static_cast<DWORD>(externalMsgs));
        put("ExternalMsgs", window.empty() ? std::to_string(externalMsgs).c_str() : window.c_str());
        put("ReturnStatus", "0");
        put("ReturnMsg", "");
        put("ErrorMsg", request ? qanplg::requestErrorText(request).c_str() : "");
        for (DWORD i = 0; docIds && i < docIds->dwNumInList; ++i)
            if (const auto* id = static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId))))
                vyxdmplg_servicePluginWriteDocIdToIniFile(file, id, static_cast<LONG>(i + 1));
        if (request)
            qanplg::writeRequestSection(request, file);

        CfgArguments arguments;
        arguments.text = file;
        arguments.command.emplace_back(file);
        const plat::HWND parent{static_cast<std::uint32_t>(externalMsgs)};
        LONG result = -1;
        if (FAILED(processCfg(*cfg, lib, 1, arguments, parent))) {
            PLG_ERROR("vyxdmplg_processPluginCfg failed");
        } else {
            char text[kMessageSize + 1] = {};
            plat::profileGetString("Service", "ReturnStatus", "0", text, sizeof text, file);
            result = static_cast<LONG>(std::strtol(text, nullptr, 10));
            if (message && messageSize)
                plat::profileGetString("Service", "ReturnMsg", "", message, messageSize, file);
            if (request && request->hdr.objType == vyxDmObjTypeRendRequest && tempFileSpec && tempFileSpecSize)
                plat::profileGetString("Service", "TempFileSpec", "", tempFileSpec, tempFileSpecSize, file);
        }
        removeFile(file);
        return result;
    });
}

HRESULT vyxdmplg_clientProcessPluginCfg(const char* cfgName, const utlVyxList* docIds, LONG run, plat::HWND parent,
                                        ClientLib* lib)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (cfgName == nullptr || *cfgName == '\0' || lib == nullptr)
            return E_FAIL;
        CachedCfg cached;
        if (const HRESULT hr = cached.read(cfgName, *lib); FAILED(hr))
            return hr;
        PluginCfg& cfg = cached.cfg();
        CfgArguments arguments;
        if (pluginType(cfg) == kPluginTypeMenu) {
            const qanplg::CommandLineContext context{&cfg, docIds, lib};
            if (menuType(cfg) == kMenuLink)
                arguments.text = qanplg::expandCommandLine(argumentTemplate(cfg), context);
            else if (menuType(cfg) == kMenuCommand)
                arguments.command = qanplg::expandCommandLineArguments(argumentTemplate(cfg), context);
        }
        return processCfg(cfg, lib, run, arguments, parent);
    });
}

HRESULT vyxdmplg_clientsideProcessPluginCfg(PluginExitReturn* callback, const char* cfgName, DocId* id,
                                            DmObj* profile, LONG, plat::HWND parent, ClientLib* lib)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (cfgName == nullptr || *cfgName == '\0' || callback == nullptr || lib == nullptr) {
            PLG_ERROR("invalid pckPlugInCfg");
            return E_FAIL;
        }
        CachedCfg cached;
        if (const HRESULT hr = cached.read(cfgName, *lib); FAILED(hr))
            return hr;
        PluginCfg& cfg = cached.cfg();
        char file[kPathSize] = {};
        if (const HRESULT hr = vyxutil_utlGenerateUniqueFileName(file, sizeof file, nullptr, "ini"); FAILED(hr))
            return hr;
        writeClientFile(file, cfg, *callback, id, profile, lib, parent);
        // The answer is read back afterwards: programs are always waited for.
        for (DWORD i = 0; i < fileCount(cfg); ++i)
            if (PluginFileEntry* entry = fileAt(cfg, i))
                entry->dwFlags &= ~kFileNoWait;
        CfgArguments arguments;
        arguments.text = file;
        arguments.command.emplace_back(file);
        processCfg(cfg, lib, 1, arguments, parent);
        CVyxConfigIni ini(file);
        const LONG ran = callback->lRan;
        vyxdmplg_clientsideExitReturnReadFromFile(&ini, callback);
        callback->lRan = ran;
        if (profile)
            vyxdmplg_clientsideDocProfileReadFromFile(profile, 1, &ini);
        removeFile(file);
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideProcessPluginSet(PluginExitReturn* callback, DocId* id, DmObj* profile,
                                            const char* cfgNames, LONG count, plat::HWND parent, ClientLib* lib)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (callback == nullptr)
            return E_FAIL;
        std::memset(callback, 0, sizeof *callback);
        for (LONG i = 0; cfgNames && i < count; ++i) {
            const char* name = cfgNames + static_cast<std::size_t>(i) * kNameSize;
            // The set ends at its first empty slot (an action with no
            // plug-ins has all of them empty): nothing more to run.
            if (strnlen(name, kNameSize) == 0)
                break;
            const std::string copy(name, strnlen(name, kNameSize));
            vyxdmplg_clientsideProcessPluginCfg(callback, copy.c_str(), id, profile, 0, parent, lib);
            callback->lRan = 1;
        }
        return S_OK;
    });
}
