// integration/groupware/tests/fakeintegration.cpp — the integration objects
// as the menu add-in's tests see them: the menu configuration they are told
// to give, and every call the add-in makes, with its ids argument.

#include "integration/groupware/kestoint.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/safearray.h"

#include <cstdlib>
#include <string>

namespace {

// Stands in for two COM classes of the integration and keeps a log of what a caller asked of them.
// The document methods write one line each into a shared log through their class's note(), and
// GetMenuConfig answers with a text and result set beforehand. A test reaches this state through
// the two exported C functions: it sets the menu, lets the add-in run, then takes the log, which
// empties it for the next step.
std::string gCalls;
std::string gMenu;
HRESULT gMenuResult = S_OK;

// Tells apart the forms the ids argument can take: an empty variant, an omitted argument, an array
// of unsigned 32-bit ids, or the bare type number of anything else. The ids 5 and 9 give
// "VT_ARRAY|VT_UI4 5 9".
std::string describe(const VARIANT& ids)
{
    if (ids.vt == VT_EMPTY)
        return "VT_EMPTY";
    if (ids.vt == VT_ERROR && ids.scode == DISP_E_PARAMNOTFOUND)
        return "missing";
    if (ids.vt != (VT_ARRAY | VT_UI4) || ids.parray == nullptr)
        return "vt " + std::to_string(ids.vt);
    // Both bounds are inclusive, and these starting values make the loop run zero times unless the
    // calls below set others.
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(ids.parray, 1, &low);
    plat::SafeArrayGetUBound(ids.parray, 1, &high);
    std::string out = "VT_ARRAY|VT_UI4";
    for (LONG i = low; i <= high; ++i) {
        uint32_t id = 0;
        plat::SafeArrayGetElement(ids.parray, &i, &id);
        out += " " + std::to_string(id);
    }
    return out;
}

// COM passes an omitted optional argument as an error variant holding DISP_E_PARAMNOTFOUND, which
// is logged as "missing" and so stays distinct from an empty text, logged as "bstr ".
std::string describeMissing(const VARIANT& v)
{
    if (v.vt == VT_BSTR)
        return "bstr " + plat::bstrToUtf8(v.bstrVal);
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND ? "missing" : "vt " + std::to_string(v.vt);
}

class FakeKesto : public groupware::IVyxDmKestoInt {
public:
    // The interface derives from IDispatch, so one pointer answers for both ids; another id gets
    // null here.
    void* findInterface(REFIID iid) noexcept
    {
        return iid == groupware::IID_IVyxDmKestoInt || iid == plat::IID_IDispatch ? static_cast<IVyxDmKestoInt*>(this) : nullptr;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, plat::DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(plat::DISPID, REFIID, plat::LCID, WORD, plat::DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT AttachDoc(LONG w, VARIANT ids, VARIANT f) override { return note("AttachDoc", w, ids, &f); }
    HRESULT SaveDoc(LONG w, VARIANT ids, VARIANT f) override { return note("SaveDoc", w, ids, &f); }
    HRESULT SendDoc(LONG w, VARIANT ids, VARIANT f) override { return note("SendDoc", w, ids, &f); }
    HRESULT ImportDoc(LONG w) override
    {
        gCalls += "ImportDoc " + std::to_string(w) + "\n";
        return S_OK;
    }
    HRESULT GetMenuConfig(BSTR* menu, LONG) override
    {
        // Logged before the result is looked at, so a call told to fail still shows in the log; in
        // that case the menu pointer is left unwritten.
        gCalls += "GetMenuConfig\n";
        if (FAILED(gMenuResult))
            return gMenuResult;
        *menu = plat::bstrFromUtf8(gMenu);
        return S_OK;
    }

private:
    // Builds one line per call: SaveDoc with window 7, the ids 1 and 2 and no field gives "SaveDoc
    // 7 VT_ARRAY|VT_UI4 1 2 missing".
    static HRESULT note(const char* name, LONG w, const VARIANT& ids, const VARIANT* field)
    {
        gCalls += std::string(name) + " " + std::to_string(w) + " " + describe(ids) +
                  (field ? " " + describeMissing(*field) : std::string()) + "\n";
        return S_OK;
    }
};

class FakeArchive : public groupware::IVyxDmArvkInt {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return iid == groupware::IID_IVyxDmArvkInt || iid == plat::IID_IDispatch ? static_cast<IVyxDmArvkInt*>(this) : nullptr;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, plat::DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(plat::DISPID, REFIID, plat::LCID, WORD, plat::DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // The three configuration calls refuse and leave no line in the log, unlike the document calls
    // below.
    HRESULT ConfigCurDB(LONG) override { return E_NOTIMPL; }
    HRESULT DelCurConfig(LONG) override { return E_NOTIMPL; }
    HRESULT ConfigAllDB(LONG) override { return E_NOTIMPL; }
    HRESULT ArchiveDoc(LONG w, VARIANT ids) override { return note("ArchiveDoc", w, ids); }
    HRESULT RetrieveDocById(LONG w, VARIANT ids) override { return note("RetrieveDocById", w, ids); }
    HRESULT DeleteDocById(LONG w, VARIANT ids) override { return note("DeleteDocById", w, ids); }
    HRESULT UpdateDocById(LONG w, VARIANT ids) override { return note("UpdateDocById", w, ids); }

private:
    static HRESULT note(const char* name, LONG w, const VARIANT& ids)
    {
        gCalls += std::string(name) + " " + std::to_string(w) + " " + describe(ids) + "\n";
        return S_OK;
    }
};

// Registered under the class ids from the integration's own header, so a caller creating those
// classes from this module gets the fakes.
const plat::ComClassRegistration kKesto = {groupware::CLSID_VyxDmKestoInt, "test integration", nullptr, nullptr, "Apartment",
                                           nullptr, false, false};
const plat::ComClassRegistration kArchive = {groupware::CLSID_VyxDmArvkInt, "test archive store", nullptr, nullptr,
                                             "Apartment", nullptr, false, false};
const plat::ComClassEntry kFakeClasses[] = {
    {kKesto, plat::createComObject<FakeKesto>},
    {kArchive, plat::createComObject<FakeArchive>},
};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kFakeClasses)
QAN_COM_SERVER_REGISTRATION(kFakeClasses)

extern "C" {
// A null menu counts as an empty text. The log is left alone, so calls made earlier are still
// there to take.
__attribute__((visibility("default"))) void fakeintegration_setMenu(const char* menu, int32_t result)
{
    gMenu = menu ? menu : "";
    gMenuResult = result;
}
__attribute__((visibility("default"))) const char* fakeintegration_takeCalls()
{
    // Static, so the returned pointer outlives the call; it holds until the next take, which
    // overwrites the text.
    static std::string taken;
    taken = gCalls;
    gCalls.clear();
    return taken.c_str();
}
}
