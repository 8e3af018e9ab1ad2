// client/desktop/tests/desktop_view_test.cpp — the desktop as people see it:
// its window rendered by the Qt view (offscreen) into a PNG file, every
// visible control inside the window, none overlapping another, no text
// wider than its control; and the host program's own picture of it.

#include "client/desktop/tests/desktoptest.h"
#include "platform/gui/qtview.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>


namespace {

using namespace desktoptest;
using qandsk::kMenuLibrary;
using qandsk::kMenuMain;
using qandsk::menuCommandId;

class DesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents"), submenuEntry("&Tools", "tools")});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("View", {{"Pumps"}, {"Valves"}, {"Archive", vyxLibTypeBrixomDS}});
    }
};

TEST_F(DesktopView, TheDesktopWindowIsDrawnWithEveryControlInPlace)
{
    ASSERT_TRUE(plat::gui::useQtView());
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("View"), S_OK);
        ASSERT_TRUE(desktop.ready());
        desktop.desktop->PostStatusMsg(plat::Bstr::fromUtf8("3 libraries").get());
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        // The desktop places its controls again as the window changes size.
        const struct {
            int width;
            int height;
            const char* file;
        } sizes[] = {{900, 640, "desktop.png"}, {1240, 860, "desktop-large.png"}, {640, 420, "desktop-small.png"}};
        for (const auto& size : sizes) {
            window->resize(size.width, size.height);
            QCoreApplication::processEvents();
            plat::gui::refreshNow();
            EXPECT_EQ(desktop.window->rect().width, size.width);
            QWidget* list = plat::gui::widgetOfControl(desktop.window->handle(), qandsk::kDocList);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->geometry().right(), size.width - 1) << size.file << ": the list reaches the right edge";
            EXPECT_GT(list->height(), size.height / 3) << size.file;
            qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), size.file);
        }
    }
    plat::setWindowView(nullptr);
}

// The pixels of one colour (0xRRGGBB) inside a part of a picture.
int pixelsOfColour(const QImage& picture, const QRect& part, QRgb colour)
{
    int found = 0;
    for (int y = std::max(0, part.top()); y <= std::min(picture.height() - 1, part.bottom()); ++y)
        for (int x = std::max(0, part.left()); x <= std::min(picture.width() - 1, part.right()); ++x)
            found += (picture.pixel(x, y) & 0xFFFFFFu) == colour;
    return found;
}

TEST_F(DesktopView, TheToolbarsShowTheirPicturesAndTheMainToolbarTurnsGreenUnderTheMouse)
{
    constexpr QRgb kMaskGround = 0x808000;     // the bitmaps' transparent ground
    constexpr QRgb kLoginKey = 0xC08020;       // the login command's key
    constexpr QRgb kMainPage = 0x808080;       // bitmap 100's page
    constexpr QRgb kHotGreen = 0x00A000;       // RGB(0, 160, 0)
    ASSERT_TRUE(plat::gui::useQtView());
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("View"), S_OK);
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        window->resize(900, 640);
        QCoreApplication::processEvents();
        plat::gui::refreshNow();
        auto widget = [&](int id) { return plat::gui::widgetOfControl(desktop.window->handle(), id); };
        QWidget* login = widget(static_cast<int>(menuCommandId(kMenuLibrary, 0)));
        QWidget* tools = widget(static_cast<int>(menuCommandId(kMenuMain, 1)));
        ASSERT_TRUE(login && tools);
        const QImage drawn = window->grab().toImage();
        EXPECT_GT(pixelsOfColour(drawn, login->geometry(), kLoginKey), 10) << "the login button shows its key";
        EXPECT_GT(pixelsOfColour(drawn, tools->geometry(), kMainPage), 10) << "the drop-down button shows its page";
        const QRect toolbars(0, 0, window->width(), login->geometry().bottom());
        EXPECT_EQ(pixelsOfColour(drawn, toolbars, kMaskGround), 0) << "the mask colour is never drawn";
        EXPECT_EQ(pixelsOfColour(drawn, tools->geometry(), kHotGreen), 0);

        // Under the mouse the drop-down button draws its text green, and
        // the library toolbar's buttons stay as they are.
        for (QWidget* button : {tools, login}) {
            button->setAttribute(Qt::WA_UnderMouse, true);
            button->update();
        }
        QCoreApplication::processEvents();
        const QImage hot = window->grab().toImage();
        const int iconRight = tools->geometry().left() + 6 + 11;
        const QRect text(iconRight, tools->geometry().top(), tools->geometry().right() - iconRight,
                         tools->geometry().height());
        EXPECT_GT(pixelsOfColour(hot, text, kHotGreen), 5) << "the hot button's text is green";
        EXPECT_EQ(pixelsOfColour(hot, login->geometry(), kHotGreen), 0);
        qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-toolbars.png");
    }
    plat::setWindowView(nullptr);
}

