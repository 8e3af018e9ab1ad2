// server/commands/areas/cflbs/cflbsfolders.cpp — the library's own folder
// tree: folders, the links that place them below parent folders, their access
// entries and members, kept consistent when folders come and go, and the
// folder searches of the desktop and the server commands.

#include "server/commands/areas/cflbs/cflbsinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace cflbs;

namespace {

// Folder id fields.
constexpr std::size_t kIdCategory = 4;                 // bits 0-1
constexpr std::size_t kIdParent = 19;                  // char[257]: parent short ids joined by 0x05
constexpr std::size_t kIdParentSize = 257;
constexpr DWORD kIdFixed = 1u << 0;                    // the root or a repository folder
constexpr LONG kCategoryMask = 0x3;
// A folder (kind 7) holds its id at 500.
constexpr std::size_t kFolderId = 500;
constexpr std::size_t kFolderDescription = 7080;
// A folder access entry (kind 58).
constexpr std::size_t kAccessFolder = 500;
constexpr std::size_t kAccessOwner = 988;              // 424-byte header of the user or group
constexpr std::size_t kAccessLevel = 1412;
// A folder member (kind 59).
constexpr std::size_t kMemberFlags = 1140;
constexpr std::size_t kMemberFolder = 1148;            // char[11]
constexpr std::size_t kMemberLibType = 1484;
constexpr std::size_t kMemberDocument = 500;
// The command's parent path and the source folder of a copy.
constexpr std::size_t kCmdPathDepth = 1612;
constexpr std::size_t kCmdPath = 1616;
constexpr std::size_t kCmdSourceFolder = 8936;
// Search record fields of the folder searches.
constexpr std::size_t kSearchFlags = 1840;
constexpr std::size_t kSearchCriterion = 1844;
constexpr std::size_t kSearchCriterionIds = 1848;
constexpr std::size_t kSearchMemberFolder = 1844;      // char[65]: the folder's short id
constexpr std::size_t kSearchMemberItem = 1909;        // char[65]: the document's item id
constexpr std::size_t kSearchDesktopMinimum = 2332;
constexpr std::size_t kSearchSince = 9168;
constexpr std::size_t kSearchIdListMinimum = 9172;
// A folder command record (kind 79).
constexpr std::size_t kFolderCmdOptions = 996;

constexpr LONG kSearchClassFolders = 8;
constexpr LONG kSearchClassAccess = 10;
constexpr LONG kSearchClassMembers = 11;
constexpr LONG kListFolderIds = 16;
constexpr LONG kListAccess = 17;
constexpr LONG kListDesktop = 18;
constexpr LONG kListMembers = 19;
constexpr LONG kLinkSearchBase = 0x20;   // bit 5 set, bits 3 and 4 clear
constexpr LONG kLinkChildren = 0x1;
constexpr LONG kLinkModified = 0x2;
constexpr LONG kFlagRead = 0x08;
constexpr LONG kFlagDescription = 0x20;
constexpr LONG kFlagCategory1 = 0x100;
constexpr LONG kFlagCategory0 = 0x200;
// A folder command's sub-code for the properties form's changes to a
// folder that is there (its name, description, view and levels).
constexpr LONG kFolderUpdate = 10;
constexpr LONG kCreatorLevel = 3;
constexpr int kNewFolderTries = 101;
constexpr int kDeepestParentLink = 14;
constexpr std::size_t kUserNameSize = 150;
constexpr std::size_t kDisplayLimit = 64;
constexpr DWORD kSubfolderCountLimit = 100;

ObjectPtr makeCommand(LONG code, IVyxDmsLibrary* driver)
{
    ObjectPtr command = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (command)
        setCode(reinterpret_cast<CfgCmd*>(command.get()), code);
    return command;
}
CfgCmd* asCommand(const ObjectPtr& p) { return reinterpret_cast<CfgCmd*>(p.get()); }

// A folder id list, or any of the folder lists, freed when it goes.
struct FolderIds {
    utlVyxList list{};
    ~FolderIds() { vyxdmobj_FolderIdListFree(&list); }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list, sizeof(FolderId)); }
    FolderId* at(DWORD i) { return static_cast<FolderId*>(vyxutil_utlVyxListItem(&list, i, sizeof(FolderId))); }
};

