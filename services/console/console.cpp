// services/console/console.cpp — the console's main window: the service
// list per machine with its tool bar and status bar, the row commands
// (libraries, status viewers, start, stop, pause and continue, refresh),
// the state waits that follow a control request, and the program itself.

#include "services/console/svmgr.h"

#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "core/util/sysutil.h"
#include "platform/com.h"
#include "platform/imagelist.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "platform/viewservices.h"
#include "platform/windowlist.h"
#include "platform/windowview.h"
#include "platform/winuser.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace svmgr {

namespace {

constexpr UINT kColumnMachine = 16001, kColumnService = 16002, kColumnState = 16003;
constexpr UINT kStateBitmap = 16101;
constexpr UINT kLoginRefusedTip = 16029;
constexpr int kStateImageWidth = 16;
constexpr int kWidthMachine = 150, kWidthService = 150, kWidthState = 75;
constexpr int kCascadeLeft = 20, kCascadeTop = 50, kCascadeStep = 20;
constexpr DWORD kStateWaitPollMs = 100;
// A wait whose service settles in another state than its target (a start
// that fails) ends once that state has lasted this long.
constexpr auto kSettledElsewhere = std::chrono::seconds(5);

QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

const plat::DialogTemplate& mainTemplate()
{
    using plat::ControlKind;
    namespace st = plat::style;
    static const plat::DialogTemplate tpl{
        kMainWindow,
        "Service Manager",
        {
            {static_cast<int>(kCmdAddMachine), ControlKind::kButton, "Add Machine", st::kToolButton, kCmdAddMachine},
            {static_cast<int>(kCmdLibraries), ControlKind::kButton, "Libraries", st::kToolButton, kCmdLibraries},
            {static_cast<int>(kCmdStatusChosen), ControlKind::kButton, "Status", st::kToolButton, kCmdStatusChosen},
            {static_cast<int>(kCmdStatusAll), ControlKind::kButton, "All Status", st::kToolButton, kCmdStatusAll},
            {static_cast<int>(kCmdStart), ControlKind::kButton, "Start", st::kToolButton, kCmdStart},
            {static_cast<int>(kCmdStop), ControlKind::kButton, "Stop", st::kToolButton, kCmdStop},
            {static_cast<int>(kCmdPause), ControlKind::kButton, "Pause", st::kToolButton, kCmdPause},
            {static_cast<int>(kCmdRefresh), ControlKind::kButton, "Refresh", st::kToolButton, kCmdRefresh},
            {kServiceList, ControlKind::kListView},
            {kStatusBarPane, ControlKind::kStatic, "Ready", st::kStatusPane, 40500},
        },
        kTitleString};
    return tpl;
}

bool intersects(const plat::Rect& a, const plat::Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string savedText(const std::string& key, const std::string& name)
{
    return plat::regReadText(HKEY_CURRENT_USER, key.c_str(), name.c_str()).value_or("");
}

} // namespace

// ---- The window ------------------------------------------------------------------------

ServiceManagerWindow::ServiceManagerWindow() : Window(mainTemplate(), resources())
{
    plat::TraceScope scope(trace(), "CMainFrame::CMainFrame");
    setClassName(kWindowClass);
    setAccelerators({{kKeyReturn, 0, kCmdLibraries}});
}

ServiceManagerWindow::~ServiceManagerWindow()
{
    if (exists())
        destroy();
}

void ServiceManagerWindow::onCreate()
{
    plat::Control* list = control(kServiceList);
    list->addColumn(resourceText(kColumnMachine), kWidthMachine);
    list->addColumn(resourceText(kColumnService), kWidthService);
    list->addColumn(resourceText(kColumnState), kWidthState);
    // Image 0 for a service that does not run, 1 for a running one, 2 for
    // one that runs but whose login a library refuses.
    if (const std::optional<plat::Image> states = plat::loadBitmap(resources(), kStateBitmap))
        list->setImageList(plat::createImageListFromStrip(*states, kStateImageWidth));
    list->setInfoTipSource([this](plat::InfoTipRequest& tip) {
        if (tip.row < 0 || tip.row >= rowCount())
            return;
        const ServiceRow& r = row(tip.row);
        tip.text = r.displayName + " (" + r.service + ")";
        if (const plat::ServiceStatus status = r.lastStatus(); loginRefused(status))
            tip.text += ": " + formattedResource(kLoginRefusedTip, {status.dwServiceSpecificExitCode});
    });
    plat::Rect saved;
    if (parseRectText(savedText(profileKey() + "\\Settings", "MainFramePos"), &saved)
        && intersects(saved, plat::windowView().screen()))
        move(saved);
    else
        move({40, 40, 720, 400});
    updateCommands();
}

void ServiceManagerWindow::onDestroy()
{
    ending_ = true;
    for (std::thread& wait : waits_)
        if (wait.joinable())
            wait.join();
    waits_.clear();
    while (!viewers_.empty())
        closeViewer(viewers_.back().get());
    if (plat::Control* list = control(kServiceList))
        plat::destroyImageList(list->setImageList({}));
    plat::regWriteText(HKEY_CURRENT_USER, (profileKey() + "\\Settings").c_str(), "MainFramePos", rectText(rect()));
}

int ServiceManagerWindow::findRow(const std::string& machine, const std::string& service) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).machine == machine && row(i).service == service)
            return i;
    return -1;
}

