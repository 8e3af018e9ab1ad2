// client/commands/xmlmanager.cpp — the XML manager: the document tree, the
// toolbars and popup menus of the selected node, and the node commands,
// which run through the main command processor.

#include "client/commands/xmlmanager.h"

#include "client/commands/xmllinkmgr.h"
#include "core/objects/commands/dmcmd.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "library/cache/vyxcache.h"
#include "platform/menu.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstring>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr LONG kAddThroughCfg = 66;
constexpr LONG kAddFromDocument = 5;
constexpr LONG kCopy = 13;
constexpr LONG kXmlImport = 68;
constexpr LONG kXmlExport = 69;
constexpr LONG kXmlTransform = 71;
constexpr LONG kCopyToFolder = 37;
constexpr LONG kSelectionRule = 3;
constexpr DWORD kPickOneDocument = 0x2200;
// Byte offset in the command record where runCommand writes the class name, at most 65 bytes, and
// only when its caller passes one.
constexpr std::size_t kCmdClassToCreate = 4545;
constexpr std::size_t kCmdMadeDocument = kCmdDocArea;   // 2328: the document a command made
constexpr std::size_t kClientMenus = 764;               // client configuration: menu bar, command bar
constexpr std::size_t kClientPopup = 959;
constexpr std::size_t kMenuNameSize = 65;
constexpr UINT kTrackReturnRight = 0x142;
// Stands in shownCommandBar_ for the command bar of a new node, which has no configuration name.
// It must not be empty: a next node without a command bar would then compare equal, and the
// built-in buttons could stay up.
constexpr const char* kBuiltInPlace = "\x01";
constexpr int kManagerMargin = 5;
constexpr int kManagerGap = 2;
constexpr int kManagerBarHeight = 25;
constexpr int kButtonPadding = 24;
constexpr int kMinButtonWidth = 30;
constexpr int kDoneWidth = 80;
constexpr int kStartWidth = 520;
constexpr int kStartHeight = 400;

// Flags runCommand sets on each command it builds. Those in kNodeCommandCleared go off in the same
// call, so no flag may stand in both sets.
constexpr DWORD kNodeCommandFlags = flag::kPerDocument | flag::kRefresh | flag::kInteractive | flag::kFromMenu |
                                    flag::kValidate | flag::kStatusWindow | flag::kShowErrors;
constexpr DWORD kNodeCommandCleared = flag::kWholeList | flag::kHandBackLibrary | flag::kAfterCommand |
                                      flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3;

// Built on first use and shared by later dialogs. The buttons exist from the start but hidden, at
// ids 2000 to 2019 and 2100 to 2119; selecting a node only relabels, shows or hides them. The
// controls get no positions here because RepositionControls computes them.
const plat::DialogTemplate& managerTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        std::vector<plat::ControlTemplate> controls;
        for (int i = 0; i < kXmlMgrButtons; ++i)
            controls.push_back({kXmlMgrFirstMenuButton + i, ControlKind::kButton, {}, style::kHidden});
        for (int i = 0; i < kXmlMgrButtons; ++i)
            controls.push_back({kXmlMgrFirstCommandButton + i, ControlKind::kButton, {}, style::kHidden});
        controls.push_back({kXmlMgrTree, ControlKind::kTree});
        controls.push_back({plat::IDOK, ControlKind::kButton, "Done", style::kDefaultButton});
        return plat::DialogTemplate{kXmlMgrDialog, "XML Manager", std::move(controls), kXmlMgrDialog};
    }();
    return tpl;
}

// Zeroes the record first and then stamps its header with library type and kind. The header
// matters even for a menu that stays empty, since readNodeMenu and popupMenuBuild take the library
// type from it.
std::unique_ptr<MenuCfg> emptyMenu(LONG libType)
{
    auto menu = std::make_unique<MenuCfg>();
    std::memset(static_cast<void*>(menu.get()), 0, sizeof *menu);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), libType, vyxDmObjTypeMenuCfg, nullptr);
    return menu;
}

