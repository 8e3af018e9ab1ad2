// services/console/viewer.cpp — the status viewers: one small window per
// session of a library, reading the session's status pipe on a thread of
// its own and listing each text with the time it came; and the dialog that
// chooses the libraries whose viewers open.

#include "services/console/svmgr.h"

#include "core/util/vyxtime.h"
#include "platform/messagepipe.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "platform/winuser.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace svmgr {

namespace {

constexpr UINT kColumnText = 16030, kColumnTime = 16031;
constexpr UINT kPipeClosedLine = 16032, kPipeOpenedLine = 16033;
// Also the least width of the text column, and the part of the list's width that addLine sets
// aside for the time.
constexpr int kTimeColumnWidth = 100;
// Left free beside the text column, so that a vertical scroll bar does not cover it. A list 400
// wide gives the text 400 - 100 - 16 = 284.
constexpr int kScrollBarWidth = 16;
constexpr int kStatusBar = 59393;
// The pause between two attempts to connect; a stop request cuts it short.
constexpr DWORD kRetryMs = 2000;
// The longest a read waits on a silent pipe before the loop looks at the stop request again, and
// so about the longest such a read holds up stopReader.
constexpr DWORD kReadSliceMs = 100;
// A line from a viewer's reader (lParam: the text).
constexpr UINT kAddLineMessage = plat::WM_USER + 1;
constexpr const char* kLocalPipePrefix = "\\\\.\\pipe\\";

const plat::DialogTemplate& viewerTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{kStatusViewerDialog,
                                          "Status",
                                          {
                                              {StatusViewer::kList, ControlKind::kListView},
                                              {StatusViewer::kClear, ControlKind::kButton, "Clear", 0, 16185},
                                              {plat::IDOK, ControlKind::kButton, "Close", plat::style::kDefaultButton,
                                               40505},
                                              {kStatusBar, ControlKind::kStatic, {}, plat::style::kStatusPane},
                                          },
                                          0,
                                          true};
    return tpl;
}

} // namespace

// Shared by the window's thread and the reader: set asks the reader to end, ended reports that it
// has sent its last line. Both are read and written under lock.
struct StatusViewer::StopEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
    bool ended = false;

    // True when the event was set within the time.
    bool waitFor(DWORD ms)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a request made before the wait began as well as wakeups without
        // cause; the result is the state of set when the wait ends.
        return changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return set; });
    }
    bool isSet()
    {
        std::lock_guard<std::mutex> hold(lock);
        return set;
    }
};

// pipeName_ is built from the members, since the parameters have been moved from by then. Members
// are initialised in the order of their declaration, so machine_, service_ and library_ must be
// declared before it.
StatusViewer::StatusViewer(std::string machine, std::string service, std::string displayName, std::string library,
                           DWORD sessionIndex)
    : Dialog(viewerTemplate(), resources()), machine_(std::move(machine)), service_(std::move(service)),
      displayName_(std::move(displayName)), library_(std::move(library)), session_(sessionIndex),
      pipeName_(statusPipeName(machine_, service_, library_, sessionIndex)), stop_(std::make_shared<StopEvent>())
{
    setPlacesControls(true);
}

StatusViewer::~StatusViewer()
{
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program, so the reader is joined before any member goes.
    stopReader();
    if (exists())
        destroy();
}

bool StatusViewer::onInitDialog()
{
    setTitle(viewerTitle(machine_, displayName_, library_, session_));
    plat::Control* list = control(kList);
    // Column 0 holds the time and column 1 the text; addLine and the info tip rely on this order.
    list->addColumn(resourceText(kColumnTime), kTimeColumnWidth);
    list->addColumn(resourceText(kColumnText), 300 + kTimeColumnWidth);
    list->setInfoTipSource([list](plat::InfoTipRequest& tip) { tip.text = list->itemText(tip.row, 1); });
    move({rect().x, rect().y, 420, 260});
    // Called directly, so the controls get their places without relying on the move to bring a
    // size message.
    onSize(420, 260);
    show();
    // Started last: the reader needs the window's handle, and its first line may come at once,
    // when the list must have its columns.
    reader_ = std::thread([this] { readerLoop(); });
    return true;
}

