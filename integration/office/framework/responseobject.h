// integration/office/framework/responseobject.h — the COM face of a host's
// response object (IAppResponse with error information) and its
// registration: the class, the host's add-in key and the host keys by which
// the add-in finds the class.
#pragma once

#include "integration/office/framework/appresponse.h"
#include "integration/office/framework/comface.h"
#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"

#include <memory>
#include <string>
#include <vector>

namespace office {

// Writes the host's add-in key (LoadBehavior 3) and the host keys, each
// removed and written anew. The first failure is the result; what can be
// written is written.
HRESULT registerHostKeys(const char* hostWord, const std::vector<std::string>& hostKeys, const char* progId);
HRESULT unregisterHostKeys(const char* hostWord, const std::vector<std::string>& hostKeys);
// The major version of the office installed on this machine; 0 when unknown.
int installedOfficeMajor();
// "<hostWord>.Application.9" to 11, and "<officeWord>.Application.<major>"
// of the office installed here (the word its application name ends in).
std::vector<std::string> hostVersionKeys(const char* hostWord, const char* officeWord);

// A host library's DllRegisterServer: its classes, then its add-in key and
// host keys (hostVersionKeys); the first failure is the result. And its
// DllUnregisterServer. Compiled into each host library, so that the classes
// name that library's file.
HRESULT registerHostLibrary(const plat::ComClassEntry* classes, std::size_t count, const char* hostWord,
                            const char* officeWord, const char* progId);
HRESULT unregisterHostLibrary(const plat::ComClassEntry* classes, std::size_t count, const char* hostWord,
                              const char* officeWord);

// Connects a document host's response object; a host of another object
// model gives an overload beside its response class.
template <class T>
HRESULT connectHost(T& response, IHostApplication& host)
{
    return response.doBehavior(&host.model(), 0);
}

// T: an AppResponse of a host, made from nothing; hostIid: the host's
// application interface, asked of the object DoBehavior is given.
template <class T, const IID& hostIid>
class ResponseObject : public IAppResponse, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IAppResponse, static_cast<IAppResponse*>(this)},
                                       {&IID_IDispatch, static_cast<IAppResponse*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IAppResponse ? S_OK : S_FALSE; }

    HRESULT DisplayMessage(BSTR message) override { return response_.displayMessage(plat::bstrToUtf8(message)); }
    HRESULT DoBehavior(IDispatch* object, VARIANT* eventMap) override
    {
        if (!eventMap || eventMap->vt != plat::VT_I2)
            return S_OK;   // a call from inside an event this object raised
        const int what = eventMap->iVal;
        if (what == 0) {
            if (!object)
                return E_POINTER;
            IHostApplication* host = nullptr;
            if (FAILED(object->QueryInterface(hostIid, reinterpret_cast<void**>(&host))) || !host)
                return E_NOINTERFACE;
            if (host_)
                host_->Release();
            host_ = host;
            return connectHost(response_, *host_);
        }
        if (what == 4) {
            const HRESULT hr = response_.doBehavior(nullptr, 4);
            if (host_) {
                host_->Release();
                host_ = nullptr;
            }
            return hr;
        }
        return S_OK;
    }

    T& response() noexcept { return response_; }

protected:
    ~ResponseObject()
    {
        if (host_)
            host_->Release();
    }

private:
    T response_;
    IHostApplication* host_ = nullptr;
};

} // namespace office
