// designer/areas/application/viewdlg.cpp — the view editor and its display
// options and colour rules dialog, with the rules they keep on the record.

#include "designer/areas/application/viewdlg.h"

#include "designer/areas/application/editorrun.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kGeneralPage = 30920, kColumnsPage = 30921, kSortPage = 30922, kReplicaPage = 30923;
constexpr UINT kOptionsPage = 30950, kRulesPage = 30951;
constexpr UINT kAscending = 31266, kDescending = 31267;
constexpr DWORD kColumnSize = sizeof(ViewColumn);
constexpr int kRuleKinds = 5;
constexpr DWORD kOperators[] = {1, 2, 7, 8};
constexpr UINT kOperatorTexts[] = {21461, 21462, 21467, 21468};
constexpr LONG kCount1Low = 1, kCount1High = 10000, kCount1Start = 1000;
constexpr LONG kCount23Low = 1, kCount23High = 1000, kCount23Start = 100;

const plat::DialogTemplate& viewTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kViewDialog, "View");
        add(kVwTabs, ControlKind::kTab);
        add(kVwNameLabel, ControlKind::kStatic, "Name:");
        add(kVwName, ControlKind::kEdit);
        add(kVwDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kVwDescription, ControlKind::kEdit);
        add(kVwDisplayLabel, ControlKind::kStatic, "Display name:");
        add(kVwDisplay, ControlKind::kEdit);
        add(kVwCount1Label, ControlKind::kStatic, "Documents to fetch:");
        add(kVwCount1, ControlKind::kEdit, "", st::kNumber);
        add(kVwCount1Spin, ControlKind::kSpin, "", st::kWrap);
        add(kVwCount2Label, ControlKind::kStatic, "Documents per page:");
        add(kVwCount2, ControlKind::kEdit, "", st::kNumber);
        add(kVwCount2Spin, ControlKind::kSpin, "", st::kWrap);
        add(kVwCountSwitch, ControlKind::kCheckBox, "Limit the column width to:");
        add(kVwCount3, ControlKind::kEdit, "", st::kNumber);
        add(kVwCount3Spin, ControlKind::kSpin, "", st::kWrap);
        add(kVwAvailable, ControlKind::kListView, "", st::kMultiSelect);
        add(kVwColumnAdd, ControlKind::kButton, "Add");
        add(kVwColumns, ControlKind::kListView);
        add(kVwColumnRemove, ControlKind::kButton, "Remove");
        add(kVwColumnUp, ControlKind::kButton, "Up");
        add(kVwColumnDown, ControlKind::kButton, "Down");
        add(kVwDisplayRules, ControlKind::kButton, "Rules...");
        add(kVwSortKeys, ControlKind::kListView, "", st::kMultiSelect);
        add(kVwSortLabel, ControlKind::kStatic, "Sort by:");
        add(kVwSortProperty, ControlKind::kCombo);
        add(kVwAscending, ControlKind::kCheckBox, "Ascending");
        add(kVwSortAdd, ControlKind::kButton, "Add");
        add(kVwSortDelete, ControlKind::kButton, "Delete");
        add(kVwSortUp, ControlKind::kButton, "Up");
        add(kVwSortDown, ControlKind::kButton, "Down");
        add(kVwSourceLabel, ControlKind::kStatic, "Replicated from:");
        add(kVwSource, ControlKind::kEdit, "", st::kReadOnly);
        add(kVwTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kVwTime, ControlKind::kEdit, "", st::kReadOnly);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kVwClose, ControlKind::kButton, "Cancel");
        add(kVwSave, ControlKind::kButton, "Save");
        return add.done();
    }();
    return tpl;
}

