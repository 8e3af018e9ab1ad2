// messaging/bench/connagent_bench.cpp — logins through the connection agent
// (qanconnagent): one session logging in and out again and again beside ten
// sessions doing so at once, each its own link of the one agent and its own
// connection to the community server stand-in, in one run. A program of
// figures, not in ctest:
//
//   QAN_CONNAGENT_BENCH_CYCLES=40 QAN_CONNAGENT_BENCH_SESSIONS=10 QAN_CONNAGENT_BENCH_ROUNDS=3
//   build/release/bench/connagent_bench
//
// (the settings given to the program's environment; their defaults shown).
// A cycle is a login of every session of the case and its logout, each
// waited for; the agent is started by a first cycle that is not counted.
// Its figures: logins a second, and the processor time of the agent and of
// the server over the case's time (the cores each used), with the load
// average of that moment.

#include "messaging/toolkit/agentlink.h"
#include "messaging/toolkit/tests/community.h"
#include "platform/registry.h"
#include "tests/support/benchload.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace prly;

namespace {

int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The processor seconds (user and system) a running process used so far.
double processorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int n = 1; n <= 13 && fields >> field; ++n)
        if (n >= 12)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The agent this run started: the qanconnagent whose data home is this run's.
pid_t agentPid()
{
    const std::string home = "QAN_HOME=" + qantest::dataHome().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string program;
        std::getline(cmdline, program, '\0');
        if (program.size() < 12 || program.compare(program.size() - 12, 12, "qanconnagent") != 0)
            continue;
        std::ifstream environ(entry.path() / "environ");
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == home)
                return static_cast<pid_t>(std::stoi(name));
    }
    return -1;
}

// Logs every session in, then out again, each waited for; false when one failed.
bool cycle(ExrmCommMngr& manager, std::vector<std::unique_ptr<test::Session>>& sessions)
{
    std::vector<int> in;
    std::vector<std::size_t> out;
    for (auto& s : sessions) {
        in.push_back(s->loggedIn);
        out.push_back(s->loggedOut.size());
        if (s->loginByPassword("127.0.0.1", kLoginUserClient, test::kUser, test::kPassword, 0, UserStatus(),
                               ExrmProxyData::none(0, true), "main") != 0)
            return false;
    }
    const auto allIn = [&] {
        for (std::size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i]->loggedIn == in[i] && sessions[i]->loggedOut.size() == out[i])
                return false;
        return true;
    };
    if (!manager.runUntil(allIn, 60000))
        return false;
    // Each logged in, through the agent (the system's settings name no proxy).
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i]->loggedIn == in[i] || !sessions[i]->protocol() || !sessions[i]->protocol()->isAgent())
            return false;
    for (auto& s : sessions)
        s->logout(0);
    const auto allOut = [&] {
        for (std::size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i]->loggedOut.size() == out[i])
                return false;
        return true;
    };
    return manager.runUntil(allOut, 60000);
}

struct CaseFigures {
    double loginsPerSecond = 0;
    double agentCores = 0;
    double serverCores = 0;
};

CaseFigures runCase(ExrmCommMngr& manager, const test::Community& server, int sessions, int cycles)
{
    CaseFigures f;
    std::vector<std::unique_ptr<test::Session>> list;
    for (int i = 0; i < sessions; ++i)
        list.push_back(std::make_unique<test::Session>(manager));
    // The first cycle starts the agent (or finds it): not counted.
    if (!cycle(manager, list)) {
        ADD_FAILURE() << "a login through the agent failed";
        return f;
    }
    const pid_t agent = agentPid();
    const double agentBefore = agent > 0 ? processorSeconds(agent) : 0;
    const double serverBefore = processorSeconds(server.pid());
    const auto start = Clock::now();
    for (int c = 0; c < cycles; ++c)
        if (!cycle(manager, list)) {
            ADD_FAILURE() << "a login through the agent failed at cycle " << c;
            return f;
        }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.loginsPerSecond = sessions * cycles / seconds;
    f.agentCores = agent > 0 ? (processorSeconds(agent) - agentBefore) / seconds : 0;
    f.serverCores = (processorSeconds(server.pid()) - serverBefore) / seconds;
    return f;
}

TEST(ConnagentBench, TenSessionsBesideOne)
{
    const int cycles = setting("QAN_CONNAGENT_BENCH_CYCLES", 40);
    const int sessions = setting("QAN_CONNAGENT_BENCH_SESSIONS", 10);
    const int rounds = setting("QAN_CONNAGENT_BENCH_ROUNDS", 3);
    test::Community server;
    ASSERT_NE(server.port(), 0);
    const test::ClientSettings settings(server.port());
    const qantest::ScopedEnvironment https("https_proxy", std::nullopt), all("all_proxy", std::nullopt);
    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, AgentProtocolWrapper::registryKey("").c_str(), "",
                                 QAN_CONNAGENT_PROGRAM),
              0u);
    ExrmCommMngr manager;
    std::printf("%d cycles of logins and logouts through one agent a case: 1 session, then %d at once; %ld "
                "processors online\n",
                cycles, sessions, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (int round = 1; round <= rounds; ++round) {
        const CaseFigures one = runCase(manager, server, 1, cycles);
        ASSERT_FALSE(HasFailure());
        const CaseFigures many = runCase(manager, server, sessions, cycles);
        ASSERT_FALSE(HasFailure());
        std::printf("round %d, %s: 1 session %.1f logins a second (cores: agent %.2f, server %.2f); %d sessions "
                    "%.1f a second (agent %.2f, server %.2f); %d sessions beside one: %.2fx\n",
                    round, qantest::loadAverageText().c_str(), one.loginsPerSecond, one.agentCores, one.serverCores,
                    sessions, many.loginsPerSecond, many.agentCores, many.serverCores, sessions,
                    one.loginsPerSecond > 0 ? many.loginsPerSecond / one.loginsPerSecond : 0);
        std::fflush(stdout);
    }
}

} // namespace
