// tests/support/benchload.cpp — linked into every benchmark program: the
// load average as the run starts and as it ends, so that each run's figures
// stand beside the load they were measured at. A run that writes its
// figures as JSON or CSV gets the lines on its error output, which keeps
// its figures readable by a program.

#include "tests/support/benchload.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::FILE* benchLoadTarget()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool machineReadable = line.find("--benchmark_format=json") != std::string::npos
                                 || line.find("--benchmark_format=csv") != std::string::npos
                                 || line.find("--benchmark_out") != std::string::npos;
    return machineReadable ? stderr : stdout;
}

void benchLoadAtEnd()
{
    std::fprintf(benchLoadTarget(), "%s (as the run ends)\n", qantest::loadAverageText().c_str());
    std::fflush(nullptr);
}

[[maybe_unused]] const bool kBenchLoadPrinted = [] {
    std::fprintf(benchLoadTarget(), "%s (as the run starts)\n", qantest::loadAverageText().c_str());
    std::fflush(nullptr);
    std::atexit(benchLoadAtEnd);
    return true;
}();

} // namespace
