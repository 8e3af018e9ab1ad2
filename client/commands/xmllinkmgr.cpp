// client/commands/xmllinkmgr.cpp — the link manager of one component of an
// XML document. Additions, order and primary marks reach the library at
// Apply; deletions at once.

#include "client/commands/xmllinkmgr.h"

#include "client/commands/xmltree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/slot.h"
#include "platform/viewservices.h"

#include <algorithm>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr LONG kLinkCmd = 16;
constexpr std::size_t kLinkOperation = 3828;
constexpr LONG kKeepLink = 5;
constexpr LONG kVersionsOnline = 5;
constexpr DWORD kLinkFlagFixed = 1u << 3, kLinkFlagLatest = 1u << 4, kLinkFlagOnlineLimit = 1u << 5,
                kLinkFlagCarryOn = 1u << 6;
constexpr DWORD kAllowEveryCommand = 0x1;
constexpr LONG kSelectionCancelled = 2;
constexpr DWORD kSelectionFlags = 0x3C03;
constexpr LONG kSearchDocuments = 7;
constexpr LONG kSearchSubtype = 4;
constexpr std::size_t kSearchViewName = 1844 + 260;

CpDoc* linkAtIndex(utlVyxList* list, DWORD i)
{
    return list ? static_cast<CpDoc*>(vyxutil_utlVyxListItem(list, i, sizeof(CpDoc))) : nullptr;
}

const plat::DialogTemplate& linkMgrTemplate()
{
    static const plat::DialogTemplate tpl{
        kLinkMgrDialog,
        "Component links",
        {
            {kLinkMgrList, ControlKind::kListView, {}, style::kMultiSelect},
            {4512, ControlKind::kStatic, "Shown:"},
            {kLinkMgrShownCount, ControlKind::kStatic, "0"},
            {4514, ControlKind::kStatic, "Links at most:"},
            {kLinkMgrMaxLinks, ControlKind::kStatic, "0"},
            {4516, ControlKind::kStatic, "Primary at most:"},
            {kLinkMgrMaxPrimary, ControlKind::kStatic, "0"},
            {kLinkMgrUp, ControlKind::kButton, "Up"},
            {kLinkMgrDown, ControlKind::kButton, "Down"},
            {kLinkMgrPrimary, ControlKind::kButton, "Primary"},
            {kLinkMgrAdd, ControlKind::kButton, "Add..."},
            {kLinkMgrDelete, ControlKind::kButton, "Delete"},
            {kLinkMgrProperties, ControlKind::kButton, "Edit"},
            {kLinkMgrApply, ControlKind::kButton, "Apply"},
            {kLinkMgrDone, ControlKind::kButton, "Done", style::kDefaultButton},
        },
        kLinkMgrDialog};
    return tpl;
}

} // namespace

namespace clcmd {

HRESULT sendComponentLinks(LONG operation, const DocId& parent, const CpDoc* links, DWORD count, HWND owner,
                           ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    CommandRecord cmd(libraryType(lib), kLinkCmd);
    DmObj* tree = nullptr;
    if (!cmd || FAILED(vyxdmobj_ObjectAllocInitialize(&tree, libraryType(lib), vyxDmObjTypeCpDocLink, nullptr)))
        return E_OUTOFMEMORY;
    auto* root = reinterpret_cast<CpDoc*>(tree);
    root->parent = parent;
    for (DWORD i = 0; links && i < count; ++i) {
        CpDoc copy{};
        vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&copy), reinterpret_cast<const DmObj*>(&links[i]));
        vyxutil_utlVyxListFree(&copy.children, nullptr, sizeof(CpDoc));
        copy.parent = parent;
        if (operation == kLinkOpWriteSet)
            copy.lOperation = kKeepLink;
        vyxutil_utlVyxListAdd(&root->children, &copy, sizeof copy);
    }
    setWordAt(cmd.get(), kLinkOperation, static_cast<DWORD>(operation));
    cmd.get()->pCpDoc = plat::Slot<DmObj>::adopt(tree);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.get(), nullptr, 1, ownerOr(owner), lib);
    cmd.get()->pCpDoc.release();
    vyxdmobj_ObjectAllocFree(&tree);
    if (hr != S_OK)
        plat::tracef(trace(), plat::kTraceData,
                     "Function 'vyxcpdocmgrcmd_cmdCpDocMgrProcess' returned not successful.");
    return hr;
}

XmlLinkMgrDialog::XmlLinkMgrDialog() : Dialog(linkMgrTemplate(), resources()) {}

bool XmlLinkMgrDialog::locked() const
{
    return (parent.dwRowFlags & 0x1) != 0;   // the parent document is checked out
}

CpDoc* XmlLinkMgrDialog::linkOfRow(int row) const
{
    const plat::Control* list = control(kLinkMgrList);
    if (!list || !list->hasItem(row))
        return nullptr;
    return linkAtIndex(links, list->itemData(row));
}

