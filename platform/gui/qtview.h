// platform/gui/qtview.h — the Qt 6 view of the window model (QanPlatformGui).
//
// Every window of the model (platform/window.h) becomes a top-level Qt
// dialog built with a generic layout:
//
//   - a static followed by an edit, combo, spin, date or progress control makes
//     one row: the label on the left, the control on the right;
//   - other statics, check boxes, radio buttons, lists, list views, trees and
//     tabs take a whole row each (lists, list views and trees take the spare
//     height);
//   - push buttons go into one row at the bottom, right-aligned, in template
//     order;
//   - a menu bar on top when the window has one.
//
// The widgets only show the model's state; whatever the user does goes to the
// model through UserInput (the same path the headless driver takes), and the
// widgets are then brought back to the model's state. Updates are gathered
// and applied when the event loop runs next (refreshNow applies them at once).
// Enter, Esc and the close box go to the model too.
//
// The view serves the thread that first used it (the application's GUI
// thread); windows of other threads get no widgets and their modal dialogs
// fail. Loading QanPlatformGui offers this view (platform/windowview.h); it is
// taken when QAN_UI is not "headless" and Qt can start: a QApplication exists
// already, or QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set. Otherwise
// the program keeps the headless view.
//
// Widgets carry object names for tests and tools: "window-<handle id>" for a
// window, "control-<control id>" for a control's widget.
#pragma once

#include "platform/export.h"
#include "platform/window.h"
#include "platform/windowview.h"

#include <cstdint>

class QWidget;

namespace plat::gui {

// The Qt view, starting Qt (a QApplication) when the program has not; null
// when Qt cannot start here.
QAN_EXPORT WindowView* qtView() noexcept;

// Makes the Qt view the current view; false when Qt cannot start here.
QAN_EXPORT bool useQtView() noexcept;

// Whether Qt can start here (a display, or a Qt platform, is named), asked
// before a program makes its own application object.
QAN_EXPORT bool qtCanStart() noexcept;

// The widget of a window and of one of its controls; null when there is none.
QAN_EXPORT QWidget* widgetOfWindow(WindowHandle window) noexcept;
QAN_EXPORT QWidget* widgetOfControl(WindowHandle window, int controlId) noexcept;

// A window shown inside a native window of another program (an X window
// id: the container of an object active in place): once shown it is a child
// of that window, its rectangle counted in that window's pixels. 0: a
// window of its own again at its next showing.
QAN_EXPORT void setNativeParent(WindowHandle window, std::uint64_t nativeParent) noexcept;

// Applies the pending updates of every window's widgets now.
QAN_EXPORT void refreshNow() noexcept;

} // namespace plat::gui
