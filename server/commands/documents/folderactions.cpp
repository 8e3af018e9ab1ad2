// server/commands/documents/folderactions.cpp — folder assignment (commands
// 19 and 20) and folder actions.
//
// Memberships, folders and access entries are configuration objects: every
// change goes through the driver's configuration command, and every lookup
// through this library's own search entry (folder ids by path, members by
// folder or by document). What fails along the way is passed over: the
// assignment reports success for what it attempted, and only a folder path
// that ends without a folder is reported.

#include "server/commands/documents/folderactions.h"

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/searchcmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/drivers/librarylog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace cdtws;

namespace {

constexpr LONG kCfgCmdNew = 3;
constexpr LONG kCfgCmdDelete = 9;
constexpr std::size_t kCfgCmdParentDepth = 1612;   // LONG, the parent path of a new folder
constexpr std::size_t kCfgCmdParentPath = 1616;    // 15 FolderIds
constexpr std::size_t kFolderCfgWord776 = 776;
constexpr std::size_t kPathTextSize = 512;

constexpr LONG kSearchFolderIds = 8;
constexpr DWORD kFolderPageSize = 2000;
constexpr DWORD kMemberPageSize = 100;
constexpr DWORD kRevisionPageSize = 500;
// Folder id search below a path: children (1), folders read (bit 3), folders
// of category 0 kept (bit 9).
constexpr DWORD kChildrenSearchFlags = 0x1 | 0x8 | 0x200;
constexpr DWORD kMembersByFolder = 0;
constexpr DWORD kMembersByDocument = 1;
constexpr std::size_t kFolderSearchPathCount = 1844;
constexpr std::size_t kFolderSearchPath = 1848;

constexpr LONG kAccessSubjectUser = vyxDmObjTypeUserCfg;
constexpr LONG kAccessSubjectGroup = vyxDmObjTypeGroupCfg;
constexpr std::size_t kAccessSubjectLibType = 992;

struct ObjectDeleter {
    void operator()(DmObj* object) const { vyxdmobj_ObjectAllocFree(&object); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;

ObjectPtr allocate(LONG libType, LONG kind)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr)))
        return nullptr;
    return ObjectPtr(object);
}

template <class T>
T* as(const ObjectPtr& object)
{
    return reinterpret_cast<T*>(object.get());
}

bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(*a) != fold(*b))
            return false;
    }
    return *a == *b;
}

// A configuration command on one object through the driver; chain, when
// given, is the parent path of a new folder.
HRESULT configure(LONG code, DmObj* object, IVyxDmsLibrary* driver, const FolderLink* chain = nullptr)
{
    ObjectPtr command = allocate(libraryType(driver), vyxDmObjTypeCfgCmd);
    if (!command)
        return E_OUTOFMEMORY;
    field<LONG>(command.get(), kCfgCmdOperation) = code;
    if (chain) {
        const LONG depth = std::clamp<LONG>(chain->lNodeCount, 0, kFolderLinkMaxNodes);
        field<LONG>(command.get(), kCfgCmdParentDepth) = depth;
        std::memcpy(&field<BYTE>(command.get(), kCfgCmdParentPath), chain->aNodes,
                    sizeof(FolderId) * static_cast<std::size_t>(depth));
    }
    return vyxlbcmd_cmdProcessServiceCfgCmd(object, as<CfgCmd>(command), driver);
}

HRESULT writeMembership(const FolderId& folder, const DocId& document, LONG code, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    ObjectPtr member = allocate(libType, vyxDmObjTypeFolderMember);
    if (!member)
        return E_OUTOFMEMORY;
    as<FolderMember>(member)->member = document;
    as<FolderMember>(member)->folder = folder;
    as<FolderMember>(member)->folder.lLibType = libType;
    return configure(code, member.get(), driver);
}

