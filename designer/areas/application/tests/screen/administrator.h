// designer/areas/application/tests/screen/administrator.h — the person at
// the designer on a virtual X display: opens tree items, picks commands on
// the toolbar, drags items onto others and fills in the editors they open;
// and what the screen tests read back from the library.
#pragma once

#include "client/desktop/tests/screen/screen_session.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/cnfgdialog.h"
#include "interfaces/cnfgexports.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace designerscreen {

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
    explicit Administrator(cnfg::DesignerDialog& designer) : designer_(designer), input_(designer) {}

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
            input_.expandTreeItem(cnfg::kTreeControl, at);
        }
        return at;
    }
    std::vector<std::string> children(plat::TreeItem item)
    {
        std::vector<std::string> texts;
        for (plat::TreeItem child : designer_.treeControl()->treeChildren(item))
            texts.push_back(designer_.treeControl()->treeItemText(child));
        return texts;
    }
    // Selects the item and presses the toolbar's button of that text; the
    // editor it opens is handed to fill, on the screen, before it ends.
    bool command(plat::TreeItem item, const std::string& button, const std::function<void(plat::Dialog&)>& fill)
    {
        if (!input_.selectTreeItem(cnfg::kTreeControl, item))
            return false;
        int id = 0;
        std::vector<std::string> buttons;
        for (int i = 0; i < kCfgToolbarMaxButtons; ++i) {
            const plat::Control* c = designer_.control(cnfg::kFirstToolbarButton + i);
            if (c && c->isVisible()) {
                buttons.push_back(c->text());
                if (c->text() == button)
                    id = cnfg::kFirstToolbarButton + i;
            }
        }
        if (!id) {
            ADD_FAILURE() << "no button " << button << " in " << ::testing::PrintToString(buttons);
            return false;
        }
        // The designer runs the command from its message queue: the editor
        // opens once the click has returned, and is filled in as it shows.
        auto shown = std::make_shared<bool>(false);
        auto done = std::make_shared<bool>(false);
        auto poll = std::make_shared<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, [this, shown, done, fill, timer = poll.get()] {
            auto* editor = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
            // The status window that a long read shows is no editor.
            if (!editor || editor == &designer_ || editor->templateId() == VYXDMMSG_IDD_STATUS || *shown)
                return;
            *shown = true;
            timer->stop();
            fill(*editor);
            *done = true;
        });
        poll->start(100);
        input_.click(id);
        screentest::waitUntil([&] { return *done; }, 60);
        poll->stop();
        settle();
        return *shown;
    }
    // Drags the item with the mouse and lets it go over the target, as a
    // drop links or copies it there.
    bool drag(plat::TreeItem dragged, plat::TreeItem target)
    {
        const bool dropped = input_.beginTreeDrag(cnfg::kTreeControl, dragged) &&
                             input_.dragTreeItemOver(cnfg::kTreeControl, target) &&
                             input_.dropTreeItem(cnfg::kTreeControl, target);
        settle();
        return dropped;
    }

private:
    // The tree takes in what was stored.
    static void settle() { screentest::waitUntil([] { return false; }, 1); }

    cnfg::DesignerDialog& designer_;
    plat::UserInput input_;
};

inline QWidget* widgetOf(int id)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal->findChild<QWidget*>(QStringLiteral("control-%1").arg(id)) : nullptr;
}

inline void typeInto(int id, const char* text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widgetOf(id))) {
        edit->clear();
        QTest::keyClicks(edit, text);
    } else {
        ADD_FAILURE() << "no edit " << id;
    }
}

inline void photograph(plat::Dialog& editor, const std::string& file)
{
    EXPECT_GT(qantest::checkWindowOnScreen(editor, QStringLiteral(QAN_SCREENSHOT_DIR), file), 1) << file;
}

inline void pressOk()
{
    if (auto* ok = qobject_cast<QPushButton*>(widgetOf(plat::IDOK)))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        ADD_FAILURE() << "no OK button";
}

// Runs the designer on the libraries, as its program does, and hands it to
// drive once it shows; the designer closes when drive returns. False when it
// did not show; seen then tells the windows that did.
inline bool runDesigner(utlVyxList& libraries, const std::function<void(cnfg::DesignerDialog&)>& drive,
                        std::vector<std::string>& seen)
{
    bool drove = false;
    QTimer wait;
    QObject::connect(&wait, &QTimer::timeout, [&] {
        auto* window = plat::windowFromHandle(plat::activeWindow());
        auto* designer = dynamic_cast<cnfg::DesignerDialog*>(window);
        if (!designer) {
            if (window && (seen.empty() || seen.back() != window->title()))
                seen.push_back(window->title());
            return;
        }
        wait.stop();
        drove = true;
        // However the steps end, the designer closes.
        struct Close {
            cnfg::DesignerDialog* d;
            ~Close() { d->endDialog(plat::IDCANCEL); }
        } close{designer};
        drive(*designer);
    });
    wait.start(200);
    vyxConfigure(&libraries, {}, 1);
    return drove;
}

// The designer's libraries: the one the program's qanserver serves, logged
// in as its administrator, with the application area's library in its slot;
// logged out and the slots as they were when it goes.
class DesignerLibraries {
public:
    DesignerLibraries()
    {
        cnfg::setAreaLibraryNames({"QanCfgLb", "QanCfgTw", "", "", ""});
        vyxdmobj_ClientLibListCreate(&list_, 0);
        desktoptest::Record record = screentest::libraryRecord(screentest::session().url(), true);
        EXPECT_EQ(vyxdmobj_ClientLibListAddLib(&list_, record.get()), S_OK);
        loggedIn_ = list_.dwNumInList == 1 && vyxlibmg_libraryLogin(lib(), 0, {}) == S_OK;
    }
    ~DesignerLibraries()
    {
        if (loggedIn_)
            vyxlibmg_libraryLogout(lib());
        vyxdmobj_ClientLibListFree(&list_);
        cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
    }
    DesignerLibraries(const DesignerLibraries&) = delete;
    DesignerLibraries& operator=(const DesignerLibraries&) = delete;

    bool loggedIn() const { return loggedIn_; }
    ClientLib* lib() { return static_cast<ClientLib*>(vyxutil_utlVyxListItem(&list_, 0, sizeof(ClientLib))); }
    utlVyxList& list() { return list_; }

private:
    utlVyxList list_{};
    bool loggedIn_ = false;
};

} // namespace designerscreen
