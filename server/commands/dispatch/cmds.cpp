// server/commands/dispatch/cmds.cpp — QanCmdS, the command dispatcher: picks
// the server command library of a command id, loads it for the call, calls
// its export of the same name and unloads it again. A library's image stays
// in the process after its first load (keptlibraries.h), so that only the
// first call pays for loading it.
//
// Command libraries are loaded only from the dispatcher's own folder (the
// suite's module folder), by full path: a library of the same name elsewhere
// on the loader's search path is never reached. A library that cannot be
// loaded gives E_FAIL; one without the export gives the HRESULT of the failed
// lookup. The dispatcher keeps no state: each call takes and drops its own
// references on the libraries, so overlapping calls share one loaded image.

#include "server/commands/dispatch/vyxcmds.h"

#include "server/commands/dispatch/keptlibraries.h"
#include "platform/module.h"
#include "platform/servercall.h"
#include "platform/tracelog.h"

#include <string>

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCmdS");
    return log;
}

constexpr const char* kSource = "QanCmdS";
#define CMDS_ERROR(text) ::plat::traceError(traceLog(), kSource, __LINE__, (text))

// Command ids with a library of their own; every other id goes to the
// default library. Commands 56 to 58 go to the process library only as
// document commands.
struct Route {
    LONG cmdId;
    const char* documentLibrary;
    const char* folderLibrary;
};
constexpr Route kRoutes[] = {
    {28, kCmdLibPrint, kCmdLibPrint},
    {31, kCmdLibPublish, kCmdLibPublish},
    {35, kCmdLibRendition, kCmdLibRendition},
    {56, kCmdLibProcess, kCmdLibDefault},
    {57, kCmdLibProcess, kCmdLibDefault},
    {58, kCmdLibProcess, kCmdLibDefault},
    {62, kCmdLibProcess, kCmdLibProcess},
    {224, kCmdLibFenmarch, kCmdLibFenmarch},
};

enum class Column { Document, Folder };

const char* libraryOf(LONG cmdId, Column column)
{
    for (const Route& r : kRoutes)
        if (r.cmdId == cmdId)
            return column == Column::Document ? r.documentLibrary : r.folderLibrary;
    return kCmdLibDefault;
}

// vyxcmds_LoadCmdDLL: one library from the dispatcher's own folder.
HRESULT vyxcmds_LoadCmdDLL(plat::ModuleHandle* module, const char* fileName)
{
    plat::tracef(traceLog(), plat::kTraceDetail, "Loading command DLL: %s", fileName);
    *module = plat::loadModuleBeside(reinterpret_cast<const void*>(&traceLog), fileName);
    if (!*module) {
        CMDS_ERROR("ERROR: LoadLibrary with fully qualified path name failed");
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: %s", plat::moduleErrorText());
        return E_FAIL;
    }
    cmdlibs::keepLoaded(*module);
    return S_OK;
}

// vyxcmds_LoadCmdDLLs: the utilities first, then the command library, which
// keeps the utilities loaded through its own link to them.
HRESULT vyxcmds_LoadCmdDLLs(plat::ModuleHandle* module, const char* fileName)
{
    *module = {};
    plat::ModuleHandle utilities;
    HRESULT hr = vyxcmds_LoadCmdDLL(&utilities, kCmdLibUtilities);
    if (FAILED(hr)) {
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: Loading '%s' failed, so command DLL '%s' not loaded!",
                     kCmdLibUtilities, fileName);
        return hr;
    }
    hr = vyxcmds_LoadCmdDLL(module, fileName);
    plat::unloadModule(utilities);
    return hr;
}

