// platform/spooler/tests/privatecupsd.cpp — a private CUPS scheduler.

#include "platform/spooler/tests/privatecupsd.h"

#include "platform/process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qantest {
namespace {

// Runs a throw-away CUPS scheduler out of a folder under /tmp and offers three queues that print
// into files. The constructor lays out the folder, writes the backend script and the two
// configuration files, points CUPS_SERVER at the socket, starts the scheduler, waits until it
// takes connections and then adds the queues through tool(). The path getters and tool() work from
// the root folder kept in State, so that folder has to be set before they are used. The destructor
// ends the scheduler first, then puts the environment back and removes the folder.
constexpr const char* kScheduler = "/usr/sbin/cupsd";
constexpr const char* kCupsPrograms = "/usr/lib/cups";

// A successful connect is the test, because the socket's file exists from bind on, before anything
// listens there. The connection is closed again without a request.
bool accepts(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed address supplies it. At most 107 of the 108 bytes that
    // Linux gives sun_path are filled, so a longer path would be cut.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

void write(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
    // A failed open makes the insertion fail as well, so one check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The scheduler refuses to run its filters as root: as root they run as
// "lp", otherwise as the caller.
std::pair<std::string, std::string> filterAccount()
{
    if (::geteuid() == 0)
        return {"lp", "lp"};
    const passwd* user = ::getpwuid(::geteuid());
    const group* grp = ::getgrgid(::getegid());
    // An id without an entry in the account database gives a null pointer, and the fallback name
    // is used.
    return {user ? user->pw_name : "nobody", grp ? grp->gr_name : "nogroup"};
}

} // namespace

struct PrivateCupsd::State {
    fs::path root;
    plat::Process scheduler;
    std::string previousServer;
    bool hadServer = false;
};

PrivateCupsd::PrivateCupsd(const fs::path& ppdFolder) : state_(std::make_unique<State>())
{
    // Under /tmp, which the filter account can reach.
    std::string pattern = "/tmp/qan-cups.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder's name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder for the scheduler");
    State& s = *state_;
    s.root = pattern;
    // mkdtemp makes the folder with mode 0700; 0755 lets filters under another account pass
    // through it.
    fs::permissions(s.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                | fs::perms::others_read | fs::perms::others_exec);
    for (const char* d : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out", "jobs", "bin", "bin/backend"})
        fs::create_directories(s.root / d);
    // Writable by all, because a job's programs may run under another account than the one that
    // made the folders.
    for (const char* d : {"out", "jobs"})
        fs::permissions(s.root / d, fs::perms::all);
    // The programs of the system's CUPS, and one backend of our own that
    // keeps every job's output in a file of its own.
    for (const char* d : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
        if (fs::exists(fs::path(kCupsPrograms) / d))
            fs::create_directory_symlink(fs::path(kCupsPrograms) / d, s.root / "bin" / d);
    // bin/backend is a real folder, since it has to hold a script of our own, so the system's
    // backends are linked into it one by one. With the error code a missing backend folder gives
    // an empty loop.
    std::error_code none;
    for (const fs::directory_entry& backend : fs::directory_iterator(fs::path(kCupsPrograms) / "backend", none))
        fs::create_symlink(backend.path(), s.root / "bin/backend" / backend.path().filename(), none);
    // CUPS runs a backend without arguments to list devices, and otherwise with the job's id as $1
    // and, when there is a file, its name as $6; without one the data come on standard input. Job
    // 7 is written to job-7.part and renamed at its end, so a job-7.out that exists is complete.
    write(s.root / "bin/backend/qanjobs",
          "#!/bin/sh\n"
          "# Every job's output into a file of its own: job-<id>.out in the device's folder.\n"
          "if [ $# -eq 0 ]; then echo 'direct qanjobs \"Unknown\" \"Qan jobs folder\"'; exit 0; fi\n"
          "dir=\"${DEVICE_URI#qanjobs:}\"\n"
          "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1.part\" || exit 1\n"
          "mv \"$dir/job-$1.part\" \"$dir/job-$1.out\"\n");
    // The stream creates the script without execute bits, and the scheduler could not run it so.
    fs::permissions(s.root / "bin/backend/qanjobs", fs::perms::owner_all | fs::perms::group_read
                                                         | fs::perms::group_exec | fs::perms::others_read
                                                         | fs::perms::others_exec);
    const auto [user, group] = filterAccount();
    const std::string r = s.root.string();
    // Everything is allowed without a login, so that tool() can add queues as whatever user runs
    // the program. The job history is kept so that ended jobs can still be asked about.
    write(s.root / "conf/cupsd.conf",
          "Listen " + r + "/cups.sock\n"
          "LogLevel warn\n"
          "WebInterface No\n"
          "Browsing No\n"
          "DefaultAuthType None\n"
          "MaxJobs 0\n"
          "PreserveJobHistory Yes\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    // CUPS refuses file: devices unless FileDevice is on. SystemGroup is kept different from
    // Group: "root" gives "sys", and another group gives "root".
    write(s.root / "conf/cups-files.conf",
          "FileDevice Yes\n"
          "ServerRoot " + r + "/conf\n"
          "RequestRoot " + r + "/spool\n"
          "CacheDir " + r + "/cache\n"
          "StateDir " + r + "/state\n"
          "TempDir " + r + "/spool/tmp\n"
          "ServerBin " + r + "/bin\n"
          "DataDir /usr/share/cups\n"
          "ErrorLog " + r + "/log/error_log\n"
          "AccessLog " + r + "/log/access_log\n"
          "PageLog " + r + "/log/page_log\n"
          "User " + user + "\n"
          "Group " + group + "\n"
          "SystemGroup " + (group == "root" ? std::string("sys") : std::string("root")) + "\n");

    // The old value is copied before setenv, which may invalidate the pointer getenv gave. The
    // flag tells an unset variable from an empty one.
    s.hadServer = std::getenv("CUPS_SERVER") != nullptr;
    if (s.hadServer)
        s.previousServer = std::getenv("CUPS_SERVER");
    ::setenv("CUPS_SERVER", socket().c_str(), 1);
    // With -f cupsd stays in the foreground, so the process held in State is the scheduler itself
    // and can be waited for and ended.
    if (s.scheduler.start({kScheduler, "-f", "-c", r + "/conf/cupsd.conf", "-s", r + "/conf/cups-files.conf"},
                          nullptr, true)
        != 0)
        throw std::runtime_error("cupsd does not start (install cups-daemon; scripts/deps.sh does)");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts(socket())) {
        // A scheduler that has already ended stops the wait at once instead of using up the 30
        // seconds.
        if (s.scheduler.wait(0) || std::chrono::steady_clock::now() > until)
            throw std::runtime_error("cupsd did not come up; see " + r + "/log/error_log");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const struct {
        const char* name;
        std::string device;
        const char* ppd;
    } queues[] = {
        {"QanRaw", "file://" + rawOutput().string(), "QanRaw.ppd"},
        {"QanPdf", "file://" + pdfOutput().string(), "QanPdf.ppd"},
        {"QanJobs", "qanjobs:" + jobsFolder().string(), "QanPdf.ppd"},
    };
    for (const auto& q : queues)
        if (tool({"lpadmin", "-p", q.name, "-E", "-v", q.device, "-P", (ppdFolder / q.ppd).string()}) != 0)
            throw std::runtime_error(std::string("cannot add the queue ") + q.name);
    tool({"lpadmin", "-d", "QanRaw"});
}

PrivateCupsd::~PrivateCupsd()
{
    State& s = *state_;
    s.scheduler.askToEnd();
    // Ten seconds for an orderly end, then a forced one. The folder is removed after this, when
    // the scheduler should no longer write there.
    if (!s.scheduler.wait(10000)) {
        s.scheduler.terminate(1);
        s.scheduler.wait(5000);
    }
    if (s.hadServer)
        ::setenv("CUPS_SERVER", s.previousServer.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(s.root, ignored);
}

std::string PrivateCupsd::socket() const { return (state_->root / "cups.sock").string(); }
fs::path PrivateCupsd::rawOutput() const { return state_->root / "out" / "raw.out"; }
fs::path PrivateCupsd::pdfOutput() const { return state_->root / "out" / "pdf.out"; }
fs::path PrivateCupsd::accessLog() const { return state_->root / "log" / "access_log"; }
fs::path PrivateCupsd::jobsFolder() const { return state_->root / "jobs"; }

int PrivateCupsd::tool(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command = arguments;
    // The socket goes right after the program's name: {"lpadmin", "-d", "QanRaw"} runs as lpadmin
    // -h <socket> -d QanRaw. So arguments must hold at least the name.
    command.insert(command.begin() + 1, {"-h", socket()});
    plat::Process p;
    // -1 stands for a tool that did not start or did not end within 60 seconds.
    if (p.start(command, nullptr, true) != 0 || !p.wait(60000))
        return -1;
    return static_cast<int>(p.exitCode());
}

} // namespace qantest
