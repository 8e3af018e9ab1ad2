// viewer/view/viewinput.h — the mouse and keys of the page view: what the
// overlay library sees first, how a click selects an annotation or starts a
// marked rectangle, and which keys run which view commands.
#pragma once

#include "viewer/view/viewview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// Keys (virtual-key codes) the view maps.
enum : int {
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkDelete = 0x2E,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkF4 = 0x73,
};
inline constexpr std::uint32_t kMouseLeft = 0x0001;   // MK_LBUTTON
inline constexpr std::uint32_t kCmdDeleteItem = 57632;
inline constexpr std::uint32_t kCmdDeleteAnnotations = 32879;

// The annotation tool of the views: 0 select, 1 to 10 the annotation kinds
// (8 the pen), 500 the eraser.
// The tool state of the view's document (its views share it); a view
// without a document has one of its own for the program.
using ViewTools = CViewDoc::ToolState;
ViewTools& viewTools(const CViewView& view) noexcept;
// The program's keep-tool switch: a drawn annotation leaves the tool chosen.
bool& keepTool() noexcept;

// A window message of the view, with wParam and lParam as the platform
// packs them (key and repeat count; buttons held and x | y << 16). A key
// scrolls by pages while Control is held (plat::keyHeld). True when the view
// took it.
bool viewInputMessage(CViewView& view, plat::UINT message, std::uintptr_t wParam, std::intptr_t lParam);

void OnLButtonDown(CViewView& view, std::int32_t x, std::int32_t y);
void OnLButtonUp(CViewView& view, std::int32_t x, std::int32_t y);
void OnMouseMove(CViewView& view, std::uint32_t flags, std::int32_t x, std::int32_t y);
void OnRButtonDown(CViewView& view, std::int32_t x, std::int32_t y);
// A double click on a selected annotation that can be edited in place starts
// editing it and makes its kind the current tool.
void OnLButtonDblClk(CViewView& view, std::int32_t x, std::int32_t y);
void EndMarking(CViewView& view, std::int32_t x, std::int32_t y);
// Files dropped on the view: each added to its document in turn until one
// cannot be (the engine's error is shown); when the drop added more than one
// page the first of them is shown. A path longer than kDroppedPathLimit is
// left out. The number of files added.
int OnDropFiles(CViewView& view, const std::vector<std::string>& files);
// The longest path of a dropped file the viewer opens or adds, wherever the
// file is dropped (on a page or beside it): a name cut to a limit would name
// another file, so a longer one is left out.
inline constexpr std::size_t kDroppedPathLimit = 260;

// ctrl: the Control key held.
void OnKeyDown(CViewView& view, int key, std::uint32_t repeat, bool ctrl);
void OnKeyUp(CViewView& view, int key);

} // namespace viewer
