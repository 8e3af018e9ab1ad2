// platform/gui/qtview.cpp — the Qt view: its windows, modal loops, message
// boxes, the deferred updates of the widgets, and starting Qt.
//
// Changes of the model mark widgets dirty; a queued call brings them back to
// the model's state, never inside a widget's own signal, where Qt does not
// like its widget being rebuilt.

#include "platform/gui/qtview.h"

#include "platform/gui/qtview_internal.h"
#include "platform/dataobject.h"
#include "platform/messagebox.h"
#include "platform/stopsignals.h"
#include "platform/windowfit.h"

#include <algorithm>

#include <QApplication>
#include <QVBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <QUrl>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QWindow>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolButton>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat::gui {
namespace detail {

QtView& view()
{
    static QtView* v = new QtView;
    return *v;
}

namespace {

// Whether the display itself has the keyboard on the window: Qt hears late
// that another program took it (a person's click there), and the window
// handing it on then would take it back from that program. Without X, Qt's
// own word.
bool keyboardOnDisplayIn(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return false;
    const bool here = reply->focus == static_cast<xcb_window_t>(window->winId());
    std::free(reply);
    return here;
}

// Hides a window's widget. A top-level one that held the keyboard focus
// hands it to its owner (or to the program's window on top) as it goes, as
// an owner takes the activation back when its owned window closes: with no
// window manager to choose one the focus fell to nothing, the program was
// no longer active, and the menu a person opened just then (a login's
// status window closing under it) closed again at once.
void hideHandingOnFocus(QWidget* going)
{
    const QWindow* native = going->windowHandle();
    const bool focused = going->isWindow() &&
                         (going->isActiveWindow() || (native && QGuiApplication::focusWindow() == native)) &&
                         keyboardOnDisplayIn(going);
    going->hide();
    if (!focused)
        return;
    QWidget* next = going->parentWidget() ? going->parentWidget()->window() : nullptr;
    if (!next || !next->isVisible()) {
        // The window the program shows on top now.
        const WindowWidgets* top = view().find(activeWindow());
        next = top && top->dialog ? top->dialog->window() : nullptr;
    }
    if (next && next->isVisible())
        next->activateWindow();
}

} // namespace

// --- The window's widget

ModelDialog::ModelDialog(WindowHandle handle, QWidget* parent) : QDialog(parent), handle_(handle)
{
    setObjectName(QStringLiteral("window-%1").arg(handle.id));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

ModelDialog::~ModelDialog()
{
    endDrag();
}

void redrawWhole(QWidget* window)
{
    window->update();
    for (QWidget* child : window->findChildren<QWidget*>())
        child->update();
}

void ModelDialog::watchPlacement(QWidget* widget)
{
    widget->installEventFilter(this);
}

// Controls shown, hidden or given other texts move the others: the window
// is drawn again whole once the pass of its layout that placed them has
// ended, where they then lie. Left to the toolkit's own updates, on a busy
// machine the designer's row of buttons, grown from five to eight, kept the
// pictures of the buttons where the row had lain before, cut by the new
// row's gaps, with the new ones undrawn, until something else drew the
// window again; a whole drawing asked for before the layout had placed them
// did not help. Windows whose controls stay where they are are not drawn
// again for it.
bool ModelDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (!redrawQueued_ && testAttribute(Qt::WA_Mapped)) {
            redrawQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    redrawQueued_ = false;
                    if (isVisible())
                        redrawWhole(this);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void ModelDialog::keyPressEvent(QKeyEvent* event)
{
    if (runAccelerator(handle_, *event)) {
        event->accept();
        return;
    }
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
    if (const int key = virtualKeyOf(*event)) {
        const QString typed = event->text();
        const std::u16string units(reinterpret_cast<const char16_t*>(typed.utf16()), static_cast<std::size_t>(typed.size()));
        view().setKeyModifiers(event->modifiers());
        forward(handle_, 0, [&](UserInput& in) { in.keyDown(key, units, event->isAutoRepeat()); });
        view().setKeyModifiers(std::nullopt);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModelDialog::keyReleaseEvent(QKeyEvent* event)
{
    // The keyboard's repeating sends a release before each repeated press:
    // the key is let go only once.
    const int key = virtualKeyOf(*event);
    if (!key || event->isAutoRepeat()) {
        QDialog::keyReleaseEvent(event);
        return;
    }
    view().setKeyModifiers(event->modifiers());
    forward(handle_, 0, [&](UserInput& in) { in.keyUp(key); });
    view().setKeyModifiers(std::nullopt);
    event->accept();
}

void ModelDialog::closeEvent(QCloseEvent* event)
{
    // The model decides whether the window goes.
    event->ignore();
    forward(handle_, 0, [](UserInput& in) { in.close(); });
}

void ModelDialog::reject()
{
    forward(handle_, 0, [](UserInput& in) { in.pressEscape(); });
}

void ModelDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    syncRect();
}

void ModelDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    syncRect();
}

void ModelDialog::contextMenuEvent(QContextMenuEvent* event)
{
    // Children without a menu of their own pass the event up, in our coordinates.
    event->accept();
    const QPoint at = event->pos();
    forward(handle_, 0, [&](UserInput& in) { in.rightClickWindow(at.x(), at.y()); });
}

namespace {

// The data of the drag this process runs out of one of its windows, while
// it runs: a drop back on our own windows takes it as it is.
IDataObject* g_outgoingDrag = nullptr;

// The files of a drag out of our windows, asked of the data object only
// when the program under the mouse takes them, which it does on the drop.
class LazyDropFiles final : public QMimeData {
public:
    LazyDropFiles(IDataObject* data, IDropSource* source) : data_(data), source_(source) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QStringLiteral("text/uri-list"); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (mimeType != QStringLiteral("text/uri-list"))
            return {};
        if (!asked_) {
            asked_ = true;
            source_->QueryContinueDrag(0, 0);   // released: the source lets its files be fetched
            FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM medium{};
            if (data_->GetData(&format, &medium) == S_OK && medium.hGlobal)
                for (const std::string& path : dropFileNames(medium.hGlobal))
                    urls_.push_back(QUrl::fromLocalFile(qs(path)));
            ReleaseStgMedium(&medium);
        }
        return QVariant::fromValue(urls_);
    }

private:
    IDataObject* data_;
    IDropSource* source_;
    mutable bool asked_ = false;
    mutable QList<QUrl> urls_;
};

// The picture of the rows being dragged out, until the drag takes it.
// (No pixmap may exist before the application, hence optional.)
std::optional<QPixmap> g_dragImage;
QPoint g_dragHotSpot;

// Drags out of our windows run as Qt drags while the Qt view shows them.
HRESULT qtDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    if (!onGuiThread() || &windowView() != &view())
        return DRAGDROP_S_CANCEL;
    QWidget* from = QApplication::activeWindow();
    if (!from)
        if (WindowWidgets* ww = view().find(activeWindow()))
            from = ww->dialog;
    if (!from)
        return DRAGDROP_S_CANCEL;
    auto* drag = new QDrag(from);
    drag->setMimeData(new LazyDropFiles(data, source));
    // The rows follow the mouse, with the mark of a drop taken or refused beside them.
    if (g_dragImage && !g_dragImage->isNull()) {
        drag->setPixmap(*g_dragImage);
        drag->setHotSpot(g_dragHotSpot);
    }
    g_dragImage.reset();
    drag->setDragCursor(dropMark(true), Qt::CopyAction);
    drag->setDragCursor(dropMark(true), Qt::MoveAction);
    drag->setDragCursor(dropMark(false), Qt::IgnoreAction);
    Qt::DropActions actions;
    if (okEffects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (okEffects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    data->AddRef();
    g_outgoingDrag = data;
    const Qt::DropAction done = drag->exec(actions, Qt::CopyAction);
    g_outgoingDrag = nullptr;
    data->Release();
    if (done == Qt::IgnoreAction)
        return DRAGDROP_S_CANCEL;
    *effect = done == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return DRAGDROP_S_DROP;
}

// The files on this machine that a drag from another program brings
// (text/uri-list); other addresses are left out.
std::vector<std::string> droppedLocalFiles(const QMimeData* mime)
{
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.push_back(us(url.toLocalFile()));
    return paths;
}

} // namespace

QPixmap dropMark(bool allowed)
{
    constexpr int kSide = 20;
    QPixmap mark(kSide, kSide);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    // The pointer's arrow at the corner where the mouse is (a drag cursor
    // stands in for the pointer).
    const QPointF arrow[] = {{0.5, 0.5}, {0.5, 11.5}, {3.5, 8.5}, {5.5, 12.5}, {7.5, 11.5}, {5.5, 7.5}, {9.5, 7.5}};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow, static_cast<int>(std::size(arrow)));
    if (allowed) {
        // A plus beside it: the drop copies.
        p.drawRect(QRectF(8.5, 8.5, 10, 10));
        p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
        p.drawLine(QPointF(10.5, 13.5), QPointF(16.5, 13.5));
    } else {
        // A circle struck through: no drop here.
        p.setPen(QPen(QColor(200, 0, 0), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(8, 8, 11, 11));
        p.drawLine(QPointF(10, 10), QPointF(17, 17));
    }
    return mark;
}

void setOutgoingDragImage(const QPixmap& picture, const QPoint& hotSpot)
{
    g_dragImage = picture;
    g_dragHotSpot = hotSpot;
}

DropPoint ModelDialog::dropPointAt(const QPoint& at) const
{
    DropPoint point;
    point.x = at.x();
    point.y = at.y();
    Window* w = windowFromHandle(handle_);
    QWidget* widget = childAt(at);
    while (widget && widget != this && !widget->property(kControlProperty).isValid())
        widget = widget->parentWidget();
    if (!w || !widget || widget == this)
        return point;
    point.controlId = widget->property(kControlProperty).toInt();
    const Control* c = w->control(point.controlId);
    auto* items = qobject_cast<QAbstractItemView*>(widget);
    if (!c || !items)
        return point;
    const QPoint inside = items->viewport()->mapFrom(this, at);
    point.inX = inside.x();
    point.inY = inside.y();
    if (c->kind() == ControlKind::kTree) {
        if (auto* tree = qobject_cast<QTreeWidget*>(items))
            if (QTreeWidgetItem* item = tree->itemAt(inside))
                point.treeItem = static_cast<TreeItem>(item->data(0, kTreeHandleRole).toUInt());
    } else if (c->kind() == ControlKind::kListView) {
        const QModelIndex index = items->indexAt(inside);
        point.row = index.isValid() ? index.row() : -1;
    }
    return point;
}

void ModelDialog::endDrag()
{
    if (dragData_)
        dragData_->Release();
    dragData_ = nullptr;
}

void ModelDialog::dragEnterEvent(QDragEnterEvent* event)
{
    endDrag();
    if (event->source() && g_outgoingDrag) {
        // Our own drag: its data as it is, without asking for its files.
        dragData_ = g_outgoingDrag;
        dragData_->AddRef();
    } else {
        dragData_ = createFileDropData(droppedLocalFiles(event->mimeData()));
    }
    if (!dragData_) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();   // the moves that follow say where a drop is taken
}

void ModelDialog::dragMoveEvent(QDragMoveEvent* event)
{
    DWORD effect = DROPEFFECT_NONE;
    if (Window* w = windowFromHandle(handle_); w && dragData_) {
        UserInput in(*w);
        in.dragDataOver(dragData_, dropPointAt(event->position().toPoint()), &effect);
    }
    view().markDirty(handle_, 0);
    if (effect == DROPEFFECT_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ModelDialog::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (Window* w = windowFromHandle(handle_); w && dragData_) {
        UserInput in(*w);
        in.dragDataLeave();
    }
    endDrag();
    view().markDirty(handle_, 0);
    event->accept();
}

void ModelDialog::dropEvent(QDropEvent* event)
{
    DWORD effect = DROPEFFECT_NONE;
    if (!dragData_)
        dragData_ = createFileDropData(droppedLocalFiles(event->mimeData()));
    if (Window* w = windowFromHandle(handle_); w && dragData_) {
        UserInput in(*w);
        in.dropData(dragData_, dropPointAt(event->position().toPoint()), &effect);
    }
    endDrag();
    view().markDirty(handle_, 0);
    if (effect == DROPEFFECT_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ModelDialog::syncRect()
{
    if (placing || childWindow || !isVisible())
        return;
    if (Window* w = windowFromHandle(handle_)) {
        const QRect g = geometry();
        w->move({g.x(), g.y(), g.width(), g.height()});
    }
}

QRect roomOnScreen(QWidget* window, QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1 << 20, 1 << 20);
    // Under a window manager the title bar above all; before the window
    // first shows, its frame is not known yet.
    window->winId();
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.top() == 0 && QGuiApplication::platformName() == QLatin1String("xcb"))
        frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return screen->availableGeometry().marginsRemoved(frame);
}

QSize fittedSize(QWidget* window)
{
    const QSize room = roomOnScreen(window, window->screen()).size();
    const QSize size = window->sizeHint().expandedTo(window->minimumSizeHint()).boundedTo(room);
    return size.expandedTo(window->minimumSize());
}

QSize openingSize(QWidget* window)
{
    QSize opening = fittedSize(window);
    const QSize room = roomOnScreen(window, window->screen()).size();
    opening.setWidth(std::min(opening.width(), std::max(window->minimumSizeHint().width(), room.width() * 2 / 3)));
    return opening.expandedTo(window->minimumSize());
}

// --- Keeping the widgets up to date

// The sizes the controls ask for now: the fields' page is measured anew
// before the window is (its own layout is settled later by Qt's events).
void settleLayout(WindowWidgets& ww)
{
    // A window of tabs keeps the fields of a lower page together at the top;
    // other windows spread their rows over the height they have.
    if (auto* grid = ww.fields && !ww.largestPage.isEmpty() ? qobject_cast<QGridLayout*>(ww.fields->layout())
                                                            : nullptr) {
        const QVariant spare = ww.fields->property(kSpareRowProperty);
        if (spare.isValid()) {
            bool listShows = false;
            for (const auto& [id, widget] : ww.widgets)
                listShows = listShows || (qobject_cast<QAbstractItemView*>(widget) && !widget->isHidden());
            grid->setRowStretch(spare.toInt(), listShows ? 0 : 1);
        }
    }
    if (ww.fields && ww.fields->layout())
        ww.fields->layout()->activate();
    if (ww.page)
        ww.page->updateGeometry();
    if (QLayout* outer = ww.dialog->layout()) {
        outer->invalidate();
        outer->activate();
    }
}

// The row of the fields' grid (or of a column beside it) that holds the
// widget stretches by that much; false when no grid there holds it.
bool stretchRowOf(QLayout* layout, const QWidget* widget, int stretch)
{
    auto* grid = qobject_cast<QGridLayout*>(layout);
    if (!grid)
        return false;
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem* item = grid->itemAt(i);
        if (item->widget() == widget) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            grid->setRowStretch(row, stretch);
            return true;
        }
        if (item->layout() && stretchRowOf(item->layout(), widget, stretch))
            return true;
    }
    return false;
}

void QtView::growToContents(WindowWidgets& ww, Window& window)
{
    ww.grow = false;
    if (window.placesControls() || !ww.dialog->layout())
        return;
    // In a window that fits its contents the lists that show take the room
    // to spare; a hidden list's row gives it back (a page of such a window
    // kept empty bands where another page's lists lay, its own list cut
    // to a few rows).
    if (windowFitsContents(window.handle()) && ww.fields)
        for (int i = 0; i < window.controlCount(); ++i) {
            const Control& c = window.controlAt(i);
            if (c.kind() != ControlKind::kListBox && c.kind() != ControlKind::kListView && c.kind() != ControlKind::kTree)
                continue;
            if (auto it = ww.widgets.find(c.id()); it != ww.widgets.end() && it->second)
                stretchRowOf(ww.fields->layout(), it->second, c.isVisible() ? 1 : 0);
        }
    settleLayout(ww);
    Rect r = window.rect();
    // A window that fits its contents, still at the size the view gave it,
    // follows what it shows, smaller too: sized from its template at
    // creation, before onInitDialog hid what the dialog does not offer, it
    // left the freed room to its lists. A size the model or the user gave it
    // is kept and only grows, as every other window's.
    const QRect room = roomOnScreen(ww.dialog, ww.dialog->screen());
    // A window of tabs keeps its top-left corner, and so its tabs under the
    // pointer, when a page needs more room than the largest page did: about
    // the middle, it moved at each click on a tab.
    const bool sheet = !ww.largestPage.isEmpty();
    const auto place = [&](QSize want) {
        const int left = sheet ? r.x : r.x - (want.width() - r.width) / 2;
        const int top = sheet ? r.y : r.y - (want.height() - r.height) / 2;
        r.x = std::clamp(left, room.x(), std::max(room.x(), room.x() + room.width() - want.width()));
        r.y = std::clamp(top, room.y(), std::max(room.y(), room.y() + room.height() - want.height()));
        r.width = want.width();
        r.height = want.height();
    };
    if (!ww.hosted && !ww.child && windowFitsContents(window.handle()) && !ww.fitted.isEmpty() &&
        ww.fitted == QSize(r.width, r.height)) {
        const QSize want = openingSize(ww.dialog).expandedTo(ww.largestPage).boundedTo(room.size());
        if (want == ww.fitted)
            return;
        // About the same centre (a window of tabs: the same corner), the
        // whole window on the screen.
        place(want);
        window.move(r);
        ww.fitted = QSize(window.rect().width, window.rect().height);
        ww.windowDirty = true;
        return;
    }
    const QSize need = fittedSize(ww.dialog);
    if (need.width() <= r.width && need.height() <= r.height)
        return;
    if (sheet) {
        place(need.expandedTo(QSize(r.width, r.height)));
    } else {
        const int width = std::max<int>(need.width(), r.width);
        const int height = std::max<int>(need.height(), r.height);
        r.x -= (width - r.width) / 2;
        r.y -= (height - r.height) / 2;
        r.width = width;
        r.height = height;
    }
    window.move(r);
    ww.windowDirty = true;
}

// A window of tabs that fits its contents (the designer's property sheets)
// takes, as it first shows, the size of its largest page, so that it keeps
// its size while the person goes from tab to tab: each page is shown once as
// a click on its tab shows it (the dialog hides and shows its controls), and
// within it each page of the tabs it shows in turn, measured; the pages the
// window opened on are chosen again, with the focus where it was.
void QtView::sizeToLargestPage(WindowWidgets& ww, Window& window)
{
    if (window.placesControls() || ww.hosted || ww.child || !ww.dialog->layout() ||
        !windowFitsContents(window.handle()))
        return;
    const auto shownTabs = [&](const std::vector<int>& taken) -> Control* {
        for (int i = 0; i < window.controlCount(); ++i) {
            Control& c = window.controlAt(i);
            if (c.kind() == ControlKind::kTab && c.isVisible() && c.isEnabled() &&
                std::find(taken.begin(), taken.end(), c.id()) == taken.end())
                return &c;
        }
        return nullptr;
    };
    if (!shownTabs({}))
        return;
    const WindowHandle handle = window.handle();
    const auto* dialog = dynamic_cast<const Dialog*>(&window);
    const auto alive = [&] { return windowFromHandle(handle) == &window && !(dialog && dialog->isEnded()); };
    const auto measure = [&] {
        for (int i = 0; i < window.controlCount(); ++i)
            reflect(ww, window.controlAt(i));
        settleLayout(ww);
        return openingSize(ww.dialog);
    };
    const int focus = window.focus();
    QSize largest = measure();
    std::vector<int> taken;   // the tab controls whose pages are being gone through
    std::function<void()> throughPages = [&] {
        Control* tabs = shownTabs(taken);
        if (!tabs)
            return;
        const int id = tabs->id();
        const int pages = tabs->itemCount();
        const int opened = tabs->selection();
        taken.push_back(id);
        for (int page = 0; page < pages && opened >= 0 && alive(); ++page) {
            const Control* now = window.control(id);
            if (!now)
                break;
            if (now->selection() != page) {
                UserInput(window).select(id, page);
                const Control* shown = alive() ? window.control(id) : nullptr;
                if (!shown || shown->selection() != page || shown->itemCount() != pages)
                    break;
                largest = largest.expandedTo(measure());
            }
            throughPages();   // the tabs this page shows
        }
        if (Control* again = alive() ? window.control(id) : nullptr;
            again && again->selection() != opened && again->hasItem(opened))
            UserInput(window).select(id, opened);
        taken.pop_back();
    };
    throughPages();
    if (!alive())
        return;
    if (window.focus() != focus)
        window.setFocus(focus);
    measure();
    ww.largestPage = largest;
    Rect r = window.rect();
    const bool viewSized = ww.fitted == QSize(r.width, r.height);
    r.width = std::max(r.width, largest.width());
    r.height = std::max(r.height, largest.height());
    window.move(r);
    if (viewSized)
        ww.fitted = QSize(window.rect().width, window.rect().height);
    ww.windowDirty = true;
}

void QtView::placeDialog(WindowWidgets& ww, Window& window)
{
    ww.placed = true;
    if (!dynamic_cast<const Dialog*>(&window))
        return;
    const Window* owner = windowFromHandle(window.owner());
    const bool onOwner = owner && owner != &window && owner->isVisible() && !owner->isMinimized();
    Rect area = onOwner ? owner->rect() : Rect{};
    QScreen* screen = onOwner ? QGuiApplication::screenAt(QPoint(area.x + area.width / 2, area.y + area.height / 2))
                              : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    if (!onOwner)
        area = {free.x(), free.y(), free.width(), free.height()};
    // The frame lies around the client area that the model places; it
    // must be on the screen too.
    const QRect room = roomOnScreen(ww.dialog, screen);
    Rect r = window.rect();
    r.width = std::min(r.width, room.width());
    r.height = std::min(r.height, room.height());
    r.x = std::clamp(area.x + (area.width - r.width) / 2, room.x(), room.x() + room.width() - r.width);
    r.y = std::clamp(area.y + (area.height - r.height) / 2, room.y(), room.y() + room.height() - r.height);
    if (r.x != window.rect().x || r.y != window.rect().y || r.width != window.rect().width ||
        r.height != window.rect().height)
        window.move(r);
}

// A message box sized once, as it shows. The toolkit sizes its box again at
// every layout request, and runs one more after the native windows have
// mapped: that sizing measures the text unwrapped, which lays the wrapped
// text's label out at two lines before it grows again to three. On a busy
// display the label's last line, hidden by that moment's height, then stayed
// unpainted for good: the box showed all but its last line. Once the box is
// on the screen its size stands (its text and buttons are set before it
// shows); a request only lays its controls out again in that size, and the
// box is drawn again whole, so that none of them is left unpainted.
//
// A word wider than the box's text has room for (a path, a file name without
// spaces) was neither wrapped nor shown whole: the toolkit breaks lines only
// between words, so the box took the width of the word up to its limit and
// cut the rest off. Such a word is given places to break (zero-width spaces)
// after its separators and, in a piece still too wide, where the piece meets
// the edge. The text can be selected with the mouse (a path named is often
// wanted elsewhere), and what the person copies of it comes without them.
namespace {
constexpr QChar kBreakHere{0x200B};

bool isNameSeparator(const QString& grapheme)
{
    return grapheme.size() == 1 && QStringLiteral("/\\._-,;:").contains(grapheme.front());
}

// The text with places to break in each word wider than room pixels.
QString withBreaksInLongWords(const QString& text, const QFontMetrics& metrics, int room)
{
    QString out;
    out.reserve(text.size());
    const auto addWord = [&](const QString& word) {
        if (metrics.horizontalAdvance(word) <= room) {
            out += word;
            return;
        }
        // The piece's width is summed a character at a time, so that a long
        // word is measured once over.
        QString piece;
        int pieceWidth = 0;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = graphemes.toNextBoundary(); to > from; from = to, to = graphemes.toNextBoundary()) {
            const QString grapheme = word.mid(from, to - from);
            const int width = metrics.horizontalAdvance(grapheme);
            if (!piece.isEmpty() && pieceWidth + width > room) {
                out += piece + kBreakHere;
                piece.clear();
                pieceWidth = 0;
            }
            piece += grapheme;
            pieceWidth += width;
            if (isNameSeparator(grapheme) && to < word.size()) {
                out += piece + kBreakHere;
                piece.clear();
                pieceWidth = 0;
            }
        }
        out += piece;
    };
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            addWord(word);
            word.clear();
            out += c;
        } else {
            word += c;
        }
    }
    addWord(word);
    return out;
}

