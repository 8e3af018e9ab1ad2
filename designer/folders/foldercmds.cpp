// designer/folders/foldercmds.cpp — what the folder dialog sends to the
// library: folder commands on folder objects and paths, deletes with the
// folders below, access entries, and the assignment command of documents;
// with the two questions asked before a delete and a drop.

#include "designer/folders/clfrinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include <cstring>

namespace clfr {

namespace {

constexpr LONG kFolderCommandCode = 12;
constexpr std::size_t kPathDepth = 1612;        // the command's path: count, then 15 folder ids
// The ids start right behind the LONG count, 1612 + 4 = 1616, so the two offsets have to move
// together. The search path below is laid out the same way, 1844 + 4 = 1848.
constexpr std::size_t kPath = 1616;
constexpr std::size_t kSourceFolder = 8936;     // the source folder of a copy
constexpr std::size_t kFolderIdInObject = 500;  // a folder object's own id

// Searches of folder lists (search record kind 77).
constexpr LONG kScopeFolders = 8;
constexpr LONG kScopeAccess = 10;
constexpr LONG kTypeFolderIds = 16;
constexpr LONG kTypeAccessList = 17;
constexpr LONG kMaxResults = 2000;
constexpr DWORD kLinksOfPath = 1u << 5;         // bits 0 to 2 clear
constexpr std::size_t kSearchPathCount = 1844;
constexpr std::size_t kSearchPath = 1848;

// A folder access object (kind 58): the folder, the owner's header, the level.
constexpr std::size_t kAccessFolder = 500;
constexpr std::size_t kAccessOwner = 988;
constexpr std::size_t kAccessLevelField = 1412;

// The assignment command (kind 76).
constexpr LONG kAssignCommandId = 20;
constexpr std::size_t kFlagsWord = 504;
constexpr std::size_t kActionWord = 1264;       // bits 0 to 7: the command id again
constexpr std::size_t kFolderActionCode = 3832;
constexpr std::size_t kFolderIdInCommand = 3836;
// Together 0x1803. assignmentCommand clears 0x20 first and then sets these bits, leaving the other
// bits of the word as the allocation made them.
constexpr DWORD kAssignFlagsSet = 0x1 | 0x2 | 0x800 | 0x1000;
constexpr DWORD kAssignFlagsCleared = 0x20;
constexpr LONG kActionAssign = 3;
constexpr LONG kActionRemove = 9;

// The folders a document is filed in (configuration search, kind 11, by
// document).
constexpr LONG kTypeFolderMembers = 19;
constexpr DWORD kMembersOfDocument = 1;
constexpr LONG kMembersPage = 500;

// Allocates a library object of the given kind and hands its ownership to the returned pointer. A
// null lib is allowed and gives library type 0. A failed allocation comes back as null, which
// callers turn into E_OUTOFMEMORY or their own null or unknown result.
ObjectPtr newObject(const ClientLib* lib, LONG kind)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib ? lib->session.hdr.libType : 0, kind, nullptr)))
        return nullptr;
    return ObjectPtr(object);
}

