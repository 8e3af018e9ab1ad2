// services/monitor/svmon.cpp — QanSvMon, the service monitor: every service of
// the framework registers with it when it starts; every few seconds it looks
// at the registered services, starts again one that ended abnormally (under
// the restart policy of its restart key) after ending what the dead process
// left running, and stops itself once no registered service runs or waits
// for a restart.
//
//   QanSvMon -i        install the monitor (service table, event source, unit file)
//   QanSvMon -u        stop and remove it
//   QanSvMon -k <pid>  end the direct child processes of that process
//   QanSvMon           run as the service (started by the service control)
//
// Under systemd the services' own units restart them (Restart=on-failure and
// their start limit); there the monitor leaves the restart to systemd and
// only ends what a dead service left running.
//
// Setting: "PollMilliseconds" (REG_DWORD, default 5000) in the monitor's
// key SYSTEM\CurrentControlSet\Services\ORVDMServiceMonitor\Parameters,
// the time between two looks at the services.

#include "services/monitor/svmon.h"

#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/file.h"
#include "platform/sharedsyncs.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/service.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace svmon {

namespace {

// Works either as a command that installs, removes or ends children, or as the monitor service
// itself. As the service, main hands a Monitor to the dispatcher, whose callbacks lead to run and
// control; run starts a thread for watch and then waits for stop_. Each round of watch reads the
// registered names and has checkService look at every one, which passes an abnormal end on to
// applyPolicy. The restart counts and times live in the registry, so they outlast the monitor's
// process. lock_ guards the stop, pause and look flags shared between the threads.
constexpr const char* kServicesRoot = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kEventSourceRoot = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr DWORD kMonitorServiceType = 16;   // own process, not interactive
constexpr DWORD kDefaultPollMs = 5000;
constexpr DWORD kMaxWatched = 128;
constexpr DWORD kStartWaitHintMs = 3000;
constexpr DWORD kEventId = 111;

// These ids are looked up in the module that messageModule returns, so both must agree on the
// number and on the arguments a text takes.
enum : UINT {
    kMsgAlreadyInstalled = 13321,
    kMsgInstalling = 13322,
    kMsgInstalled = 13323,
    kMsgRemoved = 13324,
    kMsgNoServiceControl = 13331,
    kMsgCreateFailed = 13332,
    kMsgOpenFailed = 13333,
    kMsgRemoveFailed = 13334,
    kMsgRestarting = 13335,
    kMsgStatusRefused = 13336,
    kMsgMonitorStops = 13337,
    kMsgDispatcherFailed = 13338,
    kMsgSystemdRestarts = 13340,
};

// For a service A, registrationKey lies below the monitor's own key, as \Parameters\Services\A,
// while restartKey lies below the key of A itself. Deleting a registration therefore leaves the
// service's restart settings alone.
std::string monitorKey() { return std::string(kServicesRoot) + kMonitorName; }
std::string watchedKey() { return monitorKey() + "\\Parameters\\Services"; }
std::string registrationKey(const std::string& service) { return watchedKey() + "\\" + service; }
std::string restartKey(const std::string& service)
{
    return std::string(kServicesRoot) + service + "\\Parameters\\Restart";
}

plat::ModuleHandle messageModule()
{
    // Without a handle for the language library, the module that contains this function serves as
    // the source of the texts.
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        return messages;
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
}

std::string message(UINT id, ...)
{
    // The arguments go through a variable list that the compiler cannot check against the text:
    // pass C strings and plain ints, as the callers do with c_str() and their casts.
    char text[1024] = {};
    va_list arguments;
    va_start(arguments, id);
    vyxutil_utlRscVFormatMsg(text, sizeof text, messageModule(), id, arguments);
    va_end(arguments);
    return text;
}

void print(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// An entry of the monitor's event log: to the journal, and always to its file.
void logEvent(int type, const std::string& text, const std::string& second = {})
{
    const std::string whole = second.empty() ? text : text + " " + second;
    // Type 1 is an error, 2 a warning and anything else information; they become the journal
    // priorities 3, 4 and 6.
    const int priority = type == 1 ? 3 : type == 2 ? 4 : 6;
    // The text is an argument to %s and not part of the format, so a percent sign in a message
    // does no harm. The list has to end with nullptr.
    sd_journal_send("MESSAGE=%s", whole.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s", kMonitorName,
                    "QAN_SERVICE=%s", kMonitorName, "QAN_MESSAGE_ID=%u", kEventId, nullptr);
    // The journal has the entry by now, so a log file that cannot be opened costs only the line in
    // the file.
    const std::string folder = plat::dataHome() + "/logs";
    plat::createDirectory(folder);
    std::FILE* log = plat::openFileStream(folder + "/" + kMonitorName + ".events.log", "ab");
    if (!log)
        return;
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(log, "%s, %s, %u, %s\n", when, type == 1 ? "Error" : type == 2 ? "Warning" : "Information",
                 kEventId, whole.c_str());
    std::fclose(log);
}

// Being set is enough, whatever the value. Environment variables are inherited, so a process
// started from within a unit can count as under systemd too.
bool underSystemd() { return std::getenv("INVOCATION_ID") || std::getenv("NOTIFY_SOCKET"); }

std::optional<DWORD> readDword(HKEY key, const char* name)
{
    DWORD value = 0, type = 0, size = sizeof value;
    // A value of another type or size is treated like a missing one, so that the callers' defaults
    // apply.
    if (plat::regQueryValue(key, name, &type, &value, &size) != 0 || type != plat::REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

void writeDword(HKEY key, const char* name, const std::optional<DWORD>& value)
{
    // No value means the entry is deleted, which keeps "absent" distinct from 0 when readDword
    // reads it back.
    if (value)
        plat::regSetValue(key, name, plat::REG_DWORD, &*value, sizeof *value);
    else
        plat::regDeleteValue(key, name);
}

// Owns one registry key and closes it at the end of the scope, also on an early return. Fill it
// through out() once only: a second handle would overwrite the first without closing it.
class KeyHold {
public:
    ~KeyHold()
    {
        if (key_)
            plat::regCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_{};
};

// Stops a service and waits a little for it to get there.
void stopService(const std::string& name)
{
    plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr);
    // 100 looks 100 ms apart make about ten seconds at most. The caller is not told whether the
    // service got there; a failed query ends the wait as well.
    for (int i = 0; i < 100; ++i) {
        plat::ServiceStatus status;
        if (plat::serviceQueryStatus(name.c_str(), &status, nullptr) != 0 || status.dwCurrentState == plat::SERVICE_STOPPED)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// ---- the watch -----------------------------------------------------------------------

class Monitor {
public:
    void run();
    void control(DWORD code);

private:
    bool setStatus(DWORD state, DWORD checkPoint = 0, DWORD waitHint = 0);
    void watch();
    bool checkService(const std::string& name);
    void applyPolicy(const std::string& name, const plat::ServiceStatus& status);
    DWORD pollMs() const;

    std::mutex lock_;
    std::condition_variable changed_;
    // Stays true once set, whether by a stop request, a refused status or a watch with nothing
    // left to look at. Both run and watch leave on it.
    bool stop_ = false;
    bool paused_ = false;
    // Cuts the wait between two looks short. A request that arrives during a look is not lost,
    // since the wait after it ends at once; several requests before that lead to one look.
    bool lookNow_ = false;
    // The earliest restart that a look found due later (seconds since 1970;
    // 0 when none): the watch looks again then rather than a round later.
    DWORD nextDue_ = 0;
    DWORD state_ = plat::SERVICE_STOPPED;
    // The children each running service was last seen with.
    std::map<std::string, std::vector<ProcessEntry>> children_;
};

// Reports the state to the service control; a refusal is logged and ends the monitor by setting
// stop_. That path takes lock_, which is not recursive, so no caller may hold it here.
bool Monitor::setStatus(DWORD state, DWORD checkPoint, DWORD waitHint)
{
    state_ = state;
    plat::ServiceStatus status;
    status.dwServiceType = kMonitorServiceType;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == plat::SERVICE_START_PENDING || state == plat::SERVICE_STOPPED
                                    ? 0
                                    : plat::SERVICE_ACCEPT_STOP | plat::SERVICE_ACCEPT_PAUSE_CONTINUE;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    if (plat::serviceSetStatus(status) == 0)
        return true;
    logEvent(1, message(kMsgStatusRefused));
    logEvent(1, message(kMsgMonitorStops, kMonitorName, static_cast<int>(errno)), "status");
    std::lock_guard hold(lock_);
    stop_ = true;
    changed_.notify_all();
    return false;
}

DWORD Monitor::pollMs() const
{
    // Read again in every round that goes on to wait, so a changed setting takes effect without
    // restarting the monitor.
    return plat::regReadDword(HKEY_LOCAL_MACHINE, (monitorKey() + "\\Parameters").c_str(), "PollMilliseconds")
        .value_or(kDefaultPollMs);
}

void Monitor::run()
{
    setStatus(plat::SERVICE_START_PENDING, 1, kStartWaitHintMs);
    setStatus(plat::SERVICE_START_PENDING, 2, kStartWaitHintMs);
    std::thread watcher([this] { watch(); });
    setStatus(plat::SERVICE_RUNNING);
    {
        std::unique_lock hold(lock_);
        // The condition is tested before waiting, so a stop_ set earlier is not missed, for
        // instance when the watcher found no service at once.
        changed_.wait(hold, [this] { return stop_; });
    }
    // Joined before SERVICE_STOPPED is reported, so that no look or restart is still under way
    // when the monitor counts as stopped.
    watcher.join();
    setStatus(plat::SERVICE_STOPPED);
}

void Monitor::control(DWORD code)
{
    switch (code) {
    case plat::SERVICE_CONTROL_STOP: {
        // Reported before stop_ is set: the other way round, run could report SERVICE_STOPPED
        // first and this pending state would then replace it.
        setStatus(plat::SERVICE_STOP_PENDING, 1, kStartWaitHintMs);
        std::lock_guard hold(lock_);
        stop_ = true;
        changed_.notify_all();
        return;
    }
    case plat::SERVICE_CONTROL_PAUSE:
        // A pause counts only while running, and a continue only while paused; otherwise the
        // request is ignored.
        if (state_ == plat::SERVICE_RUNNING) {
            {
                // Nobody is notified: a look in progress is finished, and watch sees the flag at
                // the top of its next round.
                std::lock_guard hold(lock_);
                paused_ = true;
            }
            setStatus(plat::SERVICE_PAUSED);
        }
        return;
    case plat::SERVICE_CONTROL_CONTINUE:
        if (state_ == plat::SERVICE_PAUSED) {
            {
                std::lock_guard hold(lock_);
                paused_ = false;
                changed_.notify_all();
            }
            setStatus(plat::SERVICE_RUNNING);
        }
        return;
    case plat::SERVICE_CONTROL_INTERROGATE: {
        // Asked to look now (the supervisor saw a service die).
        std::lock_guard hold(lock_);
        lookNow_ = true;
        changed_.notify_all();
    }
        // lock_ was released with the block above, as setStatus may need it.
        setStatus(state_);
        return;
    default:
        setStatus(state_);
    }
}

// Runs on its own thread, one look per round, until stop_ is set or a round finds nothing to
// watch. In the second case it leaves the loop and sets stop_ itself, which wakes run and ends the
// service.
void Monitor::watch()
{
    bool toWatch = true;
    while (toWatch) {
        {
            std::unique_lock hold(lock_);
            // A stop gets through during a pause as well, since either condition ends this wait.
            changed_.wait(hold, [this] { return stop_ || !paused_; });
            if (stop_)
                return;
        }
        toWatch = false;
        // Collected afresh in each round: applyPolicy lowers it to the earliest restart still to
        // come.
        nextDue_ = 0;
        // The names are gathered before any service is checked, because applyPolicy may delete a
        // registration, and that would shift the indexes while they are being counted through. If
        // the key cannot be opened the list stays empty and the monitor stops.
        std::vector<std::string> names;
        KeyHold services;
        if (plat::regOpenKey(HKEY_LOCAL_MACHINE, watchedKey().c_str(), plat::KEY_READ, services.out()) == 0)
            for (DWORD i = 0; names.size() < kMaxWatched; ++i) {
                char name[260] = {};
                DWORD size = sizeof name;
                // Any error ends the listing, the normal end of the keys included.
                const DWORD e = plat::regEnumKey(services.get(), i, name, &size);
                if (e != 0)
                    break;
                if (name[0])
                    names.emplace_back(name);
            }
        // Every service is checked, even after one has already set toWatch.
        for (const std::string& name : names)
            if (checkService(name))
                toWatch = true;
        if (!toWatch)
            break;
        auto wait = std::chrono::milliseconds(pollMs());
        if (nextDue_ != 0) {
            const auto due = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(nextDue_));
            const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::system_clock::now());
            // With a poll time of 5000 ms, a restart due in 2 seconds gives a wait of about 2050
            // ms, one due in a minute gives 5000, and one overdue gives 0. Due times are whole
            // seconds; the extra 50 ms put the look past that second rather than just before it.
            wait = std::clamp(untilDue + std::chrono::milliseconds(50), std::chrono::milliseconds(0), wait);
        }
        std::unique_lock hold(lock_);
        // A timeout and a request to look now both lead to the next round; only a stop returns.
        if (changed_.wait_for(hold, wait, [this] { return stop_ || lookNow_; }) && stop_)
            return;
        lookNow_ = false;
    }
    std::lock_guard hold(lock_);
    stop_ = true;
    changed_.notify_all();
}

// True when the service counts as one to watch.
bool Monitor::checkService(const std::string& name)
{
    plat::ServiceStatus status;
    int pid = 0;
    if (plat::serviceQueryStatus(name.c_str(), &status, &pid) != 0)
        return false;
    // Any state but stopped counts as a run, starting and paused included, and keeps the monitor
    // alive.
    if (status.dwCurrentState != plat::SERVICE_STOPPED) {
        // The process of this run, for the restart policy once it dies, and
        // what it runs, for the killer.
        if (pid > 0) {
            // The key is created if the service has none, and the id is written only when it
            // differs, so a steady service causes no write in each round. The PID stays there
            // after the process dies, and applyPolicy relies on it.
            KeyHold restart;
            if (plat::regCreateKey(HKEY_LOCAL_MACHINE, restartKey(name).c_str(), plat::KEY_ALL_ACCESS, restart.out(),
                                   nullptr) == 0
                && readDword(restart.get(), "PID").value_or(0) != static_cast<DWORD>(pid))
                writeDword(restart.get(), "PID", static_cast<DWORD>(pid));
            // Replaced at each look, so it holds what the service ran when last seen alive.
            children_[name] = childrenOf(pid, {});
        }
        return true;
    }
    const DWORD code = status.dwWin32ExitCode;
    // Only these two exit codes mark an abnormal end. A service stopped in another way does not
    // count as watched, though its registration stays and later rounds look at it again.
    if (code != plat::ERROR_EXCEPTION_IN_SERVICE && code != plat::ERROR_PROCESS_ABORTED)
        return false;
    applyPolicy(name, status);
    return true;
}

// Loads the restart values, lets decideRestart change them, stores the result and then acts on the
// decision. The limits, the PID and the total come from the service's restart key, the state of
// the current count from its registration. Both keys must open, or nothing is done.
void Monitor::applyPolicy(const std::string& name, const plat::ServiceStatus& status)
{
    KeyHold restart, registration;
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, restartKey(name).c_str(), plat::KEY_ALL_ACCESS, restart.out()) != 0
        || plat::regOpenKey(HKEY_LOCAL_MACHINE, registrationKey(name).c_str(), plat::KEY_ALL_ACCESS,
                            registration.out())
               != 0)
        return;
    RestartValues v;
    v.pid = readDword(restart.get(), "PID").value_or(0);
    v.maxRestarts = readDword(restart.get(), "MaxRestarts");
    v.restartInterval = readDword(restart.get(), "RestartInterval");
    v.totalRestarts = readDword(restart.get(), "TotalRestarts").value_or(0);
    v.checkedPid = readDword(registration.get(), "CheckedPID");
    v.numRestarts = readDword(registration.get(), "NumRestarts");
    v.nextRestart = readDword(registration.get(), "NextRestart");
    v.restartWindow = readDword(registration.get(), "RestartWindow");
    // Kept to tell which values changed, so that an unchanged count or window is not written
    // again.
    const RestartValues before = v;
    const RestartDecision decision = decideRestart(&v, static_cast<DWORD>(std::time(nullptr)));
    // Without a recorded process decideRestart has changed nothing, so there is nothing to store.
    if (v.pid == 0)
        return;
    // Stored before anything is ended or started: a monitor that breaks off in between will not
    // take a death already seen for a new one. Values that decideRestart has reset are deleted
    // here.
    writeDword(registration.get(), "CheckedPID", v.checkedPid);
    if (v.numRestarts != before.numRestarts)
        writeDword(registration.get(), "NumRestarts", v.numRestarts);
    writeDword(registration.get(), "NextRestart", v.nextRestart);
    if (v.restartWindow != before.restartWindow)
        writeDword(registration.get(), "RestartWindow", v.restartWindow);
    // Done once, at the first look that sees this death, and the watch waits while the children
    // end. The 0 sets no limit on when a child was started.
    if (decision.endChildren) {
        // The service has ended: a process that has its id now is another one.
        endChildren(static_cast<int>(v.pid), children_[name], 0, Known::Ended);
        // The next run of the service fills the list anew.
        children_.erase(name);
    }
    if (decision.restartNow) {
        logEvent(1, message(kMsgRestarting, name.c_str(), static_cast<int>(status.dwWin32ExitCode)));
        writeDword(restart.get(), "TotalRestarts", v.totalRestarts);
        // Started and not waited for: the next look sees how it went, and
        // another service's restart does not wait on this one's start.
        if (!underSystemd())
            plat::serviceStart(name.c_str(), {}, nullptr);
    }
    // The count and window go with the registration, and the next round no longer lists the
    // service unless it has registered again.
    if (decision.unwatch)
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, registrationKey(name).c_str());
    // With restarts due at 1000 and 1030, the watch is left with 1000.
    if (v.nextRestart && (nextDue_ == 0 || *v.nextRestart < nextDue_))
        nextDue_ = *v.nextRestart;
}

// The dispatcher passes back the pointer it got from main, where the Monitor lives until the
// dispatcher returns.
void monitorMain(void* context) { static_cast<Monitor*>(context)->run(); }
void monitorControl(DWORD code, void* context) { static_cast<Monitor*>(context)->control(code); }

// ---- install and remove ----------------------------------------------------------------

void install()
{
    // For a monitor already installed only the creation is skipped; the event source and the key
    // for registrations are still written, so a repeated -i puts them back.
    if (plat::serviceExists(kMonitorName)) {
        print(message(kMsgAlreadyInstalled, kMonitorName));
    } else {
        print(message(kMsgInstalling, kMonitorName));
        plat::ServiceConfig config;
        config.displayName = kMonitorDisplayName;
        config.binaryPath = plat::moduleFileName({});
        config.serviceType = kMonitorServiceType;
        config.startType = plat::SERVICE_DEMAND_START;
        config.errorControl = plat::SERVICE_ERROR_NORMAL;
        // 0 means success. A failure returns before the unit file, the event source or the
        // registration key is written.
        if (const DWORD e = plat::serviceCreate(kMonitorName, config)) {
            print(message(kMsgCreateFailed, static_cast<int>(e)));
            return;
        }
        plat::serviceWriteUnitFile(kMonitorName, config);
    }
    KeyHold source;
    const std::string sourceKey = std::string(kEventSourceRoot) + kMonitorName;
    if (plat::regCreateKey(HKEY_LOCAL_MACHINE, sourceKey.c_str(), plat::KEY_ALL_ACCESS, source.out(), nullptr) == 0) {
        const std::string program = plat::moduleFileName({});
        // The size includes the terminating null, as is usual for registry strings.
        plat::regSetValue(source.get(), "EventMessageFile", plat::REG_EXPAND_SZ, program.c_str(),
                          static_cast<DWORD>(program.size() + 1));
        writeDword(source.get(), "TypesSupported", DWORD{7});
    }
    // The key the services register below.
    KeyHold watched;
    plat::regCreateKey(HKEY_LOCAL_MACHINE, watchedKey().c_str(), plat::KEY_ALL_ACCESS, watched.out(), nullptr);
    print(message(kMsgInstalled, kMonitorName));
    print(message(kMsgSystemdRestarts));
}

void remove()
{
    if (!plat::serviceExists(kMonitorName)) {
        print(message(kMsgOpenFailed, static_cast<int>(plat::ERROR_SERVICE_DOES_NOT_EXIST)));
        return;
    }
    // Stopped first, so that the entry of a running monitor is not deleted; this may take about
    // ten seconds.
    stopService(kMonitorName);
    // On failure the unit file and the event source stay, and -u can be tried again.
    if (const DWORD e = plat::serviceDelete(kMonitorName)) {
        print(message(kMsgRemoveFailed, kMonitorName, static_cast<int>(e)));
        return;
    }
    plat::serviceRemoveUnitFile(kMonitorName);
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, (std::string(kEventSourceRoot) + kMonitorName).c_str());
    print(message(kMsgRemoved, kMonitorName));
}

