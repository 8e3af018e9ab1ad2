// integration/office/mailhost/mailwindows.h — qanmailhost's windows: the
// explorer (folder tree, item list over a Qt model) and one inspector per
// open item, each with command bars the response object fills, and the
// application object over them.
#pragma once

#include "integration/office/mailhost/mailstore.h"

#include <QAbstractTableModel>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

// Declares the Qt side of the mail host: command bars made of tool bars and actions, a table model
// over a store folder, the two kinds of window, and the application object that links them. Each
// window holds a QtBars, which holds QtBar objects, whose controls can in turn hold a menu with
// controls of its own. The windows refer to the application and the store without owning them, so
// both must outlive the windows. Sinks are plain pointers set through advise, and are null while
// nobody listens.
class QTableView;
class QTreeWidget;
class QLineEdit;
class QPlainTextEdit;
class QListWidget;
class QToolBar;
class QAction;
class QMenu;

namespace mailhost {

// Declared ahead because controls and their lists contain each other.
class QtControls;

// One button or menu entry, wrapped around a QAction. Caption, picture, enabling and visibility
// live in the action; parameter and tag are kept here for the client and have no effect on the
// display.
class QtControl final : public office::Control {
public:
    QtControl(QWidget* owner, QAction* action, int type, int id);
    // Defined in the source file, where QMenu and QtControls are complete types, as the unique_ptr
    // members need for their deletion.
    ~QtControl() override;
    int type() override { return type_; }
    int id() override { return id_; }
    std::string caption() override;
    void setCaption(const std::string& caption) override;
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;
    // Accepted and ignored, as is the style: neither changes how the action looks.
    void setBeginGroup(bool) override {}
    void setStyle(int) override {}
    void setPicture(const std::string& imageFile) override;
    std::string parameter() override { return parameter_; }
    void setParameter(const std::string& p) override { parameter_ = p; }
    std::string tag() override { return tag_; }
    void setTag(const std::string& t) override { tag_ = t; }
    void reset() override;
    office::Controls& controls() override;
    void setClickHandler(ClickHandler handler) override { handler_ = std::move(handler); }
    QAction* action() const noexcept { return action_; }
    // Run after every click (the host shows what the command changed).
    static std::function<void()>& afterClick();

private:
    // Not owned. The destructor takes the action off this widget, so the widget must outlive the
    // control.
    QWidget* owner_;
    QAction* action_;
    int type_, id_;
    std::string parameter_, tag_;
    ClickHandler handler_;
    std::unique_ptr<QMenu> menu_;
    // Declared after menu_ and so destroyed before it: the child controls remove their actions
    // from that menu.
    std::unique_ptr<QtControls> children_;
};

// The ordered controls of one tool bar or one popup menu. It owns them, and destroying it takes
// their actions off the widget.
class QtControls final : public office::Controls {
public:
    QtControls(QWidget* owner, int* nextId) : owner_(owner), nextId_(nextId) {}
    int count() override { return static_cast<int>(list_.size()); }
    office::Control* find(const std::string& caption) override;
    office::Control& add(int type, std::optional<int> before, bool temporary) override;

private:
    QWidget* owner_;
    // A counter shared with other lists, raised before use. It belongs to QtBars for tool bars and
    // is a static for popup menus, so it outlives the list.
    int* nextId_;
    std::vector<std::unique_ptr<QtControl>> list_;
};

// A named bar over a QToolBar that the window owns. The window's layout decides the place, so the
// position reads as 0 and setting it does nothing.
class QtBar final : public office::CommandBar {
public:
    QtBar(QToolBar* bar, int* nextId);
    std::string name() override;
    void setVisible(bool visible) override;
    int left() override { return 0; }
    int top() override { return 0; }
    void setLeft(int) override {}
    void setTop(int) override {}
    office::Controls& controls() override { return controls_; }
    void showPopup() override {}
    QToolBar* toolBar() const noexcept { return bar_; }

private:
    QToolBar* bar_;
    QtControls controls_;
};

// A window's bars: tool bars of its main window.
class QtBars final : public office::CommandBars {
public:
    explicit QtBars(QMainWindow* window) : window_(window) {}
    office::CommandBar& add(const std::string& name, int position, bool menuBar, bool temporary) override;
    office::CommandBar& item(const std::string& name) override;
    // Throws when the window has no bar of that name.
    office::CommandBar& activeMenuBar() override { return item("Menu Bar"); }
    // Always empty; a control is found by its caption through QtControls::find.
    std::vector<office::Control*> findControls(int, int) override { return {}; }

