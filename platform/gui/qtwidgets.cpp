// platform/gui/qtwidgets.cpp — the widget of each control kind, the generic
// layout, and bringing widgets to the model's state.

#include "platform/gui/qtview_internal.h"

#include "platform/menu.h"
#include "platform/windowfit.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPen>
#include <QVector>
#include <QPalette>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace plat::gui::detail {

namespace {

// A key the window refused (a character a name may not hold) is gone from
// the field as soon as the window has refused it, with the cursor where it
// was typed: left for the view's next refresh, it stood in the field when
// the next key came, and the two keys, typed quickly, reached the window as
// one change, which it took as pasted and kept whole.
// The field's limit, set only when it changes: setting it sets the text
// again, which puts the cursor at the end, and a key refused in the middle
// of a name left the next key typed at its end.
void keepMaxLength(QLineEdit* line, const Control& c)
{
    const int limit = c.textLimit() > 0 ? c.textLimit() : 32767;
    if (line->maxLength() != limit)
        line->setMaxLength(limit);
}

void showRefusedKeyGone(WindowHandle handle, int id, QLineEdit* edit)
{
    const Window* window = windowFromHandle(handle);
    const Control* control = window ? window->control(id) : nullptr;
    if (!control)
        return;
    const QString kept = qs(control->text());
    const QString shown = edit->text();
    if (kept == shown || kept.size() >= shown.size())
        return;
    const int at = std::max(0, edit->cursorPosition() - static_cast<int>(shown.size() - kept.size()));
    edit->setText(kept);
    edit->setCursorPosition(std::min(at, static_cast<int>(kept.size())));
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

// A button right after an edit that more fields follow belongs to that
// edit (a file's Browse...): the buttons after the last field are the ones
// that end the window and stand in its closing row.
bool actsOnFieldBefore(const Window& window, int index)
{
    if (index == 0 || window.controlAt(index - 1).kind() != ControlKind::kEdit)
        return false;
    for (int i = index + 1; i < window.controlCount(); ++i)
        if (window.controlAt(i).kind() != ControlKind::kButton)
            return true;
    return false;
}

std::vector<int> selectedRows(QAbstractItemView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A list view's header that shows each column's picture (a sort arrow) at
// the section's right edge, beside its text.
class PictureHeader final : public QHeaderView {
public:
    // As a tree view makes its own header.
    explicit PictureHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsMovable(true);
        setStretchLastSection(true);
        setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }

    void setPictures(const Control& c)
    {
        std::vector<QPixmap> pictures;
        for (int k = 0; k < c.columnCount(); ++k) {
            const std::optional<Image> image = c.column(k)->bitmap ? bitmapImage(c.column(k)->bitmap) : std::nullopt;
            pictures.push_back(image ? QPixmap::fromImage(qtImage(*image)) : QPixmap());
        }
        pictures_ = std::move(pictures);
        viewport()->update();
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex < 0 || static_cast<std::size_t>(logicalIndex) >= pictures_.size())
            return;
        const QPixmap& picture = pictures_[static_cast<std::size_t>(logicalIndex)];
        if (picture.isNull())
            return;
        const int x = rect.right() - picture.width() - 6;
        if (x > rect.left())
            painter->drawPixmap(x, rect.top() + (rect.height() - picture.height()) / 2, picture);
    }

private:
    std::vector<QPixmap> pictures_;
};

// A row shown as drop target: the selection's colour over it, framed.
void paintDropTarget(QPainter* painter, const QRect& row, const QPalette& palette)
{
    QColor fill = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor frame = fill;
    fill.setAlpha(110);
    painter->save();
    painter->fillRect(row, fill);
    painter->setPen(frame);
    painter->drawRect(row.adjusted(0, 0, -1, -1));
    painter->restore();
}

TreeItem treeHandleOf(QTreeWidgetItem* item)
{
    return item ? static_cast<TreeItem>(item->data(0, kTreeHandleRole).toUInt()) : TreeItem{0};
}

// A tree that tells the model whether the keyboard or the mouse moved its
// selection, and drags its items for the model: once the model takes a drag
// the item's picture follows the mouse, the mouse is held, the item under
// it is the drop target, and a timer scrolls the tree while the mouse is
// above or below it.
// A picture that reports the mouse to its window, in the picture's pixels
// (the picture is centred in the label).
// A status bar's pane: its one line inside its frame, cut with an ellipsis
// where the pane is too narrow for it.
// One line that draws what fits, cut with an ellipsis, and shows the whole
// text as its tip: a status bar's sunken pane (cut at its end) or a file's
// path (cut in its middle, so the file name stays).
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QWidget* parent, Qt::TextElideMode mode, bool framed) : QLabel(parent), mode_(mode)
    {
        if (framed)
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setWordWrap(false);
        setProperty("elidesText", true);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const int margin = frameWidth() > 0 ? kTextMargin : 0;
        const QRect room = contentsRect().adjusted(margin, 0, -margin, 0);
        const QString shown = fontMetrics().elidedText(text(), mode_, room.width());
        painter.drawText(room, static_cast<int>(alignment()), shown);
        setToolTip(shown == text() ? QString() : text());
    }

private:
    static constexpr int kTextMargin = 3;
    Qt::TextElideMode mode_;
};

// A drop-down list of at most maxVisibleItems() rows. The style drops the
// list over the box with the current item on it (a second click where the
// first was takes that item), but lists every item: sixty commands covered
// the whole screen, the current one at its top. A longer list is cut to
// that many rows and scrolled so that the current item lies over the box,
// the list kept on the screen.
class BoundedCombo final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        QComboBox::showPopup();
        QAbstractItemView* list = view();
        QWidget* popup = list ? list->window() : nullptr;
        if (!popup || popup == window() || count() <= maxVisibleItems())
            return;
        const QModelIndex current = list->currentIndex();
        const int rowHeight = list->sizeHintForRow(std::max(0, current.row()));
        QScrollBar* bar = list->verticalScrollBar();
        if (rowHeight <= 0 || !bar)
            return;
        const int around = popup->height() - list->viewport()->height();   // frame and scroll arrows
        const int height = around + maxVisibleItems() * rowHeight;
        if (height >= popup->height())
            return;
        const int shown = height - around;
        const int content = bar->maximum() + list->viewport()->height();
        const int highest = std::max(0, content - shown);
        // Where the current item is to lie on the screen (over the box: the
        // style moved a long list up to the screen's top, the item with
        // it), and where it lies in the list.
        const int onScreen = mapToGlobal(QPoint(0, 0)).y() + (this->height() - rowHeight) / 2;
        const int inList = list->visualRect(current).top() + bar->value();
        const int viewTop = list->viewport()->mapTo(popup, QPoint(0, 0)).y();
        int scroll = std::clamp(inList - (shown - rowHeight) / 2, 0, highest);
        int top = onScreen - viewTop - (inList - scroll);
        const QRect room = screen() ? screen()->availableGeometry() : QRect(popup->geometry());
        const int kept = std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - height));
        if (kept != top) {
            scroll = std::clamp(scroll + (kept - top), 0, highest);   // the item where it was
            top = kept;
        }
        popup->setGeometry(popup->x(), top, popup->width(), height);
        bar->setValue(scroll);
    }
};

