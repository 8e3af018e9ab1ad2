// core/objects/commands/dmcmd.h — command records with their attached blocks,
// document command records, command names and command type data.
//
// A command record (kind 76, DmCmd) or document command record (kind 78,
// DocCmd) made by the allocating readers below owns one zeroed block per
// slot its variant used; vyxdmobj_ObjectFree empties the blocks and keeps
// them attached, and only the matching AllocFree releases them. A caller
// that attaches a block of its own makes it with vyxutil_utlMemAlloc, of at
// least the slot's size; to keep it, it clears the slot before freeing.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"

// E_INVALIDARG (nothing allocated) for a VARIANT that is not a byte array.
// Otherwise allocates a kind 76 record, a zeroed block for every slot that the
// variant's record uses, and reads the variant into it; the result of the
// first failure. A partly built record is returned all the same and is freed
// with vyxdmobj_DmCmdAllocFree.
QAN_EXPORT_C HRESULT vyxdmobj_DmCmdAllocCreateFromVariant(DmObj** obj, const VARIANT* variant);
// Frees the record's contents, releases every attached block and the record.
QAN_EXPORT_C void vyxdmobj_DmCmdAllocFree(DmObj** obj);
QAN_EXPORT_C HRESULT vyxdmobj_DocCmdAllocCreateFromVariant(DmObj** obj, const VARIANT* variant);
QAN_EXPORT_C void vyxdmobj_DocCmdAllocFree(DmObj** obj);

// The display name of a command from the message texts (at least 256 bytes
// of buffer); the empty text for an id without a name. S_OK, or E_FAIL for a
// null buffer.
QAN_EXPORT_C HRESULT vyxdmobj_DmCmdGetNameFromVyxCmdId(char* name, LONG cmdId);

// The type data of a command, 228 bytes.
struct DmCmdTypeData {
    LONG cmdId;
    LONG settings[5];
    LONG lCount;
    BYTE reserved[100];
    char achName[100];
};
static_assert(sizeof(DmCmdTypeData) == 228);
static_assert(offsetof(DmCmdTypeData, settings) == 4);
static_assert(offsetof(DmCmdTypeData, lCount) == 24);
static_assert(offsetof(DmCmdTypeData, achName) == 128);

// Fills the record for the command; E_FAIL for an id not in the table, the
// record then zero but for the id and the name.
QAN_EXPORT_C HRESULT vyxdmobj_DmCmdGetDataByCmdType(DmCmdTypeData* data, LONG cmdId);
