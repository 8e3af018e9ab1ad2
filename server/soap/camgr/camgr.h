// server/soap/camgr/camgr.h — QanCaMgr, the cache manager (IVyxDmsCache of
// interfaces/vyxdms.h, class CLSID_VyxDmsCache), reached through COM
// activation on the cache server machine. What it offers besides its class:
// the rule that keeps names given from outside inside their folder.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "interfaces/vyxdms.h"

#include <string>
#include <string_view>

namespace qancamgr {

// folder + name (separators made '/', lower-cased when asked), or false when
// the name is empty, absolute (leading separator, a drive or stream colon) or
// holds a parent step in either separator form.
QAN_EXPORT bool confinedPath(const std::string& folder, std::string_view name, std::string* path, bool lowerCase);
QAN_EXPORT bool confinedPath(const std::string& folder, BSTR name, std::string* path);

}  // namespace qancamgr