const plat::DialogTemplate& rulesTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kDisplayRulesDialog, "Display Rules");
        add(kDrTabs, ControlKind::kTab);
        static const char* const options[9] = {"Show the class icons", "Show grid lines", "Select whole rows",
                                               "Show the document count", "Group the rows",
                                               "Group by class", "Group by state", "Open the groups",
                                               "Show group counts"};
        for (int bit = 0; bit < 9; ++bit)
            add(kDisplayOptionBoxes[bit], ControlKind::kCheckBox, options[bit]);
        add(kDrRules, ControlKind::kListView);
        add(kDrKindLabel, ControlKind::kStatic, "Rule:");
        add(kDrKind, ControlKind::kCombo);
        add(kDrColumnLabel, ControlKind::kStatic, "Column:");
        add(kDrColumn, ControlKind::kCombo);
        add(kDrOperatorLabel, ControlKind::kStatic, "Condition:");
        add(kDrOperator, ControlKind::kCombo);
        add(kDrValueLabel, ControlKind::kStatic, "Value:");
        add(kDrValue, ControlKind::kEdit);
        add(kDrTextLabel, ControlKind::kStatic, "Show with:");
        add(kDrText, ControlKind::kEdit);
        add(kDrColour, ControlKind::kButton, "Colour...");
        add(kDrAdd, ControlKind::kButton, "Add");
        add(kDrDelete, ControlKind::kButton, "Delete");
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kDrClose, ControlKind::kButton, "Cancel");
        add(kDrApply, ControlKind::kButton, "Apply");
        return add.done();
    }();
    return tpl;
}

std::string nameField(const char (&field)[65]) { return fieldText(field); }

void swapRows(plat::Control* list, int a, int b)
{
    for (int c = 0; c < std::max(1, list->columnCount()); ++c) {
        const std::string t = list->itemText(a, c);
        list->setItemText(a, c, list->itemText(b, c));
        list->setItemText(b, c, t);
    }
    list->setItemSelected(a, false);
    list->setItemSelected(b, true);
}

} // namespace

// ---- Rules on the record --------------------------------------------------------------------

std::vector<std::string> viewColumns(const ViewCfg& view)
{
    std::vector<std::string> names;
    for (const auto& text : view.achTexts) {
        if (!text[0])
            break;
        names.push_back(nameField(text));
    }
    return names;
}

bool addViewColumn(ViewCfg& view, const std::string& name)
{
    const std::vector<std::string> names = viewColumns(view);
    if (name.empty() || static_cast<int>(names.size()) >= kViewColumnMax)
        return false;
    for (const std::string& n : names)
        if (equalNoCase(n, name))
            return false;
    putField(view.achTexts[names.size()], name);
    view.lTextCount = static_cast<LONG>(names.size() + 1);
    return true;
}

void removeViewColumn(ViewCfg& view, int index)
{
    if (index < 0 || index >= kViewColumnMax)
        return;
    std::memmove(view.achTexts[index], view.achTexts[index + 1], (kViewColumnMax - index - 1) * sizeof view.achTexts[0]);
    std::memset(view.achTexts[kViewColumnMax - 1], 0, sizeof view.achTexts[0]);
    view.lTextCount = static_cast<LONG>(viewColumns(view).size());
}

void swapViewColumns(ViewCfg& view, int a, int b)
{
    if (a < 0 || b < 0 || a >= kViewColumnMax || b >= kViewColumnMax)
        return;
    std::swap(view.achTexts[a], view.achTexts[b]);
}

int sortKeyCount(const ViewCfg& view)
{
    int n = 0;
    while (n < kViewSortMax && view.values[n].achName[0])
        ++n;
    return n;
}

int putSortKey(ViewCfg& view, const std::string& name, bool descending)
{
    const int count = sortKeyCount(view);
    int slot = count;
    for (int i = 0; i < count; ++i)
        if (equalNoCase(fieldText(view.values[i].achName), name))
            slot = i;
    if (slot >= kViewSortMax || name.empty())
        return -1;
    putField(view.values[slot].achName, name);
    view.values[slot].lValue = descending ? 1 : 0;
    view.lValueCount = sortKeyCount(view);
    return slot;
}

