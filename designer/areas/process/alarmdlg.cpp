// designer/areas/process/alarmdlg.cpp — the alarm editor.

#include "designer/areas/process/alarmdlg.h"

#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "platform/winerror.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kOnce = 1, kRecurring = 2, kInterval = 3;
constexpr LONG kHourly = 1, kDaily = 2, kWeekly = 3, kMonthly = 4, kYearly = 5;
constexpr LONG kConditionWithSecond = 6;
constexpr const char* kTimePicture = "hh:mm tt";
constexpr const char* kMinutePicture = ":mm";

const EditorSpec kAlarmEditor{kAlarmDialog, 22300, kAlName, kAlDescription, kAlTabs, kAlApply, kAlClose, 22303, 22374,
                       offsetof(AlarmCfg, achDescription)};

plat::DialogTemplate alarmTemplate()
{
    const DWORD timeStyle = st::kTimeFormat;
    return plat::DialogTemplate{kAlarmDialog, "Alarm", {
        {kAlNameLabel, ControlKind::kStatic, "Name:"},
        {kAlName, ControlKind::kEdit},
        {kAlDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kAlDescription, ControlKind::kEdit, "", st::kMultiline},
        {kAlTabs, ControlKind::kTab},
        {kAlTypeLabel, ControlKind::kStatic, "Schedule:"},
        {kAlType, ControlKind::kCombo},
        {kAlOnceConditionLabel, ControlKind::kStatic, "When:"},
        {kAlOnceCondition, ControlKind::kCombo},
        {kAlOnceTime1, ControlKind::kDate, "", timeStyle},
        {kAlOnceDate1, ControlKind::kDate},
        {kAlOnceSecondLabel, ControlKind::kStatic, "Until:"},
        {kAlOnceTime2, ControlKind::kDate, "", timeStyle},
        {kAlOnceDate2, ControlKind::kDate},
        {kAlFrequencyLabel, ControlKind::kStatic, "Repeat:"},
        {kAlFrequency, ControlKind::kCombo},
        {kAlRecurConditionLabel, ControlKind::kStatic, "When:"},
        {kAlRecurCondition, ControlKind::kCombo},
        {kAlRecurTime1, ControlKind::kDate, "", timeStyle},
        {kAlWeekday1, ControlKind::kCombo},
        {kAlMonthDay1, ControlKind::kCombo},
        {kAlRecurDate1, ControlKind::kDate},
        {kAlRecurSecondLabel, ControlKind::kStatic, "Until:"},
        {kAlRecurTime2, ControlKind::kDate, "", timeStyle},
        {kAlWeekday2, ControlKind::kCombo},
        {kAlMonthDay2, ControlKind::kCombo},
        {kAlRecurDate2, ControlKind::kDate},
        {kAlCountLabel, ControlKind::kStatic, "Every:"},
        {kAlCount, ControlKind::kEdit, "", st::kNumber},
        {kAlCountSpin, ControlKind::kSpin},
        {kAlUnitLabel, ControlKind::kStatic, "Unit:"},
        {kAlUnit, ControlKind::kCombo},
        {kAlSourceLabel, ControlKind::kStatic, "Replicated from:"},
        {kAlSource, ControlKind::kEdit, "", st::kReadOnly},
        {kAlTimeLabel, ControlKind::kStatic, "Replicated on:"},
        {kAlTime, ControlKind::kEdit, "", st::kReadOnly},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kAlClose, ControlKind::kButton, "Close"},
        {kAlApply, ControlKind::kButton, "Apply"},
    }};
}

void fillNumbered(plat::Control* c, UINT firstText, int count)
{
    c->clearItems();
    for (int i = 0; i < count; ++i)
        c->addItem(areaString(firstText + static_cast<UINT>(i), 64), static_cast<DWORD>(i + 1));
    c->setSelection(0);
}



} // namespace

CVyxAlarmCfgDlg::CVyxAlarmCfgDlg(ClientLib* lib, AlarmCfg* record, LONG mode, std::string oldName)
    : EditorDialog(alarmTemplate(), kAlarmEditor, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)),
      alarm_(record)
{
}

LONG CVyxAlarmCfgDlg::word(std::size_t at) const
{
    LONG v = 0;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(alarm_) + at, sizeof v);
    return v;
}

void CVyxAlarmCfgDlg::setWord(std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(alarm_) + at, &v, sizeof v); }

