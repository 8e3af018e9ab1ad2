// designer/areas/process/procmonitor.h — the process monitor: the process
// requests of the user's jobs by view, and for one of them its approvals and
// its documents' requests; delete, priority, suspend and resume, retry,
// decisions and release, each under the requests' locks; a timed refresh.
#pragma once

#include "designer/areas/frame/monitorframe.h"
#include "designer/areas/process/requestops.h"

#include "core/objects/records/records.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgpc {

inline constexpr UINT kProcessMonitorDialog = 27700;
inline constexpr UINT kProcessPriorityDialog = 27900;
inline constexpr UINT kDecisionDialog = 27800;

enum ProcessMonitorControl : int {
    kPmList = 27701,
    kPmDelete = 27702,
    kPmPriority = 27703,   // Decide while the approvals have the focus
    kPmDetails = 27704,
    kPmSuspend = 27705,
    kPmRefresh = 27706,
    kPmCountLabel = 27707,
    kPmCount = 27708,
    kPmCountSpin = 27709,
    kPmIntervalLabel = 27710,
    kPmAutoRefresh = 27711,
    kPmInterval = 27712,
    kPmIntervalSpin = 27713,
    kPmSelectAll = 27715,
    kPmViewLabel = 27716,
    kPmViews = 27717,
    kPmFilterLabel = 27718,
    kPmFilter = 27719,
    kPmApprovalExpander = 27721,
    kPmApprovalList = 27723,
    kPmApprovalCount = 27724,
    kPmChildExpander = 27725,
    kPmChildList = 27727,
    kPmChildCount = 27728,
    kPmRelease = 27729,
    kPmRetry = 27730,
    kPmClose = 27731,
    // The priority and decision dialogs' one list.
    kPmChoice = 27901,
};

// The list that has the focus, and that the buttons act on.
enum class FocusedList { None, Main, Approvals, Children };

// A value of the process monitor's texts: a request status (1 to 4), a
// priority (4 to 6) and an approval status in the approval list (0 to 2);
// empty for any other value.
std::string processStatusText(LONG status);
std::string priorityText(LONG priority);
std::string approvalListText(LONG status);

class CVyxProcessMonitorDlg : public cfgarea::MonitorWindow {
public:
    // The window over its own copy of the library record; modeless says how
    // OK, Cancel and the close box end it.
    CVyxProcessMonitorDlg(const ClientLib& lib, bool modeless);
    ~CVyxProcessMonitorDlg() override;

    // What the window shows (for those who drive it).
    const std::vector<std::vector<BYTE>>& mainEntries() const { return main_; }
    const std::vector<std::vector<BYTE>>& approvalEntries() const { return approvals_; }
    const std::vector<std::vector<BYTE>>& childEntries() const { return children_; }
    bool holdsCollectiveApproval() const { return !held_.empty(); }
    FocusedList focusedList() const { return focused_; }
    // Runs fn with the busy guard taken, as a long command does.
    template <class Fn> void whileBusy(Fn fn)
    {
        cfgarea::BusyGuard guard(busy_);
        fn();
    }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void timedRefresh() override { refreshKeepingSelection(); }

private:
    LONG view() const;
    void viewChanged();
    void refreshMain();
    void refreshKeepingSelection();
    void refreshLower();
    void refreshApprovals();
    void refreshChildren();
    void fillLower(int list, int countLabel, const std::vector<std::vector<BYTE>>& entries, bool approvals);
    void clearLower();
    void layOutLower();
    void updateButtons();
    std::vector<int> selectedRows(int list) const;
    const BYTE* entryOfRow(int list, int row) const;
    const BYTE* currentEntry() const;
    std::vector<std::vector<BYTE>> selectedEntries(int list) const;
    bool askLocked(UINT text, const std::string& caption, bool okOnly = false);

    void deleteRequests();
    void deleteChildren();
    void changePriority(bool children);
    void suspendOrResume(bool children);
    void retryChildren();
    void decide();
    void release();
    void details();
    void selectAll();

    ClientLib* lib_ = nullptr;
    std::unique_ptr<ClientLib> own_;
    std::vector<std::string> jobs_;
    std::vector<std::vector<BYTE>> main_, children_, approvals_;
    std::vector<BYTE> held_;   // the collective approval of the current request; empty when none
    CVyxProcessRequestOps ops_;
    int current_ = -1;
    FocusedList focused_ = FocusedList::None;
    bool approvalsOpen_ = true;
    bool childrenOpen_ = true;
};

// A dialog of one list of values, each with its text, starting at
// preselected: the value chosen, -1 when cancelled.
LONG chooseValue(UINT dialogId, const char* title, const std::vector<std::pair<std::string, LONG>>& choices,
                 LONG preselected, plat::HWND owner);
// The choice of a priority (4 to 6) or of an approval status (0 to 2),
// starting at preselected; -1 when cancelled.
LONG choosePriority(LONG preselected, plat::HWND owner);
LONG chooseDecision(LONG preselected, plat::HWND owner);

} // namespace cfgpc
