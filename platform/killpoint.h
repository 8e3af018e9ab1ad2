// platform/killpoint.h — the points where a test has a program killed, to
// show what a crash at that moment leaves behind.
//
// With QAN_TEST_KILL_AT set to the point's name and QAN_TEST_KILL_BUDGET to
// a file that holds a number, a process that reaches the point while the
// number is above 0 takes one from it and ends at once by SIGKILL, as a
// crash or a power cut would end it. Without both variables nothing
// happens; no setting of the suite sets them.
#pragma once

#include "platform/export.h"

namespace plat {

QAN_EXPORT void killPoint(const char* name) noexcept;

} // namespace plat