int ServiceManagerWindow::addMachine(const std::string& typed)
{
    const std::string machine = upperCase(typed);
    int added = 0;
    for (int i = static_cast<int>(std::size(kKnownServices)) - 1; i >= 0; --i) {
        const std::string service = kKnownServices[i];
        ServiceQuery q;
        if (queryService(machine, service, &q) != 0 || findRow(machine, service) >= 0)
            continue;
        auto r = std::make_unique<ServiceRow>();
        r->machine = machine;
        r->service = service;
        r->displayName = q.displayName;
        r->status = q.status;
        r->stateText = resourceText(stateTextId(q.status));
        rows_.push_back(std::move(r));
        showRow(rowCount() - 1);
        ++added;
    }
    sizeColumns();
    updateCommands();
    return added;
}

// Each column as wide as the wider of its header and its widest text.
void ServiceManagerWindow::sizeColumns()
{
    plat::Control* list = control(kServiceList);
    constexpr int kCellPadding = 12;
    auto widthOf = [&](const std::string& text) {
        SIZE size{0, 0};
        vyxutil_utlGetTextDisplaySize(&size, controlHandle(kServiceList), text.c_str(), 0);
        return static_cast<int>(size.cx) + kCellPadding;
    };
    for (int column = 0; column < list->columnCount(); ++column) {
        int width = widthOf(list->column(column)->text);
        for (int row = 0; row < list->itemCount(); ++row)
            width = std::max(width, widthOf(list->itemText(row, column)));
        list->setColumnWidth(column, width);
    }
}

// Puts the row into the list (sorted by machine, then as added), or updates its texts.
void ServiceManagerWindow::showRow(int index)
{
    plat::Control* list = control(kServiceList);
    const ServiceRow& r = row(index);
    const DWORD data = static_cast<DWORD>(index + 1);
    int at = list->findItemData(data);
    if (at < 0) {
        at = list->itemCount();
        for (int i = 0; i < list->itemCount(); ++i)
            if (strcasecmp(list->itemText(i).c_str(), r.machine.c_str()) > 0) {
                at = i;
                break;
            }
        at = list->insertItem(at, r.machine, data);
    }
    list->setItemText(at, 1, r.displayName);
    list->setItemText(at, 2, r.stateText);
    list->setItemImage(at, stateImage(r.lastStatus()));
}

void ServiceManagerWindow::queryRow(ServiceRow& r)
{
    ServiceQuery q;
    if (queryService(r.machine, r.service, &q) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(r.statusLock);
        r.status = q.status;
    }
    r.stateText = resourceText(stateTextId(q.status));
}

void ServiceManagerWindow::refreshRows()
{
    for (int i = 0; i < rowCount(); ++i) {
        queryRow(*rows_[static_cast<std::size_t>(i)]);
        showRow(i);
    }
    updateCommands();
}

int ServiceManagerWindow::selectedRow() const
{
    const plat::Control* list = control(kServiceList);
    if (!list)
        return -1;
    const std::vector<int> chosen = list->selectedItems();
    if (chosen.size() != 1)
        return -1;
    return static_cast<int>(list->itemData(chosen.front())) - 1;
}