class MouseLabel : public QLabel {
public:
    MouseLabel(QWidget* parent, WindowHandle handle, int id) : QLabel(parent), handle_(handle), id_(id)
    {
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            report(ControlEvent::kMouseDown, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            report(ControlEvent::kMouseUp, e);
        else if (e->button() == Qt::RightButton)
            report(ControlEvent::kRightMouseUp, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { report(ControlEvent::kMouseMove, e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            report(ControlEvent::kMouseDoubleClick, e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // A wheel turned sideways (or Shift turning it, as some systems
        // report it) comes as x.
        const QPoint turn = e->angleDelta();
        const int delta = turn.y() != 0 ? turn.y() : turn.x();
        if (delta == 0)
            return;
        UINT keys = buttonKeys(e->buttons());
        if (e->modifiers() & Qt::ShiftModifier || turn.y() == 0)
            keys |= kWheelShift;
        if (e->modifiers() & Qt::ControlModifier)
            keys |= kWheelControl;
        const QPoint at = pictureOffset(e->position().toPoint());
        const int id = id_;
        forward(handle_, id, [&](UserInput& in) { in.wheel(id, at.x(), at.y(), delta, keys); });
    }

private:
    static UINT buttonKeys(Qt::MouseButtons buttons)
    {
        UINT keys = 0;
        if (buttons & Qt::LeftButton)
            keys |= 0x0001;
        if (buttons & Qt::RightButton)
            keys |= 0x0002;
        return keys;
    }
    QPoint pictureOffset(QPoint at) const
    {
        const QSize picture = pixmap().isNull() ? size() : pixmap().deviceIndependentSize().toSize();
        return at - QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2);
    }
    void report(ControlEvent::Kind kind, const QMouseEvent* e)
    {
        const QPoint at = pictureOffset(e->position().toPoint());
        const UINT keys = buttonKeys(e->buttons());
        const int id = id_;
        forward(handle_, id, [&](UserInput& in) { in.mouse(id, kind, at.x(), at.y(), keys); });
    }

    WindowHandle handle_;
    int id_;
};

class ModelTree : public QTreeWidget {
public:
    ModelTree(WindowHandle handle, int id, QWidget* parent) : QTreeWidget(parent), handle_(handle), id_(id)
    {
        scroll_.setInterval(static_cast<int>(kTreeDragTickMs));
        QObject::connect(&scroll_, &QTimer::timeout, this, [this] { dragTick(); });
        // Lines up and down, pixels sideways, as the model counts them.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { noteScroll(); });
            QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { noteScroll(); });
        }
    }
    ~ModelTree() override { finishDrag(); }

    ControlEvent::Cause cause() const noexcept { return cause_; }
    bool dragging() const noexcept { return dragging_; }
    QWidget* dragImage() const noexcept { return image_; }

    // Where the tree is scrolled, for the model (the user's scrolling too).
    void noteScroll()
    {
        Control* c = model();
        if (!c || quietScroll_)
            return;
        Control::TreeScroll s;
        s.top = verticalScrollBar()->value();
        s.topMax = verticalScrollBar()->maximum();
        s.left = horizontalScrollBar()->value();
        s.leftMax = horizontalScrollBar()->maximum();
        QTreeWidgetItem* first = topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
        const int line = first ? visualItemRect(first).height() : 0;
        s.itemHeight = line > 0 ? line : fontMetrics().height() + 4;
        s.width = viewport()->width();
        s.height = viewport()->height();
        c->noteTreeScroll(s);
    }
    // The items were built anew: scrolled as the model has it.
    void settleScroll(int top, int left)
    {
        quietScroll_ = true;
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(top);
        horizontalScrollBar()->setValue(left);
        quietScroll_ = false;
        noteScroll();
    }
    void beginQuietScroll() { quietScroll_ = true; }
    // The selection in sight, once for each change of it the model counted.
    void showSelection(QTreeWidgetItem* selected, unsigned serial)
    {
        if (!selected || serial == shownSelection_)
            return;
        shownSelection_ = serial;
        scrollToItem(selected, QAbstractItemView::EnsureVisible);
        noteScroll();
    }

protected:
    // The tip of the item under the mouse is the owner's (get-info-tip).
    bool viewportEvent(QEvent* event) override
    {
        const Control* c = event->type() == QEvent::ToolTip ? model() : nullptr;
        if (!c || !c->hasInfoTipSource())
            return QTreeWidget::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const TreeItem item = treeHandleOf(itemAt(help->pos()));
        const std::string tip = item ? c->treeItemInfoTip(item) : std::string();
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), qs(tip), viewport(), visualItemRect(itemAt(help->pos())));
        return true;
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (dragging_ && event->key() == Qt::Key_Escape) {
            input([this](UserInput& in) { in.cancelTreeDrag(id_); });
            finishDrag();
            event->accept();
            return;
        }
        const ControlEvent::Cause saved = cause_;
        cause_ = ControlEvent::kByKeyboard;
        QTreeWidget::keyPressEvent(event);
        cause_ = saved;
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The right button selects nothing: the owner hears of the right
        // click on the item under the mouse, whose menu acts on that item,
        // and selects it itself where it means to. The view's own press
        // selected it, and the designer rebuilt its toolbars for it.
        if (rightButton(event))
            return;
        heldPress_.reset();
        if (event->button() == Qt::LeftButton) {
            pressedAt_ = event->position().toPoint();
            pressed_ = treeHandleOf(itemAt(pressedAt_));
            // A press on an item that is not selected waits to see whether
            // it begins a drag before it selects, as the system's tree
            // control does: selected at once, the item was opened by its
            // owner (the designer opens what the mouse selects), the rows
            // below it moved down under the pointer, and the drag carried
            // it onto another row than the one the person aimed at, or
            // onto none.
            const Control* c = model();
            if (pressed_ && c && c->treeSelection() != pressed_) {
                heldPress_.reset(event->clone());
                event->accept();
                return;
            }
        }
        pressTree(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        if (dragging_) {
            mouse_ = event->globalPosition().toPoint();
            moveImage();
            overItem(treeHandleOf(itemAt(at)), at);
            return;
        }
        if (pressed_ && (event->buttons() & Qt::LeftButton) &&
            (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            const TreeItem item = pressed_;
            pressed_ = 0;
            bool taken = false;
            input([&](UserInput& in) { taken = in.beginTreeDrag(id_, item); });
            if (taken) {
                heldPress_.reset();
                startDrag(item, event->globalPosition().toPoint());
                return;
            }
            pressHeld();   // no drag: the press selects after all
        }
        // While the press waits, a move would select the row under the
        // mouse.
        if (heldPress_) {
            event->accept();
            return;
        }
        QTreeWidget::mouseMoveEvent(event);
    }
    // Nor does its release or a double click of it open the item.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!rightButton(event))
            QTreeWidget::mouseDoubleClickEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rightButton(event))
            return;
        pressed_ = 0;
        if (dragging_ && event->button() == Qt::LeftButton) {
            const TreeItem target = treeHandleOf(itemAt(event->position().toPoint()));
            finishDrag();
            input([&](UserInput& in) { in.dropTreeItem(id_, target); });
            view().markDirty(handle_, id_);
            return;
        }
        pressHeld();
        QTreeWidget::mouseReleaseEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        noteScroll();
    }
    // The item the window shows as drop target: drawn as the selection is,
    // with a frame.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeWidget::drawRow(painter, option, index);
        const Control* c = model();
        if (!c || c->treeDropTarget() == 0 || treeHandleOf(itemFromIndex(index)) != c->treeDropTarget())
            return;
        paintDropTarget(painter, option.rect, palette());
    }

private:
    static bool rightButton(QMouseEvent* event)
    {
        if (event->button() != Qt::RightButton)
            return false;
        event->accept();
        return true;
    }
    // The press as the tree takes it: a selection it makes is the mouse's.
    void pressTree(QMouseEvent* event)
    {
        const ControlEvent::Cause saved = cause_;
        cause_ = ControlEvent::kByMouse;
        QTreeWidget::mousePressEvent(event);
        cause_ = saved;
    }
    // The press held back, given to the tree now that no drag came of it.
    void pressHeld()
    {
        if (std::unique_ptr<QMouseEvent> held = std::move(heldPress_))
            pressTree(held.get());
    }
    template <class F>
    void input(F&& action)
    {
        if (Window* w = windowFromHandle(handle_)) {
            UserInput in(*w);
            action(in);
        }
    }
    Control* model() const
    {
        Window* w = windowFromHandle(handle_);
        return w ? w->control(id_) : nullptr;
    }
    void startDrag(TreeItem item, QPoint mouse)
    {
        dragging_ = true;
        mouse_ = mouse;
        tick_ = 0;
        QTreeWidgetItem* shown = nullptr;
        for (QTreeWidgetItemIterator it(this); *it && !shown; ++it)
            if (treeHandleOf(*it) == item)
                shown = *it;
        image_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        image_->setObjectName(QStringLiteral("drag-image"));
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        image_->setWindowOpacity(0.7);
        itemPicture_ = shown ? viewport()->grab(visualItemRect(shown)) : QPixmap();
        markAllowed_ = -1;
        showMark(false);
        moveImage();
        image_->show();
        // The rows' area holds the mouse, as the mouse's events reach a tree
        // through it: held by the tree itself, the moves and the release
        // went to a widget that passes them on to nobody, and the drag never
        // ended.
        viewport()->grabMouse();
        scroll_.start();
    }
    void finishDrag()
    {
        if (!dragging_)
            return;
        dragging_ = false;
        scroll_.stop();
        if (QWidget::mouseGrabber() == viewport())
            viewport()->releaseMouse();
        delete image_;
        image_ = nullptr;
        reported_ = 0;
        viewport()->update();
    }
    // The dragged item's picture with the mark of a drop taken (or
    // refused) beside it.
    void showMark(bool allowed)
    {
        if (!image_ || markAllowed_ == (allowed ? 1 : 0))
            return;
        markAllowed_ = allowed ? 1 : 0;
        const QPixmap mark = dropMark(allowed);
        const QSize item = itemPicture_.isNull() ? QSize(0, 0) : itemPicture_.deviceIndependentSize().toSize();
        QPixmap picture(item.width() + mark.width(), std::max(item.height(), mark.height()));
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        if (!itemPicture_.isNull())
            p.drawPixmap(mark.width(), 0, itemPicture_);
        p.drawPixmap(0, 0, mark);
        p.end();
        image_->setPixmap(picture);
        image_->adjustSize();
    }
    void moveImage()
    {
        if (image_)
            image_->move(mouse_ + QPoint(12, 8));
    }
    // The mouse at a point of the rows area over an item: the window's hit
    // test moves the drop highlight, which the rows then show.
    void overItem(TreeItem item, QPoint at)
    {
        const Control* c = model();
        if (!c || c->treeDragItem() == 0) {
            finishDrag();   // the model ended the drag meanwhile
            return;
        }
        reported_ = item;
        input([&](UserInput& in) { in.dragTreeItemOver(id_, item, at.x(), at.y()); });
        c = model();
        showMark(c && c->treeDropTarget() != 0);
        viewport()->update();
    }
    void dragTick()
    {
        if (!dragging_)
            return;
        moveImage();
        // The window may have scrolled the tree under the resting mouse.
        const QPoint at = viewport()->mapFromGlobal(mouse_);
        if (const TreeItem under = treeHandleOf(itemAt(at)); under != reported_)
            overItem(under, at);
        if (!dragging_)
            return;
        const QPoint top = viewport()->mapToGlobal(QPoint(0, 0));
        const int band = horizontalScrollBar()->sizeHint().height();
        const int lines = treeDragScrollLines(mouse_.y(), top.y(), top.y() + viewport()->height(), band, tick_);
        tick_ = (tick_ + 1) % 3;
        if (lines == 0)
            return;
        if (image_)
            image_->hide();
        QTreeWidgetItem* edge = nullptr;
        if (lines < 0) {
            QTreeWidgetItem* first = itemAt(QPoint(1, 1));
            edge = first ? itemAbove(first) : nullptr;
            if (edge)
                scrollToItem(edge, QAbstractItemView::PositionAtTop);
            edge = itemAt(QPoint(1, 1));
        } else {
            QTreeWidgetItem* last = itemAt(QPoint(1, viewport()->height() - 2));
            edge = last ? itemBelow(last) : nullptr;
            if (edge)
                scrollToItem(edge, QAbstractItemView::PositionAtBottom);
            edge = itemAt(QPoint(1, viewport()->height() - 2));
        }
        if (image_)
            image_->show();
        if (edge)
            overItem(treeHandleOf(edge), viewport()->mapFromGlobal(mouse_));
    }

    WindowHandle handle_;
    int id_;
    // Qt moves the current item on its own too (the first item when the
    // tree takes the focus): neither the user's click nor his keys.
    ControlEvent::Cause cause_ = ControlEvent::kByProgram;
    QPoint pressedAt_;
    TreeItem pressed_ = 0;
    std::unique_ptr<QMouseEvent> heldPress_;
    bool dragging_ = false;
    QPoint mouse_;
    int tick_ = 0;
    QTimer scroll_;
    QLabel* image_ = nullptr;
    QPixmap itemPicture_;
    int markAllowed_ = -1;       // the mark shown: 1 allowed, 0 refused, -1 none yet
    TreeItem reported_ = 0;      // the item under the mouse the window heard of last
    unsigned shownSelection_ = 0;
    bool quietScroll_ = false;   // the items are rebuilt: their scrolling is not the user's
};

