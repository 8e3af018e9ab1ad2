// designer/areas/common/queuedlg.cpp — the editor frame of print and
// rendition configurations: general page, priority and schedule,
// callbacks, replication, and storing.

#include "designer/areas/common/queuedlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace cfgarea {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kErrorCaption = 2050;
constexpr UINT kMsgNameMissing = 0x4E02;
constexpr UINT kStateActive = 20080, kStateHeld = 20081, kStateInactive = 20083, kPriorityBase = 20016;
constexpr int kSpanLow = 1, kSpanHigh = 1000, kDefaultCount = 30;
constexpr LONG kPluginKind = 14;
constexpr DWORD kServicePlugin = 3;
constexpr std::size_t kMaxPlugins = 500;

constexpr DWORD kKindMask = 0x7, kScheduleOption = 1u << 3, kUnitShift = 4, kUnitMask = 0xFu << kUnitShift,
                kFrequencyShift = 8, kFrequencyMask = 0x7u << kFrequencyShift;
constexpr DWORD kPriorityMask = 0xF, kPriorityOption2 = 1u << 4, kPriorityOption1 = 1u << 5;
constexpr DWORD kTypeMask = 0xF, kStateShift = 4;
constexpr LONG kKindNone = 0, kKindInterval = 1, kKindCalendar = 2;
constexpr LONG kUnitMinutes = 1, kUnitHours = 2;
constexpr LONG kDaily = 0, kWeekly = 1;
enum { kCountValue, kLastRunValue, kDayValue, kHourValue, kDurationValue };

std::string text(const char* field, std::size_t width) { return {field, strnlen(field, width)}; }
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string timeText(LONG seconds) { return seconds > 0 ? dateTimeText(seconds) : std::string(); }

plat::DialogTemplate queueTemplate(const QueueTexts& t, std::vector<plat::ControlTemplate> own)
{
    std::vector<plat::ControlTemplate> c{
        {kQdTabs, ControlKind::kTab},
        {kQdNameLabel, ControlKind::kStatic, "Name:"},
        {kQdName, ControlKind::kEdit},
        {kQdTypeLabel, ControlKind::kStatic, t.typeLabel},
        {kQdType, ControlKind::kCombo},
        {kQdStateLabel, ControlKind::kStatic, "Queue state:"},
        {kQdState, ControlKind::kCombo},
        {kQdDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kQdDescription, ControlKind::kEdit},
        {kQdOptionB, ControlKind::kCheckBox, "Offer the queue to every client"},
        {kQdOptionA, ControlKind::kCheckBox, "Keep the request after processing"},
        {kQdPriorityLabel, ControlKind::kStatic, "Request priority:"},
        {kQdPriority, ControlKind::kCombo},
        {kQdPriorityOption1, ControlKind::kCheckBox, "Users may raise the priority"},
        {kQdPriorityOption2, ControlKind::kCheckBox, "Users may lower the priority"},
        {kQdKindLabel, ControlKind::kStatic, "Schedule:"},
        {kQdKind, ControlKind::kCombo},
        {kQdCountLabel, ControlKind::kStatic, "Every:"},
        {kQdCount, ControlKind::kEdit, "", st::kNumber},
        {kQdUnit, ControlKind::kCombo},
        {kQdLastRunLabel, ControlKind::kStatic, "Last run:"},
        {kQdLastRun, ControlKind::kEdit, "", st::kReadOnly},
        {kQdFrequencyLabel, ControlKind::kStatic, "Frequency:"},
        {kQdFrequency, ControlKind::kCombo},
        {kQdDayLabel, ControlKind::kStatic, "Day:"},
        {kQdDay, ControlKind::kCombo},
        {kQdHourLabel, ControlKind::kStatic, "Start at:"},
        {kQdHour, ControlKind::kEdit},
        {kQdDurationLabel, ControlKind::kStatic, "For (hours):"},
        {kQdDuration, ControlKind::kEdit},
        {kQdScheduleOption, ControlKind::kCheckBox, "Process waiting requests at start"},
        {kQdCallbacks, ControlKind::kListView, "", st::kMultiSelect},
        {kQdPlugin1, ControlKind::kCombo},
        {kQdPlugin2, ControlKind::kCombo},
        {kQdPlugin3, ControlKind::kCombo},
        {kQdSetCallbacks, ControlKind::kButton, "Set"},
        {kQdReplicatedFromLabel, ControlKind::kStatic, "Replicated from:"},
        {kQdReplicatedFrom, ControlKind::kEdit, "", st::kReadOnly},
        {kQdReplicatedTimeLabel, ControlKind::kStatic, "Replicated at:"},
        {kQdReplicatedTime, ControlKind::kEdit, "", st::kReadOnly},
    };
    c.insert(c.end(), own.begin(), own.end());
    for (plat::ControlTemplate b : std::vector<plat::ControlTemplate>{
             {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
             {kQdApply, ControlKind::kButton, "Apply"},
             {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
             {kQdClose, ControlKind::kButton, "Close"}})
        c.push_back(b);
    return {t.dialogId, t.title, std::move(c)};
}

} // namespace

std::string queueHourText(LONG hour)
{
    if (hour < 1 || hour > 24)
        return {};
    const LONG shown = hour > 12 ? hour - 12 : hour;
    const bool pm = hour >= 12 && hour < 24;
    return std::to_string(shown) + (pm ? ":00 pm" : ":00 am");
}

bool parseQueueHour(const std::string& value, LONG& hour)
{
    int shown = 0;
    char word[8] = {};
    if (std::sscanf(value.c_str(), "%d:00 %7s", &shown, word) != 2 || shown < 1 || shown > 12)
        return false;
    const bool am = plat::equalsIgnoringCase(word, "am");
    if (!am && !plat::equalsIgnoringCase(word, "pm"))
        return false;
    hour = am ? (shown == 12 ? 24 : shown) : (shown == 12 ? 12 : shown + 12);
    return true;
}

QueueCfgDialog::QueueCfgDialog(const QueueTexts& texts, std::vector<plat::ControlTemplate> own, int ownLast,
                               ClientLib* lib, QueueRecord record, LONG mode, std::string oldName)
    : plat::Dialog(queueTemplate(texts, std::move(own)), areaResources()), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName)), texts_(texts), ownLast_(ownLast)
{
}