// A library toolbar of plug-in buttons: a link shows the desktop's web page,
// a plug-in library its own icon, a plug-in whose file is gone the default
// picture; the buttons lie in the window, side by side, with their labels.
TEST_F(DesktopView, PluginButtonsAreDrawnWithTheirPictures)
{
    constexpr QRgb kToolBlue = 0x2040C0;
    const std::filesystem::path folder = qantest::freshFolder("plugins");
    const std::string tool =
        installTestPlugin(QAN_DSK_TEST_PLUGIN, folder, "PlugTool", {{"PLUGTOOL", squareXpm(23, "#2040C0")}}).string();
    writeLibraryList("PluginView", {{"Pumps"}});
    writeLibrarySettings("Pumps");
    writePlugin("Pumps", "help", 1, 1);
    writePlugin("Pumps", "tool", 1, 0, tool, "PLUGTOOL");
    writePlugin("Pumps", "gone", 1, 0, (folder / "Gone.dll").string(), "PLUGTOOL");
    writeMenuEntries("Pumps", "pumps tools",
                     {pluginEntry("&Help", "help"), pluginEntry("&Tool", "tool"), pluginEntry("&Gone", "gone")});
    DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
    auto* cfg = reinterpret_cast<ClientCfg*>(object);
    setText(cfg->achText41, "pumps tools");
    cfg->dwFlags = 1;   // the library toolbar shows its labels
    storeObject(object, "Pumps");
    ASSERT_TRUE(plat::gui::useQtView());
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("PluginView"), S_OK);
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedIn(desktop.record("Pumps")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        window->resize(900, 640);
        QCoreApplication::processEvents();
        plat::gui::refreshNow();
        auto widget = [&](int k) {
            return plat::gui::widgetOfControl(desktop.window->handle(), static_cast<int>(menuCommandId(kMenuLibrary, k)));
        };
        QWidget* help = widget(0);
        QWidget* toolButton = widget(1);
        QWidget* gone = widget(2);
        ASSERT_TRUE(help && toolButton && gone);
        const QImage drawn = window->grab().toImage();
        EXPECT_GT(pixelsOfColour(drawn, toolButton->geometry(), kToolBlue), 100) << "the plug-in's own icon";
        EXPECT_EQ(pixelsOfColour(drawn, gone->geometry(), kToolBlue), 0) << "the default picture";
        EXPECT_EQ(pixelsOfColour(drawn, help->geometry(), kToolBlue), 0);
        EXPECT_EQ(pixelsOfColour(drawn, toolButton->geometry(), 0x808000), 0) << "the mask colour is never drawn";
        qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-plugin-toolbar.png");
    }
    plat::setWindowView(nullptr);
}

TEST_F(DesktopView, TheDocumentListIsDrawnWithItsViewsColumnsAndCounts)
{
    writeLibraryList("ListView", {{"Pumps"}});
    writeLibrarySettings("Pumps");
    ASSERT_TRUE(plat::gui::useQtView());
    // The library cannot be reached here: what it would show as modal
    // windows on the way closes at once.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("ListView"), S_OK);
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedIn(desktop.record("Pumps")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        plat::Variant results = resultsVariant(40);
        plat::Variant search = searchVariant("Engineering", 40, 40, 40);
        ASSERT_EQ(desktop.desktop->LoadSearchAndResults(&search, &results), S_OK);
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        window->resize(1000, 700);
        QCoreApplication::processEvents();
        plat::gui::refreshNow();
        auto* list = qobject_cast<QTreeView*>(plat::gui::widgetOfControl(desktop.window->handle(), kDocList));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->model()->rowCount(), 40);
        QStringList headers;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            headers << list->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headers, (QStringList{"State", "Document Title", "Status"}));
        EXPECT_EQ(list->model()->index(2, 1).data().toString(), "Title D2");
        EXPECT_EQ(desktop.window->itemText(kListLabel), "Documents: 40");
        qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-list.png");
    }
    plat::setWindowView(nullptr);
}

