// platform/window.cpp — the window registry, windows and dialogs, messages
// and timers.
//
// The registry keeps, for every live window, what other threads may ask about
// it (thread, title, class, visibility) and the z-order; the Window object
// itself is touched only on its own thread. Each thread has a queue of posted
// messages and a list of timers; pumping on that thread delivers them.

#include "platform/window.h"
#include "platform/windowfit.h"
#include "platform/windowlist.h"

#include "platform/headless.h"
#include "platform/inputfilter.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/slot.h"
#include "platform/statuswindow.h"
#include "platform/tracelog.h"
#include "platform/window_internal.h"
#include "platform/windowview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// Built at the first traced exception; guarded writes to it when a handler throws.
QanTraceLog& windowLog()
{
    static QanTraceLog log("QanPlatform");
    return log;
}

// The answer to one sent message, shared by the sending and the receiving thread. It is held
// through a shared_ptr, so either side may let go first. ready tells an answer of 0 from no answer
// yet.
struct Reply {
    std::mutex lock;
    std::condition_variable done;
    bool ready = false;
    LRESULT value = 0;

    // value is written before ready and under the lock, so a waiter that sees ready also sees the
    // value.
    void set(LRESULT v)
    {
        std::lock_guard guard(lock);
        value = v;
        ready = true;
        done.notify_all();
    }
};

// Names its window by id and not by pointer: the window may be gone when the message is taken, and
// the id then leads to nothing.
struct Posted {
    std::uint32_t window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<Reply> reply;   // set for a message sent from another thread
};

// due is the next time it fires. A timer belongs to the queue of the thread that set it and is
// known by its window and id together.
struct Timer {
    std::uint32_t window = 0;
    UINT id = 0;
    Clock::duration interval{};
    Clock::time_point due{};
};

// Guarded by the registry's lock, which is also the lock that wake waits with. A thread sleeps on
// its own queue's wake in waitForMessages and is roused by postMessage and sendMessage.
struct ThreadQueue {
    std::deque<Posted> posted;
    std::vector<Timer> timers;
    std::condition_variable wake;
};

// The copy of a window's state that other threads read in place of the Window. syncEntry refreshes
// title, class, visible and enabled; thread, popup, docked and owner are set at creation and stay
// as they were.
struct WindowEntry {
    std::thread::id thread;
    std::uint32_t threadNumber = 0;
    bool popup = false;
    std::string title;
    std::string className;
    bool visible = false;
    bool enabled = true;
    bool fitsContents = false;   // its size follows the controls it shows (windowfit.h)
    // A child window without a caption: a bar docked in its frame, which is
    // never the active window (it has no caption to light and takes no keys).
    bool docked = false;
    WindowHandle owner;
};

// One lock guards all the members. It is not recursive, so the code here copies what it needs,
// lets go, and then calls handlers or the view, which may well come back into the registry.
struct Registry {
    std::mutex lock;
    std::map<std::uint32_t, WindowEntry> windows;
    std::map<std::uint32_t, std::uint32_t> controls;   // control handle -> its window
    std::vector<std::uint32_t> zorder;   // top first
    std::map<std::thread::id, ThreadQueue> queues;

    // Makes the queue at the first use by a thread; the caller holds the lock. Queues are not
    // erased and map nodes do not move, so the reference outlasts a wait that releases the lock.
    ThreadQueue& queueOf(std::thread::id thread) { return queues[thread]; }

    // Moves the id to the front: with 3, 5, 7 in the list, raising 7 gives 7, 3, 5. An id not yet
    // listed is added. The caller holds the lock.
    void raise(std::uint32_t id)
    {
        zorder.erase(std::remove(zorder.begin(), zorder.end(), id), zorder.end());
        zorder.insert(zorder.begin(), id);
    }
};

Registry& registry()
{
    static Registry* r = new Registry;   // lives as long as the process
    return *r;
}

// The USER timer floor: shorter intervals are raised to it.
constexpr Clock::duration kMinimumTimer = std::chrono::milliseconds(10);
// pumpMessages stops after this many posted messages, so that a handler
// that posts to itself cannot hold the thread forever.
constexpr int kMaxMessagesPerPump = 10000;

// A key pressed, as another program posts it (WM_KEYDOWN), and the keys
// that act on their own.
constexpr UINT kKeyDownMessage = WM_KEYDOWN;
constexpr WPARAM kTabKey = 0x09, kReturnKey = 0x0D, kEscapeKey = 0x1B;

// Tab: the focus moves to the next control, in template order, that takes
// it (shown, enabled, not a label or a progress bar), round to the first.
void focusNextControl(Window& window) noexcept
{
    // These are indexes into the window's controls, not control ids; controlAt turns them into
    // controls.
    std::vector<int> order;
    try {
        order = window.tabOrder();
    } catch (...) {
        return;
    }
    const int count = static_cast<int>(order.size());
    // Stays -1 when no control has the focus, so that the search below starts at the first one.
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (window.controlAt(order[static_cast<std::size_t>(i)]).id() == window.focus())
            at = i;
    // With 3 controls and the focus on the last (at 2), the first step looks at (2 + 1 + 3) % 3 =
    // 0, the first control. Starting from -1 also gives 0. The last step comes back to the control
    // that had the focus; an empty window skips the loop.
    for (int step = 1; step <= count; ++step) {
        const Control& c = window.controlAt(order[static_cast<std::size_t>((at + step + count) % count)]);
        if (c.isVisible() && c.isEnabled() && c.kind() != ControlKind::kStatic && c.kind() != ControlKind::kProgress) {
            window.setFocus(c.id());
            return;
        }
    }
}

// The window of an id if it lives on the calling thread.
Window* localWindow(std::uint32_t id) noexcept
{
    return Slot<Window>::fromId(id).get();
}

// Runs a handler and logs what it throws. The callers are noexcept, so an exception passing
// through them would end the process. Work a handler did before it threw stays done.
template <class F>
void guarded(const char* what, F&& f) noexcept
{
    try {
        f();
    } catch (const std::exception& e) {
        tracef(windowLog(), kTraceError, "%s: an exception left the handler: %s", what, e.what());
    } catch (...) {
        tracef(windowLog(), kTraceError, "%s: an exception left the handler", what);
    }
}

// --- The view

std::atomic<WindowView*> g_view{nullptr};
// Kept until the first call of windowView, which is when a view is made.
std::atomic<WindowViewFactory> g_offered{nullptr};
// Held while a view is chosen or replaced, so that the two cannot cross.
std::mutex g_viewChoice;

// Names a window in error texts: template 12 gives "dialog 12", a window built in code gives its
// title in quotes.
std::string describe(const Window& w)
{
    if (w.templateId() != 0)
        return "dialog " + std::to_string(w.templateId());
    return "window \"" + w.title() + "\"";
}

} // namespace

// Calls the protected handlers of a window for the free functions here.
struct WindowDispatch {
    // Opens the protected deliverMessage to the message loop and to sendMessage; the caller must
    // be on the window's own thread.
    static LRESULT message(Window& w, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return w.deliverMessage(message, wParam, lParam);
    }
    // Copies the fields that other threads may ask for into the registry. It runs on the window's
    // thread, the one place where the Window's members may be read, and does nothing for a window
    // that is not registered.
    static void syncEntry(const Window& w) noexcept
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        auto it = r.windows.find(w.handle_.id);
        if (it == r.windows.end())
            return;
        it->second.title = w.title_;
        it->second.className = w.className_;
        it->second.visible = w.visible_;
        it->second.enabled = w.enabled_;
    }
};

WindowView::~WindowView() = default;

// Returns the view in use and picks one at the first call. Later calls take the short way through
// the atomic without a lock.
WindowView& windowView() noexcept
{
    if (WindowView* v = g_view.load(std::memory_order_acquire))
        return *v;
    std::lock_guard guard(g_viewChoice);
    // Looked at again under the lock: two threads may both have found no view, and the second must
    // take the first one's choice.
    if (WindowView* v = g_view.load(std::memory_order_acquire))
        return *v;
    WindowView* chosen = nullptr;
    // QAN_UI set to "headless" passes over an offered factory. The headless view also serves when
    // no factory was offered or when the factory returns null.
    const char* ui = std::getenv("QAN_UI");
    const bool forceHeadless = ui && std::string_view(ui) == "headless";
    if (!forceHeadless)
        if (WindowViewFactory factory = g_offered.load(std::memory_order_acquire))
            chosen = factory();
    if (!chosen)
        chosen = &headlessView();
    // The release store pairs with the acquire loads above, so a thread that sees the pointer also
    // sees the finished view.
    g_view.store(chosen, std::memory_order_release);
    return *chosen;
}

WindowView* setWindowView(WindowView* view) noexcept
{
    std::lock_guard guard(g_viewChoice);
    // A null view stands for the headless one, so the stored pointer does not go back to null. The
    // result is the view replaced, or null when none had been chosen yet.
    return g_view.exchange(view ? view : &headlessView(), std::memory_order_acq_rel);
}

void offerWindowView(WindowViewFactory factory) noexcept
{
    // Takes effect only if windowView has not chosen a view yet; once one is in place the offer is
    // not looked at.
    g_offered.store(factory, std::memory_order_release);
}

namespace {
std::atomic<HostWindowSource> g_hostWindow{nullptr};
} // namespace

void setHostWindowSource(HostWindowSource source) noexcept
{
    g_hostWindow.store(source, std::memory_order_release);
}

std::uint64_t hostWindow() noexcept
{
    const HostWindowSource source = g_hostWindow.load(std::memory_order_acquire);
    // 0 when no source is set, which callers read as no host window.
    return source ? source() : 0;
}

namespace {

// A dialog handed a pane shown in place inside another of this program's
// windows (the desktop's message pane, whose window asks the library) is
// owned by the window the pane lies in: the pane's rectangle counts in
// that window's pixels, so a dialog centred on it opened at the screen's
// corner, and the pane alone was disabled while the dialog ran, the
// desktop around it taking clicks. Only a pane in a window of its own that
// shows is followed, never a child window (the viewer's documents keep
// theirs), and not in a program whose windows belong to another program's
// window (the office's add-in, whose forms stay where the office put
// them).
WindowHandle windowAPaneLiesIn(WindowHandle owner) noexcept
{
    if (g_hostWindow.load(std::memory_order_acquire) != nullptr)
        return owner;
    constexpr int kDeepestPane = 16;
    // Climbs from a pane to the window that holds it, and on from there if that is a pane too. It
    // ends at the first window without a host, at a child window, or below a host that is hidden
    // or minimized. Hosts that named each other in a ring would stop it after 16 steps.
    for (int depth = 0; depth < kDeepestPane; ++depth) {
        // Finds windows of the calling thread only, so an owner living on another thread is
        // returned unchanged.
        const Window* pane = windowFromHandle(owner);
        if (!pane || pane->isChild() || !pane->hostWindow())
            break;
        const Window* host = windowFromHandle(pane->hostWindow());
        if (!host || !host->isVisible() || host->isMinimized())
            break;
        owner = pane->hostWindow();
    }
    return owner;
}

} // namespace

