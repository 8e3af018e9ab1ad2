// server/repository/holdfast/objhf/objtable.cpp — the object-type table, the
// dispatch of reads, writes and deletes through it, the keys by which stored
// objects are found, and the rows of user objects.

#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/objstore.h"
#include "server/repository/holdfast/objhf/requests.h"

#include "core/util/safestring.h"

#include <cstring>

using namespace objhf;

namespace {

constexpr char kKeySeparator = 0x05;
constexpr char kCodeEnd = 0x06;

// Common configuration objects; folders, folder links and access entries;
// requests and publish configurations; item-type configurations; property
// definitions; document lifecycles; compound-document links.
constexpr HfObjectFn cfgReadFn = vyxobjhf_CfgObjRead, cfgWriteFn = vyxobjhf_CfgObjWrite;
constexpr HfObjectFn cfgDeleteFn = vyxobjhf_CfgObjDelete;
constexpr HfObjectFn folderReadFn = vyxobjhf_FolderObjRead, folderWriteFn = vyxobjhf_FolderObjWrite;
constexpr HfObjectFn folderLinkReadFn = vyxobjhf_FolderLinkObjRead, folderLinkWriteFn = vyxobjhf_FolderLinkObjWrite;
constexpr HfObjectFn accessReadFn = vyxobjhf_FolderAccessObjRead, accessWriteFn = vyxobjhf_FolderAccessObjWrite,
                     accessDeleteFn = vyxobjhf_FolderAccessObjDelete;
constexpr HfObjectFn memberReadFn = vyxobjhf_FolderMemberObjRead, memberWriteFn = vyxobjhf_FolderMemberObjWrite,
                     memberDeleteFn = vyxobjhf_FolderMemberObjDelete;
constexpr HfObjectFn lifecycleReadFn = vyxobjhf_LifeCycleObjRead, lifecycleWriteFn = vyxobjhf_LifeCycleObjWrite,
                     lifecycleDeleteFn = vyxobjhf_LifeCycleObjDelete;
constexpr HfObjectFn itemTypeReadFn = vyxobjhf_ItemTypeObjRead, itemTypeWriteFn = vyxobjhf_ItemTypeObjWrite,
                     itemTypeDeleteFn = vyxobjhf_ItemTypeObjDelete;
constexpr HfObjectFn propDefWriteFn = vyxobjhf_DocPropDefObjWrite, propDefDeleteFn = vyxobjhf_DocPropDefObjDelete;
constexpr HfObjectFn cpDocReadFn = vyxobjhf_CpDocLinkObjRead, cpDocWriteFn = vyxobjhf_CpDocLinkObjWrite,
                     cpDocDeleteFn = vyxobjhf_CpDocLinkObjDelete;

HRESULT docPropDefObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo*, HfConnection* connection)
{
    return vyxdocumenthf_DocPropDefObjRead(command, object, connection);
}

// Users belong to the repository's user management, never to the suite.
HRESULT userCfgObjRead(ObjectCmd*, DmObj*, const HfObjectInfo*, HfConnection*) { return E_FAIL; }
HRESULT userCfgObjWrite(ObjectCmd*, DmObj*, const HfObjectInfo*, HfConnection*) { return E_FAIL; }

constexpr const char* kCfg = "VYXCfg";
constexpr const char* kFolder = "VYXFolder";
constexpr const char* kQueue = "VYXQueue";
constexpr const char* kResource = "VYXResource";
constexpr const char* kAccess = "VYXAccess";

constexpr HfObjectInfo cfgRow(LONG type) { return {type, kCfg, hf::kSemanticItem, cfgReadFn, cfgWriteFn, cfgDeleteFn}; }
constexpr HfObjectInfo requestRow(LONG type, HfObjectFn read, HfObjectFn write)
{
    return {type, kQueue, hf::kSemanticItem, read, write, cfgDeleteFn};
}
#define OBJHF_REQUEST_ROW(type, Name) requestRow(type, vyxobjhf_##Name##ObjRead, vyxobjhf_##Name##ObjWrite)
constexpr HfObjectInfo noRow(LONG type) { return {type, nullptr, hf::kSemanticItem, nullptr, nullptr, nullptr}; }

HRESULT userCfgObjDelete(ObjectCmd*, DmObj*, const HfObjectInfo*, HfConnection*);

