// services/framework/session.cpp — the session threads: start-up, recovery
// of the library, the work loop with pause, stop and blackout periods.

#include "services/framework/servcinternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/session/session.h"
#include "core/util/config.h"
#include "core/util/filedir.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/vyxtime.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/file.h"
#include "platform/namedlock.h"
#include "platform/systemtime.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unistd.h>

namespace servc {

namespace {

thread_local ServiceThread* tSession = nullptr;

constexpr DWORD kPausedRepeatMs = 10000;
constexpr std::uint32_t kDispatchStepMs = 50;
constexpr const char* kCacheManager = "ORVDMCacheManager";

std::string libraryNameOf(const ClientLib& lib)
{
    return std::string(lib.login.hdr.achName, strnlen(lib.login.hdr.achName, sizeof lib.login.hdr.achName));
}

void markAlive(ServiceThread* session)
{
    if (session && session->state)
        session->state->aliveAtMs = nowMs();
}

// Recovery of the library, on every session before its work loop: false when
// this session is the one whose recovery failed.
bool recoverLibrary(ServiceThread* session)
{
    ServiceLibraryEntry* entry = session->entry;
    if (!entry->descriptor->RecoverFunc)
        return true;
    for (;;) {
        vyxservc_WaitIfPaused();
        if (entry->state->stop.isSet() || !vyxservc_CheckForBlackout(1, nullptr))
            break;
        if (vyxservc_CheckForShutdown(entry->CheckEverySecs * 1000))
            break;
    }
    vyxservc_PostRscStatusMsg(kMsgRecoveryCheck, {}, 1, 1);
    std::lock_guard hold(entry->state->recovery);
    vyxservc_WaitIfPaused();
    if (entry->state->stop.isSet())
        return true;
    if (entry->recoveryFailed) {
        vyxservc_PostRscStatusMsg(kMsgRecoveryFailed, {}, 1, 1);
        vyxservc_PostRscStatusMsg(kMsgRecoveryFailedNote, {}, 1, 1);
        return true;
    }
    if (!entry->recovered) {
        vyxservc_PostRscStatusMsg(kMsgRecoveryRunning, {}, 1, 1);
        if (entry->descriptor->RecoverFunc(entry) != 0) {
            entry->recoveryFailed = 1;
            vyxservc_PostRscStatusMsg(kMsgRecoveryFailed, {}, 1, 1);
            vyxservc_PostRscStatusMsg(kMsgRecoveryFailedNote, {}, 1, 1);
            return false;
        }
        entry->recovered = 1;
    }
    return true;
}

// The wait between two runs: true when the session must stop. A session
// that watches its queue's bell runs again as soon as it rings (a request
// stored meanwhile, while the last run worked too), else after the wait;
// rang, when given, says whether the bell ended the wait.
bool waitForNextRun(ServiceThread* session, std::uint32_t wait, bool* rang = nullptr)
{
    if (rang)
        *rang = false;
    plat::QueueBellWatch* bell = session->state ? session->state->queueBell.get() : nullptr;
    if (!bell || !bell->watching() || wait == 0)
        return vyxservc_CheckForShutdown(wait);
    const std::int64_t until = nowMs() + wait;
    for (;;) {
        if (vyxservc_CheckForShutdown(0))
            return true;
        const std::int64_t left = until - nowMs();
        if (left <= 0)
            return false;
        if (bell->wait(static_cast<std::uint32_t>(std::min<std::int64_t>(left, kDispatchStepMs)))) {
            if (rang)
                *rang = true;
            return vyxservc_CheckForShutdown(0);
        }
    }
}

// The wait after refused logins, longer than a look: the session still
// looks at its library's key at each check interval, and a login given
// there meanwhile (the console's Libraries, qanserver --set-password) is
// tried at once, not at the end of the wait. True when the session must
// stop.
bool waitForNextLogin(ServiceThread* session, std::uint32_t wait, std::uint32_t checkMs)
{
    const std::int64_t until = nowMs() + wait;
    const std::int64_t look = std::max<std::uint32_t>(checkMs, 1000);
    for (;;) {
        const std::int64_t left = until - nowMs();
        if (left <= 0)
            return false;
        bool rang = false;
        if (waitForNextRun(session, static_cast<std::uint32_t>(std::min(left, look)), &rang))
            return true;
        if (rang || savedLoginChanged(session))
            return false;
    }
}

void workLoop(ServiceThread* session)
{
    ServiceLibraryEntry* entry = session->entry;
    const std::uint32_t checkMs = entry->CheckEverySecs * 1000;
    bool stop = false;
    do {
        markAlive(session);
        if (Service* service = currentService())
            service->feedWatchdog();
        vyxservc_WaitIfPaused();
        if (vyxservc_CheckForShutdown(0))
            break;
        const bool more = !vyxservc_CheckForBlackout(1, nullptr) && entry->descriptor->RunFunc(session) != 0;
        const unsigned failures = session->state ? session->state->loginFailures : 0;
        if (failures)
            stop = waitForNextLogin(session, loginRetryWaitMs(checkMs, failures), checkMs);
        else
            stop = waitForNextRun(session, more ? 0 : checkMs);
    } while (!stop);
}

// Days since 1 January 1601 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468: days from 0000-03-01 to 1970-01-01; 134774: from 1601-01-01 to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 134774;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::uint32_t loginRetryLongestWaitMs(std::uint32_t checkMs)
{
    return std::max(checkMs, kLoginRetryMaxMs);
}

std::uint32_t loginRetryWaitMs(std::uint32_t checkMs, unsigned failures)
{
    const std::uint64_t most = loginRetryLongestWaitMs(checkMs);
    std::uint64_t wait = checkMs;
    for (unsigned i = 1; i < failures && wait < most; ++i)
        wait *= 2;
    return failures == 0 ? checkMs : static_cast<std::uint32_t>(std::min(wait, most));
}

ServiceThread* currentSession() { return tSession; }
void setCurrentSession(ServiceThread* session) { tSession = session; }

// ---- Events -----------------------------------------------------------------------------

void Event::set()
{
    {
        std::lock_guard hold(lock_);
        set_ = true;
    }
    changed_.notify_all();
}

void Event::reset()
{
    std::lock_guard hold(lock_);
    set_ = false;
}

bool Event::isSet() const
{
    std::lock_guard hold(lock_);
    return set_;
}

bool Event::wait(std::uint32_t ms)
{
    std::unique_lock hold(lock_);
    const auto ready = [&] { return set_; };
    if (ms == kForever)
        changed_.wait(hold, ready);
    else if (!changed_.wait_for(hold, std::chrono::milliseconds(ms), ready))
        return false;
    if (!manual_)
        set_ = false;
    return true;
}

// Posts one record sent to the session's status window as the session's own
// status, on the session's thread.
std::int32_t postStatusRecord(const void* record, std::size_t size)
{
    StatusMessageData data{};
    std::memcpy(&data, record, std::min(size, sizeof data));
    data.text[sizeof data.text - 1] = '\0';
    postStatusText(data.text, data.indent, data.logLevel);
    return 1;
}

// Posts the records that other programs and threads sent to the session's
// status window.
void dispatchStatusWindow(ServiceThread* session)
{
    if (!session || !session->state)
        return;
    session->state->window.dispatchAnswering(postStatusRecord);
}

int waitDispatching(std::initializer_list<Event*> events, std::uint32_t ms)
{
    const std::int64_t until = ms == kForever ? 0 : nowMs() + ms;
    for (;;) {
        plat::pumpMessages();
        dispatchStatusWindow(tSession);
        int index = 0;
        for (Event* e : events) {
            if (e && e->wait(0))
                return index;
            ++index;
        }
        std::int64_t step = kDispatchStepMs;
        if (ms != kForever) {
            const std::int64_t left = until - nowMs();
            if (left <= 0)
                return -1;
            step = std::min<std::int64_t>(step, left);
        }
        // The first event is waited on; the others are looked at each step.
        if (events.size() > 0 && *events.begin() && (*events.begin())->wait(static_cast<std::uint32_t>(step)))
            return 0;
        markAlive(tSession);
    }
}

// ---- Blackout periods ----------------------------------------------------------------

std::int64_t localSeconds(const LocalTime& t)
{
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime localTimeOf(std::int64_t seconds)
{
    const std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Civil date of a day count since 1601-01-01.
    std::int64_t z = days - 134774 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    LocalTime t{};
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    rest %= 3600;
    t.minute = static_cast<int>(rest / 60);
    t.second = static_cast<int>(rest % 60);
    // 1 January 1601 was a Monday.
    t.dayOfWeek = static_cast<int>((days + 1) % 7);
    return t;
}

std::optional<std::int64_t> blackoutEnd(const ServiceBlackout* periods, std::size_t count, const LocalTime& now)
{
    const std::int64_t nowSeconds = localSeconds(now);
    const std::int64_t today = daysFromCivil(now.year, now.month, now.day) * 86400;
    for (std::size_t i = 0; i < count; ++i) {
        const ServiceBlackout& p = periods[i];
        std::int64_t start = 0;
        switch (p.dwStartPeriodType) {
        case 0:
            start = today + p.dwStartSeconds;
            break;
        case 1: {
            const std::int64_t sunday = today - static_cast<std::int64_t>(now.dayOfWeek) * 86400;
            const DWORD d = std::clamp<DWORD>(p.dwStartDay, 1, 7);
            start = sunday + static_cast<std::int64_t>(d - 1) * 86400 + p.dwStartSeconds;
            break;
        }
        case 2: {
            const std::int64_t first = daysFromCivil(now.year, now.month, 1) * 86400;
            const DWORD n = static_cast<DWORD>(daysInMonth(now.year, now.month));
            const DWORD d = std::clamp<DWORD>(p.dwStartDay, 1, n);
            start = first + static_cast<std::int64_t>(d - 1) * 86400 + p.dwStartSeconds;
            break;
        }
        default:
            continue;
        }
        const std::int64_t end = start + p.dwForSeconds;
        if (start <= nowSeconds && nowSeconds <= end)
            return end;
    }
    return std::nullopt;
}

// ---- The session thread -----------------------------------------------------------

void sessionThread(ServiceThread* session)
{
    ServiceSessionState* state = session->state;
    ServiceLibraryEntry* entry = session->entry;
    const ServiceDescriptor* descriptor = entry->descriptor;
    const std::string library = libraryNameOf(*entry->library);
    session->threadId = static_cast<DWORD>(gettid());
    markAlive(session);
    // A session works only with its status pipe.
    try {
        state->pipeRunning = true;
        state->pipeThread = std::thread(statusPipeThread, session);
    } catch (...) {
        state->pipeRunning = false;
        state->ended.set();
        return;
    }
    setCurrentSession(session);
    waitDispatching({&entry->state->stop}, entry->state->sessionStartDelayMs);

    char machine[kServicePathSize] = {};
    vyxutil_utlGetLocalMachineName(machine, sizeof machine);
    const std::string processor = std::string(machine) + "_" + std::to_string(session->sessionIndex + 1);
    vyxutil_utlSafeStrcpy(session->processorName, sizeof session->processorName, processor.c_str());
    vyxutil_fileGetServiceThreadWorkingDir(session->workingFolder, sizeof session->workingFolder,
                                           descriptor->serviceName, library.c_str(), session->sessionIndex + 1);
    const std::string logFolder = plat::dataHome() + "/logs/";
    plat::createDirectory(logFolder);
    vyxutil_fileGetServiceThreadLogFileName(session->logFile, logFolder.c_str(), descriptor->serviceName,
                                            library.c_str(), session->sessionIndex + 1);
    // The processor name stands for this session alone while it works: other
    // processes tell a live holder of a request from one that is gone by it.
    const std::string processorLock = std::string("QanProcessor.") + descriptor->serviceName + "." + library + "."
                                      + session->processorName;
    if (plat::namedLockOpen(processorLock, &state->processorLock) == 0
        && plat::namedLockWait(state->processorLock, 0) == plat::LockWait::kTimedOut) {
        plat::namedLockClose(state->processorLock);
        state->processorLock = 0;
    }

    const std::string windowName = std::string(descriptor->serviceName) + "_" + library + "_"
                                   + std::to_string(session->sessionIndex);
    if (state->window.create(windowName, sizeof(StatusMessageData)) == 0) {
        // A step of this session (a plug-in run in process) posts to the window on the session's thread.
        state->window.setProcedure(postStatusRecord);
        vyxutil_utlSafeStrcpy(session->statusWindow, sizeof session->statusWindow, state->window.handleText().c_str());
    }

    vyxservc_PostRscStatusMsg(kMsgSessionStarted, {}, 0, 1);
    char fileVersion[128] = {};
    char productVersion[128] = {};
    if (vyxutil_fileGetVersionStrings(fileVersion, sizeof fileVersion, productVersion, sizeof productVersion,
                                      plat::moduleFileName({}).c_str())
        == S_OK) {
        const std::string versions = std::string(fileVersion) + " " + productVersion;
        postStatusText(versions.c_str(), 0, 1);
    }

    if (!state->processorLock) {
        // Another process works under this session's name: working beside it
        // would take its requests.
        postStatusText("Another process works under this processor name; the session does not start.", 0, 1);
    } else if (recoverLibrary(session)) {
        vyxservc_PostRscStatusMsg(kMsgRecoveryDone, {}, 1, 1);
        if (strcasecmp(descriptor->serviceName, kCacheManager) == 0)
            session->library.session.achClientCacheServer[0] = '\0';
        else if (session->library.session.achClientCacheServer[0])
            vyxservc_PostRscStatusMsg(kMsgCacheServer, {}, 1, 1, session->library.session.achClientCacheServer);
        else
            vyxservc_PostRscStatusMsg(kMsgNoCacheServer, {}, 1, 1);
        workLoop(session);
    }

    vyxservc_PostRscStatusMsg(kMsgSessionEnds, {}, 0, 1);
    if (Service* service = currentService(); service && state->loginFailures)
        service->noteLoginRefused(false, S_OK);
    state->window.close();
    session->statusWindow[0] = '\0';
    if (state->processorLock) {
        plat::namedLockRelease(state->processorLock);
        plat::namedLockClose(state->processorLock);
        state->processorLock = 0;
    }
    state->ended.set();
    state->pipe.wake();
    if (session->workingFolder[0])
        vyxutil_fileDeleteDirAndAllFiles(session->workingFolder);
    if (state->pipeThread.joinable())
        state->pipeThread.join();
    setCurrentSession(nullptr);
}

} // namespace servc

using namespace servc;

HRESULT vyxservc_GetServiceThreadData(ServiceThread** session)
{
    if (!session)
        return E_POINTER;
    *session = currentSession();
    return *session ? S_OK : E_FAIL;
}

void vyxservc_WaitIfPaused()
{
    ServiceThread* session = currentSession();
    Service* service = currentService();
    if (!session || !service || service->runEvent.isSet())
        return;
    vyxservc_PostRscStatusMsg(kMsgPaused, {}, 0, 1);
    while (waitDispatching({&service->runEvent}, kPausedRepeatMs) < 0)
        vyxservc_PostRscStatusMsg(kMsgPaused, {}, 0, 0);
    vyxservc_PostRscStatusMsg(kMsgResumed, {}, 0, 1);
}

BOOL vyxservc_CheckForShutdown(unsigned milliseconds)
{
    ServiceThread* session = currentSession();
    if (!session)
        return 1;
    markAlive(session);
    if (Service* service = currentService())
        service->feedWatchdog();
    Event* stop = &session->entry->state->stop;
    // A stopping service stops its sessions at once, before the libraries'
    // own stop: a paused session that wakes for the stop never runs again.
    Service* service = currentService();
    if (stop->isSet() || (service && service->stopEvent.isSet()))
        return 1;
    // Long waits feed the watchdog as they go: a session that waits is well.
    const std::int64_t until = nowMs() + milliseconds;
    for (;;) {
        const std::int64_t left = until - nowMs();
        const auto step = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, 1000));
        if (waitDispatching({stop}, step) == 0 || (service && service->stopEvent.isSet()))
            return 1;
        if (nowMs() >= until)
            return 0;
        if (service)
            service->feedWatchdog();
    }
}