// A COLORREF (0x00BBGGRR) as Qt takes it.
QColor qtColour(DWORD colour)
{
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                  static_cast<int>(colour >> 16 & 0xFFu));
}

ControlRect controlRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect qtRect(const ControlRect& r)
{
    return QRect(r.left, r.top, std::max(0, r.width()), std::max(0, r.height()));
}

// The rows of an owner-data list view: the view asks for the cells it
// shows, and each is asked of the control's owner then, so a list of many
// rows holds no item, widget or text per row.
class OwnerDataModel final : public QAbstractTableModel {
public:
    OwnerDataModel(WindowHandle handle, int id, QObject* parent)
        : QAbstractTableModel(parent), handle_(handle), id_(id)
    {
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(std::max<qsizetype>(1, headers_.size()));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const Control* c = control();
        if (!c || !index.isValid() || index.row() >= c->itemCount())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return qs(cell(*c, index).text);
        case Qt::CheckStateRole:
            if (index.column() == 0 && c->hasStyle(style::kCheckBoxes))
                return c->itemChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole: {
            const int image = cell(*c, index).image;
            return image >= 0 ? QVariant(iconOf(c->imageList(), image)) : QVariant();
        }
        case Qt::FontRole: {
            const VirtualCell& look = cell(*c, index);
            if (!look.bold && !look.italic)
                return {};
            QFont font;
            font.setBold(look.bold);
            font.setItalic(look.italic);
            return font;
        }
        case Qt::ForegroundRole: {
            const DWORD colour = cell(*c, index).textColour;
            return colour == kDefaultColour ? QVariant() : QVariant(QBrush(qtColour(colour)));
        }
        case Qt::BackgroundRole: {
            const DWORD colour = cell(*c, index).backColour;
            return colour == kDefaultColour ? QVariant() : QVariant(QBrush(qtColour(colour)));
        }
        case Qt::ToolTipRole: {
            // Asked when the mouse rests on the cell: the owner's tip.
            const std::string tip = c->listInfoTip(index.row(), index.column());
            return tip.empty() ? QVariant() : QVariant(qs(tip));
        }
        default:
            return {};
        }
    }

    // The cell as the owner fills it in. The view asks for several roles
    // of one cell in a row, so the last cell asked is kept until the
    // owner's rows change.
    const VirtualCell& cell(const Control& c, const QModelIndex& index) const
    {
        if (cachedRow_ != index.row() || cachedColumn_ != index.column()) {
            cached_ = c.virtualCell(index.row(), index.column());
            cachedRow_ = index.row();
            cachedColumn_ = index.column();
        }
        return cached_;
    }
    const Control* control() const
    {
        const Window* w = windowFromHandle(handle_);
        return w ? w->control(id_) : nullptr;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0)
            return false;
        const int row = index.row();
        const bool on = value.toInt() == Qt::Checked;
        forward(handle_, id_, [&](UserInput& in) { in.checkItem(id_, row, on); });
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
            return {};
        return headers_[section];
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        const Control* c = control();
        if (c && index.column() == 0 && c->hasStyle(style::kCheckBoxes))
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    // Brings the model to the control: a new row count or new columns
    // start the rows again; otherwise only the shown cells are asked anew.
    void sync(const Control& c)
    {
        forget();
        QStringList headers;
        for (int k = 0; k < c.columnCount(); ++k)
            headers << qs(c.column(k)->text);
        if (rows_ != c.itemCount() || headers != headers_) {
            beginResetModel();
            rows_ = c.itemCount();
            headers_ = headers;
            endResetModel();
        } else if (rows_ > 0) {
            Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount({}) - 1));
        }
    }

    void forget() const { cachedRow_ = -1; }

private:
    WindowHandle handle_;
    int id_;
    int rows_ = 0;
    QStringList headers_;
    mutable VirtualCell cached_;
    mutable int cachedRow_ = -1;
    mutable int cachedColumn_ = -1;
};