DWORD QueueCfgDialog::selectedData(int combo, DWORD otherwise) const
{
    const plat::Control* c = control(combo);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemData(at) : otherwise;
}

void QueueCfgDialog::selectData(int combo, DWORD data)
{
    plat::Control* c = control(combo);
    const int at = c->findItemData(data);
    if (at >= 0)
        c->setSelection(at);
}

void QueueCfgDialog::refuse(UINT message, const char* insert)
{
    vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                               kErrorCaption, message, insert);
}

bool QueueCfgDialog::onInitDialog()
{
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    const int modeIndex = mode_ == kModeCopy ? 1 : mode_ == kModeEdit ? 2 : mode_ == kModeView ? 3 : 0;
    if (!areaString(texts_.titles[modeIndex]).empty())
        setTitle(areaString(texts_.titles[modeIndex]));
    enableControl(kQdName, mode_ != kModeEdit);
    enableControl(kQdType, mode_ == kModeNew || mode_ == kModeCopy);
    buildTabs(false);
    for (LONG t : texts_.types)
        control(kQdType)->addItem(areaString(texts_.typeBase + static_cast<UINT>(t)), static_cast<DWORD>(t));
    selectData(kQdType, static_cast<DWORD>(texts_.defaultType));

    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            propertyNames_.push_back(fieldText(entries[i].achName));
            propertyTexts_.push_back(entries[i].achDisplayName[0] ? fieldText(entries[i].achDisplayName)
                                                                  : fieldText(entries[i].achName));
        }
    }
    vyxdmobj_NameListFree(&names);

    for (LONG k : {kKindNone, kKindInterval, kKindCalendar})
        control(kQdKind)->addItem(areaString(texts_.kindBase + static_cast<UINT>(k)), static_cast<DWORD>(k));
    control(kQdKind)->setSelection(0);
    for (LONG f : {0, 1, 2})
        control(kQdFrequency)->addItem(areaString(texts_.frequencyBase + static_cast<UINT>(f)), static_cast<DWORD>(f));
    control(kQdFrequency)->setSelection(0);
    control(kQdUnit)->addItem(areaString(texts_.unitMinutes), kUnitMinutes);
    control(kQdUnit)->addItem(areaString(texts_.unitMinutes + 1), kUnitHours);
    selectData(kQdUnit, kUnitHours);
    for (LONG p : {4, 5, 6})
        control(kQdPriority)->addItem(areaString(kPriorityBase + static_cast<UINT>(p)), static_cast<DWORD>(p));
    selectData(kQdPriority, 5);
    setItemText(kQdCount, std::to_string(kDefaultCount));
    fillDays(1);
    setItemText(kQdHour, queueHourText(1));
    setItemText(kQdDuration, "1");

    // Callbacks: the plug-ins of the services' kind of the same area.
    const std::string area = text(record_.object->hdr.achName2, sizeof record_.object->hdr.achName2);
    utlVyxList listed{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&listed, kPluginKind, area.empty() ? 1 : 0, area.empty() ? 0 : 1,
                                              area.empty() ? 0 : 1, area.empty() ? nullptr : area.c_str(), lib_))) {
        const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&listed, sizeof(PartialObject)), kMaxPlugins);
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(listed);
        for (DWORD i = 0; i < count; ++i) {
            const std::string name = fieldText(entries[i].hdr.achName);
            DmObj* plugin = nullptr;
            if (name.empty() ||
                FAILED(vyxdmobj_ObjectAllocInitialize(&plugin, lib_->session.hdr.libType, kPluginKind, nullptr)))
                continue;
            putField(plugin->hdr.achName, name);
            const bool read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(plugin, lib_, {}, 0));
            if (!read || (reinterpret_cast<const PluginCfg*>(plugin)->dwFlags & 0xFu) == kServicePlugin)
                plugins_.push_back(name);
            vyxdmobj_ObjectAllocFree(&plugin);
        }
    }
    vyxdmobj_PartialObjectListFree(&listed);
    for (int id : {kQdPlugin1, kQdPlugin2, kQdPlugin3}) {
        control(id)->addItem(areaString(texts_.noPlugin));
        for (const std::string& p : plugins_)
            control(id)->addItem(p);
        control(id)->setSelection(0);
    }
    plat::Control* callbacks = control(kQdCallbacks);
    for (UINT c = 0; c < 4; ++c)
        callbacks->addColumn(areaString(texts_.callbackColumns + c), 100);
    for (UINT row = 0; row < 4; ++row)
        callbacks->addItem(areaString(texts_.callbackRows + row));

    vyxcfgutil_editLimitNameLengthByLibraryType(control(kQdName)->handle(), lib_->session.hdr.libType);
    control(kQdDescription)->setTextLimit(256);
    initPages();
    record_.object->hdr.libType = lib_->session.hdr.libType;
    changeType();

    if (mode_ != kModeNew) {
        if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(record_.object, lib_, handle()))) {
            if (activated)
                vyxlibmg_libraryObjectRelease(lib_);
            endDialog(plat::IDCANCEL);
            return true;
        }
        loadRecord();
    }
    fillCallbacks();
    if (viewMode())
        viewOnly();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
    return true;
}