namespace {

constexpr unsigned kMsgLoginFailed = 11535;

// The library's own words for the session's failed login, else its code.
std::string loginFailure(const ClientLib& lib, HRESULT hr)
{
    for (const LibSession* s : {&lib.session, &lib.login}) {
        char text[kVyxErrorTextSize + 1] = {};
        vyxdmerror_formatVyxMsg(text, sizeof text, reinterpret_cast<const VyxErrorBlock*>(s->errorDesc));
        if (text[0])
            return text;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    // A library reached through its server brings back only the code: its
    // own message says what it means, where that message needs no inserts
    // (a refused password, say) and is not the general failure's, which
    // codes without a text of their own are given.
    const auto message = [](HRESULT of) {
        char format[kVyxErrorTextSize + 1] = {};
        vyxdmerror_translateVyxMsgFmtToUserMsgFmt(format, sizeof format, of);
        VyxErrorBlock block{};
        char text[kVyxErrorTextSize + 1] = {};
        if (!std::strchr(format, '%') && SUCCEEDED(vyxdmerror_formatArgs(&block, of)))
            vyxdmerror_formatVyxMsg(text, sizeof text, &block);
        std::string said = text;
        while (!said.empty() && std::strchr(". \r\n", said.back()))
            said.pop_back();
        return said;
    };
    constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0x80044818);
    const std::string meant = message(hr);
    if (!meant.empty() && meant != message(kGeneralFailure))
        return meant + " (error " + code + ")";
    return std::string("error ") + code;
}

template <class Fields>
void takeCredentials(Fields& to, const Fields& from)
{
    std::memcpy(to.achUser, from.achUser, sizeof to.achUser);
    std::memcpy(to.achPassword, from.achPassword, sizeof to.achPassword);
    std::memcpy(to.achGroup, from.achGroup, sizeof to.achGroup);
}

template <class Fields>
bool sameCredentials(const Fields& a, const Fields& b)
{
    return std::memcmp(a.achUser, b.achUser, sizeof a.achUser) == 0 &&
           std::memcmp(a.achPassword, b.achPassword, sizeof a.achPassword) == 0 &&
           std::memcmp(a.achGroup, b.achGroup, sizeof a.achGroup) == 0;
}

// Compares the user, password and group the library's key holds now with
// the session's (take: and gives the session those of the key). False when
// the key cannot be read or names another kind of library.
bool savedLoginDiffers(ServiceThread* session, bool take)
{
    const std::string& path = session->entry->state->keyPath;
    if (path.empty())
        return false;
    CVyxConfigReg config(HKEY_LOCAL_MACHINE, path.c_str());
    auto saved = std::make_unique<ClientLib>();
    if (!config.Open(1) || FAILED(vyxlibmg_libraryRead(saved.get(), &config)))
        return false;
    LibSession& login = session->library.login;
    const LibSession& from = saved->login;
    bool differs = false;
    const auto compare = [&](auto& to, const auto& kept) {
        differs = !sameCredentials(to, kept);
        if (take)
            takeCredentials(to, kept);
    };
    if (from.hdr.libType == login.hdr.libType) {
        switch (login.hdr.libType) {
        case vyxLibTypeBrixomDS: compare(login.brixom, from.brixom); break;
        case vyxLibTypeVelcorDoc: compare(login.velcorDoc, from.velcorDoc); break;
        case vyxLibTypeHoldfastMgr: compare(login.holdfast, from.holdfast); break;
        default: break;
        }
    }
    vyxdmobj_ClientLibFree(saved.get());
    return differs;
}

// The user, password and group the library's key holds now, in place of the
// session's: the administrator may have given the service another login
// since it started (qanserver --set-password, the console's library
// settings). Nothing else of the library changes; a key that cannot be read,
// or that names another kind of library, leaves the login as it is.
void takeSavedLogin(ServiceThread* session) { savedLoginDiffers(session, true); }

} // namespace

bool servc::savedLoginChanged(ServiceThread* session) { return savedLoginDiffers(session, false); }

namespace {

std::string waitText(std::uint32_t ms)
{
    const std::uint32_t seconds = std::max<std::uint32_t>(ms / 1000, 1);
    return seconds % 60 == 0 ? std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes")
                             : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

} // namespace

HRESULT vyxservc_LibraryLogin(ServiceThread* session, LONG loginKind, const LONG* serviceType)
{
    if (!session || !session->entry)
        return E_POINTER;
    ClientLib* lib = &session->library;
    ServiceSessionState* state = session->state;
    if (state && state->loginFailures)
        takeSavedLogin(session);
    HRESULT hr = vyxlibmg_libraryLogin(lib, loginKind, {});
    if (SUCCEEDED(hr)) {
        hr = vyxlibmg_libraryObjectActivate(lib, 0, {});
        if (SUCCEEDED(hr) && !lib->pIVyxDmsLibrary.get())
            hr = E_FAIL;
        if (FAILED(hr))
            vyxlibmg_libraryLogout(lib);
    }
    const std::string library = libraryNameOf(*lib);
    Service* service = currentService();
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgLoginFailed, {}, 0, 1, static_cast<unsigned>(hr), library.c_str());
        if (state && state->loginFailures++ == 0) {
            char user[kServicePathSize] = {};
            vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &lib->login);
            const std::uint32_t checkMs = session->entry->CheckEverySecs * 1000;
            const std::string text = "The library " + library + " cannot be logged in to as \"" + user
                                     + "\": " + loginFailure(*lib, hr) + ". The session tries again in "
                                     + waitText(loginRetryWaitMs(checkMs, 1)) + ", then after waits twice as long each time, at most "
                                     + waitText(loginRetryLongestWaitMs(checkMs))
                                     + ", and at once when the service is given another login.";
            vyxservc_LogEvent(1, kEventPlainText, text.c_str(), nullptr, nullptr);
            // Its reason is in the event log by the time the status tells of it.
            if (service)
                service->noteLoginRefused(true, hr);
        }
        return hr;
    }
    if (state && state->loginFailures) {
        const std::string text = "The library " + library + " is logged in to again, after "
                                 + std::to_string(state->loginFailures) + " failed tries.";
        vyxservc_LogEvent(4, kEventPlainText, text.c_str(), nullptr, nullptr);
        state->loginFailures = 0;
        if (service)
            service->noteLoginRefused(false, hr);
    }
    if (serviceType)
        keepServiceCfg(session, *serviceType);
    return hr;
}