// vyxcmds_GetCmdFunctionAddrFromModule.
HRESULT vyxcmds_GetCmdFunctionAddrFromModule(void** entry, plat::ModuleHandle module, const char* exportName)
{
    *entry = nullptr;
    if (!module) {
        CMDS_ERROR("ERROR: Function argument hDLL is NULL");
        return E_FAIL;
    }
    *entry = plat::moduleSymbol(module, exportName);
    if (!*entry) {
        const DWORD error = plat::moduleErrorCode();
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: GetProcAddress(%x,'%s') returned NULL", module.id,
                     exportName);
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: Return: %u", static_cast<unsigned>(error));
        // Always a failure code, even when the loader left no error number.
        return error ? plat::hresultFromWin32(error) : E_FAIL;
    }
    return S_OK;
}

// vyxcmds_FreeCmdDLLs.
HRESULT vyxcmds_FreeCmdDLLs(plat::ModuleHandle module)
{
    if (module) {
        plat::traceDetail(traceLog(), "Free command DLL");
        plat::unloadModule(module);
    }
    return S_OK;
}

// Loads the library, looks up the export and calls it through call; the
// library is unloaded after the call returns.
template <class Fn, class Call>
HRESULT runInLibrary(const char* fileName, const char* exportName, Call call)
{
    // What the command library stores through the driver while it runs was
    // accepted with the command.
    plat::ServerCommandScope accepted;
    plat::ModuleHandle module;
    HRESULT hr = vyxcmds_LoadCmdDLLs(&module, fileName);
    if (FAILED(hr))
        return hr;
    void* entry = nullptr;
    hr = vyxcmds_GetCmdFunctionAddrFromModule(&entry, module, exportName);
    if (FAILED(hr)) {
        CMDS_ERROR("ERROR: attempt to get command function address from command DLL failed!");
    } else {
        plat::tracef(traceLog(), plat::kTraceDetail, "Calling command function at address: %p", entry);
        hr = call(reinterpret_cast<Fn>(entry));
    }
    vyxcmds_FreeCmdDLLs(module);
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}

HRESULT& failureOf(DmCmd* cmd) { return *reinterpret_cast<HRESULT*>(reinterpret_cast<BYTE*>(cmd) + kDmCmdErrorCode); }

} // namespace

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerDocIdCmd");
    if (!cmd)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    try {
        hr = runInLibrary<VyxDmCmdServerDocIdCmdFn>(libraryOf(cmd->cmdId, Column::Document), "VyxDmCmdServerDocIdCmd",
                                                    [&](VyxDmCmdServerDocIdCmdFn fn) {
                                                        return fn(cmd, docIds, extra, driver);
                                                    });
    } catch (...) {
        CMDS_ERROR("ERROR: exception in the command library");
        hr = E_FAIL;
    }
    // An error already in the record (the library's or the driver's) stays.
    if (hr != S_OK && failureOf(cmd) == S_OK)
        failureOf(cmd) = hr;
    return hr;
}

HRESULT VyxDmCmdServerFolderIdCmd(DmCmd* cmd, utlVyxList* ids, VARIANT* extra, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerFolderIdCmd");
    if (!cmd)
        return E_FAIL;
    try {
        return runInLibrary<VyxDmCmdServerFolderIdCmdFn>(libraryOf(cmd->cmdId, Column::Folder),
                                                         "VyxDmCmdServerFolderIdCmd",
                                                         [&](VyxDmCmdServerFolderIdCmdFn fn) {
                                                             return fn(cmd, ids, extra, driver);
                                                         });
    } catch (...) {
        CMDS_ERROR("ERROR: exception in the command library");
        return E_FAIL;
    }
}

HRESULT VyxDmCmdServerVyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerVyxSearchCmd");
    try {
        return runInLibrary<VyxDmCmdServerVyxSearchCmdFn>(kCmdLibDefault, "VyxDmCmdServerVyxSearchCmd",
                                                          [&](VyxDmCmdServerVyxSearchCmdFn fn) {
                                                              return fn(search, result, driver);
                                                          });
    } catch (...) {
        CMDS_ERROR("ERROR: exception in the command library");
        return E_FAIL;
    }
}
