// integration/office/tests/officeprocess.cpp — starting and ending the tests'
// office.

#include "integration/office/tests/officeprocess.h"

#include "platform/module.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qantest {

namespace {

namespace fs = std::filesystem;

} // namespace

bool acceptsOnLoopback(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

namespace {

// The processes of the office's process group: the office's program, and
// the launcher above it when it was started through that.
std::vector<pid_t> processesOfGroup(pid_t group)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp ...: the command may hold blanks.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        long parent = 0, itsGroup = 0;
        if (fields >> state >> parent >> itsGroup && itsGroup == group)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Whether a process of the office's group holds the socket listening on
// the loopback port: the port was free when chosen, but another program
// (another test's office) may have taken it before this office could.
bool listensOn(pid_t group, int port)
{
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);   // the heading
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            inodes.insert("socket:[" + inode + "]");
    }
    if (inodes.empty())
        return false;
    for (const pid_t pid : processesOfGroup(group)) {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code ignored;
            if (inodes.count(fs::read_symlink(fd.path(), ignored).string()))
                return true;
        }
    }
    return false;
}

constexpr int kPortTaken = -2;

} // namespace

int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}

std::string OfficeProcess::program()
{
    // The office's own binary: the wrapper script would start it as a
    // grandchild that outlives a test which dies (as throughLauncher's
    // starts do, for the one test that starts the office as a person does).
    for (const char* p : {"/usr/lib/libreoffice/program/soffice.bin"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

bool OfficeProcess::start(const std::string& profileFolder, const std::string& preload, int seconds)
{
    std::string office = program();
    // The launcher that the soffice command runs, beside the program.
    if (launcher_ && !office.empty())
        office = fs::path(office).replace_filename("oosplash").string();
    if (office.empty() || ::access(office.c_str(), X_OK) != 0) {
        error_ = "no office on this machine";
        return false;
    }
    seconds_ = seconds;
    // A bridge of the test program that writes to the office after it ended
    // (a restart, a crash) gets an error, not the signal that would end the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code ignored;
    fs::create_directories(profileFolder, ignored);
    fs::remove(fs::path(profileFolder) / ".lock", ignored);
    const std::string profile = "-env:UserInstallation=file://" + profileFolder;
    // What the office writes (its own report of a crash: the signal and its
    // stack) goes beside its profile, or where QAN_OFFICE_OUTPUT names a
    // folder, into a file of its own there that outlives the test's folders.
    static std::atomic<int> starts{0};
    if (const char* kept = std::getenv("QAN_OFFICE_OUTPUT"); kept && *kept) {
        fs::create_directories(kept, ignored);
        output_ = (fs::path(kept) / ("office-" + std::to_string(::getpid()) + "-" + std::to_string(++starts) + "-" +
                                     std::to_string(std::time(nullptr)) + ".log"))
                      .string();
    } else {
        output_ = profileFolder + ".output";
    }
    fs::remove(output_, ignored);
    std::map<std::string, std::string> given = environment_;
    given.emplace("QAN_BIN", plat::moduleFolder());
    // The office is no sanitized program: the test's preload and options
    // stay with the test.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("LD_PRELOAD=", 0) == 0 || var.rfind("ASAN_OPTIONS=", 0) == 0 ||
            var.rfind("LSAN_OPTIONS=", 0) == 0 || var.rfind("UBSAN_OPTIONS=", 0) == 0 ||
            var.rfind("QT_QPA_PLATFORM=", 0) == 0 || (!display_.empty() && (var.rfind("DISPLAY=", 0) == 0 ||
                                                                          var.rfind("QAN_UI=", 0) == 0)))
            continue;
        if (const std::size_t eq = var.find('='); eq != std::string::npos && given.count(var.substr(0, eq)))
            continue;
        env.push_back(var);
    }
    for (const auto& [name, value] : given)
        if (!value.empty())
            env.push_back(name + "=" + value);
    // Shown, the office draws on the display through its X11 backend, and
    // the suite's windows in it are a user's.
    env.push_back(display_.empty() ? "SAL_USE_VCLPLUGIN=svp" : "SAL_USE_VCLPLUGIN=gen");
    if (!display_.empty())
        env.push_back("DISPLAY=" + display_);
    if (!preload.empty()) {
        // The sanitized extension's runtime; the office itself leaks what
        // it keeps for its life.
        env.push_back("LD_PRELOAD=" + preload);
        env.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
    }
    std::vector<char*> envp;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // A port another program took first is given up for another one.
    for (int port = 0; port < 3; ++port) {
        port_ = freeLoopbackPort();
        std::string accept = "--accept=socket,host=127.0.0.1,port=" + std::to_string(port_) + ";urp;";
        std::vector<std::string> args = {office, "--norestore", "--nologo", "--nodefault", "--nolockcheck", profile, accept};
        if (display_.empty())
            args.insert(args.begin() + 1, {"--headless", "--invisible"});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A fresh profile makes the office end once with 81 after writing
        // it, for the wrapper to start it again: so does this.
        constexpr int kRestart = 81;
        int result = 0;
        restarts_ = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if ((result = spawn(argv, envp)) != kRestart)
                break;
            ++restarts_;
        }
        if (result != kPortTaken)
            break;
    }
    return pid_ > 0;
}

