// platform/environment.h — the process environment.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>

namespace plat {

// The value of an environment variable; nothing when it is not set or the
// name cannot be one (empty, or holding '=' or a zero byte).
QAN_EXPORT std::optional<std::string> environmentVariable(const std::string& name);

} // namespace plat
