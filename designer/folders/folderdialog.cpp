// designer/folders/folderdialog.cpp — the folder dialog: the tree of
// libraries and their containers read as the filter says, the folder paths
// of its items, the toolbar and context menu of each mode, and the commands
// of assignment, folder choice and cabinet or binder choice.
//
// Each item has one node record, kept by item handle; deleting items drops
// their records. Children of a node are read once, when it opens, and again
// when it is reloaded.

#include "designer/folders/clfrinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/foldersearch.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/variant.h"
#include "platform/viewservices.h"

#include <algorithm>

#include <cstring>

namespace clfr {

namespace {

constexpr UINT kTopItemMessage = 5120;
constexpr UINT kTitleAdmin = 2310;
constexpr UINT kTitleAssign = 2308;
constexpr UINT kTitleChoose = 2309;
constexpr UINT kTitleBinder = 2311;
constexpr UINT kTitleCabinet = 2312;
constexpr UINT kAssignColumns[] = {2313, 2314};
constexpr UINT kChooseColumns[] = {2318, 2319};
constexpr UINT kAssignedText = 2315;
constexpr UINT kRemovedText = 2316;
constexpr UINT kNotFiledText = 2317;
constexpr UINT kNotAssignedText = 2336;
constexpr UINT kNotRemovedText = 2347;
constexpr UINT kAddedText = 2320;
constexpr UINT kTakenAwayText = 2321;
constexpr UINT kCopyMenuText = 2303;
constexpr UINT kPasteMenuText = 2304;


// Layout of the dialog's client area.
constexpr int kMargin = 5;
constexpr int kBandHeight = 30;
constexpr int kStatusHeight = 24;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonPadding = 16;
constexpr int kResultFolderWidth = 140;    // the result list's folder column at the least
constexpr int kResultCellPadding = 24;     // a cell's margins beside its text
constexpr int kListHeight = 100;
constexpr int kMinimumSize = 300;
constexpr int kOpenWidth = 560;
constexpr int kOpenHeight = 480;

// The toolbar buttons are created once, hidden and without text; rebuildToolbars later labels and
// shows as many as the selected item needs. The result list and Cancel start hidden too, until the
// mode is known to want them.
plat::DialogTemplate folderTemplate()
{
    std::vector<plat::ControlTemplate> controls{{kTree, plat::ControlKind::kTree}};
    for (int i = 0; i < kMaxToolbarButtons; ++i)
        controls.push_back({kFirstToolbarButton + i, plat::ControlKind::kButton, "", plat::style::kHidden});
    controls.push_back({kResultList, plat::ControlKind::kListView, {}, plat::style::kHidden});
    controls.push_back({kStatusBar, plat::ControlKind::kStatic, ""});
    controls.push_back({kOkButton, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton});
    controls.push_back({plat::IDCANCEL, plat::ControlKind::kButton, "Cancel", plat::style::kHidden});
    return plat::DialogTemplate{kFolderDialog, "Folders", std::move(controls)};
}

// Reads from the message module, while resourceString reads from the dialog resources. The same id
// can stand for different texts in the two.
std::string messageText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanMsgs"), id, text);
    return text;
}

// A text of the resources, or the fallback when the resources lack it.
std::string textOr(UINT id, const char* fallback)
{
    std::string text = resourceString(id);
    return text.empty() ? fallback : text;
}

// Paths are the same when they have equal depth and the same folder at each level. Two empty paths
// count as the same.
bool samePath(const FolderLink& a, const FolderLink& b)
{
    const LONG n = pathDepth(a);
    if (n != pathDepth(b))
        return false;
    for (LONG i = 0; i < n; ++i)
        if (!vyxdmobj_FolderIdsAreSame(&a.aNodes[i], &b.aNodes[i]))
            return false;
    return true;
}


}  // namespace

// The dialog takes over the placing of its controls, which is the work of layout().
FolderDialog::FolderDialog(const DialogArguments& arguments) : Dialog(folderTemplate(), resources()), args_(arguments)
{
    setPlacesControls(true);
}

FolderDialog::~FolderDialog()
{
    // The window is taken down while the node records still exist. After that each node lets go of
    // its library, before the map destroys the nodes.
    destroy();
    for (auto& entry : nodes_)
        entry.second->library.release();   // the record belongs to the caller's list
}

// Null for an item without a record, including 0 for no selection. Callers depend on this to treat
// "nothing selected" like an unsuitable item.
FolderNode* FolderDialog::nodeOf(plat::TreeItem item) noexcept
{
    const auto found = nodes_.find(item);
    return found == nodes_.end() ? nullptr : found->second.get();
}

