// server/drivers/common/drivermodule.cpp — the registration of a library
// driver module.

#include "server/drivers/common/drivermodule.h"

#include "core/util/cperm.h"
#include "platform/com.h"
#include "platform/winerror.h"

namespace drvcommon {

HRESULT registerLibraryModule(const plat::ComClassEntry* classes, std::size_t count, const plat::CLSID& clsid,
                              DWORD (*ownEntries)(const std::string& classId)) noexcept
{
    try {
        const HRESULT hr = plat::comServerRegister(classes, count);
        if (FAILED(hr))
            return hr;
        const std::string id = plat::guidToString(clsid);
        if (ownEntries)
            if (const DWORD error = ownEntries(id))
                return plat::hresultFromWin32(error);
        qanutil::registerServerApplication(id.c_str());
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT unregisterLibraryModule(const plat::ComClassEntry* classes, std::size_t count,
                                const plat::CLSID& clsid) noexcept
{
    try {
        qanutil::unregisterServerApplication(plat::guidToString(clsid).c_str());
        return plat::comServerUnregister(classes, count);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace drvcommon
