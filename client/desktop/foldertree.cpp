// client/desktop/foldertree.cpp — the library and folder tree below the
// library nodes: the node records, their images and order, the children read
// (from the client cache or the library server) on the first expansion, the
// home node with its special folders, the folder link that names a node's
// place, the refresh of one node's children and the folder tips.
//
// Images are indexes of the tree's image list, set on each item as the rule
// below gives them; the list itself belongs to the view.

#include "client/desktop/desktop.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/foldersearch.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/variant.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace qandsk {
namespace {

// The entry flags of a desktop folder (its word at 488).
constexpr DWORD kFolderVisible = 0x7u << 2;

// What the tree asks of the library server's folder list search beyond the
// list itself (each folder's count of children and its description).
constexpr DWORD kFolderListFlagsMore = (1u << 5) | (1u << 8);

constexpr LONG kSourceCache = 0;
constexpr LONG kSourceServer = 1;

constexpr std::size_t kTipChars = 1024;

const char* const kRootToken = kFolderRootId;

std::string boundedText(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

bool isRepositoryFolder(const FolderId& id)
{
    return (id.dwFlags & kFolderIdRepository) != 0;
}

// The entry of a library's root: a desktop or a repository folder id.
DesktopFolder rootFolder(LONG libType, bool repository)
{
    DesktopFolder root{};
    FolderId& id = root.folder;
    id.lLibType = libType;
    if (repository) {
        id.dwFlags = kFolderIdRepository;
        // A type the tree does not know keeps an empty id.
        if (libType >= vyxLibTypeVelcorDoc && libType <= vyxLibTypeHoldfastMgr)
            vyxutil_utlSafeStrcpy(id.achRepositoryId, sizeof id.achRepositoryId, kRootToken);
    } else {
        vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, kRootToken);
        vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, kRootToken);
    }
    return root;
}

// The children a folder entry announces before they are read.
bool announcesChildren(const DesktopFolder& folder)
{
    const FolderId& id = folder.folder;
    if (isRepositoryFolder(id) && id.lLibType == vyxLibTypeVelcorDoc && (id.dwKind & kFolderIdKindMask) == 2)
        return false;
    if (folder.dwAccess & kDesktopFolderCounted)
        return folder.lSubfolders > 0;
    return true;
}

// A special folder under the home node: its kind, its label and the switch
// (bit of the home-folder switches) that asks for it.
struct SpecialFolder {
    int kind;
    UINT label;
    DWORD bit;
    bool notForHoldfast;
};
constexpr SpecialFolder kSpecialFolders[] = {
    {kNodeRecent, 5156, 1u << 2, true},
    {kNodeCheckedOut, 5157, 1u << 3, false},
    {kNodeMine, 5158, 1u << 1, false},
    {kNodeWorkInProgress, 5159, 1u << 4, false},
};
constexpr UINT kHomeLabel = 5155;
constexpr UINT kReadingFromCache = 5176;
constexpr UINT kReadingFromLibrary = 5177;

} // namespace

// ---- Node records ------------------------------------------------------------------------------

plat::TreeItem DesktopControl::insertNode(plat::TreeItem parent, plat::TreeItem after, const std::string& text,
                                          TreeNode record, const NodeTree* in)
{
    const NodeTree at = in ? *in : ownNodeTree();
    const plat::TreeItem item = at.tree->insertTreeItem(parent, after, text);
    if (item == 0)
        return 0;
    record.item = item;
    if (record.kind == kNodeFolder && !record.link)
        if (const auto above = at.nodes->find(parent); above != at.nodes->end() && above->second.kind == kNodeFolder)
            record.folderPath = childFolderPath(above->second);
    TreeNode& stored = (*at.nodes)[item] = record;
    const int image = nodeImage(stored, false);
    at.tree->setTreeItemImage(item, image, image);
    return item;
}