// Climbs from the item, itself included, to the library node above it. The top item has no library
// over it and gives null.
ClientLib* FolderDialog::libraryOf(plat::TreeItem item) noexcept
{
    for (plat::TreeItem up = item; up; up = tree()->treeParent(up))
        if (FolderNode* node = nodeOf(up); node && node->nodeType == kNodeLibrary)
            return node->library.get();
    return nullptr;
}

// Collects ids from the item up to and including its library node, which contributes the suite
// root id it was given in addLibraryNode. For folder B in A of a library the ids are gathered as
// B, A, root and turned round to root, A, B. The top item gives an empty path.
FolderLink FolderDialog::pathOf(plat::TreeItem item) noexcept
{
    std::vector<FolderId> nearestFirst;
    for (plat::TreeItem up = item; up; up = tree()->treeParent(up)) {
        FolderNode* node = nodeOf(up);
        if (!node || node->nodeType == kNodeTop)
            break;
        nearestFirst.push_back(node->folder.folder);
        if (node->nodeType == kNodeLibrary)
            break;
    }
    FolderLink path{};
    setPathFromBottomUp(&path, nearestFirst);
    return path;
}

plat::TreeItem FolderDialog::addLibraryNode(ClientLib* lib) noexcept
{
    plat::Control* t = tree();
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    const std::string name(lib->session.hdr.achName, strnlen(lib->session.hdr.achName, sizeof lib->session.hdr.achName));
    const plat::TreeItem item = t->insertTreeItem(t->treeRoot(), plat::kTreeSort, name);
    const int image = libraryImage(lib);
    t->setTreeItemImage(item, image, image);
    // Marked as having children although nothing has been read yet, so that the library can be
    // opened; loadChildren sets the true state.
    t->setTreeItemHasChildren(item, true);
    auto node = std::make_unique<FolderNode>();
    // Clears the record before its fields are set, which also makes loaded 0. It has to stay ahead
    // of the lines below, or it would wipe out the library pointer and the item.
    std::memset(static_cast<void*>(node.get()), 0, sizeof(FolderNode));
    node->library = plat::Slot<ClientLib>::adopt(lib);
    node->item = item;
    node->nodeType = kNodeLibrary;
    node->folder.folder = suiteRootId(lib->session.hdr.libType);
    nodes_[item] = std::move(node);
    return item;
}

// The band of toolbar buttons at the top, the status bar at the foot with
// the OK button above it, the result list (modes 20 and 218) above that, and
// the tree filling the rest.
void FolderDialog::layout() noexcept
{
    const plat::Rect r = rect();
    const int width = r.width;
    const int height = r.height;
    int x = kMargin;
    for (int i = 0; i < kMaxToolbarButtons; ++i) {
        const int id = kFirstToolbarButton + i;
        plat::SIZE extent{};
        // When the text cannot be measured, 8 units per character are assumed: ten characters give
        // 80, and with the padding a button 96 wide.
        const std::string label = itemText(id);
        if (!plat::textExtent(handle(), label, &extent))
            extent.cx = static_cast<LONG>(label.size()) * 8;
        const int w = static_cast<int>(extent.cx) + kButtonPadding;
        control(id)->setPlacement({x, 2, x + w, kBandHeight - 2});
        // Hidden buttons are placed as well but take no room, so the visible ones stand side by
        // side without gaps.
        if (control(id)->isVisible())
            x += w + 2;
    }
    // The lower part is laid out from the bottom up. At a height of 480 the status bar starts at
    // 451 and the buttons at 423. The tree then ends at 418, or at 313 when the result list takes
    // 318 to 418.
    const int statusTop = height - kMargin - kStatusHeight;
    control(kStatusBar)->setPlacement({kMargin, statusTop, width - kMargin, statusTop + kStatusHeight});
    const int buttonTop = statusTop - kMargin - kButtonHeight;
    control(kOkButton)->setPlacement({width - kMargin - kButtonWidth, buttonTop, width - kMargin, buttonTop + kButtonHeight});
    // Cancel stands left of OK. At a width of 560 it covers 400 to 475 and OK 480 to 555, a margin
    // apart.
    control(plat::IDCANCEL)->setPlacement({width - 2 * (kMargin + kButtonWidth), buttonTop,
                                          width - 2 * kMargin - kButtonWidth, buttonTop + kButtonHeight});
    int treeBottom = buttonTop - kMargin;
    if (control(kResultList)->isVisible()) {
        const int listBottom = buttonTop - kMargin;
        control(kResultList)->setPlacement({kMargin, listBottom - kListHeight, width - kMargin, listBottom});
        treeBottom = listBottom - kListHeight - kMargin;
    }
    control(kTree)->setPlacement({kMargin, kBandHeight + 2 * kMargin, width - kMargin, treeBottom});
}

