// designer/areas/library/notifymonitor.cpp — the notification queue
// monitor: the library's request search by filter kind, one row per
// request, the operations on the selected requests, the queue's start and
// stop through the notification service's configuration, and a refresh by
// timer while nobody works with the list.

#include "designer/areas/library/notifymonitor.h"

#include "designer/areas/library/editorsupport.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/control.h"
#include "platform/menu.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <tuple>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kKindNotification = 11;
constexpr LONG kKindNotificationRequest = 29;
constexpr LONG kNotificationService = 7;
constexpr DWORD kQueueStarted = 0x1;
constexpr DWORD kStateMask = 0xF;
constexpr DWORD kDelayedBit = 0x10;
constexpr LONG kCmdRead = 1;
constexpr LONG kCmdModify = 5;
constexpr LONG kCmdSetState = 6;
constexpr LONG kCmdSetProcessTime = 8;
constexpr int kDefaultState = 5;
constexpr int kVkDelete = 0x2E;
constexpr int kVkF5 = 0x74;
// The request states as the lists offer them.
constexpr int kOfferedStates[] = {1, 4, 5, 6, 3, 2};

// The request search of the library: a configuration search (kind 1) of
// its notification member, the filter and options in its parameter block.
constexpr std::size_t kSearchKind = 500;
constexpr std::size_t kSearchObjectKind = 1280;
constexpr std::size_t kSearchMaxResults = 1556;
constexpr std::size_t kSearchMember = 1840;
constexpr std::size_t kSearchSelector = 1844;
constexpr std::size_t kSearchState = 1848;
constexpr std::size_t kSearchConfiguration = 1852;
constexpr std::size_t kSearchOptions = 1920;
constexpr LONG kSearchConfigurationKind = 1;
constexpr LONG kNotificationMember = 11;

// A notification request list entry as the library's request search
// fills it.
struct QueueListEntry {
    char achConfiguration[65];
    char achRequestId[11];
    char achUser[65];
    BYTE pad1[3];
    LONG lQueued;
    LONG lProcessAfter;
    LONG lState;
    LONG lStateWord;
    DocId document;
    BYTE rest[112];
};
static_assert(sizeof(QueueListEntry) == 912);
static_assert(offsetof(QueueListEntry, lQueued) == 144);
static_assert(offsetof(QueueListEntry, lState) == 152);
static_assert(offsetof(QueueListEntry, document) == 160);

