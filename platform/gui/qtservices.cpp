// platform/gui/qtservices.cpp — the Qt view beside windows: the wait cursor
// as the application's override cursor, the mouse capture as a widget's
// mouse grab, the caret as a thin bar over its window, the system
// clipboard, the beep and text measured in a widget's font.
//
// Cursor and capture changes from another thread are carried to the GUI
// thread in the order they were made (the cursor shown is the model's of that
// moment); the clipboard and fonts are only touched on the GUI thread.

#include "platform/gui/qtview_internal.h"
#include "platform/viewservices.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace plat::gui::detail {
namespace {

// Runs the action on the GUI thread: now when called there, else when its
// event loop runs next.
template <class F>
void onGui(F&& action)
{
    if (onGuiThread())
        action();
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(action), Qt::QueuedConnection);
}

// The widget of a window or of a control; null when it has none here.
QWidget* widgetOf(WindowHandle handle)
{
    if (QWidget* w = widgetOfWindow(handle))
        return w;
    if (Control* c = controlFromHandle(handle))
        return widgetOfControl(c->window().handle(), c->id());
    return nullptr;
}

// The caret's bar: one, over the widget of the window that holds the caret.
QPointer<QWidget> g_caretBar;

} // namespace

void QtView::caretChanged(const CaretState& caret) noexcept
{
    onGui([caret] {
        QWidget* holder = caret.window ? widgetOf(caret.window) : nullptr;
        if (!holder) {
            delete g_caretBar.data();
            return;
        }
        if (!g_caretBar || g_caretBar->parentWidget() != holder) {
            delete g_caretBar.data();
            g_caretBar = new QWidget(holder);
            g_caretBar->setObjectName(QStringLiteral("caret"));
            g_caretBar->setAttribute(Qt::WA_TransparentForMouseEvents);
            g_caretBar->setAutoFillBackground(true);
            QPalette palette = g_caretBar->palette();
            palette.setColor(QPalette::Window, Qt::black);
            g_caretBar->setPalette(palette);
        }
        g_caretBar->setGeometry(caret.x, caret.y, std::max(1, caret.width), std::max(1, caret.height));
        g_caretBar->setVisible(caret.shown);
        g_caretBar->raise();
    });
}

void QtView::cursorChanged(CursorHandle) noexcept
{
    onGui([] {
        QtView& v = view();
        static constexpr Qt::CursorShape kShapes[] = {Qt::WaitCursor,   Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                      Qt::SizeVerCursor, Qt::SizeHorCursor,  Qt::SizeAllCursor};
        const std::uint32_t id = currentCursor().id;
        const bool shaped = id >= kWaitCursor.id && id <= kSizeAllCursor.id;
        if (v.overrideCursor_)
            QGuiApplication::restoreOverrideCursor();
        if (shaped)
            QGuiApplication::setOverrideCursor(QCursor(kShapes[id - kWaitCursor.id]));
        v.overrideCursor_ = shaped;
    });
}

void QtView::captureChanged(WindowHandle window) noexcept
{
    onGui([window] {
        QWidget* holder = window ? widgetOf(window) : nullptr;
        if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != holder)
            grabber->releaseMouse();
        if (holder && holder->isVisible() && QWidget::mouseGrabber() != holder)
            holder->grabMouse();
    });
}

bool QtView::setClipboardText(const std::string& text) noexcept
{
    try {
        if (!onGuiThread())
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(qs(text));
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> QtView::clipboardText()
{
    if (!onGuiThread())
        return std::nullopt;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->mimeData() || !clipboard->mimeData()->hasText())
        return std::nullopt;
    return us(clipboard->text());
}

bool QtView::keyHeld(int virtualKey) noexcept
{
    if (!onGuiThread())
        return false;
    const Qt::KeyboardModifiers held = keyModifiers_ ? *keyModifiers_ : QGuiApplication::queryKeyboardModifiers();
    switch (virtualKey) {
    case 0x10:
        return held.testFlag(Qt::ShiftModifier);
    case 0x11:
        return held.testFlag(Qt::ControlModifier);
    case 0x12:
        return held.testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

void QtView::beep() noexcept
{
    onGui([] { QApplication::beep(); });
}

bool QtView::measureText(WindowHandle window, std::string_view text, SIZE* size) noexcept
{
    try {
        if (!onGuiThread())
            return false;
        const QWidget* widget = window ? widgetOf(window) : nullptr;
        const QFontMetrics metrics(widget ? widget->font() : QApplication::font());
        size->cx = metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        size->cy = metrics.height();
        return true;
    } catch (...) {
        return false;
    }
}

bool QtView::cursorPosition(int* x, int* y) noexcept
{
    if (!onGuiThread())
        return false;
    const QPoint at = QCursor::pos();
    *x = at.x();
    *y = at.y();
    return true;
}

void QtView::cursorMoved(int x, int y) noexcept
{
    onGui([x, y] { QCursor::setPos(x, y); });
}

std::vector<std::string> QtView::fontFaces()
{
    std::vector<std::string> faces;
    if (!onGuiThread())
        return faces;
    for (const QString& family : QFontDatabase::families())
        faces.push_back(us(family));
    return faces;
}

} // namespace plat::gui::detail
