// designer/areas/print/printcfgdlg.cpp — the print configuration editor and
// its printer setup.

#include "designer/areas/print/printcfgdlg.h"

#include "designer/areas/common/areaframe.h"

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
#include <ctime>
#include <cstring>

namespace cfgpr {
using cfgarea::fieldText;
using cfgarea::putField;
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kErrorCaption = 2050;
constexpr UINT kMsgNameMissing = 0x4E02;
constexpr UINT kMsgGroupLoops = 41120, kMsgDefaultMemberKept = 41121, kMsgPrinterNameTooLong = 41122,
               kMsgNoPrinters = 41123;
constexpr UINT kTabGeneral = 26520, kTabSchedule = 26521, kTabMethod = 26522, kTabCallbacks = 26523,
               kTabBefore = 26524, kTabReplication = 26525;
constexpr UINT kNoPlugin = 26624;
constexpr int kSpanLow = 1, kSpanHigh = 1000, kHourHigh = 24, kDefaultCount = 30;
constexpr LONG kPluginKind = 14;
constexpr DWORD kServicePlugin = 3;

// Schedule word.
constexpr DWORD kKindMask = 0x7, kScheduleOption = 1u << 3, kUnitShift = 4, kUnitMask = 0xFu << kUnitShift,
                kFrequencyShift = 8, kFrequencyMask = 0x7u << kFrequencyShift;
constexpr DWORD kPriorityMask = 0xF, kPriorityOption2 = 1u << 4, kPriorityOption1 = 1u << 5;
constexpr LONG kKindNone = 0, kKindInterval = 1, kKindCalendar = 2;
constexpr LONG kUnitMinutes = 1, kUnitHours = 2;
constexpr LONG kDaily = 0, kWeekly = 1, kMonthly = 2;
enum { kCountValue, kLastRunValue, kDayValue, kHourValue, kDurationValue };

const char* const kScales[] = {"0.25", "0.50", "0.75", "1.00", "1.50", "2.00", "4.00", "10.00"};

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
std::string str(UINT id) { return cfgarea::areaString(id); }
void setBits(DWORD& word, DWORD mask, unsigned shift, DWORD value) { word = (word & ~mask) | ((value << shift) & mask); }

// Pages by their tab texts.
enum class Page { kNone, kGeneral, kSchedule, kMethod, kCallbacks, kReplication };

struct PageControls {
    int first, last;
};
constexpr PageControls kGeneralControls{kPcOptionB, kPcOptionA};
constexpr PageControls kScheduleControls{kPcPriorityLabel, kPcScheduleOption};
constexpr PageControls kPlotControls{kPcPlotOutputLabel, kPcPlotScale};
constexpr PageControls kPrinterControls{kPcShellPrint, kPcPaperDefault};
constexpr PageControls kSubmitControls{kPcCommandLabel, kPcCommand};
constexpr PageControls kGroupControls{kPcMemberLabel, kPcMembers};
constexpr PageControls kCallbackControls{kPcCallbacks, kPcSetCallbacks};
constexpr PageControls kReplicationControls{kPcReplicatedFromLabel, kPcReplicatedTime};

const plat::DialogTemplate& editorTemplate()
{
    static const plat::DialogTemplate tpl{
        kPrintCfgDialog, "Print Configuration",
        {{kPcTabs, ControlKind::kTab},
         {kPcNameLabel, ControlKind::kStatic, "Name:"},
         {kPcName, ControlKind::kEdit},
         {kPcMethodLabel, ControlKind::kStatic, "Print method:"},
         {kPcMethod, ControlKind::kCombo},
         {kPcStateLabel, ControlKind::kStatic, "Queue state:"},
         {kPcState, ControlKind::kCombo},
         {kPcDescriptionLabel, ControlKind::kStatic, "Description:"},
         {kPcDescription, ControlKind::kEdit},
         {kPcOptionB, ControlKind::kCheckBox, "Offer the queue to every client"},
         {kPcOptionA, ControlKind::kCheckBox, "Keep the printed copy"},
         {kPcPriorityLabel, ControlKind::kStatic, "Request priority:"},
         {kPcPriority, ControlKind::kCombo},
         {kPcPriorityOption1, ControlKind::kCheckBox, "Users may raise the priority"},
         {kPcPriorityOption2, ControlKind::kCheckBox, "Users may lower the priority"},
         {kPcKindLabel, ControlKind::kStatic, "Schedule:"},
         {kPcKind, ControlKind::kCombo},
         {kPcCountLabel, ControlKind::kStatic, "Every:"},
         {kPcCount, ControlKind::kEdit, "", st::kNumber},
         {kPcUnit, ControlKind::kCombo},
         {kPcLastRunLabel, ControlKind::kStatic, "Last run:"},
         {kPcLastRun, ControlKind::kEdit, "", st::kReadOnly},
         {kPcFrequencyLabel, ControlKind::kStatic, "Frequency:"},
         {kPcFrequency, ControlKind::kCombo},
         {kPcDayLabel, ControlKind::kStatic, "Day:"},
         {kPcDay, ControlKind::kEdit},
         {kPcHourLabel, ControlKind::kStatic, "Start at:"},
         {kPcHour, ControlKind::kEdit},
         {kPcDurationLabel, ControlKind::kStatic, "For:"},
         {kPcDuration, ControlKind::kEdit},
         {kPcScheduleOption, ControlKind::kCheckBox, "Process waiting requests at start"},
         {kPcPlotOutputLabel, ControlKind::kStatic, "Output file:"},
         {kPcPlotOutput, ControlKind::kEdit},
         {kPcPlotScaleLabel, ControlKind::kStatic, "Scale:"},
         {kPcPlotScale, ControlKind::kCombo},
         {kPcShellPrint, ControlKind::kCheckBox, "Print with the program registered for the file type"},
         {kPcApplicationLabel, ControlKind::kStatic, "Program:"},
         {kPcApplication, ControlKind::kEdit},
         {kPcArgumentsLabel, ControlKind::kStatic, "Arguments:"},
         {kPcArguments, ControlKind::kEdit},
         {kPcPrinterLabel, ControlKind::kStatic, "Printer:"},
         {kPcPrinter, ControlKind::kEdit, "", st::kReadOnly},
         {kPcSetup, ControlKind::kButton, "Printer Setup..."},
         {kPcPapers, ControlKind::kListView, "", st::kMultiSelect},
         {kPcPaperFlag1, ControlKind::kCheckBox, "Offered"},
         {kPcPaperFlag2, ControlKind::kCheckBox, "Landscape"},
         {kPcPaperDefault, ControlKind::kCheckBox, "Default"},
         {kPcCommandLabel, ControlKind::kStatic, "Submit command:"},
         {kPcCommand, ControlKind::kEdit},
         {kPcMemberLabel, ControlKind::kStatic, "Queue:"},
         {kPcMember, ControlKind::kCombo},
         {kPcPropertyLabel, ControlKind::kStatic, "Property:"},
         {kPcProperty, ControlKind::kCombo},
         {kPcValueLabel, ControlKind::kStatic, "Value:"},
         {kPcValue, ControlKind::kEdit},
         {kPcCompare, ControlKind::kCombo},
         {kPcMemberDefault, ControlKind::kCheckBox, "Default queue"},
         {kPcAdd, ControlKind::kButton, "Add"},
         {kPcRemove, ControlKind::kButton, "Remove"},
         {kPcMembers, ControlKind::kListView, "", st::kMultiSelect},
         {kPcCallbacks, ControlKind::kListView, "", st::kMultiSelect},
         {kPcPlugin1, ControlKind::kCombo},
         {kPcPlugin2, ControlKind::kCombo},
         {kPcPlugin3, ControlKind::kCombo},
         {kPcSetCallbacks, ControlKind::kButton, "Set"},
         {kPcReplicatedFromLabel, ControlKind::kStatic, "Replicated from:"},
         {kPcReplicatedFrom, ControlKind::kEdit, "", st::kReadOnly},
         {kPcReplicatedTimeLabel, ControlKind::kStatic, "Replicated at:"},
         {kPcReplicatedTime, ControlKind::kEdit, "", st::kReadOnly},
         {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
         {kPcApply, ControlKind::kButton, "Apply"},
         {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
         {kPcClose, ControlKind::kButton, "Close"}}};
    return tpl;
}

NameTriple& callbackPoint(PrintCfg& r, int row)
{
    NameTriple* points[] = {&r.names1, &r.names2, &r.names3, &r.names4};
    return *points[row];
}

std::string timeText(LONG seconds)
{
    char when[128] = {};
    if (seconds > 0)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, seconds);
    return when;
}

// The start hour as the clock has it: noon 12 pm, midnight (24) 12 am.
std::string hourText(LONG hour)
{
    if (hour < 1 || hour > kHourHigh)
        return {};
    const LONG shown = hour > 12 ? hour - 12 : hour;
    const bool pm = hour >= 12 && hour < 24;
    return std::to_string(shown) + (pm ? ":00 pm" : ":00 am");
}

bool parseHour(const std::string& value, LONG& hour)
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

} // namespace

PrintCfgDialog::PrintCfgDialog(ClientLib* lib, PrintCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(editorTemplate(), cfgarea::areaResources()), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName))
{
}

