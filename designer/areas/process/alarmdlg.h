// designer/areas/process/alarmdlg.h — the alarm editor: a schedule of one
// point in time, a recurring time or an interval, stored in the alarm
// record's shared schedule area by its type.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>

namespace cfgpc {

inline constexpr UINT kAlarmDialog = 22300;
enum AlarmControl : int {
    kAlClose = 22302,
    kAlNameLabel = 22304,
    kAlName = 22305,
    kAlDescriptionLabel = 22306,
    kAlApply = 22307,
    kAlDescription = 22309,
    kAlTabs = 22312,
    kAlTypeLabel = 22320,
    kAlType = 22321,
    kAlOnceConditionLabel = 22332,
    kAlOnceCondition = 22333,
    kAlOnceTime1 = 22334,
    kAlOnceSecondLabel = 22335,
    kAlOnceTime2 = 22336,
    kAlOnceDate2 = 22337,
    kAlOnceDate1 = 22338,
    kAlFrequencyLabel = 22340,
    kAlFrequency = 22341,
    kAlRecurConditionLabel = 22342,
    kAlRecurCondition = 22343,
    kAlRecurTime1 = 22344,
    kAlWeekday1 = 22345,
    kAlMonthDay1 = 22346,
    kAlRecurSecondLabel = 22347,
    kAlRecurTime2 = 22348,
    kAlRecurDate1 = 22349,
    kAlWeekday2 = 22350,
    kAlMonthDay2 = 22351,
    kAlRecurDate2 = 22352,
    kAlCountLabel = 22360,
    kAlCount = 22361,
    kAlCountSpin = 22362,
    kAlUnitLabel = 22363,
    kAlUnit = 22364,
    kAlSourceLabel = 22370,
    kAlSource = 22371,
    kAlTimeLabel = 22372,
    kAlTime = 22373,
};

// Places in the alarm record.
namespace alarm {
inline constexpr std::size_t kSchedule = 500;
inline constexpr std::size_t kOnceCondition = 580;
inline constexpr std::size_t kRecurrence2 = 544;
inline constexpr std::size_t kRecurFrequency = 40;   // within a recurrence
inline constexpr std::size_t kRecurCondition = 588;
inline constexpr std::size_t kIntervalCount = 500;
inline constexpr std::size_t kIntervalUnit = 504;
inline constexpr std::size_t kType = 592;
// Part n (1-based) of a schedule starting at base: value, then unit.
constexpr std::size_t part(std::size_t base, int n) { return base + 8 * static_cast<std::size_t>(n - 1); }
} // namespace alarm

enum AlarmUnit : LONG { kUnitNone = 0, kUnitMinute = 2, kUnitHour = 3, kUnitDay = 4, kUnitWeek = 5, kUnitMonth = 6,
                        kUnitYear = 7 };

class CVyxAlarmCfgDlg : public EditorDialog {
public:
    CVyxAlarmCfgDlg(ClientLib* lib, AlarmCfg* record, LONG mode, std::string oldName);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    LONG word(std::size_t at) const;
    void setWord(std::size_t at, LONG v);
    void frequencyChanged();
    void loadRecurrence(std::size_t base, int time, int weekday, int monthDay, int date);
    bool readRecurrence(std::size_t base, LONG frequency, int time, int weekday, int monthDay, int date);
    bool readOnce(std::size_t base, int time, int date);
    void loadOnce(std::size_t base, int time, int date);

    AlarmCfg* alarm_;
};

} // namespace cfgpc
