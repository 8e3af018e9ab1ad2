// core/objects/session/userprefs.cpp — the user preferences file.

#include "core/objects/session/userprefs.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using qanobj::guarded;

namespace {

constexpr const char* kDefaults = "Defaults";
constexpr const char* kMail = "Mail";
constexpr const char* kRecentDocuments = "RecentDocuments";
constexpr const char* kFavoriteDocuments = "FavoriteDocuments";
constexpr const char* kFavoriteSearches = "FavoriteSearches";
constexpr const char* kFavoritePrinters = "FavoritePrinters";
constexpr const char* kNumberInList = "NumberInList";

constexpr std::size_t kValueSize = 1024;

struct DialogKey {
    const char* key;
    DWORD bit;
};
constexpr DialogKey kDialogKeys[] = {
    {"ViewEnablePathDialog", kPrefsPathDialogOnView},
    {"CopyEnablePathDialog", kPrefsPathDialogOnCopy},
    {"CheckoutEnablePathDialog", kPrefsPathDialogOnCheckOut},
};

// A bit group of the mail word and its key.
struct MailField {
    const char* key;
    DWORD shift;
    DWORD mask;   // of the value, before the shift
};
constexpr MailField kMailFields[] = {
    {"DisplayDialog", 0, 0x1},
    {"System", 1, 0xF},
    {"AttachmentMethod", 5, 0x3},
    {"CompressSet", 7, 0x1},
};
static_assert((0x1u << 0) == kPrefsMailShowDialog && (0xFu << 1) == kPrefsMailSystemMask &&
              (0x3u << 5) == kPrefsMailAttachMask && (0x1u << 7) == kPrefsMailCompress);

// The value of a key, empty when it or the file is missing.
std::string readValue(const char* path, const char* section, const char* key, std::size_t maxChars = kValueSize - 1)
{
    char value[kValueSize] = {};
    if (FAILED(vyxutil_fileGetIniFileSetting(value, static_cast<DWORD>(std::min(maxChars + 1, kValueSize)), section,
                                             key, path)))
        value[0] = '\0';
    return value;
}

// A value as the run-time's atoi reads it: blanks, a sign, digits.
LONG readNumber(const char* path, const char* section, const char* key)
{
    return static_cast<LONG>(std::strtol(readValue(path, section, key).c_str(), nullptr, 10));
}

void writeValue(const char* path, const char* section, const char* key, const char* value)
{
    vyxutil_filePutIniFileSetting(value, section, key, path);
}

void writeNumber(const char* path, const char* section, const char* key, LONG value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    writeValue(path, section, key, text);
}

std::string entryKey(const char* word, LONG i) { return std::string(word) + "_" + std::to_string(i) + "_Id"; }

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, text.c_str());
}

template <std::size_t N>
std::string prefText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// ---- Document lists

HRESULT readDocList(ClientPrefsCfg* prefs, const char* path, const char* section, const char* word, utlVyxList* list)
{
    const LONG count = readNumber(path, section, kNumberInList);
    for (LONG i = 0; i < count; ++i) {
        const std::string text = readValue(path, section, entryKey(word, i).c_str());
        if (text.empty())
            break;
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, prefs->hdr.libType, text.c_str(), nullptr);
        HRESULT hr = vyxdmobj_DocIdListAddObject(list, &id);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void writeDocList(const char* path, const char* section, const char* word, const utlVyxList& list)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(DocId));
    writeNumber(path, section, kNumberInList, static_cast<LONG>(count));
    const auto* ids = vyxutil_utlVyxListItems<DocId>(list);
    for (DWORD i = 0; i < count; ++i) {
        char text[kValueSize] = {};
        vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, nullptr, 0, &ids[i]);
        writeValue(path, section, entryKey(word, static_cast<LONG>(i)).c_str(), text);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Sections

HRESULT vyxuserprefs_readDefaults(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        for (const auto& k : kDialogKeys) {
            if (readNumber(path, kDefaults, k.key) & 1)
                prefs->dwFlags |= k.bit;
            else
                prefs->dwFlags &= ~k.bit;
        }
        copyText(prefs->achCheckOutFolder, readValue(path, kDefaults, "CheckoutPath", 260));
        copyText(prefs->achViewFolder, readValue(path, kDefaults, "ViewPath", 260));
        copyText(prefs->achCopyFolder, readValue(path, kDefaults, "CopyPath", 260));
        copyText(prefs->achDefaultClass, readValue(path, kDefaults, "DefaultAddClass", 64));
        return S_OK;
    });
}

HRESULT vyxuserprefs_writeDefaults(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        for (const auto& k : kDialogKeys)
            writeValue(path, kDefaults, k.key, (prefs->dwFlags & k.bit) ? "1" : "0");
        writeValue(path, kDefaults, "DefaultAddClass", prefText(prefs->achDefaultClass).c_str());
        writeValue(path, kDefaults, "CheckoutPath", prefText(prefs->achCheckOutFolder).c_str());
        writeValue(path, kDefaults, "ViewPath", prefText(prefs->achViewFolder).c_str());
        writeValue(path, kDefaults, "CopyPath", prefText(prefs->achCopyFolder).c_str());
        return S_OK;
    });
}

