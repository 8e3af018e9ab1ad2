// tests/support/childprocess.h — a program of the suite run by a test: its
// output read until a pattern shows, ended by a signal, killed with the test.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qantest {

// A program run with its standard output and error in one pipe, killed
// when it goes unless it ended.
class Child {
public:
    // What goes when the test ends (the object goes or the test program
    // dies): the program alone, or the program and every process it
    // started, however they left its process group (a script that starts
    // servers and services, which start more).
    enum class Reach { Program, Tree };

    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          Reach reach = Reach::Program);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads the output until the pattern (an ECMAScript regular
    // expression) matches it: its first group, or the whole match; empty
    // when the program ends or the time passes.
    std::string waitFor(const std::string& pattern, int seconds = 60);
    // Sends the signal (none for 0) and waits for the end; the exit code,
    // or -1. A program that has not ended guardSeconds after a signal other
    // than SIGKILL is killed, -1, with a line saying so in its output.
    static constexpr int kEndGuardSeconds = 120;
    int end(int signal, int guardSeconds = kEndGuardSeconds);
    // Gives the program the seconds to end by itself, then sends the signal
    // and waits for the end; the exit code, or -1. A test that waits for a
    // program to finish never hangs on one that does not.
    int endWithin(int seconds, int signal);
    // Sends the signal and goes on (SIGSTOP, SIGCONT).
    void signal(int number);
    // What the program wrote so far, read without waiting.
    const std::string& output();
    // How the program ended ("exit status 1", "killed by signal 9
    // (Killed)"), looked at without waiting; empty while it runs. A walk
    // whose display or suite died says so at once instead of waiting out
    // every wait for windows that cannot come.
    std::string endedHow();
    // The program's process id (for reading what it holds in /proc).
    pid_t pid() const { return pid_; }

private:
    bool readSome(int waitMs);
    // Sends the signal (none for 0) and waits however long the end takes.
    int reap(int signal);
    // Whether the program ended within the seconds, without a signal; its
    // exit code, or -1, in code.
    bool endedWithin(int seconds, int& code);
    bool reported() const;
    // The status the guardian reported (with Reach::Tree), read once.
    bool takeReport(int& status);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    // With Reach::Tree: the process that started the program and ends its
    // tree, the pipe whose closing tells it to, and the one it reports on.
    pid_t guardian_ = -1;
    int life_ = -1;
    int report_ = -1;
    bool reportTaken_ = false;
    int reportedStatus_ = -1;
};

// This process's environment with those variables set.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes);

// A loopback port nobody listens on now, for a server that must be told
// one (or a client pointed where no server answers); "0" when none is had.
std::string unusedPort();

// A socket listening on a loopback port the system chose, its address put in
// `address`; -1 when none could be had.
int loopbackListener(sockaddr_in& address, int backlog = 1);

// The settings of a qanserver that makes its library "Default" on the test
// run's data home with that administrator, and serves it on loopback at a
// port of its own choosing (and the community server that scripts/run.sh
// starts at a free one); more changes follow them.
std::vector<std::pair<std::string, std::string>>
servedLibrarySettings(const std::string& home, const std::string& admin, const std::string& password,
                      std::vector<std::pair<std::string, std::string>> more = {});

// The sanitizer run-times of this program, in the order a program that is
// given a library to preload (or a Python process that loads the suite's
// modules) needs them first; empty in a build without them.
std::string sanitizerPreload();

} // namespace qantest
