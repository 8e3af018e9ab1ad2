// platform/gui/tests/qtview_test.cpp — the Qt view on a virtual X display
// of the program's own: a dialog driven through real widgets, by the
// person's clicks and keys through the X server, gives the model the same
// result as the headless run; widgets follow the model; boxes, menus and
// timers run inside Qt's loops.

#include "platform/gui/qtview.h"
#include "platform/dataobject.h"
#include "platform/headless.h"
#include "platform/imagelist.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"
#include "tests/support/x_drag.h"
#include "tests/support/x_input.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QBrush>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace plat;

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

// Runs Qt's events until the condition holds or the time passes; whether it held.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < until)
        qantest::pumpFor(std::chrono::milliseconds(10));
    return condition();
}

// Runs Qt's events until the window has stayed in one place for a moment.
void pumpUntilStill(QWidget* window)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (QPoint was = window->mapToGlobal(QPoint(0, 0)); std::chrono::steady_clock::now() < until;) {
        qantest::pumpFor(std::chrono::milliseconds(100));
        const QPoint now = window->mapToGlobal(QPoint(0, 0));
        if (now == was)
            return;
        was = now;
    }
}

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
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();

    SaveDialog viaQt;
    bool screenshotSaved = false;
    QTimer::singleShot(0, [&] {
        const WindowHandle h = activeWindow();
        ASSERT_EQ(h, viaQt.handle());
        QCoreApplication::processEvents();
        auto* ok = widget<QPushButton>(h, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(qantest::clickByX(widget<QLineEdit>(h, kName)) && qantest::typeByX("report.txt"));
        auto* formats = widget<QComboBox>(h, kFormat);
        ASSERT_EQ(formats->count(), 2);
        formats->activated(1);   // as the user picks it from the list
        auto* keep = widget<QCheckBox>(h, kKeepCopy);
        EXPECT_TRUE(qantest::clickByX(keep, QPoint(8, keep->height() / 2)));   // on the box itself
        QCoreApplication::processEvents();
        EXPECT_TRUE(ok->isEnabled());

        const QString folder = QString(qantest::screenshotFolder());
        QDir().mkpath(folder);
        const QImage shot = gui::widgetOfWindow(h)->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << "the dialog was drawn";
        screenshotSaved = shot.save(folder + "/save-dialog.png");

        EXPECT_TRUE(qantest::clickByX(ok));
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
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    SaveDialog dlg;
    // The dialog has the keyboard as it opens: the person presses Escape at once.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(qantest::shownOnScreen(gui::widgetOfWindow(dlg.handle())));
        EXPECT_TRUE(pumpUntil([&] { return gui::widgetOfWindow(dlg.handle())->isActiveWindow(); },
                              std::chrono::seconds(5)))
            << "the dialog opens without the keyboard";
        EXPECT_TRUE(qantest::keyByX("Escape"));
    });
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

// The heights a widget is given, as it is resized.
struct HeightsTaken : QObject {
    std::vector<int> heights;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            heights.push_back(static_cast<QWidget*>(watched)->height());
        return false;
    }
};

// A box whose text wraps to three lines shows whole: its picture holds every
// line of the text and the OK button, none of them cut. The layout the
// toolkit runs again once the box is on the screen keeps the text's label at
// its three lines all the while: the line a passing height hid once stayed
// unpainted on a busy display.
TEST_F(QtView, AMessageBoxShowsEveryLineOfItsTextAndItsButton)
{
    const std::string text = "This TIFF file is compressed with LZW, which the viewer cannot read.\nThe viewer reads "
                             "TIFF files that are uncompressed or compressed with PackBits, CCITT Group 3 or Group 4.";
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The box is answered whatever a check below finds: a check that
        // failed left it open, and the case waited for it until the run's
        // time-out.
        const QPointer<QMessageBox> open(box);
        const auto answer = qScopeGuard([&] {
            if (open && open->isVisible())
                open->done(IDOK);
        });
        // On the screen, as the X server tells once it has mapped the box: on
        // a busy display that comes a while after the box was shown.
        ASSERT_TRUE(pumpUntil([&] { return box->testAttribute(Qt::WA_Mapped); }, std::chrono::seconds(30)))
            << "the box is not on the screen";
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        auto* ok = box->findChild<QPushButton*>("button-1");
        ASSERT_TRUE(label && ok);
        EXPECT_EQ(qantest::checkControlsOnScreen(box, {{"text", label}, {"OK", ok}}, QString(qantest::screenshotFolder()),
                                                 "message-box-wrapped.png"),
                  2);
        const int threeLines = 3 * QFontMetrics(label->font()).lineSpacing();
        EXPECT_GE(label->height(), threeLines) << "the text's third line is cut";
        HeightsTaken taken;
        label->installEventFilter(&taken);
        QCoreApplication::postEvent(box, new QEvent(QEvent::LayoutRequest));
        QApplication::processEvents();
        label->removeEventFilter(&taken);
        for (int height : taken.heights)
            EXPECT_GE(height, threeLines) << "laid out again, the label hides its third line a while";
        EXPECT_EQ(qantest::checkControlsOnScreen(box, {{"text", label}, {"OK", ok}}, QString(qantest::screenshotFolder()),
                                                 "message-box-wrapped-again.png"),
                  2);
        checked = true;
        ok->click();
    });
    EXPECT_EQ(messageBox({}, text, "Viewer", MB_OK | MB_ICONASTERISK), IDOK);
    EXPECT_TRUE(checked);
}

// A box naming one long word (a path, a file name without spaces) keeps
// inside the screen and shows the word whole, wrapped across lines, where it
// took the width of the word up to its limit and cut the rest off; the
// person's Ctrl+C copies the text as it was given, and a name with '<' in it
// is shown as it stands. Cases: a path of folders, a name without any
// separator, and one of letters beyond ASCII with a combining accent.
TEST_F(QtView, AMessageBoxWrapsALongNameAndShowsItWholeInsideTheScreen)
{
    const std::string folders = "/home/me/" + std::string(40, 'f') + "/reports_2027-01/<draft>/" +
                                std::string(60, 'r') + "/" + std::string(50, 'p') + ".txt";
    const std::string oneWord(220, 'w');
    std::string accented;
    for (int i = 0; i < 90; ++i)
        accented += "\u03A9e\u0301";   // an e with its accent as a mark of its own
    const struct {
        const char* what;
        std::string name;
    } cases[] = {{"a path of folders", folders}, {"no separator", oneWord}, {"letters beyond ASCII", accented}};
    for (const auto& c : cases) {
        const std::string text = "The file " + c.name + " cannot be read.";
        bool checked = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << c.what;
            const QPointer<QMessageBox> open(box);
            const auto answer = qScopeGuard([&] {
                if (open && open->isVisible())
                    open->done(IDOK);
            });
            ASSERT_TRUE(pumpUntil([&] { return box->testAttribute(Qt::WA_Mapped); }, std::chrono::seconds(30)))
                << c.what << ": the box is not on the screen";
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            auto* ok = box->findChild<QPushButton*>("button-1");
            ASSERT_TRUE(label && ok) << c.what;
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(box->frameGeometry())) << c.what << ": the box runs off the screen";
            EXPECT_EQ(qantest::checkControlsOnScreen(box, {{"text", label}, {"OK", ok}},
                                                     QString(qantest::screenshotFolder()),
                                                     "message-box-long-name-" + std::to_string(&c - cases) + ".png"),
                      2)
                << c.what;
            // Every line of the text lies within the label: none is cut.
            const QFontMetrics metrics(label->font());
            const QRect drawn = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                     Qt::TextWordWrap | label->alignment(), label->text());
            EXPECT_LE(drawn.width(), label->width()) << c.what;
            EXPECT_LE(drawn.height(), label->height()) << c.what << ": the last lines are cut";
            EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdString(), text) << c.what;
            // The person selects the text and copies it: the name comes as
            // it was given.
            QGuiApplication::clipboard()->clear();
            EXPECT_TRUE(qantest::clickByX(label) && qantest::keyByX("ctrl+a ctrl+c")) << c.what;
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text) << c.what;
            checked = true;
            EXPECT_TRUE(qantest::clickByX(ok)) << c.what;
        });
        EXPECT_EQ(messageBox({}, text, "Viewer", MB_OK | MB_ICONHAND), IDOK) << c.what;
        EXPECT_TRUE(checked) << c.what;
    }
}

// A box stands over the window it was opened for. One whose owner does not
// show yet (a dialog reporting a fault while it sets itself up) stands over
// the nearest owner of that window that shows, or in the middle of the
// screen when none does; it opened at the screen's left edge, where the
// hidden window was.
TEST_F(QtView, AMessageBoxStandsOverTheNearestOwnerThatShows)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    Window shown, notYet, alone;
    ASSERT_TRUE(shown.create());
    shown.move(Rect{free.x() + 100, free.y() + 80, 500, 400});   // away from the middle
    shown.show(true);
    ASSERT_TRUE(notYet.create(shown.handle()));
    ASSERT_TRUE(alone.create());
    gui::refreshNow();
    // Where the middle of the box may lie: about the middle of the owner
    // (the toolkit places the box before its text has its last size), or the
    // middle of the screen.
    const auto around = [](QPoint middle, int reach) {
        return QRect(middle - QPoint(reach, reach), middle + QPoint(reach, reach));
    };
    const QRect overOwner = around(gui::widgetOfWindow(shown.handle())->frameGeometry().center(), 60);
    const struct {
        const char* what;
        WindowHandle owner;
        QRect middle;
    } cases[] = {
        {"owner shows", shown.handle(), overOwner},
        {"owner not shown, its owner shows", notYet.handle(), overOwner},
        {"no owner shows", alone.handle(), around(free.center(), 2)},
    };
    QRect overShownOwner;
    for (const auto& c : cases) {
        QRect placed;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << c.what;
            const QPointer<QMessageBox> open(box);
            const auto answer = qScopeGuard([&] {
                if (open && open->isVisible())
                    open->done(IDOK);
            });
            ASSERT_TRUE(pumpUntil([&] { return box->testAttribute(Qt::WA_Mapped); }, std::chrono::seconds(30)))
                << c.what << ": the box is not on the screen";
            placed = box->frameGeometry();
        });
        EXPECT_EQ(messageBox(c.owner, "The settings cannot be read.", "Designer", MB_OK | MB_ICONHAND), IDOK)
            << c.what;
        EXPECT_TRUE(c.middle.contains(placed.center()))
            << c.what << ": at " << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_TRUE(free.contains(placed)) << c.what;
        if (c.owner == shown.handle()) {
            overShownOwner = placed;
        } else if (c.middle == overOwner) {
            EXPECT_EQ(placed, overShownOwner) << c.what << ": not where a box of the shown owner stands";
        }
    }
    alone.destroy();
    notYet.destroy();
    shown.destroy();
}

// An invalidated window is painted again when the thread next pumps; a
// window that does not exist is refused.
TEST_F(QtView, AnInvalidatedWindowIsPaintedAgain)
{
    Window w;
    EXPECT_FALSE(w.invalidate());
    ASSERT_TRUE(w.create());
    w.show();
    gui::refreshNow();
    QWidget* widget = gui::widgetOfWindow(w.handle());
    ASSERT_NE(widget, nullptr);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    widget->installEventFilter(&paints);
    qantest::pumpFor(std::chrono::milliseconds(100));   // the first paints of the window shown
    const int before = paints.count;
    ASSERT_TRUE(w.invalidate());
    EXPECT_TRUE(pumpUntil([&] { return paints.count > before; }, std::chrono::seconds(5)));
    widget->removeEventFilter(&paints);
    w.destroy();
    EXPECT_FALSE(w.invalidate());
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

// Scroll bars lie as their style says, show their range and page, and the
// user's clicks, thumb drags and the wheel over a mouse picture reach the
// window as scroll codes and turns; the bar's value stays the window's.
TEST_F(QtView, ScrollBarsAndTheWheelReportWhatTheUserDid)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    class Scrolled : public Window {
    public:
        std::vector<ControlEvent> events;

    protected:
        void onEvent(const ControlEvent& e) override
        {
            if (e.kind == ControlEvent::kScrolled || e.kind == ControlEvent::kMouseWheel)
                events.push_back(e);
            Window::onEvent(e);
        }
    } w;
    w.setPlacesControls(true);
    ASSERT_TRUE(w.create());
    w.addControl({1, ControlKind::kStatic, "", style::kMouseInput})->setPlacement({0, 0, 200, 100});
    Control* down = w.addControl({2, ControlKind::kSpin, "", style::kScrollBar});
    Control* across = w.addControl({3, ControlKind::kSpin, "", style::kScrollBar | style::kHorizontal});
    down->setPlacement({200, 0, 216, 100});
    across->setPlacement({0, 100, 200, 116});
    down->setRange(0, 300);
    down->setPage(100);
    across->setRange(0, 50);
    across->setPage(200);
    across->setValue(20);
    w.move({10, 10, 240, 140});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    auto* vertical = widget<QScrollBar>(w.handle(), 2);
    auto* horizontal = widget<QScrollBar>(w.handle(), 3);
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(vertical->orientation(), Qt::Vertical);
    EXPECT_EQ(horizontal->orientation(), Qt::Horizontal);
    EXPECT_EQ(vertical->pageStep(), 100);
    EXPECT_EQ(horizontal->maximum(), 50);
    EXPECT_EQ(horizontal->value(), 20);

    const auto last = [&] { return w.events.empty() ? ControlEvent{} : w.events.back(); };
    // The arrow at the bottom, the track below the thumb.
    ASSERT_TRUE(qantest::clickByX(vertical, QPoint(8, vertical->height() - 4)));
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(last().controlId, 2);
    EXPECT_EQ(last().part, kScrollLineDown);
    ASSERT_TRUE(qantest::clickByX(vertical, QPoint(8, vertical->height() - 24)));
    EXPECT_EQ(last().part, kScrollPageDown);
    // The thumb dragged to the right: positions as it goes, then where it was let go.
    w.events.clear();
    QStyleOptionSlider option;
    option.initFrom(horizontal);
    option.orientation = Qt::Horizontal;
    option.minimum = horizontal->minimum();
    option.maximum = horizontal->maximum();
    option.pageStep = horizontal->pageStep();
    option.sliderPosition = option.sliderValue = horizontal->value();
    const QRect slider = horizontal->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, horizontal);
    const QPoint grip = slider.center();
    ASSERT_TRUE(qantest::dragByX(horizontal, grip, grip + QPoint(40, 0)));
    ASSERT_GE(w.events.size(), 2u);
    EXPECT_EQ(w.events.front().part, kScrollThumbTrack);
    EXPECT_GT(w.events.front().item, 20);
    EXPECT_EQ(last().part, kScrollThumbPosition);
    EXPECT_EQ(last().item, w.events.front().item);

    // A notch of the wheel over the picture, plain and with Shift.
    w.events.clear();
    QWidget* picture = gui::widgetOfControl(w.handle(), 1);
    for (const char* held : {"", "shift"})
        ASSERT_TRUE(qantest::clickByX(picture, QPoint(30, 40), 5, 1, held)) << held;
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_EQ(w.events[0].kind, ControlEvent::kMouseWheel);
    EXPECT_EQ(w.events[0].item, -kWheelDelta);
    EXPECT_EQ(w.events[0].keys & kWheelShift, 0u);
    EXPECT_EQ(w.events[1].keys & kWheelShift, kWheelShift);

    // Refused: a thumb past the range, a spin that is no bar.
    w.addControl({4, ControlKind::kSpin});
    UserInput in(w);
    EXPECT_FALSE(in.scroll(2, kScrollThumbTrack, 301));
    EXPECT_FALSE(in.scroll(4, kScrollLineDown));
    EXPECT_TRUE(in.scroll(2, kScrollTop));
    EXPECT_EQ(last().item, down->value());
    w.destroy();
}

class ChildWindow : public Window {
public:
    int closes = 0;
    int activations = 0;

protected:
    void onClose() override { ++closes; }
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        activations += message == WM_CHILDACTIVATE ? 1 : 0;
        return Window::onMessage(message, wParam, lParam);
    }
};

// A child window lies inside its parent's control, placed in the control's
// pixels below its caption band; the top one of the window list is stacked
// above its siblings, and the band's close box reaches the model.
TEST_F(QtView, ChildWindowsLieInsideTheirParentsControlWithTheirCaptions)
{
    PlacingWindow parent;
    parent.setPlacesControls(true);
    ASSERT_TRUE(parent.create());
    parent.addControl({1, ControlKind::kStatic, "", style::kGroupBox});
    parent.addControl({2, ControlKind::kEdit});
    parent.addControl({3, ControlKind::kSpin, "", style::kScrollBar});
    parent.move({50, 40, 420, 300});
    parent.show();
    ChildWindow one, two;
    for (ChildWindow* child : {&one, &two}) {
        child->setPlacesControls(true);
        child->setChildOf(parent.handle(), 1);
        ASSERT_TRUE(child->create(parent.handle()));
        child->setTitle(child == &one ? "One" : "Two");
    }
    one.move({0, kChildCaptionHeight, 200, 100});
    two.move({24, 24 + kChildCaptionHeight, 200, 100});
    one.show();
    two.show();
    gui::refreshNow();
    QApplication::processEvents();
    QWidget* area = gui::widgetOfControl(parent.handle(), 1);
    QWidget* first = gui::widgetOfWindow(one.handle());
    QWidget* second = gui::widgetOfWindow(two.handle());
    ASSERT_TRUE(area && first && second);
    EXPECT_TRUE(area->isAncestorOf(first) && area->isAncestorOf(second));
    EXPECT_EQ(QRect(first->mapTo(area, QPoint(0, 0)), first->size()), QRect(0, kChildCaptionHeight, 200, 100));
    EXPECT_EQ(QRect(second->mapTo(area, QPoint(0, 0)), second->size()), QRect(24, 24 + kChildCaptionHeight, 200, 100));
    EXPECT_EQ(one.rect(), (Rect{0, kChildCaptionHeight, 200, 100})) << "the view leaves the model's place";
    const Rect onScreen = two.rectOnScreen();
    const ControlRect* at = parent.control(1)->placement();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(onScreen.x, 50 + at->left + 24);
    EXPECT_EQ(onScreen.y, 40 + at->top + 24 + kChildCaptionHeight);
    EXPECT_EQ(area->children().last(), second->parentWidget()) << "the last shown on top";
    // A press on the lower one's band brings it to the top and tells it.
    QWidget* band = first->parentWidget()->childAt(40, kChildCaptionHeight / 2);
    ASSERT_NE(band, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), band->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &press);
    gui::refreshNow();
    EXPECT_EQ(activeWindow(), one.handle());
    EXPECT_EQ(one.activations, 1);
    EXPECT_EQ(two.activations, 0);
    EXPECT_EQ(area->children().last(), first->parentWidget());

    // The close box of the band above the first.
    auto* box = first->parentWidget()->findChild<QToolButton*>(QStringLiteral("caption-close"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(QRect(box->mapTo(area, QPoint(0, 0)), box->size()).bottom() < kChildCaptionHeight);
    box->click();
    EXPECT_EQ(one.closes, 1);
    EXPECT_EQ(two.closes, 0);
    one.destroy();
    two.destroy();
    parent.destroy();
}

// A dialog opens centred on its owner, or on the screen without one, and
// always wholly on the screen, wherever its model put it before.
TEST_F(QtView, DialogsOpenCentredOnTheirOwnerOrTheScreenAndWhollyOnIt)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    Window owner;
    ASSERT_TRUE(owner.create());
    const auto placedOn = [&](const Rect& ownerRect, bool owned) {
        owner.move(ownerRect);
        owner.show(owned);
        gui::refreshNow();
        SaveDialog dialog;
        EXPECT_TRUE(dialog.createModeless(owned ? owner.handle() : WindowHandle{}));
        gui::refreshNow();
        QApplication::processEvents();
        const QWidget* widget = gui::widgetOfWindow(dialog.handle());
        const QRect g = widget->geometry();
        const Rect model = dialog.rect();
        EXPECT_EQ(g, QRect(model.x, model.y, model.width, model.height)) << "the model knows where it is";
        EXPECT_TRUE(free.contains(widget->frameGeometry()))
            << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << ", framed "
            << widget->frameGeometry().x() << "," << widget->frameGeometry().y();
        dialog.destroy();
        return g;
    };

    const Rect middle{free.x() + 150, free.y() + 100, 400, 300};
    const QRect onOwner = placedOn(middle, true);
    EXPECT_LE(std::abs(onOwner.center().x() - (middle.x + middle.width / 2)), 1);
    EXPECT_LE(std::abs(onOwner.center().y() - (middle.y + middle.height / 2)), 1);

    const QRect onScreen = placedOn(middle, false);
    EXPECT_LE(std::abs(onScreen.center().x() - free.center().x()), 1);
    EXPECT_LE(std::abs(onScreen.center().y() - free.center().y()), 1);

    // An owner at the screen's corners: the dialog stays inside the screen.
    for (const Rect corner : {Rect{free.right() - 60, free.bottom() - 40, 400, 300}, Rect{-300, -200, 320, 220}})
        placedOn(corner, true);
    owner.destroy();
}

// Disabling a window leaves the windows it owns as their models have them,
// whichever of the two the view brings up to date first: a dialog whose
// owner was disabled after the dialog was last drawn still takes input.
TEST_F(QtView, AnOwnedWindowKeepsItsOwnEnabledStateWhenItsOwnerIsDisabled)
{
    Window owner;
    ASSERT_TRUE(owner.create());
    owner.show(true);
    SaveDialog dialog, disabledOne;
    ASSERT_TRUE(dialog.createModeless(owner.handle()));
    ASSERT_TRUE(disabledOne.createModeless(dialog.handle()));   // owned by the dialog in turn
    disabledOne.enable(false);
    gui::refreshNow();
    const QWidget* ownerWidget = gui::widgetOfWindow(owner.handle());
    const QWidget* dialogWidget = gui::widgetOfWindow(dialog.handle());
    const QWidget* disabledWidget = gui::widgetOfWindow(disabledOne.handle());
    ASSERT_TRUE(ownerWidget && dialogWidget && disabledWidget);
    struct Step {
        const char* what;
        bool ownerEnabled;
    } steps[] = {{"owner disabled", false}, {"owner enabled again", true}, {"owner disabled once more", false}};
    for (const Step& step : steps) {
        owner.enable(step.ownerEnabled);
        gui::refreshNow();
        QApplication::processEvents();
        EXPECT_EQ(ownerWidget->isEnabled(), step.ownerEnabled) << step.what;
        EXPECT_TRUE(dialogWidget->isEnabled()) << step.what;
        EXPECT_FALSE(disabledWidget->isEnabled()) << step.what;
    }
    // A box disables the dialog it is shown over, not itself; the owner
    // brought up to date while the box is open passes the box by (it is no
    // window of a model).
    bool boxEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        owner.enable(true);
        gui::refreshNow();
        boxEnabled = box->isEnabled();
        box->findChild<QPushButton*>("button-1")->click();
    });
    EXPECT_EQ(messageBox(dialog.handle(), "Saved.", "Save", MB_OK), IDOK);
    EXPECT_TRUE(boxEnabled);
    EXPECT_TRUE(ownerWidget->isEnabled());
    disabledOne.destroy();
    dialog.destroy();
    owner.destroy();
}

// A window that has the keyboard hands it to its owner as it goes, hidden
// or destroyed: with no window manager on the display the focus fell to
// nothing, and a menu the owner opened just then closed again at once.
TEST_F(QtView, AWindowWithTheKeyboardHandsItToItsOwnerAsItGoes)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    Window owner;
    ASSERT_TRUE(owner.create());
    owner.show(true);
    gui::refreshNow();
    const QWidget* ownerWidget = gui::widgetOfWindow(owner.handle());
    ASSERT_TRUE(ownerWidget);
    for (const bool destroyed : {false, true}) {
        SaveDialog status;
        ASSERT_TRUE(status.createModeless(owner.handle()));
        gui::refreshNow();
        ASSERT_TRUE(pumpUntil([&] { return gui::widgetOfWindow(status.handle())->isActiveWindow(); },
                              std::chrono::seconds(30)))
            << "the owned window opens without the keyboard";
        status.show(false);
        if (destroyed)
            status.destroy();
        gui::refreshNow();
        EXPECT_TRUE(pumpUntil([&] { return ownerWidget->isActiveWindow(); }, std::chrono::seconds(30)))
            << (destroyed ? "destroyed" : "hidden") << ": the keyboard went to no window";
        status.destroy();
    }
    owner.destroy();
}

// A window that notes the commands it is given.
struct CommandWindow : Window {
    std::vector<UINT> commands;
    void onCommand(UINT id) override { commands.push_back(id); }
};

// The person's mouse, through the X server, while this program takes in
// its events either inside a step of its own (the model's pump, as a
// program busy with a library call pumps) or from its event loop, until the
// buttons the commands let go have come (none come to a window a modal box
// blocks), and a moment after.
bool mouseByX(const std::string& commands, bool inAStep, bool blocked = false)
{
    const qantest::InputArrivals arrived;
    const auto pump = [inAStep] {
        if (inAStep)
            plat::pumpMessages();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto sent = std::async(std::launch::async,
                           [commands] { return std::system(("xdotool " + commands + " >/dev/null 2>&1").c_str()) == 0; });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        pump();
    const int releases =
        !blocked && (commands.find("click") != std::string::npos || commands.find("mouseup") != std::string::npos);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         arrived.buttons < releases && std::chrono::steady_clock::now() < until;)
        pump();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
         std::chrono::steady_clock::now() < until;)
        pump();
    return sent.get() && arrived.buttons >= releases;
}

// A click on a window its program disabled for a step of its own, taken in
// while the step pumps, reaches the window once the program enables it
// again, where it once did nothing; so does a click pressed before the step
// disabled the window and let go within it, and one whose window is enabled
// and disabled again (the next step) before it comes, once the window is
// enabled for good; the window has a pane (a child window) in it, which
// gives its buttons native windows of their own, as the desktop's menu bar
// has beside its panes, and the click comes to a button's window, not to
// the top-level one. So does a click outside a step on a window the
// program has enabled while the screen still shows it disabled, its update
// queued behind the click (a program busy to the end of what it did, as the
// desktop at a login's end). A click on a window disabled outside a step, on
// a control disabled by itself, or on the owner of an open box, is refused
// still, and comes later neither.
TEST_F(QtView, AClickOnAWindowItsProgramDisabledForAStepComesOnceItIsEnabled)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    CommandWindow w;
    constexpr int kGo = 7, kOther = 8, kArea = 9;
    w.setTitle("Busy");
    w.addControl({kGo, ControlKind::kButton, "Go"});
    w.addControl({kOther, ControlKind::kButton, "Other"});
    w.addControl({kArea, ControlKind::kStatic, "", style::kGroupBox});
    ASSERT_TRUE(w.create());
    w.move({60, 60, 300, 240});
    w.show(true);
    Window pane;
    pane.setChildOf(w.handle(), kArea, false);
    ASSERT_TRUE(pane.create(w.handle()));
    pane.move({0, 0, 120, 40});
    pane.show(true);
    gui::refreshNow();
    QWidget* go = gui::widgetOfControl(w.handle(), kGo);
    QWidget* other = gui::widgetOfControl(w.handle(), kOther);
    ASSERT_TRUE(qantest::shownOnScreen(go) && qantest::shownOnScreen(other));
    ASSERT_NE(go->internalWinId(), 0u) << "the window's button has no native window of its own beside the pane";
    const auto at = [](QWidget* widget) { return qantest::pointerTo(widget->mapToGlobal(widget->rect().center())); };
    const auto enable = [&](bool on) {
        w.enable(on);
        gui::refreshNow();
    };
    const auto settled = [] { qantest::pumpFor(std::chrono::milliseconds(300)); };

    struct Case {
        const char* what;
        bool inAStep;
        std::function<void()> before;   // with the window disabled, before it is enabled for good
        std::vector<UINT> comes;
    };
    const Case cases[] = {
        {"clicked in the step", true, [&] { ASSERT_TRUE(mouseByX(at(go) + "click 1", true)); }, {kGo}},
        {"pressed before the step, let go in it", true,
         [&] {
             enable(true);
             ASSERT_TRUE(mouseByX(at(go) + "mousedown 1", false));
             enable(false);
             ASSERT_FALSE(go->isEnabled());
             ASSERT_TRUE(mouseByX("mouseup 1", true));
         },
         {kGo}},
        {"enabled and disabled again before it came", true,
         [&] {
             ASSERT_TRUE(mouseByX(at(go) + "click 1", true));
             enable(true);
             enable(false);
             settled();
             EXPECT_TRUE(w.commands.empty()) << "it came to the window disabled again";
         },
         {kGo}},
        {"clicked outside a step once enabled, before the screen shows it", false,
         [&] {
             w.enable(true);
             // The update the enabling queued comes after the click: a
             // program busy past its enabling takes in the click first.
             QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
             ASSERT_FALSE(go->isEnabled());
             ASSERT_TRUE(mouseByX(at(go) + "click 1", false));
         },
         {kGo}},
        {"clicked outside a step", false, [&] { ASSERT_TRUE(mouseByX(at(go) + "click 1", false)); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.commands.clear();
        enable(false);
        ASSERT_FALSE(go->isEnabled());
        c.before();
        settled();
        EXPECT_TRUE(w.commands.empty()) << "a disabled window took the click";
        enable(true);
        if (!c.comes.empty()) {
            EXPECT_TRUE(pumpUntil([&] { return !w.commands.empty(); }, std::chrono::seconds(10)))
                << "the click on the disabled window never came";
        }
        settled();
        EXPECT_EQ(w.commands, c.comes);
    }

    w.commands.clear();
    w.enableControl(kOther, false);
    gui::refreshNow();
    ASSERT_TRUE(mouseByX(at(other) + "click 1", true));
    w.enableControl(kOther, true);
    gui::refreshNow();
    settled();
    EXPECT_TRUE(w.commands.empty()) << "a click on a disabled control came later";

    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(mouseByX(at(go) + "click 1", true, true));
        box->findChild<QPushButton*>("button-1")->click();
    });
    EXPECT_EQ(messageBox(w.handle(), "Saved.", "Save", MB_OK), IDOK);
    gui::refreshNow();
    settled();
    EXPECT_TRUE(w.commands.empty()) << "a click on the owner of a box came once the box went";
    pane.destroy();
    w.destroy();
}

// A size bar between two lists: the user drags it and the window, told how
// far, places the bar and both lists anew while the mouse moves.
class SplitWindow : public Window {
public:
    int split = 100;

protected:
    void onSize(int width, int height) override
    {
        control(1)->setPlacement({0, 0, split, height});
        control(3)->setPlacement({split, 0, split + 4, height});
        control(2)->setPlacement({split + 4, 0, width, height});
    }
    void onEvent(const ControlEvent& e) override
    {
        if (e.controlId == 3 && e.kind == ControlEvent::kValueChanged) {
            split += e.item;
            onSize(rect().width, rect().height);
        }
        if (e.controlId == 3 && e.kind == ControlEvent::kDoubleClicked) {
            split = rect().width / 2;
            onSize(rect().width, rect().height);
        }
    }
};

TEST_F(QtView, SizeBarsReportHowFarTheUserDragsThem)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    SplitWindow w;
    w.setPlacesControls(true);
    ASSERT_TRUE(w.create());
    w.addControl({1, ControlKind::kListBox});
    w.addControl({2, ControlKind::kListBox});
    w.addControl({3, ControlKind::kStatic, "", style::kSizeBar});
    w.addControl({4, ControlKind::kStatic, "plain"});
    w.move({10, 10, 300, 200});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    QWidget* bar = gui::widgetOfControl(w.handle(), 3);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->cursor().shape(), Qt::SplitHCursor);

    const QPointF local(2, 50);
    const QPointF pressedAt = bar->mapToGlobal(local);   // the screen stays where it is
    auto send = [&](QEvent::Type type, int dx) {
        QMouseEvent event(type, local, pressedAt + QPointF(dx, 7),
                          Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(bar, &event);
        gui::refreshNow();
    };
    send(QEvent::MouseButtonPress, 0);
    send(QEvent::MouseMove, 30);
    EXPECT_EQ(w.split, 130) << "the lists follow the mouse";
    send(QEvent::MouseMove, 10);
    send(QEvent::MouseButtonRelease, 10);
    EXPECT_EQ(w.split, 110);
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 1)->geometry(), QRect(0, 0, 110, 200));
    EXPECT_EQ(bar->geometry(), QRect(110, 0, 4, 200));
    send(QEvent::MouseMove, 50);
    EXPECT_EQ(w.split, 110) << "a move without the button held drags nothing";

    EXPECT_TRUE(qantest::clickByX(bar, QPoint(2, 50), 1, 2));
    gui::refreshNow();
    EXPECT_EQ(w.split, 150) << "a double click puts the bar in the middle";
    EXPECT_EQ(bar->geometry().x(), 150);

    UserInput in(w);
    EXPECT_TRUE(in.dragBar(3, -50));
    EXPECT_EQ(w.split, 100);
    EXPECT_FALSE(in.doubleClickBar(4));
    EXPECT_FALSE(in.dragBar(4, 5)) << in.error();
    EXPECT_FALSE(in.dragBar(1, 5));
    EXPECT_EQ(w.split, 100);
    w.destroy();
}

// A window that keeps the rows its lists report double-clicked.
class DoubleClickWindow : public Window {
public:
    std::vector<int> doubleClicked;

protected:
    void onEvent(const ControlEvent& e) override
    {
        if (e.kind == ControlEvent::kDoubleClicked)
            doubleClicked.push_back(e.item);
        Window::onEvent(e);
    }
};

// A person's double click on a row reports that row once, whether the row
// was selected before or its first click selected it (which builds a list
// view's rows anew), in a list view, an owner-data list view and a list
// box alike; a single click reports none.
TEST_F(QtView, ADoubleClickOnARowReportsItAlsoWhenItsFirstClickSelectsIt)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    constexpr int kList = 5;
    const struct Case {
        const char* what;
        ControlKind kind;
        DWORD style;
    } cases[] = {
        {"list view", ControlKind::kListView, 0},
        {"owner-data list view", ControlKind::kListView, style::kOwnerData},
        {"list box", ControlKind::kListBox, 0},
    };
    for (const Case& c : cases) {
        DoubleClickWindow w;
        Control* list = w.addControl({kList, c.kind, {}, c.style});
        if (c.kind == ControlKind::kListView)
            list->addColumn("Service", 200);
        if (c.style & style::kOwnerData) {
            list->setVirtualRowSource(
                [](int row, int, VirtualCell& cell) { cell.text = "row " + std::to_string(row); });
            ASSERT_TRUE(list->setVirtualItemCount(4)) << c.what;
        } else {
            for (int row = 0; row < 4; ++row)
                list->addItem("row " + std::to_string(row));
        }
        ASSERT_TRUE(w.create()) << c.what;
        w.move({20, 20, 300, 200});
        w.show();
        gui::refreshNow();
        auto* view = qobject_cast<QAbstractItemView*>(gui::widgetOfControl(w.handle(), kList));
        ASSERT_NE(view, nullptr) << c.what;
        const auto rowCentre = [&](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };

        ASSERT_TRUE(qantest::clickByX(view->viewport(), rowCentre(1))) << c.what;
        gui::refreshNow();
        EXPECT_EQ(list->selection(), 1) << c.what;
        EXPECT_TRUE(w.doubleClicked.empty()) << c.what << ": a single click";

        ASSERT_TRUE(qantest::clickByX(view->viewport(), rowCentre(2), 1, 2)) << c.what;
        gui::refreshNow();
        EXPECT_EQ(w.doubleClicked, std::vector<int>{2}) << c.what << ": a row the first click selected";
        EXPECT_EQ(list->selection(), 2) << c.what;

        ASSERT_TRUE(qantest::clickByX(view->viewport(), rowCentre(2), 1, 2)) << c.what;
        gui::refreshNow();
        EXPECT_EQ(w.doubleClicked, (std::vector<int>{2, 2})) << c.what << ": the selected row";
        w.destroy();
    }
}

// A window for a right-to-left language is mirrored: its placements count
// from the right edge, also after the user widens it.
TEST_F(QtView, RightToLeftWindowsAreMirrored)
{
    PlacingWindow w;
    w.setPlacesControls(true);
    w.setRightToLeft(true);
    ASSERT_TRUE(w.create());
    w.addControl({1, ControlKind::kStatic, "Frame", style::kGroupBox});
    w.addControl({2, ControlKind::kEdit});
    w.addControl({3, ControlKind::kSpin, "", style::kScrollBar});
    w.move({10, 10, 300, 200});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    EXPECT_EQ(gui::widgetOfWindow(w.handle())->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 2)->geometry(), QRect(40, 24, 248, 23));
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 3)->geometry().x(), 12) << "the right-hand bar goes left";

    gui::widgetOfWindow(w.handle())->resize(400, 250);
    QApplication::processEvents();
    gui::refreshNow();
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 2)->geometry(), QRect(40, 24, 348, 23));
    EXPECT_EQ(gui::widgetOfControl(w.handle(), 3)->geometry().x(), 12);
    w.destroy();
}

// Our XPM reader and Qt's see the same pixels.
TEST_F(QtView, XpmPicturesReadAsQtReadsThem)
{
    const char* source = R"(/* XPM */
static const char* mixed[] = {
"4 3 4 2",
"  c None",
"r. c #C03030",
"g. c #3A3",
"k. c black",
"r.g.  k.",
"k.k.r.r.",
"    g.g."
};)";
    const auto ours = readXpm(source);
    ASSERT_TRUE(ours);
    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(QByteArray(source), "XPM"));
    theirs = theirs.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(theirs.size(), QSize(ours->width, ours->height));
    for (int y = 0; y < ours->height; ++y)
        for (int x = 0; x < ours->width; ++x) {
            const QRgb q = theirs.pixel(x, y);
            const std::uint32_t p = ours->pixel(x, y);
            EXPECT_EQ(qAlpha(q) == 0, (p >> 24) == 0) << x << "," << y;
            if (qAlpha(q) != 0) {
                EXPECT_EQ(q, p) << x << "," << y;
            }
        }
}

// A tool bar of buttons with images and tips, a tree and a list view drawing
// from an image list, and a menu with images: as people see them.
TEST_F(QtView, ImageListsShowInToolButtonsTreesListsAndMenus)
{
    constexpr QRgb kRed = 0xFFC03030u, kGreen = 0xFF30A040u;
    auto square = [](QRgb colour) {
        Image image;
        image.width = image.height = 16;
        image.pixels.assign(256, colour);
        image.pixels[0] = 0;   // a transparent corner, as icons have
        return image;
    };
    const ImageListHandle list = createImageList(16, 16);
    ASSERT_EQ(imageListAdd(list, square(kRed)), 0);
    ASSERT_EQ(imageListAdd(list, square(kGreen)), 1);

    Window w;
    w.setTitle("Images");
    w.addControl({10, ControlKind::kButton, "", style::kToolButton});
    w.addControl({11, ControlKind::kButton, "Check in", style::kToolButton});
    w.addControl({12, ControlKind::kButton, "Later", style::kToolButton | style::kDisabled});
    w.addControl({13, ControlKind::kStatic, "no picture yet"});
    w.addControl({20, ControlKind::kTree});
    w.addControl({21, ControlKind::kListView});
    w.addControl({IDOK, ControlKind::kButton, "Close"});
    for (int id : {10, 11, 12, 13, 20, 21})
        w.control(id)->setImageList(list);
    w.control(13)->setImage(0);   // a picture shows in place of its text
    w.control(10)->setImage(0);
    w.control(10)->setToolTip("Check out");
    w.control(11)->setImage(1);
    w.control(11)->setToolTip("Check in the selected documents");
    Control* tree = w.control(20);
    const TreeItem root = tree->insertTreeItem(0, kTreeLast, "Library");
    tree->setTreeItemImage(root, 0, 1);
    const TreeItem child = tree->insertTreeItem(root, kTreeLast, "Folder");
    tree->setTreeItemImage(child, 0, 0);
    Control* rows = w.control(21);
    rows->addColumn("Name", 120);
    rows->addItem("first");
    rows->setItemImage(0, 1);
    rows->addItem("second (no image)");
    Menu bar;
    Menu& file = bar.appendPopup("&File");
    file.setImageList(list);
    file.append(40, "Check &out");
    file.setImage(40, 0);
    file.append(41, "E&xit");
    w.setMenu(bar);
    ASSERT_TRUE(w.create());
    w.show();
    // The keyboard on the button, as the toolbar's buttons take none: a tree
    // with the keyboard draws its current item's image tinted as selected.
    w.setFocus(IDOK);
    tree->expandTreeItem(root, true);
    gui::refreshNow();
    QApplication::processEvents();
    gui::refreshNow();

    auto* checkOut = widget<QToolButton>(w.handle(), 10);
    auto* checkIn = widget<QToolButton>(w.handle(), 11);
    ASSERT_NE(checkOut, nullptr);
    ASSERT_NE(checkIn, nullptr);
    EXPECT_EQ(checkOut->toolTip(), "Check out");
    EXPECT_EQ(checkOut->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(checkIn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(widget<QToolButton>(w.handle(), 12)->isEnabled());
    EXPECT_LT(checkOut->mapTo(gui::widgetOfWindow(w.handle()), QPoint(0, 0)).y(),
              gui::widgetOfControl(w.handle(), 20)->mapTo(gui::widgetOfWindow(w.handle()), QPoint(0, 0)).y())
        << "the tool bar lies above the other controls";
    auto* qtree = widget<QTreeWidget>(w.handle(), 20);
    EXPECT_FALSE(qtree->topLevelItem(0)->icon(0).isNull());
    auto* qrows = widget<QTreeWidget>(w.handle(), 21);
    EXPECT_FALSE(qrows->topLevelItem(0)->icon(0).isNull());
    {
        // A row without an image shows none, in the room the list's pictures
        // take, so that it is as high as the rows with one.
        const QImage blank = qrows->topLevelItem(1)->icon(0).pixmap(qrows->iconSize()).toImage();
        ASSERT_FALSE(blank.isNull()) << "a row without an image keeps the picture's room";
        bool seen = false;
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x)
                seen = seen || qAlpha(blank.pixel(x, y)) != 0;
        EXPECT_FALSE(seen) << "a row without an image has none";
        EXPECT_EQ(qrows->visualItemRect(qrows->topLevelItem(1)).height(),
                  qrows->visualItemRect(qrows->topLevelItem(0)).height());
    }
    const QMenu* drop = gui::widgetOfWindow(w.handle())->findChild<QMenu*>();
    ASSERT_NE(drop, nullptr);
    EXPECT_FALSE(drop->actions().at(0)->icon().isNull());
    EXPECT_TRUE(drop->actions().at(1)->icon().isNull());

    // The picture: each image's colour is drawn inside its control, and the
    // controls lie inside the window without overlapping.
    QWidget* window = gui::widgetOfWindow(w.handle());
    const QImage shot = window->grab().toImage();
    auto shows = [&](int id, QRgb colour) {
        QWidget* c = gui::widgetOfControl(w.handle(), id);
        const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
        int found = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                found += shot.pixel(x, y) == colour;
        return found;
    };
    auto* picture = widget<QLabel>(w.handle(), 13);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->text().isEmpty());
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_GE(picture->width(), 16);
    EXPECT_GE(picture->height(), 16);
    EXPECT_GT(shows(13, kRed), 200) << "the picture, whole";
    EXPECT_GT(shows(10, kRed), 100);
    EXPECT_GT(shows(11, kGreen), 100);
    EXPECT_GT(shows(20, kGreen), 100) << "the expanded root shows its open image";
    EXPECT_GT(shows(20, kRed), 100) << "the closed child shows its own";
    EXPECT_GT(shows(21, kGreen), 100);
    qantest::checkWindowOnScreen(w, QString(qantest::screenshotFolder()), "image-lists.png");

    // A list destroyed under a control shows no images, and nothing breaks.
    destroyImageList(list);
    w.control(20)->setTreeItemText(root, "Library (again)");
    w.control(13)->setImage(-1);
    gui::refreshNow();
    EXPECT_TRUE(qtree->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(picture->text(), "no picture yet") << "a static without its picture shows its text again";
    w.destroy();
}

// A sort arrow on a column's header: drawn at that section's right edge,
// gone when taken away; a window with a minimum size keeps it against the
// program's moves and the user's resizing, and has a size grip.
TEST_F(QtView, ColumnHeadersShowTheirPicturesAndAWindowKeepsItsMinimumSize)
{
    constexpr QRgb kBlue = 0xFF3060C0u;
    Image arrow;
    arrow.width = 8;
    arrow.height = 7;
    arrow.pixels.assign(56, kBlue);
    const BitmapHandle bitmap = createBitmap(arrow);
    ASSERT_TRUE(bitmap);

    Window w;
    w.setTitle("Sorted");
    w.setPlacesControls(true);
    Control* rows = w.addControl({21, ControlKind::kListView});
    rows->addColumn("Server", 120);
    rows->addColumn("Database", 160);
    rows->addItem("Archive01");
    rows->setPlacement({10, 10, 310, 150});
    ASSERT_TRUE(w.create());
    w.move({100, 100, 320, 200});
    w.setMinimumSize(320, 200);
    w.show();
    rows->setColumnBitmap(1, bitmap);
    gui::refreshNow();
    QApplication::processEvents();

    auto* table = widget<QTreeWidget>(w.handle(), 21);
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->header();
    auto bluePixels = [&](int section) {
        const QImage shot = header->grab().toImage();
        const int left = header->sectionViewportPosition(section);
        int found = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = left; x < left + header->sectionSize(section) && x < shot.width(); ++x)
                found += shot.pixel(x, y) == kBlue ? (x >= left + header->sectionSize(section) / 2 ? 1 : -1000) : 0;
        return found;
    };
    EXPECT_EQ(bluePixels(1), 56) << "the whole picture, in the right half of its section";
    EXPECT_EQ(bluePixels(0), 0);
    qantest::checkWindowOnScreen(w, QString(qantest::screenshotFolder()), "column-picture.png");
    rows->setColumnBitmap(1, {});
    gui::refreshNow();
    EXPECT_EQ(bluePixels(1), 0) << "taken away";

    QWidget* window = gui::widgetOfWindow(w.handle());
    auto* dialog = qobject_cast<QDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_EQ(window->minimumSize(), QSize(320, 200));
    w.move({100, 100, 200, 100});
    EXPECT_EQ(w.rect().width, 320) << "the program's move keeps the minimum";
    EXPECT_EQ(w.rect().height, 200);
    window->resize(500, 150);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(500, 200)) << "the user's resizing keeps it too";
    EXPECT_EQ(w.rect().width, 500);
    w.destroy();
    deleteBitmap(bitmap);
}

TEST_F(QtView, ThePointerIsWhereQtSeesIt)
{
    setCursorPosition(33, 44);
    int x = -1, y = -1;
    ASSERT_TRUE(cursorPosition(&x, &y));
    EXPECT_EQ(QPoint(x, y), QCursor::pos());
    EXPECT_EQ(QPoint(x, y), QPoint(33, 44));
}

// Two clicks of the person's at one point, the second a step after the
// first, are two single clicks, though the first was held up on its way
// (its sender started late on a loaded machine, a stand-in for the X tool
// holds it here for the double-click time): the second follows the first
// as it reached the window, not as it was sent.
TEST_F(QtView, TwoClicksAtOnePointAreTwoSingleClicksThoughTheFirstCameLate)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    struct Counting : QWidget {
        int presses = 0;
        int doubles = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
        void mouseDoubleClickEvent(QMouseEvent*) override { ++doubles; }
    } target;
    target.setGeometry(300, 300, 120, 60);
    target.show();
    ASSERT_TRUE(pumpUntil([&] { return target.windowHandle() && target.windowHandle()->isExposed(); },
                          std::chrono::seconds(10)));

    const std::string folder = qantest::freshFolder("late-xdotool").string();
    const std::string once = folder + "/hold-once";
    const double hold = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    {
        std::ofstream tool(folder + "/xdotool");
        tool << "#!/bin/sh\nif [ -e '" << once << "' ]; then rm -f '" << once << "'; sleep " << hold
             << "; fi\nexec /usr/bin/xdotool \"$@\"\n";
    }
    std::filesystem::permissions(folder + "/xdotool", std::filesystem::perms::owner_all);
    std::ofstream(once).put('1');
    const qantest::ScopedEnvironment path("PATH", folder + ":" + std::getenv("PATH"));

    const QPoint middle(60, 30);
    ASSERT_TRUE(qantest::clickByX(&target, middle));
    ASSERT_FALSE(std::filesystem::exists(once)) << "the first click was not held";
    ASSERT_TRUE(qantest::clickByX(&target, middle));
    EXPECT_EQ(target.presses, 2);
    EXPECT_EQ(target.doubles, 0) << "the second click came within the double-click time of the first";
}

} // namespace

namespace {

// A mouse event sent straight to a widget, with the buttons held after it.
void sendMouse(QWidget* on, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(on->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &event);
}

TreeItem treeHandleAt(QTreeWidget* view, QPoint at)
{
    QTreeWidgetItem* item = view->itemAt(at);
    return item ? static_cast<TreeItem>(item->data(0, Qt::UserRole + 1).toUInt()) : TreeItem{0};
}

QWidget* dragImage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "drag-image" && w->isVisible())
            return w;
    return nullptr;
}

TEST_F(QtView, TreeKeysClicksAcceleratorsDragsAndWrappingSpins)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    struct Outline : Window {
        std::vector<std::pair<TreeItem, ControlEvent::Cause>> selections;
        std::vector<UINT> commands;
        std::vector<TreeItem> over;
        std::vector<std::pair<TreeItem, TreeItem>> drops;
        void onEvent(const ControlEvent& e) override
        {
            Control* tree = control(40);
            if (e.kind == ControlEvent::kSelectionChanged && e.controlId == 40)
                selections.emplace_back(e.treeItem, e.cause);
            if (e.kind == ControlEvent::kBeginDrag)
                tree->startTreeDrag(e.treeItem);
            if (e.kind == ControlEvent::kDragOver)
                over.push_back(e.treeItem);
            if (e.kind == ControlEvent::kDrop && e.on)
                drops.emplace_back(tree->treeDragItem(), e.treeItem);
            Window::onEvent(e);
        }
        void onCommand(UINT id) override { commands.push_back(id); }
    } w;
    w.setTitle("Outline");
    Control* tree = w.addControl({40, ControlKind::kTree});
    Control* spin = w.addControl({70, ControlKind::kSpin, {}, style::kWrap});
    spin->setRange(0, 3);
    spin->setValue(3);
    std::vector<TreeItem> items;
    for (int i = 0; i < 60; ++i)
        items.push_back(tree->insertTreeItem(0, kTreeLast, "Item " + std::to_string(i)));
    w.setAccelerators({{'C', kAcceleratorControl, 20046}, {'V', kAcceleratorControl, 20047}});
    ASSERT_TRUE(w.create());
    w.show();
    gui::refreshNow();
    QCoreApplication::processEvents();
    const WindowHandle h = w.handle();
    auto* view = widget<QTreeWidget>(h, 40);
    ASSERT_NE(view, nullptr);
    QWidget* port = view->viewport();
    auto centreOf = [&](int row) { return view->visualItemRect(view->topLevelItem(row)).center(); };
    // The tree, the window's first control to take the keyboard, has it once
    // the window is active, and Qt then makes an item current of its own
    // accord: on a loaded machine that came after the selections were cleared.
    pumpUntil([&] { return view->hasFocus(); }, std::chrono::seconds(5));
    qantest::pumpFor(std::chrono::milliseconds(50));

    // A click selects by mouse, an arrow key by keyboard; Ctrl+C is the accelerator's.
    for (const auto& [item, cause] : w.selections)
        EXPECT_EQ(cause, ControlEvent::kByProgram) << "Qt's own choice of a current item";
    w.selections.clear();
    ASSERT_TRUE(qantest::clickByX(port, centreOf(2)));
    // The click gave the tree the keyboard.
    ASSERT_TRUE(qantest::keyByX("Down"));
    const std::vector<std::pair<TreeItem, ControlEvent::Cause>> selected{{items[2], ControlEvent::kByMouse},
                                                                         {items[3], ControlEvent::kByKeyboard}};
    EXPECT_EQ(w.selections, selected);
    EXPECT_EQ(tree->treeSelection(), items[3]);
    ASSERT_TRUE(qantest::keyByX("ctrl+c ctrl+v ctrl+x"));
    EXPECT_EQ(w.commands, (std::vector<UINT>{20046, 20047}));

    // The spin's arrow past its top goes round to the bottom.
    gui::refreshNow();
    auto* box = widget<QSpinBox>(h, 70);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->wrapping());
    box->stepBy(1);
    EXPECT_EQ(spin->value(), 0);

    // A drag: the item's picture follows the mouse, the item under it is the
    // target, and holding the mouse below the tree scrolls it.
    const int scrolledBefore = view->verticalScrollBar()->value();
    sendMouse(port, QEvent::MouseButtonPress, centreOf(1), Qt::LeftButton);
    sendMouse(port, QEvent::MouseMove, centreOf(1) + QPoint(0, 30), Qt::LeftButton);
    ASSERT_EQ(tree->treeDragItem(), items[1]);
    ASSERT_NE(dragImage(), nullptr);
    // The item's picture with the mark of a drop beside it.
    EXPECT_GT(dragImage()->width(), view->visualItemRect(view->topLevelItem(1)).width());
    EXPECT_TRUE(dragImage()->grab().save(QString(qantest::screenshotFolder()) + "/tree-drag-image.png"));
    sendMouse(port, QEvent::MouseMove, centreOf(4), Qt::LeftButton);
    ASSERT_FALSE(w.over.empty());
    EXPECT_EQ(w.over.back(), items[4]);
    EXPECT_EQ(tree->treeDropTarget(), items[4]);
    sendMouse(port, QEvent::MouseMove, QPoint(10, port->height() + 60), Qt::LeftButton);
    qantest::pumpFor(std::chrono::milliseconds(500));
    const int scrolled = view->verticalScrollBar()->value();
    EXPECT_GT(scrolled, scrolledBefore) << "held below the tree, it scrolls";
    const TreeItem lastShown = treeHandleAt(view, QPoint(1, port->height() - 2));
    EXPECT_EQ(w.over.back(), lastShown) << "the last line shown is the target while scrolling down";
    const QPoint inside(10, port->height() / 2);
    sendMouse(port, QEvent::MouseMove, inside, Qt::LeftButton);
    const TreeItem target = treeHandleAt(view, inside);
    sendMouse(port, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_EQ(w.drops[0], std::make_pair(items[1], target));
    EXPECT_NE(target, 0u);
    EXPECT_EQ(tree->treeDragItem(), 0u);
    EXPECT_EQ(dragImage(), nullptr) << "the picture goes with the drop";
    gui::refreshNow();
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << "the tree stays where it was scrolled";
    w.destroy();
}

}  // namespace

// A child window's keys run its own accelerators first, then those of the
// window it lies in: a document window's Ctrl+S reaches its frame.
TEST_F(QtView, AChildWindowsKeysReachTheAcceleratorsOfTheWindowItLiesIn)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    CommandWindow frame, document;
    frame.setPlacesControls(true);
    frame.addControl({1, ControlKind::kStatic, "", style::kGroupBox});
    frame.setAccelerators({{'S', kAcceleratorControl, 57603}, {'C', kAcceleratorControl, 57634}});
    ASSERT_TRUE(frame.create());
    frame.move({40, 40, 400, 300});
    frame.show();
    document.setChildOf(frame.handle(), 1);
    document.setAccelerators({{'C', kAcceleratorControl, 20046}});
    ASSERT_TRUE(document.create(frame.handle()));
    document.move({0, kChildCaptionHeight, 200, 100});
    document.show();
    gui::refreshNow();
    QCoreApplication::processEvents();
    QWidget* inside = gui::widgetOfWindow(document.handle());
    ASSERT_NE(inside, nullptr);
    // The person clicks into the document window and presses the keys.
    ASSERT_TRUE(qantest::clickByX(inside));
    ASSERT_TRUE(qantest::keyByX("ctrl+s ctrl+c"));
    EXPECT_EQ(frame.commands, (std::vector<UINT>{57603}));
    EXPECT_EQ(document.commands, (std::vector<UINT>{20046})) << "its own table first";
}

// An owner-data list view shows many rows through a model over its owner:
// only the rows in sight are asked for, the user's selection reaches the
// model and the model's reaches the widget, and the owner's changes show.
// Keys no control takes reach the window that holds the focus as key
// messages, with the Control key's state as the key came; the keys of an
// edit and the accelerators do not.
TEST_F(QtView, KeysNoControlTakesReachTheFocusedWindowAsKeyMessages)
{
    struct Page : Window {
        struct Key {
            UINT message;
            WPARAM key;
            LPARAM state;
            bool control;
            bool operator==(const Key&) const = default;
        };
        std::vector<Key> keys;
        std::vector<UINT> commands;
        LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
                keys.push_back({message, wParam, lParam, keyHeld(VK_CONTROL)});
            return Window::onMessage(message, wParam, lParam);
        }
        void onCommand(UINT id) override { commands.push_back(id); }
    } w;
    w.setTitle("Page");
    w.addControl({1, ControlKind::kStatic, "page", style::kMouseInput});
    w.addControl({2, ControlKind::kEdit});
    w.setAccelerators({{'O', kAcceleratorControl, 57601}});
    ASSERT_TRUE(w.create());
    w.show();
    gui::refreshNow();
    QCoreApplication::processEvents();
    QWidget* window = gui::widgetOfWindow(w.handle());
    ASSERT_NE(window, nullptr);

    constexpr LPARAM kUp = 1 | LPARAM{1} << 30 | LPARAM{1} << 31;
    using Key = Page::Key;
    // A modifier is a key of its own, held around the other.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString typed;
        std::vector<Key> messages;
    } cases[] = {
        {Qt::Key_End, Qt::NoModifier, {}, {{WM_KEYDOWN, 0x23, 1, false}, {WM_KEYUP, 0x23, kUp, false}}},
        {Qt::Key_Down, Qt::ControlModifier, {},
         {{WM_KEYDOWN, 0x11, 1, true}, {WM_KEYDOWN, 0x28, 1, true}, {WM_KEYUP, 0x28, kUp, true},
          {WM_KEYUP, 0x11, kUp, false}}},
        {Qt::Key_PageDown, Qt::NoModifier, {}, {{WM_KEYDOWN, 0x22, 1, false}, {WM_KEYUP, 0x22, kUp, false}}},
        {Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"),
         {{WM_KEYDOWN, 0x10, 1, false}, {WM_KEYDOWN, 'A', 1, false}, {WM_CHAR, 'A', 1, false},
          {WM_KEYUP, 'A', kUp, false}, {WM_KEYUP, 0x10, kUp, false}}},
        {Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"),
         {{WM_KEYDOWN, 0x6B, 1, false}, {WM_CHAR, '+', 1, false}, {WM_KEYUP, 0x6B, kUp, false}}},
        // The accelerator's key runs its command, and only its letting go is seen.
        {Qt::Key_O, Qt::ControlModifier, {},
         {{WM_KEYDOWN, 0x11, 1, true}, {WM_KEYUP, 'O', kUp, true}, {WM_KEYUP, 0x11, kUp, false}}},
    };
    // Each case is one Qt key event given to the window, so that the messages
    // it maps to are the layer's alone; QTest sends them as Qt's own.
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        w.keys.clear();
        QTest::sendKeyEvent(QTest::KeyAction::Press, window, c.key, c.typed, c.modifiers);
        QTest::sendKeyEvent(QTest::KeyAction::Release, window, c.key, c.typed, c.modifiers);
        EXPECT_TRUE(w.keys == c.messages) << w.keys.size() << " messages";
    }
    EXPECT_EQ(w.commands, (std::vector<UINT>{57601}));

    // A key held down repeats its key-down without letting go between.
    w.keys.clear();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent between(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent last(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    for (QKeyEvent* e : {&first, &between, &again, &last})
        QApplication::sendEvent(window, e);
    EXPECT_TRUE(w.keys == (std::vector<Key>{{WM_KEYDOWN, 0x27, 1, false},
                                            {WM_KEYDOWN, 0x27, 1 | LPARAM{1} << 30, false},
                                            {WM_KEYUP, 0x27, kUp, false}}));

    // Letters typed into an edit stay the edit's.
    w.keys.clear();
    auto* edit = widget<QLineEdit>(w.handle(), 2);
    ASSERT_NE(edit, nullptr);
    if (qantest::QtOnVirtualDisplay::unavailable().empty()) {
        // The window opens centred and then takes the place its model gives
        // it (none: the screen's corner) once Qt's events have run; the
        // person clicks where it lies then.
        pumpUntilStill(window);
        EXPECT_TRUE(qantest::clickByX(edit) && qantest::typeByX("ab"));
    } else {
        QTest::keyClicks(edit, "ab");
    }
    EXPECT_TRUE(w.keys.empty());
    EXPECT_EQ(w.itemText(2), "ab");
    w.destroy();
}

TEST_F(QtView, AnOwnerDataListAsksItsOwnerOnlyForTheRowsInSight)
{
    constexpr int kRows = 10000;
    Window w;
    w.setTitle("Documents");
    Control* list = w.addControl({70, ControlKind::kListView, {}, style::kOwnerData | style::kMultiSelect});
    list->addColumn("Name", 120);
    list->addColumn("Version", 60);
    std::string suffix;
    int asked = 0;
    list->setVirtualRowSource([&](int row, int column, VirtualCell& cell) {
        ++asked;
        cell.text = (column == 0 ? "doc-" : "v") + std::to_string(row) + suffix;
    });
    EXPECT_EQ(list->addItem("kept by the owner"), -1) << "rows are the owner's";
    ASSERT_TRUE(list->setVirtualItemCount(kRows));
    EXPECT_FALSE(list->setItemText(3, 0, "renamed"));
    EXPECT_FALSE(list->sortItems([](DWORD a, DWORD b) { return static_cast<int>(a) - static_cast<int>(b); }));
    EXPECT_EQ(list->itemText(42, 1), "v42");
    EXPECT_EQ(list->findItemText("DOC-7"), 7);
    ASSERT_TRUE(w.create());
    w.move({0, 0, 400, 300});
    w.show();
    gui::refreshNow();

    auto* table = qobject_cast<QTreeView*>(gui::widgetOfControl(w.handle(), 70));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(qobject_cast<QTreeWidget*>(table), nullptr) << "no widget item per row";
    ASSERT_EQ(table->model()->rowCount(), kRows);
    asked = 0;
    const QImage painted = table->grab().toImage();
    EXPECT_FALSE(painted.isNull());
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 2000) << "only the rows in sight are asked for";
    EXPECT_EQ(table->model()->index(9999, 0).data().toString(), "doc-9999");
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), "Version");

    // The user selects rows in the widget; the model holds them.
    const QModelIndex first = table->model()->index(5, 0);
    const QModelIndex last = table->model()->index(9000, 1);
    table->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(list->selectedItems().size(), 8996u);
    EXPECT_EQ(list->selection(), 5);

    // The program selects; the widget follows.
    list->setSelection(9999);
    gui::refreshNow();
    const QModelIndexList shown = table->selectionModel()->selectedRows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().row(), 9999);

    // The owner's rows change: new texts, fewer rows.
    suffix = " (new)";
    list->redrawVirtualRows();
    ASSERT_TRUE(list->setVirtualItemCount(3));
    gui::refreshNow();
    EXPECT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(2, 0).data().toString(), "doc-2 (new)");
    EXPECT_TRUE(list->selectedItems().empty()) << "the selected row went with the count";
    w.destroy();
}

// The look of an owner-data list's cells is its owner's (custom draw):
// colours, font, indent, box and pictures reach the painted rows; a tip is
// asked of the owner when the mouse rests on a cell (or a tree item); a
// press reaches the window first with the row, column and part under it,
// and a press the window takes selects nothing.
class CellWindow : public Window {
public:
    std::vector<ControlEvent> presses;
    // Tips about to show, and the width each is narrowed to (0: none).
    std::vector<Control::TipPlace> tips;
    int tipWidth = 0;

protected:
    void onEvent(const ControlEvent& e) override
    {
        if (e.kind == ControlEvent::kTipShowing) {
            tips.push_back(control(e.controlId)->tipPlace());
            control(e.controlId)->setTipMaxWidth(tipWidth);
        }
        if (e.kind == ControlEvent::kMouseDown) {
            presses.push_back(e);
            if (e.part == kListHitOnBox)
                control(e.controlId)->takeClick();
        }
        Window::onEvent(e);
    }
};

TEST_F(QtView, OwnerDataCellsShowTheOwnersLookAndAskTheOwnerForTipsAndClicks)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    constexpr DWORD kGreen = 0x0000C000;   // COLORREF
    constexpr DWORD kRed = 0x000000FF;
    CellWindow w;
    w.setTitle("Cells");
    Control* list = w.addControl({71, ControlKind::kListView, {}, style::kOwnerData | style::kMultiSelect});
    Control* tree = w.addControl({72, ControlKind::kTree});
    list->addColumn("Name", 160);
    list->addColumn("Size", 80);
    const ImageListHandle pictures = createImageList(16, 16);
    Image blue{16, 16, std::vector<std::uint32_t>(256, 0xFF0000FFu)};
    ASSERT_EQ(imageListAdd(pictures, blue), 0);
    list->setVirtualRowSource([&](int row, int column, VirtualCell& cell) {
        cell.text = "r" + std::to_string(row) + "c" + std::to_string(column);
        if (row == 1) {
            cell.backColour = kGreen;
            cell.bold = true;
        }
        if (row == 2) {
            cell.textColour = kRed;
            cell.italic = true;
        }
        if (column == 0 && row == 0) {
            cell.indent = 20;
            cell.box = CellBox::kClosed;
            cell.addPicture(pictures, 0);
            cell.addPicture(pictures, -1, 13);   // an empty slot keeps its place
        }
    });
    list->setInfoTipSource([](InfoTipRequest& tip) {
        tip.text = "tip " + std::to_string(tip.row) + "," + std::to_string(tip.column);
    });
    ASSERT_TRUE(list->setVirtualItemCount(3));
    const TreeItem folder = tree->insertTreeItem(0, kTreeLast, "Folder");
    const TreeItem plain = tree->insertTreeItem(0, kTreeLast, "Plain");
    tree->setInfoTipSource([&](InfoTipRequest& tip) { tip.text = tip.treeItem == folder ? "Folder\nAbout it" : ""; });
    ASSERT_TRUE(w.create());
    w.move({0, 0, 420, 360});
    w.show();
    gui::refreshNow();

    auto* table = qobject_cast<QTreeView*>(gui::widgetOfControl(w.handle(), 71));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    EXPECT_TRUE(model->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model->index(2, 1).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(model->index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_EQ(model->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0xC0, 0));
    EXPECT_FALSE(model->index(0, 1).data(Qt::BackgroundRole).isValid()) << "the view's own colour";

    // As painted: the green row, the picture after the indent and the box.
    const QImage painted = table->viewport()->grab().toImage();
    QDir().mkpath(QString(qantest::screenshotFolder()));
    ASSERT_TRUE(painted.save(QString(qantest::screenshotFolder()) + "/owner-data-cells.png"));
    const QRect green = table->visualRect(model->index(1, 1));
    EXPECT_EQ(painted.pixelColor(green.right() - 3, green.center().y()), QColor(0, 0xC0, 0));
    const QRect first = table->visualRect(model->index(0, 0));
    ControlRect firstCell{first.left(), first.top(), first.left() + first.width(), first.top() + first.height()};
    const CellLayout layout = layoutCell(list->virtualCell(0, 0), list->imageList(), firstCell);
    ASSERT_EQ(layout.pictures[0].width(), 16);
    EXPECT_EQ(painted.pixelColor(layout.pictures[0].left + 8, first.center().y()), QColor(0, 0, 255));
    EXPECT_EQ(layout.pictures[1].left, layout.pictures[0].right) << "the empty slot follows";
    EXPECT_GE(layout.textLeft, layout.pictures[1].right);
    int dark = 0;
    for (int y = layout.box.top; y < layout.box.bottom; ++y)
        for (int x = layout.box.left; x < layout.box.right; ++x)
            dark += painted.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    EXPECT_GE(dark, 6) << "a plus (a minus alone is four pixels): a closed row";

    // A tip asked of the owner for the cell under the mouse.
    const QRect tipCell = table->visualRect(model->index(2, 1));
    QHelpEvent help(QEvent::ToolTip, tipCell.center(), table->viewport()->mapToGlobal(tipCell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "tip 2,1");
    QToolTip::hideText();
    ASSERT_EQ(w.tips.size(), 1u) << "the owner hears where the tip will show";
    const QRect screenRect = table->screen()->geometry();
    EXPECT_EQ(w.tips[0], (Control::TipPlace{2, 1, table->viewport()->mapToGlobal(tipCell.topLeft()).x(),
                                            screenRect.x() + screenRect.width()}));

    // A tip its owner narrows is broken at blanks to keep within the width;
    // a word wider than that stands alone, and its own line breaks stay.
    list->setInfoTipSource([](InfoTipRequest& tip) {
        tip.text = tip.row == 0 ? "a tip whose words run on well past the width it was given\nnext"
                                : "unbreakable_word_longer_than_the_width";
    });
    w.tipWidth = 90;
    const QFontMetrics tipFont(QToolTip::font());
    const QRect longCell = table->visualRect(model->index(0, 1));
    QHelpEvent longHelp(QEvent::ToolTip, longCell.center(), table->viewport()->mapToGlobal(longCell.center()));
    QApplication::sendEvent(table->viewport(), &longHelp);
    const QStringList lines = QToolTip::text().split('\n');
    EXPECT_GT(lines.size(), 3) << QToolTip::text().toStdString();
    EXPECT_EQ(lines.join(' '), "a tip whose words run on well past the width it was given next");
    EXPECT_EQ(lines.back(), "next");
    for (const QString& line : lines)
        EXPECT_LE(tipFont.horizontalAdvance(line), 90) << line.toStdString();
    QToolTip::hideText();
    const QRect wordCell = table->visualRect(model->index(1, 1));
    QHelpEvent wordHelp(QEvent::ToolTip, wordCell.center(), table->viewport()->mapToGlobal(wordCell.center()));
    QApplication::sendEvent(table->viewport(), &wordHelp);
    EXPECT_EQ(QToolTip::text(), "unbreakable_word_longer_than_the_width");
    QToolTip::hideText();

    // The tree's tip is its owner's too; an item without one shows none.
    auto* treeView = qobject_cast<QTreeWidget*>(gui::widgetOfControl(w.handle(), 72));
    ASSERT_NE(treeView, nullptr);
    const QRect folderRect = treeView->visualItemRect(treeView->topLevelItem(0));
    QHelpEvent treeHelp(QEvent::ToolTip, folderRect.center(), treeView->viewport()->mapToGlobal(folderRect.center()));
    QApplication::sendEvent(treeView->viewport(), &treeHelp);
    EXPECT_EQ(QToolTip::text(), "Folder\nAbout it");
    QToolTip::hideText();
    EXPECT_EQ(tree->treeItemInfoTip(plain), "");

    // Presses: on the box the window takes it, and nothing is selected; on
    // a label the list selects as usual.
    const QPoint onBox((layout.box.left + layout.box.right) / 2, first.center().y());
    ASSERT_TRUE(qantest::clickByX(table->viewport(), onBox));
    gui::refreshNow();
    ASSERT_EQ(w.presses.size(), 1u);
    EXPECT_EQ(w.presses[0].item, 0);
    EXPECT_EQ(w.presses[0].column, 0);
    EXPECT_EQ(w.presses[0].part, kListHitOnBox);
    EXPECT_TRUE(list->selectedItems().empty());
    const QRect label = table->visualRect(model->index(2, 1));
    ASSERT_TRUE(qantest::clickByX(table->viewport(), label.center()));
    gui::refreshNow();
    ASSERT_EQ(w.presses.size(), 2u);
    EXPECT_EQ(w.presses[1].item, 2);
    EXPECT_EQ(w.presses[1].column, 1);
    EXPECT_EQ(w.presses[1].part, kListHitOnLabel);
    EXPECT_EQ(list->selectedItems(), std::vector<int>{2});
    // The hit test the window's handlers ask answers as the view lays out.
    const ListHit hit = list->listHitTest(label.center().x(), label.center().y());
    EXPECT_EQ(hit.row, 2);
    EXPECT_EQ(hit.column, 1);
    w.destroy();
    destroyImageList(pictures);
}

// ---- Icon files (Qt's reader, offered by this library) ----------------------------------------

namespace {

std::string icoBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "ICO"));
    return bytes.toStdString();
}

QImage filledPicture(int side, QRgb colour)
{
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// The pictures of one-picture icon files in one file: the directory of
// all, then their data.
std::string joinedIcons(const std::vector<std::string>& files)
{
    constexpr std::size_t kHeader = 6, kEntry = 16;
    std::string out = files.front().substr(0, 4);
    out += static_cast<char>(files.size());
    out += '\0';
    std::uint32_t offset = static_cast<std::uint32_t>(kHeader + kEntry * files.size());
    std::string data;
    for (const std::string& file : files) {
        std::string entry = file.substr(kHeader, kEntry);
        std::uint32_t from = 0;
        for (int i = 0; i < 4; ++i)
            from |= static_cast<std::uint32_t>(static_cast<unsigned char>(entry[12 + i])) << (8 * i);
        for (int i = 0; i < 4; ++i)
            entry[12 + i] = static_cast<char>(offset >> (8 * i));
        const std::string picture = file.substr(from);
        offset += static_cast<std::uint32_t>(picture.size());
        out += entry;
        data += picture;
    }
    return out + data;
}

} // namespace

TEST(IconFile, ReadsThePictureNearestTheSizeAsked)
{
    QImage spotted = filledPicture(16, qRgba(0, 0, 255, 255));
    spotted.setPixel(3, 5, qRgba(255, 0, 0, 255));
    spotted.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const std::optional<Image> one = readIcon(icoBytes(spotted));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->width, 16);
    ASSERT_EQ(one->height, 16);
    EXPECT_EQ(one->pixel(3, 5), 0xFFFF0000u);
    EXPECT_EQ(one->pixel(4, 5), 0xFF0000FFu);
    EXPECT_EQ(one->pixel(0, 0) >> 24, 0u) << "transparent stays so";

    const std::string both =
        joinedIcons({icoBytes(filledPicture(32, qRgb(255, 0, 0))), icoBytes(filledPicture(16, qRgb(0, 255, 0)))});
    const struct {
        int size;
        int width;
        std::uint32_t colour;
    } cases[] = {{0, 32, 0xFFFF0000u}, {16, 16, 0xFF00FF00u}, {20, 16, 0xFF00FF00u}, {30, 32, 0xFFFF0000u}};
    for (const auto& c : cases) {
        const std::optional<Image> picture = readIcon(both, c.size);
        ASSERT_TRUE(picture) << c.size;
        EXPECT_EQ(picture->width, c.width) << c.size;
        EXPECT_EQ(picture->pixel(1, 1), c.colour) << c.size;
    }
}

// Bytes from outside: every truncation and damaged directory fields read as
// nothing or as a bounded picture, never past what the bytes hold.
TEST(IconFile, DamagedBytesGiveNothingOrABoundedPicture)
{
    const std::string good = icoBytes(filledPicture(16, qRgb(0, 128, 0)));
    const auto bounded = [](const std::optional<Image>& picture) {
        return !picture || (picture->width <= kMaxImageSide && picture->height <= kMaxImageSide &&
                            picture->pixels.size() == static_cast<std::size_t>(picture->width * picture->height));
    };
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_TRUE(bounded(readIcon(good.substr(0, n)))) << "cut at " << n;
    EXPECT_FALSE(readIcon(good.substr(0, 22))) << "the directory alone";
    for (std::size_t at = 0; at < 80 && at < good.size(); ++at)
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::string damaged = good;
            damaged[at] = static_cast<char>(value);
            EXPECT_TRUE(bounded(readIcon(damaged, 16))) << at << "=" << int(value);
        }
    const struct {
        const char* what;
        std::size_t at;
        std::string bytes;
    } cases[] = {
        {"65535 pictures claimed", 4, std::string("\xFF\xFF", 2)},
        {"data beyond the file", 18, std::string("\x00\x00\x00\x10", 4)},
        {"data larger than the file", 14, std::string("\xFF\xFF\xFF\x7F", 4)},
        {"not an icon directory", 2, std::string("\x07\x00", 2)},
        {"a bitmap header of 4096 x 4096", 22 + 4, std::string("\x00\x10\x00\x00\x00\x20\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        std::string damaged = good;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        const std::optional<Image> picture = readIcon(damaged);
        EXPECT_TRUE(bounded(picture)) << c.what;
        EXPECT_LE(picture ? picture->width : 0, 256) << c.what;
    }
    EXPECT_FALSE(readIcon("GIF89a" + std::string(40, '\0'))) << "another format is no icon";
    EXPECT_FALSE(readIcon({}));
}

// A tree in an owner-data list: the dotted connector lines (every other
// pixel) from each row to its parent and on to its next sibling, and the
// 9 x 9 box of a row with children over them.
TEST_F(QtView, OwnerDataTreeRowsDrawDottedConnectorLinesAndTheirBoxes)
{
    constexpr DWORD kLineColour = 0x99A8AC;   // COLORREF
    const QColor line(0xAC, 0xA8, 0x99);
    struct TreeRow {
        const char* text;
        int level;
        CellBox box;
        std::uint32_t through;
        bool lastChild;
    };
    // An assembly with two groups, the first holding two parts; then a
    // document without relations.
    const TreeRow rows[] = {
        {"Assembly", 0, CellBox::kOpen, 0, true},  {"Children", 1, CellBox::kOpen, 0, false},
        {"bolt", 2, CellBox::kNone, 0x2, false},   {"nut", 2, CellBox::kNone, 0x2, true},
        {"Parents", 1, CellBox::kClosed, 0, true}, {"Frame", 0, CellBox::kNone, 0, true},
    };
    Window w;
    w.setTitle("Tree");
    Control* list = w.addControl({73, ControlKind::kListView, {}, style::kOwnerData});
    list->addColumn("Name", 200);
    list->addColumn("State", 80);
    list->setVirtualRowSource([&](int row, int column, VirtualCell& cell) {
        const TreeRow& r = rows[row];
        cell.text = r.text;
        if (column != 0)
            return;
        cell.indent = r.level * kCellBoxWidth + kCellBoxWidth + 1;
        cell.box = r.box;
        cell.lines = {r.level, r.through, r.lastChild, kLineColour};
    });
    ASSERT_TRUE(list->setVirtualItemCount(static_cast<int>(std::size(rows))));
    ASSERT_TRUE(w.create());
    w.move({0, 0, 360, 240});
    w.show();
    gui::refreshNow();
    EXPECT_GE(qantest::checkWindowOnScreen(w, QString(qantest::screenshotFolder()), "owner-data-tree.png"), 1);

    auto* table = qobject_cast<QTreeView*>(gui::widgetOfControl(w.handle(), 73));
    ASSERT_NE(table, nullptr);
    const QImage painted = table->viewport()->grab().toImage();
    ASSERT_TRUE(painted.save(QString(qantest::screenshotFolder()) + "/owner-data-tree-lines.png"));
    const auto cellOf = [&](int row) { return table->visualRect(table->model()->index(row, 0)); };
    const QColor background = painted.pixelColor(cellOf(0).left() + 1, cellOf(0).top() + 1);
    ASSERT_NE(background, line);
    // The middle of the place of a level in a row, and the row's middle.
    const auto placeX = [&](int row, int level) { return cellOf(row).left() + level * kCellBoxWidth + 1 + 8; };
    const auto middleY = [&](int row) { return cellOf(row).top() + (cellOf(row).height() - 9) / 2 + 4; };
    // The pixels of a stretch in the line's colour, and whether the stretch is
    // dotted: every other pixel in the line's colour, the others background.
    const auto walk = [&](int x0, int y0, int x1, int y1, const auto& visit) {
        for (int x = x0, y = y0;; x += x1 > x0 ? 1 : 0, y += y1 > y0 ? 1 : 0) {
            visit(x, y, painted.pixelColor(x, y));
            if (x >= x1 && y >= y1)
                break;
        }
    };
    const auto dotted = [&](int x0, int y0, int x1, int y1) {
        int dots = 0;
        bool pattern = true;
        walk(x0, y0, x1, y1, [&](int x, int y, const QColor& c) {
            const bool on = ((x + y) & 1) == 0;
            pattern = pattern && c == (on ? line : background);
            dots += c == line ? 1 : 0;
        });
        return pattern ? dots : -dots - 1;
    };
    const auto lineDots = [&](int x0, int y0, int x1, int y1) {
        int dots = 0;
        walk(x0, y0, x1, y1, [&](int, int, const QColor& c) { dots += c == line ? 1 : 0; });
        return dots;
    };
    struct Stretch {
        const char* what;
        int x0, y0, x1, y1;
        bool drawn;
    };
    const Stretch stretches[] = {
        {"bolt to its parent and on to nut", placeX(2, 2), cellOf(2).top(), placeX(2, 2), cellOf(2).bottom(), true},
        {"bolt's line to its text", placeX(2, 2), middleY(2), placeX(2, 2) + 9, middleY(2), true},
        {"Children's line through bolt to Parents", placeX(2, 1), cellOf(2).top(), placeX(2, 1), cellOf(2).bottom(),
         true},
        {"nut, the last child, up to its middle", placeX(3, 2), cellOf(3).top(), placeX(3, 2), middleY(3), true},
        {"nothing below the last child", placeX(3, 2), middleY(3) + 2, placeX(3, 2), cellOf(3).bottom(), false},
        {"Parents joins Children's line", placeX(4, 1), cellOf(4).top(), placeX(4, 1), middleY(4) - 5, true},
        {"no line through the top rows' place", placeX(2, 0), cellOf(2).top(), placeX(2, 0), cellOf(2).bottom(),
         false},
    };
    for (const Stretch& st : stretches) {
        if (st.drawn)
            EXPECT_GE(dotted(st.x0, st.y0, st.x1, st.y1), 2) << st.what;
        else
            EXPECT_EQ(lineDots(st.x0, st.y0, st.x1, st.y1), 0) << st.what;
    }
    for (int y = cellOf(3).top(); y <= cellOf(3).bottom(); ++y) {
        if (painted.pixelColor(placeX(3, 2), y) == line) {
            EXPECT_LE(y, middleY(3)) << "nut's line stops at its middle";
        }
    }
    for (int y = cellOf(5).top(); y <= cellOf(5).bottom(); ++y)
        for (int x = cellOf(5).left(); x < cellOf(5).left() + 2 * kCellBoxWidth; ++x)
            ASSERT_NE(painted.pixelColor(x, y), line) << "a top row draws no lines: " << x << "," << y;

    // The box of Children: 9 x 9, its frame over the line, a minus while open;
    // the closed box of Parents has the plus's stroke too.
    for (int row : {1, 4}) {
        const int left = placeX(row, 1) - 4, top = middleY(row) - 4;
        const QColor frame = painted.pixelColor(left, top);
        EXPECT_NE(frame, background) << row;
        EXPECT_NE(frame, line) << row;
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(painted.pixelColor(left + k, top), frame) << row << " top edge " << k;
            EXPECT_EQ(painted.pixelColor(left + k, top + 8), frame) << row << " bottom edge " << k;
            EXPECT_EQ(painted.pixelColor(left, top + k), frame) << row << " left edge " << k;
            EXPECT_EQ(painted.pixelColor(left + 8, top + k), frame) << row << " right edge " << k;
        }
        EXPECT_NE(painted.pixelColor(left - 1, top - 1), frame) << row << " nothing beyond the 9 x 9";
        EXPECT_NE(painted.pixelColor(left + 9, top + 9), frame) << row;
        EXPECT_EQ(painted.pixelColor(left + 4, top + 4).lightness() < 80, true) << row << " the minus";
        EXPECT_EQ(painted.pixelColor(left + 4, top + 2).lightness() < 80, row == 4) << row << " the plus's stroke";
    }
    w.destroy();
}

// Files dragged from the file manager (text/uri-list) reach a window that
// takes drops as a data object offering them as CF_HDROP, with the control,
// the tree item or the list row under the mouse; addresses that are no
// local files are left out.
class DropWindow : public Window {
public:
    std::vector<std::string> dropped;
    DropPoint last;
    int overs = 0;
    int leaves = 0;

protected:
    void onSize(int width, int height) override
    {
        control(1)->setPlacement({0, 0, width / 2, height});
        control(2)->setPlacement({width / 2, 0, width, height});
    }
    DWORD onDragOver(IDataObject*, const DropPoint& at) override
    {
        ++overs;
        last = at;
        return at.controlId == 2 && at.row < 0 ? DROPEFFECT_NONE : DROPEFFECT_COPY;   // rows only in the list
    }
    void onDragLeave() override { ++leaves; }
    DWORD onDrop(IDataObject* data, const DropPoint& at) override
    {
        last = at;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) != S_OK)
            return DROPEFFECT_NONE;
        dropped = dropFileNames(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return DROPEFFECT_COPY;
    }
};

TEST_F(QtView, FilesDraggedFromTheFileManagerReachAWindowThatTakesDrops)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    DropWindow w;
    w.setPlacesControls(true);
    ASSERT_TRUE(w.create());
    Control* tree = w.addControl({1, ControlKind::kTree});
    Control* list = w.addControl({2, ControlKind::kListView});
    const TreeItem top = tree->insertTreeItem(0, kTreeLast, "Projects");
    list->addColumn("Name", 100);
    list->addItem("drawing.dwg");
    w.move({10, 10, 420, 300});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    QWidget* dialog = gui::widgetOfWindow(w.handle());
    EXPECT_FALSE(dialog->acceptDrops()) << "a window takes no drops until it says so";
    w.setAcceptDrops(true);
    gui::refreshNow();
    ASSERT_TRUE(dialog->acceptDrops());
    ASSERT_TRUE(qantest::shownOnScreen(dialog));

    // The files come from the file manager's window, a program of its own,
    // carried over by the mouse through the X server.
    auto* treeView = qobject_cast<QTreeWidget*>(gui::widgetOfControl(w.handle(), 1));
    ASSERT_NE(treeView, nullptr);
    const QPoint onItem = treeView->viewport()->mapToGlobal(treeView->visualItemRect(treeView->topLevelItem(0)).center());
    const QPoint belowRows = dialog->mapToGlobal(QPoint(320, 280));   // in the list, under its only row

    EXPECT_EQ(qantest::dragFilesByX(belowRows, {"/home/jsmith/plans/a b.txt"}), "none") << "the window refuses it there";
    EXPECT_EQ(w.last.controlId, 2);
    EXPECT_EQ(w.last.row, -1);
    EXPECT_TRUE(w.dropped.empty());

    EXPECT_EQ(qantest::dragFilesByX(onItem, {"/home/jsmith/plans/a b.txt", "https://example.com/x.pdf", "/home/jsmith/plans"}),
              "copy");
    EXPECT_EQ(w.dropped, (std::vector<std::string>{"/home/jsmith/plans/a b.txt", "/home/jsmith/plans"}));
    EXPECT_EQ(w.last.controlId, 1);
    EXPECT_EQ(w.last.treeItem, top);

    // Only addresses elsewhere: nothing is offered to the window.
    const int overs = w.overs;
    EXPECT_EQ(qantest::dragFilesByX(onItem, {"https://example.com/x.pdf"}), "none");
    EXPECT_EQ(w.overs, overs);
    w.destroy();
}

// The window's hit test decides what is shown as drop target: the tree item
// under a drag is drawn highlighted (the picture is saved), the point in the
// tree's rows reaches the window, and the window scrolls the tree it sees.
TEST_F(QtView, TheDropTargetTheWindowChoosesIsDrawnAndTheTreeScrollsAsItSays)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    struct HighlightWindow : DropWindow {
        DWORD onDragOver(IDataObject* data, const DropPoint& at) override
        {
            DropWindow::onDragOver(data, at);
            control(1)->setTreeDropTarget(at.treeItem);
            return DROPEFFECT_COPY;
        }
    } w;
    w.setPlacesControls(true);
    w.setAcceptDrops(true);
    ASSERT_TRUE(w.create());
    Control* tree = w.addControl({1, ControlKind::kTree});
    Control* list = w.addControl({2, ControlKind::kListView, {}, style::kOwnerData});
    list->addColumn("Name", 150);
    list->setVirtualRowSource([](int row, int, VirtualCell& cell) { cell.text = "doc-" + std::to_string(row); });
    ASSERT_TRUE(list->setVirtualItemCount(5));
    std::vector<TreeItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(tree->insertTreeItem(0, kTreeLast, "Folder " + std::to_string(i)));
    w.move({10, 10, 420, 300});
    w.show();
    gui::refreshNow();
    QApplication::processEvents();
    QWidget* dialog = gui::widgetOfWindow(w.handle());
    auto* view = qobject_cast<QTreeWidget*>(gui::widgetOfControl(w.handle(), 1));
    ASSERT_NE(view, nullptr);
    const Control::TreeScroll seen = tree->treeScroll();
    EXPECT_GT(seen.topMax, 0) << "forty lines do not fit";
    EXPECT_EQ(seen.height, view->viewport()->height());
    EXPECT_GT(seen.itemHeight, 0);

    const QRect row = view->visualItemRect(view->topLevelItem(2));
    const QPoint inRows = row.center();
    ASSERT_TRUE(qantest::shownOnScreen(dialog));
    // A file from the file manager's window held over the row, the mouse
    // button still down, through the X server.
    qantest::HeldFileDrag drag(view->viewport()->mapToGlobal(inRows), {"/home/jsmith/plans/a.txt"});
    ASSERT_TRUE(drag.held());
    // The mouse comes to the point past another 2 px off in the same row,
    // and the file manager's stand-in tells the window where the drag is as
    // it catches up with the moves: on loaded cores the window still had the
    // point before when the row was first right. The point held is awaited.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (QPoint(w.last.inX, w.last.inY) != inRows && std::chrono::steady_clock::now() < until)
        qantest::pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(QPoint(w.last.inX, w.last.inY), inRows) << "the point in the tree's rows";
    ASSERT_EQ(w.last.treeItem, items[2]);
    EXPECT_EQ(tree->treeDropTarget(), items[2]);

    qantest::checkWindowOnScreen(w, QString(qantest::screenshotFolder()), "drop-target.png");
    const QImage shot = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    const auto tinted = [&](const QRect& r) {
        // The row's background, right of its text: how near the highlight colour it is.
        const QColor c = shot.pixelColor(r.right() - 4, r.center().y());
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
               std::abs(c.blue() - highlight.blue());
    };
    const QRect other = view->visualItemRect(view->topLevelItem(4));
    EXPECT_LT(tinted(row), tinted(other)) << "the drop target is drawn in the highlight's colour";

    // Carried away again: the window sees the drag leave, and removes
    // its highlight.
    const int leaves = w.leaves;
    EXPECT_EQ(drag.away(), "none");
    EXPECT_GT(w.leaves, leaves);
    tree->setTreeDropTarget(0);
    gui::refreshNow();
    const QImage after = view->viewport()->grab().toImage();
    EXPECT_EQ(after.pixelColor(row.right() - 4, row.center().y()), after.pixelColor(other.right() - 4, other.center().y()))
        << "no highlight once the window removes it";

    // The row of an owner-data list the window chooses is drawn so too.
    auto* rows = qobject_cast<QTreeView*>(gui::widgetOfControl(w.handle(), 2));
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(list->setListDropRow(3));
    EXPECT_FALSE(list->setListDropRow(5)) << "no such row";
    gui::refreshNow();
    const QImage listShot = rows->viewport()->grab().toImage();
    const auto listTint = [&](int row) {
        const QRect r = rows->visualRect(rows->model()->index(row, 0));
        const QColor c = listShot.pixelColor(rows->viewport()->width() - 4, r.center().y());
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
               std::abs(c.blue() - highlight.blue());
    };
    EXPECT_LT(listTint(3), listTint(1)) << "the list's drop row";
    ASSERT_TRUE(list->setVirtualItemCount(2));
    EXPECT_EQ(list->listDropRow(), -1) << "the row is gone";

    // The window scrolls the tree three lines down; the user scrolls it back one.
    ASSERT_TRUE(tree->scrollTree(3, 0));
    gui::refreshNow();
    EXPECT_EQ(view->verticalScrollBar()->value(), seen.top + 3);
    // The scroll bar's arrow up clicked by the mouse.
    QScrollBar* bar = view->verticalScrollBar();
    QStyleOptionSlider barLook;
    barLook.initFrom(bar);
    barLook.orientation = Qt::Vertical;
    barLook.minimum = bar->minimum();
    barLook.maximum = bar->maximum();
    barLook.sliderPosition = bar->sliderPosition();
    barLook.sliderValue = bar->value();
    barLook.singleStep = bar->singleStep();
    barLook.pageStep = bar->pageStep();
    barLook.subControls = QStyle::SC_All;
    const QRect lineUp = bar->style()->subControlRect(QStyle::CC_ScrollBar, &barLook, QStyle::SC_ScrollBarSubLine, bar);
    ASSERT_TRUE(qantest::clickByX(bar, lineUp.center()));
    EXPECT_EQ(bar->value(), seen.top + 2) << "one line up";
    EXPECT_EQ(tree->treeScroll().top, seen.top + 2) << "the user's scrolling reaches the model";

    // A selection the program makes far down comes into sight once; the
    // user's scrolling after it stays when the tree is drawn again.
    ASSERT_TRUE(tree->selectTreeItem(items[38]));
    gui::refreshNow();
    const QRect selected = view->visualItemRect(view->topLevelItem(38));
    EXPECT_TRUE(view->viewport()->rect().contains(selected)) << "the selection is in sight";
    // The wheel turned up by the person until the tree's top shows.
    for (int turns = 0; turns < 40 && bar->value() > 0; ++turns)
        ASSERT_TRUE(qantest::clickByX(view->viewport(), view->viewport()->rect().center(), 4));
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(tree->setTreeItemText(items[1], "Folder one"));
    gui::refreshNow();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "the user's scrolling is kept";
    w.destroy();
}

namespace {

constexpr UINT kLongFormId = 3300;
constexpr int kFirstLine = 3310;    // a caption and an edit each, many more than a screen holds
constexpr int kLines = 60;
constexpr int kWidthEdit = 3500;    // an edit with its up-down control after it
constexpr int kWidthSpin = 3501;

DialogTemplate longFormTemplate()
{
    std::vector<ControlTemplate> controls;
    for (int i = 0; i < kLines; ++i) {
        controls.push_back({kFirstLine + 2 * i, ControlKind::kStatic, "Line " + std::to_string(i + 1) + ":"});
        controls.push_back({kFirstLine + 2 * i + 1, ControlKind::kEdit});
    }
    controls.push_back({3499, ControlKind::kStatic, "Width:"});
    controls.push_back({kWidthEdit, ControlKind::kEdit, "", style::kNumber});
    controls.push_back({kWidthSpin, ControlKind::kSpin});
    controls.push_back({IDOK, ControlKind::kButton, "OK", style::kDefaultButton});
    controls.push_back({IDCANCEL, ControlKind::kButton, "Cancel"});
    return {kLongFormId, "A long form", std::move(controls)};
}

// The up-down control puts its number into its edit, as such dialogs do.
class LongForm : public Dialog {
public:
    LongForm() : Dialog(longFormTemplate()) {}

protected:
    bool onInitDialog() override
    {
        control(kWidthSpin)->setRange(1, 20);
        control(kWidthSpin)->setValue(5);
        setItemText(kWidthEdit, "5");
        return true;
    }
    void onEvent(const ControlEvent& e) override
    {
        if (e.controlId == kWidthSpin && e.kind == ControlEvent::kValueChanged)
            setItemText(kWidthEdit, std::to_string(control(kWidthSpin)->value()));
        Dialog::onEvent(e);
    }
};

} // namespace

// A form taller than the screen scrolls its fields between the window's
// edges, its buttons always in view; an edit and its up-down control are one
// field with arrows: what is typed goes to the edit, the arrows step the
// up-down control.
TEST_F(QtView, ALongFormScrollsAboveItsButtonsAndAnEditWithItsUpDownIsOneField)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    LongForm form;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const WindowHandle h = activeWindow();
        gui::refreshNow();
        QCoreApplication::processEvents();
        QWidget* window = gui::widgetOfWindow(h);
        ASSERT_NE(window, nullptr);
        const QRect room = window->screen()->availableGeometry();
        EXPECT_LE(window->height(), room.height());
        auto* ok = widget<QPushButton>(h, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(qantest::screencheck::shownPart(ok, window), QRect(ok->mapTo(window, QPoint(0, 0)), ok->size()))
            << "OK is in view";
        auto* last = widget<QLineEdit>(h, kFirstLine + 2 * kLines - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(qantest::screencheck::shownPart(last, window).isEmpty()) << "the last line is scrolled away";
        EXPECT_GT(qantest::checkWindowOnScreen(form, QString(qantest::screenshotFolder()), "long-form.png"), kLines);

        EXPECT_EQ(gui::widgetOfControl(h, kWidthSpin), nullptr) << "the up-down is the edit's arrows";
        auto* width = widget<QAbstractSpinBox>(h, kWidthEdit);
        ASSERT_NE(width, nullptr);
        auto* typed = width->findChild<QLineEdit*>();
        ASSERT_NE(typed, nullptr);
        // The field lies below the fold: the person turns the wheel over the
        // form's margin until it shows whole, then clicks into it.
        QScrollArea* area = nullptr;
        for (QWidget* up = width; up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(area, nullptr);
        const auto whole = [&](QWidget* shown) {
            return qantest::screencheck::shownPart(shown, window) == QRect(shown->mapTo(window, QPoint(0, 0)), shown->size());
        };
        for (int turn = 0; turn < 50 && !whole(width); ++turn)
            ASSERT_TRUE(qantest::clickByX(area->viewport(), QPoint(2, area->viewport()->height() / 2), 5));
        ASSERT_TRUE(whole(width)) << "the wheel does not bring the field into view";
        EXPECT_TRUE(qantest::clickByX(typed) && qantest::keyByX("Up"));   // one step up: 6
        gui::refreshNow();
        EXPECT_EQ(form.control(kWidthSpin)->value(), 6);
        EXPECT_EQ(form.itemText(kWidthEdit), "6");
        EXPECT_EQ(width->text().toStdString(), "6");
        // A click into the field gives it the focus, and the window knows.
        ASSERT_TRUE(whole(last));
        EXPECT_TRUE(qantest::clickByX(last));
        EXPECT_TRUE(qantest::clickByX(typed));
        gui::refreshNow();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.focus(), kWidthEdit);
        EXPECT_TRUE(width->hasFocus() || typed->hasFocus());
        EXPECT_TRUE(qantest::keyByX("ctrl+a") && qantest::typeByX("12"));
        EXPECT_EQ(form.itemText(kWidthEdit), "12");
        checked = true;
        EXPECT_TRUE(qantest::clickByX(ok));
    });
    auto guard = watchdog(form);
    EXPECT_EQ(form.doModal(), IDOK);
    EXPECT_TRUE(checked);
}

// A dialog walked by the keyboard, as on a Windows dialog box: Tab goes
// through the fields, then the buttons, round to the first field, and
// Shift+Tab back; a multi-line edit hands Tab on instead of typing it (Ctrl+Tab
// types it); a toolbar's button is never on the way. The login dialog once
// held the focus on Cancel for every further Tab, and the new-document form's
// description swallowed every Tab typed into it.
TEST_F(QtView, TabGoesRoundTheFieldsAndButtonsAndPastAMultiLineEdit)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    constexpr int kUser = 4201, kPassword = 4202, kNotes = 4203, kTool = 4204;
    const DialogTemplate tpl{4200,
                             "Sign in",
                             {
                                 {4210, ControlKind::kStatic, "User name:"},
                                 {kUser, ControlKind::kEdit},
                                 {4211, ControlKind::kStatic, "Password:"},
                                 {kPassword, ControlKind::kEdit},
                                 {kNotes, ControlKind::kEdit, {}, style::kMultiline},
                                 {kTool, ControlKind::kButton, "Options", style::kToolButton},
                                 {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                 {IDCANCEL, ControlKind::kButton, "Cancel"},
                             }};
    Dialog dlg(tpl);
    std::vector<int> forwards, backwards;
    std::string notes;
    QTimer::singleShot(0, [&] {
        const WindowHandle h = activeWindow();
        QWidget* window = gui::widgetOfWindow(h);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(5)));
        const auto focused = [&] {
            gui::refreshNow();
            QCoreApplication::processEvents();
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (const QVariant id = w->property("qanControl"); id.isValid())
                    return id.toInt();
            return 0;
        };
        EXPECT_EQ(focused(), kUser) << "the first field has the keyboard as the dialog opens";
        EXPECT_TRUE(qantest::typeByX("ann"));
        for (int step = 0; step < 5; ++step) {
            EXPECT_TRUE(qantest::keyByX("Tab"));
            forwards.push_back(focused());
            EXPECT_EQ(dlg.focus(), forwards.back()) << "the window knows where the focus is";
        }
        for (int step = 0; step < 5; ++step) {
            EXPECT_TRUE(qantest::keyByX("shift+Tab"));
            backwards.push_back(focused());
        }
        // Ctrl+Tab types a tab into the notes.
        EXPECT_TRUE(qantest::clickByX(widget<QWidget>(h, kNotes)) && qantest::typeByX("a") &&
                    qantest::keyByX("ctrl+Tab") && qantest::typeByX("b"));
        notes = dlg.itemText(kNotes);
        EXPECT_EQ(dlg.itemText(kUser), "ann");
        EXPECT_TRUE(qantest::keyByX("Escape"));
    });
    auto guard = watchdog(dlg);
    EXPECT_EQ(dlg.doModal(), IDCANCEL);
    EXPECT_EQ(forwards, (std::vector<int>{kPassword, kNotes, IDOK, IDCANCEL, kUser}));
    EXPECT_EQ(backwards, (std::vector<int>{IDCANCEL, IDOK, kNotes, kPassword, kUser}));
    EXPECT_EQ(notes, "a\tb");
}

// A person's drag in a tree, by the mouse through the X server: the
// pressed item is taken up once the mouse has moved past the drag distance,
// the item under the mouse is the target while the button is held, and
// letting go drops it there. The tree holds the mouse for the drag: the
// moves and the release reach it wherever the pointer goes. The owner opens
// the item the mouse selects, as the designer does, and the item carried is
// a closed one with children: it is neither selected nor opened as it is
// taken up. Selected by the press, it was opened, the rows below it moved
// down under the pointer, and the drop went to another row.
TEST_F(QtView, AnItemDraggedInATreeByTheMouseIsDroppedOnTheItemLetGoOver)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    struct Outline : Window {
        std::vector<TreeItem> over;
        std::vector<std::pair<TreeItem, TreeItem>> drops;
        void onEvent(const ControlEvent& e) override
        {
            Control* tree = control(40);
            if (e.kind == ControlEvent::kSelectionChanged && e.cause == ControlEvent::kByMouse)
                tree->expandTreeItem(e.treeItem, true);
            if (e.kind == ControlEvent::kBeginDrag)
                tree->startTreeDrag(e.treeItem);
            if (e.kind == ControlEvent::kDragOver)
                over.push_back(e.treeItem);
            if (e.kind == ControlEvent::kDrop) {
                if (e.on)
                    drops.emplace_back(tree->treeDragItem(), e.treeItem);
                tree->endTreeDrag();
            }
            Window::onEvent(e);
        }
    } w;
    w.setTitle("Outline");
    Control* tree = w.addControl({40, ControlKind::kTree});
    std::vector<TreeItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(tree->insertTreeItem(0, kTreeLast, "Item " + std::to_string(i)));
        for (const char* child : {"Roles", "Notifications", "Entry Notifications"})
            tree->insertTreeItem(items.back(), kTreeLast, child);
    }
    ASSERT_TRUE(w.create());
    w.show();
    gui::refreshNow();
    auto* view = widget<QTreeWidget>(w.handle(), 40);
    ASSERT_NE(view, nullptr);
    QWidget* port = view->viewport();
    ASSERT_TRUE(qantest::shownOnScreen(port));
    const auto globalCentreOf = [&](int row) {
        return port->mapToGlobal(view->visualItemRect(view->topLevelItem(row)).center());
    };
    const auto at = [](QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    const QPoint from = globalCentreOf(1);
    const QPoint to = globalCentreOf(4);

    ASSERT_TRUE(qantest::xdotoolWhilePumping(qantest::pointerTo(from) + "mousedown 1 sleep 0.05 mousemove --sync " +
                                             at(from + QPoint(0, 12)) + " sleep 0.1"));
    ASSERT_EQ(tree->treeDragItem(), items[1]) << "taken up past the drag distance";
    ASSERT_TRUE(qantest::xdotoolWhilePumping("mousemove --sync " + at(to + QPoint(1, 0)) + " sleep 0.1 mousemove --sync " +
                                             at(to) + " sleep 0.1"));
    ASSERT_FALSE(w.over.empty()) << "the moves reach the tree during the drag";
    EXPECT_EQ(w.over.back(), items[4]);
    ASSERT_TRUE(qantest::xdotoolWhilePumping("mouseup 1", 1));
    ASSERT_EQ(w.drops.size(), 1u) << "letting go drops";
    EXPECT_EQ(w.drops[0], std::make_pair(items[1], items[4]));
    EXPECT_FALSE(view->topLevelItem(1)->isExpanded()) << "the carried item was opened as it was taken up";
    EXPECT_NE(tree->treeSelection(), items[1]);
    EXPECT_EQ(tree->treeDragItem(), TreeItem{0});
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the mouse is free again";

    // The next press is a click again: it selects, and the owner opens it.
    ASSERT_TRUE(qantest::clickByX(port, port->mapFromGlobal(globalCentreOf(2))));
    EXPECT_EQ(tree->treeSelection(), items[2]);
    EXPECT_TRUE(view->topLevelItem(2)->isExpanded());
    w.destroy();
}

namespace {

// Where the X server has the window's client area on the screen, as
// another program (xwininfo) reads it: what a person sees.
QRect placeOnScreenByX(QWidget* window)
{
    const std::string command = "xwininfo -id " + std::to_string(window->winId()) + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {};
    int x = -1, y = -1, width = 0, height = 0;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        std::sscanf(line, " Absolute upper-left X: %d", &x);
        std::sscanf(line, " Absolute upper-left Y: %d", &y);
        std::sscanf(line, " Width: %d", &width);
        std::sscanf(line, " Height: %d", &height);
    }
    pclose(out);
    return QRect(x, y, width, height);
}

} // namespace

// A window opens where it is placed and stays there as the view brings it
// up to date later: where its program placed it (centred, or a place it
// kept), and, left unplaced, where the view centres it, which its program
// then knows. Read from the X server, as a person sees it.
TEST_F(QtView, AWindowOpensWhereItIsPlacedAndStaysThere)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint kept = free.topLeft() + QPoint(100, 80);
    enum class Placing { kNone, kCentred, kKept };
    const struct {
        const char* name;
        Placing placing;
    } cases[] = {{"left unplaced", Placing::kNone}, {"centred by its program", Placing::kCentred},
                 {"at the place it kept", Placing::kKept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.setTitle("Placed");
        ASSERT_TRUE(window.create());
        window.addControl({4001, ControlKind::kButton, "Here"});
        if (c.placing == Placing::kCentred) {
            window.move({window.rect().x, window.rect().y, 420, 300});
            window.centerOn();
        } else if (c.placing == Placing::kKept) {
            window.move({kept.x(), kept.y(), 420, 300});
        }
        window.show();
        gui::refreshNow();
        QWidget* widget = gui::widgetOfWindow(window.handle());
        ASSERT_TRUE(qantest::shownOnScreen(widget));
        pumpUntilStill(widget);
        const QRect opened = placeOnScreenByX(widget);
        EXPECT_TRUE(free.contains(opened));
        if (c.placing == Placing::kKept)
            EXPECT_EQ(opened.topLeft(), kept);
        else if (c.placing == Placing::kCentred)
            EXPECT_LE((opened.center() - free.center()).manhattanLength(), 2) << "centred on the screen";
        else
            // The toolkit leaves room for a title bar above it.
            EXPECT_LE((opened.center() - free.center()).manhattanLength(), 64)
                << "about the middle: " << opened.x() << "," << opened.y() << " " << opened.width() << "x" << opened.height();
        // A later change brings the window up to date: it stays.
        window.setTitle("Placed again");
        gui::refreshNow();
        pumpUntilStill(widget);
        EXPECT_EQ(placeOnScreenByX(widget), opened) << "where it opened";
        const Rect model = window.rect();
        EXPECT_EQ(QRect(model.x, model.y, model.width, model.height), opened) << "its program knows where it is";
        window.destroy();
    }
}

// Buttons shown and hidden in a window of a size of its own (it does not
// fit its contents), the first ones given other texts, as the designer's
// row of a selected item's commands: the screen, as the X server holds it,
// comes to show what the window draws. Left to the toolkit's updates a busy
// machine once kept the pictures of the row as it had lain, cut by the new
// row's gaps, with the buttons that came undrawn.
TEST_F(QtView, ButtonsShownHiddenAndRenamedInAWindowOfItsOwnSizeAreDrawnWhereTheyNowLie)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    constexpr int kTreeId = 4100, kStatus = 4101, kFirst = 4110, kButtons = 8;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    Window window;
    window.setTitle("Rows");
    ASSERT_TRUE(window.create());
    Control* tree = window.addControl({kTreeId, ControlKind::kTree});
    tree->insertTreeItem(0, kTreeLast, "Menus");
    window.addControl({kStatus, ControlKind::kStatic, ""});
    for (int i = 0; i < kButtons; ++i)
        window.addControl({kFirst + i, ControlKind::kButton, "", style::kHidden});
    window.addControl({IDCANCEL, ControlKind::kButton, "Close"});
    window.move({free.x() + 60, free.y() + 60, 760, 420});
    const auto showRow = [&](const std::vector<const char*>& texts) {
        for (int i = 0; i < kButtons; ++i) {
            const bool used = i < static_cast<int>(texts.size());
            if (used)
                window.control(kFirst + i)->setText(texts[static_cast<std::size_t>(i)]);
            window.showControl(kFirst + i, used);
        }
        window.control(kStatus)->setText(std::to_string(texts.size()) + " commands");
    };
    showRow({"Library Settings", "About"});
    window.show();
    gui::refreshNow();
    QWidget* widget = gui::widgetOfWindow(window.handle());
    ASSERT_TRUE(qantest::shownOnScreen(widget));
    pumpUntilStill(widget);

    // More buttons, the same number with other texts, fewer.
    const std::vector<const char*> rows[] = {{"New", "Copy", "Modify", "Delete", "View"},
                                             {"Library Settings", "About"},
                                             {"Modify", "View"},
                                             {"New", "Copy", "Modify", "Delete", "View", "Export", "Import", "Print"},
                                             {"About"}};
    for (int round = 0; round < 4; ++round)
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.front()) + " and " + std::to_string(row.size() - 1) + " more, round " +
                         std::to_string(round));
            showRow(row);
            gui::refreshNow();
            QImage drawn, seen;
            const bool same = pumpUntil(
                [&] {
                    drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
                    seen = widget->screen()
                               ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
                    return drawn == seen;
                },
                std::chrono::seconds(10));
            if (!same) {
                const QString folder = QString(qantest::screenshotFolder());
                drawn.save(folder + "/button-row-drawn.png");
                seen.save(folder + "/button-row-seen.png");
            }
            ASSERT_TRUE(same) << "the screen shows another picture than the window draws (button-row-*.png)";
        }

    // Only a change that moves the controls draws the whole window again:
    // a button disabled leaves the tree's picture alone.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } treePaints;
    auto* treeView = qobject_cast<QAbstractItemView*>(gui::widgetOfControl(window.handle(), kTreeId));
    ASSERT_NE(treeView, nullptr);
    treeView->setFocus();   // the button disabled hands the focus to no one
    treeView->viewport()->installEventFilter(&treePaints);
    const auto paintsAfter = [&](const std::function<void()>& change) {
        qantest::pumpFor(std::chrono::milliseconds(200));
        treePaints.paints = 0;
        change();
        gui::refreshNow();
        qantest::pumpFor(std::chrono::milliseconds(300));
        return treePaints.paints;
    };
    EXPECT_EQ(paintsAfter([&] { window.enableControl(IDCANCEL, false); }), 0) << "a button disabled";
    EXPECT_GT(paintsAfter([&] { showRow({"New", "Copy"}); }), 0) << "the row changed";
    window.destroy();
}