// Writes a field by byte offset, for records whose layout is known here by offsets. Callers name T
// explicitly because its size decides how many bytes are overwritten. The offset plus that size
// must lie inside the allocated record, as no length is passed in. memcpy keeps the write valid at
// an offset that is not aligned for T.
template <class T>
void put(void* record, std::size_t offset, const T& value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
template <class T>
T get(const void* record, std::size_t offset)
{
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

// Builds a configuration command with code 12 and the given sub code. A null path or source leaves
// that part of the new record as the allocation set it. The result is null when memory runs out,
// and send accepts that, so callers can pass it on without a check of their own.
ObjectPtr folderCommand(const ClientLib* lib, LONG subCode, const FolderLink* path, const FolderId* source)
{
    ObjectPtr command = newObject(lib, vyxDmObjTypeCfgCmd);
    if (!command)
        return command;
    put<LONG>(command.get(), kCfgCmdCode, kFolderCommandCode);
    put<LONG>(command.get(), kCfgCmdSubCode, subCode);
    if (path) {
        // The clamped depth is used for both the stored count and the length of the copy, so the
        // count in the command matches the ids behind it even when the caller's lNodeCount is out
        // of range.
        const LONG depth = pathDepth(*path);
        put<LONG>(command.get(), kPathDepth, depth);
        std::memcpy(reinterpret_cast<BYTE*>(command.get()) + kPath, path->aNodes,
                    sizeof(FolderId) * static_cast<std::size_t>(depth));
    }
    if (source)
        put<FolderId>(command.get(), kSourceFolder, *source);
    return command;
}

// Runs a command on an object through the configuration library. A null command is reported here
// as E_OUTOFMEMORY, which lets callers build the command inside the argument list. The text
// written to the error buffer is dropped, so callers learn of a failure by the HRESULT alone.
HRESULT send(ClientLib* lib, DmObj* object, const ObjectPtr& command, plat::HWND window)
{
    if (!command)
        return E_OUTOFMEMORY;
    char error[256] = {};
    return vyxcfgutil_cfgobjCmd(error, object, reinterpret_cast<CfgCmd*>(command.get()), lib, window);
}

// ---- Question before a delete (dialog 2300) ----------------------------------------------------

constexpr UINT kDeleteQuestion = 2300;
constexpr int kDeleteCancel = 2301;
constexpr int kDeleteOther1 = 2302;
constexpr int kDeleteOther2 = 2303;
constexpr int kDeleteAll = 2304;
constexpr int kDeleteFolderAlone = 2305;
constexpr int kDeleteText = 2306;
constexpr UINT kDeleteOneText = 2334;
constexpr UINT kDeleteManyText = 2335;

// Asks how far a delete should reach. The two hidden buttons have no handling of their own in
// onCommand; the choice is between the whole branch, the folder alone and cancel. The count given
// to the constructor decides which text and buttons appear.
class DeleteQuestion : public plat::Dialog {
public:
    explicit DeleteQuestion(DWORD count)
        : Dialog(plat::DialogTemplate{kDeleteQuestion, "Delete folder",
                                      {{kDeleteText, plat::ControlKind::kStatic},
                                       {kDeleteOther1, plat::ControlKind::kButton, "Yes", plat::style::kHidden},
                                       {kDeleteOther2, plat::ControlKind::kButton, "No", plat::style::kHidden},
                                       {kDeleteAll, plat::ControlKind::kButton, "All"},
                                       {kDeleteFolderAlone, plat::ControlKind::kButton, "Folder only"},
                                       {kDeleteCancel, plat::ControlKind::kButton, "Cancel"}}},
                 resources()),
          count_(count)
    {
    }
    // 1 for the folder with those below it, 2 for the folder alone. It stays 0 on cancel, so it
    // has a meaning only after doModal returned IDOK.
    int answer = 0;

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        showControl(kDeleteOther1, false);
        showControl(kDeleteOther2, false);
        // With a count of 0 or 1 the All button disappears, which leaves "Folder only" as the one
        // way to agree. The answer is then 2, and the caller sends the plain delete instead of the
        // one for a whole branch.
        if (count_ < 2) {
            setItemText(kDeleteText, resourceString(kDeleteOneText));
            showControl(kDeleteAll, false);
        } else {
            std::string text = resourceString(kDeleteManyText);
            // The number is put in by a text search, not by a format function, so a resource text
            // without %d is shown as it stands and other percent signs do no harm. With a count of
            // 3, "%d folders" would become "3 folders".
            if (const auto at = text.find("%d"); at != std::string::npos)
                text.replace(at, 2, std::to_string(count_));
            setItemText(kDeleteText, text);
        }
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kDeleteAll || id == kDeleteFolderAlone) {
            answer = id == kDeleteAll ? 1 : 2;
            endDialog(plat::IDOK);
        } else if (id == kDeleteCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            Dialog::onCommand(id);
        }
    }

private:
    DWORD count_;
};

// ---- Question of a drop (dialog 2310) ------------------------------------------------------------

constexpr UINT kDropQuestion = 2310;
constexpr int kDropCancel = 2311;
constexpr int kDropMove = 2312;
constexpr int kDropCopy = 2313;
constexpr int kDropText = 2314;

