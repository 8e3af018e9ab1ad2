// designer/areas/process/setdlgs.cpp — the rule set and action set editors.

#include "designer/areas/process/setdlgs.h"

#include "core/objects/session/session.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kEntryOfFirstKind = 1, kEntryOfSetKind = 2;
constexpr LONG kAnd = 1, kOr = 2;

const EditorSpec kRuleSetSpec{kRuleSetDialog, 29400, kRsName, kRsDescription, kRsTabs, kRsApply, kRsClose,
                              29403, 29444, offsetof(RuleSetCfg, achDescription)};
const EditorSpec kActionSetSpec{kActionSetDialog, 21800, kAsName, kAsDescription, kAsTabs, kAsApply, kAsClose,
                                21803, 21864, offsetof(ActionSetCfg, achDescription)};
const PluginLists kActionSetPlugins{{kAsBefore1, kAsBefore2, kAsBefore3}, {kAsAfter1, kAsAfter2, kAsAfter3}, 21812};


plat::DialogTemplate ruleSetTemplate()
{
    return plat::DialogTemplate{kRuleSetDialog, "Rule Set", {
        {kRsNameLabel, ControlKind::kStatic, "Name:"},
        {kRsName, ControlKind::kEdit},
        {kRsDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kRsDescription, ControlKind::kEdit, "", st::kMultiline},
        {kRsTabs, ControlKind::kTab},
        {kRsEntries, ControlKind::kListView, "", st::kMultiSelect},
        {kRsAdd, ControlKind::kButton, "Add"},
        {kRsRemove, ControlKind::kButton, "Remove"},
        {kRsRules, ControlKind::kRadio, "Rules", st::kGroup},
        {kRsRuleSets, ControlKind::kRadio, "Rule sets"},
        {kRsConnectiveLabel, ControlKind::kStatic, "Join with:"},
        {kRsConnective, ControlKind::kCombo},
        {kRsNot, ControlKind::kCheckBox, "Not"},
        {kRsAvailable, ControlKind::kListView, "", st::kMultiSelect},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kRsClose, ControlKind::kButton, "Close"},
        {kRsApply, ControlKind::kButton, "Apply"},
    }};
}

plat::DialogTemplate actionSetTemplate()
{
    return plat::DialogTemplate{kActionSetDialog, "Action Set", {
        {kAsNameLabel, ControlKind::kStatic, "Name:"},
        {kAsName, ControlKind::kEdit},
        {kAsDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kAsDescription, ControlKind::kEdit, "", st::kMultiline},
        {kAsPerDocument, ControlKind::kCheckBox, "Run for each document"},
        {kAsTabs, ControlKind::kTab},
        {kAsEntries, ControlKind::kListView, "", st::kMultiSelect},
        {kAsAdd, ControlKind::kButton, "Add"},
        {kAsRemove, ControlKind::kButton, "Remove"},
        {kAsMove, ControlKind::kSpin},
        {kAsActions, ControlKind::kRadio, "External actions", st::kGroup},
        {kAsActionSets, ControlKind::kRadio, "Action sets"},
        {kAsAvailable, ControlKind::kListView, "", st::kMultiSelect},
        {kAsBeforeLabel, ControlKind::kStatic, "Plug-ins before:"},
        {kAsBefore1, ControlKind::kCombo},
        {kAsBefore2, ControlKind::kCombo},
        {kAsBefore3, ControlKind::kCombo},
        {kAsAfterLabel, ControlKind::kStatic, "Plug-ins after:"},
        {kAsAfter1, ControlKind::kCombo},
        {kAsAfter2, ControlKind::kCombo},
        {kAsAfter3, ControlKind::kCombo},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kAsClose, ControlKind::kButton, "Close"},
        {kAsApply, ControlKind::kButton, "Apply"},
    }};
}

void setButtonsBySelection(plat::Window& w, int available, int add, int entries, int remove, bool view)
{
    w.enableControl(add, !view && w.control(available)->selectedItems().size() == 1);
    w.enableControl(remove, !view && w.control(entries)->selectedItems().size() == 1);
}

// The names a set's available list offers: all of the kind but the set itself (ignoring case).
std::vector<std::string> withoutSelf(std::vector<std::string> names, const std::string& self)
{
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return equalNoCase(n, self); }),
                names.end());
    return names;
}

void fillList(plat::Control* list, const std::vector<std::string>& names)
{
    list->clearItems();
    for (const std::string& n : names)
        list->addItem(n);
}

} // namespace

