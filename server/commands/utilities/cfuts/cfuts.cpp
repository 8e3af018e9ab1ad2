// server/commands/utilities/cfuts/cfuts.cpp — configuration commands on one
// object through the calling driver, the configuration links that follow an
// object, replication and the administrator test.

#include "server/commands/utilities/cfuts/cfutsinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/fileini.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/utilities/cduts.h"
#include "platform/file.h"
#include "platform/slot.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

using namespace cfuts;

namespace {

constexpr std::size_t kHeaderSize = sizeof(DmObjHeader);
constexpr std::size_t kReplicatedFrom = 428;   // char[65]
constexpr std::size_t kReplicatedTime = 496;   // LONG
constexpr std::size_t kPathSize = 261;
constexpr std::size_t kNameSize = sizeof(DmObjHeader::achName);
constexpr const char* kAdminName = "Admin";
constexpr LONG kAnyKind = -1;
// Replication follows links from object to object; a chain of links that
// leads back to where it began would otherwise never end.
constexpr int kReplicationDepthLimit = 32;

constexpr LONG kOpWrite = 1;
constexpr LONG kOpRead = 2;
constexpr LONG kOpDelete = 3;

bool inList(LONG kind, std::initializer_list<LONG> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

LONG commandCode(const CfgCmd* command) { return command ? field(command, kCfgCmdOperation) : 0; }

// Kinds under which no configuration link hangs.
bool hasNoLinksBelow(LONG kind)
{
    return inList(kind, {2, 4, 6, 11, 12, 16, 17, 18, 19, 20, 30, 31, 32, 34, 54, 55, 58, 59});
}

void setName(char (&name)[kNameSize], const char* value) { vyxutil_utlSafeStrcpy(name, sizeof name, value ? value : ""); }

// A node of a link path: the kind and name that identify an object.
DmObjHeader pathNode(LONG kind, const char* name, LONG libType)
{
    DmObjHeader node{};
    node.objType = kind;
    node.libType = libType;
    setName(node.achName, name);
    return node;
}

bool appendNode(CfgLink* link, const DmObjHeader& node)
{
    if (link->lNodeCount < 0 || link->lNodeCount >= kCfgLinkMaxNodes)
        return false;
    link->aNodes[link->lNodeCount++] = node;
    return true;
}

LONG nodeCount(const CfgLink* link) { return std::clamp<LONG>(link->lNodeCount, 0, kCfgLinkMaxNodes); }

// A new link record holding path's nodes up to the first without a name.
ObjectPtr copyPath(const CfgLink* path, IVyxDmsLibrary* driver)
{
    ObjectPtr link = makeObject(vyxDmObjTypeCfgLink, driver);
    if (!link)
        return link;
    for (LONG i = 0; path && i < nodeCount(path) && path->aNodes[i].achName[0]; ++i)
        appendNode(as<CfgLink>(link), path->aNodes[i]);
    return link;
}

// One object request through the driver: read, write or delete, with
// further flags of the request (kObjectCmdStoredOnly).
HRESULT objectCommand(LONG operation, CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver, DWORD flags = 0)
{
    if (!object || !driver)
        return E_POINTER;
    ObjectPtr request = makeObject(vyxDmObjTypeObjectCmd, driver);
    if (!request)
        return E_OUTOFMEMORY;
    auto* req = as<ObjectCmd>(request);
    req->lOperation = operation;
    setField(req, kObjectCmdFlags, static_cast<LONG>(flags));
    if (command && operation != kOpDelete) {
        if (field(command, kCfgCmdFileTransfer) & 1)
            setField(req, kObjectCmdFlags, field(req, kObjectCmdFlags) | static_cast<LONG>(kObjectCmdFilesTravel));
        if (operation == kOpRead && (field(req, kObjectCmdFlags) & kObjectCmdFilesTravel))
            vyxutil_utlSafeStrcpy(text(req, kObjectCmdFileFolder), kPathSize, text(command, kCfgCmdServerDownloadFolder));
    }
    plat::Variant requestForm;
    plat::Variant listForm;
    utlVyxList sent{};
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&requestForm, request.get());
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListCreate(&sent, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListAddObject(&sent, object);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&listForm, &sent);
    vyxdmobj_ObjectListFree(&sent);
    if (FAILED(hr))
        return hr;

    hr = driver->ObjectCmd(&requestForm, &listForm);
    vyxdmobj_ObjectFree(request.get());
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(request.get(), &requestForm)) && command && operation != kOpDelete)
        command->errorDesc = as<ObjectCmd>(request)->errorDesc;
    if (FAILED(hr)) {
        if (operation == kOpWrite)
            CFUTS_ERROR("Configuration command failed.");
        return hr;
    }

    utlVyxList returned{};
    vyxdmobj_ObjectListCreateFromVariant(&returned, &listForm);
    const DmObj* back = vyxutil_utlVyxListHeldCount(&returned, kDmObjLargestSize) > 0
                            ? static_cast<const DmObj*>(vyxutil_utlVyxListItem(&returned, 0, kDmObjLargestSize))
                            : nullptr;
    // The record given is as large as its own kind: only an object of that
    // kind may take its place.
    const bool sameKind = back && back->hdr.objType == object->hdr.objType;
    if (operation == kOpRead)
        hr = sameKind && back->hdr.objType != vyxDmObjTypeNone ? S_OK : E_FAIL;
    if (sameKind && SUCCEEDED(hr)) {
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectCopy(object, back);
    }
    vyxdmobj_ObjectListFree(&returned);
    return hr;
}

