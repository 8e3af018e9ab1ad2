// integration/office/excel/excel9module.cpp — QanExcl9 as an in-process
// server: its one class and its registration.

#include "integration/office/excel/excel9.h"
#include "integration/office/framework/responseobject.h"

#include "platform/comserver.h"

namespace {

using ExcelResponseObject = office::ResponseObject<office::ExcelResponse, office::IID_ExcelApplication>;

// Offers the spreadsheet's response class to COM and handles its registration. One class table
// feeds the entry points and both registration calls, so the classes served and those registered
// stay the same.
constexpr CLSID kExcelResponseClsid = plat::guidLiteral("{51414ED3-524B-11D3-A495-00104BF94A28}");
constexpr const char* kProgId = "ORV.TLXQAN.Excel.AppResponse";

const plat::ComClassRegistration kExcelRegistration = {
    kExcelResponseClsid, "ORV TLXQAN Excel AppResponse Class", "ORV.TLXQAN.Excel.AppResponse.1", kProgId, "Both",
    "{51414ED2-524B-11D3-A495-00104BF94A28}", false, false};

const plat::ComClassEntry kClasses[] = {{kExcelRegistration, plat::createComObject<ExcelResponseObject>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    // Removal below names the same two hosts; a host added to one call has to be added to the
    // other, or its entries would be left behind.
    return office::registerHostLibrary(kClasses, std::size(kClasses), "Excel", "Calc", kProgId);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    return office::unregisterHostLibrary(kClasses, std::size(kClasses), "Excel", "Calc");
}