FolderId* folderIdOf(DmObj* folder) { return reinterpret_cast<FolderId*>(textAt(folder, kFolderId)); }
std::string shortIdOf(const FolderId& id) { return std::string(id.achLocalId, strnlen(id.achLocalId, sizeof id.achLocalId)); }
std::string parentOf(const FolderId& id)
{
    const char* text = textAt(&id, kIdParent);
    return std::string(text, strnlen(text, kIdParentSize));
}
LONG categoryOf(const FolderId& id) { return longAt(&id, kIdCategory) & kCategoryMask; }
LONG defaultLevelOf(const FolderId& id) { return static_cast<LONG>((id.dwFlags & kFolderIdLevelMask) >> kFolderIdLevelShift); }

// The millisecond tick count in decimal; two calls never give the same number.
std::string tickText()
{
    using namespace std::chrono;
    static std::atomic<DWORD> last{0};
    const auto now = static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    DWORD previous = last.load();
    DWORD next = 0;
    do {
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return std::to_string(next);
}

FolderLink* asLink(const ObjectPtr& p) { return reinterpret_cast<FolderLink*>(p.get()); }
LONG depthOf(const FolderLink* link) { return std::clamp<LONG>(link->lNodeCount, 0, kFolderLinkMaxNodes); }

bool appendFolder(FolderLink* link, const FolderId& folder)
{
    const LONG depth = depthOf(link);
    if (depth >= kFolderLinkMaxNodes)
        return false;
    link->aNodes[depth] = folder;
    link->lNodeCount = depth + 1;
    return true;
}

// A new folder link with the path of the command (its parent path).
ObjectPtr commandPathLink(const CfgCmd* command, IVyxDmsLibrary* driver)
{
    ObjectPtr link = makeObject(vyxDmObjTypeFolderLink, driver);
    if (!link)
        return link;
    const LONG depth = std::clamp<LONG>(longAt(command, kCmdPathDepth), 0, kFolderLinkMaxNodes);
    std::memcpy(asLink(link)->aNodes, textAt(command, kCmdPath), sizeof(FolderId) * static_cast<std::size_t>(depth));
    asLink(link)->lNodeCount = depth;
    return link;
}

// A new folder link from a folder's parent path, followed by the folder.
ObjectPtr parentPathLink(const FolderId& folder, bool withFolder, IVyxDmsLibrary* driver)
{
    ObjectPtr link = makeObject(vyxDmObjTypeFolderLink, driver);
    if (!link)
        return link;
    const std::string parent = parentOf(folder);
    if (!parent.empty())
        vyxdataobj_folderlinkParseParentIntoLink(link.get(), parent.c_str());
    if (withFolder)
        appendFolder(asLink(link), folder);
    return link;
}

// ---- The folder searches ---------------------------------------------------------------------

ObjectPtr makeSearch(LONG searchClass, LONG resultKind, LONG objectKind, LONG rows, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (!search)
        return search;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    setLongAt(s, kSearchClass, searchClass);
    setLongAt(s, kSearchResultKind, resultKind);
    setLongAt(s, kSearchObjectKind, objectKind);
    setLongAt(s, kSearchLimit, rows);
    setLongAt(s, kSearchMore, 0);
    return search;
}
VyxSearch* asSearch(const ObjectPtr& p) { return reinterpret_cast<VyxSearch*>(p.get()); }

ObjectPtr linkSearch(LONG mode, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeSearch(kSearchClassFolders, kListFolderIds, vyxDmObjTypeFolderLink, 2000, driver);
    if (search)
        setLongAt(search.get(), kSearchFlags, kLinkSearchBase | mode);
    return search;
}

// The links one level below a path (up to its first folder without a short id).
HRESULT searchChildren(FolderIds* found, const FolderLink* path, IVyxDmsLibrary* driver)
{
    ObjectPtr search = linkSearch(kLinkChildren, driver);
    if (!search)
        return E_OUTOFMEMORY;
    LONG n = 0;
    for (; n < depthOf(path) && path->aNodes[n].achLocalId[0]; ++n)
        std::memcpy(textAt(search.get(), kSearchCriterionIds + sizeof(FolderId) * static_cast<std::size_t>(n)),
                    &path->aNodes[n], sizeof(FolderId));
    setLongAt(search.get(), kSearchCriterion, n);
    return vyxcfuts_CfgSearch(asSearch(search), &found->list, driver);
}

// The links that end in a folder.
HRESULT searchParents(FolderIds* found, const FolderId& folder, IVyxDmsLibrary* driver, bool throughEntry)
{
    ObjectPtr search = linkSearch(0, driver);
    if (!search)
        return E_OUTOFMEMORY;
    setLongAt(search.get(), kSearchCriterion, 1);
    std::memcpy(textAt(search.get(), kSearchCriterionIds), &folder, sizeof folder);
    return throughEntry ? VyxLibraryCfgServerSearchCmd(asSearch(search), &found->list, driver)
                        : vyxcfuts_CfgSearch(asSearch(search), &found->list, driver);
}

// ---- Access entries ---------------------------------------------------------------------------

HRESULT searchAccess(FolderAccessEntries* found, const FolderId& folder, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeSearch(kSearchClassAccess, kListAccess, vyxDmObjTypeFolderAccess, 2000, driver);
    if (!search)
        return E_OUTOFMEMORY;
    std::memcpy(textAt(search.get(), kSearchFlags), &folder, sizeof folder);
    return vyxcfuts_CfgSearch(asSearch(search), &found->list, driver);
}

// The generic command of a code on an access entry that gives owner (a user
// or group header) the level on a folder.
HRESULT accessCommand(LONG code, const FolderId& folder, const DmObjHeader& owner, LONG level, IVyxDmsLibrary* driver)
{
    ObjectPtr entry = makeObject(vyxDmObjTypeFolderAccess, driver);
    ObjectPtr command = makeCommand(code, driver);
    if (!entry || !command)
        return E_OUTOFMEMORY;
    std::memcpy(textAt(entry.get(), kAccessFolder), &folder, sizeof folder);
    std::memcpy(textAt(entry.get(), kAccessOwner), &owner, sizeof owner);
    setLongAt(entry.get(), kAccessLevel, level);
    return vyxcfuts_CfgCommand(asCommand(command), entry.get(), driver);
}

}  // namespace

