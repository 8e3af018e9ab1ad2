// tests/support/x_controls.h — the controls of a window the window model
// shows through the Qt view, used by the person's mouse through the X
// server (x_input.h): a button or a check box clicked, a tab chosen, a
// list's rows or a combo box's item picked; each found on the screen where
// the view shows it, once it is shown.
#pragma once

#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "tests/support/x_input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qantest {

// Whether the condition comes to hold within the time, the events taken in
// meanwhile.
inline bool waitFor(const std::function<bool()>& condition, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The control's widget in the window once the view shows it and lets it be
// used: a page's controls show once the view has taken in the tab chosen, a
// field once the kind of item picked asks for it. Null when it does not come.
inline QWidget* shownControl(plat::Window& window, int id)
{
    QWidget* widget = nullptr;
    waitFor([&] {
        plat::gui::refreshNow();
        widget = plat::gui::widgetOfControl(window.handle(), id);
        return widget && widget->isVisible() && widget->isEnabled();
    }, 10);
    if (!widget || !widget->isVisible())
        return nullptr;
    // A window just shown is clicked once it has come up, as the person
    // clicks it: once it is the active one, or after a moment (a modal
    // window on the display without a window manager is not always made
    // the active one).
    const QPointer<QWidget> guard(widget);
    waitFor([&] { return !guard || guard->window()->isActiveWindow(); }, 1);
    return guard;
}

// Where the person clicks a control: a check box or a radio button on its
// box, anything else in its middle. The layout stretches a check box across
// its row, and the band right of its text takes no click: a click in the
// middle of a wide one does nothing.
inline QPoint clickPoint(QWidget* widget)
{
    const bool box = qobject_cast<QCheckBox*>(widget) != nullptr;
    if (box || qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(widget);
        return widget->style()
            ->subElementRect(box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, widget)
            .center();
    }
    return widget->rect().center();
}

// The control (a button, a check box, a radio button) clicked by the mouse
// through the X server; false when it is not shown.
inline bool clickControl(plat::Window& window, int id)
{
    QWidget* widget = shownControl(window, id);
    return widget && clickByX(widget, clickPoint(widget));
}

// The check box clicked until it holds the state, as the person looks at
// the box before clicking; false when it does not come to hold it.
inline bool checkControl(plat::Window& window, int id, int state = 1)
{
    const plat::Control* c = window.control(id);
    if (c && c->checked() != state)
        clickControl(window, id);
    return waitFor([&] { return window.control(id) && window.control(id)->checked() == state; }, 10);
}

// The tab of the tab bar clicked, and the page it shows taken in.
inline bool chooseTabAt(plat::Window& window, int tabs, int index)
{
    auto* bar = qobject_cast<QTabBar*>(shownControl(window, tabs));
    if (!bar || index < 0 || index >= bar->count() || !clickByX(bar, bar->tabRect(index).center()))
        return false;
    // A tab bar of one tab the window never chose shows that tab as the
    // current one, and a click on it changes nothing.
    const bool chosen = waitFor([&] {
        const int selection = window.control(tabs)->selection();
        return selection == index || (selection < 0 && bar->currentIndex() == index);
    }, 10);
    plat::gui::refreshNow();
    return chosen;
}

// Whether the X server shows the popup of the combo box: the toolkit shows
// it at once, and the server maps it a moment later; an item clicked or a
// key pressed before that meets the window below it.
inline bool popupShownByX(QComboBox* combo)
{
    const QAbstractItemView* popup = combo ? combo->view() : nullptr;
    const QWindow* shown = popup && popup->isVisible() ? popup->window()->windowHandle() : nullptr;
    return shown && shown->isExposed();
}

// The combo box's popup opened as the person opens it, null (with the
// reason) when it does not open. The box is clicked once the X server's
// input focus is on its window, not only once the toolkit calls the window
// active: a popup opened while the server still handed the focus to the
// window just shown went again when the focus came (one run in twenty-five
// on two loaded cores). The popup is taken once the server shows it and it
// stays after the opening click; one that closes as it opens is opened
// again, as the person clicks the box again.
inline QAbstractItemView* popupOpenedByX(QComboBox* combo, std::string* why = nullptr)
{
    const QPointer<QComboBox> box(combo);
    const auto failed = [why](const char* reason) -> QAbstractItemView* {
        if (why)
            *why = reason;
        return nullptr;
    };
    waitFor([&] { return box && box->window()->isActiveWindow() && keyboardOnWindowByX(box); }, 10);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!box || !clickByX(box))
            return failed("the box is not shown");
        if (!waitFor([&] { return popupShownByX(box); }, 20))
            return failed("the popup did not open");
        // A release right after the popup opened counts as the opening click's.
        pumpFor(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
        if (popupShownByX(box))
            return box->view();
    }
    return failed("the popup closed by itself, three times");
}

