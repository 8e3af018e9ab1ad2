// platform/systemtext.h — the system's own texts for error numbers, as the
// message formatter gives them when asked for a system message.
//
// A code is a Windows error number (below 0x10000), an HRESULT of facility 7
// that carries one in its low 16 bits, or one of the common COM failures. Like
// the system's messages, every text ends with a line break (CR LF). Codes the
// system has no text for give an empty text; callers then show the number.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>

namespace plat {

QAN_EXPORT std::string systemErrorText(DWORD code);

} // namespace plat