// vyxcflbs_folderProcessAccessList: the access entries of a folder created
// for (3) or deleted from (9) the destination folder.
static HRESULT vyxcflbs_folderProcessAccessList(const FolderId& source, const FolderId& destination, LONG code,
                                                IVyxDmsLibrary* driver)
{
    FolderAccessEntries entries;
    const HRESULT hr = searchAccess(&entries, source, driver);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < entries.count(); ++i)
        if (const FolderAccessEntry* e = entries.at(i))
            accessCommand(code, destination, e->hdr, e->lLevel, driver);
    return S_OK;
}

// vyxcflbs_folderProcessMembers: the generic command of a code on every
// member of a folder, or of a document.
static HRESULT vyxcflbs_folderProcessMembers(const FolderId* folder, const DocId* document, LONG code,
                                             IVyxDmsLibrary* driver)
{
    if (folder && ((folder->dwFlags & kIdFixed) || categoryOf(*folder) == 1))
        return S_OK;
    ObjectPtr search = makeSearch(kSearchClassMembers, kListMembers, vyxDmObjTypeFolderMember, 100, driver);
    ObjectPtr command = makeCommand(code, driver);
    if (!search || !command)
        return E_OUTOFMEMORY;
    if (document) {
        setLongAt(search.get(), kSearchFlags, 1);
        char item[65] = {};
        vyxdmobj_DocIdGetIdAndVersion(item, sizeof item, nullptr, 0, document);
        vyxutil_utlSafeStrcpy(textAt(search.get(), kSearchMemberItem), 65, item);
    } else if (folder) {
        setLongAt(search.get(), kSearchFlags, 0);
        vyxutil_utlSafeStrcpy(textAt(search.get(), kSearchMemberFolder), 65, shortIdOf(*folder).c_str());
    } else {
        return E_INVALIDARG;
    }
    const LONG libType = libraryTypeOf(driver);
    HRESULT hr = S_OK;
    // A deleting pass shrinks what it searches; a bound keeps a store that
    // keeps answering "more" from holding the command for ever.
    for (int pass = 0; pass < 1000; ++pass) {
        utlVyxList members{};
        hr = vyxcfuts_CfgSearch(asSearch(search), &members, driver);
        const DWORD n = SUCCEEDED(hr) ? vyxutil_utlVyxListHeldCount(&members, sizeof(FolderMemberEntry)) : 0;
        for (DWORD i = 0; i < n; ++i) {
            const auto* m = static_cast<const FolderMemberEntry*>(vyxutil_utlVyxListItem(&members, i, sizeof(FolderMemberEntry)));
            ObjectPtr member = makeObject(vyxDmObjTypeFolderMember, driver);
            if (!m || !member)
                continue;
            setLongAt(member.get(), kMemberFlags, longAt(member.get(), kMemberFlags) | 1);
            vyxutil_utlSafeStrncpy(textAt(member.get(), kMemberFolder), 11, m->achLocalFolderId, 10);
            setLongAt(member.get(), kMemberLibType, libType);
            char item[66] = {};
            vyxutil_utlSafeStrncpy(item, sizeof item, m->achItemId, sizeof m->achItemId);
            vyxdmobj_DocIdSetIdAndVersion(reinterpret_cast<DocId*>(textAt(member.get(), kMemberDocument)), libType,
                                          item, nullptr);
            vyxcfuts_CfgCommand(asCommand(command), member.get(), driver);
        }
        vyxdmobj_FolderMemberListFree(&members);
        if (FAILED(hr) || longAt(search.get(), kSearchMore) == 0)
            break;
    }
    return hr;
}