DWORD PrintCfgDialog::selectedData(int combo, DWORD otherwise) const
{
    const plat::Control* c = control(combo);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemData(at) : otherwise;
}

void PrintCfgDialog::selectData(int combo, DWORD data)
{
    plat::Control* c = control(combo);
    const int at = c->findItemData(data);
    if (at >= 0)
        c->setSelection(at);
}

void PrintCfgDialog::refuse(UINT message)
{
    vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                               kErrorCaption, message, "");
}

LONG PrintCfgDialog::chosenMethod() const { return static_cast<LONG>(selectedData(kPcMethod, kMethodPrinter)); }

bool PrintCfgDialog::onInitDialog()
{
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    const UINT title = mode_ == cfgarea::kModeCopy ? 26511 : mode_ == cfgarea::kModeEdit ? 26512
                       : mode_ == cfgarea::kModeView ? 26513 : 26510;
    if (!str(title).empty())
        setTitle(str(title));
    enableControl(kPcName, mode_ != cfgarea::kModeEdit);
    enableControl(kPcMethod, mode_ == cfgarea::kModeNew || mode_ == cfgarea::kModeCopy);
    buildTabs(false);
    for (LONG m : {kMethodPlot, kMethodPrinter, kMethodSubmit, kMethodGroup})
        control(kPcMethod)->addItem(str(static_cast<UINT>(26530 + m)), static_cast<DWORD>(m));
    selectData(kPcMethod, kMethodPrinter);

    // The lists of the pages.
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i)
            properties_.push_back(fieldText(entries[i].achName));
        for (DWORD i = 0; i < count; ++i)
            control(kPcProperty)->addItem(fieldText(entries[i].achDisplayName[0] ? entries[i].achDisplayName
                                                                            : entries[i].achName),
                                          i);
    }
    vyxdmobj_NameListFree(&names);
    if (control(kPcProperty)->itemCount() > 0)
        control(kPcProperty)->setSelection(0);
    const std::string area = fieldText(record_->hdr.achName2);
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, vyxDmObjTypePrintCfg, 0, 1, 1, area.c_str(), lib_))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i)
            queues_.push_back(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    control(kPcCompare)->addItem(str(26560), 0);
    control(kPcCompare)->addItem(str(26561), 1);
    control(kPcCompare)->setSelection(0);
    plat::Control* members = control(kPcMembers);
    for (UINT c = 26550; c <= 26554; ++c)
        members->addColumn(str(c), 90);
    plat::Control* papers = control(kPcPapers);
    for (UINT c = 26540; c <= 26543; ++c)
        papers->addColumn(str(c), 90);
    for (const char* scale : kScales)
        control(kPcPlotScale)->addItem(scale);
    control(kPcPlotScale)->setSelection(3);

    // Schedule.
    for (LONG k : {kKindNone, kKindInterval, kKindCalendar})
        control(kPcKind)->addItem(str(static_cast<UINT>(26570 + k)), static_cast<DWORD>(k));
    control(kPcKind)->setSelection(0);
    for (LONG f : {kDaily, kWeekly, kMonthly})
        control(kPcFrequency)->addItem(str(static_cast<UINT>(26580 + f)), static_cast<DWORD>(f));
    control(kPcFrequency)->setSelection(0);
    control(kPcUnit)->addItem(str(26591), kUnitMinutes);
    control(kPcUnit)->addItem(str(26592), kUnitHours);
    selectData(kPcUnit, kUnitHours);
    for (LONG p : {4, 5, 6})
        control(kPcPriority)->addItem(str(static_cast<UINT>(20016 + p)), static_cast<DWORD>(p));
    selectData(kPcPriority, 5);
    setItemText(kPcCount, std::to_string(kDefaultCount));
    setItemText(kPcDay, "1");
    setItemText(kPcHour, hourText(1));
    setItemText(kPcDuration, "1");

    // Callbacks: plug-ins of the services' kind.
    plugins_.clear();
    utlVyxList listed{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&listed, kPluginKind, area.empty() ? 1 : 0, area.empty() ? 0 : 1,
                                              area.empty() ? 0 : 1, area.empty() ? nullptr : area.c_str(), lib_))) {
        const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&listed, sizeof(PartialObject)), 500);
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(listed);
        for (DWORD i = 0; i < count; ++i) {
            const std::string name = fieldText(entries[i].hdr.achName);
            DmObj* plugin = nullptr;
            if (name.empty() ||
                FAILED(vyxdmobj_ObjectAllocInitialize(&plugin, lib_->session.hdr.libType, kPluginKind, nullptr)))
                continue;
            putField(plugin->hdr.achName, name);
            const bool read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(plugin, lib_, {}, 0));
            const DWORD kind = reinterpret_cast<const PluginCfg*>(plugin)->dwFlags & 0xFu;
            if (!read || kind == kServicePlugin)
                plugins_.push_back(name);
            vyxdmobj_ObjectAllocFree(&plugin);
        }
    }
    vyxdmobj_PartialObjectListFree(&listed);
    for (int id : {kPcPlugin1, kPcPlugin2, kPcPlugin3}) {
        control(id)->addItem(str(kNoPlugin));
        for (const std::string& p : plugins_)
            control(id)->addItem(p);
        control(id)->setSelection(0);
    }
    plat::Control* callbacks = control(kPcCallbacks);
    for (UINT c = 26610; c <= 26613; ++c)
        callbacks->addColumn(str(c), 100);
    for (UINT row = 26620; row <= 26623; ++row)
        callbacks->addItem(str(row));

    vyxcfgutil_editLimitNameLengthByLibraryType(control(kPcName)->handle(), lib_->session.hdr.libType);
    control(kPcDescription)->setTextLimit(256);
    control(kPcApplication)->setTextLimit(260);
    control(kPcArguments)->setTextLimit(260);
    control(kPcCommand)->setTextLimit(256);
    record_->hdr.libType = lib_->session.hdr.libType;
    methodChanged();

    if (mode_ != cfgarea::kModeNew) {
        if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
            if (activated)
                vyxlibmg_libraryObjectRelease(lib_);
            endDialog(plat::IDCANCEL);
            return true;
        }
        loadRecord();
    }
    fillCallbacks();
    if (mode_ == cfgarea::kModeView)
        viewOnly();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
    return true;
}

