// integration/office/addin/addin.cpp — QanAddin: the add-in every office host
// loads. It finds which host and version it runs in, creates that host's
// response object by the ProgID the user's registry names for it, and tells
// it to connect and, at the end, to disconnect.

#include "integration/office/framework/comface.h"

#include "core/util/langdll.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using office::IAppResponse;
using office::IDTExtensibility2;

// Serves one COM class that passes a host's life-cycle calls on to a response object. OnConnection
// keeps the host's application and reads the start method; OnStartupComplete finds and connects
// the response object, and OnConnection calls it itself when the host is already running.
// OnBeginShutdown disconnects and releases that object, and has to come before OnDisconnection
// gives the application back. The start method and the passive flag are shared by every MyAddin in
// the process, while the application and response pointers belong to each object.
constexpr CLSID kAddinClsid = plat::guidLiteral("{51414ED0-524B-11D3-A495-00104BF94A28}");
constexpr const char* kAddinProgId = "ORV.TLXQAN.Office.Addin";
constexpr const char* kAddinDescription = "ORV TLXQAN Office Addin";
// The same id stands in kAddinClsid, here and in the CLSID value DllRegisterServer writes. All
// three must agree, or the ProgID would lead to a class this module does not serve.
constexpr const char* kClassKey = "CLSID\\{51414ED0-524B-11D3-A495-00104BF94A28}";
constexpr const char* kHostKeysRoot = "Software\\ORV\\Tq5 Corvane\\Office Addin\\";
constexpr DWORD kProgIdLongest = 512;
constexpr plat::LCID kUserLocale = 0x0400;

// Module state: the host's start method, and the passive state after a
// failed start-up, for the life of the module in the process.
int g_iStartMethod = 0;
// Set when a start-up fails and not reset afterwards: from then on no MyAddin in this process
// looks for a response object, so the message box is not shown again.
bool g_bNonCertified = false;

QanTraceLog& addinLog()
{
    static QanTraceLog log("QanAddin");
    return log;
}

void traceLine(int line, const char* text) { plat::traceError(addinLog(), "MyAddin", line, text); }

std::string resourceText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text);
    return text;
}

// A property of the host's application object by name, as text.
HRESULT hostProperty(IDispatch* application, const char* name, std::string& value)
{
    plat::Bstr wide = plat::Bstr::fromUtf8(name);
    LPOLESTR names[] = {wide.get()};
    DISPID id = plat::DISPID_UNKNOWN;
    if (HRESULT hr = application->GetIDsOfNames(plat::GUID_NULL, names, 1, kUserLocale, &id); FAILED(hr))
        return hr;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    plat::Variant result;
    // Both flags are passed because an automation server may offer the name as a method or as a
    // property.
    if (HRESULT hr = application->Invoke(id, plat::GUID_NULL, kUserLocale,
                                         plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                         nullptr);
        FAILED(hr))
        return hr;
    // Nothing is converted: a version handed over as the number 16 instead of the text "16.0" ends
    // here, and value stays as the caller left it.
    if (result.vt != plat::VT_BSTR)
        return plat::DISP_E_TYPEMISMATCH;
    value = plat::bstrToUtf8(result.bstrVal);
    return S_OK;
}

