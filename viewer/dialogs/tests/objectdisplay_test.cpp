// viewer/dialogs/tests/objectdisplay_test.cpp — the object display dialog:
// its pictures of the item in each aspect, the choice a click makes and
// what OK sets; shown by the Qt view as people see it.
#include "viewer/dialogs/objectdisplaydlg.h"

#include "platform/gui/qtview.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace objectdisplay_test {

using namespace viewer;

plat::Image solid(int w, int h, std::uint32_t colour)
{
    plat::Image image;
    image.width = w, image.height = h;
    image.pixels.assign(std::size_t(w) * std::size_t(h), colour);
    return image;
}

class ObjectDisplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start"; }
    void TearDown() override { plat::setWindowView(nullptr); }
};

TEST_F(ObjectDisplay, PicturesShowTheItemAndTheChoiceSetsItsAspect)
{
    struct Case {
        plat::DWORD aspect;
        int click;        // 0: none
        bool doubleClick;
        int selectedAtStart;
        plat::DWORD after;
    };
    const Case cases[] = {
        {kAspectContent, 0, false, kContentButton, kAspectContent},
        {kAspectContent, kIconButton, false, kContentButton, kAspectIcon},
        {kAspectIcon, kContentButton, true, kIconButton, kAspectContent},
        // A thumbnail has no picture chosen: OK makes it content.
        {kAspectThumbnail, 0, false, 0, kAspectContent},
    };
    for (const Case& c : cases) {
        CViewerCntrItem item;
        ASSERT_TRUE(item.CreateFromImage(solid(8, 6, 0xFF1080F0u)));
        item.SetDrawAspect(c.aspect);
        CObjectDisplayDlg dialog;
        dialog.m_pItem = &item;
        int started = -1;
        plat::Image content;
        QTimer::singleShot(0, [&] {
            started = dialog.selected();
            content = dialog.Picture(kContentButton);
            if (c.click) {
                plat::ControlEvent event;
                event.controlId = c.click;
                // A double click comes after the press of its first click.
                event.kind = plat::ControlEvent::kMouseDown;
                dialog.onEventForTest(event);
                if (c.doubleClick) {
                    event.kind = plat::ControlEvent::kMouseDoubleClick;
                    dialog.onEventForTest(event);
                }
            }
            if (!c.doubleClick)
                dialog.endWithOk();
        });
        EXPECT_EQ(dialog.doModal(), plat::IDOK);
        EXPECT_EQ(started, c.selectedAtStart) << c.aspect;
        EXPECT_EQ(item.GetDrawAspect(), c.after) << c.aspect << " " << c.click;
        ASSERT_FALSE(content.empty());
        // The item fills the picture inside its 2-pixel frame.
        EXPECT_EQ(content.pixel(kAspectPictureWidth / 2, kAspectPictureHeight / 2), 0xFF1080F0u);
        EXPECT_NE(content.pixel(0, 0), 0xFF1080F0u);
    }
}

TEST_F(ObjectDisplay, OnScreen)
{
    CViewerCntrItem item;
    ASSERT_TRUE(item.CreateFromImage(solid(8, 6, 0xFF1080F0u)));
    CObjectDisplayDlg dialog;
    dialog.m_pItem = &item;
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-object-display.png", kObjectDisplayDialog,
                                [&] { dialog.doModal(); });
}

} // namespace objectdisplay_test
