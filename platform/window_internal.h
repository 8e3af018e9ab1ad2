// platform/window_internal.h — what the window model and the window list
// share inside QanPlatform. Not for use outside platform/.
#pragma once

#include "platform/window.h"
#include "platform/windowlist.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::detail {

// This process's windows as the registry holds them, top first.
std::vector<TopLevelWindow> localWindows();

// Rewrites this process's file in the window directory when what it would
// hold changed. Called after every change of a window's existence, title,
// class or visibility.
void announceWindows() noexcept;
// Brings forward the window another process asked for, when it is one of
// the calling thread's; checks at most a few times a second.
void takeForwardRequest() noexcept;

// A handle that names another process's window (made by listTopLevelWindows):
// its description, re-read from the directory; false when the handle is not
// such a proxy or the window is gone.
bool remoteWindow(WindowHandle handle, TopLevelWindow& out) noexcept;

} // namespace plat::detail
