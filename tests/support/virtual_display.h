// tests/support/virtual_display.h — a virtual X display of a test's own
// (Xvfb) and the hand of the person in front of it: keys and mouse clicks
// through the X test extension, which reach the window under the pointer or
// with the focus as a person's do. Xlib and the extension are loaded at run
// time, so a test program links neither.
#pragma once

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <dlfcn.h>
#include <poll.h>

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
    // Xlib's XClientMessageEvent, in the room of any event (XEvent).
    static constexpr int kClientMessage = 33;
    union ClientMessageEvent {
        struct {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            unsigned long window;
            unsigned long messageType;
            int format;
            long data[5];
        } message;
        // A window unmapped or destroyed, as its parent's listeners hear it.
        struct {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            unsigned long event;
            unsigned long window;
        } structure;
        long room[24];
    };
    static constexpr int kDestroyNotify = 17, kUnmapNotify = 18;
    // Whether the server refused a request since it was last cleared (a
    // window gone meanwhile), told by the handler that keeps Xlib's own
    // from ending this program.
    static inline bool refused_ = false;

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
    // Two clicks of the first button at the point, sent together, as a
    // person's double click comes: two clicks sent one after the other, each
    // on a connection of its own, came further apart on a loaded machine than
    // the toolkit's double-click time and were two single clicks.
    void doubleClick(int x, int y) const
    {
        using FakeButton = int (*)(void*, unsigned, int, unsigned long);
        auto press = reinterpret_cast<FakeButton>(xtst("XTestFakeButtonEvent"));
        if (!press || !moveTo(x, y))
            return;
        pause();   // the toolkit sees the pointer enter first
        withDisplay([&](void* display) {
            for (int down : {1, 0, 1, 0})
                press(display, 1, down, 0);
        });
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
        withDisplay([&](void* display) {
            ClientMessageEvent e{};
            e.message.type = kClientMessage;
            e.message.display = display;
            e.message.window = window;
            e.message.messageType = intern(display, "WM_PROTOCOLS", 0);
            e.message.format = 32;
            e.message.data[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", 0));
            e.message.data[1] = 0;   // CurrentTime
            send(display, window, 0, 0, &e);
        });
    }

    // Whether the program that shows the window (an X id) has taken in every
    // event the server sent it before this call: a click or a key sent
    // through the server reaches the program in the order of the server's
    // events, and the program answers a ping (the window manager's
    // _NET_WM_PING) only as it comes to it. Pinged twice, the second after
    // the first answer, so what the program set off while it read the first
    // (Qt hands the input read in one pass to its widgets at the end of that
    // pass) has run too. False when the program does not answer within the
    // time, or says it answers no ping (pingable()). A window that is
    // unmapped or gone meanwhile (the click closed it) has nothing left to
    // wait for, and counts as caught up.
    bool caughtUp(const std::string& id, std::chrono::milliseconds within) const
    {
        const unsigned long window = std::strtoul(id.c_str(), nullptr, 0);
        if (window == 0 || !pingable(id))
            return false;
        const auto until = std::chrono::steady_clock::now() + within;
        bool answered = false;
        withDisplay([&](void* display) { answered = ping(display, window, until) && ping(display, window, until); });
        return answered;
    }
    // Whether the window (an X id) has the keyboard: the keys the person
    // types go to it.
    bool hasKeyboard(const std::string& id) const
    {
        using GetInputFocus = int (*)(void*, unsigned long*, int*);
        auto get = reinterpret_cast<GetInputFocus>(x11("XGetInputFocus"));
        const unsigned long window = std::strtoul(id.c_str(), nullptr, 0);
        unsigned long focus = 0;
        int revert = 0;
        if (get && window != 0)
            withDisplay([&](void* display) { get(display, &focus, &revert); });
        return window != 0 && focus == window;
    }
    // Whether the keys the person types now go to the window (an X id): it
    // has the keyboard, or no window has it (the focus on the screen's root,
    // where it goes when the window that had it closes, with no window
    // manager to hand it on) and the pointer lies in the window.
    bool takesTheKeys(const std::string& id) const
    {
        using GetInputFocus = int (*)(void*, unsigned long*, int*);
        using RootOf = unsigned long (*)(void*);
        using QueryPointer = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                                     unsigned*);
        auto get = reinterpret_cast<GetInputFocus>(x11("XGetInputFocus"));
        auto rootOf = reinterpret_cast<RootOf>(x11("XDefaultRootWindow"));
        auto query = reinterpret_cast<QueryPointer>(x11("XQueryPointer"));
        const unsigned long window = std::strtoul(id.c_str(), nullptr, 0);
        bool takes = false;
        if (get && rootOf && query && window != 0)
            withDisplay([&](void* display) {
                constexpr unsigned long kPointerRoot = 1;
                unsigned long focus = 0, root = 0, child = 0;
                int revert = 0, x = 0, y = 0, inX = 0, inY = 0;
                unsigned buttons = 0;
                get(display, &focus, &revert);
                const unsigned long screenRoot = rootOf(display);
                takes = focus == window || ((focus == kPointerRoot || focus == screenRoot) &&
                                            query(display, screenRoot, &root, &child, &x, &y, &inX, &inY, &buttons) &&
                                            child == window);
            });
        return takes;
    }
    // Whether the window (an X id) says its program answers pings.
    bool pingable(const std::string& id) const
    {
        return !name_.empty() &&
               qantest::commandOutput("timeout -k 5 30 xprop -display " + name_ + " -id " + id + " WM_PROTOCOLS 2>/dev/null")
                       .find("_NET_WM_PING") != std::string::npos;
    }

