// core/objects/objmodule.h — what QanObj keeps from its start-up. Internal.
//
// When the module is loaded it keeps its own handle (the folder of its file
// is where it looks for modules it loads by name) and the handle of the
// language resource library QanRscs. Nothing is done when it is unloaded.
#pragma once

#include "platform/module.h"

namespace objmodule {

// The module's own handle, taken at load.
plat::ModuleHandle self() noexcept;
// The handle of QanRscs taken at load; empty when it could not be had.
plat::ModuleHandle resources() noexcept;

} // namespace objmodule
