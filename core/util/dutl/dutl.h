// core/util/dutl/dutl.h — QanDUtl: the file pickers of the client programs,
// the taking apart of joined name buffers, and a directory chooser.
//
// Unlike the pickers of QanMsg these load no default texts: the caller gives
// the title (at most 99 characters) and the filter (at most 255 characters:
// descriptions and patterns separated by '|', "Text|*.txt|All|*.*"). The
// dialogs are the platform's file dialogs (platform/filedialog.h). Paths are
// '/'-separated.
//
// A joined name buffer holds full paths, each but the last followed by the
// separator (callers use "|"), and a terminator. A non-empty buffer holds
// one name more than it has separators.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

// A file to open or a name to save under. path (261 bytes) holds on entry a
// path whose folder is shown first, and is emptied. mode 0: a save dialog;
// 1: an open dialog for an existing file; other values: an open dialog that
// accepts any name. owner empty: the active window. 0 with the chosen path,
// or E_FAIL (path empty) when cancelled.
QAN_EXPORT_C HRESULT vyxdutl_fileFileSelect(char* path, const char* title, const char* filter, int mode, HWND owner);

// Existing files, starting in the folder of the path in buffer (size bytes),
// which is emptied; unused is ignored; filterIndex 1-based. The chosen paths
// (blank ones skipped) go to buffer joined by separator as long as they fit
// (a path longer than 260 characters ends the collection). The number of
// names in buffer; 0 when cancelled. Without a separator only the first path
// is taken.
QAN_EXPORT_C int vyxdutl_fileMultiFileOpen(char* buffer, DWORD size, const char* title, const char* filter,
                                           int unused, int filterIndex, const char* separator, HWND owner);

// Splits a joined buffer in place: each separator's first character becomes
// a terminator and names[i] points at the i-th name, at most capacity of them.
// The number of pointers filled. Without a separator (null or empty) the
// whole buffer is the one name.
QAN_EXPORT_C int vyxdutl_fileGetFileNamesFromBuffer(char** names, int capacity, char* buffer, const char* separator);

// The buffer is trimmed of surrounding blanks in place. index -1 or a null
// name: the number of names. Otherwise name (261 bytes) receives the index-th
// name (at most 260 characters; empty when there is no such name) and the
// result is the index (0 for an index out of range, 1 for the only name of a
// buffer without separators): test the name, not the result. An empty buffer
// gives 0. unused is ignored.
QAN_EXPORT_C int vyxdutl_fileGetFileFromBufferByIndex(char* name, int index, char* buffer, int unused,
                                                      const char* separator);

// A folder: path (261 bytes) holds the folder shown first and receives the
// chosen one with a trailing '/'. title may be null or empty. 0, or E_FAIL
// with path emptied when cancelled.
QAN_EXPORT_C HRESULT vyxdutl_pickDirectory(char* path, const char* title, HWND owner);
