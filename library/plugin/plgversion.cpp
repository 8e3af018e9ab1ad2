// library/plugin/plgversion.cpp — installed plug-in versions in
// "QanPlugin.Ini", plug-in programs, and the install folder with the version
// of the object library the product files are compared with.

#include "library/plugin/plginternal.h"

#include "core/objects/session/docid.h"
#include "core/util/fileprogram.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qanplg {

QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanPlg");
    return log;
}

HRESULT startDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front().empty())
        return E_INVALIDARG;
    if (const DWORD error = plat::startDetachedProcess(arguments); error != 0) {
        plat::tracef(trace(), plat::kTraceError, "the plug-in program %s could not be started",
                     arguments.front().c_str());
        return plat::hresultFromWin32(error);
    }
    return S_OK;
}

} // namespace qanplg

using qanplg::kPathSize;

namespace {

constexpr const char* kVersionFile = "QanPlugin.Ini";
constexpr const char* kVersionSection = "PluginCfgs";

std::string versionKey(const char* cfgName) { return std::string(cfgName) + "_VersionId"; }

std::string versionFile() { return plat::dataHome() + "/" + kVersionFile; }

} // namespace

HRESULT vyxdmplg_buildLocalIniFileName(char* path)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (path == nullptr)
            return E_FAIL;
        std::snprintf(path, kPathSize, "%s", versionFile().c_str());
        return S_OK;
    });
}

HRESULT vyxdmplg_readLocalPluginCfgVersion(LONG* version, const char* cfgName)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (version == nullptr || cfgName == nullptr) {
            PLG_ERROR("plug in name is null");
            return E_FAIL;
        }
        *version = 0;
        const std::string file = versionFile();
        if (plat::fileAttributes(file) == plat::kInvalidAttributes) {
            PLG_ERROR("ini file does not exist");
            return E_FAIL;
        }
        char text[32] = {};
        plat::profileGetString(kVersionSection, versionKey(cfgName).c_str(), "", text, sizeof text, file.c_str());
        *version = static_cast<LONG>(std::atol(text));
        return S_OK;
    });
}

HRESULT vyxdmplg_writeLocalPluginCfgVersion(LONG version, const char* cfgName)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (cfgName == nullptr) {
            PLG_ERROR("cfg name is null");
            return E_FAIL;
        }
        const std::string value = std::to_string(version);
        const DWORD error = plat::profileWriteString(kVersionSection, versionKey(cfgName).c_str(), value.c_str(),
                                                     versionFile().c_str());
        return error == 0 ? S_OK : plat::hresultFromWin32(error);
    });
}

LONG vyxdmplg_compareLocalPluginCfgVersion(LONG version, const char* cfgName)
{
    LONG installed = 0;
    vyxdmplg_readLocalPluginCfgVersion(&installed, cfgName);
    return static_cast<LONG>(static_cast<std::int64_t>(version) - installed);
}

HRESULT vyxdmplg_processPluginCommand(const char* program, const char* iniFile, void*)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (program == nullptr || *program == '\0')
            return E_INVALIDARG;
        std::vector<std::string> arguments{std::string(program).substr(0, kPathSize - 1)};
        if (iniFile != nullptr && *iniFile != '\0')
            arguments.emplace_back(iniFile);
        return qanplg::startDetached(arguments);
    });
}

void vyxdmplg_productGetQuorlInstallRootAndVersion(char* folder, DWORD* major, DWORD* minor, DWORD* build)
{
    qanplg::guarded<int>(0, [&] {
        std::string root = plat::moduleFolder();
        if (root.empty() || root.back() != '/')
            root += '/';
        if (folder)
            std::snprintf(folder, kPathSize, "%s", root.c_str());
        // QanObj is linked: the file of the module that holds one of its functions.
        const auto* inObjects = reinterpret_cast<const void*>(&vyxdmobj_DocIdIsEmpty);
        const std::string objects = plat::moduleFileName(plat::moduleOfAddress(inObjects));
        vyxutil_fileGetVersions(major, minor, build, nullptr, objects.c_str());
        return 0;
    });
}
