// library/liblist.cpp — library records in INI files and the registry, and
// the record operations of the library manager.

#include "library/libmg.h"

#include "core/util/file.h"
#include "core/util/vyxutil.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "platform/file.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using libmg::TracedCall;
using libmg::guarded;

namespace {

constexpr const char* kDefaultListSection = "Libraries";
constexpr const char* kLibraryWord = "Library";
constexpr const char* kLibrariesKey = "Libraries";

// Credentials are encrypted as a 64-byte field; the text form of that is
// 144 hex digits and a terminator.
constexpr DWORD kClearCredentialSize = 64;
constexpr DWORD kCredentialTextSize = 145;
constexpr DWORD kTypeWordSize = 257;
// The path buffer of vyxutil_fileGetIniFilePath.
constexpr std::size_t kIniPathSize = 261;

// A clear credential on the stack that is wiped when it goes.
struct ClearText {
    char bytes[kClearCredentialSize] = {};
    ~ClearText() { std::memset(bytes, 0, sizeof bytes); }
};

// The stored text of a credential field (cut to its size) into field, at
// most maxChars characters of the clear text; an empty or unreadable stored
// text leaves the field empty.
void readCredential(CVyxConfig* config, const char* name, char* field, std::size_t fieldSize, std::size_t maxChars)
{
    char stored[kCredentialTextSize];
    config->Read(name, stored, sizeof stored, "");
    std::memset(field, 0, fieldSize);
    if (!stored[0])
        return;
    ClearText clear;
    DWORD size = sizeof clear.bytes;
    if (!vyxutil_utlStringDecrypt(clear.bytes, &size, stored, nullptr, 0)) {
        LIBMG_ERROR("Stored credential cannot be decrypted");
        return;
    }
    vyxutil_utlSafeStrncpy(field, fieldSize, clear.bytes, std::min<std::size_t>(maxChars, sizeof clear.bytes));
}

// Writes the field's text encrypted; when it cannot be encrypted the value
// is written empty, never in clear.
template <std::size_t N>
int writeCredential(CVyxConfig* config, const char* name, const char (&field)[N])
{
    char text[kCredentialTextSize] = {};
    libmg::encryptPassword(text, sizeof text, std::string_view(field, strnlen(field, N)));
    return config->Write(name, text);
}

struct FlagKey {
    const char* name;
    DWORD bit;
};
constexpr FlagKey kFlagKeys[] = {
    {"AutoLogin", kClientLibAutoLogin},
    {"SaveLogin", kClientLibSaveLogin},
    {"AllowNetworkLogin", kClientLibAllowNetworkLogin},
    {"Disabled", kClientLibDisabled},
    {"EnableLogging", kClientLibEnableLogging},
    {"EnableVerboseLogging", kClientLibEnableVerboseLogging},
};

HRESULT readLibrary(ClientLib* lib, CVyxConfig* config)
{
    char typeWord[kTypeWordSize];
    config->Read("LibraryType", typeWord, sizeof typeWord, nullptr);
    LONG type = vyxLibTypeNone;
    if (FAILED(vyxdmobj_LibraryGetTypeFromString(&type, typeWord))) {
        LIBMG_ERROR("Error occured while getting lib type");
        return E_FAIL;
    }

    auto work = std::make_unique<ClientLib>();
    LibSession& login = work->login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), type, vyxDmObjTypeSession, nullptr);
    config->Read("LibraryName", login.hdr.achName, sizeof login.hdr.achName, "");
    config->Read("VYXLibraryMachine", login.achVyxLibraryMachine, sizeof login.achVyxLibraryMachine, "");
    config->Read("VYXClientCacheMachine", login.achClientCacheServer, sizeof login.achClientCacheServer, "");
    config->Read("VYXLibrarySOAPServerURL", login.achSOAPServerURL, sizeof login.achSOAPServerURL, "");
    config->Read("VYXLibraryServerCacheMachine", login.achServerCacheMachine, sizeof login.achServerCacheMachine, "");

    for (const auto& flag : kFlagKeys) {
        ULONG value = 0;
        config->Read(flag.name, &value, 0u);
        if (value & 1)
            work->dwFlags |= flag.bit;
    }
    ULONG logSize = kClientLibDefaultMaxLogSizeK;
    config->Read("MaxLogFileSizeInK", &logSize, kClientLibDefaultMaxLogSizeK);
    work->dwMaxLogFileSizeK = logSize ? logSize : kClientLibDefaultMaxLogSizeK;

    switch (type) {
    case vyxLibTypeBrixomDS: {
        auto& f = login.brixom;
        config->Read("LibrarySystem", f.achLibrarySystem, sizeof f.achLibrarySystem, "");
        config->Read("LibraryMachine", f.achLibraryMachine, sizeof f.achLibraryMachine, "");
        vyxutil_utlSafeSNPrintf(f.achSystemAndMachine, sizeof f.achSystemAndMachine, "%s^%s", f.achLibrarySystem,
                                f.achLibraryMachine);
        readCredential(config, "User", f.achUser, sizeof f.achUser, 32);
        config->Read("Password", f.achPassword, sizeof f.achPassword, "");
        readCredential(config, "Group", f.achGroup, sizeof f.achGroup, 32);
        break;
    }
    case vyxLibTypeVelcorDoc: {
        auto& f = login.velcorDoc;
        config->Read("LibrarySystem", f.achLibrarySystem, sizeof f.achLibrarySystem, "");
        config->Read("LibraryMachine", f.achLibraryMachine, sizeof f.achLibraryMachine, "");
        readCredential(config, "User", f.achUser, sizeof f.achUser, 63);
        config->Read("Password", f.achPassword, sizeof f.achPassword, "");
        readCredential(config, "Group", f.achGroup, sizeof f.achGroup, 63);
        break;
    }
    case vyxLibTypeHoldfastMgr: {
        auto& f = login.holdfast;
        config->Read("LibrarySystem", f.achLibrarySystem, sizeof f.achLibrarySystem, "");
        readCredential(config, "User", f.achUser, sizeof f.achUser, 32);
        config->Read("Password", f.achPassword, sizeof f.achPassword, "");
        config->Read("SSOCredentialsURL", f.achSSOCredentialsURL, sizeof f.achSSOCredentialsURL, "");
        break;
    }
    default:
        return E_FAIL;
    }
    std::memcpy(static_cast<void*>(lib), work.get(), sizeof *lib);
    return S_OK;
}

