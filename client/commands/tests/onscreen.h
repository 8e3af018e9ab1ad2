// client/commands/tests/onscreen.h — what several client command tests
// share: a dialog rendered by the Qt view into a PNG file with its controls
// checked (clscreen.h), and the output of a helper program (Python, xmllint).
#pragma once

#include "client/commands/tests/clscreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace clcmdtest {

// What a shell command writes to its standard output.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

} // namespace clcmdtest
