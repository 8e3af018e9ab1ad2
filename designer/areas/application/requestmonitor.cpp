// designer/areas/application/requestmonitor.cpp — the lifecycle request
// monitor and its status and details dialogs.

#include "designer/areas/application/requestmonitor.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/menu.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kSearchTypeConfiguration = 1;
constexpr LONG kRequestSearchKind = 13;
constexpr DWORD kRequestSearchMember = 10;
constexpr std::size_t kSearchFilterAt = 1844;
constexpr std::size_t kSearchStatusAt = 1848;
constexpr std::size_t kSearchClassAt = 1852;
constexpr std::size_t kServiceFlagsAt = 504;
constexpr DWORD kServiceRuns = 1u << 0;
constexpr LONG kOpRead = 1, kOpUpdate = 5, kOpStatus = 6, kOpProcessTime = 8;
constexpr UINT kTitle = 31400;
constexpr UINT kNoProcessTimeText = 31413;
// Message 41401: deleting requests is confirmed first.
constexpr UINT kMsgConfirmDelete = 41401;

const plat::DialogTemplate& monitorTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kRequestMonitorDialog, "Lifecycle Requests");
        add(31458, ControlKind::kStatic, "Show:");
        add(kRmFilter, ControlKind::kCombo);
        add(kRmStatusLabel, ControlKind::kStatic, "Status:");
        add(kRmStatusChoice, ControlKind::kCombo);
        add(kRmClassLabel, ControlKind::kStatic, "Class:");
        add(kRmClassChoice, ControlKind::kCombo);
        add(31447, ControlKind::kStatic, "At most:");
        add(kRmMaxCount, ControlKind::kEdit, "", st::kNumber);
        add(kRmMaxSpin, ControlKind::kSpin);
        add(kRmList, ControlKind::kListView, "", st::kMultiSelect);
        add(kRmAutoRefresh, ControlKind::kCheckBox, "Refresh every");
        add(kRmInterval, ControlKind::kEdit, "", st::kNumber);
        add(kRmIntervalSpin, ControlKind::kSpin);
        add(kRmIntervalLabel, ControlKind::kStatic, "seconds");
        add(kRmRefresh, ControlKind::kButton, "Refresh");
        add(kRmDelete, ControlKind::kButton, "Delete");
        add(kRmStatus, ControlKind::kButton, "Status");
        add(kRmProcessTime, ControlKind::kButton, "Time");
        add(kRmDetails, ControlKind::kButton, "Details");
        add(kRmProcessingOn, ControlKind::kButton, "Start");
        add(kRmProcessingOff, ControlKind::kButton, "Stop");
        add(plat::IDCANCEL, ControlKind::kButton, "Close");
        return add.done();
    }();
    return tpl;
}

std::string requestTime(LONG when)
{
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, when);
    return text;
}

void fillStatuses(plat::Control* combo)
{
    for (DWORD status : kRequestStatusOrder)
        combo->addItem(areaString(requestStatusText(status)), status);
}

