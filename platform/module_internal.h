// platform/module_internal.h — what the module loader and the string tables
// share inside QanPlatform. Not for use outside platform/.
#pragma once

#include "platform/module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace plat::detail {

// The strings of one language library, by number.
struct StringTable {
    std::unordered_map<std::uint32_t, std::string> strings;
};

// Reads and checks a string-table file. Null on failure, with the reason
// (file and line) in error.
std::shared_ptr<const StringTable> readStringTable(const std::string& path, std::string& error);

enum class TableLookup { found, staleHandle, noTable };

// The string table of a loaded module; it stays readable while the caller
// holds it, even if the module is unloaded meanwhile.
TableLookup stringTableOf(ModuleHandle module, std::shared_ptr<const StringTable>& table);

} // namespace plat::detail
