// designer/areas/application/cachesettings.cpp — the cache settings family:
// its folder's commands and drops, and the editor of one cache settings
// object with its server rebuild, client refresh, client purge and
// replication pages.

#include "designer/areas/application/cachedlg.h"
#include "designer/areas/application/cfgtwarea.h"

#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <ctime>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kCachePageRebuild = 22810;
constexpr UINT kCachePageRefresh = 22811;
constexpr UINT kCachePagePurge = 22812;
constexpr UINT kCachePageReplica = 22813;
constexpr HRESULT kMsgIntervalMissing = plat::hresult(0x80044E15);
constexpr int kCountLow = 1, kCountHigh = 100;
constexpr int kWeekDays = 7, kMonthDays = 28;

// The rows of both lists: label string, cache type, on the rebuild page,
// on the refresh page. The rebuild page has no row for the publish settings
// (type 23): the cache-manager's build pass never builds that type, so a
// rebuild interval there would do nothing.
struct CacheRow {
    UINT label;
    DWORD type;
    bool rebuild;
    bool refresh;
};
constexpr CacheRow kRows[] = {
    {22840, 0, true, true},   {22841, 28, true, true},  {22842, 1, true, true},   {22843, 2, true, true},
    {22844, 3, true, true},   {22845, 4, true, true},   {22850, 5, true, true},   {22851, 6, true, true},
    {22852, 7, true, true},   {22853, 8, true, true},   {22854, 9, true, true},   {22855, 10, true, true},
    {22856, 11, true, true},  {22857, 12, true, true},  {22871, 26, true, true},  {22858, 13, true, true},
    {22859, 14, true, true},  {22860, 15, true, true},  {22861, 16, true, true},  {22862, 17, true, true},
    {22863, 18, true, false}, {22864, 19, true, false}, {22865, 20, true, true},  {22866, 21, true, true},
    {22867, 22, true, true},  {22868, 23, false, true}, {22869, 24, true, true},  {22870, 25, true, true},
    {22873, 29, true, false}, {22872, 27, true, false},
};

// The text of a string with its %1 replaced.
std::string withInsert(UINT id, const std::string& insert)
{
    std::string text = areaString(id);
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, insert);
    return text;
}

const plat::DialogTemplate& cacheTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kCacheDialog, "Cache Settings");
        add.head(kCaTabs, kCaNameLabel, kCaName, kCaDescriptionLabel, kCaDescription);

        add(kCaRebuildList, ControlKind::kListView, "", st::kMultiSelect);
        add(kCaNoSchedule, ControlKind::kCheckBox, "No scheduled rebuild");
        add(kCaEveryLabel, ControlKind::kStatic, "Rebuild every:");
        add(kCaRebuildCount, ControlKind::kEdit, "", st::kNumber);
        add(kCaRebuildSpin, ControlKind::kSpin, "", st::kWrap);
        add(kCaRebuildUnit, ControlKind::kCombo);
        add(kCaRebuildSet, ControlKind::kButton, "Set");
        add(kCaRebuildNow, ControlKind::kButton, "Rebuild");

        add(kCaRefreshList, ControlKind::kListView, "", st::kMultiSelect);
        add(kCaRuleOff, ControlKind::kCheckBox, "No refresh rule");
        add(kCaModeLabel, ControlKind::kStatic, "Refresh:");
        add(kCaMode, ControlKind::kCombo);
        add(kCaRefreshCount, ControlKind::kEdit, "", st::kNumber);
        add(kCaRefreshSpin, ControlKind::kSpin, "", st::kWrap);
        add(kCaRefreshUnit, ControlKind::kCombo);
        add(kCaRefreshCalendar, ControlKind::kCombo);
        add(kCaRefreshDayLabel, ControlKind::kStatic, "Day:");
        add(kCaRefreshDay, ControlKind::kEdit);
        add(kCaRefreshDaySpin, ControlKind::kSpin, "", st::kWrap);
        add(kCaRefreshSet, ControlKind::kButton, "Set");

        add(kCaPurgeTimeLabel, ControlKind::kStatic, "Last purge request:");
        add(kCaPurgeTime, ControlKind::kStatic);
        add(kCaPurgeKindLabel, ControlKind::kStatic, "Purge:");
        add(kCaPurgeKind, ControlKind::kCombo);
        add(kCaPurgeCount, ControlKind::kEdit, "", st::kNumber);
        add(kCaPurgeSpin, ControlKind::kSpin, "", st::kWrap);
        add(kCaPurgeUnit, ControlKind::kCombo);
        add(kCaPurgeCalendar, ControlKind::kCombo);
        add(kCaPurgeDayLabel, ControlKind::kStatic, "Day:");
        add(kCaPurgeDay, ControlKind::kEdit);
        add(kCaPurgeDaySpin, ControlKind::kSpin, "", st::kWrap);
        add(kCaPurgeNow, ControlKind::kButton, "Purge Now");

        add.tail(kCaSourceLabel, kCaClose, kCaApply);
        return add.done();
    }();
    return tpl;
}

