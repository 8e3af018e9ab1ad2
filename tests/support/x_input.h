// tests/support/x_input.h — the person's keys and clicks sent through the X
// server by another program (xdotool), as a person's hand sends them, to a
// program that shows its windows on the display in DISPLAY; and the wait
// until they have reached this program's windows.
#pragma once

#include "platform/window.h"
#include "tests/support/virtual_display.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qantest {

// A virtual X display of the program's own for Qt to start on, through
// which the person's keys and clicks come: started before the first test
// (Qt starts once a process, on the display it finds then), stopped after
// the last. Registered by a test program whose windows the person drives;
// without Xvfb Qt keeps the platform the environment names, and the cases
// that need the person's hand are skipped with the reason.
class QtOnVirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        display_ = std::make_unique<VirtualDisplay>();
        if (display_->name().empty()) {
            display_.reset();
            why_ = "no virtual X display (Xvfb; scripts/deps.sh installs it) for the person's hand";
            return;
        }
        why_.clear();
        ::setenv("DISPLAY", display_->name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override { display_.reset(); }
    // Empty while the display runs; else why there is none.
    static const std::string& unavailable() { return why_; }

private:
    std::unique_ptr<VirtualDisplay> display_;
    static inline std::string why_ = "the virtual display is not started";
};

// Runs Qt's events and the window model's messages for the time, as the
// person waits before the next step.
inline void pumpFor(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
    }
}

// The person's input as it reaches this program's windows: the buttons
// and the keys (other than the modifiers) let go, the wheel's turns. The windowing system hands
// each event to a window first, which passes it on to the widget, so only
// what a window is given is counted.
class InputArrivals : public QObject {
public:
    InputArrivals() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputArrivals() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputArrivals(const InputArrivals&) = delete;
    InputArrivals& operator=(const InputArrivals&) = delete;
    int buttons = 0;
    int keys = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!qobject_cast<QWindow*>(receiver) || !event->spontaneous())
            return false;
        // A turn of the wheel is a button too, whose press alone is seen.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Wheel)
            ++buttons;
        else if (event->type() == QEvent::KeyRelease)
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_AltGr:
            case Qt::Key_Meta:
                break;
            default:
                ++keys;
            }
        return false;
    }
};