void DesktopControl::deleteNodeChildren(plat::TreeItem item)
{
    plat::Control* t = tree();
    // The records of everything below go with the items.
    std::vector<plat::TreeItem> below = t->treeChildren(item);
    for (std::size_t i = 0; i < below.size(); ++i)
        for (plat::TreeItem child : t->treeChildren(below[i]))
            below.push_back(child);
    for (plat::TreeItem child : t->treeChildren(item))
        t->deleteTreeItem(child);
    for (plat::TreeItem gone : below)
        treeNodes.erase(gone);
}

void DesktopControl::updateNodeImages(plat::TreeItem item, bool selected)
{
    const TreeNode* n = node(item);
    if (n == nullptr)
        return;
    const int image = nodeImage(*n, selected);
    tree()->setTreeItemImage(item, image, image);
}

void DesktopControl::statusText(UINT messageId)
{
    // During a drag of tree nodes the status bar tells, else the status window.
    if (treeDragging) {
        if (messageId == 0)
            showPaneText(0, 0);
        else
            showPaneText(0, messageId);
        return;
    }
    if (messageId == 0)
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &statusOpened, {}, kVyxStatusClose, 0, 0);
    else
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &statusOpened, {}, kVyxStatusSetText, 0, messageId);
}

// ---- Filling a node ---------------------------------------------------------------------------

namespace {

// The desktop folder list below a folder, from the client cache or the
// library server; empty when it cannot be read.
struct FolderListRead {
    utlVyxList list{};
    ~FolderListRead() { vyxdmobj_DesktopFolderListFree(&list); }
    const DesktopFolder* at(DWORD i) const { return static_cast<const DesktopFolder*>(list.pArray.get()) + i; }
};

} // namespace

std::vector<FolderChild> DesktopControl::readFolderChildren(DesktopLib& entry, const DesktopFolder& parent,
                                                            bool fromServer)
{
    const ClientTreeSettings settings = clientTreeSettings(entry.client());
    const FolderId& folder = parent.folder;
    FolderListRead read;
    if (!fromServer && settings.folderSource == kSourceCache) {
        statusText(kReadingFromCache);
        // The whole entry: the cache finds a desktop folder's children by
        // the list name its entry carries, not by its id.
        DesktopFolder descriptor = parent;
        vyxcache_clientReadDesktopFolderList(&read.list, 0, entry.lib, &descriptor);
    }
    if (fromServer || settings.folderSource == kSourceServer) {
        const LONG type = entry.lib->login.hdr.libType;
        plat::Variant searchForm;
        plat::Variant answer;
        HRESULT hr = vyxFolderListSearchForm(&searchForm, &answer, type, folder, kFolderListFlagsMore);
        const bool activated = SUCCEEDED(hr) && !entry.lib->pIVyxDmsLibrary.get();
        if (activated) {
            hr = vyxlibmg_libraryObjectActivate(entry.lib, 1, hwnd());
            vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), nullptr, {}, kVyxStatusClear, 0, 0);
        }
        if (SUCCEEDED(hr) && entry.lib->pIVyxDmsLibrary.get()) {
            statusText(kReadingFromLibrary);
            hr = entry.lib->pIVyxDmsLibrary.get()->VyxSearchCmd(&searchForm, &answer);
            if (SUCCEEDED(hr))
                vyxdmobj_DesktopFolderListCreateFromVariant(&read.list, &answer);
        }
        if (activated)
            vyxlibmg_libraryObjectRelease(entry.lib);
    }
    statusText(0);

    std::vector<FolderChild> children;
    for (DWORD i = 0; i < read.list.dwNumInList; ++i) {
        const DesktopFolder& folderEntry = *read.at(i);
        if (folderEntry.folder.achName[0] == '\0' || (folderEntry.dwAccess & kFolderVisible) == 0)
            continue;
        FolderChild child;
        child.text = boundedText(folderEntry.folder.achName, sizeof folderEntry.folder.achName);
        child.record.entry = &entry;
        child.record.kind = kNodeFolder;
        child.record.folder = folderEntry;
        child.hasChildren = announcesChildren(folderEntry);
        children.push_back(std::move(child));
    }
    return children;
}

