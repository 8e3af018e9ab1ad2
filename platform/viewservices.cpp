// platform/viewservices.cpp — the cursor, capture, clipboard, sound and text
// measuring of the window model, kept here and shown by the current view.

#include "platform/viewservices.h"

#include "platform/window.h"
#include "platform/windowview.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace plat {
namespace {

std::atomic<std::uint32_t> g_cursor{kArrowCursor.id};

std::mutex g_captureLock;
WindowHandle g_capture;

CursorHandle knownCursor(CursorHandle cursor)
{
    return cursor == kWaitCursor ? kWaitCursor : kArrowCursor;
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
    return isWindow(previous) ? previous : WindowHandle{};
}

void releaseCapture() noexcept
{
    {
        std::lock_guard guard(g_captureLock);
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
    return isWindow(window) ? window : WindowHandle{};
}

bool setClipboardText(std::string_view text) noexcept
{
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

bool isShiftKeyDown() noexcept
{
    return windowView().shiftKeyDown();
}

bool textExtent(WindowHandle window, std::string_view text, SIZE* size) noexcept
{
    if (!size || (window && !isWindow(window)))
        return false;
    SIZE measured{};
    if (!windowView().measureText(window, text, &measured))
        return false;
    *size = measured;
    return true;
}

} // namespace plat
