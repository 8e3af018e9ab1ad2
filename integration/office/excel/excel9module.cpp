// integration/office/excel/excel9module.cpp — QanExcl9 as an in-process
// server: its one class and its registration.

#include "integration/office/excel/excel9.h"
#include "integration/office/framework/responseobject.h"

#include "platform/comserver.h"

namespace {

using ExcelResponseObject = office::ResponseObject<office::ExcelResponse, office::IID_ExcelApplication>;

constexpr CLSID kExcelResponseClsid = plat::guidLiteral("{51414ED3-524B-11D3-A495-00104BF94A28}");
constexpr const char* kProgId = "ORV.TLXQAN.Excel.AppResponse";

const plat::ComClassRegistration kExcelRegistration = {
    kExcelResponseClsid, "ORV TLXQAN Excel AppResponse Class", "ORV.TLXQAN.Excel.AppResponse.1", kProgId, "Both",
    "{51414ED2-524B-11D3-A495-00104BF94A28}", false, false};

const plat::ComClassEntry kClasses[] = {{kExcelRegistration, plat::createComObject<ExcelResponseObject>}};

std::vector<std::string> hostKeys() { return office::hostVersionKeys("Excel", "Calc"); }

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    const HRESULT classes = plat::comServerRegister(kClasses, std::size(kClasses));
    const HRESULT keys = office::registerHostKeys("Excel", hostKeys(), kProgId);
    return FAILED(classes) ? classes : keys;
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    office::unregisterHostKeys("Excel", hostKeys());
    return plat::comServerUnregister(kClasses, std::size(kClasses));
}