// The status dialog: one status for the selected requests.
class StatusDialog : public plat::Dialog {
public:
    explicit StatusDialog(DWORD start)
        : plat::Dialog(tpl(), areaResources()), status(start)
    {
    }
    DWORD status;

protected:
    bool onInitDialog() override
    {
        fillStatuses(control(kRmStatusCombo));
        control(kRmStatusCombo)->setSelection(control(kRmStatusCombo)->findItemData(status));
        return true;
    }
    void onOK() override
    {
        const plat::Control* c = control(kRmStatusCombo);
        if (c->selection() >= 0)
            status = c->itemData(c->selection());
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& tpl()
    {
        static const plat::DialogTemplate t{kRequestStatusDialog, "Request Status",
                                            {{31472, ControlKind::kStatic, "Status:"},
                                             {kRmStatusCombo, ControlKind::kCombo},
                                             {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                             {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}};
        return t;
    }
};

// The details of one request, read whole from the library.
class DetailsDialog : public plat::Dialog {
public:
    DetailsDialog(const WipRequest& request, LONG libType)
        : plat::Dialog(tpl(), areaResources()), request_(request), libType_(libType)
    {
    }

protected:
    bool onInitDialog() override
    {
        const WipRequest& r = request_;
        setItemText(31402, fieldText(r.docId.achDisplay1));
        setItemText(31404, fieldText(r.docId.achDisplay2));
        setItemText(31406, fieldText(r.docId.achDisplay3));
        if (libType_ == vyxLibTypeBrixomDS) {
            showControl(31401, false);
            showControl(31402, false);
        }
        if (libType_ == vyxLibTypeVelcorDoc)
            for (int id = 31403; id <= 31406; ++id)
                showControl(id, false);
        setItemText(31408, areaString(requestStatusText(r.dwFlags & kRequestStatusMask)));
        setItemText(31410, areaString(requestCommandText((r.dwFlags >> kRequestCommandShift) & 0xFFu)));
        setItemText(31412, fieldText(r.achTextA));
        setItemText(31414, fieldText(r.achTextB));
        setItemText(31416, requestTime(r.lValue1));
        setItemText(31418, requestTime(r.lValue2));
        setItemText(31420, fieldText(r.achText1));
        setItemText(31422, fieldText(r.achSubText1));
        setItemText(31424, fieldText(r.achSubText2));
        setItemText(31426, fieldText(r.achSubText2));
        return true;
    }

private:
    static const plat::DialogTemplate& tpl()
    {
        static const plat::DialogTemplate t = [] {
            TemplateBuilder add(kRequestDetailsDialog, "Lifecycle Request");
            const std::pair<int, const char*> rows[] = {
                {31401, "Document:"}, {31403, "Document:"}, {31405, "Version:"}, {31407, "Status:"},
                {31409, "Command:"},  {31411, "User:"},     {31413, "Group:"},   {31415, "Made:"},
                {31417, "Process after:"}, {31419, "Class:"}, {31421, "From state:"}, {31423, "To state:"},
                {31425, "Next state:"}};
            for (auto [label, text] : rows) {
                add(label, ControlKind::kStatic, text);
                add(label + 1, ControlKind::kStatic);
            }
            add(plat::IDCANCEL, ControlKind::kButton, "Close");
            return add.done();
        }();
        return t;
    }

    WipRequest request_;
    LONG libType_;
};

} // namespace

std::vector<UINT> requestColumns(LONG libType)
{
    std::vector<UINT> columns{31401, 31402, 31403, 31404, 31405, 31406, 31407};
    if (libType == vyxLibTypeVelcorDoc)
        columns.push_back(31408);
    else if (libType == vyxLibTypeBrixomDS)
        columns.insert(columns.end(), {31409, 31410});
    else if (libType == vyxLibTypeHoldfastMgr)
        columns.insert(columns.end(), {31411, 31412});
    return columns;
}

UINT requestStatusText(DWORD status)
{
    switch (status) {
    case 0: return 20023;
    case 1: return 20024;
    case 2: return 20026;
    case 3: return 20025;
    case 4: return 20020;
    case 5: return 20021;
    case 6: return 20022;
    default: return 0;
    }
}

UINT requestCommandText(DWORD command)
{
    switch (command) {
    case 4: return 31447;
    case 10: return 31443;
    case 11:
    case 12: return 31442;
    case 13:
    case 14: return 31444;
    case 18: return 31450;
    case 28: return 31445;
    case 30:
    case 39: return 31446;
    case 37: return 31448;
    case 42: return 31441;
    case 50: return 31449;
    case 212: return 31451;
    default: return 31440;
    }
}

DWORD preselectedStatus(const std::vector<DWORD>& selected)
{
    constexpr DWORD kDefault = 5;
    if (selected.size() != 1)
        return kDefault;
    const DWORD status = selected.front() & kRequestStatusMask;
    return status == 1 || status == 3 ? kDefault : status;
}

bool autoRefreshRuns(bool autoOn, bool busy, bool rowSelected, bool processingOn)
{
    return autoOn && !busy && !rowSelected && processingOn;
}

RequestMonitor::RequestMonitor(const ClientLib* lib)
    : cfgarea::MonitorWindow(monitorTemplate(), areaResources(), true, kRmInterval), lib_(std::make_unique<ClientLib>())
{
    vyxdmobj_ClientLibCopy(lib_.get(), lib);
}

RequestMonitor::~RequestMonitor()
{
    if (exists())
        destroy();
    vyxdmobj_ClientLibFree(lib_.get());
}

LONG RequestMonitor::libType() const { return lib_->session.hdr.libType; }

DWORD RequestMonitor::dataOf(int combo, DWORD otherwise) const
{
    const plat::Control* c = control(combo);
    return c && c->selection() >= 0 ? c->itemData(c->selection()) : otherwise;
}

std::string RequestMonitor::textOf(int combo) const
{
    const plat::Control* c = control(combo);
    return c && c->selection() >= 0 ? c->itemText(c->selection()) : std::string();
}

bool RequestMonitor::onInitDialog()
{
    centerOn();
    classes_ = configurationNames(lib_.get(), vyxDmObjTypeClassCfg, "");
    for (const std::string& name : classes_)
        control(kRmClassChoice)->addItem(name);
    control(kRmClassChoice)->setSelection(classes_.empty() ? -1 : 0);
    fillStatuses(control(kRmStatusChoice));
    control(kRmStatusChoice)->setSelection(control(kRmStatusChoice)->findItemData(5));
    for (UINT id = 31420; id <= 31423; ++id)
        control(kRmFilter)->addItem(areaString(id), id - 31420);
    control(kRmFilter)->setSelection(0);
    applyFilter();
    plat::Control* list = control(kRmList);
    for (UINT header : requestColumns(libType()))
        list->addColumn(areaString(header), 0);
    cfgarea::sizeColumnsToHeaders(list);
    cfgarea::setUpMonitorNumber(*this, kRmMaxCount, kRmMaxSpin, cfgarea::kMonitorFirstCount);
    cfgarea::setUpMonitorNumber(*this, kRmInterval, kRmIntervalSpin, cfgarea::kMonitorFirstInterval);
    setChecked(kRmAutoRefresh, autoRefresh_ ? 1 : 0);
    std::string title = areaString(kTitle);
    if (const auto at = title.find("%1"); at != std::string::npos)
        title.replace(at, 2, fieldText(lib_->session.hdr.achName));
    setTitle(title);
    refresh();
    return true;
}

void RequestMonitor::refresh()
{
    {
        const cfgarea::BusyGuard guard(busy_);
        if (!guard.taken())
            return;
        timer_.stop();
        fillList();
    }
    timer_.restart(autoRefresh_);
    updateButtons();
}

void RequestMonitor::fillList()
{
    const LONG maximum = cfgarea::monitorNumber(*this, kRmMaxCount);
    ++refreshes_;
    control(kRmList)->clearItems();
    requests_.clear();
    const DWORD filter = dataOf(kRmFilter, 0);
    std::string className;
    bool run = true;
    if (filter == 2) {
        className = textOf(kRmClassChoice);
        run = !className.empty();   // a class filter without a class does nothing
    }
    if (run) {
        DmObj* search = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&search, libType(), vyxDmObjTypeVyxSearch, nullptr))) {
            std::unique_ptr<DmObj, ObjectAllocFree> owned(search);
            auto* s = reinterpret_cast<VyxSearch*>(search);
            s->lSearchType = kSearchTypeConfiguration;
            s->lSubType = kRequestSearchKind;
            s->lObjKind = vyxDmObjTypeWipRequest;
            s->lLimit2 = maximum;
            s->dwCriteriaFlags = kRequestSearchMember;
            auto setLong = [&](std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(search) + at, &v, 4); };
            setLong(kSearchFilterAt, static_cast<LONG>(filter));
            if (filter == 1)
                setLong(kSearchStatusAt, static_cast<LONG>(dataOf(kRmStatusChoice, 5)));
            if (filter == 2)
                putField(reinterpret_cast<char*>(search) + kSearchClassAt, 65, className);
            utlVyxList found{};
            enable(false);
            if (SUCCEEDED(vyxcfgutil_cfgobjSearch(nullptr, &found, s, lib_.get(), handle()))) {
                const DWORD count = vyxutil_utlVyxListHeldCount(&found, kRequestListEntrySize);
                for (DWORD i = 0; i < count; ++i)
                    requests_.push_back(
                        *static_cast<const RequestListEntry*>(vyxutil_utlVyxListItem(&found, i, kRequestListEntrySize)));
            }
            enable(true);
            vyxdmobj_WipRequestObjectListFree(&found);
            for (const RequestListEntry& e : requests_)
                addRow(e);
            cfgarea::widenColumnsToContents(control(kRmList));
        }
    }
    readService();
}