int OfficeProcess::spawn(std::vector<char*>& argv, std::vector<char*>& envp)
{
    const int output = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(output >= 0 ? output : null, 1);
        ::dup2(output >= 0 ? output : null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (output >= 0)
        ::close(output);
    if (pid_ < 0) {
        pid_ = -1;
        error_ = "fork failed";
        return -1;
    }
    ::setpgid(pid_, pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    while (std::chrono::steady_clock::now() < deadline) {
        if (acceptsOnLoopback(port_)) {
            if (!listensOn(pid_, port_)) {
                error_ = "another program listens on the office's port";
                stop();
                return kPortTaken;
            }
            error_.clear();
            return 0;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the office ended before it accepted connections";
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "the office did not accept connections in time";
    stop();
    return -1;
}

namespace {

// Whether the office's first process has ended, left unreaped: while it is
// not reaped its id is taken by no other process, so a signal to its group
// reaches only what is left of the office.
bool leaderEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool waitForEnd(pid_t pid, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!leaderEnded(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

void OfficeProcess::stop(bool askedToEnd)
{
    if (pid_ <= 0)
        return;
    // Reaped only once its group is signalled: a reaped id may be handed at
    // once to another test's process, which a signal to the group would end.
    if (!(askedToEnd && waitForEnd(pid_, std::chrono::seconds(20)))) {
        ::kill(-pid_, SIGTERM);
        waitForEnd(pid_, std::chrono::seconds(10));
    }
    ::kill(-pid_, SIGKILL);   // whatever of its group is left
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string OfficeProcess::endedHow() const
{
    if (pid_ <= 0)
        return {};
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_)
        return {};
    std::string how = "the office (soffice.bin) ended: " +
                      (info.si_code == CLD_EXITED ? "exit status " + std::to_string(info.si_status)
                                                  : "killed by signal " + std::to_string(info.si_status) + " (" +
                                                        ::strsignal(info.si_status) + ")");
    // Its last words: a crash's signal and stack, as the office writes them.
    std::ifstream written(output_, std::ios::binary);
    written.seekg(0, std::ios::end);
    const std::streamoff size = written ? static_cast<std::streamoff>(written.tellg()) : 0;
    if (size > 0) {
        constexpr std::streamoff kTail = 6000;
        written.seekg(size > kTail ? size - kTail : 0);
        std::string tail(static_cast<std::size_t>(size > kTail ? kTail : size), '\0');
        written.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        how += "; the end of what it wrote (" + output_ + "):\n" + tail;
    }
    return how;
}

std::string run(const std::string& command, int* status)
{
    std::string out;
    int ended = -1;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, p))
            out += chunk;
        ended = ::pclose(p);
    }
    if (status)
        *status = ended;
    return out;
}

std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

} // namespace qantest
