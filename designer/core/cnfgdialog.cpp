// designer/core/cnfgdialog.cpp — the designer dialog.
//
// Tree items carry node handles; the node records belong to the tree
// object's root. Children of a node are loaded once, when it is first
// opened: every area library adds what it serves, and only then are the
// items inserted, so that the child array no longer moves under them. A
// reload deletes the items first, then frees and rebuilds the records.

#include "designer/core/cnfgdialog.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/langdll.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/viewservices.h"
#include "platform/windowview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace cnfg {

namespace {

constexpr const char* kLifecycleMapLibrary = "QanWFMap.dll";
constexpr UINT kRunQueuedNodeCommand = plat::WM_USER + 50;   // WM_USER+2, after its sender got its answer
constexpr UINT kTopItemString = 20000;
constexpr UINT kPopupMenu = 20022;
constexpr int kOpenWidth = 800;    // pixels
constexpr int kOpenHeight = 720;

std::mutex gNamesLock;
AreaLibraryNames& areaNames()
{
    static AreaLibraryNames* names = new AreaLibraryNames(defaultAreaLibraryNames());
    return *names;
}

// One expansion and one reload at a time for the whole module: area
// libraries send messages back into the tree while they work.
bool gExpanding = false;
bool gReloading = false;

std::string resourceText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text);
    return text;
}

// The library session of a node for one call into an area library.
class SessionForCall {
public:
    explicit SessionForCall(CfgNode* node)
    {
        if (node && SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib_, node)) && lib_ &&
            !lib_->pIVyxDmsLibrary.get())
            activated_ = SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    }
    ~SessionForCall()
    {
        if (activated_)
            vyxlibmg_libraryObjectRelease(lib_);
    }
    SessionForCall(const SessionForCall&) = delete;
    SessionForCall& operator=(const SessionForCall&) = delete;
    ClientLib* library() const { return lib_; }

private:
    ClientLib* lib_ = nullptr;
    bool activated_ = false;
};

plat::DialogTemplate designerTemplate()
{
    std::vector<plat::ControlTemplate> controls{
        {kTreeControl, plat::ControlKind::kTree},
        {kStatusBar, plat::ControlKind::kStatic, ""},
    };
    for (int i = 0; i < kCfgToolbarMaxButtons; ++i)
        controls.push_back({kFirstToolbarButton + i, plat::ControlKind::kButton, "", plat::style::kHidden});
    controls.push_back({plat::IDCANCEL, plat::ControlKind::kButton, "Close"});
    return plat::DialogTemplate{kDesignerDialog, "Designer", std::move(controls), kTopItemString};
}

plat::Menu designerMenu()
{
    plat::Menu bar;
    plat::Menu& configuration = bar.appendPopup("&Configuration");
    configuration.append(kCfgCmdEditLibraryList, "&Libraries...");
    configuration.append(kCfgCmdLibrarySettings, "Library &settings...");
    configuration.appendSeparator();
    configuration.append(kCfgCmdExport, "&Export...");
    configuration.append(kCfgCmdImport, "&Import...");
    plat::Menu& object = bar.appendPopup("&Object");
    object.append(kCfgCmdNewObject, "&New...");
    object.append(kCfgCmdCopyObject, "Cop&y to new...");
    object.append(kCfgCmdViewObject, "&View...");
    object.append(kCfgCmdEditObject, "&Edit...");
    object.append(kCfgCmdDeleteObject, "&Delete");
    object.appendSeparator();
    object.append(kCfgCmdReferencedBy, "&Referenced by...");
    object.append(kCfgCmdRemoveReplicateFlag, "Remove replicate &mark");
    object.append(kCfgCmdReloadNode, "Re&load");
    plat::Menu& edit = bar.appendPopup("&Edit");
    edit.append(kCfgCmdCopyNode, "&Copy\tCtrl+C");
    edit.append(kCfgCmdPasteNode, "&Paste\tCtrl+V");
    plat::Menu& help = bar.appendPopup("&Help");
    help.append(kCfgCmdAbout, "&About...");
    return bar;
}

