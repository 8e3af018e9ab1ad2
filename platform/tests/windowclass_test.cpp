// platform/tests/windowclass_test.cpp — windows made by a class name: the
// registry makes them, owns them, and lets them go with their class.

#include "platform/windowclass.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;

int liveClassWindows = 0;

class CountedWindow : public Window {
public:
    CountedWindow() { ++liveClassWindows; }
    ~CountedWindow() override
    {
        destroy();
        --liveClassWindows;
    }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        return message == WM_USER + 1 ? static_cast<LRESULT>(wParam) * 2 : 0;
    }
};

Window* makeCounted() { return new CountedWindow; }

TEST(WindowClass, WindowsAreMadeByNameAndGoWithTheirClass)
{
    ASSERT_TRUE(registerWindowClass("TestViewer", &makeCounted));
    EXPECT_FALSE(registerWindowClass("TESTVIEWER", &makeCounted));   // names ignore case
    EXPECT_FALSE(registerWindowClass("", &makeCounted));
    EXPECT_FALSE(registerWindowClass("Other", nullptr));
    EXPECT_FALSE(createWindowOfClass("NoSuchClass", "t", {}, Rect{}));

    Window owner;
    ASSERT_TRUE(owner.create());
    const WindowHandle made = createWindowOfClass("testviewer", "title", owner.handle(), Rect{10, 10, 50, 40}, 7);
    ASSERT_TRUE(isWindow(made));
    EXPECT_EQ(windowClassName(made), "testviewer");
    EXPECT_EQ(windowTitle(made), "title");
    EXPECT_EQ(windowChildId(made), 7);
    EXPECT_EQ(sendMessage(made, WM_USER + 1, 21), 42);
    EXPECT_FALSE(isWindowVisible(made));
    // Asked to be visible, a child of a hidden window stays unseen.
    const WindowHandle child = createWindowOfClass("TestViewer", "child", owner.handle(), Rect{}, 0, true);
    EXPECT_FALSE(isWindowVisible(child));
    const WindowHandle shown = createWindowOfClass("TestViewer", "top", {}, Rect{}, 0, true);
    EXPECT_TRUE(isWindowVisible(shown));
    EXPECT_TRUE(destroyWindowOfClass(child));
    EXPECT_TRUE(destroyWindowOfClass(shown));
    EXPECT_TRUE(destroyWindowOfClass(made));
    EXPECT_FALSE(isWindow(made));
    EXPECT_FALSE(destroyWindowOfClass(made));
    EXPECT_EQ(liveClassWindows, 0);

    // A window its owner took with it is deleted at the registry's next call.
    const WindowHandle owned = createWindowOfClass("TestViewer", "owned", owner.handle(), Rect{});
    ASSERT_TRUE(isWindow(owned));
    owner.destroy();
    EXPECT_FALSE(isWindow(owned));
    EXPECT_EQ(windowChildId(owned), 0);
    const WindowHandle left = createWindowOfClass("TestViewer", "left", {}, Rect{});
    EXPECT_EQ(liveClassWindows, 1);

    // Unregistering ends the windows that are left.
    EXPECT_TRUE(unregisterWindowClass("testVIEWER"));
    EXPECT_FALSE(isWindow(left));
    EXPECT_EQ(liveClassWindows, 0);
    EXPECT_FALSE(isWindowClassRegistered("TestViewer"));
    EXPECT_FALSE(unregisterWindowClass("TestViewer"));
}

} // namespace
