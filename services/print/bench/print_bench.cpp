// services/print/bench/print_bench.cpp — 100 one-page print requests
// through the print and plot service against a pass-through queue of a
// private CUPS scheduler, beside the same 100 files submitted straight to
// CUPS with lp, in one run. A program of figures, not a test:
//
//   build/release/bench/print_bench [requests (100)] [rounds (3)]
//
// Each round runs lp, then the service with one session and with ten on a
// library of this process's data home, and with one session on a library
// that a qanserver process serves over SOAP (the service and this process
// its clients), and prints their figures with the load average of that
// moment. Every figure
// runs from the first submission until the last job has ended; the service
// runs already, warm from a first request. The service's ratio is given
// twice: from the requests queued, and from its first job at the scheduler
// (without the wait for the session's next look at the queue), and ten
// sessions' jobs a second beside one session's.

#include "services/print/tests/printlibrary.h"
#include "services/print/tests/servedprintlibrary.h"

#include "platform/process.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/benchload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Waits until the queue holds no job that has not ended.
void drain(const char* printer)
{
    while (!plat::spoolerJobs(printer, false).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// One service run of the requests: seconds from queued to the last job
// ended, and from its first job at the scheduler.
struct ServiceFigures {
    double total = 0;
    double work = 0;
    double first = 0;
    double queued = 0;   // the print command's queueing of the requests
};

// The library in this process's data home, or the one qanserver serves.
template <class Library>
ServiceFigures serviceRun(Library& library, std::vector<DocId> docs, DWORD sessions)
{
    library.registerService(sessions);
    // The service, running as it does between requests (as the scheduler
    // does for lp): started, and warm once a first request is printed.
    plat::Process service;
    if (service.start({QAN_PRINT_SERVICE}, nullptr, true) != 0)
        throw std::runtime_error("the service does not start");
    const auto printed = [&] {
        while (!library.printRequests().empty()) {
            if (service.wait(0))
                throw std::runtime_error("the service ended");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        drain("QanRaw");
    };
    ServiceFigures f;
    auto start = Clock::now();
    library.queuePrint({docs.back()}, "Raw");
    docs.pop_back();
    printed();
    f.first = secondsSince(start);
    // Then the requests, queued by the print command, until the last job has ended.
    start = Clock::now();
    const std::size_t jobsBefore = plat::spoolerJobs("QanRaw", true).size();
    library.queuePrint(docs, "Raw");
    f.queued = secondsSince(start);
    // The requests wait for the session's next look at the queue (every
    // second here): the service's own work starts with its first job.
    while (plat::spoolerJobs("QanRaw", true).size() == jobsBefore && plat::spoolerJobs("QanRaw", false).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto firstJob = Clock::now();
    printed();
    f.total = secondsSince(start);
    f.work = secondsSince(firstJob);
    service.askToEnd();
    service.wait(30000);
    return f;
}

int run(int count, int rounds)
{
    std::string home = "/tmp/qan-print-bench.XXXXXX";
    if (!::mkdtemp(home.data()))
        throw std::runtime_error("no temporary data home");
    ::setenv("QAN_HOME", home.c_str(), 1);
    ::setenv("QAN_SERVICE_NAME", printtest::kService, 1);
    qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    printtest::PrintLibrary library(fs::path(home) / "in");
    library.printerConfiguration("Raw", "QanRaw");
    printtest::ServedPrintLibrary served(fs::path(home) / "served-in", "print-bench-secret");
    printtest::writePrinterConfiguration(served.lib(), "Raw", "QanRaw");
    std::vector<DocId> docs, servedDocs;
    std::vector<fs::path> files;
    for (int i = 0; i <= count; ++i) {
        const std::string name = "page-" + std::to_string(i) + ".txt";
        const std::string text = "page " + std::to_string(i) + "\n";
        docs.push_back(library.addDocument(name, text, name));
        servedDocs.push_back(served.addDocument(name, text, name));
        if (i < count)
            files.push_back(fs::path(home) / "in" / name);
    }

    std::printf("%d one-page print jobs a case, ms a job from the first submission until the last job ended; "
                "each round runs lp, then the service with 1 and with 10 sessions, then with 1 session on the "
                "library qanserver serves\n", count);
    double bestLp = 1e300, best1 = 1e300, best10 = 1e300, bestServed = 1e300;
    for (int round = 1; round <= rounds; ++round) {
        // The anchor: lp, one process a file.
        const auto start = Clock::now();
        for (const fs::path& f : files) {
            plat::Process lp;
            if (lp.start({"lp", "-d", "QanRaw", f.string()}, nullptr, true) != 0 || !lp.wait(60000)
                || lp.exitCode() != 0)
                throw std::runtime_error("lp failed");
        }
        drain("QanRaw");
        const double lpMs = 1000 * secondsSince(start) / count;
        const ServiceFigures one = serviceRun(library, docs, 1);
        const ServiceFigures ten = serviceRun(library, docs, 10);
        const ServiceFigures through = serviceRun(served, servedDocs, 1);
        const double oneMs = 1000 * one.total / count, tenMs = 1000 * ten.total / count;
        const double servedMs = 1000 * through.total / count;
        std::printf("round %d, %s: lp %.1f; 1 session %.1f (%.2fx; from its first job %.2fx); "
                    "10 sessions %.1f (%.2fx; from their first job %.2fx); the print command queued the requests "
                    "in %.2f and %.2f s, and the first job came %.2f and %.2f s after that\n",
                    round, qantest::loadAverageText().c_str(), lpMs, oneMs, oneMs / lpMs,
                    1000 * one.work / count / lpMs, tenMs, tenMs / lpMs, 1000 * ten.work / count / lpMs,
                    one.queued, ten.queued, one.total - one.work - one.queued, ten.total - ten.work - ten.queued);
        // Ten sessions beside one on the same requests: the ratio of their
        // times is the ratio of the jobs a second.
        std::printf("round %d, 10 sessions beside one: %.2fx the jobs a second from the requests queued, %.2fx from "
                    "the first job\n",
                    round, ten.total > 0 ? one.total / ten.total : 0, ten.work > 0 ? one.work / ten.work : 0);
        std::printf("round %d, one print session through qanserver: %.1f (%.2fx lp, %.2fx the session in "
                    "process; from its first job %.2fx lp); queued in %.2f s, the first job %.2f s after that\n",
                    round, servedMs, servedMs / lpMs, servedMs / oneMs, 1000 * through.work / count / lpMs,
                    through.queued, through.total - through.work - through.queued);
        std::fflush(stdout);
        bestLp = std::min(bestLp, lpMs), best1 = std::min(best1, oneMs), best10 = std::min(best10, tenMs);
        bestServed = std::min(bestServed, servedMs);
    }
    std::printf("best of %d rounds, each side: lp %.1f ms a job; 1 session %.1f (%.2fx, goal within 2); "
                "10 sessions %.1f (%.2fx, goal within 1.5); 1 session through qanserver %.1f (%.2fx)\n",
                rounds, bestLp, best1, best1 / bestLp, best10, best10 / bestLp, bestServed, bestServed / bestLp);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc > 1 ? std::atoi(argv[1]) : 100, argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_bench: %s\n", e.what());
        return 1;
    }
}
