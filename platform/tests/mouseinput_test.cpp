// platform/tests/mouseinput_test.cpp — a picture that takes the mouse: its
// window hears where the mouse went and with which buttons; a static without
// the style, a hidden one and a kind that is not a mouse event are refused.
// A modal loop's filter hears the window's input first.

#include "platform/inputfilter.h"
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

TEST(MouseInput, AFilterTakesTheWindowsInputUntilRemoved)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.create());
    canvas.show();
    std::vector<plat::ControlEvent> filtered;
    ASSERT_TRUE(plat::setInputFilter(canvas.controlHandle(1), [&](const plat::ControlEvent& e) {
        filtered.push_back(e);
        return e.kind == plat::ControlEvent::kMouseMove;   // takes moves, lets the rest through
    }));
    plat::UserInput user(canvas);
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kMouseMove, 5, 6, 0x0001));
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kMouseUp, 5, 6));
    EXPECT_TRUE(user.pressEscape());
    ASSERT_EQ(filtered.size(), 3u);
    EXPECT_EQ(filtered[2].controlId, plat::IDCANCEL) << "Esc reaches the filter as the cancel click";
    ASSERT_EQ(canvas.heard.size(), 1u) << "the taken move never reached the window";
    EXPECT_EQ(canvas.heard[0].kind, plat::ControlEvent::kMouseUp);
    // An event of another window (one showing this one's picture) handed
    // on: the filter answers for it and the window's handlers never see it.
    plat::ControlEvent elsewhere{1, plat::ControlEvent::kMouseMove};
    elsewhere.x = 9;
    EXPECT_TRUE(plat::passToInputFilter(canvas.handle(), elsewhere));
    elsewhere.kind = plat::ControlEvent::kMouseUp;
    EXPECT_FALSE(plat::passToInputFilter(canvas.handle(), elsewhere)) << "a release the filter lets through";
    ASSERT_EQ(filtered.size(), 5u);
    EXPECT_EQ(filtered[3].x, 9);
    EXPECT_EQ(canvas.heard.size(), 1u);

    EXPECT_TRUE(plat::setInputFilter(canvas.handle(), {}));
    EXPECT_TRUE(user.mouse(1, plat::ControlEvent::kMouseMove, 7, 8));
    EXPECT_EQ(filtered.size(), 5u);
    EXPECT_EQ(canvas.heard.size(), 2u);
    EXPECT_FALSE(plat::passToInputFilter(canvas.handle(), elsewhere)) << "no filter: nothing takes it";

    const plat::WindowHandle gone = canvas.handle();
    canvas.destroy();
    EXPECT_FALSE(plat::setInputFilter(gone, [](const plat::ControlEvent&) { return true; }));
    EXPECT_FALSE(plat::passToInputFilter(gone, elsewhere));
}

} // namespace