void StatusViewer::onSize(int width, int height)
{
    // The controls are not placed for a size that is too small; the corrected move brings the size
    // they are placed for.
    if (width < kViewerMinimumSize || height < kViewerMinimumSize) {
        move({rect().x, rect().y, std::max(width, kViewerMinimumSize), std::max(height, kViewerMinimumSize)});
        return;
    }
    const ViewerPlacement p = placeViewerControls(width, height);
    control(kList)->setPlacement(p.list);
    control(kClear)->setPlacement(p.clear);
    control(plat::IDOK)->setPlacement(p.ok);
    control(kStatusBar)->setPlacement(p.statusBar);
}

void StatusViewer::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kClear)) {
        control(kList)->clearItems();
        return;
    }
    if (id == static_cast<UINT>(plat::IDOK) || id == static_cast<UINT>(plat::IDCANCEL)) {
        // The console closes it: the reader stops first, then the window goes.
        stopReader();
        // Posted, not sent, so this handler can return before the console acts on the message.
        // When it cannot be posted, the viewer destroys its window itself.
        if (!plat::postMessage(owner(), kViewerClosedMessage, 0, static_cast<LPARAM>(handle().id)))
            destroy();
        return;
    }
    Dialog::onCommand(id);
}

void StatusViewer::onDestroy()
{
    // The title is the name of the value, and it is made from machine, service, library and
    // session, so each of those combinations keeps its own place.
    plat::regWriteText(HKEY_CURRENT_USER, viewerPlacementKey().c_str(), title().c_str(), rectText(rect()));
}

LRESULT StatusViewer::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAddLineMessage) {
        // The pointer leads to a string on the reader's side that lives only until sendMessage
        // returns. Posting this message instead would leave it dangling.
        addLine(*reinterpret_cast<const std::string*>(lParam));
        return 1;
    }
    return Dialog::onMessage(message, wParam, lParam);
}

void StatusViewer::addLine(const std::string& text)
{
    plat::Control* list = control(kList);
    if (!list)
        return;
    // Room is made before the new line is added, oldest line first, so the list never grows past
    // kMaxStatusLines here.
    while (list->itemCount() >= kMaxStatusLines)
        list->deleteItem(0);
    char when[64] = {};
    // This is the time the line reaches the list; the pipe's message is not asked for one.
    vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
    const int at = list->addItem(when);
    list->setItemText(at, 1, text);
    // The first line: the text column takes the rest of the list's width.
    if (list->itemCount() == 1 && list->placement())
        list->setColumnWidth(1, std::max(kTimeColumnWidth, list->placement()->width() - kTimeColumnWidth - kScrollBarWidth));
}

// May be called repeatedly: closing by button calls it, and the destructor calls it again. The
// request is never taken back, so a stopped viewer does not read again.
void StatusViewer::stopReader()
{
    {
        std::lock_guard<std::mutex> hold(stop_->lock);
        stop_->set = true;
    }
    stop_->changed.notify_all();
    // Either the reader was never started or an earlier call has joined it.
    if (!reader_.joinable())
        return;
    // The reader hands its lines to this thread: keep taking them until it ends.
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(stop_->lock);
            // Joining right away could hang for good: the reader may be inside sendMessage,
            // waiting for this very thread. Only after ended is it sure to send nothing more.
            if (stop_->ended)
                break;
        }
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader_.join();
}

