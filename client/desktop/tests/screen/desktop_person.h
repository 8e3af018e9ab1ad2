// client/desktop/tests/screen/desktop_person.h — the person in front of the
// desktop on a virtual X display: answers the dialogs as they come, presses
// buttons once they are enabled, chooses menu items with the mouse, drops
// files from the file manager, fills in the new-document form; and what the
// screen tests read off the desktop's document list.
#pragma once

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "core/util/msg/dmmsg.h"
#include "server/repository/holdfast/holdfast.h"
#include "platform/filedialog.h"
#include "platform/windowlist.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"
#include "tests/support/x_drag.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace desktopscreen {

using desktoptest::Desktop;
using screentest::kLoginPassword;
using screentest::chooseFromMenu;
using screentest::clickByX;
using screentest::keyByX;
using screentest::typeByX;
using screentest::kLoginUser;
using screentest::statusWindow;
using screentest::waitUntil;
namespace fs = std::filesystem;

inline constexpr int kNewDocClass = 13691;    // the new-document form's class, OK and title
inline constexpr int kNewDocOk = 13651;
inline constexpr int kNewDocTitle = 12000;
inline constexpr int kTransitionGo = 2201;    // the transition dialog's Transition and Done buttons
inline constexpr int kTransitionDone = 2202;
inline constexpr int kTransitionRoles = 2208;   // and its choices of role and route
inline constexpr int kTransitionRoutes = 2212;

inline QString controlName(int id) { return QStringLiteral("control-%1").arg(id); }

// The control of a dialog that has the keyboard, by its id; 0 for none.
inline int focusedControl(QWidget* dialog)
{
    for (QWidget* w = QApplication::focusWidget(); w && w != dialog; w = w->parentWidget())
        if (w->objectName().startsWith("control-"))
            return w->objectName().mid(8).toInt();
    return 0;
}

// Saves what the person sees as a PNG (the name without ".png") and checks
// its layout.
inline void shootScreen(QWidget* shown, const std::string& name, bool framedForm = false)
{
    plat::gui::refreshNow();
    QCoreApplication::processEvents();
    qantest::ScreenCheckOptions options;
    options.framesHoldControls = framedForm;
    qantest::checkWidgetOnScreen(shown, QString(qantest::screenshotFolder()), name + ".png", options);
}

// What a dialog shows, for a failure's message.
inline std::string describe(QWidget* dialog)
{
    std::string seen = "\"" + dialog->windowTitle().toStdString() + "\"";
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith("control-") || !w->isVisibleTo(dialog))
            continue;
        seen += " | " + w->objectName().toStdString() + " " + w->metaObject()->className();
        if (auto* label = qobject_cast<QLabel*>(w))
            seen += " '" + label->text().toStdString() + "'";
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            seen += " '" + edit->text().toStdString() + "'";
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            seen += " '" + button->text().toStdString() + "'";
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            seen += " '" + combo->currentText().toStdString() + "' of " + std::to_string(combo->count());
        else if (const QVariant text = w->property("plainText"); text.isValid())
            seen += " '" + text.toString().toStdString() + "'";
    }
    return seen;
}

// The person in front of the screen, answering the dialogs as they come:
// each expected dialog, known by a control it has, is photographed and
// answered once; the login is answered with the password whenever it comes;
// any other dialog is noted with what it shows and closed.
class Person {
public:
    struct Answer {
        std::string step;
        int knownBy;   // a control the dialog has
        std::function<void(QWidget*)> answer;
        bool framedForm = false;
    };

    // Pictures of the dialogs are named from the prefix.
    explicit Person(std::string prefix = "document-life-") : prefix_(std::move(prefix))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(100);
    }
    // The dialog the person expects next.
    void expect(Answer answer) { expected_.push_back(std::move(answer)); }
    bool allAnswered() const { return expected_.empty(); }
    int logins() const { return logins_; }
    const std::vector<std::string>& unexpected() const { return unexpected_; }