bool isDesignerCommand(UINT id)
{
    return id == kCfgCmdEditLibraryList || id == kCfgCmdLibrarySettings || id == kCfgCmdAbout ||
           (id >= kCfgCmdExport && id <= kCfgCmdReferencedBy) || id == kCfgCmdCopyNode || id == kCfgCmdPasteNode ||
           id == kCfgCmdRemoveReplicateFlag;
}

template <class Fn>
Fn entryPoint(plat::ModuleHandle module, const char* name)
{
    return module ? plat::moduleFunction<Fn>(module, name) : nullptr;
}

}  // namespace

const AreaLibraryNames& defaultAreaLibraryNames()
{
    static const AreaLibraryNames names{"QanCfgLb.dll", "QanCfgTw.dll", "QanCfgPr.dll", "QanCfgRn.dll",
                                        "QanCfgPc.dll"};
    return names;
}

void setAreaLibraryNames(const AreaLibraryNames& names)
{
    std::lock_guard guard(gNamesLock);
    areaNames() = names;
}

DesignerDialog::DesignerDialog(utlVyxList* libraries, int standalone)
    : Dialog(designerTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs"))
{
    tree_.libraries = libraries;
    tree_.standalone = standalone;
    tree_.toolbar1 = &toolbar1_;
    tree_.commandToolbar = &commandToolbar_;
    tree_.backColour = 0xFFFFFF;
    tree_.dragTimer = -1;
    tree_.selectTimer = -2;
    setMenu(designerMenu());
}

DesignerDialog::~DesignerDialog()
{
    destroy();
    onDestroy();
}

void DesignerDialog::onDestroy()
{
    if (modulesFreed_)
        return;
    modulesFreed_ = true;
    vyxcfgutil_cfgobjFree(&tree_.root);
    for (plat::ModuleHandle& module : tree_.areaModules) {
        if (module)
            plat::unloadModule(module);
        module = {};
    }
}

CfgNode* DesignerDialog::nodeOf(plat::TreeItem item) noexcept
{
    return vyxcfgTreeNode(&tree_, item);
}

// Loads a library by its name, then from the folder of the core.
static plat::ModuleHandle loadAreaLibrary(const std::string& name)
{
    if (name.empty())
        return {};
    if (plat::ModuleHandle module = plat::loadModule(name.c_str()))
        return module;
    const std::string own = plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&loadAreaLibrary)));
    char fileName[261] = {};
    char folder[261] = {};
    vyxutil_utlParseFileName(fileName, folder, own.c_str());
    const std::string path = std::string(folder) + name;
    return plat::loadModule(path.c_str());
}

void DesignerDialog::loadAreaLibraries() noexcept
{
    AreaLibraryNames names;
    {
        std::lock_guard guard(gNamesLock);
        names = areaNames();
    }
    for (int slot = 0; slot < kCfgAreaSlots; ++slot) {
        plat::ModuleHandle lifecycleMap;
        if (slot == 1)
            lifecycleMap = loadAreaLibrary(kLifecycleMapLibrary);
        tree_.areaModules[slot] = loadAreaLibrary(names[static_cast<std::size_t>(slot)]);
        if (lifecycleMap)
            plat::unloadModule(lifecycleMap);
    }
}

plat::ModuleHandle DesignerDialog::areaModule(const CfgNode* node, bool* none) const noexcept
{
    if (none)
        *none = false;
    if (!node)
        return {};
    if (node->area >= 0 && node->area < kCfgAreaSlots)
        return tree_.areaModules[node->area];
    if (none && (node->area == kCfgAreaNone1 || node->area == kCfgAreaNone2))
        *none = true;
    return {};
}