// The widest a line of a box's text is let grow before the box wraps it (the
// toolkit wraps at half the screen, at most 500 pixels), less the icon's room.
int messageTextRoom(const QWidget& box)
{
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    return std::max(120, std::min(screenWidth / 2, 500) - 80);
}

class RedrawnMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::LayoutRequest || !testAttribute(Qt::WA_Mapped))
            return QMessageBox::event(event);
        const bool handled = QDialog::event(event);
        redrawWhole(this);
        return handled;
    }
};

// Text of the program's own that the clipboard (or the selection) holds
// without the places to break the box's text was given.
void copiedWithoutBreaks(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (ours && clipboard->text(mode).contains(kBreakHere))
        clipboard->setText(clipboard->text(mode).remove(kBreakHere), mode);
}

// The box's text selectable by the mouse, copied without its places to break.
void makeTextSelectable(QMessageBox& box)
{
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &box, [] { copiedWithoutBreaks(QClipboard::Clipboard); });
    QObject::connect(clipboard, &QClipboard::selectionChanged, &box,
                     [] { copiedWithoutBreaks(QClipboard::Selection); });
}
} // namespace

// The shown window a message box stands over: its owner's, or the nearest
// of that window's own owners that shows. A box whose owner is not on the
// screen yet (a dialog reporting a fault while it sets itself up) would
// otherwise take its place from the hidden window, which the toolkit keeps
// at the screen's left edge until it first shows. Null when none shows.
namespace {
QWidget* shownOwnerWindow(const WindowWidgets* owner)
{
    for (QWidget* w = owner ? owner->dialog.data() : nullptr; w; w = w->window()->parentWidget()) {
        if (w->window()->isVisible())
            return w->window();
    }
    return nullptr;
}
} // namespace

