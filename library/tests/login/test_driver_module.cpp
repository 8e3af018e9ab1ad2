// A module serving a library driver class for the library manager's tests:
// the Holdfast driver's class id, registered through the COM stand-in. Its
// driver reports the suite's version and logs in any user whose password
// is "secret".

#include "core/objects/session/session.h"
#include "core/objects/tests/fake_driver.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "platform/comserver.h"

#include <cstring>
#include <memory>

namespace {

class Driver : public objtest::FakeDriver {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsLibrary, static_cast<IVyxDmsLibrary*>(this)},
                                       {&IID_IDispatch, static_cast<IVyxDmsLibrary*>(this)}});
    }
    HRESULT put_Session(const VARIANT*) override { return S_OK; }
    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* fourth) override
    {
        *major = 8;
        *minor = 3;
        *build = 61;
        *fourth = 0;
        return S_OK;
    }
    HRESULT SessionLogin(VARIANT* v) override
    {
        auto s = std::make_unique<LibSession>();
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(s.get()), v)))
            return E_FAIL;
        char clear[64] = {};
        DWORD size = sizeof clear;
        const bool ok = vyxutil_utlStringDecrypt(clear, &size, s->holdfast.achPassword, nullptr, 0) &&
                        std::strcmp(clear, "secret") == 0;
        s->lLoggedIn = ok ? 1 : 0;
        plat::VariantClear(v);
        vyxdmobj_ObjectWriteToVariant(v, reinterpret_cast<DmObj*>(s.get()));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(s.get()));
        return ok ? S_OK : E_ACCESSDENIED;
    }
};

const plat::ComClassRegistration kDriverRegistration = {
    plat::guidLiteral("{51414E71-524B-11D3-A495-00104BF94A28}"), "Test Holdfast library driver", nullptr, nullptr,
    "Both", nullptr, false, true,
};

const plat::ComClassEntry kClasses[] = {{kDriverRegistration, plat::createComObject<Driver>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
