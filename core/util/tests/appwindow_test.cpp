// core/util/tests/appwindow_test.cpp — windows by title, the waits for them,
// and the viewer's raster overlays.

#include "core/util/appwindow.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

namespace fs = std::filesystem;

// A top-level window that shows itself when its timer fires, as a program
// started a moment ago would.
class LateWindow : public plat::Window {
public:
    // A showAfterMs of 0 shows the window at once. With any other value the window exists, title
    // and all, but stays hidden until its thread dispatches the timer.
    LateWindow(const char* title, UINT showAfterMs)
    {
        create();
        setTitle(title);
        if (showAfterMs)
            setTimer(1, showAfterMs);
        else
            show(true);
    }

protected:
    void onTimer(UINT id) override
    {
        // Stopped at its first firing, so the timer shows the window once and does not come round
        // again.
        killTimer(id);
        show(true);
    }
};

TEST(AppWindow, FindsVisibleWindowsByUpperCaseTitle)
{
    qantest::UiScript ui;
    LateWindow shown("Qan Title Test Editor - plan.dwg", 0);
    // A minute is far longer than the test takes, so this window exists under a matching title but
    // is not visible while the searches run.
    LateWindow hidden("Qan Title Test Hidden", 60000);
    EXPECT_EQ(vyxutil_appGetWindowHandleByTitle("QAN TITLE TEST EDITOR"), shown.handle());
    EXPECT_EQ(vyxutil_appGetWindowHandleByTitle("PLAN.DWG"), shown.handle());
    EXPECT_FALSE(vyxutil_appGetWindowHandleByTitle("Qan Title Test Editor"));   // not upper-cased
    EXPECT_FALSE(vyxutil_appGetWindowHandleByTitle("QAN TITLE TEST HIDDEN"));
    EXPECT_FALSE(vyxutil_appGetWindowHandleByTitle(nullptr));
}

TEST(AppWindow, WaitsWhileDispatchingMessagesUntilTheWindowAppears)
{
    qantest::UiScript ui;
    LateWindow program("Qan Wait Test Program", 300);
    LateWindow viewer("AutoVue Qan Wait Test", 300);
    // Both windows are still hidden here: nothing has dispatched their timers yet, so the waits
    // below must deliver messages themselves or the windows would not appear.
    EXPECT_FALSE(vyxutil_appGetAutoVueWindow());
    EXPECT_EQ(vyxutil_appWaitForApplicationByTitle("QAN WAIT TEST PROGRAM"), S_OK);
    EXPECT_TRUE(program.isVisible());
    EXPECT_EQ(vyxutil_appWaitForAutoVue(), S_OK);
    EXPECT_EQ(vyxutil_appGetAutoVueWindow(), viewer.handle());
}

TEST(AppWindow, WaitForAWindowThatNeverAppearsFailsAfterTwoToThreeSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    // No window has this title, so the wait has to run out its full time; the accepted range is
    // 1000 to 3600 ms.
    EXPECT_EQ(vyxutil_appWaitForApplicationByTitle("QAN NO SUCH PROGRAM 7F3A"), E_FAIL);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 1000);
    EXPECT_LE(ms, 3600);
}

TEST(AppWindow, OverlayOfADrawing)
{
    // The order of the search shows in the third case: plan.tif is found without plan.ref, and the
    // path stays plan.dwg although plan.rlc lies there too.
    struct Case {
        const char* what;
        const char* drawing;
        std::initializer_list<const char*> files;
        const char* result;   // the name the path ends with
    } cases[] = {
        {"tiff with its reference", "plan.dwg", {"plan.tif", "plan.ref"}, "plan.tif"},
        {"tiff without reference", "plan.dwg", {"plan.tif"}, "plan.dwg"},
        {"tiff without reference stops the search", "plan.dwg", {"plan.tif", "plan.rlc"}, "plan.dwg"},
        {"rlc", "plan.dwg", {"plan.rlc"}, "plan.rlc"},
        {"upper-case drawing, name kept as on disk", "PLAN.DWG", {"PLAN.G4", "PLAN.GP4"}, "PLAN.G4"},
        {"gp4 last", "plan.dwg", {"plan.gp4"}, "plan.gp4"},
        {"not a drawing", "plan.dxf", {"plan.rlc"}, "plan.dxf"},
        {"no extension", "plan", {"plan.rlc"}, "plan"},
        {"nothing beside it", "plan.dwg", {}, "plan.dwg"},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps the files of one case from being found in the next.
        const fs::path folder = qantest::freshFolder();
        for (const char* f : c.files)
            std::ofstream(folder / f) << "x";
        // The call rewrites the path in this buffer, so it is both input and result; folder and
        // name together must fit 260 characters and the final null.
        char path[261];
        std::strcpy(path, (folder / c.drawing).c_str());
        EXPECT_EQ(vyxutil_appVerifyIfOverlayExistsForAutoVue(path), S_OK) << c.what;
        EXPECT_EQ(std::string(path), (folder / c.result).string()) << c.what;
    }
}

} // namespace