// The status bar's library pane holds its text on one line inside its
// frame; a name too long for it is cut short there, whole in the tip.
TEST_F(DesktopView, TheLibraryPaneShowsItsTextInsideItself)
{
    const std::string longName = "Pumps and valves of the northern water works";
    writeLibraryList("Panes", {{"Pumps"}, {longName}});
    writeLibrarySettings("Pumps");
    writeLibrarySettings(longName);
    ASSERT_TRUE(plat::gui::useQtView());
    QTimer closer;   // what the unreachable library shows as modal windows closes at once
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("Panes"), S_OK);
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        for (const std::string& name : {std::string("Pumps"), longName}) {
            ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedIn(desktop.record(name)), plat::VARIANT_TRUE), S_OK)
                << name;
            plat::pumpMessages();
            plat::gui::refreshNow();
            window->resize(900, 640);
            QCoreApplication::processEvents();
            plat::gui::refreshNow();
            auto* pane = qobject_cast<QLabel*>(plat::gui::widgetOfControl(desktop.window->handle(),
                                                                          qandsk::statusPaneId(1)));
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->text().toStdString(), "Library: " + name);
            EXPECT_NE(pane->frameShape(), QFrame::NoFrame) << "a pane of the status bar";
            // Its text as drawn: dark pixels only inside the frame, none on
            // its edges or in the rows above and below the line.
            const QImage drawn = pane->grab().toImage();
            const QRect inside = pane->contentsRect();
            int text = 0, outside = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    if (qGray(drawn.pixel(x, y)) >= 96)
                        continue;
                    const bool edge = !inside.adjusted(1, 1, -1, -1).contains(x, y);
                    (edge ? outside : text) += 1;
                }
            EXPECT_GT(text, 20) << name;
            EXPECT_EQ(outside, 0) << name;
            EXPECT_EQ(pane->toolTip().isEmpty(), name == "Pumps") << "the whole name as tip where it is cut";
            qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-library-pane.png");
        }
    }
    plat::setWindowView(nullptr);
}

// A right click on a library node opens its menu where the tree was
// clicked, over the desktop: the desktop with the menu open is saved as a
// picture; the menu lies inside the window, its corner at the click.
TEST_F(DesktopView, APopUpMenuOpensOverTheDesktopWhereTheTreeWasClicked)
{
    ASSERT_TRUE(plat::gui::useQtView());
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("View"), S_OK);
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        desktop.window->move({0, 0, 900, 640});
        QCoreApplication::processEvents();
        plat::gui::refreshNow();
        QWidget* tree = plat::gui::widgetOfControl(desktop.window->handle(), qandsk::kTree);
        ASSERT_NE(tree, nullptr);
        const QPoint click(40, 14);

        QRect menuInWindow;
        QStringList entries;
        // Looks for the menu until it is open (the click selects the node first).
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* menu = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("popup-menu") && w->isVisible())
                    menu = w;
            if (menu == nullptr) {
                // Selecting the library asks for its login first: not now.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* login = qobject_cast<QDialog*>(w);
                        login && login->isVisible() && login->windowTitle().startsWith(QLatin1String("Log in")))
                        login->reject();
                return;
            }
            watch.stop();
            for (QAction* action : menu->actions())
                entries << action->text();
            menuInWindow = QRect(menu->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), menu->size());
            QImage picture = window->grab().toImage();
            {
                QPainter painter(&picture);
                painter.drawPixmap(menuInWindow.topLeft(), menu->grab());
            }
            QDir().mkpath(QString(qantest::screenshotFolder()));
            EXPECT_TRUE(picture.save(QString(qantest::screenshotFolder()) + "/desktop-popup.png"));
            menu->close();
        });
        watch.start();
        plat::UserInput user(*desktop.window);
        // The library selected first: its login is asked for and refused.
        ASSERT_TRUE(user.selectTreeItem(qandsk::kTree, desktop.libraryNode("Pumps")));
        for (int i = 0; i < 20; ++i) {
            plat::pumpMessages();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(user.rightClickTreeItem(qandsk::kTree, desktop.libraryNode("Pumps"), click.x(), click.y()));
        EXPECT_EQ(entries, (QStringList{"Log &in", "Log &out"}));
        ASSERT_FALSE(menuInWindow.isNull()) << "the menu was shown";
        EXPECT_EQ(window->size(), QSize(900, 640));
        // The desktop under the menu, as it was drawn with the library selected.
        qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-popup-layout.png");
        EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(menuInWindow)) << "the menu lies over the desktop";
        const QPoint clicked = tree->mapTo(window, click);
        // Its corner at the click, give or take the window's frame.
        EXPECT_LE((menuInWindow.topLeft() - clicked).manhattanLength(), 6)
            << menuInWindow.x() << "," << menuInWindow.y() << " for " << clicked.x() << "," << clicked.y();
        EXPECT_GE(menuInWindow.width(), QFontMetrics(window->font()).horizontalAdvance("Log out")) << "its texts fit";
    }
    plat::setWindowView(nullptr);
}

