// core/util/msg/msgstatus.cpp — the process's modeless status window: the
// current text, three history lines, a progress mark and an optional Cancel.
//
// The window also keeps its thread alive while a call to a library server
// waits for its answer: the thread that uses it waits with it
// (platform/callwait.h), pumping its messages, showing the bytes moved next
// to the progress mark and, once a call has lasted a while, offering Cancel,
// which abandons the call.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include "core/util/sysutil.h"
#include "platform/callwait.h"
#include "platform/windowlist.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace qanmsg;

namespace {

// Strings of the message module for the window's own texts.
constexpr UINT kIdsStatusCaption = 1300;
constexpr UINT kIdsStatusCancel = 1301;
constexpr UINT kIdsStatusSent = 1313;       // "%1!d! of %2!d! KB sent"
constexpr UINT kIdsStatusReceived = 1314;   // "%1!d! KB received"
constexpr UINT kIdsStatusWaiting = 1315;    // "waiting %1!d! s"
constexpr UINT kIdsStatusCallText = 1316;   // the text of a window a waiting call opened

constexpr std::size_t kLineMax = 149;
constexpr std::size_t kTextMax = 512;
constexpr int kPumpsBeforeAnything = 20;
constexpr const char* kProgressMarks[] = {"|", "/", "---", "|"};
constexpr WORD kProgressSteps = 4;
// A call to a server that lasts this long may be cancelled from the window.
constexpr DWORD kOfferCancelAfterMs = 1000;
constexpr DWORD kProgressEveryMs = 250;
constexpr int kWindowWidth = 560;

plat::DialogTemplate statusTemplate()
{
    using plat::ControlKind;
    return plat::DialogTemplate(VYXDMMSG_IDD_STATUS, "Status",
                                {
                                    {VYXDMMSG_IDC_STATUS_TEXT, ControlKind::kStatic},
                                    {VYXDMMSG_IDC_STATUS_HISTORY1, ControlKind::kStatic},
                                    {VYXDMMSG_IDC_STATUS_HISTORY2, ControlKind::kStatic},
                                    {VYXDMMSG_IDC_STATUS_HISTORY3, ControlKind::kStatic},
                                    {VYXDMMSG_IDC_STATUS_PROGRESS, ControlKind::kStatic},
                                    {plat::IDCANCEL, ControlKind::kButton, "Cancel", plat::style::kHidden,
                                     kIdsStatusCancel},
                                },
                                kIdsStatusCaption);
}

class StatusWindow : public plat::Dialog {
public:
    StatusWindow() : Dialog(statusTemplate(), messageModule()) {}

    void setCancelFlag(SHORT* flag) noexcept { cancelled_ = flag; }

    void setText(const std::string& text) { setItemText(VYXDMMSG_IDC_STATUS_TEXT, cutText(text, kLineMax)); }

    void pushLine(const std::string& text)
    {
        setItemText(VYXDMMSG_IDC_STATUS_HISTORY1, itemText(VYXDMMSG_IDC_STATUS_HISTORY2));
        setItemText(VYXDMMSG_IDC_STATUS_HISTORY2, itemText(VYXDMMSG_IDC_STATUS_HISTORY3));
        setItemText(VYXDMMSG_IDC_STATUS_HISTORY3, cutText(text, kLineMax));
    }

protected:
    bool onInitDialog() override
    {
        for (int id = VYXDMMSG_IDC_STATUS_TEXT; id <= VYXDMMSG_IDC_STATUS_HISTORY3; ++id)
            setItemText(id, "");
        cancelled_ = nullptr;
        // Wide enough for a line naming a file: the window is not sized
        // again as its texts change.
        plat::Rect r = rect();
        r.width = std::max(r.width, kWindowWidth);
        move(r);
        centerOn(owner());
        return false;   // a status display takes no focus
    }

    void onCancel() override
    {
        if (cancelled_)
            *cancelled_ = 1;
        pressed = true;              // a call waiting for its server is abandoned
        endDialog(plat::IDCANCEL);   // hidden; the window stays until it is closed
    }

