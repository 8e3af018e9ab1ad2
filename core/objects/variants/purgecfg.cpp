// core/objects/variants/purgecfg.cpp — settings records as byte-array VARIANTs.

#include "core/objects/variants/purgecfg.h"

#include "core/objects/variants/objvariant.h"

#include <memory>

namespace {

// Moves fixed-size settings records in and out of byte-array VARIANTs. Two templates serve the
// exported pairs: writeRecord checks the pointers and has vyxdmobj_WriteVariantForm supply a
// stream for exactly sizeof the record, and readRecord takes the same number of bytes back. The
// raw bytes of the record are the stored form, so changing a record's size or layout changes what
// VARIANTs written earlier mean. The calls share no state here.
template <class Record>
HRESULT writeRecord(VARIANT* variant, const Record* record)
{
    if (!variant || !record)
        return E_POINTER;
    try {
        return vyxdmobj_WriteVariantForm(variant, sizeof *record, [&](DmObjStreamOut& out) {
            return out.put(record, sizeof *record) ? S_OK : E_FAIL;
        });
    } catch (...) {
        // No exception passes through the exported functions; whatever was thrown is reported as
        // out of memory.
        return E_OUTOFMEMORY;
    }
}

template <class Record>
HRESULT readRecord(Record* record, const VARIANT* variant)
{
    if (!variant || !record)
        return E_POINTER;
    try {
        return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            // The bytes go to a temporary first, so a take that comes up short leaves the caller's
            // record unchanged.
            auto read = std::make_unique<Record>();
            if (!in.take(read.get(), sizeof *read))
                return E_FAIL;
            *record = *read;
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT vyxdmobj_CachePurgeCfgWriteToVariant(VARIANT* variant, const CachePurgeCfg* purge)
{
    return writeRecord(variant, purge);
}

HRESULT vyxdmobj_CachePurgeCfgCreateFromVariant(CachePurgeCfg* purge, const VARIANT* variant)
{
    return readRecord(purge, variant);
}

HRESULT vyxdmobj_SearchDocumentsViewWriteToVariant(VARIANT* variant, const SearchDocumentsViewSettings* view)
{
    return writeRecord(variant, view);
}

HRESULT vyxdmobj_SearchDocumentsViewCreateFromVariant(SearchDocumentsViewSettings* view, const VARIANT* variant)
{
    return readRecord(view, variant);
}

HRESULT vyxdmobj_DocListViewUserSortWriteToVariant(VARIANT* variant, const DocListViewUserSort* sort)
{
    return writeRecord(variant, sort);
}

HRESULT vyxdmobj_DocListViewUserSortCreateFromVariant(DocListViewUserSort* sort, const VARIANT* variant)
{
    return readRecord(sort, variant);
}

HRESULT vyxdmobj_ViewDisplayPropertiesWriteToVariant(VARIANT* variant, const ViewDisplayProperties* properties)
{
    return writeRecord(variant, properties);
}

HRESULT vyxdmobj_ViewDisplayPropertiesCreateFromVariant(ViewDisplayProperties* properties, const VARIANT* variant)
{
    return readRecord(properties, variant);
}