class MyAddin : public IDTExtensibility2 {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // IDTExtensibility2 derives from IDispatch, so both ids are answered with the same
        // pointer.
        return plat::interfaceOf(iid, {{&office::IID_IDTExtensibility2, static_cast<IDTExtensibility2*>(this)},
                                       {&IID_IDispatch, static_cast<IDTExtensibility2*>(this)}});
    }
    // The hosts call the add-in through its slots only.
    HRESULT GetTypeInfoCount(UINT*) override { return E_FAIL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return E_FAIL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_FAIL;
    }

    HRESULT OnConnection(IDispatch* application, int connectMode, IDispatch*, SAFEARRAY** custom) override
    {
        if (!application) {
            traceLine(__LINE__, "Application is NULL");
            return E_POINTER;
        }
        // The new reference is taken before the old one is dropped: if the host passes the pointer
        // already held, releasing first could destroy the object.
        application->AddRef();
        if (parentApp_)
            parentApp_->Release();
        parentApp_ = application;
        g_iStartMethod = startMethodOf(custom);
        if (g_iStartMethod != 1) {
            traceLine(__LINE__, "g_iStartMethod != 1");
            return S_OK;
        }
        // Mode 1 is a load at the host's own start, and the host calls OnStartupComplete itself
        // when it is ready. In another mode, such as 0 for a load into a running host, that call
        // is made here.
        if (connectMode != 1) {
            traceLine(__LINE__, "Calling OnStartiupComplete");
            OnStartupComplete(custom);
        }
        return S_OK;
    }

    HRESULT OnDisconnection(int removeMode, SAFEARRAY** custom) override
    {
        if (g_bNonCertified) {
            traceLine(__LINE__, "g_bNonCertified is true");
            releaseParent();
            return S_OK;
        }
        // Mode 0 is the host closing, which announces itself through OnBeginShutdown beforehand.
        // When the add-in alone is unloaded, that step is done here, while the application is
        // still held.
        if (removeMode != 0) {
            traceLine(__LINE__, "Calling OnBeginShutDown");
            OnBeginShutdown(custom);
        }
        traceLine(__LINE__, "Releasing m_pParentApp");
        releaseParent();
        return S_OK;
    }

    HRESULT OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }

    HRESULT OnStartupComplete(SAFEARRAY**) override
    {
        if (g_iStartMethod != 1) {
            traceLine(__LINE__, "g_iStartMethog != 1");
            return S_OK;
        }
        if (response_ || g_bNonCertified)
            return S_OK;   // started already, or passive for good
        // Success with a null pointer counts as a failure too, since tellResponse uses response_
        // without checking it.
        if (FAILED(findResponseObject(&response_)) || !response_) {
            traceLine(__LINE__, "could not get supporting application object");
            plat::messageBox(plat::WindowHandle{}, resourceText(13102), resourceText(13101), plat::MB_OK | plat::MB_ICONSTOP);
            g_bNonCertified = true;
            // The host gets S_OK even now; the failure shows in the message box, the trace and the
            // passive flag.
            return S_OK;
        }
        traceLine(__LINE__, "Call DoBehaviour");
        tellResponse(kConnect);
        return S_OK;
    }

    HRESULT OnBeginShutdown(SAFEARRAY**) override
    {
        if (g_bNonCertified) {
            traceLine(__LINE__, "g_bNonCertified is true");
            return S_OK;
        }
        if (g_iStartMethod != 1) {
            traceLine(__LINE__, "g_iStartMethod is not 1");
            return S_OK;
        }
        if (response_) {
            traceLine(__LINE__, "Calling DoBehaviour");
            // The disconnect goes out while parentApp_ is still held, because DoBehavior is handed
            // that pointer. Clearing response_ afterwards keeps a repeated call or the destructor
            // from releasing it twice.
            tellResponse(kDisconnect);
            response_->Release();
            response_ = nullptr;
        }
        return S_OK;
    }

protected:
    // Gives back whatever is still held when the host drops the add-in without the closing calls;
    // no disconnect is sent from here.
    ~MyAddin()
    {
        if (response_)
            response_->Release();
        releaseParent();
    }

