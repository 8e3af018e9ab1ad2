// services/framework/status.cpp — status posts of the sessions: the last
// posted text, the session's log file, its status pipe, and the service's
// event log.

#include "services/framework/servcinternal.h"

#include "core/util/file.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/statuswindow.h"

#include <systemd/sd-journal.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace servc {

namespace {

constexpr std::size_t kFormatSize = 513;
constexpr DWORD kPipePostWaitMs = 10000;
constexpr int kMaxPipeReaders = 10;
constexpr int kIndentBlanks = 5;
constexpr DWORD kLogTrimPercent = 30;

// The event-log texts of the framework.
struct EventText {
    DWORD id;
    const char* text;
};
constexpr EventText kEventTexts[] = {
    {100, "The %1 service was installed."},
    {101, "The %1 service was removed."},
    {102, "The %1 service could not be removed."},
    {103, "The control handler could not be installed."},
    {104, "The initialization process failed."},
    {105, "The %1 service was started."},
    {106, "The %1 service was paused."},
    {107, "The %1 service has resumed."},
    {108, "The service received an unsupported request."},
    {109, "Debug: %1"},
    {110, "The %1 service was stopped."},
    {111, "%1"},
    {112, "The %1 service recovery has failed against library %2."},
    {113, "Error allocating security for message pipe %1."},
    {114, "Error initializing security descriptor for pipe %1."},
    {115, "Error %1 setting message pipe %2 security descriptor."},
    {116, "Error %1 waiting for messages on message pipe %2\"."},
};

std::string eventText(DWORD id, const char* s1, const char* s2, const char* s3)
{
    const char* format = nullptr;
    for (const EventText& row : kEventTexts)
        if (row.id == id)
            format = row.text;
    const char* inserts[] = {s1 ? s1 : "", s2 ? s2 : "", s3 ? s3 : ""};
    if (!format)
        return std::string(inserts[0]) + " " + inserts[1] + " " + inserts[2];
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            out += inserts[p[1] - '1'];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::mutex gEventFileLock;

bool logLevelAllows(const ClientLib& lib, int level)
{
    if (!(lib.dwFlags & kClientLibEnableLogging) || level == 0)
        return false;
    return level != 2 || (lib.dwFlags & kClientLibEnableVerboseLogging);
}

} // namespace

plat::ModuleHandle messageModule()
{
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        return messages;
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
}

HRESULT formatMessage(std::string* text, unsigned id, plat::ModuleHandle module, va_list arguments)
{
    char buffer[kFormatSize] = {};
    const DWORD e = vyxutil_utlRscVFormatMsg(buffer, sizeof buffer, module, id, arguments);
    if (e != 0)
        return static_cast<HRESULT>(0x80070000u | (e & 0xFFFFu));
    text->assign(buffer);
    return S_OK;
}

std::string formatMessage(unsigned id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    std::string text;
    formatMessage(&text, id, messageModule(), arguments);
    va_end(arguments);
    return text;
}

void postStatusText(const char* text, int indent, int logLevel)
{
    ServiceThread* session = currentSession();
    if (!text || !*text || !session)
        return;
    // The indent comes from the record another program sent as well: blanks
    // beyond the text's size would be cut off below, so none are made.
    const std::size_t steps = static_cast<std::size_t>(std::max(indent, 0));
    std::string indented(std::min(steps * kIndentBlanks, kServiceStatusTextSize - 1), ' ');
    indented += text;
    if (indented.size() > kServiceStatusTextSize - 1)
        indented.resize(kServiceStatusTextSize - 1);
    // The same text again is not logged again; it goes to the pipe all the same.
    if (std::strcmp(text, session->lastStatus) != 0)
        vyxservc_LogWrite(indented.c_str(), logLevel);
    vyxutil_utlSafeStrcpy(session->lastStatus, sizeof session->lastStatus, text);
    ServiceSessionState* state = session->state;
    if (!state || !state->pipeRunning)
        return;
    if (waitDispatching({&state->pipeIdle, &state->ended}, kPipePostWaitMs) == 0) {
        state->pipeText = indented;
        state->textReady.set();
        state->pipe.wake();
    }
}

void statusPipeThread(ServiceThread* session)
{
    ServiceSessionState* state = session->state;
    const ServiceDescriptor* descriptor = session->entry->descriptor;
    const ClientLib& lib = *session->entry->library;
    state->pipeName = std::string(descriptor->serviceName) + "_"
                      + std::string(lib.login.hdr.achName, strnlen(lib.login.hdr.achName, sizeof lib.login.hdr.achName))
                      + "_" + std::to_string(session->sessionIndex);
    if (const DWORD e = state->pipe.create(state->pipeName, kMaxPipeReaders)) {
        vyxservc_LogEvent(1, 116, std::to_string(e).c_str(), state->pipeName.c_str(), nullptr);
    } else {
        state->pipeIdle.set();
        while (!state->ended.isSet()) {
            state->pipe.wait(1000);
            if (state->textReady.wait(0)) {
                const std::string text = state->pipeText;
                state->pipe.send(text.c_str(), text.size() + 1);
                state->pipeIdle.set();
            }
        }
    }
    state->pipe.close();
    state->pipeRunning = false;
    state->pipeIdle.set();
}

} // namespace servc