// Draws the cells of an owner-data list as their owner describes them
// (VirtualCell): the background, the box of a row with children, the icon
// and the pictures, the text in the cell's font and colour. Selected rows
// take the highlight as every list does.
class OwnerDataDelegate final : public QStyledItemDelegate {
public:
    OwnerDataDelegate(const OwnerDataModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Control* c = model_->control();
        if (!c || !index.isValid() || index.row() >= c->itemCount()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const VirtualCell& cell = model_->cell(*c, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        // The background: the row's colour, or the view's (highlight, hover).
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (!selected && cell.backColour != kDefaultColour)
            painter->fillRect(option.rect, qtColour(cell.backColour));
        else
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        // A row's check box comes first, where the list's clicks look for it.
        QRect rest = option.rect;
        if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
            QStyleOptionViewItem check = opt;
            check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
            check.state = check.state & ~QStyle::State_HasFocus;
            check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
            rest.setLeft(check.rect.right() + 3);
        }
        const CellLayout layout = layoutCell(cell, c->imageList(), controlRect(rest));
        drawLines(painter, rest, cell);
        if (layout.box.width() > 0)
            drawBox(painter, qtRect(layout.box), cell.box == CellBox::kClosed);
        if (layout.icon.width() > 0)
            drawPicture(painter, qtRect(layout.icon), c->imageList(), cell.image);
        for (int i = 0; i < std::min(cell.pictureCount, kCellPictures); ++i)
            if (layout.pictures[i].width() > 0)
                drawPicture(painter, qtRect(layout.pictures[i]), cell.pictures[i].list, cell.pictures[i].index);

        QFont font = opt.font;
        font.setBold(cell.bold);
        font.setItalic(cell.italic);
        painter->setFont(font);
        QColor text = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        if (!selected && cell.textColour != kDefaultColour)
            text = qtColour(cell.textColour);
        painter->setPen(text);
        QRect textRect = option.rect;
        textRect.setLeft(layout.textLeft + 2);
        textRect.setRight(option.rect.right() - 2);
        const QString shown = QFontMetrics(font).elidedText(qs(cell.text), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        int width = 0, height = 0;
        if (const Control* c = model_->control(); c && imageListSize(c->imageList(), &width, &height))
            size.setHeight(std::max(size.height(), height + 1));
        return size.expandedTo(QSize(0, kHeadlessRowHeight));
    }

    void forget() const { pictures_.clear(); }

private:
    static constexpr int kBoxSide = 9;

    // The dotted connector lines of a tree row (every other pixel, so that
    // lines meeting at a corner keep one pattern), through the middle of
    // each level's place, where the box is drawn over them.
    static void drawLines(QPainter* painter, const QRect& rest, const VirtualCell& cell)
    {
        const CellLines& lines = cell.lines;
        if (lines.colour == kDefaultColour || lines.level <= 0 || rest.isEmpty())
            return;
        const int ownLeft = rest.left() + std::max(0, cell.indent) - kCellBoxWidth;
        const int middleOffset = (kCellBoxWidth - kBoxSide) / 2 + kBoxSide / 2;
        const int top = rest.top(), bottom = rest.bottom();
        const int middle = top + (rest.height() - kBoxSide) / 2 + kBoxSide / 2;
        QVector<QPoint> dots;
        const auto vertical = [&](int x, int from, int to) {
            if (x < rest.left() || x > rest.right())
                return;
            for (int y = from; y <= to; ++y)
                if (((x + y) & 1) == 0)
                    dots.append(QPoint(x, y));
        };
        const auto horizontal = [&](int from, int to, int y) {
            for (int x = std::max(from, rest.left()); x <= std::min(to, rest.right()); ++x)
                if (((x + y) & 1) == 0)
                    dots.append(QPoint(x, y));
        };
        for (int k = 0; k < lines.level && k < 32; ++k)
            if (lines.through & (1u << k))
                vertical(ownLeft - (lines.level - k) * kCellBoxWidth + middleOffset, top, bottom);
        const int x = ownLeft + middleOffset;
        vertical(x, top, lines.lastChild ? middle : bottom);
        horizontal(x, ownLeft + kCellBoxWidth - 1, middle);
        painter->setPen(QPen(qtColour(lines.colour), 0));
        painter->drawPoints(dots.constData(), static_cast<int>(dots.size()));
    }

    // The box of a row with children: a square with a minus, and a plus
    // while the row is closed.
    static void drawBox(QPainter* painter, const QRect& place, bool closed)
    {
        // The frame covers kBoxSide pixels a side (a stroked rectangle is a
        // pixel wider than its rectangle); minus and plus meet in its middle
        // pixel, where the connector lines pass.
        constexpr int kSide = kBoxSide;
        const int left = place.left() + (place.width() - kSide) / 2;
        const int top = place.top() + (place.height() - kSide) / 2;
        const int half = kSide / 2;
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(Qt::white);
        painter->drawRect(QRect(left, top, kSide - 1, kSide - 1));
        painter->setPen(Qt::black);
        painter->drawLine(left + 2, top + half, left + kSide - 3, top + half);
        if (closed)
            painter->drawLine(left + half, top + 2, left + half, top + kSide - 3);
    }
    void drawPicture(QPainter* painter, const QRect& place, ImageListHandle list, int index) const
    {
        if (index < 0 || !list)
            return;
        const auto key = std::make_pair(list.id, index);
        auto it = pictures_.find(key);
        if (it == pictures_.end()) {
            const std::optional<Image> image = imageListImage(list, index);
            it = pictures_.emplace(key, image ? QPixmap::fromImage(qtImage(*image)) : QPixmap()).first;
        }
        const QPixmap& picture = it->second;
        if (picture.isNull())
            return;
        const QPoint at(place.left() + (place.width() - picture.width()) / 2,
                        place.top() + (place.height() - picture.height()) / 2);
        painter->drawPixmap(at, picture);
    }

    const OwnerDataModel* model_;
    mutable std::map<std::pair<std::uint32_t, int>, QPixmap> pictures_;
};

// Text broken at blanks into lines at most width pixels wide (a word wider
// than that stands on a line of its own); its own line breaks are kept.
QString wrappedToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(joined) > width) {
                out << current;
                current = word;
            } else {
                current = joined;
            }
        }
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

// Rows dragged with the mouse are the model's to drag (UserInput::beginListDrag);
// the picture of the selected rows in sight goes with the drag. The row the
// window shows as drop target is drawn so. A press of the left button reaches
// the model first (UserInput::clickList), which may use it itself (a row's
// box); only a press it leaves selects.
// The width a list with columns asks for: its columns side by side whole,
// beside the frame and room for the vertical scroll bar, or Qt's own where
// that is wider. Counted from the widths given to the columns, not from the
// header's sections, whose last one stretches to the width the list has.
int columnsWidth(const QTreeView* table)
{
    if (table->isHeaderHidden())
        return 0;
    const int given = table->property("qanColumnsWidth").toInt();
    return given <= 0 ? 0 : given + 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
}

QSize listSizeHint(const QTreeView* table, QSize hint)
{
    hint.setWidth(std::max(hint.width(), columnsWidth(table)));
    return hint;
}

// The columns' widths as given: a list whose whole columns widen asks its
// layout anew for room; true when they did, so that the window grows for them.
bool giveColumnsWidths(QTreeView* table, const Control& c)
{
    int given = 0;
    for (int k = 0; k < c.columnCount(); ++k) {
        const int width = c.column(k)->width > 0 ? c.column(k)->width : table->header()->defaultSectionSize();
        if (c.column(k)->width > 0)
            table->setColumnWidth(k, c.column(k)->width);
        given += width;
    }
    const int before = table->property("qanColumnsWidth").toInt();
    if (before == given)
        return false;
    table->setProperty("qanColumnsWidth", given);
    table->updateGeometry();
    return given > before;
}

// A list with columns, laid out to show them whole.
class ColumnsTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    QSize sizeHint() const override { return listSizeHint(this, QTreeWidget::sizeHint()); }

protected:
    // The list's rows are built anew whenever its control changes, and the
    // first click of a double click on a row not yet selected changes it:
    // the toolkit, which keeps the pressed row as the item it was, then
    // takes the second click for a fresh press and reports no double click
    // (a service of the console double-clicked opened nothing). The row
    // pressed is kept by its number too, and a double click on the row the
    // press built anew is reported as the double click it is.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        pressed_ = at;
        pressedRow_ = event->button() == Qt::LeftButton && at.isValid() ? at.row() : -1;
        QTreeWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        QTreeWidgetItem* item = itemAt(at);
        const bool rebuiltSincePress = pressedRow_ >= 0 && !pressed_.isValid();
        if (event->button() == Qt::LeftButton && item && rebuiltSincePress &&
            indexOfTopLevelItem(item) == pressedRow_) {
            pressedRow_ = -1;
            event->accept();
            Q_EMIT itemDoubleClicked(item, columnAt(at.x()));
            return;
        }
        QTreeWidget::mouseDoubleClickEvent(event);
    }

private:
    QPersistentModelIndex pressed_;
    int pressedRow_ = -1;
};

class DragRowsView final : public QTreeView {
public:
    DragRowsView(WindowHandle handle, int id, QWidget* parent) : QTreeView(parent), handle_(handle), id_(id) {}
    QSize sizeHint() const override { return listSizeHint(this, QTreeView::sizeHint()); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && !view().applying()) {
            const QPoint at = event->position().toPoint();
            UINT keys = 0;
            if (event->modifiers() & Qt::ShiftModifier)
                keys |= 0x0004;
            if (event->modifiers() & Qt::ControlModifier)
                keys |= 0x0008;
            bool taken = false;
            forward(handle_, id_, [&](UserInput& in) { in.clickList(id_, at.x(), at.y(), keys, &taken); });
            if (taken) {
                event->accept();
                return;
            }
        }
        QTreeView::mousePressEvent(event);
    }
    // The tip of the cell under the mouse: the owner hears where it will
    // show and may narrow it (UserInput::showListTip), then gives its text.
    bool viewportEvent(QEvent* event) override
    {
        const Window* w = event->type() == QEvent::ToolTip ? windowFromHandle(handle_) : nullptr;
        const Control* c = w ? w->control(id_) : nullptr;
        if (!c || !c->hasInfoTipSource() || view().applying())
            return QTreeView::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        std::string tip;
        int width = 0;
        if (index.isValid()) {
            const QRect cellRect = visualRect(index);
            const QScreen* on = QGuiApplication::screenAt(help->globalPos());
            const QRect screenRect = (on ? on : screen())->geometry();
            const Control::TipPlace place{index.row(), index.column(), viewport()->mapToGlobal(cellRect.topLeft()).x(),
                                          screenRect.x() + screenRect.width()};
            forward(handle_, id_, [&](UserInput& in) { in.showListTip(id_, place, &tip); });
            w = windowFromHandle(handle_);
            c = w ? w->control(id_) : nullptr;
            width = c ? c->tipMaxWidth() : 0;
        }
        if (tip.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const QString text = width > 0 ? wrappedToWidth(qs(tip), QFontMetrics(QToolTip::font()), width) : qs(tip);
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        }
        return true;
    }
    void startDrag(Qt::DropActions) override
    {
        const int row = currentIndex().isValid() ? currentIndex().row() : -1;
        if (row < 0)
            return;
        QRect rows;
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows |= visualRect(index).adjusted(0, 0, viewport()->width(), 0) & viewport()->rect();
        if (rows.isEmpty())
            rows = visualRect(currentIndex()).adjusted(0, 0, viewport()->width(), 0) & viewport()->rect();
        if (!rows.isEmpty())
            setOutgoingDragImage(viewport()->grab(rows), viewport()->mapFromGlobal(QCursor::pos()) - rows.topLeft());
        forward(handle_, id_, [&](UserInput& in) { in.beginListDrag(id_, row); });
    }
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeView::drawRow(painter, option, index);
        const Window* w = windowFromHandle(handle_);
        const Control* c = w ? w->control(id_) : nullptr;
        if (c && c->listDropRow() >= 0 && index.row() == c->listDropRow())
            paintDropTarget(painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), palette());
    }

