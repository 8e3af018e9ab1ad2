// platform/gui/qtwidgets.cpp — the widget of each control kind, the generic
// layout, and bringing widgets to the model's state.

#include "platform/gui/qtview_internal.h"

#include "platform/menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace plat::gui::detail {

namespace {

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

// A picture of the system's date and time formats ("dd.MM.yyyy", "h:mm tt")
// in Qt's terms. The day, month, hour, minute and second letters mean the
// same in both; years are two or four digits, "t" and "tt" the AM/PM marker,
// the era ("g") is not shown, and any other letter is a literal.
QString qtDateDisplayFormat(const std::string& picture)
{
    QString out;
    const QString in = qs(picture);
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        if (c == u'\'') {
            // A quoted literal ("''" is a quote) means the same to Qt.
            qsizetype end = i + 1;
            while (end < in.size() && in[end] != u'\'')
                ++end;
            out += in.mid(i, std::min(end + 1, in.size()) - i);
            if (end >= in.size())
                out += u'\'';
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < in.size() && in[i + run] == c)
            ++run;
        switch (c.unicode()) {
        case u'd':
        case u'M':
            out += QString(std::min<qsizetype>(run, 4), c);
            break;
        case u'h':
        case u'H':
        case u'm':
        case u's':
            out += QString(std::min<qsizetype>(run, 2), c);
            break;
        case u'y':
            out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u't':
            out += QStringLiteral("AP");
            break;
        case u'g':
            break;
        default:
            if (c.isLetter())
                out += u'\'' + QString(run, c) + u'\'';
            else
                out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

const char* const kDefaultDateFormat = "qanDefaultDisplayFormat";

bool isInputBesideLabel(ControlKind kind)
{
    return kind == ControlKind::kEdit || kind == ControlKind::kCombo || kind == ControlKind::kSpin ||
           kind == ControlKind::kDate || kind == ControlKind::kProgress;
}

std::vector<int> selectedRows(QAbstractItemView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && !view().applying()) {
        const QVariant id = watched->property(kControlProperty);
        if (id.isValid())
            if (Window* w = windowFromHandle(handle_); w && w->focus() != id.toInt())
                UserInput(*w).focus(id.toInt());
    }
    return false;
}

QWidget* QtView::makeWidget(WindowWidgets& ww, Control& c, QWidget* parent)
{
    const WindowHandle h = ww.handle;
    const int id = c.id();
    QWidget* widget = nullptr;
    switch (c.kind()) {
    case ControlKind::kStatic: {
        if (c.hasStyle(style::kGroupBox)) {
            widget = new QGroupBox(parent);
            break;
        }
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
        combo->setInsertPolicy(QComboBox::NoInsert);   // the items are the model's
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
        if (c.hasStyle(style::kScrollBar)) {
            auto* bar = new QScrollBar(Qt::Vertical, parent);
            bar->setPageStep(1);
            QObject::connect(bar, &QScrollBar::valueChanged, bar,
                             [h, id](int value) { forward(h, id, [&](UserInput& in) { in.setValue(id, value); }); });
            widget = bar;
            break;
        }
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
            // A date and time edit, so that a display format may show the time
            // too; without one it shows the short date, as a date edit would.
            edit = new QDateTimeEdit(parent);
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        }
        edit->setProperty(kDefaultDateFormat, edit->displayFormat());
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
                    if (edit->displayedSections() & QDateTimeEdit::TimeSections_Mask) {
                        t.wHour = static_cast<WORD>(value.time().hour());
                        t.wMinute = static_cast<WORD>(value.time().minute());
                        t.wSecond = static_cast<WORD>(value.time().second());
                    }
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

    auto* focusWatcher = new FocusWatcher(ww.handle, dialog);
    if (window.placesControls()) {
        // Every widget goes where its control's placement says (reflect).
        for (int i = 0; i < window.controlCount(); ++i) {
            Control& c = window.controlAt(i);
            QWidget* w = makeWidget(ww, c, dialog);
            ww.widgets[c.id()] = w;
            if (c.kind() != ControlKind::kStatic)
                w->installEventFilter(focusWatcher);
            if (c.hasStyle(style::kGroupBox))
                w->lower();   // frames lie behind the fields they frame
        }
        ww.builtControls = window.controlCount();
        ww.allDirty = true;
        ww.windowDirty = true;
        return;
    }

    auto* outer = new QVBoxLayout(dialog);
    dialog->setMinimumWidth(kMinimumWidth);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    outer->addLayout(grid, 1);
    outer->addLayout(buttons);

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
    if (!c.font().face.empty()) {
        QFont font(qs(c.font().face));
        if (c.font().height != 0)
            font.setPixelSize(std::abs(c.font().height));
        font.setWeight(c.font().weight >= 700 ? QFont::Bold : QFont::Normal);
        widget->setFont(font);
    }
    switch (c.kind()) {
    case ControlKind::kStatic: {
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(withoutMnemonics(c.text()));
            break;
        }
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
        if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            bar->setRange(std::min(c.rangeLow(), c.rangeHigh()), std::max(c.rangeLow(), c.rangeHigh()));
            bar->setValue(c.value());
            break;
        }
        auto* spin = static_cast<QSpinBox*>(widget);
        spin->setRange(std::min(c.rangeLow(), c.rangeHigh()), std::max(c.rangeLow(), c.rangeHigh()));
        spin->setValue(c.value());
        break;
    }
    case ControlKind::kDate: {
        auto* edit = static_cast<QDateTimeEdit*>(widget);
        const QString format = c.dateFormat().empty() ? edit->property(kDefaultDateFormat).toString()
                                                      : qtDateDisplayFormat(c.dateFormat());
        if (edit->displayFormat() != format) {
            edit->setDisplayFormat(format);
            // A format without date sections pins the range to one day; a
            // later format with dates gets the whole range back.
            if (edit->displayedSections() & QDateTimeEdit::DateSections_Mask)
                edit->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
        }
        SYSTEMTIME t{};
        if (c.date(t)) {
            edit->setDateTime(QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond)));
        } else {
            edit->setDateTime(edit->minimumDateTime());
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
    if (const ControlRect* r = c.placement()) {
        const QRect g(r->left, r->top, std::max(0, r->width()), std::max(0, r->height()));
        if (widget->geometry() != g)
            widget->setGeometry(g);
    }
}

} // namespace plat::gui::detail