// A search record of the category, run through this library's search entry;
// the result VARIANT is handed to read.
template <class Fill, class Read>
HRESULT search(LONG category, DWORD pageSize, DWORD flags, bool* more, IVyxDmsLibrary* driver, Fill fill, Read read)
{
    ObjectPtr record = allocate(libraryType(driver), vyxDmObjTypeVyxSearch);
    if (!record)
        return E_OUTOFMEMORY;
    auto* s = as<VyxSearch>(record);
    s->lSearchType = category;
    s->lLimit2 = static_cast<LONG>(pageSize);
    s->dwCriteriaFlags = flags;
    fill(s);
    plat::Variant result;
    const HRESULT hr = vyxcdtws_vyxSearchCmd(s, &result, driver);
    if (more)
        *more = s->lLimit1 != 0;
    return SUCCEEDED(hr) ? read(&result) : hr;
}

// The memberships of a folder (folderText) or of a document.
HRESULT searchMembers(std::vector<FolderMemberEntry>* found, bool* more, const char* folderText,
                      const DocId* document, DWORD pageSize, IVyxDmsLibrary* driver)
{
    found->clear();
    const DWORD mode = document ? kMembersByDocument : kMembersByFolder;
    return search(
        kVyxSearchFolderMembers, pageSize, mode, more, driver,
        [&](VyxSearch* s) {
            if (document) {
                vyxSearchSetMemberDocument(s, *document);
            } else if (folderText && s->hdr.libType == vyxLibTypeBrixomDS) {
                FolderId& folder = field<FolderId>(s, kVyxSearchMemberObject);
                folder = FolderId{};
                vyxutil_utlSafeStrcpy(folder.achLocalId, sizeof folder.achLocalId, folderText);
                folder.lLibType = vyxLibTypeBrixomDS;
            } else if (folderText) {
                vyxutil_utlSafeStrcpy(&field<char>(s, kVyxSearchMemberFolderText), kVyxSearchMemberTextSize, folderText);
            }
        },
        [&](VARIANT* result) {
            utlVyxList list{};
            const HRESULT hr = vyxdmobj_FolderMemberListCreateFromVariant(&list, result);
            if (SUCCEEDED(hr))
                for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(FolderMemberEntry)); ++i)
                    found->push_back(*static_cast<const FolderMemberEntry*>(
                        vyxutil_utlVyxListItem(&list, i, sizeof(FolderMemberEntry))));
            vyxdmobj_FolderMemberListFree(&list);
            return hr;
        });
}

// The folder of a member row, in the library's folders.
FolderId folderOfRow(const FolderMemberEntry& row, LONG libType)
{
    FolderId folder{};
    vyxutil_utlSafeStrcpy(folder.achLocalId, sizeof folder.achLocalId, row.achLocalFolderId);
    folder.lLibType = libType;
    return folder;
}

const char* folderText(const FolderId& folder)
{
    return (folder.dwFlags & kFolderIdRepository) ? folder.achRepositoryId : folder.achLocalId;
}

// Deletes the folder when no document is left in it; judged for the login,
// only where its level lets it delete the folder (E_ACCESSDENIED where not:
// the folder stays).
HRESULT deleteFolderIfEmpty(const FolderId& folder, bool judged, IVyxDmsLibrary* driver)
{
    std::vector<FolderMemberEntry> members;
    if (FAILED(searchMembers(&members, nullptr, folderText(folder), nullptr, kMemberPageSize, driver)) ||
        !members.empty())
        return S_OK;
    ObjectPtr object = allocate(libraryType(driver), vyxDmObjTypeFolder);
    if (!object)
        return S_OK;
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, folderText(folder));
    field<FolderId>(object.get(), offsetof(FolderCfg, dwOptions)) = folder;
    if (judged && FAILED(vyxcfuts_folderChangeAllowed(kCfgCmdDelete, nullptr, object.get(), driver)))
        return E_ACCESSDENIED;
    configure(kCfgCmdDelete, object.get(), driver);
    return S_OK;
}