int DesktopControl::insertChildren(plat::TreeItem parent, const std::vector<FolderChild>& children,
                                   plat::TreeItem after, const NodeTree* in)
{
    const NodeTree at = in ? *in : ownNodeTree();
    int inserted = 0;
    for (const FolderChild& child : children) {
        const plat::TreeItem item = insertNode(parent, after, child.text, child.record, &at);
        if (item == 0)
            break;
        at.tree->setTreeItemHasChildren(item, child.hasChildren);
        ++inserted;
    }
    return inserted;
}

HRESULT DesktopControl::fillNode(plat::TreeItem item, bool withHome, bool fromServer, const NodeTree* in)
{
    const NodeTree at = in ? *in : ownNodeTree();
    const auto found = at.nodes->find(item);
    TreeNode* n = found == at.nodes->end() ? nullptr : &found->second;
    if (n == nullptr)
        return E_FAIL;
    if (n->childrenLoaded)
        return S_OK;
    if (n->entry == nullptr || !n->entry->loggedIn())
        return E_FAIL;
    n->childrenLoaded = true;
    DesktopLib& entry = *n->entry;
    const int kind = n->kind;
    const DesktopFolder own = n->folder;
    const ClientTreeSettings settings = clientTreeSettings(entry.client());
    const LONG type = entry.lib->login.hdr.libType;
    int inserted = 0;

    if (kind == kNodeLibrary) {
        DWORD asked = settings.homeSwitches & ((1u << 1) | (1u << 3) | (1u << 4));
        if (type != vyxLibTypeHoldfastMgr)
            asked |= settings.homeSwitches & (1u << 2);
        if (withHome && asked != 0) {
            char user[257] = {};
            char group[257] = {};
            // The user the status bar shows too (type 1: the login user).
            vyxdmobj_SessionGetFolderUserAndGroup(user, sizeof user, group, sizeof group, &entry.lib->session);
            TreeNode home;
            home.entry = &entry;
            home.kind = kNodeHome;
            home.childrenLoaded = true;
            const plat::TreeItem homeItem =
                insertNode(item, plat::kTreeLast, messageText(kHomeLabel, user), home, &at);
            if (homeItem != 0) {
                ++inserted;
                int specials = 0;
                for (const SpecialFolder& special : kSpecialFolders) {
                    if (!(asked & special.bit) || (special.notForHoldfast && type == vyxLibTypeHoldfastMgr))
                        continue;
                    TreeNode record;
                    record.entry = &entry;
                    record.kind = special.kind;
                    record.childrenLoaded = true;
                    if (insertNode(homeItem, plat::kTreeLast, messageText(special.label), record, &at) == 0)
                        break;
                    ++specials;
                }
                at.tree->setTreeItemHasChildren(homeItem, specials > 0);
            }
        }
        // Both roots' folders together in the tree's order: desktop
        // folders, then repository folders, each group by name.
        std::vector<FolderChild> folders;
        if (settings.rootsShown == 0 || settings.rootsShown == 1)
            folders = readFolderChildren(entry, rootFolder(type, false), fromServer);
        if (settings.rootsShown == 0 || settings.rootsShown == 2) {
            std::vector<FolderChild> more = readFolderChildren(entry, rootFolder(type, true), fromServer);
            std::move(more.begin(), more.end(), std::back_inserter(folders));
        }
        std::stable_sort(folders.begin(), folders.end(), [](const FolderChild& a, const FolderChild& b) {
            return compareNodes(&a.record, &b.record) < 0;
        });
        inserted += insertChildren(item, folders, plat::kTreeLast, &at);
    } else if (kind == kNodeFolder) {
        inserted = insertChildren(item, readFolderChildren(entry, own, fromServer), plat::kTreeSort, &at);
    }
    at.tree->setTreeItemHasChildren(item, inserted > 0);
    return S_OK;
}

// ---- Folder links and the refresh -------------------------------------------------------------

