// client/desktop/tests/screen/screen_session.cpp — the program's one virtual
// display and server, started before its first test.

#include "client/desktop/tests/screen/screen_session.h"

namespace screentest {

namespace {
ScreenSession* const g_screenSession =
    static_cast<ScreenSession*>(::testing::AddGlobalTestEnvironment(new ScreenSession));
} // namespace

ScreenSession& session() { return *g_screenSession; }

} // namespace screentest
