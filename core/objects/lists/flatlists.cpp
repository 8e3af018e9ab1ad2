// core/objects/lists/flatlists.cpp — the typed lists whose entries own nothing.

#include "core/objects/session/docid.h"
#include "core/objects/lists/listcore.h"

#include "core/util/vyxutil.h"

using namespace typedlists;

// ---- Security entries

HRESULT vyxdmobj_SecurityListCreate(utlVyxList* list, DWORD count) { return create(list, count, kSecurity); }
HRESULT vyxdmobj_SecurityListAddObject(utlVyxList* list, const AccessEntry* entry)
{
    return add(list, entry, kSecurity);
}
HRESULT vyxdmobj_SecurityListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kSecurity); }
HRESULT vyxdmobj_SecurityListFree(utlVyxList* list) { return release(list, kSecurity); }
HRESULT vyxdmobj_SecurityListCopy(utlVyxList* destination, const utlVyxList* source)
{
    return copy(destination, source, kSecurity, true);
}

// ---- Folder actions and plug-in files

HRESULT vyxdmobj_FolderActionListCreate(utlVyxList* list, DWORD count) { return create(list, count, kFolderAction); }
HRESULT vyxdmobj_FolderActionListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kFolderAction);
}
HRESULT vyxdmobj_FolderActionListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kFolderAction);
}
HRESULT vyxdmobj_FolderActionListFree(utlVyxList* list) { return release(list, kFolderAction); }

HRESULT vyxdmobj_PluginFileListCreate(utlVyxList* list, DWORD count) { return create(list, count, kPluginFile); }
HRESULT vyxdmobj_PluginFileListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kPluginFile); }
HRESULT vyxdmobj_PluginFileListAddObject(utlVyxList* list, const void* entry) { return add(list, entry, kPluginFile); }
HRESULT vyxdmobj_PluginFileListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kPluginFile); }
HRESULT vyxdmobj_PluginFileListFree(utlVyxList* list) { return release(list, kPluginFile); }

// ---- Search result indexes

HRESULT vyxdmobj_VyxIndexListCreate(utlVyxList* list, DWORD count) { return create(list, count, kIndex); }
HRESULT vyxdmobj_VyxIndexListAdd(utlVyxList* list, DWORD index) { return add(list, &index, kIndex); }
HRESULT vyxdmobj_VyxIndexListFree(utlVyxList* list) { return release(list, kIndex); }

// ---- Partial objects

namespace {

int partialObjectNameOrder(const void* a, const void* b)
{
    return vyxutil_utlStrnicmp(static_cast<const PartialObject*>(a)->hdr.achName,
                               static_cast<const PartialObject*>(b)->hdr.achName, sizeof(DmObjHeader::achName));
}

} // namespace

HRESULT vyxdmobj_PartialObjectListCreate(utlVyxList* list, DWORD count) { return create(list, count, kPartialObject); }
HRESULT vyxdmobj_PartialObjectListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kPartialObject); }
HRESULT vyxdmobj_PartialObjectListAddObject(utlVyxList* list, const PartialObject* entry)
{
    return add(list, entry, kPartialObject);
}
HRESULT vyxdmobj_PartialObjectListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kPartialObject);
}
HRESULT vyxdmobj_PartialObjectListFree(utlVyxList* list) { return release(list, kPartialObject); }
HRESULT vyxdmobj_PartialObjectListAppend(utlVyxList* destination, const utlVyxList* source)
{
    return vyxutil_utlVyxListAppend(destination, source, kPartialObject.entrySize);
}
void vyxdmobj_PartialObjectListSortByName(utlVyxList* list)
{
    sort(list, kPartialObject.entrySize, partialObjectNameOrder);
}

// ---- Request queues

HRESULT vyxdmobj_PrintRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kPrintRequest);
}
HRESULT vyxdmobj_PrintRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kPrintRequest);
}
HRESULT vyxdmobj_PrintRequestObjectListFree(utlVyxList* list) { return release(list, kPrintRequest); }

