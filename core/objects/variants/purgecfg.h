// core/objects/variants/purgecfg.h — settings records that travel as byte-array
// VARIANTs: the record's bytes, compressed. Their fields belong to the client
// views that use them; here they are bytes of a fixed size.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "platform/export.h"
#include "platform/variant.h"

// Settings of the search-documents view, the user's sort of the document list
// view and the display properties of a view.
struct SearchDocumentsViewSettings {
    BYTE bytes[6656];
};
struct DocListViewUserSort {
    BYTE bytes[168];
};
struct ViewDisplayProperties {
    BYTE bytes[3336];
};

// Writers: E_POINTER for a null argument, the buffer error, or S_OK.
// Readers: E_INVALIDARG for a VARIANT that is not a byte array, E_FAIL for one
// shorter than the record (the record is then left as it was).
QAN_EXPORT_C HRESULT vyxdmobj_CachePurgeCfgWriteToVariant(VARIANT* variant, const CachePurgeCfg* purge);
QAN_EXPORT_C HRESULT vyxdmobj_CachePurgeCfgCreateFromVariant(CachePurgeCfg* purge, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_SearchDocumentsViewWriteToVariant(VARIANT* variant,
                                                                const SearchDocumentsViewSettings* view);
QAN_EXPORT_C HRESULT vyxdmobj_SearchDocumentsViewCreateFromVariant(SearchDocumentsViewSettings* view,
                                                                   const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_DocListViewUserSortWriteToVariant(VARIANT* variant, const DocListViewUserSort* sort);
QAN_EXPORT_C HRESULT vyxdmobj_DocListViewUserSortCreateFromVariant(DocListViewUserSort* sort, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_ViewDisplayPropertiesWriteToVariant(VARIANT* variant,
                                                                  const ViewDisplayProperties* properties);
QAN_EXPORT_C HRESULT vyxdmobj_ViewDisplayPropertiesCreateFromVariant(ViewDisplayProperties* properties,
                                                                     const VARIANT* variant);
