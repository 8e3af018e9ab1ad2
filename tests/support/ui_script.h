// tests/support/ui_script.h — the headless view for one test, with its
// failures (unanswered dialogs and boxes, refused user actions) reported as
// failures of the test. Link the test with QanPlatform.
#pragma once

#include "platform/headless.h"

#include <gtest/gtest.h>

namespace qantest {

class UiScript : public plat::HeadlessUi {
public:
    ~UiScript()
    {
        for (const std::string& failure : failures())
            ADD_FAILURE() << "headless view: " << failure;
    }
};

} // namespace qantest
