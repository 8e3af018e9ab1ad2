// integration/groupware/client/module.cpp — the stand-in's two creatable
// classes and the module's entry points.

#include "integration/groupware/client/kestoobjects.h"

#include "platform/comserver.h"

namespace kesto {
namespace {

template <IDispatch* (*Make)()>
HRESULT create(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return plat::CLASS_E_NOAGGREGATION;
    try {
        IDispatch* made = Make();
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

const plat::ComClassRegistration kSessionRegistration = {
    CLSID_KestoSession, "Kesto session", "Kesto.KestoSession.1", "Kesto.KestoSession", "Apartment", nullptr, false, false};
const plat::ComClassRegistration kWorkspaceRegistration = {
    CLSID_KestoUIWorkspace, "Kesto UI workspace", "Kesto.KestoUIWorkspace.1", "Kesto.KestoUIWorkspace", "Apartment",
    nullptr, false, false};

const plat::ComClassEntry kKestoClasses[] = {
    {kSessionRegistration, create<makeSession>},
    {kWorkspaceRegistration, create<makeUIWorkspace>},
};

}  // namespace
}  // namespace kesto

using kesto::kKestoClasses;
QAN_COM_SERVER_ENTRY_POINTS(kKestoClasses)
QAN_COM_SERVER_REGISTRATION(kKestoClasses)
