// platform/environment.cpp — the process environment.

#include "platform/environment.h"

#include <cstdlib>

namespace plat {

std::optional<std::string> environmentVariable(const std::string& name)
{
    if (name.empty() || name.find('=') != std::string::npos)
        return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace plat