private:
    void look()
    {
        // A message box the person closed has ended only once its call has
        // returned to the program, which then gives the window below the
        // keyboard back: an answer begun before that would run inside the
        // box's own loop, which cannot return until the answer has, and the
        // window below would wait for the keyboard in vain. The box goes as
        // its call returns.
        if (answered_ && answered_->objectName() == "message-box" && !answered_->isVisible())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered_)
            return;   // none, or answered and at work
        // A dialog is known by a control it has; a message box by a button.
        const bool messageBox = modal->objectName() == "message-box";
        auto has = [&](int id) {
            return modal->findChild<QWidget*>(messageBox ? QStringLiteral("button-%1").arg(id) : controlName(id)) !=
                   nullptr;
        };
        if (has(kLoginUser) && has(kLoginPassword)) {
            answered_ = modal;
            ++logins_;
            act(modal, [](QWidget* login) {
                auto* user = login->findChild<QLineEdit*>(controlName(kLoginUser));
                if (user->text().isEmpty() && clickByX(user))
                    typeByX(screentest::kAdmin);
                if (clickByX(login->findChild<QLineEdit*>(controlName(kLoginPassword))))
                    typeByX(screentest::kPassword);
                clickByX(login->findChild<QPushButton*>(controlName(plat::IDOK)));
            });
            return;
        }
        const auto known = std::find_if(expected_.begin(), expected_.end(), [&](const Answer& a) {
            return has(a.knownBy);
        });
        if (known == expected_.end()) {
            unexpected_.push_back(describe(modal));
            answered_ = modal;
            shootScreen(modal, prefix_ + "unexpected-" + std::to_string(unexpected_.size()), true);
            if (auto* ok = modal->findChild<QPushButton*>(controlName(plat::IDOK)); ok && ok->isEnabled())
                act(modal, [](QWidget* d) { clickByX(d->findChild<QPushButton*>(controlName(plat::IDOK))); });
            else
                modal->close();
            return;
        }
        Answer answer = std::move(*known);
        expected_.erase(known);
        answered_ = modal;
        if (!messageBox)   // the toolkit's own box has no controls of ours to check
            shootScreen(modal, prefix_ + answer.step, answer.framedForm);
        act(modal, std::move(answer.answer));
    }

    // The answer runs outside this look, so that the person still sees the
    // dialogs that it brings up (a timer is not called again while its own
    // call runs).
    static void act(QWidget* dialog, std::function<void(QWidget*)> answer)
    {
        QTimer::singleShot(0, dialog, [dialog, answer = std::move(answer)] { answer(dialog); });
    }

    std::string prefix_;
    QTimer timer_;
    QPointer<QWidget> answered_;
    std::vector<Answer> expected_;
    std::vector<std::string> unexpected_;
    int logins_ = 0;
};

// Clicks the button once the dialog enables it; a dialog that does not is
// noted and closed, so that the command ends.
inline void pressWhenEnabled(QWidget* dialog, int button)
{
    auto* pushed = dialog->findChild<QPushButton*>(controlName(button));
    if (!pushed || !waitUntil([&] { return pushed->isEnabled(); }, 30)) {
        ADD_FAILURE() << "button " << button << " is not there to press: " << describe(dialog);
        dialog->close();
        return;
    }
    if (!clickByX(pushed)) {
        ADD_FAILURE() << "button " << button << " is not shown to press: " << describe(dialog);
        dialog->close();
    }
}

// How the person picks an item of a drop-down list: its popup opened with a
// click, then the item clicked, or moved to with the arrow keys and taken
// with Return.
enum class PickBy { kClick, kKeys };

// Picks the item with the text from the combo box's popup, by real input
// events. False (with the reason) when the item is not offered or the
// popup does not open.
inline bool pickFromPopup(QComboBox* combo, const QString& text, PickBy how, std::string* why = nullptr)
{
    const int index = text.isEmpty() ? 0 : combo->findText(text);
    if (index < 0 || index >= combo->count()) {
        if (why)
            *why = "no item '" + text.toStdString() + "' of " + std::to_string(combo->count());
        return false;
    }
    // The popup taken once the X server shows it: the keys go where it
    // holds the keyboard.
    QAbstractItemView* popup = qantest::popupOpenedByX(combo, why);
    if (!popup)
        return false;
    const QModelIndex item = popup->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    if (how == PickBy::kClick) {
        // A long list shows the item once scrolled to, as the person scrolls.
        popup->scrollTo(item);
        if (!screentest::clickRowByX(popup, item)) {
            if (why)
                *why = "the item is not shown in the popup";
            return false;
        }
    } else {
        // The keys go where the popup holds the keyboard.
        std::string keys;
        int row = popup->currentIndex().isValid() ? popup->currentIndex().row() : -1;
        for (; row < index; ++row)
            keys += " Down";
        for (; row > index; --row)
            keys += " Up";
        if (!keyByX(keys + " Return")) {
            if (why)
                *why = "the keys could not be sent";
            return false;
        }
    }
    return true;
}

