// designer/areas/process/alarmmonitor.h — the alarm monitor: the alarm
// requests of the user's jobs by view, with delete, reset, priority and
// suspend or resume under each request's lock, one request in detail and a
// timed refresh while the alarm queue runs.
#pragma once

#include "designer/areas/frame/monitorframe.h"
#include "designer/areas/process/alarmmonops.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgpc {

inline constexpr UINT kAlarmMonitorDialog = 22420;
inline constexpr UINT kAlarmPriorityDialog = 22450;
inline constexpr UINT kAlarmDetailsDialog = 22400;

enum AlarmMonitorControl : int {
    kAmList = 22421,
    kAmDelete = 22422,
    kAmPriority = 22423,
    kAmDetails = 22424,
    kAmSuspend = 22425,
    kAmRefresh = 22426,
    kAmCountLabel = 22427,
    kAmCount = 22428,
    kAmCountSpin = 22429,
    kAmAutoRefresh = 22431,
    kAmInterval = 22432,
    kAmIntervalSpin = 22433,
    kAmIntervalLabel = 22434,
    kAmSelectAll = 22435,
    kAmViewLabel = 22436,
    kAmViews = 22437,
    kAmFilterLabel = 22438,
    kAmFilter = 22439,
    kAmReset = 22440,
    kAmClose = 22441,
};
// The details dialog's fields; each label at its field's id - 1.
enum AlarmDetailsControl : int {
    kAdPriority = 22402, kAdCreated = 22404, kAdBase = 22406, kAdState = 22408, kAdLockOwner = 22410,
    kAdAlarm = 22412, kAdRequestId = 22414, kAdParent = 22416,
};

// An alarm request's state (1 to 4) and priority (4 to 6) as the monitor
// shows them; empty for another value.
std::string alarmStateText(LONG state);
std::string alarmPriorityText(LONG priority);

// One request in detail, with the holder of its lock; modal over owner.
void showAlarmRequestDetails(const AlarmQueueRow& row, const std::string& lockOwner, plat::HWND owner);

class CVyxAlarmMonitorDlg : public cfgarea::MonitorWindow {
public:
    CVyxAlarmMonitorDlg(const ClientLib& lib, bool modeless);
    ~CVyxAlarmMonitorDlg() override;
    const std::vector<AlarmQueueRow>& rows() const { return rows_; }
    bool queueRuns() const { return queueRuns_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void timedRefresh() override { refresh(); }
    bool refreshAllowed() const override;

private:
    LONG view() const;
    void viewChanged();
    void refresh();
    void readService();
    void updateStates();
    void popupMenu();
    std::vector<AlarmQueueRow> selected() const;
    // Runs change on each selected row under the busy guard; true when one changed.
    bool changeSelected(AlarmChange change, LONG value);
    void deleteSelected();
    void resetSelected();
    void changePriority();
    void suspendOrResume();
    void showDetails();
    void selectAll();

    std::unique_ptr<ClientLib> own_;
    ClientLib* lib_ = nullptr;
    std::vector<std::string> alarms_;
    std::vector<std::string> jobs_;
    std::vector<AlarmQueueRow> rows_;
    bool queueRuns_ = false;
};

} // namespace cfgpc
