// platform/desktopstatus.h — the status bar of the running desktop.
//
// Progress texts of any program go to the status bar of the desktop, when a
// desktop runs. The way there (the desktop's active object and its
// PostStatusMsg call) is installed as a hook by whoever can reach the desktop;
// without a hook, posting does nothing. Posting never fails its caller.
#pragma once

#include "platform/export.h"

#include <functional>
#include <string_view>

namespace plat {

// Shows the text in the desktop's status bar; an empty text clears it.
using DesktopStatusHook = std::function<void(std::string_view text)>;

// Installs a hook (an empty one removes it); returns the previous hook.
QAN_EXPORT DesktopStatusHook setDesktopStatusHook(DesktopStatusHook hook) noexcept;

// Hands the text to the hook; nothing happens without one. An exception of
// the hook is swallowed.
QAN_EXPORT void postDesktopStatus(std::string_view text) noexcept;

} // namespace plat
