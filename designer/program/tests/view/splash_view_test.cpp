// designer/program/tests/view/splash_view_test.cpp — the designer program's
// splash as people see it: shown by the Qt view under the offscreen
// platform at the program's start, saved as a picture, its picture and texts
// inside the window, apart from each other and whole.

#include "designer/program/cfgsv.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(SplashOnScreen, TheSplashShowsItsTextsWhole)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    {
        cfgsv::DesignerProgram program;
        ASSERT_TRUE(program.start());
        auto* splash = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(splash->templateId(), cfgsv::kSplashDialog);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(qantest::checkWindowOnScreen(*splash, QString(qantest::screenshotFolder()), "cfg-splash.png"), 4);
        for (int id : {20011, 20012, 20013})
            EXPECT_FALSE(splash->itemText(id).empty()) << "text " << id;

        // The picture from the language library, grown to its least size,
        // drawn above the texts: its dark band and its light ground are on
        // the screen inside the picture's control.
        QWidget* window = plat::gui::widgetOfWindow(splash->handle());
        QWidget* picture = plat::gui::widgetOfControl(splash->handle(), cfgsv::kSplashPicture);
        ASSERT_NE(picture, nullptr);
        const QRect box(picture->mapTo(window, QPoint(0, 0)), picture->size());
        EXPECT_GE(box.width(), 525);
        EXPECT_GE(box.height(), 406);
        EXPECT_LT(box.bottom(), plat::gui::widgetOfControl(splash->handle(), 20011)->mapTo(window, QPoint(0, 0)).y());
        const QImage shot = window->grab().toImage();
        auto shows = [&](QRgb colour) {
            int found = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    found += (shot.pixel(x, y) & 0xFFFFFFu) == colour;
            return found;
        };
        EXPECT_GT(shows(0x203870u), 525 * 20) << "the dark band";
        EXPECT_GT(shows(0xD8E4F0u), 525 * 150) << "the light ground";
        program.finish();
    }
    plat::setWindowView(nullptr);
}

}  // namespace
