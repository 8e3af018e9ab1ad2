// platform/service.cpp — the service table in the registry store, controls
// by signals, the dispatcher of a service process, and systemd's notify
// protocol through libsystemd.

#include "platform/service.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/procstat.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <systemd/sd-daemon.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Keeps a table of services in the registry store and starts, controls and watches the processes
// behind it. A start spawns the program with its name in the environment and records a pending
// state; the program's dispatcher then turns signals into control calls while a worker thread runs
// the service, whose status reports replace the record. A query believes an active record only
// while the process it names still runs. Changes to the table take one named lock, status records
// a lock per service. The unit files for systemd come from the same configuration.
extern char** environ;

namespace plat {

namespace {

// A subkey of the service's own key, so deleting the service's tree takes its recorded status
// along.
constexpr const char* kStatusKey = "Status";
// Set by serviceStart in the child's environment and compared with the service's name in
// serviceRunDispatcher; this is how a program learns that it was started as that service.
constexpr const char* kServiceNameVariable = "QAN_SERVICE_NAME";
constexpr const char* kTableLock = "QanServiceTable";
// When another process keeps the lock longer than this, create, change and delete give ERROR_BUSY
// instead of waiting on.
constexpr DWORD kTableLockWaitMs = 30000;

// Joins the name as it is; validName is what keeps a backslash in it from naming a deeper key.
std::string serviceKey(const char* name) { return std::string(kServiceTableKey) + "\\" + name; }
// Held by a start from its look at the state to the record of the new
// process, and by the service's own reports: two starts of one service
// never both go ahead, and the starter's record never lands after what the
// new process reported itself.
std::string statusLockName(const char* name) { return std::string("QanServiceStatus.") + name; }
constexpr DWORD kStatusLockWaitMs = 10000;
std::string statusKey(const char* name) { return serviceKey(name) + "\\" + kStatusKey; }

// The name becomes a registry key, part of a lock's name and a unit file's name, so both
// separators are refused: "a\b" would be a key below "a", and "a/b" a path into another folder.
// The limit counts bytes and leaves room for the terminator in the 260-byte buffer of
// serviceNames.
bool validName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 256)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            return false;
    return true;
}

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat); 0 when the process does not exist.
unsigned long long processStartTime(int pid)
{
    const std::optional<ProcStat> stat = readProcStat(pid);
    // Zero stands for "no such process", which is why recordedProcessRuns refuses a recorded start
    // of 0 before it compares: otherwise two unknown times would match.
    return stat ? stat->start : 0;
}

// A zombie counts as gone: it runs no more.
bool processIsZombie(int pid)
{
    const std::optional<ProcStat> stat = readProcStat(pid);
    // A process whose entry can't be read gives true as well, so false means that the pid was seen
    // and was not a zombie.
    return !stat || stat->state == 'Z';
}

DWORD writeDword(RegistryKey key, const char* name, DWORD value)
{
    return regSetValue(key, name, REG_DWORD, &value, sizeof value);
}