template <class T>
void putAt(void* record, std::size_t offset, const T& value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// The search options of each filter kind, in the order of the search record.
constexpr LONG kFilterOptions[4][5] = {{0, 1, 1, 1, 0}, {1, 1, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}};

const plat::DialogTemplate& monitorTemplate()
{
    static const plat::DialogTemplate tpl{
        kNotifyMonitorWindow, "Notification Queue",
        {
            {kNmFilterLabel, ControlKind::kStatic, "Show:"},
            {kNmFilterKind, ControlKind::kCombo},
            {kNmStateFilterLabel, ControlKind::kStatic, "State:"},
            {kNmStateFilter, ControlKind::kCombo},
            {kNmConfigFilterLabel, ControlKind::kStatic, "Notification:"},
            {kNmConfigFilter, ControlKind::kCombo},
            {kNmCountLabel, ControlKind::kStatic, "At most:"},
            {kNmCount, ControlKind::kEdit, "", st::kNumber},
            {kNmCountSpin, ControlKind::kSpin},
            {kNmList, ControlKind::kListView, "", st::kMultiSelect},
            {kNmAutoRefresh, ControlKind::kCheckBox, "Refresh automatically"},
            {kNmIntervalLabel, ControlKind::kStatic, "Every (seconds):"},
            {kNmInterval, ControlKind::kEdit, "", st::kNumber},
            {kNmIntervalSpin, ControlKind::kSpin},
            {kNmDelete, ControlKind::kButton, "Delete"},
            {kNmChangeState, ControlKind::kButton, "State..."},
            {kNmProcessTime, ControlKind::kButton, "Time..."},
            {kNmDetails, ControlKind::kButton, "Details..."},
            {kNmRefresh, ControlKind::kButton, "Refresh"},
            {kNmSelectAll, ControlKind::kButton, "Select All"},
            {kNmStart, ControlKind::kButton, "Start Queue"},
            {kNmStop, ControlKind::kButton, "Stop Queue"},
            {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton},
        },
        0, true};
    return tpl;
}

const plat::DialogTemplate& stateTemplate()
{
    static const plat::DialogTemplate tpl{kRequestStateDialog, "Request State",
                                          {
                                              {kRsStateLabel, ControlKind::kStatic, "New state:"},
                                              {kRsState, ControlKind::kCombo},
                                              {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

void fillStates(plat::Control* list, int selected)
{
    list->clearItems();
    for (int s : kOfferedStates)
        list->addItem(requestStateText(s), static_cast<DWORD>(s));
    list->setSelection(std::max(0, list->findItemData(static_cast<DWORD>(selected))));
}

class StateDialog : public plat::Dialog {
public:
    explicit StateDialog(int preselected)
        : plat::Dialog(stateTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), state(preselected)
    {
    }
    int state;

protected:
    bool onInitDialog() override
    {
        fillStates(control(kRsState), state);
        return true;
    }
    void onOK() override
    {
        const plat::Control* list = control(kRsState);
        if (list->selection() >= 0)
            state = static_cast<int>(list->itemData(list->selection()));
        endDialog(plat::IDOK);
    }
};


const plat::DialogTemplate& detailsTemplate()
{
    auto ro = [](int id) { return plat::ControlTemplate{id, ControlKind::kEdit, "", st::kReadOnly}; };
    static const plat::DialogTemplate tpl{kRequestDetailsDialog, "Notification Request",
                                          {
                                              {kRdItemLabel, ControlKind::kStatic, "Item:"},
                                              ro(kRdItem),
                                              {kRdVersionLabel, ControlKind::kStatic, "Version:"},
                                              ro(kRdVersion),
                                              {kRdDocumentLabel, ControlKind::kStatic, "Document:"},
                                              ro(kRdDocument),
                                              {kRdUserLabel, ControlKind::kStatic, "Queued by:"},
                                              ro(kRdUser),
                                              {kRdGroupLabel, ControlKind::kStatic, "Group:"},
                                              ro(kRdGroup),
                                              ro(kRdGroup2),
                                              {kRdVersionTextLabel, ControlKind::kStatic, "Document version:"},
                                              ro(kRdVersionText),
                                              {kRdQueuedLabel, ControlKind::kStatic, "Queued:"},
                                              ro(kRdQueued),
                                              {kRdProcessLabel, ControlKind::kStatic, "Process after:"},
                                              ro(kRdProcess),
                                              {kRdStateLabel, ControlKind::kStatic, "State:"},
                                              ro(kRdState),
                                              {kRdErrorLabel, ControlKind::kStatic, "Error:"},
                                              ro(kRdError),
                                              {kRdTextLabel, ControlKind::kStatic, "Text:"},
                                              {kRdText, ControlKind::kEdit, "", st::kReadOnly | st::kMultiline},
                                              {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton},
                                          }};
    return tpl;
}

std::string dateTimeText(LONG time)
{
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, time);
    return text;
}

class DetailsDialog : public plat::Dialog {
public:
    DetailsDialog(const NotifyRequest& request, LONG libType)
        : plat::Dialog(detailsTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), r_(request), type_(libType)
    {
    }

protected:
    bool onInitDialog() override
    {
        const bool brixom = type_ == vyxLibTypeBrixomDS;
        for (int id : {kRdItemLabel, kRdItem, kRdVersionLabel, kRdVersion})
            showControl(id, brixom);
        for (int id : {kRdDocumentLabel, kRdDocument})
            showControl(id, type_ == vyxLibTypeVelcorDoc);
        if (brixom) {
            setItemText(kRdItem, fieldText(r_.docId.id.brixom.achItemId, sizeof r_.docId.id.brixom.achItemId));
            setItemText(kRdVersion, fieldText(r_.docId.id.brixom.achVersionId, sizeof r_.docId.id.brixom.achVersionId));
        } else if (type_ == vyxLibTypeVelcorDoc) {
            setItemText(kRdDocument, fieldText(r_.docId.id.velcor.achDocId, sizeof r_.docId.id.velcor.achDocId));
        }
        setItemText(kRdUser, fieldText(r_.achTextA, sizeof r_.achTextA));
        setItemText(kRdGroup, fieldText(r_.achTextB, sizeof r_.achTextB));
        setItemText(kRdGroup2, fieldText(r_.achTextB, sizeof r_.achTextB));
        setItemText(kRdVersionText, fieldText(r_.achText1, sizeof r_.achText1));
        setItemText(kRdQueued, dateTimeText(r_.lValue1));
        // As the list has it: a request without a time is processed now.
        setItemText(kRdProcess, dateTimeText(r_.lValue2 > 0 ? r_.lValue2 : static_cast<LONG>(std::time(nullptr))));
        setItemText(kRdState, requestStateText(static_cast<int>(r_.dwFlags & kStateMask)));
        setItemText(kRdError, fieldText(r_.achText3, sizeof r_.achText3));
        setItemText(kRdText, fieldText(r_.achLongText, sizeof r_.achLongText));
        return true;
    }

private:
    NotifyRequest r_;
    LONG type_;
};

std::string formatted(UINT id, const char* fallback, const std::string& insert)
{
    std::string text = editorString(id, fallback);
    const std::size_t at = text.find("%1");
    return at == std::string::npos ? text : text.replace(at, 2, insert);
}

} // namespace

int chooseRequestState(int preselected, plat::HWND owner)
{
    StateDialog dialog(preselected);
    return dialog.doModal(owner) == plat::IDOK ? dialog.state : -1;
}

void showRequestDetails(const NotifyRequest& request, LONG libType, plat::HWND owner)
{
    DetailsDialog dialog(request, libType);
    dialog.doModal(owner);
}

std::string requestStateText(int state)
{
    struct Row {
        int state;
        UINT id;
        const char* fallback;
    };
    static const Row rows[] = {{0, 20023, "Done"},      {1, 20024, "Errored"}, {2, 20026, "Inactive"},
                               {3, 20025, "In process"}, {4, 20020, "Low"},    {5, 20021, "Normal"},
                               {6, 20022, "High"}};
    for (const Row& r : rows)
        if (r.state == state)
            return editorString(r.id, r.fallback);
    return {};
}

std::vector<std::string> notifyQueueCells(const NotifyQueueRow& row, int number, LONG libType, LONG now)
{
    std::vector<std::string> cells{std::to_string(number), requestStateText(static_cast<int>(row.state & kStateMask)),
                                   row.configuration, row.user, dateTimeText(row.queued)};
    cells.push_back((row.state & kDelayedBit) ? editorString(26112, "Delayed")
                                              : dateTimeText(row.processAfter > 0 ? row.processAfter : now));
    const DocId& d = row.document;
    if (libType == vyxLibTypeVelcorDoc) {
        cells.push_back(fieldText(d.id.velcor.achDocId, sizeof d.id.velcor.achDocId));
    } else if (libType == vyxLibTypeBrixomDS) {
        cells.push_back(fieldText(d.id.brixom.achItemId, sizeof d.id.brixom.achItemId));
        cells.push_back(fieldText(d.id.brixom.achVersionId, sizeof d.id.brixom.achVersionId));
    } else if (libType == vyxLibTypeHoldfastMgr) {
        cells.push_back(fieldText(d.id.holdfast.achItemId, sizeof d.id.holdfast.achItemId));
        cells.push_back(fieldText(d.id.holdfast.achVersion, sizeof d.id.holdfast.achVersion));
    }
    return cells;
}

// The window works on a copy of its own of the library record, with its
// own driver reference.
NotifyMonitor::NotifyMonitor(ClientLib* lib)
    : plat::Dialog(monitorTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), own_(new ClientLib),
      timer_(*this, kNmInterval, kNotifyMonitorRefresh, kNotifyMonitorRefresh)
{
    std::memset(static_cast<void*>(own_.get()), 0, sizeof(ClientLib));
    vyxdmobj_ClientLibCopy(own_.get(), lib);
    lib_ = own_.get();
}

NotifyMonitor::~NotifyMonitor()
{
    vyxdmobj_ClientLibFree(own_.get());
}

namespace {

// The windows opened and not yet freed; a closed one goes with the next opening.
std::vector<std::unique_ptr<NotifyMonitor>>& openMonitors()
{
    static std::vector<std::unique_ptr<NotifyMonitor>> windows;
    return windows;
}

void forgetClosedMonitors()
{
    auto& windows = openMonitors();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const auto& w) { return !w->exists(); }),
                  windows.end());
}

} // namespace

