// designer/areas/frame/monitorframe.cpp — the request monitors' shared
// mechanics.

#include "designer/areas/frame/monitorframe.h"

#include "platform/control.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace cfgarea {
namespace {

constexpr int kPixelsPerCharacter = 7;
constexpr int kColumnPadding = 16;

// Estimates from the character count, without measuring the font: 10 characters give 10 * 7 + 16 =
// 86 pixels.
int widthFor(std::size_t characters) { return static_cast<int>(characters) * kPixelsPerCharacter + kColumnPadding; }

} // namespace

void sizeColumnsToHeaders(plat::Control* list)
{
    for (int column = 0; list && column < list->columnCount(); ++column)
        list->setColumnWidth(column, widthFor(list->column(column)->text.size()));
}

// Only ever widens: a column already wider than its longest text keeps its width. A null list ends
// the loop at once.
void widenColumnsToContents(plat::Control* list)
{
    for (int column = 0; list && column < list->columnCount(); ++column) {
        std::size_t widest = list->column(column)->text.size();
        for (int row = 0; row < list->itemCount(); ++row)
            widest = std::max(widest, list->itemText(row, column).size());
        if (widthFor(widest) > list->column(column)->width)
            list->setColumnWidth(column, widthFor(widest));
    }
}

// Returns true only when the field's text was rewritten. The spin control takes the clamped value
// either way. With a range of 5 to 60, "90" becomes "60", and an empty or non-numeric text parses
// as 0 and becomes "5".
bool clampNumberField(plat::Control* edit, plat::Control* spin)
{
    if (!edit || !spin)
        return false;
    const std::string typed = edit->text();
    const long long value = std::strtoll(typed.c_str(), nullptr, 10);
    const long long clamped = std::clamp<long long>(value, spin->rangeLow(), spin->rangeHigh());
    spin->setValue(static_cast<int>(clamped));
    const std::string shown = std::to_string(clamped);
    // Compares text, not numbers, so "007" is rewritten as "7" even when 7 lies in the range.
    if (shown == typed)
        return false;
    edit->setText(shown);
    return true;
}

void setUpMonitorNumber(plat::Window& window, int edit, int spin, int value)
{
    if (plat::Control* s = window.control(spin)) {
        s->setRange(kMonitorLowest, kMonitorHighest);
        s->setValue(value);
    }
    window.setItemText(edit, std::to_string(value));
}

int monitorNumber(const plat::Window& window, int edit)
{
    const long value = std::strtol(window.itemText(edit).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, kMonitorLowest, kMonitorHighest));
}

void MonitorTimer::restart(bool autoRefresh)
{
    // A field typed empty or out of range never makes the timer run wild.
    interval_ = monitorNumber(window_, edit_);
    // The old timer goes first, so a call with autoRefresh off leaves none running. interval_ is
    // in seconds and is updated in both cases.
    stop();
    if (autoRefresh)
        window_.setTimer(timer_, static_cast<UINT>(interval_) * 1000u);
}

void MonitorTimer::stop() { window_.killTimer(timer_); }

bool MonitorTimer::running() const { return window_.hasTimer(timer_); }

// Posts a message instead of refreshing here; MonitorWindow::onMessage does the refresh when that
// message arrives. False leaves a foreign timer to the caller.
bool MonitorTimer::fired(UINT timer)
{
    if (timer != timer_)
        return false;
    plat::postMessage(window_.handle(), message_);
    return true;
}

// ---- The monitor window --------------------------------------------------------------------

namespace {

// The modeless monitors of this library, freed once their windows are gone.
std::vector<std::unique_ptr<MonitorWindow>>& openMonitors()
{
    static std::vector<std::unique_ptr<MonitorWindow>> windows;
    return windows;
}

// Erasing an entry deletes its MonitorWindow, so pointers handed out by run end here once their
// window has closed.
void forgetClosedMonitors()
{
    std::erase_if(openMonitors(), [](const auto& w) { return !w->exists(); });
}

} // namespace

MonitorWindow::MonitorWindow(const plat::DialogTemplate& tpl, plat::ModuleHandle resources, bool modeless,
                             int intervalEdit)
    : plat::Dialog(tpl, resources), timer_(*this, intervalEdit), modeless_(modeless)
{
}

MonitorWindow::~MonitorWindow() { destroy(); }

// A modal window is freed on return, and null comes back. A modeless one passes to openMonitors,
// and the caller gets a pointer it must not delete; null then means creation failed.
MonitorWindow* MonitorWindow::run(std::unique_ptr<MonitorWindow> window, plat::HWND parent)
{
    if (!parent)
        parent = plat::activeWindow();
    if (!window->modeless()) {
        window->doModal(parent);
        return nullptr;
    }
    forgetClosedMonitors();
    if (!window->createModeless(parent))
        return nullptr;
    window->show(true);
    openMonitors().push_back(std::move(window));
    return openMonitors().back().get();
}

std::size_t MonitorWindow::openCount()
{
    forgetClosedMonitors();
    return openMonitors().size();
}

void MonitorWindow::onTimer(UINT id)
{
    if (!timer_.fired(id))
        plat::Dialog::onTimer(id);
}

LRESULT MonitorWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != timer_.message())
        return plat::Dialog::onMessage(message, wParam, lParam);
    // A tick that comes while busy or disallowed is dropped, not queued; the next one tries again.
    if (autoRefresh_ && !busy_ && refreshAllowed())
        timedRefresh();
    return 0;
}

void MonitorWindow::onOK() { onCancel(); }

// destroy ends only the window here. The object stays in openMonitors until the next sweep, so it
// outlives this handler.
void MonitorWindow::onCancel()
{
    if (modeless_)
        destroy();
    else
        endDialog(plat::IDCANCEL);
}

// Stops the timer however the window is closed.
void MonitorWindow::onDestroy() { timer_.stop(); }

} // namespace cfgarea