DWORD writeText(RegistryKey key, const char* name, const std::string& value, DWORD type = REG_SZ)
{
    // The size counts the terminator, so an empty text is still stored as one byte.
    return regSetValue(key, name, type, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// A missing value, another type or a wrong size all give fallback, so a reader gets a usable
// default and no sign that the value was absent.
DWORD readDword(RegistryKey key, const char* name, DWORD fallback = 0)
{
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (regQueryValue(key, name, &type, &value, &size) != 0 || type != REG_DWORD || size != sizeof value)
        return fallback;
    return value;
}

// Gives an empty text for a missing value, a type that isn't text or a failed read; a caller can't
// tell these from a stored empty text. One byte of the buffer is held back from the call, so the
// array stays terminated whatever is read into it.
std::string readText(RegistryKey key, const char* name)
{
    char value[4096] = {};
    DWORD type = 0;
    DWORD size = sizeof value - 1;
    if (regQueryValue(key, name, &type, value, &size) != 0 || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // Stops at the stored terminator, or at size for a value that was written without one.
    return std::string(value, strnlen(value, size));
}

// Closes its key when it goes out of scope, on early returns and exceptions too. Copying is
// deleted because two holders would close one key twice. out() gives the open and create calls the
// bare slot and closes nothing, so it belongs on an empty holder.
class KeyHold {
public:
    explicit KeyHold(RegistryKey key = {}) : key_(key) {}
    ~KeyHold()
    {
        if (key_)
            regCloseKey(key_);
    }
    KeyHold(const KeyHold&) = delete;
    KeyHold& operator=(const KeyHold&) = delete;
    RegistryKey* out() { return &key_; }
    RegistryKey get() const { return key_; }

private:
    RegistryKey key_{};
};

// Stops at the first write that fails and returns its error; values written before it stay.
// withStart is true for a new service and false for a change, so changing a service keeps its
// stored Start, ErrorControl and ObjectName whatever config holds for them.
DWORD writeConfig(RegistryKey key, const ServiceConfig& config, bool withStart)
{
    DWORD e = writeText(key, "DisplayName", config.displayName);
    if (!e)
        e = writeText(key, "ImagePath", config.binaryPath, REG_EXPAND_SZ);
    if (!e)
        e = writeDword(key, "Type", config.serviceType);
    if (!e && withStart)
        e = writeDword(key, "Start", config.startType);
    if (!e && withStart)
        e = writeDword(key, "ErrorControl", config.errorControl);
    if (!e && withStart)
        e = writeText(key, "ObjectName", "LocalSystem");
    return e;
}

// The recorded status of a service, corrected for a process that has gone.
struct RecordedStatus {
    ServiceStatus status;
    // Zero once the service has stopped: the writers that record SERVICE_STOPPED pass 0 for the
    // process and its start together.
    int pid = 0;
    // Clock ticks since boot at which pid started; tells that process from a later one that was
    // given the same number.
    unsigned long long start = 0;
};

// The record is one value, so that a reader never sees the state of one
// write beside the process of another; the separate values of older stores
// are still read.
constexpr const char* kRecordValue = "Record";

// False means that the status key could not be opened, which queryStatus takes as "nothing
// recorded yet". A key that opens gives true even when its values are missing, with defaults in
// their place.
bool readRecorded(const char* name, RecordedStatus* recorded)
{
    KeyHold key;
    if (regOpenKey(HKEY_LOCAL_MACHINE, statusKey(name).c_str(), KEY_READ, key.out()) != 0)
        return false;
    const std::string record = readText(key.get(), kRecordValue);
    if (!record.empty()) {
        std::istringstream fields(record);
        ServiceStatus& s = recorded->status;
        unsigned long long pid = 0;
        // Seven numbers in the order writeRecorded puts them: "16 4 1 0 0 1234 98765" is type 16,
        // state 4, accepted controls 1, two exit codes of 0, and process 1234 started at tick
        // 98765. If one of them doesn't parse, the half-filled status is reset and the separate
        // values are read instead.
        if (fields >> s.dwServiceType >> s.dwCurrentState >> s.dwControlsAccepted >> s.dwWin32ExitCode
                >> s.dwServiceSpecificExitCode >> pid >> recorded->start) {
            recorded->pid = static_cast<int>(pid);
            return true;
        }
        recorded->status = ServiceStatus{};
        recorded->start = 0;
    }
    recorded->status.dwServiceType = readDword(key.get(), "Type");
    // Without this value the service counts as stopped, so an empty key never looks like an active
    // service.
    recorded->status.dwCurrentState = readDword(key.get(), "CurrentState", SERVICE_STOPPED);
    recorded->status.dwControlsAccepted = readDword(key.get(), "ControlsAccepted");
    recorded->status.dwWin32ExitCode = readDword(key.get(), "Win32ExitCode");
    recorded->status.dwServiceSpecificExitCode = readDword(key.get(), "ServiceSpecificExitCode");
    recorded->pid = static_cast<int>(readDword(key.get(), "ProcessId"));
    // Kept as text since the tick count is 64 bits wide and a DWORD value holds 32. A missing text
    // parses to 0, which recordedProcessRuns takes as not running.
    recorded->start = std::strtoull(readText(key.get(), "ProcessStart").c_str(), nullptr, 10);
    return true;
}

// Takes no lock itself; that is the caller's part. The order of the fields has to match
// readRecorded, and a new field would make it reject the records already stored.
DWORD writeRecorded(const char* name, const ServiceStatus& status, int pid, unsigned long long start)
{
    KeyHold key;
    DWORD e = regCreateKey(HKEY_LOCAL_MACHINE, statusKey(name).c_str(), KEY_ALL_ACCESS, key.out(), nullptr);
    if (e)
        return e;
    const std::string record = std::to_string(status.dwServiceType) + " " + std::to_string(status.dwCurrentState) + " "
                               + std::to_string(status.dwControlsAccepted) + " " + std::to_string(status.dwWin32ExitCode)
                               + " " + std::to_string(status.dwServiceSpecificExitCode) + " "
                               + std::to_string(pid > 0 ? pid : 0) + " " + std::to_string(start);
    return writeText(key.get(), kRecordValue, record);
}

// The start time catches a reused pid: recorded as 1234 at tick 500 but found as 1234 at tick
// 9000, the service is gone. The zombie test catches a child that has ended and not been waited
// for, which still shows its old pid and start time.
bool recordedProcessRuns(const RecordedStatus& r)
{
    return r.pid > 0 && r.start != 0 && processStartTime(r.pid) == r.start && !processIsZombie(r.pid);
}

// ---- The process's own service --------------------------------------------------------

struct DispatcherState {
    // Held briefly, to set the fields or copy them out. serviceSetStatus takes reporting first and
    // this one inside it; code that took them the other way round could deadlock with it.
    std::mutex lock;
    // Held over a whole report, so that reports reach the table in the order
    // they were made: a control handled while the service ends (a second
    // stop, from Ctrl-C and from the service control both) must not write
    // its state over the final STOPPED.
    std::mutex reporting;
    // Empty until serviceRunDispatcher has filled it in; serviceSetStatus then gives
    // ERROR_INVALID_HANDLE, as the process isn't running as a service.
    std::string name;
    bool underSystemd = false;
    // READY=1 goes out with the first SERVICE_RUNNING only; a service that pauses and continues
    // doesn't announce itself again.
    bool readySent = false;
    // Set by the first STOPPED report and cleared when serviceRunDispatcher begins; reports in
    // between are dropped.
    bool stoppedReported = false;
    int pid = 0;
    unsigned long long start = 0;
};

DispatcherState& dispatcher()
{
    // One state for the whole process, so a process carries one service at a time.
    static DispatcherState state;
    return state;
}

const char* stateText(DWORD state)
{
    switch (state) {
    case SERVICE_STOPPED: return "Stopped";
    case SERVICE_START_PENDING: return "Starting";
    case SERVICE_STOP_PENDING: return "Stopping";
    case SERVICE_RUNNING: return "Running";
    case SERVICE_CONTINUE_PENDING: return "Continuing";
    case SERVICE_PAUSE_PENDING: return "Pausing";
    case SERVICE_PAUSED: return "Paused";
    default: return "Unknown";
    }
}

// libsystemd's notify calls, loaded the first time a service run by systemd
// needs them: libsystemd and the compression and crypto libraries under it
// cost every process of the suite most of a millisecond at start-up, and
// only the services under systemd ever call it.
struct SystemdNotify {
    // A pointer stays null when the library or the symbol is absent, so callers test it before the
    // call, and the service then runs on without notifications. decltype takes the signature from
    // the header without creating a link dependency.
    decltype(&sd_notify) notify = nullptr;
    decltype(&sd_notify_barrier) barrier = nullptr;
    decltype(&sd_watchdog_enabled) watchdogEnabled = nullptr;

    SystemdNotify()
    {
        // Kept for the life of the process, as a linked library would be.
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        notify = reinterpret_cast<decltype(notify)>(::dlsym(library, "sd_notify"));
        barrier = reinterpret_cast<decltype(barrier)>(::dlsym(library, "sd_notify_barrier"));
        watchdogEnabled = reinterpret_cast<decltype(watchdogEnabled)>(::dlsym(library, "sd_watchdog_enabled"));
    }
};

const SystemdNotify& systemd()
{
    // The language lets one thread build a local static while others wait, so the library is
    // looked up once even when several threads notify at the same time.
    static const SystemdNotify calls;
    return calls;
}

void notifySystemd(const std::string& text)
{
    // underSystemd is tested first, so a process without a notify socket never loads the library
    // from here.
    if (!dispatcher().underSystemd || !systemd().notify)
        return;
    // The 0 leaves NOTIFY_SOCKET in the environment, where later notifications still need to find
    // it.
    systemd().notify(0, text.c_str());
}

// The signals that carry the controls to a service.
sigset_t controlSignals()
{
    sigset_t controls;
    sigemptyset(&controls);
    // The child starts with this set blocked and the dispatcher waits on the same set. A signal
    // that signalOfControl sends but this list lacks would take its default action, which for
    // SIGUSR1 or SIGHUP ends the process. SIGINT has no control that sends it; it is here for
    // Ctrl-C.
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP, SIGRTMIN})
        sigaddset(&controls, s);
    return controls;
}

int signalOfControl(DWORD control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP: return SIGTERM;
    case SERVICE_CONTROL_PAUSE: return SIGUSR1;
    case SERVICE_CONTROL_CONTINUE: return SIGUSR2;
    case SERVICE_CONTROL_INTERROGATE: return SIGHUP;
    // The service's own controls, 128 to 255, share one signal and travel as its value: control
    // 130 is SIGRTMIN carrying 130. Other numbers give 0, which serviceControl reports as an
    // invalid parameter.
    default: return control >= 128 && control <= 255 ? SIGRTMIN : 0;
    }
}

