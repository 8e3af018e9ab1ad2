// imaging/api/toolkitenv.h — the toolkit's environment values as its own
// parts read them (set through SimTbsSetEnvVar).
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

// The hook the toolkit's start calls before it builds its tables.
namespace SimtEnv {
Error initHook();
}

// The factor of both quantisation tables of the JPEG encoder (1 to 255).
std::uint16_t jpegQuantisationFactor();
// Entries of the display's 16-colour table for bilevel images.
std::uint32_t bilevelForegroundIndex();
std::uint32_t bilevelBackgroundIndex();

} // namespace vexa
