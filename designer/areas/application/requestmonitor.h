// designer/areas/application/requestmonitor.h — the monitor of a library's
// lifecycle requests: a window beside the designer that lists them, deletes
// them, changes their status and processing time, shows one in detail,
// switches the lifecycle service's processing on and off and refreshes
// itself on a timer.
#pragma once

#include "designer/areas/application/editorbase.h"
#include "designer/areas/frame/monitorframe.h"

#include "core/objects/records/requestrecords.h"

#include <memory>
#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kRequestMonitorDialog = 31440;
inline constexpr UINT kRequestStatusDialog = 31470;
inline constexpr UINT kRequestDetailsDialog = 31400;
inline constexpr UINT kMonitorTimer = cfgarea::kMonitorTimer;

enum RequestMonitorControl : int {
    kRmList = 31441,
    kRmDelete = 31442,
    kRmStatus = 31443,
    kRmDetails = 31444,
    kRmProcessTime = 31445,
    kRmRefresh = 31446,
    kRmMaxCount = 31448,
    kRmMaxSpin = 31449,
    kRmAutoRefresh = 31451,
    kRmInterval = 31452,
    kRmIntervalSpin = 31453,
    kRmIntervalLabel = 31454,
    kRmProcessingOn = 31455,
    kRmProcessingOff = 31456,
    kRmSelectAll = 31457,
    kRmFilter = 31459,
    kRmStatusLabel = 31460,
    kRmStatusChoice = 31461,
    kRmClassLabel = 31462,
    kRmClassChoice = 31463,
    kRmStatusCombo = 31471,
};

// The statuses in the order the choosers offer them.
inline constexpr DWORD kRequestStatusOrder[] = {1, 4, 5, 6, 3, 2};
inline constexpr DWORD kRequestStatusMask = 0xFu;
inline constexpr DWORD kRequestNoProcessTime = 1u << 4;
inline constexpr unsigned kRequestCommandShift = 8;

// The column headers of the list for a library type: seven, and one (type
// 1) or two more.
std::vector<UINT> requestColumns(LONG libType);
UINT requestStatusText(DWORD status);    // 0 when the status has none
UINT requestCommandText(DWORD command);
// The status the status chooser starts with for the selected requests.
DWORD preselectedStatus(const std::vector<DWORD>& selected);
// Whether the timer's tick refreshes the list.
bool autoRefreshRuns(bool autoOn, bool busy, bool rowSelected, bool processingOn);

// Always modeless: the designer opens it beside its tree.
class RequestMonitor : public cfgarea::MonitorWindow {
public:
    explicit RequestMonitor(const ClientLib* lib);
    ~RequestMonitor() override;
    const std::vector<RequestListEntry>& requests() const { return requests_; }
    bool processingOn() const { return processingOn_; }
    int refreshes() const { return refreshes_; }
    bool closed() const { return !exists(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void timedRefresh() override { refresh(); }
    bool refreshAllowed() const override;

private:
    LONG libType() const;
    DWORD dataOf(int combo, DWORD otherwise) const;
    std::string textOf(int combo) const;
    void refresh();
    void addRow(const RequestListEntry& entry);
    void readService();
    void setProcessing(bool on);
    void updateButtons();
    void applyFilter();
    void popupMenu();
    std::vector<int> selectedRows() const;
    // A full request from its list entry, for the library's operations.
    std::vector<BYTE> fullRequest(const RequestListEntry& entry) const;
    bool sendRequest(std::vector<BYTE>& request, LONG operation);
    void deleteSelected();
    void changeStatus();
    void setProcessTime();
    void showDetails();
    void fillList();
    void runAction(int control);

    std::unique_ptr<ClientLib> lib_;
    std::vector<RequestListEntry> requests_;
    std::vector<std::string> classes_;
    bool processingOn_ = false;
    int refreshes_ = 0;
};

// Opens a monitor for the library of the node, modeless beside parent; the
// monitor lives until it is closed.
RequestMonitor* openRequestMonitor(CfgNode* node, plat::HWND parent);

} // namespace cfgtw
