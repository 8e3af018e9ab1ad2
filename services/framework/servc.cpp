// services/framework/servc.cpp — the service object: the command line, the
// service table, the control handler, and the run that reads the libraries
// and starts and stops their sessions.

#include "services/framework/servcinternal.h"
#include "services/framework/servicekeys.h"

#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/sharedsyncs.h"
#include "platform/winerror.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace servc {

namespace {

// Turns a process into a Windows-style service, or installs, removes or describes that service
// when an option asks for it. vyxservc_ExecuteService builds one Service on its stack and, unless
// the command line settles the call, hands it as context to the dispatcher, which calls back into
// serviceMain and serviceControl. The control handler and the run meet in two events: stopEvent
// ends the run's wait loop, runEvent is cleared by a pause and set by a continue or a stop. States
// are recorded under one lock, since sessions that report refused logins record them too. A run
// must read the libraries, start the sessions, stop them and only then free the libraries, because
// the sessions hold pointers into the entries.
Service* gService = nullptr;

constexpr const char* kMonitorKey = "SYSTEM\\CurrentControlSet\\Services\\ORVDMServiceMonitor";
constexpr const char* kEventSourceRoot = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// How many times stopService looks at the status, with a second's sleep after each look that finds
// the service not yet stopped.
constexpr DWORD kStopPollSeconds = 20;
// The upper limit for each library on its own, not for the service as a whole.
constexpr DWORD kMaxSessions = 10;
// Stands in for a saved CheckEverySecs of 0; a missing value gives 1 instead.
constexpr DWORD kIdleCheckEverySecs = 30;
// A session start delay beyond this is taken as this (a minute).
constexpr DWORD kMaxSessionStartDelayMs = 60000;

void printMessage(unsigned id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    std::string text;
    // A message that cannot be formatted prints nothing; the argument list is still ended and
    // stdout still flushed.
    if (SUCCEEDED(formatMessage(&text, id, messageModule(), arguments)))
        std::printf("%s\n", text.c_str());
    va_end(arguments);
    std::fflush(stdout);
}

DWORD readLibraryDword(HKEY key, const char* name, DWORD missing)
{
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    // The type and the size are checked as well as the result, so a value saved as text or with
    // another width counts as missing and cannot leave a half-filled number behind.
    if (plat::regQueryValue(key, name, &type, &value, &size) != 0 || type != plat::REG_DWORD || size != sizeof value)
        return missing;
    return value;
}

// The numbered sub-keys <list>\<word>1, <word>2 … up to the first missing one.
template <class Read>
void readNumbered(HKEY libraryKey, const char* list, const char* word, Read read)
{
    // The numbering starts at 1 and may have no gaps: with Blackout1, Blackout2 and Blackout4
    // saved, the open of Blackout3 fails and Blackout4 is not read. The key is closed here after
    // the callback, so the callback must not close it or keep it.
    for (int n = 1;; ++n) {
        const std::string path = std::string(list) + "\\" + word + std::to_string(n);
        HKEY key{};
        if (plat::regOpenKey(libraryKey, path.c_str(), plat::KEY_READ, &key) != 0)
            return;
        read(key);
        plat::regCloseKey(key);
    }
}

std::string readLibraryText(HKEY key, const char* name, std::size_t size)
{
    char value[256] = {};
    DWORD type = 0;
    // One byte of the buffer is held back, so the text stays terminated even when the saved value
    // has no terminator: a size of 300 asks for 255 bytes, a size of 64 for 64.
    DWORD length = static_cast<DWORD>(std::min(size, sizeof value - 1));
    if (plat::regQueryValue(key, name, &type, value, &length) != 0 || type != plat::REG_SZ)
        return {};
    // Cut at the first terminator within the length read, so a terminator counted in the saved
    // length does not become part of the string.
    return std::string(value, strnlen(value, length));
}

std::string libraryName(const ClientLib* lib)
{
    // The name may fill its field without a terminator; the bounded length keeps the read inside
    // the field.
    return std::string(lib->login.hdr.achName, strnlen(lib->login.hdr.achName, sizeof lib->login.hdr.achName));
}

} // namespace