// Whether the driver's login may place something in the folder (a document,
// or a new folder below it) or take a document out of it: level 2, as for a
// member written through the configuration command.
HRESULT memberChangeAllowed(const FolderId& folder, IVyxDmsLibrary* driver)
{
    FolderMember member{};
    member.hdr.objType = vyxDmObjTypeFolderMember;
    member.folder = folder;
    return vyxcfuts_folderChangeAllowed(kCfgCmdNew, nullptr, reinterpret_cast<const DmObj*>(&member), driver);
}

// Takes the document out of every folder that holds it; judged for the
// login, only out of those where its level lets it take a document out,
// the others keeping it. A page of rows is searched again after its
// memberships are gone, while the search says more rows exist or the page
// came back full, and as long as a round removed one. True when a folder
// kept the document for the lack of the login's level.
bool removeFromEveryFolder(const DocId& document, bool judged, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    bool refused = false;
    for (;;) {
        std::vector<FolderMemberEntry> rows;
        bool more = false;
        if (FAILED(searchMembers(&rows, &more, nullptr, &document, kMemberPageSize, driver)))
            return refused;
        bool removed = false;
        for (const FolderMemberEntry& row : rows) {
            const FolderId folder = folderOfRow(row, libType);
            if (judged && FAILED(memberChangeAllowed(folder, driver))) {
                refused = true;
                continue;
            }
            DocId member{};
            vyxdmobj_DocIdSetIdAndVersion(&member, libType, row.achItemId, nullptr);
            removed |= SUCCEEDED(writeMembership(folder, member, kCfgCmdDelete, driver));
        }
        if (!removed || (!more && rows.size() < kMemberPageSize))
            return refused;
    }
}

// The folders of the old document become folders of the new one. Judged
// for the login, the old document must be one it may read (its folders are
// what the copy tells), and the new one goes only into the folders where
// its level lets it place a document, as an assignment would.
HRESULT copyToRevision(const DocId& oldId, const DocId& newId, bool judged, IVyxDmsLibrary* driver)
{
    if (judged && FAILED(vyxcfuts_documentReadAllowed(&oldId, driver)))
        return E_ACCESSDENIED;
    const LONG libType = libraryType(driver);
    std::vector<FolderMemberEntry> rows;
    if (FAILED(searchMembers(&rows, nullptr, nullptr, &oldId, kRevisionPageSize, driver)))
        return S_OK;
    bool refused = false;
    for (const FolderMemberEntry& row : rows) {
        const FolderId folder = folderOfRow(row, libType);
        if (judged && FAILED(memberChangeAllowed(folder, driver)))
            refused = true;
        else
            writeMembership(folder, newId, kCfgCmdNew, driver);
    }
    return refused ? E_ACCESSDENIED : S_OK;
}

// The folder below the chain whose display name is the level.
bool findLevel(FolderId* found, const FolderLink& chain, const std::string& level, IVyxDmsLibrary* driver)
{
    bool matched = false;
    search(
        kSearchFolderIds, kFolderPageSize, kChildrenSearchFlags, nullptr, driver,
        [&](VyxSearch* s) {
            field<LONG>(s, kFolderSearchPathCount) = chain.lNodeCount;
            std::memcpy(&field<BYTE>(s, kFolderSearchPath), chain.aNodes,
                        sizeof(FolderId) * static_cast<std::size_t>(chain.lNodeCount));
        },
        [&](VARIANT* result) {
            utlVyxList list{};
            const HRESULT hr = vyxdmobj_FolderIdListCreateFromVariant(&list, result);
            for (DWORD i = 0; SUCCEEDED(hr) && i < vyxutil_utlVyxListHeldCount(&list, sizeof(FolderId)); ++i) {
                const auto* id = static_cast<const FolderId*>(vyxutil_utlVyxListItem(&list, i, sizeof(FolderId)));
                char name[sizeof id->achName] = {};
                vyxutil_utlSafeStrcpy(name, sizeof name, id->achName);
                if (sameIgnoringCase(name, level.c_str())) {
                    *found = *id;
                    matched = true;
                    break;
                }
            }
            vyxdmobj_FolderIdListFree(&list);
            return hr;
        });
    return matched;
}

