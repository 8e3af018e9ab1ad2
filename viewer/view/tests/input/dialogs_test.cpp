// The go-to-page and zoom dialogs answered as a user answers them, and shown
// by the Qt view as people see them.

#include "viewer/view/gotopagedlg.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

plat::ModuleHandle viewerResources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

} // namespace

TEST(GotoPageDialog, TakesOnlyAPageBetweenOneAndTheCount)
{
    struct Case {
        const char* typed;
        bool closes;
    } cases[] = {{"0", false}, {"6", false}, {"", false}, {"5", true}, {"1", true}};
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        std::string shown;
        bool stayed = false;
        ui.answer(kGotoPageDialog, [&](plat::DialogDriver& d) {
            shown = d.text(kGotoPageCount);
            EXPECT_EQ(d.text(kGotoPageNumber), "3");
            d.type(kGotoPageNumber, c.typed);
            d.press(plat::IDOK);
            stayed = !static_cast<plat::Dialog&>(d.window()).isEnded();
            if (stayed)
                d.press(plat::IDCANCEL);
        });
        CGotoPageDialog dlg(viewerResources());
        dlg.m_page = 3;
        dlg.m_pageCount = 5;
        EXPECT_EQ(dlg.doModal(), c.closes ? plat::IDOK : plat::IDCANCEL) << c.typed;
        EXPECT_EQ(stayed, !c.closes) << c.typed;
        EXPECT_EQ(shown, "Pages in the document: 5");
        if (c.closes) {
            EXPECT_EQ(dlg.m_page, static_cast<std::uint32_t>(std::stoul(c.typed)));
            EXPECT_TRUE(ui.messageBoxes().empty());
        } else {
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.typed;
            EXPECT_EQ(ui.messageBoxes()[0].text,
                      *c.typed ? "Please enter an integer between 1 and 5." : "Please enter an integer.");
        }
    }
}

TEST(GotoPageDialog, ShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    qantest::checkModalOnScreen(QStringLiteral(QAN_SCREENSHOT_DIR), "viewer-go-to-page.png", kGotoPageDialog, [&] {
        CGotoPageDialog dlg(viewerResources());
        dlg.m_page = 1;
        dlg.m_pageCount = 120;
        dlg.doModal();
    });
    plat::setWindowView(nullptr);
}
