// designer/areas/process/ruledlg.cpp — the rule editor.

#include "designer/areas/process/ruledlg.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/system.h"
#include "platform/winerror.h"

#include <ctime>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kKindText = 1, kKindDate = 2;
constexpr LONG kMinus = 9, kPlus = 10;

const EditorSpec kRuleEditor{kRuleDialog, 29300, kRlName, kRlDescription, kRlTabs, kRlApply, kRlClose, 29303, 29335,
                       offsetof(RuleCfg, achDescription)};

plat::DialogTemplate ruleTemplate()
{
    return plat::DialogTemplate{kRuleDialog, "Rule", {
        {kRlNameLabel, ControlKind::kStatic, "Name:"},
        {kRlName, ControlKind::kEdit},
        {kRlDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kRlDescription, ControlKind::kEdit, "", st::kMultiline},
        {kRlTabs, ControlKind::kTab},
        {kRlPropertyLabel, ControlKind::kStatic, "Property:"},
        {kRlProperty, ControlKind::kCombo},
        {kRlOperatorLabel, ControlKind::kStatic, "Comparison:"},
        {kRlOperator, ControlKind::kCombo},
        {kRlTextLabel, ControlKind::kStatic, "Value:"},
        {kRlText, ControlKind::kEdit},
        {kRlCountLabel, ControlKind::kStatic, "Offset:"},
        {kRlCount, ControlKind::kSpin},
        {kRlUnit, ControlKind::kCombo},
        {kRlOffsetLabel, ControlKind::kStatic, "Then compare:"},
        {kRlOffsetOperator, ControlKind::kCombo},
        {kRlDateLabel, ControlKind::kStatic, "Date:"},
        {kRlCurrentDate, ControlKind::kCheckBox, "Current date"},
        {kRlDate, ControlKind::kDate, "", st::kShowNone},
        {kRlSourceLabel, ControlKind::kStatic, "Replicated from:"},
        {kRlSource, ControlKind::kEdit, "", st::kReadOnly},
        {kRlTimeLabel, ControlKind::kStatic, "Replicated on:"},
        {kRlTime, ControlKind::kEdit, "", st::kReadOnly},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kRlClose, ControlKind::kButton, "Close"},
        {kRlApply, ControlKind::kButton, "Apply"},
    }};
}

void fillChoices(plat::Control* c, const std::vector<OperatorChoice>& choices, LONG selected)
{
    c->clearItems();
    for (const OperatorChoice& o : choices)
        c->addItem(areaString(o.textId, 64), static_cast<DWORD>(o.value));
    c->setSelection(c->findItemData(static_cast<DWORD>(selected)));
}


} // namespace

std::vector<OperatorChoice> ruleOperators(LONG valueKind)
{
    if (valueKind == kKindDate)
        return {{29340, 1}, {29341, 2}, {29342, 3}, {29343, 4}, {29334, 5}, {29335, 6}, {29338, kMinus}, {29339, kPlus}};
    return {{29330, 1}, {29331, 2}, {29333, 3}, {29332, 4}, {29334, 5}, {29335, 6}, {29336, 7}, {29337, 8}};
}

CVyxRuleCfgDlg::CVyxRuleCfgDlg(ClientLib* lib, RuleCfg* record, LONG mode, std::string oldName)
    : EditorDialog(ruleTemplate(), kRuleEditor, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)),
      rule_(record)
{
}

void CVyxRuleCfgDlg::readProperties()
{
    properties_.clear();
    utlVyxList definitions{};
    vyxcfgutil_GetDocPropDefList(&definitions, lib_, {});
    const DWORD n = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
    for (DWORD i = 0; i < n; ++i) {
        const auto* d = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
        RuleProperty p{fieldText(d->hdr.achName), fieldText(d->achDisplayName),
                       (d->dwFlags & kPropertyTypeMask) == kPropertyTypeDate};
        if (p.display.empty())
            p.display = p.name;
        properties_.push_back(std::move(p));
    }
    vyxdmobj_ObjectListFree(&definitions);
    plat::Control* list = control(kRlProperty);
    list->clearItems();
    for (std::size_t i = 0; i < properties_.size(); ++i)
        list->addItem(properties_[i].display, static_cast<DWORD>(i));
    list->setSelection(properties_.empty() ? -1 : 0);
}