// Whether every value was written (a write to a file that cannot be made
// reports 0).
bool writeLibrary(ClientLib* lib, CVyxConfig* config, BOOL fromSession)
{
    int written = 1;
    const LibSession& from = fromSession ? lib->session : lib->login;
    char typeWord[kTypeWordSize];
    vyxdmobj_LibraryGetStringFromType(typeWord, sizeof typeWord, from.hdr.libType);
    written &= config->Write("LibraryType", typeWord);
    written &= config->Write("LibraryName", from.hdr.achName);
    written &= config->Write("VYXLibraryMachine", from.achVyxLibraryMachine);
    written &= config->Write("VYXClientCacheMachine", from.achClientCacheServer);
    written &= config->Write("VYXLibrarySOAPServerURL", from.achSOAPServerURL);
    written &= config->Write("VYXLibraryServerCacheMachine", from.achServerCacheMachine);
    for (const auto& flag : kFlagKeys)
        written &= config->Write(flag.name, static_cast<LONG>((lib->dwFlags & flag.bit) ? 1 : 0));
    written &= config->Write("MaxLogFileSizeInK", static_cast<ULONG>(lib->dwMaxLogFileSizeK));

    // Without SaveLogin the credentials are written empty, so that none
    // stored earlier stays behind.
    const bool credentials = fromSession || (lib->dwFlags & kClientLibSaveLogin);
    switch (from.hdr.libType) {
    case vyxLibTypeBrixomDS: {
        const auto& f = from.brixom;
        written &= config->Write("LibrarySystem", f.achLibrarySystem);
        written &= config->Write("LibraryMachine", f.achLibraryMachine);
        if (credentials) {
            written &= writeCredential(config, "User", f.achUser);
            written &= config->Write("Password", f.achPassword);
            written &= writeCredential(config, "Group", f.achGroup);
        }
        break;
    }
    case vyxLibTypeVelcorDoc: {
        const auto& f = from.velcorDoc;
        written &= config->Write("LibrarySystem", f.achLibrarySystem);
        written &= config->Write("LibraryMachine", f.achLibraryMachine);
        if (credentials) {
            written &= writeCredential(config, "User", f.achUser);
            written &= config->Write("Password", f.achPassword);
            written &= writeCredential(config, "Group", f.achGroup);
        }
        break;
    }
    case vyxLibTypeHoldfastMgr: {
        const auto& f = from.holdfast;
        written &= config->Write("LibrarySystem", f.achLibrarySystem);
        if (credentials) {
            written &= writeCredential(config, "User", f.achUser);
            written &= config->Write("Password", f.achPassword);
        }
        break;
    }
    default:
        return written != 0;
    }
    if (!credentials) {
        written &= config->Write("User", "");
        written &= config->Write("Password", "");
        if (from.hdr.libType != vyxLibTypeHoldfastMgr)
            written &= config->Write("Group", "");
    }
    return written != 0;
}

