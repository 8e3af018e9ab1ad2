// server/repository/velcor/module.cpp — the module's classes and entry points.

#include "server/repository/velcor/objects.h"
#include "server/repository/velcor/velcor.h"

#include "platform/comserver.h"

namespace velcor::com {
namespace {

template <ObjectBase* (*Make)()>
HRESULT createVelcorObject(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return plat::CLASS_E_NOAGGREGATION;
    try {
        ObjectBase* made = Make();
        // Both classes answer their own interface id with their IDispatch.
        const bool own = iid == IID_VelcorDocLibrary || iid == IID_VelcorBridge;
        const HRESULT hr = own ? (made->AddRef(), *object = static_cast<IDispatch*>(made), S_OK)
                               : made->QueryInterface(iid, object);
        made->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

const plat::ComClassRegistration kLibraryRegistration = {
    CLSID_VelcorDocLibrary, "Velcor document library", nullptr, nullptr, "Both", nullptr, false, false};
const plat::ComClassRegistration kBridgeRegistration = {
    CLSID_VelcorBridge, "Velcor groupware client bridge", nullptr, nullptr, "Both", nullptr, false, false};

const plat::ComClassEntry kVelcorClasses[] = {
    {kLibraryRegistration, createVelcorObject<makeLibraryApiObject>},
    {kBridgeRegistration, createVelcorObject<makeBridgeObject>},
};

}  // namespace
}  // namespace velcor::com

using velcor::com::kVelcorClasses;
QAN_COM_SERVER_ENTRY_POINTS(kVelcorClasses)
QAN_COM_SERVER_REGISTRATION(kVelcorClasses)