private:
    WindowHandle handle_;
    int id_;
};

// An owner-data list view: a QTreeView over its OwnerDataModel.
QWidget* makeOwnerDataList(WindowHandle h, int id, const Control& c, QWidget* parent)
{
    auto* table = new DragRowsView(h, id, parent);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    auto* model = new OwnerDataModel(h, id, table);
    table->setModel(model);
    table->setItemDelegate(new OwnerDataDelegate(model, table));
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setItemsExpandable(false);
    const bool multi = c.hasStyle(style::kMultiSelect);
    table->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [h, id, table, multi] {
        const std::vector<int> rows = selectedRows(table);
        forward(h, id, [&](UserInput& in) {
            if (multi)
                in.selectItems(id, rows);
            else
                in.select(id, rows.empty() ? -1 : rows.front());
        });
    });
    QObject::connect(table, &QTreeView::doubleClicked, table, [h, id](const QModelIndex& index) {
        const int row = index.row();
        forward(h, id, [&](UserInput& in) { in.doubleClick(id, row); });
    });
    QObject::connect(table->header(), &QHeaderView::sectionClicked, table,
                     [h, id](int column) { forward(h, id, [&](UserInput& in) { in.clickColumn(id, column); }); });
    table->header()->setSectionsClickable(true);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QTreeView::customContextMenuRequested, table, [h, id, table](const QPoint& at) {
        const QModelIndex index = table->indexAt(at);
        const int row = index.isValid() ? index.row() : -1;
        const QPoint point = table->viewport()->mapTo(table, at);
        forward(h, id, [&](UserInput& in) { in.rightClick(id, row, point.x(), point.y()); });
    });
    return table;
}

// True when its columns widened.
bool reflectOwnerDataList(QTreeView* table, const Control& c)
{
    auto* model = static_cast<OwnerDataModel*>(table->model());
    const QSignalBlocker blockSelection(table->selectionModel());
    model->sync(c);
    if (auto* delegate = dynamic_cast<OwnerDataDelegate*>(table->itemDelegate()))
        delegate->forget();
    int iconWidth = 0, iconHeight = 0;
    if (imageListSize(c.imageList(), &iconWidth, &iconHeight))
        table->setIconSize(QSize(iconWidth, iconHeight));
    table->setHeaderHidden(c.columnCount() == 0);
    const bool widened = giveColumnsWidths(table, c);
    // The selection as runs of rows, so that selecting all of many rows is
    // one range, not a range per row.
    QItemSelection selection;
    const int last = std::max(0, model->columnCount({}) - 1);
    for (int i = 0, n = c.itemCount(); i < n;) {
        if (!c.itemSelected(i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < n && c.itemSelected(end + 1))
            ++end;
        selection.select(model->index(i, 0), model->index(end, last));
        i = end + 1;
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->viewport()->update();
    return widened;
}

// The Qt font of a control's font description. Windows that place their
// controls in pixels lay a line of a font asked for by its character height
// (a negative height: the forms ask for "DejaVu Sans" at -11) out as the line
// a face of the usual proportions gives it, the em and a fifth: 13 pixels for
// 11. fontconfig gives another face where the one asked for is not installed
// (Nimbus Sans for DejaVu Sans, whose line at an em of 11 is 16 pixels), or
// the person's own; such a face is taken at the largest size whose line fits,
// so that no label of those windows is cut at its foot.
QFont controlFont(const ControlFont& asked)
{
    QFont font(qs(asked.face));
    font.setWeight(asked.weight >= 700 ? QFont::Bold : QFont::Normal);
    if (asked.height == 0)
        return font;
    const int em = std::abs(asked.height);
    font.setPixelSize(em);
    if (asked.height > 0)
        return font;
    const int line = (em * 6 + 2) / 5;
    for (int size = em; size > 1 && QFontMetrics(font).height() > line; --size)
        font.setPixelSize(size - 1);
    return font;
}
} // namespace

namespace {

// The list widget of an owner-data list view shown by this view.
QTreeView* ownerDataListOf(const Control& list)
{
    if (!onGuiThread() || !list.isOwnerData())
        return nullptr;
    WindowWidgets* ww = view().find(list.window().handle());
    if (!ww)
        return nullptr;
    auto it = ww->widgets.find(list.id());
    auto* table = it == ww->widgets.end() ? nullptr : qobject_cast<QTreeView*>(it->second);
    return table && dynamic_cast<OwnerDataModel*>(table->model()) ? table : nullptr;
}

} // namespace

bool QtView::listHitTest(const Control& list, int x, int y, ListHit* out) noexcept
{
    try {
        QTreeView* table = ownerDataListOf(list);
        if (!table || !out)
            return false;
        *out = {};
        const QModelIndex index = table->indexAt(QPoint(x, y));
        if (!index.isValid() || index.row() >= list.itemCount())
            return true;
        out->row = index.row();
        out->column = index.column();
        out->cell = controlRect(table->visualRect(index));
        const VirtualCell cell = list.virtualCell(out->row, out->column);
        out->part = cellPartAt(layoutCell(cell, list.imageList(), out->cell), x);
        return true;
    } catch (...) {
        return false;
    }
}

bool QtView::listCellRect(const Control& list, int row, int column, ControlRect* out) noexcept
{
    try {
        QTreeView* table = ownerDataListOf(list);
        if (!table || !out)
            return false;
        const QModelIndex index = table->model()->index(row, column);
        if (!index.isValid())
            return false;
        *out = controlRect(table->visualRect(index));
        return true;
    } catch (...) {
        return false;
    }
}

int virtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;   // the same codes
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Asterisk: return keypad ? 0x6A : 0;
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    case Qt::Key_Slash: return keypad ? 0x6F : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return keypad ? 0x6E : 0xBE;
    default: return 0;
    }
}

bool runAccelerator(WindowHandle handle, const QKeyEvent& event)
{
    const int key = virtualKeyOf(event);
    Window* w = key ? windowFromHandle(handle) : nullptr;
    if (!w)
        return false;
    DWORD modifiers = 0;
    if (event.modifiers() & Qt::ShiftModifier)
        modifiers |= kAcceleratorShift;
    if (event.modifiers() & Qt::ControlModifier)
        modifiers |= kAcceleratorControl;
    if (event.modifiers() & Qt::AltModifier)
        modifiers |= kAcceleratorAlt;
    // A child window's keys go to its own table first, then to the tables
    // of the windows it lies in (a document window's keys to its frame's).
    while (w->acceleratorCommand(key, modifiers) == 0) {
        Window* parent = w->isChild() ? windowFromHandle(w->hostWindow()) : nullptr;
        if (!parent)
            return false;
        w = parent;
    }
    forward(w->handle(), 0, [&](UserInput& in) { in.pressKey(key, modifiers); });
    return true;
}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Accelerators come before the control's own keys, as on the original.
    if (event->type() == QEvent::KeyPress && runAccelerator(handle_, *static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::FocusIn && !view().applying()) {
        const QVariant id = watched->property(kControlProperty);
        if (id.isValid())
            if (Window* w = windowFromHandle(handle_); w && w->focus() != id.toInt())
                UserInput(*w).focus(id.toInt());
    }
    return false;
}

