// core/util/vyxlist.h — the counted list under every typed object list.
//
// A list is an 8-byte head that callers embed in their records: the number of
// elements in use and a handle to a memory block holding them one after
// another. The element size is not stored; every call is given it, and the
// caller passes the same size every time. Bytes past the last element are
// always zero. Calls that walk the elements never go past what the block
// holds, even when the count in a head says more.
#pragma once

#include "core/util/memory.h"

struct utlVyxList {
    DWORD dwNumInList;
    plat::Slot<void> pArray;
};
static_assert(sizeof(utlVyxList) == 8);

using utlVyxListProcessRoutine = BOOL (*)(void* element, void* parameter);   // 0 stops the walk
using utlVyxListFreeRoutine = void (*)(void* element);
using utlVyxListCopyRoutine = HRESULT (*)(void* destination, const void* source);
using utlVyxListSizeRoutine = DWORD (*)(const void* element);

QAN_EXPORT_C HRESULT vyxutil_utlVyxListCreate(utlVyxList* list, DWORD n, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListExtend(utlVyxList* list, DWORD n, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListAdd(utlVyxList* list, const void* element, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListAppend(utlVyxList* destination, const utlVyxList* source, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListDeleteItem(utlVyxList* list, DWORD index, DWORD size);
QAN_EXPORT_C void vyxutil_utlVyxListProcess(utlVyxList* list, utlVyxListProcessRoutine routine, DWORD size,
                                            void* parameter);
QAN_EXPORT_C void vyxutil_utlVyxListFree(utlVyxList* list, utlVyxListFreeRoutine routine, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListCopy(utlVyxList* destination, const utlVyxList* source,
                                            utlVyxListCopyRoutine routine, DWORD size);
QAN_EXPORT_C DWORD vyxutil_utlVyxListGetArrayBufferSize(const utlVyxList* list, DWORD size,
                                                        utlVyxListSizeRoutine routine);

QAN_EXPORT_C HRESULT vyxutil_utlVyxListCreateDebug(utlVyxList* list, DWORD n, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListExtendDebug(utlVyxList* list, DWORD n, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlVyxListAddDebug(utlVyxList* list, const void* element, DWORD size);

// Number of elements of the list that its block really holds: the count,
// unless the block is smaller than the count says; 0 without a block.
QAN_EXPORT_C DWORD vyxutil_utlVyxListHeldCount(const utlVyxList* list, DWORD size);
// Address of element index, or null when the block does not hold it.
QAN_EXPORT_C void* vyxutil_utlVyxListItem(const utlVyxList* list, DWORD index, DWORD size);

// Typed view of the elements, for code that knows the element type.
template <class T>
T* vyxutil_utlVyxListItems(const utlVyxList& list)
{
    return static_cast<T*>(list.pArray.get());
}
