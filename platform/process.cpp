// platform/process.cpp — processes over posix_spawn and waitpid.

#include "platform/process.h"

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/window.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <memory>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

Process::~Process()
{
    if (pid_ > 0 && !ended_)
        reap(false);
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), ended_(other.ended_), terminated_(other.terminated_), ownGroup_(other.ownGroup_),
      exitCode_(other.exitCode_),
      terminateCode_(other.terminateCode_)
{
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        if (pid_ > 0 && !ended_)
            reap(false);
        pid_ = other.pid_;
        ended_ = other.ended_;
        terminated_ = other.terminated_;
        ownGroup_ = other.ownGroup_;
        exitCode_ = other.exitCode_;
        terminateCode_ = other.terminateCode_;
        other.pid_ = -1;
    }
    return *this;
}

DWORD Process::start(const std::vector<std::string>& arguments, const char* workingFolder, bool quiet,
                     bool ownGroup, const char* errorFile) noexcept
{
    if (pid_ > 0 && !ended_)
        return ERROR_INVALID_PARAMETER;
    if (arguments.empty() || arguments[0].empty())
        return ERROR_INVALID_PARAMETER;
    try {
        const std::string program = nativePath(arguments[0]);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::size_t i = 1; i < arguments.size(); ++i)
            argv.push_back(const_cast<char*>(arguments[i].c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string folder;
        if (workingFolder && *workingFolder) {
            folder = nativePath(workingFolder);
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            if (errorFile && *errorFile)
                posix_spawn_file_actions_addopen(&actions, 2, errorFile, O_WRONLY | O_CREAT | O_TRUNC,
                                                 S_IRUSR | S_IWUSR);
            else
                posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        // The child starts with no signal blocked and the usual dispositions,
        // whatever this process set for itself.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);   // a group named after the child
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);

        pid_t pid = -1;
        const bool search = program.find('/') == std::string::npos;
        const int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return errorFromErrno(rc);
        pid_ = pid;
        ended_ = false;
        terminated_ = false;
        ownGroup_ = ownGroup;
        exitCode_ = kStillActive;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool Process::reap(bool block) noexcept
{
    if (pid_ <= 0)
        return false;
    if (ended_)
        return true;
    int status = 0;
    pid_t rc;
    do {
        rc = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return false;
    ended_ = true;
    if (rc < 0)   // not our child any more (reaped elsewhere)
        exitCode_ = terminated_ ? terminateCode_ : 0;
    else if (terminated_)
        exitCode_ = terminateCode_;
    else if (WIFEXITED(status))
        exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
    return true;
}

bool Process::wait(DWORD timeoutMs) noexcept
{
    if (pid_ <= 0)
        return false;
    if (timeoutMs == 0xFFFFFFFF)
        return reap(true);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (reap(false))
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(pause, deadline - now + std::chrono::milliseconds(1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

bool Process::waitOrReadable(int handle, DWORD timeoutMs) noexcept
{
    if (pid_ <= 0)
        return false;
    if (reap(false))
        return true;
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == 0xFFFFFFFF;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    // The process's end is a descriptor too where the system gives one;
    // elsewhere its end is looked for at growing steps, as wait() does.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    auto pause = std::chrono::milliseconds(1);
    bool done = false;
    for (;;) {
        int step = -1;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            step = static_cast<int>(std::max<long long>(left, 0));
        }
        if (ended < 0)
            step = step < 0 ? static_cast<int>(pause.count()) : std::min(step, static_cast<int>(pause.count()));
        pollfd fds[2] = {{handle, POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(fds, 2, step);
        if (reap(false)) {
            done = true;
            break;
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            break;
        if (fds[0].revents & POLLNVAL)
            handle = -1;   // no descriptor (any more): the process alone is waited for
        if (ready < 0 && errno != EINTR)
            break;
        if (!forever && Clock::now() >= deadline)
            break;
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    if (ended >= 0)
        ::close(ended);
    return done;
}

DWORD Process::exitCode() noexcept
{
    if (pid_ <= 0)
        return kStillActive;
    reap(false);
    return exitCode_;
}

DWORD Process::askToEnd() noexcept
{
    if (pid_ <= 0)
        return ERROR_INVALID_HANDLE;
    if (reap(false))
        return ERROR_ACCESS_DENIED;   // as for a process that has already ended
    if (kill(pid_, SIGTERM) != 0)
        return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD Process::askGroupToEnd() noexcept
{
    if (pid_ <= 0 || !ownGroup_)
        return ERROR_INVALID_HANDLE;
    if (reap(false))
        return ERROR_ACCESS_DENIED;   // as for a process that has already ended
    // The leader is not reaped yet, so its id still names its group.
    if (kill(-pid_, SIGTERM) != 0)
        return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD Process::terminate(DWORD code) noexcept
{
    if (pid_ <= 0)
        return ERROR_INVALID_HANDLE;
    if (reap(false))
        return ERROR_ACCESS_DENIED;   // as for a process that has already ended
    terminated_ = true;
    terminateCode_ = code;
    if (kill(pid_, SIGKILL) != 0)
        return errorFromErrno(errno);
    reap(true);
    return ERROR_SUCCESS;
}

DWORD Process::terminateGroup(DWORD code) noexcept
{
    if (pid_ <= 0 || !ownGroup_)
        return ERROR_INVALID_HANDLE;
    // The group is ended before its leader is reaped: until then the
    // leader's id cannot name another process or group.
    if (kill(-pid_, SIGKILL) != 0 && errno != ESRCH)
        return errorFromErrno(errno);
    if (ended_)
        return ERROR_SUCCESS;
    terminated_ = true;
    terminateCode_ = code;
    reap(true);
    return ERROR_SUCCESS;
}

DWORD startDetachedProcess(const std::vector<std::string>& arguments, const char* workingFolder) noexcept
{
    return startDetachedProcess(arguments, workingFolder, 0, nullptr);
}

namespace {

// How long the wait for a started program's answer sleeps between two looks
// at the calling thread's messages.
constexpr DWORD kAnswerSliceMs = 50;

// Waits up to answerMs for the program to end, delivering the calling
// thread's messages and timers meanwhile: a desktop that asks its opener
// goes on painting and answering the person's clicks for as long as the
// opener takes (several seconds on a busy machine), where it stood still.
bool endsWithin(Process& process, DWORD answerMs) noexcept
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
    for (;;) {
        if (process.wait(0))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        waitForMessages(std::min<DWORD>(kAnswerSliceMs, static_cast<DWORD>(left.count())));
        pumpMessages();
    }
}

} // namespace

DWORD startDetachedProcess(const std::vector<std::string>& arguments, const char* workingFolder, DWORD answerMs,
                           DWORD* exitCode) noexcept
{
    std::unique_ptr<Process> process;
    try {
        process = std::make_unique<Process>();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const DWORD e = process->start(arguments, workingFolder, true);
    if (e != ERROR_SUCCESS)
        return e;
    if (exitCode) {
        *exitCode = answerMs > 0 && endsWithin(*process, answerMs) ? process->exitCode() : kStillActive;
        if (*exitCode != kStillActive)
            return ERROR_SUCCESS;
    }
    try {
        std::thread([p = std::move(process)] { p->wait(0xFFFFFFFF); }).detach();
    } catch (...) {
        // Started all the same; without a thread to wait for it, it stays a
        // zombie until this process ends.
    }
    return ERROR_SUCCESS;
}

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string searchPath(const std::string& program)
{
    if (program.empty())
        return {};
    const std::string native = nativePath(program);
    if (native.find('/') != std::string::npos)
        return isExecutableFile(native) ? native : std::string();
    // An empty entry of PATH is the working folder, as the shell takes it.
    const std::string path = environmentVariable("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = path.find(':', from);
        std::string folder = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + native;
        if (isExecutableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            return {};
        from = colon + 1;
    }
}

std::vector<std::string> splitArguments(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, started = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (started)
                out.push_back(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        out.push_back(current);
    return out;
}

} // namespace plat