Service* currentService() { return gService; }

// Milliseconds of the steady clock, which setting the system time does not move. Only differences
// between two of these values mean anything; feedWatchdog compares them with the sessions'
// aliveAtMs.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Service::Service(const ServiceDescriptor& d) : descriptor(d)
{
    // The caller's names may fill their fields to the end. They are terminated in the service's
    // own copy before the keys below, and later the service calls, read them as strings.
    descriptor.serviceName[kServiceNameSize - 1] = '\0';
    descriptor.displayName[kServiceNameSize - 1] = '\0';
    serviceKey = std::string(kServiceRoot) + descriptor.serviceName;
    scmKey = std::string(plat::kServiceTableKey) + "\\" + descriptor.serviceName;
    gService = this;
}

Service::~Service()
{
    // After a finished run the entries are empty already, and the loop in there has nothing left
    // to do.
    freeLibraries();
    // Cleared only while it still points here, so the end of one service object does not take away
    // the pointer that a later one has set.
    if (gService == this)
        gService = nullptr;
}

bool Service::isInstalled() const { return plat::serviceExists(descriptor.serviceName); }

// Creates the service or, when it exists, writes its configuration anew, so installing twice is an
// update and no error. Then come the unit file and the event source. A failure leaves its code in
// exitCode and returns false, but the steps done before it are not taken back: when the event
// source cannot be created, the service entry stays.
bool Service::install()
{
    plat::ServiceConfig config;
    config.displayName = descriptor.displayName;
    config.binaryPath = plat::moduleFileName({});
    config.serviceType = descriptor.serviceType;
    DWORD e = isInstalled() ? plat::serviceChangeConfig(descriptor.serviceName, config)
                            : plat::serviceCreate(descriptor.serviceName, config);
    // The unit file is written only after the service table took the configuration; either failure
    // ends up in the same e.
    if (e == 0)
        e = plat::serviceWriteUnitFile(descriptor.serviceName, config);
    if (e != 0) {
        exitCode = e;
        return false;
    }
    HKEY source{};
    const std::string sourceKey = kEventSourceRoot + std::string(descriptor.serviceName);
    if (plat::regCreateKey(HKEY_LOCAL_MACHINE, sourceKey.c_str(), plat::KEY_ALL_ACCESS, &source, nullptr) != 0) {
        exitCode = plat::ERROR_ACCESS_DENIED;
        return false;
    }
    // The event source names the module that holds this code, found by the address of one of its
    // functions. That may be a library and not the program, whose path is the binaryPath above.
    const std::string module = plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&currentService)));
    // The length counts the terminator, as registry text values do.
    plat::regSetValue(source, "EventMessageFile", plat::REG_EXPAND_SZ, module.c_str(),
                      static_cast<DWORD>(module.size() + 1));
    const DWORD types = 7;
    plat::regSetValue(source, "TypesSupported", plat::REG_DWORD, &types, sizeof types);
    plat::regCloseKey(source);
    vyxservc_LogEvent(4, 100, descriptor.serviceName, nullptr, nullptr);
    return true;
}

// True once the service is seen stopped, or once it can no longer be queried during the polling;
// false when the first query fails or the service still runs after all the looks. The result of
// the stop request itself is not looked at: only the state decides.
bool Service::stopService()
{
    plat::ServiceStatus status;
    if (plat::serviceQueryStatus(descriptor.serviceName, &status, nullptr) != 0)
        return false;
    if (status.dwCurrentState != plat::SERVICE_STOPPED)
        plat::serviceControl(descriptor.serviceName, plat::SERVICE_CONTROL_STOP, nullptr);
    for (DWORD i = 0; i < kStopPollSeconds; ++i) {
        if (plat::serviceQueryStatus(descriptor.serviceName, &status, nullptr) != 0
            || status.dwCurrentState == plat::SERVICE_STOPPED)
            return true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
}

// True only when an installed service was deleted. The event source goes in every case, so a call
// for a service that is not installed returns false and still clears up that key; exitCode is then
// left as it was.
bool Service::remove()
{
    bool deleted = false;
    if (isInstalled()) {
        // The answer is not used: the delete is tried even when the service has not stopped in
        // time.
        stopService();
        const DWORD e = plat::serviceDelete(descriptor.serviceName);
        deleted = e == 0;
        exitCode = e;
        plat::serviceRemoveUnitFile(descriptor.serviceName);
        vyxservc_LogEvent(deleted ? 4 : 1, deleted ? 101 : 102, descriptor.serviceName, nullptr, nullptr);
    }
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, (kEventSourceRoot + std::string(descriptor.serviceName)).c_str());
    return deleted;
}