// The access entries of the action, written or deleted on a new folder.
void applyAccess(const FolderId& folder, const FolderAction& action, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    for (const FolderActionAccess& entry : action.aAccess) {
        const DWORD kind = entry.dwFlags & kFolderAccessKindMask;
        const DWORD operation = (entry.dwFlags >> kFolderAccessOperationShift) & kFolderAccessOperationMask;
        if ((kind != kFolderAccessKindUser && kind != kFolderAccessKindGroup) ||
            (operation != kFolderAccessAdd && operation != kFolderAccessDelete))
            continue;
        ObjectPtr access = allocate(libType, vyxDmObjTypeFolderAccess);
        if (!access)
            return;
        auto* a = as<FolderAccess>(access);
        a->folder = folder;
        a->lNumber = kind == kFolderAccessKindUser ? kAccessSubjectUser : kAccessSubjectGroup;
        field<LONG>(a, kAccessSubjectLibType) = libType;
        char name[sizeof entry.achName] = {};
        std::memcpy(name, entry.achName, sizeof name - 1);
        vyxutil_utlSafeStrcpy(a->achName, sizeof a->achName, name);
        a->lValue = static_cast<LONG>((entry.dwFlags >> kFolderAccessLevelShift) & kFolderAccessLevelMask);
        configure(operation == kFolderAccessAdd ? kCfgCmdNew : kCfgCmdDelete, access.get(), driver);
    }
}

// A new folder named by the level below the chain; its id, or an empty one.
FolderId createLevel(const FolderLink& chain, const std::string& level, const FolderAction& action,
                     IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    FolderId created{};
    ObjectPtr object = allocate(libType, vyxDmObjTypeFolder);
    if (!object)
        return created;
    auto* folder = as<FolderCfg>(object);
    vyxutil_utlSafeStrcpy(folder->hdr.achName, sizeof folder->hdr.achName, level.c_str());
    vyxutil_utlSafeStrcpy(folder->achText42, sizeof folder->achText42, level.c_str());
    folder->dwOptions &= ~DWORD{0x7};
    field<LONG>(folder, kFolderCfgWord776) = 0;
    folder->lLibType = libType;
    if (FAILED(configure(kCfgCmdNew, object.get(), driver, &chain)))
        return created;
    created = field<FolderId>(object.get(), offsetof(FolderCfg, dwOptions));
    created.lLibType = libType;
    FolderId probe = created;
    if (vyxdmobj_FolderIdIsEmpty(&probe))
        return FolderId{};
    applyAccess(created, action, driver);
    return created;
}

// The levels of a path text: at most 15, each trimmed, ending at an empty one.
std::vector<std::string> levelsOf(const char* path)
{
    std::vector<std::string> levels;
    std::string rest = path;
    while (levels.size() < static_cast<std::size_t>(kFolderPathMaxLevels)) {
        const auto cut = rest.find(kFolderPathSeparator);
        std::string level = trimmed(rest.substr(0, cut));
        if (level.empty())
            break;
        levels.push_back(level);
        if (cut == std::string::npos)
            break;
        rest = rest.substr(cut + 1);
    }
    return levels;
}

// The folders of a path, found or made (vyxcdtws_processFolderActionCreate);
// judged for the login where it comes with a client's command.
HRESULT createPath(FolderId* folder, const FolderAction* action, DmObj* profile, bool judged, IVyxDmsLibrary* driver);

