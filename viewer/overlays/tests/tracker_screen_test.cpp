// viewer/overlays/tests/tracker_screen_test.cpp — the tracker's loop fed by
// Qt's own mouse and key events on the view's picture widget (offscreen
// platform): the events a person makes take the road the injected ones do.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "platform/windowview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tracker_screen_tests {

using namespace ovtest;
using qzov::OvRect;

void mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF at(x, y);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}


TEST(TrackerOnScreen, QtMouseEventsOnThePictureMoveTheBoxAndEscCancels)
{
    ovtest::QtViewScope qt;
    ASSERT_TRUE(qt.usable);
    View view;
    plat::gui::refreshNow();
    QWidget* picture = plat::gui::widgetOfControl(view.handle(), View::kPicture);
    ASSERT_NE(picture, nullptr);

    Overlay o(200, 100);
    const auto v = viewOf(view, nullptr, 200, 100);
    TestBox* box = o.add(OvRect{40, 20, 100, 60}, v);
    const auto grab = at(v, 50, 30);

    // The person's hand moves while the loop runs: Qt delivers it when the
    // loop lets the view process its events.
    QTimer::singleShot(0, picture, [picture] {
        mouse(picture, QEvent::MouseMove, 60, 35, Qt::NoButton, Qt::LeftButton);
        mouse(picture, QEvent::MouseMove, 70, 40, Qt::NoButton, Qt::LeftButton);
        mouse(picture, QEvent::MouseButtonRelease, 70, 40, Qt::LeftButton, Qt::NoButton);
    });
    ASSERT_EQ(qzOverlaySelect(o.handle, &grab, nullptr, 1, 1, 0), 1);
    EXPECT_EQ(box->objectRect, (OvRect{60, 30, 120, 70}));

    qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
    const auto again = at(v, 70, 40);
    QWidget* window = plat::gui::widgetOfWindow(view.handle());
    ASSERT_NE(window, nullptr);
    QTimer::singleShot(0, picture, [picture, window] {
        mouse(picture, QEvent::MouseMove, 90, 60, Qt::NoButton, Qt::LeftButton);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &esc);
    });
    ASSERT_EQ(qzOverlaySelect(o.handle, &again, nullptr, 1, 1, 0), 1);
    EXPECT_EQ(box->objectRect, (OvRect{60, 30, 120, 70})) << "Esc put it back";
    EXPECT_FALSE(plat::captureWindow());
}

} // namespace tracker_screen_tests
