// core/util/langdll.h — the language libraries QanRscs and QanMsgs, the
// right-to-left rule, and what QanUtil sets up when it is loaded.
//
// The language code is the default locale's abbreviated language name
// (platform/locale.h: QAN_LANGUAGE, else LC_ALL or LANG), upper-cased, with
// regional variants folded onto the code the libraries are shipped under:
// EN? → ENU, ES? → ESP, DE? → DEU, FR? → FRA, IT? → ITA, NL? → NLD, NO? → NOR,
// SV? → SVE, and SLV → SLO. Other codes, and names shorter than three
// characters, are used as they are. A library's file name is the base name
// followed by the code and ".dll" (QanRscsENU.dll), which the module loader
// finds as the string table QanRscsENU.strings beside the modules.
//
// Library start-up: when QanUtil is loaded into a process its static
// initialisation runs vyxutil_utilLibraryStartUp, and unloading it runs
// vyxutil_utilLibraryShutDown. Start-up keeps the library's own module
// handle and the current language code; QanRscs and QanMsgs are each loaded
// (with that code, else with ENU, else left unloaded) the first time their
// handle is asked for, so a process that shows no text reads neither table.
// QanRscs, or the library's own module when QanRscs is missing, is the
// resource module that the other units of QanUtil load their strings from.
// It never fails: what cannot be loaded stays null. The trace log of each unit is made the first time the unit
// traces and kept for the life of the process. A unit that needs a lock from
// the first call on (the string encryption) keeps a namespace-scope
// std::mutex, which is ready before any static initialisation runs.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

#include <cstddef>

// The module handle of the language library whose base name ("QanRscs" or
// "QanMsgs") equals baseName ignoring case, loaded now if this is the first
// ask since start-up; empty when that library cannot be loaded, after a
// shut-down, or when no library has that base name.
QAN_EXPORT_C plat::ModuleHandle vyxutil_utilGetLanguageDllHandle(const char* baseName);

// The file name of the language library of baseName for the current language
// code ("QanRscsENU.dll"), cut to size. Returns 0.
QAN_EXPORT_C HRESULT vyxutil_utilGetLanguageDllName(char* name, std::size_t size, const char* baseName);

// Creates the file-name list (core/util/filelist.h) with one entry per
// language library, in table order, each holding that library's file name as
// vyxutil_utilGetLanguageDllName gives it. 0, or the creation's failure.
QAN_EXPORT_C HRESULT vyxutil_utilGetLanguageDllNames(utlVyxList* names);

// 1 when the default locale's abbreviated language name, upper-cased, is
// "HEB" or "ARA"; else 0 (Arabic (Egypt), "ARE", reads left to right here).
QAN_EXPORT_C BOOL vyxutil_utilIsCurrentLanguageRTL();

// Frees the language libraries loaded before (if any), then does what the
// library does when it is loaded (above), with the language code in force
// now. Safe to call from any thread; callers other than the library's own
// start-up are tests that change the locale.
QAN_EXPORT_C void vyxutil_utilLibraryStartUp();
// Frees every loaded language library and clears its handle; the resource
// module becomes the library's own module.
QAN_EXPORT_C void vyxutil_utilLibraryShutDown();

namespace vyxutil_internal {

// The module the units of QanUtil load their strings from: QanRscs, or
// QanUtil itself (which holds no strings) when QanRscs is not loaded.
plat::ModuleHandle resourceModule() noexcept;

} // namespace vyxutil_internal
