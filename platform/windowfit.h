// platform/windowfit.h — a window of the generic layout whose size follows
// the controls it shows. Such a window opens at the size of what shows once
// its dialog has set itself up (onInitDialog), grows when controls come into
// view and shrinks when they go, for as long as it keeps the size the view
// gave it (a size the model or the user gives it stays). Other windows keep
// the size their template gave them, and only grow. A window of tabs that
// fits its contents opens at the size of its largest page and shrinks no
// further, and grows from where it stands: its tabs stay under the pointer.
#pragma once

#include "platform/control.h"
#include "platform/export.h"

namespace plat {

// False for a window that does not exist.
QAN_EXPORT bool setWindowFitsContents(WindowHandle window, bool on) noexcept;
QAN_EXPORT bool windowFitsContents(WindowHandle window) noexcept;

} // namespace plat