// The day controls that belong to a calendar combo.
struct DayControls {
    int label, edit, spin;
};
DayControls dayControlsOf(int combo)
{
    return combo == kCaRefreshCalendar ? DayControls{kCaRefreshDayLabel, kCaRefreshDay, kCaRefreshDaySpin}
                                       : DayControls{kCaPurgeDayLabel, kCaPurgeDay, kCaPurgeDaySpin};
}

} // namespace

CacheInterval splitInterval(std::uint32_t seconds)
{
    for (LONG unit = kCacheUnitCount; unit >= 2; --unit) {
        const auto size = static_cast<std::uint32_t>(cacheUnitSeconds(unit));
        if (seconds >= size && seconds % size == 0)
            return {seconds / size, unit};
    }
    return {seconds, 1};
}

DWORD calendarValue(DWORD kind, int day, DWORD keep)
{
    DWORD value = (keep & ~0x7Fu) | (kind & 0x3u);
    if (kind != kCalendarNone)
        value |= (static_cast<DWORD>(std::clamp(day, 1, 32) - 1) & 0x1Fu) << 2;
    else
        value |= keep & (0x1Fu << 2);
    return value;
}

CacheDialog::CacheDialog(ClientLib* lib, CacheCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(cacheTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kCaApply,
                   kCaClose)
{
}

bool CacheDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 22801 : mode_ == kModeEdit ? 22802 : mode_ == kModeView ? 22803 : 22800;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kCaName, mode_ != kModeEdit);
    for (UINT id = 31250; id <= 31256; ++id)
        weekdays_.push_back(areaString(id, 24));
    for (UINT id = 31265; id >= 31260; --id)
        units_.push_back(areaString(id, 24));

    for (int combo : {kCaRebuildUnit, kCaRefreshUnit, kCaPurgeUnit})
        for (LONG unit = 1; unit <= kCacheUnitCount; ++unit)
            control(combo)->addItem(unitName(unit), static_cast<DWORD>(unit));
    for (int combo : {kCaRebuildUnit, kCaRefreshUnit, kCaPurgeUnit})
        control(combo)->setSelection(0);
    plat::Control* rebuild = control(kCaRebuildList);
    for (UINT column : {22830u, 22831u, 22832u})
        rebuild->addColumn(areaString(column), 100);
    plat::Control* refresh = control(kCaRefreshList);
    for (UINT column : {22830u, 22833u})
        refresh->addColumn(areaString(column), 100);
    // Each row goes in first, so the lists show the table from its end up.
    for (const CacheRow& row : kRows) {
        if (row.rebuild)
            rebuild->insertItem(0, areaString(row.label), row.type);
        if (row.refresh)
            refresh->insertItem(0, areaString(row.label), row.type);
    }
    for (auto [spin, edit] : {std::pair{kCaRebuildSpin, kCaRebuildCount}, std::pair{kCaRefreshSpin, kCaRefreshCount},
                              std::pair{kCaPurgeSpin, kCaPurgeCount}}) {
        control(spin)->setRange(kCountLow, kCountHigh);
        control(spin)->setValue(kCountLow);
        setItemText(edit, std::to_string(kCountLow));
    }
    for (UINT id = 22821; id <= 22824; ++id)
        control(kCaMode)->addItem(areaString(id), id - 22820);
    control(kCaMode)->setSelection(0);
    for (int combo : {kCaRefreshCalendar, kCaPurgeCalendar}) {
        for (UINT id = 22826; id <= 22828; ++id)
            control(combo)->addItem(areaString(id), id - 22826);
        control(combo)->setSelection(0);
    }
    control(kCaPurgeKind)->addItem(areaString(22820), 0);
    for (UINT id = 22822; id <= 22824; ++id)
        control(kCaPurgeKind)->addItem(areaString(id), id - 22820);
    control(kCaPurgeKind)->setSelection(0);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kCaName)->handle(), lib_->session.hdr.libType);
    control(kCaDescription)->setTextLimit(kDescriptionLimit);
    buildTabs(false);

    if (!readStored(activated))
        return true;
    loadRecord();
    showPage();
    return true;
}