HRESULT vyxdmobj_RendRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kRendRequest);
}
HRESULT vyxdmobj_RendRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kRendRequest);
}
HRESULT vyxdmobj_RendRequestObjectListFree(utlVyxList* list) { return release(list, kRendRequest); }

HRESULT vyxdmobj_AlarmRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kAlarmRequest);
}
HRESULT vyxdmobj_AlarmRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kAlarmRequest);
}
HRESULT vyxdmobj_AlarmRequestObjectListFree(utlVyxList* list) { return release(list, kAlarmRequest); }

HRESULT vyxdmobj_ApprovalRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kApprovalRequest);
}
HRESULT vyxdmobj_ApprovalRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kApprovalRequest);
}
HRESULT vyxdmobj_ApprovalRequestObjectListFree(utlVyxList* list) { return release(list, kApprovalRequest); }

HRESULT vyxdmobj_ProcessRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kProcessRequest);
}
HRESULT vyxdmobj_ProcessRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kProcessRequest);
}
HRESULT vyxdmobj_ProcessRequestObjectListFree(utlVyxList* list) { return release(list, kProcessRequest); }

HRESULT vyxdmobj_HoldRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kHoldRequest);
}
HRESULT vyxdmobj_HoldRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kHoldRequest);
}
HRESULT vyxdmobj_HoldRequestObjectListFree(utlVyxList* list) { return release(list, kHoldRequest); }

HRESULT vyxdmobj_NotificationRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kNotificationRequest);
}
HRESULT vyxdmobj_NotificationRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kNotificationRequest);
}
HRESULT vyxdmobj_NotificationRequestObjectListFree(utlVyxList* list) { return release(list, kNotificationRequest); }

HRESULT vyxdmobj_WipRequestObjectListCreate(utlVyxList* list, DWORD count) { return create(list, count, kWipRequest); }
HRESULT vyxdmobj_WipRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kWipRequest);
}
HRESULT vyxdmobj_WipRequestObjectListFree(utlVyxList* list) { return release(list, kWipRequest); }

HRESULT vyxdmobj_LifeCycleObjectListCreate(utlVyxList* list, DWORD count) { return create(list, count, kLifeCycle); }
HRESULT vyxdmobj_LifeCycleObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kLifeCycle);
}
HRESULT vyxdmobj_LifeCycleObjectListFree(utlVyxList* list) { return release(list, kLifeCycle); }

HRESULT vyxdmobj_PublishRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kPublishRequest);
}
HRESULT vyxdmobj_PublishRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kPublishRequest);
}
HRESULT vyxdmobj_PublishRequestObjectListFree(utlVyxList* list) { return release(list, kPublishRequest); }

HRESULT vyxdmobj_PublishCfgObjectListCreate(utlVyxList* list, DWORD count) { return create(list, count, kPublishCfg); }
HRESULT vyxdmobj_PublishCfgObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kPublishCfg);
}
HRESULT vyxdmobj_PublishCfgObjectListFree(utlVyxList* list) { return release(list, kPublishCfg); }

HRESULT vyxdmobj_TxtFltRequestObjectListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kTxtFltRequest);
}
HRESULT vyxdmobj_TxtFltRequestObjectListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kTxtFltRequest);
}
HRESULT vyxdmobj_TxtFltRequestObjectListFree(utlVyxList* list) { return release(list, kTxtFltRequest); }

// ---- Service lists and smart folders

HRESULT vyxdmobj_ServiceBlackoutListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kServiceBlackout);
}
HRESULT vyxdmobj_ServiceBlackoutListFree(utlVyxList* list) { return release(list, kServiceBlackout); }
HRESULT vyxdmobj_ServiceBlackoutListCopy(utlVyxList* destination, const utlVyxList* source)
{
    return copy(destination, source, kServiceBlackout, true);
}

HRESULT vyxdmobj_ServiceProcessListCreate(utlVyxList* list, DWORD count)
{
    return create(list, count, kServiceProcess);
}
HRESULT vyxdmobj_ServiceProcessListAdd(utlVyxList* list, const void* entry)
{
    return add(list, entry, kServiceProcess);
}
HRESULT vyxdmobj_ServiceProcessListFree(utlVyxList* list) { return release(list, kServiceProcess); }
HRESULT vyxdmobj_ServiceProcessListCopy(utlVyxList* destination, const utlVyxList* source)
{
    return copy(destination, source, kServiceProcess, true);
}

