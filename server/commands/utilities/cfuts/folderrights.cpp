// server/commands/utilities/cfuts/folderrights.cpp — a login's level on a
// folder of the library's folder tree, and what the level lets it change.
//
// The desktop asks for these levels before it offers a folder action, but a
// client may send any record; the server judges every change of a folder,
// of its links, access entries and members here, from its own record of the
// login (the driver's session) and the stored access entries. Levels: 0
// none, 1 to 3 rising (3 is the creator's), 4 an administrator's. The
// administrator's login (the services, the designer) changes every folder.
// What the configuration servers store while they carry out a command they
// accepted (the creator's entry of a new folder, the cascades of a delete)
// was judged with the command: its callers leave that out.

#include "server/commands/utilities/cfuts/cfutsinternal.h"

#include "core/objects/session/foldersecurity.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <strings.h>

using namespace cfuts;

namespace {

constexpr LONG kSearchClassAccess = 10;
constexpr LONG kListAccess = 17;
constexpr LONG kAccessRows = 2000;
constexpr std::size_t kSearchAccessFolder = 1840;   // the FolderId whose entries are asked for
constexpr std::size_t kFolderIdAt = 500;            // in a folder, an access entry
constexpr std::size_t kCmdPathDepth = 1612;         // a new or copied folder's parent path
constexpr std::size_t kCmdPath = 1616;              // 15 FolderIds
constexpr std::size_t kCfgCmdSubCommand = 1040;     // of the folder command (12)
constexpr std::size_t kFolderUserSize = 150;
constexpr LONG kFolderUpdate = 10;                  // the properties form's changes
constexpr LONG kAdministratorLevel = 4;

// What a change needs: level 2 to place a folder or a document in a folder,
// the creator's level 3 to take one away or to change the folder itself.
constexpr LONG kLevelToAdd = 2;
constexpr LONG kLevelToOwn = 3;

HRESULT searchAccess(FolderAccessEntries* found, const FolderId& folder, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeSearch(driver, kListAccess, vyxDmObjTypeFolderAccess, kAccessRows);
    if (!search)
        return E_OUTOFMEMORY;
    setField(search.get(), kSearchClass, kSearchClassAccess);
    std::memcpy(text(search.get(), kSearchAccessFolder), &folder, sizeof folder);
    return vyxcfuts_CfgSearch(reinterpret_cast<VyxSearch*>(search.get()), &found->list, driver);
}

// The default level the stored folder gives those its entries name not;
// false when no folder is stored under the id.
bool defaultLevel(LONG* level, const FolderId& id, IVyxDmsLibrary* driver)
{
    *level = 0;
    ObjectPtr folder = makeObject(vyxDmObjTypeFolder, driver);
    ObjectPtr get = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (!folder || !get)
        return false;
    setField(get.get(), kCfgCmdOperation, vyxDmCfgCmdGet);
    vyxutil_utlSafeStrncpy(folder->hdr.achName, sizeof folder->hdr.achName, id.achLocalId, sizeof id.achLocalId);
    if (FAILED(vyxcfuts_ObjectGet(reinterpret_cast<CfgCmd*>(get.get()), folder.get(), driver)))
        return false;
    const auto* stored = reinterpret_cast<const FolderId*>(text(folder.get(), kFolderIdAt));
    *level = static_cast<LONG>((stored->dwFlags & kFolderIdLevelMask) >> kFolderIdLevelShift);
    return true;
}

// The root and the repository's folders keep no entries of this tree.
bool fixedFolder(const FolderId& id)
{
    return (id.dwFlags & kFolderIdRepository) || !id.achLocalId[0]
           || strncasecmp(id.achLocalId, kFolderRootId, sizeof id.achLocalId) == 0;
}

// unknownPasses: a folder that neither an entry nor a stored folder of
// this tree knows is left to the store, as a library that files documents
// into folders it keeps itself does.
HRESULT needLevel(const FolderId& folder, LONG needed, IVyxDmsLibrary* driver, bool unknownPasses = false)
{
    if (fixedFolder(folder))
        return S_OK;   // the repository judges its own folders
    LONG level = 0;
    const HRESULT known = vyxcfuts_folderLevelOf(&level, &folder, driver);
    if (level >= needed || (unknownPasses && known == S_FALSE))
        return S_OK;
    CFUTS_ERROR("Folder change refused: the user's level on the folder is below what the change needs.");
    return E_ACCESSDENIED;
}

// The folder a link places (its last) and the one it places it below.
const FolderId* linkNode(const FolderLink* link, LONG fromEnd)
{
    const LONG depth = std::clamp<LONG>(link->lNodeCount, 0, kFolderLinkMaxNodes);
    return depth > fromEnd ? &link->aNodes[depth - 1 - fromEnd] : nullptr;
}

bool placesSomething(LONG code)
{
    return code == vyxDmCfgCmdPut || code == vyxDmCfgCmdNew || code == vyxDmCfgCmdCopy || code == vyxDmCfgCmdModify;
}

}  // namespace