void CacheDialog::loadRecord()
{
    const CacheCfg& c = *cache();
    if (mode_ != kModeNew) {
        setItemText(kCaName, fieldText(c.hdr.achName));
        setItemText(kCaDescription, fieldText(c.achDescription));
    }
    showReplica(kCaSource, kCaTime);
    drawRows();
    loadPurge();
    buildTabs(mode_ != kModeNew && (c.hdr.dwFlags & kDmObjFlagStored) != 0);
    applyNoSchedule();
    enableControl(kCaRebuildSet, false);
    enableControl(kCaRebuildNow, false);
    enableControl(kCaRefreshSet, false);
}

void CacheDialog::buildTabs(bool replicated)
{
    buildPageTabs(kCaTabs, {kCachePageRebuild, kCachePageRefresh, kCachePagePurge}, kCachePageReplica, replicated);
}

void CacheDialog::showPage()
{
    showRange(22810, 22894, false);
    const std::string tab = selectedTab(kCaTabs);
    if (equalNoCase(tab, areaString(kCachePageRebuild))) {
        showRange(22810, 22823, true);
        applyNoSchedule();
    } else if (equalNoCase(tab, areaString(kCachePageRefresh))) {
        showRange(22830, 22851, true);
        applyRuleOff();
    } else if (equalNoCase(tab, areaString(kCachePagePurge))) {
        showRange(22860, 22886, true);
        applyPurgeKind();
    } else if (equalNoCase(tab, areaString(kCachePageReplica))) {
        showRange(22890, 22894, true);
    }
    if (mode_ == kModeView)
        disableRange(22802, 22894, {kCaClose, kCaRebuildList, kCaRefreshList});
}

std::vector<DWORD> CacheDialog::selectedTypes(int list) const
{
    std::vector<DWORD> types;
    const plat::Control* c = control(list);
    for (int row : c->selectedItems())
        types.push_back(c->itemData(row));
    return types;
}

std::string CacheDialog::unitName(LONG unit) const
{
    return unit >= 1 && unit <= static_cast<LONG>(units_.size()) ? units_[static_cast<std::size_t>(unit - 1)]
                                                                  : std::string();
}

std::string CacheDialog::weekday(int day) const
{
    return day >= 1 && day <= static_cast<int>(weekdays_.size()) ? weekdays_[static_cast<std::size_t>(day - 1)]
                                                                 : std::string();
}

std::string CacheDialog::timeText(LONG when) const
{
    if (when <= 0)
        return areaString(22881);
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, when);
    return text;
}