// The item of the combo box picked as the person picks it: its popup
// opened, and the item's row in it clicked where the popup shows it.
inline bool pickFromComboByX(QComboBox* combo, int index)
{
    QAbstractItemView* popup = popupOpenedByX(combo);
    if (!popup)
        return false;
    const QModelIndex item = popup->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    popup->scrollTo(item);
    const QRect place = popup->visualRect(item);
    return item.isValid() && popup->viewport()->rect().contains(place.center()) &&
           clickByX(popup->viewport(), place.center());
}

// The row of a list clicked (further rows with ctrl held, as the person
// adds to a selection), or the item of a combo box picked from its popup;
// false when it cannot be, or the control does not come to select it.
inline bool selectRows(plat::Window& window, int id, const std::vector<int>& rows)
{
    QWidget* widget = shownControl(window, id);
    if (rows.empty() || !widget)
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (rows.size() != 1 || rows[0] >= combo->count())
            return false;
        if (combo->currentIndex() != rows[0] && !pickFromComboByX(combo, rows[0]))
            return false;
        return waitFor([&] { return window.control(id)->selection() == rows[0]; }, 10);
    }
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view)
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QModelIndex row = view->model()->index(rows[i], 0);
        view->scrollTo(row);
        if (!row.isValid() || !clickByX(view->viewport(), view->visualRect(row).center(), 1, 1,
                                                    i == 0 ? "" : "ctrl"))
            return false;
    }
    return waitFor([&] {
        std::vector<int> held = window.control(id)->selectedItems();
        std::vector<int> wanted = rows;
        std::sort(held.begin(), held.end());
        std::sort(wanted.begin(), wanted.end());
        return rows.size() == 1 ? window.control(id)->selection() == rows[0] : held == wanted;
    }, 10);
}
inline bool selectRow(plat::Window& window, int id, int row) { return selectRows(window, id, {row}); }

// The person's hand on one window: a tab or a row chosen, a button
// clicked, a number typed into a spin box, by the mouse and the keys through
// the X server; a step the hand cannot take fails the case.
class ByHand {
public:
    explicit ByHand(plat::Window& window) : window_(window) {}
    // The tab of a tab bar, the row of a list, the item of a combo box.
    void select(int id, int at)
    {
        const bool tabs = qobject_cast<QTabBar*>(shownControl(window_, id)) != nullptr;
        EXPECT_TRUE(tabs ? chooseTabAt(window_, id, at) : selectRow(window_, id, at))
            << "item " << at << " of control " << id << " cannot be chosen by hand";
    }
    void selectItems(int id, const std::vector<int>& rows)
    {
        EXPECT_TRUE(selectRows(window_, id, rows)) << "the rows of control " << id << " cannot be chosen by hand";
    }
    void click(int id) { EXPECT_TRUE(clickControl(window_, id)) << "control " << id << " cannot be clicked by hand"; }
    // The spin box's number selected and typed over.
    void setValue(int id, int value)
    {
        QWidget* spin = shownControl(window_, id);
        // Its text, left of the arrows.
        const bool typed = spin && clickByX(spin, QPoint(spin->width() / 3, spin->height() / 2)) && keyByX("ctrl+a") &&
                           typeByX(std::to_string(value));
        EXPECT_TRUE(typed && waitFor([&] { return window_.control(id)->value() == value; }, 10))
            << "the value " << value << " cannot be typed into control " << id;
    }

private:
    plat::Window& window_;
};

} // namespace qantest
