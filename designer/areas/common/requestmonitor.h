// designer/areas/common/requestmonitor.h — the request monitor of a queue
// service (print or rendition): the requests waiting in a library, by view
// (due, one priority, one configuration, all), with delete, priority,
// processing time, select all, and starting and stopping the service's
// queue. A modeless window with its own copy of the library record.
#pragma once

#include "designer/areas/common/queuearea.h"
#include "designer/areas/frame/monitorframe.h"

#include "core/objects/session/session.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace cfgarea {

// Where a kind of request keeps what the monitor shows and changes.
struct MonitorKind {
    UINT dialogId;
    const char* title;
    UINT titleText;          // "%1" the library name
    UINT viewTexts;          // four, views 0 to 3
    UINT columnTexts;        // six, then the document columns of the library type
    UINT scheduledText;
    UINT priorityDialog;
    LONG requestKind;
    LONG configKind;
    LONG searchSelector;
    LONG searchMember;
    DWORD entrySize;
    std::size_t stateOffset;     // the word with the state
    unsigned stateShift;         // its four bits start here
    DWORD scheduledBit;
    std::size_t processTimeOffset;
    std::size_t lockOffset;      // the holder of the service's lock, char[65]
    DWORD declareBit;            // asked before a delete; 0 none
    LONG serviceType;
    int firstControl;            // the window's controls from here (MonitorControl offsets)
    // The details of one request.
    UINT detailsDialog;
    std::size_t createdOffset, userDataOffset, errorOffset;
    std::size_t paperOffset;     // 0: none
    std::size_t copiesOffset;    // 0: none
};

// Control ids, as offsets from MonitorKind::firstControl.
enum MonitorControl : int {
    kMnList = 0, kMnDelete, kMnPriority, kMnDetails, kMnProcessTime, kMnRefresh, kMnSelectAll, kMnStart, kMnStop,
    kMnAutoRefresh, kMnCountLabel, kMnCount, kMnIntervalLabel, kMnInterval, kMnViewLabel, kMnViews,
    kMnPriorityLabel, kMnPriorityFilter, kMnConfigLabel, kMnConfigFilter, kMnClose, kMnPriorityList,
    // The details dialog.
    kMdDocumentLabel, kMdDocument, kMdUserLabel, kMdUser, kMdGroupLabel, kMdGroup, kMdConfigLabel, kMdConfig,
    kMdCreatedLabel, kMdCreated, kMdProcessLabel, kMdProcess, kMdPriorityLabel, kMdPriority, kMdPaperLabel, kMdPaper,
    kMdCopiesLabel, kMdCopies, kMdErrorLabel, kMdError, kMdDataLabel, kMdData, kMdDeclare,
};

// The details of one request, read from the library, in a modal dialog.
void showRequestDetails(const MonitorKind& kind, ClientLib* lib, const DmObj& request, plat::HWND owner);

// Request states and priorities; 4 to 6 wait.
enum RequestState : LONG { kReqErrored = 1, kReqInactive = 2, kReqInWork = 3, kReqLow = 4, kReqNormal = 5,
                           kReqHigh = 6 };
std::string requestStateText(LONG state);

// The priority a request is given: for every request named, the value;
// a request the service is working on keeps its state and its lock (the
// library would clear the lock and the request would be done twice).
// Returns how many were changed.
int setRequestPriority(ClientLib* lib, const MonitorKind& kind, const std::vector<std::string>& requestIds,
                       const std::vector<DocId>& documents, LONG value);

class RequestMonitor : public plat::Dialog {
public:
    RequestMonitor(const MonitorKind& kind, const ClientLib& lib);
    ~RequestMonitor() override;
    // Opens a monitor owned by parent; the window deletes itself when closed.
    static bool open(const MonitorKind& kind, const ClientLib& lib, plat::HWND parent);
    void refresh();
    int id(MonitorControl c) const { return kind_.firstControl + c; }
    // The request ids and documents of the rows, in row order.
    std::vector<std::pair<std::string, DocId>> listed() const;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;
    void onOK() override;
    void onCancel() override;
    void onTimer(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Entry;
    void updateStates();
    void showFilter();
    std::unique_ptr<DmObj, void (*)(DmObj*)> requestOf(int row) const;
    void deleteSelected();
    void changePriority();
    void changeProcessTime();
    void showDetails();
    void setQueue(bool run);
    void popupMenu();
    void restartTimer();
    bool queueRuns();

    MonitorKind kind_;
    ClientLib lib_;
    std::vector<std::vector<BYTE>> entries_;
    bool busy_ = false;
    bool runs_ = false;
    MonitorTimer timer_;
};

} // namespace cfgarea