bool nestedRuleSets(ClientLib* lib, const std::string& set, std::vector<std::string>* nested)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeRuleSetCfg);
    if (!readConfiguration(lib, vyxDmObjTypeRuleSetCfg, set, &record))
        return false;
    const auto* s = record.as<RuleSetCfg>();
    for (int i = 0; i < std::clamp<int>(s->count, 0, kRuleSetEntryCount); ++i)
        if (s->entries[i].lValue1 == kEntryOfSetKind)
            nested->push_back(fieldText(s->entries[i].achRule));
    return true;
}

bool nestedActionSets(ClientLib* lib, const std::string& set, std::vector<std::string>* nested)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeActionSetCfg);
    if (!readConfiguration(lib, vyxDmObjTypeActionSetCfg, set, &record))
        return false;
    const auto* s = record.as<ActionSetCfg>();
    for (int i = 0; i < std::clamp<int>(s->count, 0, kActionSetEntryCount); ++i)
        if (s->entries[i].lValue == kEntryOfSetKind)
            nested->push_back(fieldText(s->entries[i].achAction));
    return true;
}

// ---- Rule sets ----------------------------------------------------------------------------

CVyxRuleSetCfgDlg::CVyxRuleSetCfgDlg(ClientLib* lib, RuleSetCfg* record, LONG mode, std::string oldName)
    : EditorDialog(ruleSetTemplate(), kRuleSetSpec, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)),
      set_(record)
{
}

bool CVyxRuleSetCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    control(kRsTabs)->addItem(textOr(29410, "Rules"));
    control(kRsTabs)->setSelection(0);
    plat::Control* entries = control(kRsEntries);
    entries->addColumn(textOr(29404, "Join"), 60);
    entries->addColumn(textOr(29405, "Not"), 35);
    entries->addColumn(textOr(29406, "Name"), 340);
    entries->addColumn(textOr(29407, "Kind"), 60);
    control(kRsAvailable)->addColumn(textOr(29408, "Available"), 750);
    plat::Control* connective = control(kRsConnective);
    connective->addItem("and", kAnd);
    connective->addItem("or", kOr);
    connective->setSelection(0);
    setChecked(kRsRules, true);
    if (mode_ != kModeNew)
        loadRecord();
    fillAvailable();
    finishOpen();
    applyButtonRule();
    return true;
}

void CVyxRuleSetCfgDlg::fillAvailable()
{
    const bool rules = isChecked(kRsRules) == 1;
    putField(set_->hdr.achName, itemText(kRsName));
    const std::string area = adminArea();
    fillList(control(kRsAvailable),
             rules ? configurationNames(lib_, vyxDmObjTypeRuleCfg, area)
                   : withoutSelf(configurationNames(lib_, vyxDmObjTypeRuleSetCfg, area), itemText(kRsName)));
    applyButtonRule();
}

void CVyxRuleSetCfgDlg::rebuildEntries()
{
    plat::Control* list = control(kRsEntries);
    list->clearItems();
    for (int i = 0; i < std::clamp<int>(set_->count, 0, kRuleSetEntryCount); ++i) {
        const RuleSetEntry& e = set_->entries[i];
        const int row = list->addItem(i == 0 ? "" : e.lValue3 == kOr ? "or" : "and");
        list->setItemText(row, 1, e.lValue2 == 1 ? "not" : "");
        list->setItemText(row, 2, fieldText(e.achRule));
        list->setItemText(row, 3, e.lValue1 == kEntryOfSetKind ? "RuleSet" : "Rule");
    }
    applyButtonRule();
}

void CVyxRuleSetCfgDlg::applyButtonRule()
{
    setButtonsBySelection(*this, kRsAvailable, kRsAdd, kRsEntries, kRsRemove, mode_ == kModeView);
}

void CVyxRuleSetCfgDlg::addSelected()
{
    const bool rules = isChecked(kRsRules) == 1;
    const std::string self = trimmed(itemText(kRsName));
    plat::Control* available = control(kRsAvailable);
    for (int row : available->selectedItems()) {
        if (set_->count >= kRuleSetEntryCount) {
            refuse(kTextSetFull);
            break;
        }
        const std::string name = available->itemText(row).substr(0, 64);
        if (!rules && wouldNestInItself(lib_, self, name, nestedRuleSets)) {
            refuse(kTextSetNestsItself);
            continue;
        }
        RuleSetEntry& e = set_->entries[set_->count++];
        std::memset(&e, 0, sizeof e);
        putField(e.achRule, name);
        e.lValue1 = rules ? kEntryOfFirstKind : kEntryOfSetKind;
        e.lValue2 = isChecked(kRsNot) == 1 ? 1 : 0;
        e.lValue3 = static_cast<LONG>(selectedData(kRsConnective, kAnd));
    }
    rebuildEntries();
}