// Reads a named menu configuration; an unreadable one stays empty.
bool readNodeMenu(MenuCfg& menu, const std::string& name, const ClientLib* lib)
{
    // No name means no menu. The record is left as the caller passed it, so callers hand in one
    // fresh from emptyMenu.
    if (name.empty())
        return false;
    const CacheKeys keys = cacheKeys(lib);
    if (vyxcache_clientReadObject(reinterpret_cast<DmObj*>(&menu), keys.library, keys.cacheMachine, keys.soapUrl,
                                  vyxDmObjTypeMenuCfg, name.c_str()) == S_OK)
        return true;
    plat::tracef(trace(), plat::kTraceError, "Function 'vyxcache_clientReadObject' returned not successful.");
    // The type is saved before the wipe, which clears the header too. Wiping and initializing
    // again drops anything a failed read may have left in the record.
    const LONG type = menu.hdr.libType;
    std::memset(static_cast<void*>(&menu), 0, sizeof menu);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&menu), type, vyxDmObjTypeMenuCfg, nullptr);
    return false;
}

std::string entryLabel(const MenuEntry& e)
{
    return fieldText(&e, offsetof(MenuEntry, achText), sizeof e.achText);
}

// Fills the popup from the configuration, the shown entries appended to the
// flat list (menu ids are 1-based positions in it), at most 125.
void popupMenuBuild(plat::Menu& menu, std::vector<MenuEntry>& list, const MenuCfg& cfg, const ClientLib* lib)
{
    // Nested menus share the one list, so ids run on through all levels and the limit of 125 holds
    // for the whole popup. Example: a command, a submenu with two commands and another command get
    // the ids 1, 2 and 3, and 4. Submenu titles and separators take no id.
    for (const MenuEntry& e : cfg.entries) {
        if (list.size() >= kXmlMgrMaxPopupEntries) {
            plat::tracef(trace(), plat::kTraceData, "pVyxMenuList->dwNumInList >= 125");
            return;
        }
        // The submenu is read before its title is appended, so one that can't be read leaves no
        // dead title in the popup.
        if (e.lType == vyxMenuItemTypeMenu) {
            auto sub = emptyMenu(cfg.hdr.libType);
            if (readNodeMenu(*sub, fieldText(&e, offsetof(MenuEntry, area.achText100), kMenuNameSize), lib))
                popupMenuBuild(menu.appendPopup(entryLabel(e)), list, *sub, lib);
        } else if (e.lType == vyxMenuItemTypeSeperator) {
            // A command needs both an id and a text to be listed; a user-defined entry is listed
            // without either check.
            menu.appendSeparator();
        } else if (e.lType == vyxMenuItemTypeUserDefined ||
                   (e.lType == vyxMenuItemTypeCommand && e.area.type1.lValue != 0 && e.achText[0])) {
            // The entry goes into the list first, so that its size is the new entry's id. Ids thus
            // start at 1, and 0 stays free to mean that nothing was chosen.
            list.push_back(e);
            menu.append(static_cast<UINT>(list.size()), entryLabel(e));
        }
    }
}

} // namespace

namespace clcmd {

XmlMgrDialog::XmlMgrDialog(const DocId* start, DmCmd* cmd, ClientLib* lib)
    : Dialog(managerTemplate(), resources()), cmd_(cmd), lib_(lib)
{
    setPlacesControls(true);
    // Without a start document start_ stays zeroed, and its library type of 0 later tells
    // onInitDialog to pass null to the tree.
    if (start)
        start_ = *start;
    // All three slots are filled at once because menuBar(), commandBar() and popup() dereference
    // them without a check, possibly before a node is selected.
    for (auto& menu : menus_)
        menu = emptyMenu(lib ? libraryType(lib) : 0);
}

XmlMgrDialog::~XmlMgrDialog() = default;

void XmlMgrDialog::onSize(int, int)
{
    RepositionControls();
}

// The two button rows at the top (each only when it shows buttons), the tree
// below them down to the Done button in the bottom-right corner.
void XmlMgrDialog::RepositionControls()
{
    // Without a usable area, the controls keep their last placement.
    const plat::Rect area = rect();
    if (area.width <= 0 || area.height <= 0)
        return;
    int top = kManagerMargin;
    // The menu bar row comes first and the command bar row second. Hidden buttons are skipped and
    // take no room, so the visible ones close up whatever their entry index.
    for (int first : {kXmlMgrFirstMenuButton, kXmlMgrFirstCommandButton}) {
        int x = kManagerMargin;
        bool any = false;
        for (int i = 0; i < kXmlMgrButtons; ++i) {
            plat::Control* button = control(first + i);
            if (!button || !button->isVisible())
                continue;
            SIZE text{0, 0};
            plat::textExtent(handle(), button->text(), &text);
            // The text width plus 24, but at least 30: a text 40 wide gives a button of 64, from x
            // 5 to 69, and the next one starts at 71. An empty label gives 30.
            const int width = std::max<int>(kMinButtonWidth, text.cx + kButtonPadding);
            button->setPlacement({x, top, x + width, top + kManagerBarHeight});
            x += width + kManagerGap;
            any = true;
        }
        // Only a row with a visible button moves the tree down. The tree starts at 5 with no row,
        // 32 with one and 59 with both.
        if (any)
            top += kManagerBarHeight + kManagerGap;
    }
    // Measured from the bottom edge: with a height of 400 the Done button runs from 370 to 395 and
    // the tree ends at 368.
    const int doneTop = area.height - kManagerMargin - kManagerBarHeight;
    if (plat::Control* done = control(plat::IDOK))
        done->setPlacement({area.width - kManagerMargin - kDoneWidth, doneTop, area.width - kManagerMargin, doneTop + kManagerBarHeight});
    // The lower bound keeps the tree at least one bar high in a very short window, where it then
    // runs over the Done button instead of getting a negative height.
    if (plat::Control* tree = control(kXmlMgrTree))
        tree->setPlacement({kManagerMargin, top, area.width - kManagerMargin, std::max(top + kManagerBarHeight, doneTop - kManagerGap)});
}

bool XmlMgrDialog::onInitDialog()
{
    move({rect().x, rect().y, kStartWidth, kStartHeight});
    RepositionControls();
    tree_ = std::make_unique<XmlTree>(control(kXmlMgrTree), lib_);
    // Set before the start document is added, so that a selection made during the adding already
    // builds the toolbars.
    tree_->onSelected = [this](plat::TreeItem item) { InterfaceBuild(item); };
    tree_->AddStartXmlObject(start_.lLibType ? &start_ : nullptr);
    return true;
}

// Loads the three menus of a node: slot 0 is the menu bar, 1 the command bar, 2 the popup. The
// slots are replaced on each call, so references into the old menus end here, and a null node or a
// folder leaves all three empty.
void XmlMgrDialog::InterfaceGetCmdMenus(const VyxXmlObject* node)
{
    for (auto& menu : menus_)
        menu = emptyMenu(lib_ ? libraryType(lib_) : 0);
    if (!node)
        return;
    std::string names[3];
    const DmObj* component = tree_->componentOf(*node);
    switch (node->type()) {
    case vyxXmlObjectTypeNew: {
        // Built in place: add through a configuration, add from a document, copy, import.
        MenuCfg& bar = *menus_[1];
        int i = 0;
        for (LONG id : {kAddThroughCfg, kAddFromDocument, kCopy, kXmlImport}) {
            MenuEntry& e = bar.entries[i++];
            e.lType = vyxMenuItemTypeCommand;
            // lValue3 stays zero in these entries, and runCommand passes it on as the number of
            // documents per batch.
            e.lValue1 = kSelectionRule;
            e.area.type1.lValue = id;
            // The text is required: buildCommandToolbar skips a command entry without one.
            vyxdmobj_DmCmdGetNameFromVyxCmdId(e.achText, id);
        }
        bar.lEntryCount = i;
        return;
    }
    case vyxXmlObjectTypeComponent:
        // The three names lie one after the other in the configuration, 65 bytes each, in slot
        // order: offsets 0, 65 and 130 from kComponentMenus.
        for (int k = 0; k < 3; ++k)
            names[k] = fieldText(component, dtdcomp::kComponentMenus + k * kMenuNameSize, kMenuNameSize);
        break;
    case vyxXmlObjectTypeItem:
        // A document below a configured component takes the document menus of that component.
        // Without a component the client configuration supplies the names, and if it can't be read
        // they stay empty.
        if (component) {
            for (int k = 0; k < 3; ++k)
                names[k] = fieldText(component, dtdcomp::kDocumentMenus + k * kMenuNameSize, kMenuNameSize);
        } else {
            ObjectRecord libraryCfg(libraryType(lib_), vyxDmObjTypeLibCfg);
            ObjectRecord clientCfg(libraryType(lib_), vyxDmObjTypeClientCfg);
            if (libraryCfg && clientCfg &&
                vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), clientCfg.get(), lib_, nullptr) ==
                    S_OK) {
                names[0] = fieldText(clientCfg.get(), kClientMenus, kMenuNameSize);
                names[1] = fieldText(clientCfg.get(), kClientMenus + kMenuNameSize, kMenuNameSize);
                // The popup name does not follow the other two directly: they start at 764 and
                // 829, this one at 959, so the loop used for components would not fit here.
                names[2] = fieldText(clientCfg.get(), kClientPopup, kMenuNameSize);
            }
        }
        break;
    default: return;   // folders have no menus
    }
    // The result can be ignored, since a missing or unreadable menu stays empty and simply shows
    // no buttons.
    for (int k = 0; k < 3; ++k)
        readNodeMenu(*menus_[k], names[k], lib_);
}