bool DesignerDialog::onInitDialog()
{
    // The tree is what the designer shows: it opens with room for many of
    // its rows, within the screen.
    const plat::Rect screen = plat::windowView().screen();
    plat::Rect opened = rect();
    opened.width = std::max(opened.width, std::min(kOpenWidth, screen.width * 9 / 10));
    opened.height = std::max(opened.height, std::min(kOpenHeight, screen.height * 9 / 10));
    move(opened);
    centerOn(owner());
    tree_.tree = controlHandle(kTreeControl);
    tree_.statusBar = controlHandle(kStatusBar);
    setAccelerators({{'C', plat::kAcceleratorControl, kAccelCopyNode}, {'V', plat::kAcceleratorControl, kAccelPasteNode}});
    loadAreaLibraries();
    const std::string title = resourceText(kTopItemString);
    CfgNode top{};
    top.hasChildren = 1;
    top.parent = plat::Slot<CfgNode>::fromId(vyxcfgutil_cfgobjNodeHandle(&tree_.root));
    vyxutil_utlSafeStrcpy(top.header.achName, sizeof top.header.achName, title.substr(0, 64).c_str());
    vyxcfgutil_cfgobjAddToList(&top, &tree_.root);
    CfgNode* added = vyxcfgNodeChild(&tree_.root, tree_.root.childCount - 1);
    plat::Control* tree = treeControl();
    const plat::TreeItem item =
        tree->insertTreeItem(0, plat::kTreeFirst, added->header.achName, vyxcfgutil_cfgobjNodeHandle(added));
    tree->setTreeItemBold(item, true);
    tree->setTreeItemImage(item, added->image, added->openImage);
    tree->setTreeItemHasChildren(item, true);
    openItem(item);
    rebuildToolbars(0);
    bringToTop();
    return true;
}

// The names the library shows for its document properties (its own ids,
// such as ITEMID, stand behind them), read once for the children of a node
// that lists property definitions; empty for any other node.
static std::map<std::string, std::string> propertyDisplayNames(CfgNode* node)
{
    std::map<std::string, std::string> shown;
    bool lists = false;
    for (DWORD i = 0; i < node->childCount && !lists; ++i)
        lists = vyxcfgNodeChild(node, i)->stored == 1 && vyxcfgNodeChild(node, i)->header.objType == vyxDmObjTypeDocPropDef;
    ClientLib* lib = nullptr;
    if (!lists || FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return shown;
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, {}))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            const std::string name(entries[i].achName, strnlen(entries[i].achName, sizeof entries[i].achName));
            const std::string display(entries[i].achDisplayName,
                                      strnlen(entries[i].achDisplayName, sizeof entries[i].achDisplayName));
            if (!name.empty() && !display.empty())
                shown[name] = display;
        }
    }
    vyxutil_utlVyxListFree(&names, nullptr, sizeof(NameEntry));
    return shown;
}

void DesignerDialog::insertChildren(plat::TreeItem item, CfgNode* node) noexcept
{
    plat::Control* tree = treeControl();
    const std::map<std::string, std::string> displayNames = propertyDisplayNames(node);
    for (DWORD i = 0; i < node->childCount; ++i) {
        CfgNode* child = vyxcfgNodeChild(node, i);
        std::string name(child->header.achName, strnlen(child->header.achName, sizeof child->header.achName));
        if (child->header.objType == vyxDmObjTypeDocPropDef)
            if (auto shown = displayNames.find(name); shown != displayNames.end())
                name = shown->second;
        const plat::TreeItem added =
            tree->insertTreeItem(item, plat::kTreeLast, name, vyxcfgutil_cfgobjNodeHandle(child));
        tree->setTreeItemImage(added, child->image, child->openImage);
        tree->setTreeItemHasChildren(added, child->hasChildren == 1);
        if (child->nodeType == kCfgNodeLibrary)
            tree->setTreeItemBold(added, true);
    }
}

