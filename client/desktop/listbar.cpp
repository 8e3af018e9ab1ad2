// client/desktop/listbar.cpp — the list bar above the document list: the
// labels that count the documents found and selected, the combo box of the
// library's views (choosing one reloads the list's columns and rows) and
// the row-limit field with its up-down control, kept within the view's
// bounds.
//
// The controls are those of the entry's pane handles, so the document
// selection dialog's entries drive the dialog's own list bar the same way.

#include "client/desktop/desktop.h"

#include "client/commands/searchcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qandsk {
namespace {

// The search record's result counters and switches.
constexpr std::size_t kSearchMaximumRows = 1556;
constexpr std::size_t kSearchRequestedRows = 1560;
constexpr std::size_t kCounterA = 1564;
constexpr std::size_t kCounterB = 1568;
constexpr std::size_t kCounterC = 1572;
constexpr DWORD kSearchTypeBits = 0x7;

constexpr std::size_t kFoundChars = 257;
constexpr std::size_t kSelectedChars = 32;
constexpr DWORD kExtraViewData = 0xFFFFFFFFu;

template <class T>
T& fieldOf(void* record, std::size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<BYTE*>(record) + offset);
}

plat::Control* pane(const PaneHandles* panes, PaneHandle which)
{
    return panes ? plat::controlFromHandle(panes->windows[which]) : nullptr;
}

ViewCfg& viewOf(DesktopLib& entry)
{
    return *reinterpret_cast<ViewCfg*>(entry.listState.viewCfg);
}

std::string boundedText(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0;
}

std::string formatted(std::size_t size, UINT id, DWORD first, LONG second = 0)
{
    std::string text(size, '\0');
    vyxdmmsg_messagesRscSNPrintf(text.data(), static_cast<int>(size), id, first, second);
    text.resize(strnlen(text.c_str(), size));
    return text;
}

} // namespace

// ---- Counts --------------------------------------------------------------------------------------

void DesktopControl::updateListCounts(DesktopLib& entry)
{
    // The desktop's labels show the current library's list only.
    if (entry.listState.hList == window_->controlHandle(kDocList) && &entry != currentLib)
        return;
    plat::Control* found = pane(entry.panes, kPaneFoundLabel);
    if (found == nullptr)
        return;
    const DWORD n = entry.documentCount;
    found->setEnabled(n != 0);
    if (plat::Control* selected = pane(entry.panes, kPaneSelectedLabel))
        selected->setEnabled(n != 0);
    auto* search = reinterpret_cast<VyxSearch*>(entry.search);
    const LONG a = search ? fieldOf<LONG>(search, kCounterA) : 0;
    const LONG b = search ? fieldOf<LONG>(search, kCounterB) : 0;
    const LONG c = search ? fieldOf<LONG>(search, kCounterC) : 0;
    const bool velcorFolder = search && search->hdr.libType == vyxLibTypeVelcorDoc &&
                              (search->dwCriteriaFlags & kSearchTypeBits) == 1;
    std::string text;
    if (c + a == b || velcorFolder)
        text = formatted(kFoundChars, msg::kListLabel, n);
    else if (b != c && b != a)
        text = formatted(kFoundChars, msg::kListLabelMore, n, c + a - b);
    else if (c == a)
        text = formatted(kFoundChars, msg::kListLabel, n);
    else
        text = formatted(kFoundChars, msg::kListLabelHidden, n, c + a - b);
    found->setText(text);
    updateSelectedCount(entry);
}

void DesktopControl::updateSelectedCount(DesktopLib& entry)
{
    if (entry.listState.hList == window_->controlHandle(kDocList) && &entry != currentLib)
        return;
    plat::Control* label = pane(entry.panes, kPaneSelectedLabel);
    const plat::Control* list = plat::controlFromHandle(entry.listState.hList);
    if (label == nullptr)
        return;
    const DWORD selected = list ? static_cast<DWORD>(list->selectedCount()) : 0;
    label->setText(formatted(kSelectedChars, msg::kCountLabel, selected));
}

// ---- Row limit ------------------------------------------------------------------------------------

void DesktopControl::setUpRowLimit(DesktopLib& entry)
{
    plat::Control* spin = pane(entry.panes, kPaneRowSpin);
    plat::Control* edit = pane(entry.panes, kPaneRowEdit);
    auto* search = reinterpret_cast<VyxSearch*>(entry.search);
    if (spin == nullptr || edit == nullptr || search == nullptr)
        return;
    const int step = std::max(1, fieldOf<LONG>(search, kSearchRequestedRows));
    const int maximum = std::max(step, fieldOf<LONG>(search, kSearchMaximumRows));
    spin->setRange(step, maximum);
    int value = std::atoi(edit->text().c_str());
    if (value <= 0)
        value = step;
    else if (value > maximum)
        value = maximum;
    spin->setValue(value);
    edit->setText(std::to_string(value));
}

