// core/util/sysutil.h — system, window and debugging routines: delays and
// random numbers, the system version, user and computer names, the installed-
// service check, deleting a registry tree, the wait cursor, dialog placement
// and text measuring, and printf-style debugging output.
//
// Debugging output goes to the library's trace log (platform/tracelog.h) at
// level 5 (details): it is written when QAN_TRACE_LEVEL is 5 or more, as
// debugger output is seen only while a debugger listens.
//
// Windows, messages and message boxes are those of the window model
// (platform/window.h): the delays and the message pump deliver the calling
// thread's posted messages and timers, placement moves the model's windows,
// and a message box is shown by the current view. The cursor, the mouse
// capture, the clipboard, the beep and text measuring are the current view's
// too (platform/viewservices.h).
#pragma once

#include "platform/export.h"
#include "platform/registry.h"
#include "platform/types.h"
#include "platform/window.h"

// ---- windows and messages ---------------------------------------------------

// on: clears *saved, shows the wait cursor and keeps the previous cursor in
// *saved (capturing the mouse for the window, when given); off: restores the
// cursor kept in *saved, when there is one (releasing the capture).
QAN_EXPORT_C void vyxutil_utlSetWaitCursor(int on, HWND window, HCURSOR* saved);
// The wait cursor while the object lives.
class UtlWaitCursor {
public:
    UtlWaitCursor() { vyxutil_utlSetWaitCursor(1, {}, &saved_); }
    ~UtlWaitCursor() { vyxutil_utlSetWaitCursor(0, {}, &saved_); }
    UtlWaitCursor(const UtlWaitCursor&) = delete;
    UtlWaitCursor& operator=(const UtlWaitCursor&) = delete;

private:
    HCURSOR saved_{};
};
// Dispatches every message waiting in the calling thread's queue.
QAN_EXPORT_C void vyxutil_utlPeekMessage();
// Moves the window to x, y without resizing or activating it.
QAN_EXPORT_C void vyxutil_utlLocateDialog(HWND window, int x, int y, int width, int height);
// Centres the window on the primary screen without resizing or activating it.
QAN_EXPORT_C void vyxutil_utlCenterDialog(HWND window);
// The size of the text in the window's font, plus the width of "9" with the
// padding flag; *size is left as it was when nothing can be measured.
QAN_EXPORT_C void vyxutil_utlGetTextDisplaySize(SIZE* size, HWND window, const char* text, int padding);
// Minimises the visible top-level windows of the program named by the path.
// Only this process's windows can be minimised: when the path names this
// program, its visible windows; another program's windows are left alone.
QAN_EXPORT_C void vyxutil_utlMinimizeAppWindow(const char* path);

// ---- delays and random numbers ----------------------------------------------

// Waits at least the given time while keeping the thread's windows alive.
QAN_EXPORT_C void vyxutil_utlDelayByMilliseconds(DWORD milliseconds);
QAN_EXPORT_C void vyxutil_utlDelayBySeconds(DWORD seconds);
QAN_EXPORT_C void vyxutil_utlDelayByRandomMilliseconds(DWORD low, DWORD high);
QAN_EXPORT_C void vyxutil_utlDelayByRandomSeconds(DWORD low, DWORD high);
// Beeps when beep is exactly 1, then waits count × 750 ms (a count below 1
// does not wait).
QAN_EXPORT_C void vyxutil_utlMsgDelay(WORD beep, SHORT count);
// A pseudo-random number between the two bounds, both included, in either
// order.
QAN_EXPORT_C DWORD vyxutil_utlGenerateRandomNumber(DWORD a, DWORD b);

// ---- system information -----------------------------------------------------

// Fills what is asked (each may be null): platform id, major and minor
// version, and the service-pack number (from HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\Windows" value "CSDVersion", bits 8 to 15;
// 0 when absent). 1, or 0 when the version cannot be read.
QAN_EXPORT_C int vyxutil_utlGetSystemVersion(DWORD* platform, DWORD* major, DWORD* minor, DWORD* servicePack);
// 1 on the NT platform from version 4.0 with service pack 3 on.
QAN_EXPORT_C int vyxutil_utlIsNT40SP3OrLater();
// 1 when a service of that name is installed. The service table lives in the
// registry store: a service is installed when HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Services\<name>" exists. A name that is empty or
// holds '\' or '/' names no service.
QAN_EXPORT_C int vyxutil_utlIsServiceInstalledOnLocalMachine(const char* service);
// The account name (at most 256 characters), safe-copied; a size above
// 2147483647 leaves the buffer untouched.
QAN_EXPORT_C void vyxutil_utlGetLoginUserName(char* name, DWORD size);
// The value "ComputerName" of HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName": when it
// is a REG_SZ the buffer is cleared and the name safe-copied into it, else the
// buffer is left as it is.
QAN_EXPORT_C void vyxutil_utlGetLocalMachineName(char* name, DWORD size);
// Deletes the sub-key with everything below it; the result of deleting the
// sub-key itself (0, or the Windows error number). A null or empty sub-key
// names no sub-key: ERROR_INVALID_PARAMETER, nothing deleted.
QAN_EXPORT_C LONG vyxutil_utlRegDeleteKeyRecursive(HKEY key, const char* subKey);

// ---- debugging output -------------------------------------------------------

// The text, at most 1023 characters, to the debugging output.
QAN_EXPORT_C void vyxutil_utlPrintfDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message box with the text (at most 1023 characters); its result.
QAN_EXPORT_C int vyxutil_utlPrintfMessageBox(HWND owner, const char* caption, UINT flags, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// "[%8.4lf] " with the seconds since the previous call (0 on the first call
// and with reset), then the text; at most 1023 characters in all.
QAN_EXPORT_C void vyxutil_utlPrintfDebugTimeElapsedMsg(int reset, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The text (at most 2055 characters) on the clipboard as plain text.
QAN_EXPORT_C void vyxutil_utlPrintfDebugMsgToClipboard(const char* format, ...) __attribute__((format(printf, 1, 2)));
