// core/util/filedialog.h — the open and save-as dialogs with a filter given
// in one string (see vyxutil_fileFilterPrepare).
//
// The dialogs are the platform's file dialogs (platform/filedialog.h), shown
// by the current view. Chosen paths are '/'-separated and at most 260
// characters; a longer choice fails like a cancel.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

// Lets the user choose a file to open, over the active window. filter is a
// definition as vyxutil_fileFilterPrepare takes it (null or empty: the
// library's default); title at most 255 characters (null: "Open"); mustExist
// 1: only an existing file is accepted (otherwise its folder must exist);
// filterIndex the 1-based filter shown first. The chosen path goes to path
// (261 bytes). 0, or E_FAIL when the user cancelled; path is then untouched.
QAN_EXPORT_C HRESULT vyxutil_fileFileOpen(char* path, const char* filter, const char* title, int mustExist,
                                          int filterIndex);
// The same, showing folder first (null, empty or missing: the current folder).
QAN_EXPORT_C HRESULT vyxutil_fileFileOpenIn(char* path, const char* filter, const char* title, int mustExist,
                                            int filterIndex, const char* folder);

// Lets the user choose a name to save under, over owner. The name edit starts
// with the name part of defaultPath and the folder is its folder part, or
// initialDirectory when that is not empty. The chosen folder must exist and a
// read-only file is refused. The chosen path goes to path (261 bytes). 0, or
// E_FAIL when the user cancelled; path is then untouched.
QAN_EXPORT_C HRESULT vyxutil_fileFileSaveAs(char* path, const char* defaultPath, const char* filter,
                                            const char* initialDirectory, const char* title, HWND owner);
