// core/objects/variants/objvariant.h — the object variant: records and lists of
// records as compressed byte-array VARIANTs, the form in which they cross
// processes, machines and cache files.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/variants/objstream.h"
#include "platform/variant.h"

#include <functional>

// A byte-array VARIANT of that many bytes (the VARIANT is cleared first);
// E_OUTOFMEMORY when the array cannot be made.
QAN_EXPORT_C HRESULT vyxdmobj_VariantBufferCreate(VARIANT* variant, DWORD bytes);

QAN_EXPORT_C HRESULT vyxdmobj_ObjectWriteToVariant(VARIANT* variant, const DmObj* obj);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectCreateFromVariant(DmObj* obj, const VARIANT* variant);
// The same into a record made for one kind: a form of any other kind is
// refused (E_FAIL, obj untouched), since a larger one would be read past the
// record's end. For every record read from a peer into a place of its kind.
QAN_EXPORT_C HRESULT vyxdmobj_ObjectCreateFromVariantOfKind(DmObj* obj, const VARIANT* variant, LONG kind);
// The record's form left uncompressed, for a reader in this process that
// takes it straight back (every reader takes both forms): never for a
// record that leaves the process or is stored.
QAN_EXPORT_C HRESULT vyxdmobj_ObjectWriteToPlainVariant(VARIANT* variant, const DmObj* obj);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectCopy(DmObj* destination, const DmObj* source);

// Mixed object lists: elements of kDmObjLargestSize bytes, one record each.
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListAddObject(utlVyxList* list, const DmObj* obj);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectListCopy(utlVyxList* destination, const utlVyxList* source);

QAN_EXPORT_C HRESULT vyxdmobj_StringWriteToVariant(VARIANT* variant, const char* text);
QAN_EXPORT_C HRESULT vyxdmobj_StringCreateFromVariant(char** text, const VARIANT* variant);

// The two halves that every writer and reader of a variant form shares.
//
// Write: makes the byte array of exactly size bytes, lets write fill it
// through a bounded cursor, then compresses it in place; returns the result of
// write (the compression's result is not reported).
//
// Read: refuses a VARIANT that is not a byte array (E_INVALIDARG, nothing
// changed), expands a copy of it (an array not in the compressed form is read
// as it stands), lets read take the bytes through a bounded cursor, and
// returns read's result.
QAN_EXPORT HRESULT vyxdmobj_WriteVariantForm(VARIANT* variant, DWORD size,
                                             const std::function<HRESULT(DmObjStreamOut&)>& write);
QAN_EXPORT HRESULT vyxdmobj_ReadVariantForm(const VARIANT* variant,
                                            const std::function<HRESULT(DmObjStreamIn&)>& read);