// A command record for command 20 with the mode and the folder, run for one document.
HRESULT assignOne(LONG mode, DWORD flags, const FolderId& folder, DocId* document, IVyxDmsLibrary* driver)
{
    ObjectPtr command = allocate(libraryType(driver), vyxDmObjTypeDmCmd);
    if (!command)
        return E_OUTOFMEMORY;
    auto* cmd = as<DmCmd>(command);
    cmd->cmdId = 20;
    field<DWORD>(cmd, kFolderAssignFlags) = flags;
    field<LONG>(cmd, kFolderAssignMode) = mode;
    field<FolderId>(cmd, kFolderAssignFolder) = folder;
    utlVyxList ids{};
    HRESULT hr = vyxdmobj_DocIdListCreate(&ids, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_DocIdListAddObject(&ids, document);
    if (SUCCEEDED(hr))
        hr = vyxcdtws_folderassignDocIdList(cmd, &ids, nullptr, driver);
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}

} // namespace

namespace {

// Commands 19 and 20; judged: for the login the command came with, as the
// command runs as the server's own.
HRESULT folderAssign(DmCmd* cmd, utlVyxList* docIds, bool judged, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_folderassignDocIdList");
    if (!cmd) {
        timing.end(kNoCommandRecord);
        return kNoCommandRecord;
    }
    const DWORD flags = field<DWORD>(cmd, kFolderAssignFlags);
    const LONG mode = field<LONG>(cmd, kFolderAssignMode);
    const DWORD count = docIds ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    const auto document = [&](DWORD i) { return *static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId))); };
    switch (mode) {
    case kFolderAssignModeAssign:
    case kFolderAssignModeRemove: {
        if (mode == kFolderAssignModeAssign && (flags & 1)) {
            FolderAction action;
            std::memcpy(&action, &field<BYTE>(cmd, kFolderAssignFolder), sizeof action);
            FolderId created{};
            const HRESULT hr = createPath(&created, &action, nullptr, judged, driver);
            std::memset(&field<BYTE>(cmd, kFolderAssignFolder), 0, sizeof action);
            field<FolderId>(cmd, kFolderAssignFolder) = created;
            if (hr == E_ACCESSDENIED) {
                timing.end(hr);
                return hr;
            }
            if (FAILED(hr))
                break;   // no folder to assign to
        }
        const FolderId folder = field<FolderId>(cmd, kFolderAssignFolder);
        // The command runs as the server's own, so the folder's level is
        // judged here, for the login the command came with: a folder the
        // path made just now gave it its creator's level.
        if (judged && FAILED(memberChangeAllowed(folder, driver))) {
            timing.end(E_ACCESSDENIED);
            return E_ACCESSDENIED;
        }
        const LONG code = mode == kFolderAssignModeAssign ? kCfgCmdNew : kCfgCmdDelete;
        for (DWORD i = 0; i < count; ++i)
            writeMembership(folder, document(i), code, driver);
        if (mode == kFolderAssignModeRemove && (flags & 1))
            if (const HRESULT hr = deleteFolderIfEmpty(folder, judged, driver); FAILED(hr)) {
                timing.end(hr);
                return hr;
            }
        break;
    }
    case kFolderAssignModeRemoveFromAll: {
        bool refused = false;
        for (DWORD i = 0; i < count; ++i)
            refused |= removeFromEveryFolder(document(i), judged, driver);
        if (refused) {
            timing.end(E_ACCESSDENIED);
            return E_ACCESSDENIED;
        }
        break;
    }
    case kFolderAssignModeCopyToRevision: {
        const HRESULT hr = copyToRevision(field<DocId>(cmd, kFolderAssignOldDocId),
                                          field<DocId>(cmd, kFolderAssignNewDocId), judged, driver);
        if (FAILED(hr)) {
            timing.end(hr);
            return hr;
        }
        break;
    }
    default:
        break;
    }
    timing.end(S_OK);
    return S_OK;
}

}  // namespace

HRESULT vyxcdtws_folderassignDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return folderAssign(cmd, docIds, true, driver);
}

HRESULT cdtws::folderassignAccepted(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    return folderAssign(cmd, docIds, false, driver);
}


