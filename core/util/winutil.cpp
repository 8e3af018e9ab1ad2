// core/util/winutil.cpp — the wait cursor, message pumping, dialog placement,
// text measuring and minimising other programs' windows.
//
// No window system is attached to this library yet (see sysutil.h): the
// calling thread has no message queue, no window is on the desktop, and the
// cursor is a process-wide setting that nothing draws. Each routine does what
// it does on such a desktop.

#include "core/util/sysutil.h"

#include <atomic>

namespace {

// The cursors the library knows: the arrow a program starts with and the
// wait cursor loaded at start-up.
constexpr HCURSOR kArrowCursor{1};
constexpr HCURSOR kWaitCursor{2};

std::atomic<std::uint32_t> currentCursor{kArrowCursor.id};

HCURSOR setCursor(HCURSOR cursor)
{
    return HCURSOR{currentCursor.exchange(cursor.id, std::memory_order_relaxed)};
}

} // namespace

void vyxutil_utlSetWaitCursor(int on, HWND window, HCURSOR* saved)
{
    // Capturing the mouse for the window needs a window; none is here.
    (void)window;
    if (!saved)
        return;
    if (on) {
        *saved = setCursor(kWaitCursor);
    } else if (*saved) {
        setCursor(*saved);
    }
}

void vyxutil_utlPeekMessage()
{
    // The thread has no message queue: nothing is waiting.
}

void vyxutil_utlLocateDialog(HWND window, int x, int y, int width, int height)
{
    (void)window, (void)x, (void)y, (void)width, (void)height;
}

void vyxutil_utlCenterDialog(HWND window) { (void)window; }

void vyxutil_utlGetTextDisplaySize(SIZE* size, HWND window, const char* text, int padding)
{
    // No device context can be had: nothing is measured.
    (void)size, (void)window, (void)text, (void)padding;
}

void vyxutil_utlMinimizeAppWindow(const char* path) { (void)path; }