void PrintCfgDialog::buildTabs(bool replication)
{
    plat::Control* tabs = control(kPcTabs);
    tabs->clearItems();
    for (UINT t : {kTabGeneral, kTabSchedule, kTabMethod, kTabCallbacks})
        tabs->addItem(str(t), t);
    if (replication)
        tabs->addItem(str(kTabReplication), kTabReplication);
    tabs->setSelection(0);
    shownTab_ = -1;
}

void PrintCfgDialog::showPage()
{
    plat::Control* tabs = control(kPcTabs);
    const int at = tabs->selection();
    shownTab_ = at;
    for (int id = kPcFirstPage; id <= kPcLastPage; ++id)
        showControl(id, false);
    auto show = [this](PageControls p) {
        for (int id = p.first; id <= p.last; ++id)
            showControl(id, true);
    };
    const UINT tab = at >= 0 ? tabs->itemData(at) : 0;
    switch (tab) {
    case kTabGeneral: show(kGeneralControls); break;
    case kTabSchedule:
        show(kScheduleControls);
        priorityChanged();
        kindChanged();
        break;
    case kTabMethod:
        switch (chosenMethod()) {
        case kMethodPlot:
            show(kPlotControls);
            loadPlotPage();
            break;
        case kMethodPrinter: show(kPrinterControls); break;
        case kMethodSubmit: show(kSubmitControls); break;
        case kMethodGroup: show(kGroupControls); break;
        default: break;
        }
        break;
    case kTabCallbacks: show(kCallbackControls); break;
    case kTabReplication: show(kReplicationControls); break;
    default: break;
    }
    if (mode_ == cfgarea::kModeView)
        viewOnly();
}

