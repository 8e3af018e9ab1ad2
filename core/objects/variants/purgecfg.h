// core/objects/variants/purgecfg.h — the cache purge settings as a byte-array VARIANT:
// the 20 bytes of the record, compressed.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "platform/export.h"
#include "platform/variant.h"

// The buffer error, or S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_CachePurgeCfgWriteToVariant(VARIANT* variant, const CachePurgeCfg* purge);
// E_INVALIDARG for a VARIANT that is not a byte array, E_FAIL for one
// shorter than the record (the record is then left as it was).
QAN_EXPORT_C HRESULT vyxdmobj_CachePurgeCfgCreateFromVariant(CachePurgeCfg* purge, const VARIANT* variant);
