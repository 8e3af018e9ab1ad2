// core/objects/session/userprefs.h — a user's client preferences for one library
// (kind 22) as an INI file.
//
// Sections, in writing order: "Defaults" (path dialogs, default class and
// folders), "Mail" (the bit groups of the mail word as numbers),
// "RecentDocuments", "FavoriteDocuments" and "FavoriteSearches" (a document
// per key, as its id text without version, for the library type in the
// record's header), "FavoritePrinters" (the default printer and the printer
// names). Lists are "NumberInList" and keys numbered from 0; a reader stops
// at the first empty entry, and appends to what the lists already hold.
//
// Each section has a reader and a writer of its own (record, file path). The
// writers do not report INI failures.
#pragma once

#include "core/objects/records/records.h"
#include "platform/export.h"
#include "platform/types.h"

// S_OK; E_FAIL when the file does not exist (the record is left as it was).
QAN_EXPORT_C HRESULT vyxuserprefs_readUserPrefs(ClientPrefsCfg* prefs, const char* path);
// S_OK.
QAN_EXPORT_C HRESULT vyxuserprefs_writeUserPrefs(const ClientPrefsCfg* prefs, const char* path);

QAN_EXPORT_C HRESULT vyxuserprefs_readDefaults(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readMail(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readRecentDocuments(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readFavoriteDocuments(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readFavoriteSearches(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readFavoritePrinters(ClientPrefsCfg* prefs, const char* path);

QAN_EXPORT_C HRESULT vyxuserprefs_writeDefaults(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeMail(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeRecentDocuments(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeFavoriteDocuments(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeFavoriteSearches(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeFavoritePrinters(const ClientPrefsCfg* prefs, const char* path);

// Kept for callers that still call them; they do nothing. 0.
QAN_EXPORT_C HRESULT vyxuserprefs_readHeader(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_readLibrary(ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeHeader(const ClientPrefsCfg* prefs, const char* path);
QAN_EXPORT_C HRESULT vyxuserprefs_writeLibrary(const ClientPrefsCfg* prefs, const char* path);