void PrintCfgDialog::fillStates()
{
    plat::Control* states = control(kPcState);
    states->clearItems();
    states->addItem(str(20080), 0);
    if (chosenMethod() != kMethodGroup)
        states->addItem(str(20081), 1);
    states->addItem(str(20083), 2);
    states->setSelection(0);
}

void PrintCfgDialog::methodChanged()
{
    if (mode_ == cfgarea::kModeNew)
        firstFill_ = true;
    plat::Control* tabs = control(kPcTabs);
    const int callbacks = tabs->findItemData(kTabCallbacks);
    if (chosenMethod() == kMethodGroup) {
        if (callbacks >= 0) {
            const bool selected = tabs->selection() == callbacks;
            tabs->deleteItem(callbacks);
            if (selected)
                tabs->setSelection(0);
        }
    } else if (callbacks < 0) {
        const int before = tabs->findItemData(kTabBefore);
        if (before >= 0)
            tabs->insertItem(before, str(kTabCallbacks), kTabCallbacks);
        else
            tabs->addItem(str(kTabCallbacks), kTabCallbacks);
    }
    showPage();
    fillStates();
}

void PrintCfgDialog::priorityChanged()
{
    const DWORD p = selectedData(kPcPriority, 5);
    enableControl(kPcPriorityOption1, p != 6);
    enableControl(kPcPriorityOption2, p != 4);
}

void PrintCfgDialog::kindChanged()
{
    const bool onSchedule = control(kPcTabs)->selection() >= 0 &&
                            control(kPcTabs)->itemData(control(kPcTabs)->selection()) == kTabSchedule;
    const LONG kind = static_cast<LONG>(selectedData(kPcKind, kKindNone));
    for (int id = kPcCountLabel; id <= kPcLastRun; ++id)
        showControl(id, onSchedule && kind == kKindInterval);
    for (int id = kPcFrequencyLabel; id <= kPcDuration; ++id)
        showControl(id, onSchedule && kind == kKindCalendar);
    if (kind == kKindCalendar)
        frequencyChanged();
}

