// client/desktop/clientcommands.cpp — the client commands and client dialogs
// reached by name.

#include "client/desktop/clientcommands.h"

#include "client/desktop/desktop.h"
#include "core/util/msg/dmmsg.h"
#include "platform/module.h"
#include "platform/winuser.h"
#include "platform/tracelog.h"

#include <map>
#include <mutex>
#include <string>

namespace qandsk::clcmd {
namespace {

// The entry of a module of the suite, the module loaded once and kept.
void* clientEntry(const char* module, const char* name)
{
    // The lock covers the lookup, the load and the symbol search together, so two threads that ask
    // for the same module at once load it a single time.
    static std::mutex lock;
    static std::map<std::string, plat::ModuleHandle> loaded;
    std::lock_guard guard(lock);
    auto it = loaded.find(module);
    // Whatever loadModule gives is kept, a null handle included: a module that failed to load once
    // is not tried again in this process.
    if (it == loaded.end())
        it = loaded.emplace(module, plat::loadModule(module)).first;
    // The handle is kept, but the symbol is looked up anew on each call. A null handle skips that
    // lookup, so a missing module and a missing entry end in the same trace and the same null.
    void* entry = it->second ? plat::moduleSymbol(it->second, name) : nullptr;
    if (!entry)
        plat::tracef(trace(), plat::kTraceError, "%s not found in %s: nothing done", name, module);
    return entry;
}

// Function must match the exported entry's signature exactly: the cast checks nothing, so a wrong
// parameter list still compiles and goes wrong when it is called.
template <class Function>
Function commandEntry(const char* name)
{
    return reinterpret_cast<Function>(clientEntry("QanClCmd", name));
}

} // namespace

HRESULT startupDesktop(HWND owner, const char* pageUrl)
{
    using Fn = HRESULT (*)(HWND, const char*);
    auto fn = commandEntry<Fn>("vyxDmCmdStartupDesktop");
    return fn ? fn(owner, pageUrl) : kCommandsMissing;
}

HRESULT closeDesktop(HWND owner)
{
    using Fn = HRESULT (*)(HWND);
    auto fn = commandEntry<Fn>("vyxDmCmdCloseDesktop");
    return fn ? fn(owner) : kCommandsMissing;
}

HRESULT command(LONG commandId, HWND owner, utlVyxList* docIds, ClientLib* lib, IVyxDmsDesktop* desktop)
{
    using Fn = HRESULT (*)(LONG, HWND, utlVyxList*, ClientLib*, IVyxDmsDesktop*);
    auto fn = commandEntry<Fn>("vyxDmCmdCommand");
    return fn ? fn(commandId, owner, docIds, lib, desktop) : kCommandsMissing;
}

HRESULT menuCommand(IVyxDmsDesktop* desktop, const MenuEntry* item, HWND owner)
{
    using Fn = HRESULT (*)(IVyxDmsDesktop*, const MenuEntry*, HWND);
    auto fn = commandEntry<Fn>("vyxDmMenuCmd");
    return fn ? fn(desktop, item, owner) : kCommandsMissing;
}

void loadLibraryTreeImages(HWND tree)
{
    using Fn = void (*)(HWND);
    if (auto fn = commandEntry<Fn>("vyxutilcmd_loadLibraryTreeViewImages"))
        fn(tree);
}

void initializeDocList(HWND list, BOOL multipleSelection)
{
    using Fn = void (*)(HWND, BOOL);
    if (auto fn = commandEntry<Fn>("vyxdoclistview_InitializeCtrl"))
        fn(list, multipleSelection);
}

void fillOutAndDisplayError(HRESULT code, HRESULT cause, const ClientLib* lib, HWND owner, const char* first,
                            const char* second)
{
    using Fn = void (*)(HRESULT, HRESULT, const ClientLib*, HWND, const char*, const char*, const char*,
                        const char*, const char*);
    // The entry takes five texts; the two given come first and the other three are passed as null.
    if (auto fn = reinterpret_cast<Fn>(clientEntry("QanClDlg", "vyxclientdlg_FillOutAndDisplayError"))) {
        fn(code, cause, lib, owner, first, second, nullptr, nullptr, nullptr);
        return;
    }
    // Without the client dialogs the user still sees the product message
    // with its texts, or the system's text of another code.
    const std::uint32_t value = static_cast<std::uint32_t>(code);
    const std::uint32_t part = value & 0xFFFFu;
    // For example 0x80044F06 has the high half 0x80040000 and the part 0x4F06 (20230), which lies
    // in the range, so message 20230 is shown with both texts. 0x8007007E has another high half
    // and goes to the other box. The cause is shown in neither.
    if ((value & 0xFFFF0000u) == 0x80040000u && part >= 0x4800u && part <= 0x53FFu)
        vyxdmmsg_dialogsDisplayMsg(owner, {}, plat::MB_ICONSTOP, 0, part, first ? first : "", second ? second : "");
    else
        vyxdmmsg_dialogsDisplayError(owner, {}, code, 0, 0);
    (void)cause;
}

} // namespace qandsk::clcmd