// Hides the buttons of the chosen bars and forgets the names shown, so that the next named
// configuration counts as different and is built again.
void XmlMgrDialog::ClearToolbars(bool menuBar, bool commandBar)
{
    for (int i = 0; i < kXmlMgrButtons; ++i) {
        if (menuBar)
            showControl(kXmlMgrFirstMenuButton + i, false);
        if (commandBar)
            showControl(kXmlMgrFirstCommandButton + i, false);
    }
    if (menuBar)
        shownMenuBar_.clear();
    if (commandBar)
        shownCommandBar_.clear();
}

// Only shows buttons and never hides one, so ClearToolbars has to run first. Button i stands for
// entry i even when entries between are skipped, because onCommand gets the entry back from the
// button id.
void XmlMgrDialog::buildMenuToolbar()
{
    for (int i = 0; i < kXmlMgrButtons; ++i) {
        const MenuEntry& e = menus_[0]->entries[i];
        const int id = kXmlMgrFirstMenuButton + i;
        const std::string submenu = fieldText(&e, offsetof(MenuEntry, area.achText100), kMenuNameSize);
        if (e.lType == vyxMenuItemTypeMenu && !submenu.empty() && e.achText[0]) {
            setItemText(id, entryLabel(e));
            enableControl(id, true);
            showControl(id, true);
        }
    }
}

void XmlMgrDialog::buildCommandToolbar()
{
    for (int i = 0; i < kXmlMgrButtons; ++i) {
        const MenuEntry& e = menus_[1]->entries[i];
        const int id = kXmlMgrFirstCommandButton + i;
        if (e.lType == vyxMenuItemTypeCommand && e.area.type1.lValue != 0 && e.achText[0]) {
            setItemText(id, entryLabel(e));
            enableControl(id, true);
            showControl(id, true);
        } else if (e.lType == vyxMenuItemTypeUserDefined) {
            // A user-defined entry becomes a blank, disabled button that holds its place in the
            // row as a spacer.
            setItemText(id, {});
            enableControl(id, false);
            showControl(id, true);
        }
    }
}

// The layout comes second because it depends on which buttons the rebuild left visible and on
// their texts.
void XmlMgrDialog::InterfaceBuild(plat::TreeItem item)
{
    InterfaceBuildToolbars(item);
    RepositionControls();
}

