// viewer/dialogs/dialogtext.h — the strings of the viewer's dialogs, loaded
// from the viewer's language library with an English text to fall back on.
#pragma once

#include "platform/langlib.h"
#include "platform/module.h"

#include <string>

namespace viewer {

inline constexpr plat::UINT kTextIntegerRange = 7212;
inline constexpr plat::UINT kTextNoDate = 7240, kTextDateFormat = 7241, kTextListFull = 7242;

inline std::string dialogText(plat::ModuleHandle resources, plat::UINT id, const char* fallback)
{
    std::string text = fallback;
    if (resources)
        plat::loadString(resources, id, text);
    return text;
}

} // namespace viewer
