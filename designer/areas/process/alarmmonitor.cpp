// designer/areas/process/alarmmonitor.cpp — the alarm monitor window, its
// priority chooser and the details of one alarm request.

#include "designer/areas/process/alarmmonitor.h"

#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/procmonitor.h"
#include "designer/areas/process/reqdetails.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/sysutil.h"
#include "interfaces/cnfgexports.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kTitle = 22400;
constexpr UINT kColumnHeaders[] = {22401, 22404, 22403, 22402, 22406, 22409, 22408};
constexpr UINT kViewTexts = 22420;   // views 4, 3, 1, 2, 6
constexpr LONG kViews[] = {kAlarmViewAll, kAlarmViewByState, kAlarmViewByPriority, kAlarmViewByAlarm, kAlarmViewByJob};
constexpr UINT kNoBaseInList = 22416, kNoBaseInDetails = 20003;
constexpr UINT kSuspendText = 22450, kResumeText = 22451;
constexpr UINT kDeleteQuestion = 22460, kDeleteCaption = 22461, kResetQuestion = 22462, kResetCaption = 22463;
constexpr UINT kLockedText = 22464;
constexpr LONG kAlarmService = 3;
constexpr std::size_t kServiceFlags = 504;
// The alarm request record.
constexpr std::size_t kRequestFlags = 500, kRequestAlarm = 634, kRequestState = 700, kRequestParentKind = 708,
                      kRequestParent = 712, kRequestBase = 780, kRequestCreated = 784, kRequestLockOwner = 1301;
constexpr LONG kNormal = 5;
constexpr int kVkDelete = 0x2E, kVkF5 = 0x74;

std::string timeText(LONG seconds) { return requestTimeText(seconds); }

const plat::DialogTemplate& monitorTemplate()
{
    static const plat::DialogTemplate tpl{
        kAlarmMonitorDialog, "Alarm Monitor",
        {
            {kAmViewLabel, ControlKind::kStatic, "Show:"},
            {kAmViews, ControlKind::kCombo},
            {kAmFilterLabel, ControlKind::kStatic, "Of:"},
            {kAmFilter, ControlKind::kCombo},
            {kAmCountLabel, ControlKind::kStatic, "At most:"},
            {kAmCount, ControlKind::kEdit, "", st::kNumber},
            {kAmCountSpin, ControlKind::kSpin},
            {kAmList, ControlKind::kListView, "", st::kMultiSelect},
            {kAmAutoRefresh, ControlKind::kCheckBox, "Refresh automatically"},
            {kAmIntervalLabel, ControlKind::kStatic, "Every (seconds):"},
            {kAmInterval, ControlKind::kEdit, "", st::kNumber},
            {kAmIntervalSpin, ControlKind::kSpin},
            {kAmDelete, ControlKind::kButton, "Delete"},
            {kAmReset, ControlKind::kButton, "Reset"},
            {kAmPriority, ControlKind::kButton, "Priority..."},
            {kAmSuspend, ControlKind::kButton, "Suspend"},
            {kAmDetails, ControlKind::kButton, "Details..."},
            {kAmRefresh, ControlKind::kButton, "Refresh"},
            {kAmSelectAll, ControlKind::kButton, "Select All"},
            {kAmClose, ControlKind::kButton, "Close"},
        },
        0, true};
    return tpl;
}

const plat::DialogTemplate& detailsTemplate()
{
    auto field = [](int id) { return plat::ControlTemplate{id, ControlKind::kEdit, "", st::kReadOnly}; };
    auto label = [](int id, const char* text) { return plat::ControlTemplate{id - 1, ControlKind::kStatic, text}; };
    static const plat::DialogTemplate tpl{
        kAlarmDetailsDialog, "Alarm Request Details",
        {label(kAdRequestId, "Request:"), field(kAdRequestId), label(kAdAlarm, "Alarm:"), field(kAdAlarm),
         label(kAdParent, "Belongs to:"), field(kAdParent), label(kAdLockOwner, "Locked by:"), field(kAdLockOwner),
         label(kAdCreated, "Created:"), field(kAdCreated), label(kAdBase, "Counted from:"), field(kAdBase),
         label(kAdPriority, "Priority:"), field(kAdPriority), label(kAdState, "State:"), field(kAdState),
         {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton}}};
    return tpl;
}

class AlarmDetailsDialog : public plat::Dialog {
public:
    AlarmDetailsDialog(const AlarmQueueRow& row, std::string lockOwner)
        : plat::Dialog(detailsTemplate(), areaResources()), row_(row), lockOwner_(std::move(lockOwner))
    {
    }

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        setItemText(kAdAlarm, row_.alarm);
        setItemText(kAdLockOwner, lockOwner_);
        setItemText(kAdCreated, timeText(row_.created));
        setItemText(kAdBase, row_.base ? timeText(row_.base) : areaString(kNoBaseInDetails));
        setItemText(kAdPriority, alarmPriorityText(row_.priority));
        setItemText(kAdState, alarmStateText(row_.state));
        setItemText(kAdRequestId, row_.id);
        setItemText(kAdParent, labelledName(row_.parentKind, row_.parent));
        return true;
    }