// Takes statusLock_ itself, so code that already holds the lock must call recordState instead: the
// mutex is not recursive, and a second lock by the same thread would not return.
void Service::setState(DWORD newState)
{
    std::lock_guard hold(statusLock_);
    recordState(newState);
}

void Service::recordState(DWORD newState)
{
    state = newState;
    plat::ServiceStatus status;
    status.dwServiceType = descriptor.serviceType;
    status.dwCurrentState = newState;
    // A stopped service accepts no controls; every other state, the pending ones included,
    // announces stop, pause and continue.
    status.dwControlsAccepted = newState == plat::SERVICE_STOPPED
                                    ? 0
                                    : plat::SERVICE_ACCEPT_STOP | plat::SERVICE_ACCEPT_PAUSE_CONTINUE;
    status.dwWin32ExitCode = exitCode;
    // A session whose library refuses its login: the service runs, but not
    // for that library, which whoever looks at its status is told. Its end
    // is told with its own exit code alone.
    if (exitCode == 0 && newState != plat::SERVICE_STOPPED && refusedSessions_ > 0) {
        status.dwWin32ExitCode = plat::ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = refusedCode_;
    }
    // A status that cannot be recorded is only logged. The state field keeps the new value, and
    // the next call records again from the fields. The text fits its 64 bytes with the largest
    // error: 44 characters before the number, 10 digits and 2 after it make 56.
    if (const DWORD e = plat::serviceSetStatus(status)) {
        char text[64];
        std::snprintf(text, sizeof text, "Service status could not be recorded (error %u).", e);
        vyxservc_LogEvent(1, 111, text, nullptr, nullptr);
    }
}

void Service::noteLoginRefused(bool refused, HRESULT hr)
{
    // Held over the count and the record together, so the status written agrees with the count.
    // The lock is also why recordState is called below and not setState.
    std::lock_guard hold(statusLock_);
    if (refused) {
        // Counts sessions, not attempts, so a session must report a refusal once for a row and
        // take it back once. With two sessions refused and one taken again, the count goes from 2
        // to 1 and the status still tells of a refusal; refusedCode_ stays that of the last
        // refusal reported.
        ++refusedSessions_;
        refusedCode_ = static_cast<DWORD>(hr);
    } else if (refusedSessions_ > 0) {
        --refusedSessions_;
    }
    // Recorded again in the state the control handler last set.
    recordState(state);
}

