// server/repository/holdfast/objhf/objstore.h — what the routines of stored
// objects share: the stored form of an object with its item, the refill of
// an object under the caller's header, and the frame of one routine; and the routines
// of folders, their links, access entries and members, and lifecycles.
#pragma once

#include "server/repository/holdfast/objhf/storage.h"

#include "core/objects/keyed/dataobj.h"

#include <cstring>
#include <memory>

namespace objhf {

// The stored form of an object in data, and its item: found, or with create
// made (created set) and retrieved for update.
inline HRESULT convertAndFind(DataObjPtr* data, hf::ItemPtr* item, bool* created, DmObj* object, bool create,
                              const HfObjectInfo* row, HfConnection* connection)
{
    *data = newDataObj();
    if (!*data) {
        OBJHF_FAIL("Error converting to data object");
        return E_FAIL;
    }
    if (FAILED(vyxdataobj_DataObjFromDmObj(data->get(), object, vyxLibTypeHoldfastMgr))) {
        // A read needs the key alone: a record that cannot be stored as it
        // is (a client configuration still without its main tool) is found
        // by its name all the same.
        char key[kDataObjNameSize] = {};
        const bool keyOnly = !create && (*data)->achTypeName[0] &&
                             SUCCEEDED(vyxdataobj_DataObjBuildKeyFromDmObj(key, object, 0, object->hdr.objType,
                                                                           kDataObjKeyLetter, vyxDataObjKeyFull));
        if (!keyOnly) {
            OBJHF_FAIL("Error converting to data object");
            return E_FAIL;
        }
        static_assert(sizeof key == sizeof (*data)->achKey);
        std::memcpy((*data)->achKey, key, sizeof key);
    }
    HRESULT hr = vyxobjhf_VyxObjGet(item, created, (*data)->achTypeName, (*data)->achKey, create, create, row,
                                    connection);
    if (FAILED(hr) || !*item) {
        OBJHF_LOOKUP_FAIL("Error getting object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// Refills object from its stored form under the caller's common header.
inline HRESULT refillUnderCallersHeader(DmObj* object, DataObj* data)
{
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    vyxdmobj_ObjectFree(object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data, vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    return S_OK;
}

// Runs one routine as an operation of the layer; what the repository throws
// past the routine's own handling becomes the result.
template <class Body>
HRESULT operation(HfConnection* connection, const char* name, DmObj* object, const HfObjectInfo* row, Body body)
{
    Operation op(connection, name);
    if (!object || !row)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJHF_GUARDED(connection, body));
}

}  // namespace objhf

// ---- Folders, folder links, access entries, members, lifecycles (entries of the table) ---------

#define OBJHF_OBJECT_ROUTINE(name) \
    HRESULT name(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderLinkObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderLinkObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderAccessObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderAccessObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderAccessObjDelete);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderMemberObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderMemberObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_FolderMemberObjDelete);
OBJHF_OBJECT_ROUTINE(vyxobjhf_LifeCycleObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_LifeCycleObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_LifeCycleObjDelete);
// Property definitions (kind 2), straight in the repository's attribute definitions.
OBJHF_OBJECT_ROUTINE(vyxobjhf_DocPropDefObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_DocPropDefObjDelete);
// Item-type configurations (kind 37): a configuration item and the repository item type.
OBJHF_OBJECT_ROUTINE(vyxobjhf_ItemTypeObjRead);
OBJHF_OBJECT_ROUTINE(vyxobjhf_ItemTypeObjWrite);
OBJHF_OBJECT_ROUTINE(vyxobjhf_ItemTypeObjDelete);
#undef OBJHF_OBJECT_ROUTINE
HRESULT vyxobjhf_HFItemTypeAddDocModelPart(const char* itemType, const char* part, int position, const char* acl,
                                           HfConnection* connection);