private:
    // Reads the element at index 1, not 0, and converts it to a 32-bit integer, so a short 1 and
    // the text "1" both give 1. A missing array, a missing element or a value that will not
    // convert gives 0, and as only 1 starts the add-in, it then stays idle.
    static int startMethodOf(SAFEARRAY** custom)
    {
        if (!custom || !*custom)
            return 0;
        LONG index = 1;
        plat::Variant element;
        if (FAILED(plat::SafeArrayGetElement(*custom, &index, &element)))
            return 0;
        plat::Variant asInt;
        if (FAILED(plat::VariantChangeType(&asInt, &element, 0, plat::VT_I4)))
            return 0;
        return asInt.lVal;
    }

    static constexpr SHORT kConnect = 0;
    static constexpr SHORT kDisconnect = 4;
    void tellResponse(SHORT what)
    {
        VARIANT behaviour;
        plat::VariantInit(&behaviour);
        behaviour.vt = plat::VT_I2;
        behaviour.iVal = what;
        response_->DoBehavior(parentApp_, &behaviour);
    }

    void releaseParent()
    {
        if (parentApp_) {
            parentApp_->Release();
            parentApp_ = nullptr;
        }
    }

    // Builds the key under HKEY_CURRENT_USER from the last word of the host's name and its major
    // version: "Microsoft Excel" with "16.0" gives a key ending in "Excel.Application.16". The
    // ProgID value found there names the class to create. On success the caller owns the reference
    // in out.
    HRESULT findResponseObject(IAppResponse** out)
    {
        std::string key = kHostKeysRoot, name, version;
        if (HRESULT hr = hostProperty(parentApp_, "Name", name); FAILED(hr)) {
            traceLine(__LINE__, "Failed to get the name property");
            return hr;
        }
        const std::size_t blank = name.find_last_of(' ');
        key += blank == std::string::npos ? name : name.substr(blank + 1);
        key += ".Application.";
        if (HRESULT hr = hostProperty(parentApp_, "Version", version); FAILED(hr)) {
            traceLine(__LINE__, "failed to get version");
            return hr;
        }
        int major = 0, minor = 0;
        // Only the major number goes into the key. Text that does not begin with a number leaves
        // major at 0, so the key then ends in ".0".
        std::sscanf(version.c_str(), "%d.%d", &major, &minor);
        key += std::to_string(major);
        plat::RegistryKey opened{};
        if (plat::regOpenKey(plat::HKEY_CURRENT_USER, key.c_str(), plat::KEY_QUERY_VALUE, &opened) != 0) {
            traceLine(__LINE__, "Could not open registry key");
            return E_FAIL;
        }
        // The query is told of 512 bytes, one fewer than the buffer has. The last byte therefore
        // stays zero, and the text is terminated even if the stored value fills the space without
        // a terminator.
        char progId[kProgIdLongest + 1] = {};
        DWORD size = kProgIdLongest, type = 0;
        const DWORD read = plat::regQueryValue(opened, "ProgID", &type, progId, &size);
        // Closed before the result is looked at, so the failure return below does not leak the
        // key.
        plat::regCloseKey(opened);
        if (read != 0 || type != plat::REG_SZ) {
            traceLine(__LINE__, "Could not query registry value");
            return E_FAIL;
        }
        CLSID clsid{};
        if (HRESULT hr = plat::clsidFromProgId(progId, &clsid); FAILED(hr)) {
            traceLine(__LINE__, "Could not get CLSID");
            return hr;
        }
        if (HRESULT hr = plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, office::IID_IAppResponse,
                                                reinterpret_cast<void**>(out));
            FAILED(hr)) {
            traceLine(__LINE__, "CoCreateInstance failed");
            return hr;
        }
        return S_OK;
    }

    IDispatch* parentApp_ = nullptr;
    IAppResponse* response_ = nullptr;
};

HRESULT createAddin(IUnknown* outer, REFIID iid, void** object) noexcept
{
    // The add-in is never part of another object.
    if (outer) {
        if (object)
            *object = nullptr;
        return plat::CLASS_E_NOAGGREGATION;
    }
    return plat::ComObject<MyAddin>::create(nullptr, iid, object);
}

const plat::ComClassRegistration kAddinRegistration = {
    kAddinClsid, kAddinDescription, kAddinProgId, nullptr, nullptr, nullptr, false, false};
const plat::ComClassEntry kClasses[] = {{kAddinRegistration, createAddin}};

// One default value under HKEY_CLASSES_ROOT; the key is made when missing.
DWORD writeDefault(const std::string& path, const std::string& value)
{
    plat::RegistryKey key{};
    if (DWORD error = plat::regCreateKey(plat::HKEY_CLASSES_ROOT, path.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr))
        return error;
    // The length counts the terminating zero, as REG_SZ data requires: a value of 10 characters is
    // written as 11 bytes.
    const DWORD error = plat::regSetValue(key, nullptr, plat::REG_SZ, value.c_str(),
                                          static_cast<DWORD>(value.size() + 1));
    plat::regCloseKey(key);
    return error;
}

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

// Writes every key it can and reports the first that could not be made:
// a registration that looks complete but is not would leave the hosts
// without the add-in and nobody told.
QAN_EXPORT_C HRESULT DllRegisterServer()
{
    const std::string module = plat::comServerModulePath();
    if (module.empty())
        return E_FAIL;
    const std::pair<std::string, std::string> keys[] = {
        {kClassKey, kAddinDescription},
        {std::string(kClassKey) + "\\InprocServer32", module},
        {std::string(kClassKey) + "\\ProgID", kAddinProgId},
        {kAddinProgId, kAddinDescription},
        {std::string(kAddinProgId) + "\\CLSID", "{51414ED0-524B-11D3-A495-00104BF94A28}"},
    };
    DWORD first = 0;
    for (const auto& [path, value] : keys)
        if (DWORD error = writeDefault(path, value); error != 0 && first == 0)
            first = error;
    // Wraps the Win32 error in an HRESULT: access denied, 5, becomes 0x80070005.
    return first == 0 ? S_OK : plat::hresult(0x80070000u | (first & 0xFFFFu));
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // Both results are ignored, so unregistering succeeds even when the keys are already gone.
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kClassKey);
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kAddinProgId);
    return S_OK;
}