bool XmlLinkMgrDialog::onInitDialog()
{
    plat::Control* list = control(kLinkMgrList);
    list->addColumn("Document", 160);
    list->addColumn("Class", 100);
    list->addColumn("Primary", 60);
    fillList();
    for (const auto& [id, offset] : {std::pair{kLinkMgrShownCount, dtdcomp::kShownCount},
                                     std::pair{kLinkMgrMaxLinks, dtdcomp::kMaxLinks},
                                     std::pair{kLinkMgrMaxPrimary, dtdcomp::kMaxPrimary}})
        setItemText(id, std::to_string(component ? static_cast<LONG>(wordAt(component, offset)) : 0));
    return true;
}

void XmlLinkMgrDialog::fillList()
{
    plat::Control* list = control(kLinkMgrList);
    filling_ = true;
    list->clearItems();
    for (DWORD i = 0; links && i < links->dwNumInList; ++i) {
        const CpDoc* link = linkAtIndex(links, i);
        char name[kLibraryAndIdNameSize] = {};
        vyxdmobj_DocIdBuildLibraryAndIdNameString(name, &link->child, lib);
        const int row = list->addItem(name, i);
        list->setItemText(row, 1, fieldText(&link->child, kDocClass, 65));
        list->setItemText(row, 2, (link->dwFlags & kLinkPrimary) ? "Yes" : "");
    }
    filling_ = false;
    setButtonStates();
}

void XmlLinkMgrDialog::setButtonStates()
{
    plat::Control* list = control(kLinkMgrList);
    const bool may = editable == 1 && !locked();
    const std::size_t selected = list->selectedItems().size();
    const LONG maxLinks = component ? static_cast<LONG>(wordAt(component, dtdcomp::kMaxLinks)) : 0;
    const LONG maxPrimary = component ? static_cast<LONG>(wordAt(component, dtdcomp::kMaxPrimary)) : 0;
    LONG primaries = 0;
    for (DWORD i = 0; links && i < links->dwNumInList; ++i)
        primaries += (linkAtIndex(links, i)->dwFlags & kLinkPrimary) ? 1 : 0;
    enableControl(kLinkMgrAdd, may && list->itemCount() < maxLinks);
    enableControl(kLinkMgrDelete, may && selected >= 1);
    enableControl(kLinkMgrUp, may && selected == 1);
    enableControl(kLinkMgrDown, may && selected == 1);
    enableControl(kLinkMgrProperties, may && selected >= 1);
    enableControl(kLinkMgrPrimary, may && primaries < maxPrimary);
    enableControl(kLinkMgrApply, may);
}

void XmlLinkMgrDialog::add()
{
    ObjectRecord search(libraryType(lib), vyxDmObjTypeVyxSearch);
    if (!search || !links)
        return;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    s->lSearchType = kSearchDocuments;
    s->lSubType = kSearchSubtype;
    setFieldText(search.get(), kSearchViewName, 65, fieldText(component, dtdcomp::kSearchView, 65));
    const LONG maxLinks = component ? static_cast<LONG>(wordAt(component, dtdcomp::kMaxLinks)) : 0;
    const LONG allowed = maxLinks - static_cast<LONG>(links->dwNumInList);
    utlVyxList chosen{};
    LONG status = 0;
    ClientLib from{};
    vyxdsktpcmd_documentSelectDocuments(&chosen, &from, allowed, search.get(), nullptr, kSelectionFlags, &status,
                                        handle(), nullptr);
    vyxdmobj_ClientLibFree(&from);
    if (chosen.dwNumInList == 0)
        plat::tracef(trace(), plat::kTraceError, "'docIdList.dwNumInList' <= '0'.");
    bool added = false;
    const auto* ids = static_cast<const DocId*>(chosen.pArray.get());
    for (DWORD i = 0; status != kSelectionCancelled && ids && i < chosen.dwNumInList; ++i) {
        if (vyxdmobj_DocIdsAreSame(&ids[i], &parent))
            continue;
        bool linked = false;
        for (DWORD k = 0; k < links->dwNumInList && !linked; ++k)
            linked = vyxdmobj_DocIdsAreSame(&ids[i], &linkAtIndex(links, k)->child);
        if (linked)
            continue;
        CpDoc link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libraryType(lib), vyxDmObjTypeCpDocLink, nullptr);
        link.parent = parent;
        link.child = ids[i];
        link.lCommandId = kXmlComponentRelation;
        link.lRelationFromFlag = 0;
        link.dwFlags = (link.dwFlags | kLinkFlagFixed | kLinkFlagLatest | kLinkFlagCarryOn) & ~kLinkFlagOnlineLimit;
        link.lInitMark = kVersionsOnline;
        link.dwAllowedCommands |= kAllowEveryCommand;
        link.lTick = component ? static_cast<LONG>(wordAt(component, dtdcomp::kLinkKind)) : 0;
        setFieldText(link.achTickText, 0, 65, fieldText(component, dtdcomp::kClassName, 65));
        vyxutil_utlVyxListAdd(links, &link, sizeof link);
        added = true;
    }
    vyxdmobj_DocIdListFree(&chosen);
    if (added)
        fillList();
}

