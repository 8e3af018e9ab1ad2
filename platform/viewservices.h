// platform/viewservices.h — what the window model offers besides windows:
// the cursor and the mouse capture, the caret, the clipboard's plain text,
// the system sound and the size of a line of text. Each goes to the current view
// (platform/windowview.h):
//   - Qt: the application's override cursor and the window's mouse grab, the
//     system clipboard, QApplication::beep and the widget's font metrics;
//   - headless: everything recorded for tests (platform/headless.h); text is
//     measured in a fixed character cell.
// Any thread may call; the Qt view acts on the GUI thread only, and from
// another thread the clipboard cannot be had and text cannot be measured.
#pragma once

#include "platform/control.h"
#include "platform/drawing.h"
#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The cursors of the window model: the arrow every program starts with, and
// the wait cursor (the system's hourglass), the sizing cursors.
inline constexpr CursorHandle kArrowCursor{1};
inline constexpr CursorHandle kWaitCursor{2};
// The sizing cursors: diagonal (top-left to bottom-right and the other),
// up-down, left-right, and the four-way move.
inline constexpr CursorHandle kSizeNwseCursor{3};
inline constexpr CursorHandle kSizeNeswCursor{4};
inline constexpr CursorHandle kSizeNsCursor{5};
inline constexpr CursorHandle kSizeWeCursor{6};
inline constexpr CursorHandle kSizeAllCursor{7};

// Makes the cursor the process's cursor, shown over its windows; returns the
// one it replaces. An unknown handle shows the arrow.
QAN_EXPORT CursorHandle setCursor(CursorHandle cursor) noexcept;
QAN_EXPORT CursorHandle currentCursor() noexcept;

// The mouse pointer's place on the screen, in screen pixels: as the view
// sees the mouse (Qt), or where the program last put it (headless runs have
// no mouse: (0, 0) until then). False, with the outputs untouched, for null
// outputs. Moving it tells the view, which moves the pointer where it can.
QAN_EXPORT bool cursorPosition(int* x, int* y) noexcept;
QAN_EXPORT void setCursorPosition(int x, int y) noexcept;

// The window (or control) takes the mouse input until the capture is released
// or given to another; returns the window that had it. A stale handle is
// refused (nothing changes; the empty handle is returned).
QAN_EXPORT WindowHandle setCapture(WindowHandle window) noexcept;
QAN_EXPORT void releaseCapture() noexcept;
// The window holding the capture while it lives; the empty handle when none.
QAN_EXPORT WindowHandle captureWindow() noexcept;

// The caret: the process has one, in a window's client pixels, made by
// the window that takes typed text and destroyed when it stops; the view
// shows it over that window while it is shown and the window lives. Making
// it anew replaces the one before (of any window); a stale window is refused.
struct CaretState {
    WindowHandle window;   // empty: no caret
    int x = 0;
    int y = 0;
    int width = 0;   // 0: the system's width (one pixel)
    int height = 0;
    bool shown = false;
    bool operator==(const CaretState&) const = default;
};
QAN_EXPORT bool createCaret(WindowHandle window, int width, int height) noexcept;
QAN_EXPORT bool destroyCaret() noexcept;
// False when there is no caret.
QAN_EXPORT bool setCaretPos(int x, int y) noexcept;
QAN_EXPORT bool showCaret() noexcept;
QAN_EXPORT bool hideCaret() noexcept;
// The caret as it stands; empty when its window is gone.
QAN_EXPORT CaretState caretState() noexcept;

// Puts plain text on the clipboard in place of what it held; false when the
// clipboard cannot be had.
QAN_EXPORT bool setClipboardText(std::string_view text) noexcept;
// The clipboard's plain text; nothing when it holds none or cannot be had.
QAN_EXPORT std::optional<std::string> clipboardText();

// Whether a key (a virtual-key code: 0x10 SHIFT, 0x11 CONTROL, 0x12 ALT) is
// held down now: as the view sees the keyboard (Qt: the modifiers held), or
// as the program said with holdKey (headless runs have no keyboard).
QAN_EXPORT bool keyHeld(int virtualKey) noexcept;
QAN_EXPORT void holdKey(int virtualKey, bool held) noexcept;

// The default system sound.
QAN_EXPORT void messageBeep() noexcept;

// The width and height of one line of text in the font of a window or
// control (the empty handle: the default font of the screen). False, with
// *size untouched, when it cannot be measured (a stale handle, no view that
// measures here).
QAN_EXPORT bool textExtent(WindowHandle window, std::string_view text, SIZE* size) noexcept;

// A picture a window draws itself (platform/drawing.h) painted by the view
// into width × height pixels, the drawing scaled to fit and centred; nothing
// when the view does not paint (headless) or a side is outside
// 1..kMaxImageSide.
QAN_EXPORT std::optional<Image> renderDrawing(const Drawing& drawing, int width, int height) noexcept;

} // namespace plat
