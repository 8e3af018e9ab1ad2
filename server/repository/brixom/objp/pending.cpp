// server/repository/brixom/objp/pending.cpp — the entry points whose work
// this layer does not do yet: folders, document and folder commands and searches. Each answers
// E_NOTIMPL, so that a driver linking every entry point gets a clear refusal.

#include "server/repository/brixom/objp/objpinternal.h"

namespace {

HRESULT objpPending(const ObjpContext* context, const char* name)
{
    objp::Operation op(context, name);
    plat::tracef(objp::traceLog(), plat::kTraceError, "QanObjP - %s is not available", name);
    return op.finish(E_NOTIMPL);
}

}  // namespace

HRESULT vyxobjp_FolderCmd(DmObj*, VARIANT*, ObjpContext* context)
{
    return objpPending(context, "vyxobjp_FolderCmd");
}

HRESULT vyxobjp_CpDocListSearch(DmObj*, DmObj*, ObjpContext* context)
{
    return objpPending(context, "vyxobjp_CpDocListSearch");
}

HRESULT vyxobjp_LoadStoredSearch(DmObj*, ObjpContext* context)
{
    return objpPending(context, "vyxobjp_LoadStoredSearch");
}
