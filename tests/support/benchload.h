// tests/support/benchload.h — the machine's load average, as the benchmarks
// print it beside their figures: a figure measured on a busy machine says
// little without it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qantest {

// "load average 1.23 1.10 0.98" (the last 1, 5 and 15 minutes), or
// "load average unknown".
inline std::string loadAverageText()
{
    double load[3] = {};
    if (::getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace qantest