// --- Window

Window::Window() = default;

Window::Window(const DialogTemplate& tpl, ModuleHandle resources) : template_(tpl), resources_(resources)
{
    // The template's own caption; create replaces it when the caption's string can be loaded from
    // the resources.
    title_ = tpl.caption;
}

Window::~Window()
{
    // A derived class's part is already gone here, so its onDestroy is not reached. A class that
    // needs its handler to run must call destroy itself, at the latest in its own destructor.
    destroy();
}

// Makes the controls anew from the template at every create, so a dialog opened a second time
// starts with fresh ones and not with what was typed before.
void Window::buildControls() noexcept
{
    if (template_.id == 0 && template_.controls.empty())
        return;   // a window built in code keeps the controls it was given
    // Frees the Control objects of the last time; pointers kept to them end here.
    controls_.clear();
    for (const ControlTemplate& tpl : template_.controls) {
        ControlTemplate resolved = tpl;
        std::string loaded;
        // loadString returns 0 on success. When it fails, the text written in the template stays.
        if (tpl.textId != 0 && resources_ && loadString(resources_, tpl.textId, loaded) == 0)
            resolved.text = std::move(loaded);
        // The first control of an id wins: of two templates with id 5 the second is dropped, since
        // lookups by id could not reach it.
        if (!control(resolved.id))
            controls_.push_back(std::make_unique<Control>(*this, resolved));
    }
}

namespace {

// The input filters of this thread's windows, by window id (few: one per
// running modal loop).
thread_local std::map<std::uint32_t, InputFilter> t_inputFilters;

} // namespace

// Brings the window to life on the calling thread, which owns it from then on. Slot, registry,
// control handles and view are set up in that order, and onCreate runs last so that it finds a
// working window. True does not promise that the window still exists: onCreate may have destroyed
// it.
bool Window::create(WindowHandle owner) noexcept
{
    if (exists())
        return false;
    // The slot's id becomes the handle; 0 means that none was to be had, and the window stays as
    // it was.
    const std::uint32_t id = Slot<Window>::adopt(this).id();
    if (id == 0)
        return false;
    handle_ = WindowHandle{id};
    // A stale owner is dropped rather than refused: the window is then created without one.
    owner_ = isWindow(owner) ? owner : WindowHandle{};
    // Applies to dialogs that are not panes themselves; other windows keep the owner they were
    // given.
    if (!hostWindow_ && dynamic_cast<const Dialog*>(this))
        owner_ = windowAPaneLiesIn(owner_);
    if (template_.captionId != 0 && resources_) {
        std::string loaded;
        if (loadString(resources_, template_.captionId, loaded) == 0)
            title_ = std::move(loaded);
    }
    // Before the window is registered or shown to the view, so that both meet it with its controls
    // in place.
    buildControls();
    visible_ = false;
    enabled_ = true;
    minimized_ = false;
    focus_ = 0;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        WindowEntry e;
        e.thread = std::this_thread::get_id();
        e.threadNumber = currentThreadId();
        e.popup = dynamic_cast<const Dialog*>(this) != nullptr;
        e.title = title_;
        e.className = className_;
        e.docked = child_ && !captioned_;
        e.owner = owner_;
        r.windows[id] = std::move(e);
        r.zorder.insert(r.zorder.begin(), id);
        // Makes this thread's queue, although nothing is in it yet.
        r.queueOf(std::this_thread::get_id());
    }
    // Follows the registration, because a control's handle is resolved through the entry of its
    // window.
    for (auto& c : controls_)
        giveHandle(*c);
    windowView().windowCreated(*this);
    detail::announceWindows();
    guarded("onCreate", [&] { onCreate(); });
    return true;
}

// Ends the window on its own thread: owned windows first, then the handler, the view, the registry
// and at last the slot. Handlers that run on the way may destroy this window themselves, hence the
// repeated checks. The Window object remains and can be created again.
bool Window::destroy() noexcept
{
    if (!exists())
        return false;
    // Windows owned by this one go first, as their owner's end ends them.
    std::vector<std::uint32_t> owned;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        // The ids are gathered first, because destroying a window takes this lock and erases from
        // this map. Windows owned from other threads are left alone, as their objects may not be
        // touched here.
        for (const auto& [id, e] : r.windows)
            if (e.owner == handle_ && e.thread == std::this_thread::get_id())
                owned.push_back(id);
    }
    for (std::uint32_t id : owned)
        if (Window* w = localWindow(id))
            w->destroy();
    if (!exists())
        return false;   // a handler destroyed it meanwhile

    // Called while handle, controls and registry entry are still valid, so that the handler can
    // read the controls for the last time.
    guarded("onDestroy", [&] { onDestroy(); });
    if (!exists())
        return true;
    windowView().windowDestroyed(*this);
    for (auto& c : controls_)
        takeHandle(*c);
    // Messages sent from other threads that this window will not get to. They are collected under
    // the registry lock and answered after it is released.
    std::vector<std::shared_ptr<Reply>> unanswered;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.windows.erase(handle_.id);
        r.zorder.erase(std::remove(r.zorder.begin(), r.zorder.end(), handle_.id), r.zorder.end());
        ThreadQueue& q = r.queueOf(std::this_thread::get_id());
        // The window's timers and waiting messages are removed from the calling thread's queue,
        // the one they were filed in, so destroy must run on the window's thread.
        std::erase_if(q.timers, [&](const Timer& t) { return t.window == handle_.id; });
        for (auto it = q.posted.begin(); it != q.posted.end();) {
            if (it->window == handle_.id) {
                if (it->reply)
                    unanswered.push_back(it->reply);
                it = q.posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Answers 0, which releases the senders at once instead of leaving them to find out that the
    // window is gone.
    for (auto& reply : unanswered)
        reply->set(0);
    t_inputFilters.erase(handle_.id);
    // From here on the id leads to nothing, so handles kept elsewhere read as stale.
    Slot<Window>::fromId(handle_.id).release();
    handle_ = {};
    visible_ = false;
    detail::announceWindows();
    return true;
}

// The common end of the setters: first the registry, then the view, so that a view which asks for
// the window by handle gets the new state. Before create it does nothing; create reads the fields
// itself.
void Window::windowChanged() noexcept
{
    if (!exists())
        return;
    WindowDispatch::syncEntry(*this);
    windowView().windowChanged(*this);
    detail::announceWindows();
}

void Window::setTitle(std::string_view title) noexcept
{
    if (title_ == title)
        return;
    title_.assign(title);
    windowChanged();
}

void Window::setAcceptDrops(bool on) noexcept
{
    if (acceptsDrops_ == on)
        return;
    acceptsDrops_ = on;
    windowChanged();
}

DWORD Window::onDragOver(IDataObject* /*data*/, const DropPoint& /*at*/)
{
    return 0;   // DROPEFFECT_NONE
}

DWORD Window::onDrop(IDataObject* /*data*/, const DropPoint& /*at*/)
{
    return 0;
}

void Window::setClassName(std::string_view name) noexcept
{
    className_.assign(name);
    windowChanged();
}

void Window::show(bool on) noexcept
{
    // The window goes to the top even when it is visible already. In that case the function
    // returns below without telling the view; bringToTop is the call that tells it.
    if (on && exists()) {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.raise(handle_.id);
    }
    if (visible_ == on)
        return;
    visible_ = on;
    windowChanged();
}

void Window::enable(bool on) noexcept
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    windowChanged();
}

void Window::minimize(bool on) noexcept
{
    if (minimized_ == on)
        return;
    minimized_ = on;
    windowChanged();
}

void Window::setMinimumSize(int width, int height) noexcept
{
    // Negative values become 0, which means no minimum in that direction.
    minimum_ = {std::max(0, width), std::max(0, height)};
    windowChanged();
    // Moving the window to where it is applies the new minimum: one 100 wide with a minimum of 150
    // grows to 150 and gets onSize.
    move(rect_);
}

// Sets the place after raising the size to the minimum. A rectangle that comes out unchanged
// notifies nobody, so a handler that moves the window to the same place again does not loop.
void Window::move(const Rect& given) noexcept
{
    Rect rect = given;
    if (minimum_.cx > 0)
        rect.width = std::max<int>(rect.width, minimum_.cx);
    if (minimum_.cy > 0)
        rect.height = std::max<int>(rect.height, minimum_.cy);
    if (rect_ == rect)
        return;
    // Worked out before rect_ is overwritten; a move without a new size does not call onSize.
    const bool resized = rect_.width != rect.width || rect_.height != rect.height;
    rect_ = rect;
    windowChanged();
    // The view has been called in between, so the window is checked again before its handler runs.
    if (resized && exists()) {
        try {
            onSize(rect.width, rect.height);
        } catch (...) {
            // a handler's failure leaves the controls where they were
        }
    }
}

// A parent of 800 by 600 at (100, 50) puts a window of 200 by 100 at (400, 300). The screen takes
// the parent's place when that is hidden, minimized, on another thread or the window itself.
void Window::centerOn(WindowHandle parent) noexcept
{
    Rect area = windowView().screen();
    if (Window* p = windowFromHandle(parent); p && p != this && p->isVisible() && !p->isMinimized())
        area = p->rect();
    Rect r = rect_;
    r.x = area.x + (area.width - r.width) / 2;
    r.y = area.y + (area.height - r.height) / 2;
    move(r);
}

// A child's rectangle counts from the control that hosts it. A child at (10, 20) in a control
// placed at (5, 30) of a window at (100, 100) lies at (115, 150). The parent is asked the same
// way, so nested children add up.
Rect Window::rectOnScreen() const noexcept
{
    Rect r = rect_;
    const Window* parent = child_ ? windowFromHandle(hostWindow_) : nullptr;
    // A window that is no child, or whose parent cannot be found, has its rectangle in screen
    // pixels already; the second test stops a window that names itself as host.
    if (!parent || parent == this)
        return r;
    const Rect outer = parent->rectOnScreen();
    r.x += outer.x;
    r.y += outer.y;
    if (const Control* in = parent->control(hostControl_); in && in->placement()) {
        r.x += in->placement()->left;
        r.y += in->placement()->top;
    }
    return r;
}

