// platform/classobject_internal.h — activation of a class that a program
// serves (platform/com.h), for the activation code.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace plat {

// The class object of a class served by a program: one registered by a
// process of the user, else the one the program of LocalServer32 registers
// once started. REGDB_E_CLASSNOTREG without LocalServer32.
HRESULT localServerClassObject(REFCLSID clsid, REFIID iid, void** object);

} // namespace plat
