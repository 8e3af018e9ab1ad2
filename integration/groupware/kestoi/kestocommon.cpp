// integration/groupware/kestoi/kestocommon.cpp — what the groupware
// integration objects share: the integration API's table, the resource
// library and trace log, the desktop check, the configuration read, the
// error display and the menu configuration.

#include "integration/groupware/kestoi/kestoi.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/langlib.h"
#include "platform/tracelog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestoi {
namespace {

const ApiCalls kIntegrationApi = {
    vyxapint_desktopIsRunning,
    vyxapint_desktopStart,
    vyxapint_AppIntegrationGetCfg,
    vyxapint_DisplayError,
    vyxapint_appIntOperationProcess,
    vyxapint_appIntOperationFree,
    vyxapint_appIntDocListAddDoc,
    vyxapint_PropertyExchangeGetListByLibraryAndAppType,
    vyxapint_PropertyExchangeGetCfg,
    vyxapint_AssignValueToProfile,
    vyxapint_PartialObjectListFree,
    vyxapint_ProfileFree,
};
const ApiCalls* gApi = &kIntegrationApi;
thread_local bool gFailureShown = false;

constexpr int32_t kNotRunning1 = -1, kNotRunning2 = -2;
constexpr std::size_t kMessageSize = 512;
constexpr char kSeparator = '\x04';

}  // namespace

const ApiCalls& api() { return *gApi; }
void setApiCalls(const ApiCalls* calls) { gApi = calls ? calls : &kIntegrationApi; }

plat::ModuleHandle resources()
{
    static const plat::ModuleHandle handle = vyxutil_utilGetLanguageDllHandle("QanRscs");
    return handle;
}

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanKestoI");
    return log;
}

std::string rscText(UINT id, std::size_t most)
{
    std::string text;
    if (plat::loadString(resources(), id, text) != 0)
        return {};
    if (text.size() > most)
        text.resize(most);
    return text;
}

HRESULT asHresult(int32_t code)
{
    return code > 0 ? plat::hresult(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFF)) : static_cast<HRESULT>(code);
}

bool desktopReady(HWND window)
{
    const auto running = [] {
        const int32_t r = api().desktopIsRunning();
        return r != kNotRunning1 && r != kNotRunning2;
    };
    if (running())
        return true;
    api().desktopStart(window.id);
    return running();
}

int32_t readConfiguration(AppIntegrationCfg* cfg, const char* library)
{
    std::memset(static_cast<void*>(cfg), 0, sizeof *cfg);
    const int32_t r = api().desktopIsRunning();
    if (r == kNotRunning1 || r == kNotRunning2)
        return r;
    return api().appIntegrationGetCfg(reinterpret_cast<DmObj*>(cfg), nullptr, library ? library : "", kAppTypeGroupware);
}

bool failureShown() { return gFailureShown; }
void markFailureShown() { gFailureShown = true; }
void clearFailureShown() { gFailureShown = false; }

void showError(HWND window, HRESULT hr, UINT messageId, const char* argument)
{
    gFailureShown = true;
    VyxErrorBlock record;
    std::memset(&record, 0, sizeof record);
    record.dwSource = kVyxErrorSourceSystem;
    record.hrCode = hr;
    record.lNativeCode = hr;
    record.system.dwHexNumber = 1;
    vyxutil_utlRscFormatMsg(record.system.achText, kMessageSize + 1, resources(), messageId, argument ? argument : "");
    api().displayError(&record, nullptr, static_cast<int32_t>(window.id));
}

std::string menuConfigText(const AppIntegrationCfg& cfg)
{
    std::string text;
    for (std::size_t i = 0; i < kMenuEntryCount; ++i) {
        const AppIntSettingsC& e = cfg.area.settings.settingsC[i];
        // The label runs on into the three bytes after its field (68 in all).
        const std::string label(e.achName, ::strnlen(e.achName, sizeof e.achName + sizeof e.pad));
        text += std::to_string(e.dwFlags & 15);
        text += kSeparator;
        text += label;
        text += kSeparator;
    }
    return text;
}

bool mappingCoversForm(const std::string& formNames, const std::string& formName)
{
    if (formName.empty())
        return false;
    const std::size_t at = formNames.find(formName);
    if (at == std::string::npos)
        return false;
    const std::size_t after = at + formName.size();
    return after == formNames.size() || formNames[after] == '|';
}

bool sameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int32_t selectLibraryNamed(UINT appNameId, HWND window, std::string* library)
{
    VyxAppIntOperation op;
    std::memset(&op, 0, sizeof op);
    op.opCmd = vyxAppIntOpCmdLibrarySelect;
    op.callFlags = VYXAPPINT_CALL_SET;
    op.appType = kAppTypeGroupware;
    op.hWndParent = window.id;
    std::snprintf(op.achAppName, sizeof op.achAppName, "%s", rscText(appNameId, 260).c_str());
    int32_t r = api().operationProcess(&op);
    if (r == 0)
        r = op.opStatus;
    if (r == 0)
        *library = fieldText(op.u.library.achLibrary, sizeof op.u.library.achLibrary).substr(0, 64);
    api().operationFree(&op);
    return r;
}

}  // namespace kestoi
