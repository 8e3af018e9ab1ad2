// server/drivers/libhf/objhfbinding.cpp — binding the object layer by name.

#include "server/drivers/libhf/objhfbinding.h"

#include "platform/module.h"

#include <mutex>

namespace libhf {

namespace {

// Loads the object layer module by name and keeps its entry points in one table for the process,
// behind one mutex. Binding fills the table slot by slot and raises the bound flag after the
// required entries are found; a failure on the way is wiped back to the unbound state under the
// same lock. Readers take a copy of the table, whose pointers can be called only while the module
// stays loaded, so unbinding has to follow the last call through it.
constexpr const char* kModuleName = "QanObjHf.dll";

struct Binding {
    std::mutex lock;
    bool bound = false;
    plat::ModuleHandle module;
    ObjectLayer entries;
};

Binding& binding()
{
    // Allocated and not destroyed, so the mutex is still valid when unbindObjectLayer runs from
    // the destructor of another static object while the module leaves the process.
    static Binding* b = new Binding;   // kept for the life of the process
    return *b;
}

// The caller holds b.lock, and std::mutex is not recursive, so this must not take it again. With
// nothing loaded it just resets the fields.
void clearLocked(Binding& b) noexcept
{
    if (b.module)
        plat::unloadModule(b.module);
    b.module = {};
    b.entries = {};
    b.bound = false;
}

template <class Fn>
bool bindEntry(plat::ModuleHandle module, Fn& slot, plat::ExportName<Fn> function) noexcept
{
    slot = plat::moduleFunction(module, function);
    return slot != nullptr;
}

}  // namespace

HRESULT bindObjectLayer() noexcept
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.bound)
        return S_OK;
    static const char anchor = 0;
    if (plat::moduleFileName(plat::moduleOfAddress(&anchor)).empty())
        return E_FAIL;
    // The normal search first, then the driver's own folder.
    b.module = plat::loadModule(kModuleName);
    if (!b.module)
        b.module = plat::loadModuleBeside(&anchor, kModuleName);
    if (!b.module) {
        // The loader's number is cast as it is: 126 comes back as the positive HRESULT 126, which
        // FAILED does not catch. Compare with S_OK.
        const DWORD error = plat::moduleErrorCode();
        clearLocked(b);
        return error ? static_cast<HRESULT>(error) : E_FAIL;
    }
    ObjectLayer& e = b.entries;
    // The chain stops at the first missing entry, with the earlier slots already filled; that is
    // why a failure clears the whole table.
    const bool all = bindEntry(b.module, e.connectionLogin, QAN_EXPORT_NAME(vyxobjhf_ConnectionLogin)) &&
                     bindEntry(b.module, e.connectionLogout, QAN_EXPORT_NAME(vyxobjhf_ConnectionLogout)) &&
                     bindEntry(b.module, e.connectionGetInfo, QAN_EXPORT_NAME(vyxobjhf_ConnectionGetInfo)) &&
                     bindEntry(b.module, e.objectListRead, QAN_EXPORT_NAME(vyxobjhf_ObjectListRead)) &&
                     bindEntry(b.module, e.objectListWrite, QAN_EXPORT_NAME(vyxobjhf_ObjectListWrite)) &&
                     bindEntry(b.module, e.objectListDelete, QAN_EXPORT_NAME(vyxobjhf_ObjectListDelete)) &&
                     bindEntry(b.module, e.nameListRead, QAN_EXPORT_NAME(vyxobjhf_NameListRead)) &&
                     bindEntry(b.module, e.aclPrivSetListRead, QAN_EXPORT_NAME(vyxobjhf_AclPrivSetListRead)) &&
                     bindEntry(b.module, e.docCmd, QAN_EXPORT_NAME(vyxobjhf_DocCmd)) &&
                     bindEntry(b.module, e.folderCmd, QAN_EXPORT_NAME(vyxobjhf_FolderCmd)) &&
                     bindEntry(b.module, e.docSearch, QAN_EXPORT_NAME(vyxobjhf_DocSearch)) &&
                     bindEntry(b.module, e.cfgSearch, QAN_EXPORT_NAME(vyxobjhf_CfgSearch)) &&
                     bindEntry(b.module, e.cpDocListSearch, QAN_EXPORT_NAME(vyxobjhf_CpDocListSearch));
    if (!all) {
        clearLocked(b);
        return E_FAIL;
    }
    bindEntry(b.module, e.connectionConfigStamp, QAN_EXPORT_NAME(vyxobjhf_ConnectionConfigStamp));
    b.bound = true;
    return S_OK;
}

ObjectLayer objectLayer() noexcept
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.entries;
}

void unbindObjectLayer() noexcept
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    clearLocked(b);
}

}  // namespace libhf