HRESULT vyxcfuts_folderGetSecurityList(const FolderId* folder, LONG* level, BOOL* found, IVyxDmsLibrary* driver)
{
    *level = 0;
    *found = 0;
    const std::unique_ptr<LibSession> session = sessionOf(driver);
    if (!session)
        return S_OK;
    struct SessionFree {
        LibSession* s;
        ~SessionFree() { vyxdmobj_ObjectFree(asDmObj(s)); }
    } release{session.get()};
    char user[kFolderUserSize + 1] = {};
    char group[kFolderUserSize + 1] = {};
    vyxdmobj_SessionGetFolderUserAndGroup(user, kFolderUserSize, group, kFolderUserSize, session.get());
    FolderAccessEntries entries;
    if (FAILED(searchAccess(&entries, *folder, driver)))
        return S_OK;
    auto firstMatch = [&](LONG kind, const char* name) -> const FolderAccessEntry* {
        for (DWORD i = 0; name[0] && i < entries.count(); ++i) {
            const FolderAccessEntry* e = entries.at(i);
            if (e && e->hdr.objType == kind && strcasecmp(e->hdr.achName, name) == 0)
                return e;
        }
        return nullptr;
    };
    const FolderAccessEntry* entry = firstMatch(vyxDmObjTypeUserCfg, user);
    if (!entry)
        entry = firstMatch(vyxDmObjTypeGroupCfg, group);
    if (entry) {
        *level = entry->lLevel;
        *found = 1;
    }
    const LONG libType = session->hdr.libType;
    if (libType == vyxLibTypeBrixomDS) {
        if (session->brixom.lFullAccess == 1) {
            *level = kAdministratorLevel;
            *found = 1;
        } else {
            if (const FolderAccessEntry* primary = firstMatch(vyxDmObjTypeGroupCfg, session->brixom.achGroup)) {
                *level = primary->lLevel;
                *found = 1;
            }
            const DWORD groups = vyxutil_utlVyxListHeldCount(&session->brixom.groups, sizeof(NameEntry));
            for (DWORD g = 0; g < groups; ++g) {
                const auto* name = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&session->brixom.groups, g, sizeof(NameEntry)));
                if (const FolderAccessEntry* e = name ? firstMatch(vyxDmObjTypeGroupCfg, name->achName) : nullptr) {
                    *level = std::max(*level, e->lLevel);
                    *found = 1;
                }
            }
        }
    } else if (libType == vyxLibTypeHoldfastMgr && session->holdfast.lFullAccess == 1) {
        *level = kAdministratorLevel;
        *found = 1;
    }
    return S_OK;
}

HRESULT vyxcfuts_folderLevelOf(LONG* level, const FolderId* folder, IVyxDmsLibrary* driver)
{
    if (!level || !folder || !driver)
        return E_POINTER;
    *level = 0;
    if (vyxcfuts_sessionIsLibraryAdmin(driver)) {
        *level = kAdministratorLevel;
        return S_OK;
    }
    BOOL found = 0;
    vyxcfuts_folderGetSecurityList(folder, level, &found, driver);
    if (!found && !defaultLevel(level, *folder, driver))
        return S_FALSE;
    return S_OK;
}

HRESULT vyxcfuts_folderChangeAllowed(LONG code, const CfgCmd* command, const DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return E_POINTER;
    const LONG kind = object->hdr.objType;
    if (kind != vyxDmObjTypeFolder && kind != vyxDmObjTypeFolderLink && kind != vyxDmObjTypeFolderAccess
        && kind != vyxDmObjTypeFolderMember)
        return S_OK;
    if (command && code == vyxDmCfgCmdFolder)
        code = field(command, kCfgCmdSubCommand);
    if (code == vyxDmCfgCmdGet || code == vyxDmCfgCmdExists || vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    const bool places = placesSomething(code) || code == kFolderUpdate;
    switch (kind) {
    case vyxDmObjTypeFolder: {
        const auto* own = reinterpret_cast<const FolderId*>(text(object, kFolderIdAt));
        if ((code == vyxDmCfgCmdNew || code == vyxDmCfgCmdCopy) && command) {
            // A new folder goes below the last folder of the command's path.
            const LONG depth = field(command, kCmdPathDepth);
            if (depth <= 0 || depth > kFolderLinkMaxNodes)
                return S_OK;   // below the library itself; the folder command refuses a path too deep
            const auto* parent = reinterpret_cast<const FolderId*>(text(command, kCmdPath)) + (depth - 1);
            return needLevel(*parent, kLevelToAdd, driver);
        }
        return needLevel(*own, kLevelToOwn, driver);
    }
    case vyxDmObjTypeFolderLink: {
        const auto* link = reinterpret_cast<const FolderLink*>(object);
        if (places) {
            const FolderId* parent = linkNode(link, 1);
            return parent ? needLevel(*parent, kLevelToAdd, driver) : S_OK;
        }
        // Unlinking the root, or a path of no folder, would take the whole
        // tree below it away: the administrator's alone.
        const FolderId* placed = linkNode(link, 0);
        if (!placed || fixedFolder(*placed)) {
            CFUTS_ERROR("Folder change refused: only an administrator unlinks the root of the folder tree.");
            return E_ACCESSDENIED;
        }
        return needLevel(*placed, kLevelToOwn, driver);
    }
    case vyxDmObjTypeFolderAccess:
        return needLevel(reinterpret_cast<const FolderAccess*>(object)->folder, kLevelToOwn, driver);
    default:
        return needLevel(reinterpret_cast<const FolderMember*>(object)->folder, kLevelToAdd, driver, true);
    }
}