TEST_F(DesktopView, TheHostProgramShowsTheDesktopInItsMainWindow)
{
    const std::string picture = qantest::screenshotPath("qandesktop.png");
    QDir().mkpath(qantest::screenshotFolder());
    QFile::remove(QString::fromStdString(picture));
    plat::Process host;
    qantest::ScopedEnvironment ui("QAN_UI", std::nullopt);
    ASSERT_EQ(host.start({QAN_DSK_HOST, "--cache-server", plat::computerName(), "--library-group", "View",
                          "--cookie", "SESSION=page", "--screenshot", picture}),
              0u);
    ASSERT_TRUE(host.wait(60000)) << "the host ends after its picture";
    EXPECT_EQ(host.exitCode(), 0u);
    const QImage shot(QString::fromStdString(picture));
    ASSERT_FALSE(shot.isNull()) << picture;
    // The first time it takes most of the screen (the same platform's as here).
    ASSERT_TRUE(plat::gui::useQtView());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    plat::setWindowView(nullptr);
    EXPECT_GE(shot.width(), screen.width() * 8 / 10) << "of " << screen.width();
    EXPECT_GE(shot.height(), screen.height() * 8 / 10) << "of " << screen.height();
    EXPECT_LE(shot.width(), screen.width());
    EXPECT_LE(shot.height(), screen.height());

    // Without a cache server named, this computer's is read: the same desktop.
    const std::string plain = qantest::screenshotPath("qandesktop-this-computer.png");
    QFile::remove(QString::fromStdString(plain));
    plat::Process second;
    qantest::ScopedEnvironment noCache("QAN_DESKTOP_CACHE_SERVER", std::nullopt);
    ASSERT_EQ(second.start({QAN_DSK_HOST, "--library-group", "View", "--cookie", "SESSION=page", "--screenshot", plain}),
              0u);
    if (!second.wait(60000)) {
        second.terminate(1);
        FAIL() << "the host ends after its picture";
    }
    EXPECT_EQ(second.exitCode(), 0u);
    const QImage same(QString::fromStdString(plain));
    ASSERT_FALSE(same.isNull()) << plain;
    EXPECT_EQ(same, shot) << "the library tree of this computer's cache";

    // Later starts open it as the person left it.
    ASSERT_EQ(plat::profileWriteString("Window", "Width", "640", "qandesktop.ini"), 0u);
    ASSERT_EQ(plat::profileWriteString("Window", "Height", "480", "qandesktop.ini"), 0u);
    const std::string resized = qantest::screenshotPath("qandesktop-as-left.png");
    QFile::remove(QString::fromStdString(resized));
    plat::Process third;
    ASSERT_EQ(third.start({QAN_DSK_HOST, "--library-group", "View", "--cookie", "SESSION=page", "--screenshot", resized}),
              0u);
    if (!third.wait(60000)) {
        third.terminate(1);
        FAIL() << "the host ends after its picture";
    }
    EXPECT_EQ(QImage(QString::fromStdString(resized)).size(), QSize(640, 480));
}

} // namespace