std::string CacheDialog::rebuildText(const CacheScheduleEntry& e) const
{
    if (e.lEnabled != 1)
        return areaString(22882);
    if (e.lValue8 <= 0)
        return areaString(22880);
    const LONG unit = e.lValue12 >= 1 && e.lValue12 <= kCacheUnitCount ? e.lValue12 : 1;
    return withInsert(static_cast<UINT>(22883 + unit), std::to_string(e.lValue8));
}

std::string CacheDialog::refreshText(const CacheScheduleEntry& e) const
{
    if (e.check.lDropAfterRead == 1)
        return areaString(22890);
    switch (e.check.mode) {
    case 1: return areaString(22891);
    case 2: return areaString(22892);
    case kRefreshInterval: {
        const CacheInterval i = splitInterval(e.check.dwParameter);
        return withInsert(22893, std::to_string(i.count) + " " + unitName(i.unit));
    }
    case kRefreshCalendar:
        switch (calendarKind(e.check.dwParameter)) {
        case kCalendarWeekly: return withInsert(22895, weekday(calendarDay(e.check.dwParameter)));
        case kCalendarMonthly: return withInsert(22896, std::to_string(calendarDay(e.check.dwParameter)));
        default: return areaString(22894);
        }
    default: return {};
    }
}

void CacheDialog::drawRows()
{
    plat::Control* rebuild = control(kCaRebuildList);
    for (int row = 0; row < rebuild->itemCount(); ++row) {
        const CacheScheduleEntry& e = entry(rebuild->itemData(row));
        rebuild->setItemText(row, 1, rebuildText(e));
        rebuild->setItemText(row, 2, timeText(e.lValue28));
    }
    plat::Control* refresh = control(kCaRefreshList);
    for (int row = 0; row < refresh->itemCount(); ++row)
        refresh->setItemText(row, 1, refreshText(entry(refresh->itemData(row))));
    widenColumns(rebuild);
    widenColumns(refresh);
}

// ---- Server rebuild --------------------------------------------------------------------

void CacheDialog::showRebuildRow()
{
    const std::vector<DWORD> types = selectedTypes(kCaRebuildList);
    enableControl(kCaRebuildSet, !types.empty());
    enableControl(kCaRebuildNow, !types.empty());
    if (types.empty())
        return;
    const CacheScheduleEntry& e = entry(types.front());
    if (e.lEnabled != 1) {
        setChecked(kCaNoSchedule, 0);
        for (int id : {kCaNoSchedule, kCaRebuildCount, kCaRebuildUnit, kCaRebuildSpin})
            enableControl(id, false);
        return;
    }
    enableControl(kCaNoSchedule, true);
    if (e.lValue8 == kCacheNoSchedule) {
        setChecked(kCaNoSchedule, 1);
    } else {
        setChecked(kCaNoSchedule, 0);
        const int count = std::clamp<int>(e.lValue8, kCountLow, kCountHigh);
        control(kCaRebuildSpin)->setValue(count);
        setItemText(kCaRebuildCount, std::to_string(e.lValue8));
        selectByData(kCaRebuildUnit, static_cast<DWORD>(e.lValue12));
    }
    applyNoSchedule();
}

void CacheDialog::applyNoSchedule()
{
    const std::vector<DWORD> types = selectedTypes(kCaRebuildList);
    const bool applicable = !types.empty() && entry(types.front()).lEnabled == 1;
    const bool interval = applicable && isChecked(kCaNoSchedule) != 1;
    for (int id : {kCaEveryLabel, kCaRebuildCount, kCaRebuildUnit, kCaRebuildSpin})
        enableControl(id, interval);
    enableControl(kCaNoSchedule, applicable);
}

void CacheDialog::setRebuild()
{
    LONG count = kCacheNoSchedule;
    LONG unit = 0;
    if (isChecked(kCaNoSchedule) != 1) {
        count = numberOf(kCaRebuildCount);
        unit = static_cast<LONG>(selectedData(kCaRebuildUnit, 0));
        if (count <= 0 || unit == 0) {
            refuse(kMsgIntervalMissing);
            return;
        }
    }
    for (DWORD type : selectedTypes(kCaRebuildList)) {
        CacheScheduleEntry& e = entry(type);
        if (e.lEnabled == 1) {
            e.lValue8 = count;
            e.lValue12 = unit;
        }
    }
    drawRows();
}

