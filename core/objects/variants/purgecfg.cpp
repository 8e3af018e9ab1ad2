// core/objects/variants/purgecfg.cpp — the cache purge settings as a byte-array VARIANT.

#include "core/objects/variants/purgecfg.h"

#include "core/objects/variants/objvariant.h"

HRESULT vyxdmobj_CachePurgeCfgWriteToVariant(VARIANT* variant, const CachePurgeCfg* purge)
{
    if (!variant || !purge)
        return E_POINTER;
    try {
        return vyxdmobj_WriteVariantForm(variant, sizeof *purge, [&](DmObjStreamOut& out) {
            return out.put(purge, sizeof *purge) ? S_OK : E_FAIL;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_CachePurgeCfgCreateFromVariant(CachePurgeCfg* purge, const VARIANT* variant)
{
    if (!variant || !purge)
        return E_POINTER;
    try {
        return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            CachePurgeCfg read{};
            if (!in.take(&read, sizeof read))
                return E_FAIL;
            *purge = read;
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