void ServiceManagerWindow::updateCommands()
{
    const int selected = selectedRow();
    const bool one = selected >= 0;
    const CommandStates states = one ? commandStates(row(selected).lastStatus()) : CommandStates{};
    for (UINT id : {kCmdLibraries, kCmdStatusChosen, kCmdStatusAll})
        enableControl(static_cast<int>(id), one);
    enableControl(static_cast<int>(kCmdStart), states.start);
    enableControl(static_cast<int>(kCmdStop), states.stop);
    enableControl(static_cast<int>(kCmdPause), states.pause);
    if (one) {
        const bool paused = row(selected).lastStatus().dwCurrentState == plat::SERVICE_PAUSED;
        setItemText(static_cast<int>(kCmdStart), resourceText(paused ? 40501 : kCmdStart));
        setItemText(static_cast<int>(kCmdPause), resourceText(paused ? 40502 : kCmdPause));
    }
}

void ServiceManagerWindow::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kServiceList) {
        if (e.kind == plat::ControlEvent::kSelectionChanged)
            updateCommands();
        else if (e.kind == plat::ControlEvent::kDoubleClicked && e.item >= 0)
            onCommand(kCmdLibraries);
        else if (e.kind == plat::ControlEvent::kRightClicked) {
            plat::Menu menu;
            for (UINT id : {kCmdAddMachine, kCmdLibraries, kCmdStatusChosen, kCmdStatusAll, kCmdStart, kCmdStop,
                            kCmdPause, kCmdRefresh}) {
                const plat::Control* c = control(static_cast<int>(id));
                menu.append(id, c ? c->text() : resourceText(id), c && c->isEnabled() ? 0 : plat::MF_GRAYED);
            }
            menu.appendSeparator();
            menu.append(AboutDialog::kCommand, resourceText(40530));
            int x = 0, y = 0;
            plat::cursorPosition(&x, &y);
            plat::trackPopupMenu(menu, plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON, x, y, handle());
        }
        return;
    }
    Window::onEvent(e);
}

void ServiceManagerWindow::onCommand(UINT id)
{
    const int selected = selectedRow();
    switch (id) {
    case kCmdAddMachine: {
        AddMachineDialog dlg;
        if (dlg.doModal(handle()) == plat::IDOK && !dlg.machine.empty())
            addMachine(dlg.machine);
        break;
    }
    case kCmdLibraries:
        if (selected >= 0) {
            const ServiceRow& r = row(selected);
            ServiceHolder holder(r.machine, r.service, r.displayName);
            LibraryListDialog dlg(holder);
            dlg.doModal(handle());
        }
        break;
    case kCmdStatusChosen:
        if (selected >= 0) {
            const ServiceRow& r = row(selected);
            ServiceHolder holder(r.machine, r.service, r.displayName);
            StatusSelectionDialog dlg(*this, holder);
            dlg.doModal(handle());
        }
        break;
    case kCmdStatusAll:
        if (selected >= 0)
            openAllViewers(selected);
        break;
    case kCmdStart:
        if (selected >= 0 && commandStates(row(selected).lastStatus()).start)
            startSelected();
        break;
    case kCmdStop:
        if (selected >= 0 && commandStates(row(selected).lastStatus()).stop)
            stopOrPauseSelected(true);
        break;
    case kCmdPause:
        if (selected >= 0 && commandStates(row(selected).lastStatus()).pause)
            stopOrPauseSelected(false);
        break;
    case kCmdRefresh:
        refreshRows();
        break;
    case AboutDialog::kCommand: {
        AboutDialog about;
        about.doModal(handle());
        break;
    }
    default:
        Window::onCommand(id);
    }
}

LRESULT ServiceManagerWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kViewerClosedMessage) {
        for (const auto& v : viewers_)
            if (v->handle().id == static_cast<std::uint32_t>(lParam)) {
                closeViewer(v.get());
                break;
            }
        return 0;
    }
    return Window::onMessage(message, wParam, lParam);
}