using ListReader = HRESULT (*)(utlVyxList*, const VARIANT*);

ListReader resultReader(LONG resultKind)
{
    switch (resultKind) {
    case 1: return vyxdmobj_ObjectListCreateFromVariant;
    case 2: return vyxdmobj_PartialObjectListCreateFromVariant;
    case 5: return vyxdmobj_PrintRequestObjectListCreateFromVariant;
    case 6: return vyxdmobj_RendRequestObjectListCreateFromVariant;
    case 7: return vyxdmobj_HoldRequestObjectListCreateFromVariant;
    case 8: return vyxdmobj_AlarmRequestObjectListCreateFromVariant;
    case 9: return vyxdmobj_ApprovalRequestObjectListCreateFromVariant;
    case 10: return vyxdmobj_ProcessRequestObjectListCreateFromVariant;
    case 11: return vyxdmobj_PublishRequestObjectListCreateFromVariant;
    case 12: return vyxdmobj_PublishCfgObjectListCreateFromVariant;
    case 13: return vyxdmobj_WipRequestObjectListCreateFromVariant;
    case 14: return vyxdmobj_NotificationRequestObjectListCreateFromVariant;
    case 16: return vyxdmobj_FolderIdListCreateFromVariant;
    case 17: return vyxdmobj_FolderAccessListCreateFromVariant;
    case 19: return vyxdmobj_FolderMemberListCreateFromVariant;
    case 22: return vyxdmobj_TxtFltRequestObjectListCreateFromVariant;
    default: return nullptr;
    }
}

// The configuration-link search for the links that start with path, one more
// level of any kind below it.
ObjectPtr linksBelowSearch(const CfgLink* path, LONG rows, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeSearch(driver, 2, vyxDmObjTypeCfgLink, rows);
    if (!search)
        return search;
    auto* s = as<VyxSearch>(search);
    setField(s, kSearchPathMark, 1);
    setField(s, kSearchLinkStart, 1);
    setField(s, kSearchLinkEnd, 0);
    setHoldfastLinkMode(s, kHoldfastLinksBelow, driver);
    for (LONG i = 0; i < nodeCount(path) && path->aNodes[i].achName[0]; ++i)
        searchAddPathElement(s, path->aNodes[i].objType, path->aNodes[i].achName);
    searchAddPathElement(s, kAnyKind, "");
    return search;
}

// Calls each with every named result of a link search, batch after batch.
template <class Each>
void forEachResult(VyxSearch* search, IVyxDmsLibrary* driver, Each each)
{
    do {
        PartialResults results;
        if (FAILED(vyxcfuts_libraryObjectsSearch(search, &results.list, driver)))
            return;
        for (DWORD i = 0; i < results.count(); ++i)
            if (const PartialObject* r = results.at(i); r && r->hdr.achName[0])
                each(*r);
    } while (field(search, kSearchMore) != 0);
}

// Marks the cache for an object, or for a link's first path element.
void markCache(const DmObj* object, IVyxDmsLibrary* driver)
{
    if (object->hdr.objType == vyxDmObjTypeCfgLink) {
        const auto* link = reinterpret_cast<const CfgLink*>(object);
        if (nodeCount(link) < 1)
            return;
        ObjectPtr top = makeObject(link->aNodes[0].objType, driver);
        if (!top)
            return;
        setName(top->hdr.achName, link->aNodes[0].achName);
        vyxcfcas_cachecfgSetUpdate(top.get(), driver);
        return;
    }
    vyxcfcas_cachecfgSetUpdate(const_cast<DmObj*>(object), driver);
}

HRESULT replicate(CfgCmd* command, DmObj* object, CfgLink* link, IVyxDmsLibrary* source, int depth);

}  // namespace

// ---- Library access -------------------------------------------------------------

HRESULT vyxcfuts_libraryObjectGet(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return objectCommand(kOpRead, command, object, driver);
}

HRESULT vyxcfuts_libraryObjectPut(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return objectCommand(kOpWrite, command, object, driver);
}

HRESULT vyxcfuts_libraryObjectDelete(DmObj* object, IVyxDmsLibrary* driver)
{
    return objectCommand(kOpDelete, nullptr, object, driver);
}