class DropQuestion : public plat::Dialog {
public:
    DropQuestion()
        : Dialog(plat::DialogTemplate{kDropQuestion, "Move or copy",
                                      {{kDropText, plat::ControlKind::kStatic, "Move the folder here, or copy it?"},
                                       {kDropMove, plat::ControlKind::kButton, "Move", plat::style::kDefaultButton},
                                       {kDropCopy, plat::ControlKind::kButton, "Copy"},
                                       {kDropCancel, plat::ControlKind::kButton, "Cancel"}}},
                 resources())
    {
    }
    // 1 for move, 2 for copy, 0 as long as neither button was pressed. askMoveOrCopy passes these
    // numbers on unchanged.
    int answer = 0;

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kDropMove || id == kDropCopy) {
            answer = id == kDropMove ? 1 : 2;
            endDialog(plat::IDOK);
        } else if (id == kDropCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            Dialog::onCommand(id);
        }
    }
};

}  // namespace

// Sends a folder command whose subject is a folder object, with the parent path carried inside the
// command. The source folder is optional and may be null. The folder object stays the caller's.
HRESULT folderObjectCommand(ClientLib* lib, LONG subCode, const FolderLink& parentPath, DmObj* folder,
                            const FolderId* source, plat::HWND window)
{
    if (!lib || !folder)
        return E_INVALIDARG;
    return send(lib, folder, folderCommand(lib, subCode, &parentPath, source), window);
}

// Sends a folder command whose subject is a path instead of a folder object. The first path
// becomes the object the command acts on; the second, which may be null, goes into the command's
// own path field. Swapping the two would exchange subject and parameter.
HRESULT folderPathCommand(ClientLib* lib, LONG subCode, const FolderLink& path, const FolderLink* second,
                          plat::HWND window)
{
    if (!lib)
        return E_INVALIDARG;
    ObjectPtr link = newObject(lib, vyxDmObjTypeFolderLink);
    if (!link)
        return E_OUTOFMEMORY;
    // The path is copied into a freshly allocated link object because the library takes a DmObj
    // with an initialized header. Only the count and the nodes are taken over, so the header made
    // by the allocation stays in place.
    auto* target = reinterpret_cast<FolderLink*>(link.get());
    target->lNodeCount = pathDepth(path);
    std::memcpy(target->aNodes, path.aNodes, sizeof target->aNodes);
    return send(lib, link.get(), folderCommand(lib, subCode, second, nullptr), window);
}

// Deletes the last folder of the path, with or without the folders below it. Without ask the whole
// branch goes. A cancelled question returns S_FALSE, which SUCCEEDED counts as success, so a
// caller that must know whether a delete was sent has to compare with S_OK.
HRESULT deleteWithSubfolders(ClientLib* lib, const FolderLink& path, bool ask, plat::HWND window)
{
    const LONG depth = pathDepth(path);
    if (!lib || depth == 0)
        return E_INVALIDARG;
    // The folder to delete is the deepest node. The check for depth 0 above has to come first, or
    // the index would be -1.
    const FolderId& folder = path.aNodes[depth - 1];
    int answer = 1;
    if (ask) {
        ObjectPtr search = newObject(lib, vyxDmObjTypeVyxSearch);
        if (!search)
            return E_OUTOFMEMORY;
        auto* s = reinterpret_cast<VyxSearch*>(search.get());
        s->lSearchType = kScopeFolders;
        s->lSubType = kTypeFolderIds;
        s->lObjKind = vyxDmObjTypeFolderLink;
        s->lLimit1 = 0;
        s->lLimit2 = kMaxResults;
        s->dwCriteriaFlags = kLinksOfPath;
        // The search path consists of the folder's own id, not the full path that leads to it,
        // hence the count of 1.
        put<LONG>(s, kSearchPathCount, 1);
        put<FolderId>(s, kSearchPath, folder);
        utlVyxList found{};
        char error[256] = {};
        const HRESULT hr = vyxcfgutil_cfgobjSearch(error, &found, s, lib, window);
        // The count is taken before the list is freed, and the list is freed before the result is
        // tested, so a failed search releases its list as well.
        const DWORD count = found.dwNumInList;
        vyxdmobj_FolderIdListFree(&found);
        if (FAILED(hr))
            return hr;
        DeleteQuestion question(count);
        if (question.doModal(window) != plat::IDOK)
            return S_FALSE;
        answer = question.answer;
    }
    // The branch delete goes by path. The other answer, 2, falls through to a delete of a folder
    // object that is built from the id alone.
    if (answer == 1)
        return folderPathCommand(lib, kFolderDeleteAll, path, nullptr, window);
    ObjectPtr object = newObject(lib, vyxDmObjTypeFolder);
    if (!object)
        return E_OUTOFMEMORY;
    put<FolderId>(object.get(), kFolderIdInObject, folder);
    // The object's header name is the folder's local id, not its display name.
    vyxutil_utlSafeStrncpy(object->hdr.achName, sizeof object->hdr.achName, folder.achLocalId,
                           sizeof folder.achLocalId);
    // This command carries the general delete code with no sub code and no path, so folderCommand,
    // which would write code 12, is not used. The lambda may return null, and send then reports
    // the lack of memory.
    return send(lib, object.get(), [&] {
        ObjectPtr command = newObject(lib, vyxDmObjTypeCfgCmd);
        if (command)
            put<LONG>(command.get(), kCfgCmdCode, vyxDmCfgCmdDelete);
        return command;
    }(), window);
}

