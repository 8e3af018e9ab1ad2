// viewer/frames/embedding.cpp — the embedded viewer document, by name.
#include "viewer/frames/embedding.h"

#include "viewer/document/viewdoc.h"
#include "viewer/frames/inplaceserver.h"

#include "platform/utf16.h"
#include "platform/variant.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace viewer {
namespace {

// Lets a container program drive a viewer document through automation: GetIDsOfNames turns a
// member name into a number, and Invoke checks the arguments and carries out that member. One
// object holds both the document and the in-place server working on it, so they share one
// lifetime. For activation the container's window ids are wrapped in a small object that exists
// just for that call. The last Release deletes the document, through the window thread's callback
// if there is one, and then reports the end.
enum Member : plat::DISPID { kAddFile = 1, kPageCount, kActivateInPlace, kDeactivate, kInPlaceActive };

struct MemberName {
    std::u16string_view name;
    plat::DISPID id;
};
// A name has to match exactly, including case. A new member needs its number in the enum, a row
// here and a case in Invoke.
constexpr MemberName kMembers[] = {{u"AddFile", kAddFile},
                                   {u"PageCount", kPageCount},
                                   {u"ActivateInPlace", kActivateInPlace},
                                   {u"Deactivate", kDeactivate},
                                   {u"InPlaceActive", kInPlaceActive}};

// The container's windows as it named them.
class NamedWindows final : public IInPlaceContainer {
public:
    NamedWindows(std::uint64_t frame, std::uint64_t document) : frame_(frame), document_(document) {}
    plat::HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (iid != plat::IID_IUnknown && iid != IID_IInPlaceContainer)
            return *object = nullptr, plat::E_NOINTERFACE;
        *object = static_cast<IInPlaceContainer*>(this);
        return plat::S_OK;
    }
    // Invoke keeps this object on its stack, so references are not counted: the constant 1 means
    // that Release never deletes, and QueryInterface has no count to raise.
    plat::ULONG AddRef() override { return 1; }
    plat::ULONG Release() override { return 1; }
    plat::HRESULT GetWindows(std::uint64_t* frame, std::uint64_t* document) override
    {
        *frame = frame_;
        *document = document_;
        return plat::S_OK;
    }

private:
    std::uint64_t frame_, document_;
};

// A whole number of an argument, as automation converts it.
bool longOf(const plat::VARIANT& v, std::int64_t* out)
{
    // The value goes through a double and the cast then cuts the fraction towards zero: 12.7 gives
    // 12 and -3.5 gives -3. On failure the output is left untouched.
    plat::Variant converted;
    if (FAILED(plat::VariantChangeType(&converted, &v, 0, plat::VT_R8)))
        return false;
    *out = static_cast<std::int64_t>(converted.dblVal);
    return true;
}

class EmbeddedDocument final : public plat::IDispatch {
public:
    EmbeddedDocument(InPlaceFrameHost host, OnWindowThread onThread, std::function<void()> ended)
        : server_(document_, std::move(host)), onThread_(std::move(onThread)), ended_(std::move(ended))
    {
    }

    plat::HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return plat::E_POINTER;
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch)
            return *object = nullptr, plat::E_NOINTERFACE;
        *object = static_cast<plat::IDispatch*>(this);
        // A successful query gives the caller a reference of its own, to be given back with
        // Release.
        AddRef();
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override
    {
        // The atomic decrement is read once into a local: just one caller can see zero, and the
        // return value does not need the object, which may be gone by then.
        const plat::ULONG left = --refs_;
        if (left == 0) {
            // Both callbacks are moved out first because the members die with the object, while
            // onThread is still running during the deletion and ended is called after it. As
            // onThread waits for its call, ended runs when the document is already destroyed.
            const std::function<void()> ended = std::move(ended_);
            const OnWindowThread onThread = std::move(onThread_);
            if (onThread)
                onThread([this] { delete this; });
            else
                delete this;
            if (ended)
                ended();
        }
        return left;
    }

    plat::HRESULT GetTypeInfoCount(plat::UINT* count) override
    {
        // Zero says that there is no type information, so a caller has to find the members by
        // name.
        if (count)
            *count = 0;
        return plat::S_OK;
    }
    plat::HRESULT GetTypeInfo(plat::UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    plat::HRESULT GetIDsOfNames(plat::REFIID, plat::LPOLESTR* names, plat::UINT count, plat::LCID,
                                plat::DISPID* ids) override
    {
        plat::HRESULT hr = plat::S_OK;
        // Every name is resolved even after a failure: "PageCount" with an unknown second name
        // fills in 2 and DISPID_UNKNOWN, and the call as a whole returns DISP_E_UNKNOWNNAME.
        for (plat::UINT i = 0; i < count; ++i) {
            ids[i] = plat::DISPID_UNKNOWN;
            for (const MemberName& m : kMembers)
                if (names[i] && m.name == names[i])
                    ids[i] = m.id;
            if (ids[i] == plat::DISPID_UNKNOWN)
                hr = plat::DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    plat::HRESULT Invoke(plat::DISPID member, plat::REFIID, plat::LCID, plat::WORD, plat::DISPPARAMS* params,
                         plat::VARIANT* result, plat::EXCEPINFO*, plat::UINT* argumentError) override
    {
        const plat::UINT count = params ? params->cArgs : 0;
        // Arguments come last first.
        const auto arg = [&](plat::UINT i) -> const plat::VARIANT& { return params->rgvarg[count - 1 - i]; };
        const auto expect = [&](plat::UINT n) { return count == n; };
        bool answer = false;
        switch (member) {
        case kAddFile: {
            if (!expect(1))
                return plat::DISP_E_BADPARAMCOUNT;
            plat::Variant text;
            if (FAILED(plat::VariantChangeType(&text, &arg(0), 0, plat::VT_BSTR))) {
                if (argumentError)
                    *argumentError = 0;
                return plat::DISP_E_TYPEMISMATCH;
            }
            const std::string path = plat::toUtf8(plat::bstrView(text.bstrVal));
            // Success is judged by growth: 3 pages before and 5 after answer true. An empty path
            // is not passed on and answers false.
            const std::uint16_t before = document_.TotalPages();
            if (!path.empty())
                document_.AddFileToDocument(path.c_str(), nullptr);
            answer = document_.TotalPages() > before;
            break;
        }
        case kPageCount:
            if (result) {
                result->vt = plat::VT_I4;
                result->lVal = document_.TotalPages();
            }
            return plat::S_OK;
        case kActivateInPlace: {
            if (!expect(6))
                return plat::DISP_E_BADPARAMCOUNT;
            std::int64_t n[6];
            for (plat::UINT i = 0; i < 6; ++i)
                if (!longOf(arg(i), &n[i])) {
                    // The position is reported in the reversed order of rgvarg: the second of six
                    // arguments, i = 1, is position 4.
                    if (argumentError)
                        *argumentError = count - 1 - i;
                    return plat::DISP_E_TYPEMISMATCH;
                }
            // The order is frame window, document window, left, top, right, bottom. Negative ids
            // are refused before the cast to unsigned; equal edges, an empty rectangle, are
            // accepted.
            if (n[0] < 0 || n[1] < 0 || n[4] < n[2] || n[5] < n[3])
                return plat::E_INVALIDARG;
            NamedWindows windows(static_cast<std::uint64_t>(n[0]), static_cast<std::uint64_t>(n[1]));
            const plat::gdi::RECT position{static_cast<int>(n[2]), static_cast<int>(n[3]), static_cast<int>(n[4]),
                                           static_cast<int>(n[5])};
            answer = server_.Activate(&windows, position);
            break;
        }
        case kDeactivate:
            server_.Deactivate();
            return plat::S_OK;
        case kInPlaceActive:
            answer = server_.IsInPlaceActive();
            break;
        default:
            return plat::DISP_E_MEMBERNOTFOUND;
        }
        // Shared end of the members that answer yes or no. VARIANT_TRUE is -1, so the bool cannot
        // simply be assigned. A caller that wants no result passes null.
        if (result) {
            result->vt = plat::VT_BOOL;
            result->boolVal = answer ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
        }
        return plat::S_OK;
    }

private:
    // Private, so the object cannot be put on the stack or deleted from outside; Release is the
    // way to end it.
    ~EmbeddedDocument() = default;

    // Must stay declared before server_, which is constructed with it and, as members are
    // destroyed in reverse, goes first.
    CViewDoc document_;
    CInPlaceServer server_;
    OnWindowThread onThread_;
    std::function<void()> ended_;
    // Starts at 1, the reference that the creator receives and must release.
    std::atomic<plat::ULONG> refs_{1};
};

} // namespace

plat::IDispatch* createEmbeddedDocument(InPlaceFrameHost host, OnWindowThread onThread, std::function<void()> ended)
{
    return new EmbeddedDocument(std::move(host), std::move(onThread), std::move(ended));
}

} // namespace viewer
