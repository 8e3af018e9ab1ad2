// platform/gui/qtview.cpp — Qt widgets for the window model.
//
// One ModelDialog per window, one widget per control, laid out generically.
// Signals of the widgets become UserInput calls; changes of the model mark
// the widgets dirty, and a queued call brings them back to the model's state
// (never inside a widget's own signal, where Qt does not like its widget
// being rebuilt).

#include "platform/gui/qtview.h"

#include "platform/control.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace plat::gui {
namespace {

constexpr int kPollMs = 10;                 // how often model messages and timers are delivered
constexpr int kMinimumWidth = 320;          // pixels; narrower dialogs cramp their fields
constexpr int kTreeHandleRole = Qt::UserRole + 1;
const char* const kControlProperty = "qanControl";
const char* const kMenuPathProperty = "qanMenuPath";

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string us(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A plain label shows '&' as it stands; drop the mnemonic marks ("&&" is one '&').
QString withoutMnemonics(const std::string& text)
{
    QString out;
    const QString in = qs(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == u'&' && i + 1 < in.size()) {
            ++i;
        }
        out += in[i];
    }
    return out;
}

bool isInputBesideLabel(ControlKind kind)
{
    return kind == ControlKind::kEdit || kind == ControlKind::kCombo || kind == ControlKind::kSpin ||
           kind == ControlKind::kDate || kind == ControlKind::kProgress;
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

class ModelDialog;

struct WindowWidgets {
    WindowHandle handle;
    QPointer<ModelDialog> dialog;
    std::map<int, QWidget*> widgets;
    int builtControls = -1;
    std::string builtMenu;   // the structure the menu bar was built from
    QMenuBar* menuBar = nullptr;
    std::set<int> dirty;
    bool allDirty = true;
    bool windowDirty = true;
    QEventLoop* loop = nullptr;
};

class QtView final : public WindowView {
public:
    const char* name() const noexcept override { return "qt"; }
    void windowCreated(Window& window) noexcept override;
    void windowDestroyed(Window& window) noexcept override;
    void windowChanged(Window& window) noexcept override;
    void controlChanged(Window& window, Control& control) noexcept override;
    bool runModal(Dialog& dialog) noexcept override;
    int messageBox(const MessageBoxRequest& request) noexcept override;
    UINT popupMenu(const PopupMenuRequest& request) noexcept override;
    void processEvents() noexcept override;
    int waitEvents(DWORD timeoutMs) noexcept override;
    Rect screen() const noexcept override;

    WindowWidgets* find(WindowHandle handle) noexcept
    {
        auto it = windows_.find(handle.id);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    void applyAll() noexcept;
    void markDirty(WindowHandle handle, int controlId) noexcept;
    bool applying() const noexcept { return applying_ > 0; }

private:
    void schedule() noexcept;
    void apply(WindowWidgets& ww) noexcept;
    void build(WindowWidgets& ww, Window& window);
    QWidget* makeWidget(WindowWidgets& ww, Control& control, QWidget* parent);
    void reflect(WindowWidgets& ww, Control& control);
    void reflectWindow(WindowWidgets& ww, Window& window);
    void buildMenuBar(WindowWidgets& ww, Window& window);
    void ensurePolling();

    std::map<std::uint32_t, std::unique_ptr<WindowWidgets>> windows_;
    bool queued_ = false;
    int applying_ = 0;
    QTimer* poll_ = nullptr;
};

QtView& view()
{
    static QtView* v = new QtView;
    return *v;
}

// Runs an action of the user on the window, then brings the control's widget
// back to the model's state (which the action may have refused).
template <class F>
void forward(WindowHandle handle, int controlId, F&& action)
{
    if (view().applying())
        return;
    if (Window* w = windowFromHandle(handle)) {
        UserInput input(*w);
        action(input);
    }
    view().markDirty(handle, controlId);
}

// --- The dialog widget

class ModelDialog : public QDialog {
public:
    ModelDialog(WindowHandle handle, QWidget* parent) : QDialog(parent), handle_(handle)
    {
        setObjectName(QStringLiteral("window-%1").arg(handle.id));
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    bool placing = false;   // set while the view moves the widget to the model's place

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            forward(handle_, 0, [](UserInput& in) { in.pressEnter(); });
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            forward(handle_, 0, [](UserInput& in) { in.pressEscape(); });
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The model decides whether the window goes.
        event->ignore();
        forward(handle_, 0, [](UserInput& in) { in.close(); });
    }
    void reject() override
    {
        forward(handle_, 0, [](UserInput& in) { in.pressEscape(); });
    }
    void moveEvent(QMoveEvent* event) override
    {
        QDialog::moveEvent(event);
        syncRect();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        syncRect();
    }

private:
    void syncRect()
    {
        if (placing || !isVisible())
            return;
        if (Window* w = windowFromHandle(handle_)) {
            const QRect g = geometry();
            w->move({g.x(), g.y(), g.width(), g.height()});
        }
    }

    WindowHandle handle_;
};

// Tells the model which control took the keyboard focus.
class FocusWatcher : public QObject {
public:
    explicit FocusWatcher(WindowHandle handle, QObject* parent) : QObject(parent), handle_(handle) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && !view().applying()) {
            const QVariant id = watched->property(kControlProperty);
            if (id.isValid())
                if (Window* w = windowFromHandle(handle_); w && w->focus() != id.toInt())
                    UserInput(*w).focus(id.toInt());
        }
        return false;
    }

private:
    WindowHandle handle_;
};

// --- Building

std::vector<int> selectedRows(QAbstractItemView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QWidget* QtView::makeWidget(WindowWidgets& ww, Control& c, QWidget* parent)
{
    const WindowHandle h = ww.handle;
    const int id = c.id();
    QWidget* widget = nullptr;
    switch (c.kind()) {
    case ControlKind::kStatic: {
        auto* label = new QLabel(parent);
        label->setWordWrap(true);
        widget = label;
        break;
    }
    case ControlKind::kEdit:
        if (c.hasStyle(style::kMultiline)) {
            auto* edit = new QPlainTextEdit(parent);
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [h, id, edit] {
                forward(h, id, [&](UserInput& in) { in.type(id, us(edit->toPlainText())); });
            });
            widget = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [h, id](const QString& text) {
                forward(h, id, [&](UserInput& in) { in.type(id, us(text)); });
            });
            widget = edit;
        }
        break;
    case ControlKind::kButton: {
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button,
                         [h, id] { forward(h, id, [&](UserInput& in) { in.click(id); }); });
        widget = button;
        break;
    }
    case ControlKind::kCheckBox: {
        auto* box = new QCheckBox(parent);
        QObject::connect(box, &QCheckBox::clicked, box,
                         [h, id] { forward(h, id, [&](UserInput& in) { in.click(id); }); });
        widget = box;
        break;
    }
    case ControlKind::kRadio: {
        auto* radio = new QRadioButton(parent);
        radio->setAutoExclusive(false);   // the model keeps the groups
        QObject::connect(radio, &QRadioButton::clicked, radio, [h, id] {
            forward(h, id, [&](UserInput& in) { in.click(id); });
            // The other radios of the group changed in the model too.
            view().markDirty(h, -1);
        });
        widget = radio;
        break;
    }
    case ControlKind::kCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.hasStyle(style::kEditableCombo));
        QObject::connect(combo, &QComboBox::activated, combo,
                         [h, id](int index) { forward(h, id, [&](UserInput& in) { in.select(id, index); }); });
        if (combo->lineEdit())
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [h, id](const QString& text) {
                forward(h, id, [&](UserInput& in) { in.type(id, us(text)); });
            });
        widget = combo;
        break;
    }
    case ControlKind::kListBox: {
        auto* list = new QListWidget(parent);
        const bool multi = c.hasStyle(style::kMultiSelect);
        list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [h, id, list, multi] {
            const std::vector<int> rows = selectedRows(list);
            forward(h, id, [&](UserInput& in) {
                if (multi)
                    in.selectItems(id, rows);
                else
                    in.select(id, rows.empty() ? -1 : rows.front());
            });
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h, id, list](QListWidgetItem* item) {
            const int row = list->row(item);
            forward(h, id, [&](UserInput& in) { in.doubleClick(id, row); });
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QListWidget::customContextMenuRequested, list, [h, id, list](const QPoint& at) {
            QListWidgetItem* item = list->itemAt(at);
            const int row = item ? list->row(item) : -1;
            forward(h, id, [&](UserInput& in) { in.rightClick(id, row); });
        });
        widget = list;
        break;
    }
    case ControlKind::kListView: {
        auto* table = new QTreeWidget(parent);
        table->setRootIsDecorated(false);
        table->setUniformRowHeights(true);
        const bool multi = c.hasStyle(style::kMultiSelect);
        table->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        QObject::connect(table, &QTreeWidget::itemSelectionChanged, table, [h, id, table, multi] {
            const std::vector<int> rows = selectedRows(table);
            forward(h, id, [&](UserInput& in) {
                if (multi)
                    in.selectItems(id, rows);
                else
                    in.select(id, rows.empty() ? -1 : rows.front());
            });
        });
        QObject::connect(table, &QTreeWidget::itemChanged, table, [h, id, table](QTreeWidgetItem* item, int column) {
            if (column != 0)
                return;
            const int row = table->indexOfTopLevelItem(item);
            const bool on = item->checkState(0) == Qt::Checked;
            forward(h, id, [&](UserInput& in) { in.checkItem(id, row, on); });
        });
        QObject::connect(table, &QTreeWidget::itemDoubleClicked, table, [h, id, table](QTreeWidgetItem* item) {
            const int row = table->indexOfTopLevelItem(item);
            forward(h, id, [&](UserInput& in) { in.doubleClick(id, row); });
        });
        QObject::connect(table->header(), &QHeaderView::sectionClicked, table,
                         [h, id](int column) { forward(h, id, [&](UserInput& in) { in.clickColumn(id, column); }); });
        table->header()->setSectionsClickable(true);
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(table, &QTreeWidget::customContextMenuRequested, table, [h, id, table](const QPoint& at) {
            QTreeWidgetItem* item = table->itemAt(at);
            const int row = item ? table->indexOfTopLevelItem(item) : -1;
            forward(h, id, [&](UserInput& in) { in.rightClick(id, row); });
        });
        widget = table;
        break;
    }
    case ControlKind::kTree: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        auto handleOf = [](QTreeWidgetItem* item) {
            return item ? static_cast<TreeItem>(item->data(0, kTreeHandleRole).toUInt()) : TreeItem{0};
        };
        QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [h, id, handleOf](QTreeWidgetItem* item) {
            if (TreeItem t = handleOf(item))
                forward(h, id, [&](UserInput& in) { in.selectTreeItem(id, t); });
        });
        QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [h, id, handleOf](QTreeWidgetItem* item) {
            const TreeItem t = handleOf(item);
            forward(h, id, [&](UserInput& in) { in.expandTreeItem(id, t, true); });
        });
        QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [h, id, handleOf](QTreeWidgetItem* item) {
            const TreeItem t = handleOf(item);
            forward(h, id, [&](UserInput& in) { in.expandTreeItem(id, t, false); });
        });
        QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [h, id, handleOf](QTreeWidgetItem* item) {
            const TreeItem t = handleOf(item);
            forward(h, id, [&](UserInput& in) { in.doubleClickTreeItem(id, t); });
        });
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree,
                         [h, id, tree, handleOf](const QPoint& at) {
                             const TreeItem t = handleOf(tree->itemAt(at));
                             forward(h, id, [&](UserInput& in) { in.rightClickTreeItem(id, t); });
                         });
        widget = tree;
        break;
    }
    case ControlKind::kSpin: {
        auto* spin = new QSpinBox(parent);
        QObject::connect(spin, &QSpinBox::valueChanged, spin,
                         [h, id](int value) { forward(h, id, [&](UserInput& in) { in.setValue(id, value); }); });
        widget = spin;
        break;
    }
    case ControlKind::kDate: {
        QDateTimeEdit* edit = nullptr;
        if (c.hasStyle(style::kTimeFormat)) {
            edit = new QTimeEdit(parent);
        } else {
            edit = new QDateEdit(parent);
            static_cast<QDateEdit*>(edit)->setCalendarPopup(true);
        }
        edit->setMinimumDate(QDate(1601, 1, 1));
        if (c.hasStyle(style::kShowNone))
            edit->setSpecialValueText(QStringLiteral(" "));   // the minimum stands for "no date"
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [h, id, edit](const QDateTime& value) {
            forward(h, id, [&](UserInput& in) {
                Window& w = *windowFromHandle(h);
                const Control* model = w.control(id);
                if (!model)
                    return;
                if (model->hasStyle(style::kShowNone) && value.date() == edit->minimumDate() &&
                    !model->hasStyle(style::kTimeFormat)) {
                    in.setDate(id, nullptr);
                    return;
                }
                SYSTEMTIME t{};
                model->date(t);
                if (model->hasStyle(style::kTimeFormat)) {
                    if (t.wYear == 0) {
                        t.wYear = 1601;
                        t.wMonth = 1;
                        t.wDay = 1;
                    }
                    t.wHour = static_cast<WORD>(value.time().hour());
                    t.wMinute = static_cast<WORD>(value.time().minute());
                    t.wSecond = static_cast<WORD>(value.time().second());
                } else {
                    t.wYear = static_cast<WORD>(value.date().year());
                    t.wMonth = static_cast<WORD>(value.date().month());
                    t.wDay = static_cast<WORD>(value.date().day());
                    t.wDayOfWeek = static_cast<WORD>(value.date().dayOfWeek() % 7);
                }
                in.setDate(id, &t);
            });
        });
        widget = edit;
        break;
    }
    case ControlKind::kProgress:
        widget = new QProgressBar(parent);
        break;
    case ControlKind::kTab: {
        auto* tabs = new QTabBar(parent);
        QObject::connect(tabs, &QTabBar::currentChanged, tabs,
                         [h, id](int index) { forward(h, id, [&](UserInput& in) { in.select(id, index); }); });
        widget = tabs;
        break;
    }
    }
    widget->setObjectName(QStringLiteral("control-%1").arg(id));
    widget->setProperty(kControlProperty, id);
    return widget;
}

