// core/objects/lists/typedlists.h — typed lists: counted lists of fixed-size
// entries of one type, the form in which almost every collection crosses a
// module boundary.
//
// Each family offers some of: create (count zeroed entries; any failure is
// E_OUTOFMEMORY), extend, add (a byte copy of the entry into a new last
// slot), delete (E_FAIL for a null head, an empty list or an index at or
// beyond the count; later entries move down and the freed last slot is
// zeroed), free (releases what entries own, then the array, and zeroes the
// head), copy, and the byte-array VARIANT form: the list head form (count,
// then a 32-bit zero) followed by the entries byte for byte, compressed as a
// whole. The value and name lists carry their texts NUL-terminated instead.
//
// Readers refuse a VARIANT that is not a byte array (E_INVALIDARG) and a form
// whose count or entries do not fit the bytes it came with (E_FAIL, the head
// as it was); a reader that fails part-way keeps the entries read so far with
// the count read. Readers do not free what the head held before.
//
// Lists are plain caller-owned data; nothing here locks.
#pragma once

#include "core/objects/dmobj.h"

namespace plat {
struct VARIANT;
}
using plat::VARIANT;

// ---- Entry records ----------------------------------------------------------

// An access entry of a user or group: the security list's entry, also kept
// inline in cache folder records.
struct AccessEntry {
    char achName[132];   // user or group name
    DWORD dwAccess;      // kAccessEntry… fields
};
static_assert(sizeof(AccessEntry) == 136);
static_assert(offsetof(AccessEntry, dwAccess) == 132);

inline constexpr DWORD kAccessEntryKindMask = 0x7;           // bits 0 to 2
inline constexpr DWORD kAccessEntryKindUser = 1;
inline constexpr DWORD kAccessEntryKindGroup = 2;
inline constexpr DWORD kAccessEntryLevelShift = 3;           // bits 3 to 5
inline constexpr DWORD kAccessEntryLevelMask = 0x7u << kAccessEntryLevelShift;

// A summary of a stored object; it starts with the object's header.
struct PartialObject {
    DmObjHeader hdr;
    BYTE summary[328];
};
static_assert(sizeof(PartialObject) == 752);

// A value list entry: one text.
struct ValueEntry {
    char achValue[133];
};
static_assert(sizeof(ValueEntry) == 133);

// A name list entry: a name (or id) and the name shown for it.
struct NameEntry {
    char achName[257];
    char achDisplayName[257];
};
static_assert(sizeof(NameEntry) == 514);
static_assert(offsetof(NameEntry, achDisplayName) == 257);

// An application-integration document. The list that holds it owns the
// profile's contents and the child list.
struct AppIntDoc {
    BYTE docId[640];              // the document id
    plat::Slot<DmObj> profile;    // a document profile (kind 73), or empty
    BYTE reserved[1148];
    utlVyxList children;          // child documents: AppIntDoc entries
};
static_assert(sizeof(AppIntDoc) == 1800);
static_assert(offsetof(AppIntDoc, profile) == 640);
static_assert(offsetof(AppIntDoc, children) == 1792);

// Entry sizes of the lists whose entries are not described here.
inline constexpr DWORD kFolderActionSize = 2996;
inline constexpr DWORD kPluginFileSize = 920;
inline constexpr DWORD kXmlChildSize = 76;            // owns a compound-document node list at 68
inline constexpr DWORD kExternalFileSize = 3504;      // owns a child list of its own type at 804
inline constexpr DWORD kServiceLibSize = 6940;
inline constexpr DWORD kSmartFolderSize = 8380;

// ---- Security entries -------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_SecurityListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListAddObject(utlVyxList* list, const AccessEntry* entry);
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListFree(utlVyxList* list);
// Frees the destination first.
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListCopy(utlVyxList* destination, const utlVyxList* source);
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_SecurityListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Folder actions and plug-in files ---------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_FolderActionListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PluginFileListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Lists whose entries own memory -----------------------------------------

// Entries are property definition records (kind 2); free frees each record.
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListAddObject(utlVyxList* list, const DmObj* definition);
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListFree(utlVyxList* list);
// In a mixed object list of property definitions, the first whose name
// (selector 0) or display name (selector not 0) equals text ignoring case.
// E_FAIL for a null out pointer, a null list or text, or when none matches;
// *definition is null unless one is found.
QAN_EXPORT_C HRESULT vyxdmobj_DocPropDefListGetPropDefPtr(DmObj** definition, const utlVyxList* objects,
                                                          const char* text, LONG selector);

