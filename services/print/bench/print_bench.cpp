// services/print/bench/print_bench.cpp — 100 one-page print requests
// through the print and plot service against a pass-through queue of a
// private CUPS scheduler, beside the same 100 files submitted straight to
// CUPS with lp, in one run. A program of figures, not a test:
//
//   build/release/bench/print_bench [requests] [sessions]
//
// Both figures run from the first submission until the last job has ended;
// the service runs already, warm from a first request (its start and that
// request are told apart). The service's figure is given twice: from the
// requests queued, and from its first job at the scheduler (without the
// wait for the session's next look at the queue).

#include "services/print/tests/printlibrary.h"

#include "platform/process.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"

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

int run(int count, DWORD sessions)
{
    std::string home = "/tmp/qan-print-bench.XXXXXX";
    if (!::mkdtemp(home.data()))
        throw std::runtime_error("no temporary data home");
    ::setenv("QAN_HOME", home.c_str(), 1);
    ::setenv("QAN_SERVICE_NAME", printtest::kService, 1);
    qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    printtest::PrintLibrary library(fs::path(home) / "in");
    library.printerConfiguration("Raw", "QanRaw");
    library.registerService(sessions);
    std::vector<DocId> docs;
    std::vector<fs::path> files;
    for (int i = 0; i <= count; ++i) {
        const std::string name = "page-" + std::to_string(i) + ".txt";
        const std::string text = "page " + std::to_string(i) + "\n";
        docs.push_back(library.addDocument(name, text, name));
        if (i < count)
            files.push_back(fs::path(home) / "in" / name);
    }

    // The anchor: lp, one process a file.
    auto start = Clock::now();
    for (const fs::path& f : files) {
        plat::Process lp;
        if (lp.start({"lp", "-d", "QanRaw", f.string()}, nullptr, true) != 0 || !lp.wait(60000) || lp.exitCode() != 0)
            throw std::runtime_error("lp failed");
    }
    drain("QanRaw");
    const double lpSeconds = secondsSince(start);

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
    start = Clock::now();
    library.queuePrint({docs.back()}, "Raw");
    docs.pop_back();
    printed();
    const double firstSeconds = secondsSince(start);
    // Then the requests, queued by the print command, until the last job has ended.
    start = Clock::now();
    const std::size_t jobsBefore = plat::spoolerJobs("QanRaw", true).size();
    library.queuePrint(docs, "Raw");
    const double queuedSeconds = secondsSince(start);
    // The requests wait for the session's next look at the queue (every
    // second here): the service's own work starts with its first job.
    while (plat::spoolerJobs("QanRaw", true).size() == jobsBefore && plat::spoolerJobs("QanRaw", false).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto firstJob = Clock::now();
    printed();
    const double serviceSeconds = secondsSince(start);
    const double workSeconds = secondsSince(firstJob);
    service.askToEnd();
    service.wait(30000);

    std::printf("%-44s %10s %12s\n", "one-page print jobs", "seconds", "ms per job");
    std::printf("%-44s %10.2f %12.1f\n", "lp straight to CUPS (anchor)", lpSeconds, 1000 * lpSeconds / count);
    const std::string label = "QanPrSrv, " + std::to_string(sessions) + " session(s): queued to job ended";
    std::printf("%-44s %10.2f %12.1f\n", label.c_str(), serviceSeconds,
                1000 * serviceSeconds / count);
    std::printf("%-44s %10.2f %12.1f\n", "QanPrSrv, its first job to the last ended", workSeconds,
                1000 * workSeconds / count);
    std::printf("ratio service / lp: %.2f (goal: within 2); from its first job: %.2f\n", serviceSeconds / lpSeconds,
                workSeconds / lpSeconds);
    std::printf("the first request after the service started: %.2f s\n", firstSeconds);
    std::printf("the print command queued the requests in %.2f s; its first job came %.2f s later\n",
                queuedSeconds, serviceSeconds - workSeconds - queuedSeconds);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc > 1 ? std::atoi(argv[1]) : 100, argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_bench: %s\n", e.what());
        return 1;
    }
}