// Keeps the dialog at 300 by 300 or larger. A size below that is answered by moving the window to
// the corrected one, and nothing is laid out for the refused size: 250 by 400 becomes 300 by 400.
void FolderDialog::onSize(int width, int height)
{
    if (exists() && (width < kMinimumSize || height < kMinimumSize)) {
        plat::Rect r = rect();
        r.width = std::max(width, kMinimumSize);
        r.height = std::max(height, kMinimumSize);
        move(r);
        return;
    }
    layout();
}

// Sets up the dialog in an order that matters: size before centering, images before items, the
// library's children before the wanted path, and the layout last.
bool FolderDialog::onInitDialog()
{
    plat::Rect r = rect();
    r.width = kOpenWidth;
    r.height = kOpenHeight;
    move(r);
    centerOn(owner());
    plat::Control* t = tree();
    callClientCommands(QAN_EXPORT_NAME(vyxutilcmd_loadLibraryTreeViewImages),
                                     [&](auto load) { load(controlHandle(kTree)); });
    const plat::TreeItem top = t->insertTreeItem(0, plat::kTreeFirst, messageText(kTopItemMessage));
    t->setTreeItemImage(top, 0, 0);
    auto topNode = std::make_unique<FolderNode>();
    std::memset(static_cast<void*>(topNode.get()), 0, sizeof(FolderNode));
    // Marked as loaded because its children are the libraries inserted below, not something to be
    // read.
    topNode->loaded = 1;
    topNode->item = top;
    topNode->nodeType = kNodeTop;
    nodes_[top] = std::move(topNode);

    // Ends up as the last library in the caller's list, which need not be the lowest in the tree,
    // as libraries are sorted by name there. This is the one that is opened and selected, and the
    // one in which the wanted path is looked for.
    plat::TreeItem last = 0;
    if (args_.libraries) {
        const DWORD count = vyxutil_utlVyxListHeldCount(args_.libraries, sizeof(ClientLib));
        for (DWORD i = 0; i < count; ++i)
            if (auto* lib = static_cast<ClientLib*>(vyxutil_utlVyxListItem(args_.libraries, i, sizeof(ClientLib))))
                last = addLibraryNode(lib);
    }
    t->setTreeItemHasChildren(top, last != 0);
    t->expandTreeItem(top, true);
    if (last) {
        // Read before the item is expanded. If expanding raises its event, loadChildren finds the
        // node already loaded and returns at once.
        loadChildren(last);
        t->expandTreeItem(last, true);
        t->selectTreeItem(last);
        rebuildToolbars(last);
        openPath(last);
    } else {
        // Item 0 has no node, so the toolbar stays empty, but the result list is still prepared in
        // the modes that have one.
        rebuildToolbars(0);
    }

    UINT title = kTitleAdmin;
    switch (args_.mode) {
    case kFolderModeAssign: title = kTitleAssign; break;
    case kFolderModeChoose: title = kTitleChoose; break;
    case kFolderModeBinder: title = kTitleBinder; break;
    case kFolderModeCabinet: title = kTitleCabinet; break;
    default: break;
    }
    if (const std::string text = resourceString(title); !text.empty())
        setTitle(text);
    // Cancel is offered in the two modes where a single container is picked and handed back.
    const bool choosesOne = args_.mode == kFolderModeBinder || args_.mode == kFolderModeCabinet;
    showControl(plat::IDCANCEL, choosesOne);
    // Each Assign and Remove is done as it is pressed, so the one button
    // left only closes the dialog, and says so: read as OK, it let a person
    // select a folder, press it and believe the documents filed there.
    if (args_.mode == kFolderModeAssign)
        setItemText(kOkButton, "Close");
    // Comes after the toolbar, the result list and Cancel have been shown or hidden, since the
    // positions depend on what is visible.
    layout();
    return true;
}

// Opens the tree along the wanted path as far as its folders are found. An id with no match among
// the children of the current item is passed over without moving. That is how the leading root is
// handled: in root, A, B the root matches nothing below the library, then A is found there, and B
// below A.
void FolderDialog::openPath(plat::TreeItem libraryItem) noexcept
{
    if (!args_.folderPath)
        return;
    plat::Control* t = tree();
    plat::TreeItem at = libraryItem;
    const LONG depth = pathDepth(*args_.folderPath);
    for (LONG i = 0; i < depth; ++i) {
        const FolderId& wanted = args_.folderPath->aNodes[i];
        if (!wanted.achName[0])
            continue;
        // Costs nothing when the item has been read before, and is needed for those that have not
        // been opened yet, as matches can be found only among loaded children.
        loadChildren(at);
        for (plat::TreeItem child : t->treeChildren(at)) {
            FolderNode* node = nodeOf(child);
            if (node && vyxdmobj_FolderIdsAreSame(&node->folder.folder, &wanted)) {
                loadChildren(child);
                t->expandTreeItem(child, true);
                t->selectTreeItem(child);
                rebuildToolbars(child);
                // The next id of the path is looked for below this child.
                at = child;
                break;
            }
        }
    }
}

