// tests/support/this_program.h — the running test program's own path, to
// run one of its cases as a peer process.
#pragma once

#include <unistd.h>

#include <string>

namespace qantest {

inline std::string thisProgram()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

} // namespace qantest
