// platform/process.h — starting other programs, waiting for them, ending them.
//
// A program is always started from an argument vector, never from a command
// line that a shell would read: what an argument holds never changes what is
// started. The child gets this process's environment.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The exit code read while the process still runs.
inline constexpr DWORD kStillActive = 259;

class QAN_EXPORT Process {
public:
    Process() = default;
    // A process not waited for is looked at once more, so that one that has
    // ended leaves nothing behind; one still running keeps running.
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts arguments[0] with the whole vector as its arguments. A program
    // name without a folder is searched along PATH. workingFolder may be null
    // (this process's own). 0, or the Windows error number
    // (ERROR_FILE_NOT_FOUND for a program that is not there).
    // With quiet, the program reads nothing and its output goes nowhere:
    // its standard streams are the null device, not this process's.
    // With ownGroup, the program leads a process group of its own, so that
    // terminateGroup() also reaches the processes it starts.
    // With quiet and an errorFile, what the program writes on its standard
    // error goes into that file (made anew, the owner's only), so that the
    // caller can tell why it failed.
    DWORD start(const std::vector<std::string>& arguments, const char* workingFolder = nullptr,
                bool quiet = false, bool ownGroup = false, const char* errorFile = nullptr) noexcept;

    // True once the process has ended, waiting at most timeoutMs for it
    // (kInfiniteWait from platform/namedlock.h or 0xFFFFFFFF: no limit).
    bool wait(DWORD timeoutMs) noexcept;
    // The same, but it also returns (false, the process still running) as
    // soon as the descriptor handle is readable: a caller that must also
    // take what the program sends it (its status records) wakes for either
    // at once instead of looking at both now and then. handle -1 watches
    // nothing else.
    bool waitOrReadable(int handle, DWORD timeoutMs) noexcept;

    // The exit code, or kStillActive while it runs. A process ended by a
    // signal gives 128 + the signal, or the code given to terminate().
    DWORD exitCode() noexcept;

    // Asks the process to end (SIGTERM), as closing its window asks a
    // program: it may finish its work first, or not end at all, so the
    // caller waits and ends it with terminate() when it must. 0, or the
    // Windows error (ERROR_ACCESS_DENIED once it has ended).
    DWORD askToEnd() noexcept;
    // Asks every process of the group a program started with ownGroup
    // leads to end (SIGTERM), as askToEnd() asks one: a script then learns
    // of it together with the program it waits for, and can clean up.
    DWORD askGroupToEnd() noexcept;

    // Ends the process at once; its exit code becomes code.
    DWORD terminate(DWORD code) noexcept;
    // Ends at once every process of the group a program started with
    // ownGroup leads (those it started and their children, unless they left
    // the group), then the program itself as terminate() does.
    DWORD terminateGroup(DWORD code) noexcept;

    int id() const noexcept { return pid_; }
    bool started() const noexcept { return pid_ > 0; }

private:
    bool reap(bool block) noexcept;

    int pid_ = -1;
    bool ended_ = false;
    bool terminated_ = false;
    bool ownGroup_ = false;
    DWORD exitCode_ = kStillActive;
    DWORD terminateCode_ = 0;
};

// Starts a program that nobody waits for (a browser, a viewer); it is reaped
// in the background when it ends. Its standard streams are the null device:
// what it writes never mixes with this process's own output. Arguments and
// results as Process::start.
QAN_EXPORT DWORD startDetachedProcess(const std::vector<std::string>& arguments,
                                      const char* workingFolder = nullptr) noexcept;
// The same, for a program that may end at once with its answer (a
// desktop's opener that finds nothing to open with): it is given up to
// answerMs to end, and *exitCode is its exit code when it did, kStillActive
// when it still runs and is left to run. The calling thread's messages and
// timers are delivered while it waits (pumpMessages), so that a window of
// that thread goes on painting and answering.
QAN_EXPORT DWORD startDetachedProcess(const std::vector<std::string>& arguments, const char* workingFolder,
                                      DWORD answerMs, DWORD* exitCode) noexcept;

// The file that start() would run for a program name: a name holding '/' as
// it is, when that is an executable file; otherwise the first executable file
// of that name in the folders of PATH. Empty when there is none.
QAN_EXPORT std::string searchPath(const std::string& program);

// The arguments of a configured command text: split at blanks and tabs,
// double quotes grouping blanks into one argument (the quotes themselves are
// dropped; "" is an empty argument).
QAN_EXPORT std::vector<std::string> splitArguments(std::string_view text);

} // namespace plat