// Each control records its state and moves the events that the run and its sessions wait on. It
// waits for nobody: the state PAUSED is recorded right after runEvent is reset, whether or not a
// session is still in the middle of a pass.
void Service::controlHandler(DWORD control)
{
    switch (control) {
    case plat::SERVICE_CONTROL_STOP: {
        // A stop asked again while the service stops (the service control's
        // and a Ctrl-C's both) is the same stop: it is told once.
        const bool again = stopEvent.isSet();
        // Recorded before stopEvent is set. With the event first, the run could end and record
        // STOPPED, and this call would then put STOP_PENDING over it.
        setState(plat::SERVICE_STOP_PENDING);
        stopEvent.set();
        // A paused service has runEvent reset; setting it ends a wait on that event, so that a
        // stop also gets through to a service that is paused.
        if (!runEvent.isSet())
            runEvent.set();
        if (!again)
            vyxservc_LogEvent(4, 110, descriptor.serviceName, nullptr, nullptr);
        break;
    }
    case plat::SERVICE_CONTROL_PAUSE:
        setState(plat::SERVICE_PAUSE_PENDING);
        runEvent.reset();
        setState(plat::SERVICE_PAUSED);
        vyxservc_LogEvent(4, 106, descriptor.serviceName, nullptr, nullptr);
        break;
    case plat::SERVICE_CONTROL_CONTINUE:
        setState(plat::SERVICE_CONTINUE_PENDING);
        runEvent.set();
        setState(plat::SERVICE_RUNNING);
        vyxservc_LogEvent(4, 107, descriptor.serviceName, nullptr, nullptr);
        break;
    case plat::SERVICE_CONTROL_INTERROGATE:
    case plat::SERVICE_CONTROL_SHUTDOWN:
        break;
    default:
        vyxservc_LogEvent(1, 108, nullptr, nullptr, nullptr);
        break;
    }
    // Records the present state once more. For INTERROGATE and SHUTDOWN, which change nothing
    // above, this is the whole answer.
    setState(state);
}

// Fills entries from the registry, one for each library of the list. The service's own key comes
// first; when it cannot be read or lists no library, the key under its legacy name is tried, if it
// has one. When neither gives a list, entries stays empty and the service runs without sessions.
void Service::readLibraries()
{
    std::string key = serviceKey;
    HRESULT hr = vyxlibmg_libraryListReadFromRegistry(&libraries, HKEY_LOCAL_MACHINE, key.c_str());
    if (FAILED(hr) || libraries.dwNumInList == 0) {
        const char* legacy = legacyNameOf(descriptor.serviceName);
        if (!legacy)
            return;
        // The first read may have left something in the list; it is freed before the second read
        // fills the same list.
        vyxdmobj_ClientLibListFree(&libraries);
        // The key is changed along with the list, because the paths of the libraries' settings
        // below are built from it and must lie under the root the list came from.
        key = std::string(kLegacyRoot) + legacy;
        hr = vyxlibmg_libraryListReadFromRegistry(&libraries, HKEY_LOCAL_MACHINE, key.c_str());
        if (FAILED(hr))
            return;
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&libraries, sizeof(ClientLib));
    // Sized once, before the loop. Sessions later keep the address of their entry, so the vector
    // must not grow or shrink between startSessions and the end of stopSessions.
    entries.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        ServiceLibraryEntry& entry = entries[i];
        entry = ServiceLibraryEntry{};
        entry.descriptor = &descriptor;
        // Points into the list and is not owned by the entry; the list must live as long as the
        // entries do.
        entry.library = static_cast<ClientLib*>(vyxutil_utlVyxListItem(&libraries, i, sizeof(ClientLib)));
        // Owned by the entry and deleted in freeLibraries.
        entry.state = new ServiceLibraryState;
        if (entry.library->session.achClientCacheServer[0] == '\0')
            vyxdmobj_LibraryGetLocalCacheServer(entry.library->session.achClientCacheServer,
                                                sizeof entry.library->session.achClientCacheServer);
        const std::string path = key + "\\Libraries\\" + libraryName(entry.library);
        entry.state->keyPath = path;
        HKEY libKey{};
        // Without its key the library keeps an entry with no sessions, no blackouts and no
        // processes. The other methods test entry.sessions for this reason.
        if (plat::regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_ALL_ACCESS, &libKey, nullptr) != 0)
            continue;
        entry.CheckEverySecs = readLibraryDword(libKey, "CheckEverySecs", 1);
        if (entry.CheckEverySecs == 0)
            entry.CheckEverySecs = kIdleCheckEverySecs;
        // At least one session and at most kMaxSessions: a saved 0 gives 1, a saved 25 gives 10.
        entry.sessionCount = std::clamp<DWORD>(readLibraryDword(libKey, "Sessions", 1), 1, kMaxSessions);
        entry.state->leaseSeconds = std::max<DWORD>(readLibraryDword(libKey, "RequestLeaseSecs", 300), 1);
        // The state's own default serves as the value for a missing entry, so 2500 stays when
        // nothing is saved; a saved 90000 becomes 60000.
        entry.state->sessionStartDelayMs = std::min<DWORD>(
            readLibraryDword(libKey, "SessionStartDelayMs", entry.state->sessionStartDelayMs), kMaxSessionStartDelayMs);
        entry.sessions = new ServiceThread[entry.sessionCount];
        // Clears the state pointers above all: a null state is how stopSessions, freeLibraries and
        // feedWatchdog know a session that was never set up.
        std::memset(static_cast<void*>(entry.sessions), 0, sizeof(ServiceThread) * entry.sessionCount);
        // The service's own settings are read while the library key is still open. The interval,
        // the session count and the lease are filled in by now, the blackouts and processes are
        // not. The sessions array is already allocated, so sessionCount must not grow from here
        // on: the loops that start, stop and free sessions run up to it.
        if (descriptor.LibSettingsFunc)
            descriptor.LibSettingsFunc(&entry, libKey);
        // A value missing from a period counts as 0; the period is added to the list all the same.
        readNumbered(libKey, "Blackouts", "Blackout", [&](HKEY b) {
            ServiceBlackout period{};
            period.dwStartPeriodType = readLibraryDword(b, "StartPeriodType", 0);
            period.dwStartDay = readLibraryDword(b, "StartDay", 0);
            period.dwStartSeconds = readLibraryDword(b, "StartSeconds", 0);
            period.dwForSeconds = readLibraryDword(b, "ForSeconds", 0);
            vyxutil_utlVyxListAdd(&entry.blackouts, &period, sizeof period);
        });
        readNumbered(libKey, "Process", "Process", [&](HKEY p) {
            ServiceProcess process{};
            vyxutil_utlSafeStrcpy(process.achName, sizeof process.achName,
                                  readLibraryText(p, "Name", sizeof process.achName).c_str());
            vyxutil_utlSafeStrcpy(process.achData, sizeof process.achData,
                                  readLibraryText(p, "Data", sizeof process.achData).c_str());
            // A process without a saved "Active" is added as inactive, with 0.
            process.lActive = static_cast<LONG>(readLibraryDword(p, "Active", 0));
            vyxutil_utlVyxListAdd(&entry.processes, &process, sizeof process);
        });
        plat::regCloseKey(libKey);
    }
}

