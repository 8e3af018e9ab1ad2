// tests/support/childprocess.h — a program of the suite run by a test: its
// output read until a pattern shows, ended by a signal, killed with the test.
#pragma once

#include <fstream>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qantest {

// A program run with its standard output and error in one pipe, killed
// when it goes unless it ended.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        std::vector<char*> argv;
        std::vector<std::string> args = arguments;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = environment;
        std::vector<char*> envp;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The program ends with the test, however the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child()
    {
        end(SIGKILL);
        if (out_ >= 0)
            ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads the output until the pattern matches it (its first group, or
    // the whole match); empty when the program ends or the time passes.
    std::string waitFor(const std::regex& pattern, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::smatch m;
        while (!std::regex_search(output_, m, pattern)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (pid_ <= 0 || left.count() <= 0 || !readSome(static_cast<int>(left.count())))
                return {};
        }
        return m.size() > 1 ? m[1].str() : m[0].str();
    }
    // Sends the signal and waits for the end; the exit code, or -1.
    int end(int signal)
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends the signal and goes on (SIGSTOP, SIGCONT).
    void signal(int number)
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }
    // What the program wrote so far, read without waiting.
    const std::string& output()
    {
        while (pid_ > 0 && readSome(0)) {
        }
        return output_;
    }

private:
    bool readSome(int waitMs)
    {
        pollfd wait{out_, POLLIN, 0};
        if (::poll(&wait, 1, waitMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

inline std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& c : changes)
            changed = changed || c.first == name;
        if (!changed)
            variables.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        variables.push_back(name + "=" + value);
    return variables;
}

// The settings of a qanserver that makes its library "Default" on the test
// run's data home with that administrator, and serves it on loopback at a
// port of its own choosing; more changes follow them.
inline std::vector<std::pair<std::string, std::string>>
servedLibrarySettings(const std::string& home, const std::string& admin, const std::string& password,
                      std::vector<std::pair<std::string, std::string>> more = {})
{
    std::vector<std::pair<std::string, std::string>> settings{{"QAN_HOME", home},
                                                              {"QAN_LISTENER_PORT", "0"},
                                                              {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                              {"QAN_HOLDFAST_ADMIN_USER", admin},
                                                              {"QAN_HOLDFAST_ADMIN_PASSWORD", password}};
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

// The sanitizer run-times of this program, in the order a program that is
// given a library to preload (or a Python process that loads the suite's
// modules) needs them first; empty in a build without them.
inline std::string sanitizerPreload()
{
    std::ifstream maps("/proc/self/maps");
    std::string line, preload;
    for (const char* runtime : {"libasan.so", "libubsan.so"}) {
        maps.clear();
        maps.seekg(0);
        while (std::getline(maps, line)) {
            const auto at = line.find('/');
            if (at != std::string::npos && line.find(runtime) != std::string::npos) {
                preload += (preload.empty() ? "" : ":") + line.substr(at);
                break;
            }
        }
    }
    return preload;
}

} // namespace qantest
