// Every test program runs with its own data home, a temporary folder set as
// QAN_HOME before any test starts and removed when the program ends, and with
// the headless window view (QAN_UI=headless), and hashes new passwords at the
// least cost (QAN_PASSWORD_HASH_COST=minimal) unless the run sets it. Its
// temporary folder (TMPDIR) lies in the data home, for it and every program
// it starts. Windows drawn by Qt's offscreen platform are drawn on a screen of
// 1280×1024, the least a person has, as on the tests' virtual display.
//
// Every program a test program starts carries the program's run mark
// (QAN_TEST_RUN) in its environment, daemons and services included; what
// still runs with the mark when the program ends is ended with it, so that a
// service a test left behind (or one its monitor started again) does not
// keep a processor busy for the rest of the run.

#include "tests/support/testing.h"

#include "platform/leakcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qantest {

// The descriptor is opened before the environment is read, so that a signal
// sent through it reaches the process that was read or none (a walk's make
// run script once stopped its suite, told to end by nothing of its own test,
// when the signal went by number). Without descriptors for processes (a
// kernel before 5.3) it goes by number.
int forEachProcessWith(const std::string& variable, const std::function<void(int, int)>& each)
{
    int found = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid())
            continue;
        const int held = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (held < 0 && errno != ENOSYS)
            continue;   // ended meanwhile
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = std::min(environment.find('\0', at), environment.size());
            if (environment.compare(at, end - at, variable) == 0) {
                ++found;
                if (each)
                    each(held, pid);
                break;
            }
            at = end + 1;
        }
        if (held >= 0)
            ::close(held);
    }
    return found;
}

void signalThrough(int held, int pid, int signal)
{
    if (held >= 0)
        ::syscall(SYS_pidfd_send_signal, held, signal, nullptr, 0);
    else
        ::kill(pid, signal);
}

namespace {

std::filesystem::path& home()
{
    static std::filesystem::path path;
    return path;
}

// Ends what still runs with this program's mark: asked first, then killed
// (a monitor may start a service again between two looks, so it looks again).
void endMarkedProcesses(const std::string& mark)
{
    for (int round = 0; round < 5; ++round) {
        const int signal = round == 0 ? SIGTERM : SIGKILL;
        if (forEachProcessWith(mark, [signal](int held, int pid) { signalThrough(held, pid, signal); }) == 0)
            return;
        // Until they have ended, or the time they are given to end has passed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(round == 0 ? 500 : 100);
        while (forEachProcessWith(mark, {}) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string& runMark()
{
    static std::string mark;
    return mark;
}

// After every test and every environment's tear-down (a test session ends
// its own server first): what still runs with the mark ends, and the home
// goes unless the run keeps it.
void endRun()
{
    endMarkedProcesses(runMark());
    if (std::getenv("QAN_KEEP_HOME") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(home(), ignored);
    }
}

} // namespace

const std::filesystem::path& dataHome() { return home(); }

} // namespace qantest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (as the build does for ctest) runs none of them.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::string pattern = (std::filesystem::temp_directory_path() / "qanhome.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    qantest::home() = pattern;
    setenv("QAN_HOME", pattern.c_str(), 1);
    // The mark of this run, unique on the machine while the home exists.
    qantest::runMark() = "QAN_TEST_RUN=" + pattern;
    setenv("QAN_TEST_RUN", pattern.c_str(), 1);
    // Each test program, and every program it starts, has a temporary folder
    // of its own: the entries of one program run at once, and the services
    // they start name their working folders by service and library alone.
    const std::string temp = pattern + "/tmp";
    if (mkdir(temp.c_str(), 0700) != 0) {
        perror("mkdir");
        return 2;
    }
    setenv("TMPDIR", temp.c_str(), 1);
    // Dialogs are answered by the tests' scripts, never by a person.
    setenv("QAN_UI", "headless", 1);
    // Throw-away users' passwords are hashed at the least cost, unless the
    // run asks for another (the hashing itself is tested at both costs).
    setenv("QAN_PASSWORD_HASH_COST", "minimal", 0);
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && std::string(platform) == "offscreen") {
        const std::string screens = pattern + "/offscreen-screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }
    // Taken before any test starts a program, so that every program started
    // puts its pictures, and finds the test's, in the same folder.
    qantest::screenshotFolder();
    const int result = RUN_ALL_TESTS();
    qantest::endRun();
    plat::checkLeaksAtTheEndOfMain();   // while every thread of the program still runs
    return result;
}