void QtView::build(WindowWidgets& ww, Window& window)
{
    ModelDialog* dialog = ww.dialog;
    // A rebuild starts from an empty dialog.
    if (QLayout* old = dialog->layout()) {
        while (QLayoutItem* item = old->takeAt(0))
            delete item;
        delete old;
    }
    for (auto& [id, widget] : ww.widgets)
        delete widget;
    ww.widgets.clear();
    ww.menuBar = nullptr;
    ww.builtMenu.clear();

    auto* outer = new QVBoxLayout(dialog);
    dialog->setMinimumWidth(kMinimumWidth);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    outer->addLayout(grid, 1);
    outer->addLayout(buttons);

    auto* focusWatcher = new FocusWatcher(ww.handle, dialog);
    int row = 0;
    for (int i = 0; i < window.controlCount(); ++i) {
        Control& c = window.controlAt(i);
        QWidget* w = makeWidget(ww, c, dialog);
        ww.widgets[c.id()] = w;
        if (c.kind() != ControlKind::kStatic)
            w->installEventFilter(focusWatcher);
        switch (c.kind()) {
        case ControlKind::kButton:
            buttons->addWidget(w);
            break;
        case ControlKind::kStatic:
            if (i + 1 < window.controlCount() && isInputBesideLabel(window.controlAt(i + 1).kind())) {
                Control& next = window.controlAt(++i);
                QWidget* input = makeWidget(ww, next, dialog);
                ww.widgets[next.id()] = input;
                input->installEventFilter(focusWatcher);
                static_cast<QLabel*>(w)->setBuddy(input);
                static_cast<QLabel*>(w)->setWordWrap(false);   // a short caption beside its field
                grid->addWidget(w, row, 0);
                grid->addWidget(input, row, 1);
            } else {
                grid->addWidget(w, row, 0, 1, 2);
            }
            ++row;
            break;
        case ControlKind::kListBox:
        case ControlKind::kListView:
        case ControlKind::kTree:
            grid->addWidget(w, row, 0, 1, 2);
            grid->setRowStretch(row, 1);
            ++row;
            break;
        case ControlKind::kCheckBox:
        case ControlKind::kRadio:
        case ControlKind::kTab:
            grid->addWidget(w, row++, 0, 1, 2);
            break;
        default:
            grid->addWidget(w, row++, 1);
            break;
        }
    }
    ww.builtControls = window.controlCount();
    ww.allDirty = true;
    ww.windowDirty = true;
}

