// core/objects/objmodule.cpp — the module's start-up.

#include "core/objects/objmodule.h"

#include "core/util/langdll.h"

namespace objmodule {
namespace {

struct Startup {
    plat::ModuleHandle self;
    plat::ModuleHandle resources;

    Startup() noexcept
        : self(plat::moduleOfAddress(reinterpret_cast<const void*>(&objmodule::self))),
          resources(vyxutil_utilGetLanguageDllHandle("QanRscs"))
    {
    }
};

// Run when the module is attached to the process.
const Startup startup;

} // namespace

plat::ModuleHandle self() noexcept { return startup.self; }

plat::ModuleHandle resources() noexcept { return startup.resources; }

} // namespace objmodule
