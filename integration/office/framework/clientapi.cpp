// integration/office/framework/clientapi.cpp — the client's side of a response
// object: QanApInt, and the current library's configuration from the client's
// cache.

#include "integration/office/framework/clientapi.h"

#include "client/commands/macrocmd.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace office {

namespace {

// Connects the framework's function table to the client. Most entries of the table point straight
// at the integration API; the small adapters here cover the calls whose argument types differ or
// that take several steps. The menu read needs a LibraryNames that is already filled, which the
// desktop read does from the library it finds there.
int32_t libAndAppIntgFromDesktop(LibraryNames* names, AppIntegrationCfg* cfg, int32_t appType)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    if (FAILED(vyxdsktpcmd_libraryGetClientLib(lib.get(), nullptr, nullptr)))
        return E_FAIL;
    char group[65] = {};
    // The names are written as they are found, so a failure further down leaves them partly
    // filled; they count only when S_OK comes back.
    std::snprintf(names->library, sizeof names->library, "%s", lib->session.hdr.achName);
    if (FAILED(vyxdsktpcmd_getDesktopServerNames(group, sizeof group, names->cacheMachine,
                                                 sizeof names->cacheMachine, names->soapUrl, sizeof names->soapUrl)))
        return E_FAIL;
    // A null cfg asks for the names alone, so this test has to come after both name reads and
    // before the configuration read, which takes those names as its input.
    if (!cfg)
        return S_OK;
    if (FAILED(vyxdsktpcmd_appintegrationGetByLibAndAppType(reinterpret_cast<DmObj*>(cfg), names->library,
                                                            names->cacheMachine, names->soapUrl, appType)))
        return E_FAIL;
    return S_OK;
}

int32_t menuCfgFromCache(MenuCfg* cfg, const LibraryNames* names, const char* menuName)
{
    return vyxcache_clientReadObject(reinterpret_cast<DmObj*>(cfg), names->library, names->cacheMachine,
                                     names->soapUrl, vyxDmObjTypeMenuCfg, menuName);
}

void* listItem(const VyxList* list, uint32_t index, uint32_t size)
{
    return vyxutil_utlVyxListItem(reinterpret_cast<const utlVyxList*>(list), index, size);
}

int32_t libraryTakesAdds(const char* library, VyxHandle window)
{
    return vyxmacrocmd_libraryTakesAdds(library, plat::HWND{window});
}

} // namespace

const ClientApi& clientApi()
{
    // The entries are matched by position to the members of ClientApi, so a new member needs its
    // function at the same place here; one missing at the end would compile and leave a null
    // pointer. The table is static because AppResponse keeps only a reference to it.
    static const ClientApi api = {
        vyxapint_appIntOperationProcess,
        vyxapint_appIntOperationFree,
        vyxapint_appIntDocListAddDoc,
        vyxapint_desktopIsRunning,
        vyxapint_desktopWaitForLogin,
        vyxapint_desktopStart,
        vyxapint_AppIntegrationGetCfg,
        vyxapint_PropertyExchangeGetListByLibraryAndAppType,
        vyxapint_PropertyExchangeGetCfg,
        vyxapint_PartialObjectListFree,
        vyxapint_ProfileFree,
        vyxapint_BuildValueFromProfile,
        vyxapint_AssignValueToProfile,
        vyxapint_objectAllocInitialize,
        vyxapint_objectAllocFree,
        libAndAppIntgFromDesktop,
        menuCfgFromCache,
        listItem,
        libraryTakesAdds,
    };
    return api;
}

} // namespace office