HRESULT vyxcfuts_libraryObjectArchive(DmObj* object, IVyxDmsLibrary* /*driver*/)
{
    // No archive: the object passes through its list form and back.
    if (!object)
        return S_OK;
    utlVyxList list{};
    plat::Variant form;
    if (SUCCEEDED(vyxdmobj_ObjectListCreate(&list, 0)) && SUCCEEDED(vyxdmobj_ObjectListAddObject(&list, object)))
        vyxdmobj_ObjectListWriteToVariant(&form, &list);
    vyxdmobj_ObjectListFree(&list);
    return S_OK;
}

HRESULT vyxcfuts_libraryObjectsSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    if (!search || !driver)
        return E_POINTER;
    if (field(search, kSearchClass) == 1 && field(search, kSearchPathMark) == 1) {
        const LONG count = std::clamp<LONG>(field(search, kSearchPathCount), 0, kSearchPathMax);
        for (LONG i = 0; i < count; ++i) {
            auto* node = reinterpret_cast<DmObjHeader*>(text(search, kSearchPath + i * kHeaderSize));
            if (node->objType == vyxDmObjTypeAdminLibCfg || node->objType == vyxDmObjTypeAdminTarrowCfg)
                setName(node->achName, kAdminName);
        }
    }
    plat::Variant searchForm;
    plat::Variant resultForm;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchForm, asDmObj(search));
    if (FAILED(hr))
        return hr;
    hr = driver->SearchForObjects(&searchForm, &resultForm);
    // The record comes back with its more-results flag and position.
    ObjectPtr back = copyObject(asDmObj(search));
    if (back && SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(back.get(), &searchForm))
        && back->hdr.objType == vyxDmObjTypeVyxSearch) {
        vyxdmobj_ObjectFree(asDmObj(search));
        vyxdmobj_ObjectCopy(asDmObj(search), back.get());
    }
    if (FAILED(hr))
        return hr;
    if (!results)
        return S_OK;
    ListReader reader = resultReader(field(search, kSearchResultKind));
    return reader ? reader(results, &resultForm) : S_OK;
}

HRESULT vyxcfuts_libraryFolderCmd(utlVyxList* folders, FolderCmd* command, IVyxDmsLibrary* driver)
{
    if (!command || !driver)
        return E_POINTER;
    plat::Variant commandForm;
    plat::Variant resultForm;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&commandForm, asDmObj(command));
    if (FAILED(hr))
        return hr;
    hr = driver->FolderCmd(&commandForm, &resultForm);
    if (SUCCEEDED(hr) && folders)
        vyxdmobj_CacheFolderListCreateFromVariant(folders, &resultForm);
    return hr;
}

HRESULT vyxcfuts_documentGetFromLibrary(char* filePath, const char* targetFolder, DocId* docId, LONG docCmd,
                                        IVyxDmsLibrary* driver)
{
    if (!filePath || !docId || !driver)
        return E_POINTER;
    filePath[0] = '\0';
    ObjectPtr command = makeObject(vyxDmObjTypeDocCmd, driver);
    if (!command)
        return E_OUTOFMEMORY;
    auto* cmd = as<DocCmd>(command);
    cmd->docCmd = docCmd;
    std::memcpy(text(cmd, kDocCmdDocId), docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(text(cmd, kDocCmdTargetFolder), kPathSize, targetFolder ? targetFolder : "");
    plat::Variant commandForm;
    plat::Variant second;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&commandForm, command.get());
    if (SUCCEEDED(hr))
        hr = driver->DocCmd(&commandForm, &second);
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectFree(command.get());
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(command.get(), &commandForm)) || command->hdr.objType != vyxDmObjTypeDocCmd)
        return E_FAIL;
    const std::string fetched(text(cmd, kDocCmdFilePath), strnlen(text(cmd, kDocCmdFilePath), kPathSize));
    const std::string returnedName(text(cmd, kDocCmdFileName), strnlen(text(cmd, kDocCmdFileName), kPathSize));
    const std::string wanted(docId->achFileName, strnlen(docId->achFileName, sizeof docId->achFileName));
    if (!wanted.empty() && strcasecmp(wanted.c_str(), returnedName.c_str()) != 0) {
        // The file takes the name the id asks for, in the folder it came to.
        if (!plat::isPlainFileName(wanted))
            return E_FAIL;
        std::error_code ec;
        const std::filesystem::path renamed = std::filesystem::path(fetched).parent_path() / wanted;
        std::filesystem::rename(fetched, renamed, ec);
        if (ec)
            return E_FAIL;
        vyxutil_utlSafeStrcpy(filePath, kPathSize, renamed.string().c_str());
        return S_OK;
    }
    vyxutil_utlSafeStrcpy(filePath, kPathSize, fetched.c_str());
    vyxutil_utlSafeStrcpy(docId->achFileName, sizeof docId->achFileName, returnedName.c_str());
    return S_OK;
}

