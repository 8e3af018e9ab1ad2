// The viewer as an embedding server reached from outside: a container
// program of its own creates the viewer's document class through the class
// registry, which starts lumoview with /Embedding, and activates the
// document in place in its window on a display of the test's own.
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_display.h"

#include "platform/module.h"
#include "platform/rot.h"
#include "platform/utf16.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace embedding_test {

namespace fs = std::filesystem;

std::string suppressions()
{
    return (fs::path(__FILE__).parent_path() / "../../app/tests/lsan.supp").lexically_normal().string();
}

// Pixels of the rectangle (container window coordinates) of the colour, and all of them.
std::pair<int, int> countOf(const QImage& shot, QRect area, const std::function<bool(QColor)>& is)
{
    int found = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            found += is(shot.pixelColor(x, y)) ? 1 : 0;
            ++all;
        }
    return {found, all};
}

TEST(ViewerEmbedding, AContainerProgramActivatesTheDocumentInPlaceInItsWindowAndGetsItBack)
{
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    // Registered as an installation does.
    const std::string program = plat::moduleFolder() + "/lumoview";
    EXPECT_EQ(qantest::commandOutput("env -u DISPLAY QT_QPA_PLATFORM=minimal LSAN_OPTIONS=suppressions=" +
                                     suppressions() + " '" + program + "' /install 2>&1; echo \"end $?\""),
              "end 0\n");

    const fs::path folder = qantest::freshFolder();
    const fs::path page = folder / "colour.bmp";
    fs::copy_file(QAN_COLOUR_PAGE, page);
    const fs::path active = fs::path(qantest::screenshotFolder()) / "viewer-embedded-in-place.png";
    const fs::path after = fs::path(qantest::screenshotFolder()) / "viewer-embedded-deactivated.png";
    fs::create_directories(qantest::screenshotFolder());
    qantest::Child container({QAN_EMBED_CONTAINER, page.string(), active.string(), after.string()},
                             qantest::environmentWith({{"DISPLAY", display.name()},
                                                       {"WAYLAND_DISPLAY", ""},
                                                       {"QT_QPA_PLATFORM", "xcb"},
                                                       {"QAN_UI", ""},
                                                       {"LSAN_OPTIONS", "suppressions=" + suppressions()}}));
    const int code = container.endWithin(150, SIGKILL);
    const std::string said = container.output();
    ASSERT_EQ(code, 0) << said;
    for (const char* step : {"created 0x0\n", "added 1\n", "pages 1\n", "active 1\n", "still active 0\n"})
        EXPECT_NE(said.find(step), std::string::npos) << step << " in\n" << said;

    // Active: both bars' button faces above the document window, the page
    // inside it at the item's rectangle (30, 20)-(430, 320).
    const QImage shown(QString::fromStdString(active.string()));
    ASSERT_FALSE(shown.isNull());
    const auto face = [](QColor c) { return c == QColor(0xC0, 0xC0, 0xC0); };
    const auto blue = [](QColor c) { return c == QColor(0x20, 0x60, 0xA0); };
    const auto white = [](QColor c) { return c == QColor(Qt::white); };
    const auto ink = [&](QColor c) { return !white(c) && !blue(c); };
    for (const QRect band : {QRect(0, 2, 300, 22), QRect(0, 31, 300, 22)}) {
        const auto [barFace, barAll] = countOf(shown, band, face);
        EXPECT_GT(barFace, barAll / 4) << "a bar in the container's frame window at " << band.top();
    }
    const auto [pageInk, pageAll] = countOf(shown, QRect(40, 64 + 30, 380, 280), ink);
    EXPECT_GT(pageInk, pageAll / 2) << "the page in the document window";
    const auto [beside, besideAll] = countOf(shown, QRect(460, 64 + 40, 200, 200), white);
    EXPECT_EQ(beside, besideAll) << "the document window beside the item";

    // Deactivated: the container's own windows again.
    const QImage back(QString::fromStdString(after.string()));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(countOf(back, QRect(0, 0, 300, 60), face).first, 0);
    const auto [blank, blankAll] = countOf(back, QRect(40, 64 + 30, 380, 280), white);
    EXPECT_EQ(blank, blankAll);

    // The viewer ends with the last document its container held.
    const std::u16string name = u"class object " + plat::toUtf16("{7E34F620-26F9-101B-818D-04021C009402}");
    plat::HRESULT hr = plat::S_OK;
    for (int i = 0; i < 300 && hr == plat::S_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        plat::IUnknown* found = nullptr;
        hr = plat::getRunningObject(name.c_str(), &found);
        if (found)
            found->Release();
    }
    EXPECT_EQ(hr, plat::MK_E_UNAVAILABLE) << "lumoview still serves the document class";
}

} // namespace embedding_test