void Service::startSessions()
{
    for (ServiceLibraryEntry& entry : entries) {
        // Passes over libraries that are disabled or whose key could not be opened. Their session
        // states stay null, so there is nothing to join or free for them later.
        if (!entry.sessions || (entry.library->dwFlags & kClientLibDisabled))
            continue;
        for (DWORD i = 0; i < entry.sessionCount; ++i) {
            ServiceThread* session = &entry.sessions[i];
            // Everything the thread reads from its session is set before the thread starts: the
            // entry, the index, the state and a library of its own, which freeLibraries frees
            // separately from the list's.
            session->entry = &entry;
            session->sessionIndex = i;
            session->state = new ServiceSessionState;
            vyxlibmg_libraryCopy(&session->library, entry.library);
            try {
                session->state->thread = std::thread(sessionThread, session);
                session->state->started = true;
            } catch (...) {
                // A thread that cannot be created costs only this session; the loop goes on with
                // the next. The state stays, so its library is still freed, and started keeps
                // stopSessions from joining a thread that does not exist.
                session->state->started = false;
            }
        }
    }
}

void Service::stopSessions()
{
    // All libraries are told to stop before the first join, so the sessions wind down side by
    // side: three that need 5, 8 and 3 seconds take about 8 together and not 16. The event is
    // manual-reset, so one set reaches every session of the library.
    for (ServiceLibraryEntry& entry : entries)
        if (entry.state && !(entry.library->dwFlags & kClientLibDisabled))
            entry.state->stop.set();
    for (ServiceLibraryEntry& entry : entries)
        for (DWORD i = 0; entry.sessions && i < entry.sessionCount; ++i)
            if (ServiceSessionState* s = entry.sessions[i].state; s && s->started)
                s->thread.join();
}