NotifyMonitor* NotifyMonitor::open(ClientLib* lib, plat::HWND owner)
{
    forgetClosedMonitors();
    auto monitor = std::make_unique<NotifyMonitor>(lib);
    if (!monitor->createModeless(owner))
        return nullptr;
    monitor->show(true);
    openMonitors().push_back(std::move(monitor));
    return openMonitors().back().get();
}

std::size_t NotifyMonitor::openCount()
{
    forgetClosedMonitors();
    return openMonitors().size();
}

bool NotifyMonitor::onInitDialog()
{
    // Wide enough for its row of buttons, in the middle of the designer.
    move(plat::Rect{0, 0, 800, 560});
    centerOn(owner());
    setAccelerators({{kVkDelete, 0, kNmDelete}, {'A', plat::kAcceleratorControl, kNmSelectAll}, {kVkF5, 0, kNmRefresh}});
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kKindNotification, 1, 1, 0, nullptr, lib_))) {
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            configurations_.push_back(fieldText(entries[i].hdr.achName, sizeof entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    plat::Control* configs = control(kNmConfigFilter);
    for (const std::string& name : configurations_)
        configs->addItem(name);
    configs->setSelection(0);
    fillStates(control(kNmStateFilter), kDefaultState);
    plat::Control* list = control(kNmList);
    const char* const headings[] = {"No.", "State", "Notification", "Queued by", "Queued", "Process after"};
    for (UINT i = 0; i < 6; ++i)
        list->addColumn(editorString(26101 + i, headings[i]));
    const LONG type = lib_->session.hdr.libType;
    if (type == vyxLibTypeVelcorDoc) {
        list->addColumn(editorString(26107, "Document"));
    } else if (type == vyxLibTypeBrixomDS) {
        list->addColumn(editorString(26108, "Item"));
        list->addColumn(editorString(26109, "Version"));
    } else if (type == vyxLibTypeHoldfastMgr) {
        list->addColumn(editorString(26110, "Item"));
        list->addColumn(editorString(26111, "Version"));
    }
    sizeColumnsToHeaders(list);
    cfgarea::setUpMonitorNumber(*this, kNmCount, kNmCountSpin, maxCount_);
    cfgarea::setUpMonitorNumber(*this, kNmInterval, kNmIntervalSpin, interval_);
    plat::Control* kinds = control(kNmFilterKind);
    const char* const kindNames[] = {"All requests", "Requests in one state", "Requests of one notification",
                                     "All requests, due or not"};
    for (UINT k = 0; k < 4; ++k)
        kinds->addItem(editorString(26120 + k, kindNames[k]), k);
    kinds->setSelection(0);
    showFilters();
    setChecked(kNmAutoRefresh, autoRefresh_ ? 1 : 0);
    setTitle(formatted(26100, "Notification Queue - %1", lib_->session.hdr.achName));
    refresh();
    return true;
}

void NotifyMonitor::showFilters()
{
    const int kind = std::max(0, control(kNmFilterKind)->selection());
    showControl(kNmStateFilterLabel, kind == 1);
    showControl(kNmStateFilter, kind == 1);
    showControl(kNmConfigFilterLabel, kind == 2);
    showControl(kNmConfigFilter, kind == 2);
}

void NotifyMonitor::appendRow(const NotifyQueueRow& row)
{
    plat::Control* list = control(kNmList);
    const std::vector<std::string> cells =
        notifyQueueCells(row, list->itemCount() + 1, lib_->session.hdr.libType, static_cast<LONG>(std::time(nullptr)));
    const int at = list->addItem(cells[0]);
    for (std::size_t c = 1; c < cells.size() && static_cast<int>(c) < list->columnCount(); ++c)
        list->setItemText(at, static_cast<int>(c), cells[c]);
}

void NotifyMonitor::refresh()
{
    if (busy_)
        return;
    busy_ = true;
    timer_.stop();
    UtlWaitCursor wait;
    leaveNumber(kNmCount);
    plat::Control* list = control(kNmList);
    list->clearItems();
    rows_.clear();
    const int kind = std::max(0, control(kNmFilterKind)->selection());
    DmObj* search = nullptr;
    std::string configuration;
    if (kind == 2 && control(kNmConfigFilter)->selection() >= 0)
        configuration = control(kNmConfigFilter)->itemText(control(kNmConfigFilter)->selection());
    if (!(kind == 2 && configuration.empty()) &&
        SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&search, lib_->session.hdr.libType, vyxDmObjTypeVyxSearch, nullptr))) {
        putAt<LONG>(search, kSearchKind, kSearchConfigurationKind);
        putAt<LONG>(search, kSearchObjectKind, kKindNotificationRequest);
        putAt<DWORD>(search, kSearchMaxResults, static_cast<DWORD>(maxCount_));
        putAt<LONG>(search, kSearchMember, kNotificationMember);
        putAt<LONG>(search, kSearchSelector, kind);
        const plat::Control* states = control(kNmStateFilter);
        putAt<LONG>(search, kSearchState,
                    kind == 1 && states->selection() >= 0 ? static_cast<LONG>(states->itemData(states->selection()))
                                                          : kDefaultState);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(search) + kSearchConfiguration, 65, configuration.c_str());
        for (int i = 0; i < 5; ++i)
            putAt<LONG>(search, kSearchOptions + 4 * static_cast<std::size_t>(i), kFilterOptions[kind][i]);
        utlVyxList found{};
        enable(false);
        const HRESULT hr = vyxcfgutil_cfgobjSearch(nullptr, &found, reinterpret_cast<VyxSearch*>(search), lib_, handle());
        enable(true);
        if (SUCCEEDED(hr)) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(QueueListEntry));
            const auto* entries = vyxutil_utlVyxListItems<QueueListEntry>(found);
            for (DWORD i = 0; i < count; ++i) {
                const QueueListEntry& e = entries[i];
                NotifyQueueRow row;
                row.configuration = fieldText(e.achConfiguration, sizeof e.achConfiguration);
                row.requestId = fieldText(e.achRequestId, sizeof e.achRequestId);
                row.user = fieldText(e.achUser, sizeof e.achUser);
                row.queued = e.lQueued;
                row.processAfter = e.lProcessAfter;
                row.state = static_cast<DWORD>(e.lState) | (static_cast<DWORD>(e.lStateWord) & kDelayedBit);
                row.document = e.document;
                rows_.push_back(row);
                appendRow(row);
            }
        }
        vyxdmobj_NotificationRequestObjectListFree(&found);
        widenColumnsToContents(list);
    }
    enableControls();
    readService();
    if (search)
        vyxdmobj_ObjectAllocFree(&search);
    busy_ = false;
    restartTimer();
}