void QueueCfgDialog::buildTabs(bool replication)
{
    plat::Control* tabs = control(kQdTabs);
    tabs->clearItems();
    for (UINT t : {texts_.tabGeneral, texts_.tabSchedule, texts_.tabType})
        tabs->addItem(areaString(t), t);
    if (callbacksOffered(chosenType()))
        tabs->addItem(areaString(texts_.tabCallbacks), texts_.tabCallbacks);
    if (replication)
        tabs->addItem(areaString(texts_.tabReplication), texts_.tabReplication);
    tabs->setSelection(0);
    shownTab_ = -1;
}

void QueueCfgDialog::showPage()
{
    plat::Control* tabs = control(kQdTabs);
    const int at = tabs->selection();
    shownTab_ = at;
    for (int id = kQdFirstPage; id <= kQdLastPage; ++id)
        showControl(id, false);
    for (int id = kQdFirstOwn; id <= ownLast_; ++id)
        showControl(id, false);
    auto show = [this](int first, int last) {
        for (int id = first; id <= last; ++id)
            showControl(id, true);
    };
    const UINT tab = at >= 0 ? tabs->itemData(at) : 0;
    if (tab == texts_.tabGeneral) {
        show(kQdOptionB, kQdOptionA);
        for (auto [first, last] : generalControls())
            show(first, last);
    } else if (tab == texts_.tabSchedule) {
        show(kQdPriorityLabel, kQdScheduleOption);
        priorityChanged();
        kindChanged();
    } else if (tab == texts_.tabType) {
        for (auto [first, last] : typeControls(chosenType()))
            show(first, last);
        typeShown(chosenType());
    } else if (tab == texts_.tabCallbacks) {
        show(kQdCallbacks, kQdSetCallbacks);
    } else if (tab == texts_.tabReplication) {
        show(kQdReplicatedFromLabel, kQdReplicatedTime);
    }
    if (viewMode())
        viewOnly();
}

