// core/util/winutil.cpp — the wait cursor, message pumping, dialog placement,
// text measuring and minimising other programs' windows, on the window model
// (platform/window.h, platform/viewservices.h).

#include "core/util/sysutil.h"

#include "core/util/fileinternal.h"
#include "platform/module.h"
#include "platform/viewservices.h"
#include "platform/windowlist.h"

#include <string>

namespace {

// The text whose width pads a measured text: one digit.
constexpr const char* kPaddingText = "9";

void upperCase(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

void vyxutil_utlSetWaitCursor(int on, HWND window, HCURSOR* saved)
{
    if (!saved)
        return;
    if (on) {
        *saved = {};
        *saved = plat::setCursor(plat::kWaitCursor);
        if (window)
            plat::setCapture(window);
        return;
    }
    if (*saved)
        plat::setCursor(*saved);
    if (window)
        plat::releaseCapture();
}

void vyxutil_utlPeekMessage()
{
    // Until nothing is waiting; the bound keeps a timer whose handler outlasts
    // its interval from holding the caller for ever.
    constexpr int kMaxRounds = 1000;
    for (int round = 0; round < kMaxRounds && plat::pumpMessages() > 0; ++round) {
    }
}

void vyxutil_utlLocateDialog(HWND window, int x, int y, int width, int height)
{
    (void)width, (void)height;
    if (plat::Window* w = plat::windowFromHandle(window)) {
        plat::Rect r = w->rect();
        r.x = x;
        r.y = y;
        w->move(r);
    }
}

void vyxutil_utlCenterDialog(HWND window)
{
    if (plat::Window* w = plat::windowFromHandle(window))
        w->centerOn({});   // no parent: the screen
}

void vyxutil_utlGetTextDisplaySize(SIZE* size, HWND window, const char* text, int padding)
{
    if (!size || !text)
        return;
    SIZE measured;
    if (!plat::textExtent(window, text, &measured))
        return;   // no device context: nothing is measured
    SIZE pad;
    if (padding && plat::textExtent(window, kPaddingText, &pad))
        measured.cx += pad.cx;
    *size = measured;
}

void vyxutil_utlMinimizeAppWindow(const char* path)
{
    vyxutil_internal::guardedVoid([&] {
        if (!path || !*path)
            return;
        std::string name(path + vyxutil_internal::lastComponent(path));
        upperCase(name);
        // Only windows of this process take the request: another program's
        // windows are seen in the window list but cannot be sent commands.
        std::string program = plat::moduleFileName({});
        upperCase(program);
        if (name.empty() || program.find(name) == std::string::npos)
            return;
        for (const plat::TopLevelWindow& t : plat::listTopLevelWindows())
            if (t.local && t.visible)
                if (plat::Window* w = plat::windowFromHandle(t.handle))
                    w->minimize(true);
    });
}
