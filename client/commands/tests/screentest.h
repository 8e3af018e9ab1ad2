// client/commands/tests/screentest.h — what the dialog tests of the client
// commands share: a visible parent window (the status window needs one) and
// a dialog rendered by the Qt view and checked as people see it (clscreen.h).
#pragma once

#include "client/commands/tests/clscreen.h"

#include "platform/window.h"

namespace clcmdtest {

class ParentWindow : public plat::Window {
public:
    ParentWindow()
    {
        create();
        show(true);
    }
};

} // namespace clcmdtest
