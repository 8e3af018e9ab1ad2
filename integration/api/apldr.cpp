// integration/api/apldr.cpp — QanApLdr: loads the client's libraries into a
// program that is not installed beside them, so that its later loads by name
// find them. It links the platform layer only, so that it can be loaded
// before any library of the suite.

#include "integration/api/vyxapint.h"

#include "integration/api/ldrpath.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <array>
#include <string>

namespace {

// In load order. The first two are the trace-log libraries, which here are
// the platform layer's own: the module loader finds QanPlatform for them.
constexpr std::array<const char*, 14> kLibraries = {
    "QanLog8171.dll", "QanLog.dll",  "QanUtil.dll",  "QANDUTL.DLL", "QanMsg.dll",   "QanObj.dll",    "QANCADF.DLL",
    "QanCache.dll",   "QanLibMg.dll", "QanLbCmd.dll", "QANPLG.dll",  "QanClDlg.dll", "QanClCmd.dll", "QanApInt.dll",
};

// Process-global, as the host calls the two exports once each from one thread.
std::array<plat::ModuleHandle, kLibraries.size()> g_modules{};
bool g_comInitialised = false;

const char kAnchor = 0;   // an address inside this library

} // namespace

int32_t vyxapldr_AppIntLoad(void)
{
    g_comInitialised = plat::CoInitialize(nullptr) == S_OK;   // S_FALSE: someone else's initialisation
    g_modules.fill({});
    std::string folder;
    try {
        folder = apldr::folderOfPath(plat::moduleFileName(plat::moduleOfAddress(&kAnchor)));
    } catch (...) {
        return static_cast<int32_t>(plat::ERROR_NOT_ENOUGH_MEMORY);
    }
    // The loader's own folder comes first: a file of the same name earlier on
    // the search path must not be taken for the client's library.
    for (std::size_t i = 0; i < kLibraries.size(); ++i) {
        plat::ModuleHandle module;
        if (!folder.empty())
            module = plat::loadModule((folder + kLibraries[i]).c_str());
        if (!module)
            module = plat::loadModule(kLibraries[i]);
        if (!module)
            return static_cast<int32_t>(plat::moduleErrorCode());
        g_modules[i] = module;
    }
    return 0;
}

void vyxapldr_AppIntUnload(void)
{
    for (std::size_t i = g_modules.size(); i-- > 0;) {
        if (g_modules[i])
            plat::unloadModule(g_modules[i]);
        g_modules[i] = {};
    }
    if (g_comInitialised)
        plat::CoUninitialize();
    g_comInitialised = false;
}