int DesignerDialog::expandStep(plat::TreeItem item) noexcept
{
    if (gExpanding)
        return 1;
    CfgNode* node = nodeOf(item);
    if (!node || node->expanded == 1)
        return 1;
    gExpanding = true;
    {
        SessionForCall session(node);
        for (plat::ModuleHandle module : tree_.areaModules)
            if (auto expand = entryPoint<VyxCfgExpandNodeFn>(module, "VyxCfgExpandNode"))
                expand(&tree_, item);
        if ((node = nodeOf(item))) {
            insertChildren(item, node);
            node->expanded = 1;
        }
    }
    gExpanding = false;
    return node ? 0 : 1;
}

void DesignerDialog::openItem(plat::TreeItem item) noexcept
{
    CfgNode* node = nodeOf(item);
    if (!node || node->hasChildren != 1)
        return;
    if (node->expanded == 1 || expandStep(item) == 0)
        if ((node = nodeOf(item)) && node->expanded == 1) {
            probeChildren(item);
            treeControl()->expandTreeItem(item, true);
        }
}

void DesignerDialog::probeChildren(plat::TreeItem item) noexcept
{
    CfgNode* parent = nodeOf(item);
    // A library's children are read once its login has opened it; the
    // libraries themselves keep their arrow, as opening one logs in.
    if (!parent || parent->nodeType == kCfgNodeTop)
        return;
    plat::Control* tree = treeControl();
    SessionForCall session(parent);
    for (plat::TreeItem child : tree->treeChildren(item)) {
        CfgNode* node = nodeOf(child);
        if (!node || node->hasChildren != 1 || node->nodeType == kCfgNodeLibrary)
            continue;
        if (node->expanded != 1)
            expandStep(child);
        if ((node = nodeOf(child)) && node->expanded == 1 && node->childCount == 0)
            tree->setTreeItemHasChildren(child, false);
    }
}

void DesignerDialog::reload(plat::TreeItem item, bool select) noexcept
{
    if (gReloading)
        return;
    CfgNode* node = nodeOf(item);
    if (!node)
        return;
    gReloading = true;
    plat::Control* tree = treeControl();
    const plat::TreeItem selected = tree->treeSelection();
    const bool wasExpanded = tree->treeItemExpanded(item);
    if (wasExpanded)
        tree->expandTreeItem(item, false);
    vyxcfgutil_cfgobjDeleteTreeChildNodes(tree_.tree, item);
    vyxcfgutil_cfgobjFree(node);
    expandStep(item);
    if (wasExpanded || select) {
        if ((node = nodeOf(item)) && node->hasChildren == 1) {
            probeChildren(item);
            tree->expandTreeItem(item, true);
        }
        tree->selectTreeItem(item);
        rebuildToolbars(item);
    } else {
        if (selected && tree->isTreeItem(selected))
            tree->selectTreeItem(selected);
        rebuildToolbars(tree->treeSelection());
    }
    gReloading = false;
}

void DesignerDialog::rebuildToolbars(plat::TreeItem item) noexcept
{
    ++toolbarRebuilds_;
    toolbarItem_ = item;
    if (item && !nodeOf(item)) {
        commandToolbar_ = {};
        showToolbar();
        return;
    }
    toolbar1_ = {};
    commandToolbar_ = {};
    tree_.toolbarIcons = 0;
    if (item) {
        CfgNode* node = nodeOf(item);
        auto build = entryPoint<VyxCfgBuildCmdInterfacesFn>(areaModule(node), "VyxCfgBuildCmdInterfaces");
        if (!build)
            return;   // the fresh, empty toolbars stay as they are
        build(&tree_, item);
    }
    showToolbar();
}

void DesignerDialog::showToolbar() noexcept
{
    for (int i = 0; i < kCfgToolbarMaxButtons; ++i) {
        const bool used = i < commandToolbar_.count;
        if (used)
            setItemText(kFirstToolbarButton + i, commandToolbar_.buttons[i].text);
        showControl(kFirstToolbarButton + i, used);
    }
}

void DesignerDialog::runCommandOn(CfgNode* node, int command) noexcept
{
    if (!node)
        return;
    auto process = entryPoint<VyxCfgProcessCmdFn>(areaModule(node), "VyxCfgProcessCmd");
    if (!process)
        return;
    if (command == kCfgCmdDeleteObject) {
        SessionForCall session(node);
        process(&tree_, node, command);
    } else {
        process(&tree_, node, command);
    }
}