void QueueCfgDialog::fillStates()
{
    plat::Control* states = control(kQdState);
    states->clearItems();
    states->addItem(areaString(kStateActive), 0);
    if (heldOffered(chosenType()))
        states->addItem(areaString(kStateHeld), 1);
    states->addItem(areaString(kStateInactive), 2);
    states->setSelection(0);
}

void QueueCfgDialog::changeType()
{
    if (mode_ == kModeNew)
        firstFill_ = true;
    plat::Control* tabs = control(kQdTabs);
    const int callbacks = tabs->findItemData(texts_.tabCallbacks);
    if (!callbacksOffered(chosenType())) {
        if (callbacks >= 0) {
            const bool selected = tabs->selection() == callbacks;
            tabs->deleteItem(callbacks);
            if (selected)
                tabs->setSelection(0);
        }
    } else if (callbacks < 0) {
        const int replication = tabs->findItemData(texts_.tabReplication);
        if (replication >= 0)
            tabs->insertItem(replication, areaString(texts_.tabCallbacks), texts_.tabCallbacks);
        else
            tabs->addItem(areaString(texts_.tabCallbacks), texts_.tabCallbacks);
    }
    typeChanged(chosenType());
    showPage();
    fillStates();
}

void QueueCfgDialog::priorityChanged()
{
    const DWORD p = selectedData(kQdPriority, 5);
    enableControl(kQdPriorityOption1, p != 6 && !viewMode());
    enableControl(kQdPriorityOption2, p != 4 && !viewMode());
}

void QueueCfgDialog::kindChanged()
{
    const plat::Control* tabs = control(kQdTabs);
    const bool onSchedule = tabs->selection() >= 0 && tabs->itemData(tabs->selection()) == texts_.tabSchedule;
    const LONG kind = static_cast<LONG>(selectedData(kQdKind, kKindNone));
    for (int id = kQdCountLabel; id <= kQdLastRun; ++id)
        showControl(id, onSchedule && kind == kKindInterval);
    for (int id = kQdFrequencyLabel; id <= kQdDuration; ++id)
        showControl(id, onSchedule && kind == kKindCalendar);
    if (kind == kKindCalendar)
        frequencyChanged();
}

void QueueCfgDialog::frequencyChanged()
{
    const LONG frequency = static_cast<LONG>(selectedData(kQdFrequency, kDaily));
    for (int id : {kQdDayLabel, kQdDay})
        enableControl(id, frequency != kDaily && !viewMode());
}

// The days of the frequency: weekday names for weekly, numbers 1 to 28 for
// monthly; the day given is selected (the first when it is not offered).
void QueueCfgDialog::fillDays(LONG day)
{
    plat::Control* days = control(kQdDay);
    days->clearItems();
    const bool weekly = selectedData(kQdFrequency, kDaily) == kWeekly;
    for (LONG d = 1; d <= (weekly ? 7 : 28); ++d)
        days->addItem(weekly ? areaString(texts_.weekdayBase + static_cast<UINT>(d - 1)) : std::to_string(d),
                      static_cast<DWORD>(d));
    const int at = days->findItemData(static_cast<DWORD>(day));
    days->setSelection(at >= 0 ? at : 0);
}

void QueueCfgDialog::clampNumber(int id)
{
    const long high = kSpanHigh;
    const long value = std::strtol(itemText(id).c_str(), nullptr, 10);
    setItemText(id, std::to_string(std::clamp<long>(value, kSpanLow, high)));
}