void removeSortKey(ViewCfg& view, int index)
{
    if (index < 0 || index >= kViewSortMax)
        return;
    std::memmove(&view.values[index], &view.values[index + 1], (kViewSortMax - index - 1) * sizeof view.values[0]);
    view.values[kViewSortMax - 1] = ViewValueEntry{};
    view.lValueCount = sortKeyCount(view);
}

void swapSortKeys(ViewCfg& view, int a, int b)
{
    if (a >= 0 && b >= 0 && a < kViewSortMax && b < kViewSortMax)
        std::swap(view.values[a], view.values[b]);
}

ViewPropertyUse brixomViewPropertyUse(DWORD definitionBits)
{
    constexpr DWORD kSortableColumn = 0x400, kColumn = 0x2;
    if (definitionBits & kSortableColumn)
        return {true, true};
    return {(definitionBits & kColumn) != 0, false};
}

DWORD displayOptions(DWORD flags) { return flags & kDisplayGroupBit ? flags : flags & ~kDisplayGroupedBits; }

ViewColumn colourRule(DWORD kind, DWORD op, const std::string& column, const std::string& value, DWORD rgb,
                      const std::string& text)
{
    ViewColumn rule{};
    rule.dwFlags = (kind & 0xF) | ((op & 0xF) << 4);
    putField(rule.achName, column);
    putField(rule.achText, value);
    if (kind == 0)
        rule.lValue = static_cast<LONG>(rgb & 0xFFFFFF);
    if (kind == 1)
        putField(rule.achText2, text);
    return rule;
}

int colourRuleCount(const ViewCfg& view) { return static_cast<int>(vyxutil_utlVyxListHeldCount(&view.columns, kColumnSize)); }

int putColourRule(ViewCfg& view, const ViewColumn& rule)
{
    const int count = colourRuleCount(view);
    auto* rules = vyxutil_utlVyxListItems<ViewColumn>(view.columns);
    for (int i = 0; i < count; ++i) {
        ViewColumn& r = rules[i];
        if ((r.dwFlags & 0xF) == (rule.dwFlags & 0xF) && equalNoCase(fieldText(r.achName), fieldText(rule.achName)) &&
            equalNoCase(fieldText(r.achText), fieldText(rule.achText))) {
            r = rule;
            return i;
        }
    }
    if (FAILED(vyxutil_utlVyxListAdd(&view.columns, &rule, kColumnSize)))
        return -1;
    return count;
}

void removeColourRule(ViewCfg& view, int index)
{
    if (index >= 0 && index < colourRuleCount(view))
        vyxutil_utlVyxListDeleteItem(&view.columns, static_cast<DWORD>(index), kColumnSize);
}