void CacheDialog::requestRebuild()
{
    for (DWORD type : selectedTypes(kCaRebuildList))
        entry(type).lValue28 = kCacheRebuildNow;
    drawRows();
}

// ---- Client refresh --------------------------------------------------------------------

void CacheDialog::showRefreshRow()
{
    const std::vector<DWORD> types = selectedTypes(kCaRefreshList);
    enableControl(kCaRefreshSet, !types.empty());
    if (types.empty())
        return;
    const CacheScheduleEntry& e = entry(types.front());
    setChecked(kCaRuleOff, e.check.lDropAfterRead == 1 ? 1 : 0);
    if (e.check.lDropAfterRead != 1) {
        selectByData(kCaMode, static_cast<DWORD>(e.check.mode));
        if (e.check.mode == kRefreshInterval)
            showInterval(kCaRefreshCount, kCaRefreshSpin, kCaRefreshUnit, e.check.dwParameter);
        if (e.check.mode == kRefreshCalendar) {
            selectByData(kCaRefreshCalendar, calendarKind(e.check.dwParameter));
            if (calendarKind(e.check.dwParameter) != kCalendarNone)
                control(kCaRefreshDaySpin)->setValue(calendarDay(e.check.dwParameter));
        }
    }
    applyRuleOff();
}

void CacheDialog::applyRuleOff()
{
    if (isChecked(kCaRuleOff) == 1) {
        showRange(kCaModeLabel, kCaRefreshDaySpin, false);
        return;
    }
    showControl(kCaModeLabel, true);
    showControl(kCaMode, true);
    applyRefreshMode();
}

void CacheDialog::applyRefreshMode()
{
    const DWORD mode = selectedData(kCaMode, 0);
    for (int id : {kCaRefreshCount, kCaRefreshUnit, kCaRefreshSpin})
        showControl(id, mode == kRefreshInterval);
    showControl(kCaRefreshCalendar, mode == kRefreshCalendar);
    applyCalendar(kCaRefreshCalendar, mode == kRefreshCalendar, false);
}

void CacheDialog::setRefresh()
{
    const bool off = isChecked(kCaRuleOff) == 1;
    LONG mode = 0;
    DWORD value = 0;
    if (!off) {
        mode = static_cast<LONG>(selectedData(kCaMode, 0));
        if (mode == kRefreshInterval) {
            value = intervalOf(kCaRefreshCount, kCaRefreshUnit);
            if (!value)
                return;
        } else if (mode == kRefreshCalendar) {
            value = calendarValue(selectedData(kCaRefreshCalendar, 0), control(kCaRefreshDaySpin)->value());
        }
    }
    for (DWORD type : selectedTypes(kCaRefreshList)) {
        ClientCheck& check = entry(type).check;
        check.lDropAfterRead = off ? 1 : 0;
        check.mode = mode;
        check.dwParameter = value;
    }
    drawRows();
}

// ---- Client purge ----------------------------------------------------------------------

void CacheDialog::loadPurge()
{
    const CachePurgeCfg& p = cache()->purge;
    selectByData(kCaPurgeKind, static_cast<DWORD>(p.schedule.mode));
    if (p.schedule.mode == kRefreshInterval)
        showInterval(kCaPurgeCount, kCaPurgeSpin, kCaPurgeUnit, p.schedule.dwParameter);
    if (p.schedule.mode == kRefreshCalendar) {
        selectByData(kCaPurgeCalendar, calendarKind(p.schedule.dwParameter));
        if (calendarKind(p.schedule.dwParameter) != kCalendarNone)
            control(kCaPurgeDaySpin)->setValue(calendarDay(p.schedule.dwParameter));
    }
    setItemText(kCaPurgeTime, timeText(p.lGeneration));
}