    // The window's top bars in rows that fit its width: a bar that would
    // run past the window's edge (its buttons behind the bar's ">>") starts
    // a row of its own.
    void fitRows();

private:
    QMainWindow* window_;
    // The bars keep a pointer to nextId_ and a filter that captures this object, so it must stay
    // where it was built, as a member of its window.
    std::vector<std::unique_ptr<QtBar>> bars_;
    // Raised before use, so the first control of a window's bars gets 5001; each window counts on
    // its own.
    int nextId_ = 5000;
    // True from the first change of a bar until fitRows runs.
    bool fitQueued_ = false;
};

// Lists the items of one folder that are not deleted, in three columns. It works on a snapshot:
// changes in the folder show only after show or refresh.
class ItemListModel final : public QAbstractTableModel {
public:
    void show(Store::Folder* folder);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    StoreItem* itemAt(int row) const;
    void refresh();

private:
    // Points into the store's folder vector, so that vector must not reallocate while a folder is
    // shown.
    Store::Folder* folder_ = nullptr;
    std::vector<StoreItem*> rows_;
};

class HostApplication;

// The main window, which is also its own Selection: count and item answer from the rows selected
// in the table at the moment of the call.
class ExplorerWindow final : public QMainWindow, public mail::Explorer, public mail::Selection {
public:
    ExplorerWindow(HostApplication& app, Store& store);
    ~ExplorerWindow() override;
    // mail::Explorer
    mail::Selection& selection() override { return *this; }
    office::CommandBars* commandBars() override { return &bars_; }
    void advise(mail::WindowEvents* sink) override { sink_ = sink; }
    // mail::Selection
    int count() override;
    mail::Item& item(int index) override;
    void showFolder(const std::string& name);
    // The list read anew from the store, its selection kept on the items
    // still listed, as a mail program keeps it when a folder changes.
    void refresh();
    ItemListModel& model() noexcept { return model_; }
    QTableView* list() const noexcept { return list_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<StoreItem*> chosen() const;
    HostApplication& app_;
    Store& store_;
    // Destroyed before the base class deletes the window's child widgets, so the controls still
    // find their tool bars.
    QtBars bars_;
    ItemListModel model_;
    QTreeWidget* folders_ = nullptr;
    QTableView* list_ = nullptr;
    mail::WindowEvents* sink_ = nullptr;
};

// The window of one open item. The item decides whether a close or a send goes through; the window
// only asks it and follows its hooks.
class InspectorWindow final : public QMainWindow, public mail::Inspector {
public:
    InspectorWindow(HostApplication& app, std::shared_ptr<StoreItem> item);
    ~InspectorWindow() override;
    mail::Item* currentItem() override { return item_.get(); }
    std::string caption() override;
    bool isWordMail() override { return false; }
    office::CommandBars* commandBars() override { return &bars_; }
    void advise(mail::WindowEvents* sink) override { sink_ = sink; }
    void refreshAttachments();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void send();
    void itemClosed();
    HostApplication& app_;
    // Keeps the item alive for as long as the window is open.
    std::shared_ptr<StoreItem> item_;
    QtBars bars_;
    QLineEdit* subject_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QListWidget* attachments_ = nullptr;
    mail::WindowEvents* sink_ = nullptr;
    // Set once the item has closed; from then on a close event is accepted without a question.
    bool closing_ = false;
};

// Tracks one explorer and the latest inspector by plain pointers that it does not own. Both can be
// null, and windowGone clears them.
class HostApplication final : public mail::Application {
public:
    explicit HostApplication(Store& store) : store_(store) {}
    ~HostApplication() override;
    std::string name() override { return "Microsoft Outlook"; }
    std::string version() override { return "11.0"; }
    mail::Explorer* activeExplorer() override { return explorer_; }
    mail::Inspector* activeInspector() override { return inspector_; }
    void advise(mail::ApplicationEvents* sink) override { sink_ = sink; }

    ExplorerWindow& openExplorer();
    InspectorWindow& openInspector(std::shared_ptr<StoreItem> item);
    void windowGone(QMainWindow* window);
    Store& store() noexcept { return store_; }
    ExplorerWindow* explorer() const noexcept { return explorer_; }
    void itemsChanged();

private:
    Store& store_;
    mail::ApplicationEvents* sink_ = nullptr;
    ExplorerWindow* explorer_ = nullptr;
    InspectorWindow* inspector_ = nullptr;
};

} // namespace mailhost