// Appends the children of one parent to out, from the library or from the cache as readSource
// says. Another read source adds nothing. A failed library search adds nothing and shows no
// message here, while a failed cache read shows its error. Appending lets loadChildren gather two
// roots in one list.
void FolderDialog::readChildren(plat::TreeItem, ClientLib* lib, const FolderId& parent,
                                std::vector<DesktopFolder>* out) noexcept
{
    utlVyxList list{};
    if (args_.readSource == kFolderReadLibrary) {
        plat::Variant searchForm;
        plat::Variant answer;
        const HRESULT hr = vyxFolderListSearchForm(&searchForm, &answer, lib->session.hdr.libType, parent);
        // The library object is activated when it is not there yet, and the flag remembers that
        // this call did it. The release below depends on the flag, so an object that was already
        // active stays active for its other users.
        const bool activated = SUCCEEDED(hr) && !lib->pIVyxDmsLibrary.get() &&
                               SUCCEEDED(vyxlibmg_libraryObjectActivate(lib, 1, controlHandle(kTree)));
        if (SUCCEEDED(hr) && lib->pIVyxDmsLibrary.get() &&
            SUCCEEDED(lib->pIVyxDmsLibrary.get()->VyxSearchCmd(&searchForm, &answer)))
            vyxdmobj_DesktopFolderListCreateFromVariant(&list, &answer);
        if (activated)
            vyxlibmg_libraryObjectRelease(lib);
    } else if (args_.readSource == kFolderReadCache) {
        // The cache takes the parent as a DesktopFolder, so the id is wrapped in an otherwise
        // empty one.
        DesktopFolder descriptor{};
        descriptor.folder = parent;
        const HRESULT hr = vyxcache_clientReadDesktopFolderList(&list, 1, lib, &descriptor);
        if (FAILED(hr))
            vyxdmmsg_dialogsDisplayError(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), hr, 0, 0);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(DesktopFolder));
    const auto* entries = static_cast<const DesktopFolder*>(list.pArray.get());
    // The entries are copied out before the list that holds them is freed.
    for (DWORD i = 0; i < count; ++i)
        out->push_back(entries[i]);
    vyxdmobj_DesktopFolderListFree(&list);
}

// Adds one folder to the tree together with its node record, and returns 0 without a record when
// the tree refuses the item. The folder's library type should be filled in by then, because the
// image and the announced children depend on it.
plat::TreeItem FolderDialog::insertContainer(plat::TreeItem parent, const DesktopFolder& folder) noexcept
{
    plat::Control* t = tree();
    const plat::TreeItem item = t->insertTreeItem(parent, plat::kTreeSort, displayName(folder.folder));
    if (!item)
        return 0;
    const int image = containerImage(folder.folder);
    t->setTreeItemImage(item, image, image);
    t->setTreeItemHasChildren(item, announcedChildren(folder) > 0);
    auto node = std::make_unique<FolderNode>();
    std::memset(static_cast<void*>(node.get()), 0, sizeof(FolderNode));
    node->item = item;
    node->nodeType = kNodeContainer;
    node->folder = folder;
    nodes_[item] = std::move(node);
    // A parent that was thought empty must be able to open once it has a child.
    t->setTreeItemHasChildren(parent, true);
    return item;
}

// Reads and inserts the children of an item once; reload resets the mark to have them read again.
// The top node, unknown items and items already loaded are left as they are.
void FolderDialog::loadChildren(plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node || node->loaded == 1 || node->nodeType == kNodeTop)
        return;
    ClientLib* lib = libraryOf(item);
    if (!lib)
        return;
    // Set before reading, so a second request finds the node done. It also means that a read which
    // failed or found nothing is not repeated until the node is reloaded.
    node->loaded = 1;
    std::vector<DesktopFolder> found;
    const LONG libType = lib->session.hdr.libType;
    if (node->nodeType == kNodeLibrary) {
        // A library shows its native and its suite containers side by side, so up to two roots are
        // read into the same list. The filter decides which, sparing a read whose results would
        // all be hidden.
        if (filterReadsRepository(args_.filter))
            readChildren(item, lib, nativeRootId(libType), &found);
        if (filterReadsSuite(args_.filter))
            readChildren(item, lib, suiteRootId(libType), &found);
    } else {
        readChildren(item, lib, node->folder.folder, &found);
    }
    int shown = 0;
    for (DesktopFolder& folder : found) {
        if (!filterShows(folder, args_.filter))
            continue;
        // Entries may come without a library type. It has to be filled in before the insertion,
        // because cabinets and binders are recognised by it; the filter above does not look at it.
        if (folder.folder.lLibType == 0)
            folder.folder.lLibType = libType;
        if (insertContainer(item, folder))
            ++shown;
    }
    // The last word on the mark: it takes back an announcement that proved wrong, for instance
    // when the filter hid whatever was found.
    tree()->setTreeItemHasChildren(item, shown > 0);
}

