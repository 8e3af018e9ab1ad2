// A plug-in library for the tests. PluginRequest answers a request file with
// ReturnStatus 5 and a ReturnMsg naming the configuration and the request's
// user; PluginRefuses answers nothing and gives status 0x80040123.
// PluginKeepsRequest copies the request file beside it as "<file>.kept".
// PluginServerName, called with the name of a plug-in server object, gives
// S_OK when that name finds the object in the running-object table.

#include "platform/export.h"
#include "platform/profile.h"
#include "platform/rot.h"
#include "platform/types.h"

#include <fstream>
#include <string>

QAN_EXPORT_C LONG PluginRequest(const char* file)
{
    char name[256] = {};
    char user[256] = {};
    plat::profileGetString("Service", "PluginCfgName", "", name, sizeof name, file);
    plat::profileGetString("RendRequest", "RequestUser", "", user, sizeof user, file);
    plat::profileWriteString("Service", "ReturnStatus", "5", file);
    plat::profileWriteString("Service", "ReturnMsg", (std::string("library ran ") + name + " for " + user).c_str(),
                             file);
    return 0;
}

QAN_EXPORT_C LONG PluginKeepsRequest(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    std::ofstream(std::string(file) + ".kept", std::ios::binary) << in.rdbuf();
    return 0;
}

QAN_EXPORT_C LONG PluginRefuses(const char*)
{
    return static_cast<LONG>(0x80040123);
}

QAN_EXPORT_C LONG PluginServerName(const OLECHAR* name)
{
    IUnknown* object = nullptr;
    const HRESULT hr = plat::getRunningObject(name, &object);
    if (object)
        object->Release();
    return hr;
}
