// platform/errorinfo.cpp — the error object and the thread's slot for it.

#include "platform/errorinfo.h"

#include "platform/comserver.h"

#include <cstring>
#include <new>
#include <utility>

namespace plat {
namespace {

// Holds the texts and numbers that describe a failure, and passes them from the failing method to
// its caller through one slot per thread. CreateErrorInfo makes an object, its setters fill it,
// and SetErrorInfo puts it in the slot; GetErrorInfo moves it out again, so one failure is read
// once. reportError runs the first half of that path and takeErrorDescription the second. The slot
// owns one reference, and being thread-local it needs no lock.
class ErrorObject : public IErrorInfo, public ICreateErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // Each cast picks the matching base subobject: with two interface bases the two pointers
        // differ, so a bare this would not do.
        return interfaceOf(iid, {{&IID_IErrorInfo, static_cast<IErrorInfo*>(this)},
                                 {&IID_ICreateErrorInfo, static_cast<ICreateErrorInfo*>(this)}});
    }

    HRESULT GetGUID(GUID* guid) override
    {
        if (guid == nullptr)
            return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* text) override { return copyOut(source_, text); }
    HRESULT GetDescription(BSTR* text) override { return copyOut(description_, text); }
    HRESULT GetHelpFile(BSTR* text) override { return copyOut(helpFile_, text); }
    HRESULT GetHelpContext(DWORD* context) override
    {
        if (context == nullptr)
            return E_INVALIDARG;
        *context = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override
    {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return copyIn(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return copyIn(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return copyIn(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override
    {
        helpContext_ = context;
        return S_OK;
    }

private:
    // A text that was never set comes out as null with S_OK, not as an error. Otherwise the caller
    // gets a fresh BSTR to free.
    static HRESULT copyOut(const Bstr& from, BSTR* to)
    {
        if (to == nullptr)
            return E_INVALIDARG;
        *to = nullptr;
        if (from.get() == nullptr)
            return S_OK;
        *to = SysAllocStringLen(from.get(), from.length());
        return *to ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT copyIn(Bstr& to, LPOLESTR from)
    {
        // The copy is made before the old text is let go, so running out of memory leaves the old
        // text in place. A null argument clears the field.
        BSTR copy = from ? SysAllocString(from) : nullptr;
        if (from && !copy)
            return E_OUTOFMEMORY;
        to.reset(copy);
        return S_OK;
    }

    GUID guid_{};
    Bstr source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadErrorSlot {
    IErrorInfo* info = nullptr;
    ~ThreadErrorSlot()
    {
        if (info)
            info->Release();
    }
};
thread_local ThreadErrorSlot threadError;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) noexcept
{
    if (out == nullptr)
        return E_INVALIDARG;
    return ComObject<ErrorObject>::create(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(out));
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) noexcept
{
    if (reserved != 0)
        return E_INVALIDARG;
    // AddRef comes before the old object's Release; setting the object already in the slot would
    // otherwise risk destroying it.
    if (info)
        info->AddRef();
    if (IErrorInfo* old = std::exchange(threadError.info, info))
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out) noexcept
{
    if (out == nullptr || reserved != 0)
        return E_INVALIDARG;
    *out = std::exchange(threadError.info, nullptr);
    return *out ? S_OK : S_FALSE;
}

HRESULT reportError(REFIID iid, const char* source, const char* description, HRESULT failure) noexcept
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return failure;
    create->SetGUID(iid);
    Bstr sourceText(bstrFromUtf8(source)), descriptionText(bstrFromUtf8(description));
    create->SetSource(sourceText.get());
    create->SetDescription(descriptionText.get());
    IErrorInfo* info = nullptr;
    // Three references exist inside this block: create's, info's and the slot's. The two Release
    // calls leave the slot's as the last one.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return failure;
}

std::string takeErrorDescription() noexcept
{
    IErrorInfo* info = nullptr;
    // The object leaves the slot here, even if reading its description fails below.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    std::string words;
    // Building the string can throw, and this function is noexcept; catching also lets the Release
    // below run.
    try {
        Bstr description;
        if (SUCCEEDED(info->GetDescription(description.out())))
            words = description.utf8();
    } catch (...) {
        words.clear();
    }
    info->Release();
    return words;
}

void fillExceptionInfo(EXCEPINFO* exception, HRESULT failure, IErrorInfo* info) noexcept
{
    if (exception == nullptr)
        return;
    // Zeroing first leaves null in each text the error object does not supply, so the caller can
    // free all three alike.
    std::memset(exception, 0, sizeof *exception);
    exception->scode = failure;
    if (info == nullptr)
        return;
    // The error object is only read; its reference stays with the caller.
    info->GetSource(&exception->bstrSource);
    info->GetDescription(&exception->bstrDescription);
    info->GetHelpFile(&exception->bstrHelpFile);
    info->GetHelpContext(&exception->dwHelpContext);
}

} // namespace plat
