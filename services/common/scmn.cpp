// services/common/scmn.cpp — QanSCmn: the printer lock, waits with a stop
// check, the default printer, print-command arguments, the wait for an
// output file and status texts to a session's status window.

#include "services/common/vyx3scmn.h"

#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "platform/window.h"
#include "platform/windowlist.h"
#include "platform/winerror.h"
#include "platform/winuser.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kLockStepMs = 1000;
constexpr DWORD kFilePollMs = 250;
constexpr int kDefaultFileWaitSeconds = 600;
constexpr int kBusyFileWaitSeconds = 1800;
constexpr std::size_t kPathSize = 261;
constexpr std::size_t kStatusTextSize = 512;
constexpr DWORD kStatusHandledWithinMs = 5 * 60 * 1000;
constexpr UINT kWinIniChange = 0x001A;
// The number of copies of a print request.
constexpr std::size_t kPrintRequestCopies = 1480;
// A print configuration's output wait in seconds: its first value word.
constexpr std::size_t kPrintCfgOutputWait = 516;
constexpr std::size_t kCommandSize = 512;
constexpr unsigned kMsgCommandRuns = 11550, kMsgCommandDone = 11551, kMsgCommandFailed = 11560;

// The record a status window takes (the service framework's StatusMessageData).
struct StatusRecord {
    char text[kStatusTextSize];
    std::int32_t indent;
    std::int32_t logLevel;
};
static_assert(sizeof(StatusRecord) == 520);

// One printer lock per process, for all of its sessions, with the thread
// that holds it: the print engine gives it up once a job is the print
// system's, so the session's own release later finds it held by another
// thread, or by none, and leaves it alone.
std::timed_mutex& printerLock()
{
    static std::timed_mutex lock;
    return lock;
}
std::atomic<std::thread::id>& printerLockHolder()
{
    static std::atomic<std::thread::id> holder{};
    return holder;
}

bool stopRequested(ServiceStopCheck stopCheck) { return stopCheck && stopCheck(0); }

plat::ModuleHandle messageModule()
{
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        return messages;
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
}

// Replaces every occurrence of a word (found ignoring case); false when the
// result would not fit.
bool replaceAll(std::string* text, const char* word, const std::string& with, std::size_t size)
{
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; at + n <= text->size();) {
        if (strncasecmp(text->c_str() + at, word, n) == 0) {
            text->replace(at, n, with);
            at += with.size();
        } else {
            ++at;
        }
    }
    return text->size() < size;
}

std::int32_t copiesOf(const void* printRequest)
{
    std::int32_t copies = 0;
    std::memcpy(&copies, static_cast<const BYTE*>(printRequest) + kPrintRequestCopies, sizeof copies);
    return copies;
}

// The submit command's program and arguments: the template's words, each
// filled in after the split, so that the file path is the word it stands in
// whatever quotes or blanks it holds (filled into the command line first, a
// quote of its own would end the quotes put around it and make more words).
std::vector<std::string> submitArguments(const char* commandTemplate, const std::string& filePath,
                                         std::int32_t copies)
{
    std::vector<std::string> arguments = plat::splitArguments(commandTemplate);
    for (std::string& argument : arguments) {
        // The copies first: the path, once in, is never read as a template.
        replaceAll(&argument, "%numcopies", std::to_string(copies), std::string::npos);
        replaceAll(&argument, "%filename%", filePath, std::string::npos);
    }
    return arguments;
}

bool containsIgnoringCase(const std::string& text, const char* word)
{
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; at + n <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, word, n) == 0)
            return true;
    return false;
}

bool fileExists(const char* path)
{
    plat::FileStatus status;
    return plat::fileStatus(path, &status) == 0;
}

bool openableExclusively(const char* path)
{
    plat::File file;
    return file.open(path, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                     plat::File::Disposition::kOpenExisting)
           == 0;
}

LRESULT sendStatus(const char* window, int indent, int logLevel, const char* text)
{
    if (!window || !*window)
        return 0;
    StatusRecord record{};
    vyxutil_utlSafeStrcpy(record.text, sizeof record.text, text ? text : "");
    record.indent = indent;
    record.logLevel = logLevel;
    plat::statusWindowSend(window, &record, sizeof record, kStatusHandledWithinMs);
    return 0;
}

} // namespace

BOOL vyx3scmn_systemPrinterLock(ServiceStopCheck stopCheck)
{
    for (;;) {
        if (printerLock().try_lock_for(std::chrono::milliseconds(kLockStepMs))) {
            printerLockHolder() = std::this_thread::get_id();
            return 1;
        }
        plat::pumpMessages();
        if (stopRequested(stopCheck))
            return 0;
    }
}

BOOL vyx3scmn_systemPrinterHeld() { return printerLockHolder() == std::this_thread::get_id() ? 1 : 0; }

void vyx3scmn_systemPrinterRelease()
{
    if (printerLockHolder() != std::this_thread::get_id())
        return;
    printerLockHolder() = std::thread::id();
    printerLock().unlock();
}

BOOL vyx3scmn_msgWaitForWithExitCheck(const std::uint32_t* lock, ServiceStopCheck stopCheck)
{
    if (!lock)
        return 0;
    for (;;) {
        switch (plat::namedLockWait(*lock, kLockStepMs)) {
        case plat::LockWait::kAcquired:
        case plat::LockWait::kAbandoned:
            return 1;
        case plat::LockWait::kFailed:
            return 0;
        case plat::LockWait::kTimedOut:
            plat::pumpMessages();
            if (stopRequested(stopCheck))
                return 0;
            break;
        }
    }
}

void vyx3scmn_setDefaultPrinter(const char* printer, const char* driver, const char* port)
{
    const std::string device = std::string(printer ? printer : "") + "," + (driver ? driver : "") + ","
                               + (port ? port : "");
    char current[1024] = {};
    plat::profileGetString("windows", "device", "", current, sizeof current, "WIN.INI");
    if (strcasecmp(current, device.c_str()) == 0)
        return;
    plat::profileWriteString("windows", "device", device.c_str(), "WIN.INI");
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.local)
            plat::postMessage(w.handle, kWinIniChange, 0, 0);
}