std::string colourRuleDetail(const ViewColumn& rule)
{
    const DWORD kind = rule.dwFlags & 0xF;
    if (kind == 1)
        return fieldText(rule.achText2);
    if (kind != 0)
        return {};
    const auto rgb = static_cast<DWORD>(rule.lValue);
    char text[48];
    std::snprintf(text, sizeof text, "RGB (%d,%d,%d)", static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
    return text;
}

ViewCounts clampedCounts(LONG first, LONG second, LONG third)
{
    return {std::clamp(first, kCount1Low, kCount1High), std::clamp(second, kCount23Low, kCount23High),
            std::clamp(third, kCount23Low, kCount23High)};
}

// ---- The view dialog -------------------------------------------------------------------------

ViewDialog::ViewDialog(ClientLib* lib, ViewCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(viewTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kVwSave, kVwClose)
{
}

ViewDialog::~ViewDialog() = default;

std::string ViewDialog::displayNameOf(const std::string& name) const
{
    for (const Property& p : columnProperties_)
        if (equalNoCase(p.name, name))
            return p.display.empty() ? p.name : p.display;
    for (const Property& p : sortProperties_)
        if (equalNoCase(p.name, name))
            return p.display.empty() ? p.name : p.display;
    return name;
}

std::string ViewDialog::nameOfDisplay(const std::string& display) const
{
    for (const Property& p : columnProperties_)
        if ((p.display.empty() ? p.name : p.display) == display)
            return p.name;
    return display;
}

bool ViewDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const LONG libType = lib_->session.hdr.libType;
    if (libType == vyxLibTypeVelcorDoc || libType == vyxLibTypeHoldfastMgr) {
        utlVyxList names{};
        if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, libType == vyxLibTypeVelcorDoc ? 1 : 0,
                                                    handle()))) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
            const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
            for (DWORD i = 0; i < count; ++i)
                columnProperties_.push_back({fieldText(entries[i].achName), fieldText(entries[i].achDisplayName)});
        }
        vyxdmobj_NameListFree(&names);
        sortProperties_ = columnProperties_;
    } else if (libType == vyxLibTypeBrixomDS) {
        std::vector<std::string> sortable;
        const std::vector<NameEntry> columns = definedProperties([&](const std::string& name, DWORD bits) {
            const ViewPropertyUse use = brixomViewPropertyUse(bits);
            if (use.sort)
                sortable.push_back(name);
            return use.column;
        });
        for (const NameEntry& e : columns) {
            const Property p{fieldText(e.achName), fieldText(e.achDisplayName)};
            columnProperties_.push_back(p);
            if (std::find(sortable.begin(), sortable.end(), p.name) != sortable.end())
                sortProperties_.push_back(p);
        }
    }
    const UINT title = mode_ == kModeCopy ? 30901 : mode_ == kModeEdit ? 30902 : mode_ == kModeView ? 30903 : 30900;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kVwName, mode_ != kModeEdit);
    const std::pair<int, std::array<LONG, 3>> spins[] = {{kVwCount1Spin, {kCount1Low, kCount1High, kCount1Start}},
                                                         {kVwCount2Spin, {kCount23Low, kCount23High, kCount23Start}},
                                                         {kVwCount3Spin, {kCount23Low, kCount23High, kCount23Start}}};
    for (const auto& [spin, r] : spins) {
        control(spin)->setRange(r[0], r[1]);
        control(spin)->setValue(r[2]);
        setItemText(spin - 1, std::to_string(r[2]));
    }
    plat::Control* available = control(kVwAvailable);
    available->addColumn(areaString(30930), 200);
    for (const Property& p : columnProperties_)
        available->addItem(p.display.empty() ? p.name : p.display);
    control(kVwColumns)->addColumn(areaString(30931), 200);
    plat::Control* sort = control(kVwSortKeys);
    sort->addColumn(areaString(30940), 200);
    sort->addColumn(areaString(30941), 200);
    setChecked(kVwAscending, 1);
    plat::Control* combo = control(kVwSortProperty);
    for (std::size_t i = 0; i < sortProperties_.size(); ++i)
        combo->addItem(sortProperties_[i].display.empty() ? sortProperties_[i].name : sortProperties_[i].display,
                       static_cast<DWORD>(i));
    combo->setSelection(combo->itemCount() ? 0 : -1);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kVwName)->handle(), libType);
    control(kVwDescription)->setTextLimit(kDescriptionLimit);
    control(kVwDisplay)->setTextLimit(64);
    view()->hdr.libType = libType;
    buildTabs(false);
    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    ViewCfg& v = *view();
    if (mode_ == kModeNew) {
        v.lValue1 = 0;
        v.lValue2 = kCount23Start;
        v.lValue3 = kCount1Start;
        v.lValue4 = kCount23Start;
    } else {
        setItemText(kVwName, fieldText(v.hdr.achName));
        setItemText(kVwDescription, fieldText(v.achDescription));
        setItemText(kVwDisplay, fieldText(v.achName));
        const std::pair<int, LONG> counts[] = {{kVwCount1Spin, v.lValue3}, {kVwCount2Spin, v.lValue4},
                                               {kVwCount3Spin, v.lValue2}};
        for (const auto& [spin, value] : counts) {
            control(spin)->setValue(value);
            setItemText(spin - 1, std::to_string(value));
        }
        setChecked(kVwCountSwitch, v.lValue1 ? 1 : 0);
        showReplica(kVwSource, kVwTime);
        buildTabs((v.hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    fillColumns();
    fillSortKeys();
    showPage();
    return true;
}

void ViewDialog::buildTabs(bool replicated)
{
    if (lib_->session.hdr.libType == vyxLibTypeBrixomDS)
        buildPageTabs(kVwTabs, {kGeneralPage, kColumnsPage, kSortPage}, kReplicaPage, replicated);
    else
        buildPageTabs(kVwTabs, {kGeneralPage, kColumnsPage}, kReplicaPage, replicated);
    page_ = -1;
}

void ViewDialog::showPage()
{
    const int selected = control(kVwTabs)->selection();
    if (selected != page_) {
        page_ = selected;
        showRange(30920, 30964, false);
        const std::string tab = selectedTab(kVwTabs);
        if (equalNoCase(tab, areaString(kGeneralPage))) {
            showRange(30920, 30931, true);
        } else if (equalNoCase(tab, areaString(kColumnsPage))) {
            showRange(30940, 30947, true);
        } else if (equalNoCase(tab, areaString(kSortPage))) {
            showRange(30950, 30960, true);
            showControl(kVwSourceLabel, false);
        } else if (equalNoCase(tab, areaString(kReplicaPage))) {
            showRange(30960, 30964, true);
        }
    }
    const bool on = isChecked(kVwCountSwitch) == 1;
    enableControl(kVwCount3, on);
    enableControl(kVwCount3Spin, on);
    updateButtons();
    if (mode_ == kModeView)
        disableRange(30902, 30964, {kVwClose, kVwColumns, kVwSortKeys, kVwDisplayRules});
}

void ViewDialog::fillColumns()
{
    plat::Control* list = control(kVwColumns);
    list->clearItems();
    for (const std::string& name : viewColumns(*view()))
        list->addItem(displayNameOf(name));
}

void ViewDialog::fillSortKeys()
{
    plat::Control* list = control(kVwSortKeys);
    list->clearItems();
    const ViewCfg& v = *view();
    for (int i = 0; i < sortKeyCount(v); ++i) {
        const int row = list->addItem(displayNameOf(fieldText(v.values[i].achName)));
        list->setItemText(row, 1, areaString(v.values[i].lValue ? kDescending : kAscending));
    }
}

void ViewDialog::updateButtons()
{
    const plat::Control* columns = control(kVwColumns);
    const int n = columns->itemCount();
    enableControl(kVwColumnAdd, n < kViewColumnMax);
    enableControl(kVwColumnRemove, columns->selectedItems().size() == 1);
    enableControl(kVwColumnUp, n >= 2);
    enableControl(kVwColumnDown, n >= 2);
    const plat::Control* keys = control(kVwSortKeys);
    const int k = keys->itemCount();
    enableControl(kVwSortAdd, k < kViewSortMax);
    enableControl(kVwSortDelete, k >= 1);
    enableControl(kVwSortUp, k >= 2);
    enableControl(kVwSortDown, k >= 2);
    if (mode_ == kModeView)
        disableRange(30902, 30964, {kVwClose, kVwColumns, kVwSortKeys, kVwDisplayRules});
}

void ViewDialog::onCommand(UINT id)
{
    ViewCfg& v = *view();
    plat::Control* columns = control(kVwColumns);
    plat::Control* keys = control(kVwSortKeys);
    switch (id) {
    case kVwColumnAdd:
        for (int row : control(kVwAvailable)->selectedItems()) {
            const std::string display = control(kVwAvailable)->itemText(row);
            if (columns->findItemText(display) >= 0 && columns->itemText(columns->findItemText(display)) == display)
                continue;
            if (addViewColumn(v, nameOfDisplay(display)))
                columns->addItem(display);
        }
        break;
    case kVwColumnRemove: {
        std::vector<int> rows = columns->selectedItems();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            removeViewColumn(v, *it);
            columns->deleteItem(*it);
        }
        break;
    }
    case kVwColumnUp:
    case kVwColumnDown:
    case kVwSortUp:
    case kVwSortDown: {
        const bool onColumns = id == kVwColumnUp || id == kVwColumnDown;
        plat::Control* list = onColumns ? columns : keys;
        const int at = list->selection();
        const int to = at + (id == kVwColumnUp || id == kVwSortUp ? -1 : 1);
        if (at < 0 || to < 0 || to >= list->itemCount())
            break;
        if (onColumns)
            swapViewColumns(v, at, to);
        else
            swapSortKeys(v, at, to);
        swapRows(list, at, to);
        break;
    }
    case kVwDisplayRules: {
        std::vector<std::string> displays;
        for (const std::string& name : viewColumns(v))
            displays.push_back(displayNameOf(name));
        DisplayRulesDialog rules(&v, mode_, displays);
        rules.doModal(handle());
        break;
    }
    case kVwSortAdd: {
        const int chosen = control(kVwSortProperty)->selection();
        if (chosen < 0 || sortKeyCount(v) >= kViewSortMax)
            break;
        const Property& p = sortProperties_.at(control(kVwSortProperty)->itemData(chosen));
        if (putSortKey(v, p.name, isChecked(kVwAscending) != 1) >= 0)
            fillSortKeys();
        break;
    }
    case kVwSortDelete: {
        std::vector<int> rows = keys->selectedItems();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            removeSortKey(v, *it);
        fillSortKeys();
        break;
    }
    case kVwCountSwitch:
        showPage();
        return;
    default:
        EditorDialog::onCommand(id);
        return;
    }
    updateButtons();
}

void ViewDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kVwTabs)
        showPage();
    else if (e.kind == plat::ControlEvent::kValueChanged &&
             (e.controlId == kVwCount1Spin || e.controlId == kVwCount2Spin || e.controlId == kVwCount3Spin))
        setItemText(e.controlId - 1, std::to_string(control(e.controlId)->value()));
    else if (e.kind == plat::ControlEvent::kSelectionChanged && (e.controlId == kVwColumns || e.controlId == kVwSortKeys))
        updateButtons();
    plat::Dialog::onEvent(e);
}