void NotifyMonitor::readService()
{
    DmObj* service = nullptr;
    started_ = false;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&service, lib_->session.hdr.libType, vyxDmObjTypeServiceCfg, nullptr))) {
        auto* s = reinterpret_cast<ServiceCfg*>(service);
        s->lServiceType = kNotificationService;
        CfgCmd* command = nullptr;
        DmObj* cmd = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&cmd, lib_->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr))) {
            command = reinterpret_cast<CfgCmd*>(cmd);
            putAt<LONG>(cmd, kCfgCmdCode, kCmdRead);
            if (SUCCEEDED(vyxcfgutil_cfgobjCmd(nullptr, service, command, lib_, handle()))) {
                std::memcpy(&service_, service, sizeof service_);
                DWORD flags = 0;
                std::memcpy(&flags, service_.reserved, sizeof flags);
                started_ = (flags & kQueueStarted) != 0;
            }
            vyxdmobj_ObjectAllocFree(&cmd);
        }
        vyxdmobj_ObjectAllocFree(&service);
    }
    enableControl(kNmStart, !started_);
    enableControl(kNmStop, started_);
    enableControls();
}

std::vector<int> NotifyMonitor::selectedRows() const
{
    return control(kNmList)->selectedItems();
}

void NotifyMonitor::enableControls()
{
    const std::size_t selected = selectedRows().size();
    for (int id : {kNmDelete, kNmChangeState, kNmProcessTime})
        enableControl(id, selected > 0);
    enableControl(kNmDetails, selected == 1);
    const bool idle = selected == 0 && started_;
    enableControl(kNmAutoRefresh, idle);
    for (int id : {kNmIntervalLabel, kNmInterval, kNmIntervalSpin})
        enableControl(id, idle && autoRefresh_);
}

