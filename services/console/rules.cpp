// services/console/rules.cpp — the console's rules that need no window:
// state texts and command enabling, the service's library list in the
// registry with its earlier key, the login values of a record by library
// type, blackout lists, status pipe names and how their messages become
// lines, and the saved window rectangles.

#include "services/console/svmgr.h"

#include "core/util/encryption.h"
#include "core/util/langdll.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/locale.h"
#include "platform/msgformat.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "services/framework/servicekeys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <tuple>

namespace svmgr {

namespace {

constexpr UINT kStateTextFirst = 16020;   // stopped; 16027: any other state
constexpr UINT kStateTextOther = 16027;
constexpr UINT kViewerTitleString = 16034;
constexpr UINT kDailyString = 16068;
constexpr UINT kWeeklyString = 16074;
constexpr UINT kMonthlyString = 16080;
constexpr DWORD kNewLibraryLogSizeK = 100;
constexpr std::size_t kMaxPasswordCharacters = 64;
constexpr int kViewerGap = 4;
constexpr DWORD kBadNetPath = 53;   // the network path was not found

} // namespace

std::string formattedResource(UINT id, std::initializer_list<plat::MessageInsert> inserts)
{
    std::string out;
    if (plat::formatMessage(out, resourceText(id).c_str(), inserts) != 0)
        return resourceText(id);
    return out;
}

// ---- Texts and commands ----------------------------------------------------------------

plat::ModuleHandle resources() noexcept { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string resourceText(UINT id)
{
    std::string text;
    if (plat::loadString(resources(), id, text) != 0)
        return std::to_string(id);
    return text;
}

UINT stateTextId(DWORD currentState) noexcept
{
    if (currentState >= plat::SERVICE_STOPPED && currentState <= plat::SERVICE_PAUSED)
        return kStateTextFirst + currentState - plat::SERVICE_STOPPED;
    return kStateTextOther;
}

bool loginRefused(const plat::ServiceStatus& status) noexcept
{
    return status.dwCurrentState == plat::SERVICE_RUNNING
           && status.dwWin32ExitCode == plat::ERROR_SERVICE_SPECIFIC_ERROR;
}

UINT stateTextId(const plat::ServiceStatus& status) noexcept
{
    return loginRefused(status) ? kStateTextLoginRefused : stateTextId(status.dwCurrentState);
}

int stateImage(const plat::ServiceStatus& status) noexcept
{
    if (loginRefused(status))
        return kImageLoginRefused;
    return status.dwCurrentState == plat::SERVICE_RUNNING ? kImageRunning : kImageNotRunning;
}

CommandStates commandStates(const plat::ServiceStatus& status) noexcept
{
    const DWORD state = status.dwCurrentState;
    CommandStates out;
    out.start = state == plat::SERVICE_STOPPED || state == plat::SERVICE_PAUSED;
    out.stop = state == plat::SERVICE_RUNNING || state == plat::SERVICE_PAUSED;
    out.pause = out.stop && (status.dwControlsAccepted & plat::SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
    return out;
}

// ---- The library list in the registry --------------------------------------------------

std::string librariesKey(const std::string& service) { return servc::kServiceRoot + service + "\\Libraries"; }

std::string earlierLibrariesKey(const std::string& service)
{
    for (const servc::LegacyName& row : servc::kLegacyNames)
        if (service == row.name)
            return std::string(servc::kLegacyRoot) + row.legacy + "\\Libraries";
    return {};
}

ServiceHolder::ServiceHolder(std::string machine, std::string service, std::string displayName)
    : machine_(std::move(machine)), service_(std::move(service)), displayName_(std::move(displayName))
{
}

ServiceHolder::~ServiceHolder() { clear(); }

void ServiceHolder::clear() { vyxdmobj_ServiceLibListFree(&list_); }

int ServiceHolder::count() const noexcept
{
    return static_cast<int>(vyxutil_utlVyxListHeldCount(&list_, sizeof(ServiceLib)));
}

ServiceLib& ServiceHolder::at(int index) noexcept
{
    return vyxutil_utlVyxListItems<ServiceLib>(list_)[index];
}

const ServiceLib& ServiceHolder::at(int index) const noexcept
{
    return vyxutil_utlVyxListItems<ServiceLib>(list_)[index];
}

int ServiceHolder::append(ServiceLib& record)
{
    if (FAILED(vyxdmobj_ServiceLibListAdd(&list_, &record)))
        return -1;
    std::memset(static_cast<void*>(&record), 0, sizeof record);   // the list owns what it held
    return count() - 1;
}

void ServiceHolder::replace(int index, ServiceLib& record)
{
    ServiceLib& slot = at(index);
    vyxdmobj_ServiceLibFree(&slot);
    std::memcpy(static_cast<void*>(&slot), &record, sizeof record);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

int ServiceHolder::find(std::string_view name) const noexcept
{
    for (int i = 0; i < count(); ++i)
        if (!isRemoved(at(i)) && libraryName(at(i)).size() == name.size()
            && strncasecmp(libraryName(at(i)).c_str(), name.data(), name.size()) == 0)
            return i;
    return -1;
}

DWORD ServiceHolder::load()
{
    clear();
    // Only this machine's registry can be reached: the suite has no remote registry.
    if (!isLocalMachine(machine_))
        return kBadNetPath;
    HKEY key{};
    DWORD e = plat::regOpenKey(HKEY_LOCAL_MACHINE, librariesKey(service_).c_str(), plat::KEY_READ, &key);
    if (e != 0) {
        const std::string earlier = earlierLibrariesKey(service_);
        if (!earlier.empty())
            e = plat::regOpenKey(HKEY_LOCAL_MACHINE, earlier.c_str(), plat::KEY_READ, &key);
        if (e == plat::ERROR_FILE_NOT_FOUND)
            return 0;
        if (e != 0)
            return e;
    }
    const HRESULT hr = vyxlibmg_serviceLibListReadFromRegistry(&list_, key);
    plat::regCloseKey(key);
    return SUCCEEDED(hr) ? 0 : plat::ERROR_CANTREAD;
}

DWORD ServiceHolder::save()
{
    if (!isLocalMachine(machine_))
        return kBadNetPath;
    HKEY key{};
    if (const DWORD e = plat::regCreateKey(HKEY_LOCAL_MACHINE, librariesKey(service_).c_str(),
                                           plat::KEY_READ | plat::KEY_CREATE_SUB_KEY | plat::KEY_SET_VALUE, &key,
                                           nullptr))
        return e;
    // The write closes the key.
    return SUCCEEDED(vyxlibmg_serviceLibListWriteToRegistry(key, &list_)) ? 0 : plat::ERROR_CANTWRITE;
}

std::string libraryName(const ServiceLib& lib) { return textOfField(lib.lib.login.hdr.achName); }

void makeNewLibrary(ServiceLib* out, const ServiceLib* model)
{
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    LibSession& login = out->lib.login;
    new (&login) LibSession();
    if (!model) {
        login.hdr.libType = vyxLibTypeHoldfastMgr;
        out->lib.dwFlags = kClientLibEnableVerboseLogging;
        out->dwSessions = kServiceLibDefaultSessions;
        out->dwCheckEverySecs = kServiceLibDefaultCheckEverySecs;
        out->lib.dwMaxLogFileSizeK = kNewLibraryLogSizeK;
        return;
    }
    login.hdr.libType = model->lib.login.hdr.libType;
    out->lib.dwFlags = model->lib.dwFlags & ~kClientLibMarkedForDeletion;
    out->lib.dwMaxLogFileSizeK = model->lib.dwMaxLogFileSizeK;
    out->dwCheckEverySecs = model->dwCheckEverySecs;
    out->dwSessions = model->dwSessions;
    vyxdmobj_ServiceBlackoutListCopy(&out->blackouts, &model->blackouts);
    vyxdmobj_ServiceProcessListCopy(&out->processes, &model->processes);
}

// ---- Login values by type --------------------------------------------------------------

std::string recordLibraryMachine(const ServiceLib& lib)
{
    const LibSession& s = lib.lib.login;
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return textOfField(s.brixom.achLibraryMachine);
    case vyxLibTypeVelcorDoc: return textOfField(s.velcorDoc.achLibraryMachine);
    default: return {};
    }
}

std::string recordLibrarySystem(const ServiceLib& lib)
{
    const LibSession& s = lib.lib.login;
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return textOfField(s.brixom.achLibrarySystem);
    case vyxLibTypeVelcorDoc: return textOfField(s.velcorDoc.achLibrarySystem);
    case vyxLibTypeHoldfastMgr: return textOfField(s.holdfast.achLibrarySystem);
    default: return {};
    }
}

std::string recordUser(const ServiceLib& lib)
{
    const LibSession& s = lib.lib.login;
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return textOfField(s.brixom.achUser);
    case vyxLibTypeVelcorDoc: return textOfField(s.velcorDoc.achUser);
    case vyxLibTypeHoldfastMgr: return textOfField(s.holdfast.achUser);
    default: return {};
    }
}

namespace {

const char* storedPassword(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return s.brixom.achPassword;
    case vyxLibTypeVelcorDoc: return s.velcorDoc.achPassword;
    case vyxLibTypeHoldfastMgr: return s.holdfast.achPassword;
    default: return nullptr;
    }
}

} // namespace

