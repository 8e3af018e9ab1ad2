// platform/gui/qtmenus.cpp — menu bars and pop-up menus.

#include "platform/gui/qtview_internal.h"

#include "platform/menu.h"

#include <QIcon>
#include <QLayout>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QVariant>

#include <functional>

namespace plat::gui::detail {

namespace {

// The menu's structure (ids, texts, sub-menus); flags are synced on opening.
std::string menuShape(const Menu& menu)
{
    // The shape is compared as plain text. A menu with image list 3 and one item 10 "Open" with
    // image 5 gives "[3|10:Open@5;]", and a sub-menu's own bracket follows its item. Enabled and
    // checked states stay out, so a change in them alone causes no rebuild.
    std::string shape = "[" + std::to_string(menu.imageList().id) + "|";
    for (int i = 0; i < menu.count(); ++i) {
        const Menu::Item& item = menu.item(i);
        shape += std::to_string(item.id) + ":" + item.text + (item.isSeparator() ? "-" : "") + "@" +
                 std::to_string(item.image) + ";";
        if (item.popup)
            shape += menuShape(*item.popup);
    }
    return shape + "]";
}

// Follows item positions down from the given menu: {2, 0} is the sub-menu of item 0 within the
// sub-menu of item 2, and an empty path is the menu itself. Each step is checked, because the
// model may have changed since the path was stored.
const Menu* menuAtPath(const Menu* menu, const QList<int>& path)
{
    for (int index : path) {
        if (!menu || index < 0 || index >= menu->count() || !menu->item(index).popup)
            return nullptr;
        menu = menu->item(index).popup.get();
    }
    return menu;
}

// Fills a Qt menu from a model menu; chosen commands go to onChoose.
void fillMenu(QMenu* target, const Menu& menu, const QList<int>& path, const std::function<void(UINT)>& onChoose,
              const std::function<void(QMenu*)>& onOpen)
{
    target->clear();
    // The Qt menu carries its position, not a pointer to its model, so the open handlers look the
    // model menu up afresh.
    target->setProperty(kMenuPathProperty, QVariant::fromValue(path));
    for (int i = 0; i < menu.count(); ++i) {
        const Menu::Item& item = menu.item(i);
        if (item.isSeparator()) {
            // A separator takes an action too, which keeps action i of the Qt menu in step with
            // item i of the model; the update on opening pairs them by index.
            target->addSeparator();
        } else if (item.popup) {
            QMenu* sub = target->addMenu(iconOf(menu.imageList(), item.image), qs(item.text));
            sub->setEnabled(item.isEnabled());
            QList<int> subPath = path;
            subPath << i;
            fillMenu(sub, *item.popup, subPath, onChoose, onOpen);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, onOpen] { onOpen(sub); });
        } else {
            QAction* action = target->addAction(iconOf(menu.imageList(), item.image), qs(item.text));
            action->setEnabled(item.isEnabled());
            // An item is checkable only while it is checked, so unchecked items show no empty box.
            action->setCheckable(item.isChecked());
            action->setChecked(item.isChecked());
            // The id is copied because item refers into the model, which may change before the
            // click.
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, target, [onChoose, id] { onChoose(id); });
        }
    }
}

} // namespace

