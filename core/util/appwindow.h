// core/util/appwindow.h — finding a running program's window by its title,
// waiting for it after the program was started, and the outside viewer's
// window and raster overlays.
//
// Windows are the top-level windows of the window list (platform/windowlist.h):
// this process's own, top first, then those other programs of the suite
// announce. Only visible windows are looked at.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

// The first visible window whose title, upper-cased (at most 255 characters),
// contains the text; the text is not upper-cased, so callers give it in upper
// case. The empty handle when none.
QAN_EXPORT_C HWND vyxutil_appGetWindowHandleByTitle(const char* text);
// Looks for such a window every 250 ms, dispatching the thread's messages
// meanwhile, for two to three seconds. 0 when it is there at the end, else
// E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_appWaitForApplicationByTitle(const char* text);

// The viewer's window: the first whose title contains "AUTOVUE".
QAN_EXPORT_C HWND vyxutil_appGetAutoVueWindow();
// Looks for the viewer's window while dispatching the thread's messages, for
// at most two to three seconds. 0 when it appeared or the time ran out;
// E_FAIL only when more than five seconds passed between two looks. Callers
// look for the window again afterwards.
QAN_EXPORT_C HRESULT vyxutil_appWaitForAutoVue();
// For a drawing path ending in ".dwg" (any case): the first of the raster
// files with the extensions .TIF, .RLC, .CIT, .G4, .GP4 beside it (found
// ignoring case) replaces the path, a .TIF only when a .REF of the same name
// is there too. The path (at most 260 characters) keeps the name found on
// disk. Always 0.
QAN_EXPORT_C HRESULT vyxutil_appVerifyIfOverlayExistsForAutoVue(char* path);
