// core/util/langdll.cpp — language libraries, the right-to-left rule and the
// library's start-up.

#include "core/util/langdll.h"

#include "core/util/filelist.h"
#include "core/util/safestring.h"
#include "platform/langlib.h"
#include "platform/locale.h"
#include "platform/tracelog.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kFallbackLanguage = "ENU";
constexpr const char* kLanguageDllNameFormat = "%s%s.dll";

QanTraceLog& languageTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

// The language library table. A library's string table is read the first
// time one of its strings is asked for, not at start-up: most short processes
// of the suite show no text at all, and reading both tables cost each of them
// more than a millisecond before its work began.
struct LanguageLibrary {
    const char* baseName;
    plat::ModuleHandle module;
    bool tried;   // loaded, or its load failed, since the last start-up
};
LanguageLibrary gLanguageLibraries[] = {
    {"QanRscs", {}, false},
    {"QanMsgs", {}, false},
};
constexpr std::size_t kResourceLibrary = 0;   // QanRscs

std::mutex gLibraryLock;   // guards the table and the values below
plat::ModuleHandle gOwnModule;
// The language code of the last start-up, which a later load uses; unset
// after a shut-down, when nothing is loaded until the next start-up.
std::string gStartUpCode;
bool gStartedUp = false;

// Regional variants that share one set of language libraries.
struct LanguageFold {
    char firstTwo[3];
    const char* code;
};
constexpr LanguageFold kLanguageFolds[] = {
    {"EN", "ENU"}, {"ES", "ESP"}, {"DE", "DEU"}, {"FR", "FRA"},
    {"IT", "ITA"}, {"NL", "NLD"}, {"NO", "NOR"}, {"SV", "SVE"},
};

std::string languageCode()
{
    std::string code = plat::localeLanguageAbbreviation();
    for (char& c : code)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (code.size() < 3)
        return code;
    for (const LanguageFold& fold : kLanguageFolds)
        if (code.compare(0, 2, fold.firstTwo) == 0)
            return fold.code;
    if (code == "SLV")
        return "SLO";
    return code;
}

plat::ModuleHandle loadLanguageLibrary(const char* baseName, const std::string& code)
{
    plat::ModuleHandle module = plat::openLanguageLibrary(baseName, code.c_str());
    if (module || code == kFallbackLanguage)
        return module;
    plat::tracef(languageTrace(), plat::kTraceDetail, "Language library %s%s not loaded (%s), trying %s", baseName,
                 code.c_str(), plat::moduleErrorText(), kFallbackLanguage);
    return plat::openLanguageLibrary(baseName, kFallbackLanguage);
}

// Caller holds gLibraryLock.
void freeLanguageLibraries()
{
    for (LanguageLibrary& library : gLanguageLibraries) {
        if (library.module)
            plat::unloadModule(library.module);
        library.module = {};
        library.tried = false;
    }
}

// The handle of a library of the table, loaded with the start-up's language
// code the first time it is asked for. Caller holds gLibraryLock.
plat::ModuleHandle moduleOf(LanguageLibrary& library)
{
    if (gStartedUp && !library.tried) {
        library.tried = true;
        library.module = loadLanguageLibrary(library.baseName, gStartUpCode);
        if (!library.module)
            plat::tracef(languageTrace(), plat::kTraceError, "Language library %s%s could not be loaded: %s",
                         library.baseName, gStartUpCode.c_str(), plat::moduleErrorText());
    }
    return library.module;
}

// Runs start-up when the library is loaded and shut-down when it is unloaded.
struct LibraryLifetime {
    LibraryLifetime() { vyxutil_utilLibraryStartUp(); }
    ~LibraryLifetime() { vyxutil_utilLibraryShutDown(); }
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};
const LibraryLifetime gLifetime;

} // namespace

void vyxutil_utilLibraryStartUp()
{
    try {
        std::string code = languageCode();
        std::lock_guard lock(gLibraryLock);
        freeLanguageLibraries();
        gOwnModule = plat::moduleOfAddress(reinterpret_cast<const void*>(&vyxutil_utilLibraryStartUp));
        gStartUpCode = std::move(code);
        gStartedUp = true;
    } catch (...) {
        // The load of the library never fails; what could not be loaded stays null.
    }
}

void vyxutil_utilLibraryShutDown()
{
    try {
        std::lock_guard lock(gLibraryLock);
        freeLanguageLibraries();
        gStartedUp = false;
    } catch (...) {
    }
}

plat::ModuleHandle vyxutil_utilGetLanguageDllHandle(const char* baseName)
{
    if (!baseName)
        return {};
    try {
        std::lock_guard lock(gLibraryLock);
        for (LanguageLibrary& library : gLanguageLibraries)
            if (vyxutil_utlStricmp(library.baseName, baseName) == 0)
                return moduleOf(library);
    } catch (...) {
    }
    return {};
}

HRESULT vyxutil_utilGetLanguageDllName(char* name, std::size_t size, const char* baseName)
{
    try {
        vyxutil_utlSafeSNPrintf(name, size, kLanguageDllNameFormat, baseName ? baseName : "", languageCode().c_str());
    } catch (...) {
        if (name && size)
            name[0] = '\0';
    }
    return S_OK;
}

HRESULT vyxutil_utilGetLanguageDllNames(utlVyxList* names)
{
    constexpr DWORD kLibraries = sizeof gLanguageLibraries / sizeof gLanguageLibraries[0];
    if (const HRESULT hr = vyxutil_fileFileNameListCreate(names, kLibraries); FAILED(hr))
        return hr;
    const VyxFileName* entries = vyxutil_utlVyxListItems<VyxFileName>(*names);
    for (DWORD i = 0; i < kLibraries; ++i)
        vyxutil_utilGetLanguageDllName(entries[i].get(), VYXUTIL_FILE_NAME_SIZE, gLanguageLibraries[i].baseName);
    return S_OK;
}

BOOL vyxutil_utilIsCurrentLanguageRTL()
{
    try {
        const std::string code = plat::localeLanguageAbbreviation();   // already in upper case
        return code == "HEB" || code == "ARA";
    } catch (...) {
        return 0;
    }
}

namespace vyxutil_internal {

plat::ModuleHandle resourceModule() noexcept
{
    try {
        std::lock_guard lock(gLibraryLock);
        const plat::ModuleHandle resources = moduleOf(gLanguageLibraries[kResourceLibrary]);
        return resources ? resources : gOwnModule;
    } catch (...) {
        return {};
    }
}

} // namespace vyxutil_internal