// Runs xdotool with the arguments while this program takes in its events
// (the keys it sends come back to this program's own windows), and then
// until they have arrived: the buttons and keys let go that the arguments
// send, or, where they send none or the events go to no window of this
// program (one that a modal dialog blocks), a moment; whether the tool did
// its work. Waiting for the events themselves, rather than a fixed time,
// keeps a loaded machine from running the next step before them.
inline bool xdotoolWhilePumping(const std::string& arguments, int buttons = 0, int keys = 0)
{
    const InputArrivals arrived;
    auto sent = std::async(std::launch::async, [arguments] {
        return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
    }
    const bool done = sent.get();
    if (!done || (buttons == 0 && keys == 0)) {
        pumpFor(std::chrono::milliseconds(150));
        return done;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((arrived.buttons < buttons || arrived.keys < keys) && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What the last of them set off, posted meanwhile.
    pumpFor(std::chrono::milliseconds(20));
    return done;
}

// xdotool's commands that move the pointer to the point of the screen and
// wait until it is there; none where it is there already (xdotool would
// wait a quarter of a minute for a move that does not come).
inline std::string pointerTo(QPoint global)
{
    if (QCursor::pos() == global)
        return {};
    return "mousemove --sync " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " sleep 0.02 ";
}

// Whether the widget is shown, in a window the X server has mapped: a
// window just shown is mapped a moment later, and a click before that lands
// on what lies below it.
inline bool shownOnScreen(QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QPointer<QWidget> guard(widget);
    const QPointer<QWindow> shown = widget->window()->windowHandle();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown && guard && !shown->isExposed() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return guard && widget->isVisible();
}

// A click of the person's mouse at the point of the widget: the pointer
// moved there and the button pressed and let go by another program
// (xdotool) through the X server, so the events reach the program as a
// person's do, and the widget they land on is the one the windowing system
// finds under the pointer. Two clicks (a double click) follow each other
// within the toolkit's double-click time; keys held (X names: "shift",
// "ctrl") are pressed before and let go after. Buttons 4 and 5 turn the
// wheel a notch up or down. False when the widget is not shown.
inline bool clickByX(QWidget* widget, QPoint at = {-1, -1}, int button = 1, int clicks = 1,
                     const std::string& held = {})
{
    if (!shownOnScreen(widget))
        return false;
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    // The pointer is seen entering first, as a hand moving it is; and the
    // click is taken in before the test goes on, as the person's next step
    // comes after it (an item clicked through the toolkit at once would
    // come first, and the late click close the menu it opened).
    // (xdotool's click waits a tenth of a second after the button is let
    // go, for a next click; none comes.)
    const std::string down = held.empty() ? "" : "keydown " + held + " ";
    const std::string up = held.empty() ? "" : " keyup " + held;
    // A click at the point of the last one within the double-click time is
    // the second of a double click (a tab bar then changes no tab): the
    // person's next click there comes after that time. The time runs from
    // when the last click was taken in, not from when it was sent: on a
    // loaded machine the sender can be held a good part of that time before
    // its click reaches the server, and the next click, sent the double-click
    // time after the first was sent, then followed it within that time (a
    // dialog opened a fourth time at the same place took its tab's click as
    // the second of a double click, and none of the clicks after it).
    static QPoint lastPoint(-1, -1);
    static auto lastTime = std::chrono::steady_clock::time_point{};
    const auto doubleClickTime = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    if (clicks == 1 && (global - lastPoint).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance())
        pumpFor(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(std::chrono::steady_clock::duration::zero(), lastTime + doubleClickTime - std::chrono::steady_clock::now())));
    const bool sent = xdotoolWhilePumping(pointerTo(global) + down + "click --repeat " + std::to_string(clicks) +
                                              " --delay " + (clicks > 1 ? "60 " : "1 ") + std::to_string(button) + up,
                                          clicks);
    lastPoint = global;
    lastTime = std::chrono::steady_clock::now();
    return sent;
}

// The first button pressed at one point of the widget, the pointer moved
// to another and the button let go there, as a person drags; the pointer
// goes straight there, in one move. False when the widget is not shown.
inline bool dragByX(QWidget* widget, QPoint from, QPoint to)
{
    if (!shownOnScreen(widget))
        return false;
    const QPoint a = widget->mapToGlobal(from);
    const QPoint b = widget->mapToGlobal(to);
    if (a == b)
        return false;
    return xdotoolWhilePumping(pointerTo(a) + "mousedown 1 sleep 0.05 mousemove --sync " + std::to_string(b.x()) + " " +
                                   std::to_string(b.y()) + " sleep 0.05 mouseup 1",
                               1);
}

// The text typed by the person's keyboard, key by key through the X server
// (xdotool), into the window with the keyboard focus: a field clicked
// first (clickByX) has it. Keys sent that way go through the input method
// and the window's own focus, which keys posted to a widget skip.
inline bool typeByX(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return xdotoolWhilePumping("type --delay 12 -- " + quoted + "'", 0, static_cast<int>(text.size()));
}

// Whether the X server sends the keys typed now to the widget's window, as
// xdotool, another client of the server, finds its input focus. The toolkit
// can count a window active while the server's focus is still elsewhere (a
// box that has just shown, its owner asked to take the focus a moment
// before): a key pressed then goes to the window that holds it.
inline bool keyboardOnWindowByX(QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QWindow* native = widget->window()->windowHandle();
    if (!native)
        return false;
    const std::string focus = commandOutput("timeout -k 5 30 xdotool getwindowfocus -f 2>/dev/null");
    return !focus.empty() && std::strtoul(focus.c_str(), nullptr, 10) == native->winId();
}

// Keys pressed by the person, by their X names ("Tab", "Down", "ctrl+a"),
// through the X server into the window with the keyboard focus.
inline bool keyByX(const std::string& keys)
{
    // One key let go for each name, whatever modifiers it is held with.
    int named = 0;
    for (std::size_t at = 0; (at = keys.find_first_not_of(' ', at)) != std::string::npos; at = keys.find(' ', at))
        ++named;
    return xdotoolWhilePumping("key --delay 30 " + keys, 0, named);
}

} // namespace qantest