void ServiceManagerWindow::startSelected()
{
    const int index = selectedRow();
    ServiceRow& r = *rows_[static_cast<std::size_t>(index)];
    // The viewers first, so that the start is followed from its first line.
    openAllViewers(index);
    queryRow(r);
    showRow(index);
    startOrContinueService(r.machine, r.service, r.lastStatus().dwCurrentState);
    queryRow(r);
    showRow(index);
    updateCommands();
    startStateWait(r, plat::SERVICE_RUNNING);
}

void ServiceManagerWindow::stopOrPauseSelected(bool stop)
{
    const int index = selectedRow();
    ServiceRow& r = *rows_[static_cast<std::size_t>(index)];
    const DWORD last = r.lastStatus().dwCurrentState;
    DWORD control = plat::SERVICE_CONTROL_STOP, target = plat::SERVICE_STOPPED;
    if (!stop) {
        control = last == plat::SERVICE_RUNNING ? plat::SERVICE_CONTROL_PAUSE : plat::SERVICE_CONTROL_CONTINUE;
        target = last == plat::SERVICE_RUNNING ? plat::SERVICE_PAUSED : plat::SERVICE_RUNNING;
    }
    controlService(r.machine, r.service, control);
    queryRow(r);
    showRow(index);
    updateCommands();
    startStateWait(r, target);
}

void ServiceManagerWindow::startStateWait(const ServiceRow& r, DWORD target)
{
    ++waitsRunning_;
    waits_.emplace_back([this, machine = r.machine, service = r.service, target, window = handle()] {
        auto settledSince = std::chrono::steady_clock::now();
        DWORD last = 0;
        for (DWORD state = 0; !ending_;) {
            if (!readServiceState(machine, service, &state) || state == target)
                break;
            const bool pending = state != plat::SERVICE_STOPPED && state != plat::SERVICE_RUNNING
                                 && state != plat::SERVICE_PAUSED;
            if (pending || state != last)
                settledSince = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - settledSince > kSettledElsewhere)
                break;
            last = state;
            std::this_thread::sleep_for(std::chrono::milliseconds(kStateWaitPollMs));
        }
        if (!ending_)
            plat::postMessage(window, plat::WM_COMMAND, kCmdRefresh);
        --waitsRunning_;
    });
}

// ---- Status viewers --------------------------------------------------------------------

StatusViewer* ServiceManagerWindow::findViewer(const std::string& title) const
{
    for (const auto& v : viewers_)
        if (v->exists() && v->title() == title)
            return v.get();
    return nullptr;
}

void ServiceManagerWindow::closeViewer(StatusViewer* viewer)
{
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [&](const auto& v) { return v.get() == viewer; });
    if (it == viewers_.end())
        return;
    std::unique_ptr<StatusViewer> owned = std::move(*it);
    viewers_.erase(it);
    owned->stopReader();
    owned->destroy();
}

int ServiceManagerWindow::openAllViewers(int rowIndex)
{
    const ServiceRow& r = row(rowIndex);
    ServiceHolder holder(r.machine, r.service, r.displayName);
    if (holder.load() != 0)
        return 0;
    std::vector<int> enabled;
    DWORD sessions = 0;
    for (int i = 0; i < holder.count(); ++i)
        if (!isDisabled(holder.at(i)) && !isRemoved(holder.at(i))) {
            enabled.push_back(i);
            sessions += holder.at(i).dwSessions;
        }
    return sessions > 0 ? openViewers(holder, enabled, true) : 0;
}

int ServiceManagerWindow::openViewers(const ServiceHolder& holder, const std::vector<int>& libraries,
                                      bool placeFromSaved)
{
    std::vector<StatusViewer*> opened;
    for (int index : libraries) {
        const ServiceLib& lib = holder.at(index);
        for (DWORD session = 0; session < lib.dwSessions; ++session) {
            const std::string title = viewerTitle(holder.machine(), holder.displayName(), libraryName(lib), session);
            if (findViewer(title))
                continue;
            auto viewer = std::make_unique<StatusViewer>(holder.machine(), holder.service(), holder.displayName(),
                                                         libraryName(lib), session);
            if (!viewer->createModeless(handle()))
                continue;
            opened.push_back(viewer.get());
            viewers_.push_back(std::move(viewer));
        }
    }
    int cascade = 0;
    for (StatusViewer* v : opened)
        placeViewer(*v, placeFromSaved, &cascade);
    return static_cast<int>(opened.size());
}