void PrintCfgDialog::frequencyChanged()
{
    const plat::Control* f = control(kPcFrequency);
    if (f->selection() < 0)
        return;
    const LONG frequency = static_cast<LONG>(f->itemData(f->selection()));
    for (int id : {kPcDayLabel, kPcDay})
        enableControl(id, frequency != kDaily && mode_ != cfgarea::kModeView);
}

void PrintCfgDialog::clampNumber(int id)
{
    const int high = id == kPcHour ? kHourHigh : id == kPcDay ? (selectedData(kPcFrequency, 0) == kWeekly ? 7 : 28)
                                                              : kSpanHigh;
    if (id == kPcHour)
        return;   // the hour is a clock text
    const long value = std::strtol(itemText(id).c_str(), nullptr, 10);
    setItemText(id, std::to_string(std::clamp<long>(value, kSpanLow, high)));
}

void PrintCfgDialog::loadRecord()
{
    PrintCfg& r = *record_;
    buildTabs((r.hdr.dwFlags & kDmObjFlagStored) != 0);
    setItemText(kPcName, fieldText(r.hdr.achName));
    setItemText(kPcDescription, fieldText(r.achDescription));
    // A stored method the list does not offer (1) keeps the list's choice
    // on the screen and is stored again as it was unless the user picks one.
    const LONG stored = printMethodOf(r);
    selectData(kPcMethod, static_cast<DWORD>(stored));
    methodChanged();
    keptMethod_ = control(kPcMethod)->findItemData(static_cast<DWORD>(stored)) < 0 ? stored : -1;
    selectData(kPcState, static_cast<DWORD>(queueStateOf(r)));
    setChecked(kPcOptionA, r.dwFlags1 & 1u);
    setChecked(kPcOptionB, r.dwFlags2 & 1u);

    selectData(kPcPriority, r.dwFlags3 & kPriorityMask);
    setChecked(kPcPriorityOption1, (r.dwFlags3 & kPriorityOption1) ? 1 : 0);
    setChecked(kPcPriorityOption2, (r.dwFlags3 & kPriorityOption2) ? 1 : 0);
    priorityChanged();
    const LONG kind = static_cast<LONG>(r.dwFlags4 & kKindMask);
    selectData(kPcKind, static_cast<DWORD>(kind));
    if (kind == kKindInterval) {
        setItemText(kPcCount, std::to_string(r.alValues[kCountValue]));
        selectData(kPcUnit, (r.dwFlags4 & kUnitMask) >> kUnitShift);
        setItemText(kPcLastRun, timeText(r.alValues[kLastRunValue]));
    } else if (kind == kKindCalendar) {
        selectData(kPcFrequency, (r.dwFlags4 & kFrequencyMask) >> kFrequencyShift);
        setItemText(kPcDay, std::to_string(r.alValues[kDayValue]));
        setItemText(kPcHour, hourText(r.alValues[kHourValue]));
        setItemText(kPcDuration, std::to_string(r.alValues[kDurationValue]));
    }
    setChecked(kPcScheduleOption, (r.dwFlags4 & kScheduleOption) ? 1 : 0);
    loadedCount_ = r.alValues[kCountValue];
    loadedSchedule_ = r.dwFlags4;
    kindChanged();
    loadMethodPage();
    setItemText(kPcReplicatedFrom, fieldText(r.cfg.achReplicatedFrom));
    setItemText(kPcReplicatedTime, timeText(r.cfg.lReplicatedTime));
    control(kPcTabs)->setSelection(0);
    showPage();
}

void PrintCfgDialog::loadMethodPage()
{
    PrintCfg& r = *record_;
    switch (chosenMethod()) {
    case kMethodPrinter:
        setChecked(kPcShellPrint, r.print.type2.dwFlag & 1u);
        setItemText(kPcApplication, fieldText(r.print.type2.achPath1));
        setItemText(kPcArguments, fieldText(r.print.type2.achPath2));
        setItemText(kPcPrinter, fieldText(r.print.type2.achText1));
        fillPapers();
        break;
    case kMethodSubmit: setItemText(kPcCommand, fieldText(r.print.type3.achText)); break;
    case kMethodGroup: fillMembers(); break;
    default: break;
    }
}

void PrintCfgDialog::loadPlotPage()
{
    PrintCfg& r = *record_;
    if (mode_ == cfgarea::kModeNew && firstFill_) {
        firstFill_ = false;
        applyPlotDefaults(r);
    }
    setItemText(kPcPlotOutput, fieldText(r.print.type0.achPath3));
    double scale = 0;
    std::memcpy(&scale, r.print.type0.realValue, sizeof scale);
    if (scale <= 0)
        scale = 1;
    for (int i = 0; i < static_cast<int>(std::size(kScales)); ++i)
        if (std::atof(kScales[i]) == scale)
            control(kPcPlotScale)->setSelection(i);
}

