// viewer/view/viewmenu.h — the page view's menu: the page, zoom, rotation,
// fit and image commands that its right button pops up (with the thumbnail bar's
// switch) and that the main window's View menu offers too, and the states a
// menu shows for them.
#pragma once

#include "platform/menu.h"

#include <cstdint>
#include <functional>

namespace viewer {

class CViewView;

// The thumbnail bar's switch: in the view's menu, carried out by the main frame.
inline constexpr std::uint32_t kCmdViewThumbnailBar = 32920;

// Appends the view's commands, in groups between separators (the pages,
// zoom, rotation, fits, enhancement and inversion), to a menu.
void appendPageCommands(plat::Menu& menu);
// The view menu of the right button (the first sub-menu of the view's menu
// resource): the view's commands and the thumbnail bar; in place in a
// container without the thumbnail bar and the separator before it.
plat::Menu pageViewMenu(bool inPlace);
// A command of appendPageCommands.
bool isPageCommand(std::uint32_t id) noexcept;

// The annotation bar's commands (the tools, z-order, properties, deletion,
// keep-tool, cancel) on a view, for a program that shows them in its own
// bar and menu: their state (false for any other command; without a view
// each is greyed), and running one on the view (false: not one of them).
bool annotationCommandState(CViewView* view, std::uint32_t id, bool browseMode, bool& enabled, bool& checked);
bool runAnnotationCommand(CViewView& view, std::uint32_t id, bool ctrl);

// The enabled and checked state of a command of the view's menu; false for
// one the view does not carry. Without a view every page command is greyed.
bool pageCommandState(const CViewView* view, std::uint32_t id, bool& enabled, bool& checked);
// Sets every item of the menu (its sub-menus too) as pageCommandState says;
// items it does not know keep their state.
void updatePageMenu(const CViewView* view, plat::Menu& menu);
// Runs a command chosen in the view's menu; false when neither the view nor
// the program around it carries it.
bool runPageMenuCommand(CViewView& view, std::uint32_t id);

// Whether the menu manager makes a command available; empty: every one is.
std::function<bool(std::uint32_t id)>& commandAvailable() noexcept;

} // namespace viewer