private:
    AlarmQueueRow row_;
    std::string lockOwner_;
};

} // namespace

void showAlarmRequestDetails(const AlarmQueueRow& row, const std::string& lockOwner, plat::HWND owner)
{
    AlarmDetailsDialog dialog(row, lockOwner);
    dialog.doModal(owner);
}

std::string alarmStateText(LONG state)
{
    return state >= 1 && state <= 4 ? areaString(22430 + static_cast<UINT>(state - 1)) : std::string();
}

std::string alarmPriorityText(LONG priority)
{
    return priority >= 4 && priority <= 6 ? areaString(22440 + static_cast<UINT>(priority - 4)) : std::string();
}

CVyxAlarmMonitorDlg::CVyxAlarmMonitorDlg(const ClientLib& lib, bool modeless)
    : cfgarea::MonitorWindow(monitorTemplate(), areaResources(), modeless, kAmInterval), own_(new ClientLib)
{
    std::memset(static_cast<void*>(own_.get()), 0, sizeof(ClientLib));
    vyxdmobj_ClientLibCopy(own_.get(), &lib);
    lib_ = own_.get();
}

CVyxAlarmMonitorDlg::~CVyxAlarmMonitorDlg()
{
    destroy();
    vyxdmobj_ClientLibFree(own_.get());
}

bool CVyxAlarmMonitorDlg::onInitDialog()
{
    move(plat::Rect{0, 0, 960, 600});
    centerOn(owner());
    setAccelerators({{kVkDelete, 0, kAmDelete}, {'A', plat::kAcceleratorControl, kAmSelectAll},
                     {kVkF5, 0, kAmRefresh}});
    alarms_ = configurationNames(lib_, vyxDmObjTypeAlarmCfg, "");
    jobs_ = usersJobs(lib_);
    cfgarea::setUpMonitorNumber(*this, kAmCount, kAmCountSpin, cfgarea::kMonitorFirstCount);
    cfgarea::setUpMonitorNumber(*this, kAmInterval, kAmIntervalSpin, cfgarea::kMonitorFirstInterval);
    for (UINT i = 0; i < 5; ++i)
        control(kAmViews)->addItem(areaString(kViewTexts + i), static_cast<DWORD>(kViews[i]));
    control(kAmViews)->setSelection(0);
    viewChanged();
    setChecked(kAmAutoRefresh, autoRefresh_ ? 1 : 0);
    std::string title = areaString(kTitle);
    if (const std::size_t at = title.find("%1"); at != std::string::npos)
        title.replace(at, 2, fieldText(lib_->session.hdr.achName));
    setTitle(title);
    refresh();
    updateStates();
    return true;
}

LONG CVyxAlarmMonitorDlg::view() const
{
    return static_cast<LONG>(cfgarea::selectedData(*this, kAmViews, kAlarmViewAll));
}

void CVyxAlarmMonitorDlg::viewChanged()
{
    plat::Control* list = control(kAmList);
    list->clearItems();
    list->clearColumns();
    for (UINT header : kColumnHeaders)
        list->addColumn(areaString(header), 60);
    cfgarea::sizeColumnsToHeaders(list);
    const LONG v = view();
    showControl(kAmFilterLabel, v != kAlarmViewAll);
    showControl(kAmFilter, v != kAlarmViewAll);
    plat::Control* filter = control(kAmFilter);
    filter->clearItems();
    if (v == kAlarmViewByPriority) {
        for (LONG p = 4; p <= 6; ++p)
            filter->addItem(alarmPriorityText(p), static_cast<DWORD>(p));
        cfgarea::selectByData(*this, kAmFilter, 6);
    } else if (v == kAlarmViewByState) {
        for (LONG s = 1; s <= 4; ++s)
            filter->addItem(alarmStateText(s), static_cast<DWORD>(s));
        cfgarea::selectByData(*this, kAmFilter, 3);
    } else if (v == kAlarmViewByAlarm || v == kAlarmViewByJob) {
        for (const std::string& name : v == kAlarmViewByAlarm ? alarms_ : jobs_)
            filter->addItem(name);
        if (filter->itemCount() > 0)
            filter->setSelection(0);
    }
    refresh();
}

