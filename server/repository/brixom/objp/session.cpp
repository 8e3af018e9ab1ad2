// server/repository/brixom/objp/session.cpp — session login and logout under
// the process-wide session lock, the repository's shared object, errors from
// the thread's error information, the administrator connection and the
// library log.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "core/util/oleauto.h"
#include "core/util/sysutil.h"
#include "platform/com.h"
#include "platform/errorinfo.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string.h>
#include <vector>

namespace objp {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanObjP");
    return log;
}

std::uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void traceFailure(int line, const char* text)
{
    plat::traceError(traceLog(), "QanObjP", line, text);
}

Operation::Operation(const ObjpContext* context, const char* name)
    : context_(context), name_(name), start_(tickCount())
{
    plat::traceEntered(traceLog(), name_);
    if (context_)
        vyxdmobj_TraceLogRscFormatMsgSession(1, &context_->session, plat::ModuleHandle{}, kMsgOperationStart, name_);
}

Operation::~Operation()
{
    if (context_)
        vyxdmobj_TraceLogRscFormatMsgSession(1, &context_->session, plat::ModuleHandle{}, kMsgOperationEnd, name_,
                                             static_cast<int>(result_), static_cast<int>(tickCount() - start_));
    plat::traceExiting(traceLog(), name_);
}

plat::Variant textArg(const std::string& text) { return plat::Variant::ofText(text); }

plat::Variant missingArg()
{
    plat::Variant v;
    v.vt = plat::VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

std::string takeText(BSTR text)
{
    std::string out = text ? plat::bstrToUtf8(text) : std::string();
    plat::SysFreeString(text);
    return out;
}

DataObjPtr newDataObj()
{
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    return DataObjPtr(data);
}

}  // namespace objp

using namespace objp;

