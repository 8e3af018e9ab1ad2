// integration/office/mailhost/mailwindows.cpp — the explorer, the inspectors
// and their command bars as Qt widgets.

#include "integration/office/mailhost/mailwindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace mailhost {

namespace {
// Shows a mail store in Qt windows and presents them through the office and mail interfaces.
// HostApplication opens an explorer or an inspector and then tells its sink, which can fill the
// window's bars with controls. A click on a control runs its handler and then the shared
// afterClick hook, which leads to itemsChanged and so to a rebuilt item list. An inspector passes
// typing, sending and closing on to its StoreItem, and the item answers through its closed and
// changed hooks. A closing window reports to windowGone, so that the application drops its pointer
// to it.
constexpr std::int32_t kNoSuchBar = static_cast<std::int32_t>(0x80004005u);
QString q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

// ---- command bars ---------------------------------------------------------------------------

QtControl::QtControl(QWidget* owner, QAction* action, int type, int id)
    : owner_(owner), action_(action), type_(type), id_(id)
{
    QObject::connect(action_, &QAction::triggered, [this] {
        bool cancelDefault = false;
        if (handler_) {
            ClickHandler keep = handler_;   // a click may take the bar down
            keep(*this, cancelDefault);
        }
        // The handler may have destroyed this control, so nothing after it may read a member;
        // afterClick is static and needs none.
        if (afterClick())
            afterClick()();
    });
}

std::function<void()>& QtControl::afterClick()
{
    // One hook for the controls of all windows, returned by reference so that the application can
    // set and clear it. It is empty until openExplorer assigns it.
    static std::function<void()> run;
    return run;
}

QtControl::~QtControl()
{
    // The owner must still be alive here. The action is deleted later rather than at once because
    // this destructor can run inside the action's own triggered signal.
    if (action_) {
        owner_->removeAction(action_);
        action_->deleteLater();
    }
}

std::string QtControl::caption() { return action_->text().toStdString(); }
void QtControl::setCaption(const std::string& caption)
{
    action_->setText(q(caption));
    // The object name follows the caption, so a lookup by object name finds the action under its
    // present text.
    action_->setObjectName(q(caption));
}
void QtControl::setEnabled(bool enabled) { action_->setEnabled(enabled); }
void QtControl::setVisible(bool visible) { action_->setVisible(visible); }
void QtControl::setPicture(const std::string& imageFile) { action_->setIcon(QIcon(q(imageFile))); }
void QtControl::reset()
{
    // Only the handler and the visibility are reset. The control keeps its place in the list, its
    // caption, tag and parameter, so find still returns it.
    handler_ = {};
    action_->setVisible(false);
}

office::Controls& QtControl::controls()
{
    // The menu is made on the first call and kept. It has to exist before the children, since they
    // add their actions to it. The static counter is shared by all popups, so the first child made
    // gets id 9001 and numbering goes on across menus.
    if (!children_) {
        menu_ = std::make_unique<QMenu>();
        action_->setMenu(menu_.get());
        static int nextId = 9000;
        children_ = std::make_unique<QtControls>(menu_.get(), &nextId);
    }
    return *children_;
}

office::Control* QtControls::find(const std::string& caption)
{
    // Exact comparison with the action's text; hidden controls count too, and with equal captions
    // the first one wins.
    for (auto& c : list_)
        if (c->caption() == caption)
            return c.get();
    return nullptr;
}

office::Control& QtControls::add(int type, std::optional<int> before, bool)
{
    auto* action = new QAction(owner_);
    QAction* ahead = nullptr;
    // The position counts from 1: with three controls, 1 puts the new one in front of list_[0] and
    // 3 in front of list_[2]. Without a position, or with 0 or 4, ahead stays null and
    // insertAction appends.
    if (before && *before >= 1 && *before <= count())
        ahead = list_[static_cast<std::size_t>(*before - 1)]->action();
    owner_->insertAction(ahead, action);
    auto control = std::make_unique<QtControl>(owner_, action, type, ++*nextId_);
    // A popup gets its menu right away, so that its tool button opens it on a plain click. Inside
    // a menu the cast to QToolBar gives null, and the action shows as a submenu.
    if (type == office::kControlPopup) {
        control->controls();
        if (auto* bar = qobject_cast<QToolBar*>(owner_))
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button->setPopupMode(QToolButton::InstantPopup);
    }
    // Keeps list_ in the same order as the owner's actions, on which later positions rely. A
    // non-null ahead implies that before has a value. The returned reference is to the control on
    // the heap, so it survives a later growth of the vector.
    const auto at = ahead ? list_.begin() + (*before - 1) : list_.end();
    return **list_.insert(at, std::move(control));
}

namespace {
// Tells of a bar's buttons added, changed or taken away.
class BarChangeFilter final : public QObject {
public:
    BarChangeFilter(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        // Show and Hide count as well, because fitRows leaves hidden bars out of its sum.
        if (t == QEvent::ActionAdded || t == QEvent::ActionChanged || t == QEvent::ActionRemoved ||
            t == QEvent::Show || t == QEvent::Hide)
            changed_();
        // The event is only observed; the bar still gets it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};
} // namespace

QtBar::QtBar(QToolBar* bar, int* nextId) : bar_(bar), controls_(bar, nextId) {}
std::string QtBar::name() { return bar_->windowTitle().toStdString(); }
void QtBar::setVisible(bool visible) { bar_->setVisible(visible); }

// Position 0 is left, 2 right, 3 bottom, and any other value top. Names are not checked for
// duplicates; item returns the first bar with a name.
office::CommandBar& QtBars::add(const std::string& name, int position, bool, bool)
{
    auto* bar = new QToolBar(q(name), window_);
    bar->setObjectName(q(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const Qt::ToolBarArea area = position == 0   ? Qt::LeftToolBarArea
                                 : position == 2 ? Qt::RightToolBarArea
                                 : position == 3 ? Qt::BottomToolBarArea
                                                 : Qt::TopToolBarArea;
    window_->addToolBar(area, bar);
    // Buttons come and go and change their texts after the bar is made: the
    // rows are fitted again once the changes are done.
    auto* fitter = new BarChangeFilter(bar, [this] {
        // A burst of changes leads to one fitting: the first queues it and the rest return here
        // until fitRows clears the flag.
        if (fitQueued_)
            return;
        fitQueued_ = true;
        // With the window as the timer's context, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, window_, [this] { fitRows(); });
    });
    bar->installEventFilter(fitter);
    bars_.push_back(std::make_unique<QtBar>(bar, &nextId_));
    return *bars_.back();
}

// Adds up the widths of the top bars and breaks the row before a bar that would not fit. With a
// window 900 wide and bars of 400, 300 and 350, the sum reaches 700, 700 + 350 exceeds 900, and
// the third bar starts a new row with used at 350. Breaks once put in stay, and a later run starts
// counting from 0 at them.
void QtBars::fitRows()
{
    fitQueued_ = false;
    const int room = window_->width();
    int used = 0;
    for (const auto& b : bars_) {
        QToolBar* bar = b->toolBar();
        // isVisibleTo asks whether the bar would show along with its window, so the answer is also
        // right before the window itself is shown.
        if (window_->toolBarArea(bar) != Qt::TopToolBarArea || !bar->isVisibleTo(window_) || bar->actions().isEmpty())
            continue;
        const int width = bar->sizeHint().width();
        if (window_->toolBarBreak(bar))
            used = 0;
        else if (used > 0 && used + width > room) {
            // Reached only with used above 0, so a bar wider than the window gets no break when it
            // already stands first in its row.
            window_->insertToolBarBreak(bar);
            used = 0;
        }
        used += width;
    }
}

// A missing bar is an error, not a null result. activeMenuBar depends on this lookup, which is why
// both window constructors add "Menu Bar" early.
office::CommandBar& QtBars::item(const std::string& name)
{
    for (auto& b : bars_)
        if (b->name() == name)
            return *b;
    throw office::HostError{kNoSuchBar, "no bar " + name};
}

// ---- the item list ----------------------------------------------------------------------------

void ItemListModel::show(Store::Folder* folder)
{
    // The reset makes attached views drop their indexes, and with them the selection;
    // ExplorerWindow::refresh puts that back.
    beginResetModel();
    folder_ = folder;
    rows_.clear();
    if (folder_)
        for (auto& i : folder_->items)
            if (!i->deleted())
                rows_.push_back(i.get());
    endResetModel();
}

void ItemListModel::refresh() { show(folder_); }

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    ItemData& d = rows_[static_cast<std::size_t>(index.row())]->data();
    // Looks up with find, so that painting the list never adds empty properties to an item.
    const auto get = [&](const char* name) {
        const auto it = d.props.find(name);
        return it == d.props.end() ? QString() : q(it->second);
    };
    switch (index.column()) {
    // Class 40 is a contact and 26 an appointment, as in InspectorWindow::caption. A contact thus
    // shows its name and company, and an appointment its start in the last column; a missing
    // property shows as empty text.
    case 0: return d.itemClass == 40 ? get("FullName") : get("Subject");
    case 1: return d.itemClass == 40 ? get("CompanyName") : get("SenderName");
    default: return d.itemClass == 26 ? get("Start") : get("SentOn");
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const char* names[] = {"Subject", "From", "Date"};
    return section >= 0 && section < 3 ? QString(names[section]) : QVariant();
}

StoreItem* ItemListModel::itemAt(int row) const
{
    // Row -1, which an invalid index reports, also gives null, so callers can pass a current index
    // unchecked.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

// ---- the explorer --------------------------------------------------------------------------------

ExplorerWindow::ExplorerWindow(HostApplication& app, Store& store) : app_(app), store_(store), bars_(this)
{
    setWindowTitle("Inbox - Mail");
    setObjectName("explorer");
    bars_.add("Menu Bar", 1, true, false);
    auto* split = new QSplitter(this);
    folders_ = new QTreeWidget(split);
    folders_->setObjectName("folders");
    folders_->setHeaderHidden(true);
    for (const Store::Folder& f : store_.folders())
        new QTreeWidgetItem(folders_, QStringList{q(f.name)});
    list_ = new QTableView(split);
    list_->setObjectName("items");
    list_->setModel(&model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    split->setStretchFactor(1, 3);
    setCentralWidget(split);
    // Connected before the first folder is made current at the end of the constructor, so that
    // this same handler fills the list at the start.
    connect(folders_, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        if (now)
            showFolder(now->text(0).toStdString());
    });
    connect(list_, &QTableView::doubleClicked, [this](const QModelIndex& index) {
        // The model knows only the raw pointer, while the inspector needs shared ownership, so the
        // store is searched for the matching shared_ptr.
        if (StoreItem* item = model_.itemAt(index.row()))
            for (auto& f : store_.folders())
                for (auto& i : f.items)
                    if (i.get() == item)
                        app_.openInspector(i);
    });
    resize(900, 560);
    if (!store_.folders().empty())
        folders_->setCurrentItem(folders_->topLevelItem(0));
}

ExplorerWindow::~ExplorerWindow() = default;

void ExplorerWindow::showFolder(const std::string& name)
{
    model_.show(store_.folder(name));
    setWindowTitle(q(name + " - Mail"));
}

void ExplorerWindow::refresh()
{
    // Remembers items, not rows, since rows shift. If C in row 2 is selected and A in row 0 is
    // deleted, the rebuilt list has C in row 1 and that row is selected again.
    const std::vector<StoreItem*> kept = chosen();
    const StoreItem* current = model_.itemAt(list_->currentIndex().row());
    model_.refresh();
    QItemSelection again;
    QModelIndex currentAgain;
    for (int row = 0; row < model_.rowCount(); ++row) {
        StoreItem* i = model_.itemAt(row);
        if (std::find(kept.begin(), kept.end(), i) != kept.end())
            again.select(model_.index(row, 0), model_.index(row, model_.columnCount() - 1));
        if (i == current)
            currentAgain = model_.index(row, 0);
    }
    // NoUpdate moves the current index without touching the selection, which the next statement
    // sets as a whole.
    if (currentAgain.isValid())
        list_->selectionModel()->setCurrentIndex(currentAgain, QItemSelectionModel::NoUpdate);
    list_->selectionModel()->select(again, QItemSelectionModel::ClearAndSelect);
}

std::vector<StoreItem*> ExplorerWindow::chosen() const
{
    std::vector<StoreItem*> out;
    if (!list_->selectionModel())
        return out;
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // The selection model promises no order; sorting makes item(1) the topmost selected row.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& r : rows)
        if (StoreItem* i = model_.itemAt(r.row()); i && !i->deleted())
            out.push_back(i);
    return out;
}

int ExplorerWindow::count() { return static_cast<int>(chosen().size()); }

mail::Item& ExplorerWindow::item(int index)
{
    // The selection is read anew on each call, so an index from 1 to count() holds only as long as
    // the selection does not change.
    const std::vector<StoreItem*> items = chosen();
    if (index < 1 || index > static_cast<int>(items.size()))
        throw office::HostError{static_cast<std::int32_t>(0x8002000Bu), "no such item"};
    return *items[static_cast<std::size_t>(index - 1)];
}

void ExplorerWindow::closeEvent(QCloseEvent* event)
{
    if (sink_)
        sink_->windowClose();
    // Cleared after the call, so a second close event does not notify the sink again.
    sink_ = nullptr;
    app_.windowGone(this);
    event->accept();
}

// ---- an inspector ---------------------------------------------------------------------------------

InspectorWindow::InspectorWindow(HostApplication& app, std::shared_ptr<StoreItem> item)
    : app_(app), item_(std::move(item)), bars_(this)
{
    setObjectName("inspector");
    // Nobody else owns the window: openInspector creates it, and Qt deletes it after an accepted
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    bars_.add("Menu Bar", 1, true, false);
    auto* page = new QWidget(this);
    auto* form = new QFormLayout;
    ItemData& d = item_->data();
    // Operator [] adds a missing property as empty text, so caption treats an empty title like a
    // missing one.
    subject_ = new QLineEdit(q(d.itemClass == 40 ? d.props["FullName"] : d.props["Subject"]), page);
    subject_->setObjectName("subject");
    // Made for every kind of item and hidden unless it is a message (class 43), so the connection
    // below needs no null check.
    to_ = new QLineEdit(q(d.props["To"]), page);
    to_->setObjectName("to");
    body_ = new QPlainTextEdit(q(d.body), page);
    body_->setObjectName("body");
    attachments_ = new QListWidget(page);
    attachments_->setObjectName("attachments");
    attachments_->setMaximumHeight(90);
    form->addRow("Subject:", subject_);
    if (d.itemClass == 43)
        form->addRow("To:", to_);
    else
        to_->hide();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(body_, 1);
    layout->addWidget(new QLabel("Attachments:", page));
    layout->addWidget(attachments_);
    auto* buttons = new QHBoxLayout;
    if (d.itemClass == 43) {
        auto* sendButton = new QPushButton("Send", page);
        sendButton->setObjectName("send");
        connect(sendButton, &QPushButton::clicked, [this] { send(); });
        buttons->addWidget(sendButton);
    }
    buttons->addStretch(1);
    auto* closeButton = new QPushButton("Close", page);
    closeButton->setObjectName("close");
    connect(closeButton, &QPushButton::clicked, [this] { close(); });
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    setCentralWidget(page);
    // textEdited comes only from the user's typing, not from text set by code.
    connect(subject_, &QLineEdit::textEdited, [this](const QString& t) {
        item_->edit(item_->itemClass() == 40 ? "FullName" : "Subject", t.toStdString());
    });
    connect(to_, &QLineEdit::textEdited, [this](const QString& t) { item_->edit("To", t.toStdString()); });
    connect(body_, &QPlainTextEdit::textChanged, [this] {
        // textChanged also fires for changes made by code, so the item is edited only when the
        // text really differs from its body.
        if (body_->toPlainText().toStdString() != item_->data().body)
            item_->edit("Body", body_->toPlainText().toStdString());
    });
    item_->closed = [this] { itemClosed(); };
    item_->changed = [this] { refreshAttachments(); };
    refreshAttachments();
    setWindowTitle(q(caption()));
    resize(640, 480);
}

InspectorWindow::~InspectorWindow()
{
    // The item is shared with the store and can outlive this window, and its hooks capture this.
    if (item_) {
        item_->closed = nullptr;
        item_->changed = nullptr;
    }
}

std::string InspectorWindow::caption()
{
    const ItemData& d = item_->data();
    const auto it = d.props.find(d.itemClass == 40 ? "FullName" : "Subject");
    const std::string title = it == d.props.end() || it->second.empty() ? "Untitled" : it->second;
    const char* kind = d.itemClass == 40 ? "Contact" : d.itemClass == 26 ? "Appointment" : "Message";
    return title + " - " + kind;
}

void InspectorWindow::refreshAttachments()
{
    attachments_->clear();
    for (const ItemFile& f : item_->data().files)
        attachments_->addItem(q(f.name));
}

void InspectorWindow::send()
{
    std::string error;
    // A failed send without a reason shows no message box.
    if (!item_->userSend(&error) && !error.empty())
        QMessageBox::warning(this, "Mail", q(error));
    app_.itemsChanged();
}

void InspectorWindow::itemClosed()
{
    // The item closed (by the user, the add-in or a send): the window goes
    // once the event that closed it has returned.
    if (closing_)
        return;
    // Stops a repeated notice, and lets closeEvent accept without asking the item a second time.
    closing_ = true;
    if (sink_)
        sink_->windowClose();
    sink_ = nullptr;
    app_.windowGone(this);
    // As the close waits for the event loop, callers such as send can still use their members
    // after the item has closed.
    QTimer::singleShot(0, this, [this] { QMainWindow::close(); });
}

void InspectorWindow::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    const bool closed = item_->userClose([this] {
        const auto answer = QMessageBox::question(this, "Mail", "Save the changes to this item?",
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // These are IDYES (6), IDNO (7) and IDCANCEL (2), the answers userClose expects;
        // dismissing the box counts as cancel.
        return answer == QMessageBox::Yes ? 6 : answer == QMessageBox::No ? 7 : 2;
    });
    // Refreshed even when the close was refused, since the attempt may have changed the item.
    app_.itemsChanged();
    if (!closed) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- the application -------------------------------------------------------------------------------

ExplorerWindow& HostApplication::openExplorer()
{
    QtControl::afterClick() = [this] { itemsChanged(); };
    // Stored before the sink is told, so that activeExplorer already returns the window inside
    // newExplorer.
    explorer_ = new ExplorerWindow(*this, store_);
    explorer_->show();
    if (sink_)
        sink_->newExplorer(*explorer_);
    return *explorer_;
}

InspectorWindow& HostApplication::openInspector(std::shared_ptr<StoreItem> item)
{
    auto* window = new InspectorWindow(*this, std::move(item));
    // The inspector opened last is the active one until it goes or another opens.
    inspector_ = window;
    window->show();
    if (sink_)
        sink_->newInspector(*window);
    return *window;
}

// The static hook outlives this object and captures it.
HostApplication::~HostApplication() { QtControl::afterClick() = nullptr; }

void HostApplication::windowGone(QMainWindow* window)
{
    if (window == explorer_)
        explorer_ = nullptr;
    // When an older inspector closes, the pointer to a newer one stays.
    if (window == inspector_)
        inspector_ = nullptr;
}

void HostApplication::itemsChanged()
{
    if (explorer_)
        explorer_->refresh();
}

} // namespace mailhost