void CVyxAlarmMonitorDlg::refresh()
{
    timer_.stop();
    UtlWaitCursor wait;
    {
        cfgarea::BusyGuard guard(busy_);
        if (guard.taken()) {
            cfgarea::clampNumberField(control(kAmCount), control(kAmCountSpin));
            plat::Control* list = control(kAmList);
            list->clearItems();
            rows_.clear();
            const LONG v = view();
            const LONG fallback = v == kAlarmViewByPriority ? kNormal : v == kAlarmViewByState ? 1 : 0;
            enable(false);
            alarmMonitorRows(&rows_, v, static_cast<LONG>(cfgarea::selectedData(*this, kAmFilter, fallback)),
                             cfgarea::selectedText(*this, kAmFilter), cfgarea::monitorNumber(*this, kAmCount), jobs_,
                             lib_);
            enable(true);
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const AlarmQueueRow& r = rows_[i];
                const int row = list->addItem(r.id, static_cast<DWORD>(i));
                list->setItemText(row, 1, alarmPriorityText(r.priority));
                list->setItemText(row, 2, alarmStateText(r.state));
                list->setItemText(row, 3, r.alarm);
                list->setItemText(row, 4, r.parent);
                list->setItemText(row, 5, timeText(r.created));
                list->setItemText(row, 6, r.base ? timeText(r.base) : areaString(kNoBaseInList));
            }
            cfgarea::widenColumnsToContents(list);
            updateStates();
        }
        readService();
    }
    updateStates();
    timer_.restart(autoRefresh_);
}

void CVyxAlarmMonitorDlg::readService()
{
    RecordBuffer service(lib_->session.hdr.libType, vyxDmObjTypeServiceCfg);
    service.as<ServiceCfg>()->lServiceType = kAlarmService;
    queueRuns_ = SUCCEEDED(readStoredRequest(service.obj(), lib_)) && (wordAt<DWORD>(service.obj(), kServiceFlags) & 1u) != 0;
}

bool CVyxAlarmMonitorDlg::refreshAllowed() const
{
    return control(kAmList)->selectedItems().empty() && queueRuns_;
}

std::vector<AlarmQueueRow> CVyxAlarmMonitorDlg::selected() const
{
    std::vector<AlarmQueueRow> out;
    for (int row : control(kAmList)->selectedItems())
        if (const DWORD at = control(kAmList)->itemData(row); at < rows_.size())
            out.push_back(rows_[at]);
    return out;
}

void CVyxAlarmMonitorDlg::updateStates()
{
    const std::vector<AlarmQueueRow> rows = selected();
    const bool any = !rows.empty();
    for (int id : {kAmDelete, kAmReset, kAmPriority})
        enableControl(id, any);
    enableControl(kAmDetails, rows.size() == 1);
    const LONG state = any ? rows.front().state : 0;
    setItemText(kAmSuspend, areaString(state == 2 || state == 4 ? kResumeText : kSuspendText));
    enableControl(kAmSuspend, state == 1 || state == 2 || state == 4);
    const bool timedRefreshPossible = !any && queueRuns_;
    enableControl(kAmAutoRefresh, timedRefreshPossible);
    for (int id : {kAmInterval, kAmIntervalSpin, kAmIntervalLabel})
        enableControl(id, timedRefreshPossible && autoRefresh_);
}

bool CVyxAlarmMonitorDlg::changeSelected(AlarmChange change, LONG value)
{
    cfgarea::BusyGuard guard(busy_);
    if (!guard.taken())
        return false;
    UtlWaitCursor wait;
    bool changed = false;
    for (const AlarmQueueRow& row : selected()) {
        if (change == AlarmChange::SuspendOrResume && row.state != 1 && row.state != 2 && row.state != 4)
            continue;   // a request that is neither waiting nor stopped is left alone
        if (FAILED(lockAlarmRequest(row, true, lib_))) {
            if (plat::messageBox(handle(), areaString(kLockedText), row.alarm,
                                 plat::MB_OKCANCEL | plat::MB_ICONWARNING) != plat::IDOK)
                break;
            continue;
        }
        const HRESULT hr = changeAlarmRequest(row, change, value, lib_, handle());
        if (change != AlarmChange::Delete || FAILED(hr))
            lockAlarmRequest(row, false, lib_);
        changed |= SUCCEEDED(hr);
    }
    return changed;
}