// ---- Configuration commands on one object ---------------------------------------------

HRESULT vyxcfuts_ObjectGet(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return vyxcfuts_libraryObjectGet(command, object, driver);
}

namespace {

// A cache configuration written by a client (a cache manager's stamp, the
// designer) carries what its writer read some time before: an item the
// server marked pending since keeps its mark unless the writer stamped that
// item itself (its last-update time moved) or asks for its rebuild at once,
// which a pending mark does not give an item without a schedule.
HRESULT putCacheCfg(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    CacheCfgLock hold(driver);
    if (ObjectPtr stored = makeObject(vyxDmObjTypeCacheCfg, driver)) {
        vyxutil_utlSafeStrcpy(stored->hdr.achName, sizeof stored->hdr.achName, object->hdr.achName);
        if (SUCCEEDED(vyxcfuts_libraryObjectGet(nullptr, stored.get(), driver))) {
            auto& incoming = *reinterpret_cast<CacheCfg*>(object);
            const auto& before = *as<CacheCfg>(stored);
            for (int i = 0; i < kCacheScheduleCount; ++i)
                if (before.aSchedule[i].lValue28 == vyxCacheServerUpdatePending &&
                    incoming.aSchedule[i].lValue32 == before.aSchedule[i].lValue32 &&
                    incoming.aSchedule[i].lValue28 != kCacheRebuildNow)
                    incoming.aSchedule[i].lValue28 = vyxCacheServerUpdatePending;
        }
    }
    return vyxcfuts_libraryObjectPut(command, object, driver);
}

} // namespace

HRESULT vyxcfuts_ObjectPut(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    HRESULT hr = object && object->hdr.objType == vyxDmObjTypeCacheCfg ? putCacheCfg(command, object, driver)
                                                                         : vyxcfuts_libraryObjectPut(command, object, driver);
    if (FAILED(hr)) {
        CFUTS_ERROR("Library object put failed.");
        return hr;
    }
    const bool noMark = isRequestOrCacheCfg(object->hdr.objType)
                        || (commandCode(command) == vyxDmCfgCmdModify && field(command, kCfgCmdModifyNoCacheUpdate) == 1);
    if (!noMark)
        markCache(object, driver);
    return S_OK;
}

HRESULT vyxcfuts_ObjectModify(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    // A queued request is changed where it is stored, never made again: a
    // service that ends its work on a request that a user (or another
    // service) deleted meanwhile gets the library's "not found" back. A
    // request takes no cache mark.
    if (object && isQueuedRequest(object->hdr.objType)) {
        const HRESULT hr = objectCommand(kOpWrite, command, object, driver, kObjectCmdStoredOnly);
        if (FAILED(hr))
            CFUTS_ERROR("Library object put failed.");
        return hr;
    }
    return vyxcfuts_ObjectPut(command, object, driver);
}

HRESULT vyxcfuts_ObjectNew(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return vyxcfuts_ObjectPut(command, object, driver);
}

HRESULT vyxcfuts_ObjectCheckIfExists(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return E_POINTER;
    ObjectPtr copy = copyObject(object);
    return copy ? vyxcfuts_libraryObjectGet(command, copy.get(), driver) : E_OUTOFMEMORY;
}

HRESULT vyxcfuts_ObjectCopy(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    if (!command || !object)
        return E_POINTER;
    const HRESULT hr = vyxcfuts_ObjectPut(command, object, driver);
    const LONG kind = object->hdr.objType;
    if (FAILED(hr) || inList(kind, {vyxDmObjTypeCfgLink, vyxDmObjTypeHoldCfg, vyxDmObjTypeXActionCfg,
                                    vyxDmObjTypeActionSetCfg}))
        return hr;
    ObjectPtr source = makeObject(vyxDmObjTypeCfgLink, driver);
    ObjectPtr destination = makeObject(vyxDmObjTypeCfgLink, driver);
    if (!source || !destination)
        return hr;
    char sourceName[kNameSize] = {};
    vyxutil_utlSafeStrcpy(sourceName, sizeof sourceName, text(command, kCfgCmdCopySourceName));
    appendNode(as<CfgLink>(source), pathNode(kind, sourceName, object->hdr.libType));
    appendNode(as<CfgLink>(destination), object->hdr);
    vyxcfuts_ObjectProcessCfgLinks(command, as<CfgLink>(source), as<CfgLink>(destination), driver);
    return hr;
}