void DesktopControl::onRowLimitLeft(DesktopLib& entry)
{
    plat::Control* spin = pane(entry.panes, kPaneRowSpin);
    plat::Control* edit = pane(entry.panes, kPaneRowEdit);
    if (spin == nullptr || edit == nullptr)
        return;
    const long value = std::strtol(edit->text().c_str(), nullptr, 10);
    if (value < 1)
        edit->setText("1");
    else if (value > spin->rangeHigh())
        edit->setText(std::to_string(spin->rangeHigh()));
}

// ---- Views ------------------------------------------------------------------------------------------

HRESULT DesktopControl::loadView(DesktopLib& entry, const char* viewName)
{
    if (entry.lib == nullptr)
        return E_FAIL;
    DmObj* view = reinterpret_cast<DmObj*>(entry.listState.viewCfg);
    vyxdmobj_ObjectFree(view);
    vyxdmobj_ObjectInitialize(view, entry.lib->login.hdr.libType, vyxDmObjTypeViewCfg, nullptr);
    std::memset(entry.searchView, 0, sizeof entry.searchView);
    const HRESULT hr = vyxsearchcmd_SearchViewGet(entry.searchView, view, viewName, hwnd(), 1, 1, entry.lib);
    if (FAILED(hr))
        return hr;
    static_assert(clcmd::searchview::kDisplayListSize == sizeof entry.listState.display);
    std::memcpy(&entry.listState.display, entry.searchView + clcmd::searchview::kDisplayList,
                sizeof entry.listState.display);
    const DWORD columns = std::min<DWORD>(entry.listState.display.dwCount, kDocListMaxColumns);
    for (DWORD k = 0; k < columns; ++k)
        entry.listState.userSort.alOrder[k] = static_cast<LONG>(k);
    fieldOf<LONG>(entry.search, kSearchMaximumRows) = viewOf(entry).lValue3;
    fieldOf<LONG>(entry.search, kSearchRequestedRows) = viewOf(entry).lValue4;
    setUpRowLimit(entry);
    return S_OK;
}

void DesktopControl::applyChosenView(DesktopLib& entry, bool byUser)
{
    plat::Control* combo = pane(entry.panes, kPaneViewCombo);
    if (entry.views.empty() || combo == nullptr || combo->selection() < 0)
        return;
    const DWORD data = combo->itemData(combo->selection());
    const ViewItem* item = data == kExtraViewData ? &entry.extraView
                           : data < entry.views.size() ? &entry.views[data]
                                                       : nullptr;
    if (item == nullptr ||
        sameIgnoringCase(item->name, boundedText(viewOf(entry).hdr.achName, sizeof viewOf(entry).hdr.achName)))
        return;
    const ViewItem chosen = *item;
    if (byUser)
        entry.chosenView = chosen.name;
    clearDocListWithColumns(entry, true, false);
    loadView(entry, chosen.name.c_str());
    const std::string loaded = boundedText(viewOf(entry).hdr.achName, sizeof viewOf(entry).hdr.achName);
    if (!sameIgnoringCase(loaded, chosen.name)) {
        // The view fell back to another: the combo box says which.
        const std::string display = boundedText(viewOf(entry).achName, sizeof viewOf(entry).achName);
        combo->setSelection(combo->findItemText(display.empty() ? loaded : display));
    }
    if (entry.listState.hList != window_->controlHandle(kDocList) || &entry == currentLib)
        vyxdoclistview_InsertDocListColumns(&entry.listState);
    refreshDocList(&entry, nullptr, 0x11);
}