// vyxcflbs_folderDeleteObject: a folder with its members and access entries.
static HRESULT vyxcflbs_folderDeleteObject(const FolderId& folder, IVyxDmsLibrary* driver)
{
    if (folder.dwFlags & kIdFixed)
        return E_FAIL;
    HRESULT hr = vyxcflbs_folderProcessMembers(&folder, nullptr, vyxDmCfgCmdDelete, driver);
    if (FAILED(hr))
        return hr;
    if (libraryTypeOf(driver) != vyxLibTypeBrixomDS) {
        hr = vyxcflbs_folderProcessAccessList(folder, folder, vyxDmCfgCmdDelete, driver);
        if (FAILED(hr))
            return hr;
    }
    ObjectPtr object = makeObject(vyxDmObjTypeFolder, driver);
    ObjectPtr command = makeCommand(vyxDmCfgCmdDelete, driver);
    if (!object || !command)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, shortIdOf(folder).c_str());
    *folderIdOf(object.get()) = folder;
    return vyxcfuts_CfgCommand(asCommand(command), object.get(), driver);
}

// vyxcflbs_folderlinkDeleteObjIfNoReferences: a folder that no link leads to
// any more goes.
static HRESULT vyxcflbs_folderlinkDeleteObjIfNoReferences(const FolderId& folder, IVyxDmsLibrary* driver)
{
    FolderIds parents;
    const HRESULT hr = searchParents(&parents, folder, driver, false);
    if (FAILED(hr))
        return hr;
    if (parents.count() == 0)
        vyxcflbs_folderDeleteObject(folder, driver);
    return S_OK;
}

static HRESULT deleteLink(FolderLink* link, IVyxDmsLibrary* driver)
{
    ObjectPtr command = makeCommand(vyxDmCfgCmdDelete, driver);
    return command ? vyxcfuts_ObjectDelete(asCommand(command), reinterpret_cast<DmObj*>(link), driver)
                   : E_OUTOFMEMORY;
}

// vyxcflbs_folderlinkProcessDelete: the links below a link, and the folders
// they leave unlinked.
static HRESULT vyxcflbs_folderlinkProcessDelete(FolderLink* link, IVyxDmsLibrary* driver)
{
    FolderIds children;
    const HRESULT hr = searchChildren(&children, link, driver);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < children.count(); ++i) {
        FolderId* child = children.at(i);
        if (!child || !child->achLocalId[0] || !appendFolder(link, *child))
            continue;
        vyxcflbs_folderlinkProcessDelete(link, driver);
        deleteLink(link, driver);
        vyxcflbs_folderlinkDeleteObjIfNoReferences(*child, driver);
        --link->lNodeCount;
    }
    return S_OK;
}

// vyxcflbs_folderDelete: every place of the folder, what lies below each, and
// the folder.
static HRESULT vyxcflbs_folderDelete(const FolderId& folder, IVyxDmsLibrary* driver)
{
    if (folder.dwFlags & kIdFixed)
        return E_FAIL;
    FolderIds parents;
    if (SUCCEEDED(searchParents(&parents, folder, driver, true))) {
        for (DWORD i = 0; i < parents.count(); ++i) {
            FolderId* place = parents.at(i);
            if (!place)
                continue;
            ObjectPtr link = parentPathLink(*place, false, driver);
            if (!link || depthOf(asLink(link)) >= kDeepestParentLink)
                continue;
            appendFolder(asLink(link), folder);
            vyxcflbs_folderlinkProcessDelete(asLink(link), driver);
            deleteLink(asLink(link), driver);
        }
    }
    ObjectPtr own = parentPathLink(folder, true, driver);
    if (own)
        vyxcflbs_folderlinkProcessDelete(asLink(own), driver);
    return vyxcflbs_folderDeleteObject(folder, driver);
}

