// core/objects/variants/kindforms.h — the serialised forms of the kinds whose records
// own lists or attached records, and the free functions that release those
// lists (kind functions of the object-kind table). Internal to QanObj.
#pragma once

#include "core/objects/variants/objstream.h"

#include <cstddef>
#include <span>

namespace kindforms {

// The bytes of a record, where a form reads and writes fields by offset.
inline const BYTE* bytesOf(const DmObj* obj) { return reinterpret_cast<const BYTE*>(obj); }
inline BYTE* bytesOf(DmObj* obj) { return reinterpret_cast<BYTE*>(obj); }

// Trees come from outside; deeper ones are refused rather than recursed into.
inline constexpr int kMaxTreeDepth = 256;

#define QAN_KIND_FORM(name)                                 \
    DWORD name##Size(const DmObj* obj);                     \
    HRESULT name##Write(DmObjStreamOut& out, const DmObj* obj); \
    HRESULT name##Read(DmObj* obj, DmObjStreamIn& in);           \
    void name##Free(DmObj* obj);

QAN_KIND_FORM(cpDocLink)     // 4
QAN_KIND_FORM(pluginCfg)     // 14
QAN_KIND_FORM(cvlListCfg)    // 16
QAN_KIND_FORM(cvlLinkCfg)    // 17
QAN_KIND_FORM(viewCfg)       // 19
QAN_KIND_FORM(clientPrefs)   // 22
QAN_KIND_FORM(wfMapCfg)      // 27
QAN_KIND_FORM(userCfg)       // 31
QAN_KIND_FORM(itemTypeCfg)   // 37
QAN_KIND_FORM(dtdCfg)        // 38
QAN_KIND_FORM(publishCfg)    // 51
QAN_KIND_FORM(xmlMapCfg)     // 71
QAN_KIND_FORM(docProfile)    // 73
QAN_KIND_FORM(session)       // 74, with the library records (session.cpp)
QAN_KIND_FORM(dmCmd)         // 76, with its attached blocks (cmdforms.cpp)
QAN_KIND_FORM(vyxSearch)     // 77
QAN_KIND_FORM(docCmd)        // 78

#undef QAN_KIND_FORM

// Frees the child nodes of a compound-document node and leaves the node's
// own bytes as they are (its caller clears them).
void cpDocLinkRelease(DmObj* obj);

// The allocating readers and the final free of the command records (kinds 76
// and 78): a block for every slot the variant's record uses; every block
// released with the record.
HRESULT dmCmdAllocCreate(DmObj** obj, const VARIANT* variant);
void dmCmdAllocFree(DmObj** obj);
HRESULT docCmdAllocCreate(DmObj** obj, const VARIANT* variant);
void docCmdAllocFree(DmObj** obj);

// The attribute list form: the list head form, then each 152-byte attribute
// followed by its value text when it has a value buffer.
DWORD attrListSize(const utlVyxList* list);
HRESULT attrListWrite(DmObjStreamOut& out, const utlVyxList* list);
HRESULT attrListRead(utlVyxList* list, DmObjStreamIn& in);
// Releases every attribute's value buffer and the list.
void attrListFree(utlVyxList* list);

// The flat list form: the list head form (count, then a zero), then the
// entries byte for byte. The reader replaces the head by a fresh list of the
// count it finds, after checking that count against the bytes left.
DWORD flatListSize(const utlVyxList* list, DWORD entrySize);
HRESULT flatListWrite(DmObjStreamOut& out, const utlVyxList* list, DWORD entrySize);
HRESULT flatListRead(utlVyxList* list, DmObjStreamIn& in, DWORD entrySize);

// Offsets of the attribute lists a document profile of a library type uses,
// in the order of its serialised form (type 2: its three property groups).
std::span<const std::size_t> profileListOffsets(LONG libType);

} // namespace kindforms