bool isFaultSignal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGABRT;
}

} // namespace

// ---- The service table -----------------------------------------------------------------

DWORD serviceCreate(const char* name, const ServiceConfig& config) noexcept
{
    try {
        if (!validName(name))
            return ERROR_INVALID_NAME;
        NamedLockHold table(kTableLock, kTableLockWaitMs);
        if (!table.held())
            return ERROR_BUSY;
        // Checked under the table lock, so that two creators of one name can't both find it free.
        if (serviceExists(name))
            return ERROR_SERVICE_EXISTS;
        KeyHold key;
        DWORD e = regCreateKey(HKEY_LOCAL_MACHINE, serviceKey(name).c_str(), KEY_ALL_ACCESS, key.out(), nullptr);
        return e ? e : writeConfig(key.get(), config, true);
    } catch (...) {
        // An exception that left a noexcept function would end the process, so whatever is thrown
        // inside is turned into this one error; the other calls here do likewise.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD serviceChangeConfig(const char* name, const ServiceConfig& config) noexcept
{
    try {
        if (!validName(name))
            return ERROR_INVALID_NAME;
        NamedLockHold table(kTableLock, kTableLockWaitMs);
        if (!table.held())
            return ERROR_BUSY;
        KeyHold key;
        if (regOpenKey(HKEY_LOCAL_MACHINE, serviceKey(name).c_str(), KEY_ALL_ACCESS, key.out()) != 0)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        return writeConfig(key.get(), config, false);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD serviceDelete(const char* name) noexcept
{
    try {
        if (!validName(name))
            return ERROR_INVALID_NAME;
        NamedLockHold table(kTableLock, kTableLockWaitMs);
        if (!table.held())
            return ERROR_BUSY;
        if (!serviceExists(name))
            return ERROR_SERVICE_DOES_NOT_EXIST;
        return regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey(name).c_str());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Takes no lock, so serviceCreate and serviceDelete can call it while they hold the table lock.
// The answer can be out of date by the time another caller uses it.
bool serviceExists(const char* name) noexcept
{
    try {
        if (!validName(name))
            return false;
        KeyHold key;
        if (regOpenKey(HKEY_LOCAL_MACHINE, serviceKey(name).c_str(), KEY_READ, key.out()) != 0)
            return false;
        DWORD type = 0;
        // ImagePath is what makes a key a service: one that holds nothing but a Status subkey
        // doesn't count.
        return regQueryValue(key.get(), "ImagePath", &type, nullptr, nullptr) == 0;
    } catch (...) {
        return false;
    }
}

DWORD serviceReadConfig(const char* name, ServiceConfig* config) noexcept
{
    try {
        if (!config || !validName(name))
            return ERROR_INVALID_PARAMETER;
        if (!serviceExists(name))
            return ERROR_SERVICE_DOES_NOT_EXIST;
        KeyHold key;
        // No lock is held since the check above, so the service may have been deleted in between;
        // the error of the open is passed on.
        if (DWORD e = regOpenKey(HKEY_LOCAL_MACHINE, serviceKey(name).c_str(), KEY_READ, key.out()))
            return e;
        config->displayName = readText(key.get(), "DisplayName");
        config->binaryPath = readText(key.get(), "ImagePath");
        config->serviceType = readDword(key.get(), "Type");
        // An entry without these values reads as started on demand, with normal error control.
        config->startType = readDword(key.get(), "Start", SERVICE_DEMAND_START);
        config->errorControl = readDword(key.get(), "ErrorControl", SERVICE_ERROR_NORMAL);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::vector<std::string> serviceNames()
{
    std::vector<std::string> names;
    KeyHold key;
    if (regOpenKey(HKEY_LOCAL_MACHINE, kServiceTableKey, KEY_READ, key.out()) != 0)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[260] = {};
        // Set afresh in each round, since the call gets a pointer to it and may change it.
        DWORD size = sizeof name;
        const DWORD e = regEnumKey(key.get(), i, name, &size);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        // Subkeys that serviceExists doesn't accept as services are left out of the list.
        if (e == 0 && serviceExists(name))
            names.emplace_back(name);
    }
    return names;
}

// ---- Controlling a service -----------------------------------------------------------

namespace {

// The state now; lockHeld when the caller holds the service's status lock.
DWORD queryStatus(const char* name, ServiceStatus* status, int* processId, bool lockHeld)
{
    try {
        if (processId)
            *processId = 0;
        if (!status || !validName(name))
            return ERROR_INVALID_PARAMETER;
        if (!serviceExists(name))
            return ERROR_SERVICE_DOES_NOT_EXIST;
        RecordedStatus r;
        if (!readRecorded(name, &r)) {
            *status = ServiceStatus{};
            // A service with no record yet is no error: the caller gets a default status and pid
            // 0.
            return 0;
        }
        // A stopped record is taken as it is. Any other state holds only while its process lives:
        // a record of "running, pid 1234" whose process has died is turned into stopped with
        // ERROR_PROCESS_ABORTED, and the caller sees that result.
        if (r.status.dwCurrentState != SERVICE_STOPPED && !recordedProcessRuns(r)) {
            // Gone without saying so: ended abnormally. Recorded only while
            // the record still names that process: a start (or the new
            // process's own report) may have come in since it was read.
            std::optional<NamedLockHold> recording;
            // serviceStart comes here with this lock already held; asking for it a second time
            // could leave it waiting on itself.
            if (!lockHeld)
                recording.emplace(statusLockName(name), kStatusLockWaitMs);
            RecordedStatus now;
            // The record is read again and changed only if it still names the same process, by pid
            // and start time. When the lock can't be had or the record has moved on, nothing is
            // written and the newest record is returned as it stands.
            if ((lockHeld || recording->held()) && readRecorded(name, &now) && now.pid == r.pid && now.start == r.start
                && now.status.dwCurrentState != SERVICE_STOPPED && !recordedProcessRuns(now)) {
                r = now;
                r.status.dwCurrentState = SERVICE_STOPPED;
                r.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
                r.status.dwControlsAccepted = 0;
                writeRecorded(name, r.status, 0, 0);
                r.pid = 0;
            } else if (readRecorded(name, &now)) {
                r = now;
            }
        }
        *status = r.status;
        if (processId)
            *processId = r.status.dwCurrentState == SERVICE_STOPPED ? 0 : r.pid;
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

DWORD serviceQueryStatus(const char* name, ServiceStatus* status, int* processId) noexcept
{
    return queryStatus(name, status, processId, false);
}

// Returns once the process is spawned and recorded as SERVICE_START_PENDING; it doesn't wait for
// the service to run, so a caller who needs that has to query the status. With asChild the caller
// has to wait for the child itself and can pass the outcome to serviceRecordChildEnd.
DWORD serviceStart(const char* name, const std::vector<std::string>& arguments, int* processId, bool asChild) noexcept
{
    try {
        if (processId)
            *processId = 0;
        ServiceConfig config;
        if (DWORD e = serviceReadConfig(name, &config))
            return e;
        NamedLockHold starting(statusLockName(name), kStatusLockWaitMs);
        if (!starting.held())
            return ERROR_BUSY;
        ServiceStatus now;
        int running = 0;
        // The true says that the lock is already held. A record left by a process that died is
        // corrected to stopped by this call, so a crashed service can be started again.
        if (DWORD e = queryStatus(name, &now, &running, true))
            return e;
        if (now.dwCurrentState != SERVICE_STOPPED)
            return ERROR_SERVICE_ALREADY_RUNNING;

        // The configured path is used whole, both as the program's file and as its first argument:
        // it isn't split at spaces, and posix_spawn doesn't search PATH.
        std::vector<std::string> args{config.binaryPath};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // Holds pointers into the strings of args, so args must stay unchanged until the spawn;
        // the null at the end marks the end of the list. envText and envp below work the same way.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child's environment: this one, with the service's name.
        const std::string marker = std::string(kServiceNameVariable) + "=" + name;
        std::vector<std::string> envText;
        // Drops a marker inherited from a service that starts another, so the child finds one
        // name, its own. The test for '=' keeps variables that merely begin alike, such as
        // QAN_SERVICE_NAMES=x.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, kServiceNameVariable, std::strlen(kServiceNameVariable)) != 0
                || (*e)[std::strlen(kServiceNameVariable)] != '=')
                envText.emplace_back(*e);
        envText.push_back(marker);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A detached service leaves the caller's session, so that the
        // terminal's signals do not reach it; the supervisor keeps its
        // children in its group, so that Ctrl-C stops them with it.
        // The controls' signals start blocked: one sent while the service
        // still starts waits for its dispatcher to take it, where it once
        // ended the program as though it had died (a stop, or Ctrl-C, just
        // after the start).
        short flags = POSIX_SPAWN_SETSIGMASK;
        if (!asChild)
            flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attributes, flags);
        const sigset_t controls = controlSignals();
        posix_spawnattr_setsigmask(&attributes, &controls);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, args[0].c_str(), nullptr, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        // posix_spawn returns its error number instead of setting errno.
        if (rc != 0)
            return errorFromErrno(rc);
        ServiceStatus pending;
        pending.dwServiceType = config.serviceType;
        pending.dwCurrentState = SERVICE_START_PENDING;
        // Recorded at once, so that a start that dies before it reports is
        // still seen as a process that ended abnormally.
        unsigned long long start = 0;
        // Tries for roughly a tenth of a second. A record with start 0 would count as a dead
        // process, and the next query would turn it into stopped while the child still starts.
        for (int i = 0; i < 100 && start == 0; ++i) {
            start = processStartTime(pid);
            if (start == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writeRecorded(name, pending, pid, start);
        // Collects the child when it ends, which would otherwise stay a zombie for as long as this
        // process lives. With asChild there is no such thread, as it would compete with the caller
        // for the one exit status.
        if (!asChild)
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        if (processId)
            *processId = pid;
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD serviceControl(const char* name, DWORD control, ServiceStatus* status) noexcept
{
    try {
        const int signal = signalOfControl(control);
        if (!signal)
            return ERROR_INVALID_PARAMETER;
        ServiceStatus now;
        int pid = 0;
        if (DWORD e = serviceQueryStatus(name, &now, &pid))
            return e;
        // The test of pid matters in itself: kill with 0 signals the caller's own process group,
        // and with a negative number another group or every process it may reach.
        if (now.dwCurrentState == SERVICE_STOPPED || pid <= 0)
            return ERROR_SERVICE_NOT_ACTIVE;
        // These two need the service's consent: until its record shows
        // SERVICE_ACCEPT_PAUSE_CONTINUE they are refused and no signal is sent.
        if ((control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE)
            && !(now.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE))
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        int rc = 0;
        // sigqueue can carry the number of the control, which kill can't; it also sets si_code to
        // SI_QUEUE, which the dispatcher checks before it reads the value.
        if (signal == SIGRTMIN) {
            union sigval value {};
            value.sival_int = static_cast<int>(control);
            rc = sigqueue(pid, signal, value);
        } else {
            rc = kill(pid, signal);
        }
        if (rc != 0)
            return errorFromErrno(errno);
        // The signal has been sent but perhaps not yet handled, so this can still be the state
        // from before the control.
        if (status)
            serviceQueryStatus(name, status, nullptr);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void serviceRecordChildEnd(const char* name, int processId, int waitStatus) noexcept
{
    try {
        NamedLockHold recording(statusLockName(name), kStatusLockWaitMs);
        RecordedStatus r;
        // Another pid means that the record belongs to a newer start, or that the service reported
        // STOPPED itself and left pid 0; either way it isn't this child's to change.
        if (!readRecorded(name, &r) || r.pid != processId)
            return;
        if (r.status.dwCurrentState == SERVICE_STOPPED)
            return;
        r.status.dwCurrentState = SERVICE_STOPPED;
        r.status.dwControlsAccepted = 0;
        // A child ended by SIGSEGV gives ERROR_EXCEPTION_IN_SERVICE. One ended by SIGKILL, or one
        // that exited without reporting STOPPED, even with code 0, gives ERROR_PROCESS_ABORTED.
        r.status.dwWin32ExitCode = WIFSIGNALED(waitStatus) && isFaultSignal(WTERMSIG(waitStatus))
                                       ? ERROR_EXCEPTION_IN_SERVICE
                                       : ERROR_PROCESS_ABORTED;
        writeRecorded(name, r.status, 0, 0);
    } catch (...) {
    }
}

// ---- Inside the service process ------------------------------------------------------

DWORD serviceRunDispatcher(const char* name, ServiceMainFunction main, ServiceControlFunction handler,
                           void* context) noexcept
{
    try {
        if (!validName(name) || !main || !handler)
            return ERROR_INVALID_PARAMETER;
        const char* marked = std::getenv(kServiceNameVariable);
        const bool underControl = marked && std::strcmp(marked, name) == 0;
        const bool underSystemd = std::getenv("NOTIFY_SOCKET") || std::getenv("INVOCATION_ID");
        // With neither the marker nor systemd's variables the program was started some other way;
        // the caller can tell this from the error.
        if (!underControl && !underSystemd)
            return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
        {
            DispatcherState& d = dispatcher();
            std::lock_guard hold(d.lock);
            d.name = name;
            d.stoppedReported = false;
            // Narrower than the test above: INVOCATION_ID alone lets the dispatcher run, but
            // without a socket there is nothing to notify.
            d.underSystemd = std::getenv("NOTIFY_SOCKET") != nullptr;
            d.pid = static_cast<int>(getpid());
            d.start = processStartTime(d.pid);
        }
        // The controls arrive as signals, taken by this thread alone.
        const sigset_t controls = controlSignals();
        // Has to come before the worker is created, because a new thread inherits the mask. A
        // thread with these signals unblocked could be given one, and its default action would end
        // the process.
        pthread_sigmask(SIG_BLOCK, &controls, nullptr);

        std::atomic<bool> ended{false};
        std::thread worker([&] {
            main(context);
            // Set before the signal is queued: in the other order the loop could wake, still read
            // false and wait again with nothing more to wake it.
            ended = true;
            // Wakes the control loop.
            union sigval value {};
            sigqueue(getpid(), SIGRTMIN, value);
        });
        while (!ended) {
            siginfo_t info{};
            const int s = sigwaitinfo(&controls, &info);
            // A wait interrupted by some other signal returns -1; the loop looks at ended and
            // waits again.
            if (s < 0)
                continue;
            // Tested again because the wait may have been broken by the worker's wake-up. A stop
            // that arrives after main has returned isn't passed to the handler either.
            if (ended)
                break;
            // Stays 0, and so reaches no handler, for a SIGRTMIN sent by plain kill or one whose
            // value is below 128.
            DWORD control = 0;
            if (s == SIGTERM || s == SIGINT)
                control = SERVICE_CONTROL_STOP;
            else if (s == SIGUSR1)
                control = SERVICE_CONTROL_PAUSE;
            else if (s == SIGUSR2)
                control = SERVICE_CONTROL_CONTINUE;
            else if (s == SIGHUP)
                control = SERVICE_CONTROL_INTERROGATE;
            else if (s == SIGRTMIN && info.si_code == SI_QUEUE && info.si_value.sival_int >= 128)
                control = static_cast<DWORD>(info.si_value.sival_int);
            // Only the service's own user (or the administrator) controls it.
            if (control && (info.si_uid == geteuid() || info.si_uid == 0))
                handler(control, context);
        }
        worker.join();
        // Waits up to five seconds (the limit is in microseconds) for systemd to take in what was
        // sent, so that the process doesn't exit before its last messages are read.
        if (dispatcher().underSystemd && systemd().barrier)
            systemd().barrier(0, 5 * 1000000ULL);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD serviceSetStatus(const ServiceStatus& status) noexcept
{
    try {
        DispatcherState& d = dispatcher();
        std::lock_guard reporting(d.reporting);
        std::string name;
        int pid = 0;
        unsigned long long start = 0;
        bool sendReady = false;
        {
            // The fields are copied out and this lock is released before the notification and the
            // registry write, which may take long.
            std::lock_guard hold(d.lock);
            // Once STOPPED is reported the service has ended; what any
            // thread reports after it is stale.
            if (!d.name.empty()) {
                // A dropped report gives success, so a late caller sees no error.
                if (d.stoppedReported)
                    return 0;
                d.stoppedReported = status.dwCurrentState == SERVICE_STOPPED;
            }
            name = d.name;
            pid = d.pid;
            start = d.start;
            if (status.dwCurrentState == SERVICE_RUNNING && !d.readySent)
                sendReady = d.readySent = true;
        }
        if (name.empty())
            return ERROR_INVALID_HANDLE;
        std::string notify;
        if (sendReady)
            notify = "READY=1\n";
        if (status.dwCurrentState == SERVICE_STOP_PENDING)
            notify += "STOPPING=1\n";
        // The lines go out as one message: the first report of running sends READY=1 and
        // STATUS=Running together, later ones the status alone.
        notify += std::string("STATUS=") + stateText(status.dwCurrentState);
        notifySystemd(notify);
        const bool stopped = status.dwCurrentState == SERVICE_STOPPED;
        NamedLockHold recording(statusLockName(name.c_str()), kStatusLockWaitMs);
        // A stopped record names no process. The program may still be on its way out, yet a new
        // start is already allowed and serviceRecordChildEnd will leave the record alone.
        return writeRecorded(name.c_str(), status, stopped ? 0 : pid, stopped ? 0 : start);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void serviceNotifyText(const char* text) noexcept
{
    try {
        if (!text)
            return;
        std::string line(text);
        // A line break separates assignments in the notify protocol, so "ok", a break and
        // "STOPPING=1" would be read as two; with a space it stays one status text.
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        notifySystemd("STATUS=" + line);
    } catch (...) {
    }
}

// Has to be called well within the interval that serviceWatchdogIntervalMs gives, or systemd takes
// the service for hung. Without systemd it does nothing.
void serviceWatchdogFeed() noexcept { notifySystemd("WATCHDOG=1"); }

DWORD serviceWatchdogIntervalMs() noexcept
{
    if (!dispatcher().underSystemd)
        return 0;
    std::uint64_t usec = 0;
    if (!systemd().watchdogEnabled || systemd().watchdogEnabled(0, &usec) <= 0 || usec == 0)
        return 0;
    // Microseconds to milliseconds: the WatchdogSec=120 of the generated unit arrives as 120000000
    // and gives 120000. A result of 0 tells the caller that there is no watchdog to feed.
    return static_cast<DWORD>(std::min<std::uint64_t>(usec / 1000, 0x7FFFFFFF));
}

// ---- systemd unit files --------------------------------------------------------------

namespace {

// A word of an ExecStart= or Environment= line, quoted as systemd reads it.
std::string unitQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // systemd expands % specifiers in these lines, so a literal one is doubled: /opt/50%/a is
        // written as "/opt/50%%/a".
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (c == '$') {
            out += "$$";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A unit file holds one setting per line, so a line break inside a name would begin a setting of
// its own.
std::string unitLine(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

} // namespace

// QAN_SERVICE_USER comes first, then the name of the effective user. A user without an account
// entry is given as a number, which User= accepts too.
std::string serviceAccount()
{
    if (const char* account = std::getenv("QAN_SERVICE_USER"); account && *account)
        return account;
    // The strings that getpwuid_r finds live in this buffer, so the name is returned as a copy.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(geteuid());
}

std::string serviceUnitFileText(const char* name, const ServiceConfig& config)
{
    std::ostringstream unit;
    // Type=notify makes systemd wait for the READY=1 that serviceSetStatus sends with the first
    // running state, and accept it from the main process alone. A failed service is started again
    // after 5 seconds, but no more than 5 starts count within 600 seconds. KillMode=mixed sends
    // the first SIGTERM to the main process only.
    unit << "# The service " << unitLine(name ? name : "") << ", written by its program's -i.\n"
         << "[Unit]\n"
         << "Description=" << unitLine(config.displayName) << "\n"
         << "After=network.target\n"
         << "StartLimitIntervalSec=600\n"
         << "StartLimitBurst=5\n"
         << "\n[Service]\n"
         << "Type=notify\n"
         << "NotifyAccess=main\n"
         << "ExecStart=" << unitQuoted(config.binaryPath) << "\n"
         << "Restart=on-failure\n"
         << "RestartSec=5\n"
         << "WatchdogSec=120\n"
         << "TimeoutStopSec=60\n"
         << "KillMode=mixed\n"
         << "User=" << unitLine(serviceAccount()) << "\n";
    // systemd doesn't pass on the environment of the shell that writes the unit, so a home chosen
    // there has to be written into it.
    if (const char* home = std::getenv("QAN_HOME"); home && *home)
        unit << "Environment=" << unitQuoted(std::string("QAN_HOME=") + home) << "\n";
    // The service writes its data home and nothing else of the system; it
    // reaches its peers (the library, CUPS, SMTP) over local and Internet
    // sockets only.
    unit << "NoNewPrivileges=yes\n"
         << "PrivateTmp=yes\n"
         << "ProtectSystem=strict\n"
         << "ReadWritePaths=" << unitQuoted(dataHome()) << "\n"
         << "ProtectHome=read-only\n"
         << "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
         << "LockPersonality=yes\n"
         << "CapabilityBoundingSet=\n"
         << "PrivateDevices=yes\n"
         << "ProtectClock=yes\n"
         << "ProtectKernelLogs=yes\n"
         << "ProtectKernelModules=yes\n"
         << "ProtectKernelTunables=yes\n"
         << "ProtectControlGroups=yes\n"
         << "ProtectHostname=yes\n"
         << "RestrictNamespaces=yes\n"
         << "RestrictRealtime=yes\n"
         << "RestrictSUIDSGID=yes\n"
         << "SystemCallArchitectures=native\n"
         << "UMask=0027\n";
    unit << "\n[Install]\n"
         << "WantedBy=multi-user.target\n";
    return unit.str();
}

// Writing and removing a unit both ask here, so QAN_SYSTEMD_UNIT_DIR has to be the same for both,
// or the removal looks in another folder.
std::string serviceUnitFolder()
{
    if (const char* folder = std::getenv("QAN_SYSTEMD_UNIT_DIR"); folder && *folder)
        return folder;
    return dataHome() + "/systemd";
}

DWORD serviceWriteUnitFile(const char* name, const ServiceConfig& config) noexcept
{
    try {
        if (!validName(name))
            return ERROR_INVALID_NAME;
        // Creating the folder may fail simply because it exists, so that result isn't looked at; a
        // folder that is really missing shows up as a failed write.
        const std::string folder = serviceUnitFolder();
        ::mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/" + name + ".service";
        // Written beside the final file and then renamed over it, so a reader finds the old unit
        // or the new one, never a half-written one.
        const std::string temporary = path + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << serviceUnitFileText(name, config);
            // Forces the buffered text out while an error can still be returned: a full disk is
            // noticed here, before the old unit is replaced.
            if (!out.flush())
                return ERROR_WRITE_FAULT;
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            return errorFromErrno(errno);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD serviceRemoveUnitFile(const char* name) noexcept
{
    try {
        if (!validName(name))
            return ERROR_INVALID_NAME;
        const std::string path = serviceUnitFolder() + "/" + name + ".service";
        // A file that is already gone counts as removed, so the call can be repeated.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            return errorFromErrno(errno);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