void RequestMonitor::addRow(const RequestListEntry& e)
{
    plat::Control* list = control(kRmList);
    const int row = list->addItem(std::to_string(list->itemCount() + 1));
    const DWORD word = static_cast<DWORD>(e.lState);
    const UINT status = requestStatusText(static_cast<DWORD>(e.lStatus) & kRequestStatusMask);
    list->setItemText(row, 1, status ? areaString(status) : std::string());
    list->setItemText(row, 2, areaString(requestCommandText((word >> kRequestCommandShift) & 0xFFu)));
    list->setItemText(row, 3, fieldText(e.achKeyText));
    list->setItemText(row, 4, fieldText(e.achUser));
    list->setItemText(row, 5, requestTime(e.lRequestTime));
    list->setItemText(row, 6, (word & kRequestNoProcessTime)
                                  ? areaString(kNoProcessTimeText)
                                  : requestTime(e.lDueTime > 0 ? e.lDueTime : static_cast<LONG>(std::time(nullptr))));
    switch (libType()) {
    case vyxLibTypeVelcorDoc: list->setItemText(row, 7, fieldText(e.document.achDisplay1)); break;
    case vyxLibTypeBrixomDS:
        list->setItemText(row, 7, fieldText(e.document.achDisplay2));
        list->setItemText(row, 8, fieldText(e.document.achDisplay3));
        break;
    case vyxLibTypeHoldfastMgr:
        list->setItemText(row, 7, fieldText(e.document.achDisplay1));
        list->setItemText(row, 8, fieldText(e.document.achFileName));
        break;
    default: break;
    }
}

