// services/lifecycle/bench/lifecycle_bench.cpp — transitions carried out by
// the lifecycle service (QanWpSrv) on a Holdfast library in this process's
// data home, with one session and with ten on the same kind of requests, in
// one run. A program of figures, not a test:
//
//   build/release/bench/lifecycle_bench [transitions (100)] [sessions (10)] [rounds (3)]
//
// Each case adds its documents, queues a transition of each as the library's
// transition command queues it (In Work to Released: the document numbered,
// a print and a notification request queued), then starts the service and
// waits until the queue holds none. Its figures: transitions a second from
// the first done to the last (the work, without the service's start and its
// recovery wait), the seconds from the start, and the service's processor
// time over the case's time (the cores it used), with the load average of
// that moment. Every document must end Released with a number of its own.

#include "services/lifecycle/tests/lifecyclelibrary.h"

#include "platform/process.h"
#include "tests/support/benchload.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lifecycletest;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The processor seconds (user and system) a running process used so far.
double processorSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : line.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Fields 14 and 15 of the line (utime, stime): 12 and 13 after the name and state.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct CaseFigures {
    double total = 0;    // from the service's start until the queue held none
    double work = 0;     // from the first transition done to the last
    double cores = 0;    // the service's processor time over total
};

CaseFigures runCase(Library& library, int count, DWORD sessions, int round)
{
    std::vector<DocId> docs;
    for (int i = 0; i < count; ++i)
        docs.push_back(library.add("r" + std::to_string(round) + "s" + std::to_string(sessions) + "d" + std::to_string(i)));
    for (const DocId& id : docs)
        library.transition(id, kClass, "InWork", "Released");
    if (library.lifecycleRequests().size() != docs.size())
        throw std::runtime_error("the transitions were not all queued");
    library.setSessions(sessions);

    plat::Process service;
    const auto start = Clock::now();
    if (service.start({QAN_LIFECYCLE_SERVICE}, nullptr, true) != 0)
        throw std::runtime_error("the service does not start");
    CaseFigures f;
    double first = -1;
    for (;;) {
        const std::size_t left = library.lifecycleRequests().size();
        if (first < 0 && left < docs.size())
            first = secondsSince(start);
        if (left == 0)
            break;
        if (service.wait(0))
            throw std::runtime_error("the service ended");
        if (secondsSince(start) > 600)
            throw std::runtime_error(std::to_string(left) + " transitions still queued after 10 minutes");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    f.total = secondsSince(start);
    f.work = f.total - first;
    f.cores = processorSeconds(service.id()) / f.total;
    service.askToEnd();
    service.wait(60000);

    std::set<std::string> numbers;
    for (const DocId& id : docs) {
        if (library.attribute(id, "State") != "Released")
            throw std::runtime_error("a document was not released");
        numbers.insert(library.attribute(id, "DocNumber"));
    }
    if (numbers.size() != docs.size() || numbers.count(""))
        throw std::runtime_error("two documents have one number, or one has none");
    return f;
}

int run(int count, DWORD sessions, int rounds)
{
    std::string home = "/tmp/qan-lifecycle-bench.XXXXXX";
    if (!::mkdtemp(home.data()))
        throw std::runtime_error("no temporary data home");
    ::setenv("QAN_HOME", home.c_str(), 1);
    ::setenv("QAN_SERVICE_NAME", kService, 1);
    Library library(fs::path(home) / "in");

    std::printf("%d transitions a case (In Work to Released: numbered, a print and a notification queued); each "
                "round runs the service with 1 session, then with %u, on new documents; %u processors online\n",
                count, sessions, static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
    for (int round = 1; round <= rounds; ++round) {
        const CaseFigures one = runCase(library, count, 1, round);
        const CaseFigures many = runCase(library, count, sessions, round);
        const double oneRate = count > 1 ? (count - 1) / one.work : 0;
        const double manyRate = count > 1 ? (count - 1) / many.work : 0;
        std::printf("round %d, %s: 1 session %.1f transitions a second (%.2f s from the start, %.2f cores); "
                    "%u sessions %.1f a second (%.2f s, %.2f cores); %u sessions beside one: %.2fx\n",
                    round, qantest::loadAverageText().c_str(), oneRate, one.total, one.cores, sessions, manyRate,
                    many.total, many.cores, sessions, oneRate > 0 ? manyRate / oneRate : 0);
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc > 1 ? std::max(2, std::atoi(argv[1])) : 100,
                   argc > 2 ? static_cast<DWORD>(std::clamp(std::atoi(argv[2]), 1, 10)) : 10,
                   argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lifecycle_bench: %s\n", e.what());
        return 1;
    }
}