void QtView::buildMenuBar(WindowWidgets& ww, Window& window)
{
    const Menu* menu = window.menu();
    const std::string shape = menu ? menuShape(*menu) : std::string();
    // No menu gives an empty shape while a menu without items still gives brackets, so the two
    // never compare equal.
    if (shape == ww.builtMenu)
        return;
    // Rebuilding now could delete the action whose signal is still being handled. builtMenu keeps
    // the old shape, so a later call still sees the difference and does the work.
    if (!ww.inInput.empty()) {
        ww.deferred = true;   // an item of this menu bar may be the one chosen
        return;
    }
    ww.builtMenu = shape;
    // The bar is hidden, not deleted; a later menu fills the same bar and shows it again.
    if (!menu) {
        if (ww.menuBar)
            ww.menuBar->hide();
        return;
    }
    if (!ww.menuBar) {
        ww.menuBar = new QMenuBar(ww.dialog);
        if (QLayout* layout = ww.dialog->layout()) {
            layout->setMenuBar(ww.menuBar);
        } else {
            // A window that places its controls keeps the band at its top free for the bar.
            auto* band = new QVBoxLayout(ww.dialog);
            band->setContentsMargins(0, 0, 0, 0);
            band->setMenuBar(ww.menuBar);
            band->addStretch(1);
            ww.menuBar->setFixedHeight(kPlacedMenuBarHeight);
        }
    }
    ww.menuBar->clear();
    ww.menuBar->show();
    // The handlers outlive this call, so they keep the handle and look the window up each time
    // instead of holding a reference to it.
    const WindowHandle h = ww.handle;
    auto onChoose = [h](UINT id) { forward(h, 0, [&](UserInput& in) { in.chooseMenu(id); }); };
    // Opening a drop-down lets the model enable and check its items first.
    auto open = [h](QMenu* qmenu) {
        Window* w = windowFromHandle(h);
        if (!w || !w->menu())
            return;
        const QList<int> path = qmenu->property(kMenuPathProperty).value<QList<int>>();
        Menu* model = const_cast<Menu*>(menuAtPath(w->menu(), path));
        if (!model)
            return;
        // The model must run before the loop below, which copies the states it has just set.
        UserInput(*w).openMenu(*model);
        // Bring the actions' states up to date (the structure stays).
        const QList<QAction*> actions = qmenu->actions();
        // Bounded by both counts, in case the model no longer has as many items as the Qt menu.
        for (int i = 0; i < model->count() && i < actions.size(); ++i) {
            const Menu::Item& item = model->item(i);
            actions[i]->setEnabled(item.isEnabled());
            if (!item.popup && !item.isSeparator()) {
                actions[i]->setCheckable(item.isChecked());
                actions[i]->setChecked(item.isChecked());
            }
        }
    };
    for (int i = 0; i < menu->count(); ++i) {
        const Menu::Item& item = menu->item(i);
        if (item.popup) {
            QMenu* drop = ww.menuBar->addMenu(qs(item.text));
            // The path starts with the model's index i, not the bar's action index; the two can
            // differ because separators get no action on the bar.
            fillMenu(drop, *item.popup, QList<int>{i}, onChoose, open);
            QObject::connect(drop, &QMenu::aboutToShow, drop, [drop, open] { open(drop); });
        } else if (!item.isSeparator()) {
            QAction* action = ww.menuBar->addAction(qs(item.text));
            action->setEnabled(item.isEnabled());
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, ww.menuBar, [onChoose, id] { onChoose(id); });
        }
    }
}


UINT QtView::popupMenu(const PopupMenuRequest& request) noexcept
{
    try {
        if (!onGuiThread() || !request.menu)
            return 0;
        // Pending updates first: showing a window later would close the menu.
        applyAll();
        WindowWidgets* owner = find(request.owner);
        // The menu lives on the stack and goes when the call returns; without a known owner it has
        // no parent.
        QMenu menu(owner ? owner->dialog.data() : nullptr);
        menu.setObjectName(QStringLiteral("popup-menu"));
        UINT chosen = 0;
        Menu* model = request.menu;
        const WindowHandle ownerHandle = request.owner;
        auto onOpen = [model, ownerHandle](QMenu* sub) {
            const QList<int> path = sub->property(kMenuPathProperty).value<QList<int>>();
            if (Menu* m = const_cast<Menu*>(menuAtPath(model, path)))
                if (Window* w = windowFromHandle(ownerHandle))
                    UserInput(*w).openMenu(*m);
        };
        // Holding chosen by reference is sound because exec() blocks until the menu closes. It
        // stays 0 when the user picks nothing.
        fillMenu(&menu, *model, {}, [&chosen](UINT id) { chosen = id; }, onOpen);
        menu.exec(QPoint(request.x, request.y));
        return chosen;
    } catch (...) {
        return 0;
    }
}

} // namespace plat::gui::detail
