// library/libmg.h — the library manager QanLibMg: library records and the
// lists that programs keep of them, stored in INI files and in the registry.
//
// Stored forms. One library is a set of named values, in an INI section or a
// registry key: "LibraryType" (the type word), "LibraryName", the machines and
// the SOAP address, the list settings as 0/1 numbers, "MaxLogFileSizeInK",
// and the login fields of its type. "User" and "Group" are stored as the text
// form of their encryption (core/util/encryption.h, default key); "Password"
// is kept encrypted from the moment it is typed and is copied between record
// and store as that text. No credential is ever stored or traced in clear.
//
// INI lists: the list section holds "Library1", "Library2" … naming the
// libraries (a first key "Library0" is read too); each library has its own
// section "Library_<name>". Registry lists: the key "Libraries" below a path
// has one sub-key per library, named like it.
//
// Every function traces its entry and exit and its result ("Return: %d") in
// the QanLibMg trace log; failures are level-1 traces.
#pragma once

#include "core/objects/session/session.h"
#include "core/util/config.h"
#include "interfaces/libmgexports.h"
#include "platform/control.h"
#include "platform/export.h"
#include "platform/registry.h"
#include "platform/types.h"

// ---- One library ----------------------------------------------------------------

// Reads one library from the source's current section or key. S_OK; E_FAIL
// when the type word is missing or unknown, with the record untouched.
QAN_EXPORT_C HRESULT vyxlibmg_libraryRead(ClientLib* lib, CVyxConfig* config);
// Writes one library: the login settings, or the live session's with
// fromSession set; credentials only with SaveLogin or fromSession (otherwise
// they are written empty). S_OK.
QAN_EXPORT_C HRESULT vyxlibmg_libraryWrite(ClientLib* lib, CVyxConfig* config, BOOL fromSession);

// A copy with its own live session and driver reference (vyxdmobj_ClientLibCopy).
QAN_EXPORT_C void vyxlibmg_libraryCopy(ClientLib* destination, const ClientLib* source);
// Checks the login settings before they are accepted: S_OK or E_FAIL.
QAN_EXPORT_C HRESULT vyxlibmg_libraryVerify(const ClientLib* lib);
// The first record of the list whose library name is name, ignoring case; the
// pointer points into the list. E_FAIL when none matches.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListGetLibByName(ClientLib** lib, const utlVyxList* list, const char* name);
// Adds the live session's library name of each library (with loggedInOnly,
// only of those whose session is logged in) to a combo box; with setItemData
// each entry's item data is the library's index in the list. E_FAIL for a
// null or stale window, or when the combo box has no room (adding stops).
QAN_EXPORT_C HRESULT vyxlibmg_libraryListAddToComboBox(const utlVyxList* list, plat::HWND comboBox, BOOL loggedInOnly,
                                                       BOOL setItemData);

// ---- INI files ----------------------------------------------------------------------

// The list section defaults to "Libraries". A file name without a folder is
// the file of that name in the data home.
//
// Reads the list into a zeroed head. A library that cannot be read is traced
// and left out; the libraries after it are still read. E_FAIL when the file
// does not exist.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListReadFromIni(utlVyxList* list, const char* iniFile, const char* section);
// Writes the list, leaving out records marked for deletion and numbering the
// others from 1 without gaps; the key after the last is written empty.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListWriteToIni(const char* iniFile, const char* section, const utlVyxList* list);

// One library in an INI file of its own (a plug-in's INI file): the section
// "Library", or "Library_<name>" when a name is given. Reading clears
// SaveLogin in the result; writing writes the live session with its
// credentials to "Library".
QAN_EXPORT_C HRESULT vyxlibmg_librarySessionReadFromIniUsingLibName(ClientLib* lib, const char* iniFile,
                                                                    const char* libName);
QAN_EXPORT_C HRESULT vyxlibmg_librarySessionReadFromIni(ClientLib* lib, const char* iniFile);
QAN_EXPORT_C HRESULT vyxlibmg_librarySessionWriteToIni(const char* iniFile, ClientLib* lib);

// Lends the record's live session to the plug-in libraries that this process
// calls with the INI file: the file's section "Library" gets a token of this
// process (key "LiveSession") and an empty "Password", and reading that
// section while the loan lasts gives a copy of the session, logged in as it
// is. Such a borrowed record is not logged in again, and its logout leaves
// the lender's login alone. The token (33 bytes) names the loan until it is
// ended. S_OK; E_INVALIDARG for a missing argument or a short buffer.
QAN_EXPORT_C HRESULT vyxlibmg_librarySessionLend(char* token, DWORD tokenSize, const char* iniFile, ClientLib* lib);
// Ends the loan: the token means nothing from now on. S_OK; E_FAIL when no
// loan of that token lasts.
QAN_EXPORT_C HRESULT vyxlibmg_librarySessionEndLoan(const char* token);

// ---- The registry ---------------------------------------------------------------------