// Sends an access entry for one folder and one owner; the code passed in decides what is done with
// it. Both objects are allocated before either is filled, so a shortage of memory ends the call
// before anything is sent.
HRESULT folderAccessCommand(ClientLib* lib, LONG code, const FolderId& folder, LONG ownerType, const char* name,
                            LONG level, plat::HWND window)
{
    if (!lib || !name)
        return E_INVALIDARG;
    ObjectPtr entry = newObject(lib, vyxDmObjTypeFolderAccess);
    ObjectPtr command = newObject(lib, vyxDmObjTypeCfgCmd);
    if (!entry || !command)
        return E_OUTOFMEMORY;
    put<FolderId>(entry.get(), kAccessFolder, folder);
    // The owner is described by a complete object header inside the entry. Starting from zero
    // keeps stray stack bytes out of the header fields that are not set here.
    DmObjHeader owner{};
    owner.objType = ownerType;
    owner.libType = lib->session.hdr.libType;
    vyxutil_utlSafeStrcpy(owner.achName, sizeof owner.achName, name);
    put<DmObjHeader>(entry.get(), kAccessOwner, owner);
    put<LONG>(entry.get(), kAccessLevelField, level);
    vyxutil_utlSafeStrncpy(entry->hdr.achName, sizeof entry->hdr.achName, folder.achLocalId, sizeof folder.achLocalId);
    put<LONG>(command.get(), kCfgCmdCode, code);
    return send(lib, entry.get(), command, window);
}

// Replaces the contents of entries with the access list of a folder. The vector is emptied first,
// so after a failure it is empty and holds nothing from an earlier folder. The pointer itself must
// not be null.
HRESULT readFolderAccess(ClientLib* lib, const FolderId& folder, std::vector<FolderAccessEntry>* entries,
                         plat::HWND window)
{
    entries->clear();
    ObjectPtr search = newObject(lib, vyxDmObjTypeVyxSearch);
    if (!search)
        return E_OUTOFMEMORY;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    s->lSearchType = kScopeAccess;
    s->lSubType = kTypeAccessList;
    s->lObjKind = vyxDmObjTypeFolderAccess;
    s->lLimit2 = kMaxResults;
    // For this search the folder id is laid over the record from dwCriteriaFlags onwards, in the
    // place where the other searches keep their flag word. Setting dwCriteriaFlags after this line
    // would damage the id.
    put<FolderId>(s, offsetof(VyxSearch, dwCriteriaFlags), folder);
    utlVyxList found{};
    char error[256] = {};
    const HRESULT hr = vyxcfgutil_cfgobjSearch(error, &found, s, lib, window);
    if (SUCCEEDED(hr)) {
        // The entries are copied into the vector before the list that owns the array is freed
        // below.
        const DWORD n = vyxutil_utlVyxListHeldCount(&found, sizeof(FolderAccessEntry));
        const auto* items = static_cast<const FolderAccessEntry*>(found.pArray.get());
        entries->assign(items, items + n);
    }
    vyxdmobj_FolderAccessListFree(&found);
    return hr;
}

