// platform/gui/tests/qtview_test.cpp — the Qt view under the offscreen
// platform: a dialog driven through real widgets gives the model the same
// result as the headless run; widgets follow the model; boxes, menus and
// timers run inside Qt's loops.

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "tests/support/ui_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

namespace {

using namespace plat;

constexpr UINT kSaveId = 3100;
constexpr int kName = 3102;
constexpr int kFormat = 3104;
constexpr int kKeepCopy = 3105;

const DialogTemplate kSaveTemplate{
    kSaveId,
    "Save a copy",
    {
        {3101, ControlKind::kStatic, "&File name:"},
        {kName, ControlKind::kEdit},
        {3103, ControlKind::kStatic, "Format:"},
        {kFormat, ControlKind::kCombo},
        {kKeepCopy, ControlKind::kCheckBox, "&Keep the original"},
        {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
        {IDCANCEL, ControlKind::kButton, "Cancel"},
    },
};

// OK only with a name; the choices are taken on OK.
class SaveDialog : public Dialog {
public:
    SaveDialog() : Dialog(kSaveTemplate) {}
    std::string name;
    DWORD format = 0;
    bool keep = false;

protected:
    bool onInitDialog() override
    {
        Control* formats = control(kFormat);
        formats->addItem("Plain text", 1);
        formats->addItem("Rich text", 2);
        formats->setSelection(0);
        enableControl(IDOK, false);
        return true;
    }
    void onEvent(const ControlEvent& e) override
    {
        if (e.controlId == kName && e.kind == ControlEvent::kTextChanged)
            enableControl(IDOK, !itemText(kName).empty());
        Dialog::onEvent(e);
    }
    void onOK() override
    {
        name = itemText(kName);
        format = control(kFormat)->itemData(control(kFormat)->selection());
        keep = isChecked(kKeepCopy) == BST_CHECKED;
        endDialog(IDOK);
    }
};

template <class T>
T* widget(WindowHandle window, int id)
{
    return qobject_cast<T*>(gui::widgetOfControl(window, id));
}

class QtView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)"; }
    void TearDown() override { setWindowView(nullptr); }

    // Ends a modal dialog that the test failed to end, so a fault never hangs.
    // The timer lives no longer than the guard the caller keeps beside the
    // dialog: on a loaded machine a test can outlast the delay, and a timer
    // left behind would fire on a dialog of a later test's stack.
    [[nodiscard]] static std::unique_ptr<QTimer> watchdog(Dialog& dialog)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [&dialog] {
            if (dialog.exists() && !dialog.isEnded())
                dialog.endDialog(-99);
        });
        timer->start(5000);
        return timer;
    }
};

