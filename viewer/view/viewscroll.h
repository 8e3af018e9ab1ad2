// viewer/view/viewscroll.h — what moves or scales the visible part of a
// page view: the scroll commands and messages, the zoom steps, an exact
// scale, zooming to a rectangle with a history to step back through, and
// the enable rules of those commands.
#pragma once

#include "viewer/view/viewmenu.h"
#include "viewer/view/viewview.h"

#include <cstdint>
#include <functional>

namespace viewer {

// Window messages and scroll codes the view takes.
enum : plat::UINT {
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgChar = 0x0102,
    kMsgHScroll = 0x0114,
    kMsgVScroll = 0x0115,
    kMsgMouseMove = 0x0200,
    kMsgLButtonDown = 0x0201,
    kMsgLButtonUp = 0x0202,
    kMsgLButtonDblClk = 0x0203,
    kMsgRButtonDown = 0x0204,
};
enum ScrollCode : int {
    kScrollLineUp = 0,   // line left
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,      // the left end
    kScrollBottom = 7,
    kScrollEnd = 8,
};

// Commands of the view carried here.
enum : std::uint32_t {
    kCmdZoomIn = 32775,
    kCmdZoomOut = 32776,
    kCmdScrollPageDown = 32834,
    kCmdScrollPageUp = 32835,
    kCmdScrollLineRight = 32836,
    kCmdScrollLineLeft = 32837,
    kCmdScrollLineUp = 32838,
    kCmdScrollLineDown = 32839,
    kCmdScrollPageRight = 32840,
    kCmdScrollPageLeft = 32841,
    kCmdZoomDialog = 32844,
    kCmdZoomToMarked = 32845,
    kCmdZoomBack = 32903,
};
inline constexpr unsigned kStrZoomedTo = 521;

inline bool isEmptyRect(const plat::gdi::RECT& r) noexcept { return r.right <= r.left || r.bottom <= r.top; }

// count steps of a tenth of the scale up or down; fitting goes off.
void ZoomIn(CViewView& view, std::uint32_t count);
void ZoomOut(CViewView& view, std::uint32_t count);
// The scale clamped to the view's limits and applied; the previous scale.
std::uint32_t SetScale(CViewView& view, std::uint32_t scale);
// Scales so that rect (page units of the unrotated page) fills the window;
// unless noHistory, what was visible goes onto the zoom-back stack.
bool ZoomToRect(CViewView& view, const plat::gdi::RECT& rect, bool noHistory);
void ZoomBack(CViewView& view);
void ZoomToMarkedRect(CViewView& view);

// A scroll message of the scroll bars (vertical: WM_VSCROLL); position is
// the thumb's for the thumb codes.
void OnScroll(CViewView& view, bool vertical, int code, std::int32_t position);
// The scroll view's line and page sizes (device pixels) along one axis.
std::int32_t ScrollLineSize(const CViewView& view, bool vertical);
std::int32_t ScrollPageSize(const CViewView& view, bool vertical);

// Runs a zoom or scroll command; false when it is none of them.
bool runZoomScrollCommand(CViewView& view, std::uint32_t id);
// Whether a zoom or scroll command is enabled now.
bool zoomScrollCommandEnabled(const CViewView& view, std::uint32_t id);

// The document added or removed page n (1-based) before, at or after the
// page shown: the page number follows; when the page shown goes, the page
// at its place (or the new last page) is shown. False for n = 0, and when
// the view has no document.
bool PageInserted(CViewView& view, std::uint16_t n);
bool PageRemoved(CViewView& view, std::uint16_t n);

// The enabled and checked state of a command of the view's menus (zoom,
// scrolling, rotation, fit, enhancement, inversion, paging, the thumbnail
// bar's switch, checked while the bar shows); false for a
// command the view does not carry. A command the menu manager makes
// unavailable (commandAvailable, when set) is disabled.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};
bool viewCommandState(const CViewView& view, std::uint32_t id, CommandState& state);

} // namespace viewer