// Drops the records of items that no longer exist in the tree. Asking the tree about each handle
// also catches deeper descendants, which went with their parent and were not deleted one by one.
void FolderDialog::forgetDeletedNodes() noexcept
{
    plat::Control* t = tree();
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (!t->isTreeItem(it->first)) {
            // A remembered folder that has gone cannot be pasted, and with copied_ at 0 the menu
            // shows Paste greyed.
            if (copied_ == it->first)
                copied_ = 0;
            // erase returns the next position, which keeps the loop valid while entries are
            // removed.
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Throws away what is shown below an item, reads it anew and asks the client commands to refresh
// their folder list for the same path. The item keeps its own record, so node stays valid
// throughout.
void FolderDialog::reload(plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node)
        return;
    plat::Control* t = tree();
    t->expandTreeItem(item, false);
    for (plat::TreeItem child : t->treeChildren(item))
        t->deleteTreeItem(child);
    // Has to run before new children are inserted. Should the tree give an old handle out again,
    // copied_ would otherwise point to a different folder.
    forgetDeletedNodes();
    // Without this reset loadChildren would return at once and leave the item empty.
    node->loaded = 0;
    loadChildren(item);
    const FolderLink path = pathOf(item);
    DmObj* link = nullptr;
    if (ClientLib* lib = libraryOf(item);
        lib && SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&link, lib->session.hdr.libType, vyxDmObjTypeFolderLink, nullptr))) {
        // The refresh takes a library object, so the path is copied into an allocated link. The
        // link is freed right after the call.
        auto* l = reinterpret_cast<FolderLink*>(link);
        l->lNodeCount = path.lNodeCount;
        std::memcpy(l->aNodes, path.aNodes, sizeof l->aNodes);
        callClientCommands(QAN_EXPORT_NAME(vyxdsktpcmd_refreshFolderList),
                                                [&](auto refresh) { refresh(link, nullptr); });
        vyxdmobj_ObjectAllocFree(&link);
    }
    t->expandTreeItem(item, true);
}

// Commands for the toolbar in the current mode. The command ids serve as string ids of the button
// texts as well. The suite root cannot be assigned or chosen, and native folders get no
// administration commands. Modes outside the four named ones count as administration.
std::vector<UINT> FolderDialog::toolbarCommands(plat::TreeItem item) noexcept
{
    const FolderNode* node = nodeOf(item);
    if (!node)
        return {};
    const bool container = node->nodeType == kNodeContainer;
    const FolderId& id = node->folder.folder;
    switch (args_.mode) {
    case kFolderModeAssign:
        return container && !isSuiteRoot(id) ? std::vector<UINT>{kCmdAssign, kCmdUnassign} : std::vector<UINT>{};
    case kFolderModeChoose:
        return container && !isSuiteRoot(id) ? std::vector<UINT>{kCmdAddToChoice, kCmdRemoveFromChoice}
                                             : std::vector<UINT>{};
    case kFolderModeBinder:
        return container && isBinder(id) ? std::vector<UINT>{kCmdChooseBinder} : std::vector<UINT>{};
    case kFolderModeCabinet:
        return container && isCabinet(id) ? std::vector<UINT>{kCmdChooseCabinet} : std::vector<UINT>{};
    default:
        if (node->nodeType == kNodeLibrary)
            return {kCmdNewFolder};
        if (container && !isNative(id))
            return {kCmdNewFolder, kCmdCopyFolder, kCmdDeleteFolder, kCmdDeleteWithSubfolders, kCmdProperties};
        return {};
    }
}

void FolderDialog::rebuildToolbars(plat::TreeItem item) noexcept
{
    // The flag makes sure that the columns are added once, although this method runs at each
    // change of selection.
    if (!resultColumns_ && (args_.mode == kFolderModeAssign || args_.mode == kFolderModeChoose)) {
        resultColumns_ = true;
        plat::Control* list = control(kResultList);
        const UINT* columns = args_.mode == kFolderModeAssign ? kAssignColumns : kChooseColumns;
        list->addColumn(textOr(columns[0], "Folder"));
        list->addColumn(textOr(columns[1], "Done"));
        showControl(kResultList, true);
    }
    // The position in toolbar_ is the number of the button, and onCommand finds the command for a
    // click by it.
    toolbar_ = toolbarCommands(item);
    for (int i = 0; i < kMaxToolbarButtons; ++i) {
        const bool used = i < static_cast<int>(toolbar_.size());
        if (used)
            setItemText(kFirstToolbarButton + i, resourceString(toolbar_[static_cast<std::size_t>(i)]));
        showControl(kFirstToolbarButton + i, used);
    }
    // Labels and visibility have changed, so the buttons need new widths and positions.
    if (exists())
        layout();
}

