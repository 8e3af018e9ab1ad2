// platform/environment.cpp — the process environment.

#include "platform/environment.h"

#include <cstdlib>
#include <string_view>

namespace plat {

std::optional<std::string> environmentVariable(const std::string& name)
{
    // A zero byte would end the name early, and the value of its start (of
    // "PATH" for "PATH\0x") would be taken for its own.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
        return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace plat
