// integration/office/framework/comface.cpp — the host's application object
// (Name and Version by name, the object model under the host's interface id)
// and the custom array of the add-in calls.

#include "integration/office/framework/comface.h"

#include "platform/bstr.h"
#include "platform/comserver.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace office {

namespace {

// Presents the host application to add-ins as a COM object that answers Name and Version by late
// binding and hands C++ callers the model behind it. A late-bound caller turns a name into one of
// these ids with GetIDsOfNames and passes the id to Invoke. One class serves document hosts and
// hosts that have only an identity, depending on which factory made it. The array for add-in calls
// is built separately at the end.
constexpr DISPID kDispName = 1;
constexpr DISPID kDispVersion = 2;

class HostApplicationObject final : public IHostApplication {
public:
    HostApplicationObject(std::shared_ptr<HostIdentity> model, Application* document, const IID& hostIid)
        : model_(std::move(model)), document_(document), hostIid_(hostIid)
    {
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The host's own interface id gets the same pointer as IDispatch, so a caller asking for
        // it finds the IHostApplication layout and reaches members through Invoke.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == hostIid_) {
            *object = static_cast<IHostApplication*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ no longer exists once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        const std::string name = plat::bstrToUtf8(names[0]);
        if (strcasecmp(name.c_str(), "Name") == 0)
            ids[0] = kDispName;
        else if (strcasecmp(name.c_str(), "Version") == 0)
            ids[0] = kDispVersion;
        else {
            ids[0] = plat::DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    HRESULT Invoke(DISPID member, REFIID, plat::LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        // Either bit is enough, since late-bound callers often send both for a plain read: 1 | 2 =
        // 3 passes, while a property put (4) is refused.
        if (!(flags & (plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET)))
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        std::string value;
        // The model reports failure by throwing HostError, which must not cross the COM boundary,
        // so its HRESULT becomes the return value.
        try {
            if (member == kDispName)
                value = model_->name();
            else if (member == kDispVersion)
                value = model_->version();
            else
                return DISP_E_MEMBERNOTFOUND;
        } catch (const HostError& e) {
            return e.hr;
        }
        // A null result is allowed; the model has been read by then, so its errors are still
        // reported. The string placed here belongs to the caller.
        if (result) {
            plat::VariantInit(result);
            result->vt = plat::VT_BSTR;
            result->bstrVal = plat::bstrFromUtf8(value);
        }
        return S_OK;
    }
    Application& model() override
    {
        if (!document_)
            throw HostError{E_NOINTERFACE, "not a document host"};
        return *document_;
    }
    HostIdentity& identity() override { return *model_; }

private:
    // Private, so that the object can only end through Release.
    ~HostApplicationObject() = default;
    std::shared_ptr<HostIdentity> model_;
    // Not owning: for a document host it points to the object that model_ keeps alive, otherwise
    // it is null and model() throws.
    Application* document_;
    IID hostIid_;
    // Starts at 1, the reference that the factory's caller receives and must release.
    std::atomic<ULONG> refs_{1};
};

} // namespace

IDispatch* newHostApplicationObject(std::shared_ptr<Application> model, const IID& hostIid)
{
    // Taken before the move, which leaves model empty; calling get() among the constructor's
    // arguments could yield null.
    Application* document = model.get();
    return new HostApplicationObject(std::move(model), document, hostIid);
}

IDispatch* newOtherHostObject(std::shared_ptr<HostIdentity> model, const IID& hostIid)
{
    return new HostApplicationObject(std::move(model), nullptr, hostIid);
}

SAFEARRAY* newCustomArray(int startMethod)
{
    SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 1, 1);
    if (!array)
        return nullptr;
    VARIANT value;
    plat::VariantInit(&value);
    value.vt = plat::VT_I4;
    value.lVal = startMethod;
    // The vector's lower bound is 1, so its single element has index 1, not 0.
    LONG index = 1;
    plat::SafeArrayPutElement(array, &index, &value);
    return array;
}

} // namespace office