bool CVyxRuleCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    readProperties();
    plat::Control* units = control(kRlUnit);
    for (LONG unit = 4; unit <= 7; ++unit)
        units->addItem(areaString(29320 + static_cast<UINT>(unit - 4), 64), static_cast<DWORD>(unit));
    units->setSelection(3);
    fillChoices(control(kRlOffsetOperator),
                {{29330, 1}, {29331, 2}, {29333, 3}, {29332, 4}, {29334, 5}, {29335, 6}}, 5);
    control(kRlCount)->setRange(1, 1000);
    control(kRlCount)->setValue(1);
    control(kRlDate)->setDate(nullptr);
    setChecked(kRlCurrentDate, true);
    remembered_ = localNow();
    control(kRlTabs)->addItem(areaString(29310, 64).empty() ? "Test" : areaString(29310, 64));
    if (mode_ != kModeNew && replicated())
        control(kRlTabs)->addItem(areaString(29311, 64).empty() ? "Replication" : areaString(29311, 64));
    control(kRlTabs)->setSelection(0);
    propertyChanged();
    if (mode_ != kModeNew)
        loadRecord();
    finishOpen();
    return true;
}

void CVyxRuleCfgDlg::showPage()
{
    const bool test = selectedTab() <= 0;
    showRange(29310, 29335, false);
    if (!test) {
        showRange(29330, 29335, true);
        return;
    }
    showRange(kRlPropertyLabel, kRlOperator, true);
    operatorChanged();
}

void CVyxRuleCfgDlg::propertyChanged()
{
    const DWORD at = selectedData(kRlProperty, kMissingProperty);
    if (at != kMissingProperty && at < properties_.size())
        valueKind_ = properties_[at].date ? kKindDate : kKindText;
    fillChoices(control(kRlOperator), ruleOperators(valueKind_), 5);
    operatorChanged();
}

void CVyxRuleCfgDlg::operatorChanged()
{
    if (selectedTab() > 0)
        return;
    const DWORD op = selectedData(kRlOperator, 0);
    if (!op)
        return;
    const bool text = valueKind_ == kKindText;
    const bool offset = !text && (op == kMinus || op == kPlus);
    showControl(kRlTextLabel, text);
    showControl(kRlText, text);
    for (int id : {kRlDateLabel, kRlCurrentDate, kRlDate})
        showControl(id, !text);
    for (int id : {kRlCountLabel, kRlCount, kRlUnit, kRlOffsetLabel, kRlOffsetOperator})
        showControl(id, offset);
}

void CVyxRuleCfgDlg::currentDateClicked()
{
    if (isChecked(kRlCurrentDate)) {
        SYSTEMTIME shown{};
        if (control(kRlDate)->date(shown))
            remembered_ = shown;
        control(kRlDate)->setDate(nullptr);
    } else {
        control(kRlDate)->setDate(&remembered_);
    }
}

void CVyxRuleCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRlProperty) {
        missingProperty_.clear();   // the user picked another property
        propertyChanged();
    } else if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRlOperator) {
        operatorChanged();
    } else if (e.kind == plat::ControlEvent::kClicked && e.controlId == kRlCurrentDate) {
        currentDateClicked();
    } else if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kRlDate) {
        SYSTEMTIME shown{};
        setChecked(kRlCurrentDate, !control(kRlDate)->date(shown));
    }
    EditorDialog::onEvent(e);
}