// --- Reflecting the model

void QtView::reflect(WindowWidgets& ww, Control& c)
{
    auto it = ww.widgets.find(c.id());
    if (it == ww.widgets.end())
        return;
    QWidget* widget = it->second;
    const QSignalBlocker block(widget);
    widget->setEnabled(c.isEnabled());
    widget->setVisible(c.isVisible());
    switch (c.kind()) {
    case ControlKind::kStatic: {
        auto* label = static_cast<QLabel*>(widget);
        label->setText(label->buddy() ? qs(c.text()) : withoutMnemonics(c.text()));
        break;
    }
    case ControlKind::kEdit:
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            if (us(edit->toPlainText()) != c.text())
                edit->setPlainText(qs(c.text()));
            edit->setReadOnly(c.hasStyle(style::kReadOnly));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setMaxLength(c.textLimit() > 0 ? c.textLimit() : 32767);
            if (us(line->text()) != c.text())
                line->setText(qs(c.text()));
            line->setReadOnly(c.hasStyle(style::kReadOnly));
            line->setEchoMode(c.hasStyle(style::kPassword) ? QLineEdit::Password : QLineEdit::Normal);
        }
        break;
    case ControlKind::kButton: {
        auto* button = static_cast<QPushButton*>(widget);
        button->setText(qs(c.text()));
        button->setDefault(c.hasStyle(style::kDefaultButton));
        break;
    }
    case ControlKind::kCheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(qs(c.text()));
        box->setTristate(c.hasStyle(style::kThreeState));
        box->setCheckState(c.checked() == BST_CHECKED         ? Qt::Checked
                           : c.checked() == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                              : Qt::Unchecked);
        break;
    }
    case ControlKind::kRadio: {
        auto* radio = static_cast<QRadioButton*>(widget);
        radio->setText(qs(c.text()));
        radio->setChecked(c.checked() == BST_CHECKED);
        break;
    }
    case ControlKind::kCombo: {
        auto* combo = static_cast<QComboBox*>(widget);
        bool same = combo->count() == c.itemCount();
        for (int i = 0; same && i < c.itemCount(); ++i)
            same = us(combo->itemText(i)) == c.itemText(i);
        if (!same) {
            combo->clear();
            for (int i = 0; i < c.itemCount(); ++i)
                combo->addItem(qs(c.itemText(i)));
        }
        combo->setCurrentIndex(c.selection());
        if (combo->lineEdit()) {
            const QSignalBlocker blockEdit(combo->lineEdit());
            if (us(combo->lineEdit()->text()) != c.text())
                combo->lineEdit()->setText(qs(c.text()));
        }
        break;
    }
    case ControlKind::kListBox: {
        auto* list = static_cast<QListWidget*>(widget);
        const QSignalBlocker blockSelection(list->selectionModel());
        bool same = list->count() == c.itemCount();
        for (int i = 0; same && i < c.itemCount(); ++i)
            same = us(list->item(i)->text()) == c.itemText(i);
        if (!same) {
            list->clear();
            for (int i = 0; i < c.itemCount(); ++i)
                list->addItem(qs(c.itemText(i)));
        }
        for (int i = 0; i < c.itemCount(); ++i)
            list->item(i)->setSelected(c.itemSelected(i));
        break;
    }
    case ControlKind::kListView: {
        auto* table = static_cast<QTreeWidget*>(widget);
        const QSignalBlocker blockSelection(table->selectionModel());
        const int columns = std::max(1, c.columnCount());
        QStringList headers;
        for (int k = 0; k < c.columnCount(); ++k)
            headers << qs(c.column(k)->text);
        table->setColumnCount(columns);
        table->setHeaderLabels(headers);
        table->setHeaderHidden(c.columnCount() == 0);
        for (int k = 0; k < c.columnCount(); ++k)
            if (c.column(k)->width > 0)
                table->setColumnWidth(k, c.column(k)->width);
        table->clear();
        for (int i = 0; i < c.itemCount(); ++i) {
            auto* item = new QTreeWidgetItem(table);
            for (int k = 0; k < columns; ++k)
                item->setText(k, qs(c.itemText(i, k)));
            if (c.hasStyle(style::kCheckBoxes))
                item->setCheckState(0, c.itemChecked(i) ? Qt::Checked : Qt::Unchecked);
            item->setSelected(c.itemSelected(i));
        }
        break;
    }
    case ControlKind::kTree: {
        auto* tree = static_cast<QTreeWidget*>(widget);
        const QSignalBlocker blockSelection(tree->selectionModel());
        tree->clear();
        QTreeWidgetItem* selected = nullptr;
        std::function<void(TreeItem, QTreeWidgetItem*)> add = [&](TreeItem parent, QTreeWidgetItem* into) {
            for (TreeItem t : c.treeChildren(parent)) {
                auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(tree);
                item->setText(0, qs(c.treeItemText(t)));
                item->setData(0, kTreeHandleRole, static_cast<uint>(t));
                if (c.treeItemBold(t)) {
                    QFont font = item->font(0);
                    font.setBold(true);
                    item->setFont(0, font);
                }
                item->setChildIndicatorPolicy(c.treeItemHasChildren(t) ? QTreeWidgetItem::ShowIndicator
                                                                       : QTreeWidgetItem::DontShowIndicator);
                if (t == c.treeSelection())
                    selected = item;
                add(t, item);
                item->setExpanded(c.treeItemExpanded(t));
            }
        };
        add(0, nullptr);
        if (selected)
            tree->setCurrentItem(selected);
        break;
    }
    case ControlKind::kSpin: {
        auto* spin = static_cast<QSpinBox*>(widget);
        spin->setRange(std::min(c.rangeLow(), c.rangeHigh()), std::max(c.rangeLow(), c.rangeHigh()));
        spin->setValue(c.value());
        break;
    }
    case ControlKind::kDate: {
        auto* edit = static_cast<QDateTimeEdit*>(widget);
        SYSTEMTIME t{};
        if (c.date(t)) {
            edit->setDateTime(QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond)));
        } else {
            edit->setDate(edit->minimumDate());
        }
        break;
    }
    case ControlKind::kProgress: {
        auto* bar = static_cast<QProgressBar*>(widget);
        bar->setRange(std::min(c.rangeLow(), c.rangeHigh()), std::max(c.rangeLow(), c.rangeHigh()));
        bar->setValue(c.value());
        break;
    }
    case ControlKind::kTab: {
        auto* tabs = static_cast<QTabBar*>(widget);
        while (tabs->count() > c.itemCount())
            tabs->removeTab(tabs->count() - 1);
        for (int i = 0; i < c.itemCount(); ++i) {
            if (i < tabs->count())
                tabs->setTabText(i, qs(c.itemText(i)));
            else
                tabs->addTab(qs(c.itemText(i)));
        }
        if (c.selection() >= 0)
            tabs->setCurrentIndex(c.selection());
        break;
    }
    }
}

