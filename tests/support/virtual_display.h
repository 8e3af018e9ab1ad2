// tests/support/virtual_display.h — a virtual X display of a test's own
// (Xvfb) and the hand of the person in front of it: keys and mouse clicks
// through the X test extension, which reach the window under the pointer or
// with the focus as a person's do. Xlib and the extension are loaded at run
// time, so a test program links neither.
#pragma once

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qantest {

// The command that starts a virtual display of the size, which writes its
// number on a line of standard output once it takes connections. The server
// is told never to reset: by default it resets whenever its last client
// leaves, and closes every connection it accepted meanwhile, so a program
// connecting just as a test's one-shot look at the screen (xwininfo) ends
// fails to open the display, the more often the busier the machine.
// Keys do not repeat for a minute: on a busy machine the sender of a key
// can be held between its press and its release past the half second
// after which the server repeats it, and a field clicked and typed into
// then read "AAAAArchivist".
inline std::vector<std::string> virtualDisplayCommand(const std::string& program, int width, int height)
{
    return {program, "-displayfd", "1", "-noreset", "-ardelay", "60000", "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"};
}

class VirtualDisplay {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    explicit VirtualDisplay(int startSeconds = 60)
    {
        if (!std::filesystem::exists("/usr/bin/Xvfb"))
            return;
        xvfb_ = std::make_unique<Child>(virtualDisplayCommand("/usr/bin/Xvfb", kWidth, kHeight), environmentWith({}));
        // The display's number comes on a line of its own; the server may
        // have warned before it (a number another server holds).
        const std::string number = xvfb_->waitFor("(?:^|\n)([0-9]+)\n", startSeconds);
        if (number.empty())
            return;
        name_ = ":" + number;
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    }
    ~VirtualDisplay()
    {
        if (xtst_)
            dlclose(xtst_);
        if (x11_)
            dlclose(x11_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }
    // Whether the display runs and takes the person's input.
    bool keyboard() const { return !name_.empty() && x11_ && xtst_; }
    // Why the display is gone (its server ended: how, and what it wrote);
    // empty while it runs. Every window on it went with it, so a walk that
    // waits for one fails at once with this reason.
    std::string lost() const
    {
        if (!xvfb_ || name_.empty())
            return {};
        const std::string how = xvfb_->endedHow();
        return how.empty() ? how : "the virtual display " + name_ + " (Xvfb) ended: " + how + "\n" + xvfb_->output();
    }

    // One press and release of the key (an X keysym).
    void press(unsigned long keysym) const { keys(keysym, {true, false}); }
    // The key (an X keysym) pressed down or let go: a modifier held while
    // other keys and clicks come.
    void key(unsigned long keysym, bool down) const { keys(keysym, {down}); }

    // A click of a mouse button (1 the first, 3 the right one) at the point
    // of the screen: the pointer moves there first, as a person's hand moves it.
    void click(int x, int y, unsigned which = 1) const
    {
        if (!moveTo(x, y))
            return;
        pause();   // the toolkit sees the pointer enter first
        button(which, true);
        button(which, false);
    }

    // The first button pressed at one point, the pointer moved in steps to
    // another and the button let go there, as a person drags.
    void drag(int x0, int y0, int x1, int y1) const
    {
        if (!moveTo(x0, y0))
            return;
        pause();
        button(1, true);
        pause();
        constexpr int kSteps = 8;
        for (int k = 1; k <= kSteps; ++k) {
            moveTo(x0 + (x1 - x0) * k / kSteps, y0 + (y1 - y0) * k / kSteps);
            pause();
        }
        button(1, false);
    }

    // The window (an X id, as xwininfo gives it) asked to close, as a window
    // manager's close button asks (WM_DELETE_WINDOW).
    void askToClose(const std::string& id) const
    {
        using InternAtom = unsigned long (*)(void*, const char*, int);
        using SendEvent = int (*)(void*, unsigned long, int, long, void*);
        auto intern = reinterpret_cast<InternAtom>(x11("XInternAtom"));
        auto send = reinterpret_cast<SendEvent>(x11("XSendEvent"));
        const unsigned long window = std::strtoul(id.c_str(), nullptr, 0);
        if (!intern || !send || window == 0)
            return;
        // XClientMessageEvent, in an event's room.
        struct ClientMessage {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            unsigned long window;
            unsigned long messageType;
            int format;
            long data[5];
        };
        union Event {
            ClientMessage message;
            long room[24];
        };
        withDisplay([&](void* display) {
            Event e{};
            e.message.type = 33;   // ClientMessage
            e.message.display = display;
            e.message.window = window;
            e.message.messageType = intern(display, "WM_PROTOCOLS", 0);
            e.message.format = 32;
            e.message.data[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", 0));
            e.message.data[1] = 0;   // CurrentTime
            send(display, window, 0, 0, &e);
        });
    }

private:
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
    // The pointer moved to the point; false without the X test extension.
    bool moveTo(int x, int y) const
    {
        using FakeMotion = int (*)(void*, int, int, int, unsigned long);
        auto motion = reinterpret_cast<FakeMotion>(xtst("XTestFakeMotionEvent"));
        if (!motion)
            return false;
        withDisplay([&](void* display) { motion(display, -1, x, y, 0); });
        return true;
    }
    void button(unsigned which, bool down) const
    {
        using FakeButton = int (*)(void*, unsigned, int, unsigned long);
        if (auto press = reinterpret_cast<FakeButton>(xtst("XTestFakeButtonEvent")))
            withDisplay([&](void* display) { press(display, which, down ? 1 : 0, 0); });
    }
    void keys(unsigned long keysym, std::initializer_list<bool> downs) const
    {
        using FakeKey = int (*)(void*, unsigned, int, unsigned long);
        using KeyCode = unsigned char (*)(void*, unsigned long);
        auto keyCode = reinterpret_cast<KeyCode>(x11("XKeysymToKeycode"));
        auto fake = reinterpret_cast<FakeKey>(xtst("XTestFakeKeyEvent"));
        withDisplay([&](void* display) {
            if (!keyCode || !fake)
                return;
            const unsigned code = keyCode(display, keysym);
            for (bool down : downs)
                fake(display, code, down ? 1 : 0, 0);
        });
    }
    void* x11(const char* name) const { return x11_ ? dlsym(x11_, name) : nullptr; }
    void* xtst(const char* name) const { return xtst_ ? dlsym(xtst_, name) : nullptr; }

    // Runs the events on a connection of their own, sent before it closes.
    template <class F>
    void withDisplay(F&& send) const
    {
        using Open = void* (*)(const char*);
        using Close = int (*)(void*);
        auto open = reinterpret_cast<Open>(x11("XOpenDisplay"));
        auto close = reinterpret_cast<Close>(x11("XCloseDisplay"));
        auto flush = reinterpret_cast<Close>(x11("XFlush"));
        if (!open || !close || !flush || name_.empty())
            return;
        void* display = open(name_.c_str());
        if (!display)
            return;
        send(display);
        flush(display);
        close(display);
    }

    std::unique_ptr<Child> xvfb_;
    std::string name_;
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
};

} // namespace qantest
