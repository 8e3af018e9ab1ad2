// platform/stopsignals.cpp — SIGINT and SIGTERM taken on a thread of their
// own; see stopsignals.h.
#include "platform/stopsignals.h"

#include "platform/window.h"
#include "platform/window_internal.h"
#include "platform/windowlist.h"
#include "platform/winuser.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#include <pthread.h>

namespace plat {

namespace {

std::atomic<bool> stopped{false};

} // namespace

void endOnStopSignals(std::function<void()> onStop) noexcept
{
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGINT);
    sigaddset(&taken, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    try {
        std::thread([taken, onStop = std::move(onStop)] {
            int signal = 0;
            if (sigwait(&taken, &signal) != 0)
                return;
            stopped = true;
            if (onStop)
                onStop();
            if (sigwait(&taken, &signal) == 0)
                std::_Exit(128 + signal);
        }).detach();
    } catch (...) {
        // No thread: the signals are let through as before.
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    }
}

bool stopAsked() noexcept
{
    return stopped;
}

void cancelDialogs() noexcept
{
    try {
        for (const TopLevelWindow& w : detail::localWindows())
            if (w.popup)
                postMessage(w.handle, WM_COMMAND, IDCANCEL, 0);
    } catch (...) {
        // No memory for the list: the stop ends the program's loop alone.
    }
}

} // namespace plat