// vyxcflbs_folderlinkProcessCopy: the folders below the source path linked
// below the destination path too (no folder is copied).
static HRESULT vyxcflbs_folderlinkProcessCopy(FolderLink* source, FolderLink* destination, IVyxDmsLibrary* driver)
{
    FolderIds children;
    const HRESULT hr = searchChildren(&children, source, driver);
    if (FAILED(hr))
        return hr;
    ObjectPtr put = makeCommand(vyxDmCfgCmdNew, driver);
    if (!put)
        return E_OUTOFMEMORY;
    unsigned long number = std::stoul(tickText());
    for (DWORD i = 0; i < children.count(); ++i) {
        FolderId* child = children.at(i);
        if (!child || !child->achLocalId[0])
            continue;
        ++number;
        if (!appendFolder(source, *child))
            continue;
        if (appendFolder(destination, *child)) {
            vyxutil_utlSafeStrcpy(destination->achText, sizeof destination->achText, std::to_string(number).c_str());
            vyxcfuts_ObjectPut(asCommand(put), reinterpret_cast<DmObj*>(destination), driver);
            vyxcflbs_folderlinkProcessCopy(source, destination, driver);
            --destination->lNodeCount;
        }
        --source->lNodeCount;
    }
    return S_OK;
}

// vyxcflbs_folderlinkCopy: the new link, and the links below the command's
// path copied below it.
static HRESULT vyxcflbs_folderlinkCopy(CfgCmd* command, DmObj* link, IVyxDmsLibrary* driver)
{
    const LONG code = codeOf(command);
    setCode(command, vyxDmCfgCmdNew);
    HRESULT hr = vyxcfuts_ObjectNew(command, link, driver);
    // The code the list command was given holds for its next objects.
    setCode(command, code);
    if (FAILED(hr))
        return hr;
    ObjectPtr source = commandPathLink(command, driver);
    ObjectPtr destination = makeObject(vyxDmObjTypeFolderLink, driver);
    if (!source || !destination)
        return E_OUTOFMEMORY;
    std::memcpy(destination.get(), link, sizeof(FolderLink));
    return vyxcflbs_folderlinkProcessCopy(asLink(source), asLink(destination), driver);
}

// Reads a folder by its short id through the library's object entry.
static HRESULT readFolder(DmObj* folder, const std::string& shortId, IVyxDmsLibrary* driver)
{
    ObjectPtr get = makeCommand(vyxDmCfgCmdGet, driver);
    if (!get)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(folder->hdr.achName, sizeof folder->hdr.achName, shortId.c_str());
    return VyxLibraryCfgServerObjectCmd(asCommand(get), folder, driver);
}

HRESULT cflbs::VyxCfgServerFolderLinkCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerFolderLinkCmd");
    auto* link = reinterpret_cast<FolderLink*>(object);
    switch (folderCodeOf(command)) {
    case vyxDmCfgCmdGet: {
        HRESULT hr = S_OK;
        for (LONG i = 0; i < depthOf(link); ++i) {
            ObjectPtr folder = makeObject(vyxDmObjTypeFolder, driver);
            if (!folder)
                return E_OUTOFMEMORY;
            hr = readFolder(folder.get(), shortIdOf(link->aNodes[i]), driver);
            if (FAILED(hr))
                continue;
            FolderId& node = link->aNodes[i];
            node = *folderIdOf(folder.get());
            char display[sizeof node.achName + sizeof node.achLocalId + 4] = {};
            std::snprintf(display, sizeof display, "%s [%s]", node.achName, shortIdOf(node).c_str());
            if (std::strlen(display) <= kDisplayLimit)
                vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, display);
        }
        return hr;
    }
    case vyxDmCfgCmdPut: return vyxcfuts_ObjectPut(command, object, driver);
    case vyxDmCfgCmdNew:
        vyxutil_utlSafeStrcpy(link->achText, sizeof link->achText, tickText().c_str());
        return vyxcfuts_ObjectNew(command, object, driver);
    case vyxDmCfgCmdCopy:
        vyxutil_utlSafeStrcpy(link->achText, sizeof link->achText, tickText().c_str());
        return vyxcflbs_folderlinkCopy(command, object, driver);
    case vyxDmCfgCmdDelete: {
        const HRESULT hr = vyxcflbs_folderlinkProcessDelete(link, driver);
        return FAILED(hr) ? hr : deleteLink(link, driver);
    }
    case vyxDmCfgCmdExists: return vyxcfuts_ObjectCheckIfExists(command, object, driver);
    default: return E_FAIL;
    }
}