void NotifyMonitor::restartTimer()
{
    leaveNumber(kNmInterval);
    timer_.restart(autoRefresh_);
}

void NotifyMonitor::onTimer(UINT id)
{
    if (!timer_.fired(id))
        plat::Dialog::onTimer(id);
}

LRESULT NotifyMonitor::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != timer_.message())
        return plat::Dialog::onMessage(message, wParam, lParam);
    if (autoRefresh_ && !busy_ && selectedRows().empty() && started_)
        refresh();
    return 0;
}

void NotifyMonitor::leaveNumber(int edit)
{
    if (edit != kNmCount && edit != kNmInterval)
        return;
    clampNumberField(control(edit), control(edit + 1));
    (edit == kNmCount ? maxCount_ : interval_) = control(edit + 1)->value();
}

bool NotifyMonitor::requestCommand(int row, LONG command, DWORD state, LONG processAfter, DmObj* read)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return false;
    DmObj* request = read;
    if (!request && FAILED(vyxdmobj_ObjectAllocInitialize(&request, lib_->session.hdr.libType,
                                                           kKindNotificationRequest, nullptr)))
        return false;
    auto* r = reinterpret_cast<NotifyRequest*>(request);
    r->docId = rows_[static_cast<std::size_t>(row)].document;
    vyxutil_utlSafeStrcpy(r->hdr.achShortId, sizeof r->hdr.achShortId, rows_[static_cast<std::size_t>(row)].requestId.c_str());
    bool done = false;
    if (command == 0) {
        done = vyxcfgutil_cfgobjDelete(request, lib_, 0, handle()) == 0;
    } else {
        DmObj* cmd = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&cmd, lib_->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr))) {
            if (command == kCmdSetState)
                r->dwFlags = (r->dwFlags & ~kStateMask) | (state & kStateMask);
            if (command == kCmdSetProcessTime)
                r->lValue2 = processAfter;
            putAt<LONG>(cmd, kCfgCmdCode, command);
            done = SUCCEEDED(vyxcfgutil_cfgobjCmd(nullptr, request, reinterpret_cast<CfgCmd*>(cmd), lib_, handle()));
            vyxdmobj_ObjectAllocFree(&cmd);
        }
    }
    if (!read)
        vyxdmobj_ObjectAllocFree(&request);
    return done;
}

