// viewer/view/viewpress.h — a close asked while the left button is down on
// a page waits for the button's release.
//
// A press of the left button may run a loop of its own until the button is
// let go (a new annotation dragged out, one moved or sized), and what it drew
// counts as a change of the document only once that loop has returned. A
// close asked meanwhile (a close box, File > Close, a close by automation)
// would find the document unchanged, close it unasked and drop the drawing;
// put off until the press has ended, it finds the drawing counted and asks.
#pragma once

#include "platform/control.h"
#include "platform/types.h"
#include "platform/winuser.h"

namespace viewer {

// True when a press runs on a page: the message is then posted to the window
// once the press has ended (the same message to the same window once); false,
// nothing done, otherwise.
bool postAfterPress(plat::WindowHandle window, plat::UINT message, plat::WPARAM wParam = 0);

} // namespace viewer