void RequestMonitor::readService()
{
    LONG serviceType = vyxServiceTypeWip;
    DmObj* service = nullptr;
    processingOn_ = false;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&service, libType(), vyxDmObjTypeServiceCfg, &serviceType))) {
        std::unique_ptr<DmObj, ObjectAllocFree> owned(service);
        if (runConfigurationCommand(service, kOpRead, lib_.get(), handle())) {
            DWORD flags = 0;
            std::memcpy(&flags, reinterpret_cast<const BYTE*>(service) + kServiceFlagsAt, sizeof flags);
            processingOn_ = (flags & kServiceRuns) != 0;
        }
    }
    enableControl(kRmProcessingOn, !processingOn_);
    enableControl(kRmProcessingOff, processingOn_);
}

void RequestMonitor::setProcessing(bool on)
{
    const cfgarea::BusyGuard guard(busy_);
    if (!guard.taken())
        return;
    LONG serviceType = vyxServiceTypeWip;
    DmObj* service = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&service, libType(), vyxDmObjTypeServiceCfg, &serviceType))) {
        std::unique_ptr<DmObj, ObjectAllocFree> owned(service);
        runConfigurationCommand(service, kOpRead, lib_.get(), handle());
        DWORD flags = 0;
        std::memcpy(&flags, reinterpret_cast<const BYTE*>(service) + kServiceFlagsAt, sizeof flags);
        flags = on ? (flags | kServiceRuns) : (flags & ~kServiceRuns);
        std::memcpy(reinterpret_cast<BYTE*>(service) + kServiceFlagsAt, &flags, sizeof flags);
        runConfigurationCommand(service, kOpUpdate, lib_.get(), handle());
    }
}