HRESULT vyxcdtws_processFolderAction(const FolderAction* action, DocId* docId, DmObj* profile,
                                     IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_processFolderAction");
    try {
        char folderId[sizeof action->achFolderId] = {};
        if (action)
            std::memcpy(folderId, action->achFolderId, sizeof folderId - 1);
        if (!action || !docId || !driver || sameIgnoringCase(trimmed(folderId).c_str(), kFolderRootId)) {
            timing.end(S_OK);
            return S_OK;
        }
        FolderId folder{};
        const bool repository = (action->dwAction & kFolderActionRepositoryId) != 0;
        folder.dwFlags = repository ? kFolderIdRepository : 0;
        folder.lLibType = libraryType(driver);
        if (repository)
            vyxutil_utlSafeStrcpy(folder.achRepositoryId, sizeof folder.achRepositoryId, folderId);
        else
            vyxutil_utlSafeStrcpy(folder.achLocalId, sizeof folder.achLocalId, folderId);
        switch (action->dwAction & kFolderActionMask) {
        case kFolderActionAssign: assignOne(kFolderAssignModeAssign, 0, folder, docId, driver); break;
        case kFolderActionRemove: assignOne(kFolderAssignModeRemove, 0, folder, docId, driver); break;
        case kFolderActionCreateAndAssign: {
            FolderId created{};
            if (SUCCEEDED(vyxcdtws_processFolderActionCreate(&created, action, profile, driver)))
                assignOne(kFolderAssignModeAssign, 0, created, docId, driver);
            break;
        }
        case kFolderActionRemoveFromAll: assignOne(kFolderAssignModeRemoveFromAll, 0, folder, docId, driver); break;
        case kFolderActionRemoveAndDeleteEmpty: assignOne(kFolderAssignModeRemove, 1, folder, docId, driver); break;
        default: break;
        }
    } catch (...) {
        CDTWS_ERROR("ERROR: exception in a folder action");
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_processFolderActionCreate(FolderId* folder, const FolderAction* action, DmObj* profile,
                                           IVyxDmsLibrary* driver)
{
    return createPath(folder, action, profile, false, driver);
}

namespace {

// Judged for the login, a level is made only below a folder where the
// login's level lets it place a folder; E_ACCESSDENIED where not, and
// nothing is made below.
HRESULT createPath(FolderId* folder, const FolderAction* action, DmObj* profile, bool judged, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_processFolderActionCreate");
    HRESULT hr = E_FAIL;
    try {
        if (folder && action && driver) {
            char path[kPathTextSize] = {};
            std::memcpy(path, action->achFolderPath, sizeof action->achFolderPath - 1);
            if (profile)
                vyxdmobj_DocProfileModifyString(path, sizeof path, profile);
            FolderLink chain{};
            chain.lNodeCount = 1;
            vyxutil_utlSafeStrcpy(chain.aNodes[0].achLocalId, sizeof chain.aNodes[0].achLocalId, kFolderRootId);
            chain.aNodes[0].lLibType = libraryType(driver);
            FolderId current{};
            bool creating = false;
            for (const std::string& level : levelsOf(path)) {
                current = FolderId{};
                if (creating || !findLevel(&current, chain, level, driver)) {
                    if (judged && !creating && FAILED(memberChangeAllowed(chain.aNodes[chain.lNodeCount - 1], driver))) {
                        timing.end(E_ACCESSDENIED);
                        return E_ACCESSDENIED;
                    }
                    creating = true;
                    current = createLevel(chain, level, action[0], driver);
                }
                FolderId probe = current;
                if (vyxdmobj_FolderIdIsEmpty(&probe))
                    break;   // nothing below a level that could not be had
                if (chain.lNodeCount < kFolderLinkMaxNodes)
                    chain.aNodes[chain.lNodeCount++] = current;
            }
            FolderId probe = current;
            if (!vyxdmobj_FolderIdIsEmpty(&probe)) {
                *folder = current;
                hr = S_OK;
            }
        }
    } catch (...) {
        CDTWS_ERROR("ERROR: exception while creating a folder path");
        hr = E_FAIL;
    }
    timing.end(hr);
    return hr;
}

}  // namespace