// New and copy of a folder: a free short id, the folder, its creator's
// access, and its link below the command's path.
static HRESULT newFolder(CfgCmd* command, DmObj* folder, IVyxDmsLibrary* driver, bool copy)
{
    const LONG depth = longAt(command, kCmdPathDepth);
    if (depth < 0 || depth >= kFolderLinkMaxNodes)
        return E_FAIL;
    FolderId* id = folderIdOf(folder);
    if (libraryTypeOf(driver) == vyxLibTypeBrixomDS) {
        std::memset(id->achLocalId, 0, sizeof id->achLocalId);
    } else {
        if (!id->achLocalId[0])
            vyxutil_utlSafeStrcpy(id->achLocalId, sizeof id->achLocalId, tickText().c_str());
        unsigned long number = std::strtoul(id->achLocalId, nullptr, 10);
        bool isFree = false;
        for (int attempt = 0; attempt < kNewFolderTries && !isFree; ++attempt) {
            vyxutil_utlSafeStrcpy(folder->hdr.achName, sizeof folder->hdr.achName, id->achLocalId);
            isFree = FAILED(vyxcfuts_ObjectCheckIfExists(command, folder, driver));
            if (!isFree)
                vyxutil_utlSafeStrcpy(id->achLocalId, sizeof id->achLocalId, std::to_string(++number).c_str());
        }
        if (!isFree)
            return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(folder->hdr.achName, sizeof folder->hdr.achName, id->achLocalId);

    // Below the root when the command names no parent: the stored parent
    // path and the link's path say the same.
    FolderId root{};
    root.dwFlags = kIdFixed;
    vyxutil_utlSafeStrcpy(root.achLocalId, sizeof root.achLocalId, kFolderRootId);
    ObjectPtr link = commandPathLink(command, driver);
    if (!link)
        return E_OUTOFMEMORY;
    if (depthOf(asLink(link)) == 0)
        appendFolder(asLink(link), root);
    char* parent = textAt(id, kIdParent);
    if (!parent[0]) {
        const FolderLink* path = asLink(link);
        vyxutil_utlSafeStrcpy(parent, kIdParentSize, path->aNodes[depthOf(path) - 1].achLocalId);
    }

    HRESULT hr = S_OK;
    if (copy) {
        hr = vyxcfuts_ObjectCopy(command, folder, driver);
        const auto* source = reinterpret_cast<const FolderId*>(textAt(command, kCmdSourceFolder));
        vyxcflbs_folderProcessAccessList(*source, *id, vyxDmCfgCmdNew, driver);
    } else {
        hr = vyxcfuts_ObjectNew(command, folder, driver);
    }
    if (FAILED(hr))
        return hr;

    char user[kUserNameSize + 1] = {};
    char group[kUserNameSize + 1] = {};
    LibSession session{};
    plat::Variant form;
    if (SUCCEEDED(driver->get_Session(&form)) && SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(asDmObj(&session), &form))) {
        vyxdmobj_SessionGetFolderUserAndGroup(user, kUserNameSize, group, kUserNameSize, &session);
        vyxdmobj_ObjectFree(asDmObj(&session));
    }
    DmObjHeader creator{};
    creator.objType = vyxDmObjTypeUserCfg;
    creator.libType = libraryTypeOf(driver);
    vyxutil_utlSafeStrcpy(creator.achName, sizeof creator.achName, user);
    if (user[0])
        accessCommand(vyxDmCfgCmdNew, *id, creator, kCreatorLevel, driver);

    appendFolder(asLink(link), *id);
    if (copy && depth < kFolderLinkMaxNodes) {
        std::memcpy(textAt(command, kCmdPath + sizeof(FolderId) * static_cast<std::size_t>(depth)),
                    textAt(command, kCmdSourceFolder), sizeof(FolderId));
        setLongAt(command, kCmdPathDepth, depth + 1);
    }
    ObjectPtr create = makeCommand(vyxDmCfgCmdNew, driver);
    if (create)
        VyxCfgServerFolderLinkCmd(asCommand(create), link.get(), driver);
    return hr;
}