bool ViewDialog::save()
{
    if (mode_ == kModeView)
        return true;
    ViewCfg& v = *view();
    if (!takeName(kVwName))
        return false;
    putField(v.achDescription, itemText(kVwDescription));
    const ViewCounts counts = clampedCounts(numberOf(kVwCount1), numberOf(kVwCount2), numberOf(kVwCount3));
    v.lValue3 = counts.first;
    v.lValue4 = counts.second;
    v.lValue2 = counts.third;
    v.lValue1 = isChecked(kVwCountSwitch) == 1 ? 1 : 0;
    const std::string display = itemText(kVwDisplay);
    putField(v.achName, display.empty() ? fieldText(v.hdr.achName) : display.substr(0, 64));
    v.lTextCount = static_cast<LONG>(viewColumns(v).size());
    v.lValueCount = sortKeyCount(v);
    return store();
}

// ---- Display options and colour rules ---------------------------------------------------------

DisplayRulesDialog::DisplayRulesDialog(ViewCfg* view, LONG mode, std::vector<std::string> columnDisplayNames)
    : plat::Dialog(rulesTemplate(), areaResources()), view_(view), mode_(mode), displays_(std::move(columnDisplayNames))
{
}

std::string DisplayRulesDialog::displayOf(const std::string& column) const
{
    const std::vector<std::string> names = viewColumns(*view_);
    for (std::size_t i = 0; i < names.size() && i < displays_.size(); ++i)
        if (equalNoCase(names[i], column))
            return displays_[i];
    return column;
}

