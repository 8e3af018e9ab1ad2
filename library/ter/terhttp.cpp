// library/ter/terhttp.cpp — the records server exchange: request URLs,
// credentials, the HTTP request (libcurl), the answer tests and the requests
// whose answer goes back to the caller as text.
#include "library/ter/terinternal.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/encryption.h"
#include "platform/module.h"
#include "interfaces/vyxdms.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace ter {
namespace {

constexpr UINT kMsgOperationStart = 0x2C00;   // name
constexpr UINT kMsgOperationEnd = 0x2C01;     // name, result, milliseconds
constexpr char kOstraMarker[] = "Ostra";
// Time-outs of one exchange, in seconds.
constexpr long kConnectTimeout = 15;
constexpr long kExchangeTimeout = 120;
// Answers above this size are refused rather than held.
constexpr std::size_t kAnswerMax = 16u * 1024 * 1024;
constexpr DWORD kPasswordSize = 64;

unsigned long long tickMs() noexcept
{
    return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// A value percent-encoded as a URL query component.
std::string encoded(std::string_view value)
{
    std::string out;
    if (value.empty())
        return out;
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped)
        throw std::bad_alloc();
    out = escaped;
    curl_free(escaped);
    return out;
}

std::string bounded(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void ensureCurl() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) noexcept
{
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kAnswerMax)
        return 0;   // refused: the transfer ends with an error
    try {
        body->append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

// The plain password of the session, cleared when it goes.
struct Password {
    char text[kPasswordSize] = {};
    ~Password() { explicit_bzero(text, sizeof text); }
};

} // namespace

QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

Bracket::Bracket(IVyxDmsLibrary* d, const char* n) noexcept : driver(d), name(n), start(tickMs())
{
    plat::traceEntered(trace(), name);
    if (!driver)
        return;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (driver->get_LoggingEnabled(&enabled) < 0 || enabled != VARIANT_TRUE)
        return;
    BSTR file = nullptr;
    if (driver->get_LogFileName(&file) >= 0 && file) {
        try {
            logFile = plat::bstrToUtf8(file);
        } catch (...) {
            logFile.clear();
        }
        if (logFile.size() > 260)
            logFile.resize(260);
    }
    plat::SysFreeString(file);
    if (!logFile.empty())
        vyxdmobj_TraceLogRscFormatMsg(1, 1, logFile.c_str(), 0, plat::ModuleHandle{}, kMsgOperationStart, name);
}

void Bracket::end(HRESULT result) noexcept
{
    plat::tracef(trace(), plat::kTraceDetail, "iStatus:%d", static_cast<int>(result));
    if (!logFile.empty())
        vyxdmobj_TraceLogRscFormatMsg(1, 1, logFile.c_str(), 0, plat::ModuleHandle{}, kMsgOperationEnd, name,
                                      static_cast<int>(result), static_cast<int>(tickMs() - start));
    plat::traceExiting(trace(), name);
}

HRESULT buildUrl(IVyxDmsLibrary* driver, const char* builder, const LibSession* session, const LibCfg* configuration,
                 const Command& command, char* url, std::size_t capacity) noexcept
{
    return bracketed(driver, builder, [&]() -> HRESULT {
        if (!url || capacity == 0)
            return E_FAIL;
        url[0] = '\0';
        if (!configuration || (command.user && !session))
            return E_FAIL;
        std::string text = bounded(configuration->achRecordsServletUrl, sizeof configuration->achRecordsServletUrl);
        text += text.find('?') == std::string::npos ? "?" : "&";
        text += "Cmd=";
        text += command.name;
        if (command.user) {
            text += "&Host=" + encoded(bounded(session->holdfast.achLibrarySystem,
                                               sizeof session->holdfast.achLibrarySystem));
            text += "&UserID=" + encoded(bounded(session->holdfast.achUser, sizeof session->holdfast.achUser));
        }
        for (const auto& [key, value] : command.keys) {
            text += '&';
            text += key;
            text += '=';
            text += encoded(value);
        }
        if (text.size() > kKwendoUrlMax || text.size() >= capacity) {
            plat::tracef(trace(), plat::kTraceError, "%s: the request URL would be %zu characters long", builder,
                         text.size());
            return E_FAIL;
        }
        std::memcpy(url, text.c_str(), text.size() + 1);
        return 0;
    });
}

HRESULT exchange(IVyxDmsLibrary* driver, const char* builder, const LibSession* session,
                 const LibCfg* configuration, const Command& command, Exchange& out) noexcept
{
    try {
        char url[kKwendoUrlMax + 1];
        const HRESULT built = buildUrl(driver, builder, session, configuration, command, url, sizeof url);
        if (built < 0)
            return built;
        Password password;
        if (command.user) {
            DWORD size = sizeof password.text - 1;
            if (!vyxutil_utlStringDecrypt(password.text, &size, session->holdfast.achPassword, nullptr, 0)) {
                QAN_TRACE_ERROR(trace(), "The session's password cannot be read");
                return E_FAIL;
            }
        }
        ensureCurl();
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            out.error = "The HTTP request cannot be created";
            return 0;
        }
        char errorText[CURL_ERROR_SIZE] = {};
        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, kExchangeTimeout);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
        if (command.user) {
            const std::string user = bounded(session->holdfast.achUser, sizeof session->holdfast.achUser);
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(h, CURLOPT_PASSWORD, password.text);
            const CURLcode code = curl_easy_perform(h);
            curl_easy_setopt(h, CURLOPT_PASSWORD, "");
            if (code != CURLE_OK) {
                out.error = errorText[0] ? errorText : curl_easy_strerror(code);
                return 0;
            }
        } else {
            const CURLcode code = curl_easy_perform(h);
            if (code != CURLE_OK) {
                out.error = errorText[0] ? errorText : curl_easy_strerror(code);
                return 0;
            }
        }
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
        out.sent = true;
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

int isOstraError(const char* answer) noexcept
{
    if (!answer) {
        QAN_TRACE_ERROR(trace(), "pResponse == NULL");
        return 0;
    }
    const int found = std::strncmp(answer, kOstraMarker, sizeof kOstraMarker - 1) == 0 ? 1 : 0;
    plat::tracef(trace(), plat::kTraceDetail, "kwendo_IsOstraError: %d", found);
    return found;
}

int hasOstraError(const char* answer) noexcept
{
    if (!answer) {
        QAN_TRACE_ERROR(trace(), "pResponse == NULL");
        return 0;
    }
    // An error answer begins with the marker, or holds an element whose name
    // begins with it; the marker inside a value or a text is no error.
    int found = std::strncmp(answer, kOstraMarker, sizeof kOstraMarker - 1) == 0 ? 1 : 0;
    for (const char* p = std::strchr(answer, '<'); !found && p; p = std::strchr(p + 1, '<'))
        if (std::strncmp(p + 1, kOstraMarker, sizeof kOstraMarker - 1) == 0)
            found = 1;
    plat::tracef(trace(), plat::kTraceDetail, "kwendo_HasOstraError: %d", found);
    return found;
}

std::string itemIdOf(const DocId* docId)
{
    return docId ? bounded(docId->id.holdfast.achItemId, sizeof docId->id.holdfast.achItemId) : std::string();
}

namespace {

enum class OnFailure { Fail, Describe };

// One request whose answer goes back as text. The test is applied to the
// answer of status 200.
HRESULT textRequest(IVyxDmsLibrary* driver, const char* name, const char* builder, const LibSession* session,
                    const LibCfg* configuration, const Command& command, BSTR* answer, OnFailure onFailure,
                    int (*test)(const char*))
{
    return bracketed(driver, name, [&]() -> HRESULT {
        if (!answer)
            return E_POINTER;
        Exchange result;
        const HRESULT hr = exchange(driver, builder, session, configuration, command, result);
        if (hr < 0)
            return hr;
        if (!result.sent) {
            if (onFailure == OnFailure::Fail) {
                QAN_TRACE_ERROR(trace(), result.error.c_str());
                return E_FAIL;
            }
            *answer = result.error.empty() ? nullptr : plat::bstrFromUtf8(result.error);
            return KWENDO_E_HTTP_FAILED;
        }
        BSTR text = plat::bstrFromUtf8(result.body);
        if (!text)
            return E_FAIL;
        *answer = text;
        if (result.status != 200)
            return KWENDO_E_HTTP_STATUS;
        return test(result.body.c_str()) ? KWENDO_E_OSTRA_ERROR : 0;
    });
}

} // namespace
} // namespace ter