// A window without an owner of its own, opening in a program that serves
// another's windows, belongs to that program's window: a window manager keeps
// it above it, and it goes on top as it opens (on a display without a window
// manager nothing else orders them). True when it belongs to one.
namespace {
bool keepAboveHostWindow(QWidget* top)
{
    if (top->parentWidget())
        return false;
    const std::uint64_t id = hostWindow();
    if (id == 0)
        return false;
    top->winId();   // the native window, to be made transient
    QWindow* native = top->windowHandle();
    if (!native)
        return false;
    if (native->transientParent() && native->transientParent()->winId() == static_cast<WId>(id))
        return true;
    QWindow* host = QWindow::fromWinId(static_cast<WId>(id));
    if (!host)
        return false;
    static_cast<QObject*>(host)->setParent(top);   // goes with the window
    native->setTransientParent(host);
    return true;
}
} // namespace

// The native windows of other programs that windows are shown in, by window.
std::map<std::uint64_t, std::uint64_t>& nativeParents()
{
    static std::map<std::uint64_t, std::uint64_t> parents;
    return parents;
}

namespace {

// A window inside another program's native window: its native window is
// made a child of that one.
void embedInNativeParent(QWidget* top, std::uint64_t id)
{
    top->winId();
    QWindow* native = top->windowHandle();
    if (!native || (native->parent() && native->parent()->winId() == static_cast<WId>(id)))
        return;
    QWindow* host = QWindow::fromWinId(static_cast<WId>(id));
    if (!host)
        return;
    static_cast<QObject*>(host)->setParent(top);   // goes with the window
    native->setParent(host);
}
} // namespace