// May run only after stopSessions: the sessions use what is freed here, and deleting a state whose
// thread is still joinable ends the process. Calling it again is harmless to the entries, which
// are cleared at the end.
void Service::freeLibraries()
{
    for (ServiceLibraryEntry& entry : entries) {
        for (DWORD i = 0; entry.sessions && i < entry.sessionCount; ++i) {
            ServiceThread& session = entry.sessions[i];
            if (session.state) {
                // Freed only for a session that has a state, since startSessions makes the copy
                // right after the state.
                vyxdmobj_ClientLibFree(&session.library);
                delete session.state;
            }
        }
        delete[] entry.sessions;
        vyxutil_utlVyxListFree(&entry.blackouts, nullptr, sizeof(ServiceBlackout));
        vyxutil_utlVyxListFree(&entry.processes, nullptr, sizeof(ServiceProcess));
        if (entry.serviceData)
            vyxutil_utlMemFree(&entry.serviceData);
        delete entry.state;
    }
    entries.clear();
    // Last, because the entries' library pointers lead into this list.
    vyxdmobj_ClientLibListFree(&libraries);
}

// Called about once a second from the wait loop of the run. It holds back the feed in two cases:
// when the last one is less than a quarter of the interval ago, and when a started session that
// has not ended gave no sign of life for longer than the interval.
void Service::feedWatchdog()
{
    const DWORD interval = plat::serviceWatchdogIntervalMs();
    if (interval == 0)
        return;
    const std::int64_t now = nowMs();
    std::lock_guard hold(watchdogLock_);
    // With an interval of 20000 ms, feeds are at least 5000 ms apart. A call that returns further
    // down because of a stuck session leaves lastFeedMs_ alone, so the next call checks the
    // sessions again.
    if (now - lastFeedMs_ < interval / 4)
        return;
    // A session stuck in a pass keeps the whole service from being fed.
    for (const ServiceLibraryEntry& entry : entries)
        for (DWORD i = 0; entry.sessions && i < entry.sessionCount; ++i)
            if (const ServiceSessionState* s = entry.sessions[i].state;
                s && s->started && !s->ended.isSet() && now - s->aliveAtMs.load() > static_cast<std::int64_t>(interval))
                return;
    lastFeedMs_ = now;
    plat::serviceWatchdogFeed();
}

// The whole working life of the service, from the registry entries to the freed libraries. It
// returns only after stopEvent was set and every started session has ended; the caller records the
// states before and after it.
void Service::run()
{
    // The process of this run, for the monitor's restart policy should it
    // die: a death the policy has not seen has a process id of its own.
    HKEY restart{};
    const std::string restartKey = std::string(plat::kServiceTableKey) + "\\" + descriptor.serviceName
                                   + "\\Parameters\\Restart";
    if (plat::regCreateKey(HKEY_LOCAL_MACHINE, restartKey.c_str(), plat::KEY_ALL_ACCESS, &restart, nullptr) == 0) {
        const DWORD pid = static_cast<DWORD>(getpid());
        plat::regSetValue(restart, "PID", plat::REG_DWORD, &pid, sizeof pid);
        plat::regCloseKey(restart);
    }

    // Registration with the service monitor; every failure is silent. The
    // service control starts the monitor (qansvc run and start), in a
    // session of its own: a monitor started here would be this process's
    // child and go with it when the service is killed with its children.
    HKEY monitor{};
    // Opened and not created: where the monitor has no key, none is made and the service runs
    // unwatched.
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, kMonitorKey, plat::KEY_READ | plat::KEY_CREATE_SUB_KEY | plat::KEY_SET_VALUE,
                         &monitor) == 0) {
        HKEY watched{};
        const std::string sub = std::string("Parameters\\Services\\") + descriptor.serviceName;
        if (plat::regCreateKey(monitor, sub.c_str(), plat::KEY_READ, &watched, nullptr) == 0)
            plat::regCloseKey(watched);
        plat::regCloseKey(monitor);
    }

    readLibraries();
    startSessions();
    // The wait gives -1 when a second passes without the event, and the watchdog gets its turn;
    // the index 0 of stopEvent ends the loop. Since the event is manual-reset, a stop that came
    // while the sessions were being started is still seen here.
    while (waitDispatching({&stopEvent}, 1000) < 0)
        feedWatchdog();

    // The process killer of the service monitor, when it is installed.
    const std::string folder = plat::moduleFileName({}).substr(0, plat::moduleFileName({}).rfind('/') + 1);
    const std::string killer = folder + "QanSvMon";
    // Started before stopSessions, whose joins have no time limit; after them it would not be
    // reached while a session hangs. It is a detached process and gets this process's id.
    if (!plat::searchPath(killer).empty())
        plat::startDetachedProcess({killer, "-k", std::to_string(getpid())});

    stopSessions();
    freeLibraries();
    // Takes back the monitor's entry only after the sessions have ended, so the service stays
    // listed as watched while it is still stopping.
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, (std::string(kMonitorKey) + "\\Parameters\\Services\\"
                                             + descriptor.serviceName).c_str());
}

} // namespace servc

