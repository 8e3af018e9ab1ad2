// platform/inputfilter.h — a modal loop that takes a window's input for
// itself while it runs (a rectangle dragged or sized with the mouse, a rubber
// band): every control event of the window — the mouse over its kMouseInput
// pictures, Esc (the IDCANCEL click), button clicks — goes to the filter
// first, and an event the filter takes reaches none of the window's handlers.
// Real input (the Qt view) and input a test injects (UserInput) pass the
// same way, so a loop behaves alike under both.
#pragma once

#include "platform/control.h"
#include "platform/export.h"

#include <functional>

namespace plat {

// Answers true when it took the event.
using InputFilter = std::function<bool(const ControlEvent&)>;

// Sets the filter of a window of the calling thread (or of the window a
// control handle belongs to), replacing any set before; an empty function
// removes it. False, and nothing set, for a stale handle or a window of
// another thread. The filter goes with its window.
QAN_EXPORT bool setInputFilter(WindowHandle window, InputFilter filter) noexcept;

// Hands an event that came to another window (one that shows the window's
// picture for it) to the window's filter: true when a filter is set and took
// it; false, and nothing done, otherwise.
QAN_EXPORT bool passToInputFilter(WindowHandle window, const ControlEvent& event) noexcept;

} // namespace plat
