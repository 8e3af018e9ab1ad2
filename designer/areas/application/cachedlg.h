// designer/areas/application/cachedlg.h — the cache settings editor: per
// cache type when the server rebuilds it and when a client refreshes its
// copy, and when clients purge their cache of the library.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/cfgrecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kCacheDialog = 22800;

enum CacheControl : int {
    kCaTabs = 22801,
    kCaNameLabel = 22802,
    kCaName = 22803,
    kCaDescriptionLabel = 22804,
    kCaDescription = 22805,
    kCaClose = 22806,
    kCaApply = 22807,
    // Server rebuild
    kCaRebuildList = 22810,
    kCaNoSchedule = 22812,
    kCaEveryLabel = 22813,
    kCaRebuildCount = 22815,
    kCaRebuildUnit = 22816,
    kCaRebuildSpin = 22817,
    kCaRebuildSet = 22820,
    kCaRebuildNow = 22821,
    // Client refresh
    kCaRefreshList = 22830,
    kCaRuleOff = 22832,
    kCaModeLabel = 22833,
    kCaMode = 22834,
    kCaRefreshCount = 22835,
    kCaRefreshUnit = 22836,
    kCaRefreshSpin = 22837,
    kCaRefreshCalendar = 22838,
    kCaRefreshDayLabel = 22839,
    kCaRefreshDay = 22840,
    kCaRefreshDaySpin = 22841,
    kCaRefreshSet = 22850,
    // Client purge
    kCaPurgeTimeLabel = 22861,
    kCaPurgeTime = 22862,
    kCaPurgeKindLabel = 22865,
    kCaPurgeKind = 22866,
    kCaPurgeCount = 22867,
    kCaPurgeUnit = 22868,
    kCaPurgeSpin = 22869,
    kCaPurgeCalendar = 22870,
    kCaPurgeDayLabel = 22871,
    kCaPurgeDay = 22872,
    kCaPurgeDaySpin = 22873,
    kCaPurgeNow = 22885,
    // Replication
    kCaSourceLabel = 22890,
    kCaSource = 22891,
    kCaTimeLabel = 22892,
    kCaTime = 22893,
};

// Client refresh modes and purge kinds that carry a value.
inline constexpr LONG kRefreshInterval = 3;
inline constexpr LONG kRefreshCalendar = 4;
// Calendar kinds of a calendar value (bits 0-1; the day less one in bits 2-6).
inline constexpr DWORD kCalendarNone = 0, kCalendarWeekly = 1, kCalendarMonthly = 2;

// An interval in seconds as a count of the largest unit that divides it
// exactly (months first, down to minutes), else as seconds.
struct CacheInterval {
    std::uint32_t count;
    LONG unit;
};
CacheInterval splitInterval(std::uint32_t seconds);
// A calendar value of that kind and day (1-based); the bits above 6 of keep
// are kept.
DWORD calendarValue(DWORD kind, int day, DWORD keep = 0);
inline DWORD calendarKind(DWORD value) { return value & 0x3u; }
inline int calendarDay(DWORD value) { return static_cast<int>((value >> 2) & 0x1Fu) + 1; }

class CacheDialog : public EditorDialog {
public:
    CacheDialog(ClientLib* lib, CacheCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    const CacheCfg& record() const { return *cache(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    CacheCfg* cache() const { return reinterpret_cast<CacheCfg*>(record_); }
    CacheScheduleEntry& entry(DWORD type) const { return cache()->aSchedule[type % kCacheScheduleCount]; }
    void buildTabs(bool replicated);
    void showPage();
    void loadRecord();
    std::vector<DWORD> selectedTypes(int list) const;
    void drawRows();
    std::string rebuildText(const CacheScheduleEntry& e) const;
    std::string refreshText(const CacheScheduleEntry& e) const;
    std::string timeText(LONG when) const;
    std::string unitName(LONG unit) const;
    std::string weekday(int day) const;

    void showRebuildRow();
    void applyNoSchedule();
    void setRebuild();
    void requestRebuild();

    void showRefreshRow();
    void applyRuleOff();
    void applyRefreshMode();
    void setRefresh();

    void loadPurge();
    void applyPurgeKind();
    bool collectPurge();

    // The day controls of a calendar combo: shown with the weekly or monthly
    // range, or hidden; restart puts the day back to 1.
    void applyCalendar(int combo, bool shown, bool restart);
    void showDay(int dayEdit, int daySpin, int day);
    // A count of units from an edit and a unit combo, in seconds; 0 when the
    // count or the unit is missing (the user is told).
    std::uint32_t intervalOf(int edit, int unitCombo);
    void showInterval(int edit, int spin, int unitCombo, std::uint32_t seconds);
    void onSpin(int spin, int value);
    void onFocusLost(int edit);

    std::vector<std::string> weekdays_;
    std::vector<std::string> units_;
};

} // namespace cfgtw