// At the saved rectangle when it lies on the desktop (with its size, or only
// its corner), else cascaded from the main window's client area.
void ServiceManagerWindow::placeViewer(StatusViewer& viewer, bool withSize, int* cascade)
{
    plat::Rect saved;
    const plat::Rect current = viewer.rect();
    if (parseRectText(savedText(viewerPlacementKey(), viewer.title()), &saved)
        && intersects(saved, plat::windowView().screen())) {
        if (!withSize) {
            saved.width = current.width;
            saved.height = current.height;
        }
        viewer.move(saved);
        return;
    }
    const plat::Rect frame = rect();
    const int step = kCascadeStep * (*cascade)++;
    viewer.move({frame.x + kCascadeLeft + step, frame.y + kCascadeTop + step, current.width, current.height});
}

// ---- The add-machine dialog ------------------------------------------------------------

namespace {

const plat::DialogTemplate& addMachineTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{kAddMachineDialog,
                                          "Add Machine",
                                          {
                                              {16181, ControlKind::kStatic, "Machine name:", 0, 40503},
                                              {kAddMachineEdit, ControlKind::kEdit},
                                              {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          },
                                          40504};
    return tpl;
}

} // namespace

AddMachineDialog::AddMachineDialog() : Dialog(addMachineTemplate(), resources()) {}

void AddMachineDialog::onOK()
{
    machine = itemText(kAddMachineEdit).substr(0, kMachineNameLimit);
    endDialog(plat::IDOK);
}

// ---- The About dialog ------------------------------------------------------------------

namespace {

const plat::DialogTemplate& aboutTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{16101,
                                          "About",
                                          {
                                              {1002, ControlKind::kStatic},
                                              {1001, ControlKind::kStatic},
                                              {1003, ControlKind::kStatic},
                                              {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                          },
                                          40529};
    return tpl;
}

} // namespace

plat::ControlFont aboutTitleFont(const std::string& description)
{
    const std::string text = description.empty() ? "MS Sans Serif\n8" : description;
    plat::ControlFont font;
    font.weight = 700;
    const std::size_t cut = text.find('\n');
    font.face = text.substr(0, std::min<std::size_t>(cut, 31));
    const int points = cut == std::string::npos ? 8 : std::atoi(text.c_str() + cut + 1);
    font.height = -(std::max(points, 1) * 96 + 36) / 72;
    return font;
}

AboutDialog::AboutDialog() : Dialog(aboutTemplate(), resources()) {}

bool AboutDialog::onInitDialog()
{
    plat::TraceScope scope(trace(), "CAboutDlg::OnInitDialog");
    DWORD v[4] = {};
    const std::string program = plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&runConsole)));
    vyxutil_fileGetVersions(&v[0], &v[1], &v[2], &v[3], program.c_str());
    const auto n = [&](int i) { return static_cast<int>(v[i]); };
    setItemText(1001, formattedResource(122, {n(0), n(1), n(2), n(3)}));
    setItemText(1002, resourceText(kTitleString));
    control(1002)->setFont(aboutTitleFont(resourceText(121)));
    setItemText(1003, formattedResource(123, {n(0), n(1), n(2), n(3)}));
    return true;
}

// ---- The program -----------------------------------------------------------------------

int runConsole()
{
    plat::TraceScope scope(trace(), "CVyxSvMgrApp::InitInstance");
    // One console per desktop: a running one is brought forward instead.
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.className == ServiceManagerWindow::kWindowClass) {
            plat::bringWindowForward(w.handle);
            return 1;
        }
    plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED);
    {
        ServiceManagerWindow frame;
        frame.setRightToLeft(vyxutil_utilIsCurrentLanguageRTL() != 0);
        frame.create();
        frame.setTitle(resourceText(kTitleString));
        frame.addMachine(localMachineName());
        frame.show();
        while (frame.exists()) {
            plat::pumpMessages();
            if (frame.exists())
                plat::waitForMessages(100);
        }
    }
    plat::CoUninitialize();
    return 0;
}

} // namespace svmgr