// "-k" and its process id: only a plain decimal number counts.
void killChildren(const char* text)
{
    if (!text)
        return;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // "12x" stops at the x and an empty text leaves end at its start, so both are refused. The
    // upper bound keeps the cast to int below from changing the number.
    if (end == text || *end != '\0' || pid <= 0 || pid > 0x7FFFFFFF)
        return;
    // The start of this command is the limit: a child of the service that began at the same time
    // or later is left running. Nothing is remembered here, so the children are found from the
    // process list alone.
    endChildren(static_cast<int>(pid), {}, processStart(static_cast<int>(::getpid())));
}

} // namespace

} // namespace svmon

int main(int argc, char** argv)
{
    using namespace svmon;
    const auto usage = [](std::FILE* to) {
        std::fprintf(to, "usage: QanSvMon [-i | -u | -k <process id>]\n"
                         "The service monitor %s; without an option it runs as that service, started by the\n"
                         "service control (qansvc run, qansvc start) or by systemd.\n"
                         "  -i  installs the service    -u  removes it\n"
                         "  -k  ends the direct children of the stopping service of that process id\n",
                     kMonitorName);
    };
    if (argc < 2) {
        Monitor monitor;
        // Returns 0 after a normal run as a service; anything else is an error code, which is
        // logged and makes the exit code 1.
        if (const DWORD e = plat::serviceRunDispatcher(kMonitorName, monitorMain, monitorControl, &monitor)) {
            logEvent(1, message(kMsgDispatcherFailed), std::to_string(e));
            if (e == plat::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
                std::fprintf(stderr, "QanSvMon: the service monitor runs only when the service control or systemd "
                                     "starts it: qansvc start %s (after QanSvMon -i)\n",
                             kMonitorName);
            return 1;
        }
        return 0;
    }
    // The short options are accepted in either case, --help only as written.
    if (strcmp(argv[1], "--help") == 0 || strcasecmp(argv[1], "-h") == 0)
        usage(stdout);
    else if (strcasecmp(argv[1], "-i") == 0) {
        // The monitor's entries are made durable together, by one sync.
        plat::SharedSyncs installing;
        install();
        if (installing.sync() != 0)
            std::fprintf(stderr, "QanSvMon: the registry store could not be synced to the disk\n");
    }
    else if (strcasecmp(argv[1], "-u") == 0)
        remove();
    else if (strcasecmp(argv[1], "-k") == 0)
        killChildren(argc > 2 ? argv[2] : nullptr);
    else {
        // An unknown option exits with 2, apart from the 1 of a failed dispatcher.
        std::fprintf(stderr, "QanSvMon: unknown option %s\n", argv[1]);
        usage(stderr);
        return 2;
    }
    return 0;
}