bool DisplayRulesDialog::onInitDialog()
{
    plat::Control* list = control(kDrRules);
    for (UINT header = 30960; header <= 30964; ++header)
        list->addColumn(areaString(header), 80);
    swatch_.setColour(0);
    plat::Control* kinds = control(kDrKind);
    for (int k = 0; k < kRuleKinds; ++k)
        kinds->addItem(areaString(30970 + k), static_cast<DWORD>(k));
    kinds->setSelection(0);
    const std::vector<std::string> names = viewColumns(*view_);
    plat::Control* columns = control(kDrColumn);
    for (std::size_t i = 0; i < names.size(); ++i)
        columns->addItem(i < displays_.size() ? displays_[i] : names[i], static_cast<DWORD>(i));
    plat::Control* ops = control(kDrOperator);
    for (std::size_t i = 0; i < std::size(kOperators); ++i)
        ops->addItem(areaString(kOperatorTexts[i]), kOperators[i]);
    ops->setSelection(ops->findItemData(7));
    plat::Control* tabs = control(kDrTabs);
    tabs->addItem(areaString(kOptionsPage), kOptionsPage);
    tabs->addItem(areaString(kRulesPage), kRulesPage);
    tabs->setSelection(0);
    const DWORD flags = displayOptions(view_->dwFlags);
    for (int bit = 0; bit < 9; ++bit)
        setChecked(kDisplayOptionBoxes[bit], (flags >> bit) & 1u);
    const auto* rules = vyxutil_utlVyxListItems<ViewColumn>(view_->columns);
    for (int i = 0; i < colourRuleCount(*view_); ++i)
        writeRow(-1, rules[i]);
    control(kDrText)->setTextLimit(64);
    control(kDrValue)->setTextLimit(256);
    showPage();
    return true;
}