std::string recordPassword(const ServiceLib& lib)
{
    const char* stored = storedPassword(lib.lib.login);
    if (!stored || !*stored)
        return {};
    char clear[kMaxPasswordCharacters + 1] = {};
    DWORD size = sizeof clear;
    if (!vyxutil_utlStringDecrypt(clear, &size, stored, nullptr, 0))
        return {};
    // Up to its end: a password encrypted with its whole field (as the
    // server gives one to the services) decrypts followed by zeros.
    return std::string(clear, strnlen(clear, std::min<std::size_t>(size, kMaxPasswordCharacters)));
}

bool setRecordLogin(ServiceLib& lib, const std::string& machine, const std::string& system, const std::string& user,
                    const std::string& password)
{
    LibSession& s = lib.lib.login;
    char* passwordField = nullptr;
    DWORD passwordSize = 0;
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: {
        LibSessionBrixom& b = s.brixom;
        for (char* f : {b.achUser, b.achPassword, b.achGroup, b.achLibrarySystem, b.achLibraryMachine,
                        b.achSystemAndMachine, b.achFolderGroup})
            f[0] = '\0';
        std::memset(b.achPassword, 0, sizeof b.achPassword);
        setTextField(b.achLibraryMachine, machine);
        setTextField(b.achLibrarySystem, system);
        std::snprintf(b.achSystemAndMachine, sizeof b.achSystemAndMachine, "%s^%s", b.achLibrarySystem,
                      b.achLibraryMachine);
        setTextField(b.achUser, user);
        passwordField = b.achPassword;
        passwordSize = sizeof b.achPassword;
        break;
    }
    case vyxLibTypeVelcorDoc: {
        LibSessionVelcorDoc& v = s.velcorDoc;
        for (char* f : {v.achUser, v.achLibraryUser, v.achLoginUser, v.achGroup, v.achLibraryMachine,
                        v.achLibrarySystem})
            f[0] = '\0';
        std::memset(v.achPassword, 0, sizeof v.achPassword);
        setTextField(v.achLibraryMachine, machine);
        setTextField(v.achLibrarySystem, system);
        setTextField(v.achUser, user);
        passwordField = v.achPassword;
        passwordSize = sizeof v.achPassword;
        break;
    }
    case vyxLibTypeHoldfastMgr: {
        LibSessionHoldfast& h = s.holdfast;
        for (char* f : {h.achUser, h.achUserDescription, h.achGroup, h.achGroupDescription, h.achSSOCredentialsURL,
                        h.achLibrarySystem})
            f[0] = '\0';
        std::memset(h.achPassword, 0, sizeof h.achPassword);
        setTextField(h.achLibrarySystem, system);
        setTextField(h.achUser, user);
        passwordField = h.achPassword;
        passwordSize = sizeof h.achPassword;
        break;
    }
    default:
        return false;
    }
    if (password.empty())
        return true;
    DWORD size = passwordSize;
    return vyxutil_utlStringEncrypt(passwordField, &size, password.data(),
                                    static_cast<DWORD>(std::min(password.size(), kMaxPasswordCharacters)), nullptr,
                                    0) != 0;
}

// ---- Blackouts -------------------------------------------------------------------------

UINT validateBlackout(const ServiceBlackout& entry) noexcept
{
    if (entry.dwStartPeriodType == kBlackoutWeekly && (entry.dwStartDay < 1 || entry.dwStartDay > 7))
        return 16071;
    if (entry.dwStartPeriodType == kBlackoutMonthly && (entry.dwStartDay < 1 || entry.dwStartDay > 31))
        return 16072;
    if (static_cast<LONG>(entry.dwForSeconds) <= 0)
        return 16073;
    return 0;
}

int mergeBlackout(std::vector<ServiceBlackout>& list, const ServiceBlackout& entry)
{
    auto key = [](const ServiceBlackout& b) { return std::tie(b.dwStartPeriodType, b.dwStartDay, b.dwStartSeconds); };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (key(list[i]) == key(entry)) {
            list[i].dwForSeconds = entry.dwForSeconds;
            return static_cast<int>(i);
        }
        if (key(list[i]) > key(entry)) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), entry);
            return static_cast<int>(i);
        }
    }
    list.push_back(entry);
    return static_cast<int>(list.size() - 1);
}

std::string blackoutPeriodText(const ServiceBlackout& entry)
{
    switch (entry.dwStartPeriodType) {
    case kBlackoutWeekly: {
        // 1 January 2023 was a Sunday: day d of the week falls on the d-th.
        std::string name;
        const SYSTEMTIME day{2023, 1, 0, static_cast<WORD>(std::clamp<DWORD>(entry.dwStartDay, 1, 7)), 0, 0, 0, 0};
        plat::formatDate(name, day, "ddd");
        return formattedResource(kWeeklyString, {static_cast<int>(entry.dwStartDay), name});
    }
    case kBlackoutMonthly: return formattedResource(kMonthlyString, {static_cast<int>(entry.dwStartDay)});
    default: return resourceText(kDailyString);
    }
}