using ter::Command;
using ter::OnFailure;

extern "C" {

int kwendo_IsOstraError(const char* answer) { return ter::isOstraError(answer); }
int kwendo_HasOstraError(const char* answer) { return ter::hasOstraError(answer); }

QAN_EXPORT_C HRESULT kwendo_Declare(IVyxDmsLibrary* driver, const LibSession* session, const LibCfg* configuration,
                                    BSTR request, BSTR* answer)
{
    try {
        const Command command{"OstraDeclare", true, {{"XML", request ? plat::bstrToUtf8(request) : std::string()}}};
        return ter::textRequest(driver, "kwendo_Declare", "kwendo_BuildDeclareURL", session, configuration, command,
                                answer, OnFailure::Fail, ter::hasOstraError);
    } catch (...) {
        return E_FAIL;
    }
}

QAN_EXPORT_C HRESULT kwendo_AutoDeclare(IVyxDmsLibrary* driver, const LibSession* session,
                                        const LibCfg* configuration, const DocId* docId, BSTR* answer)
{
    try {
        const Command command{"OstraSetAutoDeclare", true, {{"ItemID", ter::itemIdOf(docId)}}};
        return ter::textRequest(driver, "kwendo_AutoDeclare", "kwendo_BuildAutoDeclareURL", session, configuration,
                                command, answer, OnFailure::Describe, ter::isOstraError);
    } catch (...) {
        return E_FAIL;
    }
}

QAN_EXPORT_C HRESULT kwendo_AddToExistingRecord(IVyxDmsLibrary* driver, const LibSession* session,
                                                const LibCfg* configuration, const DocId* declared,
                                                const DocId* added, BSTR* answer)
{
    try {
        const Command command{"OstraAddItemToRecord", true,
                              {{"ItemID", ter::itemIdOf(declared)}, {"NewItemID", ter::itemIdOf(added)}}};
        return ter::textRequest(driver, "kwendo_AddToExistingRecord", "kwendo_BuildAddItemToRecordURL", session,
                                configuration, command, answer, OnFailure::Fail, ter::isOstraError);
    } catch (...) {
        return E_FAIL;
    }
}

QAN_EXPORT_C HRESULT kwendo_GetManualURL(IVyxDmsLibrary* driver, const LibSession* session,
                                         const LibCfg* configuration, BSTR* url)
{
    try {
        const Command command{"OstraGetManualDeclareURL", false, {}};
        return ter::textRequest(driver, "kwendo_GetManualURL", "kwendo_BuildGetManualURL", session, configuration,
                                command, url, OnFailure::Describe, ter::isOstraError);
    } catch (...) {
        return E_FAIL;
    }
}

QAN_EXPORT_C HRESULT kwendo_GetViewURL(IVyxDmsLibrary* driver, const LibSession* session,
                                       const LibCfg* configuration, BSTR* url)
{
    try {
        const Command command{"OstraGetViewRecordURL", false, {}};
        return ter::textRequest(driver, "kwendo_GetViewURL", "kwendo_BuildGetViewURL", session, configuration,
                                command, url, OnFailure::Describe, ter::isOstraError);
    } catch (...) {
        return E_FAIL;
    }
}

} // extern "C"
