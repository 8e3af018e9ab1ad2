// platform/winuser.h — the numbers of the window system that the suite's
// behaviour depends on: dialog results, message-box styles, check states,
// message numbers and menu flags.
//
// They keep their Windows values, because dialog results and button ids are
// returned to callers and compared with these numbers across the suite.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

// Message parameters and results. Messages stay inside the process, so they
// are pointer-sized: a handler may receive the address of a record.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Virtual-key codes of the keys the suite asks about (keyHeld).
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;

// Dialog results and the standard button ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Message-box type: the button set (low four bits) ...
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
inline constexpr UINT MB_TYPEMASK = 0xF;
// ... the icon ...
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
// ... the default button ...
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFBUTTON4 = 0x300;
inline constexpr UINT MB_DEFMASK = 0xF00;
// ... modality and placement.
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_HELP = 0x4000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;
inline constexpr UINT MB_RIGHT = 0x80000;
inline constexpr UINT MB_RTLREADING = 0x100000;

// Check states of check boxes and radio buttons.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// Message numbers that reach a window's handlers (see platform/window.h).
inline constexpr UINT WM_CLOSE = 0x0010;
// The pointer moved over a window: wParam the window under it, lParam the
// hit test and the mouse message; nonzero when the cursor was set.
inline constexpr UINT WM_SETCURSOR = 0x0020;
// A child window's caption band was pressed: the window came to the top.
inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
// Keys of the keyboard: wParam the virtual-key code (WM_CHAR: the character,
// UTF-16), lParam the repeat count in its low word, bit 30 set when the key
// was down before, bit 31 set when it is being let go.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

// WM_COPYDATA hands a block of bytes to a window of this process: lParam
// points to the description, valid only while the message is handled.
inline constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
    std::uintptr_t dwData;   // what the block is, by the sender's and receiver's agreement
    DWORD cbData;
    const void* lpData;
};

// WM_COMMAND packs the command id in the low word of wParam.
constexpr UINT commandIdOf(WPARAM wParam) { return static_cast<UINT>(wParam & 0xFFFF); }

// Menu item flags (platform/menu.h).
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// Pop-up menu flags (the ones that change what trackPopupMenu does).
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

} // namespace plat

using plat::COPYDATASTRUCT;
using plat::LPARAM;
using plat::LRESULT;
using plat::WPARAM;
