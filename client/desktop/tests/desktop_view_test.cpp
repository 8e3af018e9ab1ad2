// client/desktop/tests/desktop_view_test.cpp — the desktop as people see it:
// its window rendered by the Qt view (offscreen) into a PNG file, every
// visible control inside the window, none overlapping another, no text
// wider than its control; and the host program's own picture of it.

#include "client/desktop/tests/desktoptest.h"
#include "platform/gui/qtview.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windowview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace desktoptest;

// The widgets of the window's visible controls, with their names.
std::vector<QWidget*> visibleControls(QWidget* window)
{
    std::vector<QWidget*> shown;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith("control-") || !w->isVisibleTo(window))
            continue;
        shown.push_back(w);
    }
    return shown;
}

// Lies inside, overlaps nothing, shows its whole text.
void expectLaidOut(QWidget* window, const char* picture)
{
    const QRect inside(QPoint(0, 0), window->size());
    const std::vector<QWidget*> controls = visibleControls(window);
    ASSERT_FALSE(controls.empty()) << picture;
    std::vector<std::pair<QString, QRect>> places;
    for (QWidget* w : controls) {
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << picture << ": " << w->objectName().toStdString() << " outside the window";
        EXPECT_GT(r.width(), 0) << w->objectName().toStdString();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text().remove('&');
        if (!text.isEmpty()) {
            EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text), r.width())
                << picture << ": " << w->objectName().toStdString() << " cuts \"" << text.toStdString() << "\"";
        }
        places.emplace_back(w->objectName(), r);
    }
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE(places[i].second.intersects(places[j].second))
                << picture << ": " << places[i].first.toStdString() << " overlaps " << places[j].first.toStdString();
}

class DesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        writeMenu("", "mainmenu", {{"&Search", 38}, {"&About", 3}});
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
        window->resize(900, 640);
        QCoreApplication::processEvents();
        plat::gui::refreshNow();

        const QString folder = QStringLiteral(QAN_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QImage shot = window->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << "the desktop was drawn";
        EXPECT_TRUE(shot.save(folder + "/desktop.png"));
        expectLaidOut(window, "desktop.png");
    }
    plat::setWindowView(nullptr);
}

TEST_F(DesktopView, TheHostProgramShowsTheDesktopInItsMainWindow)
{
    const std::string picture = std::string(QAN_SCREENSHOT_DIR) + "/qandesktop.png";
    QDir().mkpath(QAN_SCREENSHOT_DIR);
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
    EXPECT_GE(shot.width(), 900);
}

} // namespace