void NotifyMonitor::deleteSelected()
{
    if (busy_ || rows_.empty() || selectedRows().empty())
        return;
    busy_ = true;
    {
        ActiveLibrary active(lib_);
        for (int row : selectedRows())
            requestCommand(row, 0, 0, 0);
    }
    busy_ = false;
    refresh();
}

void NotifyMonitor::changeState()
{
    const std::vector<int> selected = selectedRows();
    if (busy_ || selected.empty())
        return;
    int preselected = kDefaultState;
    if (selected.size() == 1) {
        const int state = static_cast<int>(rows_[static_cast<std::size_t>(selected[0])].state & kStateMask);
        preselected = state == 1 || state == 3 ? kDefaultState : state;
    }
    const int chosen = chooseRequestState(preselected, handle());
    if (chosen < 0)
        return;
    busy_ = true;
    {
        ActiveLibrary active(lib_);
        for (int row : selected) {
            DmObj* request = nullptr;
            if (FAILED(vyxdmobj_ObjectAllocInitialize(&request, lib_->session.hdr.libType, kKindNotificationRequest, nullptr)))
                continue;
            // The request as stored, so that only its state changes.
            if (requestCommand(row, kCmdRead, 0, 0, request))
                requestCommand(row, kCmdSetState, static_cast<DWORD>(chosen), 0, request);
            vyxdmobj_ObjectAllocFree(&request);
        }
    }
    busy_ = false;
    refresh();
}

void NotifyMonitor::setProcessTime()
{
    const std::vector<int> selected = selectedRows();
    if (busy_ || selected.empty())
        return;
    LONG when = 0;
    if (vyxcfgutil_requestProcessTimeGet(&when, editorString(40902, "Process Time").c_str(), handle()) != plat::IDOK)
        return;
    busy_ = true;
    for (int row : selected) {
        DmObj* request = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&request, lib_->session.hdr.libType, kKindNotificationRequest, nullptr)))
            continue;
        if (requestCommand(row, kCmdRead, 0, 0, request))
            requestCommand(row, kCmdSetProcessTime, 0, when, request);
        vyxdmobj_ObjectAllocFree(&request);
    }
    busy_ = false;
    refresh();
}

void NotifyMonitor::showDetails()
{
    const std::vector<int> selected = selectedRows();
    if (busy_ || selected.empty())
        return;
    DmObj* request = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&request, lib_->session.hdr.libType, kKindNotificationRequest, nullptr)))
        return;
    if (requestCommand(selected[0], kCmdRead, 0, 0, request))
        showRequestDetails(*reinterpret_cast<const NotifyRequest*>(request), lib_->session.hdr.libType, handle());
    vyxdmobj_ObjectAllocFree(&request);
}

