// integration/groupware/ordinals.h — exports bound by ordinal.
//
// A module that the groupware client binds by ordinal lists its ordinals in
// the exported table "QanOrdinalExports": pairs of number and address, ended
// by an entry with ordinal 0. A caller finds an ordinal's address there, as
// GetProcAddress finds one by its number.
#pragma once

#include "platform/module.h"

#include <cstdint>

extern "C" {
struct QanOrdinalExport {
    std::uint32_t ordinal;
    void* address;
};
}

namespace groupware {

inline constexpr const char* kOrdinalTableName = "QanOrdinalExports";

// The address of the ordinal's export; null when the module has no such ordinal.
inline void* moduleOrdinal(plat::ModuleHandle module, std::uint32_t ordinal) noexcept
{
    const auto* table = static_cast<const QanOrdinalExport*>(plat::moduleSymbol(module, kOrdinalTableName));
    for (; table && table->ordinal != 0; ++table)
        if (table->ordinal == ordinal)
            return table->address;
    return nullptr;
}

}  // namespace groupware