// Returns true when the person's access is too low, in which case the refusal has been shown and
// the caller just has to stop. An item without a record counts as level 0.
bool FolderDialog::refuseBelow(LONG needed, plat::TreeItem item) noexcept
{
    const FolderNode* node = nodeOf(item);
    const LONG have = node ? accessLevelOf(node->folder) : 0;
    if (have >= needed)
        return false;
    showAccessRefusal(needed, have, handle(), libraryOf(item));
    return true;
}

void FolderDialog::addResultRow(const std::string& name, UINT textId) noexcept
{
    plat::Control* list = control(kResultList);
    const int row = list->addItem(name);
    list->setItemText(row, 1, resourceString(textId));
    // The folder column is as wide as the longest name listed, so that one
    // such as "Correspondence" shows whole rather than cut at the width the
    // view gives a column of its own.
    plat::SIZE extent{};
    const plat::Control::Column* folders = list->column(0);
    if (folders && plat::textExtent(handle(), name, &extent)) {
        // A name 130 wide needs 154 and widens the column to that; one 60 wide needs 84 and asks
        // for the minimum of 140. The column grows but does not shrink again for shorter names.
        const int wanted = std::max(kResultFolderWidth, static_cast<int>(extent.cx) + kResultCellPadding);
        if (wanted > folders->width)
            list->setColumnWidth(0, wanted);
    }
}

// Files the documents in the folder or takes them out, then adds a row with what was found
// afterwards. Type and access are checked before the library is asked for anything.
void FolderDialog::assign(UINT command, plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node || node->nodeType != kNodeContainer || isSuiteRoot(node->folder.folder))
        return;
    if (refuseBelow(kLevelChange, item))
        return;
    ClientLib* lib = libraryOf(item);
    if (!lib)
        return;
    const bool assigning = command == kCmdAssign;
    // A removal from a folder that holds none of the documents would change
    // nothing, and its row would say "Removed" all the same: the row says the
    // documents are not filed there, and nothing is sent.
    if (!assigning && filedIn(lib, args_.docIds, node->folder.folder, handle()) == FiledIn::kNo) {
        addResultRow(displayName(node->folder.folder), kNotFiledText);
        return;
    }
    CommandPtr cmd = assignmentCommand(lib, assigning, node->folder.folder);
    if (!cmd)
        return;
    callClientCommands(QAN_EXPORT_NAME(vyxmaincmd_cmdProcess), [&](auto process) {
        // Receives the command's answer, which is not looked at; the outcome is found by a search
        // below.
        plat::Variant result;
        process(args_.docIds, cmd.get(), &result, controlHandle(kTree), lib);
    });
    // The command tells no failure of its own (a library that refused the
    // link, a request cancelled or never answered once its error was
    // shown): the row says what the library holds now, and none is added
    // when it cannot be asked.
    const FiledIn now = filedIn(lib, args_.docIds, node->folder.folder, handle());
    if (now == FiledIn::kUnknown)
        return;
    // Done means the state matches the wish: assigning with kYes, or removing with kNo. The other
    // two combinations lead to the texts for "not assigned" and "not removed".
    const bool done = assigning == (now == FiledIn::kYes);
    addResultRow(displayName(node->folder.folder), assigning ? (done ? kAssignedText : kNotAssignedText)
                                                             : (done ? kRemovedText : kNotRemovedText));
}