constexpr HfObjectInfo kObjectTable[] = {
    noRow(0),
    cfgRow(1),
    {2, nullptr, 0, docPropDefObjRead, propDefWriteFn, propDefDeleteFn},
    {3, kCfg, hf::kSemanticItem, vyxobjhf_CfgLinkObjRead, vyxobjhf_CfgLinkObjWrite, cfgDeleteFn},
    {4, nullptr, hf::kSemanticItem, cpDocReadFn, cpDocWriteFn, cpDocDeleteFn},
    cfgRow(5), cfgRow(6),
    {7, kFolder, hf::kSemanticFolder, folderReadFn, folderWriteFn, cfgDeleteFn},
    cfgRow(8), cfgRow(9), cfgRow(10), cfgRow(11), cfgRow(12), cfgRow(13), cfgRow(14), cfgRow(15),
    cfgRow(16), cfgRow(17), cfgRow(18), cfgRow(19), cfgRow(20), cfgRow(21), cfgRow(22), cfgRow(23),
    OBJHF_REQUEST_ROW(24, PrintRequest),
    cfgRow(25),
    OBJHF_REQUEST_ROW(26, RendRequest),
    cfgRow(27),
    OBJHF_REQUEST_ROW(28, WipRequest), OBJHF_REQUEST_ROW(29, NotificationRequest),
    cfgRow(30),
    {31, kCfg, hf::kSemanticItem, userCfgObjRead, userCfgObjWrite, userCfgObjDelete},
    cfgRow(32), cfgRow(33), cfgRow(34), cfgRow(35), cfgRow(36),
    {37, kCfg, hf::kSemanticItem, itemTypeReadFn, itemTypeWriteFn, itemTypeDeleteFn},
    cfgRow(38), cfgRow(39), cfgRow(40), cfgRow(41), cfgRow(42), cfgRow(43), cfgRow(44), cfgRow(45),
    cfgRow(46), cfgRow(47), cfgRow(48), cfgRow(49), cfgRow(50),
    {51, kCfg, hf::kSemanticItem, vyxobjhf_PublishCfgObjRead, vyxobjhf_PublishCfgObjWrite, cfgDeleteFn},
    OBJHF_REQUEST_ROW(52, PublishRequest),
    cfgRow(53),
    noRow(54), noRow(55),
    {56, kResource, hf::kSemanticItem, lifecycleReadFn, lifecycleWriteFn, lifecycleDeleteFn},
    {57, kCfg, hf::kSemanticItem, folderLinkReadFn, folderLinkWriteFn, cfgDeleteFn},
    {58, kAccess, hf::kSemanticItem, accessReadFn, accessWriteFn, accessDeleteFn},
    {59, nullptr, hf::kSemanticItem, memberReadFn, memberWriteFn, memberDeleteFn},
    cfgRow(60),
    OBJHF_REQUEST_ROW(61, AlarmRequest), OBJHF_REQUEST_ROW(62, ProcessRequest),
    OBJHF_REQUEST_ROW(63, ApprovalRequest), OBJHF_REQUEST_ROW(64, HoldRequest),
    cfgRow(65), cfgRow(66), cfgRow(67),
    OBJHF_REQUEST_ROW(68, TxtFltRequest),
    cfgRow(69), cfgRow(70), cfgRow(71), cfgRow(72),
    noRow(73), noRow(74), noRow(75), noRow(76), noRow(77), noRow(78), noRow(79), noRow(80),
    noRow(81), noRow(82), noRow(83), noRow(84),
};
static_assert(std::size(kObjectTable) == 85);

constexpr bool tableIsIndexed()
{
    for (LONG i = 0; i < 85; ++i)
        if (kObjectTable[i].objType != i)
            return false;
    return true;
}
static_assert(tableIsIndexed());

HRESULT userCfgObjDelete(ObjectCmd*, DmObj*, const HfObjectInfo*, HfConnection*)
{
    OBJHF_FAIL("Not allowed to delete users from HF");
    return E_FAIL;
}

enum class Operation3 { Read, Write, Delete };

HRESULT dispatch(Operation3 what, ObjectCmd* command, DmObj* object, HfConnection* connection)
{
    static constexpr const char* kMissing[] = {"Object read function pointer is NULL",
                                               "Object write function pointer is NULL",
                                               "Object delete function pointer is NULL"};
    static constexpr const char* kFailed[] = {"Error reading object", "Error writing object",
                                              "Error deleting object"};
    const int index = static_cast<int>(what);
    nothingStored() = false;
    if (!object)
        return E_INVALIDARG;
    const HfObjectInfo* row = nullptr;
    HRESULT hr = vyxobjhf_ObjectGetInfo(&row, object->hdr.objType);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error getting object info");
        return hr;
    }
    HfObjectFn fn = what == Operation3::Read ? row->read : what == Operation3::Write ? row->write : row->del;
    if (!fn) {
        OBJHF_FAIL(kMissing[index]);
        return E_FAIL;
    }
    hr = fn(command, object, row, connection);
    if (hr == E_FAIL && what == Operation3::Read)
        OBJHF_LOOKUP_FAIL(kFailed[index]);
    else if (FAILED(hr))
        OBJHF_FAIL(kFailed[index]);
    return hr;
}

}  // namespace