HRESULT vyxcfuts_ObjectProcessCfgLinks(CfgCmd* command, CfgLink* link, CfgLink* destination, IVyxDmsLibrary* driver)
{
    if (!link || !driver)
        return E_POINTER;
    const LONG count = nodeCount(link);
    if (count > 0 && hasNoLinksBelow(link->aNodes[count - 1].objType))
        return S_OK;
    const bool copying = commandCode(command) == vyxDmCfgCmdCopy;
    const bool deleting = commandCode(command) == vyxDmCfgCmdDelete;
    if (copying && !destination)
        return E_FAIL;
    ObjectPtr working = copyPath(link, driver);
    ObjectPtr workingDestination = copying ? copyPath(destination, driver) : nullptr;
    ObjectPtr search = linksBelowSearch(link, 500, driver);
    if (!working || !search || (copying && !workingDestination))
        return E_OUTOFMEMORY;
    auto* path = as<CfgLink>(working);
    auto* destinationPath = copying ? as<CfgLink>(workingDestination) : nullptr;

    forEachResult(as<VyxSearch>(search), driver, [&](const PartialObject& r) {
        // A path holds five levels; nothing hangs deeper.
        if (!appendNode(path, pathNode(r.hdr.objType, r.hdr.achName, r.hdr.libType)))
            return;
        if (copying && appendNode(destinationPath, pathNode(r.hdr.objType, r.hdr.achName, r.hdr.libType))) {
            if (ObjectPtr newLink = copyPath(destinationPath, driver))
                vyxcfuts_libraryObjectPut(command, newLink.get(), driver);
            vyxcfuts_ObjectProcessCfgLinks(command, path, destinationPath, driver);
            --destinationPath->lNodeCount;
        } else if (deleting) {
            if (ObjectPtr gone = copyPath(path, driver))
                vyxcfuts_libraryObjectDelete(gone.get(), driver);
            vyxcfuts_ObjectProcessCfgLinks(command, path, nullptr, driver);
        } else if (!copying) {
            vyxcfuts_ObjectProcessCfgLinks(command, path, nullptr, driver);
        }
        --path->lNodeCount;
    });
    return S_OK;
}

HRESULT vyxcfuts_ObjectDeleteParentCfgLinks(DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object || !driver)
        return E_POINTER;
    ObjectPtr search = makeSearch(driver, 2, vyxDmObjTypeCfgLink, 1000);
    if (!search)
        return S_OK;
    auto* s = as<VyxSearch>(search);
    setField(s, kSearchPathMark, 1);
    setField(s, kSearchLinkStart, 0);
    setField(s, kSearchLinkEnd, 2);
    setHoldfastLinkMode(s, kHoldfastLinksEndingIn, driver);
    searchAddPathElement(s, object->hdr.objType, object->hdr.achName);
    do {
        PartialResults results;
        if (FAILED(vyxcfuts_libraryObjectsSearch(s, &results.list, driver)))
            break;
        for (DWORD i = 0; i < results.count(); ++i) {
            const PartialObject* r = results.at(i);
            const std::string pathText(reinterpret_cast<const char*>(r->summary), strnlen(reinterpret_cast<const char*>(r->summary), sizeof r->summary));
            if (pathText.empty())
                continue;
            ObjectPtr link = makeObject(vyxDmObjTypeCfgLink, driver);
            if (link && SUCCEEDED(vyxcfuts_parseParentPath(as<CfgLink>(link), pathText.c_str()))
                && as<CfgLink>(link)->lNodeCount >= 1)
                vyxcfuts_libraryObjectDelete(link.get(), driver);
        }
    } while (field(s, kSearchMore) != 0);
    return S_OK;
}

HRESULT vyxcfuts_parseParentPath(CfgLink* link, const char* pathText)
{
    if (!link)
        return E_POINTER;
    LONG stored = 0;
    std::string_view rest = pathText ? pathText : "";
    while (!rest.empty() && stored < kCfgLinkMaxNodes) {
        const std::size_t end = rest.find('\x05');
        const std::string_view element = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t mark = element.find('\x04');
        if (mark == std::string_view::npos)
            break;
        const std::string_view kindText = element.substr(0, mark);
        const std::string name(element.substr(mark + 1));
        LONG kind = 0;
        bool digits = !kindText.empty() && kindText.size() <= 9;
        for (char c : kindText)
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits)
            kind = std::stol(std::string(kindText));
        if (kind <= 0 || name.empty())
            break;
        link->aNodes[stored] = pathNode(kind, name.c_str(), link->hdr.libType);
        ++stored;
    }
    link->lNodeCount = stored;
    return S_OK;
}

