// designer/areas/library/notifymonitor.h — the window that watches a
// library's notification queue: the waiting requests by filter, deleting
// them, changing their state and processing time, one in detail, and
// starting or stopping the queue.
#pragma once

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "designer/areas/frame/monitorframe.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;
struct NotifyRequest;

namespace cfglb {

inline constexpr UINT kNotifyMonitorWindow = 26200;
inline constexpr UINT kRequestStateDialog = 26230;
inline constexpr UINT kRequestDetailsDialog = 26100;
// The monitor's own refresh message, also its timer's id.
inline constexpr UINT kNotifyMonitorRefresh = 0x7a00;

enum NotifyMonitorControl : int {
    kNmList = 26201,
    kNmDelete = 26202,
    kNmChangeState = 26203,
    kNmProcessTime = 26204,
    kNmDetails = 26205,
    kNmRefresh = 26206,
    kNmCountLabel = 26207,
    kNmCount = 26208,
    kNmCountSpin = 26209,
    kNmIntervalLabel = 26210,
    kNmAutoRefresh = 26211,
    kNmInterval = 26212,
    kNmIntervalSpin = 26213,
    kNmStart = 26215,
    kNmStop = 26216,
    kNmSelectAll = 26217,
    kNmFilterLabel = 26218,
    kNmFilterKind = 26219,
    kNmStateFilterLabel = 26220,
    kNmStateFilter = 26221,
    kNmConfigFilterLabel = 26222,
    kNmConfigFilter = 26223,
};
// The request shown in detail.
enum DetailControl : int {
    kRdItemLabel = 26130,
    kRdItem,
    kRdVersionLabel,
    kRdVersion,
    kRdDocumentLabel,
    kRdDocument,
    kRdUserLabel,
    kRdUser,
    kRdGroupLabel,
    kRdGroup,
    kRdGroup2,
    kRdVersionTextLabel,
    kRdVersionText,
    kRdQueuedLabel,
    kRdQueued,
    kRdProcessLabel,
    kRdProcess,
    kRdStateLabel,
    kRdState,
    kRdErrorLabel,
    kRdError,
    kRdTextLabel,
    kRdText,
};

enum RequestStateControl : int { kRsStateLabel = 26231, kRsState = 26232 };

// The state dialog: the state chosen, -1 when cancelled.
int chooseRequestState(int preselected, plat::HWND owner);
// The stored request shown read only.
void showRequestDetails(const NotifyRequest& request, LONG libType, plat::HWND owner);

// The text of a request state (empty for an unknown one).
std::string requestStateText(int state);

// One entry of the library's notification request list, as the request
// search fills it.
struct NotifyQueueRow {
    std::string configuration;
    std::string requestId;
    std::string user;
    LONG queued = 0;
    LONG processAfter = 0;
    DWORD state = 0;
    DocId document{};
};

// The cells of a request's row: its number, state, configuration, who
// queued it, when, when it is processed (or that it is delayed), and the
// document's id parts of the library type.
std::vector<std::string> notifyQueueCells(const NotifyQueueRow& row, int number, LONG libType, LONG now);

class NotifyMonitor : public plat::Dialog {
public:
    explicit NotifyMonitor(ClientLib* lib);
    ~NotifyMonitor() override;
    // A window that lives until closed, then deletes itself.
    static NotifyMonitor* open(ClientLib* lib, plat::HWND owner);
    // The windows open now.
    static std::size_t openCount();
    bool timerRunning() const { return timer_.running(); }

    void refresh();
    const std::vector<NotifyQueueRow>& rows() const { return rows_; }
    bool queueStarted() const { return started_; }
    bool autoRefresh() const { return autoRefresh_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onTimer(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onInitMenuPopup(plat::Menu& menu) override;
    void onContextMenu(int x, int y) override;
    void onOK() override;
    void onCancel() override;
    void onDestroy() override;

private:
    void showFilters();
    void enableControls();
    void restartTimer();
    void readService();
    void appendRow(const NotifyQueueRow& row);
    // The selected rows' requests, each with its document and request id.
    std::vector<int> selectedRows() const;
    bool requestCommand(int row, LONG command, DWORD state, LONG processAfter, DmObj* read = nullptr);
    void deleteSelected();
    void changeState();
    void setProcessTime();
    void showDetails();
    void setQueue(bool start);
    void selectAll();
    void leaveNumber(int edit);

    std::unique_ptr<ClientLib> own_;
    ClientLib* lib_ = nullptr;
    std::vector<std::string> configurations_;
    std::vector<NotifyQueueRow> rows_;
    ServiceCfg service_{};
    bool started_ = false;
    bool autoRefresh_ = false;
    bool busy_ = false;
    int maxCount_ = 10;
    int interval_ = 30;
    cfgarea::MonitorTimer timer_;
};

} // namespace cfglb
