// platform/leakcheck.h — the leak checker's run in a build with it
// (QAN_SANITIZE), made at the end of a program's main rather than in the
// exit's handlers.
//
// A Qt program's QApplication lives as long as the process, and at exit the
// destructors of Qt's globals end Qt's own threads (the X connection's
// reader, the D-Bus connection's, the raster engine's pool). A thread ending
// at that moment holds its records in its own thread storage, where a check
// made then no longer looks, and they read as lost (152 bytes of Qt's). Run
// at the end of main, with every thread still running, the check sees them;
// what the program lost is lost by then already. It is not run again at exit.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QAN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QAN_LEAK_CHECKED)
#define QAN_LEAK_CHECKED 1
#endif
#ifdef QAN_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace plat {

// Nothing in a build without the leak checker.
inline void checkLeaksAtTheEndOfMain() noexcept
{
#ifdef QAN_LEAK_CHECKED
    __lsan_do_leak_check();
#endif
}

} // namespace plat