bool CVyxAlarmCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    fillNumbered(control(kAlType), 27340, 3);
    fillNumbered(control(kAlOnceCondition), 27350, 6);
    fillNumbered(control(kAlRecurCondition), 27350, 6);
    fillNumbered(control(kAlFrequency), 27360, 5);
    fillNumbered(control(kAlWeekday1), 27370, 7);
    fillNumbered(control(kAlWeekday2), 27370, 7);
    fillNumbered(control(kAlMonthDay1), 27380, 29);
    fillNumbered(control(kAlMonthDay2), 27380, 29);
    fillNumbered(control(kAlUnit), 27360, 5);
    control(kAlCountSpin)->setRange(1, 1000);
    control(kAlCountSpin)->setValue(1);
    setItemText(kAlCount, "1");
    const SYSTEMTIME now = localNow();
    for (int id : {kAlOnceTime1, kAlOnceTime2}) {
        control(id)->setDateFormat(kTimePicture);
        control(id)->setDate(&now);
    }
    for (int id : {kAlOnceDate1, kAlOnceDate2, kAlRecurDate1, kAlRecurDate2, kAlRecurTime1, kAlRecurTime2})
        control(id)->setDate(&now);
    control(kAlTabs)->addItem(textOr(22310, "Schedule"));
    control(kAlTabs)->setSelection(0);
    alarm_->hdr.libType = lib_->session.hdr.libType;
    frequencyChanged();
    if (mode_ != kModeNew) {
        if (replicated()) {
            control(kAlTabs)->addItem(textOr(22311, "Replication"));
            showReplication(kAlSource, kAlTime);
        }
        loadRecord();
    }
    finishOpen();
    return true;
}

void CVyxAlarmCfgDlg::showPage()
{
    showRange(22320, 22374, false);
    if (selectedTab() > 0) {
        showRange(22370, 22374, true);
        return;
    }
    showRange(22320, 22321, true);
    const DWORD type = selectedData(kAlType, 0);
    const bool second = [&] {
        const int condition = type == kOnce ? kAlOnceCondition : kAlRecurCondition;
        return selectedData(condition, 0) == kConditionWithSecond;
    }();
    if (type == kOnce) {
        for (int id : {kAlOnceConditionLabel, kAlOnceCondition, kAlOnceTime1, kAlOnceDate1})
            showControl(id, true);
        for (int id : {kAlOnceSecondLabel, kAlOnceTime2, kAlOnceDate2})
            showControl(id, second);
    } else if (type == kRecurring) {
        const DWORD f = selectedData(kAlFrequency, kHourly);
        for (int id : {kAlFrequencyLabel, kAlFrequency, kAlRecurConditionLabel, kAlRecurCondition, kAlRecurTime1})
            showControl(id, true);
        showControl(kAlWeekday1, f == kWeekly);
        showControl(kAlMonthDay1, f == kMonthly);
        showControl(kAlRecurDate1, f == kYearly);
        for (int id : {kAlRecurSecondLabel, kAlRecurTime2})
            showControl(id, second);
        showControl(kAlWeekday2, second && f == kWeekly);
        showControl(kAlMonthDay2, second && f == kMonthly);
        showControl(kAlRecurDate2, second && f == kYearly);
    } else if (type == kInterval) {
        showRange(22360, 22365, true);
    }
}

void CVyxAlarmCfgDlg::frequencyChanged()
{
    const DWORD f = selectedData(kAlFrequency, kHourly);
    const bool optional = f == kWeekly || f == kMonthly || f == kYearly;
    for (int id : {kAlRecurTime1, kAlRecurTime2}) {
        plat::Control* c = control(id);
        c->setDateFormat(f == kHourly ? kMinutePicture : kTimePicture);
        c->setStyle(st::kShowNone, optional);
        SYSTEMTIME shown{};
        if (!optional && !c->date(shown)) {
            const SYSTEMTIME now = localNow();
            c->setDate(&now);
        }
    }
}

void CVyxAlarmCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == kAlFrequency)
            frequencyChanged();
        if (e.controlId == kAlType || e.controlId == kAlFrequency || e.controlId == kAlOnceCondition ||
            e.controlId == kAlRecurCondition) {
            showPage();
            disableForView();
        }
    } else if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kAlCountSpin) {
        setItemText(kAlCount, std::to_string(control(kAlCountSpin)->value()));
    }
    EditorDialog::onEvent(e);
}