void CVyxRuleCfgDlg::loadRecord()
{
    loadNameAndDescription();
    if (replicated())
        showReplication(kRlSource, kRlTime);
    const std::string property = fieldText(rule_->achName);
    int found = -1;
    for (std::size_t i = 0; i < properties_.size(); ++i)
        if (equalNoCase(properties_[i].name, property))
            found = static_cast<int>(i);
    plat::Control* list = control(kRlProperty);
    if (found >= 0) {
        list->setSelection(list->findItemData(static_cast<DWORD>(found)));
        valueKind_ = properties_[found].date ? kKindDate : kKindText;
    } else {
        // The library no longer defines it: shown as missing and kept
        // unless the user picks another property.
        missingProperty_ = property;
        listMissingProperty(list, property);
        valueKind_ = rule_->lForm == kKindDate ? kKindDate : kKindText;
    }
    fillChoices(control(kRlOperator), ruleOperators(valueKind_), rule_->lValue1 ? rule_->lValue1 : rule_->lValue4);
    if (valueKind_ == kKindDate && rule_->lValue1) {
        control(kRlCount)->setValue(rule_->lValue2);
        selectByData(kRlUnit, static_cast<DWORD>(rule_->lValue3));
        selectByData(kRlOffsetOperator, static_cast<DWORD>(rule_->lValue4));
    }
    if (valueKind_ == kKindText) {
        setItemText(kRlText, fieldText(rule_->operand.achText));
    } else if (rule_->operand.numbers.lNumber == 1) {
        setChecked(kRlCurrentDate, true);
        control(kRlDate)->setDate(nullptr);
    } else {
        SYSTEMTIME utc{}, local{};
        vyxutil_timeGetSystemTimeFromTime(&utc, static_cast<LONG>(rule_->operand.numbers.dwNumber));
        vyxutil_timeGetLocalSystemTimeFromSystemTime(&local, &utc);
        control(kRlDate)->setDate(&local);
        setChecked(kRlCurrentDate, false);
    }
    operatorChanged();
}

bool CVyxRuleCfgDlg::readPages()
{
    const DWORD at = selectedData(kRlProperty, kMissingProperty - 1);
    std::string property;
    if (at == kMissingProperty && !missingProperty_.empty())
        property = missingProperty_;
    else if (at < properties_.size())
        property = properties_[at].name;
    else
        return false;   // no property to test
    const DWORD op = selectedData(kRlOperator, 0);
    if (!op)
        return false;
    putField(rule_->achName, property);
    if (valueKind_ == kKindText) {
        rule_->lValue1 = rule_->lValue2 = rule_->lValue3 = 0;
        rule_->lValue4 = static_cast<LONG>(op);
        rule_->lForm = kKindText;
        putField(rule_->operand.achText, trimmed(itemText(kRlText)).substr(0, 64));
        return true;
    }
    if (op == kMinus || op == kPlus) {
        rule_->lValue1 = static_cast<LONG>(op);
        rule_->lValue2 = control(kRlCount)->value();
        rule_->lValue3 = static_cast<LONG>(selectedData(kRlUnit, 7));
        rule_->lValue4 = static_cast<LONG>(selectedData(kRlOffsetOperator, 5));
    } else {
        rule_->lValue1 = rule_->lValue2 = rule_->lValue3 = 0;
        rule_->lValue4 = static_cast<LONG>(op);
    }
    rule_->lForm = kKindDate;
    if (isChecked(kRlCurrentDate)) {
        rule_->operand.numbers.lNumber = 1;
        rule_->operand.numbers.dwNumber = 0;
        return true;
    }
    SYSTEMTIME local{}, utc{};
    if (!control(kRlDate)->date(local))
        return false;
    LONG seconds = 0;
    vyxutil_timeGetSystemTimeFromLocalSystemTime(&utc, &local);
    if (FAILED(vyxutil_timeGetTimeFromSystemTime(&seconds, &utc)))
        return false;
    rule_->operand.numbers.lNumber = 0;
    rule_->operand.numbers.dwNumber = static_cast<DWORD>(seconds);
    return true;
}

int runRuleEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode, plat::HWND owner)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeRuleCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxRuleCfgDlg dialog(lib, record.as<RuleCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpc
