// interfaces/libmgexports.h — the exports of the library manager (QanLibMg)
// that the core objects load by name and bind: they sit below the library
// manager and may not include its headers. The library manager defines them
// from these declarations (library/libmg.h includes this header); callers
// bind them through the same ones (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;

// Makes sure the record holds a driver that has the live session. With show,
// a failure is shown through the client dialogs. A record that has a driver
// already: S_OK at once. On failure the record holds no driver. A session
// that asks for network login gets a driver running as the user or fails
// with 0x80044D04; it is never given an anonymous one in its place.
QAN_EXPORT_C HRESULT vyxlibmg_libraryObjectActivate(ClientLib* lib, BOOL show, plat::HWND parent);
QAN_EXPORT_C void vyxlibmg_libraryObjectRelease(ClientLib* lib);