// The menu's structure (ids, texts, sub-menus); flags are synced on opening.
std::string menuShape(const Menu& menu)
{
    std::string shape = "[";
    for (int i = 0; i < menu.count(); ++i) {
        const Menu::Item& item = menu.item(i);
        shape += std::to_string(item.id) + ":" + item.text + (item.isSeparator() ? "-" : "") + ";";
        if (item.popup)
            shape += menuShape(*item.popup);
    }
    return shape + "]";
}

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
    target->setProperty(kMenuPathProperty, QVariant::fromValue(path));
    for (int i = 0; i < menu.count(); ++i) {
        const Menu::Item& item = menu.item(i);
        if (item.isSeparator()) {
            target->addSeparator();
        } else if (item.popup) {
            QMenu* sub = target->addMenu(qs(item.text));
            sub->setEnabled(item.isEnabled());
            QList<int> subPath = path;
            subPath << i;
            fillMenu(sub, *item.popup, subPath, onChoose, onOpen);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, onOpen] { onOpen(sub); });
        } else {
            QAction* action = target->addAction(qs(item.text));
            action->setEnabled(item.isEnabled());
            action->setCheckable(item.isChecked());
            action->setChecked(item.isChecked());
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, target, [onChoose, id] { onChoose(id); });
        }
    }
}

