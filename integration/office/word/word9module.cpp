// integration/office/word/word9module.cpp — QanWord9 as an in-process server:
// its one class and its registration.

#include "integration/office/framework/responseobject.h"
#include "integration/office/word/word9.h"

#include "platform/comserver.h"

namespace {

using WordResponseObject = office::ResponseObject<office::WordResponse, office::IID_WordApplication>;

constexpr CLSID kWordResponseClsid = plat::guidLiteral("{51414EDE-524B-11D3-A495-00104BF94A28}");
// Used twice: in the class registration below and in the call that registers the library with the
// host.
constexpr const char* kProgId = "ORV.TLXQAN.Word.AppResponse";

const plat::ComClassRegistration kWordRegistration = {
    kWordResponseClsid, "ORV TLXQAN Word AppResponse Class", "ORV.TLXQAN.Word.AppResponse.1", kProgId, "Both",
    "{51414EDD-524B-11D3-A495-00104BF94A28}", false, false};

// Pairs the registration data with the function that creates the object. The entry points and both
// registration functions work from this one table, so a class added here reaches all of them.
const plat::ComClassEntry kClasses[] = {{kWordRegistration, plat::createComObject<WordResponseObject>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    return office::registerHostLibrary(kClasses, std::size(kClasses), "Word", "Writer", kProgId);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // The two host names must stay the same as in DllRegisterServer, so that what was registered
    // is also what gets removed.
    return office::unregisterHostLibrary(kClasses, std::size(kClasses), "Word", "Writer");
}
