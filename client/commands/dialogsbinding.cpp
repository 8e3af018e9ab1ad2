// client/commands/dialogsbinding.cpp — the client dialogs (QanClDlg) as the
// commands call them: each entry is looked up by name in the loaded library
// for the call. A missing library or entry is traced and the call fails.

#include "client/commands/clcmdinternal.h"

#include "platform/module.h"

namespace clcmd {

namespace {

void* dialogsEntry(const char* name)
{
    static const plat::ModuleHandle module = plat::loadModuleBeside(reinterpret_cast<const void*>(&trace), "QanClDlg");
    void* entry = module ? plat::moduleSymbol(module, name) : nullptr;
    if (!entry)
        plat::tracef(trace(), plat::kTraceError, "the client dialogs have no entry %s", name);
    return entry;
}

} // namespace

HRESULT clientdlgCmdProcess(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd, const char* action, ClientLib* lib,
                            HWND owner)
{
    using Entry = HRESULT (*)(DocId*, DmObj*, LONG, DmCmd*, const char*, ClientLib*, HWND);
    auto entry = reinterpret_cast<Entry>(dialogsEntry("vyxclientdlg_cmdProcess"));
    return entry ? entry(docId, profile, cmdId, cmd, action, lib, owner) : E_FAIL;
}

HRESULT clientdlgFillOutAndDisplayError(HRESULT code, ClientLib* lib, HWND owner, const char* insert1,
                                        const char* insert2)
{
    using Entry = HRESULT (*)(HRESULT, LONG, ClientLib*, HWND, const char*, const char*, LONG, LONG, LONG);
    auto entry = reinterpret_cast<Entry>(dialogsEntry("vyxclientdlg_FillOutAndDisplayError"));
    return entry ? entry(code, 0, lib, owner, insert1, insert2, 0, 0, 0) : E_FAIL;
}

} // namespace clcmd