std::vector<int> RequestMonitor::selectedRows() const { return control(kRmList)->selectedItems(); }

void RequestMonitor::updateButtons()
{
    const std::size_t selected = selectedRows().size();
    for (int id : {kRmDelete, kRmStatus, kRmProcessTime})
        enableControl(id, selected > 0);
    enableControl(kRmDetails, selected == 1);
    const bool autoAllowed = selected == 0 && processingOn_;
    enableControl(kRmAutoRefresh, autoAllowed);
    const bool interval = autoAllowed && isChecked(kRmAutoRefresh) == 1;
    for (int id : {kRmInterval, kRmIntervalSpin, kRmIntervalLabel})
        enableControl(id, interval);
}

bool RequestMonitor::refreshAllowed() const
{
    return autoRefreshRuns(autoRefresh_, busy_, !selectedRows().empty(), processingOn_);
}

std::vector<BYTE> RequestMonitor::fullRequest(const RequestListEntry& e) const
{
    std::vector<BYTE> bytes(sizeof(WipRequest));
    auto* r = reinterpret_cast<WipRequest*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(r), libType(), vyxDmObjTypeWipRequest, nullptr);
    r->docId = e.document;
    r->dwFlags = static_cast<DWORD>(e.lState);
    putField(r->hdr.achShortId, fieldText(e.achRequestId));
    putField(r->hdr.achName, fieldText(e.achRequestId));
    return bytes;
}

bool RequestMonitor::sendRequest(std::vector<BYTE>& request, LONG operation)
{
    return runConfigurationCommand(reinterpret_cast<DmObj*>(request.data()), operation, lib_.get(), handle());
}

void RequestMonitor::deleteSelected()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    // Asked first, as every monitor asks before it deletes.
    const std::string count = std::to_string(rows.size());
    if (vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"),
                                   plat::MB_ICONQUESTION | plat::MB_YESNO, 0, kMsgConfirmDelete, count.c_str()) !=
        plat::IDYES)
        return;
    for (int row : rows) {
        std::vector<BYTE> request = fullRequest(requests_[static_cast<std::size_t>(row)]);
        vyxcfgutil_cfgobjDelete(reinterpret_cast<DmObj*>(request.data()), lib_.get(), 0, handle());
    }
}

void RequestMonitor::changeStatus()
{
    const std::vector<int> rows = selectedRows();
    std::vector<DWORD> statuses;
    for (int row : rows)
        statuses.push_back(static_cast<DWORD>(requests_[static_cast<std::size_t>(row)].lStatus));
    StatusDialog dialog(preselectedStatus(statuses));
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    for (int row : rows) {
        std::vector<BYTE> request = fullRequest(requests_[static_cast<std::size_t>(row)]);
        auto* r = reinterpret_cast<WipRequest*>(request.data());
        r->dwFlags = (r->dwFlags & ~kRequestStatusMask) | (dialog.status & kRequestStatusMask);
        sendRequest(request, kOpStatus);   // a failure leaves the others to go on
    }
}

void RequestMonitor::setProcessTime()
{
    LONG when = 0;
    if (vyxcfgutil_requestProcessTimeGet(&when, nullptr, handle()) != S_OK)
        return;
    for (int row : selectedRows()) {
        std::vector<BYTE> request = fullRequest(requests_[static_cast<std::size_t>(row)]);
        reinterpret_cast<WipRequest*>(request.data())->lValue2 = when;
        sendRequest(request, kOpProcessTime);
    }
}

void RequestMonitor::showDetails()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1)
        return;
    std::vector<BYTE> request = fullRequest(requests_[static_cast<std::size_t>(rows.front())]);
    if (!sendRequest(request, kOpRead))
        return;
    DetailsDialog dialog(*reinterpret_cast<const WipRequest*>(request.data()), libType());
    dialog.doModal(handle());
}

