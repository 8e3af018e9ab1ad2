// platform/messagebox.h — message boxes.
//
// A message box shows a caption, a text, an icon and a set of buttons, all
// chosen by the MB_ type bits of platform/winuser.h, and returns the id of the
// button pressed (IDOK, IDYES ...). It runs modal over its owner, which is
// disabled meanwhile. The view shows it: headless, a test's responder answers
// it and every box is recorded (platform/headless.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The id of the button pressed; 0 when the box could not be shown (headless:
// nobody answered it, or the answer was a button the box does not have).
QAN_EXPORT int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, UINT type) noexcept;

// The buttons of a type, in the order they are shown; an unknown button set
// gives OK only.
QAN_EXPORT std::vector<int> messageBoxButtons(UINT type);
// The button that Enter presses (MB_DEFBUTTONn; the first when out of range).
QAN_EXPORT int messageBoxDefaultButton(UINT type);
// The answer of the close box or Esc: IDCANCEL when the box has a Cancel
// button, IDOK for an OK-only box; 0 when the box cannot be dismissed that way.
QAN_EXPORT int messageBoxEscapeAnswer(UINT type);
// "OK", "Cancel", "Yes" ... for a button id; empty for an unknown id.
QAN_EXPORT const char* messageBoxButtonText(int id) noexcept;

} // namespace plat