// Deleter of CommandPtr: a command comes from the object allocator and has to go back to it, not
// to delete. The free function wants the address of a pointer, hence the local variable.
void DmCmdFree::operator()(DmCmd* cmd) const
{
    DmObj* object = reinterpret_cast<DmObj*>(cmd);
    vyxdmobj_ObjectAllocFree(&object);
}

// Tells whether at least one of the documents is filed in the folder, with one search per
// document. The first hit ends the loop with kYes, and the first failed search ends it with
// kUnknown. kNo needs a successful search for each document; a null or empty list also gives kNo.
// With three documents and a hit on the second, the third is not looked up.
FiledIn filedIn(ClientLib* lib, const utlVyxList* docIds, const FolderId& folder, plat::HWND window)
{
    const bool repository = (folder.dwFlags & kFolderIdRepository) != 0;
    // The id to look for depends on the folder's origin: the repository id when the repository
    // flag is set, otherwise the local id.
    const std::string wanted = repository ? fieldText(folder.achRepositoryId, sizeof folder.achRepositoryId)
                                          : fieldText(folder.achLocalId, sizeof folder.achLocalId);
    const DWORD count = docIds ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        const auto* doc = static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)));
        ObjectPtr search = newObject(lib, vyxDmObjTypeVyxSearch);
        if (!doc || !search)
            return FiledIn::kUnknown;
        auto* s = reinterpret_cast<VyxSearch*>(search.get());
        s->lSearchType = kVyxSearchFolderMembers;
        s->lSubType = kTypeFolderMembers;
        s->lObjKind = vyxDmObjTypeFolderMember;
        s->lLimit2 = kMembersPage;
        s->dwCriteriaFlags = kMembersOfDocument;
        vyxSearchSetMemberDocument(s, *doc);
        utlVyxList found{};
        const HRESULT hr = vyxcfgutil_cfgobjSearch(nullptr, &found, s, lib, window);
        bool here = false;
        if (SUCCEEDED(hr)) {
            const DWORD n = vyxutil_utlVyxListHeldCount(&found, sizeof(FolderMemberEntry));
            for (DWORD k = 0; k < n && !here; ++k) {
                const auto* row = static_cast<const FolderMemberEntry*>(
                    vyxutil_utlVyxListItem(&found, k, sizeof(FolderMemberEntry)));
                here = row && fieldText(row->achLocalFolderId, sizeof row->achLocalFolderId) == wanted;
            }
        }
        // Freed before the outcome is tested, so that none of the returns below leaks the list.
        vyxdmobj_FolderMemberListFree(&found);
        if (FAILED(hr))
            return FiledIn::kUnknown;
        if (here)
            return FiledIn::kYes;
    }
    return FiledIn::kNo;
}

// Builds the command that files documents in a folder or takes them out; the two differ in the
// action code, 3 or 9. The documents are not part of it and are passed separately when it is
// processed. Null means the allocation failed.
CommandPtr assignmentCommand(const ClientLib* lib, bool assign, const FolderId& folder)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDmCmd,
                                              nullptr)))
        return nullptr;
    CommandPtr cmd(reinterpret_cast<DmCmd*>(object));
    cmd->cmdId = kAssignCommandId;
    // Replaces the low byte and keeps the upper 24 bits: 0xABCD00FF would become 0xABCD0014, since
    // 20 is 0x14.
    put<DWORD>(cmd.get(), kActionWord, (get<DWORD>(cmd.get(), kActionWord) & ~0xFFu) | kAssignCommandId);
    put<DWORD>(cmd.get(), kFlagsWord, (get<DWORD>(cmd.get(), kFlagsWord) & ~kAssignFlagsCleared) |
                                               kAssignFlagsSet);
    put<LONG>(cmd.get(), kFolderActionCode, assign ? kActionAssign : kActionRemove);
    put<FolderId>(cmd.get(), kFolderIdInCommand, folder);
    return cmd;
}

// Shows the drop question and returns 1 for move, 2 for copy and 0 when it was cancelled, so 0
// means that nothing is to be done.
int askMoveOrCopy(plat::HWND owner)
{
    DropQuestion question;
    return question.doModal(owner) == plat::IDOK ? question.answer : 0;
}

}  // namespace clfr
