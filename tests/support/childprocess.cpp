#include "tests/support/childprocess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <thread>
#include <utility>

extern char** environ;

namespace qantest {

namespace {

void noteChild(int) {}

} // namespace

std::string unusedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool named = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    if (s >= 0)
        ::close(s);
    return named ? std::to_string(ntohs(a.sin_port)) : "0";
}

int loopbackListener(sockaddr_in& address, int backlog)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof address;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(s, backlog) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &n) == 0)
        return s;
    if (s >= 0)
        ::close(s);
    return -1;
}

namespace {

// /proc/self/task/<pid>/children, written without the allocator: the
// guardian runs in a fork of a process with threads.
void childrenPath(char (&path)[64])
{
    const char head[] = "/proc/self/task/";
    const char tail[] = "/children";
    std::size_t n = 0;
    for (const char* c = head; *c; ++c)
        path[n++] = *c;
    char digits[16];
    std::size_t d = 0;
    for (long pid = ::getpid(); pid > 0; pid /= 10)
        digits[d++] = static_cast<char>('0' + pid % 10);
    while (d > 0)
        path[n++] = digits[--d];
    for (const char* c = tail; *c; ++c)
        path[n++] = *c;
    path[n] = 0;
}

// Calls `each` with every child of the guardian, the ones that ended and
// are not reaped yet among them.
template <typename Each>
void forEachChild(Each each)
{
    char path[64];
    childrenPath(path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[4096];
    long pid = 0;
    for (ssize_t n; (n = ::read(fd, text, sizeof text)) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
            } else if (pid > 0) {
                each(static_cast<pid_t>(pid));
                pid = 0;
            }
        }
    ::close(fd);
    if (pid > 0)
        each(static_cast<pid_t>(pid));
}

// The program's status once it has ended, as waitpid gives it, the program
// left unreaped: until the guardian reaps it, its id can name no other
// process nor group, so its group is still the program's to signal.
bool programEnded(pid_t program, int& status)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != program)
        return false;
    status = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0)
                                        : (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? WCOREFLAG : 0);
    return true;
}

// Kills the program's process group and every process left below the
// guardian (a subreaper, so orphans of the tree come to it), until none is.
// The program is reaped only here, after its group was signalled, and its
// group is not signalled again once it is: a reaped id may be handed at once
// to another test's program, whose group a signal to this one's would end.
// The children listed are not reaped yet, so their ids are still theirs.
[[noreturn]] void endTree(pid_t program)
{
    bool held = true;   // the program is not reaped yet
    for (;;) {
        if (held)
            ::kill(-program, SIGKILL);
        forEachChild([](pid_t child) {
            ::kill(child, SIGKILL);
            ::kill(-child, SIGKILL);
        });
        const pid_t ended = ::waitpid(-1, nullptr, 0);
        if (ended == program)
            held = false;
        else if (ended < 0 && errno == ECHILD)
            ::_exit(0);
    }
}

// Closes every descriptor above standard error but the two, and points
// standard output and error at /dev/null.
void keepOnly(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    ::close_range(3, static_cast<unsigned>(a) - 1, 0);
    ::close_range(static_cast<unsigned>(a) + 1, static_cast<unsigned>(b) - 1, 0);
    ::close_range(static_cast<unsigned>(b) + 1, ~0u, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null != a && null != b)
            ::close(null);
    }
}

// Writes the texts, one after the other, without the allocator.
void say(int fd, std::initializer_list<const char*> texts)
{
    for (const char* text : texts)
        (void)!::write(fd, text, std::strlen(text));
}

[[noreturn]] void startProgram(char** argv, char** envp, int out)
{
    // The program takes the stop signals as one started from a terminal: a
    // test program started in the background or under nohup ignores them,
    // and an ignored signal stays ignored across exec (a script could not
    // trap the Ctrl-C that ends it, nor a service wait for it).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (const int stop : {SIGHUP, SIGINT, SIGQUIT})
        ::sigaction(stop, &byDefault, nullptr);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(argv[0], argv, envp);
    // A program that cannot start says why where its output goes: a peer
    // that "wrote nothing" leaves its test nothing to go on.
    const char* why = ::strerrordesc_np(errno);
    say(out, {"cannot start ", argv[0], ": ", why ? why : "unknown error", "\n"});
    ::_exit(127);
}

} // namespace

