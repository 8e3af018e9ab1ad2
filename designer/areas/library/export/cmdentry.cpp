// designer/areas/library/export/cmdentry.cpp — the export and import run
// unattended: the runs of the dialogs, hidden, each status change logged.

#include "designer/areas/library/export/vyxlibutlcfg.h"

#include "designer/areas/library/export/libutlthread.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kParameterSection = "Parameter Info";
constexpr const char* kOutputFileKey = "Output File";
constexpr const char* kIncludeSubItemsKey = "Include SubItems";
constexpr const char* kNextObjectNumberParam = "Next Object Number";
constexpr DWORD kParameterValueSize = 261;
constexpr SHORT kStatusMessagesSuppressed = 3;
constexpr int kObjTypeListLast = 83;

std::mutex gLogMutex;

bool logPathGiven(const char* logFile) { return logFile && *logFile; }

std::string parameterValue(const char* file, const char* key, bool* present = nullptr)
{
    const plat::ProfileSection section(kParameterSection, file);
    const std::string* value = section.find(key);
    if (present)
        *present = value != nullptr;
    return value ? value->substr(0, kParameterValueSize - 1) : std::string();
}

std::string trimmedSpec(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// Export files and parameter files are profile files: a name without a
// folder stands for the file in the data home, as the profile functions
// read it.
bool isFile(const char* path)
{
    struct stat st {};
    return path && *path && ::stat(plat::profilePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HRESULT logMessage(const char* logFile, UINT id, const char* argument = "")
{
    vyxlibutlcfg_logRscFormatMsg(logFile, vyxutil_utilGetLanguageDllHandle("QanRscs"), id, argument);
    return E_FAIL;
}

// One object selection into items: every object of the kind without a
// name. False for a kind that is not exportable here.
bool addSelection(cfglb::ExportRun& run, const std::string& selection, const char* logFile)
{
    const std::size_t comma = selection.find(',');
    const std::string kindText = trimmedSpec(std::string_view(selection).substr(0, comma));
    const LONG libType = run.library()->session.hdr.libType;
    const LONG kind = cfglb::exportableKindByName(kindText, libType);
    if (!kind) {
        logMessage(logFile, kMsgUnknownKind, kindText.c_str());
        return false;
    }
    if (comma != std::string::npos) {
        run.addItem(kind, trimmedSpec(std::string_view(selection).substr(comma + 1)), cfglb::kItemWaiting);
        return true;
    }
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind, 1, 0, 0, nullptr, run.library()))) {
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            if (entries[i].hdr.achName[0])
                run.addItem(kind, entries[i].hdr.achName, cfglb::kItemWaiting);
    }
    vyxdmobj_PartialObjectListFree(&found);
    return true;
}

// The selections of a parameter file; failure when it has no counter
// or names an unknown kind (the others are still taken).
HRESULT addSelectionsFromFile(cfglb::ExportRun& run, const char* file, const char* logFile)
{
    const plat::ProfileSection section(kParameterSection, file);
    const std::string* counter = section.find(kNextObjectNumberParam);
    const long next = counter ? std::strtol(counter->c_str(), nullptr, 10) : 0;
    if (next <= 0)
        return E_FAIL;
    // "Object n" for 1 <= n < next; a counter far beyond the entries held
    // ends at the last of them.
    long held = 0;
    for (const auto& entry : section.entries())
        if (entry.first.size() > 7 && plat::equalsIgnoringCase(entry.first.substr(0, 7), "Object "))
            held = std::max(held, std::strtol(entry.first.c_str() + 7, nullptr, 10));
    HRESULT hr = S_OK;
    for (long i = 1; i < next && i <= held; ++i)
        if (const std::string* value = section.find("Object " + std::to_string(i)))
            if (!addSelection(run, *value, logFile))
                hr = E_FAIL;
    return hr;
}

HRESULT runHiddenExport(ClientLib* lib, const char* outputFile, bool subItems, const char* selection,
                        const char* logFile)
{
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(kStatusMessagesSuppressed);
    cfglb::ExportRun run(lib);
    run.outputFile = outputFile;
    run.includeSubItems = subItems;
    run.setLogFile(logPathGiven(logFile) ? logFile : "");
    HRESULT specs = S_OK;
    if (isFile(selection))
        specs = addSelectionsFromFile(run, selection, logFile);
    else if (!addSelection(run, selection, logFile))
        specs = E_FAIL;
    if (!run.items().empty())
        run.start();
    return FAILED(specs) ? specs : run.result();
}

struct Apartment {
    Apartment() : hr(plat::CoInitializeEx(nullptr, 2)) {}
    ~Apartment()
    {
        if (SUCCEEDED(hr))
            plat::CoUninitialize();
    }
    HRESULT hr;
};

} // namespace

int vyxlibutlcfg_logInfoWithTime(const char* logFile, const char* text, int withTime)
{
    if (!logPathGiven(logFile))
        return 0;
    std::lock_guard lock(gLogMutex);
    std::FILE* f = std::fopen(logFile, "ab");
    if (!f)
        return 0;
    std::fprintf(f, "%s\r\n", text ? text : "");
    if (withTime) {
        char when[128] = {};
        vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
        std::fprintf(f, "%s\r\n", when);
    }
    std::fclose(f);
    return 1;
}

