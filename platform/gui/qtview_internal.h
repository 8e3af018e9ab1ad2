// platform/gui/qtview_internal.h — what the parts of the Qt view share.
// Not for use outside platform/gui/.
//
// qtview.cpp: the view's life, windows, modal loops, message boxes, Qt start.
// qtwidgets.cpp: the widget of each control kind, the layout, reflecting state.
// qtmenus.cpp: menu bars and pop-up menus.
// qtservices.cpp: the cursor, mouse capture, clipboard, beep, text measuring.
#pragma once

#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QThread>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QEventLoop;
class QKeyEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
class QIcon;
class QImage;
class QMenuBar;
class QPixmap;
class QPoint;
class QRect;
class QScreen;
class QSize;
class QTimer;

namespace plat::gui::detail {

constexpr int kPollMs = 10;                 // how often model messages and timers are delivered
constexpr int kMinimumWidth = 320;          // pixels; narrower dialogs cramp their fields
constexpr int kColumnGap = 16;              // pixels between two columns of fields (style::kNewColumn)
constexpr int kTreeHandleRole = Qt::UserRole + 1;
inline const char* const kControlProperty = "qanControl";
inline const char* const kMenuPathProperty = "qanMenuPath";

inline QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string us(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The top-level widget of one window. Enter, Esc and the close box go to
// the model; moves and resizes by the user become the model's rectangle.
class ModelDialog : public QDialog {
public:
    ModelDialog(WindowHandle handle, QWidget* parent);
    ~ModelDialog() override;

    bool placing = false;   // set while the view moves the widget to the model's place
    bool childWindow = false;   // inside another window's control: the model alone places it
    WindowHandle handle() const { return handle_; }
    // Once a widget laid out in the window moves, changes size, shows or
    // hides while the window is on the screen, the whole window is drawn
    // again after the pass that placed it.
    void watchPlacement(QWidget* widget);

protected:
    // Keys no control and no accelerator took reach the window as key messages.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Files dragged from another program (text/uri-list) go to the model as
    // a data object offering them as CF_HDROP.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncRect();
    DropPoint dropPointAt(const QPoint& at) const;
    void endDrag();

    WindowHandle handle_;
    IDataObject* dragData_ = nullptr;   // the files of the drag over the window
    bool redrawQueued_ = false;
};

// Draws the window again whole, each of its widgets with it.
void redrawWhole(QWidget* window);

// The property of the fields' widget that holds the row of its grid below
// the fields, which takes the room to spare in a window of tabs while no
// list shows.
inline constexpr const char* kSpareRowProperty = "qanSpareRow";

struct WindowWidgets {
    WindowHandle handle;
    QPointer<ModelDialog> dialog;
    std::map<int, QWidget*> widgets;
    // An edit's up-down control shows as the arrows of the edit's field:
    // the up-down's id and the edit's.
    std::map<int, int> arrowsOf;
    QPointer<QWidget> page;     // the scrolling page of the generic layout's fields
    QPointer<QWidget> fields;   // and the widget of the fields on it
    int builtControls = -1;
    std::string builtMenu;   // the structure the menu bar was built from
    QMenuBar* menuBar = nullptr;
    std::set<int> dirty;
    bool allDirty = true;
    bool windowDirty = true;
    bool grow = false;   // a picture came, a control showed or hid: the window may need other room
    // The size the view gave a window of the generic layout by itself; while
    // the window keeps it, it follows what the window shows.
    QSize fitted;
    // A window of tabs: the size of its largest page, measured as it first
    // shows; while its tabs change it keeps at least that size and its place.
    QSize largestPage;
    bool placed = false;   // a dialog is placed once, when it first shows
    bool hosted = false;   // shown inside a control of another window, which places it
    // A child window: its frame (the caption band above the dialog) inside
    // a control of its parent window, placed by the model.
    bool child = false;
    QPointer<QWidget> frame;
    QPointer<QWidget> caption;   // its caption band; null without one
    QEventLoop* loop = nullptr;
    // The controls whose widgets are inside one of their own signals (the
    // user's action still runs, perhaps in a nested event loop): neither
    // they nor the window's widgets are rebuilt until it returns, and the
    // control 0 stands for the window itself (its keys, its menu bar).
    std::multiset<int> inInput;
    bool deferred = false;   // a rebuild or menu bar waits for the action's end
};

// The view itself: the widgets of every window of the GUI thread.
class QtView final : public WindowView {
public:
    const char* name() const noexcept override { return "qt"; }
    void windowCreated(Window& window) noexcept override;
    void windowDestroyed(Window& window) noexcept override;
    void windowChanged(Window& window) noexcept override;
    void windowInvalidated(Window& window) noexcept override;
    void controlChanged(Window& window, Control& control) noexcept override;
    bool runModal(Dialog& dialog) noexcept override;
    int messageBox(const MessageBoxRequest& request) noexcept override;
    UINT popupMenu(const PopupMenuRequest& request) noexcept override;
    void processEvents() noexcept override;
    int waitEvents(DWORD timeoutMs) noexcept override;
    Rect screen() const noexcept override;
    // qtwidgets.cpp: where the rows of an owner-data list lie.
    bool listHitTest(const Control& list, int x, int y, ListHit* out) noexcept override;
    bool listCellRect(const Control& list, int row, int column, ControlRect* out) noexcept override;
    // qtservices.cpp: beside windows.
    void cursorChanged(CursorHandle cursor) noexcept override;
    void captureChanged(WindowHandle window) noexcept override;
    void caretChanged(const CaretState& caret) noexcept override;
    bool setClipboardText(const std::string& text) noexcept override;
    std::optional<std::string> clipboardText() override;
    void beep() noexcept override;
    bool keyHeld(int virtualKey) noexcept override;
    bool measureText(WindowHandle window, std::string_view text, SIZE* size) noexcept override;
    bool renderDrawing(const Drawing& drawing, int width, int height, Image* out) noexcept override;
    bool cursorPosition(int* x, int* y) noexcept override;
    void cursorMoved(int x, int y) noexcept override;
    // qtprint.cpp: printing through Qt.
    std::optional<Image> windowPicture(WindowHandle window) override;
    std::vector<std::string> printerNames() override;
    std::vector<std::string> fontFaces() override;
    bool print(const PrintTarget& target, const PrintJob& job) noexcept override;

    WindowWidgets* find(WindowHandle handle) noexcept
    {
        auto it = windows_.find(handle.id);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    void applyAll() noexcept;
    void markDirty(WindowHandle handle, int controlId) noexcept;
    bool applying() const noexcept { return applying_ > 0; }
    // Whether the program takes in events inside a step of its own (the
    // model's pumps: pumpMessages, waitForMessages), not from its event loop.
    bool inStep() const noexcept { return stepDepth_ > 0; }
    // Around a user's action forwarded from a widget's signal.
    void beginInput(WindowHandle handle, int controlId) noexcept;
    void endInput(WindowHandle handle, int controlId) noexcept;
    // While a key's messages are delivered, keyHeld answers with the
    // modifiers the key came with (the keyboard may have moved on since).
    void setKeyModifiers(std::optional<Qt::KeyboardModifiers> modifiers) noexcept { keyModifiers_ = modifiers; }

private:
    void schedule() noexcept;
    void apply(WindowWidgets& ww) noexcept;
    void build(WindowWidgets& ww, Window& window);
    void buildWidgets(WindowWidgets& ww, Window& window);
    // Puts a window shown inside a control of another into that control's
    // widget; false when the host or its control has no widget.
    bool host(WindowWidgets& guest, Window& window);
    bool adoptChild(WindowWidgets& guest, Window& window, QWidget* container);
    void reflectChild(WindowWidgets& ww, Window& window);
    QWidget* makeWidget(WindowWidgets& ww, Control& control, QWidget* parent);
    void reflect(WindowWidgets& ww, Control& control);
    void reflectWindow(WindowWidgets& ww, Window& window);
    // Grows a window that the view lays out about its centre until its
    // controls fit (a picture is never squeezed).
    void growToContents(WindowWidgets& ww, Window& window);
    void sizeToLargestPage(WindowWidgets& ww, Window& window);
    void placeDialog(WindowWidgets& ww, Window& window);
    void buildMenuBar(WindowWidgets& ww, Window& window);
    void ensurePolling();
    
    std::map<std::uint32_t, std::unique_ptr<WindowWidgets>> windows_;
    bool queued_ = false;
    int applying_ = 0;
    int stepDepth_ = 0;
    struct Step {
        explicit Step(int& depth) noexcept : depth_(depth) { ++depth_; }
        ~Step() { --depth_; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        int& depth_;
    };
    QTimer* poll_ = nullptr;
    bool overrideCursor_ = false;   // the wait or a sizing cursor is set over the application
    std::optional<Qt::KeyboardModifiers> keyModifiers_;
};

QtView& view();

// The most room a window of the view may take on the screen: its free part
// less the window's frame (before the window shows under a window manager,
// the title bar as the style draws one).
QRect roomOnScreen(QWidget* window, QScreen* screen);
// The size a window with the generic layout takes: what its controls ask
// for, no larger than the screen's room; a window whose fields are too many
// for the screen scrolls them.
QSize fittedSize(QWidget* window);
// And the size it opens at: as wide as its controls ask, up to two thirds
// of the screen unless they need more.
QSize openingSize(QWidget* window);

// Runs an action of the user on the window, then brings the control's widget
// back to the model's state (which the action may have refused). The action
// may run a nested event loop (a server call, a modal dialog) in which the
// view applies the model's changes: the widget that sent the signal is still
// on the stack, so it is kept until the action returns.
template <class F>
void forward(WindowHandle handle, int controlId, F&& action)
{
    if (view().applying())
        return;
    if (Window* w = windowFromHandle(handle)) {
        view().beginInput(handle, controlId);
        struct End {
            WindowHandle handle;
            int id;
            ~End() { view().endInput(handle, id); }
        } end{handle, controlId};
        UserInput input(*w);
        action(input);
    }
    view().markDirty(handle, controlId);
}

// A key that is one of the window's accelerators runs its command; false
// (nothing done) for any other key.
bool runAccelerator(WindowHandle handle, const QKeyEvent& event);
// The virtual-key code of a key of the keyboard (the keypad's own codes for
// its keys); 0 for keys without one.
int virtualKeyOf(const QKeyEvent& event);

// qtimages.cpp: pictures of the model as Qt sees them. An empty icon for a
// stale list or an index outside it.
QImage qtImage(const Image& image);
QIcon iconOf(ImageListHandle list, int index);
// A tool button's picture with its disabled and hot (mouse over) forms where
// their lists hold one.
QIcon iconOf(ImageListHandle list, ImageListHandle disabled, ImageListHandle hot, int index);

// Dragging (qtview.cpp): the mark beside a dragged picture, for a drop
// allowed or refused under the mouse; and the picture of the rows a list
// drag carries, with the mouse's place in it, set by the list as its drag
// starts and taken by the drag that follows.
QPixmap dropMark(bool allowed);
void setOutgoingDragImage(const QPixmap& picture, const QPoint& hotSpot);

// Tells the model which control took the keyboard focus, and runs the
// window's accelerators before the control sees the key.
class FocusWatcher : public QObject {
public:
    explicit FocusWatcher(WindowHandle handle, QObject* parent) : QObject(parent), handle_(handle) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowHandle handle_;
};

} // namespace plat::gui::detail