void Window::bringToTop() noexcept
{
    if (!exists())
        return;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.raise(handle_.id);
    }
    windowChanged();
}

bool Window::invalidate() noexcept
{
    if (!exists())
        return false;
    windowView().windowInvalidated(*this);
    return true;
}

// The pointer is valid until the controls are built anew or the window ends, so code that lets
// handlers run has to ask again afterwards.
Control* Window::control(int id) noexcept
{
    for (auto& c : controls_)
        if (c->id() == id)
            return c.get();
    return nullptr;
}

const Control* Window::control(int id) const noexcept
{
    for (const auto& c : controls_)
        if (c->id() == id)
            return c.get();
    return nullptr;
}

WindowHandle Window::controlHandle(int id) const noexcept
{
    const Control* c = control(id);
    return c ? c->handle() : WindowHandle{};
}

Control* Window::addControl(const ControlTemplate& tpl) noexcept
{
    // Refuses an id that is already taken, as lookups would find the first control and not the new
    // one.
    if (control(tpl.id))
        return nullptr;
    controls_.push_back(std::make_unique<Control>(*this, tpl));
    // A window not yet created gets its control handles in create. One made from a template drops
    // its controls there and builds them again, so additions to it belong after create.
    if (exists())
        giveHandle(*controls_.back());
    windowChanged();
    return controls_.back().get();
}

// Registers a control under a handle of its own, so that other code can name it as it names a
// window. A control that has a handle keeps it; when no slot is free it stays without one and is
// still reached by its id.
void Window::giveHandle(Control& c) noexcept
{
    if (c.handle_)
        return;
    const std::uint32_t id = Slot<Control>::adopt(&c).id();
    if (id == 0)
        return;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.controls[id] = handle_.id;
    c.handle_ = WindowHandle{id};
}

// The registry entry goes before the slot is released, so that no lookup finds the entry of a
// control whose slot is already free.
void Window::takeHandle(Control& c) noexcept
{
    if (!c.handle_)
        return;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.controls.erase(c.handle_.id);
    }
    Slot<Control>::fromId(c.handle_.id).release();
    c.handle_ = {};
}

std::string Window::itemText(int id) const
{
    const Control* c = control(id);
    return c ? c->text() : std::string();
}

bool Window::setItemText(int id, std::string_view text) noexcept
{
    Control* c = control(id);
    return c && c->setText(text);
}

int Window::isChecked(int id) const noexcept
{
    const Control* c = control(id);
    // A control that does not exist reads as unchecked.
    return c ? c->checked() : BST_UNCHECKED;
}

bool Window::setChecked(int id, int state) noexcept
{
    Control* c = control(id);
    return c && c->setChecked(state);
}

bool Window::enableControl(int id, bool on) noexcept
{
    Control* c = control(id);
    if (!c)
        return false;
    c->setEnabled(on);
    return true;
}

bool Window::showControl(int id, bool on) noexcept
{
    Control* c = control(id);
    if (!c)
        return false;
    c->setVisible(on);
    return true;
}

// Lists indexes of controls in the order Tab visits them. The first pass takes the ordinary ones,
// the second those marked kLastInTabOrder, which count only when placesControls_ is set. Of A, B
// and C with B marked this gives 0, 2, 1.
std::vector<int> Window::tabOrder() const
{
    std::vector<int> order;
    order.reserve(controls_.size());
    for (int last = 0; last < 2; ++last)
        for (int i = 0; i < controlCount(); ++i)
            if ((placesControls_ && controlAt(i).hasStyle(style::kLastInTabOrder)) == (last == 1))
                order.push_back(i);
    return order;
}

bool Window::setFocus(int id) noexcept
{
    // Id 0 takes the focus away from every control; any other id must exist.
    if (id != 0 && !control(id))
        return false;
    if (id == focus_)
        return true;
    const int old = focus_;
    // Set before the handlers run, so that one told of the lost focus already reads the new one.
    focus_ = id;
    if (old != 0)
        deliver({old, ControlEvent::kFocusLost});
    // The kFocusLost handler may have moved the focus elsewhere; the control passed over is then
    // not told that it gained it.
    if (id != 0 && focus_ == id)
        deliver({id, ControlEvent::kFocusGained});
    // The registry holds no focus, so telling the view is enough.
    if (exists())
        windowView().windowChanged(*this);
    return true;
}

void Window::setMenu(const Menu& menu) noexcept
{
    // The window keeps its own copy; later changes to the caller's menu do not reach it, and
    // pointers into the former menu end here.
    menu_ = std::make_unique<Menu>(menu);
    windowChanged();
}

void Window::removeMenu() noexcept
{
    menu_.reset();
    windowChanged();
}

// Starts a timer on the calling thread's queue, which must be the window's own thread for it to be
// delivered. An interval of 3 ms is raised to 10.
bool Window::setTimer(UINT id, UINT ms) noexcept
{
    if (!exists())
        return false;
    const Clock::duration interval = std::max<Clock::duration>(std::chrono::milliseconds(ms), kMinimumTimer);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ThreadQueue& q = r.queueOf(std::this_thread::get_id());
    for (Timer& t : q.timers) {
        // Setting a timer that is already running restarts it from now with the new interval, so
        // an id has at most one timer per window.
        if (t.window == handle_.id && t.id == id) {
            t.interval = interval;
            t.due = Clock::now() + interval;
            return true;
        }
    }
    q.timers.push_back({handle_.id, id, interval, Clock::now() + interval});
    return true;
}

bool Window::killTimer(UINT id) noexcept
{
    if (!exists())
        return false;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ThreadQueue& q = r.queueOf(std::this_thread::get_id());
    const auto before = q.timers.size();
    std::erase_if(q.timers, [&](const Timer& t) { return t.window == handle_.id && t.id == id; });
    // True when a timer was removed. One that dispatchThreadMessages has already picked as due is
    // dropped as well, since it asks hasTimer before delivering.
    return q.timers.size() != before;
}

bool Window::hasTimer(UINT id) const noexcept
{
    if (!exists())
        return false;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ThreadQueue& q = r.queueOf(std::this_thread::get_id());
    return std::any_of(q.timers.begin(), q.timers.end(),
                       [&](const Timer& t) { return t.window == handle_.id && t.id == id; });
}

// By default a click becomes a command with the control's id. Thus an OK button leads through
// Dialog::onCommand to onOK; an override that swallows clicks cuts that path.
void Window::onEvent(const ControlEvent& event)
{
    if (event.kind == ControlEvent::kClicked)
        onCommand(static_cast<UINT>(event.controlId));
}

void Window::onCommand(UINT) {}

void Window::onTimer(UINT) {}

LRESULT Window::onMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void Window::onInitMenuPopup(Menu&) {}

void Window::onClose()
{
    // A plain window ends when it is closed; a dialog overrides this and cancels instead.
    destroy();
}

void Window::controlChanged(Control& control) noexcept
{
    if (exists())
        windowView().controlChanged(*this, control);
}

namespace {

// The cause of the selections and text changes a user's action makes while
// it runs; what a handler selects or writes meanwhile is the program's own
// doing.
thread_local ControlEvent::Cause t_selectionCause = ControlEvent::kByProgram;

// Sets the cause for as long as it lives and puts the former one back, so scopes may nest: a
// user's action opens one, and deliver opens another around the handler.
class SelectionCauseScope {
public:
    explicit SelectionCauseScope(ControlEvent::Cause cause) noexcept : saved_(t_selectionCause)
    {
        t_selectionCause = cause;
    }
    // Runs on early returns too, so a refused action leaves no cause behind for later events.
    ~SelectionCauseScope() { t_selectionCause = saved_; }
    SelectionCauseScope(const SelectionCauseScope&) = delete;
    SelectionCauseScope& operator=(const SelectionCauseScope&) = delete;

private:
    ControlEvent::Cause saved_;
};

} // namespace

bool setInputFilter(WindowHandle handle, InputFilter filter) noexcept
{
    Window* w = windowFromHandle(handle);
    // A control's handle stands for the window that holds it.
    if (!w)
        if (Control* c = controlFromHandle(handle))
            w = &c->window();
    if (!w || !w->exists())
        return false;
    // Storing a filter may need memory. An empty filter removes the present one; a new one
    // replaces it, as a window has a single filter.
    try {
        if (filter)
            t_inputFilters[w->handle().id] = std::move(filter);
        else
            t_inputFilters.erase(w->handle().id);
    } catch (...) {
        return false;
    }
    return true;
}

// Offers an event to the window's filter alone and says whether the filter took it; unlike deliver
// it does not go on to onEvent.
bool passToInputFilter(WindowHandle handle, const ControlEvent& event) noexcept
{
    Window* w = windowFromHandle(handle);
    if (!w || !w->exists())
        return false;
    const auto f = t_inputFilters.find(w->handle().id);
    if (f == t_inputFilters.end())
        return false;
    InputFilter filter = f->second;   // a copy: the filter may remove itself while it runs
    bool taken = false;
    guarded("input filter", [&] { taken = filter(event); });
    return taken;
}

// The way of every control event to the window: the input filter first, which may keep it, then
// onEvent with the cause filled in.
void Window::deliver(const ControlEvent& event) noexcept
{
    if (!exists())
        return;
    if (auto f = t_inputFilters.find(handle_.id); f != t_inputFilters.end()) {
        // A copy: the filter may remove itself while it runs.
        InputFilter filter = f->second;
        bool taken = false;
        guarded("input filter", [&] { taken = filter(event); });
        // The filter may have closed the window, and then there is no one left to tell.
        if (taken || !exists())
            return;
    }
    ControlEvent tagged = event;
    // Selection and text changes that arrive as the program's take the cause of the action under
    // way: a text change during UserInput::type goes on as made by keyboard. A cause given in the
    // event itself is kept.
    if ((tagged.kind == ControlEvent::kSelectionChanged || tagged.kind == ControlEvent::kTextChanged) &&
        tagged.cause == ControlEvent::kByProgram)
        tagged.cause = t_selectionCause;
    // What the handler changes in turn is the program's doing, even inside a user's action.
    SelectionCauseScope handler(ControlEvent::kByProgram);
    guarded("onEvent", [&] { onEvent(tagged); });
}

UINT Window::acceleratorCommand(int virtualKey, DWORD modifiers) const noexcept
{
    // Only Shift, Control and Alt are compared; other bits on either side are ignored. The first
    // match wins, and 0 means no accelerator, so 0 cannot serve as a command.
    constexpr DWORD kModifiers = kAcceleratorShift | kAcceleratorControl | kAcceleratorAlt;
    for (const Accelerator& a : accelerators_)
        if (a.virtualKey == virtualKey && (a.modifiers & kModifiers) == (modifiers & kModifiers))
            return a.command;
    return 0;
}