HRESULT vyxcfuts_ObjectDelete(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object || !driver)
        return E_POINTER;
    const LONG kind = object->hdr.objType;
    if (inList(kind, {4, 24, 26, 27, 28, 29, 52, 61, 62, 63, 64, 68}))
        return vyxcfuts_libraryObjectDelete(object, driver);

    // The links go the way of the command's code; the caller's command
    // itself is left as it is.
    ObjectPtr deleting = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (!deleting)
        return E_OUTOFMEMORY;
    setField(as<CfgCmd>(deleting), kCfgCmdOperation, vyxDmCfgCmdDelete);
    if (kind == vyxDmObjTypeCfgLink) {
        vyxcfuts_ObjectProcessCfgLinks(as<CfgCmd>(deleting), reinterpret_cast<CfgLink*>(object), nullptr, driver);
    } else {
        if (ObjectPtr path = makeObject(vyxDmObjTypeCfgLink, driver)) {
            appendNode(as<CfgLink>(path), object->hdr);
            vyxcfuts_ObjectProcessCfgLinks(as<CfgCmd>(deleting), as<CfgLink>(path), nullptr, driver);
        }
        vyxcfuts_ObjectDeleteParentCfgLinks(object, driver);
        if (kind == vyxDmObjTypePropMod) {
            for (LONG related : {vyxDmObjTypePropMod2, vyxDmObjTypePropMod3}) {
                if (ObjectPtr other = makeObject(related, driver)) {
                    setName(other->hdr.achName, object->hdr.achName);
                    vyxcfuts_ObjectDelete(command, other.get(), driver);
                }
            }
        }
    }
    const HRESULT hr = vyxcfuts_libraryObjectDelete(object, driver);
    if (kind != vyxDmObjTypePublishCfg)
        markCache(object, driver);
    return hr;
}

HRESULT vyxcfuts_ObjectSetReplicateDate(DmObj* object, IVyxDmsLibrary* driver, LONG mode)
{
    if (!object)
        return S_OK;
    if (mode == 1) {
        object->hdr.dwFlags &= ~kDmObjFlagStored;
        std::memset(text(object, kReplicatedFrom), 0, kNameSize);
        setField(object, kReplicatedTime, 0);
        return S_OK;
    }
    if (auto session = sessionOf(driver))
        vyxutil_utlSafeStrcpy(text(object, kReplicatedFrom), kNameSize, session->hdr.achName);
    object->hdr.dwFlags |= kDmObjFlagStored;
    setField(object, kReplicatedTime, static_cast<LONG>(std::time(nullptr)));
    return S_OK;
}

HRESULT vyxcfuts_ObjectClearReplicateFlag(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    HRESULT hr = vyxcfuts_libraryObjectGet(command, object, driver);
    if (FAILED(hr))
        return hr;
    vyxcfuts_ObjectSetReplicateDate(object, driver, 1);
    return vyxcfuts_ObjectPut(command, object, driver);
}

HRESULT vyxcfuts_ObjectReplicate(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return vyxcfuts_ObjectReplicateInternal(command, object, nullptr, driver);
}

HRESULT vyxcfuts_ObjectReplicateInternal(CfgCmd* command, DmObj* object, CfgLink* link, IVyxDmsLibrary* source)
{
    return replicate(command, object, link, source, 0);
}