HRESULT vyxdmobj_ServiceLibListCreate(utlVyxList* list, DWORD count) { return create(list, count, kServiceLib); }
HRESULT vyxdmobj_ServiceLibListAdd(utlVyxList* list, const void* serviceLib)
{
    return add(list, serviceLib, kServiceLib);
}

HRESULT vyxdmobj_SmartFolderListCreate(utlVyxList* list, DWORD count) { return create(list, count, kSmartFolder); }
HRESULT vyxdmobj_SmartFolderListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kSmartFolder); }
HRESULT vyxdmobj_SmartFolderListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kSmartFolder);
}
HRESULT vyxdmobj_SmartFolderListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kSmartFolder);
}
HRESULT vyxdmobj_SmartFolderListFree(utlVyxList* list) { return release(list, kSmartFolder); }

// ---- Document ids, folder ids and the folder records

HRESULT vyxdmobj_DocIdListCreate(utlVyxList* list, DWORD count) { return create(list, count, kDocId); }
HRESULT vyxdmobj_DocIdListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kDocId); }
HRESULT vyxdmobj_DocIdListAddObject(utlVyxList* list, const DocId* id) { return add(list, id, kDocId); }
HRESULT vyxdmobj_DocIdListAppend(utlVyxList* destination, const utlVyxList* source)
{
    return vyxutil_utlVyxListAppend(destination, source, kDocId.entrySize);
}
HRESULT vyxdmobj_DocIdListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kDocId); }
HRESULT vyxdmobj_DocIdListFree(utlVyxList* list) { return release(list, kDocId); }

HRESULT vyxdmobj_FolderIdListCreate(utlVyxList* list, DWORD count) { return create(list, count, kFolderId); }
HRESULT vyxdmobj_FolderIdListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kFolderId); }
HRESULT vyxdmobj_FolderIdListAddObject(utlVyxList* list, const FolderId* folder)
{
    return add(list, folder, kFolderId);
}
HRESULT vyxdmobj_FolderIdListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kFolderId); }
HRESULT vyxdmobj_FolderIdListFree(utlVyxList* list) { return release(list, kFolderId); }

HRESULT vyxdmobj_DesktopFolderListCreate(utlVyxList* list, DWORD count) { return create(list, count, kDesktopFolder); }
HRESULT vyxdmobj_DesktopFolderListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kDesktopFolder); }
HRESULT vyxdmobj_DesktopFolderListFree(utlVyxList* list) { return release(list, kDesktopFolder); }

HRESULT vyxdmobj_CacheFolderListCreate(utlVyxList* list, DWORD count) { return create(list, count, kCacheFolder); }
HRESULT vyxdmobj_CacheFolderListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kCacheFolder); }
HRESULT vyxdmobj_CacheFolderListFree(utlVyxList* list) { return release(list, kCacheFolder); }

HRESULT vyxdmobj_FolderAccessListCreate(utlVyxList* list, DWORD count) { return create(list, count, kFolderAccess); }
HRESULT vyxdmobj_FolderAccessListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kFolderAccess); }
HRESULT vyxdmobj_FolderAccessListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kFolderAccess);
}
HRESULT vyxdmobj_FolderAccessListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kFolderAccess);
}
HRESULT vyxdmobj_FolderAccessListFree(utlVyxList* list) { return release(list, kFolderAccess); }

HRESULT vyxdmobj_FolderMemberListCreate(utlVyxList* list, DWORD count) { return create(list, count, kFolderMember); }
HRESULT vyxdmobj_FolderMemberListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kFolderMember); }
HRESULT vyxdmobj_FolderMemberListAddObject(utlVyxList* list, const FolderMemberEntry* entry)
{
    return add(list, entry, kFolderMember);
}
HRESULT vyxdmobj_FolderMemberListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kFolderMember);
}
HRESULT vyxdmobj_FolderMemberListFree(utlVyxList* list) { return release(list, kFolderMember); }