void CacheDialog::applyPurgeKind()
{
    const DWORD kind = selectedData(kCaPurgeKind, 0);
    for (int id : {kCaPurgeCount, kCaPurgeUnit, kCaPurgeSpin})
        showControl(id, kind == kRefreshInterval);
    showControl(kCaPurgeCalendar, kind == kRefreshCalendar);
    applyCalendar(kCaPurgeCalendar, kind == kRefreshCalendar, false);
}

bool CacheDialog::collectPurge()
{
    CachePurgeCfg& p = cache()->purge;
    const LONG kind = static_cast<LONG>(selectedData(kCaPurgeKind, 0));
    if (kind == kRefreshInterval) {
        const std::uint32_t seconds = intervalOf(kCaPurgeCount, kCaPurgeUnit);
        if (!seconds)
            return false;
        p.schedule.dwParameter = seconds;
    } else if (kind == kRefreshCalendar) {
        p.schedule.dwParameter = calendarValue(selectedData(kCaPurgeCalendar, 0), control(kCaPurgeDaySpin)->value(),
                                               p.schedule.dwParameter);
    }
    p.schedule.mode = kind;
    return true;
}

// ---- Shared controls -------------------------------------------------------------------

void CacheDialog::applyCalendar(int combo, bool shown, bool restart)
{
    const DayControls day = dayControlsOf(combo);
    const DWORD kind = shown ? selectedData(combo, kCalendarNone) : kCalendarNone;
    const bool days = kind == kCalendarWeekly || kind == kCalendarMonthly;
    for (int id : {day.label, day.edit, day.spin})
        showControl(id, days);
    if (!days)
        return;
    plat::Control* spin = control(day.spin);
    const int high = kind == kCalendarWeekly ? kWeekDays : kMonthDays;
    const int keep = restart ? 1 : std::clamp(spin->value(), 1, high);
    spin->setRange(1, high);
    spin->setValue(keep);
    showDay(day.edit, day.spin, keep);
}

void CacheDialog::showDay(int dayEdit, int daySpin, int day)
{
    const int combo = dayEdit == kCaRefreshDay ? kCaRefreshCalendar : kCaPurgeCalendar;
    control(daySpin)->setValue(day);
    setItemText(dayEdit, selectedData(combo, 0) == kCalendarWeekly ? weekday(day) : std::to_string(day));
}

std::uint32_t CacheDialog::intervalOf(int edit, int unitCombo)
{
    const int count = numberOf(edit);
    const LONG unit = static_cast<LONG>(selectedData(unitCombo, 0));
    if (count <= 0 || unit == 0) {
        refuse(kMsgIntervalMissing);
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(count) * cacheUnitSeconds(unit));
}

void CacheDialog::showInterval(int edit, int spin, int unitCombo, std::uint32_t seconds)
{
    const CacheInterval i = splitInterval(seconds);
    const auto count = std::max<std::uint32_t>(i.count, 1);
    control(spin)->setValue(static_cast<int>(std::min<std::uint32_t>(count, kCountHigh)));
    setItemText(edit, std::to_string(count));
    selectByData(unitCombo, static_cast<DWORD>(i.unit));
}

void CacheDialog::onSpin(int spin, int value)
{
    plat::Control* c = control(spin);
    // A step past either end comes in at the other.
    const int v = value < c->rangeLow() ? c->rangeHigh() : value > c->rangeHigh() ? c->rangeLow() : value;
    switch (spin) {
    case kCaRebuildSpin: setItemText(kCaRebuildCount, std::to_string(v)); break;
    case kCaRefreshSpin: setItemText(kCaRefreshCount, std::to_string(v)); break;
    case kCaPurgeSpin: setItemText(kCaPurgeCount, std::to_string(v)); break;
    case kCaRefreshDaySpin: showDay(kCaRefreshDay, spin, v); return;
    case kCaPurgeDaySpin: showDay(kCaPurgeDay, spin, v); return;
    default: return;
    }
    c->setValue(v);
}