// The section of a library in an INI list or file: "Library_<name>".
std::string librarySection(const char* name) { return std::string(kLibraryWord) + "_" + name; }

std::string listKeyName(unsigned long n) { return kLibraryWord + std::to_string(n); }

// "<path>\Libraries", with one backslash between.
std::string librariesKeyPath(const char* keyPath)
{
    std::string path = keyPath ? keyPath : "";
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + kLibrariesKey;
}

// A library name from a fixed field, bounded by it.
std::string nameOf(const ClientLib& lib)
{
    return std::string(lib.login.hdr.achName, strnlen(lib.login.hdr.achName, sizeof lib.login.hdr.achName));
}

HRESULT addToList(utlVyxList* list, const ClientLib* lib) { return vyxdmobj_ClientLibListAddLib(list, lib); }

} // namespace

// ---------------------------------------------------------------------------
// One library

HRESULT vyxlibmg_libraryRead(ClientLib* lib, CVyxConfig* config)
{
    TracedCall call("vyxlibmg_libraryRead");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib || !config)
            return E_FAIL;
        return readLibrary(lib, config);
    }));
}

HRESULT vyxlibmg_libraryWrite(ClientLib* lib, CVyxConfig* config, BOOL fromSession)
{
    TracedCall call("vyxlibmg_libraryWrite");
    return call.result(guarded([&]() -> HRESULT {
        if (lib && config && !writeLibrary(lib, config, fromSession))
            return E_FAIL;
        return S_OK;
    }));
}

void vyxlibmg_libraryCopy(ClientLib* destination, const ClientLib* source)
{
    TracedCall call("vyxlibmg_libraryCopy");
    vyxdmobj_ClientLibCopy(destination, source);
}

HRESULT vyxlibmg_libraryVerify(const ClientLib* lib)
{
    TracedCall call("vyxlibmg_libraryVerify");
    if (!lib || !lib->login.hdr.achName[0])
        return call.result(E_FAIL);
    const LibSession& login = lib->login;
    switch (login.hdr.libType) {
    case vyxLibTypeBrixomDS: {
        if (!login.brixom.achLibrarySystem[0] || !login.brixom.achLibraryMachine[0])
            return call.result(E_FAIL);
        const bool autoLogin = lib->dwFlags & kClientLibAutoLogin;
        const bool networkLogin = lib->dwFlags & kClientLibAllowNetworkLogin;
        if (autoLogin && !networkLogin && !login.brixom.achUser[0])
            return call.result(E_FAIL);
        return call.result(S_OK);
    }
    case vyxLibTypeVelcorDoc:
    case vyxLibTypeHoldfastMgr:
        return call.result(S_OK);
    default:
        return call.result(E_FAIL);
    }
}

HRESULT vyxlibmg_libraryListGetLibByName(ClientLib** lib, const utlVyxList* list, const char* name)
{
    TracedCall call("vyxlibmg_libraryListGetLibByName");
    if (!lib || !list || !name)
        return call.result(E_FAIL);
    const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib));
    auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
    for (DWORD i = 0; i < count; ++i) {
        if (vyxutil_utlStricmp(nameOf(libs[i]).c_str(), name) == 0) {
            *lib = &libs[i];
            return call.result(S_OK);
        }
    }
    return call.result(E_FAIL);
}

// ---------------------------------------------------------------------------
// INI files
//
// A library's record may hold its saved login (the user and the encrypted
// password), so the files written here are their owner's alone: made 0600
// before the first value goes in, and closed to others when an older one
// was left readable.

namespace {

bool ownerOnly(const char* path)
{
    if (plat::keepFileOwnerOnly(path) == 0)
        return true;
    LIBMG_ERROR("The library file could not be kept to its owner");
    return false;
}

} // namespace

