// library/servicelib.cpp — the libraries a background service works for,
// with its sessions, check interval, blackout periods and processes, in the
// registry under the service's list key.

#include "library/libmg.h"

#include "core/util/vyxutil.h"
#include "library/libmgtrace.h"
#include "platform/winerror.h"

#include <cstring>
#include <string>

using libmg::TracedCall;
using libmg::guarded;

namespace {

constexpr const char* kBlackoutsKey = "Blackouts";
constexpr const char* kBlackoutWord = "Blackout";
constexpr const char* kProcessKey = "Process";
constexpr const char* kProcessWord = "Process";

std::string numbered(const char* word, int n) { return word + std::to_string(n); }

// The number of sub-keys of an open key; a Windows error when they cannot
// be counted.
DWORD countSubKeys(HKEY key, DWORD* count)
{
    *count = 0;
    for (DWORD i = 0;; ++i) {
        char name[kVyxConfigPathSize];
        DWORD size = sizeof name;
        const DWORD e = plat::regEnumKey(key, i, name, &size);
        if (e == plat::ERROR_NO_MORE_ITEMS)
            return 0;
        if (e != 0 && e != plat::ERROR_MORE_DATA)
            return e;
        ++*count;
    }
}

void readBlackout(CVyxConfig& config, ServiceBlackout* entry)
{
    config.Read("StartPeriodType", &entry->dwStartPeriodType, 0u);
    config.Read("StartDay", &entry->dwStartDay, 0u);
    config.Read("StartSeconds", &entry->dwStartSeconds, 0u);
    config.Read("ForSeconds", &entry->dwForSeconds, 0u);
}

void readProcess(CVyxConfig& config, ServiceProcess* entry)
{
    config.Read("Name", entry->achName, sizeof entry->achName, "");
    config.Read("Data", entry->achData, sizeof entry->achData, "");
    config.Read("Active", &entry->lActive, 0);
}

void writeBlackout(CVyxConfig& config, const ServiceBlackout& entry)
{
    config.Write("StartPeriodType", static_cast<ULONG>(entry.dwStartPeriodType));
    config.Write("StartDay", static_cast<ULONG>(entry.dwStartDay));
    config.Write("StartSeconds", static_cast<ULONG>(entry.dwStartSeconds));
    config.Write("ForSeconds", static_cast<ULONG>(entry.dwForSeconds));
}

void writeProcess(CVyxConfig& config, const ServiceProcess& entry)
{
    char text[sizeof entry.achName + 1] = {};
    vyxutil_utlSafeStrncpy(text, sizeof text, entry.achName, sizeof entry.achName);
    config.Write("Name", text);
    vyxutil_utlSafeStrncpy(text, sizeof text, entry.achData, sizeof entry.achData);
    config.Write("Data", text);
    config.Write("Active", static_cast<LONG>(entry.lActive));
}

// Reads the numbered entries below one sub-key of the library: as many
// numbers as the sub-key has sub-keys, each entry whose numbered key opens.
template <class Entry, class ReadEntry>
void readEntries(HKEY libKey, const char* listName, const char* word, utlVyxList* list,
                 HRESULT (*create)(utlVyxList*, DWORD), ReadEntry readEntry)
{
    HKEY key{};
    if (plat::regOpenKey(libKey, listName, plat::KEY_READ, &key) != 0) {
        LIBMG_ERROR("Error reading the regOpenKeyEx");
        return;
    }
    DWORD count = 0;
    if (countSubKeys(key, &count) != 0) {
        LIBMG_ERROR("Error occured while reading registry Info key");
        plat::regCloseKey(key);
        return;
    }
    if (count && SUCCEEDED(create(list, count))) {
        auto* entries = vyxutil_utlVyxListItems<Entry>(*list);
        DWORD read = 0;
        for (DWORD n = 1; n <= count; ++n) {
            CVyxConfigReg config(key, numbered(word, static_cast<int>(n)).c_str());
            if (!config.Open(1))
                continue;
            readEntry(config, &entries[read++]);
        }
        list->dwNumInList = read;
    }
    plat::regCloseKey(key);
}

// Writes a list's entries as numbered sub-keys from 1 below one sub-key of
// the library. The sub-key is made anew, so no entry of an earlier, longer
// list is left to be read back.
template <class Entry, class WriteEntry>
void writeEntries(HKEY libKey, const char* listName, const char* word, const utlVyxList& list, WriteEntry writeEntry)
{
    vyxutil_utlRegDeleteKeyRecursive(libKey, listName);
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(Entry));
    if (count == 0)
        return;
    HKEY key{};
    if (plat::regCreateKey(libKey, listName, plat::KEY_READ | plat::KEY_WRITE, &key, nullptr) != 0) {
        LIBMG_ERROR("Error occured during registry access");
        return;
    }
    const auto* entries = vyxutil_utlVyxListItems<Entry>(list);
    for (DWORD i = 0; i < count; ++i) {
        CVyxConfigReg config(key, numbered(word, static_cast<int>(i + 1)).c_str());
        if (config.Open(0))
            writeEntry(config, entries[i]);
    }
    plat::regCloseKey(key);
}

