// platform/tests/mouseinput_test.cpp — a picture that takes the mouse: its
// window hears where the mouse went and with which buttons; a static without
// the style, a hidden one and a kind that is not a mouse event are refused.

#include "platform/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Canvas : public plat::Window {
public:
    Canvas()
        : Window(plat::DialogTemplate{0, "Canvas",
                                      {{1, plat::ControlKind::kStatic, "", plat::style::kMouseInput},
                                       {2, plat::ControlKind::kStatic, "A label"}}})
    {
    }
    std::vector<plat::ControlEvent> heard;

protected:
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.kind >= plat::ControlEvent::kMouseDown && e.kind <= plat::ControlEvent::kMouseDoubleClick)
            heard.push_back(e);
        Window::onEvent(e);
    }
};

TEST(MouseInput, APictureHearsTheMouseInItsPixels)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.create());
    canvas.show();
    plat::UserInput user(canvas);
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kMouseDown, 10, 20, 0x0001));
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kMouseMove, 30, 40, 0x0001));
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kRightMouseUp, 30, 40));
    ASSERT_EQ(canvas.heard.size(), 3u);
    EXPECT_EQ(canvas.heard[1].x, 30);
    EXPECT_EQ(canvas.heard[1].y, 40);
    EXPECT_EQ(canvas.heard[1].keys, 0x0001u);
    EXPECT_EQ(canvas.heard[2].kind, plat::ControlEvent::kRightMouseUp);

    EXPECT_FALSE(user.mouse(2, plat::ControlEvent::kMouseDown, 1, 1));   // a plain label
    EXPECT_FALSE(user.mouse(1, plat::ControlEvent::kClicked, 1, 1));     // not a mouse event
    canvas.showControl(1, false);
    EXPECT_FALSE(user.mouse(1, plat::ControlEvent::kMouseDown, 1, 1));   // hidden
    EXPECT_EQ(canvas.heard.size(), 3u);
}

} // namespace
