// imaging/raster/bench/benchkit.h — what the raster benchmarks share: the
// best of a number of rounds, a stage that fails ending the run, the output
// of an anchor's command, and a row of figures with its ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace benchkit {

// Set from the command line before anything is timed.
inline int rounds = 5;
inline const char* program = "bench";
inline int nameWidth = 34;   // of the rows' first column

// Milliseconds on the wall clock, and the calling thread's processor time:
// on a machine whose cores are all busy, the time other programs hold the
// core is left out of the second on both sides (work in other threads or
// processes, as Pillow's, is not in it).
inline double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// With QAN_BENCH_CPU=1 in the environment the rows give processor time.
inline bool byProcessorTime()
{
    static const bool cpu = [] {
        const char* v = std::getenv("QAN_BENCH_CPU");
        return v && *v == '1';
    }();
    return cpu;
}

inline double nowMs() { return byProcessorTime() ? processorMs() : wallMs(); }

// A figure by both clocks, each the best of the rounds.
struct Figure {
    double wall = 1e30;
    double processor = 1e30;
    double chosen() const { return byProcessorTime() ? processor : wall; }
    void keepBest(const Figure& round)
    {
        wall = std::min(wall, round.wall);
        processor = std::min(processor, round.processor);
    }
};

class Stopwatch {
public:
    Figure elapsed() const { return {wallMs() - wall_, processorMs() - processor_}; }

private:
    double wall_ = wallMs();
    double processor_ = processorMs();
};

inline Figure bestFigure(const std::function<void()>& work)
{
    Figure best;
    for (int r = 0; r < rounds; ++r) {
        const Stopwatch watch;
        work();
        best.keepBest(watch.elapsed());
    }
    return best;
}

// The best of the rounds, in milliseconds.
inline double bestMs(const std::function<void()>& work) { return bestFigure(work).chosen(); }

// Under a row of in-process figures: both clocks of ours and the anchor's
// from the same rounds, so that a busy machine's wall time can be told
// from the work.
inline void clocks(const Figure& ours, const Figure& anchor)
{
    std::printf("%-*s   processor %9.2f %9.2f %6.2fx   wall %9.2f %9.2f %6.2fx\n", nameWidth, "", ours.processor,
                anchor.processor, ours.processor / anchor.processor, ours.wall, anchor.wall, ours.wall / anchor.wall);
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

// The machine's load, as a run's figures are read beside it.
inline std::string loadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[80];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// A hash of output bytes (FNV-1a), printed so that two runs, before and
// after a change, show the same pixels.
template <class Container>
std::uint64_t fingerprint(const Container& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (auto b : bytes)
        h = (h ^ std::uint8_t(b)) * 1099511628211ull;
    return h;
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