HRESULT vyxlibmg_libraryListReadFromIni(utlVyxList* list, const char* iniFile, const char* section)
{
    TracedCall call("vyxlibmg_libraryListReadFromIni");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        char path[kIniPathSize];
        if (FAILED(vyxutil_fileGetIniFilePath(path, iniFile, 0))) {
            LIBMG_ERROR("Error occured while getting IniFile path");
            return E_FAIL;
        }
        if (!vyxutil_fileDoesFileExist(path)) {
            // Not written yet: no library is listed there.
            plat::tracef(::libmg::trace(), plat::kTraceDetail, "No library list file %s yet", path);
            return E_FAIL;
        }
        *list = {};
        CVyxConfigIni names(path);
        names.SetSection(section ? section : kDefaultListSection);
        auto work = std::make_unique<ClientLib>();
        for (unsigned long n = 0;; ++n) {
            char name[kVyxConfigPathSize];
            names.Read(listKeyName(n).c_str(), name, sizeof name, "");
            if (!name[0]) {
                if (n == 0)
                    continue;
                break;
            }
            CVyxConfigIni config(path);
            config.SetSection(librarySection(name).c_str());
            std::memset(static_cast<void*>(work.get()), 0, sizeof *work);
            // One library that cannot be read does not lose the ones after it.
            if (FAILED(readLibrary(work.get(), &config))) {
                LIBMG_ERROR("Library read failed");
                continue;
            }
            HRESULT hr = addToList(list, work.get());
            vyxdmobj_ClientLibFree(work.get());
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }));
}

HRESULT vyxlibmg_libraryListWriteToIni(const char* iniFile, const char* section, const utlVyxList* list)
{
    TracedCall call("vyxlibmg_libraryListWriteToIni");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        char path[kIniPathSize];
        if (FAILED(vyxutil_fileGetIniFilePath(path, iniFile, 0))) {
            LIBMG_ERROR("Error occured while getting ini file path");
            return E_FAIL;
        }
        if (!ownerOnly(path))
            return E_FAIL;
        CVyxConfigIni names(path);
        names.SetSection(section ? section : kDefaultListSection);
        // Numbering starts at 1; a first key numbered 0 left by another writer
        // would be read back as one more library.
        char first[kVyxConfigPathSize];
        names.Read(listKeyName(0).c_str(), first, sizeof first, "");
        int written = 1;
        if (first[0])
            written &= names.Write(listKeyName(0).c_str(), "");

        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib));
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        unsigned long number = 0;
        for (DWORD i = 0; i < count; ++i) {
            ClientLib& lib = libs[i];
            if (lib.dwFlags & kClientLibMarkedForDeletion)
                continue;
            const std::string name = nameOf(lib);
            if (name.empty()) {
                // An empty name would end the list for every reader.
                LIBMG_ERROR("Library without a name is not written");
                continue;
            }
            written &= names.Write(listKeyName(++number).c_str(), name.c_str());
            CVyxConfigIni config(path);
            config.SetSection(librarySection(name.c_str()).c_str());
            written &= writeLibrary(&lib, &config, 0) ? 1 : 0;
        }
        written &= names.Write(listKeyName(number + 1).c_str(), "");
        if (!written) {
            LIBMG_ERROR("The library list could not be written whole");
            return E_FAIL;
        }
        return S_OK;
    }));
}

HRESULT vyxlibmg_librarySessionReadFromIniUsingLibName(ClientLib* lib, const char* iniFile, const char* libName)
{
    TracedCall call("vyxlibmg_librarySessionReadFromIniUsingLibName");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib || !iniFile)
            return E_FAIL;
        std::string section = kLibraryWord;
        std::string name = libName ? libName : "";
        const auto first = name.find_first_not_of(' ');
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
        if (!name.empty())
            section = librarySection(name.c_str());
        std::memset(static_cast<void*>(lib), 0, sizeof *lib);
        CVyxConfigIni config(iniFile);
        config.SetSection(section.c_str());
        HRESULT hr = readLibrary(lib, &config);
        lib->dwFlags &= ~kClientLibSaveLogin;
        if (section == libmg::kLentSessionSection) {
            char token[kTypeWordSize] = {};
            config.Read(libmg::kLentSessionKey, token, sizeof token, "");
            if (token[0] && libmg::borrowLentSession(lib, token))
                hr = S_OK;
        }
        return hr;
    }));
}

HRESULT vyxlibmg_librarySessionReadFromIni(ClientLib* lib, const char* iniFile)
{
    return vyxlibmg_librarySessionReadFromIniUsingLibName(lib, iniFile, nullptr);
}

HRESULT vyxlibmg_librarySessionWriteToIni(const char* iniFile, ClientLib* lib)
{
    TracedCall call("vyxlibmg_librarySessionWriteToIni");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib || !iniFile || !ownerOnly(iniFile))
            return E_FAIL;
        CVyxConfigIni config(iniFile);
        config.SetSection(kLibraryWord);
        return writeLibrary(lib, &config, 1) ? S_OK : E_FAIL;
    }));
}

