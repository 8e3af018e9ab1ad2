// designer/areas/frame/monitorframe.h — what the request monitors of every
// area share: the count and interval fields with their limits, the timed
// refresh, the busy guard and columns that grow with their contents but
// never shrink.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

#include <cstddef>
#include <memory>

namespace cfgarea {

// The refresh timer and the message it makes the window send itself.
inline constexpr UINT kMonitorTimer = 2304;
inline constexpr UINT kMonitorRefreshMessage = 0x0900;
// The count and interval fields: their range and first values.
inline constexpr int kMonitorLowest = 5;
inline constexpr int kMonitorHighest = 1000;
inline constexpr int kMonitorFirstCount = 10;
inline constexpr int kMonitorFirstInterval = 30;

// Every column as wide as its header text.
void sizeColumnsToHeaders(plat::Control* list);
// Each column widened to its widest text; a column never gets narrower.
void widenColumnsToContents(plat::Control* list);

// A number field beside its up-down control: the typed value clamped into
// the control's range, the field rewritten when it had to change and the
// spin set to it; true when the field had to change.
bool clampNumberField(plat::Control* edit, plat::Control* spin);
// A count or interval field: its spin's range 5 to 1000, and the value.
void setUpMonitorNumber(plat::Window& window, int edit, int spin, int value);
// The field's value as a number, clamped to 5 to 1000.
int monitorNumber(const plat::Window& window, int edit);

// The timed refresh of one monitor window: the timer posts the refresh
// message to the window, whose handler refreshes when nothing keeps it from
// doing so. Restarting reads the interval field, stops the timer and starts
// it again only with auto refresh on.
class MonitorTimer {
public:
    MonitorTimer(plat::Window& window, int intervalEdit, UINT timer = kMonitorTimer,
                 UINT message = kMonitorRefreshMessage)
        : window_(window), edit_(intervalEdit), timer_(timer), message_(message)
    {
    }
    void restart(bool autoRefresh);
    void stop();
    bool running() const;
    int interval() const { return interval_; }
    UINT message() const { return message_; }
    // The window's onTimer: true (and the message posted) for the refresh timer.
    bool fired(UINT timer);

private:
    plat::Window& window_;
    int edit_;
    UINT timer_;
    UINT message_;
    int interval_ = kMonitorFirstInterval;
};

// Taken by a long command before it starts and given back when it ends; a
// command that finds it taken does nothing.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy), taken_(!busy) { busy_ = true; }
    ~BusyGuard()
    {
        if (taken_)
            busy_ = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool taken() const { return taken_; }

private:
    bool& busy_;
    bool taken_;
};

// A monitor window: modal when a client command opens it, modeless when the
// designer does. Each window keeps its own kind, so OK, Cancel and the close
// box end it as that kind (a modeless window goes, a modal one ends its
// loop) and never another monitor. Its timer asks for timedRefresh while auto
// refresh is on, the busy guard is free and refreshAllowed says so.
class MonitorWindow : public plat::Dialog {
public:
    MonitorWindow(const plat::DialogTemplate& tpl, plat::ModuleHandle resources, bool modeless, int intervalEdit);
    ~MonitorWindow() override;
    // Runs a modal window here; creates and keeps a modeless one, owned by
    // parent (the active window when none), until it is closed. The modeless
    // window kept, or null.
    static MonitorWindow* run(std::unique_ptr<MonitorWindow> window, plat::HWND parent);
    // The modeless windows open now.
    static std::size_t openCount();

    bool modeless() const { return modeless_; }
    bool autoRefresh() const { return autoRefresh_; }
    bool busy() const { return busy_; }
    bool timerRunning() const { return timer_.running(); }

protected:
    virtual void timedRefresh() = 0;
    virtual bool refreshAllowed() const { return true; }
    void onTimer(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onOK() override;
    void onCancel() override;
    void onDestroy() override;

    bool autoRefresh_ = false;
    bool busy_ = false;
    MonitorTimer timer_;

private:
    bool modeless_;
};

} // namespace cfgarea
