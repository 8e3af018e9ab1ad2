// server/commands/dispatch/keptlibraries.h — command libraries that stay
// loaded once a dispatcher has loaded them.
//
// Each call still loads its library by name and drops that reference when
// it returns, so a library file that is replaced or removed is found (or
// missed) exactly as before. What changes is the cost: the first time a
// file is loaded, one more reference is taken and kept for the life of the
// process, so later calls find the image in place instead of running the
// loader (and the library's constructors) again.
#pragma once

#include "platform/module.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace cmdlibs {

// Keeps the module loaded from now on; a module kept already is left as it is.
inline void keepLoaded(plat::ModuleHandle module) noexcept
{
    if (!module)
        return;
    static std::mutex* lock = new std::mutex;   // outlives every caller
    static auto* kept = new std::unordered_set<std::uint32_t>;
    try {
        std::lock_guard guard(*lock);
        if (kept->count(module.id))
            return;
        const std::string path = plat::moduleFileName(module);
        // Loading the same file again counts one more reference on the same
        // handle; that reference is never dropped.
        const plat::ModuleHandle again = path.empty() ? plat::ModuleHandle{} : plat::loadModule(path.c_str());
        if (again == module)
            kept->insert(module.id);
        else if (again)
            plat::unloadModule(again);
    } catch (...) {
        // Not kept: the library loads at its next call, as it always did.
    }
}

}  // namespace cmdlibs
