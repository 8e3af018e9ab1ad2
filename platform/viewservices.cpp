// platform/viewservices.cpp — the cursor, capture, clipboard, sound and text
// measuring of the window model, kept here and shown by the current view.

#include "platform/viewservices.h"

#include "platform/window.h"
#include "platform/windowview.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace plat {
namespace {

// Holds the id and not the handle, so that setCursor can swap it in one atomic step and return
// exactly the cursor it replaced.
std::atomic<std::uint32_t> g_cursor{kArrowCursor.id};

// Guards the last place the program asked for, which cursorPosition uses when the view knows no
// pointer.
std::mutex g_pointerLock;
int g_pointerX = 0;
int g_pointerY = 0;

std::mutex g_heldKeysLock;
std::set<int> g_heldKeys;

std::mutex g_captureLock;
WindowHandle g_capture;

// The caret's functions copy the state under this lock and call the view after releasing it, so a
// view may ask for caretState from inside the call.
std::mutex g_caretLock;
CaretState g_caret;

// Changes the caret under its lock and tells the view; false when there is none.
template <class F>
bool changeCaret(F&& change) noexcept
{
    // The copy sent to the view is the state this change made, even if another thread changes the
    // caret right after.
    CaretState now;
    {
        std::lock_guard guard(g_caretLock);
        if (!g_caret.window)
            return false;
        change(g_caret);
        now = g_caret;
    }
    windowView().caretChanged(now);
    return true;
}

CursorHandle knownCursor(CursorHandle cursor)
{
    // Lets ids 2 to 7 through; this relies on the cursor constants staying consecutive. The arrow,
    // id 1, and unknown ids such as 0 or 8 all come out as the arrow.
    return cursor.id >= kWaitCursor.id && cursor.id <= kSizeAllCursor.id ? cursor : kArrowCursor;
}

} // namespace

CursorHandle setCursor(CursorHandle cursor) noexcept
{
    const CursorHandle shown = knownCursor(cursor);
    const CursorHandle previous{g_cursor.exchange(shown.id, std::memory_order_acq_rel)};
    windowView().cursorChanged(shown);
    return previous;
}

CursorHandle currentCursor() noexcept
{
    return CursorHandle{g_cursor.load(std::memory_order_acquire)};
}

bool cursorPosition(int* x, int* y) noexcept
{
    if (!x || !y)
        return false;
    // The view writes into locals, so the caller's outputs change only once there is an answer to
    // give.
    int seenX = 0, seenY = 0;
    if (windowView().cursorPosition(&seenX, &seenY)) {
        *x = seenX;
        *y = seenY;
        return true;
    }
    // The view sees no pointer: the place last given to setCursorPosition is returned, (0, 0)
    // before the first.
    std::lock_guard guard(g_pointerLock);
    *x = g_pointerX;
    *y = g_pointerY;
    return true;
}

void setCursorPosition(int x, int y) noexcept
{
    {
        std::lock_guard guard(g_pointerLock);
        g_pointerX = x;
        g_pointerY = y;
    }
    windowView().cursorMoved(x, y);
}

WindowHandle setCapture(WindowHandle window) noexcept
{
    if (!isWindow(window))
        return {};
    WindowHandle previous;
    {
        std::lock_guard guard(g_captureLock);
        previous = std::exchange(g_capture, window);
    }
    windowView().captureChanged(window);
    // The former holder may have been destroyed while it held the capture; its stale handle is
    // then returned as empty.
    return isWindow(previous) ? previous : WindowHandle{};
}

void releaseCapture() noexcept
{
    {
        std::lock_guard guard(g_captureLock);
        // Swapping and testing in one step under the lock means the view is told once, even when
        // two threads release at the same time.
        if (!std::exchange(g_capture, WindowHandle{}))
            return;
    }
    windowView().captureChanged({});
}

WindowHandle captureWindow() noexcept
{
    WindowHandle window;
    {
        std::lock_guard guard(g_captureLock);
        window = g_capture;
    }
    // A window that dies does not clear g_capture; the stale handle is filtered out here, when it
    // is read.
    return isWindow(window) ? window : WindowHandle{};
}

bool createCaret(WindowHandle window, int width, int height) noexcept
{
    if (!isWindow(window))
        return false;
    // A new caret starts at (0, 0) and hidden, so setCaretPos and showCaret must follow. Negative
    // sizes become 0.
    CaretState made;
    made.window = window;
    made.width = width < 0 ? 0 : width;
    made.height = height < 0 ? 0 : height;
    {
        std::lock_guard guard(g_caretLock);
        g_caret = made;
    }
    windowView().caretChanged(made);
    return true;
}

bool destroyCaret() noexcept
{
    {
        std::lock_guard guard(g_caretLock);
        // The old window tells whether there was a caret; without one nothing changes and the view
        // hears nothing.
        if (!std::exchange(g_caret, CaretState{}).window)
            return false;
    }
    windowView().caretChanged(CaretState{});
    return true;
}

bool setCaretPos(int x, int y) noexcept
{
    return changeCaret([&](CaretState& c) {
        c.x = x;
        c.y = y;
    });
}

bool showCaret() noexcept
{
    return changeCaret([](CaretState& c) { c.shown = true; });
}

bool hideCaret() noexcept
{
    return changeCaret([](CaretState& c) { c.shown = false; });
}

CaretState caretState() noexcept
{
    CaretState c;
    {
        std::lock_guard guard(g_caretLock);
        c = g_caret;
    }
    return isWindow(c.window) ? c : CaretState{};
}

bool setClipboardText(std::string_view text) noexcept
{
    // Copying the text may run out of memory, and an exception leaving a noexcept function would
    // end the process.
    try {
        return windowView().setClipboardText(std::string(text));
    } catch (...) {
        return false;
    }
}

std::optional<std::string> clipboardText()
{
    return windowView().clipboardText();
}

void messageBeep() noexcept
{
    windowView().beep();
}

bool textExtent(WindowHandle window, std::string_view text, SIZE* size) noexcept
{
    // The empty handle passes, for the default font; a handle that is set but stale is refused.
    if (!size || (window && !isWindow(window)))
        return false;
    SIZE measured{};
    if (!windowView().measureText(window, text, &measured))
        return false;
    *size = measured;
    return true;
}

std::optional<Image> renderDrawing(const Drawing& drawing, int width, int height) noexcept
{
    // Both sides are checked before the view is asked, so a view gets sizes from 1 to
    // kMaxImageSide.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return std::nullopt;
    Image picture;
    if (!windowView().renderDrawing(drawing, width, height, &picture))
        return std::nullopt;
    return picture;
}

bool keyHeld(int virtualKey) noexcept
{
    {
        std::lock_guard guard(g_heldKeysLock);
        // A key held by holdKey wins over the view. Releasing it there removes just that record:
        // the key still reads as held if the view sees it down.
        if (g_heldKeys.count(virtualKey))
            return true;
    }
    return windowView().keyHeld(virtualKey);
}

void holdKey(int virtualKey, bool held) noexcept
{
    try {
        std::lock_guard guard(g_heldKeysLock);
        if (held)
            g_heldKeys.insert(virtualKey);
        else
            g_heldKeys.erase(virtualKey);
    } catch (...) {
        // a key that cannot be recorded stays as it was
    }
}

} // namespace plat