TEST_F(QtView, DialogDrivenThroughWidgetsGivesTheHeadlessResult)
{
    SaveDialog headless;
    {
        qantest::UiScript ui;
        ui.answer(kSaveId, [](DialogDriver& d) {
            d.type(kName, "report.txt");
            d.select(kFormat, 1);
            d.press(kKeepCopy);
            d.press(IDOK);
        });
        ASSERT_EQ(headless.doModal(), IDOK);
    }
    ASSERT_TRUE(gui::useQtView());

    SaveDialog viaQt;
    bool screenshotSaved = false;
    QTimer::singleShot(0, [&] {
        const WindowHandle h = activeWindow();
        ASSERT_EQ(h, viaQt.handle());
        QCoreApplication::processEvents();
        auto* ok = widget<QPushButton>(h, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(widget<QLineEdit>(h, kName), "report.txt");
        auto* formats = widget<QComboBox>(h, kFormat);
        ASSERT_EQ(formats->count(), 2);
        formats->activated(1);   // as the user picks it from the list
        auto* keep = widget<QCheckBox>(h, kKeepCopy);
        QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(8, keep->height() / 2));   // on the box itself
        QCoreApplication::processEvents();
        EXPECT_TRUE(ok->isEnabled());

        const QString folder = QStringLiteral(QAN_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QImage shot = gui::widgetOfWindow(h)->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << "the dialog was drawn";
        screenshotSaved = shot.save(folder + "/save-dialog.png");

        QTest::mouseClick(ok, Qt::LeftButton);
    });
    auto viaQtGuard = watchdog(viaQt);
    EXPECT_EQ(viaQt.doModal(), IDOK);
    EXPECT_TRUE(screenshotSaved);
    EXPECT_EQ(viaQt.name, headless.name);
    EXPECT_EQ(viaQt.format, headless.format);
    EXPECT_EQ(viaQt.keep, headless.keep);
    EXPECT_EQ(viaQt.name, "report.txt");
    EXPECT_EQ(viaQt.format, 2u);
    EXPECT_TRUE(viaQt.keep);
    EXPECT_EQ(gui::widgetOfWindow(viaQt.handle()), nullptr);
}

TEST_F(QtView, EscapeAndTheCloseBoxReachTheModel)
{
    SaveDialog dlg;
    QTimer::singleShot(0, [&] { QTest::keyClick(gui::widgetOfWindow(dlg.handle()), Qt::Key_Escape); });
    auto dlgGuard = watchdog(dlg);
    EXPECT_EQ(dlg.doModal(), IDCANCEL);

    SaveDialog closed;
    QTimer::singleShot(0, [&] { gui::widgetOfWindow(closed.handle())->close(); });
    auto closedGuard = watchdog(closed);
    EXPECT_EQ(closed.doModal(), IDCANCEL);
}

TEST_F(QtView, WidgetsFollowTheModelAndReportTheUser)
{
    struct Browser : Window {
        std::vector<std::string> events;
        void onEvent(const ControlEvent& e) override
        {
            events.push_back(std::to_string(e.controlId) + ":" + std::to_string(e.kind));
            Control* tree = control(40);
            if (e.kind == ControlEvent::kExpanding && tree->treeChildren(e.treeItem).empty())
                tree->insertTreeItem(e.treeItem, kTreeLast, "loaded");
        }
    } w;
    w.setTitle("Browser");
    w.addControl({10, ControlKind::kStatic, "&Items && more:"});
    w.addControl({20, ControlKind::kEdit});
    Control* list = w.addControl({30, ControlKind::kListBox});
    Control* tree = w.addControl({40, ControlKind::kTree});
    Control* tabs = w.addControl({50, ControlKind::kTab});
    Control* progress = w.addControl({60, ControlKind::kProgress});
    for (const char* t : {"one", "two", "three"}) {
        list->addItem(t);
        tabs->addItem(t);
    }
    const TreeItem root = tree->insertTreeItem(0, kTreeLast, "Root");
    tree->setTreeItemHasChildren(root, true);
    progress->setValue(40);
    ASSERT_TRUE(w.create());
    w.show();
    QCoreApplication::processEvents();

    const WindowHandle h = w.handle();
    ASSERT_NE(gui::widgetOfWindow(h), nullptr);
    EXPECT_TRUE(gui::widgetOfWindow(h)->isVisible());
    EXPECT_EQ(gui::widgetOfWindow(h)->windowTitle(), "Browser");
    EXPECT_EQ(widget<QLabel>(h, 10)->text(), "&Items && more:") << "a label beside its edit keeps its mnemonic";
    EXPECT_EQ(widget<QListWidget>(h, 30)->count(), 3);
    EXPECT_EQ(widget<QTabBar>(h, 50)->count(), 3);
    EXPECT_EQ(widget<QProgressBar>(h, 60)->value(), 40);

    // The program changes the model; the widgets follow once events run.
    w.setItemText(20, "typed by the program");
    w.enableControl(30, false);
    list->deleteItem(0);
    w.control(10)->setFont({"DejaVu Sans", -16, 700});
    gui::refreshNow();
    EXPECT_EQ(widget<QLabel>(h, 10)->font().family(), "DejaVu Sans");
    EXPECT_EQ(widget<QLabel>(h, 10)->font().pixelSize(), 16);
    EXPECT_TRUE(widget<QLabel>(h, 10)->font().bold());
    EXPECT_EQ(widget<QLineEdit>(h, 20)->text(), "typed by the program");
    EXPECT_FALSE(widget<QListWidget>(h, 30)->isEnabled());
    EXPECT_EQ(widget<QListWidget>(h, 30)->count(), 2);

    // The user acts on the widgets; the model changes and hears of it.
    w.enableControl(30, true);
    gui::refreshNow();
    w.events.clear();
    widget<QListWidget>(h, 30)->setCurrentRow(1);
    EXPECT_EQ(list->selection(), 1);
    widget<QTabBar>(h, 50)->setCurrentIndex(2);
    EXPECT_EQ(tabs->selection(), 2);
    auto* treeWidget = widget<QTreeWidget>(h, 40);
    ASSERT_EQ(treeWidget->topLevelItemCount(), 1);
    treeWidget->expandItem(treeWidget->topLevelItem(0));
    EXPECT_TRUE(tree->treeItemExpanded(root));
    gui::refreshNow();
    ASSERT_EQ(treeWidget->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(treeWidget->topLevelItem(0)->child(0)->text(0), "loaded");
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), "30:" + std::to_string(ControlEvent::kSelectionChanged)),
              w.events.end());
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), "40:" + std::to_string(ControlEvent::kExpanding)),
              w.events.end());

    w.show(false);
    gui::refreshNow();
    EXPECT_FALSE(gui::widgetOfWindow(h)->isVisible());
    w.destroy();
    EXPECT_EQ(gui::widgetOfWindow(h), nullptr);
}

TEST_F(QtView, DateFormatsAndRightClicksOnTheWindow)
{
    struct Form : Window {
        std::vector<std::string> menus;
        void onContextMenu(int x, int y) override { menus.push_back(std::to_string(x) + "," + std::to_string(y)); }
    } w;
    Control* date = w.addControl({70, ControlKind::kDate, "", style::kShowNone});
    w.addControl({71, ControlKind::kStatic, "Received:"});
    ASSERT_TRUE(w.create());
    w.show();
    QCoreApplication::processEvents();
    const WindowHandle h = w.handle();
    auto* edit = widget<QDateTimeEdit>(h, 70);
    ASSERT_NE(edit, nullptr);
    const QString shortDate = edit->displayFormat();

    // The system's pictures in Qt's terms; none restores the view's own.
    const std::pair<const char*, const char*> pictures[] = {
        {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"d/M/yy h:mm tt", "d/M/yy h:mm AP"},
        {"dddd, MMMM d, yyy gg", "dddd, MMMM d, yyyy "},
        {"HH':'mm 'Uhr' x", "HH':'mm 'Uhr' 'x'"},
        {"y", "yy"},
    };
    for (const auto& [picture, qt] : pictures) {
        EXPECT_TRUE(date->setDateFormat(picture));
        gui::refreshNow();
        EXPECT_EQ(edit->displayFormat().toStdString(), qt) << picture;
    }
    const SYSTEMTIME evening{2024, 3, 2, 5, 18, 30, 0, 0};
    date->setDateFormat("yyyy-MM-dd HH:mm");
    gui::refreshNow();
    EXPECT_EQ(edit->text().trimmed().toStdString(), "") << "no date shows nothing";
    ASSERT_TRUE(date->setDate(&evening));
    gui::refreshNow();
    EXPECT_EQ(edit->text().toStdString(), "2024-03-05 18:30");
    date->setDateFormat("");
    gui::refreshNow();
    EXPECT_EQ(edit->displayFormat(), shortDate);

    // A right click on the background, or on a label that has no menu of its
    // own, reaches the window with the point on the screen.
    QWidget* dialog = gui::widgetOfWindow(h);
    const QPoint inside(5, 6);
    QContextMenuEvent onDialog(QContextMenuEvent::Mouse, inside, dialog->mapToGlobal(inside));
    QCoreApplication::sendEvent(dialog, &onDialog);
    QWidget* label = widget<QWidget>(h, 71);
    ASSERT_NE(label, nullptr);
    QContextMenuEvent onLabel(QContextMenuEvent::Mouse, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(label, &onLabel);
    const Rect r = w.rect();
    const QPoint labelAt = label->mapTo(dialog, QPoint(1, 1));
    EXPECT_EQ(w.menus, (std::vector<std::string>{std::to_string(r.x + 5) + "," + std::to_string(r.y + 6),
                                                 std::to_string(r.x + labelAt.x()) + "," +
                                                     std::to_string(r.y + labelAt.y())}));
    w.destroy();
}

TEST_F(QtView, BoxesMenusAndTimersRunInsideQtLoops)
{
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Replace the file?");
        box->findChild<QPushButton*>("button-7")->click();
    });
    EXPECT_EQ(messageBox({}, "Replace the file?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);

    Window owner;
    ASSERT_TRUE(owner.create());
    owner.show();
    Menu menu;
    menu.append(1, "Copy");
    menu.append(2, "Paste");
    QTimer::singleShot(0, [] {
        QMenu* popup = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "popup-menu" && top->isVisible())
                popup = qobject_cast<QMenu*>(top);
        ASSERT_NE(popup, nullptr);
        popup->actions().at(1)->trigger();
        popup->close();
    });
    EXPECT_EQ(trackPopupMenu(menu, TPM_RETURNCMD, 20, 20, owner.handle()), 2u);
    owner.destroy();

    // A timer of the model fires while the Qt modal loop runs.
    struct Ticking : Dialog {
        Ticking() : Dialog(kSaveTemplate) {}
        bool onInitDialog() override { return setTimer(1, 20); }
        void onTimer(UINT) override { endDialog(5); }
    } ticking;
    auto tickingGuard = watchdog(ticking);
    EXPECT_EQ(ticking.doModal(), 5);
}

TEST_F(QtView, CursorCaptureClipboardAndFontsAreQts)
{
    Window w;
    w.setTitle("Measured");
    w.addControl({10, ControlKind::kStatic, "Name:"});
    ASSERT_TRUE(w.create());
    w.show();
    gui::refreshNow();
    QWidget* label = gui::widgetOfControl(w.handle(), 10);
    ASSERT_NE(label, nullptr);
    QFont big = label->font();
    big.setPointSize(big.pointSize() * 3);
    label->setFont(big);

    // Text in the control's own font, in the window's, and in the default one.
    struct Case {
        WindowHandle handle;
        QFont font;
    } cases[] = {
        {w.controlHandle(10), big},
        {w.handle(), gui::widgetOfWindow(w.handle())->font()},
        {{}, QApplication::font()},
    };
    for (const Case& c : cases) {
        SIZE size{};
        ASSERT_TRUE(textExtent(c.handle, "Wide text", &size));
        const QFontMetrics metrics(c.font);
        EXPECT_EQ(size.cx, metrics.horizontalAdvance("Wide text"));
        EXPECT_EQ(size.cy, metrics.height());
    }

    const CursorHandle before = setCursor(kWaitCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    setCapture(w.handle());
    EXPECT_EQ(QWidget::mouseGrabber(), gui::widgetOfWindow(w.handle()));
    releaseCapture();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    setCursor(before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(setClipboardText("copied \xE2\x82\xAC"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("copied \xE2\x82\xAC"));
    QGuiApplication::clipboard()->setText("from Qt");
    EXPECT_EQ(clipboardText(), "from Qt");
    messageBeep();   // nothing to hear offscreen; it must not disturb anything

    // Another thread gets no clipboard; its cursor reaches the GUI thread.
    bool copied = true;
    std::thread([&] {
        copied = setClipboardText("from a worker");
        setCursor(kWaitCursor);
    }).join();
    EXPECT_FALSE(copied);
    QCoreApplication::processEvents();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    setCursor(kArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    w.destroy();
}

// A window that places its own controls: each widget where its control's
// placement says, group boxes and scroll bars as such, and every change of
// size (the user's too) reaches the window, which places them again.
class PlacingWindow : public Window {
public:
    int sizes = 0;

protected:
    void onSize(int width, int height) override
    {
        ++sizes;
        control(1)->setPlacement({4, 4, width - 4, height - 4});
        control(2)->setPlacement({12, 24, width - 40, 47});
        control(3)->setPlacement({width - 30, 24, width - 12, height - 12});
    }
};

TEST_F(QtView, WindowsThatPlaceTheirControlsGetTheirPlacements)
{
    PlacingWindow w;
    w.setPlacesControls(true);
    ASSERT_TRUE(w.create());
    w.addControl({1, ControlKind::kStatic, "Frame", style::kGroupBox});
    w.addControl({2, ControlKind::kEdit});
    Control* bar = w.addControl({3, ControlKind::kSpin, "", style::kScrollBar});
    bar->setRange(0, 5);
    w.move({10, 10, 300, 200});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    EXPECT_EQ(w.sizes, 1);
    EXPECT_NE(qobject_cast<QGroupBox*>(gui::widgetOfControl(w.handle(), 1)), nullptr);
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 2)->geometry(), QRect(12, 24, 248, 23));
    auto* scroll = qobject_cast<QScrollBar*>(gui::widgetOfControl(w.handle(), 3));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->maximum(), 5);
    scroll->setValue(3);   // as the user drags it
    EXPECT_EQ(bar->value(), 3);

    gui::widgetOfWindow(w.handle())->resize(400, 250);
    QApplication::processEvents();
    gui::refreshNow();
    EXPECT_EQ(w.rect().width, 400);
    EXPECT_EQ(w.sizes, 2);
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 2)->geometry(), QRect(12, 24, 348, 23));
    w.destroy();
}

} // namespace
