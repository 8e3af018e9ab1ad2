// server/soap/camgr/cachetable.h — the dispatch table of IVyxDmsCache (ids 1
// to 6 in slot order), shared by the cache manager and the cache SOAP client,
// which offer the same dual interface.
#pragma once

#include "platform/dispatch.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

QAN_INTERFACE_ID(IVyxDmsCache, IID_IVyxDmsCache)
QAN_INTERFACE_ID(IVyxDmsTransferMulti, IID_IVyxDmsTransferMulti)

namespace qancamgr {

inline const plat::DispatchTable& cacheTable()
{
    using T = plat::DispatchTableOf<IVyxDmsCache>;
    static const plat::DispatchTable table(
        IID_IVyxDmsCache,
        {
            T::method<&IVyxDmsCache::IsCacheFileCurrent>("IsCacheFileCurrent", 1,
                                                         {.result = true, .types = {0, 0, plat::VT_BOOL}}),
            T::method<&IVyxDmsCache::GetCacheFile>("GetCacheFile", 2, {.result = true}),
            T::method<&IVyxDmsCache::SetCacheFile>("SetCacheFile", 3),
            T::method<&IVyxDmsCache::IsSupportFileCurrent>("IsSupportFileCurrent", 4,
                                                           {.result = true, .types = {0, 0, 0, plat::VT_BOOL}}),
            T::method<&IVyxDmsCache::GetSupportFiles>("GetSupportFiles", 5, {.result = true}),
            T::method<&IVyxDmsCache::GetVersion>("GetVersion", 6),
        });
    return table;
}

}  // namespace qancamgr