void CVyxRuleSetCfgDlg::removeSelected()
{
    std::vector<int> rows = control(kRsEntries)->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= set_->count)
            continue;
        std::memmove(&set_->entries[row], &set_->entries[row + 1],
                     sizeof(RuleSetEntry) * static_cast<std::size_t>(set_->count - row - 1));
        --set_->count;
        std::memset(&set_->entries[set_->count], 0, sizeof(RuleSetEntry));
    }
    rebuildEntries();
}

void CVyxRuleSetCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kClicked && (e.controlId == kRsRules || e.controlId == kRsRuleSets))
        fillAvailable();
    else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kRsAdd)
        addSelected();
    else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kRsRemove)
        removeSelected();
    else if (e.kind == plat::ControlEvent::kSelectionChanged &&
             (e.controlId == kRsAvailable || e.controlId == kRsEntries))
        applyButtonRule();
    EditorDialog::onEvent(e);
}

void CVyxRuleSetCfgDlg::loadRecord()
{
    loadNameAndDescription();
    set_->count = static_cast<SHORT>(std::clamp<int>(set_->count, 0, kRuleSetEntryCount));
    rebuildEntries();
}

bool CVyxRuleSetCfgDlg::readPages()
{
    // A set stored elsewhere may already reach itself: refuse to store that.
    for (int i = 0; i < set_->count; ++i)
        if (set_->entries[i].lValue1 == kEntryOfSetKind &&
            wouldNestInItself(lib_, fieldText(set_->hdr.achName), fieldText(set_->entries[i].achRule),
                              nestedRuleSets)) {
            refuse(kTextSetNestsItself);
            return false;
        }
    return true;
}

// ---- Action sets --------------------------------------------------------------------------

CVyxActionSetCfgDlg::CVyxActionSetCfgDlg(ClientLib* lib, ActionSetCfg* record, LONG mode, std::string oldName)
    : EditorDialog(actionSetTemplate(), kActionSetSpec, lib, reinterpret_cast<DmObj*>(record), mode,
                   std::move(oldName)),
      set_(record)
{
}

bool CVyxActionSetCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    setChecked(kAsPerDocument, true);
    control(kAsTabs)->addItem(textOr(21821, "Tasks"));
    control(kAsTabs)->addItem(textOr(21822, "Plug-ins"));
    control(kAsTabs)->setSelection(0);
    plat::Control* entries = control(kAsEntries);
    entries->addColumn(textOr(21804, "No."), 60);
    entries->addColumn(textOr(21805, "Name"), 374);
    entries->addColumn(textOr(21806, "Kind"), 60);
    control(kAsAvailable)->addColumn(textOr(21807, "Available"), 750);
    control(kAsMove)->setRange(-1000, 1000);
    control(kAsMove)->setValue(0);
    setChecked(kAsActions, true);
    fillPluginLists(*this, kActionSetPlugins, callbackPluginNames(lib_, adminArea()));
    if (mode_ == kModeNew) {
        set_->lValue4 = -1;   // what the hidden fields hold for a set made here
        set_->lValue5 = 1;
    } else {
        loadRecord();
    }
    fillAvailable();
    finishOpen();
    applyButtonRule();
    return true;
}

void CVyxActionSetCfgDlg::showPage()
{
    const bool tasks = selectedTab() <= 0;
    showRange(21820, 21864, false);
    showRange(21830, 21837, tasks);
    showRange(21840, 21857, !tasks);
}

void CVyxActionSetCfgDlg::fillAvailable()
{
    const bool actions = isChecked(kAsActions) == 1;
    putField(set_->hdr.achName, itemText(kAsName));
    const std::string area = adminArea();
    fillList(control(kAsAvailable),
             actions ? configurationNames(lib_, vyxDmObjTypeXActionCfg, area)
                     : withoutSelf(configurationNames(lib_, vyxDmObjTypeActionSetCfg, area), itemText(kAsName)));
    applyButtonRule();
}

void CVyxActionSetCfgDlg::rebuildEntries()
{
    plat::Control* list = control(kAsEntries);
    list->clearItems();
    for (int i = 0; i < std::clamp<int>(set_->count, 0, kActionSetEntryCount); ++i) {
        const ActionSetEntry& e = set_->entries[i];
        const int row = list->addItem(std::to_string(i + 1));
        list->setItemText(row, 1, fieldText(e.achAction));
        list->setItemText(row, 2, e.lValue == kEntryOfSetKind ? "ActionSet" : "Action");
    }
    applyButtonRule();
}

void CVyxActionSetCfgDlg::applyButtonRule()
{
    setButtonsBySelection(*this, kAsAvailable, kAsAdd, kAsEntries, kAsRemove, mode_ == kModeView);
}

void CVyxActionSetCfgDlg::addSelected()
{
    const bool actions = isChecked(kAsActions) == 1;
    const std::string self = trimmed(itemText(kAsName));
    plat::Control* available = control(kAsAvailable);
    for (int row : available->selectedItems()) {
        if (set_->count >= kActionSetEntryCount) {
            refuse(kTextSetFull);
            break;
        }
        const std::string name = available->itemText(row).substr(0, 64);
        if (!actions && wouldNestInItself(lib_, self, name, nestedActionSets)) {
            refuse(kTextSetNestsItself);
            continue;
        }
        ActionSetEntry& e = set_->entries[set_->count++];
        std::memset(&e, 0, sizeof e);
        putField(e.achAction, name);
        e.lValue = actions ? kEntryOfFirstKind : kEntryOfSetKind;
    }
    rebuildEntries();
}

void CVyxActionSetCfgDlg::removeSelected()
{
    std::vector<int> rows = control(kAsEntries)->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= set_->count)
            continue;
        std::memmove(&set_->entries[row], &set_->entries[row + 1],
                     sizeof(ActionSetEntry) * static_cast<std::size_t>(set_->count - row - 1));
        --set_->count;
        std::memset(&set_->entries[set_->count], 0, sizeof(ActionSetEntry));
    }
    rebuildEntries();
}

void CVyxActionSetCfgDlg::move(int step)
{
    const std::vector<int> rows = control(kAsEntries)->selectedItems();
    if (rows.size() != 1 || set_->count < 2)
        return;
    const int from = rows.front();
    const int n = set_->count;
    const int to = ((from + step) % n + n) % n;   // past either end: round to the other
    ActionSetEntry moved = set_->entries[from];
    if (to < from)
        std::memmove(&set_->entries[to + 1], &set_->entries[to], sizeof moved * static_cast<std::size_t>(from - to));
    else
        std::memmove(&set_->entries[from], &set_->entries[from + 1], sizeof moved * static_cast<std::size_t>(to - from));
    set_->entries[to] = moved;
    rebuildEntries();
    control(kAsEntries)->setSelection(to);
    applyButtonRule();
}

void CVyxActionSetCfgDlg::perDocumentClicked()
{
    if (set_->count <= 0)
        return;
    const int answer = plat::messageBox(handle(), areaString(21813), areaString(21814),
                                        plat::MB_YESNO | plat::MB_DEFBUTTON2);
    if (answer != plat::IDYES)
        return;
    std::memset(set_->entries, 0, sizeof set_->entries);
    set_->count = 0;
    rebuildEntries();
    fillAvailable();
}

void CVyxActionSetCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kClicked && (e.controlId == kAsActions || e.controlId == kAsActionSets)) {
        fillAvailable();
    } else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kAsAdd) {
        addSelected();
    } else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kAsRemove) {
        removeSelected();
    } else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kAsPerDocument) {
        perDocumentClicked();
    } else if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kAsMove) {
        const int step = e.item - moveValue_;
        moveValue_ = e.item;
        if (step)
            move(step > 0 ? 1 : -1);
    } else if (e.kind == plat::ControlEvent::kSelectionChanged &&
               (e.controlId == kAsAvailable || e.controlId == kAsEntries)) {
        applyButtonRule();
    }
    EditorDialog::onEvent(e);
}

void CVyxActionSetCfgDlg::loadRecord()
{
    loadNameAndDescription();
    setChecked(kAsPerDocument, set_->lValue1 == 0);
    set_->count = static_cast<SHORT>(std::clamp<int>(set_->count, 0, kActionSetEntryCount));
    rebuildEntries();
    loadPluginLists(*this, kActionSetPlugins, set_->names1, set_->names2);
}

bool CVyxActionSetCfgDlg::readPages()
{
    set_->lValue1 = isChecked(kAsPerDocument) == 1 ? 0 : 1;
    for (int i = 0; i < set_->count; ++i)
        if (set_->entries[i].lValue == kEntryOfSetKind &&
            wouldNestInItself(lib_, fieldText(set_->hdr.achName), fieldText(set_->entries[i].achAction),
                              nestedActionSets)) {
            refuse(kTextSetNestsItself);
            return false;
        }
    savePluginLists(*this, kActionSetPlugins, set_->names1, set_->names2);
    return true;
}

int runRuleSetEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                     plat::HWND owner)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeRuleSetCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxRuleSetCfgDlg dialog(lib, record.as<RuleSetCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

int runActionSetEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                       plat::HWND owner)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeActionSetCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxActionSetCfgDlg dialog(lib, record.as<ActionSetCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpc
