// imaging/raster/bench/benchkit.h — what the raster benchmarks share: the
// best of a number of rounds, a stage that fails ending the run, the output
// of an anchor's command, and a row of figures with its ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace benchkit {

// Set from the command line before anything is timed.
inline int rounds = 5;
inline const char* program = "bench";
inline int nameWidth = 34;   // of the rows' first column

// Milliseconds on the wall clock, or with QAN_BENCH_CPU=1 in the
// environment the calling thread's processor time: on a machine whose cores
// are all busy, the time other programs hold the core is left out of both
// sides (work in other threads or processes, as Pillow's, is not in it).
inline double nowMs()
{
    static const bool cpu = [] {
        const char* v = std::getenv("QAN_BENCH_CPU");
        return v && *v == '1';
    }();
    if (cpu) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of the rounds, in milliseconds.
inline double bestMs(const std::function<void()>& work)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double start = nowMs();
        work();
        best = std::min(best, nowMs() - start);
    }
    return best;
}

// A figure of a failed stage means nothing: the run ends.
template <class Code>
void check(Code e, const char* what)
{
    if (e) {
        std::fprintf(stderr, "%s: %s failed (0x%x)\n", program, what, unsigned(e));
        std::exit(1);
    }
}

// What a command wrote to its standard output.
inline std::string runOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe))
            text += chunk;
        pclose(pipe);
    }
    return text;
}

// One row: our figure, two anchors' ("-" where an anchor has none) and the
// ratios ours / anchor.
inline void row(const char* what, double ours, double anchor1, double anchor2)
{
    auto cell = [](double ms) {
        char text[32];
        if (ms > 0)
            std::snprintf(text, sizeof text, "%9.2f", ms);
        else
            std::snprintf(text, sizeof text, "%9s", "-");
        return std::string(text);
    };
    auto ratio = [&](double anchor) {
        char text[32];
        if (anchor > 0)
            std::snprintf(text, sizeof text, "%6.2fx", ours / anchor);
        else
            std::snprintf(text, sizeof text, "%7s", "-");
        return std::string(text);
    };
    std::printf("%-*s %s %s %s   %s %s\n", nameWidth, what, cell(ours).c_str(), cell(anchor1).c_str(),
                cell(anchor2).c_str(), ratio(anchor1).c_str(), ratio(anchor2).c_str());
}

} // namespace benchkit