// Reads the list under "<keyPath>\Libraries"; libraries that cannot be read
// are left out. Registry failures come back as HRESULTs of their Windows
// error numbers.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListReadFromRegistry(utlVyxList* list, HKEY root, const char* keyPath);
// Writes each library to its sub-key; a record marked for deletion has its
// sub-key deleted with everything below it.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListWriteToRegistry(HKEY root, const char* keyPath, const utlVyxList* list);

// ---- Service libraries -------------------------------------------------------------------

// Under an open list key, one sub-key per library: the library's values,
// "Sessions", "CheckEverySecs", and the sub-keys "Blackouts\BlackoutN" and
// "Process\ProcessN".
//
// Reads every library of the list key; a library that cannot be read stays in
// the list with what was read. S_OK; a list key without sub-keys leaves the
// list untouched.
QAN_EXPORT_C HRESULT vyxlibmg_serviceLibListReadFromRegistry(utlVyxList* list, HKEY listKey);
// Reads one library from the sub-key of that name: S_OK when the key opened.
QAN_EXPORT_C HRESULT vyxlibmg_serviceLibReadFromRegistry(ServiceLib* lib, const char* subKey, HKEY listKey);
// Replaces every sub-key of the list key by the libraries of the list, then
// closes the list key. S_OK, or the failure of removing the old sub-keys.
QAN_EXPORT_C HRESULT vyxlibmg_serviceLibListWriteToRegistry(HKEY listKey, const utlVyxList* list);
// Writes one library (credentials always: SaveLogin is set on the record);
// a record marked for deletion is skipped. S_OK.
QAN_EXPORT_C HRESULT vyxlibmg_serviceLibWriteToRegistry(HKEY listKey, ServiceLib* lib);

// ---- Activation and login ----------------------------------------------------------

// vyxlibmg_libraryObjectActivate and vyxlibmg_libraryObjectRelease:
// interfaces/libmgexports.h.
// Logs in with the record's login settings. Flags: 1 show the login dialog
// (until the login succeeds or the user cancels), 2 show status and errors,
// 4 network login permitted, 8 login security (failed logins counted and
// locked out). A failed login keeps the live session as it was; after any
// login the record holds no driver.
QAN_EXPORT_C HRESULT vyxlibmg_libraryLogin(ClientLib* lib, LONG flags, plat::HWND parent);
// Releases the driver and empties the live session. S_OK.
QAN_EXPORT_C HRESULT vyxlibmg_libraryLogout(ClientLib* lib);
// Logs in every library with AutoLogin: S_OK when one login succeeded.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListAutoLoginLibraries(utlVyxList* list, BOOL show, plat::HWND parent);
// Logs out every library whose session is logged in. S_OK; E_FAIL for null.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListLogoutLibraries(utlVyxList* list);

// ---- Login security ------------------------------------------------------------------

// Failed logins are counted per library and user in the machine part of the
// registry store. S_OK, or 0x80044820 (shown) while the session's user is
// locked out; puts the inactivity settings of the library into the session.
QAN_EXPORT_C HRESULT vyxlibmg_loginsecurityGetLoginStatus(LibSession* session, BOOL show);
// Counts one failed login of the session's user. S_OK.
QAN_EXPORT_C HRESULT vyxlibmg_loginsecurityIncrementFailedLoginStatus(LibSession* session);
// Forgets the failed logins of every user of the library. S_OK.
QAN_EXPORT_C HRESULT vyxlibmg_loginsecurityClearAllFailedLoginAttempts(const char* libraryName);

// ---- Error display -------------------------------------------------------------------

// Shows an 860-byte error description record through the client dialogs;
// E_FAIL (nothing shown) when they are not there.
QAN_EXPORT_C HRESULT vyxlibmg_DisplayError(const void* errorDesc, ClientLib* lib, plat::HWND parent);
// Formats and shows a product message through the client dialogs; E_FAIL
// when they are not there.
QAN_EXPORT_C HRESULT vyxlibmg_FillOutAndDisplayError(HRESULT code, HRESULT secondCode, ClientLib* lib,
                                                     plat::HWND parent, const char* arg1, const char* arg2,
                                                     const char* arg3, const char* arg4, const char* arg5);

// ---- Library list and settings dialogs ---------------------------------------------

// Shows the library list dialog over the window; the list is changed in
// place (the caller stores it). S_OK; E_FAIL for a null list.
QAN_EXPORT_C HRESULT vyxlibmg_libraryListConfigureDialog(utlVyxList* list, plat::HWND parent);
// Edits a copy of the record (existing 0: a new library) in the library
// settings dialog; on OK the copy replaces the record. 1 (OK), 2 (Cancel),
// E_FAIL for a null record. A stored password is never shown, and settings
// the dialog does not show are kept.
QAN_EXPORT_C HRESULT vyxlibmg_libraryConfigureDialog(ClientLib* lib, LONG existing);