std::string blackoutStartText(DWORD seconds)
{
    const SYSTEMTIME when{2000, 1, 0, 1, static_cast<WORD>(seconds / 3600 % 24), static_cast<WORD>(seconds / 60 % 60),
                          static_cast<WORD>(seconds % 60), 0};
    char text[64] = {};
    vyxutil_timeFormatDateTimeStringFromSystemTime(text, sizeof text, nullptr, nullptr, 0, 1, 0, &when, 0);
    return text;
}

// ---- Status pipes ----------------------------------------------------------------------

std::string statusPipeName(const std::string& machine, const std::string& service, const std::string& library,
                           DWORD sessionIndex)
{
    const std::string tail = "\\pipe\\" + service + "_" + library + "_" + std::to_string(sessionIndex);
    return (isLocalMachine(machine) ? std::string("\\\\.") : "\\\\" + machine) + tail;
}

std::vector<std::string> statusTextsOfMessage(std::string_view message)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < message.size(); at += kStatusReadSize) {
        const std::string_view read = message.substr(at, kStatusReadSize);
        const std::string_view text = read.substr(0, read.find('\0'));
        if (!text.empty())
            lines.emplace_back(text);
    }
    return lines;
}

std::string viewerTitle(const std::string& machine, const std::string& displayName, const std::string& library,
                        DWORD sessionIndex)
{
    return formattedResource(kViewerTitleString, {machine, displayName, library, static_cast<int>(sessionIndex + 1)});
}

// ---- Saved placements ------------------------------------------------------------------

std::string rectText(const plat::Rect& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.x, r.y, r.x + r.width, r.y + r.height);
    return text;
}

bool parseRectText(std::string_view text, plat::Rect* out)
{
    const std::string copy(text);
    int left = 0, top = 0, right = 0, bottom = 0;
    char tail = 0;
    if (std::sscanf(copy.c_str(), "%d,%d,%d,%d%c", &left, &top, &right, &bottom, &tail) != 4 || right < left
        || bottom < top)
        return false;
    *out = {left, top, right - left, bottom - top};
    return true;
}

std::string profileKey() { return "Software\\" + resourceText(kProfileKeyString) + "\\QanSvMgr"; }

std::string viewerPlacementKey() { return profileKey() + "\\Settings\\Dialogs"; }

ViewerPlacement placeViewerControls(int width, int height) noexcept
{
    constexpr int kButtonWidth = 80, kButtonHeight = 26, kStatusHeight = 22;
    ViewerPlacement p;
    p.statusBar = {0, height - kStatusHeight, width, height};
    const int buttonsBottom = p.statusBar.top - kViewerGap;
    p.ok = {width - kViewerGap - kButtonWidth, buttonsBottom - kButtonHeight, width - kViewerGap, buttonsBottom};
    p.clear = {p.ok.left - kViewerGap - kButtonWidth, p.ok.top, p.ok.left - kViewerGap, buttonsBottom};
    p.list = {kViewerGap, kViewerGap, width - kViewerGap, p.ok.top - kViewerGap};
    return p;
}

} // namespace svmgr