void QueueCfgDialog::loadRecord()
{
    DmObj& o = *record_.object;
    buildTabs((o.hdr.dwFlags & kDmObjFlagStored) != 0);
    setItemText(kQdName, text(o.hdr.achName, sizeof o.hdr.achName));
    setItemText(kQdDescription, text(record_.description, 257));
    // A stored type the list does not offer keeps the list's choice on the
    // screen and is stored again as it was unless the user picks one.
    const LONG type = static_cast<LONG>(*record_.settings & kTypeMask);
    selectData(kQdType, static_cast<DWORD>(type));
    changeType();
    keptType_ = control(kQdType)->findItemData(static_cast<DWORD>(type)) < 0 ? type : -1;
    selectData(kQdState, (*record_.settings >> kStateShift) & 0xF);
    setChecked(kQdOptionA, *record_.flags1 & 1u);
    setChecked(kQdOptionB, *record_.flags2 & 1u);

    const DWORD priority = *record_.priority;
    selectData(kQdPriority, priority & kPriorityMask);
    setChecked(kQdPriorityOption1, (priority & kPriorityOption1) ? 1 : 0);
    setChecked(kQdPriorityOption2, (priority & kPriorityOption2) ? 1 : 0);
    const DWORD schedule = *record_.schedule;
    const LONG kind = static_cast<LONG>(schedule & kKindMask);
    selectData(kQdKind, static_cast<DWORD>(kind));
    const LONG* v = record_.values;
    if (kind == kKindInterval) {
        setItemText(kQdCount, std::to_string(v[kCountValue]));
        selectData(kQdUnit, (schedule & kUnitMask) >> kUnitShift);
        setItemText(kQdLastRun, timeText(v[kLastRunValue]));
    } else if (kind == kKindCalendar) {
        selectData(kQdFrequency, (schedule & kFrequencyMask) >> kFrequencyShift);
        fillDays(v[kDayValue]);
        setItemText(kQdHour, queueHourText(v[kHourValue]));
        setItemText(kQdDuration, std::to_string(v[kDurationValue]));
    }
    setChecked(kQdScheduleOption, (schedule & kScheduleOption) ? 1 : 0);
    loadedCount_ = v[kCountValue];
    loadedSchedule_ = schedule;
    loadPages();
    const DmObjCfgBlock& cfg = *reinterpret_cast<const DmObjCfgBlock*>(reinterpret_cast<const BYTE*>(&o) +
                                                                       sizeof(DmObjHeader));
    setItemText(kQdReplicatedFrom, fieldText(cfg.achReplicatedFrom));
    setItemText(kQdReplicatedTime, timeText(cfg.lReplicatedTime));
    control(kQdTabs)->setSelection(0);
    showPage();
}

void QueueCfgDialog::fillCallbacks()
{
    plat::Control* list = control(kQdCallbacks);
    for (int row = 0; row < 4; ++row) {
        const NameTriple& names = *record_.callbacks[row];
        for (int c = 0; c < 3; ++c)
            list->setItemText(row, c + 1, fieldText(names[c]));
    }
}

void QueueCfgDialog::showCallbackRow()
{
    const std::vector<int> rows = control(kQdCallbacks)->selectedItems();
    if (rows.empty())
        return;
    const NameTriple& names = *record_.callbacks[rows.front()];
    const int lists[] = {kQdPlugin1, kQdPlugin2, kQdPlugin3};
    for (int c = 0; c < 3; ++c) {
        const int at = names[c][0] ? control(lists[c])->findItemText(fieldText(names[c])) : 0;
        control(lists[c])->setSelection(at >= 0 ? at : 0);
    }
}

void QueueCfgDialog::setCallbacks()
{
    // Packed to the front: a point never has an empty name before a set one.
    std::vector<std::string> chosen;
    for (int id : {kQdPlugin1, kQdPlugin2, kQdPlugin3}) {
        const plat::Control* c = control(id);
        if (c->selection() > 0)
            chosen.push_back(c->itemText(c->selection()));
    }
    for (int row : control(kQdCallbacks)->selectedItems()) {
        NameTriple& names = *record_.callbacks[row];
        std::memset(names, 0, sizeof names);
        for (std::size_t i = 0; i < chosen.size(); ++i)
            putField(names[i], chosen[i]);
    }
    fillCallbacks();
}

void QueueCfgDialog::disableOwn()
{
    for (int id = kQdFirstOwn; id <= ownLast_; ++id)
        enableControl(id, usableInView(id));
}

void QueueCfgDialog::viewOnly()
{
    for (int id : {kQdName, kQdType, kQdState, kQdDescription, kQdApply})
        enableControl(id, false);
    for (int id = kQdFirstPage; id <= kQdLastPage; ++id)
        enableControl(id, false);
    disableOwn();
}

void QueueCfgDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        switch (e.controlId) {
        case kQdTabs:
            if (control(kQdTabs)->selection() != shownTab_)
                showPage();
            return;
        case kQdType:
            keptType_ = -1;
            changeType();
            return;
        case kQdPriority: priorityChanged(); return;
        case kQdKind: kindChanged(); return;
        case kQdFrequency:
            fillDays(1);
            frequencyChanged();
            return;
        case kQdCallbacks: showCallbackRow(); return;
        default: break;
        }
    }
    if (e.kind == plat::ControlEvent::kFocusLost &&
        (e.controlId == kQdCount || e.controlId == kQdDuration)) {
        clampNumber(e.controlId);
        return;
    }
    plat::Dialog::onEvent(e);
}

void QueueCfgDialog::onCommand(UINT id)
{
    switch (id) {
    case kQdApply: save(); return;
    case kQdClose: endDialog(plat::IDCANCEL); return;
    case kQdSetCallbacks: setCallbacks(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void QueueCfgDialog::onOK()
{
    if (viewMode() || save())
        endDialog(plat::IDOK);
}

bool QueueCfgDialog::saveSchedule()
{
    DWORD& priority = *record_.priority;
    priority = (priority & ~(kPriorityMask | kPriorityOption1 | kPriorityOption2)) | selectedData(kQdPriority, 5) |
               (isChecked(kQdPriorityOption1) == 1 ? kPriorityOption1 : 0) |
               (isChecked(kQdPriorityOption2) == 1 ? kPriorityOption2 : 0);
    DWORD& schedule = *record_.schedule;
    LONG* v = record_.values;
    const LONG kind = static_cast<LONG>(selectedData(kQdKind, kKindNone));
    setBits(schedule, kKindMask, 0, static_cast<DWORD>(kind));
    if (kind == kKindInterval) {
        clampNumber(kQdCount);
        const LONG count = std::atoi(itemText(kQdCount).c_str());
        const LONG unit = static_cast<LONG>(selectedData(kQdUnit, kUnitHours));
        setBits(schedule, kUnitMask, kUnitShift, static_cast<DWORD>(unit));
        // The last run moves only when the interval changed, and then back
        // by the whole interval, so that the new schedule runs at once.
        const bool changed = mode_ != kModeEdit || count != loadedCount_ ||
                             (schedule & (kKindMask | kUnitMask)) != (loadedSchedule_ & (kKindMask | kUnitMask));
        v[kCountValue] = count;
        if (changed) {
            const long long now = clock_ ? clock_() : static_cast<long long>(std::time(nullptr));
            v[kLastRunValue] = static_cast<LONG>(now - static_cast<long long>(count) * (unit == kUnitMinutes ? 60 : 3600));
        }
        loadedCount_ = count;
        loadedSchedule_ = schedule;
    } else if (kind == kKindCalendar) {
        setBits(schedule, kFrequencyMask, kFrequencyShift, selectedData(kQdFrequency, kDaily));
        clampNumber(kQdDuration);
        v[kDayValue] = static_cast<LONG>(selectedData(kQdDay, 1));
        LONG hour = v[kHourValue];
        if (parseQueueHour(itemText(kQdHour), hour))
            v[kHourValue] = hour;
        v[kDurationValue] = std::atoi(itemText(kQdDuration).c_str());
    }
    setBit(schedule, kScheduleOption, isChecked(kQdScheduleOption) == 1);
    return true;
}

bool QueueCfgDialog::save()
{
    if (viewMode())
        return true;
    DmObj& o = *record_.object;
    const std::string name = trim(itemText(kQdName).substr(0, 64));
    if (name.empty()) {
        refuse(kMsgNameMissing);
        return false;
    }
    putField(o.hdr.achName, name);
    putField(record_.description, 257, itemText(kQdDescription).substr(0, 256));
    const LONG type = storedType();
    *record_.settings = (*record_.settings & ~(kTypeMask | (0xFu << kStateShift))) | (static_cast<DWORD>(type) & kTypeMask) |
                        ((selectedData(kQdState, 0) & 0xF) << kStateShift);
    setBit(*record_.flags1, 1u, isChecked(kQdOptionA) == 1);
    setBit(*record_.flags2, 1u, isChecked(kQdOptionB) == 1);
    if (!saveSchedule() || !savePages(type))
        return false;
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(&o, oldName_.empty() ? nullptr : oldName_.c_str(), mode_, lib_,
                                                handle())))
        return false;
    stored_ = true;
    return true;
}

} // namespace cfgarea
