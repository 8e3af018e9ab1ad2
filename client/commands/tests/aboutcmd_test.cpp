// The about dialog: the release's version texts, copying offered only with
// an open session, the copied rows, and the dialog as people see it.

#include "client/commands/aboutcmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/clscreen.h"

#include "platform/gui/qtview.h"
#include "platform/menu.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

TEST(About, VersionTextsAndCopyingTheRows)
{
    qantest::UiScript ui;
    // The texts must be the same with and without a session; only the Copy button follows it.
    for (const bool session : {false, true}) {
        auto lib = libraryRecord(session);
        // The answer is queued before the command runs, because the command returns only once the
        // dialog is closed; pressing OK inside the answer is what ends it.
        ui.answerOnce(kAboutDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kAboutVersion), "Version 8.3.0.61");
            EXPECT_EQ(d.text(kAboutBuild), "Build 61 (8.3.0)");
            EXPECT_EQ(d.text(kAboutText), rscText(14700));
            EXPECT_EQ(d.enabled(kAboutCopy), session);
            d.press(plat::IDOK);
        });
        EXPECT_EQ(vyxaboutcmd_cmdAbout(nullptr, {}, lib.get()), S_OK);
    }
    // A null library still opens the dialog and returns S_OK, with copying disabled.
    ui.answerOnce(kAboutDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kAboutCopy)) << "no library record";
        d.press(plat::IDOK);
    });
    EXPECT_EQ(vyxaboutcmd_cmdAbout(nullptr, {}, nullptr), S_OK);

    // The rows with a label and a value, through the context menu.
    auto lib = libraryRecord(true);
    AboutDialog dialog(lib.get());
    // Returning the Copy id stands for choosing the menu's single entry.
    ui.answerMenuOnce([](const plat::Menu& menu) {
        EXPECT_EQ(menu.count(), 1);
        return static_cast<UINT>(kAboutCopy);
    });
    // The rows are added from within the answer, since the list control is reached through the
    // open dialog's window.
    ui.answerOnce(kAboutDialog, [&](plat::DialogDriver& d) {
        plat::Control* list = d.window().control(kAboutList);
        for (const auto& [label, value] : {std::pair{"Server", "lib01"}, std::pair{"Empty", ""}, std::pair{"User", "jsmith"}}) {
            const int row = list->addItem(label);
            list->setItemText(row, 1, value);
        }
        // Opens the context menu, which takes the menu answer queued above; it must come before OK
        // closes the dialog.
        d.rightClickWindow(5, 5);
        d.press(plat::IDOK);
    });
    dialog.doModal();
    // Stops the test here if nothing was copied, as the next line dereferences the clipboard text.
    ASSERT_TRUE(ui.clipboard());
    // Three rows went in and two come out: "Empty" has no value and is left out, and each copied
    // row ends in CRLF, the last one too.
    EXPECT_EQ(*ui.clipboard(), "Server=lib01\r\nUser=jsmith\r\n");
}

TEST(About, HelpWithoutAnAddressFailsAndSaysSo)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    CommandRecord record(vyxLibTypeHoldfastMgr, 21);
    auto lib = libraryRecord(false);
    const HandlerCall call{nullptr, nullptr, 0, record.get(), nullptr, plat::HWND{}, lib.get()};
    EXPECT_EQ(runHandler(21, call), E_FAIL) << "the opener's failure is the command's result";
    // An assertion rather than an expectation, because the next line indexes the first box.
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "a Help that opens nothing must not look like a lost click";
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(14702));
}

TEST(AboutOnScreen, LaysOutItsControls)
{
    // With a session, so the picture shows the Copy button enabled.
    auto lib = libraryRecord(true);
    AboutDialog dialog(lib.get());
    clcmdtest::renderAndCheck(dialog, "about.png");
}