void StatusViewer::readerLoop()
{
    const plat::WindowHandle window = handle();
    // A reference of the thread's own, which keeps the event alive for as long as the loop uses
    // it.
    const std::shared_ptr<StopEvent> stop = stop_;
    // Returns only when the window's thread has handled the line, so a reference to a temporary
    // text is enough.
    auto send = [&](const std::string& text) { plat::sendMessage(window, kAddLineMessage, 0, reinterpret_cast<LPARAM>(&text)); };
    // Only this machine's pipes can be opened; another machine's stay closed.
    const bool local = pipeName_.rfind(kLocalPipePrefix, 0) == 0;
    // Cuts off the 9 characters of the prefix: \\.\pipe\abc becomes abc.
    const std::string name = local ? pipeName_.substr(std::char_traits<char>::length(kLocalPipePrefix)) : std::string();
    plat::MessagePipeReader reader;
    bool connected = false;
    // Keeps the closed line to one for each outage; without it the list would gain one every two
    // seconds.
    bool closedShown = false;
    while (!stop->isSet() && plat::isWindow(window)) {
        if (!connected) {
            // For another machine connect is never tried, but the loop stays alive and waits for
            // the stop request.
            if (!local || reader.connect(name, 0) != 0) {
                if (!closedShown)
                    send(resourceText(kPipeClosedLine));
                closedShown = true;
                if (stop->waitFor(kRetryMs))
                    break;
                continue;
            }
            connected = true;
            closedShown = false;
            send(resourceText(kPipeOpenedLine));
        }
        std::string message;
        const DWORD e = reader.read(&message, kReadSliceMs);
        // No message came within the slice; the connection is kept and the stop request is looked
        // at again.
        if (e == plat::WAIT_TIMEOUT)
            continue;
        // Any other error drops the connection. The next round tries to connect at once, and only
        // if that fails does the closed line appear.
        if (e != 0) {
            reader.close();
            connected = false;
            continue;
        }
        // One message may carry several texts; each becomes a line of its own, in their order.
        for (const std::string& line : statusTextsOfMessage(message))
            send(line);
    }
    reader.close();
    {
        std::lock_guard<std::mutex> hold(stop->lock);
        // Every way out of the loop comes through here, after the last send; stopReader waits for
        // this flag before it joins.
        stop->ended = true;
    }
}

// ---- The status selection dialog -------------------------------------------------------

namespace {

const plat::DialogTemplate& selectionTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{kStatusSelectionDialog,
                                          "Status Viewers",
                                          {
                                              {StatusSelectionDialog::kList, ControlKind::kListView, {},
                                               plat::style::kMultiSelect},
                                              {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          },
                                          40506};
    return tpl;
}

} // namespace

StatusSelectionDialog::StatusSelectionDialog(ServiceManagerWindow& console, ServiceHolder& holder)
    : Dialog(selectionTemplate(), resources()), console_(console), holder_(holder)
{
}

bool StatusSelectionDialog::onInitDialog()
{
    // A failed load is reported, but the dialog still opens with whatever the holder has.
    if (const DWORD e = holder_.load())
        showRegistryError(handle(), e);
    plat::Control* list = control(kList);
    list->addColumn(resourceText(16035), 260);
    for (int i = 0; i < holder_.count(); ++i)
        if (!isDisabled(holder_.at(i)) && !isRemoved(holder_.at(i))) {
            // The row carries the index of the entry pushed next, not the record's number. With
            // record 1 of three disabled, the rows carry 0 and 1 while records_ holds 0 and 2.
            list->addItem(libraryName(holder_.at(i)), static_cast<DWORD>(records_.size()));
            records_.push_back(i);
        }
    if (list->itemCount() > 0)
        list->setSelection(0);
    return true;
}

void StatusSelectionDialog::onEvent(const plat::ControlEvent& e)
{
    // Only a double click on a row counts as OK; item is negative when no row was hit.
    if (e.controlId == kList && e.kind == plat::ControlEvent::kDoubleClicked && e.item >= 0) {
        onOK();
        return;
    }
    Dialog::onEvent(e);
}

void StatusSelectionDialog::onOK()
{
    std::vector<int> chosen;
    // Rows lead back to record numbers through their item data, as skipped records make the two
    // differ.
    for (int row : control(kList)->selectedItems())
        chosen.push_back(records_.at(control(kList)->itemData(row)));
    console_.openViewers(holder_, chosen, false);
    endDialog(plat::IDOK);
}

} // namespace svmgr
