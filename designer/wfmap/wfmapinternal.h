// designer/wfmap/wfmapinternal.h — what the modules of QanWFMap share: the
// ids of their templates, controls and strings, the colour swatch and the
// small text helpers.
#pragma once

#include "core/util/safestring.h"
#include "platform/asciitext.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstring>
#include <string>

namespace wfmap {

// Strings and resources of the language library QanRscs.
plat::ModuleHandle rscModule();
std::string rscString(UINT id);

inline std::string textOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return textOf(field, N);
}
template <std::size_t N>
void putText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}
inline bool sameText(const std::string& a, const std::string& b) { return plat::equalsIgnoringCase(a, b); }

// A colour swatch: a button that shows its colour as "#RRGGBB" and lets the
// user pick another with the colour dialog.
std::string colourText(DWORD colour);
void setSwatch(plat::Window& window, int id, DWORD colour);
DWORD swatchColour(const plat::Window& window, int id);
// A click on the swatch: the colour picker; false when it was cancelled.
bool pickSwatchColour(plat::Window& window, int id);

// A spin with its edit: the number clamped into the spin's range, written
// into the edit as well.
void setSpinNumber(plat::Window& window, int spin, int edit, int value);
// The edit lost the focus: its number clamped into the spin's range.
int takeSpinEdit(plat::Window& window, int spin, int edit);

// A line of the status window while the library is read (insert may be
// empty); the status window shows it only in its display modes 1 and 2.
void statusLine(plat::HWND window, UINT id, const std::string& insert = {});
// Closes the status window once the read is done: opened while the viewer
// is still hidden, it has no owner to go with.
void closeStatus();

// Places a control of a window that places its own controls.
void placeControl(plat::Window& window, int id, int left, int top, int width, int height);
// Shows or hides every control whose id lies from first to last.
void showControlRange(plat::Window& window, int first, int last, bool on);

// Widens every column of a list view to its header and its texts, never
// narrower than it was.
void widenColumns(plat::Control* list);

// Time units of the compress time and of a vote's elapsed time.
inline constexpr LONG kUnitSeconds = 1;
inline constexpr LONG kUnitMinutes = 2;
inline constexpr LONG kUnitHours = 3;
inline constexpr LONG kUnitDays = 4;
inline constexpr LONG kUnitWeeks = 5;
inline constexpr LONG kUnitMonths = 6;
// number × the unit's length; an unknown unit leaves seconds unchanged.
LONG secondsOf(LONG number, LONG unit, LONG seconds);
// The largest of weeks, days, hours and minutes that divides the value, else seconds.
void splitSeconds(LONG seconds, LONG* number, LONG* unit);
// Fills a unit combo with strings 31563, 31562, 31561 (units 3, 4, 5).
void fillUnitCombo(plat::Window& window, int combo);

// Dialogs and controls.
inline constexpr UINT kViewerDialog = 31500;
inline constexpr UINT kRouteDialog = 31640;
inline constexpr UINT kStateColourDialog = 31760;
inline constexpr UINT kRoutePickDialog = 31770;
inline constexpr int kMapControl = 31590;

// Strings.
inline constexpr UINT kStrMapTitle = 31500;
inline constexpr UINT kStrNone = 31600;
inline constexpr UINT kStrStatusState = 31610;
inline constexpr UINT kStrStatusRoles = 31611;
inline constexpr UINT kStrViewState = 31620;
inline constexpr UINT kStrStateColour = 31621;
inline constexpr UINT kStrNewRoute = 31622;
inline constexpr UINT kStrOpenRoute = 31630;
inline constexpr UINT kStrDeleteRoute = 31631;
inline constexpr UINT kStrHours = 31563;
inline constexpr UINT kStrDays = 31562;
inline constexpr UINT kStrWeeks = 31561;

} // namespace wfmap