using servc::Service;

namespace {

void serviceMain(void* context)
{
    auto* service = static_cast<Service*>(context);
    // One instance per machine: a second one would share the processor names
    // of the first and take its requests. It ends before it reports a state,
    // so that the running one's record stays as it is.
    plat::NamedLockHold instance(std::string("QanService.") + service->descriptor.serviceName, 0);
    if (!instance.held()) {
        service->exitCode = plat::ERROR_SERVICE_ALREADY_RUNNING;
        vyxservc_LogEvent(1, 111, "The service runs already; this start ends.", nullptr, nullptr);
        return;
    }
    service->setState(plat::SERVICE_START_PENDING);
    vyxservc_LogEvent(4, 105, service->descriptor.serviceName, nullptr, nullptr);
    service->setState(plat::SERVICE_RUNNING);
    // Set before the run, so that a normal end records STOPPED with 0 unless something in the run
    // leaves another code.
    service->exitCode = 0;
    service->run();
    service->setState(plat::SERVICE_STOPPED);
}

void serviceControl(DWORD control, void* context) { static_cast<Service*>(context)->controlHandler(control); }

// The program's own name, as the person typed it.
std::string programName(const char* argv0)
{
    const std::string path = argv0 && *argv0 ? argv0 : plat::moduleFileName({});
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole text is the name then.
    return path.substr(path.rfind('/') + 1);
}

void printUsage(std::FILE* to, const std::string& program, const char* name)
{
    std::fprintf(to,
                 "usage: %s [-v | -i | -u]\n"
                 "The program of the service %s; without an option it runs as that service and is started\n"
                 "by the service control (qansvc start %s, qansvc run %s) or by systemd.\n"
                 "  -v  its version, and whether the service is installed\n"
                 "  -i  installs the service (and writes its systemd unit)\n"
                 "  -u  removes the service\n",
                 program.c_str(), name, name, name);
    std::fflush(to);
}

// The command line: only the first argument counts, in any case.
bool handleCommandLine(Service& service, int argc, char** argv)
{
    // True means that the call is settled and the process ends with exitCode; false means that the
    // program goes on to run as the service.
    if (argc < 2 || !argv[1])
        return false;
    const char* name = service.descriptor.serviceName;
    const std::string program = programName(argv[0]);
    if (strcmp(argv[1], "--help") == 0 || strcasecmp(argv[1], "-h") == 0 || strcmp(argv[1], "-?") == 0) {
        printUsage(stdout, program, name);
        service.exitCode = 0;
        return true;
    }
    if (strcasecmp(argv[1], "-v") == 0) {
        // The build number is told in two parts, thousands and rest: 61 gives 0 and 61, 2005 would
        // give 2 and 5.
        servc::printMessage(kMsgVersion, name, servc::kVersionMajor, servc::kVersionMinor,
                            servc::kVersionBuild / 1000, servc::kVersionBuild % 1000);
        servc::printMessage(service.isInstalled() ? kMsgInstalled : kMsgNotInstalled);
        return true;
    }
    if (strcasecmp(argv[1], "-i") == 0) {
        // Only a notice: the install goes on and brings the existing service's configuration up to
        // date.
        if (service.isInstalled())
            servc::printMessage(kMsgAlreadyInstalled, name);
        // A service that could not be installed ends the run with its code,
        // so that a script that installs it does not go on to start it.
        // The service's entries are made durable together, by one sync.
        plat::SharedSyncs installing;
        bool installed = service.install();
        // The sync runs whether or not the install worked, but its failure counts only after an
        // install that did; otherwise the install's own, earlier code is the one kept.
        if (const int failed = installing.sync(); failed != 0 && installed) {
            service.exitCode = plat::ERROR_CANTWRITE;
            installed = false;
        }
        if (installed) {
            servc::printMessage(kMsgInstallDone, name);
            service.exitCode = 0;
        } else {
            servc::printMessage(kMsgInstallFailed, service.exitCode, name);
            // A failure without a code must still not end the program with 0, which a script would
            // take as success; it becomes 1.
            service.exitCode = service.exitCode ? service.exitCode : 1;
        }
        return true;
    }
    if (strcasecmp(argv[1], "-u") == 0) {
        if (!service.isInstalled()) {
            servc::printMessage(kMsgRemoveNotInstalled, name);
            service.remove();   // the event source goes all the same
        } else if (service.remove()) {
            servc::printMessage(kMsgRemoveDone, name, plat::moduleFileName({}).c_str());
        } else {
            servc::printMessage(kMsgRemoveFailed, service.exitCode, name);
            service.exitCode = service.exitCode ? service.exitCode : 1;
            return true;
        }
        // Also reached when the service was not installed: the wanted result is there already, so
        // removing twice is a success both times.
        service.exitCode = 0;
        return true;
    }
    // The service control passes start arguments of its own, which are no
    // options; an option this program does not know is no start.
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "%s: unknown option %s\n", program.c_str(), argv[1]);
        printUsage(stderr, program, name);
        service.exitCode = 2;
        return true;
    }
    // A first argument without a dash is left to the service control, and the service starts.
    return false;
}

} // namespace