HRESULT vyxobjhf_ObjectGetInfo(const HfObjectInfo** row, LONG objType)
{
    if (!row || objType < vyxDmObjTypeFirst || objType > vyxDmObjTypeLast) {
        OBJHF_FAIL("Invalid parameters");
        return E_INVALIDARG;
    }
    if (kObjectTable[objType].objType != objType) {
        OBJHF_FAIL("Object types do not match");
        return E_FAIL;
    }
    *row = &kObjectTable[objType];
    return S_OK;
}

HRESULT vyxobjhf_GetVyxItemType(const char** itemType, LONG objType)
{
    const HfObjectInfo* row = nullptr;
    HRESULT hr = vyxobjhf_ObjectGetInfo(&row, objType);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error getting object info");
        return hr;
    }
    if (itemType)
        *itemType = row->itemType;
    return S_OK;
}

HRESULT vyxobjhf_ObjectRead(ObjectCmd* command, DmObj* object, HfConnection* connection)
{
    return dispatch(Operation3::Read, command, object, connection);
}

HRESULT vyxobjhf_ObjectWrite(ObjectCmd* command, DmObj* object, HfConnection* connection)
{
    return dispatch(Operation3::Write, command, object, connection);
}

HRESULT vyxobjhf_ObjectDelete(ObjectCmd* command, DmObj* object, HfConnection* connection)
{
    return dispatch(Operation3::Delete, command, object, connection);
}

// ---- Keys -------------------------------------------------------------------------------------

HRESULT vyxobjhf_BuildItemKeyFromObjTypeAndKey(char* key, std::size_t size, const char* typeName,
                                               const char* objectKey)
{
    if (!key || size == 0 || !typeName)
        return E_INVALIDARG;
    vyxutil_utlSafeSNPrintf(key, size, "%s%c%s", typeName, kKeySeparator, objectKey ? objectKey : "");
    plat::tracef(traceLog(), plat::kTraceData, "Item key: %s", key);
    return S_OK;
}

HRESULT vyxobjhf_VyxObjFileBuildTitleKey(char* key, std::size_t size, const char* objectKey, LONG objType)
{
    if (!key || size == 0)
        return E_INVALIDARG;
    if (!objectKey || !objectKey[0]) {
        vyxutil_utlSafeSNPrintf(key, size, "VyxObject%c", kKeySeparator);
    } else {
        const char* codeEnd = std::strchr(objectKey, kCodeEnd);
        if (!codeEnd)
            return E_FAIL;   // not a keyed-text key: the buffer stays as given
        const std::size_t codeLength = static_cast<std::size_t>(codeEnd - objectKey);
        const bool lettered = codeLength == 1 && std::strchr("RDHA", objectKey[0]) != nullptr;
        if (lettered)
            vyxutil_utlSafeSNPrintf(key, size, "VyxObject%c%02d%c%s", kKeySeparator, static_cast<int>(objType),
                                    kKeySeparator, codeEnd + 1);
        else
            vyxutil_utlSafeSNPrintf(key, size, "VyxObject%c%s", kKeySeparator, objectKey);
    }
    plat::tracef(traceLog(), plat::kTraceData, "Title key: %s", key);
    return S_OK;
}

HRESULT vyxobjhf_ThumbnailBuildKey(char* key, std::size_t size, const char* docIdText)
{
    if (!key || size == 0)
        return E_INVALIDARG;
    vyxutil_utlSafeSNPrintf(key, size, "%s%c%s%c%s%c", "VyxObject", kKeySeparator, "DocThumbnail", kKeySeparator,
                            docIdText ? docIdText : "", kKeySeparator);
    return S_OK;
}

HRESULT vyxobjhf_AccessObjBuildKey(char* key, std::size_t size, LONG first, const char* text, LONG second,
                                   LONG keyMode)
{
    if (keyMode != 0) {
        OBJHF_FAIL("Key mode is not build key");
        return E_FAIL;
    }
    if (!key || size == 0)
        return E_INVALIDARG;
    vyxutil_utlSafeSNPrintf(key, size, "%c%c%02d%c%d%c%s%c%d", 'D', kCodeEnd, 0, kKeySeparator,
                            static_cast<int>(first), kKeySeparator, text ? text : "", kKeySeparator,
                            static_cast<int>(second));
    return S_OK;
}
