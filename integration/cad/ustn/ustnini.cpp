// integration/cad/ustn/ustnini.cpp — the commands of qanustn.ini.

#include "integration/cad/ustn/ustnini.h"

#include "integration/cad/common/cadbind.h"

#include "platform/profile.h"

#include <cstdio>

namespace ustn {

std::string autoCommandKey(int kind, int n)
{
    static constexpr const char* kKeys[] = {"Startup_", "NewFile_", "Exit_"};
    if (kind < 0 || kind > 2)
        return {};
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kKeys[kind], n);
    return key;
}

std::string mdlAppSection(const std::string& mdlApplication)
{
    return "MdlApp_" + cadbind::fileNamePart(mdlApplication);
}

HRESULT readCommand(char* out, const std::string& file, const std::string& section, const std::string& key)
{
    if (!out)
        return E_FAIL;
    out[0] = '\0';
    if (key.empty() || !cadbind::fileExists(file))
        return E_FAIL;
    plat::profileGetString(section.c_str(), key.c_str(), "", out, kCommandSize, file.c_str());
    return out[0] ? S_OK : E_FAIL;
}

} // namespace ustn