namespace {

// Login and logout run one at a time in the process. The wait dispatches the
// thread's messages, so that a thread that serves calls goes on serving them.
class ObjpSessionLock {
public:
    HRESULT take()
    {
        std::lock_guard<std::mutex> entry(entry_);
        while (!mutex_.try_lock_for(std::chrono::milliseconds(20)))
            vyxutil_utlPeekMessage();
        return S_OK;
    }
    void give() { mutex_.unlock(); }

private:
    std::mutex entry_;
    std::timed_mutex mutex_;
};

ObjpSessionLock& objpSessionLock()
{
    static ObjpSessionLock lock;
    return lock;
}

class ObjpSessionLockHeld {
public:
    ObjpSessionLockHeld() { objpSessionLock().take(); }
    ~ObjpSessionLockHeld() { objpSessionLock().give(); }
    ObjpSessionLockHeld(const ObjpSessionLockHeld&) = delete;
    ObjpSessionLockHeld& operator=(const ObjpSessionLockHeld&) = delete;
};

// The repository's process-wide shared object. This COM runs every object in
// the creating process without apartments, so one reference held for the
// process stands for the global interface table's entry. Made at the first
// login (taken under the session lock) and kept until the process ends.
HRESULT objpSharedObject(plat::IDispatch** out)
{
    static plat::ComRef<brx::IBrxShared> shared;
    if (!shared.p) {
        const HRESULT hr = plat::CoCreateInstance(brx::CLSID_BrxShared, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                  brx::IID_IBrxShared, shared.out());
        if (FAILED(hr) || !shared.p) {
            OBJP_FAIL("Error getting the shared repository object");
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    shared.p->AddRef();
    *out = shared.p;
    return S_OK;
}

bool objpIsEmpty(const char* text) { return !text || !*text; }

void objpLogoffAndRelease(ObjpContext* context)
{
    if (!context->library)
        return;
    context->library->Logoff();
    context->library->Release();
    context->library = nullptr;
}

// Logs the library object on. A logon refused with the group is not tried
// again without it: the group the session asks for is a restriction, and
// a user that is not a member of it does not get in.
HRESULT objpCatalogLogin(ObjpContext* context, const char* user, const char* encryptedPassword,
                         const char* group, LONG impersonate, VyxErrorBlock* error)
{
    Operation op(context, "vyxobjp_CatalogLogin");
    LibSession& session = context->session;
    session.dwLoginTick = tickCount();
    brx::IBrxLibrary* library = context->library;
    library->Logoff();
    const plat::Variant groupArg = objpIsEmpty(group) ? missingArg() : textArg(group);
    VARIANT_BOOL on = VARIANT_FALSE;
    HRESULT hr = S_OK;
    if (impersonate) {
        // No client identity travels with a call here: the caller is the
        // process's own account, which the repository logs on as option 2.
        hr = library->Logon(missingArg(), missingArg(), groupArg, brx::kLogonAsCaller, &on);
    } else {
        char password[64] = {};
        DWORD size = sizeof password;
        if (!vyxutil_utlStringDecrypt(password, &size, encryptedPassword ? encryptedPassword : "", nullptr, 0))
            std::memset(password, 0, sizeof password);
        password[sizeof password - 1] = 0;
        vyxdmobj_TraceLogRscFormatMsgSession(1, &session, plat::ModuleHandle{}, kMsgConnecting, user);
        {
            plat::Variant passwordArg = textArg(password);
            hr = library->Logon(textArg(user), passwordArg, groupArg, brx::kLogonWithPassword, &on);
        }
        explicit_bzero(password, sizeof password);
        if (SUCCEEDED(hr))
            vyxdmobj_TraceLogRscFormatMsgSession(1, &session, plat::ModuleHandle{}, kMsgConnected, user);
    }
    if (SUCCEEDED(hr) && on != VARIANT_TRUE)
        hr = E_FAIL;
    if (hr == brx::BRX_E_LOGON_REFUSED || hr == brx::BRX_E_GROUP_REFUSED) {
        if (error)
            error->hrCode = kObjpLogonRefused;
        hr = kObjpLogonRefused;
    } else if (FAILED(hr)) {
        vyxobjp_SetVyxError(error, hr, context);
    }
    return op.finish(hr);
}

}  // namespace

HRESULT vyxobjp_SessionLogin(ObjpContext* context, const char* user, const char* encryptedPassword,
                             const char* group, const char* libraryName, LONG impersonate, char* userOut,
                             std::size_t userOutSize, VyxErrorBlock* error)
{
    Operation op(context, "vyxobjp_SessionLogin");
    if (!context)
        return op.finish(E_INVALIDARG);
    ObjpSessionLockHeld lock;
    HRESULT hr = OBJP_GUARDED([&]() -> HRESULT {
        if (!impersonate && objpIsEmpty(user))
            return E_FAIL;
        HRESULT step = S_OK;
        if (!context->library) {
            step = plat::CoCreateInstance(brx::CLSID_BrxLibrary, nullptr, plat::CLSCTX_INPROC_SERVER,
                                          brx::IID_IBrxLibrary, reinterpret_cast<void**>(&context->library));
            if (FAILED(step) || !context->library) {
                OBJP_FAIL("Error creating the repository library object");
                context->library = nullptr;
                return FAILED(step) ? step : E_FAIL;
            }
            BSTR name = plat::bstrFromUtf8(libraryName ? libraryName : "");
            step = context->library->put_Name(name);
            plat::SysFreeString(name);
            if (SUCCEEDED(step))
                step = context->library->put_SystemType(vyxLibTypeBrixomDS);
            if (FAILED(step))
                return step;
            plat::ComRef<plat::IDispatch> shared;
            step = objpSharedObject(&shared.p);
            if (FAILED(step))
                return step;
            step = context->library->AttachShared(shared.p);
            if (FAILED(step))
                return step;
        }
        VARIANT_BOOL on = VARIANT_FALSE;
        step = context->library->GetState(brx::kStateLoggedOn, &on);
        if (FAILED(step))
            return step;
        if (on == VARIANT_TRUE)
            context->library->Logoff();
        step = objpCatalogLogin(context, user, encryptedPassword, group, impersonate, error);
        if (FAILED(step))
            return step;
        on = VARIANT_FALSE;
        step = context->library->GetState(brx::kStateLoggedOn, &on);
        if (FAILED(step))
            return step;
        if (on != VARIANT_TRUE)
            return E_FAIL;
        BSTR name = nullptr;
        step = context->library->get_UserName(&name);
        const std::string loggedIn = takeText(name);
        if (FAILED(step))
            return step;
        if (userOut && userOutSize)
            vyxutil_utlSafeStrcpy(userOut, userOutSize, loggedIn.c_str());
        return S_OK;
    });
    if (FAILED(hr) || hr != S_OK) {
        objpLogoffAndRelease(context);
        if (!FAILED(hr))
            hr = E_FAIL;
    }
    return op.finish(hr);
}

HRESULT vyxobjp_SessionLogout(ObjpContext* context)
{
    Operation op(context, "vyxobjp_SessionLogout");
    if (!context)
        return op.finish(S_OK);
    {
        ObjpSessionLockHeld lock;
        OBJP_GUARDED([&]() -> HRESULT {
            if (!context->library)
                return S_OK;
            const bool logging = context->session.lSessionLog == 1;
            std::string name;
            bool named = false;
            if (logging) {
                plat::ComRef<brx::IBrxUser> current;
                BSTR text = nullptr;
                if (SUCCEEDED(context->library->get_CurrentUser(&current.p)) && current.p &&
                    SUCCEEDED(current->get_Name(&text))) {
                    name = takeText(text);
                    named = true;
                    vyxdmobj_TraceLogRscFormatMsgSession(1, &context->session, plat::ModuleHandle{},
                                                         kMsgDisconnecting, name.c_str());
                }
            }
            VARIANT_BOOL on = VARIANT_FALSE;
            if (SUCCEEDED(context->library->GetState(brx::kStateLoggedOn, &on)) && on == VARIANT_TRUE)
                context->library->Logoff();
            context->library->Release();
            context->library = nullptr;
            if (named)
                vyxdmobj_TraceLogRscFormatMsgSession(1, &context->session, plat::ModuleHandle{}, kMsgDisconnected,
                                                     name.c_str());
            return S_OK;
        });
    }
    vyxdmobj_TraceLogRscFormatMsgSession(1, &context->session, plat::ModuleHandle{}, kMsgSessionTime,
                                         static_cast<int>(tickCount() - context->session.dwLoginTick));
    return op.finish(S_OK);
}

HRESULT vyxobjp_SetVyxError(VyxErrorBlock* error, HRESULT result, ObjpContext* context)
{
    if (!error)
        return result;
    error->hrCode = result;
    plat::IErrorInfo* info = nullptr;
    if (plat::GetErrorInfo(0, &info) != S_OK || !info)
        return result;
    // Put back, so that the caller still sees it.
    plat::SetErrorInfo(0, info);
    error->dwSource = kVyxErrorSourceComponent2;
    error->lNativeCode = result;
    std::memset(error->achText, 0, sizeof error->achText);
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description))) {
        const std::string text = takeText(description);
        vyxutil_utlSafeStrcpy(error->achText, 513, text.c_str());
    }
    info->Release();
    if (context && context->session.lSessionLog == 1)
        vyxdmobj_TraceLogRscFormatMsgSession(1, &context->session, plat::ModuleHandle{}, kMsgErrorText,
                                             static_cast<int>(result), error->achText);
    return result;
}