void PrintCfgDialog::fillPapers()
{
    plat::Control* list = control(kPcPapers);
    list->clearItems();
    PrintCfg& r = *record_;
    const std::string on = str(26544), off = str(26545);
    for (int i : listedPapers(r)) {
        if (i == r.lValue)
            r.printers[i].dwFlags |= 1u;
        const int row = list->addItem(fieldText(r.printers[i].achName), static_cast<DWORD>(i));
        list->setItemText(row, 1, (r.printers[i].dwFlags & 1u) ? on : off);
        list->setItemText(row, 2, (r.printers[i].dwFlags & 2u) ? on : off);
        list->setItemText(row, 3, i == r.lValue ? on : off);
    }
}

void PrintCfgDialog::paperFlag(int id)
{
    PrintCfg& r = *record_;
    const std::vector<int> rows = control(kPcPapers)->selectedItems();
    const bool set = isChecked(id) == 1;
    if (id == kPcPaperDefault) {
        if (rows.empty())
            return;
        const int entry = static_cast<int>(control(kPcPapers)->itemData(rows.front()));
        if (set) {
            r.lValue = entry;
            r.printers[entry].dwFlags |= 1u;
        } else {
            r.lValue = -1;
        }
    } else {
        const DWORD bit = id == kPcPaperFlag1 ? 1u : 2u;
        for (int row : rows) {
            const int entry = static_cast<int>(control(kPcPapers)->itemData(row));
            r.printers[entry].dwFlags = set ? (r.printers[entry].dwFlags | bit) : (r.printers[entry].dwFlags & ~bit);
        }
    }
    fillPapers();
}

bool PrintCfgDialog::takePrinter(const plat::PrinterDetails& printer)
{
    if (applyPrinterSetup(*record_, printer) != SetupResult::kStored) {
        refuse(kMsgPrinterNameTooLong);
        return false;
    }
    setItemText(kPcPrinter, fieldText(record_->print.type2.achText1));
    fillPapers();
    return true;
}

void PrintCfgDialog::fillMembers()
{
    plat::Control* list = control(kPcMembers);
    list->clearItems();
    plat::Control* queue = control(kPcMember);
    queue->clearItems();
    const std::string self = fieldText(record_->hdr.achName);
    for (const std::string& q : queues_)
        if (!q.empty() && !(mode_ == cfgarea::kModeEdit && plat::equalsIgnoringCase(q, self)))
            queue->addItem(q);
    if (queue->itemCount() > 0)
        queue->setSelection(0);
    for (const GroupMember& m : groupMembers(*record_)) {
        const int row = list->addItem(m.queue);
        list->setItemText(row, 1, m.property);
        list->setItemText(row, 2, m.value);
        list->setItemText(row, 3, str(m.compare == 1 ? 26561 : 26560));
        list->setItemText(row, 4, m.isDefault ? str(26555) : " ");
    }
    enableControl(kPcAdd, list->itemCount() < kMaxMembers && mode_ != cfgarea::kModeView);
}

void PrintCfgDialog::addMember()
{
    GroupMember m;
    const plat::Control* queue = control(kPcMember);
    if (queue->selection() < 0)
        return;
    m.queue = queue->itemText(queue->selection()).substr(0, 127);
    const plat::Control* property = control(kPcProperty);
    if (property->selection() >= 0)
        m.property = properties_[property->itemData(property->selection())].substr(0, 256);
    m.value = itemText(kPcValue).substr(0, 127);
    m.compare = static_cast<LONG>(selectedData(kPcCompare, 0));
    m.isDefault = isChecked(kPcMemberDefault) == 1;
    if (addGroupMember(*record_, m))
        fillMembers();
}

void PrintCfgDialog::removeMembers()
{
    std::vector<int> rows = control(kPcMembers)->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    bool kept = false;
    for (int row : rows)
        kept |= !removeGroupMember(*record_, row);
    if (kept)
        refuse(kMsgDefaultMemberKept);
    fillMembers();
}

void PrintCfgDialog::fillCallbacks()
{
    plat::Control* list = control(kPcCallbacks);
    for (int row = 0; row < 4; ++row) {
        const NameTriple& names = callbackPoint(*record_, row);
        for (int c = 0; c < 3; ++c)
            list->setItemText(row, c + 1, fieldText(names[c]));
    }
}

void PrintCfgDialog::showCallbackRow()
{
    const std::vector<int> rows = control(kPcCallbacks)->selectedItems();
    if (rows.empty())
        return;
    const NameTriple& names = callbackPoint(*record_, rows.front());
    const int lists[] = {kPcPlugin1, kPcPlugin2, kPcPlugin3};
    for (int c = 0; c < 3; ++c) {
        const int at = names[c][0] ? control(lists[c])->findItemText(fieldText(names[c])) : 0;
        control(lists[c])->setSelection(at >= 0 ? at : 0);
    }
}

