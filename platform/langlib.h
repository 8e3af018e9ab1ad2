// platform/langlib.h — language libraries: strings by number.
//
// The user-interface and message texts of the suite come from the language
// libraries QanRscs and QanMsgs, one per language, named by the base name and
// a three-letter language code ("QanRscs" + "ENU" gives "QanRscsENU.dll").
// Here a language library is a string table file, <Base><LANG>.strings, beside
// the modules (resources/ in the source tree). It is loaded through the module
// loader like any module, so "QanRscsENU.dll" in any case finds
// QanRscsENU.strings, its handle is a ModuleHandle, and unloadModule frees it.
//
// String table format (UTF-8, LF or CRLF line ends, an optional byte-order mark):
//
//     # a comment: '#' as the first character of a line
//     140<TAB>All files (*.*)|*.*|
//
//   - one string per line: its number (decimal, 0 to 65535), one TAB, its text;
//   - in the text, \t \n \r and \\ stand for a tab, a line feed, a carriage
//     return and a backslash; any other backslash sequence is an error;
//   - blank lines are skipped; an empty text, a number given twice or a line
//     of any other form makes the whole file fail to load, with the file name
//     and line number in moduleErrorText().
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

#include <string>

namespace plat {

// Loads the language library of a base name and a language code: the module
// named "%s%s.dll" (for example QanRscsENU.dll), found ignoring case. Errors
// as loadModule.
QAN_EXPORT ModuleHandle openLanguageLibrary(const char* baseName, const char* language) noexcept;

// The string with number id, as LoadString finds it. Returns ERROR_SUCCESS, or
// ERROR_RESOURCE_NAME_NOT_FOUND when the module holds no such string,
// ERROR_RESOURCE_TYPE_NOT_FOUND when it holds no strings at all (a module with
// code only), ERROR_INVALID_HANDLE for a stale handle. On failure text is
// left as it was.
QAN_EXPORT DWORD loadString(ModuleHandle module, UINT id, std::string& text) noexcept;

} // namespace plat