void CVyxAlarmCfgDlg::loadOnce(std::size_t base, int time, int date)
{
    using alarm::part;
    if (word(part(base, 1) + 4) != kUnitNone) {
        SYSTEMTIME t = localNow();
        t.wHour = static_cast<WORD>(word(part(base, 1)));
        t.wMinute = static_cast<WORD>(word(part(base, 2)));
        t.wSecond = 0;
        control(time)->setDate(&t);
    }
    SYSTEMTIME d = localNow();
    d.wMonth = static_cast<WORD>(word(part(base, 3)));
    d.wDay = static_cast<WORD>(word(part(base, 4)));
    d.wYear = static_cast<WORD>(word(part(base, 5)));
    if (d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 && d.wDay <= 31)
        control(date)->setDate(&d);
}

void CVyxAlarmCfgDlg::loadRecurrence(std::size_t base, int time, int weekday, int monthDay, int date)
{
    using alarm::part;
    const LONG f = word(alarm::kSchedule + alarm::kRecurFrequency);
    SYSTEMTIME t = localNow();
    t.wSecond = 0;
    t.wMinute = static_cast<WORD>(word(part(base, 5)));
    if (f != kHourly)
        t.wHour = static_cast<WORD>(word(part(base, 4)));
    const bool noTime = f >= kWeekly && word(part(base, 4) + 4) == kUnitNone;
    control(time)->setDate(noTime ? nullptr : &t);
    if (f == kWeekly)
        selectByData(weekday, static_cast<DWORD>(word(part(base, 1))));
    else if (f == kMonthly)
        selectByData(monthDay, static_cast<DWORD>(word(part(base, 1))));
    else if (f == kYearly) {
        SYSTEMTIME d = localNow();   // the stored month and day in the current year
        d.wMonth = static_cast<WORD>(word(part(base, 1)));
        d.wDay = static_cast<WORD>(word(part(base, 2)));
        if (d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 && d.wDay <= 31)
            control(date)->setDate(&d);
    }
}

void CVyxAlarmCfgDlg::loadRecord()
{
    loadNameAndDescription();
    const LONG type = word(alarm::kType);
    if (selectByData(kAlType, static_cast<DWORD>(type)) < 0)
        return;
    if (type == kOnce) {
        selectByData(kAlOnceCondition, static_cast<DWORD>(word(alarm::kOnceCondition)));
        loadOnce(alarm::kSchedule, kAlOnceTime1, kAlOnceDate1);
        if (word(alarm::kOnceCondition) == kConditionWithSecond)
            loadOnce(alarm::part(alarm::kSchedule, 6), kAlOnceTime2, kAlOnceDate2);
    } else if (type == kRecurring) {
        selectByData(kAlRecurCondition, static_cast<DWORD>(word(alarm::kRecurCondition)));
        selectByData(kAlFrequency, static_cast<DWORD>(word(alarm::kSchedule + alarm::kRecurFrequency)));
        frequencyChanged();
        loadRecurrence(alarm::kSchedule, kAlRecurTime1, kAlWeekday1, kAlMonthDay1, kAlRecurDate1);
        if (word(alarm::kRecurCondition) == kConditionWithSecond)
            loadRecurrence(alarm::kRecurrence2, kAlRecurTime2, kAlWeekday2, kAlMonthDay2, kAlRecurDate2);
    } else if (type == kInterval) {
        setItemText(kAlCount, std::to_string(word(alarm::kIntervalCount)));
        const LONG unit = word(alarm::kIntervalUnit);
        if (unit >= kUnitHour && unit <= kUnitYear)
            selectByData(kAlUnit, static_cast<DWORD>(unit - kUnitHour + 1));
    }
}

bool CVyxAlarmCfgDlg::readOnce(std::size_t base, int time, int date)
{
    using alarm::part;
    SYSTEMTIME t{}, d{};
    if (control(time)->date(t)) {
        setWord(part(base, 1), t.wHour);
        setWord(part(base, 1) + 4, kUnitHour);
        setWord(part(base, 2), t.wMinute);
        setWord(part(base, 2) + 4, kUnitMinute);
    } else {
        setWord(part(base, 1) + 4, kUnitNone);
        setWord(part(base, 2) + 4, kUnitNone);
    }
    if (!control(date)->date(d))
        return false;
    setWord(part(base, 3), d.wMonth);
    setWord(part(base, 3) + 4, kUnitMonth);
    setWord(part(base, 4), d.wDay);
    setWord(part(base, 4) + 4, kUnitDay);
    setWord(part(base, 5), d.wYear);
    setWord(part(base, 5) + 4, kUnitYear);
    return true;
}