// The one entrance for messages, posted, sent or made by UserInput. Commands, timers and closing
// go to their own handlers and answer 0, as do the keys handled here; the rest goes to onMessage,
// whose result is returned. A handler that throws also leaves the result 0.
LRESULT Window::deliverMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    LRESULT result = 0;
    if (!exists())
        return result;
    guarded("message handler", [&] {
        switch (message) {
        case WM_COMMAND:
            onCommand(commandIdOf(wParam));
            break;
        case WM_TIMER:
            // The timer's id travels in wParam, as dispatchThreadMessages puts it there.
            onTimer(static_cast<UINT>(wParam));
            break;
        case WM_CLOSE:
            onClose();
            break;
        case kKeyDownMessage:
            // A key pressed into the window from outside (the print
            // service dismissing a dialog): Return and Esc act as the user's
            // keys do, Tab moves the focus on.
            if (wParam == kReturnKey)
                UserInput(*this).pressEnter();
            else if (wParam == kEscapeKey)
                UserInput(*this).pressEscape();
            else if (wParam == kTabKey)
                focusNextControl(*this);
            else
                result = onMessage(message, wParam, lParam);
            break;
        default:
            result = onMessage(message, wParam, lParam);
            break;
        }
    });
    return result;
}

void Window::deliverInitMenu(Menu& menu) noexcept
{
    if (exists())
        guarded("onInitMenuPopup", [&] { onInitMenuPopup(menu); });
}

// --- Dialog

Dialog::Dialog(const DialogTemplate& tpl, ModuleHandle resources) : Window(tpl, resources) {}

// What doModal and createModeless share: creates the window, runs onInitDialog and places the
// first focus. False when the window could not be made or one of its handlers destroyed it.
bool Dialog::prepare(WindowHandle owner) noexcept
{
    // Cleared before create, so that an endDialog called from onCreate or onInitDialog is not
    // lost.
    ended_ = false;
    result_ = 0;
    if (!create(owner))
        return false;
    bool defaultFocus = true;
    guarded("onInitDialog", [&] { defaultFocus = onInitDialog(); });
    // Skipped when onInitDialog returned false or has already given a control the focus. If it
    // threw, the default focus is still set.
    if (exists() && defaultFocus && focus() == 0) {
        std::vector<int> order;
        try {
            order = tabOrder();
        } catch (...) {
        }
        // A tab strip is passed by for the first field of its page, as a
        // property sheet opens: a name typed as a tabbed editor opened went
        // to its tabs and was nowhere. The strip keeps the focus only where
        // nothing else takes it.
        int first = 0;
        for (int i : order) {
            const Control& c = controlAt(i);
            if (c.kind() == ControlKind::kStatic || c.kind() == ControlKind::kProgress || !c.isEnabled() ||
                !c.isVisible())
                continue;
            // The first control that is no tab strip ends the search: with strip 10 before edit 11
            // the focus goes to 11.
            if (c.kind() != ControlKind::kTab) {
                first = c.id();
                break;
            }
            if (first == 0)
                first = c.id();
        }
        if (first != 0)
            setFocus(first);
    }
    return exists();
}

// Runs the dialog until endDialog is called and returns its result. kDialogFailed stands for a
// dialog that is open already, could not be created, or whose modal loop failed.
int Dialog::doModal(WindowHandle owner) noexcept
{
    if (exists())
        return kDialogFailed;
    modal_ = true;
    if (!prepare(owner)) {
        modal_ = false;
        return kDialogFailed;
    }
    // The owner takes no input while the dialog runs.
    Window* ownerWindow = windowFromHandle(owner_);
    // Remembers whether this dialog is the one that disabled the owner. An owner disabled before
    // stays so afterwards, since another dialog may still be running over it.
    const bool disabledOwner = ownerWindow && ownerWindow->isEnabled();
    if (disabledOwner)
        ownerWindow->enable(false);
    // A dialog that ended itself in onInitDialog is not shown, and its result is returned as
    // usual.
    if (!ended_) {
        show(true);
        // A loop that fails before the dialog has ended counts as failed; when endDialog came
        // first, its result stands.
        if (!windowView().runModal(*this) && !ended_) {
            ended_ = true;
            result_ = kDialogFailed;
        }
    }
    // The owner takes input again before the dialog goes away. It is looked up anew, because it
    // may have been destroyed while the loop ran.
    if (disabledOwner)
        if (Window* again = windowFromHandle(owner_))
            again->enable(true);
    destroy();
    modal_ = false;
    return result_;
}

bool Dialog::createModeless(WindowHandle owner) noexcept
{
    if (exists())
        return false;
    modal_ = false;
    if (!prepare(owner))
        return false;
    // A dialog that ended itself while it was being prepared still exists, hidden, and the call
    // returns true.
    if (!ended_ && !dialogTemplate().startsHidden)
        show(true);
    return true;
}

// Notes the result and lets the dialog go without destroying it. doModal destroys a modal one
// after its loop; a modeless one is just hidden and must be destroyed before createModeless can
// open it again.
void Dialog::endDialog(int result) noexcept
{
    ended_ = true;
    result_ = result;
    if (!exists())
        return;
    if (modal_)
        windowView().windowChanged(*this);   // lets the view's modal loop end
    else
        show(false);
}

void Dialog::onOK()
{
    endDialog(IDOK);
}

void Dialog::onCancel()
{
    endDialog(IDCANCEL);
}

void Dialog::onCommand(UINT id)
{
    // Commands other than OK and Cancel are ignored here. A derived class that overrides this must
    // pass these two on, or its dialog no longer ends by Enter, Esc or the close box.
    if (id == static_cast<UINT>(IDOK))
        onOK();
    else if (id == static_cast<UINT>(IDCANCEL))
        onCancel();
}

void Dialog::onClose()
{
    // Closing takes the same way as Cancel, so an override of onCommand or onCancel decides about
    // both.
    onCommand(static_cast<UINT>(IDCANCEL));
}

// --- Handles

Window* windowFromHandle(WindowHandle handle) noexcept
{
    // Gives the object of a window of the calling thread; for any other handle, a window of
    // another thread included, the answer is null. That keeps Window objects on their own thread.
    if (!handle)
        return nullptr;
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        auto it = r.windows.find(handle.id);
        if (it == r.windows.end() || it->second.thread != std::this_thread::get_id())
            return nullptr;
    }
    // The lock is released by now; the window cannot vanish in between, since only this thread may
    // destroy it.
    return localWindow(handle.id);
}

// Finds the control's window first and checks that window's thread, as a control belongs to the
// thread of the window that holds it.
Control* controlFromHandle(WindowHandle handle) noexcept
{
    if (!handle)
        return nullptr;
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        auto c = r.controls.find(handle.id);
        if (c == r.controls.end())
            return nullptr;
        auto w = r.windows.find(c->second);
        if (w == r.windows.end() || w->second.thread != std::this_thread::get_id())
            return nullptr;
    }
    return Slot<Control>::fromId(handle.id).get();
}

// Works from any thread, as it reads the registry alone. A handle that is no control comes back as
// it is, whether or not it is a live window.
WindowHandle windowHoldingControl(WindowHandle handle) noexcept
{
    if (!handle)
        return handle;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto c = r.controls.find(handle.id);
    return c == r.controls.end() ? handle : WindowHandle{c->second};
}

namespace {

// Reads a field of a live local window's entry; false when there is none.
template <class F>
bool withEntry(WindowHandle handle, F&& read)
{
    // read runs under the registry lock, so it may copy fields but must not call anything that
    // takes the lock again, such as isWindow.
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.windows.find(handle.id);
    if (it == r.windows.end() || !Slot<Window>::fromId(handle.id))
        return false;
    read(it->second);
    return true;
}

} // namespace

// Accepts windows of this process, controls, and windows that other processes have announced. The
// registry is asked first; a search outside is needed only for handles unknown here.
bool isWindow(WindowHandle handle) noexcept
{
    if (!handle)
        return false;
    if (withEntry(handle, [](const WindowEntry&) {}))
        return true;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        if (r.controls.count(handle.id) != 0)
            return true;
    }
    TopLevelWindow remote;
    return detail::remoteWindow(handle, remote);
}

std::string windowTitle(WindowHandle handle)
{
    std::string title;
    // A local window answers from the registry, even from another thread, where its Window may not
    // be touched. Handles unknown here are looked for among the windows of other processes; the
    // queries below follow the same order.
    if (withEntry(handle, [&](const WindowEntry& e) { title = e.title; }))
        return title;
    TopLevelWindow remote;
    // An unknown handle and a window without a title both give the empty text; isWindow tells them
    // apart.
    return detail::remoteWindow(handle, remote) ? remote.title : std::string();
}

std::string windowClassName(WindowHandle handle)
{
    std::string name;
    if (withEntry(handle, [&](const WindowEntry& e) { name = e.className; }))
        return name;
    TopLevelWindow remote;
    return detail::remoteWindow(handle, remote) ? remote.className : std::string();
}

bool isWindowVisible(WindowHandle handle) noexcept
{
    bool visible = false;
    if (withEntry(handle, [&](const WindowEntry& e) { visible = e.visible; }))
        return visible;
    TopLevelWindow remote;
    return detail::remoteWindow(handle, remote) && remote.visible;
}

bool setWindowFitsContents(WindowHandle handle, bool on) noexcept
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.windows.find(handle.id);
    if (it == r.windows.end() || !Slot<Window>::fromId(handle.id))
        return false;
    // The flag lives in the registry entry alone, so it ends with the window and has to be set
    // again after the next create.
    it->second.fitsContents = on;
    return true;
}

bool windowFitsContents(WindowHandle handle) noexcept
{
    // False also for unknown handles and for windows of other processes, which have no entry here.
    bool fits = false;
    withEntry(handle, [&](const WindowEntry& e) { fits = e.fitsContents; });
    return fits;
}

bool isWindowEnabled(WindowHandle handle) noexcept
{
    bool enabled = false;
    if (withEntry(handle, [&](const WindowEntry& e) { enabled = e.enabled; }))
        return enabled;
    TopLevelWindow remote;
    // For a window of another process its existence is the whole answer: it counts as enabled as
    // long as it is found.
    return detail::remoteWindow(handle, remote);
}

std::uint32_t windowProcessId(WindowHandle handle) noexcept
{
    if (withEntry(handle, [](const WindowEntry&) {}))
        return static_cast<std::uint32_t>(getpid());
    TopLevelWindow remote;
    // 0 when the window is not found.
    return detail::remoteWindow(handle, remote) ? remote.processId : 0;
}

