// server/drivers/libhf/objhfbinding.h — the repository object layer QanObjHf,
// loaded by name at the first log-in and bound by its thirteen entry points.
//
// The binding is one per process, shared by every driver object and guarded
// by one lock. Once bound it stays until the driver module leaves the
// process; a failed binding leaves nothing bound, and the next log-in tries
// again.
#pragma once

#include "server/repository/holdfast/objhf/objhf.h"

namespace libhf {

struct ObjectLayer {
    decltype(&vyxobjhf_ConnectionLogin) connectionLogin = nullptr;
    decltype(&vyxobjhf_ConnectionLogout) connectionLogout = nullptr;
    decltype(&vyxobjhf_ConnectionGetInfo) connectionGetInfo = nullptr;
    decltype(&vyxobjhf_ObjectListRead) objectListRead = nullptr;
    decltype(&vyxobjhf_ObjectListWrite) objectListWrite = nullptr;
    decltype(&vyxobjhf_ObjectListDelete) objectListDelete = nullptr;
    decltype(&vyxobjhf_NameListRead) nameListRead = nullptr;
    decltype(&vyxobjhf_AclPrivSetListRead) aclPrivSetListRead = nullptr;
    decltype(&vyxobjhf_DocCmd) docCmd = nullptr;
    decltype(&vyxobjhf_FolderCmd) folderCmd = nullptr;
    decltype(&vyxobjhf_DocSearch) docSearch = nullptr;
    decltype(&vyxobjhf_CfgSearch) cfgSearch = nullptr;
    decltype(&vyxobjhf_CpDocListSearch) cpDocListSearch = nullptr;
    // Not one of the thirteen: bound when the layer has it, else null.
    decltype(&vyxobjhf_ConnectionConfigStamp) connectionConfigStamp = nullptr;
};

// Loads and binds the layer unless it is bound: S_OK, E_FAIL when an entry
// point is missing or the driver's own path is unknown, or the loader's
// Windows error number when the module cannot be loaded.
HRESULT bindObjectLayer() noexcept;
// The bound entry points (all null while unbound).
ObjectLayer objectLayer() noexcept;
// Frees the layer and forgets every entry point.
void unbindObjectLayer() noexcept;

}  // namespace libhf