void PrintCfgDialog::setCallbacks()
{
    std::vector<std::string> chosen;
    for (int id : {kPcPlugin1, kPcPlugin2, kPcPlugin3}) {
        const plat::Control* c = control(id);
        if (c->selection() > 0)
            chosen.push_back(c->itemText(c->selection()));
    }
    for (int row : control(kPcCallbacks)->selectedItems()) {
        NameTriple& names = callbackPoint(*record_, row);
        std::memset(names, 0, sizeof names);
        for (std::size_t i = 0; i < chosen.size(); ++i)
            putField(names[i], chosen[i]);
    }
    fillCallbacks();
}

void PrintCfgDialog::viewOnly()
{
    for (int id : {kPcName, kPcMethod, kPcState, kPcDescription, kPcApply})
        enableControl(id, false);
    for (int id = kPcFirstPage; id <= kPcLastPage; ++id)
        if (id != kPcMembers)
            enableControl(id, false);
}

void PrintCfgDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        switch (e.controlId) {
        case kPcTabs:
            if (control(kPcTabs)->selection() != shownTab_)
                showPage();
            return;
        case kPcMethod:
            keptMethod_ = -1;
            methodChanged();
            return;
        case kPcPriority: priorityChanged(); return;
        case kPcKind: kindChanged(); return;
        case kPcFrequency: frequencyChanged(); return;
        case kPcCallbacks: showCallbackRow(); return;
        default: break;
        }
    }
    if (e.kind == plat::ControlEvent::kFocusLost &&
        (e.controlId == kPcCount || e.controlId == kPcDay || e.controlId == kPcDuration)) {
        clampNumber(e.controlId);
        return;
    }
    plat::Dialog::onEvent(e);
}

void PrintCfgDialog::onCommand(UINT id)
{
    switch (id) {
    case kPcApply: save(); return;
    case kPcClose: endDialog(plat::IDCANCEL); return;
    case kPcSetup: {
        const std::vector<std::string> printers = plat::spoolerPrinterNames();
        if (printers.empty()) {
            refuse(kMsgNoPrinters);
            return;
        }
        std::string chosen = fieldText(record_->print.type2.achText1);
        if (!choosePrinter(handle(), printers, chosen))
            return;
        plat::PrinterDetails details;
        if (plat::spoolerPrinterDetails(chosen, &details) == 0)
            takePrinter(details);
        return;
    }
    case kPcPaperFlag1:
    case kPcPaperFlag2:
    case kPcPaperDefault: paperFlag(static_cast<int>(id)); return;
    case kPcAdd: addMember(); return;
    case kPcRemove: removeMembers(); return;
    case kPcSetCallbacks: setCallbacks(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void PrintCfgDialog::onOK()
{
    if (mode_ == cfgarea::kModeView || save())
        endDialog(plat::IDOK);
}

bool PrintCfgDialog::saveSchedule()
{
    PrintCfg& r = *record_;
    const DWORD priority = selectedData(kPcPriority, 5);
    r.dwFlags3 = (r.dwFlags3 & ~(kPriorityMask | kPriorityOption1 | kPriorityOption2)) | priority |
                 (isChecked(kPcPriorityOption1) == 1 ? kPriorityOption1 : 0) |
                 (isChecked(kPcPriorityOption2) == 1 ? kPriorityOption2 : 0);
    const LONG kind = static_cast<LONG>(selectedData(kPcKind, kKindNone));
    setBits(r.dwFlags4, kKindMask, 0, static_cast<DWORD>(kind));
    if (kind == kKindInterval) {
        clampNumber(kPcCount);
        const LONG count = std::atoi(itemText(kPcCount).c_str());
        const LONG unit = static_cast<LONG>(selectedData(kPcUnit, kUnitHours));
        setBits(r.dwFlags4, kUnitMask, kUnitShift, static_cast<DWORD>(unit));
        // The last run moves only when the interval changed, and then back
        // by the whole interval, so that the new schedule runs at once.
        const bool changed = mode_ != cfgarea::kModeEdit || count != loadedCount_ ||
                             (r.dwFlags4 & (kKindMask | kUnitMask)) != (loadedSchedule_ & (kKindMask | kUnitMask));
        r.alValues[kCountValue] = count;
        if (changed) {
            const long long now = clock_ ? clock_() : static_cast<long long>(std::time(nullptr));
            r.alValues[kLastRunValue] = static_cast<LONG>(now - static_cast<long long>(count) *
                                                                    (unit == kUnitMinutes ? 60 : 3600));
        }
        loadedCount_ = count;
        loadedSchedule_ = r.dwFlags4;
    } else if (kind == kKindCalendar) {
        const LONG frequency = static_cast<LONG>(selectedData(kPcFrequency, kDaily));
        setBits(r.dwFlags4, kFrequencyMask, kFrequencyShift, static_cast<DWORD>(frequency));
        clampNumber(kPcDay);
        clampNumber(kPcDuration);
        r.alValues[kDayValue] = std::atoi(itemText(kPcDay).c_str());
        LONG hour = r.alValues[kHourValue];
        if (parseHour(itemText(kPcHour), hour))
            r.alValues[kHourValue] = hour;
        r.alValues[kDurationValue] = std::atoi(itemText(kPcDuration).c_str());
    }
    r.dwFlags4 = isChecked(kPcScheduleOption) == 1 ? (r.dwFlags4 | kScheduleOption) : (r.dwFlags4 & ~kScheduleOption);
    return true;
}

bool PrintCfgDialog::saveMethod()
{
    PrintCfg& r = *record_;
    switch (chosenMethod()) {
    case kMethodPlot: {
        if (firstFill_ && mode_ == cfgarea::kModeNew)
            loadPlotPage();
        putField(r.print.type0.achPath3, itemText(kPcPlotOutput));
        const plat::Control* scales = control(kPcPlotScale);
        double scale = scales->selection() >= 0 ? std::atof(scales->itemText(scales->selection()).c_str()) : 1;
        if (scale <= 0)
            scale = 1;
        std::memcpy(r.print.type0.realValue, &scale, sizeof scale);
        return true;
    }
    case kMethodPrinter:
        r.print.type2.dwFlag = isChecked(kPcShellPrint) == 1 ? (r.print.type2.dwFlag | 1u) : (r.print.type2.dwFlag & ~1u);
        putField(r.print.type2.achPath1, itemText(kPcApplication));
        putField(r.print.type2.achPath2, itemText(kPcArguments));
        return true;
    case kMethodSubmit: putField(r.print.type3.achText, itemText(kPcCommand).substr(0, 256)); return true;
    case kMethodGroup:
        if (groupReachesItself(r, lib_)) {
            refuse(kMsgGroupLoops);
            return false;
        }
        return true;
    default: return false;
    }
}

bool PrintCfgDialog::save()
{
    if (mode_ == cfgarea::kModeView)
        return true;
    PrintCfg& r = *record_;
    const std::string name = trim(itemText(kPcName).substr(0, 64));
    if (name.empty()) {
        refuse(kMsgNameMissing);
        return false;
    }
    putField(r.hdr.achName, name);
    putField(r.achDescription, itemText(kPcDescription).substr(0, 256));
    const LONG method = keptMethod_ >= 0 ? keptMethod_ : chosenMethod();
    setPrintMethod(r, method);
    setQueueState(r, static_cast<LONG>(selectedData(kPcState, 0)));
    r.dwFlags1 = isChecked(kPcOptionA) == 1 ? (r.dwFlags1 | 1u) : (r.dwFlags1 & ~1u);
    r.dwFlags2 = isChecked(kPcOptionB) == 1 ? (r.dwFlags2 | 1u) : (r.dwFlags2 & ~1u);
    if (!saveSchedule() || (method == chosenMethod() && !saveMethod()))
        return false;
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(&r), oldName_.empty() ? nullptr
                                                                                                 : oldName_.c_str(),
                                                mode_, lib_, handle())))
        return false;
    stored_ = true;
    return true;
}