bool CVyxAlarmCfgDlg::readRecurrence(std::size_t base, LONG f, int time, int weekday, int monthDay, int date)
{
    using alarm::part;
    setWord(base + alarm::kRecurFrequency, f);
    SYSTEMTIME t{};
    const bool hasTime = control(time)->date(t);
    if (f <= kDaily && !hasTime)
        return false;
    if (f == kHourly) {
        setWord(part(base, 4), 0);
        setWord(part(base, 4) + 4, kUnitNone);
    } else if (hasTime) {
        setWord(part(base, 4), t.wHour);
        setWord(part(base, 4) + 4, kUnitHour);
    } else {
        setWord(part(base, 4) + 4, kUnitNone);
    }
    if (hasTime) {
        setWord(part(base, 5), t.wMinute);
        setWord(part(base, 5) + 4, kUnitMinute);
    } else {
        setWord(part(base, 5) + 4, kUnitNone);
    }
    if (f == kWeekly || f == kMonthly) {
        const DWORD day = selectedData(f == kWeekly ? weekday : monthDay, 0);
        if (!day)
            return false;
        setWord(part(base, 1), static_cast<LONG>(day));
    } else if (f == kYearly) {
        SYSTEMTIME d{};
        if (!control(date)->date(d))
            return false;
        setWord(part(base, 1), d.wMonth);
        setWord(part(base, 1) + 4, kUnitMonth);
        setWord(part(base, 2), d.wDay);
        setWord(part(base, 2) + 4, kUnitDay);
        setWord(part(base, 3), 0);
        setWord(part(base, 3) + 4, kUnitNone);
    }
    return true;
}

bool CVyxAlarmCfgDlg::readPages()
{
    const LONG type = static_cast<LONG>(selectedData(kAlType, 0));
    if (type < kOnce || type > kInterval)
        return false;
    setWord(alarm::kType, type);
    if (type == kOnce) {
        const LONG condition = static_cast<LONG>(selectedData(kAlOnceCondition, 1));
        setWord(alarm::kOnceCondition, condition);
        if (!readOnce(alarm::kSchedule, kAlOnceTime1, kAlOnceDate1))
            return false;
        return condition != kConditionWithSecond ||
               readOnce(alarm::part(alarm::kSchedule, 6), kAlOnceTime2, kAlOnceDate2);
    }
    if (type == kRecurring) {
        const LONG condition = static_cast<LONG>(selectedData(kAlRecurCondition, 1));
        const LONG f = static_cast<LONG>(selectedData(kAlFrequency, kHourly));
        setWord(alarm::kRecurCondition, condition);
        if (!readRecurrence(alarm::kSchedule, f, kAlRecurTime1, kAlWeekday1, kAlMonthDay1, kAlRecurDate1))
            return false;
        return condition != kConditionWithSecond ||
               readRecurrence(alarm::kRecurrence2, f, kAlRecurTime2, kAlWeekday2, kAlMonthDay2, kAlRecurDate2);
    }
    const std::string text = trimmed(itemText(kAlCount));
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || count <= 0 || count > 1000)
        return false;
    setWord(alarm::kIntervalCount, static_cast<LONG>(count));
    setWord(alarm::kIntervalUnit, static_cast<LONG>(selectedData(kAlUnit, 1)) + kUnitHour - 1);
    return true;
}

int runAlarmEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                   plat::HWND owner)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeAlarmCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxAlarmCfgDlg dialog(lib, record.as<AlarmCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

bool newAlarmFromEditor(ClientLib* lib, const std::string& adminArea, plat::HWND owner, std::string* name)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeAlarmCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxAlarmCfgDlg dialog(lib, record.as<AlarmCfg>(), kModeNew, "");
    dialog.doModal(owner);
    if (!dialog.stored())
        return false;
    *name = fieldText(record.obj()->hdr.achName);
    return true;
}

} // namespace cfgpc
