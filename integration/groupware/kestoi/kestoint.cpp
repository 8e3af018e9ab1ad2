// integration/groupware/kestoi/kestoint.cpp — the groupware integration
// object: its identity, the steps every method shares, the menu
// configuration and the module's entry points.

#include "integration/groupware/kestoi/kestoi.h"

#include "integration/groupware/kestoint.h"
#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/langlib.h"
#include "platform/tracelog.h"

#include <cstdarg>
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

// ---- The class ----------------------------------------------------------------------------

namespace {

using groupware::IVyxDmKestoInt;

const plat::DispatchTable& kestoIntTable();

class KestoInt : public plat::DualDispatch<IVyxDmKestoInt, kestoIntTable>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&groupware::IID_IVyxDmKestoInt, static_cast<IVyxDmKestoInt*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmKestoInt*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == groupware::IID_IVyxDmKestoInt ? S_OK : S_FALSE;
    }

    HRESULT AttachDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return attachDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SaveDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return saveDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SendDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return sendDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT ImportDoc(LONG hWndParent) override
    {
        try {
            return importDoc(HWND{static_cast<std::uint32_t>(hWndParent)});
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetMenuConfig(BSTR* menu, LONG) override
    {
        if (menu == nullptr)
            return E_POINTER;
        try {
            auto cfg = std::make_unique<AppIntegrationCfg>();
            const int32_t r = readConfiguration(cfg.get(), "");
            if (r != 0) {
                const HRESULT hr = asHresult(r);
                plat::tracef(traceLog(), plat::kTraceError, "Failed to get Kesto Config object. [HRESULT: 0x%X]",
                             static_cast<unsigned>(hr));
                return hr;
            }
            BSTR text = plat::bstrFromUtf8(menuConfigText(*cfg));
            if (text == nullptr)
                return E_OUTOFMEMORY;
            *menu = text;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
};

const plat::DispatchTable& kestoIntTable()
{
    using T = plat::DispatchTableOf<IVyxDmKestoInt>;
    static const plat::DispatchTable table(groupware::IID_IVyxDmKestoInt,
                                           {
                                               T::method<&IVyxDmKestoInt::AttachDoc>("AttachDoc", 1, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::SaveDoc>("SaveDoc", 2, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::SendDoc>("SendDoc", 3, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::ImportDoc>("ImportDoc", 4),
                                               T::method<&IVyxDmKestoInt::GetMenuConfig>("GetMenuConfig", 5),
                                           });
    return table;
}

constexpr const char* kDisplay = "ORV TLXQAN Kesto Integration";
const plat::ComClassRegistration kRegistration = {groupware::CLSID_VyxDmKestoInt,
                                                  kDisplay,
                                                  "ORV.TLXQAN.Kesto.Integration.1",
                                                  "ORV.TLXQAN.Kesto.Integration",
                                                  "Apartment",
                                                  "{51414EC0-524B-11D3-A495-00104BF94A28}",
                                                  true,
                                                  false};
const plat::ComClassEntry kClasses[] = {{kRegistration, plat::createComObject<KestoInt>}};

// Process attach: the resource library taken, the client's folder on the path.
struct ModuleLoad {
    ModuleLoad()
    {
        resources();
        appendClientFolderToPath();
    }
} gModuleLoad;

}  // namespace

HRESULT createIntegrationObject(REFIID iid, void** object) { return plat::createComObject<KestoInt>(nullptr, iid, object); }

}  // namespace kestoi

using kestoi::kClasses;
QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