void QtView::buildMenuBar(WindowWidgets& ww, Window& window)
{
    const Menu* menu = window.menu();
    const std::string shape = menu ? menuShape(*menu) : std::string();
    if (shape == ww.builtMenu)
        return;
    ww.builtMenu = shape;
    if (!menu) {
        if (ww.menuBar)
            ww.menuBar->hide();
        return;
    }
    if (!ww.menuBar) {
        ww.menuBar = new QMenuBar(ww.dialog);
        ww.dialog->layout()->setMenuBar(ww.menuBar);
    }
    ww.menuBar->clear();
    ww.menuBar->show();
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
        UserInput(*w).openMenu(*model);
        // Bring the actions' states up to date (the structure stays).
        const QList<QAction*> actions = qmenu->actions();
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

void QtView::reflectWindow(WindowWidgets& ww, Window& window)
{
    ModelDialog* dialog = ww.dialog;
    dialog->setWindowTitle(qs(window.title()));
    dialog->setEnabled(window.isEnabled());
    buildMenuBar(ww, window);
    const Rect r = window.rect();
    const QRect g = dialog->geometry();
    if (g != QRect(r.x, r.y, r.width, r.height)) {
        dialog->placing = true;
        dialog->setGeometry(r.x, r.y, r.width, r.height);
        dialog->placing = false;
    }
    if (window.isVisible() && !dialog->isVisible()) {
        dialog->placing = true;
        dialog->show();
        dialog->placing = false;
        dialog->raise();
        dialog->activateWindow();
    } else if (!window.isVisible() && dialog->isVisible()) {
        dialog->hide();
    }
    if (window.isVisible()) {
        dialog->setWindowState(window.isMinimized() ? (dialog->windowState() | Qt::WindowMinimized)
                                                    : (dialog->windowState() & ~Qt::WindowMinimized));
        auto focused = ww.widgets.find(window.focus());
        if (focused != ww.widgets.end() && !focused->second->hasFocus())
            focused->second->setFocus(Qt::OtherFocusReason);
    }
}

void QtView::apply(WindowWidgets& ww) noexcept
{
    try {
        Window* window = windowFromHandle(ww.handle);
        if (!window || !ww.dialog)
            return;
        ++applying_;
        if (window->controlCount() != ww.builtControls)
            build(ww, *window);
        if (ww.allDirty) {
            for (int i = 0; i < window->controlCount(); ++i)
                reflect(ww, window->controlAt(i));
        } else {
            for (int id : ww.dirty)
                if (Control* c = window->control(id))
                    reflect(ww, *c);
        }
        if (ww.windowDirty || ww.allDirty)
            reflectWindow(ww, *window);
        ww.dirty.clear();
        ww.allDirty = false;
        ww.windowDirty = false;
        --applying_;
    } catch (...) {
        applying_ = 0;
    }
}

void QtView::applyAll() noexcept
{
    queued_ = false;
    std::vector<std::uint32_t> ids;
    for (const auto& [id, ww] : windows_)
        ids.push_back(id);
    for (std::uint32_t id : ids)
        if (WindowWidgets* ww = find(WindowHandle{id}))
            apply(*ww);
}

void QtView::schedule() noexcept
{
    if (queued_)
        return;
    queued_ = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { view().applyAll(); }, Qt::QueuedConnection);
}