HRESULT readServiceLib(ServiceLib* lib, const char* subKey, HKEY listKey)
{
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    CVyxConfigReg config(listKey, subKey);
    if (!subKey || !*subKey || !config.Open(1)) {
        LIBMG_ERROR("configRegLib not open");
        return E_FAIL;
    }
    vyxlibmg_libraryRead(&lib->lib, &config);
    config.Read("Sessions", &lib->dwSessions, kServiceLibDefaultSessions);
    config.Read("CheckEverySecs", &lib->dwCheckEverySecs, kServiceLibDefaultCheckEverySecs);
    const HKEY libKey = config.GetConfigKey();
    readEntries<ServiceBlackout>(libKey, kBlackoutsKey, kBlackoutWord, &lib->blackouts,
                                 vyxdmobj_ServiceBlackoutListCreate, readBlackout);
    readEntries<ServiceProcess>(libKey, kProcessKey, kProcessWord, &lib->processes, vyxdmobj_ServiceProcessListCreate,
                                readProcess);
    return S_OK;
}

void writeServiceLib(HKEY listKey, ServiceLib* lib)
{
    if (lib->lib.dwFlags & kClientLibMarkedForDeletion)
        return;
    const auto& name = lib->lib.login.hdr.achName;
    char subKey[sizeof name + 1] = {};
    vyxutil_utlSafeStrncpy(subKey, sizeof subKey, name, sizeof name);
    if (!subKey[0]) {
        LIBMG_ERROR("Library without a name is not written");
        return;
    }
    CVyxConfigReg config(listKey, subKey);
    if (!config.Open(0)) {
        LIBMG_ERROR("Error occured during registry access");
        return;
    }
    // A service logs in on its own: its credentials are always kept.
    lib->lib.dwFlags |= kClientLibSaveLogin;
    vyxlibmg_libraryWrite(&lib->lib, &config, 0);
    config.Write("Sessions", static_cast<ULONG>(lib->dwSessions));
    config.Write("CheckEverySecs", static_cast<ULONG>(lib->dwCheckEverySecs));
    const HKEY libKey = config.GetConfigKey();
    writeEntries<ServiceBlackout>(libKey, kBlackoutsKey, kBlackoutWord, lib->blackouts, writeBlackout);
    writeEntries<ServiceProcess>(libKey, kProcessKey, kProcessWord, lib->processes, writeProcess);
}

} // namespace

HRESULT vyxlibmg_serviceLibReadFromRegistry(ServiceLib* lib, const char* subKey, HKEY listKey)
{
    TracedCall call("vyxlibmg_serviceLibReadFromRegistry");
    return call.result(guarded([&]() -> HRESULT { return lib ? readServiceLib(lib, subKey, listKey) : E_FAIL; }));
}

HRESULT vyxlibmg_serviceLibListReadFromRegistry(utlVyxList* list, HKEY listKey)
{
    TracedCall call("vyxlibmg_serviceLibListReadFromRegistry");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        DWORD count = 0;
        const DWORD e = countSubKeys(listKey, &count);
        if (e != 0) {
            LIBMG_ERROR("Error occured while registry query for info key");
            return plat::hresultFromWin32(e);
        }
        if (count == 0)
            return S_OK;
        HRESULT hr = vyxdmobj_ServiceLibListCreate(list, count);
        if (FAILED(hr))
            return hr;
        auto* libs = vyxutil_utlVyxListItems<ServiceLib>(*list);
        DWORD found = 0;
        while (found < count) {
            char name[kVyxConfigPathSize];
            DWORD size = sizeof name;
            if (plat::regEnumKey(listKey, found, name, &size) != 0)
                break;
            vyxutil_utlSafeStrcpy(libs[found].lib.login.hdr.achName, name);
            // A library that cannot be read stays with what was read.
            readServiceLib(&libs[found], name, listKey);
            ++found;
        }
        list->dwNumInList = found;
        return S_OK;
    }));
}

HRESULT vyxlibmg_serviceLibWriteToRegistry(HKEY listKey, ServiceLib* lib)
{
    TracedCall call("vyxlibmg_serviceLibWriteToRegistry");
    return call.result(guarded([&]() -> HRESULT {
        if (lib)
            writeServiceLib(listKey, lib);
        return S_OK;
    }));
}

HRESULT vyxlibmg_serviceLibListWriteToRegistry(HKEY listKey, const utlVyxList* list)
{
    TracedCall call("vyxlibmg_serviceLibListWriteToRegistry");
    return call.result(guarded([&]() -> HRESULT {
        // Every sub-key goes first, from the last one down.
        HRESULT result = S_OK;
        DWORD count = 0;
        DWORD e = countSubKeys(listKey, &count);
        for (DWORD i = count; e == 0 && i-- > 0;) {
            char name[kVyxConfigPathSize];
            DWORD size = sizeof name;
            e = plat::regEnumKey(listKey, i, name, &size);
            if (e == 0)
                e = static_cast<DWORD>(vyxutil_utlRegDeleteKeyRecursive(listKey, name));
        }
        if (e != 0) {
            LIBMG_ERROR("Error occured during registry access");
            result = plat::hresultFromWin32(e);
        } else if (list) {
            const DWORD n = vyxutil_utlVyxListHeldCount(list, sizeof(ServiceLib));
            auto* libs = vyxutil_utlVyxListItems<ServiceLib>(*list);
            for (DWORD i = 0; i < n; ++i)
                writeServiceLib(listKey, &libs[i]);
        }
        plat::regCloseKey(listKey);
        return result;
    }));
}
