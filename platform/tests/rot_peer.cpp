// A second process for the running-object table's tests.
//
//   rot_peer serve <class id> <ready file>   registers a PeerObject as the
//                                            active object of the class,
//                                            makes the ready file and waits
//                                            to be killed
//   rot_peer factory <class id> /Embedding   serves a class object of the
//                                            class that makes PeerObjects,
//                                            as a program started for its
//                                            class does, and ends when the
//                                            last object it made is released
//   rot_peer hold <class id> <ready file>    finds the active object of the
//                                            class, takes a child of it,
//                                            makes the ready file and waits
//                                            to be killed
//
// A PeerObject's members, by name:
//   Echo(value)                 gives the value back
//   Double(&text, &number, &v)  text twice, number times two, the bytes of
//                               the byte array in v twice
//   Fail()                      fails with an exception record
//   Child                       a new PeerObject (property)
//   LiveChildren                how many children are alive (property)
//   IsChild(object)             whether the object is one of this process's
//   Revoke()                    ends the registration

#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/rot.h"
#include "platform/tests/counted_object.h"
#include "platform/variant.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace plat;

enum Member : DISPID { kEcho = 1, kDouble, kFail, kChild, kLiveChildren, kIsChild, kRevoke };

struct Name {
    const char16_t* name;
    DISPID id;
};
constexpr Name kNames[] = {{u"Echo", kEcho},   {u"Double", kDouble},           {u"Fail", kFail},
                           {u"Child", kChild}, {u"LiveChildren", kLiveChildren}, {u"IsChild", kIsChild},
                           {u"Revoke", kRevoke}};

std::atomic<int> liveChildren{0};
DWORD registration = 0;

class PeerObject final : public plattest::CountedObject {
public:
    explicit PeerObject(bool child) : child_(child)
    {
        if (child_)
            ++liveChildren;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const Name& n : kNames)
                if (std::u16string_view(names[i]) == n.name)
                    ids[i] = n.id;
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override
    {
        VARIANT* args = params->rgvarg;
        const UINT count = params->cArgs;
        switch (member) {
        case kEcho:
            if (count != 1)
                return DISP_E_BADPARAMCOUNT;
            return result ? VariantCopyInd(result, &args[0]) : S_OK;
        case kDouble: {
            // Arguments arrive last first: bytes, number, text.
            if (count != 3)
                return DISP_E_BADPARAMCOUNT;
            if (args[2].vt != (VT_BYREF | VT_BSTR) || args[1].vt != (VT_BYREF | VT_I4)) {
                *argumentError = args[2].vt != (VT_BYREF | VT_BSTR) ? 2 : 1;
                return DISP_E_TYPEMISMATCH;
            }
            const std::u16string text(bstrView(*args[2].pbstrVal));
            SysFreeString(*args[2].pbstrVal);
            *args[2].pbstrVal = Bstr::copyOf(text + text).release();
            *args[1].plVal *= 2;
            if (args[0].vt != (VT_BYREF | VT_VARIANT) || !isByteArray(args[0].pvarVal)) {
                *argumentError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            const auto bytes = bytesOf(args[0].pvarVal);
            std::vector<BYTE> twice(bytes.begin(), bytes.end());
            twice.insert(twice.end(), bytes.begin(), bytes.end());
            return replaceWithByteArray(args[0].pvarVal, twice.data(), twice.size());
        }
        case kFail:
            if (exception) {
                exception->bstrSource = bstrFromUtf8("RotPeer");
                exception->bstrDescription = bstrFromUtf8("The peer refuses.");
                exception->scode = hresult(0x80044F04);
            }
            return DISP_E_EXCEPTION;
        case kChild:
            if (result) {
                result->vt = VT_DISPATCH;
                result->pdispVal = new PeerObject(true);
            }
            return S_OK;
        case kLiveChildren:
            if (result) {
                result->vt = VT_I4;
                result->lVal = liveChildren.load();
            }
            return S_OK;
        case kIsChild:
            if (count != 1 || args[0].vt != VT_DISPATCH)
                return DISP_E_TYPEMISMATCH;
            if (result) {
                result->vt = VT_BOOL;
                result->boolVal = dynamic_cast<PeerObject*>(args[0].pdispVal) ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        case kRevoke: return RevokeActiveObject(registration, nullptr);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ~PeerObject() override
    {
        if (child_)
            --liveChildren;
    }

    bool child_;
};

// Makes the PeerObjects of a started program; each counts as a child.
class PeerFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return *object = nullptr, E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }   // lives as long as the program
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ++made;
        auto* child = new PeerObject(true);
        const HRESULT hr = child->QueryInterface(iid, object);
        child->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    std::atomic<int> made{0};

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "factory") == 0) {
        CLSID clsid{};
        if (!guidParse(argv[2], &clsid) || std::strcmp(argv[3], "/Embedding") != 0)
            return 2;
        static PeerFactory factory;
        DWORD cookie = 0;
        if (FAILED(CoRegisterClassObject(clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
            return 3;
        // Ends once its objects are all gone, or after a minute without any.
        for (int waited = 0; waited < 600; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (factory.made > 0 && liveChildren == 0)
                break;
        }
        CoRevokeClassObject(cookie);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "serve") == 0) {
        CLSID clsid{};
        if (!guidParse(argv[2], &clsid))
            return 2;
        auto* object = new PeerObject(false);
        const HRESULT hr = RegisterActiveObject(object, clsid, ACTIVEOBJECT_STRONG, &registration);
        object->Release();
        if (FAILED(hr))
            return 3;
        if (std::FILE* f = std::fopen(argv[3], "w"))
            std::fclose(f);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
        CLSID clsid{};
        IUnknown* found = nullptr;
        IDispatch* object = nullptr;
        if (!guidParse(argv[2], &clsid) || FAILED(GetActiveObject(clsid, nullptr, &found)) ||
            FAILED(found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))))
            return 2;
        DISPPARAMS none{};
        VARIANT child;
        VariantInit(&child);
        if (FAILED(object->Invoke(kChild, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &child, nullptr, nullptr)))
            return 3;
        if (std::FILE* f = std::fopen(argv[3], "w"))
            std::fclose(f);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 1;
}