// Adds the folder to the caller's list or takes it out. A list of folder ids goes before a list of
// smart folders; when both are given, the second is not touched.
void FolderDialog::choose(UINT command, plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node || node->nodeType != kNodeContainer || isSuiteRoot(node->folder.folder))
        return;
    if (refuseBelow(kLevelChange, item))
        return;
    const FolderId& id = node->folder.folder;
    const bool add = command == kCmdAddToChoice;
    if (utlVyxList* ids = args_.folderIds) {
        const DWORD count = vyxutil_utlVyxListHeldCount(ids, sizeof(FolderId));
        // Starting at count means "not found", and the loop ends as soon as it changes. This is
        // what keeps duplicates out on adding and makes the removal of a missing folder do
        // nothing.
        DWORD at = count;
        for (DWORD i = 0; i < count && at == count; ++i)
            if (vyxdmobj_FolderIdsAreSame(static_cast<const FolderId*>(vyxutil_utlVyxListItem(ids, i, sizeof(FolderId))), &id))
                at = i;
        if (add && at == count)
            vyxdmobj_FolderIdListAddObject(ids, &id);
        else if (!add && at < count)
            vyxdmobj_FolderIdListDeleteObject(ids, at);
    } else if (utlVyxList* smart = args_.smartFolders) {
        auto entry = std::make_unique<SmartFolderEntry>();
        std::memset(static_cast<void*>(entry.get()), 0, sizeof(SmartFolderEntry));
        entry->folder = id;
        entry->path = pathOf(item);
        // pathOf returns a path with a zeroed header, so its object type is set here before the
        // entry goes into the list.
        entry->path.hdr.objType = vyxDmObjTypeFolderLink;
        const DWORD count = vyxutil_utlVyxListHeldCount(smart, sizeof(SmartFolderEntry));
        DWORD at = count;
        for (DWORD i = 0; i < count && at == count; ++i) {
            const auto* e = static_cast<const SmartFolderEntry*>(vyxutil_utlVyxListItem(smart, i, sizeof(SmartFolderEntry)));
            // An entry is the same when both folder and path agree, so one folder reached by two
            // paths can be listed twice.
            if (vyxdmobj_FolderIdsAreSame(&e->folder, &id) && samePath(e->path, entry->path))
                at = i;
        }
        if (add && at == count)
            vyxdmobj_SmartFolderListAddObject(smart, entry.get());
        else if (!add && at < count)
            vyxdmobj_SmartFolderListDeleteObject(smart, at);
    }
    addResultRow(displayName(id), add ? kAddedText : kTakenAwayText);
}

// Closes the dialog with the chosen binder or cabinet and returns true, or returns false with the
// dialog still open when the item is not of the kind the mode asks for.
bool FolderDialog::chooseContainer(plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node || node->nodeType != kNodeContainer)
        return false;
    const FolderId& id = node->folder.folder;
    const bool right = (args_.mode == kFolderModeBinder && isBinder(id)) ||
                       (args_.mode == kFolderModeCabinet && isCabinet(id));
    if (!right)
        return false;
    if (args_.folderPath) {
        const FolderLink path = pathOf(item);
        // The count and the nodes are replaced one by one so that the header of the caller's path
        // survives.
        args_.folderPath->lNodeCount = path.lNodeCount;
        std::memcpy(args_.folderPath->aNodes, path.aNodes, sizeof path.aNodes);
    }
    endDialog(plat::IDOK);
    return true;
}

// Passes a command to its handler after checking it against the mode, so a command that does not
// belong to the dialog's mode is dropped. What is not listed goes to administer, and only outside
// the four document and choice modes.
void FolderDialog::runCommand(UINT command, plat::TreeItem item) noexcept
{
    switch (command) {
    case kCmdAssign:
    case kCmdUnassign:
        if (args_.mode == kFolderModeAssign)
            assign(command, item);
        return;
    case kCmdAddToChoice:
    case kCmdRemoveFromChoice:
        if (args_.mode == kFolderModeChoose)
            choose(command, item);
        return;
    case kCmdChooseBinder:
    case kCmdChooseCabinet:
        if (args_.mode == kFolderModeBinder || args_.mode == kFolderModeCabinet)
            chooseContainer(item);
        return;
    default:
        if (args_.mode != kFolderModeAssign && args_.mode != kFolderModeChoose && args_.mode != kFolderModeBinder &&
            args_.mode != kFolderModeCabinet)
            administer(command, item);
        return;
    }
}

// Shows the context menu of an item and runs the chosen command on that item, whatever is
// selected. In the assignment and choice modes the entries do not depend on the folder; assign,
// choose and chooseContainer reject unsuitable ones themselves.
void FolderDialog::popupMenu(plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    if (!node || node->nodeType == kNodeTop)
        return;
    auto text = [](UINT id) { return resourceString(id); };
    plat::Menu menu;
    switch (args_.mode) {
    case kFolderModeAssign:
        menu.append(kCmdAssign, text(kCmdAssign));
        menu.append(kCmdUnassign, text(kCmdUnassign));
        break;
    case kFolderModeChoose:
        menu.append(kCmdAddToChoice, text(kCmdAddToChoice));
        menu.append(kCmdRemoveFromChoice, text(kCmdRemoveFromChoice));
        break;
    case kFolderModeBinder: menu.append(kCmdChooseBinder, text(kCmdChooseBinder)); break;
    case kFolderModeCabinet: menu.append(kCmdChooseCabinet, text(kCmdChooseCabinet)); break;
    default:
        if (node->nodeType == kNodeLibrary) {
            menu.append(kCmdNewFolder, text(kCmdNewFolder));
        } else if (!isNative(node->folder.folder)) {
            // Paste is offered only while the remembered folder still has a record in the tree.
            FolderNode* copied = nodeOf(copied_);
            menu.append(kCmdRememberFolder, text(kCopyMenuText));
            menu.append(kCmdPasteFolder, text(kPasteMenuText), copied ? 0 : plat::MF_GRAYED);
            menu.appendSeparator();
            menu.append(kCmdNewFolder, text(kCmdNewFolder));
            menu.appendSeparator();
            menu.append(kCmdCopyFolder, text(kCmdCopyFolder));
            menu.append(kCmdDeleteFolder, text(kCmdDeleteFolder));
            menu.append(kCmdDeleteWithSubfolders, text(kCmdDeleteWithSubfolders));
            menu.appendSeparator();
            menu.append(kCmdProperties, text(kCmdProperties));
        }
        break;
    }
    // Reached with an empty menu for a native folder in administration mode.
    if (menu.count() == 0)
        return;
    // The menu opens at the pointer, by the folder the person right-clicked.
    int x = 0;
    int y = 0;
    plat::cursorPosition(&x, &y);
    // TPM_RETURNCMD makes the call return the chosen id in place of sending a command message. 0
    // means the menu was dismissed.
    const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, handle());
    if (chosen)
        runCommand(chosen, item);
}