namespace {

HRESULT replicate(CfgCmd* command, DmObj* object, CfgLink* link, IVyxDmsLibrary* source, int depth)
{
    if (object && (object->hdr.objType == vyxDmObjTypeGroupCfg || object->hdr.objType == vyxDmObjTypeUserCfg))
        return E_FAIL;
    IVyxDmsLibrary* destination =
        command ? plat::Slot<IVyxDmsLibrary>::fromId(static_cast<std::uint32_t>(field(command, kCfgCmdReplDestination))).get()
                : nullptr;
    if (!destination || !source)
        return E_FAIL;
    if (depth > kReplicationDepthLimit) {
        CFUTS_ERROR("Configuration links lead back to an object already replicated.");
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    if (object) {
        if (field(command, kCfgCmdReplOverwrite) != 1) {
            ObjectPtr there = copyObject(object);
            if (there && SUCCEEDED(vyxcfuts_libraryObjectGet(nullptr, there.get(), destination)))
                return E_FAIL;
        }
        hr = vyxcfuts_libraryObjectGet(command, object, source);
        if (FAILED(hr))
            return hr;
        vyxcfuts_ObjectSetReplicateDate(object, source, field(command, kCfgCmdReplNoMark));
        hr = vyxcfuts_ObjectPut(command, object, destination);
        if (FAILED(hr))
            return hr;
    }
    if (field(command, kCfgCmdReplLinks) != 1)
        return hr;

    ObjectPtr working = makeObject(vyxDmObjTypeCfgLink, source);
    if (!working)
        return E_OUTOFMEMORY;
    if (link)
        working = copyPath(link, source);
    else if (object)
        appendNode(as<CfgLink>(working), pathNode(object->hdr.objType, object->hdr.achName, object->hdr.libType));
    auto* path = as<CfgLink>(working);
    if (!path || path->lNodeCount == 0)
        return hr;
    ObjectPtr search = linksBelowSearch(path, 500, source);
    if (!search)
        return E_OUTOFMEMORY;
    const bool usersAndGroups = field(command, kCfgCmdReplUsersAndGroups) == 1;
    forEachResult(as<VyxSearch>(search), source, [&](const PartialObject& r) {
        if (!appendNode(path, pathNode(r.hdr.objType, r.hdr.achName, r.hdr.libType)))
            return;
        bool done = false;
        if (r.hdr.objType == vyxDmObjTypeGroupCfg || r.hdr.objType == vyxDmObjTypeUserCfg) {
            done = usersAndGroups;   // only linked, never copied as objects
        } else {
            const LONG kind = r.hdr.objType == vyxDmObjTypePropMod2 || r.hdr.objType == vyxDmObjTypePropMod3
                                  ? vyxDmObjTypePropMod
                                  : r.hdr.objType;
            if (ObjectPtr next = makeObject(kind, source)) {
                setName(next->hdr.achName, r.hdr.achName);
                done = SUCCEEDED(replicate(command, next.get(), nullptr, source, depth + 1))
                       && SUCCEEDED(replicate(command, nullptr, path, source, depth + 1));
            }
        }
        if (done) {
            if (ObjectPtr newLink = copyPath(path, source))
                vyxcfuts_ObjectPut(command, newLink.get(), destination);
        }
        --path->lNodeCount;
    });
    return S_OK;
}

// Whether one of the users or groups (kind, name) is linked directly below
// the path: a link from the path's last object to it is stored.
bool linkedBelow(const std::vector<DmObjHeader>& path, const std::vector<std::pair<LONG, std::string>>& holders,
                 IVyxDmsLibrary* driver)
{
    for (const auto& [kind, name] : holders) {
        if (name.empty())
            continue;
        ObjectPtr link = makeObject(vyxDmObjTypeCfgLink, driver);
        if (!link)
            return false;
        auto* at = as<CfgLink>(link);
        for (const DmObjHeader& node : path)
            appendNode(at, node);
        appendNode(at, pathNode(kind, name.c_str(), path.empty() ? 0 : path.front().libType));
        if (SUCCEEDED(vyxcfuts_libraryObjectGet(nullptr, link.get(), driver)))
            return true;
    }
    return false;
}

}  // namespace

HRESULT vyxcfuts_getAdministratorAccounts(char* names, DWORD size)
{
    if (!names || size == 0)
        return E_POINTER;
    names[0] = '\0';
    const std::string file = plat::dataHome() + "/QanServer.ini";
    vyxutil_fileGetIniFileSetting(names, size, "Library Server", "AdministratorAccounts", file.c_str());
    return S_OK;
}

HRESULT vyxcfuts_IsUserLibraryAdmin(CfgCmd* command, IVyxDmsLibrary* driver)
{
    if (!command)
        return E_POINTER;
    setField(command, kCfgCmdAdminResult, 0);
    char user[257];
    char group[257];
    auto session = sessionUserAndGroup(driver, user, group);
    if (!session)
        return S_OK;   // nobody is an administrator of a session that cannot be read
    bool admin = false;
    const LONG asked = field(command, kCfgCmdAdminKind);
    if (asked == vyxDmObjTypeAdminLibCfg) {
        std::string compact(user);
        compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
        char accounts[2048] = {};
        vyxcfuts_getAdministratorAccounts(accounts, sizeof accounts);
        std::string_view rest = accounts;
        while (!admin && !rest.empty()) {
            const std::size_t end = rest.find(';');
            std::string name(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
            admin = !name.empty() && strcasecmp(name.c_str(), compact.c_str()) == 0;
        }
        // The repository's own administrators, as the driver read them at login.
        if (session->hdr.libType == vyxLibTypeHoldfastMgr && session->holdfast.lFullAccess == 1)
            admin = true;
        if (session->hdr.libType == vyxLibTypeBrixomDS && session->brixom.lFullAccess == 1)
            admin = true;
    }
    if (!admin) {
        // Administrators by configuration: [Admin, group] or [Admin, user],
        // below the area's administration environment for an area.
        char area[kNameSize] = {};
        vyxutil_utlSafeStrcpy(area, sizeof area, text(command, kCfgCmdAdminArea));
        std::vector<DmObjHeader> above;
        if (asked == vyxDmObjTypeAdminTarrowCfg)
            above.push_back(pathNode(vyxDmObjTypeAdminEnvCfg, area, session->hdr.libType));
        above.push_back(pathNode(vyxDmObjTypeAdminLibCfg, kAdminName, session->hdr.libType));
        admin = linkedBelow(above, {{vyxDmObjTypeGroupCfg, group}, {vyxDmObjTypeUserCfg, user}}, driver);
    }
    setField(command, kCfgCmdAdminResult, admin ? 1 : 0);
    return S_OK;
}

BOOL vyxcfuts_sessionIsLibraryAdmin(IVyxDmsLibrary* driver)
{
    ObjectPtr test = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (!test)
        return 0;
    setField(as<CfgCmd>(test), kCfgCmdOperation, vyxDmCfgCmdIsUserAdmin);
    setField(as<CfgCmd>(test), kCfgCmdAdminKind, vyxDmObjTypeAdminLibCfg);
    vyxcfuts_IsUserLibraryAdmin(as<CfgCmd>(test), driver);
    return field(as<CfgCmd>(test), kCfgCmdAdminResult) == 1 ? 1 : 0;
}

HRESULT vyxcfuts_IsObjectGivenToUser(LONG kind, const char* name, IVyxDmsLibrary* driver)
{
    if (!name || !name[0])
        return S_FALSE;
    char user[257];
    char group[257];
    auto session = sessionUserAndGroup(driver, user, group);
    if (!session)
        return E_FAIL;
    std::vector<std::pair<LONG, std::string>> holders{{vyxDmObjTypeUserCfg, user}, {vyxDmObjTypeGroupCfg, group}};
    // Every group the driver found the user in at login, not only the active one.
    const utlVyxList* groups = vyxdmobj_SessionGroupList(session.get());
    const DWORD count = vyxutil_utlVyxListHeldCount(groups, sizeof(NameEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto* entry = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(groups, i, sizeof(NameEntry)));
        holders.emplace_back(vyxDmObjTypeGroupCfg, std::string(entry->achName, strnlen(entry->achName, sizeof entry->achName)));
    }
    return linkedBelow({pathNode(kind, name, session->hdr.libType)}, holders, driver) ? S_OK : S_FALSE;
}

HRESULT vyxcfuts_cfgRead(DmObj* object, IVyxDmsLibrary* driver, LONG source)
{
    if (!object || object->hdr.objType == vyxDmObjTypeNone
        || (object->hdr.objType != vyxDmObjTypeLibCfg && !object->hdr.achName[0]))
        return E_FAIL;
    ObjectPtr given = copyObject(object);
    if (source == 1) {
        auto session = sessionOf(driver);
        if (session) {
            char name[kNameSize] = {};
            vyxutil_utlSafeStrcpy(name, sizeof name, object->hdr.achName);
            const HRESULT hr = vyxcache_clientReadObject(object, session->hdr.achName, session->achServerCacheMachine,
                                                         "", object->hdr.objType, name);
            if (SUCCEEDED(hr))
                return S_OK;
            if (hr == plat::hresult(0x80044C06))
                return hr;
        }
        if (given) {
            vyxdmobj_ObjectFree(object);
            vyxdmobj_ObjectCopy(object, given.get());
        }
    }
    ObjectPtr command = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (!command)
        return E_OUTOFMEMORY;
    setField(as<CfgCmd>(command), kCfgCmdOperation, vyxDmCfgCmdGet);
    return vyxlbcmd_cmdProcessServiceCfgCmd(object, as<CfgCmd>(command), driver);
}

HRESULT vyxcfuts_createServerTempDir(char* folder, DWORD size, plat::ModuleHandle module)
{
    return vyxcduts_createServerTempDir(folder, size, module);
}

// ---- The generic configuration command and search -----------------------------------

HRESULT vyxcfuts_CfgCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    if (!command)
        return E_POINTER;
    const LONG code = commandCode(command);
    if (code == vyxDmCfgCmdIsUserAdmin)
        return vyxcfuts_IsUserLibraryAdmin(command, driver);
    if (!object)
        return E_FAIL;
    switch (code) {
    case vyxDmCfgCmdGet: return vyxcfuts_ObjectGet(command, object, driver);
    case vyxDmCfgCmdPut: return vyxcfuts_ObjectPut(command, object, driver);
    case vyxDmCfgCmdNew: return vyxcfuts_ObjectNew(command, object, driver);
    case vyxDmCfgCmdCopy: return vyxcfuts_ObjectCopy(command, object, driver);
    case vyxDmCfgCmdModify: return vyxcfuts_ObjectModify(command, object, driver);
    case vyxDmCfgCmdDelete: return vyxcfuts_ObjectDelete(command, object, driver);
    case vyxDmCfgCmdExists: return vyxcfuts_ObjectCheckIfExists(command, object, driver);
    case vyxDmCfgCmdReplicate: return vyxcfuts_ObjectReplicate(command, object, driver);
    case vyxDmCfgCmdClearReplicate: return vyxcfuts_ObjectClearReplicateFlag(command, object, driver);
    default: return E_FAIL;
    }
}

HRESULT vyxcfuts_CfgSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    if (!search)
        return E_POINTER;
    constexpr std::size_t kTypeName = 1284;    // char[65]
    constexpr std::size_t kKeyPattern = 508;   // char[257]
    char name[257] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(name, search->lObjKind);
    vyxutil_utlSafeStrcpy(text(search, kTypeName), kNameSize, name);
    char key[257] = {};
    vyxdataobj_DataObjBuildKeyFromDmObj(key, nullptr, 0, search->lObjKind, 'D', 1);
    vyxutil_utlSafeStrcpy(text(search, kKeyPattern), sizeof key, key);
    return vyxcfuts_libraryObjectsSearch(search, results, driver);
}