private:
    // The gap between a pointer's move and its click, and between a drag's
    // steps, for the toolkit to see the pointer enter before the press:
    // click() and drag() are given points of the screen, not a window whose
    // program could be asked whether it has seen the move (caughtUp), so a
    // moment stands for it.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
    // One ping of the window's program, on the connection, and its answer
    // waited for until the time: the program sends it back to the root
    // window.
    bool ping(void* display, unsigned long window, std::chrono::steady_clock::time_point until) const
    {
        using InternAtom = unsigned long (*)(void*, const char*, int);
        using SendEvent = int (*)(void*, unsigned long, int, long, void*);
        using RootOf = unsigned long (*)(void*);
        using SelectInput = int (*)(void*, unsigned long, long);
        using OfDisplay = int (*)(void*);
        using NextEvent = int (*)(void*, void*);
        using ErrorHandler = int (*)(void*, void*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        using Sync = int (*)(void*, int);
        auto intern = reinterpret_cast<InternAtom>(x11("XInternAtom"));
        auto send = reinterpret_cast<SendEvent>(x11("XSendEvent"));
        auto rootOf = reinterpret_cast<RootOf>(x11("XDefaultRootWindow"));
        auto select = reinterpret_cast<SelectInput>(x11("XSelectInput"));
        auto pending = reinterpret_cast<OfDisplay>(x11("XPending"));
        auto connection = reinterpret_cast<OfDisplay>(x11("XConnectionNumber"));
        auto next = reinterpret_cast<NextEvent>(x11("XNextEvent"));
        auto setHandler = reinterpret_cast<SetErrorHandler>(x11("XSetErrorHandler"));
        auto sync = reinterpret_cast<Sync>(x11("XSync"));
        if (!intern || !send || !rootOf || !select || !pending || !connection || !next || !setHandler || !sync)
            return false;
        const unsigned long protocols = intern(display, "WM_PROTOCOLS", 0);
        const unsigned long pingAtom = intern(display, "_NET_WM_PING", 0);
        const unsigned long root = rootOf(display);
        // The answer comes to the root's listeners of its own changes (the
        // toolkit's way) or of its children's (the convention's), and the
        // latter tell a window unmapped or gone.
        constexpr long kStructureNotify = 1L << 17, kSubstructureNotify = 1L << 19;
        select(display, root, kStructureNotify | kSubstructureNotify);
        static long serial = 0;
        const long mine = ++serial;
        ClientMessageEvent e{};
        e.message.type = kClientMessage;
        e.message.display = display;
        e.message.window = window;
        e.message.messageType = protocols;
        e.message.format = 32;
        e.message.data[0] = static_cast<long>(pingAtom);
        e.message.data[1] = mine;   // in the timestamp's place, which the answer carries back
        e.message.data[2] = static_cast<long>(window);
        // A window gone meanwhile is an error of the server's, which Xlib's
        // own handler answers by ending this program.
        refused_ = false;
        const ErrorHandler before = setHandler([](void*, void*) {
            refused_ = true;
            return 0;
        });
        send(display, window, 0, 0, &e);
        sync(display, 0);
        setHandler(before);
        if (refused_)
            return true;   // the window is gone
        while (std::chrono::steady_clock::now() < until) {
            while (pending(display) > 0) {
                ClientMessageEvent got{};
                next(display, &got);
                if (got.message.type == kClientMessage && got.message.window == root &&
                    got.message.messageType == protocols && got.message.data[0] == static_cast<long>(pingAtom) &&
                    got.message.data[1] == mine)
                    return true;
                if ((got.structure.type == kUnmapNotify || got.structure.type == kDestroyNotify) &&
                    got.structure.window == window)
                    return true;
            }
            pollfd wait{connection(display), POLLIN, 0};
            ::poll(&wait, 1, 20);
        }
        return false;
    }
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
    // A keysym that only the key's shifted level gives ('_', ':', '~', a
    // capital) is sent with Shift held, as a person types it: sent alone,
    // its key typed the unshifted one, and a walk typed "tmp-dir" for a
    // file under "tmp_dir".
    void keys(unsigned long keysym, std::initializer_list<bool> downs) const
    {
        using FakeKey = int (*)(void*, unsigned, int, unsigned long);
        using KeyCode = unsigned char (*)(void*, unsigned long);
        using LevelSym = unsigned long (*)(void*, unsigned char, int, int);
        auto keyCode = reinterpret_cast<KeyCode>(x11("XKeysymToKeycode"));
        auto levelSym = reinterpret_cast<LevelSym>(x11("XkbKeycodeToKeysym"));
        auto fake = reinterpret_cast<FakeKey>(xtst("XTestFakeKeyEvent"));
        withDisplay([&](void* display) {
            if (!keyCode || !fake)
                return;
            const unsigned char code = keyCode(display, keysym);
            const bool shifted = code != 0 && levelSym && levelSym(display, code, 0, 0) != keysym &&
                                 levelSym(display, code, 0, 1) == keysym;
            constexpr unsigned long kShift = 0xffe1;
            const unsigned shift = shifted ? keyCode(display, kShift) : 0;
            if (shift)
                fake(display, shift, 1, 0);
            for (bool down : downs)
                fake(display, code, down ? 1 : 0, 0);
            if (shift)
                fake(display, shift, 0, 0);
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
