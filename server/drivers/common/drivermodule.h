// server/drivers/common/drivermodule.h — the registration of a library
// driver module: its COM class, then entries of the driver's own, then the
// class as a server application of the suite; and the way back.
#pragma once

#include "platform/comserver.h"

#include <string>

namespace drvcommon {

// `ownEntries`, when given, writes the driver's own registry entries for the
// class id in text form and answers a system error code (0 when written).
HRESULT registerLibraryModule(const plat::ComClassEntry* classes, std::size_t count, const plat::CLSID& clsid,
                              DWORD (*ownEntries)(const std::string& classId) = nullptr) noexcept;
HRESULT unregisterLibraryModule(const plat::ComClassEntry* classes, std::size_t count,
                                const plat::CLSID& clsid) noexcept;

}  // namespace drvcommon