void DisplayRulesDialog::writeRow(int row, const ViewColumn& rule)
{
    plat::Control* list = control(kDrRules);
    const DWORD kind = rule.dwFlags & 0xF, op = (rule.dwFlags >> 4) & 0xF;
    const std::string kindText = kind < kRuleKinds ? areaString(30970 + kind) : std::string();
    if (row < 0)
        row = list->addItem(kindText);
    else
        list->setItemText(row, 0, kindText);
    list->setItemText(row, 1, displayOf(fieldText(rule.achName)));
    std::string opText;
    for (std::size_t i = 0; i < std::size(kOperators); ++i)
        if (kOperators[i] == op)
            opText = areaString(kOperatorTexts[i]);
    list->setItemText(row, 2, opText);
    list->setItemText(row, 3, fieldText(rule.achText));
    list->setItemText(row, 4, colourRuleDetail(rule));
    widenColumns(list);
}

void DisplayRulesDialog::showKindControls()
{
    const bool rules = equalNoCase(plat::Dialog::control(kDrTabs)->itemText(control(kDrTabs)->selection()),
                                   areaString(kRulesPage));
    const DWORD kind = control(kDrKind)->selection() >= 0 ? control(kDrKind)->itemData(control(kDrKind)->selection()) : 9;
    showControl(kDrTextLabel, rules && kind <= 1);
    showControl(kDrText, rules && kind == 1);
    showControl(kDrColour, rules && kind == 0);
}

void DisplayRulesDialog::showPage()
{
    const int selected = control(kDrTabs)->selection();
    if (selected != page_) {
        page_ = selected;
        for (int id = 30980; id <= 31015; ++id)
            showControl(id, false);
        const std::string tab = control(kDrTabs)->itemText(selected);
        if (equalNoCase(tab, areaString(kOptionsPage)))
            for (int id = 30980; id <= 30991; ++id)
                showControl(id, true);
        else if (equalNoCase(tab, areaString(kRulesPage)))
            for (int id = 31000; id <= 31015; ++id)
                showControl(id, true);
        showKindControls();
    }
    const bool grouped = isChecked(kDisplayOptionBoxes[4]) == 1;
    for (int bit = 5; bit < 9; ++bit)
        enableControl(kDisplayOptionBoxes[bit], grouped);
    updateButtons();
}

void DisplayRulesDialog::updateButtons()
{
    if (mode_ == kModeView) {
        for (int id = 30980; id <= 31015; ++id)
            if (id != kDrRules)
                enableControl(id, false);
        enableControl(kDrApply, false);
        enableControl(plat::IDOK, false);
        return;
    }
    enableControl(kDrAdd, true);
    enableControl(kDrDelete, !control(kDrRules)->selectedItems().empty());
}