int vyxlibutlcfg_logInfo(const char* logFile, const char* text) { return vyxlibutlcfg_logInfoWithTime(logFile, text, 0); }

int vyxlibutlcfg_logRscFormatMsg(const char* logFile, plat::ModuleHandle module, UINT id, ...)
{
    if (id == 0 || !module)
        return 0;
    char text[261] = {};
    va_list arguments;
    va_start(arguments, id);
    const DWORD rc = vyxutil_utlRscVFormatMsg(text, sizeof text, module, id, arguments);
    va_end(arguments);
    if (rc != 0)
        std::snprintf(text, sizeof text, "%u", id);
    return vyxlibutlcfg_logInfo(logFile, text);
}

int vyxlibutlcfg_getObjTypeList(utlVyxList* list)
{
    if (!list)
        return 0;
    for (LONG kind = 0; kind <= kObjTypeListLast; ++kind) {
        const std::string name = cfglb::kindDisplayName(kind);
        if (name.empty())
            continue;
        VyxObjTypeEntry entry{};
        vyxutil_utlSafeStrcpy(entry.achDisplayName, sizeof entry.achDisplayName, name.c_str());
        entry.lObjType = kind;
        vyxutil_utlVyxListAdd(list, &entry, sizeof entry);
    }
    return 1;
}

HRESULT vyxlibutlcfg_getObjectTypeByObjectName(VyxObjTypeEntry* entry, const char* displayName, const utlVyxList* list)
{
    if (!entry || !displayName || !list)
        return E_FAIL;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(VyxObjTypeEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto* e = static_cast<const VyxObjTypeEntry*>(vyxutil_utlVyxListItem(list, i, sizeof(VyxObjTypeEntry)));
        if (e && plat::equalsIgnoringCase(e->achDisplayName, displayName)) {
            entry->lObjType = e->lObjType;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT vyxlibutlcfg_cmdLibraryImportFromCommand(ClientLib* lib, plat::HWND, const char* inputFile,
                                                 const char* logFile, LONG direct)
{
    if (!lib || !inputFile || !*inputFile)
        return E_FAIL;
    // A run that fails leaves the words of its first item refused (a full
    // disk of the library, say) as the thread's error object: the caller
    // can tell what failed, not only that something did.
    HRESULT result = E_FAIL;
    std::string failure;
    try {
        Apartment apartment;
        if (FAILED(apartment.hr))
            return E_FAIL;
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(kStatusMessagesSuppressed);
        cfglb::ImportRun run(lib);
        run.inputFile = inputFile;
        run.directImport = direct != 0;
        run.allItems = true;
        run.setLogFile(logPathGiven(logFile) ? logFile : "");
        run.start();   // read the file
        if (run.stage != 1)
            return E_FAIL;
        run.start();   // import, or analyse
        result = run.result();
        failure = run.firstFailure();
    } catch (...) {
        return E_FAIL;
    }
    plat::SetErrorInfo(0, nullptr);
    if (FAILED(result) && !failure.empty())
        return plat::reportError(plat::IID_IUnknown, "Import", failure.c_str(), result);
    return result;
}

HRESULT vyxlibutlcfg_cmdLibraryExportFromCommand(ClientLib* lib, plat::HWND, const char* outputFile,
                                                 const char* selection, const char* logFile)
{
    if (!lib || !outputFile || !*outputFile || !selection || !*selection)
        return E_FAIL;
    try {
        Apartment apartment;
        if (FAILED(apartment.hr))
            return E_FAIL;
        return runHiddenExport(lib, outputFile, true, selection, logFile);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxlibutlcfg_cmdLibraryExportFromParamFile(ClientLib* lib, plat::HWND, const char* parameterFile,
                                                   const char* logFile)
{
    if (!lib || !parameterFile || !*parameterFile)
        return E_FAIL;
    try {
        Apartment apartment;
        if (FAILED(apartment.hr))
            return E_FAIL;
        bool present = false;
        const std::string subItems = parameterValue(parameterFile, kIncludeSubItemsKey, &present);
        const bool includeSubItems =
            !present || plat::equalsIgnoringCase(subItems, "TRUE") || plat::equalsIgnoringCase(subItems, "YES");
        const std::string output = parameterValue(parameterFile, kOutputFileKey);
        if (output.empty())
            return logMessage(logFile, kMsgNoOutputFile);
        const std::string counter = parameterValue(parameterFile, kNextObjectNumberParam);
        char* end = nullptr;
        const long next = std::strtol(counter.c_str(), &end, 10);
        if (counter.empty() || *end || next <= 0)
            return logMessage(logFile, kMsgNoObjectNumber);
        return runHiddenExport(lib, output.c_str(), includeSubItems, parameterFile, logFile);
    } catch (...) {
        return E_FAIL;
    }
}