// ---------------------------------------------------------------------------
// The registry

HRESULT vyxlibmg_libraryListReadFromRegistry(utlVyxList* list, HKEY root, const char* keyPath)
{
    TracedCall call("vyxlibmg_libraryListReadFromRegistry");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        HKEY listKey{};
        DWORD e = plat::regOpenKey(root, librariesKeyPath(keyPath).c_str(), plat::KEY_READ, &listKey);
        if (e == plat::ERROR_FILE_NOT_FOUND) {
            // Not written yet: no library is listed there.
            plat::tracef(::libmg::trace(), plat::kTraceDetail, "No library list under %s yet", keyPath ? keyPath : "");
            return plat::hresultFromWin32(e);
        }
        if (e != 0) {
            LIBMG_ERROR("Error occured while RegOpenKeyEx");
            return plat::hresultFromWin32(e);
        }
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[kVyxConfigPathSize];
            DWORD size = sizeof name;
            e = plat::regEnumKey(listKey, i, name, &size);
            if (e == plat::ERROR_NO_MORE_ITEMS)
                break;
            if (e != 0) {
                LIBMG_ERROR("Error occured while RegQueryInfoKey");
                plat::regCloseKey(listKey);
                return plat::hresultFromWin32(e);
            }
            names.emplace_back(name);
        }
        HRESULT hr = vyxdmobj_ClientLibListCreate(list, static_cast<DWORD>(names.size()));
        if (FAILED(hr)) {
            LIBMG_ERROR("error occured while creating Client lib list ");
            plat::regCloseKey(listKey);
            return hr;
        }
        // Libraries that cannot be read are dropped and the list closes up.
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        DWORD kept = 0;
        for (const std::string& name : names) {
            CVyxConfigReg config(listKey, name.c_str());
            if (!config.Open(1))
                continue;
            if (SUCCEEDED(readLibrary(&libs[kept], &config)))
                ++kept;
        }
        list->dwNumInList = kept;
        plat::regCloseKey(listKey);
        return S_OK;
    }));
}

HRESULT vyxlibmg_libraryListWriteToRegistry(HKEY root, const char* keyPath, const utlVyxList* list)
{
    TracedCall call("vyxlibmg_libraryListWriteToRegistry");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        HKEY listKey{};
        const DWORD e = plat::regCreateKey(root, librariesKeyPath(keyPath).c_str(),
                                           plat::KEY_READ | plat::KEY_CREATE_SUB_KEY | plat::KEY_SET_VALUE, &listKey,
                                           nullptr);
        if (e != 0) {
            LIBMG_ERROR("Error occured while RegCreateKeyEx");
            return plat::hresultFromWin32(e);
        }
        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib));
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        for (DWORD i = 0; i < count; ++i) {
            ClientLib& lib = libs[i];
            const std::string name = nameOf(lib);
            if (name.empty())
                continue;   // an empty sub-key name would stand for the list key itself
            if (lib.dwFlags & kClientLibMarkedForDeletion) {
                vyxutil_utlRegDeleteKeyRecursive(listKey, name.c_str());
                continue;
            }
            CVyxConfigReg config(listKey, name.c_str());
            if (config.Open(0))
                writeLibrary(&lib, &config, 0);
        }
        plat::regCloseKey(listKey);
        return S_OK;
    }));
}

// ---------------------------------------------------------------------------
// Combo boxes

HRESULT vyxlibmg_libraryListAddToComboBox(const utlVyxList* list, plat::HWND comboBox, BOOL loggedInOnly, BOOL setItemData)
{
    TracedCall call("vyxlibmg_libraryListAddToComboBox");
    plat::Control* combo = plat::controlFromHandle(comboBox);
    if (!combo)
        return call.result(E_FAIL);
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib)) : 0;
    const auto* libs = list ? vyxutil_utlVyxListItems<ClientLib>(*list) : nullptr;
    for (DWORD i = 0; i < count; ++i) {
        const LibSession& session = libs[i].session;
        if (loggedInOnly && !session.lLoggedIn)
            continue;
        const std::string_view name(session.hdr.achName, strnlen(session.hdr.achName, sizeof session.hdr.achName));
        if (combo->addItem(name, setItemData ? i : 0) < 0)
            return call.result(E_FAIL);   // the combo box is out of room
    }
    return call.result(S_OK);
}