// ---- Printer setup ------------------------------------------------------------------------

namespace {

class PrinterSetupDialog : public plat::Dialog {
public:
    PrinterSetupDialog(const std::vector<std::string>& printers, std::string& chosen)
        : plat::Dialog(setupTemplate(), cfgarea::areaResources()), printers_(printers), chosen_(chosen)
    {
    }

protected:
    bool onInitDialog() override
    {
        plat::Control* list = control(kPsPrinter);
        for (const std::string& p : printers_)
            list->addItem(p);
        const int at = list->findItemText(chosen_);
        list->setSelection(at >= 0 ? at : 0);
        return true;
    }
    void onOK() override
    {
        const plat::Control* list = control(kPsPrinter);
        if (list->selection() < 0)
            return;
        chosen_ = list->itemText(list->selection());
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& setupTemplate()
    {
        static const plat::DialogTemplate tpl{kPrinterSetupDialog, "Printer Setup",
                                              {{kPsPrinterLabel, ControlKind::kStatic, "Printer:"},
                                               {kPsPrinter, ControlKind::kCombo},
                                               {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                               {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    const std::vector<std::string>& printers_;
    std::string& chosen_;
};

} // namespace

bool choosePrinter(plat::HWND owner, const std::vector<std::string>& printers, std::string& chosen)
{
    PrinterSetupDialog dialog(printers, chosen);
    return dialog.doModal(owner) == plat::IDOK;
}

int runPrintEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                   plat::HWND owner)
{
    auto record = std::make_unique<PrintCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType, vyxDmObjTypePrintCfg,
                              nullptr);
    putField(record->hdr.achName, name ? name : "");
    putField(record->hdr.achName2, adminArea ? adminArea : "");
    PrintCfgDialog dialog(lib, record.get(), mode, oldName ? oldName : "");
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpr
