// integration/office/outlook/outlookmodule.cpp — QanOutl9 as an in-process
// server: the response class and the handler class, and the keys by which the
// mail host loads the add-in and the add-in finds the response object.

#include "integration/office/framework/responseobject.h"
#include "integration/office/outlook/outlook.h"

#include "platform/comserver.h"

namespace outlook {

// The mail host's application object answers under its own interface id and
// carries the mail model.
HRESULT connectHost(MailResponse& response, office::IHostApplication& host)
{
    return response.doBehavior(static_cast<mail::Application*>(&host.identity()), 0);
}

} // namespace outlook

namespace {

constexpr IID kMailApplicationIid = plat::guidLiteral("{00063001-0000-0000-C000-000000000046}");
using MailResponseObject = office::ResponseObject<outlook::MailResponse, kMailApplicationIid>;

constexpr CLSID kMailResponseClsid = plat::guidLiteral("{51414ED6-524B-11D3-A495-00104BF94A28}");
constexpr const char* kProgId = "ORV.TLXQAN.Outlook.AppResponse";
constexpr const char* kTypeLib = "{51414ED5-524B-11D3-A495-00104BF94A28}";

const plat::ComClassRegistration kResponseRegistration = {
    kMailResponseClsid, "ORV TLXQAN Outlook AppResponse Class", "ORV.TLXQAN.Outlook.AppResponse.1", kProgId,
    "Both", kTypeLib, false, false};

const plat::ComClassEntry kClasses[] = {{kResponseRegistration, plat::createComObject<MailResponseObject>}};

const std::vector<std::string> kHostKeys = {"Outlook.Application.9", "Outlook.Application.10",
                                            "Outlook.Application.11"};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    const HRESULT classes = plat::comServerRegister(kClasses, std::size(kClasses));
    const HRESULT keys = office::registerHostKeys("Outlook", kHostKeys, kProgId);
    return FAILED(classes) ? classes : keys;
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    office::unregisterHostKeys("Outlook", kHostKeys);
    return plat::comServerUnregister(kClasses, std::size(kClasses));
}