void XmlMgrDialog::InterfaceBuildToolbars(plat::TreeItem item)
{
    const VyxXmlObject* node = tree_ ? tree_->nodeOf(item) : nullptr;
    // Called before the null check so that losing the selection also empties the menus, not just
    // the buttons.
    InterfaceGetCmdMenus(node);
    if (!node) {
        ClearToolbars(true, true);
        return;
    }
    if (node->type() == vyxXmlObjectTypeNew) {
        ClearToolbars(true, true);
        buildCommandToolbar();
        shownCommandBar_ = kBuiltInPlace;   // whatever a document names differs from it
        return;
    }
    const std::string bar = menus_[0]->hdr.achName;
    const std::string commands = menus_[1]->hdr.achName;
    // A bar is rebuilt only when its configuration name changes, which leaves the buttons alone
    // while moving between nodes with the same menus. The second condition also clears for unnamed
    // bars of the node types from the markup folder on, so it relies on the order of those types.
    if (!equalsIgnoringCase(bar, shownMenuBar_) || (bar.empty() && node->type() >= vyxXmlObjectTypeMarkupFolder)) {
        ClearToolbars(true, false);
        if (!bar.empty())
            buildMenuToolbar();
        // Recorded after ClearToolbars, which empties this name.
        shownMenuBar_ = bar;
    }
    if (!equalsIgnoringCase(commands, shownCommandBar_) ||
        (commands.empty() && node->type() >= vyxXmlObjectTypeMarkupFolder)) {
        ClearToolbars(false, true);
        if (!commands.empty())
            buildCommandToolbar();
        shownCommandBar_ = commands;
    }
}

// Builds a command record from a menu entry, runs it on docs and hands the record to after. That
// call happens even when the command failed, and the record lives only until this method returns,
// so after must copy what it needs and its caller must judge whether the result counts.
HRESULT XmlMgrDialog::runCommand(const MenuEntry& entry, utlVyxList* docs, DWORD extraClear,
                                 const std::string& className, const std::function<void(const DmCmd*)>& after)
{
    CommandRecord record(libraryType(lib_), entry.area.type1.lValue);
    if (!record)
        return E_OUTOFMEMORY;
    DmCmd* cmd = record.get();
    setCmdFlags(cmd, kNodeCommandFlags, kNodeCommandCleared);
    setWordAt(cmd, kCmdDocsPerBatch, static_cast<DWORD>(entry.lValue3));
    setFieldText(cmd, kCmdArgument1, kCmdArgumentSize, fieldText(&entry, offsetof(MenuEntry, area.type1.achText1), 65));
    setFieldText(cmd, kCmdArgument2, kCmdArgumentSize, fieldText(&entry, offsetof(MenuEntry, area.type1.achText2), 65));
    vyxutilcmd_dmcmdSetVyxCommandData(cmd, docs, lib_);
    // Runs after the command data is set, so extraClear has the last word over both the standard
    // flags and anything that call turned on.
    setCmdFlags(cmd, 0, extraClear);
    if (!className.empty())
        setFieldText(cmd, kCmdClassToCreate, 65, className);
    const HRESULT hr = vyxmaincmd_cmdProcess(docs, cmd, nullptr, handle(), lib_);
    if (hr != S_OK)
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxmaincmd_cmdProcess' returned not successful.");
    if (after)
        after(cmd);
    return hr;
}

HRESULT XmlMgrDialog::ProcessItemCmd(VyxXmlObject& node, const MenuEntry& entry)
{
    // The command sees a list of exactly one document, the node's own, whatever else is in the
    // tree.
    utlVyxList docs{};
    vyxdmobj_DocIdListAddObject(&docs, &node.docId);
    const HRESULT hr = runCommand(entry, &docs, 0, {}, {});
    vyxdmobj_DocIdListFree(&docs);
    return hr;
}

HRESULT XmlMgrDialog::ProcessNewItemCmd(VyxXmlObject&, const MenuEntry& entry)
{
    utlVyxList docs{};
    // Only this command needs a source document up front. The others start with an empty list.
    if (entry.area.type1.lValue == kAddFromDocument) {
        LONG status = 0;
        ClientLib from{};
        vyxdsktpcmd_documentSelectDocuments(&docs, &from, 1, nullptr, nullptr, kPickOneDocument, &status, handle(),
                                            nullptr);
        vyxdmobj_ClientLibFree(&from);
        // A cancelled selection and a failed one look the same here: nothing picked, nothing run.
        // The list is still freed on this way out.
        if (docs.dwNumInList == 0) {
            plat::tracef(trace(), plat::kTraceError, "tmpDocIdList.dwNumInList <= 0");
            vyxdmobj_DocIdListFree(&docs);
            return E_FAIL;
        }
    }
    DocId made{};
    // kRefresh belongs to the standard node flags and is taken off again for this command.
    const HRESULT hr = runCommand(entry, &docs, flag::kHandBackLibrary | flag::kAfterCommand | flag::kRefresh, {},
                                  [&](const DmCmd* cmd) { std::memcpy(&made, textAt(cmd, kCmdMadeDocument), sizeof made); });
    vyxdmobj_DocIdListFree(&docs);
    // The manager turns to the document the command made.
    if (hr == S_OK && made.lLibType != 0)
        tree_->AddStartXmlObject(&made);
    return hr;
}