// The new-document form answered as the person does: the class picked from
// its popup (the first one offered, unless one is named), then the title its
// form asks for typed. False (the form closed) when the class is not offered
// or the title field does not come.
inline bool fillNewDocumentForm(QWidget* form, const char* titleText, const QString& className = {},
                                PickBy how = PickBy::kClick)
{
    auto* classes = form->findChild<QComboBox*>(controlName(kNewDocClass));
    std::string why;
    if (!classes || !pickFromPopup(classes, className, how, &why)) {
        ADD_FAILURE() << "the class " << className.toStdString() << " cannot be picked (" << why
                      << "): " << describe(form);
        form->close();
        return false;
    }
    // A class chosen builds the form's fields anew, the class list with them.
    QLineEdit* title = nullptr;
    if (!waitUntil([&] {
            classes = form->findChild<QComboBox*>(controlName(kNewDocClass));
            title = form->findChild<QLineEdit*>(controlName(kNewDocTitle));
            return classes && !classes->currentText().isEmpty() &&
                   (className.isEmpty() || classes->currentText() == className) && title && title->isVisible();
        }, 10)) {
        ADD_FAILURE() << "no class chosen or no title field: " << describe(form);
        form->close();
        return false;
    }
    if (!clickByX(title) || !typeByX(titleText)) {
        ADD_FAILURE() << "the title cannot be typed: " << describe(form);
        form->close();
        return false;
    }
    return true;
}

// The file dialog answered as the person does: the file's path typed into
// its name field, Open pressed.
inline void openFile(QWidget* dialog, const fs::path& file)
{
    auto* name = dialog->findChild<QLineEdit*>(controlName(plat::kFileDialogName));
    if (!name) {
        ADD_FAILURE() << "no file name field: " << describe(dialog);
        dialog->close();
        return;
    }
    if (!clickByX(name) || !keyByX("ctrl+a") || !typeByX(file.string())) {
        ADD_FAILURE() << "the file name cannot be typed: " << describe(dialog);
        dialog->close();
        return;
    }
    pressWhenEnabled(dialog, plat::IDOK);
}

// The list bar's Refresh button, clicked.
inline void refreshList(QWidget* window)
{
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove('&') == "Refresh") {
            if (!clickByX(button))
                ADD_FAILURE() << "the Refresh button cannot be clicked";
            return;
        }
    ADD_FAILURE() << "no Refresh button";
}

// Refresh pressed until the list shows what the condition asks, as the
// person presses it again when nothing changed: the desktop drops a
// command that comes while another still runs (the add that a drop
// started, reading its document back), so one press may do nothing.
inline bool refreshUntil(QWidget* window, const std::function<bool()>& shown, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!shown()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        refreshList(window);
        if (waitUntil(shown, 5))
            return true;
    }
    return true;
}


// Whether the desktop's window takes the person's clicks and drops: it is
// enabled and no step's status window shows. While the desktop reads what
// a selection shows (the library's root once the login is through) its
// window is disabled and greyed, and a drop let go then is refused.
inline bool desktopReady(const QWidget* window)
{
    return window->isEnabled() && statusWindow() == nullptr;
}

// The person waits until the desktop is ready before he drops or clicks on
// it after the login: the folders show in the tree before the desktop has
// read the library's root, and a drop let go meanwhile was refused.
inline bool waitTillReady(const QWidget* window, int seconds = 90)
{
    return waitUntil([&] { return desktopReady(window); }, seconds);
}

// Whether the desktop was seen busy while a drag went on over its window:
// at each drag event the program takes in, and every few milliseconds in
// between (the desktop's own steps take events in too).
class BusyWhileDragged : public QObject {
public:
    explicit BusyWhileDragged(QWidget* window) : window_(window)
    {
        qApp->installEventFilter(this);
        QObject::connect(&look_, &QTimer::timeout, this, [this] { look(); });
        look_.start(10);
    }
    ~BusyWhileDragged() override { qApp->removeEventFilter(this); }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
            look();
        return false;
    }

private:
    void look() { seen_ = seen_ || (window_ && !desktopReady(window_)); }

    QPointer<QWidget> window_;
    QTimer look_;
    bool seen_ = false;
};