void DesignerDialog::runCommand(int command) noexcept
{
    const plat::TreeItem selected = treeControl()->treeSelection();
    runCommandOn(nodeOf(selected), command);
    relabelProperty(selected);
}

// A property definition's row shows the name the library shows for it,
// which its editor changes in place; as a Modify leaves the tree as it
// stands, the row is given the stored name after each command on it. The
// definition itself is read: the library's list of names can still be the
// one from before the change.
void DesignerDialog::relabelProperty(plat::TreeItem item) noexcept
{
    plat::Control* tree = treeControl();
    if (!item || !tree->isTreeItem(item))
        return;
    CfgNode* node = nodeOf(item);
    if (!node || node->stored != 1 || node->header.objType != vyxDmObjTypeDocPropDef)
        return;
    SessionForCall session(node);
    ClientLib* lib = session.library();
    DmObj* record = nullptr;
    if (!lib || FAILED(vyxdmobj_ObjectAllocInitialize(&record, lib->session.hdr.libType, vyxDmObjTypeDocPropDef, nullptr)))
        return;
    vyxcfgutil_cfgobjGetAdminArea(record->hdr.achName2, node);
    vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, node->header.achName);
    // A definition that cannot be read leaves the row as it is.
    if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record, lib, {}))) {
        const auto* definition = reinterpret_cast<const DocPropDef*>(record);
        std::string label(definition->achDisplayName, strnlen(definition->achDisplayName, sizeof definition->achDisplayName));
        if (label.empty())
            label.assign(node->header.achName, strnlen(node->header.achName, sizeof node->header.achName));
        if (tree->treeItemText(item) != label)
            tree->setTreeItemText(item, label);
    }
    vyxdmobj_ObjectAllocFree(&record);
}

void DesignerDialog::popupMenu(plat::TreeItem item) noexcept
{
    CfgNode* node = nodeOf(item);
    auto fill = entryPoint<VyxCfgProcessPopupMenuFn>(areaModule(node), "VyxCfgProcessPopupMenu");
    if (!fill)
        return;
    int x = 0;
    int y = 0;
    vyxcfgutil_popupPoint(rect(), &x, &y);
    const LONG point[2] = {x, y};
    plat::Menu popup;
    itemPopup_ = &popup;
    fill(point, &popup, &tree_, item);
    itemPopup_ = nullptr;
    relabelProperty(item);
}

bool DesignerDialog::paste(CfgNode* copied) noexcept
{
    const plat::TreeItem selected = treeControl()->treeSelection();
    CfgNode* target = nodeOf(selected);
    if (!copied || copied->draggable != 1 || !target)
        return false;
    if (auto dropped = entryPoint<VyxCfgHandleDropOfNodeFn>(areaModule(copied), "VyxCfgHandleDropOfNode"))
        dropped(&tree_, copied, target);
    return true;
}

bool DesignerDialog::dropRefused(plat::TreeItem dragged, plat::TreeItem target) const noexcept
{
    const plat::Control* tree = treeControl();
    bool refused = !dragged || !target || dragged == target || tree->treeParent(dragged) == target;
    for (plat::TreeItem up = tree->treeParent(target); !refused && up; up = tree->treeParent(up))
        refused = up == dragged;
    return refused;
}

bool DesignerDialog::drop(plat::TreeItem dragged, plat::TreeItem target) noexcept
{
    const bool refused = dropRefused(dragged, target);
    CfgNode* from = nodeOf(dragged);
    CfgNode* to = nodeOf(target);
    if (!refused && (!from || !to || from->draggable != 1))
        return false;
    bool none = false;
    const plat::ModuleHandle module = refused ? plat::ModuleHandle{} : areaModule(from, &none);
    if (none)
        return false;   // a node that no area library serves drops nothing
    auto handle = entryPoint<VyxCfgHandleDropOfNodeFn>(module, "VyxCfgHandleDropOfNode");
    if (refused || !handle) {
        plat::messageBeep();
        return false;
    }
    ClientLib* fromLib = nullptr;
    ClientLib* toLib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&fromLib, from)) ||
        FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&toLib, to)))
        return false;
    SessionForCall fromSession(from);
    SessionForCall toSession(fromLib == toLib ? nullptr : to);
    if (handle(&tree_, from, to) == 1)
        reload(target, false);
    return true;
}

void DesignerDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kTreeControl) {
        switch (event.kind) {
        case plat::ControlEvent::kExpanding:
            if (CfgNode* node = nodeOf(event.treeItem)) {
                if (event.on && node->hasChildren == 1 && node->expanded != 1)
                    expandStep(event.treeItem);
                if (event.on)
                    probeChildren(event.treeItem);
                if ((node = nodeOf(event.treeItem)))
                    treeControl()->setTreeItemImage(event.treeItem, event.on ? node->openImage : node->image,
                                                    node->openImage);
            }
            return;
        case plat::ControlEvent::kSelectionChanged:
            if (event.cause == plat::ControlEvent::kByKeyboard) {
                // Moving through the tree with the keys rebuilds nothing until the user rests.
                setTimer(kSelectTimer, kSelectDelayMs);
                tree_.selectTimer = static_cast<int>(kSelectTimer);
                return;
            }
            killTimer(kSelectTimer);
            rebuildToolbars(event.treeItem);
            if (event.cause == plat::ControlEvent::kByMouse)
                openItem(event.treeItem);
            return;
        case plat::ControlEvent::kBeginDrag:
            beginDrag(event.treeItem);
            return;
        case plat::ControlEvent::kDragOver:
            tree_.dropItem = event.treeItem;
            // Where the drop would be refused no item is shown as its
            // target, and the dragged item's picture says so before the
            // person lets go: the refusal's beep alone is easily missed.
            if (tree_.dragging == 1 && dropRefused(tree_.dragItem, event.treeItem))
                treeControl()->setTreeDropTarget(0);
            return;
        case plat::ControlEvent::kDrop:
            if (event.on && tree_.dragging == 1 && tree_.dragItem && event.treeItem)
                drop(tree_.dragItem, event.treeItem);
            endDrag();
            return;
        case plat::ControlEvent::kDoubleClicked:
            killTimer(kSelectTimer);
            rebuildToolbars(event.treeItem);
            openItem(event.treeItem);
            return;
        case plat::ControlEvent::kRightClicked:
            if (event.treeItem)
                popupMenu(event.treeItem);
            return;
        default:
            break;
        }
    }
    Dialog::onEvent(event);
}

void DesignerDialog::beginDrag(plat::TreeItem item) noexcept
{
    tree_.dragItem = item;
    plat::Control* tree = treeControl();
    if (tree->treeSelection() != item)
        tree->selectTreeItem(item);
    const CfgNode* node = nodeOf(item);
    if (!node || node->draggable != 1) {
        tree_.dragItem = 0;
        return;
    }
    // The view moves the picture and scrolls the tree; the tree object keeps
    // the drag's state for the area libraries that look at it.
    tree->startTreeDrag(item);
    tree_.dragging = 1;
    tree_.dragTimer = static_cast<int>(kDragTimer);
    tree_.scrollTick = 0;
}

void DesignerDialog::endDrag() noexcept
{
    treeControl()->endTreeDrag();
    tree_.dragging = 0;
    tree_.dragItem = 0;
    tree_.dropItem = 0;
    tree_.dragTimer = -1;
    tree_.dragTop = 0;
    tree_.dragBottom = 0;
    tree_.scrollTick = 0;
}

void DesignerDialog::keyCommand(int command) noexcept
{
    // Ctrl+C and Ctrl+V act on the selected node through the utilities
    // themselves, whichever area it belongs to.
    if (CfgNode* node = nodeOf(treeControl()->treeSelection()))
        vyxcfgutil_CmdProcess(tree_.tree, node, command);
}

