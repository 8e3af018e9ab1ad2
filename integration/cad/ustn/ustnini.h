// integration/cad/ustn/ustnini.h — the commands of the CAD editor module's
// settings file: the keys and sections they are stored under, and the
// reading of one value.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <string>

namespace ustn {

inline constexpr std::size_t kCommandSize = 257;   // a value and its zero

// "Startup_<n>", "NewFile_<n>" or "Exit_<n>" for kind 0, 1 or 2; empty otherwise.
std::string autoCommandKey(int kind, int n);
// "MdlApp_" and the file name part of the MDL application's path.
std::string mdlAppSection(const std::string& mdlApplication);
// The value into out (kCommandSize bytes): E_FAIL when the file is not
// there or the value is empty.
HRESULT readCommand(char* out, const std::string& file, const std::string& section, const std::string& key);

} // namespace ustn