HRESULT DesktopControl::folderLinkOf(FolderLink& link, plat::TreeItem item, const NodeTree* in)
{
    const NodeTree at = in ? *in : ownNodeTree();
    DmObj* object = reinterpret_cast<DmObj*>(&link);
    vyxdmobj_ObjectFree(object);
    std::memset(static_cast<void*>(&link), 0, sizeof link);
    std::vector<FolderId> path;
    LONG type = 0;
    bool initialised = false;
    for (plat::TreeItem up = item; up != 0; up = at.tree->treeParent(up)) {
        const auto found = at.nodes->find(up);
        const TreeNode* n = found == at.nodes->end() ? nullptr : &found->second;
        if (n == nullptr || (n->kind != kNodeLibrary && n->kind != kNodeFolder))
            break;
        if (!initialised && n->entry && n->entry->lib) {
            type = n->entry->lib->login.hdr.libType;
            initialised = true;
        }
        path.push_back(n->folder.folder);
        if (n->kind == kNodeLibrary)
            break;
    }
    if (!initialised && currentLib && currentLib->lib)
        type = currentLib->lib->login.hdr.libType;
    vyxdmobj_ObjectInitialize(object, type, vyxDmObjTypeFolderLink, nullptr);
    std::reverse(path.begin(), path.end());
    // The link holds the library's root and 14 folder levels: a deeper
    // node is named by its ancestor on the 14th level.
    const std::size_t kept = std::min<std::size_t>(path.size(), kFolderLinkMaxNodes);
    for (std::size_t i = 0; i < kept; ++i)
        link.aNodes[i] = path[i];
    link.lNodeCount = static_cast<LONG>(kept);
    return kept > 0 ? S_OK : E_FAIL;
}

HRESULT DesktopControl::refreshFromFolderLink(const FolderLink* given)
{
    if (currentLib == nullptr || !currentLib->loggedIn() || currentLib->treeItem == 0)
        return E_FAIL;
    plat::Control* t = tree();
    FolderLink own{};
    const FolderLink* link = given;
    if (link == nullptr) {
        if (t->treeSelection() == 0)
            return E_FAIL;
        folderLinkOf(own, t->treeSelection());
        link = &own;
    }
    HRESULT result = S_OK;
    const LONG count = std::clamp<LONG>(link->lNodeCount, 0, kFolderLinkMaxNodes);
    if (count > 0) {
        plat::TreeItem target = 0;
        std::vector<plat::TreeItem> level{currentLib->treeItem};
        for (LONG i = 0; i < count; ++i) {
            plat::TreeItem match = 0;
            for (plat::TreeItem sibling : level) {
                const TreeNode* n = node(sibling);
                if (n && (n->kind == kNodeLibrary || n->kind == kNodeFolder) &&
                    vyxdmobj_FolderIdsAreSame(&n->folder.folder, &link->aNodes[i])) {
                    match = sibling;
                    break;
                }
            }
            if (match == 0)
                break;
            if (i + 1 == count)
                target = match;
            level = t->treeChildren(match);
        }
        if (target != 0) {
            const TreeNode* n = node(target);
            DesktopLib* entry = n ? n->entry : nullptr;
            // The selection leaves the children before they go.
            for (plat::TreeItem at = t->treeSelection(); at != 0; at = t->treeParent(at)) {
                if (t->treeParent(at) == target) {
                    if (entry && entry->treeItem)
                        t->selectTreeItem(entry->treeItem);
                    break;
                }
            }
            deleteNodeChildren(target);
            if (TreeNode* record = node(target))
                record->childrenLoaded = false;
            fillNode(target, true, true);
        }
    }
    if (link == &own)
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&own));
    return result;
}

std::string DesktopControl::nodeTip(plat::TreeItem item)
{
    const TreeNode* n = node(item);
    if (n == nullptr || n->kind != kNodeFolder)
        return {};
    const std::string description =
        boundedText(n->folder.achDescription, sizeof n->folder.achDescription);
    if (description.empty())
        return {};
    std::string tip = boundedText(n->folder.folder.achName, sizeof n->folder.folder.achName) + "\n" + description;
    if (tip.size() > kTipChars - 1)
        tip.resize(kTipChars - 1);
    return tip;
}

} // namespace qandsk