    void onCommand(UINT id) override
    {
        if (id == static_cast<UINT>(plat::IDCANCEL))
            onCancel();
    }

public:
    bool pressed = false;   // Cancel was pressed while the window is open

private:
    SHORT* cancelled_ = nullptr;
};

// One per process; used by the user interface thread only.
struct StatusState {
    SHORT mode = 1;
    SHORT cancelOption = 0;
    SHORT* cancelled = nullptr;
    std::unique_ptr<StatusWindow> window;
    WORD progress = 0;
    // The call to a server being waited for.
    bool callOffersCancel = false;
    DWORD callShownAtMs = 0;
    bool callOpenedWindow = false;   // the window was opened by that call, and goes with it
    bool callCancelShown = false;    // the call shows Cancel (it may still be abandoned)
    int quietCalls = 0;              // no call opens the window while above 0
};

StatusState& statusState()
{
    static StatusState* state = new StatusState;   // the window may outlive static destruction
    return *state;
}

void closeWindow(StatusState& s)
{
    if (!s.window)
        return;
    const HWND parent = s.window->owner();
    plat::Window* p = plat::windowFromHandle(parent);
    const bool parentDisabled = p && !p->isEnabled();
    if (parentDisabled)
        p->enable(true);
    s.window->show(false);
    s.window->destroy();
    s.window.reset();
    s.callOpenedWindow = false;
    s.callOffersCancel = false;
    if (parentDisabled)
        if (plat::Window* again = plat::windowFromHandle(parent))
            again->enable(true);
}

// What the progress control shows for a call: the next mark and how far the
// call has come.
std::string callProgressText(StatusState& s, const plat::CallProgress& p)
{
    char text[kLineMax + 1] = {};
    if (p.toSend > 0 && p.sent < p.toSend)
        vyxdmmsg_messagesRscSNPrintf(text, sizeof text, kIdsStatusSent, static_cast<int>((p.sent + 1023) / 1024),
                                     static_cast<int>((p.toSend + 1023) / 1024));
    else if (p.received > 0)
        vyxdmmsg_messagesRscSNPrintf(text, sizeof text, kIdsStatusReceived,
                                     static_cast<int>((p.received + 1023) / 1024));
    else
        vyxdmmsg_messagesRscSNPrintf(text, sizeof text, kIdsStatusWaiting, static_cast<int>(p.elapsedMs / 1000));
    const std::string mark = kProgressMarks[s.progress];
    s.progress = static_cast<WORD>((s.progress + 1) % kProgressSteps);
    return mark + "  " + text;
}

// The window a waiting call opens: over the active window, else over a
// window of this process that is shown and takes input; false when there is
// none (nobody to see it).
bool openWindowForCall(StatusState& s)
{
    HWND owner = plat::activeWindow();
    if (!owner || !plat::isWindowVisible(owner) || !plat::isWindowEnabled(owner)) {
        owner = HWND{};
        for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
            if (w.local && plat::isWindowVisible(w.handle) && plat::isWindowEnabled(w.handle)) {
                owner = w.handle;
                break;
            }
    }
    if (!owner)
        return false;
    auto window = std::make_unique<StatusWindow>();
    if (!window->createModeless(owner))
        return false;
    s.window = std::move(window);
    s.callOpenedWindow = true;
    s.callOffersCancel = false;
    char text[kLineMax + 1] = {};
    vyxdmmsg_messagesGetVyxMsgStringFromId(text, sizeof text, kIdsStatusCallText);
    s.window->setText(text);
    s.window->setCancelFlag(s.cancelOption != 0 ? s.cancelled : nullptr);
    return true;
}

// The waiter of a thread that uses the status window, called while one of
// its calls to a server runs.
bool waitWithStatusWindow(const plat::CallProgress& p, void*)
{
    StatusState& s = statusState();
    if (p.phase == plat::CallProgress::kEnded) {
        if (s.window && s.window->exists() && s.callOpenedWindow)
            closeWindow(s);
        else if (s.window && s.window->exists() && s.callOffersCancel) {
            s.window->showControl(plat::IDCANCEL, s.cancelOption != 0);
            s.window->setItemText(VYXDMMSG_IDC_STATUS_PROGRESS, "");
        }
        s.callOpenedWindow = false;
        s.callOffersCancel = false;
        return true;
    }
    vyxutil_utlPeekMessage();
    if (s.window && !s.window->exists()) {
        s.window.reset();   // gone with its owner
        s.callOpenedWindow = false;
    }
    if (p.phase == plat::CallProgress::kStarted) {
        s.callShownAtMs = 0;
        s.progress = 0;   // each call's marks start afresh
        s.callOffersCancel = false;
    }
    if (!s.window && (p.elapsedMs < kOfferCancelAfterMs || s.mode == 3 || s.quietCalls > 0 ||
                      !openWindowForCall(s)))
        return true;
    if (s.window->pressed)
        return false;
    if (!s.window->isVisible() || p.elapsedMs < kOfferCancelAfterMs)
        return true;
    // Cancel while it still stops the call: a call whose request has gone
    // out whole may have to be waited for (the server acts on it).
    if (!s.callOffersCancel || s.callCancelShown != p.mayAbandon) {
        s.window->showControl(plat::IDCANCEL, p.mayAbandon);
        s.callOffersCancel = true;
        s.callCancelShown = p.mayAbandon;
    }
    if (s.callShownAtMs == 0 || p.elapsedMs - s.callShownAtMs >= kProgressEveryMs) {
        s.window->setItemText(VYXDMMSG_IDC_STATUS_PROGRESS, callProgressText(s, p));
        s.callShownAtMs = p.elapsedMs;
    }
    return true;
}

// The calling thread waits for its servers with the status window, unless
// it waits in a way of its own.
void waitForServersWithStatusWindow()
{
    const plat::CallWaiter current = plat::callWaiter(nullptr);
    if (!current)
        plat::setCallWaiter(waitWithStatusWindow, nullptr);
}

void statusDisplay(HWND parent, LONG* opened, plat::ModuleHandle module, int operation, int seconds, UINT textId,
                   va_list arguments)
{
    waitForServersWithStatusWindow();
    StatusState& s = statusState();
    if (s.mode != 1 && s.mode != 2)
        return;
    for (int i = 0; i < kPumpsBeforeAnything; ++i)
        vyxutil_utlPeekMessage();
    if (s.window && !s.window->exists())
        s.window.reset();   // gone with its owner

    if (operation == kVyxStatusClose) {
        postDesktopStatus("");
        if (opened && *opened != 1)
            return;   // only the caller that opened the window closes it
        closeWindow(s);
        return;
    }
    if (!s.window) {
        if (operation == kVyxStatusClear || operation == kVyxStatusToTop || !parent)
            return;
        auto window = std::make_unique<StatusWindow>();
        // Handed a control (the folder dialog's tree), the window is owned
        // by the control's window: unowned, it stood beside a modal dialog
        // that took every click, and its Cancel could not be pressed.
        const HWND holder = plat::windowHoldingControl(parent);
        const HWND owner = plat::isWindowVisible(holder) && plat::isWindowEnabled(holder) ? holder : HWND{};
        if (!window->createModeless(owner))
            return;
        s.window = std::move(window);
        if (opened)
            *opened = 1;
        vyxutil_utlPeekMessage();
        // A message handled just now may have closed the new window.
        if (!s.window || !s.window->exists())
            return;
    }
    s.window->showControl(plat::IDCANCEL, s.cancelOption != 0);
    // The caller's flag only while it offers Cancel: the address stays, and
    // outlives the command that gave it.
    s.window->setCancelFlag(s.cancelOption != 0 ? s.cancelled : nullptr);
    vyxutil_utlPeekMessage();
    if (!s.window || !s.window->exists())
        return;

    switch (operation) {
    case kVyxStatusClear:
        s.window->setText("");
        for (int i = 0; i < 4; ++i)
            s.window->pushLine("");
        postDesktopStatus("");
        break;
    case kVyxStatusToTop:
        s.window->bringToTop();
        break;
    case kVyxStatusSetText:
    case kVyxStatusAddLine: {
        std::string text;
        if (textId != 0)
            formatText(text, module, textId, arguments, kTextMax);
        if (operation == kVyxStatusSetText) {
            s.window->setText(text);
            break;
        }
        s.window->pushLine(text);
        postDesktopStatus(text);
        if (seconds > 0)
            vyxutil_utlDelayBySeconds(static_cast<DWORD>(seconds));
        break;
    }
    case kVyxStatusProgress:
        s.window->setItemText(VYXDMMSG_IDC_STATUS_PROGRESS, kProgressMarks[s.progress]);
        s.progress = static_cast<WORD>((s.progress + 1) % kProgressSteps);
        break;
    default:
        break;
    }
}

} // namespace

