// core/util/msg/vyxdesktop.h — what the status window needs of the running
// desktop: its status bar.
//
// The desktop control offers IVyxDmsDesktop and makes itself the active object
// of its class. While it runs, status lines of every program are shown in its
// status bar (an empty text clears it); when no desktop runs, nothing happens.
//
// A desktop in the same process may announce itself with
// vyxdmmsg_desktopConnectStatusBar; otherwise each status text looks up the
// active object of the desktop's class (in this process or another one). The
// text is posted through IVyxDmsDesktop, or by name where the object is a
// proxy of another process's desktop, and the object released again; any
// failure is ignored, as a status text is a courtesy.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/bstr.h"
#include "interfaces/vyxdesktop.h"

// Makes the object the running desktop whose status bar shows the status
// texts of this process (it is kept with one reference); null disconnects and
// releases it. Returns the previous desktop's connection state: 1 when one
// was connected.
QAN_EXPORT int vyxdmmsg_desktopConnectStatusBar(IUnknown* desktop);