// Starts a drag of a suite folder in administration mode. The item is kept in dragItem_ because
// the drop event names just the target.
void FolderDialog::beginDrag(plat::TreeItem item) noexcept
{
    const FolderNode* node = nodeOf(item);
    const bool admin = args_.mode != kFolderModeAssign && args_.mode != kFolderModeChoose &&
                       args_.mode != kFolderModeBinder && args_.mode != kFolderModeCabinet;
    if (!admin || !node || node->nodeType != kNodeContainer || isNative(node->folder.folder))
        return;
    dragItem_ = item;
    tree()->startTreeDrag(item);
}

void FolderDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kTree) {
        switch (event.kind) {
        case plat::ControlEvent::kExpanding:
            // The event is raised for closing as well; children are read when the item opens.
            if (event.on) {
                // Opening a library also selects it, so that the toolbar belongs to the library
                // being worked in.
                if (FolderNode* node = nodeOf(event.treeItem); node && node->nodeType == kNodeLibrary)
                    tree()->selectTreeItem(event.treeItem);
                loadChildren(event.treeItem);
            }
            return;
        case plat::ControlEvent::kSelectionChanged:
            rebuildToolbars(event.treeItem);
            return;
        case plat::ControlEvent::kRightClicked:
            if (event.treeItem)
                popupMenu(event.treeItem);
            return;
        case plat::ControlEvent::kBeginDrag:
            beginDrag(event.treeItem);
            return;
        case plat::ControlEvent::kDrop: {
            const plat::TreeItem dragged = dragItem_;
            // The drag is ended and forgotten before drop runs, so no drag is still pending while
            // the drop is carried out, or after it was cancelled.
            dragItem_ = 0;
            tree()->endTreeDrag();
            if (event.on && dragged && event.treeItem)
                drop(dragged, event.treeItem);
            return;
        }
        default:
            break;
        }
    }
    Dialog::onEvent(event);
}

void FolderDialog::onCommand(UINT id)
{
    if (id >= static_cast<UINT>(kFirstToolbarButton) &&
        id < static_cast<UINT>(kFirstToolbarButton + kMaxToolbarButtons)) {
        const std::size_t index = id - static_cast<UINT>(kFirstToolbarButton);
        // The button number is turned into its command at the click. The command is posted, not
        // called, so it runs after the click has been dealt with, by which time rebuildToolbars
        // may relabel the buttons freely.
        if (index < toolbar_.size())
            plat::postMessage(handle(), kTreeCommandMessage, 0, static_cast<LPARAM>(toolbar_[index]));
        return;
    }
    if (id == static_cast<UINT>(kOkButton)) {
        onOK();
        return;
    }
    Dialog::onCommand(id);
}

LRESULT FolderDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kTreeCommandMessage) {
        // A toolbar command acts on the item that is selected when the message arrives.
        runCommand(static_cast<UINT>(lParam), tree()->treeSelection());
        return 0;
    }
    return Dialog::onMessage(message, wParam, lParam);
}

// In the binder and cabinet modes OK means choosing the selected item, and the dialog stays open
// when that item does not fit. In the other modes it just closes.
void FolderDialog::onOK()
{
    if (args_.mode == kFolderModeBinder || args_.mode == kFolderModeCabinet) {
        chooseContainer(tree()->treeSelection());
        return;
    }
    endDialog(plat::IDOK);
}

// Runs the dialog to its end. The result of doModal is not passed on: what the person chose is
// found in the lists and the path that the arguments point to, so these must outlive the call.
// Without a parent the active window takes that part.
void runFolderDialog(const DialogArguments& arguments, plat::HWND parent)
{
    if (!parent)
        parent = plat::activeWindow();
    FolderDialog dialog(arguments);
    dialog.doModal(parent);
}

}  // namespace clfr
