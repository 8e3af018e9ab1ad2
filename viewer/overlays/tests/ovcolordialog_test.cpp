// viewer/overlays/tests/ovcolordialog_test.cpp — the colour dialog's one
// remembered custom colour.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovcolordialog.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

using namespace qzov;

TEST(OverlayColourDialog, TheColourChosenIsTheCustomColourTheNextDialogOffers)
{
    plat::HeadlessUi ui;
    ovApp().customColours().clear();
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) {
        d.setValue(plat::kColorRed, 0x10);
        d.press(plat::IDOK);
    });
    COvColorDialog first(plat::rgb(0, 0x20, 0x30));
    EXPECT_EQ(first.customColours()[0], 0xFFFFFFu);   // nothing saved: the dialog's own
    ASSERT_EQ(first.doModal({}), plat::IDOK);
    EXPECT_EQ(ovApp().customColours(), (std::vector<COLORREF>{plat::rgb(0x10, 0x20, 0x30)}));

    COvColorDialog second(0);
    EXPECT_EQ(second.customColours()[0], plat::rgb(0x10, 0x20, 0x30));
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(second.doModal({}), plat::IDCANCEL);
    EXPECT_EQ(ovApp().customColours().size(), 1u);   // Cancel keeps what was saved

    // A saved list of more than one entry is not the dialog's.
    ovApp().customColours() = {1, 2};
    COvColorDialog third(0);
    EXPECT_EQ(third.customColours()[0], 0xFFFFFFu);
    ovApp().customColours().clear();
}