void CVyxAlarmMonitorDlg::deleteSelected()
{
    if (selected().empty() ||
        plat::messageBox(handle(), areaString(kDeleteQuestion), areaString(kDeleteCaption),
                         plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
        return;
    if (changeSelected(AlarmChange::Delete, 0))
        refresh();
}

void CVyxAlarmMonitorDlg::resetSelected()
{
    if (selected().empty() ||
        plat::messageBox(handle(), areaString(kResetQuestion), areaString(kResetCaption),
                         plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
        return;
    if (changeSelected(AlarmChange::Reset, 0))
        refresh();
}

void CVyxAlarmMonitorDlg::changePriority()
{
    const std::vector<AlarmQueueRow> rows = selected();
    if (rows.empty())
        return;
    std::vector<std::pair<std::string, LONG>> choices;
    for (LONG p = 4; p <= 6; ++p)
        choices.emplace_back(alarmPriorityText(p), p);
    const LONG chosen = chooseValue(kAlarmPriorityDialog, "Priority", choices,
                                    rows.size() == 1 ? rows.front().priority : kNormal, handle());
    if (chosen < 0)
        return;
    changeSelected(AlarmChange::Priority, chosen);
    refresh();
}

void CVyxAlarmMonitorDlg::suspendOrResume()
{
    if (selected().empty())
        return;
    changeSelected(AlarmChange::SuspendOrResume, 0);
    refresh();
}

void CVyxAlarmMonitorDlg::showDetails()
{
    const std::vector<AlarmQueueRow> rows = selected();
    if (rows.size() != 1)
        return;
    // The request as the library stores it now; the listed one when it cannot be read.
    AlarmQueueRow shown = rows.front();
    RecordBuffer request(lib_->session.hdr.libType, vyxDmObjTypeAlarmRequest);
    const DmObj* r = request.obj();
    putField(request.obj()->hdr.achShortId, shown.id);
    setTextAt(request.obj(), kRequestAlarm, 65, shown.alarm);
    if (SUCCEEDED(readStoredRequest(request.obj(), lib_))) {
        shown.priority = static_cast<LONG>(wordAt<DWORD>(r, kRequestFlags) & 0xFu);
        shown.state = wordAt<LONG>(r, kRequestState);
        shown.parentKind = wordAt<LONG>(r, kRequestParentKind);
        shown.parent = textAt(r, kRequestParent, 65);
        shown.base = wordAt<LONG>(r, kRequestBase);
        shown.created = wordAt<LONG>(r, kRequestCreated);
    }
    showAlarmRequestDetails(shown, textAt(r, kRequestLockOwner, 65), handle());
}

void CVyxAlarmMonitorDlg::selectAll()
{
    cfgarea::BusyGuard guard(busy_);
    if (!guard.taken())
        return;
    plat::Control* list = control(kAmList);
    for (int row = 0; row < list->itemCount(); ++row)
        list->setItemSelected(row, true);
    updateStates();
}

void CVyxAlarmMonitorDlg::popupMenu()
{
    const std::size_t n = selected().size();
    plat::Menu menu;
    const struct {
        int id;
        bool on;
    } items[] = {{kAmDelete, n > 0},     {kAmPriority, n > 0}, {kAmSuspend, n > 0 && control(kAmSuspend)->isEnabled()},
                 {kAmDetails, n == 1},   {kAmRefresh, true},   {kAmSelectAll, true}};
    for (const auto& item : items)
        menu.append(static_cast<UINT>(item.id), control(item.id)->text(), item.on ? 0 : plat::MF_GRAYED);
    int x = 0;
    int y = 0;
    vyxcfgutil_popupPoint(rect(), &x, &y);
    if (const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, handle()))
        onCommand(chosen);
}

void CVyxAlarmMonitorDlg::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.kind == E::kSelectionChanged && e.controlId == kAmList) {
        updateStates();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kAmViews) {
        viewChanged();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kAmFilter) {
        refresh();
    } else if (e.kind == E::kRightClicked && e.controlId == kAmList) {
        popupMenu();
    } else if (e.kind == E::kFocusLost && (e.controlId == kAmCount || e.controlId == kAmInterval)) {
        cfgarea::clampNumberField(control(e.controlId), control(e.controlId + 1));
        if (e.controlId == kAmInterval)
            timer_.restart(autoRefresh_);
    } else if (e.kind == E::kValueChanged && (e.controlId == kAmCountSpin || e.controlId == kAmIntervalSpin)) {
        setItemText(e.controlId - 1, std::to_string(e.item));
    }
    plat::Dialog::onEvent(e);
}

void CVyxAlarmMonitorDlg::onCommand(UINT id)
{
    switch (id) {
    case kAmDelete: deleteSelected(); return;
    case kAmReset: resetSelected(); return;
    case kAmPriority: changePriority(); return;
    case kAmSuspend: suspendOrResume(); return;
    case kAmDetails: showDetails(); return;
    case kAmRefresh: refresh(); return;
    case kAmSelectAll: selectAll(); return;
    case kAmAutoRefresh:
        autoRefresh_ = isChecked(kAmAutoRefresh) == 1;
        updateStates();
        timer_.restart(autoRefresh_);
        return;
    case kAmClose: onCancel(); return;
    default: plat::Dialog::onCommand(id);
    }
}

} // namespace cfgpc

HRESULT vyxcfgalarmmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, LONG modeless)
{
    try {
        if (lib)
            cfgarea::MonitorWindow::run(std::make_unique<cfgpc::CVyxAlarmMonitorDlg>(*lib, modeless != 0), parent);
    } catch (...) {
    }
    return 0;
}