namespace {

// The caption band of a child window: its title, in the highlight colours
// while it is the top one of its siblings, and a close box. A press on it
// brings the window to the top.
class ChildCaption final : public QWidget {
public:
    ChildCaption(WindowHandle handle, QWidget* parent) : QWidget(parent), handle_(handle)
    {
        setObjectName(QStringLiteral("caption-%1").arg(handle.id));
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("caption-close"));
        close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close_->setAutoRaise(true);
        close_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(close_, &QToolButton::clicked, close_,
                         [handle] { forward(handle, 0, [](UserInput& in) { in.close(); }); });
    }
    void setCaption(const QString& text, bool active)
    {
        if (text == text_ && active == active_)
            return;
        text_ = text;
        active_ = active;
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int side = std::max(height() - 4, 1);
        close_->setGeometry(width() - side - 2, 2, side, side);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.fillRect(rect(), colours.color(active_ ? QPalette::Highlight : QPalette::Mid));
        painter.setPen(colours.color(active_ ? QPalette::HighlightedText : QPalette::WindowText));
        const QRect room = rect().adjusted(6, 0, -(height() + 4), 0);
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text_, Qt::ElideRight, std::max(room.width(), 0)));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (Window* w = windowFromHandle(handle_)) {
            w->bringToTop();
            sendMessage(handle_, WM_CHILDACTIVATE);
        }
        event->accept();
    }