HRESULT vyxuserprefs_readMail(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        for (const auto& f : kMailFields) {
            const DWORD value = static_cast<DWORD>(readNumber(path, kMail, f.key)) & f.mask;
            prefs->dwMailFlags = (prefs->dwMailFlags & ~(f.mask << f.shift)) | (value << f.shift);
        }
        return S_OK;
    });
}

HRESULT vyxuserprefs_writeMail(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        for (const auto& f : kMailFields)
            writeNumber(path, kMail, f.key, static_cast<LONG>((prefs->dwMailFlags >> f.shift) & f.mask));
        return S_OK;
    });
}

HRESULT vyxuserprefs_readRecentDocuments(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] { return readDocList(prefs, path, kRecentDocuments, "Doc", &prefs->recentDocs); });
}

HRESULT vyxuserprefs_readFavoriteDocuments(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] { return readDocList(prefs, path, kFavoriteDocuments, "Doc", &prefs->favouriteDocs); });
}

HRESULT vyxuserprefs_readFavoriteSearches(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] { return readDocList(prefs, path, kFavoriteSearches, "Search", &prefs->favouriteSearches); });
}

HRESULT vyxuserprefs_writeRecentDocuments(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] {
        writeDocList(path, kRecentDocuments, "Doc", prefs->recentDocs);
        return S_OK;
    });
}

HRESULT vyxuserprefs_writeFavoriteDocuments(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] {
        writeDocList(path, kFavoriteDocuments, "Doc", prefs->favouriteDocs);
        return S_OK;
    });
}

HRESULT vyxuserprefs_writeFavoriteSearches(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&] {
        writeDocList(path, kFavoriteSearches, "Search", prefs->favouriteSearches);
        return S_OK;
    });
}

HRESULT vyxuserprefs_readFavoritePrinters(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        copyText(prefs->achDefaultPrinter, readValue(path, kFavoritePrinters, "Default_Id", 64));
        const LONG count = readNumber(path, kFavoritePrinters, kNumberInList);
        for (LONG i = 0; i < count; ++i) {
            const std::string name = readValue(path, kFavoritePrinters, entryKey("Printer", i).c_str(), 64);
            if (name.empty())
                break;
            PartialObject printer{};
            copyText(printer.hdr.achName, name);
            HRESULT hr = vyxdmobj_PartialObjectListAddObject(&prefs->favouritePrinters, &printer);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT vyxuserprefs_writeFavoritePrinters(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        writeValue(path, kFavoritePrinters, "Default_Id", prefText(prefs->achDefaultPrinter).c_str());
        const DWORD count = vyxutil_utlVyxListHeldCount(&prefs->favouritePrinters, sizeof(PartialObject));
        writeNumber(path, kFavoritePrinters, kNumberInList, static_cast<LONG>(count));
        const auto* printers = vyxutil_utlVyxListItems<PartialObject>(prefs->favouritePrinters);
        for (DWORD i = 0; i < count; ++i)
            writeValue(path, kFavoritePrinters, entryKey("Printer", static_cast<LONG>(i)).c_str(),
                       prefText(printers[i].hdr.achName).c_str());
        return S_OK;
    });
}

HRESULT vyxuserprefs_readHeader(ClientPrefsCfg*, const char*) { return 0; }
HRESULT vyxuserprefs_readLibrary(ClientPrefsCfg*, const char*) { return 0; }
HRESULT vyxuserprefs_writeHeader(const ClientPrefsCfg*, const char*) { return 0; }
HRESULT vyxuserprefs_writeLibrary(const ClientPrefsCfg*, const char*) { return 0; }

// ---------------------------------------------------------------------------
// The whole file

HRESULT vyxuserprefs_readUserPrefs(ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path || !vyxutil_fileDoesFileExist(path))
        return E_FAIL;
    for (auto read : {vyxuserprefs_readDefaults, vyxuserprefs_readMail, vyxuserprefs_readRecentDocuments,
                      vyxuserprefs_readFavoriteDocuments, vyxuserprefs_readFavoriteSearches,
                      vyxuserprefs_readFavoritePrinters}) {
        HRESULT hr = read(prefs, path);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT vyxuserprefs_writeUserPrefs(const ClientPrefsCfg* prefs, const char* path)
{
    if (!prefs || !path)
        return E_FAIL;
    for (auto write : {vyxuserprefs_writeDefaults, vyxuserprefs_writeMail, vyxuserprefs_writeRecentDocuments,
                       vyxuserprefs_writeFavoriteDocuments, vyxuserprefs_writeFavoriteSearches,
                       vyxuserprefs_writeFavoritePrinters})
        write(prefs, path);
    return S_OK;
}