HRESULT XmlMgrDialog::ProcessComponentCmd(VyxXmlObject& node, const MenuEntry& entry, plat::TreeItem item)
{
    const DmObj* component = tree_->componentOf(node);
    switch (entry.area.type1.lValue) {
    case kAddThroughCfg: {
        DocId made{};
        utlVyxList none{};
        const std::string cls = fieldText(component, dtdcomp::kClassName, 65);
        const HRESULT hr = runCommand(entry, &none, 0, cls, [&](const DmCmd* cmd) {
            std::memcpy(&made, textAt(cmd, kCmdMadeDocument), sizeof made);
        });
        // Decided by the document, not by hr: made starts zeroed, so a library type of 0 means
        // that there is nothing to link and the component stays as it was.
        if (made.lLibType == 0)
            return hr;
        // Links the new document to the component's document as its child. It enters the node's
        // list before the resend, which gets only the node and so has to find the link there.
        CpDoc link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libraryType(lib_), vyxDmObjTypeCpDocLink, nullptr);
        link.parent = node.docId;
        link.child = made;
        link.lCommandId = kXmlComponentRelation;
        link.dwFlags = (link.dwFlags | (1u << 3) | (1u << 4) | (1u << 6)) & ~(1u << 5);
        link.lInitMark = 5;
        link.dwAllowedCommands |= 0x1;
        link.lTick = component ? static_cast<LONG>(wordAt(component, dtdcomp::kLinkKind)) : 0;
        setFieldText(link.achTickText, 0, 65, cls);
        vyxutil_utlVyxListAdd(&node.cpDocList, &link, sizeof link);
        return tree_->resendAndRebuildComponent(node, item);
    }
    case kXmlImport: {
        // The import's own result is dropped; the component is rebuilt either way, and the caller
        // gets the result of that.
        utlVyxList none{};
        runCommand(entry, &none, 0, {}, {});
        return tree_->resendAndRebuildComponent(node, item);
    }
    case kXmlExport:
    case kXmlTransform: {
        utlVyxList none{};
        return runCommand(entry, &none, 0, {}, {});
    }
    // No command record is run for these two; the component is only resent and rebuilt.
    case kCopy:
    case kCopyToFolder: return tree_->resendAndRebuildComponent(node, item);
    default: break;
    }
    // Any command not handled above opens the link manager, which can't work without the
    // component's configuration.
    if (!component) {
        plat::tracef(trace(), plat::kTraceData, "pObj->iDmObjListDTDCompCfgIndex < 0");
        return E_FAIL;
    }
    XmlLinkMgrDialog links;
    links.component = component;
    // The dialog edits the node's own list, not a copy, so the node must stay in place until
    // doModal returns. The rebuild waits until then and is skipped when nothing changed.
    links.links = &node.cpDocList;
    links.parent = node.docId;
    links.lib = lib_;
    links.editable = node.has(xmlnode::kMayEdit) ? 1 : 0;
    links.doModal(handle());
    if (links.changed)
        return tree_->resendAndRebuildComponent(node, item);
    return S_OK;
}

HRESULT XmlMgrDialog::runOnNode(VyxXmlObject& node, const MenuEntry& entry, plat::TreeItem item)
{
    switch (node.type()) {
    case vyxXmlObjectTypeItem: return ProcessItemCmd(node, entry);
    case vyxXmlObjectTypeComponent: return ProcessComponentCmd(node, entry, item);
    case vyxXmlObjectTypeNew: return ProcessNewItemCmd(node, entry);
    default: return S_OK;   // folders run nothing
    }
}