void QtView::markDirty(WindowHandle handle, int controlId) noexcept
{
    WindowWidgets* ww = find(handle);
    if (!ww)
        return;
    if (controlId > 0)
        ww->dirty.insert(controlId);
    else if (controlId < 0)
        ww->allDirty = true;
    else
        ww->windowDirty = true;
    schedule();
}

void QtView::ensurePolling()
{
    if (poll_)
        return;
    poll_ = new QTimer(QCoreApplication::instance());
    poll_->setInterval(kPollMs);
    QObject::connect(poll_, &QTimer::timeout, poll_, [] { dispatchThreadMessages(); });
}

// --- The WindowView calls

void QtView::windowCreated(Window& window) noexcept
{
    if (!onGuiThread())
        return;
    try {
        auto ww = std::make_unique<WindowWidgets>();
        ww->handle = window.handle();
        WindowWidgets* owner = find(window.owner());
        ww->dialog = new ModelDialog(window.handle(), owner ? owner->dialog.data() : nullptr);
        build(*ww, window);
        WindowWidgets* raw = ww.get();
        windows_[window.handle().id] = std::move(ww);
        ++applying_;
        for (int i = 0; i < window.controlCount(); ++i)
            reflect(*raw, window.controlAt(i));
        --applying_;
        raw->dialog->adjustSize();
        const QSize size = raw->dialog->size();
        Rect r = window.rect();
        r.width = size.width();
        r.height = size.height();
        window.move(r);
        ensurePolling();
        poll_->start();
        schedule();
    } catch (...) {
        applying_ = 0;
    }
}