void vyxdmmsg_dialogsStatusMsgDisplay(HWND parent, LONG* opened, plat::ModuleHandle module, int operation,
                                      int seconds, UINT textId, ...)
{
    va_list arguments;
    va_start(arguments, textId);
    try {
        statusDisplay(parent, opened, module, operation, seconds, textId, arguments);
    } catch (...) {
        plat::traceWarning(msgTrace(), "The status window could not be updated");
    }
    va_end(arguments);
}

void vyxdmmsg_dialogsStatusMsgSetDisplayMode(SHORT mode)
{
    waitForServersWithStatusWindow();
    StatusState& s = statusState();
    if (mode == 2 || mode == 3)
        s.mode = mode;
    else if (mode == 4)
        s.mode = 1;
    else if (s.mode != 2 && s.mode != 3)
        s.mode = mode;
}

void vyxdmmsg_dialogsStatusMsgSetCancelOption(SHORT* cancelled, SHORT option)
{
    StatusState& s = statusState();
    if (cancelled)
        s.cancelled = cancelled;
    s.cancelOption = option;
    if (s.window && s.window->exists())
        s.window->setCancelFlag(option != 0 ? s.cancelled : nullptr);
}

void vyxdmmsg_dialogsStatusMsgQuietCalls(SHORT quiet)
{
    StatusState& s = statusState();
    s.quietCalls = std::max(0, s.quietCalls + (quiet ? 1 : -1));
}