void DisplayRulesDialog::showRule(int index)
{
    if (index < 0 || index >= colourRuleCount(*view_))
        return;
    const ViewColumn& rule = vyxutil_utlVyxListItems<ViewColumn>(view_->columns)[index];
    control(kDrKind)->setSelection(control(kDrKind)->findItemData(rule.dwFlags & 0xF));
    const int column = control(kDrColumn)->findItemText(displayOf(fieldText(rule.achName)));
    control(kDrColumn)->setSelection(column);
    setItemText(kDrValue, fieldText(rule.achText));
    control(kDrOperator)->setSelection(control(kDrOperator)->findItemData((rule.dwFlags >> 4) & 0xF));
    if ((rule.dwFlags & 0xF) == 0)
        swatch_.setColour(static_cast<DWORD>(rule.lValue));
    else if ((rule.dwFlags & 0xF) == 1)
        setItemText(kDrText, fieldText(rule.achText2));
    showKindControls();
    updateButtons();
}

void DisplayRulesDialog::readOptions()
{
    DWORD flags = view_->dwFlags & ~0x1FFu;
    for (int bit = 0; bit < 9; ++bit)
        if (isChecked(kDisplayOptionBoxes[bit]) == 1)
            flags |= 1u << bit;
    view_->dwFlags = displayOptions(flags);
}

void DisplayRulesDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kDisplayOptionBoxes[4])) {
        showPage();
        return;
    }
    switch (id) {
    case kDrClose: endDialog(plat::IDCANCEL); return;
    case kDrApply:
        if (mode_ != kModeView)
            readOptions();
        return;
    case kDrAdd: {
        if (mode_ == kModeView)
            return;
        const int kind = control(kDrKind)->selection(), column = control(kDrColumn)->selection(),
                  op = control(kDrOperator)->selection();
        if (kind < 0 || column < 0 || op < 0)
            return;
        const std::vector<std::string> names = viewColumns(*view_);
        const DWORD slot = control(kDrColumn)->itemData(column);
        if (slot >= names.size())
            return;
        const ViewColumn rule = colourRule(control(kDrKind)->itemData(kind), control(kDrOperator)->itemData(op),
                                           names[slot], itemText(kDrValue), swatch_.colour(), itemText(kDrText));
        const int before = colourRuleCount(*view_);
        const int at = putColourRule(*view_, rule);
        if (at >= 0)
            writeRow(at < before ? at : -1, rule);
        updateButtons();
        return;
    }
    case kDrDelete: {
        if (mode_ == kModeView)
            return;
        std::vector<int> rows = control(kDrRules)->selectedItems();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            removeColourRule(*view_, *it);
            control(kDrRules)->deleteItem(*it);
        }
        updateButtons();
        return;
    }
    default: plat::Dialog::onCommand(id);
    }
}

void DisplayRulesDialog::onEvent(const plat::ControlEvent& e)
{
    if (mode_ != kModeView && swatch_.onEvent(e))
        return;
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == kDrTabs)
            showPage();
        else if (e.controlId == kDrKind)
            showKindControls();
        else if (e.controlId == kDrRules) {
            const std::vector<int> rows = control(kDrRules)->selectedItems();
            if (!rows.empty())
                showRule(rows.front());
            updateButtons();
        }
    }
    plat::Dialog::onEvent(e);
}

void DisplayRulesDialog::onOK()
{
    if (mode_ != kModeView)
        readOptions();
    endDialog(plat::IDOK);
}

// ---- The family ------------------------------------------------------------------------------

int viewCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return editorFamilyCommand(tree, node, command, kNodeViews,
                               [](ClientLib* lib, CfgNode* n, LONG mode, plat::HWND owner) {
                                   return runRecordEditor<ViewCfg, ViewDialog>(lib, n, mode, owner, vyxDmObjTypeViewCfg);
                               },
                               false);
}

} // namespace cfgtw
