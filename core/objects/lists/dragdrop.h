// core/objects/lists/dragdrop.h — drag-and-drop items and their list, and the
// records of the application integrations that own lists.
//
// The item list's variant form is the flat list form (the head form, then the
// items' bytes) without compression: it is the clipboard and drop data of the
// suite's own format, read by the views as it stands.
#pragma once

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "platform/dataobject.h"
#include "platform/variant.h"

// A dragged or dropped item; the desktop and message views fill the fields
// not named here.
inline constexpr DWORD kDragDropFromFile = 0x1 | 0x4;   // the flags of an item made from a dropped file
inline constexpr DWORD kDragDropFileMask = 0x7;
inline constexpr DWORD kDragDropIsFolder = 0x1;           // in dwKind
struct DragDropItem {
    DWORD dwFlags;
    BYTE reserved1[324];
    DWORD dwKind;
    char achPath[261];
    BYTE reserved2[375];
};
static_assert(sizeof(DragDropItem) == 968);
static_assert(offsetof(DragDropItem, dwKind) == 328);
static_assert(offsetof(DragDropItem, achPath) == 332);

struct VyxDragDropEvent {
    DragDropItem item;
    utlVyxList items;   // DragDropItem entries
};
static_assert(sizeof(VyxDragDropEvent) == 976);

// An operation of the application integrations; the integration layers own
// the fields not named here.
struct AppIntOperation {
    BYTE reserved1[284];
    utlVyxList documents;        // AppIntDoc entries
    plat::Slot<CpDoc> node;      // a compound-document node; its memory is the owner's
    BYTE reserved2[6360];
};
static_assert(sizeof(AppIntOperation) == 6656);
static_assert(offsetof(AppIntOperation, documents) == 284);
static_assert(offsetof(AppIntOperation, node) == 292);

QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListAddItem(utlVyxList* list, const DragDropItem* item);
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListFree(utlVyxList* list);
// The flat form, uncompressed. The buffer error, or S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListWriteToVariant(VARIANT* variant, const utlVyxList* list);
// E_INVALIDARG for a VARIANT that is not a byte array, E_FAIL for bytes that
// are not a whole list of items.
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
// The items of dropped data. With a clipboard format (0: none) the data in
// that format, when it comes in a global block, is read as an item list:
// E_FAIL (no items) when it is not one. Otherwise the dropped files (CF_HDROP)
// become items with their paths and folder marks; the data object's error
// when it has no files. E_FAIL for a null list or data object, more files
// than kDragDropMaxFiles or a path that does not fit an item's field.
inline constexpr DWORD kDragDropMaxFiles = 65536;
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListCreateFromDropSourceData(utlVyxList* list, plat::IDataObject* data,
                                                                      UINT format);
// The list's flat form in a new global block of exactly its size, in a
// medium the caller owns (TYMED_HGLOBAL, no release object). E_FAIL for a
// null argument, E_OUTOFMEMORY when the block cannot be had.
QAN_EXPORT_C HRESULT vyxdmobj_DragDropItemListWriteToStgMedium(plat::STGMEDIUM* medium, const utlVyxList* list);
// Frees the item list and zeroes the event.
QAN_EXPORT_C void vyxdmobj_VyxDragDropEventFree(VyxDragDropEvent* event);
// Frees the child lists of the node (not the node) and the document list,
// and zeroes the operation.
QAN_EXPORT_C void vyxdmobj_AppIntOperationFree(AppIntOperation* operation);