Child::Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, Reach reach)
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
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (reach == Reach::Program) {
        pid_ = ::fork();
        if (pid_ < 0)
            output_ = "cannot start " + arguments.front() + ": " + std::strerror(errno) + "\n";
        if (pid_ == 0) {
            // The program ends with the test, however the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            startProgram(argv.data(), envp.data(), out[1]);
        }
        ::close(out[1]);
        out_ = out[0];
        return;
    }

    // The tree: a guardian starts the program in a process group of its
    // own and outlives the test's process, whose end it sees as the end of
    // the life pipe; then it kills the group and whatever else is left.
    int life[2], report[2];
    if (::pipe2(life, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    guardian_ = ::fork();
    if (guardian_ < 0)
        output_ = "cannot start " + arguments.front() + ": " + std::strerror(errno) + "\n";
    if (guardian_ == 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // The guardian stays in the test's process group, so the Ctrl-C
        // that ends an interrupted ctest (or a SIGTERM to the group) reaches
        // it as well as the test: it outlives them, to end the tree when the
        // test has gone. Held off until the program has its own handlers.
        sigset_t held, before;
        sigemptyset(&held);
        for (const int stop : {SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            sigaddset(&held, stop);
        ::sigprocmask(SIG_BLOCK, &held, &before);
        struct sigaction note {};
        note.sa_handler = noteChild;
        ::sigaction(SIGCHLD, &note, nullptr);
        const pid_t program = ::fork();
        if (program == 0) {
            ::setpgid(0, 0);
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            startProgram(argv.data(), envp.data(), out[1]);
        }
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        for (const int stop : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            ::sigaction(stop, &ignored, nullptr);
        ::setpgid(program, program);
        // It holds nothing of the test's (ctest reads the test's output
        // until every holder of it closed it).
        keepOnly(life[0], report[1]);
        (void)!::write(report[1], &program, sizeof program);
        sigset_t waiting = before;
        sigdelset(&waiting, SIGCHLD);
        bool reported = false;
        for (;;) {
            // Orphans of the tree are reaped as they end; the program is not.
            forEachChild([program](pid_t child) {
                if (child != program)
                    ::waitpid(child, nullptr, WNOHANG);
            });
            if (int status = 0; !reported && programEnded(program, status)) {
                (void)!::write(report[1], &status, sizeof status);
                reported = true;
            }
            pollfd test{life[0], POLLIN, 0};
            if (::ppoll(&test, 1, nullptr, &waiting) > 0) {
                char c;
                if (::read(life[0], &c, 1) <= 0)
                    endTree(program);
            }
        }
    }
    ::close(out[1]);
    ::close(life[0]);
    ::close(report[1]);
    out_ = out[0];
    life_ = life[1];
    report_ = report[0];
    if (guardian_ < 0 || ::read(report_, &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_))
        pid_ = -1;
}

Child::~Child()
{
    end(SIGKILL);
    if (guardian_ > 0) {
        ::close(life_);
        ::waitpid(guardian_, nullptr, 0);
        ::close(report_);
    }
    if (out_ >= 0)
        ::close(out_);
}

std::string Child::waitFor(const std::string& pattern, int seconds)
{
    const std::regex expression(pattern);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::smatch m;
    while (!std::regex_search(output_, m, expression)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (pid_ <= 0 || left.count() <= 0 || !readSome(static_cast<int>(left.count())))
            return {};
    }
    return m.size() > 1 ? m[1].str() : m[0].str();
}

// A program of a tree whose guardian has reaped it and told its status:
// its process id may belong to another process by now, so it is not
// signalled.
bool Child::reported() const
{
    pollfd report{report_, POLLIN, 0};
    return guardian_ > 0 && (reportTaken_ || ::poll(&report, 1, 0) > 0);
}

int Child::end(int signal, int guardSeconds)
{
    if (pid_ <= 0)
        return -1;
    if (signal == 0 || signal == SIGKILL)
        return reap(signal);
    if (!reported())
        ::kill(pid_, signal);
    if (int code = -1; endedWithin(guardSeconds, code))
        return code;
    // A program that hangs on its way out is killed, and says so in its
    // output, rather than holding the test (and its tear-down) for ever.
    output();
    output_ += "\n[the test killed the program: it had not ended " + std::to_string(guardSeconds) +
               " s after signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")]\n";
    reap(SIGKILL);
    return -1;
}

int Child::reap(int signal)
{
    if (signal != 0 && !reported())
        ::kill(pid_, signal);
    int status = 0;
    if (guardian_ > 0) {
        if (!takeReport(status))
            status = -1;
    } else {
        ::waitpid(pid_, &status, 0);
    }
    // What it wrote last (a report of why it ended, say) joins its output.
    while (readSome(0)) {
    }
    pid_ = -1;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Child::endedWithin(int seconds, int& code)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
        if (guardian_ > 0) {
            if (reported()) {
                code = reap(0);
                return true;
            }
        } else if (int status = 0; ::waitpid(pid_, &status, WNOHANG) == pid_) {
            while (readSome(0)) {
            }
            pid_ = -1;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (!readSome(100))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int Child::endWithin(int seconds, int signal)
{
    if (int code = -1; endedWithin(seconds, code))
        return code;
    return end(signal);
}

bool Child::takeReport(int& status)
{
    if (!reportTaken_) {
        reportTaken_ = true;
        if (::read(report_, &reportedStatus_, sizeof reportedStatus_) != static_cast<ssize_t>(sizeof reportedStatus_))
            reportedStatus_ = -1;
    }
    status = reportedStatus_;
    return status != -1;
}

std::string Child::endedHow()
{
    int status = 0;
    if (pid_ <= 0) {
        if (!reportTaken_)
            return "ended";
        status = reportedStatus_;
    } else if (guardian_ > 0) {
        if (!reported() || !takeReport(status))
            return {};
    } else {
        // Looked at, not reaped: end() still waits for it as before.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_)
            return {};
        return info.si_code == CLD_EXITED ? "exit status " + std::to_string(info.si_status)
                                          : "killed by signal " + std::to_string(info.si_status) + " (" +
                                                ::strsignal(info.si_status) + ")";
    }
    if (status == -1)
        return "ended";
    return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                             : "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                   ::strsignal(WTERMSIG(status)) + ")";
}

void Child::signal(int number)
{
    if (pid_ > 0 && !reported())
        ::kill(pid_, number);
}

const std::string& Child::output()
{
    while (pid_ > 0 && readSome(0)) {
    }
    return output_;
}

bool Child::readSome(int waitMs)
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

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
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

std::vector<std::pair<std::string, std::string>>
servedLibrarySettings(const std::string& home, const std::string& admin, const std::string& password,
                      std::vector<std::pair<std::string, std::string>> more)
{
    std::vector<std::pair<std::string, std::string>> settings{{"QAN_HOME", home},
                                                              {"QAN_LISTENER_PORT", "0"},
                                                              {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                              {"QAN_HOLDFAST_ADMIN_USER", admin},
                                                              {"QAN_HOLDFAST_ADMIN_PASSWORD", password}};
    // scripts/run.sh starts the community server too, on a fixed port
    // unless told another: tests running side by side would clash there.
    bool communityNamed = false;
    for (const auto& setting : more)
        communityNamed = communityNamed || setting.first == "QAN_COMMUNITY_PORT";
    if (!communityNamed)
        settings.emplace_back("QAN_COMMUNITY_PORT", unusedPort());
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

std::string sanitizerPreload()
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