using namespace servc;

HRESULT vyxservc_PostRscStatusMsg(unsigned messageId, plat::ModuleHandle module, int indent, int logLevel, ...)
{
    if (!module) {
        module = messageModule();
        if (messageId == 0)
            messageId = kMsgPlainText;
    }
    va_list arguments;
    va_start(arguments, logLevel);
    std::string text;
    const HRESULT hr = formatMessage(&text, messageId, module, arguments);
    va_end(arguments);
    if (FAILED(hr))
        return hr;
    postStatusText(text.c_str(), indent, logLevel);
    return S_OK;
}

void vyxservc_LogWrite(const char* text, int logLevel)
{
    ServiceThread* session = currentSession();
    if (!session || !text || !session->logFile[0] || !logLevelAllows(*session->entry->library, logLevel))
        return;
    const std::uint64_t limit = std::uint64_t{session->entry->library->dwMaxLogFileSizeK} * 1024;
    plat::FileStatus status;
    const std::uint64_t size = plat::fileStatus(session->logFile, &status) == 0 ? status.size : 0;
    if (limit < size + std::strlen(text) + 1)
        vyxutil_fileLogFileTrim(session->logFile, session->entry->library->dwMaxLogFileSizeK, kLogTrimPercent);
    char when[128] = {};
    vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
    std::FILE* log = plat::openFileStream(session->logFile, "ab");
    if (!log) {
        // Reported on the pipe only: a post at level 0 is never logged.
        vyxservc_PostRscStatusMsg(kMsgLogFileNotOpened, {}, 0, 0, session->logFile);
        return;
    }
    std::fprintf(log, "%s, %s\n", when, text);
    std::fclose(log);
}

int vyxservc_StatusWindowReadyHandle(void)
{
    ServiceThread* session = currentSession();
    return session && session->state ? session->state->window.readyHandle() : -1;
}

void vyxservc_GetLastPostedStatusMessage(char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return;
    ServiceThread* session = currentSession();
    vyxutil_utlSafeStrcpy(buffer, size, session ? session->lastStatus : "");
}

void vyxservc_externalPostStatusMsg(const char* window, const char* text, int indent, int logLevel)
{
    constexpr DWORD kHandledWithinMs = 5 * 60 * 1000;
    if (!window || !*window)
        return;
    StatusMessageData data{};
    vyxutil_utlSafeStrcpy(data.text, sizeof data.text, text ? text : "");
    data.indent = indent;
    data.logLevel = logLevel;
    plat::statusWindowSend(window, &data, sizeof data, kHandledWithinMs);
}

BOOL vyxservc_LogEvent(WORD type, DWORD eventId, const char* s1, const char* s2, const char* s3)
{
    Service* service = currentService();
    if (!service)
        return 0;
    try {
        const std::string text = eventText(eventId, s1, s2, s3);
        const char* name = service->descriptor.serviceName;
        std::string library;
        std::string session;
        if (ServiceThread* s = currentSession()) {
            library.assign(s->entry->library->login.hdr.achName,
                           strnlen(s->entry->library->login.hdr.achName, sizeof s->entry->library->login.hdr.achName));
            session = std::to_string(s->sessionIndex + 1);
        }
        // syslog priorities: 3 error, 4 warning, 6 information.
        const int priority = type == 1 ? 3 : type == 2 ? 4 : 6;
        sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s", name,
                        "QAN_SERVICE=%s", name, "QAN_LIBRARY=%s", library.c_str(), "QAN_SESSION=%s", session.c_str(),
                        "QAN_MESSAGE_ID=%u", static_cast<unsigned>(eventId), nullptr);
        // The journal's call says nothing of an entry it dropped: the file
        // always has it.
        const std::string folder = plat::dataHome() + "/logs";
        plat::createDirectory(folder);
        char when[128] = {};
        vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
        const char* kind = type == 1 ? "Error" : type == 2 ? "Warning" : "Information";
        std::lock_guard hold(gEventFileLock);
        std::FILE* log = plat::openFileStream(folder + "/" + name + ".events.log", "ab");
        if (!log)
            return 0;
        std::fprintf(log, "%s, %s, %u, %s\n", when, kind, static_cast<unsigned>(eventId), text.c_str());
        std::fclose(log);
        return 1;
    } catch (...) {
        return 0;
    }
}

void vyxservc_LogRequestFailed(const char* work, const char* configuration, const char* why)
{
    try {
        const std::string text = std::string("A ") + (work ? work : "request") + " by " + (configuration ? configuration : "")
                                 + " failed: " + (why ? why : "");
        vyxservc_LogEvent(2, kEventPlainText, text.c_str(), nullptr, nullptr);
    } catch (...) {
    }
}
