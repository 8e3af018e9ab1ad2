// platform/stopsignals.h — a window program's stop on Ctrl-C and SIGTERM.
//
// A window program that dies of SIGINT or SIGTERM runs none of its exit
// clean-up: its working folders, its window directory file and the settings
// it writes at exit stay as they were. endOnStopSignals, called first thing
// in main before any thread starts, blocks both signals (every later thread
// inherits the block) and takes them on a thread of its own. The first one
// makes stopAsked() true and calls onStop on that thread, which only hands
// work to the program's own thread (a queued call, a posted message); the
// program then ends its event loop as closing its main window does, without
// the questions a close may ask: what is unsaved stays unsaved, as when No
// is answered. A second signal ends the program at once (status 128 + the
// signal's number). Programs started through processStart get both signals
// unblocked and at their defaults.
#pragma once

#include "platform/export.h"

#include <functional>

namespace plat {

QAN_EXPORT void endOnStopSignals(std::function<void()> onStop = {}) noexcept;

// Whether a stop signal came.
QAN_EXPORT bool stopAsked() noexcept;

// Posts a Cancel to each dialog of this process: a program whose main window
// is a dialog ends as its Cancel ends it, and each dialog open above it ends
// as if cancelled. Any thread.
QAN_EXPORT void cancelDialogs() noexcept;

} // namespace plat