void NotifyMonitor::setQueue(bool start)
{
    if (busy_)
        return;
    UtlWaitCursor wait;
    DWORD flags = 0;
    std::memcpy(&flags, service_.reserved, sizeof flags);
    flags = start ? (flags | kQueueStarted) : (flags & ~kQueueStarted);
    if (service_.hdr.objType == 0)
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&service_), lib_->session.hdr.libType,
                                  vyxDmObjTypeServiceCfg, nullptr);
    service_.lServiceType = kNotificationService;
    std::memcpy(service_.reserved, &flags, sizeof flags);
    DmObj* cmd = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&cmd, lib_->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr))) {
        putAt<LONG>(cmd, kCfgCmdCode, kCmdModify);
        vyxcfgutil_cfgobjCmd(nullptr, reinterpret_cast<DmObj*>(&service_), reinterpret_cast<CfgCmd*>(cmd), lib_, handle());
        vyxdmobj_ObjectAllocFree(&cmd);
    }
    refresh();
}

void NotifyMonitor::selectAll()
{
    if (busy_)
        return;
    plat::Control* list = control(kNmList);
    for (int row = list->itemCount() - 1; row >= 0; --row)
        list->setItemSelected(row, true);
    enableControls();
}

void NotifyMonitor::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.kind == E::kSelectionChanged && e.controlId == kNmList) {
        enableControls();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kNmFilterKind) {
        showFilters();
    } else if (e.kind == E::kFocusLost && (e.controlId == kNmCount || e.controlId == kNmInterval)) {
        leaveNumber(e.controlId);
        if (e.controlId == kNmInterval)
            restartTimer();
    } else if (e.kind == E::kValueChanged && (e.controlId == kNmCountSpin || e.controlId == kNmIntervalSpin)) {
        setItemText(e.controlId - 1, std::to_string(e.item));
    } else if (e.kind == E::kRightClicked && e.controlId == kNmList) {
        onContextMenu(0, 0);
    }
    plat::Dialog::onEvent(e);
}

void NotifyMonitor::onCommand(UINT id)
{
    switch (id) {
    case kNmDelete: deleteSelected(); return;
    case kNmChangeState: changeState(); return;
    case kNmProcessTime: setProcessTime(); return;
    case kNmDetails: showDetails(); return;
    case kNmRefresh: refresh(); return;
    case kNmAutoRefresh:
        autoRefresh_ = isChecked(kNmAutoRefresh) == 1;
        enableControls();
        restartTimer();
        return;
    case kNmStart: setQueue(true); return;
    case kNmStop: setQueue(false); return;
    case kNmSelectAll: selectAll(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void NotifyMonitor::onInitMenuPopup(plat::Menu& menu)
{
    const std::size_t selected = selectedRows().size();
    for (int i = 0; i < menu.count(); ++i) {
        const UINT id = menu.item(i).id;
        bool on = false;
        switch (id) {
        case kNmDelete:
        case kNmChangeState:
        case kNmProcessTime: on = selected > 0; break;
        case kNmDetails: on = selected == 1; break;
        case kNmRefresh:
        case kNmSelectAll: on = true; break;
        case kNmStart: on = !started_; break;
        case kNmStop: on = started_; break;
        default: break;
        }
        menu.enable(id, on);
    }
}

void NotifyMonitor::onContextMenu(int x, int y)
{
    plat::Menu menu;
    const std::pair<UINT, const char*> entries[] = {
        {kNmDelete, "Delete"},         {kNmChangeState, "Change State..."}, {kNmProcessTime, "Process Time..."},
        {kNmDetails, "Details..."},    {kNmRefresh, "Refresh"},             {kNmSelectAll, "Select All"},
        {kNmStart, "Start Queue"},     {kNmStop, "Stop Queue"}};
    UINT text = 40920;   // the menu's texts
    for (auto [id, fallback] : entries)
        menu.append(id, editorString(text++, fallback));
    plat::trackPopupMenu(menu, 0, x, y, handle());
}

void NotifyMonitor::onOK() { destroy(); }
void NotifyMonitor::onCancel() { destroy(); }

void NotifyMonitor::onDestroy() { timer_.stop(); }

} // namespace cfglb