void CacheDialog::onFocusLost(int edit)
{
    int spin = 0;
    switch (edit) {
    case kCaRebuildCount: spin = kCaRebuildSpin; break;
    case kCaRefreshCount: spin = kCaRefreshSpin; break;
    case kCaPurgeCount: spin = kCaPurgeSpin; break;
    case kCaRefreshDay:
        spin = selectedData(kCaRefreshCalendar, 0) == kCalendarMonthly ? kCaRefreshDaySpin : 0;
        break;
    case kCaPurgeDay: spin = selectedData(kCaPurgeCalendar, 0) == kCalendarMonthly ? kCaPurgeDaySpin : 0; break;
    default: return;
    }
    if (!spin)
        return;   // a weekday shows its name
    plat::Control* c = control(spin);
    const int n = std::clamp(numberOf(edit), c->rangeLow(), c->rangeHigh());
    c->setValue(n);
    setItemText(edit, std::to_string(n));
}

void CacheDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    switch (e.kind) {
    case Ev::kSelectionChanged:
        if (e.controlId == kCaTabs) {
            showPage();
        } else if (mode_ != kModeView && e.controlId == kCaRebuildList) {
            showRebuildRow();
        } else if (mode_ != kModeView && e.controlId == kCaRefreshList) {
            showRefreshRow();
        } else if (e.controlId == kCaMode) {
            applyRefreshMode();
        } else if (e.controlId == kCaRefreshCalendar || e.controlId == kCaPurgeCalendar) {
            const bool shown = e.controlId == kCaRefreshCalendar ? selectedData(kCaMode, 0) == kRefreshCalendar
                                                                 : selectedData(kCaPurgeKind, 0) == kRefreshCalendar;
            applyCalendar(e.controlId, shown, true);
        } else if (e.controlId == kCaPurgeKind) {
            applyPurgeKind();
        }
        break;
    case Ev::kClicked:
        if (e.controlId == kCaNoSchedule)
            applyNoSchedule();
        else if (e.controlId == kCaRuleOff)
            applyRuleOff();
        break;
    case Ev::kValueChanged: onSpin(e.controlId, e.item); break;
    case Ev::kFocusLost: onFocusLost(e.controlId); break;
    default: break;
    }
    plat::Dialog::onEvent(e);
}

void CacheDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case kCaRebuildSet: setRebuild(); return;
    case kCaRebuildNow: requestRebuild(); return;
    case kCaRefreshSet: setRefresh(); return;
    case kCaPurgeNow:
        // Only the record being edited: the library hears of it with OK or Apply.
        cache()->purge.lGeneration = static_cast<LONG>(std::time(nullptr));
        setItemText(kCaPurgeTime, timeText(cache()->purge.lGeneration));
        return;
    default: EditorDialog::onCommand(id);
    }
}

bool CacheDialog::save()
{
    if (mode_ == kModeView)
        return true;
    CacheCfg& c = *cache();
    if (!takeName(kCaName))
        return false;
    putField(c.achDescription, itemText(kCaDescription));
    if (!collectPurge())
        return false;
    return store();
}

// ---- The family --------------------------------------------------------------------

int runCacheEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    return runRecordEditor<CacheCfg, CacheDialog>(lib, node, mode, owner, vyxDmObjTypeCacheCfg);
}

int cacheCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // Edit reports nothing; new and copy report what they stored.
    return editorFamilyCommand(tree, node, command, kNodeCacheSettings, runCacheEditor, false);
}

int cacheDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    if (dragged->nodeType != kNodeCacheSettings && dragged->nodeType != kNodeCacheSetting)
        return 0;
    // The folder's shared answers start without users and groups.
    const int result = dropByCommonRules(tree, dragged, target, kNodeCacheSettings, 0);
    return dragged->nodeType == kNodeCacheSettings ? 0 : result;
}

} // namespace cfgtw
