// server/drivers/libp/module.cpp — the registration of the QanLibP module as
// the COM class of the Brixom library driver.

#include "interfaces/vyxdms.h"

#include "platform/com.h"
#include "platform/comserver.h"
#include "server/drivers/common/drivermodule.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <string>

namespace libp {
HRESULT createBrixomLibrary(IUnknown* outer, REFIID iid, void** object) noexcept;
}  // namespace libp

namespace {

constexpr const char* kTypeLibrary = "{51414E70-524B-11D3-A495-00104BF94A28}";
constexpr const char* kDescription = "ORV TLXQAN Library Brixom";

const plat::ComClassRegistration kLibraryClass{
    CLSID_VyxDmsLibraryBrixom, kDescription, "ORV.TLXQAN.Library.Brixom.1", "ORV.TLXQAN.Library.Brixom",
    "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kLibraryClass, libp::createBrixomLibrary}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    return drvcommon::registerLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryBrixom);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    return drvcommon::unregisterLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryBrixom);
}