namespace {

// A size bar: dragging it reports how far the mouse went along the bar's
// direction of travel since the last report, so the window can place the
// bar and its neighbours while the mouse moves.
class SizeBar : public QLabel {
public:
    SizeBar(WindowHandle handle, int id, QWidget* parent) : QLabel(parent), handle_(handle), id_(id) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setCursor(upAndDown() ? Qt::SplitVCursor : Qt::SplitHCursor);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QLabel::mousePressEvent(event);
        start_ = along(event->globalPosition().toPoint());
        reported_ = 0;
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return QLabel::mouseMoveEvent(event);
        const int moved = along(event->globalPosition().toPoint()) - start_;
        if (moved == reported_)
            return;
        const int step = moved - reported_;
        reported_ = moved;
        forward(handle_, id_, [&](UserInput& in) { in.dragBar(id_, step); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            dragging_ = false;
        QLabel::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QLabel::mouseDoubleClickEvent(event);
        dragging_ = false;
        forward(handle_, id_, [&](UserInput& in) { in.doubleClickBar(id_); });
    }

private:
    bool upAndDown() const { return width() > height(); }
    // In a mirrored window the model's x runs from the right edge.
    int along(QPoint p) const
    {
        return upAndDown() ? p.y() : (layoutDirection() == Qt::RightToLeft ? -p.x() : p.x());
    }

    WindowHandle handle_;
    int id_;
    int start_ = 0;
    int reported_ = 0;
    bool dragging_ = false;
};

// A multi-line edit as in a dialog box: Tab and Shift+Tab go on to the
// next and the previous control, as from any other field, and Ctrl+Tab types
// the tab.
class DialogTextEdit final : public QPlainTextEdit {
public:
    explicit DialogTextEdit(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
            insertPlainText(QStringLiteral("\t"));
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// The fields of a window with the generic layout, on a page that scrolls
// when the screen is too low for them all. It asks for the room its fields
// ask for, so a window that fits the screen shows as it would without it;
// its buttons stay below it, always in view.
class FieldPage final : public QScrollArea {
public:
    explicit FieldPage(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("field-page"));
        // Only the fields take the keyboard: a page that took it held no
        // control of the window's, which then gave the focus back to the
        // control it had, so Tab never came round to the first field.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("fields"));
        fields->setAutoFillBackground(false);
        setWidget(fields);
        fields->installEventFilter(this);
    }

    // The fields asking for other room change what the page asks for.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

    QSize sizeHint() const override
    {
        const QWidget* fields = widget();
        QSize size = fields->sizeHint().expandedTo(fields->minimumSizeHint());
        size.setWidth(std::max(size.width(), minimumSizeHint().width()));
        if (fields->layout() && fields->layout()->hasHeightForWidth())
            size.setHeight(std::max(size.height(), fields->layout()->totalHeightForWidth(size.width())));
        return size;
    }
    // Wide enough for the fields beside the scroll bar, low enough for a
    // small screen.
    QSize minimumSizeHint() const override
    {
        const QSize fields = widget()->minimumSizeHint();
        return QSize(fields.width() + verticalScrollBar()->sizeHint().width(),
                     std::min(fields.height(), kLowestPage));
    }

private:
    static constexpr int kLowestPage = 120;   // pixels: a few fields
};

// An edit with its up-down control, shown as one field with arrows, as on
// the original: what is typed goes to the edit; the arrows and the arrow
// keys step the up-down control, whose window then puts the new number in
// the edit.
class EditWithArrows final : public QAbstractSpinBox {
public:
    EditWithArrows(WindowHandle handle, int editId, int spinId, QWidget* parent)
        : QAbstractSpinBox(parent), handle_(handle), editId_(editId), spinId_(spinId)
    {
        setKeyboardTracking(true);
        QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [h = handle, id = editId](const QString& text) {
            forward(h, id, [&](UserInput& in) { in.type(id, us(text)); });
        });
    }

    QLineEdit* edit() const { return lineEdit(); }

    void stepBy(int steps) override
    {
        const Control* spin = arrows();
        if (!spin || !spin->isEnabled())
            return;
        // An up-down whose range runs downwards lowers the number going up.
        const int direction = spin->rangeLow() <= spin->rangeHigh() ? 1 : -1;
        const int low = std::min(spin->rangeLow(), spin->rangeHigh());
        const int high = std::max(spin->rangeLow(), spin->rangeHigh());
        long long next = static_cast<long long>(spin->value()) + static_cast<long long>(steps) * direction;
        if (spin->hasStyle(style::kWrap) && high > low)
            next = next > high ? low : next < low ? high : next;
        const int value = static_cast<int>(std::clamp<long long>(next, low, high));
        const int id = spinId_;
        forward(handle_, id, [&](UserInput& in) { in.setValue(id, value); });
        view().markDirty(handle_, editId_);
    }
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

protected:
    StepEnabled stepEnabled() const override
    {
        const Control* spin = arrows();
        if (!spin || !spin->isEnabled() || isReadOnly())
            return StepNone;
        if (spin->hasStyle(style::kWrap))
            return StepUpEnabled | StepDownEnabled;
        const int low = std::min(spin->rangeLow(), spin->rangeHigh());
        const int high = std::max(spin->rangeLow(), spin->rangeHigh());
        const bool downwards = spin->rangeLow() > spin->rangeHigh();
        StepEnabled enabled = StepNone;
        if (spin->value() < high)
            enabled |= downwards ? StepDownEnabled : StepUpEnabled;
        if (spin->value() > low)
            enabled |= downwards ? StepUpEnabled : StepDownEnabled;
        return enabled;
    }

private:
    const Control* arrows() const
    {
        const Window* w = windowFromHandle(handle_);
        return w ? w->control(spinId_) : nullptr;
    }