void DesignerDialog::onCommand(UINT id)
{
    if (id == kAccelCopyNode || id == kAccelPasteNode) {
        keyCommand(id == kAccelCopyNode ? kCfgCmdCopyNode : kCfgCmdPasteNode);
        return;
    }
    if (id >= static_cast<UINT>(kFirstToolbarButton) &&
        id < static_cast<UINT>(kFirstToolbarButton + kCfgToolbarMaxButtons)) {
        const int index = static_cast<int>(id) - kFirstToolbarButton;
        if (index < commandToolbar_.count)
            plat::postMessage(handle(), WM_VYXCFG_RUNCMD, 0, commandToolbar_.buttons[index].commandId);
        return;
    }
    if (isDesignerCommand(id)) {
        runCommand(static_cast<int>(id));
        return;
    }
    // Return opens the selected row, as a double click does; only Close
    // (and Escape) end the designer, which Return ended unasked.
    if (id == static_cast<UINT>(plat::IDOK)) {
        openItem(treeControl()->treeSelection());
        return;
    }
    Dialog::onCommand(id);
}

// New, Copy, View, Modify and Delete run the selected item's command in its
// area, which does nothing for one it does not have (View on a folder): they
// are offered where the item's toolbar has the button, and only once the
// toolbar is the selected item's. The right button's menu is the area's
// for the item under the pointer, which the click does not select: its
// commands are that item's own, and the selected item's toolbar says
// nothing about them.
void DesignerDialog::onInitMenuPopup(plat::Menu& menu)
{
    if (&menu == itemPopup_)
        return;
    const bool current = toolbarItem_ != 0 && toolbarItem_ == treeControl()->treeSelection();
    for (const int command :
         {kCfgCmdNewObject, kCfgCmdCopyObject, kCfgCmdViewObject, kCfgCmdEditObject, kCfgCmdDeleteObject}) {
        if (!menu.find(static_cast<UINT>(command)))
            continue;
        bool offered = false;
        for (int i = 0; current && i < commandToolbar_.count; ++i)
            offered = offered || commandToolbar_.buttons[i].commandId == command;
        menu.enable(static_cast<UINT>(command), offered);
    }
}

void DesignerDialog::onTimer(UINT id)
{
    if (id != kSelectTimer) {
        Dialog::onTimer(id);
        return;
    }
    killTimer(kSelectTimer);
    if (const plat::TreeItem selected = treeControl()->treeSelection()) {
        rebuildToolbars(selected);
        openItem(selected);
    }
}

LRESULT DesignerDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_VYXCFG_RUNCMD:
        runCommand(static_cast<int>(lParam));
        return 0;
    case WM_VYXCFG_NODECMD:
        plat::postMessage(handle(), kRunQueuedNodeCommand, wParam, lParam);
        return 0;
    case kRunQueuedNodeCommand:
        runCommandOn(vyxcfgutil_cfgobjNodeFromHandle(static_cast<DWORD>(lParam)), static_cast<int>(wParam));
        return 0;
    case WM_VYXCFG_RELOAD:
    case WM_VYXCFG_RELOADSHOW:
        reload(static_cast<plat::TreeItem>(lParam), message == WM_VYXCFG_RELOADSHOW);
        return 0;
    case WM_VYXCFG_PASTE:
        paste(vyxcfgutil_cfgobjNodeFromHandle(static_cast<DWORD>(lParam)));
        return 0;
    default:
        return Dialog::onMessage(message, wParam, lParam);
    }
}

}  // namespace cnfg

int vyxConfigure(utlVyxList* libraries, plat::HWND parent, int standalone)
{
    try {
        if (!parent)
            parent = plat::activeWindow();
        cnfg::DesignerDialog dialog(libraries, standalone);
        dialog.doModal(parent);
    } catch (...) {
        // Nothing crosses the export; the designer simply closes.
    }
    return 1;
}
