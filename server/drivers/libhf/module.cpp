// server/drivers/libhf/module.cpp — the start-up of the QanLibHf module and
// its registration as the COM class of the Holdfast library driver.
//
// When the module comes into a process its folder is put on the process's
// PATH (once), so that the libraries and
// programs of the suite that it loads by name are found; when it leaves, the
// object layer it bound is freed.

#include "interfaces/vyxdms.h"

#include "core/util/cperm.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "server/drivers/common/drivermodule.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <cstdlib>
#include <string>

namespace libhf {
HRESULT createHoldfastLibrary(IUnknown* outer, REFIID iid, void** object) noexcept;
void unbindObjectLayer() noexcept;
std::string pathWithFolder(const std::string& path, const std::string& folder);
}  // namespace libhf

namespace {

constexpr const char* kTypeLibrary = "{51414E70-524B-11D3-A495-00104BF94A28}";
constexpr const char* kDescription = "ORV TLXQAN Library Holdfast";
constexpr const char* kSurrogate = "qansur.exe";
constexpr char kPathSeparator = ':';
constexpr DWORD kAuthenticationLevel = 1;

const plat::ComClassRegistration kLibraryClass{
    CLSID_VyxDmsLibraryHoldfast, kDescription, "ORV.TLXQAN.Library.Holdfast.1", "ORV.TLXQAN.Library.Holdfast",
    "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kLibraryClass, libhf::createHoldfastLibrary}};

std::string moduleFolder()
{
    const std::string path = plat::comModulePath(&kClasses);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

DWORD writeNumber(const char* subKey, const char* name, DWORD value)
{
    plat::RegistryKey key;
    DWORD error = plat::regCreateKey(plat::HKEY_CLASSES_ROOT, subKey, plat::KEY_WRITE, &key, nullptr);
    if (error)
        return error;
    error = plat::regSetValue(key, name, plat::REG_DWORD, &value, sizeof value);
    plat::regCloseKey(key);
    return error;
}

// Process attach and detach.
struct ModuleLife {
    ModuleLife() noexcept
    {
        try {
            const std::string folder = moduleFolder();
            if (folder.empty())
                return;
            const char* path = std::getenv("PATH");
            const std::string updated = libhf::pathWithFolder(path ? path : "", folder);
            if (!path || updated != path)
                ::setenv("PATH", updated.c_str(), 1);
        } catch (...) {
        }
    }
    ~ModuleLife() { libhf::unbindObjectLayer(); }
};
const ModuleLife moduleLife;

}  // namespace

namespace libhf {

// PATH with the folder appended, unless an entry of PATH is that folder.
std::string pathWithFolder(const std::string& path, const std::string& folder)
{
    std::string work = path;
    if (!work.empty() && work.back() != kPathSeparator)
        work += kPathSeparator;
    for (std::size_t at = work.find(folder); at != std::string::npos; at = work.find(folder, at + 1)) {
        const bool starts = at == 0 || work[at - 1] == kPathSeparator;
        const std::size_t end = at + folder.size();
        if (starts && (end == work.size() || work[end] == kPathSeparator))
            return path;
    }
    return work + folder;
}

}  // namespace libhf

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

namespace {

// The surrogate process that hosts the class and how it runs; where the
// class is not run as a COM+ application, an empty local server entry too.
DWORD writeHoldfastEntries(const std::string& id)
{
    const std::string appKey = "AppID\\" + id;
    const std::string surrogate = moduleFolder() + "/" + kSurrogate;
    DWORD error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, appKey.c_str(), "DllSurrogate", surrogate);
    if (!error)
        error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, appKey.c_str(), "RunAs", "Interactive User");
    if (!error)
        error = writeNumber(appKey.c_str(), "AuthenticationLevel", kAuthenticationLevel);
    if (!error && !qanutil::runsComPlus()) {
        const std::string localServer = "CLSID\\" + id + "\\LocalServer32";
        error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, localServer.c_str(), "", "");
    }
    return error;
}

}  // namespace

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    return drvcommon::registerLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryHoldfast,
                                            writeHoldfastEntries);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    return drvcommon::unregisterLibraryModule(kClasses, std::size(kClasses), CLSID_VyxDmsLibraryHoldfast);
}