void QtView::windowDestroyed(Window& window) noexcept
{
    auto it = windows_.find(window.handle().id);
    if (it == windows_.end())
        return;
    WindowWidgets& ww = *it->second;
    if (ww.loop)
        ww.loop->quit();
    if (ww.dialog) {
        ww.dialog->hide();
        ww.dialog->deleteLater();   // it may be inside one of its own signals
    }
    windows_.erase(it);
    if (windows_.empty() && poll_)
        poll_->stop();
}

void QtView::windowChanged(Window& window) noexcept
{
    WindowWidgets* ww = find(window.handle());
    if (!ww)
        return;
    ww->windowDirty = true;
    if (const auto* dialog = dynamic_cast<const Dialog*>(&window); dialog && dialog->isEnded() && ww->loop)
        ww->loop->quit();
    schedule();
}

void QtView::controlChanged(Window& window, Control& control) noexcept
{
    WindowWidgets* ww = find(window.handle());
    if (!ww)
        return;
    ww->dirty.insert(control.id());
    schedule();
}

bool QtView::runModal(Dialog& dialog) noexcept
{
    try {
        const WindowHandle handle = dialog.handle();
        WindowWidgets* ww = find(handle);
        if (!ww || !ww->dialog || !onGuiThread())
            return false;
        ww->dialog->setWindowModality(Qt::ApplicationModal);
        applyAll();
        if (dialog.isEnded())
            return true;
        QEventLoop loop;
        ww->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (WindowWidgets* again = find(handle))
            again->loop = nullptr;
        return true;
    } catch (...) {
        return false;
    }
}