    WindowHandle handle_;
    int editId_;
    int spinId_;
};

// Whether the control after an edit is its up-down control, shown as the
// edit's arrows.
bool isArrowsOfEdit(const Window& window, int index)
{
    if (index <= 0 || index >= window.controlCount())
        return false;
    const Control& edit = window.controlAt(index - 1);
    const Control& spin = window.controlAt(index);
    return edit.kind() == ControlKind::kEdit && !edit.hasStyle(style::kMultiline) && spin.kind() == ControlKind::kSpin &&
           !spin.hasStyle(style::kScrollBar);
}

} // namespace

QWidget* QtView::makeWidget(WindowWidgets& ww, Control& c, QWidget* parent)
{
    const WindowHandle h = ww.handle;
    const int id = c.id();
    QWidget* widget = nullptr;
    switch (c.kind()) {
    case ControlKind::kStatic: {
        if (c.hasStyle(style::kSizeBar)) {
            widget = new SizeBar(h, id, parent);
            break;
        }
        if (c.hasStyle(style::kGroupBox)) {
            widget = new QGroupBox(parent);
            break;
        }
        if (c.hasStyle(style::kStatusPane) || c.hasStyle(style::kPathEllipsis)) {
            widget = c.hasStyle(style::kStatusPane) ? new ElidedLabel(parent, Qt::ElideRight, true)
                                                    : new ElidedLabel(parent, Qt::ElideMiddle, false);
            break;
        }
        auto* label = c.hasStyle(style::kMouseInput) ? new MouseLabel(parent, h, id) : new QLabel(parent);
        label->setWordWrap(true);
        widget = label;
        break;
    }
    case ControlKind::kEdit:
        if (c.hasStyle(style::kMultiline)) {
            auto* edit = new DialogTextEdit(parent);
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [h, id, edit] {
                forward(h, id, [&](UserInput& in) { in.type(id, us(edit->toPlainText())); });
            });
            widget = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [h, id, edit](const QString& text) {
                if (view().applying())
                    return;
                forward(h, id, [&](UserInput& in) { in.type(id, us(text)); });
                showRefusedKeyGone(h, id, edit);
            });
            widget = edit;
        }
        break;
    case ControlKind::kButton: {
        if (c.hasStyle(style::kToolButton)) {
            auto* tool = new QToolButton(parent);
            tool->setAutoRaise(true);
            // A toolbar's button is clicked, never tabbed to: it shows no
            // focus, so a Tab that stopped there lost the keyboard from sight.
            tool->setFocusPolicy(Qt::NoFocus);
            QObject::connect(tool, &QToolButton::clicked, tool,
                             [h, id] { forward(h, id, [&](UserInput& in) { in.click(id); }); });
            widget = tool;
            break;
        }
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        if (c.hasStyle(style::kMouseInput)) {
            // Held down by the mouse or the space bar, released: the window
            // repeats what the button does while it is held.
            QObject::connect(button, &QPushButton::pressed, button, [h, id] {
                forward(h, id, [&](UserInput& in) { in.mouse(id, ControlEvent::kMouseDown, 0, 0, 0x0001); });
            });
            QObject::connect(button, &QPushButton::released, button, [h, id] {
                forward(h, id, [&](UserInput& in) { in.mouse(id, ControlEvent::kMouseUp, 0, 0, 0); });
            });
        } else {
            QObject::connect(button, &QPushButton::clicked, button,
                             [h, id] { forward(h, id, [&](UserInput& in) { in.click(id); }); });
        }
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
        auto* combo = new BoundedCombo(parent);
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
        if (c.isOwnerData()) {
            widget = makeOwnerDataList(h, id, c, parent);
            break;
        }
        auto* table = new ColumnsTree(parent);
        table->setHeader(new PictureHeader(table));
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
        auto* tree = new ModelTree(h, id, parent);
        tree->setHeaderHidden(true);
        auto handleOf = [](QTreeWidgetItem* item) { return treeHandleOf(item); };
        QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [h, id, tree](QTreeWidgetItem* item) {
            if (tree->dragging())
                return;   // the drop highlight is no selection
            if (TreeItem t = treeHandleOf(item))
                forward(h, id, [&](UserInput& in) { in.selectTreeItem(id, t, tree->cause()); });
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
                             const QPoint point = tree->viewport()->mapTo(tree, at);
                             forward(h, id, [&](UserInput& in) { in.rightClickTreeItem(id, t, point.x(), point.y()); });
                         });
        widget = tree;
        break;
    }
    case ControlKind::kSpin: {
        if (c.hasStyle(style::kScrollBar)) {
            auto* bar = new QScrollBar(c.hasStyle(style::kHorizontal) ? Qt::Horizontal : Qt::Vertical, parent);
            bar->setPageStep(1);
            QObject::connect(bar, &QScrollBar::valueChanged, bar,
                             [h, id](int value) { forward(h, id, [&](UserInput& in) { in.setValue(id, value); }); });
            // The user's clicks and drags as scroll codes; the slider's
            // position is where the thumb is being dragged.
            QObject::connect(bar, &QScrollBar::actionTriggered, bar, [h, id, bar](int action) {
                UINT code = kScrollEnd;
                switch (action) {
                case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
                case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
                case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
                case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
                case QAbstractSlider::SliderToMinimum: code = kScrollTop; break;
                case QAbstractSlider::SliderToMaximum: code = kScrollBottom; break;
                case QAbstractSlider::SliderMove: code = kScrollThumbTrack; break;
                default: return;
                }
                const int position = bar->sliderPosition();
                forward(h, id, [&](UserInput& in) { in.scroll(id, code, position); });
            });
            QObject::connect(bar, &QScrollBar::sliderReleased, bar, [h, id, bar] {
                const int position = bar->sliderPosition();
                forward(h, id, [&](UserInput& in) { in.scroll(id, kScrollThumbPosition, position); });
            });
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
    // Windows shown inside this one's controls wait on the dialog itself
    // while the controls' widgets are made anew, and go back into them.
    std::vector<WindowWidgets*> guests;
    for (auto& [id, other] : windows_) {
        // A child whose control was not there yet goes in now.
        const Window* guest = other->dialog ? windowFromHandle(other->handle) : nullptr;
        if (guest && guest->hostWindow() == ww.handle && (other->hosted || other->child || guest->isChild())) {
            QWidget* moved = other->child && other->frame ? other->frame.data() : other->dialog.data();
            moved->hide();
            moved->setParent(ww.dialog, Qt::Widget);
            guests.push_back(other.get());
        }
    }
    buildWidgets(ww, window);
    for (WindowWidgets* guest : guests)
        if (Window* w = windowFromHandle(guest->handle); w && host(*guest, *w))
            guest->windowDirty = true;
}

bool QtView::host(WindowWidgets& guest, Window& window)
{
    WindowWidgets* host = find(window.hostWindow());
    if (!host)
        return false;
    if (window.isChild()) {
        if (window.hostControl() == 0)
            return adoptChild(guest, window, host->dialog);
        auto in = host->widgets.find(window.hostControl());
        return in != host->widgets.end() && in->second && adoptChild(guest, window, in->second);
    }
    auto into = host->widgets.find(window.hostControl());
    if (into == host->widgets.end() || !into->second)
        return false;
    QWidget* parent = into->second;
    guest.dialog->setParent(parent, Qt::Widget);
    if (!parent->layout()) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(guest.dialog);
    guest.hosted = true;
    guest.placed = true;
    return true;
}

void QtView::buildWidgets(WindowWidgets& ww, Window& window)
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
    ww.arrowsOf.clear();
    if (ww.page) {
        ww.page->hide();
        ww.page->deleteLater();
    }
    ww.menuBar = nullptr;
    ww.builtMenu.clear();

    dialog->setLayoutDirection(window.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* focusWatcher = new FocusWatcher(ww.handle, dialog);
    if (window.placesControls()) {
        // Every widget goes where its control's placement says (reflect),
        // made in the window's Tab order, which the focus then follows.
        for (int i : window.tabOrder()) {
            Control& c = window.controlAt(i);
            QWidget* w = makeWidget(ww, c, dialog);
            ww.widgets[c.id()] = w;
            if (c.kind() != ControlKind::kStatic)
                w->installEventFilter(focusWatcher);
            if (c.hasStyle(style::kGroupBox))
                w->lower();   // frames lie behind the fields they frame
            dialog->watchPlacement(w);
        }
        ww.builtControls = window.controlCount();
        ww.allDirty = true;
        ww.windowDirty = true;
        return;
    }

    auto* outer = new QVBoxLayout(dialog);
    dialog->setMinimumWidth(kMinimumWidth);
    auto* page = new FieldPage(dialog);
    dialog->watchPlacement(page);
    ww.page = page;
    ww.fields = page->widget();
    auto* grid = new QGridLayout(page->widget());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QHBoxLayout* tools = nullptr;
    for (int i = 0; i < window.controlCount() && !tools; ++i)
        if (window.controlAt(i).kind() == ControlKind::kButton && window.controlAt(i).hasStyle(style::kToolButton))
            tools = new QHBoxLayout;
    if (tools) {
        tools->setSpacing(2);
        outer->addLayout(tools);
    }
    outer->addWidget(page, 1);
    outer->addLayout(buttons);

    // The widget of the control at the index; an edit with its up-down
    // control after it takes both, as one field with arrows.
    auto widgetAt = [&](int& index) {
        Control& c = window.controlAt(index);
        QWidget* w = nullptr;
        if (isArrowsOfEdit(window, index + 1)) {
            const int spinId = window.controlAt(++index).id();
            w = new EditWithArrows(ww.handle, c.id(), spinId, dialog);
            w->setObjectName(QStringLiteral("control-%1").arg(c.id()));
            w->setProperty(kControlProperty, c.id());
            ww.arrowsOf[spinId] = c.id();
        } else {
            w = makeWidget(ww, c, dialog);
        }
        ww.widgets[c.id()] = w;
        if (c.kind() != ControlKind::kStatic)
            w->installEventFilter(focusWatcher);
        dialog->watchPlacement(w);
        return w;
    };
    int row = 0;
    QHBoxLayout* steps = nullptr;
    int stepsEnd = -1;
    for (int i = 0; i < window.controlCount(); ++i) {
        Control& c = window.controlAt(i);
        if (c.hasStyle(style::kNewColumn) && c.kind() != ControlKind::kButton) {
            // The fields so far keep their rows; the next column lies beside
            // them, at their top, with rows of its own. It keeps the width
            // it asks for: a stretch of its own shared the room with the
            // first column's fields below what they ask, and cut the
            // columns of a list there.
            auto* column = new QGridLayout;
            column->setContentsMargins(kColumnGap, 0, 0, 0);
            column->setColumnStretch(1, 1);
            auto* first = static_cast<QGridLayout*>(page->widget()->layout());
            first->addLayout(column, 0, first->columnCount(), std::max(row, 1), 1, Qt::AlignTop);
            grid = column;
            row = 0;
        }
        QWidget* w = widgetAt(i);
        switch (c.kind()) {
        case ControlKind::kButton:
            if (c.hasStyle(style::kToolButton)) {
                tools->addWidget(w);
            } else if (c.hasStyle(style::kMouseInput) || actsOnFieldBefore(window, i)) {
                // A button that steps a field while held, or one that fills
                // the field before it (a file's Browse...), stands among the
                // fields, those in a run side by side, from the left.
                if (!steps || stepsEnd != i - 1) {
                    steps = new QHBoxLayout;
                    steps->addStretch(1);
                    grid->addLayout(steps, row++, 1);
                }
                steps->insertWidget(steps->count() - 1, w);
                stepsEnd = i;
            } else {
                buttons->addWidget(w);
            }
            break;
        case ControlKind::kStatic:
            if (i + 1 < window.controlCount() && isInputBesideLabel(window.controlAt(i + 1).kind())) {
                QWidget* input = widgetAt(++i);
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
    if (tools)
        tools->addStretch(1);   // the tool bar starts at the left
    // A row below the fields takes the room to spare in a window of tabs
    // while no list shows (settleLayout), so that a page lower than its
    // window keeps its fields together at the top rather than spread down
    // the window.
    auto* first = static_cast<QGridLayout*>(page->widget()->layout());
    page->widget()->setProperty(kSpareRowProperty, first->rowCount());
    ww.builtControls = window.controlCount();
    ww.allDirty = true;
    ww.windowDirty = true;
}

// --- Reflecting the model

void QtView::reflect(WindowWidgets& ww, Control& c)
{
    auto it = ww.widgets.find(c.id());
    if (it == ww.widgets.end()) {
        // An up-down shown as an edit's arrows: they follow its range and value.
        if (auto arrows = ww.arrowsOf.find(c.id()); arrows != ww.arrowsOf.end())
            if (auto edit = ww.widgets.find(arrows->second); edit != ww.widgets.end())
                edit->second->update();
        return;
    }
    QWidget* widget = it->second;
    const QSignalBlocker block(widget);
    widget->setEnabled(c.isEnabled());
    // A control that comes into view may need more room than the window
    // has; one that goes leaves room that a window fitting its contents
    // gives back (platform/windowfit.h).
    if (c.isVisible() && widget->isHidden())
        ww.grow = true;
    else if (!c.isVisible() && !widget->isHidden() && windowFitsContents(ww.handle))
        ww.grow = true;
    widget->setVisible(c.isVisible());
    widget->setToolTip(qs(c.toolTip()));
    int iconWidth = 0, iconHeight = 0;
    const bool hasImages = imageListSize(c.imageList(), &iconWidth, &iconHeight);
    if (!c.font().face.empty())
        widget->setFont(controlFont(c.font()));
    switch (c.kind()) {
    case ControlKind::kStatic: {
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(withoutMnemonics(c.text()));
            break;
        }
        auto* label = static_cast<QLabel*>(widget);
        if (const Image* picture = c.image() >= 0 ? imageListPicture(c.imageList(), c.image()) : nullptr) {
            label->setPixmap(QPixmap::fromImage(qtImage(*picture)));
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumSize(picture->width, picture->height);
            ww.grow = true;
            break;
        }
        if (!label->pixmap().isNull()) {
            label->setMinimumSize(0, 0);
            label->clear();
        }
        const DWORD colour = c.textColour();
        label->setAlignment(colour == kDefaultColour ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        // Only a label given a colour of its own leaves the window's palette.
        static const char* const kColoured = "qan-text-colour";
        if (colour != kDefaultColour) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText,
                             QColor(int(colour & 0xFFu), int(colour >> 8 & 0xFFu), int(colour >> 16 & 0xFFu)));
            label->setPalette(palette);
            label->setProperty(kColoured, true);
        } else if (label->property(kColoured).toBool()) {
            label->setPalette(QPalette());
            label->setProperty(kColoured, QVariant());
        }
        label->setText(label->buddy() ? qs(c.text()) : withoutMnemonics(c.text()));
        break;
    }
    case ControlKind::kEdit:
        if (auto* arrows = dynamic_cast<EditWithArrows*>(widget)) {
            QLineEdit* line = arrows->edit();
            keepMaxLength(line, c);
            if (us(line->text()) != c.text())
                line->setText(qs(c.text()));
            arrows->setReadOnly(c.hasStyle(style::kReadOnly));
            arrows->update();
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            if (us(edit->toPlainText()) != c.text())
                edit->setPlainText(qs(c.text()));
            edit->setReadOnly(c.hasStyle(style::kReadOnly));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            keepMaxLength(line, c);
            if (us(line->text()) != c.text())
                line->setText(qs(c.text()));
            line->setReadOnly(c.hasStyle(style::kReadOnly));
            line->setEchoMode(c.hasStyle(style::kPassword) ? QLineEdit::Password : QLineEdit::Normal);
        }
        break;
    case ControlKind::kButton: {
        if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            tool->setText(withoutMnemonics(c.text()));
            tool->setIcon(iconOf(c.imageList(), c.disabledImageList(), c.hotImageList(), c.image()));
            // A flat button shows no edges and colours its text while the
            // mouse is over it.
            const DWORD hot = c.hotTextColour();
            const QString sheet =
                hot == Control::kNoHotColour
                    ? QString()
                    : QStringLiteral("QToolButton { border: none; } QToolButton:hover { color: #%1; }")
                          .arg((hot & 0xFFu) << 16 | (hot & 0xFF00u) | (hot >> 16 & 0xFFu), 6, 16, QLatin1Char('0'));
            if (tool->styleSheet() != sheet)
                tool->setStyleSheet(sheet);
            if (hasImages)
                tool->setIconSize(QSize(iconWidth, iconHeight));
            tool->setToolButtonStyle(tool->icon().isNull() ? Qt::ToolButtonTextOnly
                                     : c.text().empty()    ? Qt::ToolButtonIconOnly
                                                           : Qt::ToolButtonTextBesideIcon);
            break;
        }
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
        if (c.isOwnerData()) {
            if (reflectOwnerDataList(static_cast<QTreeView*>(widget), c))
                ww.grow = true;
            break;
        }
        auto* table = static_cast<QTreeWidget*>(widget);
        const QSignalBlocker blockSelection(table->selectionModel());
        const int columns = std::max(1, c.columnCount());
        QStringList headers;
        for (int k = 0; k < c.columnCount(); ++k)
            headers << qs(c.column(k)->text);
        table->setColumnCount(columns);
        table->setHeaderLabels(headers);
        table->setHeaderHidden(c.columnCount() == 0);
        if (auto* header = dynamic_cast<PictureHeader*>(table->header()))
            header->setPictures(c);
        if (giveColumnsWidths(table, c))
            ww.grow = true;
        // Built anew, the list stays scrolled where it was, unless its items
        // were cleared since it was last shown.
        QTreeWidgetItem* topItem = table->itemAt(0, 0);
        const int topRow = topItem && table->property("qanListCleared").toUInt() == c.listClearSerial()
                               ? table->indexOfTopLevelItem(topItem)
                               : -1;
        const int left = table->horizontalScrollBar()->value();
        const int currentRow = table->currentIndex().isValid() ? table->currentIndex().row() : -1;
        table->setProperty("qanListCleared", c.listClearSerial());
        table->clear();
        // A row without a picture of its own keeps the picture's room, so
        // that rows are as high as the list's pictures and their texts line
        // up, whether or not the pictures were found.
        QIcon noPicture;
        if (hasImages) {
            table->setIconSize(QSize(iconWidth, iconHeight));
            QPixmap blank(iconWidth, iconHeight);
            blank.fill(Qt::transparent);
            noPicture = QIcon(blank);
        }
        for (int i = 0; i < c.itemCount(); ++i) {
            auto* item = new QTreeWidgetItem(table);
            for (int k = 0; k < columns; ++k)
                item->setText(k, qs(c.itemText(i, k)));
            if (hasImages) {
                const QIcon picture = iconOf(c.imageList(), c.itemImage(i));
                item->setIcon(0, picture.isNull() ? noPicture : picture);
            }
            if (c.hasStyle(style::kCheckBoxes))
                item->setCheckState(0, c.itemChecked(i) ? Qt::Checked : Qt::Unchecked);
            item->setSelected(c.itemSelected(i));
        }
        // The row the arrow keys go on from, which the list frames, is a
        // selected one: the one it was when that is still selected, else the
        // first selected. Left to the toolkit it was the first row, framed
        // beside the row the window had selected (the version a history
        // opens on), and Down from there reached the selected row again.
        const int current = currentRow >= 0 && currentRow < c.itemCount() &&
                                    (c.itemSelected(currentRow) || c.selection() < 0)
                                ? currentRow
                                : c.selection();
        if (QTreeWidgetItem* item = current >= 0 ? table->topLevelItem(current) : nullptr)
            table->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        int shownRow = -1;
        if (table->property("qanItemShown").toUInt() != c.itemToShowSerial()) {
            table->setProperty("qanItemShown", c.itemToShowSerial());
            shownRow = c.itemToShow();
        }
        // And once more when the window has laid itself out again: a window
        // that fits what it shows resizes its lists on the way, and a list
        // made short for a moment lost its scrolling.
        const auto scroll = [table = QPointer<QTreeWidget>(table), topRow, left, shownRow] {
            if (!table)
                return;
            const int count = table->topLevelItemCount();
            if (QTreeWidgetItem* top = topRow >= 0 && count > 0 ? table->topLevelItem(std::min(topRow, count - 1))
                                                                : nullptr) {
                table->scrollToItem(top, QAbstractItemView::PositionAtTop);
                table->horizontalScrollBar()->setValue(left);
            }
            if (QTreeWidgetItem* shown = shownRow >= 0 ? table->topLevelItem(shownRow) : nullptr)
                table->scrollToItem(shown, QAbstractItemView::EnsureVisible);
        };
        scroll();
        if (topRow > 0 || shownRow >= 0)
            QTimer::singleShot(0, table, scroll);
        break;
    }
    case ControlKind::kTree: {
        auto* tree = static_cast<ModelTree*>(widget);
        const QSignalBlocker blockSelection(tree->selectionModel());
        // Scrolled where the model has it: where the user left it, or
        // where the window scrolled it (during a drag).
        const Control::TreeScroll scrolled = c.treeScroll();
        tree->beginQuietScroll();
        tree->clear();
        if (hasImages)
            tree->setIconSize(QSize(iconWidth, iconHeight));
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
                if (hasImages)
                    item->setIcon(0, iconOf(c.imageList(), c.treeItemImage(t, c.treeItemExpanded(t))));
                if (t == c.treeSelection())
                    selected = item;
                add(t, item);
                item->setExpanded(c.treeItemExpanded(t));
            }
        };
        add(0, nullptr);
        if (selected) {
            tree->setCurrentItem(selected);
            // Current is not always selected: a row made current while a
            // click on an arrow closes its folder is left unmarked.
            selected->setSelected(true);
        }
        tree->settleScroll(scrolled.top, scrolled.left);
        tree->showSelection(selected, c.treeSelectionSerial());
        break;
    }
    case ControlKind::kSpin: {
        if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            bar->setRange(std::min(c.rangeLow(), c.rangeHigh()), std::max(c.rangeLow(), c.rangeHigh()));
            bar->setPageStep(std::max(c.page(), 1));
            bar->setValue(c.value());
            break;
        }
        auto* spin = static_cast<QSpinBox*>(widget);
        spin->setWrapping(c.hasStyle(style::kWrap));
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
        const int before = tabs->count();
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
        if (tabs->count() != before) {
            tabs->updateGeometry();
            ww.grow = true;   // the layout takes the bar's new height
        }
        break;
    }
    }
    if (const ControlRect* r = c.placement()) {
        QRect g(r->left, r->top, std::max(0, r->width()), std::max(0, r->height()));
        const Window* window = windowFromHandle(ww.handle);
        if (window && window->rightToLeft() && window->placesControls())
            g.moveLeft(window->rect().width - r->right);
        if (widget->geometry() != g)
            widget->setGeometry(g);
    }
}

} // namespace plat::gui::detail