HRESULT vyx3scmn_printCmdSubstituteArgs(char* out, std::size_t size, const char* commandTemplate, const char* filePath,
                                        const void* printRequest)
{
    if (!out || size == 0 || !commandTemplate || !filePath || !printRequest)
        return E_POINTER;
    try {
        std::string command = commandTemplate;
        const bool quoted = containsIgnoringCase(command, "\"%filename%\"");
        const std::string path = quoted ? std::string(filePath) : "\"" + std::string(filePath) + "\"";
        const std::int32_t copies = copiesOf(printRequest);
        // The copies first: the path, once in, is never read as a template.
        if (!replaceAll(&command, "%numcopies", std::to_string(copies), size) || !replaceAll(&command, "%filename%", path, size))
            return E_FAIL;
        vyxutil_utlSafeStrcpy(out, size, command.c_str());
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyx3scmn_delayUntilFileDone(const char* filePath, int maxSeconds, int minSeconds, ServiceStopCheck stopCheck)
{
    if (!filePath)
        return E_POINTER;
    using Clock = std::chrono::steady_clock;
    auto limit = std::chrono::seconds(maxSeconds < 1 ? kDefaultFileWaitSeconds : maxSeconds);
    const auto minimum = std::chrono::seconds(minSeconds < 1 ? 0 : minSeconds);
    const auto start = Clock::now();
    for (;;) {
        if (stopRequested(stopCheck))
            break;
        const auto elapsed = Clock::now() - start;
        if (elapsed > minimum && fileExists(filePath)) {
            if (openableExclusively(filePath))
                break;
            // Still being written: more time.
            limit = std::chrono::seconds(kBusyFileWaitSeconds);
        }
        if (elapsed >= limit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kFilePollMs));
    }
    const auto elapsed = Clock::now() - start;
    const bool withinLimit = elapsed < limit;
    return withinLimit && (elapsed <= minimum || fileExists(filePath)) ? S_OK : E_FAIL;
}

int vyx3scmn_printExecSubmitCmd(const char* filePath, const char* commandTemplate, const void* printConfiguration,
                                const void* printRequest, const char* statusWindow, ServiceStopCheck stopCheck)
{
    if (!filePath || !commandTemplate || !printConfiguration || !printRequest)
        return E_POINTER;
    char command[kCommandSize] = {};
    if (FAILED(vyx3scmn_printCmdSubstituteArgs(command, sizeof command, commandTemplate, filePath, printRequest)))
        return E_FAIL;
    std::int32_t outputWait = 0;
    std::memcpy(&outputWait, static_cast<const BYTE*>(printConfiguration) + kPrintCfgOutputWait, sizeof outputWait);
    if (FAILED(vyx3scmn_delayUntilFileDone(filePath, -1, outputWait, stopCheck)))
        return stopRequested(stopCheck) ? S_OK : E_FAIL;

    vyx3scmn_externalPostStatusMsg(statusWindow, 1, 2, {}, kMsgCommandRuns, command);
    // The configured command becomes a program and its arguments: what the
    // file's name holds never reaches a shell, nor makes an argument of its own.
    std::vector<std::string> arguments;
    try {
        arguments = submitArguments(commandTemplate, filePath, copiesOf(printRequest));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    plat::Process process;
    const DWORD started = arguments.empty() ? plat::ERROR_FILE_NOT_FOUND : process.start(arguments, nullptr, true);
    if (started != 0) {
        vyx3scmn_externalPostStatusMsg(statusWindow, 1, 1, {}, kMsgCommandFailed, static_cast<unsigned>(started),
                                       command);
        return static_cast<int>(started);
    }
    vyx3scmn_externalPostStatusMsg(statusWindow, 1, 2, {}, kMsgCommandDone, command);
    if (FAILED(vyx3scmn_delayUntilFileDone(filePath, -1, outputWait, stopCheck))) {
        vyx3scmn_externalPostStatusMsg(statusWindow, 1, 2, {}, kMsgCommandDone, command);
        return E_FAIL;
    }
    return S_OK;
}

void vyx3scmn_externalPostStatusMsg(const char* window, int indent, int logLevel, plat::ModuleHandle module,
                                    unsigned messageId, ...)
{
    if (!window || !*window)
        return;
    char text[kStatusTextSize] = {};
    va_list arguments;
    va_start(arguments, messageId);
    const DWORD e = vyxutil_utlRscVFormatMsg(text, sizeof text, module ? module : messageModule(), messageId, arguments);
    va_end(arguments);
    if (e == 0)
        sendStatus(window, indent, logLevel, text);
}

LRESULT vyx3scmn_externalPostStatusStringMsg(const char* window, int indent, int logLevel, const char* text)
{
    return sendStatus(window, indent, logLevel, text);
}

HRESULT vyx3scmn_getFullFileSpec(char* out, const char* folder, const char* fileName)
{
    if (!out)
        return E_POINTER;
    std::string path = folder ? folder : "";
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const char* name = fileName ? fileName : "";
    while (*name == '/' || *name == '\\')
        ++name;
    path += "/";
    path += name;
    vyxutil_utlSafeStrcpy(out, kPathSize, path.c_str());
    return S_OK;
}

void vyx3scmn_productBuildPath(char* folder, plat::ModuleHandle module)
{
    if (!folder)
        return;
    const std::string file = plat::moduleFileName(module);
    const auto slash = file.rfind('/');
    vyxutil_utlSafeStrcpy(folder, kPathSize, slash == std::string::npos ? "" : file.substr(0, slash + 1).c_str());
}

void vyx3scmn_fileFailureCause(char* out, std::size_t size, HRESULT failure)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    const auto code = static_cast<DWORD>(failure);
    const bool win32 = (code & 0xFFFF0000u) == 0x80070000u;
    const DWORD error = win32 ? (code & 0xFFFFu) : 0;
    constexpr DWORD kHandleDiskFull = 39;   // the end of a disk reached by a write
    if (error == plat::ERROR_DISK_FULL || error == kHandleDiskFull)
        vyxutil_utlSafeStrcpy(out, size, std::strerror(ENOSPC));
}