WindowHandle activeWindow() noexcept
{
    // A docked bar comes to the top when it is shown, as every window does,
    // and the window that was active stays so: the viewer's thumbnail bar,
    // shown, once took the activation from the document, whose caption went
    // grey and whose keys went nowhere.
    Registry& r = registry();
    // Takes the topmost window that is visible and not docked; the empty handle when there is
    // none.
    std::lock_guard guard(r.lock);
    for (std::uint32_t id : r.zorder) {
        auto it = r.windows.find(id);
        if (it != r.windows.end() && it->second.visible && !it->second.docked)
            return WindowHandle{id};
    }
    return {};
}

WindowHandle focusWindow() noexcept
{
    return activeWindow();
}

std::uint32_t currentThreadId() noexcept { return static_cast<std::uint32_t>(::gettid()); }

// A copy of the registry in z-order, topmost first, made under one lock so that the list fits
// together. Hidden windows are included, marked by visible.
std::vector<TopLevelWindow> detail::localWindows()
{
    std::vector<TopLevelWindow> out;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    out.reserve(r.zorder.size());
    for (std::uint32_t id : r.zorder) {
        auto it = r.windows.find(id);
        if (it == r.windows.end())
            continue;
        TopLevelWindow w;
        w.handle = WindowHandle{id};
        w.processId = static_cast<std::uint32_t>(getpid());
        w.className = it->second.className;
        w.title = it->second.title;
        w.visible = it->second.visible;
        w.local = true;
        w.popup = it->second.popup;
        w.threadId = it->second.threadNumber;
        out.push_back(std::move(w));
    }
    return out;
}

// --- Messages

namespace {

// How often a thread waiting for its sent message looks for messages sent to it.
constexpr auto kSentPoll = std::chrono::milliseconds(5);

// Answers the messages other threads sent to this thread and wait for.
void answerSentMessages() noexcept
{
    Registry& r = registry();
    for (;;) {
        Posted p;
        {
            // The lock is held just to take the message out; the handler runs without it and may
            // post or send in turn.
            std::lock_guard guard(r.lock);
            ThreadQueue& q = r.queueOf(std::this_thread::get_id());
            // Picks messages with a reply and steps over posted ones, which stay queued in their
            // order for the next pump. A sent message can therefore overtake posted ones.
            auto it = std::find_if(q.posted.begin(), q.posted.end(), [](const Posted& m) { return m.reply != nullptr; });
            if (it == q.posted.end())
                return;
            p = std::move(*it);
            q.posted.erase(it);
        }
        LRESULT result = 0;
        if (Window* w = localWindow(p.window))
            result = WindowDispatch::message(*w, p.message, p.wParam, p.lParam);
        // Answered even when the window is gone, with 0, since the sender waits for it.
        p.reply->set(result);
    }
}

} // namespace

// Queues a message for the window's thread and returns at once, from any thread. False when the
// handle is no window of this process; a control's handle does not count as one.
bool postMessage(WindowHandle window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.windows.find(window.id);
    if (!window || it == r.windows.end())
        return false;
    ThreadQueue& q = r.queueOf(it->second.thread);
    q.posted.push_back({window.id, message, wParam, lParam, nullptr});
    q.wake.notify_all();
    return true;
}

// On the window's own thread this is a direct call that overtakes anything queued. From another
// thread it waits for the answer, so the receiving thread must pump, or wait in a send of its own,
// for the call to return.
LRESULT sendMessage(WindowHandle window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (Window* w = windowFromHandle(window))
        return WindowDispatch::message(*w, message, wParam, lParam);
    // Shared with the queued message: when this function gives up, the receiver can still write
    // its answer.
    auto reply = std::make_shared<Reply>();
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        auto it = r.windows.find(window.id);
        if (!window || it == r.windows.end())
            return 0;
        ThreadQueue& q = r.queueOf(it->second.thread);
        q.posted.push_back({window.id, message, wParam, lParam, reply});
        q.wake.notify_all();
    }
    // The receiving thread answers when it pumps; a window that goes away
    // meanwhile answers 0. While waiting, messages sent to this thread are
    // answered, so that two threads sending to each other do not lock up.
    for (int slice = 0;; ++slice) {
        {
            std::unique_lock wait(reply->lock);
            if (reply->done.wait_for(wait, kSentPoll, [&] { return reply->ready; }))
                return reply->value;
        }
        answerSentMessages();
        // Every 20th round, after about 100 ms of waiting, checks that the window still exists. An
        // answer that came in just before its end is still returned.
        if (slice % 20 == 19 && !withEntry(window, [](const WindowEntry&) {})) {
            std::lock_guard guard(reply->lock);
            return reply->ready ? reply->value : 0;
        }
    }
}

// Delivers this thread's posted and sent messages in order, then the timers that are due, and
// returns how many handlers it set going. Messages beyond the limit stay queued for the next call.
int dispatchThreadMessages() noexcept
{
    detail::takeForwardRequest();
    Registry& r = registry();
    const std::thread::id self = std::this_thread::get_id();
    int delivered = 0;
    for (int i = 0; i < kMaxMessagesPerPump; ++i) {
        Posted p;
        {
            // Held for one message at a time, so that a handler can post, set timers or destroy
            // windows.
            std::lock_guard guard(r.lock);
            ThreadQueue& q = r.queueOf(self);
            if (q.posted.empty())
                break;
            p = std::move(q.posted.front());
            q.posted.pop_front();
        }
        LRESULT result = 0;
        // A message whose window is gone is dropped, though it still counts as delivered and a
        // waiting sender still gets 0.
        if (Window* w = localWindow(p.window))
            result = WindowDispatch::message(*w, p.message, p.wParam, p.lParam);
        if (p.reply)
            p.reply->set(result);
        ++delivered;
    }
    // Timers come after the posted messages, once per pump, as WM_TIMER does.
    std::vector<std::pair<std::uint32_t, UINT>> due;
    {
        // The due timers are noted under the lock and delivered after it, as their handlers may
        // change the list.
        std::lock_guard guard(r.lock);
        const Clock::time_point now = Clock::now();
        for (Timer& t : r.queueOf(self).timers) {
            if (t.due <= now) {
                due.emplace_back(t.window, t.id);
                // Counted from now and not from the missed time, so ticks do not pile up: a 10 ms
                // timer looked at 55 ms late fires once and is due again in 10 ms.
                t.due = now + t.interval;
            }
        }
    }
    for (const auto& [window, id] : due) {
        // A handler that ran just before may have killed this timer or destroyed its window.
        if (Window* w = localWindow(window); w && w->hasTimer(id)) {
            WindowDispatch::message(*w, WM_TIMER, id, 0);
            ++delivered;
        }
    }
    return delivered;
}

// Says whether a pump would find work: a queued message or a timer that is due. It delivers
// nothing.
bool threadHasMessages() noexcept
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ThreadQueue& q = r.queueOf(std::this_thread::get_id());
    if (!q.posted.empty())
        return true;
    const Clock::time_point now = Clock::now();
    return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.due <= now; });
}

int pumpMessages() noexcept
{
    // The view's own events come first, so that messages they post are delivered by the same pump.
    // They are not part of the count returned.
    windowView().processEvents();
    return dispatchThreadMessages() + dispatchOwnStatusWindows();
}

// Sleeps until there is something to pump or the time is up. True means that a pump is worthwhile,
// false that the time ran out.
bool waitForMessages(DWORD timeoutMs) noexcept
{
    if (threadHasMessages())
        return true;
    // The view waits where it can, as its own events must wake the thread too. A negative answer
    // means that it does not wait, and the thread's queue is waited on below.
    const int viewWait = windowView().waitEvents(timeoutMs);
    if (viewWait >= 0)
        return viewWait > 0 || threadHasMessages();

    Registry& r = registry();
    std::unique_lock guard(r.lock);
    ThreadQueue& q = r.queueOf(std::this_thread::get_id());
    const bool forever = timeoutMs == 0xFFFFFFFFu;
    Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timer due earlier shortens the wait: with a timeout of 500 ms and a timer due in 30, the
    // thread wakes after 30 and returns true for the timer.
    for (const Timer& t : q.timers)
        deadline = std::min(deadline, t.due);
    // With neither a timeout nor a timer only a new message can end the wait.
    if (deadline == Clock::time_point::max())
        q.wake.wait(guard, [&] { return !q.posted.empty(); });
    else
        q.wake.wait_until(guard, deadline, [&] { return !q.posted.empty(); });
    if (!q.posted.empty())
        return true;
    const Clock::time_point now = Clock::now();
    return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.due <= now; });
}

// --- UserInput

bool UserInput::fail(std::string reason) noexcept
{
    // Returns false so that callers can write return fail(...). The text starts with the window,
    // as in "dialog 12: the window is hidden".
    error_ = describe(window_) + ": " + std::move(reason);
    return false;
}

// The checks that a person's action needs: what does not exist, is hidden or is disabled cannot be
// reached by hand.
bool UserInput::windowUsable() noexcept
{
    if (!window_.exists())
        return fail("the window does not exist");
    if (!window_.isVisible())
        return fail("the window is hidden");
    if (!window_.isEnabled())
        return fail("the window is disabled");
    return true;
}

// Finds the control for an action, or says why a person could not use it. An empty list of kinds
// admits any kind. The pointer holds until handlers run; after setFocus or deliver the control has
// to be looked up again.
Control* UserInput::usable(int id, std::initializer_list<ControlKind> kinds) noexcept
{
    if (!windowUsable())
        return nullptr;
    Control* c = window_.control(id);
    if (!c) {
        fail("no control " + std::to_string(id));
        return nullptr;
    }
    const std::string name = "control " + std::to_string(id) + " (" + controlKindName(c->kind()) + ")";
    if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), c->kind()) == kinds.end()) {
        fail(name + " does not take this action");
        return nullptr;
    }
    if (!c->isVisible()) {
        fail(name + " is hidden");
        return nullptr;
    }
    if (!c->isEnabled()) {
        fail(name + " is disabled");
        return nullptr;
    }
    // Clears the reason of an earlier failure, so that an error text left after this comes from
    // the present action.
    error_.clear();
    return c;
}

bool UserInput::focus(int id) noexcept
{
    Control* c = usable(id, {});
    if (!c)
        return false;
    if (c->kind() == ControlKind::kStatic || c->kind() == ControlKind::kProgress)
        return fail("control " + std::to_string(id) + " cannot take the focus");
    window_.setFocus(id);
    // False here without an error text means that a handler closed the window as the focus moved.
    return window_.exists();
}