void RequestMonitor::applyFilter()
{
    const DWORD filter = dataOf(kRmFilter, 0);
    showControl(kRmStatusLabel, filter == 1);
    showControl(kRmStatusChoice, filter == 1);
    showControl(kRmClassLabel, filter == 2);
    showControl(kRmClassChoice, filter == 2);
}

void RequestMonitor::popupMenu()
{
    const std::size_t selected = selectedRows().size();
    plat::Menu menu;
    menu.append(kRmRefresh, areaString(41410));
    menu.append(kRmSelectAll, areaString(41411));
    menu.appendSeparator();
    const std::pair<int, UINT> items[] = {
        {kRmDelete, 41412}, {kRmStatus, 41413}, {kRmProcessTime, 41414}, {kRmDetails, 41415}};
    for (auto [command, text] : items) {
        const bool on = command == kRmDetails ? selected == 1 : selected > 0;
        menu.append(static_cast<UINT>(command), areaString(text), on ? 0 : plat::MF_GRAYED);
    }
    int x = 0;
    int y = 0;
    vyxcfgutil_popupPoint(rect(), &x, &y);
    if (const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, handle()))
        onCommand(chosen);
}

void RequestMonitor::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    if (e.kind == Ev::kSelectionChanged) {
        if (e.controlId == kRmList) {
            updateButtons();
        } else if (e.controlId == kRmFilter) {
            applyFilter();
        }
    } else if (e.kind == Ev::kRightClicked && e.controlId == kRmList) {
        popupMenu();
    } else if (e.kind == Ev::kClicked && e.controlId == kRmAutoRefresh) {
        autoRefresh_ = isChecked(kRmAutoRefresh) == 1;
        updateButtons();
        timer_.restart(autoRefresh_);
    } else if (e.kind == Ev::kValueChanged && (e.controlId == kRmMaxSpin || e.controlId == kRmIntervalSpin)) {
        setItemText(e.controlId - 1, std::to_string(control(e.controlId)->value()));
        if (e.controlId == kRmIntervalSpin)
            timer_.restart(autoRefresh_);
    } else if (e.kind == Ev::kFocusLost && (e.controlId == kRmMaxCount || e.controlId == kRmInterval)) {
        cfgarea::clampNumberField(control(e.controlId), control(e.controlId + 1));
        if (e.controlId == kRmInterval)
            timer_.restart(autoRefresh_);
    }
    plat::Dialog::onEvent(e);
}

void RequestMonitor::onCommand(UINT id)
{
    const int control = static_cast<int>(id);
    if (control == kRmRefresh) {
        refresh();
        return;
    }
    if (control == kRmSelectAll) {
        plat::Control* list = this->control(kRmList);
        for (int i = 0; i < list->itemCount(); ++i)
            list->setItemSelected(i, true);
        updateButtons();
        return;
    }
    if (control == kRmProcessingOn || control == kRmProcessingOff) {
        setProcessing(control == kRmProcessingOn);
        refresh();
        return;
    }
    if (control == kRmDelete || control == kRmStatus || control == kRmProcessTime || control == kRmDetails) {
        const bool any = !selectedRows().empty();
        {
            const cfgarea::BusyGuard guard(busy_);
            if (!guard.taken())
                return;   // one action at a time
            runAction(control);
        }
        if (any && control != kRmDetails)
            refresh();
        return;
    }
    plat::Dialog::onCommand(id);
}

void RequestMonitor::runAction(int control)
{
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_.get(), 1, {}));
    switch (control) {
    case kRmDelete: deleteSelected(); break;
    case kRmStatus: changeStatus(); break;
    case kRmProcessTime: setProcessTime(); break;
    default: showDetails(); break;
    }
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_.get());
}

RequestMonitor* openRequestMonitor(CfgNode* node, plat::HWND parent)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return nullptr;
    return static_cast<RequestMonitor*>(cfgarea::MonitorWindow::run(std::make_unique<RequestMonitor>(lib), parent));
}

} // namespace cfgtw
