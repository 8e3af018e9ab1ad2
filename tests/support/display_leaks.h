// tests/support/display_leaks.h — the leak checker's options for the suite's
// programs on a display: what the libraries Qt speaks through there hold
// (D-Bus, fontconfig) is left out, as the screen tests leave it out, and the
// check of the suite's own memory stays.
#pragma once

#include <string>

namespace qantest {

// LSAN_OPTIONS for a program of the suite on a display
// (client/desktop/tests/screen/lsan.supp).
std::string displayLeakOptions();

} // namespace qantest