int QtView::messageBox(const MessageBoxRequest& request) noexcept
{
    try {
        if (!onGuiThread())
            return 0;
        applyAll();   // the screen shows the current state behind the box
        WindowWidgets* owner = find(request.owner);
        QMessageBox box(owner ? owner->dialog.data() : nullptr);
        box.setObjectName(QStringLiteral("message-box"));
        box.setWindowTitle(qs(request.caption));
        box.setText(qs(request.text));
        switch (request.type & MB_ICONMASK) {
        case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        if (request.type & MB_RTLREADING)
            box.setLayoutDirection(Qt::RightToLeft);
        std::map<QAbstractButton*, int> ids;
        const int byDefault = messageBoxDefaultButton(request.type);
        const int escape = messageBoxEscapeAnswer(request.type);
        for (int id : messageBoxButtons(request.type)) {
            const QMessageBox::ButtonRole role = (id == IDCANCEL || id == IDNO || id == IDABORT)
                                                     ? QMessageBox::RejectRole
                                                     : QMessageBox::AcceptRole;
            QPushButton* button = box.addButton(QString::fromUtf8(messageBoxButtonText(id)), role);
            button->setObjectName(QStringLiteral("button-%1").arg(id));
            ids[button] = id;
            if (id == byDefault)
                box.setDefaultButton(button);
            if (id == escape)
                box.setEscapeButton(button);
        }
        box.exec();
        auto it = ids.find(box.clickedButton());
        return it != ids.end() ? it->second : escape;
    } catch (...) {
        return 0;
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
        fillMenu(&menu, *model, {}, [&chosen](UINT id) { chosen = id; }, onOpen);
        menu.exec(QPoint(request.x, request.y));
        return chosen;
    } catch (...) {
        return 0;
    }
}

void QtView::processEvents() noexcept
{
    if (onGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int QtView::waitEvents(DWORD timeoutMs) noexcept
{
    if (!onGuiThread())
        return -1;
    // Qt's own input is handled while waiting; the wait ends early only for
    // messages and timers of the model.
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(kPollMs);
    while (timeoutMs == 0xFFFFFFFFu || clock.elapsed() < static_cast<qint64>(timeoutMs)) {
        if (threadHasMessages())
            return 1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return threadHasMessages() ? 1 : 0;
}

Rect QtView::screen() const noexcept
{
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        return {g.x(), g.y(), g.width(), g.height()};
    }
    return WindowView::screen();
}

// --- Starting Qt

bool qtCanStart()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

WindowView* offeredView()
{
    return qtView();
}

[[maybe_unused]] const bool kOffered = (offerWindowView(&offeredView), true);

} // namespace

WindowView* qtView() noexcept
{
    try {
        if (!qtCanStart())
            return nullptr;
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "qan";
            static char* argv[] = {name, nullptr};
            auto* app = new QApplication(argc, argv);   // lives as long as the process
            app->setQuitOnLastWindowClosed(false);
        }
        return &view();
    } catch (...) {
        return nullptr;
    }
}

bool useQtView() noexcept
{
    WindowView* v = qtView();
    if (!v)
        return false;
    setWindowView(v);
    return true;
}

QWidget* widgetOfWindow(WindowHandle window) noexcept
{
    WindowWidgets* ww = view().find(window);
    return ww ? ww->dialog.data() : nullptr;
}

QWidget* widgetOfControl(WindowHandle window, int controlId) noexcept
{
    WindowWidgets* ww = view().find(window);
    if (!ww)
        return nullptr;
    auto it = ww->widgets.find(controlId);
    return it == ww->widgets.end() ? nullptr : it->second;
}

void refreshNow() noexcept
{
    if (onGuiThread())
        view().applyAll();
}

} // namespace plat::gui