// Files dragged from the file manager and let go over the point of the
// window, by the person's mouse through the X server, once the desktop is
// ready: the drop reaches the widget under the point that takes drops, as
// the windowing system finds it. A drop refused while the desktop became
// busy under it (its window disabled for a step) is made again, as the
// person makes it again once the desktop is ready; one refused while the
// desktop stayed ready is not.
// True when the drop was taken.
inline bool dropFiles(QWidget* window, QPoint at, const std::vector<fs::path>& files)
{
    std::vector<std::string> names;
    for (const fs::path& f : files)
        names.push_back(f.string());
    std::string ended;
    bool busy = true;
    for (int attempt = 0; attempt < 3 && busy; ++attempt) {
        if (!waitTillReady(window)) {
            ADD_FAILURE() << "the desktop stays busy: enabled " << window->isEnabled() << ", status window "
                          << (statusWindow() != nullptr);
            return false;
        }
        const BusyWhileDragged seen(window);
        ended = qantest::dragFilesByX(window->mapToGlobal(at), names);
        busy = ended == "none" && seen.seen();
    }
    EXPECT_TRUE(ended == "copy" || ended == "move") << "the drop ended: " << ended << (busy ? " (desktop busy)" : "");
    return ended == "copy" || ended == "move";
}

// The documents of the list as the desktop hands them to other programs.
inline std::vector<DocId> listedDocuments(Desktop& desktop)
{
    plat::Variant ids;
    utlVyxList none{};
    vyxdmobj_DocIdListWriteToVariant(&ids, &none);
    std::vector<DocId> found;
    if (desktop.desktop->GetDesktopDocList(&ids, 1, nullptr, 0, nullptr, 0) != S_OK)
        return found;
    utlVyxList handed{};
    if (vyxdmobj_DocIdListCreateFromVariant(&handed, &ids) == S_OK)
        for (DWORD i = 0; i < handed.dwNumInList; ++i)
            found.push_back(static_cast<const DocId*>(handed.pArray.get())[i]);
    vyxdmobj_DocIdListFree(&handed);
    return found;
}

inline int columnNamed(QAbstractItemModel* model, const QString& header)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

inline std::string cell(QAbstractItemModel* model, int row, int column)
{
    return column < 0 ? std::string() : model->index(row, column).data().toString().toStdString();
}

// The desktop's window as the person has it, sized to work in, with its
// folder tree and document list; null where the desktop does not show them.
struct DesktopView {
    QWidget* window = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeView* list = nullptr;
};

inline DesktopView viewOf(Desktop& desktop)
{
    DesktopView view;
    plat::gui::refreshNow();
    view.window = plat::gui::widgetOfWindow(desktop.window->handle());
    if (!view.window)
        return view;
    view.window->resize(1100, 800);
    view.tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(desktop.window->handle(), qandsk::kTree));
    view.list = qobject_cast<QTreeView*>(plat::gui::widgetOfControl(desktop.window->handle(), qandsk::kDocList));
    return view;
}

// For a failure's message: the dialogs the person did not expect, and the
// windows other than the desktop's that are still shown.
inline std::string dialogsShown(const Person& person, QWidget* window)
{
    std::string shown = ::testing::PrintToString(person.unexpected());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != window)
            shown += "\nshown: " + describe(top);
    return shown;
}

// The transition dialog answered as the person does: what it offers first
// noted as "role / route", Transition pressed, the dialog photographed under
// the name given, Done pressed.
inline std::function<void(QWidget*)> takeTransition(std::string& offered, std::string picture)
{
    return [&offered, picture = std::move(picture)](QWidget* dialog) {
        auto* roles = dialog->findChild<QComboBox*>(controlName(kTransitionRoles));
        auto* routes = dialog->findChild<QComboBox*>(controlName(kTransitionRoutes));
        offered = (roles ? roles->currentText().toStdString() : "no roles") + " / " +
                  (routes ? routes->currentText().toStdString() : "no routes");
        const auto lists = dialog->findChildren<QTreeView*>();
        EXPECT_FALSE(lists.empty()) << "the dialog lists no documents";
        for (QTreeView* list : lists)
            if (list->isVisibleTo(dialog) && !list->isHeaderHidden())
                qantest::checkColumnsShownWhole(list, picture);
        pressWhenEnabled(dialog, kTransitionGo);
        shootScreen(dialog, picture, true);
        pressWhenEnabled(dialog, kTransitionDone);
    };
}

// The documents of the library, every version of each.
inline std::size_t documentsInLibrary()
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    return repository.evaluate("/Document", hf::kQueryLanguage, {}).size();
}

// The lifecycle state of the library's one document, in its latest version.
inline std::string stateInLibrary()
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    const auto found = repository.evaluate("/Document", hf::kQueryLanguage, {});
    if (found.empty())
        return {};
    hf::ItemPtr latest = repository.itemFromPid(found[0]->pid().itemId);
    latest->retrieve(hf::kRetrieveAttributes);
    return latest->attribute("State").asText();
}

} // namespace desktopscreen