// Answers with the exit code for the process. A missing descriptor is refused before anything is
// built, and no exception leaves the function: whatever is thrown inside comes back as
// ERROR_NOT_ENOUGH_MEMORY.
int vyxservc_ExecuteService(int argc, char** argv, ServiceDescriptor* descriptor)
{
    if (!descriptor)
        return static_cast<int>(plat::ERROR_INVALID_PARAMETER);
    try {
        Service service(*descriptor);
        if (!handleCommandLine(service, argc, argv)) {
            // The service lives on this stack frame and both callbacks get its address, so it has
            // to outlast the dispatcher's use of them. When the dispatcher returns 0, the exit
            // code is the one serviceMain left, such as ERROR_SERVICE_ALREADY_RUNNING for a second
            // instance.
            const DWORD e = plat::serviceRunDispatcher(service.descriptor.serviceName, serviceMain, serviceControl,
                                                       &service);
            if (e != 0) {
                const std::string text = "The service control dispatcher could not be started (error "
                                         + std::to_string(e) + ").";
                vyxservc_LogEvent(1, 111, text.c_str(), nullptr, nullptr);
                // Typed at a terminal, the program says what starts it.
                if (e == plat::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
                    // argv may be empty when argc is 0; a null name makes programName fall back to
                    // the path of the module.
                    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
                    const char* name = service.descriptor.serviceName;
                    std::fprintf(stderr,
                                 "%s: the service %s runs only when the service control or systemd starts it: "
                                 "qansvc start %s (after %s -i)\n",
                                 program.c_str(), name, name, program.c_str());
                }
                service.exitCode = e;
            }
        }
        return static_cast<int>(service.exitCode);
    } catch (...) {
        return static_cast<int>(plat::ERROR_NOT_ENOUGH_MEMORY);
    }
}