HRESULT vyxobjp_CatalogGetProperty(char* out, std::size_t size, const char* name, brx::IBrxLibrary* library)
{
    if (!out || !size || !name || !library)
        return E_INVALIDARG;
    out[0] = 0;
    return OBJP_GUARDED([&]() -> HRESULT {
        BSTR propertyName = plat::bstrFromUtf8(name);
        plat::ComRef<brx::IBrxProperty> property;
        HRESULT hr = library->GetProperty(propertyName, &property.p);
        plat::SysFreeString(propertyName);
        if (FAILED(hr) || !property.p)
            return FAILED(hr) ? hr : E_FAIL;
        return propertyValueText(out, size, property.p);
    });
}

HRESULT objp::vyxobjp_GetAdminConnection(ObjpContext* admin, ObjpContext* current)
{
    Operation op(current, "vyxobjp_GetAdminConnection");
    if (!admin || !current || !current->library)
        return op.finish(E_INVALIDARG);
    HRESULT hr = OBJP_GUARDED([&]() -> HRESULT {
        std::vector<char> bytes(kDmObjLargestSize);
        auto* libCfg = reinterpret_cast<LibCfg*>(bytes.data());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(libCfg), vyxLibTypeBrixomDS, 1, nullptr);
        vyxutil_utlSafeStrcpy(libCfg->hdr.achName, sizeof libCfg->hdr.achName, "Library Configuration");
        ObjectCmd request{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeBrixomDS, 80, nullptr);
        request.lOperation = 2;
        HRESULT step = vyxobjp_ObjectRead(&request, reinterpret_cast<DmObj*>(libCfg), current);
        if (SUCCEEDED(step) && !(libCfg->dwAdminLoginOptions & 1u))
            step = E_FAIL;
        if (SUCCEEDED(step)) {
            admin->driver = current->driver;
            std::memcpy(static_cast<void*>(&admin->session), &current->session, sizeof admin->session);
            // The copy owns no list of its own.
            std::memset(static_cast<void*>(&admin->session.brixom.groups), 0, sizeof admin->session.brixom.groups);
            admin->library = nullptr;
            admin->searchConnection = nullptr;
            std::memset(admin->achUserName, 0, sizeof admin->achUserName);
            vyxutil_utlSafeStrcpy(admin->session.brixom.achUser, sizeof admin->session.brixom.achUser,
                                  libCfg->achAdminUserId);
            admin->session.brixom.achGroup[0] = 0;
            BSTR name = nullptr;
            step = current->library->get_Name(&name);
            const std::string libraryName = takeText(name);
            if (SUCCEEDED(step)) {
                VyxErrorBlock privateError{};
                step = vyxobjp_SessionLogin(admin, admin->session.brixom.achUser, libCfg->achAdminPassword, "",
                                            libraryName.c_str(), 0, nullptr, 0, &privateError);
            }
        }
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(libCfg));
        return step;
    });
    if (FAILED(hr))
        vyxobjp_SessionLogout(admin);
    return op.finish(hr);
}