BOOL vyxservc_CheckForBlackout(BOOL postStatus, unsigned* secondsLeft)
{
    if (secondsLeft)
        *secondsLeft = 0;
    ServiceThread* session = currentSession();
    if (!session)
        return 0;
    const SYSTEMTIME t = plat::currentLocalTime();
    const LocalTime now{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek};
    const utlVyxList* list = &session->entry->blackouts;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ServiceBlackout));
    const auto* periods = static_cast<const ServiceBlackout*>(count ? vyxutil_utlVyxListItem(list, 0, sizeof(ServiceBlackout)) : nullptr);
    const std::optional<std::int64_t> end = blackoutEnd(periods, count, now);
    if (!end)
        return 0;
    if (secondsLeft)
        *secondsLeft = static_cast<unsigned>(*end - localSeconds(now) + 1);
    if (postStatus) {
        const LocalTime e = localTimeOf(*end);
        SYSTEMTIME when{};
        when.wYear = static_cast<WORD>(e.year);
        when.wMonth = static_cast<WORD>(e.month);
        when.wDay = static_cast<WORD>(e.day);
        when.wDayOfWeek = static_cast<WORD>(e.dayOfWeek);
        when.wHour = static_cast<WORD>(e.hour);
        when.wMinute = static_cast<WORD>(e.minute);
        when.wSecond = static_cast<WORD>(e.second);
        char text[128] = {};
        vyxutil_timeGetDateTimeString(text, sizeof text, 1, 1, &when);
        vyxservc_PostRscStatusMsg(kMsgBlackout, {}, 0, 1, text);
    }
    return 1;
}