HRESULT cflbs::VyxCfgServerFolderCmd(CfgCmd* command, DmObj* folder, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerFolderCmd");
    if (!command || !folder || !driver)
        return E_POINTER;
    switch (folderCodeOf(command)) {
    case vyxDmCfgCmdGet: return vyxcfuts_ObjectGet(command, folder, driver);
    case vyxDmCfgCmdPut: return vyxcfuts_ObjectPut(command, folder, driver);
    case vyxDmCfgCmdModify: return vyxcfuts_ObjectModify(command, folder, driver);
    case vyxDmCfgCmdExists: return vyxcfuts_ObjectCheckIfExists(command, folder, driver);
    case vyxDmCfgCmdDelete: return vyxcflbs_folderDelete(*folderIdOf(folder), driver);
    case vyxDmCfgCmdNew: return newFolder(command, folder, driver, false);
    case vyxDmCfgCmdCopy: return newFolder(command, folder, driver, true);
    case kFolderUpdate:
        // The listings take a folder's name from the stored folder, so a
        // rename is the folder stored again; one that is not there is not
        // made by an update.
        if (FAILED(vyxcfuts_ObjectCheckIfExists(command, folder, driver)))
            return E_FAIL;
        return vyxcfuts_ObjectPut(command, folder, driver);
    default: return E_FAIL;
    }
}

// vyxcflbs_folderGetSecurityList: the session user's level on a folder, and
// whether any entry or right gave one.
static HRESULT vyxcflbs_folderGetSecurityList(const FolderId& folder, LONG* level, bool* found, IVyxDmsLibrary* driver)
{
    BOOL given = 0;
    const HRESULT hr = vyxcfuts_folderGetSecurityList(&folder, level, &given, driver);
    *found = given != 0;
    return hr;
}

namespace {

// Whether a folder passes the access rule of a listing, with its folder read
// when the flags or the rule ask for it (read into the id given).
bool passesAccess(FolderId* id, LONG minimum, bool readAsked, LONG* level, DmObj* readInto, IVyxDmsLibrary* driver)
{
    bool mustRead = false;
    *level = 0;
    if (minimum > 0) {
        bool found = false;
        vyxcflbs_folderGetSecurityList(*id, level, &found, driver);
        if (found && *level < minimum)
            return false;
        mustRead = !found;
    }
    if (readAsked || mustRead) {
        const bool read = SUCCEEDED(readFolder(readInto, shortIdOf(*id), driver));
        if (read) {
            // The place the listing found the folder in stays with its id: the
            // stored folder knows only the parent it was made under, and a
            // folder below another place would lose its own children.
            char place[kIdParentSize] = {};
            std::memcpy(place, textAt(id, kIdParent), kIdParentSize);
            *id = *folderIdOf(readInto);
            if (place[0])
                std::memcpy(textAt(id, kIdParent), place, kIdParentSize);
        }
        if (mustRead) {
            // A folder whose level could not be learnt is not shown.
            if (!read)
                return false;
            *level = defaultLevelOf(*id);
            if (*level < minimum)
                return false;
        }
    }
    return true;
}

HRESULT folderIdSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    const LONG flags = longAt(search, kSearchFlags);
    if ((flags & 0x7) == 0)
        return vyxcfuts_CfgSearch(search, results, driver);
    FolderIds found;
    const HRESULT hr = vyxcfuts_CfgSearch(search, &found.list, driver);
    if (FAILED(hr))
        return hr;
    if (FAILED(vyxdmobj_FolderIdListCreate(results, 0)))
        return E_OUTOFMEMORY;
    const LONG minimum = longAt(search, kSearchIdListMinimum);
    const LONG libType = libraryTypeOf(driver);
    for (DWORD i = 0; i < found.count(); ++i) {
        FolderId id = *found.at(i);
        if (!id.achLocalId[0])
            continue;
        const LONG category = categoryOf(id);
        if ((category == 1 && !(flags & kFlagCategory1)) || (category == 0 && !(flags & kFlagCategory0)))
            continue;
        ObjectPtr folder = makeObject(vyxDmObjTypeFolder, driver);
        LONG level = 0;
        if (!folder || !passesAccess(&id, minimum, flags & kFlagRead, &level, folder.get(), driver))
            continue;
        id.lLibType = libType;
        vyxdmobj_FolderIdListAddObject(results, &id);
    }
    return S_OK;
}