bool UserInput::type(int id, std::string_view text) noexcept
{
    Control* c = usable(id, {ControlKind::kEdit, ControlKind::kCombo});
    if (!c)
        return false;
    // A combo box takes typing only with an edit field, and an edit only when it is not read-only.
    // An empty text passes the digits test, so a number field can be cleared.
    if (c->kind() == ControlKind::kCombo && !c->hasStyle(style::kEditableCombo))
        return fail("combo box " + std::to_string(id) + " takes no typing");
    if (c->kind() == ControlKind::kEdit && c->hasStyle(style::kReadOnly))
        return fail("edit " + std::to_string(id) + " is read-only");
    if (c->kind() == ControlKind::kEdit && c->hasStyle(style::kNumber) &&
        !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return fail("edit " + std::to_string(id) + " takes digits only");
    window_.setFocus(id);
    // The focus handlers may have closed the window. The user's action was carried out
    // nonetheless, so this counts as success, here and in the actions below.
    if (!window_.exists())
        return true;
    // Typed: an edit that takes only some characters (a name's) sees the
    // person's keys as such, and leaves what the program writes alone.
    SelectionCauseScope by(ControlEvent::kByKeyboard);
    if (Control* again = window_.control(id))
        again->setText(text);
    return true;
}

bool UserInput::click(int id) noexcept
{
    Control* c = usable(id, {ControlKind::kButton, ControlKind::kCheckBox, ControlKind::kRadio});
    if (!c)
        return false;
    // A click moves the focus first, so a field being left is told before the button's command
    // runs.
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    if (c->kind() == ControlKind::kCheckBox) {
        // A box goes from unchecked to checked and back; with kThreeState it passes through
        // indeterminate between checked and unchecked.
        const int next = c->checked() == BST_UNCHECKED
                             ? BST_CHECKED
                             : (c->checked() == BST_CHECKED && c->hasStyle(style::kThreeState) ? BST_INDETERMINATE
                                                                                                : BST_UNCHECKED);
        c->setChecked(next);
    } else if (c->kind() == ControlKind::kRadio) {
        // The group: the radios next to this one up to a kGroup radio or
        // another kind of control.
        int at = 0;
        // Ends without a bound check, because c was just found in this window.
        while (&window_.controlAt(at) != c)
            ++at;
        // Of radios A, B, C, D with kGroup on A and C, a click on B goes back to A, which starts
        // the group, and stops before C, which starts the next. A and B are set, C and D are left
        // alone.
        int first = at;
        while (first > 0 && !window_.controlAt(first).hasStyle(style::kGroup) &&
               window_.controlAt(first - 1).kind() == ControlKind::kRadio)
            --first;
        int last = at;
        while (last + 1 < window_.controlCount() && window_.controlAt(last + 1).kind() == ControlKind::kRadio &&
               !window_.controlAt(last + 1).hasStyle(style::kGroup))
            ++last;
        for (int i = first; i <= last; ++i)
            window_.controlAt(i).setChecked(i == at ? BST_CHECKED : BST_UNCHECKED);
    }
    // Comes after the new state is set, so the handler reads the box or the radios as the user now
    // sees them.
    window_.deliver({id, ControlEvent::kClicked});
    return true;
}

// Selects one item as the user would, with the cause given for the events that follow. Index -1
// selects nothing, which combo boxes and tab strips do not allow.
bool UserInput::select(int id, int index, ControlEvent::Cause cause) noexcept
{
    SelectionCauseScope by(cause);
    Control* c = usable(id, {ControlKind::kCombo, ControlKind::kListBox, ControlKind::kListView, ControlKind::kTab});
    if (!c)
        return false;
    if (index == -1 && (c->kind() == ControlKind::kCombo || c->kind() == ControlKind::kTab))
        return fail("a " + std::string(controlKindName(c->kind())) + " cannot select nothing");
    if (index != -1 && !c->hasItem(index))
        return fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    if (c->kind() == ControlKind::kListView) {
        c->setSelection(index);   // notifies per row
        return true;
    }
    // Compared before the selection is set: choosing the item already selected gives no event.
    const bool changed = c->selectedItems() != (index < 0 ? std::vector<int>{} : std::vector<int>{index});
    c->setSelection(index);
    if (changed)
        window_.deliver({id, ControlEvent::kSelectionChanged, index});
    return true;
}

bool UserInput::selectItems(int id, const std::vector<int>& indexes, ControlEvent::Cause cause) noexcept
{
    SelectionCauseScope by(cause);
    Control* c = usable(id, {ControlKind::kListBox, ControlKind::kListView});
    if (!c)
        return false;
    // A list that selects one item accepts an empty list or a single index.
    if (!c->hasStyle(style::kMultiSelect) && indexes.size() > 1)
        return fail("control " + std::to_string(id) + " selects one item only");
    for (int i : indexes)
        if (!c->hasItem(i))
            return fail("control " + std::to_string(id) + " has no item " + std::to_string(i));
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    // The wanted rows marked once: a selection of all of a long list's rows
    // is then one pass over them.
    std::vector<char> wanted(static_cast<std::size_t>(c->itemCount()), 0);
    // Checked a second time, because the focus handlers may have removed rows since the first
    // check. An index given twice marks the same row.
    for (int i : indexes)
        if (c->hasItem(i))
            wanted[static_cast<std::size_t>(i)] = 1;
    bool changed = false;
    // The row count is read anew in each round and the mark's bounds are tested, as a handler told
    // about one row may add or remove others. Rows added meanwhile count as not wanted.
    for (int i = 0; i < c->itemCount(); ++i) {
        const bool on = i < static_cast<int>(wanted.size()) && wanted[static_cast<std::size_t>(i)] != 0;
        if (c->itemSelected(i) != on) {
            c->setItemSelected(i, on);   // a list view notifies per row
            changed = true;
        }
    }
    // A list box gives one event for the whole change, after its last row is set.
    if (changed && c->kind() == ControlKind::kListBox)
        window_.deliver({id, ControlEvent::kSelectionChanged, c->selection()});
    return true;
}

namespace {

// A user reaches only the items whose ancestors are all open.
bool treeItemReachable(const Control& tree, TreeItem item) noexcept
{
    // Walks up from the parent to the top, where treeParent gives 0. The item's own state does not
    // matter: a closed item is visible, its children are not.
    for (TreeItem p = tree.treeParent(item); p != 0; p = tree.treeParent(p))
        if (!tree.treeItemExpanded(p))
            return false;
    return true;
}

} // namespace

bool UserInput::selectTreeItem(int id, TreeItem item, ControlEvent::Cause cause) noexcept
{
    SelectionCauseScope by(cause);
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    if (!c->isTreeItem(item))
        return fail("tree " + std::to_string(id) + " has no item " + std::to_string(item));
    // The program may select an item inside a closed one, a user may not; the action is refused
    // instead of opening the way.
    if (!treeItemReachable(*c, item))
        return fail("tree item \"" + c->treeItemText(item) + "\" lies inside a closed item");
    window_.setFocus(id);
    if (Control* again = window_.control(id); window_.exists() && again)
        again->selectTreeItem(item);
    return true;
}

bool UserInput::expandTreeItem(int id, TreeItem item, bool expand) noexcept
{
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    if (!c->isTreeItem(item))
        return fail("tree " + std::to_string(id) + " has no item " + std::to_string(item));
    if (!treeItemReachable(*c, item))
        return fail("tree item \"" + c->treeItemText(item) + "\" lies inside a closed item");
    if (expand && !c->treeItemHasChildren(item))
        return fail("tree item \"" + c->treeItemText(item) + "\" has nothing to open");
    // Already as wanted: success, and no kExpanding is sent.
    if (c->treeItemExpanded(item) == expand)
        return true;
    // Sent before the item opens or closes, so that the handler can fill in the children when they
    // are first needed.
    window_.deliver({id, ControlEvent::kExpanding, -1, item, expand});
    // The handler may have filled in the children, or found there are none.
    Control* again = window_.control(id);
    if (!window_.exists() || !again)
        return true;
    again->expandTreeItem(item, expand);
    // A selection the closing hides moves up to the item closed, as a tree
    // control does: what the window offers for the selection (a toolbar's
    // commands) would otherwise act on an item the person no longer sees.
    if (!expand && again->treeItemExpanded(item) == false) {
        // Climbs from the selected item. Reaching the closed item means that the selection lay
        // inside it; reaching 0 means that it lies elsewhere and stays.
        TreeItem p = again->treeSelection();
        while (p != 0 && p != item)
            p = again->treeParent(p);
        if (p == item && again->treeSelection() != item) {
            // The user closed an item and did not choose one, so the selection that moves is
            // reported as the program's.
            SelectionCauseScope by(ControlEvent::kByProgram);
            again->selectTreeItem(item);
        }
    }
    return true;
}

bool UserInput::doubleClick(int id, int index) noexcept
{
    Control* c = usable(id, {ControlKind::kListBox, ControlKind::kListView});
    if (!c)
        return false;
    if (!c->hasItem(index))
        return fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    // The first click of the two selects the row, so the handler of the double click finds it
    // selected.
    if (!select(id, index))
        return false;
    // The selection's handler may have closed the window; select still returns true then, so it is
    // checked here.
    if (window_.exists() && window_.control(id))
        window_.deliver({id, ControlEvent::kDoubleClicked, index});
    return true;
}

bool UserInput::beginListDrag(int id, int index) noexcept
{
    Control* c = usable(id, {ControlKind::kListView});
    if (!c)
        return false;
    if (!c->hasItem(index))
        return fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    const std::vector<int> selected = c->selectedItems();
    // Dragging a selected row keeps the whole selection: with rows 2, 3 and 4 selected, a drag
    // from 3 takes all three, while a drag from 7 first selects 7 alone.
    if (std::find(selected.begin(), selected.end(), index) == selected.end() && !select(id, index))
        return false;
    if (window_.exists() && window_.control(id))
        window_.deliver({id, ControlEvent::kBeginDrag, index});
    return true;
}

bool UserInput::doubleClickTreeItem(int id, TreeItem item) noexcept
{
    // The double click selects the item first and fails for the same reasons as selecting it
    // would.
    if (!selectTreeItem(id, item))
        return false;
    if (window_.exists() && window_.control(id))
        window_.deliver({id, ControlEvent::kDoubleClicked, -1, item});
    return true;
}

bool UserInput::rightClick(int id, int index, int x, int y) noexcept
{
    Control* c = usable(id, {ControlKind::kListBox, ControlKind::kListView});
    if (!c)
        return false;
    // Index -1 is a click on the empty part of the list. It is delivered too and leaves the
    // selection as it was.
    if (index != -1 && !c->hasItem(index))
        return fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    // A right click on a row of a list view selects it, as a left click would.
    if (index >= 0 && c->kind() == ControlKind::kListView && !(c->itemSelected(index)))
        c->setSelection(index);
    // The place is passed on as given. The cause tells the handler that the menu belongs at the
    // mouse, unlike the one contextMenuKey asks for.
    ControlEvent event{id, ControlEvent::kRightClicked, index};
    event.cause = ControlEvent::kByMouse;
    event.x = x;
    event.y = y;
    window_.deliver(event);
    return true;
}

bool UserInput::contextMenuKey(int id, int x, int y) noexcept
{
    Control* c = usable(id, {ControlKind::kListView, ControlKind::kTree});
    if (!c)
        return false;
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    ControlEvent event{id, ControlEvent::kRightClicked};
    // The keyboard points at nothing, so the event names the selected item or row.
    if (c->kind() == ControlKind::kTree)
        event.treeItem = c->treeSelection();
    else
        event.item = c->selection();
    event.cause = ControlEvent::kByKeyboard;
    event.x = x;
    event.y = y;
    window_.deliver(event);
    return true;
}

bool UserInput::rightClickTreeItem(int id, TreeItem item, int x, int y) noexcept
{
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    // Item 0 is the empty space of the tree. A right click here does not change the tree's
    // selection; the handler learns the item from the event.
    if (item != 0 && (!c->isTreeItem(item) || !treeItemReachable(*c, item)))
        return fail("tree " + std::to_string(id) + " shows no item " + std::to_string(item));
    window_.setFocus(id);
    ControlEvent event{id, ControlEvent::kRightClicked, -1, item};
    event.cause = ControlEvent::kByMouse;
    event.x = x;
    event.y = y;
    window_.deliver(event);
    return true;
}

bool UserInput::rightClickWindow(int x, int y) noexcept
{
    if (!windowUsable())
        return false;
    const Rect r = window_.rect();
    // The point counts from the window's corner: in a window 200 wide, x may run from 0 to 199.
    if (x < 0 || y < 0 || x >= r.width || y >= r.height)
        return fail("point " + std::to_string(x) + "," + std::to_string(y) + " lies outside the window");
    // onContextMenu gets screen pixels: point (5, 6) in a window at (100, 50) arrives as (105,
    // 56). A child window's place is added up through its parents.
    const Rect onScreen = window_.rectOnScreen();
    guarded("onContextMenu", [&] { window_.onContextMenu(onScreen.x + x, onScreen.y + y); });
    return true;
}

bool UserInput::clickColumn(int id, int column) noexcept
{
    Control* c = usable(id, {ControlKind::kListView});
    if (!c)
        return false;
    if (!c->column(column))
        return fail("list view " + std::to_string(id) + " has no column " + std::to_string(column));
    // The column travels in the field where other events carry the row. The focus is not moved.
    window_.deliver({id, ControlEvent::kColumnClicked, column});
    return true;
}

bool UserInput::clickList(int id, int x, int y, UINT keys, bool* taken) noexcept
{
    if (taken)
        *taken = false;
    Control* c = usable(id, {ControlKind::kListView});
    if (!c)
        return false;
    // Tested before the focus moves, so that the event names the cell that was under the mouse at
    // the click, even if a handler rearranges the list.
    const ListHit hit = c->listHitTest(x, y);
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    // Cleared before the event and read after it, so the answer in *taken comes from this click's
    // handler and not from an earlier one.
    c->clickTaken_ = false;
    ControlEvent event{id, ControlEvent::kMouseDown, hit.row};
    event.x = x;
    event.y = y;
    event.keys = keys | 0x0001;   // MK_LBUTTON
    event.column = hit.column;
    event.part = hit.part;
    window_.deliver(event);
    if (Control* still = window_.exists() ? window_.control(id) : nullptr) {
        if (taken)
            *taken = still->clickTaken_;
        still->clickTaken_ = false;
    }
    return true;
}

bool UserInput::showListTip(int id, const Control::TipPlace& place, std::string* tip) noexcept
{
    if (tip)
        tip->clear();
    Control* c = usable(id, {ControlKind::kListView});
    if (!c)
        return false;
    // A list without columns still has its first cell, column 0; hence at least 1.
    if (!c->hasItem(place.row) || place.column < 0 ||
        place.column >= std::max(1, c->columnCount()))
        return fail("no such cell");
    c->tipPlace_ = place;
    // Marks the tip as being asked for while the handler runs, with tipPlace_ naming the cell; it
    // goes back to 0 once the handler has returned.
    c->tipDepth_ = 1;
    ControlEvent event{id, ControlEvent::kTipShowing, place.row};
    event.column = place.column;
    window_.deliver(event);
    // The handler may have closed the window or rebuilt its controls.
    c = window_.exists() ? window_.control(id) : nullptr;
    if (!c)
        return true;
    c->tipDepth_ = 0;
    if (tip)
        *tip = c->listInfoTip(place.row, place.column);
    return true;
}

bool UserInput::mouse(int id, ControlEvent::Kind kind, int x, int y, UINT keys) noexcept
{
    Control* c = usable(id, {ControlKind::kStatic, ControlKind::kButton});
    if (!c)
        return false;
    if (!c->hasStyle(style::kMouseInput))
        return fail("control " + std::to_string(id) + " takes no mouse input");
    // Relies on the mouse events standing together in the enumeration, from kMouseDown to
    // kMouseDoubleClick.
    if (kind < ControlEvent::kMouseDown || kind > ControlEvent::kMouseDoubleClick)
        return fail("not a mouse event");
    ControlEvent e{id, kind};
    e.x = x;
    e.y = y;
    e.keys = keys;
    window_.deliver(e);
    return true;
}

bool UserInput::wheel(int id, int x, int y, int delta, UINT keys) noexcept
{
    const Control* c = usable(id, {ControlKind::kStatic});
    if (!c)
        return false;
    if (!c->hasStyle(style::kMouseInput))
        return fail("static " + std::to_string(id) + " takes no mouse input");
    // The turn of the wheel travels in the field where other events carry the row.
    ControlEvent e{id, ControlEvent::kMouseWheel, delta};
    e.x = x;
    e.y = y;
    e.keys = keys;
    window_.deliver(e);
    return true;
}

bool UserInput::checkItem(int id, int index, bool on) noexcept
{
    Control* c = usable(id, {ControlKind::kListView});
    if (!c)
        return false;
    if (!c->hasStyle(style::kCheckBoxes))
        return fail("list view " + std::to_string(id) + " has no check boxes");
    if (!c->hasItem(index))
        return fail("list view " + std::to_string(id) + " has no row " + std::to_string(index));
    window_.setFocus(id);
    // The focus handlers may have replaced the controls, so the list is looked up again before the
    // box is set.
    if (Control* again = window_.control(id); window_.exists() && again)
        again->setItemChecked(index, on);   // notifies when it changed
    return true;
}

bool UserInput::setValue(int id, int value) noexcept
{
    Control* c = usable(id, {ControlKind::kSpin});
    if (!c)
        return false;
    // The range may be given either way round: from 100 down to 0 takes the same values as from 0
    // to 100.
    if (value < std::min(c->rangeLow(), c->rangeHigh()) || value > std::max(c->rangeLow(), c->rangeHigh()))
        return fail("spin " + std::to_string(id) + " does not reach " + std::to_string(value));
    window_.setFocus(id);
    c = window_.control(id);
    // A value that does not change gives no event, although the focus has moved.
    if (!window_.exists() || !c || c->value() == value)
        return true;
    c->setValue(value);
    window_.deliver({id, ControlEvent::kValueChanged, value});
    return true;
}

// Reports a scroll to the window without moving the bar: the handler decides on the new value and
// sets it. Thumb codes carry the position given, other codes the value the bar has now.
bool UserInput::scroll(int id, UINT code, int position) noexcept
{
    const Control* c = usable(id, {ControlKind::kSpin});
    if (!c)
        return false;
    if (!c->hasStyle(style::kScrollBar))
        return fail("spin " + std::to_string(id) + " is no scroll bar");
    if (code > kScrollEnd)
        return fail("no scroll code " + std::to_string(code));
    // Only a dragged thumb names a position of its own, so only then is the position checked
    // against the range.
    const bool thumb = code == kScrollThumbPosition || code == kScrollThumbTrack;
    if (thumb && (position < std::min(c->rangeLow(), c->rangeHigh()) || position > std::max(c->rangeLow(), c->rangeHigh())))
        return fail("scroll bar " + std::to_string(id) + " does not reach " + std::to_string(position));
    ControlEvent e{id, ControlEvent::kScrolled, thumb ? position : c->value()};
    e.part = code;
    window_.deliver(e);
    return true;
}

bool UserInput::stepSpin(int id, int steps) noexcept
{
    const Control* c = usable(id, {ControlKind::kSpin});
    if (!c)
        return false;
    // Wider than int, so that a step past the largest int is seen as out of range instead of
    // overflowing.
    const long long low = std::min(c->rangeLow(), c->rangeHigh());
    const long long high = std::max(c->rangeLow(), c->rangeHigh());
    long long value = c->value();
    const int step = steps < 0 ? -1 : 1;
    // With a range of 0 to 10 and a value of 9, three steps up with kWrap go 10, 0, 1; without it
    // they stay at 10. Negative steps count down the same way.
    for (int i = 0; i != steps; i += step) {
        value += step;
        if (value > high)
            value = c->hasStyle(style::kWrap) ? low : high;
        else if (value < low)
            value = c->hasStyle(style::kWrap) ? high : low;
    }
    // The steps end in a single change and so a single event; none when the value comes out as it
    // was.
    return setValue(id, static_cast<int>(value));
}

// The checks shared by dragging over and dropping. The point must lie in the window, and a control
// named as being under it must exist and be visible; it may be disabled, and id 0 names none.
bool UserInput::dropUsable(IDataObject* data, const DropPoint& at) noexcept
{
    if (!windowUsable())
        return false;
    if (!window_.acceptsDrops())
        return fail("the window takes no drops");
    if (!data)
        return fail("no data is dragged");
    const Rect r = window_.rect();
    if (at.x < 0 || at.y < 0 || at.x >= r.width || at.y >= r.height)
        return fail("point " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the window");
    if (at.controlId != 0) {
        const Control* c = window_.control(at.controlId);
        if (!c || !c->isVisible())
            return fail("no visible control " + std::to_string(at.controlId) + " under the point");
    }
    return true;
}

bool UserInput::dragDataOver(IDataObject* data, const DropPoint& at, DWORD* effect) noexcept
{
    // Set first, so that a refused drag, or a handler that throws, reads as no drop.
    if (effect)
        *effect = 0;
    if (!dropUsable(data, at))
        return false;
    DWORD answer = 0;
    guarded("onDragOver", [&] { answer = window_.onDragOver(data, at); });
    if (effect)
        *effect = answer;
    return true;
}

bool UserInput::dragDataLeave() noexcept
{
    // Needs neither data nor a point, as the drag is already outside the window.
    if (!windowUsable())
        return false;
    if (!window_.acceptsDrops())
        return fail("the window takes no drops");
    guarded("onDragLeave", [&] { window_.onDragLeave(); });
    return true;
}

bool UserInput::dropData(IDataObject* data, const DropPoint& at, DWORD* effect) noexcept
{
    if (effect)
        *effect = 0;
    if (!dropUsable(data, at))
        return false;
    DWORD answer = 0;
    guarded("onDrop", [&] { answer = window_.onDrop(data, at); });
    if (effect)
        *effect = answer;
    return true;
}

bool UserInput::dragBar(int id, int offset) noexcept
{
    const Control* c = usable(id, {ControlKind::kStatic});
    if (!c)
        return false;
    if (!c->hasStyle(style::kSizeBar))
        return fail("static " + std::to_string(id) + " is no size bar");
    // An offset of 0 passes the checks and sends nothing; doubleClickBar uses this to test the
    // bar.
    if (offset != 0)
        window_.deliver({id, ControlEvent::kValueChanged, offset});
    return true;
}

bool UserInput::doubleClickBar(int id) noexcept
{
    if (!dragBar(id, 0))
        return false;
    window_.deliver({id, ControlEvent::kDoubleClicked});
    return true;
}

bool UserInput::setDate(int id, const SYSTEMTIME* date) noexcept
{
    Control* c = usable(id, {ControlKind::kDate});
    if (!c)
        return false;
    // A null date means no date, which only a control with kShowNone can show.
    if (!date && !c->hasStyle(style::kShowNone))
        return fail("date " + std::to_string(id) + " must hold a date");
    window_.setFocus(id);
    c = window_.control(id);
    if (!window_.exists() || !c)
        return true;
    // The control may still refuse a date, and then no event is sent.
    if (!c->setDate(date))
        return fail("date " + std::to_string(id) + " does not take that date");
    window_.deliver({id, ControlEvent::kValueChanged});
    return true;
}

// Clicks the default button as the Enter key does. The first button marked as default counts;
// without one it is IDOK.
bool UserInput::pressEnter() noexcept
{
    if (!windowUsable())
        return false;
    int id = IDOK;
    for (int i = 0; i < window_.controlCount(); ++i) {
        const Control& c = window_.controlAt(i);
        if (c.kind() == ControlKind::kButton && c.hasStyle(style::kDefaultButton)) {
            id = c.id();
            break;
        }
    }
    // Checked only if the control exists. A dialog without an OK button still gets the click for
    // IDOK, which ends it through onCommand.
    if (const Control* c = window_.control(id); c && (!c->isVisible() || !c->isEnabled()))
        return fail("the default button " + std::to_string(id) + " is " + (c->isVisible() ? "disabled" : "hidden"));
    window_.deliver({id, ControlEvent::kClicked});
    return true;
}

bool UserInput::pressEscape() noexcept
{
    if (!windowUsable())
        return false;
    // Sent without looking for a Cancel button, so Esc also cancels a dialog that has none.
    window_.deliver({IDCANCEL, ControlEvent::kClicked});
    return true;
}

bool UserInput::close() noexcept
{
    if (!windowUsable())
        return false;
    // Goes through onClose, so a window can refuse to close; true means that it was asked, not
    // that it is gone.
    window_.deliverMessage(WM_CLOSE, 0, 0);
    return true;
}

namespace {

// The sub-menus on the way to a command, outermost first; false when the
// menu holds no such command.
bool menuPath(Menu& menu, UINT id, std::vector<Menu*>& path)
{
    // Searches depth first. A sub-menu is put on the path before it is searched and taken off when
    // the command is not in it. A command that stands in the menu itself gives true with an empty
    // path.
    for (int i = 0; i < menu.count(); ++i) {
        Menu::Item& item = menu.item(i);
        if (item.popup) {
            path.push_back(item.popup.get());
            if (menuPath(*item.popup, id, path))
                return true;
            path.pop_back();
        } else if (!item.isSeparator() && item.id == id) {
            return true;
        }
    }
    return false;
}

} // namespace

bool UserInput::openMenu(Menu& menu) noexcept
{
    if (!windowUsable())
        return false;
    window_.deliverInitMenu(menu);
    return true;
}

bool UserInput::chooseMenu(UINT commandId) noexcept
{
    if (!windowUsable())
        return false;
    Menu* bar = window_.menu();
    std::vector<Menu*> path;
    if (!bar || !menuPath(*bar, commandId, path))
        return fail("the menu has no command " + std::to_string(commandId));
    // The sub-menus open from the outside in, as under the mouse, and their handlers may enable,
    // disable or change items.
    for (Menu* m : path)
        window_.deliverInitMenu(*m);
    // Looked up only now, so that the state tested is the one the handlers left; they may also
    // have removed the command or the whole menu.
    bar = window_.menu();
    const Menu::Item* item = bar ? bar->find(commandId) : nullptr;
    if (!item)
        return fail("the menu has no command " + std::to_string(commandId));
    if (!item->isEnabled())
        return fail("menu command " + std::to_string(commandId) + " (" + item->text + ") is disabled");
    window_.deliverMessage(WM_COMMAND, commandId, 0);
    return true;
}

bool UserInput::pressKey(int virtualKey, DWORD modifiers) noexcept
{
    if (!windowUsable())
        return false;
    const UINT command = window_.acceleratorCommand(virtualKey, modifiers);
    // 0 stands for no match; a key without an accelerator is a failure here, and keyDown is the
    // call for plain keys.
    if (command == 0)
        return fail("no accelerator for key " + std::to_string(virtualKey));
    // As from an accelerator table: the high word of wParam is 1.
    window_.deliverMessage(WM_COMMAND, (WPARAM{1} << 16) | (command & 0xFFFFu), 0);
    return true;
}

// Sends WM_KEYDOWN and then one WM_CHAR for each UTF-16 unit typed, so a character outside the
// basic plane arrives as two messages. Enter, Esc and Tab act on their own in deliverMessage.
bool UserInput::keyDown(int virtualKey, std::u16string_view typed, bool repeated) noexcept
{
    if (!windowUsable())
        return false;
    // The state as WM_KEYDOWN carries it: the low bits count one press, bit 30 says that the key
    // was down before, as with a key that repeats.
    constexpr LPARAM kOnce = 1, kWasDown = LPARAM{1} << 30;
    const LPARAM state = repeated ? kOnce | kWasDown : kOnce;
    // Kept by value, because the handler may destroy the window and even its object; the loop then
    // finds the window by id and does not touch window_.
    const WindowHandle handle = window_.handle();
    window_.deliverMessage(WM_KEYDOWN, static_cast<WPARAM>(virtualKey), state);
    // The key's handler may have closed the window.
    for (const char16_t unit : typed)
        if (Window* w = localWindow(handle.id))
            w->deliverMessage(WM_CHAR, unit, state);
    return true;
}

bool UserInput::keyUp(int virtualKey) noexcept
{
    if (!windowUsable())
        return false;
    // One press, the key was down before (bit 30) and is now going up (bit 31): 0xC0000001.
    constexpr LPARAM kReleased = 1 | LPARAM{1} << 30 | LPARAM{1} << 31;
    window_.deliverMessage(WM_KEYUP, static_cast<WPARAM>(virtualKey), kReleased);
    return true;
}

bool UserInput::beginTreeDrag(int id, TreeItem item) noexcept
{
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    if (!c->isTreeItem(item) || !treeItemReachable(*c, item))
        return fail("tree " + std::to_string(id) + " shows no item " + std::to_string(item));
    if (c->treeDragItem() != 0)
        return fail("tree " + std::to_string(id) + " is dragging already");
    // Asks the window to start the drag. Its handler must begin it on the tree control for this
    // very item; otherwise treeDragItem does not match and the call fails.
    window_.deliver({id, ControlEvent::kBeginDrag, -1, item, true, ControlEvent::kByMouse});
    c = window_.control(id);
    if (!window_.exists() || !c || c->treeDragItem() != item)
        return fail("the window did not take the drag");
    return true;
}

bool UserInput::dragTreeItemOver(int id, TreeItem item, int x, int y) noexcept
{
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    if (c->treeDragItem() == 0)
        return fail("tree " + std::to_string(id) + " has no drag under way");
    if (item != 0 && !c->isTreeItem(item))
        return fail("tree " + std::to_string(id) + " has no item " + std::to_string(item));
    // Set before the event, so that the handler finds the target marked and can change it. Item 0
    // is the empty space and marks nothing.
    c->setTreeDropTarget(item);
    ControlEvent event{id, ControlEvent::kDragOver, -1, item, true, ControlEvent::kByMouse};
    event.x = x;
    event.y = y;
    event.keys = 0x0001;   // the left button held
    window_.deliver(event);
    return true;
}

bool UserInput::dropTreeItem(int id, TreeItem target) noexcept
{
    Control* c = usable(id, {ControlKind::kTree});
    if (!c)
        return false;
    if (c->treeDragItem() == 0)
        return fail("tree " + std::to_string(id) + " has no drag under way");
    if (target != 0 && !c->isTreeItem(target))
        return fail("tree " + std::to_string(id) + " has no item " + std::to_string(target));
    // The drop may land on another item than the last one dragged over, so the target is set
    // again.
    c->setTreeDropTarget(target);
    window_.deliver({id, ControlEvent::kDrop, -1, target, true, ControlEvent::kByMouse});
    // The drag ends whatever the handler did with the drop. The tree is looked up again because
    // the handler may have rebuilt the controls.
    if (Control* again = window_.control(id))
        again->endTreeDrag();
    return true;
}

bool UserInput::cancelTreeDrag(int id) noexcept
{
    // Does not ask for a usable window, so a drag can be given up even after the window was hidden
    // or disabled.
    Control* c = window_.control(id);
    if (!c || c->kind() != ControlKind::kTree || c->treeDragItem() == 0)
        return fail("control " + std::to_string(id) + " has no drag under way");
    c->setTreeDropTarget(0);
    // The same event as a drop, with false in the flag after the item: that is how a handler tells
    // a cancelled drag from one dropped on the empty space.
    window_.deliver({id, ControlEvent::kDrop, -1, 0, false, ControlEvent::kByMouse});
    if (Control* again = window_.control(id))
        again->endTreeDrag();
    return true;
}

} // namespace plat