void XmlLinkMgrDialog::remove()
{
    plat::Control* list = control(kLinkMgrList);
    std::vector<DWORD> gone;
    for (int row : list->selectedItems()) {
        CpDoc* link = linkOfRow(row);
        if (link && sendComponentLinks(kLinkOpDelete, parent, link, 1, handle(), lib) == S_OK)
            gone.push_back(list->itemData(row));
    }
    if (gone.empty())
        return;
    std::sort(gone.rbegin(), gone.rend());
    for (DWORD index : gone) {
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(linkAtIndex(links, index)));
        vyxutil_utlVyxListDeleteItem(links, index, sizeof(CpDoc));
    }
    fillList();
}

void XmlLinkMgrDialog::move(int step)
{
    plat::Control* list = control(kLinkMgrList);
    const int row = list->selection();
    const int other = row + step;
    if (row < 0 || !list->hasItem(other))
        return;
    filling_ = true;
    for (int column = 0; column < 3; ++column) {
        const std::string a = list->itemText(row, column);
        list->setItemText(row, column, list->itemText(other, column));
        list->setItemText(other, column, a);
    }
    const DWORD data = list->itemData(row);
    list->setItemData(row, list->itemData(other));
    list->setItemData(other, data);
    list->setSelection(other);
    filling_ = false;
    setFocus(kLinkMgrList);
    setButtonStates();
}

void XmlLinkMgrDialog::togglePrimary()
{
    plat::Control* list = control(kLinkMgrList);
    const LONG maxPrimary = component ? static_cast<LONG>(wordAt(component, dtdcomp::kMaxPrimary)) : 0;
    LONG primaries = 0;
    for (DWORD i = 0; links && i < links->dwNumInList; ++i)
        primaries += (linkAtIndex(links, i)->dwFlags & kLinkPrimary) ? 1 : 0;
    if (primaries >= maxPrimary)
        return;   // counted once: every selected row is toggled below the maximum
    for (int row : list->selectedItems())
        if (CpDoc* link = linkOfRow(row)) {
            link->dwFlags ^= kLinkPrimary;
            list->setItemText(row, 2, (link->dwFlags & kLinkPrimary) ? "Yes" : "");
        }
    setButtonStates();
}

void XmlLinkMgrDialog::resequence()
{
    plat::Control* list = control(kLinkMgrList);
    for (int row = 0; row < list->itemCount(); ++row)
        if (CpDoc* link = linkOfRow(row))
            link->lSequence = row + 1;
}

void XmlLinkMgrDialog::apply()
{
    changed = 1;
    resequence();
    if (links)
        sendComponentLinks(kLinkOpWriteSet, parent, static_cast<const CpDoc*>(links->pArray.get()),
                           links->dwNumInList, handle(), lib);
}

// The component's popup menu for documents over the selected rows' documents.
void XmlLinkMgrDialog::ProcessMenuCmd(int x, int y)
{
    const std::string menu = fieldText(component, dtdcomp::kDocumentMenus + 2 * dtdcomp::kNameSize, dtdcomp::kNameSize);
    utlVyxList ids{};
    for (int row : control(kLinkMgrList)->selectedItems())
        if (const CpDoc* link = linkOfRow(row))
            vyxdmobj_DocIdListAddObject(&ids, &link->child);
    if (ids.dwNumInList > 0 && !menu.empty()) {
        const VyxPoint point{x, y};
        vyxDmDialogPopupMenu(&point, menu.c_str(), 67, &ids, handle(), lib);
    }
    vyxdmobj_DocIdListFree(&ids);
}

void XmlLinkMgrDialog::onContextMenu(int x, int y)
{
    ProcessMenuCmd(x, y);
}

void XmlLinkMgrDialog::onEvent(const plat::ControlEvent& event)
{
    if (!filling_ && event.controlId == kLinkMgrList && event.kind == plat::ControlEvent::kSelectionChanged)
        setButtonStates();
    if (event.controlId == kLinkMgrList && event.kind == plat::ControlEvent::kRightClicked) {
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        ProcessMenuCmd(x, y);
        return;
    }
    Dialog::onEvent(event);
}

void XmlLinkMgrDialog::onCommand(UINT id)
{
    switch (id) {
    case kLinkMgrAdd: add(); return;
    case kLinkMgrDelete: remove(); return;
    case kLinkMgrUp: move(-1); return;
    case kLinkMgrDown: move(1); return;
    case kLinkMgrPrimary: togglePrimary(); return;
    case kLinkMgrApply: apply(); return;
    case kLinkMgrProperties: return;   // the link properties dialog is not part of this library yet
    case kLinkMgrDone:
    case plat::IDCANCEL:
        changed = editable;
        endDialog(plat::IDOK);
        return;
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd
