// designer/areas/application/tests/screen/administrator.h — the person at
// the designer on a virtual X display, as the application area's screen
// tests drive it: the designer opened on the library the program's
// qanserver serves, its tree items opened, its toolbar's commands picked,
// items dragged onto others, and the editors they open filled in,
// photographed and closed; and what the tests read back from the library.
#pragma once

#include "client/desktop/tests/screen/screen_session.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/cnfgdialog.h"
#include "interfaces/cnfgexports.h"
#include "library/libmg.h"
#include "platform/gui/qtview.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace designertest {

// What a screen test needs before it starts, readied in its SetUp: the test
// is skipped where the screen session cannot be had (or, for a test of make
// run's suite, where this run is not one) and fails where the session
// failed; the modules the designer loads (and, with the desktop, the
// desktop's own) are registered and the Qt view is in use.
struct ScreenNeeds {
    bool desktop = false;
    bool makeRun = false;
};
inline void readyScreen(ScreenNeeds needs = {})
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    if (needs.makeRun && !screentest::session().makeRun())
        GTEST_SKIP() << "the suite started by scripts/run.sh needs a run of its own";
    ASSERT_EQ(screentest::session().failure(), "");
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    if (needs.desktop)
        qantest::registerComServer("QanDsk");
    ASSERT_TRUE(plat::gui::useQtView());
}

// The names of the library's configuration objects of a kind.
inline std::vector<std::string> names(ClientLib* lib, LONG kind)
{
    utlVyxList found{};
    std::vector<std::string> out;
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind, 1, 0, 0, nullptr, lib))) {
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            out.emplace_back(entries[i].hdr.achName);
    }
    vyxdmobj_PartialObjectListFree(&found);
    return out;
}

inline bool has(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The person at the designer: opens tree items, picks commands on the
// toolbar and fills in the editors they open.
class Administrator {
public:
    explicit Administrator(cnfg::DesignerDialog& designer) : designer_(designer) {}

    // The item at the end of the path of texts, each node on the way opened
    // as the person opens it: a click on its row and the right arrow key,
    // through the X server. 0 when a text is not found.
    plat::TreeItem item(const std::vector<std::string>& path)
    {
        plat::Control* tree = designer_.treeControl();
        plat::TreeItem at = 0;
        for (const std::string& text : path) {
            plat::TreeItem found = 0;
            for (plat::TreeItem child : tree->treeChildren(at))
                if (tree->treeItemText(child) == text)
                    found = child;
            if (!found)
                return 0;
            at = found;
            if (!tree->treeItemExpanded(at)) {
                if (!clickRow(at) || !screentest::keyByX("Right")) {
                    ADD_FAILURE() << "the tree item " << text << " cannot be opened by hand";
                    return 0;
                }
                // A folder with nothing in it shows no arrow and does not
                // open: the person sees that at once.
                screentest::waitUntil([&] { return tree->treeItemExpanded(at) || !showsArrow(at); }, 10);
            }
        }
        return at;
    }
    // Whether the view draws an expand arrow on the item's row.
    bool showsArrow(plat::TreeItem item) const
    {
        const QTreeWidgetItem* shown = row(item);
        return shown && (shown->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator ||
                         (shown->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicatorWhenChildless &&
                          shown->childCount() > 0));
    }
    std::vector<std::string> children(plat::TreeItem item)
    {
        std::vector<std::string> texts;
        for (plat::TreeItem child : designer_.treeControl()->treeChildren(item))
            texts.push_back(designer_.treeControl()->treeItemText(child));
        return texts;
    }
    // Selects the item by a click on its row, and waits until the designer
    // has taken it in: it builds the item's toolbar from its message queue
    // after the click, and a button read before that still runs the command
    // the last item's toolbar had in its place.
    bool select(plat::TreeItem item)
    {
        const auto taken = [&] {
            return designer_.treeControl()->treeSelection() == item && designer_.toolbarItem() == item;
        };
        if (!clickRow(item) || !screentest::waitUntil(taken, 10)) {
            ADD_FAILURE() << "the tree item " << designer_.treeControl()->treeItemText(item) << " cannot be selected by hand";
            return false;
        }
        return true;
    }
    // A click of the right button on the item's row once the view has
    // placed it, which selects nothing: the menu it opens runs its own loop,
    // so what is done with the menu is done from a timer meanwhile.
    bool rightClickRow(plat::TreeItem item) const
    {
        if (!clickRow(item, 3)) {
            ADD_FAILURE() << "the tree item " << designer_.treeControl()->treeItemText(item) << " cannot be right-clicked";
            return false;
        }
        return true;
    }
    // Selects the item and presses the toolbar's button of that text; the
    // editor it opens is handed to fill, on the screen, before it ends.
    bool command(plat::TreeItem item, const std::string& button, const std::function<void(plat::Dialog&)>& fill)
    {
        if (!select(item))
            return false;
        // The toolbar offers the item's commands once the designer has
        // taken in the selection.
        int id = 0;
        std::vector<std::string> buttons;
        screentest::waitUntil([&] {
            buttons.clear();
            for (int i = 0; i < kCfgToolbarMaxButtons; ++i) {
                const plat::Control* c = designer_.control(cnfg::kFirstToolbarButton + i);
                if (c && c->isVisible()) {
                    buttons.push_back(c->text());
                    if (c->text() == button)
                        id = cnfg::kFirstToolbarButton + i;
                }
            }
            return id != 0;
        }, 10);
        if (!id) {
            ADD_FAILURE() << "no button " << button << " in " << ::testing::PrintToString(buttons);
            return false;
        }
        // The designer runs the command from its message queue: the editor
        // opens once the click has returned, and is filled in as it shows.
        auto shown = std::make_shared<bool>(false);
        auto done = std::make_shared<bool>(false);
        auto opened = std::make_shared<UINT>(0);   // the editor's template
        auto poll = std::make_shared<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, [this, shown, done, opened, fill, timer = poll.get()] {
            auto* editor = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
            if (!editor || editor == &designer_ || isStatusWindow(editor) || *shown)
                return;
            *shown = true;
            *opened = editor->templateId();
            timer->stop();
            fill(*editor);
            *done = true;
        });
        poll->start(100);
        // The toolbar laid out anew shows its buttons where they now are: a
        // click aimed at a button before the view has placed it lands on the
        // one that stood there (the About box, a neighbour's command).
        QWidget* pressed = plat::gui::widgetOfControl(designer_.handle(), id);
        QRect placed;
        screentest::waitUntil([&] {
            plat::gui::refreshNow();
            const QRect now = pressed ? QRect(pressed->mapToGlobal(QPoint(0, 0)), pressed->size()) : QRect();
            const bool still = now == placed && pressed && pressed->isVisible();
            placed = now;
            return still;
        }, 5);
        if (!screentest::clickByX(pressed))
            ADD_FAILURE() << "the button " << button << " is not on the screen";
        screentest::waitUntil([&] { return *done; }, 60);
        poll->stop();
        // An editor left open would keep the designer from closing: it is
        // ended, with the dialogs over it, and the case fails.
        const auto front = [] { return dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow())); };
        const auto designerInFront = [&] { return front() == &designer_; };
        if (*shown && !screentest::waitUntil(designerInFront, 30)) {
            ADD_FAILURE() << "the editor " << *opened << " of " << button << " is still open"
                          << (front() ? ": dialog " + std::to_string(front()->templateId()) : std::string());
            for (int left = 0; left < 5 && front() && !designerInFront(); ++left) {
                front()->endDialog(plat::IDCANCEL);
                settle();
            }
        }
        settle();
        return *shown;
    }
    // Drags the item with the mouse through the X server and lets it go over
    // the target, as a drop links or copies it there: pressed on its row,
    // moved past the toolkit's drag distance so the drag begins, then over
    // the target's row, held there a moment and let go. whileOver, when
    // given, looks at the screen while the item is held over the target;
    // with letGo false the drag is then given up with Esc before the button
    // is let go.
    bool drag(plat::TreeItem dragged, plat::TreeItem target, const std::function<void()>& whileOver = {},
              bool letGo = true)
    {
        QTreeWidget* tree = treeWidget();
        QTreeWidgetItem* from = row(dragged);
        QTreeWidgetItem* to = row(target);
        if (!from || !to || !qantest::shownOnScreen(tree) ||
            !tree->viewport()->rect().contains(tree->visualItemRect(from).center()))
            return false;
        const QPoint a = tree->viewport()->mapToGlobal(tree->visualItemRect(from).center());
        const QPoint b = tree->viewport()->mapToGlobal(tree->visualItemRect(to).center());
        const auto at = [](QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
        const QPoint started = a + QPoint(0, b.y() > a.y() ? 12 : -12);
        // Held past the drag distance first: the designer takes the item up.
        bool dropped = qantest::xdotoolWhilePumping(qantest::pointerTo(a) + "mousedown 1 sleep 0.1 mousemove --sync " +
                                                    at(started) + " sleep 0.2");
        dropped = dropped && screentest::waitUntil([&] { return designer_.treeControl()->treeDragItem() == dragged; }, 5);
        if (!dropped)
            ADD_FAILURE() << "the drag of " << designer_.treeControl()->treeItemText(dragged) << " did not begin";
        // Over the target, moved on it a little as a hand does, and let go.
        dropped = qantest::xdotoolWhilePumping("mousemove --sync " + at(b + QPoint(1, 0)) + " sleep 0.2 mousemove --sync " +
                                               at(b) + " sleep 0.3") && dropped;
        if (dropped && whileOver)
            whileOver();
        // Given up, the button is still let go, as the hand lets it go.
        if (!letGo)
            dropped = screentest::keyByX("Escape") && dropped;
        dropped = qantest::xdotoolWhilePumping("mouseup 1", 1) && dropped;
        dropped = dropped && screentest::waitUntil([&] { return designer_.treeControl()->treeDragItem() == 0; }, 5);
        settle();
        return dropped;
    }

private:
    // The status window that long reads show their progress in while an
    // editor opens: no editor.
    static bool isStatusWindow(const plat::Dialog* d) { return d && d->templateId() == VYXDMMSG_IDD_STATUS; }
    // The tree takes in what was stored: the designer does so from its
    // message queue, so it has once a few looks in a row find nothing left
    // there and the view nothing left to show.
    static void settle()
    {
        const auto limit = std::chrono::seconds(10);
        const auto until = std::chrono::steady_clock::now() + limit;
        int quiet = 0;
        while (quiet < 3 && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            plat::gui::refreshNow();
            quiet = plat::pumpMessages() == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (quiet < 3)
            qantest::noteRunOut(qantest::SourceLocation::current(), limit);
    }

    QTreeWidget* treeWidget() const
    {
        return qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(designer_.handle(), cnfg::kTreeControl));
    }
    // The row the view shows for the item, scrolled into sight as the person
    // scrolls to it; null when the view has none.
    QTreeWidgetItem* row(plat::TreeItem item) const
    {
        plat::gui::refreshNow();
        QTreeWidget* tree = treeWidget();
        if (!tree)
            return nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toUInt() == item) {
                tree->scrollToItem(*it);
                return *it;
            }
        return nullptr;
    }
    // A click on the item's row once the view has placed it: a row scrolled
    // to, or laid out anew after the tree took in a change, moves under a
    // click aimed at where it stood, which lands on its neighbour.
    bool clickRow(plat::TreeItem item, int button = 1) const
    {
        QRect placed;
        const bool still = screentest::waitUntil([&] {
            QTreeWidgetItem* shown = row(item);
            const QRect now = shown ? treeWidget()->visualItemRect(shown) : QRect();
            const bool same = !now.isEmpty() && now == placed;
            placed = now;
            return same;
        }, 10);
        QTreeWidgetItem* shown = row(item);
        if (button == 1)
            return still && shown && screentest::clickItemByX(treeWidget(), shown);
        // On the item's label, where the designer takes a right click as
        // the item's.
        const QRect r = shown ? treeWidget()->visualItemRect(shown) : QRect();
        return still && shown && qantest::clickByX(treeWidget()->viewport(),
                                                   QPoint(r.left() + std::min(r.width() / 2, 24), r.center().y()), button);
    }

    cnfg::DesignerDialog& designer_;
};

inline QWidget* widgetOf(int id)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal->findChild<QWidget*>(QStringLiteral("control-%1").arg(id)) : nullptr;
}

// Where the window lies on the screen once the view has taken in the last
// change and it stays there for a few looks in a row.
inline QRect settledFrame(QWidget* window)
{
    QRect last;
    int same = 0;
    screentest::waitUntil([&] {
        plat::gui::refreshNow();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QRect now = window->frameGeometry();
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    }, 10);
    return last;
}

// The person clicks into the field, selects what it holds and types over
// it, by keys through the X server.
inline void typeInto(int id, const char* text)
{
    auto* edit = qobject_cast<QLineEdit*>(widgetOf(id));
    if (!edit) {
        ADD_FAILURE() << "no edit " << id;
        return;
    }
    // The page that holds it shows once the view has taken in the model's
    // change (a tab chosen, a kind of item picked).
    plat::gui::refreshNow();
    screentest::waitUntil([&] { return edit->isVisible(); }, 10);
    EXPECT_TRUE(screentest::clickByX(edit)) << "edit " << id << " is not shown";
    screentest::keyByX("ctrl+a");
    EXPECT_TRUE(*text ? screentest::typeByX(text) : screentest::keyByX("BackSpace")) << "edit " << id;
    EXPECT_EQ(edit->text().toStdString(), text) << "typed into edit " << id;
}

// Every heading of the lists that show stands whole over its column: the
// style's margins either side of its text fit in the column's width.
inline void checkHeadingsWhole(QWidget* window, const std::string& file)
{
    for (auto* header : window->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model())
            continue;
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(section), header->fontMetrics().horizontalAdvance(text) + margins)
                << file << ": the heading \"" << text.toStdString() << "\" is cut";
        }
    }
}

inline void photograph(plat::Dialog& editor, const std::string& file)
{
    EXPECT_GT(qantest::checkWindowOnScreen(editor, QString(qantest::screenshotFolder()), file), 1) << file;
    if (QWidget* shown = plat::gui::widgetOfWindow(editor.handle()))
        checkHeadingsWhole(shown, file);
}

// Clicks the dialog's button once the dialog is the one in front and takes
// input again: a dialog it opened over itself has gone and given it back.
inline void press(plat::Dialog& dialog, int id)
{
    QAbstractButton* button = nullptr;
    const bool ready = screentest::waitUntil([&] {
        button = qobject_cast<QAbstractButton*>(plat::gui::widgetOfControl(dialog.handle(), id));
        return button && button->isVisible() && button->isEnabled() &&
               button->window() == QApplication::activeModalWidget();
    }, 20);
    if (ready)
        EXPECT_TRUE(screentest::clickByX(button)) << "button " << id << " of dialog " << dialog.templateId();
    else
        ADD_FAILURE() << "button " << id << " of dialog " << dialog.templateId() << " cannot be pressed";
}

// OK of the dialog in front, once it takes input.
inline void pressOk()
{
    if (auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow())))
        press(*dialog, plat::IDOK);
    else
        ADD_FAILURE() << "no dialog in front to press OK in";
}

// The designer's application area over the library the program's qanserver
// serves, logged in as its administrator for the session's life.
class DesignerSession {
public:
    DesignerSession()
    {
        cnfg::setAreaLibraryNames({"QanCfgLb", "QanCfgTw", "", "", ""});
        vyxdmobj_ClientLibListCreate(&libraries_, 0);
        desktoptest::Record record = screentest::libraryRecord(screentest::session().url(), true);
        EXPECT_EQ(vyxdmobj_ClientLibListAddLib(&libraries_, record.get()), S_OK);
        lib_ = static_cast<ClientLib*>(vyxutil_utlVyxListItem(&libraries_, 0, sizeof(ClientLib)));
        loggedIn_ = lib_ && vyxlibmg_libraryLogin(lib_, 0, {}) == S_OK;
        EXPECT_TRUE(loggedIn_);
    }
    ~DesignerSession()
    {
        if (loggedIn_)
            vyxlibmg_libraryLogout(lib_);
        vyxdmobj_ClientLibListFree(&libraries_);
        cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
    }
    DesignerSession(const DesignerSession&) = delete;
    DesignerSession& operator=(const DesignerSession&) = delete;

    ClientLib* lib() const { return loggedIn_ ? lib_ : nullptr; }
    // The windows seen before the designer showed.
    const std::vector<std::string>& seen() const { return seen_; }

    // Opens the designer on the library and hands it to the steps as it
    // shows; however they end, the designer closes. False when it did not
    // show.
    bool run(const std::function<void(Administrator&, cnfg::DesignerDialog&)>& steps)
    {
        if (!lib())
            return false;
        bool drove = false;
        QTimer wait;
        QObject::connect(&wait, &QTimer::timeout, [&] {
            auto* window = plat::windowFromHandle(plat::activeWindow());
            auto* designer = dynamic_cast<cnfg::DesignerDialog*>(window);
            if (!designer) {
                if (window && (seen_.empty() || seen_.back() != window->title()))
                    seen_.push_back(window->title());
                return;
            }
            wait.stop();
            drove = true;
            struct Close {
                cnfg::DesignerDialog* d;
                ~Close() { d->endDialog(plat::IDCANCEL); }
            } close{designer};
            Administrator admin(*designer);
            steps(admin, *designer);
        });
        wait.start(200);
        vyxConfigure(&libraries_, {}, 1);
        return drove;
    }

private:
    utlVyxList libraries_{};
    ClientLib* lib_ = nullptr;
    bool loggedIn_ = false;
    std::vector<std::string> seen_;
};

inline constexpr const char* kCacheService = "ORVDMCacheManager";

// The cache service as an administrator sets it up beside the server: its
// one library logged in as the administrator with the login kept, checked
// every second; it rebuilds what the designer's changes mark.
inline std::unique_ptr<qantest::Child> startCacheService()
{
    const auto environment = qantest::environmentWith(
        {{"QAN_HOME", qantest::dataHome().string()}, {"QAN_SERVICE_NAME", kCacheService}});
    {
        qantest::Child install({plat::moduleFolder() + "/QanCaSrv", "-i"}, environment);
        EXPECT_EQ(install.end(0), 0) << install.output();
    }
    const std::string key = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kCacheService;
    desktoptest::Record record = screentest::libraryRecord("", true);
    record->dwFlags = kClientLibSaveLogin;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
    EXPECT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, key.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    HKEY library{};
    if (plat::regCreateKey(HKEY_LOCAL_MACHINE, (key + "\\Libraries\\" + screentest::kLibrary).c_str(),
                           plat::KEY_ALL_ACCESS, &library, nullptr) == 0) {
        const DWORD every = 1;
        plat::regSetValue(library, "CheckEverySecs", plat::REG_DWORD, &every, sizeof every);
        plat::regCloseKey(library);
    }
    return std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/QanCaSrv"},
                                            environment);
}

} // namespace designertest

using qantest::ByHand;
using qantest::checkControl;
using qantest::chooseTabAt;
using qantest::clickControl;
using qantest::selectRow;
using qantest::selectRows;
