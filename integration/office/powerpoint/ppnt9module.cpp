// integration/office/powerpoint/ppnt9module.cpp — QanPpnt9 as an in-process
// server: its one class and its registration.

#include "integration/office/framework/responseobject.h"
#include "integration/office/powerpoint/ppnt9.h"

#include "platform/comserver.h"

namespace {

using PowerPointResponseObject =
    office::ResponseObject<office::PowerPointResponse, office::IID_PowerPointApplication>;

constexpr CLSID kPowerPointResponseClsid = plat::guidLiteral("{51414EDB-524B-11D3-A495-00104BF94A28}");
// Shared by the class registration below and by DllRegisterServer, so both name the same ProgID.
constexpr const char* kProgId = "ORV.TLXQAN.PowerPoint.AppResponse";

// The braced id is the type library's and differs from the class id in one digit, 51414EDA against
// 51414EDB; "Both" is COM's threading model for either kind of apartment.
const plat::ComClassRegistration kPowerPointRegistration = {
    kPowerPointResponseClsid, "ORV TLXQAN PowerPoint AppResponse Class", "ORV.TLXQAN.PowerPoint.AppResponse.1",
    kProgId, "Both", "{51414EDA-524B-11D3-A495-00104BF94A28}", false, false};

// The entry points, registration and unregistration all read this one table.
const plat::ComClassEntry kClasses[] = {{kPowerPointRegistration, plat::createComObject<PowerPointResponseObject>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    return office::registerHostLibrary(kClasses, std::size(kClasses), "PowerPoint", "Impress", kProgId);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // The two host names must stay the same as those given in DllRegisterServer.
    return office::unregisterHostLibrary(kClasses, std::size(kClasses), "PowerPoint", "Impress");
}
