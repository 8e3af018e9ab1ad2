// services/automation/bench/automation_bench.cpp — a job's documents worked
// by the automation service (QanPcSrv) on the library a qanserver serves,
// with one session and with ten on the same work, in one run. A program of
// figures, not in ctest; it serves its library as the service's tests do:
//
//   QAN_AUTOMATION_BENCH_DOCUMENTS=60 QAN_AUTOMATION_BENCH_SESSIONS=10
//   QAN_AUTOMATION_BENCH_JOBS=10 QAN_AUTOMATION_BENCH_ROUNDS=3 build/release/bench/automation_bench
//
// (the settings given to the program's environment; their defaults shown;
// QAN_AUTOMATION_BENCH_SERVICE names another service program to run).
//
// Each case adds its documents, defines jobs whose rules select them by
// title and whose action queues a lifecycle request (Released) for each,
// queues the jobs, then starts the service and waits until no process
// request is left. A job makes one document request a document; the
// sessions share them. A round has two kinds of case, each with one session
// and then with ten: one job of all the documents, whose documents' last
// tasks each lock the job's request and so run one at a time whatever the
// sessions; and the same number of documents over several jobs, which the
// sessions can work apart. Its figures: documents a second from the jobs'
// expansion into their document requests to the last done (without the
// service's start), the seconds from the start, and the processor time of
// the service and of qanserver over the case's time (the cores each used),
// with the load average of that moment. Every document must have its one
// lifecycle request.

#include "services/automation/tests/servedjobs.h"
#include "services/automation/tests/servedlibrary.h"
#include "tests/support/benchload.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "automation-bench-secret";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The processor seconds (user and system) a running process used so far.
double processorSeconds(pid_t pid)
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
    // utime and stime: fields 14 and 15 of the line, 12 and 13 after the name and state.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int argument(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

struct CaseFigures {
    double total = 0;          // from the service's start until no process request was left
    double work = 0;           // from the job's expansion to the last document done
    double serviceCores = 0;   // the service's processor time over total
    double serverCores = 0;    // qanserver's
};

class AutomationBench : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servedlibrary::start(&server_, &lib_, kPassword, 1); }
    static void TearDownTestSuite()
    {
        servedlibrary::stop(server_, lib_);
        lib_ = nullptr;
        server_ = nullptr;
    }

    static CaseFigures runCase(int documents, int jobs, DWORD sessions, int round)
    {
        CaseFigures f;
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "r%dj%ds%u", round, jobs, static_cast<unsigned>(sessions));
        std::vector<DocId> docs;
        for (int j = 0; j < jobs; ++j) {
            const std::string titles = std::string(prefix) + "n" + std::to_string(j);
            for (int i = j; i < documents; i += jobs)
                docs.push_back(servedlibrary::addDocument(lib_, titles + " " + std::to_string(i)));
            const std::string job = "Release " + titles;
            servedjobs::defineJob(lib_, job, titles + " %", 5, "Released");
            servedjobs::queueJob(lib_, job);
        }
        servedlibrary::setSessions(sessions);
        if (::testing::Test::HasFatalFailure())
            return f;
        const auto before = servedjobs::lifecycleRequests(lib_);
        const double serverBefore = processorSeconds(server_->pid());

        const auto start = Clock::now();
        const char* program = std::getenv("QAN_AUTOMATION_BENCH_SERVICE");
        qantest::Child service({program && *program ? program : QAN_PCSRV},
                               qantest::environmentWith({{"QAN_COMPUTER_NAME", "autobox"},
                                                         {"QAN_SERVICE_NAME", servedlibrary::kService}}));
        double expanded = -1;
        for (std::size_t left = servedjobs::processRequests(lib_); left > 0;
             left = servedjobs::processRequests(lib_)) {
            if (expanded < 0 && left > static_cast<std::size_t>(jobs))
                expanded = secondsSince(start);
            if (!service.endedHow().empty() || secondsSince(start) > 600) {
                ADD_FAILURE() << left << " process requests left; the service: " << service.endedHow() << "\n"
                              << servedlibrary::serviceLog();
                return f;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        f.total = secondsSince(start);
        f.work = f.total - (expanded < 0 ? 0 : expanded);
        f.serviceCores = processorSeconds(service.pid()) / f.total;
        f.serverCores = (processorSeconds(server_->pid()) - serverBefore) / f.total;
        EXPECT_EQ(service.end(SIGTERM), 0);

        const auto after = servedjobs::lifecycleRequests(lib_);
        for (const DocId& d : docs) {
            const std::string item = d.id.holdfast.achItemId;
            const int had = before.count(item) ? before.at(item) : 0;
            EXPECT_EQ(after.count(item) ? after.at(item) - had : 0, 1) << prefix << item;
        }
        return f;
    }

    static ClientLib* lib_;
    static qantest::Child* server_;
};

ClientLib* AutomationBench::lib_ = nullptr;
qantest::Child* AutomationBench::server_ = nullptr;

TEST_F(AutomationBench, TenSessionsBesideOne)
{
    // The program's arguments reach the test through the environment (the
    // test runner keeps its own).
    const int documents = argument("QAN_AUTOMATION_BENCH_DOCUMENTS", 60);
    const DWORD sessions = static_cast<DWORD>(std::min(10, argument("QAN_AUTOMATION_BENCH_SESSIONS", 10)));
    const int jobs = std::max(1, std::min(documents, argument("QAN_AUTOMATION_BENCH_JOBS", 10)));
    const int rounds = argument("QAN_AUTOMATION_BENCH_ROUNDS", 3);
    std::printf("%d documents a case (a lifecycle request queued for each), in one job and then over %d jobs; each "
                "round runs the service with 1 session, then with %u, on new documents; %ld processors online\n",
                documents, jobs, sessions, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (int round = 1; round <= rounds; ++round) {
        for (const int caseJobs : {1, jobs}) {
            const CaseFigures one = runCase(documents, caseJobs, 1, round);
            ASSERT_FALSE(HasFailure());
            const CaseFigures many = runCase(documents, caseJobs, sessions, round);
            ASSERT_FALSE(HasFailure());
            const double oneRate = one.work > 0 ? documents / one.work : 0;
            const double manyRate = many.work > 0 ? documents / many.work : 0;
            std::printf("round %d, %d job%s, %s: 1 session %.1f documents a second (%.2f s from the start; cores: "
                        "service %.2f, qanserver %.2f); %u sessions %.1f a second (%.2f s; service %.2f, qanserver "
                        "%.2f); %u sessions beside one: %.2fx\n",
                        round, caseJobs, caseJobs == 1 ? "" : "s", qantest::loadAverageText().c_str(), oneRate,
                        one.total, one.serviceCores, one.serverCores, sessions, manyRate, many.total,
                        many.serviceCores, many.serverCores, sessions, oneRate > 0 ? manyRate / oneRate : 0);
            std::fflush(stdout);
            if (caseJobs == jobs)
                break;
        }
    }
}

} // namespace
