// platform/xml/xmlconfine_internal.h — the confined loader of outside
// resources, installed once per process (also built into the transform
// helper program).
#pragma once

namespace plat {

// Installs the loader: while no confinement stands on a thread, the loader
// that was there before answers; while one stands, only files inside its
// folders open.
void xmlInstallConfinedLoader();

} // namespace plat