private:
    WindowHandle handle_;
    QToolButton* close_ = nullptr;
    QString text_;
    bool active_ = false;
};

} // namespace

bool QtView::adoptChild(WindowWidgets& guest, Window& window, QWidget* container)
{
    if (!guest.frame) {
        guest.frame = new QWidget(container);
        guest.frame->setObjectName(QStringLiteral("child-%1").arg(window.handle().id));
        guest.frame->hide();
        if (window.hasCaption())
            guest.caption = new ChildCaption(window.handle(), guest.frame);
    } else {
        guest.frame->setParent(container);
    }
    guest.dialog->setParent(guest.frame, Qt::Widget);
    guest.dialog->childWindow = true;
    guest.child = true;
    guest.placed = true;
    guest.windowDirty = true;
    return true;
}

void QtView::reflectChild(WindowWidgets& ww, Window& window)
{
    ModelDialog* dialog = ww.dialog;
    QWidget* frame = ww.frame;
    if (!frame)
        return;
    const int band = window.hasCaption() ? kChildCaptionHeight : 0;
    const Rect r = window.rect();
    const QRect outer(r.x, r.y - band, r.width, r.height + band);
    if (frame->geometry() != outer)
        frame->setGeometry(outer);
    if (dialog->geometry() != QRect(0, band, r.width, r.height)) {
        dialog->placing = true;
        dialog->setGeometry(0, band, r.width, r.height);
        dialog->placing = false;
    }
    // Made by adoptChild, which alone makes captions.
    auto* caption = static_cast<ChildCaption*>(ww.caption.data());
    if (caption)
        caption->setGeometry(0, 0, r.width, band);
    const bool top = window.isVisible() && activeWindow() == window.handle();
    if (caption)
        caption->setCaption(qs(window.title()), top);
    if (window.isVisible() != frame->isVisible()) {
        dialog->setVisible(window.isVisible());
        frame->setVisible(window.isVisible());
    }
    if (window.isVisible()) {
        // Found by its title among the display's windows, as a window of
        // its own would be.
        dialog->winId();
        if (QWindow* native = dialog->windowHandle(); native && native->title() != qs(window.title()))
            native->setTitle(qs(window.title()));
    }
    if (!top)
        return;
    frame->raise();
    // The siblings below show their captions as not active.
    for (auto& [id, other] : windows_)
        if (other.get() != &ww && other->child && other->frame && other->frame->parentWidget() == frame->parentWidget())
            if (auto* below = static_cast<ChildCaption*>(other->caption.data()))
                if (const Window* w = windowFromHandle(other->handle))
                    below->setCaption(qs(w->title()), false);
    auto focused = ww.widgets.find(window.focus());
    if (focused != ww.widgets.end()) {
        if (!focused->second->hasFocus())
            focused->second->setFocus(Qt::OtherFocusReason);
    } else if (!dialog->isAncestorOf(QApplication::focusWidget())) {
        dialog->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// A person's click on a window its program disabled for a step of its own
// (the desktop while it applies the tree's selection at a login's end),
// taken in while the program handles events inside that step, waits for the
// step as input waits for a busy program: it reaches the window once the
// program enables it again, where the toolkit (a disabled widget) or the
// model (a window disabled before its widget follows) refused it and the
// click on the desktop's menu bar straight after the login did nothing. So
// does a click, inside a step or not, on a window the program has enabled
// again while the screen still shows it disabled, its update queued behind
// the click: the desktop, busy to the end of a login, enables its window and
// returns to its loop, which can take in the click before the update, and the
// toolkit refused it. A window disabled outside such a step refuses the
// click as before, and so does the owner of a modal dialog or box: what
// waits is dropped as one opens, and a click while one is up is the
// toolkit's to refuse.
class ClicksOfABusyWindow final : public QObject {
public:
    // A window of the model is shown enabled: what waits for it comes,
    // from the event loop, not from the update that enabled it.
    void windowEnabled() noexcept
    {
        if (held_.empty() || queued_)
            return;
        queued_ = true;
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void drop() noexcept
    {
        held_.clear();
        pressBefore_.reset();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(receiver);
        const QEvent::Type type = event->type();
        if (!window || !event->spontaneous() ||
            (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
             type != QEvent::MouseButtonDblClick))
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (!held_.empty() && since_.elapsed() > kHeldAtMostMs)
            drop();
        if (!held_.empty()) {
            // What follows a held click on its window waits behind it.
            if (window != window_ || held_.size() >= kHeldAtMost)
                return false;
            held_.emplace_back(mouse->clone());
            return true;
        }
        ModelDialog* dialog = nullptr;
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            dialog = windowAt(*window, mouse->position().toPoint(), view().inStep() ? disabled : enabledBeforeShown);
        if (!dialog) {
            if (type == QEvent::MouseButtonPress)
                lastPress_ = {window, std::unique_ptr<QEvent>(mouse->clone())};
            else if (type == QEvent::MouseButtonRelease)
                lastPress_ = {};
            return false;
        }
        window_ = window;
        dialog_ = dialog;
        since_.start();
        // The press came before the step disabled the window: a button the
        // step let up takes it again before its release.
        if (type == QEvent::MouseButtonRelease && lastPress_.window == window)
            pressBefore_ = std::move(lastPress_.event);
        lastPress_ = {};
        held_.emplace_back(mouse->clone());
        return true;
    }

private:
    // A step on a loaded machine may take some seconds.
    static constexpr qint64 kHeldAtMostMs = 60000;
    static constexpr std::size_t kHeldAtMost = 16;

    // Disabled by the model, or shown so still.
    static bool disabled(const ModelDialog& dialog)
    {
        const Window* model = windowFromHandle(dialog.handle());
        return !dialog.isEnabled() || (model && !model->isEnabled());
    }

    // Shown disabled, where the program has enabled it since: the update
    // that shows it enabled is still queued.
    static bool enabledBeforeShown(const ModelDialog& dialog)
    {
        const Window* model = windowFromHandle(dialog.handle());
        const WindowWidgets* ww = view().find(dialog.handle());
        return !dialog.isEnabled() && model && model->isEnabled() && ww && ww->windowDirty;
    }

    using WindowState = bool (*)(const ModelDialog&);

    // The model's window that holds `widget`, or one it lies in, in the
    // state (disabled: the window, not merely the control).
    static ModelDialog* windowOf(QWidget* widget, WindowState state)
    {
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* dialog = dynamic_cast<ModelDialog*>(w); dialog && state(*dialog))
                return dialog;
        return nullptr;
    }

    // The native window's widget may lie inside a top-level one: the
    // widgets beside a pane (a child window) have native windows of their
    // own, as the desktop's menu bar has.
    static ModelDialog* windowAt(const QWindow& window, const QPoint& at, WindowState state)
    {
        QWidget* host = QWidget::find(window.winId());
        if (!host)
            return nullptr;
        QWidget* under = host->childAt(at);
        return windowOf(under ? under : host, state);
    }

    void deliver()
    {
        queued_ = false;
        if (held_.empty())
            return;
        if (!window_ || !dialog_ || since_.elapsed() > kHeldAtMostMs || QApplication::activeModalWidget()) {
            drop();
            return;
        }
        // Enabled and disabled again before this came (the next step): it
        // waits on.
        if (windowOf(dialog_, disabled))
            return;
        std::vector<std::unique_ptr<QEvent>> events;
        if (pressBefore_) {
            const auto* press = static_cast<const QMouseEvent*>(pressBefore_.get());
            const QWidget* top = dialog_->window();
            const QPoint at = top->mapFromGlobal(press->globalPosition().toPoint());
            const auto* button = qobject_cast<const QAbstractButton*>(top->childAt(at));
            if (button && !button->isDown())
                events.push_back(std::move(pressBefore_));
            pressBefore_.reset();
        }
        for (auto& e : held_)
            events.push_back(std::move(e));
        held_.clear();
        // Sent, they are no longer spontaneous: this filter lets them pass.
        const QPointer<QWindow> window = window_;
        for (const auto& e : events)
            if (window)
                QCoreApplication::sendEvent(window, e.get());
    }

    struct Press {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };

    QPointer<QWindow> window_;
    QPointer<ModelDialog> dialog_;
    std::vector<std::unique_ptr<QEvent>> held_;
    std::unique_ptr<QEvent> pressBefore_;
    Press lastPress_;
    QElapsedTimer since_;
    bool queued_ = false;
};

ClicksOfABusyWindow& busyWindowClicks()
{
    static ClicksOfABusyWindow* const filter = [] {
        auto* f = new ClicksOfABusyWindow;   // lives as long as the application
        QCoreApplication::instance()->installEventFilter(f);
        return f;
    }();
    return *filter;
}

} // namespace

void QtView::reflectWindow(WindowWidgets& ww, Window& window)
{
    if (window.isVisible() && !ww.placed)
        placeDialog(ww, window);
    ModelDialog* dialog = ww.dialog;
    dialog->setWindowTitle(qs(window.title()));
    dialog->setEnabled(window.isEnabled());
    if (window.isEnabled())
        busyWindowClicks().windowEnabled();
    // Qt carries a widget's state on to the windows it parents; a window
    // the model disables leaves the windows it owns as their models have
    // them (a modal dialog disables its owner, not itself).
    // ModelDialog has no meta-object of its own, so Qt's cast would take a
    // message box it owns for one: each is told by its C++ type.
    for (QDialog* child : dialog->findChildren<QDialog*>())
        if (auto* owned = dynamic_cast<ModelDialog*>(child))
            if (const Window* ownedWindow = windowFromHandle(owned->handle()))
                owned->setEnabled(ownedWindow->isEnabled());
    dialog->setAcceptDrops(window.acceptsDrops());
    if (ww.child) {
        reflectChild(ww, window);
        return;
    }
    const SIZE least = window.minimumSize();
    // Only a window the model gives a minimum: the others' layouts keep theirs.
    const bool limited = least.cx > 0 || least.cy > 0;
    if (!ww.hosted && (limited || dialog->isSizeGripEnabled()) && dialog->minimumSize() != QSize(least.cx, least.cy)) {
        dialog->setMinimumSize(least.cx, least.cy);
        dialog->setSizeGripEnabled(limited);
    }
    buildMenuBar(ww, window);
    const Rect r = window.rect();
    const QRect g = dialog->geometry();
    if (ww.hosted) {
        // Its host's layout places it, and the model follows.
        if (window.isVisible() != dialog->isVisible())
            dialog->setVisible(window.isVisible());
        const QRect laid = dialog->geometry();
        if (dialog->isVisible() && laid != QRect(r.x, r.y, r.width, r.height))
            window.move({laid.x(), laid.y(), laid.width(), laid.height()});
        return;
    }
    if (auto parent = nativeParents().find(window.handle().id); parent != nativeParents().end())
        embedInNativeParent(dialog, parent->second);
    if (g != QRect(r.x, r.y, r.width, r.height)) {
        dialog->placing = true;
        dialog->setGeometry(r.x, r.y, r.width, r.height);
        dialog->placing = false;
    }
    const bool opening = window.isVisible() && !dialog->isVisible();
    if (opening) {
        keepAboveHostWindow(dialog);
        dialog->placing = true;
        dialog->show();
        dialog->placing = false;
        // A window its program never placed is centred by the toolkit as it
        // shows. The program is told where it is: it still had it at the
        // screen's corner, and the next update put it there.
        if (const QRect shown = dialog->geometry(); shown != QRect(r.x, r.y, r.width, r.height))
            window.move({shown.x(), shown.y(), shown.width(), shown.height()});
        dialog->raise();
        dialog->activateWindow();
    } else if (!window.isVisible() && dialog->isVisible()) {
        hideHandingOnFocus(dialog);
    }
    if (window.isVisible()) {
        dialog->setWindowState(window.isMinimized() ? (dialog->windowState() | Qt::WindowMinimized)
                                                    : (dialog->windowState() & ~Qt::WindowMinimized));
        auto focused = ww.widgets.find(window.focus());
        if (focused != ww.widgets.end() && !focused->second->hasFocus())
            focused->second->setFocus(Qt::OtherFocusReason);
        // The edit a window opens on has its text selected, so that what
        // is typed replaces it.
        if (focused != ww.widgets.end() && opening)
            if (auto* edit = qobject_cast<QLineEdit*>(focused->second))
                edit->selectAll();
        // The control the keyboard starts on shows its focus frame: the
        // style draws the frames of boxes and buttons only once the keyboard
        // moved the focus, and a class box the window opened on showed
        // nothing to say that typing went there.
        if (focused != ww.widgets.end() && opening)
            focused->second->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    }
}

void QtView::apply(WindowWidgets& ww) noexcept
{
    try {
        Window* window = windowFromHandle(ww.handle);
        if (!window || !ww.dialog)
            return;
        if (window->controlCount() != ww.builtControls && !ww.inInput.empty()) {
            ww.deferred = true;   // the new widgets come once the action returns
            return;
        }
        ++applying_;
        if (window->controlCount() != ww.builtControls)
            build(ww, *window);
        // Mirrored placements count from the right edge, which moves with the size.
        if (ww.windowDirty && window->rightToLeft() && window->placesControls())
            ww.allDirty = true;
        // A widget inside its own signal is brought to the model's state
        // when the signal has returned (its items may go).
        std::set<int> waiting;
        const auto reflectUnlessInInput = [&](Control& c) {
            if (ww.inInput.count(c.id()))
                waiting.insert(c.id());
            else
                reflect(ww, c);
        };
        if (ww.allDirty) {
            for (int i = 0; i < window->controlCount(); ++i)
                reflectUnlessInInput(window->controlAt(i));
        } else {
            for (int id : ww.dirty)
                if (Control* c = window->control(id))
                    reflectUnlessInInput(*c);
        }
        // What shows once the dialog has set itself up decides the opening
        // size of one that fits its contents.
        if (!ww.placed && window->isVisible() && ww.largestPage.isEmpty())
            sizeToLargestPage(ww, *window);
        if (ww.grow || (!ww.placed && window->isVisible() && windowFitsContents(window->handle())))
            growToContents(ww, *window);
        if (ww.windowDirty || ww.allDirty)
            reflectWindow(ww, *window);
        ww.dirty = std::move(waiting);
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

void QtView::beginInput(WindowHandle handle, int controlId) noexcept
{
    if (WindowWidgets* ww = find(handle))
        ww->inInput.insert(controlId);
}

void QtView::endInput(WindowHandle handle, int controlId) noexcept
{
    WindowWidgets* ww = find(handle);
    if (!ww)
        return;   // the action closed the window
    if (auto it = ww->inInput.find(controlId); it != ww->inInput.end())
        ww->inInput.erase(it);
    if (ww->inInput.empty() && ww->deferred) {
        ww->deferred = false;
        ww->windowDirty = true;
        schedule();
    }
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
        if (window.hostWindow())
            host(*ww, window);
        build(*ww, window);
        WindowWidgets* raw = ww.get();
        windows_[window.handle().id] = std::move(ww);
        ++applying_;
        for (int i = 0; i < window.controlCount(); ++i)
            reflect(*raw, window.controlAt(i));
        --applying_;
        if (!window.placesControls()) {
            settleLayout(*raw);
            raw->dialog->resize(openingSize(raw->dialog));
            const QSize size = raw->dialog->size();
            Rect r = window.rect();
            r.width = size.width();
            r.height = size.height();
            window.move(r);
            raw->fitted = QSize(window.rect().width, window.rect().height);
        }
        ensurePolling();
        poll_->start();
        schedule();
    } catch (...) {
        applying_ = 0;
    }
}

void QtView::windowDestroyed(Window& window) noexcept
{
    if (!onGuiThread())
        return;
    nativeParents().erase(window.handle().id);
    auto it = windows_.find(window.handle().id);
    if (it == windows_.end())
        return;
    WindowWidgets& ww = *it->second;
    if (ww.loop)
        ww.loop->quit();
    if (ww.dialog) {
        hideHandingOnFocus(ww.dialog);
        // Out of another program's window first: the foreign window Qt made
        // for that one owns the native window, and would take it along
        // while the widget still holds it.
        if (QWindow* native = ww.dialog->windowHandle(); native && native->parent() &&
                                                         native->parent()->type() == Qt::ForeignWindow) {
            QWindow* host = native->parent();
            native->setParent(nullptr);
            host->deleteLater();
        }
        ww.dialog->deleteLater();   // it may be inside one of its own signals
    }
    if (ww.frame) {
        ww.frame->hide();
        ww.frame->deleteLater();
    }
    windows_.erase(it);
    if (windows_.empty() && poll_)
        poll_->stop();
}

void QtView::windowChanged(Window& window) noexcept
{
    if (!onGuiThread())
        return;   // windows of other threads have no widgets
    WindowWidgets* ww = find(window.handle());
    if (!ww)
        return;
    ww->windowDirty = true;
    if (const auto* dialog = dynamic_cast<const Dialog*>(&window); dialog && dialog->isEnded() && ww->loop)
        ww->loop->quit();
    schedule();
}

void QtView::windowInvalidated(Window& window) noexcept
{
    if (WindowWidgets* ww = onGuiThread() ? find(window.handle()) : nullptr; ww && ww->dialog)
        ww->dialog->update();
}

void QtView::controlChanged(Window& window, Control& control) noexcept
{
    if (!onGuiThread())
        return;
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
        busyWindowClicks().drop();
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
        busyWindowClicks().drop();
        applyAll();   // the screen shows the current state behind the box
        const WindowWidgets* owner = find(request.owner);
        QWidget* over = shownOwnerWindow(owner);
        RedrawnMessageBox box(over);
        box.setObjectName(QStringLiteral("message-box"));
        box.setWindowTitle(qs(request.caption));
        box.setTextFormat(Qt::PlainText);   // a name with '<' in it is shown as it is
        box.setText(withBreaksInLongWords(qs(request.text), QFontMetrics(box.font()), messageTextRoom(box)));
        makeTextSelectable(box);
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
        if ((!owner && keepAboveHostWindow(&box)) || (owner && !over)) {
            // Qt would place it on the other program's window, whose place
            // it does not know, or on the owner that does not show: the
            // middle of the screen, as for a box of the program's own.
            box.adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                box.move(screen->availableGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
        }
        // A stop (Ctrl-C, SIGTERM) answers the box as Escape does, so that
        // the program's end waits for no one to close it; a box opened once
        // the stop came is answered so at once.
        QTimer stop;
        QObject::connect(&stop, &QTimer::timeout, &box, [&box] {
            if (stopAsked())
                box.reject();
        });
        stop.start(kPollMs);
        if (stopAsked())
            return escape;
        box.exec();
        // The keyboard goes back to the window the box stood over, as a
        // window manager hands it back: without one, nobody did, and the
        // form a message had named a field of took no Tab and no focus.
        if (over && over->isVisible())
            over->activateWindow();
        if (stopAsked())
            return escape;
        auto it = ids.find(box.clickedButton());
        return it != ids.end() ? it->second : escape;
    } catch (...) {
        return 0;
    }
}

void QtView::processEvents() noexcept
{
    if (!onGuiThread())
        return;
    const Step step(stepDepth_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int QtView::waitEvents(DWORD timeoutMs) noexcept
{
    if (!onGuiThread())
        return -1;
    // Qt's own input is handled while waiting; the wait ends early only for
    // messages and timers of the model.
    const Step step(stepDepth_);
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

} // namespace detail

using namespace detail;

// --- Starting Qt

bool qtCanStart() noexcept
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

namespace {

// A window that shows under the mouse or takes the keyboard while the
// person is in the middle of a gesture meant for the window before it (the
// second press of a double click on a form's OK that brought up the next
// form at the same place; a key held down on the form before) must not take
// it: the next form would be sent off, filled in as the last one was left,
// before the person saw it. So a press that is, by the double-click time and
// distance, the second of a double click whose first press went to another
// window is taken by no one, nor its double click, moves and release; a
// repeat of a key, and its release, whose first press went to another
// window likewise. A fresh press, or the same window's double click, passes.
class GestureOfAnotherWindow final : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<const QMouseEvent*>(event);
            const QPoint at = press->globalPosition().toPoint();
            const QStyleHints* hints = QGuiApplication::styleHints();
            const bool secondOfAnothers =
                lastPress_.window != 0 && lastPress_.window != window->winId() && press->button() == lastPress_.button &&
                press->timestamp() >= lastPress_.time &&
                press->timestamp() - lastPress_.time < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
                (at - lastPress_.at).manhattanLength() <= hints->mouseDoubleClickDistance();
            // A third press counts from this one, in the window it came to.
            lastPress_ = {window->winId(), press->button(), press->timestamp(), at};
            if (secondOfAnothers)
                held_ |= press->button();
            return secondOfAnothers;
        }
        case QEvent::MouseButtonDblClick:
            return (held_ & static_cast<const QMouseEvent*>(event)->button()) != 0;
        case QEvent::MouseMove:
            return held_ != Qt::NoButton;
        case QEvent::MouseButtonRelease: {
            const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
            if (!(held_ & button))
                return false;
            held_ &= ~button;
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const auto down = keysDownIn_.find(key->key());
            const bool here = down != keysDownIn_.end() && down->second == window->winId();
            if (key->isAutoRepeat())
                return !here;
            if (event->type() == QEvent::KeyPress) {
                keysDownIn_[key->key()] = window->winId();
                return false;
            }
            if (down == keysDownIn_.end())
                return false;
            keysDownIn_.erase(down);
            return !here;
        }
        default:
            return false;
        }
    }

private:
    struct Press {
        WId window = 0;
        Qt::MouseButton button = Qt::NoButton;
        quint64 time = 0;
        QPoint at;
    };
    Press lastPress_;
    Qt::MouseButtons held_;
    std::map<int, WId> keysDownIn_;   // the keys held, by the window their press went to
};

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
            setDragHandler(detail::qtDragDrop);
        }
        static GestureOfAnotherWindow* const gestures = [] {
            auto* filter = new GestureOfAnotherWindow;   // lives as long as the application
            QCoreApplication::instance()->installEventFilter(filter);
            return filter;
        }();
        (void)gestures;
        (void)busyWindowClicks();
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

void setNativeParent(WindowHandle window, std::uint64_t nativeParent) noexcept
{
    try {
        if (nativeParent)
            detail::nativeParents()[window.id] = nativeParent;
        else
            detail::nativeParents().erase(window.id);
    } catch (...) {
    }
}

QWidget* widgetOfWindow(WindowHandle window) noexcept
{
    if (!onGuiThread())
        return nullptr;
    WindowWidgets* ww = view().find(window);
    return ww ? ww->dialog.data() : nullptr;
}

QWidget* widgetOfControl(WindowHandle window, int controlId) noexcept
{
    if (!onGuiThread())
        return nullptr;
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