HRESULT XmlMgrDialog::ProcessToolbarCmd(int index)
{
    if (index < 0 || index >= kXmlMgrButtons || !tree_)
        return E_FAIL;
    const plat::TreeItem item = tree_->selectedItem();
    VyxXmlObject* node = tree_->nodeOf(item);
    if (!node)
        return E_FAIL;
    // A copy, because running the command can change the selection, and InterfaceGetCmdMenus then
    // frees the menu this entry came from.
    const MenuEntry entry = menus_[1]->entries[index];
    return runOnNode(*node, entry, item);
}

void XmlMgrDialog::InterfaceProcessPopupMenu(int x, int y, const std::string& menuName, plat::TreeItem item)
{
    if (!tree_)
        return;
    if (!item)
        item = tree_->selectedItem();
    auto cfg = emptyMenu(libraryType(lib_));
    if (!readNodeMenu(*cfg, menuName, lib_))
        return;
    plat::Menu menu;
    std::vector<MenuEntry> list;
    // list must outlive the tracking below, since the menu itself carries only positions in it.
    popupMenuBuild(menu, list, *cfg, lib_);
    if (menu.count() == 0)
        return;
    const UINT chosen = plat::trackPopupMenu(menu, kTrackReturnRight, x, y, handle());
    // Looked up after the menu has closed, so that the pointer is current when the command runs.
    VyxXmlObject* node = tree_->nodeOf(item);
    if (chosen == 0 || chosen > list.size() || !node)
        return;
    // Back from the 1-based id to the list index: a choice of 3 is list[2].
    const MenuEntry entry = list[chosen - 1];
    runOnNode(*node, entry, item);
}

void XmlMgrDialog::onEvent(const plat::ControlEvent& event)
{
    // The loaded popup menu belongs to the selected node, so a right click on another item goes on
    // to the tree. The test for a non-zero item keeps a click on empty space from matching an
    // empty selection.
    if (event.controlId == kXmlMgrTree && event.kind == plat::ControlEvent::kRightClicked && event.treeItem &&
        event.treeItem == tree_->selectedItem()) {
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        InterfaceProcessPopupMenu(x, y, menus_[2]->hdr.achName, event.treeItem);
        return;
    }
    if (tree_ && tree_->onEvent(event))
        return;
    Dialog::onEvent(event);
}

void XmlMgrDialog::onCommand(UINT id)
{
    const int button = static_cast<int>(id);
    // The id minus the first id of its range is the entry index: 2003 is entry 3 of the command
    // bar, 2103 entry 3 of the menu bar.
    if (button >= kXmlMgrFirstCommandButton && button < kXmlMgrFirstCommandButton + kXmlMgrButtons) {
        ProcessToolbarCmd(button - kXmlMgrFirstCommandButton);
        return;
    }
    if (button >= kXmlMgrFirstMenuButton && button < kXmlMgrFirstMenuButton + kXmlMgrButtons) {
        // A drop-down of the menu bar: the submenu it names, below the button.
        const MenuEntry& e = menus_[0]->entries[button - kXmlMgrFirstMenuButton];
        if (e.lType == vyxMenuItemTypeMenu) {
            int x = 0, y = 0;
            plat::cursorPosition(&x, &y);
            // The item 0 stands for the selected node, whose menu bar this is. The popup opens at
            // the cursor.
            InterfaceProcessPopupMenu(x, y, fieldText(&e, offsetof(MenuEntry, area.achText100), kMenuNameSize), 0);
        }
        return;
    }
    Dialog::onCommand(id);
}

HRESULT vyxxmlmgrcmd_cmdXMLMgr(utlVyxList*, const DocId* first, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "pVyxLib = NULL");
        plat::tracef(trace(), plat::kTraceError, "Return: vyxError");
        return E_FAIL;
    }
    // Without a command record, or with one that is not interactive, no window opens and the call
    // still succeeds. Otherwise it returns only after the manager is closed, and always with S_OK.
    if (cmd && isInteractive(cmd)) {
        XmlMgrDialog dialog(first, cmd, lib);
        dialog.doModal(ownerOr(parent));
    }
    return S_OK;
}

} // namespace clcmd
