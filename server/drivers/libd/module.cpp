// server/drivers/libd/module.cpp — the QanLibD module's registration as the
// COM class of the document-library driver.
//
// The groupware components here are in-process classes of the store's
// module; they need no class path or other process set-up.

#include "interfaces/vyxdms.h"

#include "platform/comserver.h"
#include "server/drivers/common/drivermodule.h"

namespace libd {
HRESULT createVelcorDocLibrary(IUnknown* outer, REFIID iid, void** object) noexcept;
}  // namespace libd

namespace {

constexpr const char* kTypeLibrary = "{51414E70-524B-11D3-A495-00104BF94A28}";

const plat::ComClassRegistration kLibraryClass{
    CLSID_VyxDmsLibraryVelcorDoc, "ORV TLXQAN Library VelcorDoc", "ORV.TLXQAN.Library.VelcorDoc.1",
    "ORV.TLXQAN.Library.VelcorDoc", "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kLibraryClass, libd::createVelcorDocLibrary}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    return drvcommon::registerLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryVelcorDoc);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    return drvcommon::unregisterLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryVelcorDoc);
}