HRESULT desktopSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    const LONG flags = longAt(search, kSearchFlags);
    const LONG minimum = longAt(search, kSearchDesktopMinimum);
    FolderId criterion{};
    std::memcpy(&criterion, textAt(search, kSearchCriterion), sizeof criterion);
    FolderIds ids;
    HRESULT hr = E_FAIL;
    if ((flags & 0x7) == 1) {
        hr = vyxcflbs_GetVyxFolderIdListModifiedSince(&ids.list, longAt(search, kSearchCriterion),
                                                       libraryTypeOf(driver), driver);
    } else if ((flags & 0x7) == 0 && !(criterion.dwFlags & kIdFixed)) {
        hr = vyxcflbs_GetVyxFolderIdList(&ids.list, &criterion, driver);
    } else if ((flags & 0x7) == 0) {
        // The root or a repository folder: the repository's own folders.
        ObjectPtr command = makeObject(vyxDmObjTypeFolderCmd, driver);
        if (!command)
            return E_OUTOFMEMORY;
        auto* cmd = reinterpret_cast<FolderCmd*>(command.get());
        cmd->lOperation = 2;
        std::memcpy(cmd->folderId, &criterion, sizeof criterion);
        setLongAt(cmd, kFolderCmdOptions, (flags & kFlagCategory1) ? 1 : 0);
        utlVyxList cached{};
        hr = vyxcfuts_libraryFolderCmd(&cached, cmd, driver);
        const DWORD n = vyxutil_utlVyxListHeldCount(&cached, sizeof(CacheFolder));
        if (SUCCEEDED(hr) && n > 0) {
            LibSession session{};
            plat::Variant form;
            if (SUCCEEDED(driver->get_Session(&form))
                && SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(asDmObj(&session), &form))) {
                vyxdmobj_DesktopFolderApplySecurity(results, &cached, minimum, &session, driver);
                vyxdmobj_ObjectFree(asDmObj(&session));
            }
            hr = S_OK;
        }
        vyxdmobj_CacheFolderListFree(&cached);
        return hr;
    } else {
        return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    if (FAILED(vyxdmobj_DesktopFolderListCreate(results, 0)))
        return E_OUTOFMEMORY;
    const bool countAll = !(flags & kFlagCategory1) || ids.count() < kSubfolderCountLimit;
    for (DWORD i = 0; i < ids.count(); ++i) {
        FolderId id = *ids.at(i);
        if (!id.achLocalId[0])
            continue;
        ObjectPtr folder = makeObject(vyxDmObjTypeFolder, driver);
        LONG level = 0;
        if (!folder || !passesAccess(&id, minimum, flags & (kFlagRead | kFlagDescription), &level, folder.get(), driver))
            continue;
        DesktopFolder entry{};
        entry.folder = id;
        entry.folder.dwFlags &= ~kIdFixed;
        entry.dwAccess = (static_cast<DWORD>(level) << kDesktopFolderLevelShift) & kDesktopFolderLevelMask;
        if (flags & kFlagDescription)
            vyxutil_utlSafeStrcpy(entry.achDescription, sizeof entry.achDescription,
                                  textAt(folder.get(), kFolderDescription));
        if (countAll) {
            FolderIds below;
            if (SUCCEEDED(vyxcflbs_GetVyxFolderIdList(&below.list, &id, driver))) {
                entry.dwAccess |= kDesktopFolderCounted;
                entry.lSubfolders = static_cast<LONG>(below.count());
            }
        }
        vyxutil_utlVyxListAdd(results, &entry, sizeof entry);
    }
    return S_OK;
}

}  // namespace

HRESULT VyxCfgServerFolderListSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerFolderListSearchCmd");
    if (!search || !results || !driver)
        return E_POINTER;
    try {
        switch (longAt(search, kSearchResultKind)) {
        case kListFolderIds: return folderIdSearch(search, results, driver);
        case kListDesktop: return desktopSearch(search, results, driver);
        default: return E_FAIL;
        }
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxcflbs_GetVyxFolderIdList(utlVyxList* folders, const FolderId* folder, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcflbs_GetVyxFolderIdList");
    if (!folders || !folder || !driver)
        return E_POINTER;
    try {
        ObjectPtr path = parentPathLink(*folder, true, driver);
        if (!path)
            return E_OUTOFMEMORY;
        FolderIds found;
        const HRESULT hr = searchChildren(&found, asLink(path), driver);
        std::swap(*folders, found.list);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxcflbs_GetVyxFolderIdListModifiedSince(utlVyxList* folders, LONG time, LONG libType, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcflbs_GetVyxFolderIdListModifiedSince");
    if (!folders || !driver)
        return E_POINTER;
    ObjectPtr search = linkSearch(kLinkModified, driver);
    if (!search)
        return E_OUTOFMEMORY;
    search->hdr.libType = libType;
    setLongAt(search.get(), kSearchSince, time);
    return vyxcfuts_CfgSearch(asSearch(search), folders, driver);
}