void DesktopControl::selectViewByName(DesktopLib& entry, const char* viewName)
{
    plat::Control* combo = pane(entry.panes, kPaneViewCombo);
    if (combo == nullptr || viewName == nullptr || viewName[0] == '\0')
        return;
    const std::string name = viewName;
    if (name == boundedText(reinterpret_cast<const char*>(entry.searchView) + clcmd::searchview::kName, 65))
        return;
    const auto listed = std::find_if(entry.views.begin(), entry.views.end(),
                                     [&](const ViewItem& v) { return sameIgnoringCase(v.name, name); });
    if (listed != entry.views.end()) {
        combo->setSelection(combo->findItemText(listed->display.empty() ? listed->name : listed->display));
        applyChosenView(entry, false);
    }
    if (!entry.extraView.name.empty() && !sameIgnoringCase(entry.extraView.name, name)) {
        combo->deleteItem(combo->findItemData(kExtraViewData));
        entry.extraView = {};
    }
    if (listed != entry.views.end() || entry.lib == nullptr)
        return;
    // A view that the client configuration does not offer, but the library has.
    utlVyxList names{};
    const ClientLib& lib = *entry.lib;
    vyxcache_clientReadObjectNamesList(&names, lib.login.hdr.achName, lib.login.achClientCacheServer,
                                       lib.login.achSOAPServerURL, vyxDmObjTypeViewCfg);
    const auto* cached = static_cast<const PartialObject*>(names.pArray.get());
    for (DWORD i = 0; cached && i < names.dwNumInList; ++i) {
        const std::string cachedName = boundedText(cached[i].hdr.achName, sizeof cached[i].hdr.achName);
        if (cachedName != name)
            continue;
        if (!sameIgnoringCase(entry.extraView.name, name)) {
            const std::string display = boundedText(cached[i].hdr.achName2, sizeof cached[i].hdr.achName2);
            entry.extraView = {name, display.empty() ? name : display};
            combo->addItem(entry.extraView.display, kExtraViewData);
        }
        combo->setSelection(combo->findItemData(kExtraViewData));
        applyChosenView(entry, false);
        break;
    }
    vyxdmobj_PartialObjectListFree(&names);
}

HRESULT DesktopControl::fillViewCombo(DesktopLib* entry, PaneHandles* panes, bool reset)
{
    PaneHandles* p = entry ? entry->panes : panes;
    plat::Control* combo = pane(p, kPaneViewCombo);
    if (combo == nullptr)
        return E_FAIL;
    combo->clearItems();
    bool enable = false;
    if (entry) {
        entry->extraView = {};
        if (reset)
            clearDocList(*entry, true);
        if (!entry->views.empty()) {
            enable = true;
            for (std::size_t k = 0; k < entry->views.size(); ++k)
                combo->addItem(entry->views[k].display, static_cast<DWORD>(k));
            ViewCfg& view = viewOf(*entry);
            const std::string loaded = boundedText(view.hdr.achName, sizeof view.hdr.achName);
            if (!loaded.empty()) {
                const std::string display = boundedText(view.achName, sizeof view.achName);
                combo->setSelection(combo->findItemText(display.empty() ? loaded : display));
            } else if (const ClientCfg* cfg = entry->client(); cfg && cfg->achText80[0]) {
                selectViewByName(*entry, boundedText(cfg->achText80, sizeof cfg->achText80).c_str());
            }
            if (combo->selection() < 0)
                combo->setSelection(combo->findItemData(0));
            if (reset) {
                DmObj* config = reinterpret_cast<DmObj*>(entry->listState.viewCfg);
                vyxdmobj_ObjectFree(config);
                vyxdmobj_ObjectInitialize(config, entry->lib ? entry->lib->login.hdr.libType : vyxLibTypeHoldfastMgr,
                                          vyxDmObjTypeViewCfg, nullptr);
                applyChosenView(*entry, false);
            } else {
                setUpRowLimit(*entry);
            }
            if (entry->chosenView.empty())
                entry->chosenView = boundedText(viewOf(*entry).hdr.achName, sizeof viewOf(*entry).hdr.achName);
        }
    }
    for (PaneHandle which : {kPaneViewLabel, kPaneViewCombo, kPaneRowLabel, kPaneRowEdit, kPaneRowSpin,
                             kPaneListToolbar})
        if (plat::Control* control = pane(p, which))
            control->setEnabled(enable);
    return S_OK;
}

// ---- Events of the list bar and the list ----------------------------------------------------------

bool DesktopControl::onListBarControlEvent(DesktopLib* entry, const PaneHandles& panes,
                                           const plat::ControlEvent& event)
{
    switch (event.controlId) {
    case kViewCombo:
        if (event.kind != plat::ControlEvent::kSelectionChanged)
            return false;
        if (entry)
            applyChosenView(*entry, true);
        return true;
    case kRowEdit:
        if (event.kind != plat::ControlEvent::kFocusLost)
            return false;
        if (entry)
            onRowLimitLeft(*entry);
        return false;   // the focus memory runs as for every control
    case kRowSpin:
        if (event.kind != plat::ControlEvent::kValueChanged)
            return false;
        // The up-down control writes its number into its field.
        if (plat::Control* edit = pane(&panes, kPaneRowEdit))
            edit->setText(std::to_string(event.item));
        return true;
    default:
        return false;
    }
}

} // namespace qandsk