// Entries own a compound-document node list; delete and free release it.
QAN_EXPORT_C HRESULT vyxdmobj_XMLChildrenListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_XMLChildrenListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_XMLChildrenListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_XMLChildrenListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_XMLChildrenListFree(utlVyxList* list);

// Compound-document nodes (kind 4, 5908 bytes), each with its child list.
// Add copies the node's bytes: the entry shares the source's child array, so
// exactly one of the two may be freed. Delete leaves the removed node's
// children alone; free releases every entry's child list, depth first.
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListAddObject(utlVyxList* list, const DmObj* node);
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListFree(utlVyxList* list);

// A tree: each entry owns a child list of the same type; free walks it.
QAN_EXPORT_C HRESULT vyxdmobj_ExternalFileListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ExternalFileListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_ExternalFileListFree(utlVyxList* list);

// Application-integration documents. Add moves the record in: the list
// takes over its profile and child list (byte copy). Free releases each
// entry with vyxdmobj_AppIntDocFree.
QAN_EXPORT_C HRESULT vyxdmobj_AppIntDocListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_AppIntDocListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_AppIntDocListAddDoc(utlVyxList* list, const AppIntDoc* document);
QAN_EXPORT_C HRESULT vyxdmobj_AppIntDocListFree(utlVyxList* list);
// One entry per document id (head zeroed first): min(maximum, count) of
// them, or all when maximum is 0 or less; each gets the id, the rest zero.
QAN_EXPORT_C HRESULT vyxdmobj_AppIntDocListFromDocIdList(utlVyxList* list, const utlVyxList* docIds, LONG maximum);
// Frees the contents of the profile (its memory stays the owner's) and the
// child list recursively, then zeroes the record.
QAN_EXPORT_C void vyxdmobj_AppIntDocFree(AppIntDoc* document);

// ---- Search result indexes ----------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_VyxIndexListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_VyxIndexListAdd(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_VyxIndexListFree(utlVyxList* list);

// ---- Partial objects ----------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListAddObject(utlVyxList* list, const PartialObject* entry);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListFree(utlVyxList* list);
// Appends every source entry; E_FAIL for a null destination or source.
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListAppend(utlVyxList* destination, const utlVyxList* source);
// Through a temporary VARIANT; the destination's old array is not freed.
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListCopy(utlVyxList* destination, const utlVyxList* source);
// Ascending by hdr.achName, ignoring case.
QAN_EXPORT_C void vyxdmobj_PartialObjectListSortByName(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PartialObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Request queues -----------------------------------------------------------

// Queue entries of the background services, carried as opaque bytes.

// 980-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_PrintRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_PrintRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_PrintRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PrintRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PrintRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 912-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_RendRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_RendRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_RendRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_RendRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_RendRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 288-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_AlarmRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_AlarmRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_AlarmRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_AlarmRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_AlarmRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 480-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_ApprovalRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ApprovalRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_ApprovalRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ApprovalRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ApprovalRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 484-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_ProcessRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ProcessRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_ProcessRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ProcessRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ProcessRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 920-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_HoldRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_HoldRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_HoldRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_HoldRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_HoldRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 912-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_NotificationRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_NotificationRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_NotificationRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_NotificationRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_NotificationRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 912-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_WipRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_WipRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_WipRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_WipRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_WipRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 644-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_LifeCycleObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_LifeCycleObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_LifeCycleObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_LifeCycleObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_LifeCycleObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 912-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_PublishRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_PublishRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_PublishRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PublishRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PublishRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 80-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// 912-byte entries.
QAN_EXPORT_C HRESULT vyxdmobj_TxtFltRequestObjectListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_TxtFltRequestObjectListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_TxtFltRequestObjectListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_TxtFltRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_TxtFltRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Values -------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_ValueListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ValueListExtend(utlVyxList* list, DWORD n);
// Adds the text, cut to fit an entry.
QAN_EXPORT_C HRESULT vyxdmobj_ValueListAdd(utlVyxList* list, const char* value);
// Adds the text unless an entry holds exactly it (letter case counts):
// 1 when added, 0 when it was there or could not be added.
QAN_EXPORT_C int vyxdmobj_ValueListAddUnique(utlVyxList* list, const char* value);
QAN_EXPORT_C HRESULT vyxdmobj_ValueListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ValueListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ValueListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// The value array of a controlled-vocabulary list record (kind 16): a count
// and separately allocated texts. Delete releases the text at the index; it
// does nothing (S_OK) for a null head, an empty array or an index out of
// range.
QAN_EXPORT_C HRESULT vyxdmobj_CvlListDeleteObject(utlVyxList* values, DWORD index);
// Fills an empty value array with copies of the texts (count 0: stays empty).
QAN_EXPORT_C HRESULT vyxdmobj_CvlListStoreValues(utlVyxList* values, const char* const* texts, DWORD count);
// Orders the values by vyxutil_utlSortByNumberAndString.
QAN_EXPORT_C void vyxdmobj_CvlListSortList(DmObj* cvlList);

// ---- Names ----------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_NameListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_NameListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_NameListAdd(utlVyxList* list, const NameEntry* entry);
// Adds the entry unless vyxdmobj_NameListGetNamePtr finds its name (ignoring
// case, also among display names; an entry without a name is always added):
// 1 when added, 0 otherwise.
QAN_EXPORT_C int vyxdmobj_NameListAddUnique(utlVyxList* list, const NameEntry* entry);
QAN_EXPORT_C HRESULT vyxdmobj_NameListFree(utlVyxList* list);
// The destination's old array is not freed.
QAN_EXPORT_C HRESULT vyxdmobj_NameListCopy(utlVyxList* destination, const utlVyxList* source);
QAN_EXPORT_C void vyxdmobj_NameListSortByName(utlVyxList* list);
QAN_EXPORT_C void vyxdmobj_NameListSortByDisplayName(utlVyxList* list);
// The first entry whose name equals name ignoring case, else the first whose
// display name does. E_FAIL for a null or empty name, a null or empty list,
// or no match. The out pointer (may be null) is set to null first.
QAN_EXPORT_C HRESULT vyxdmobj_NameListGetNamePtr(NameEntry** entry, const char* name, const utlVyxList* list);
// The display name of the entry found for name, cut to size; the buffer is
// emptied first. E_FAIL for a null buffer or when no entry is found.
QAN_EXPORT_C HRESULT vyxdmobj_NameListGetDisplayNameFromName(char* buffer, std::size_t size, const char* name,
                                                             const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_NameListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_NameListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Service lists and smart folders ---------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_ServiceBlackoutListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ServiceBlackoutListFree(utlVyxList* list);
// Frees the destination first.
QAN_EXPORT_C HRESULT vyxdmobj_ServiceBlackoutListCopy(utlVyxList* destination, const utlVyxList* source);

QAN_EXPORT_C HRESULT vyxdmobj_ServiceProcessListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ServiceProcessListAdd(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_ServiceProcessListFree(utlVyxList* list);
// Frees the destination first.
QAN_EXPORT_C HRESULT vyxdmobj_ServiceProcessListCopy(utlVyxList* destination, const utlVyxList* source);

// Add takes over the record's owned lists and interface (byte copy).
QAN_EXPORT_C HRESULT vyxdmobj_ServiceLibListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ServiceLibListAdd(utlVyxList* list, const void* serviceLib);

QAN_EXPORT_C HRESULT vyxdmobj_SmartFolderListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_SmartFolderListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_SmartFolderListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_SmartFolderListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_SmartFolderListFree(utlVyxList* list);

// ---- Readers of the document and folder lists ---------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_DocIdListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_CacheFolderListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- The list form of a configuration search's results ---------------------------------

// The kind of list a configuration search answers with, by the search
// record's result kind (its word at 504): the function that writes such a
// list into a VARIANT and the one that frees it.
struct VyxSearchListForm {
    LONG resultKind;
    HRESULT (*write)(VARIANT* variant, const utlVyxList* list);
    HRESULT (*free)(utlVyxList* list);
};
// The form of a result kind (2 and every kind not listed are partial object
// lists; kind 20, a compound-document node, is no list): null for a kind
// that has no list of its own.
QAN_EXPORT_C const VyxSearchListForm* vyxdmobj_SearchListFormOf(LONG resultKind);
