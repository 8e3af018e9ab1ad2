// library/ter/terinternal.h — what the parts of QanTer share: the module
// trace, the library-log bracket, the exchange with the records server and the
// answer tests.
#pragma once

#include "library/ter/kwendo.h"
#include "platform/tracelog.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ter {

QanTraceLog& trace() noexcept;

// Runs body inside the library-log bracket of the operation name: module
// traces at entry and exit, the start and end lines of the driver's library
// log when it is on. An exception of body ends the operation with E_FAIL.
template <class Body>
HRESULT bracketed(IVyxDmsLibrary* driver, const char* name, Body&& body) noexcept;

struct Bracket {
    Bracket(IVyxDmsLibrary* driver, const char* name) noexcept;
    void end(HRESULT result) noexcept;
    IVyxDmsLibrary* driver;
    const char* name;
    unsigned long long start;
    std::string logFile;   // empty: no library-log lines
};

template <class Body>
HRESULT bracketed(IVyxDmsLibrary* driver, const char* name, Body&& body) noexcept
{
    Bracket bracket(driver, name);
    HRESULT result = E_FAIL;
    try {
        result = body();
    } catch (...) {
        QAN_TRACE_ERROR(trace(), "unexpected failure");
        result = E_FAIL;
    }
    bracket.end(result);
    return result;
}

// A command of the records server: its name, whether it names the user (and
// then authenticates as the user), and its further keys.
struct Command {
    const char* name;
    bool user;
    std::vector<std::pair<const char*, std::string>> keys;
};

// Builds the request URL into url (capacity bytes, at least 1). 0; E_FAIL for
// a missing configuration or session, or a URL longer than kKwendoUrlMax
// characters (url is then empty: a cut request is never sent).
HRESULT buildUrl(IVyxDmsLibrary* driver, const char* builder, const LibSession* session, const LibCfg* configuration,
                 const Command& command, char* url, std::size_t capacity) noexcept;

// The outcome of one exchange.
struct Exchange {
    bool sent = false;        // an answer came back
    long status = 0;
    std::string body;         // the answer's bytes
    std::string error;        // why the exchange failed
};

// Builds the URL and sends the command. Fails (E_FAIL) without sending when
// the URL cannot be built or the password cannot be read; otherwise 0 and the
// outcome in exchange.
HRESULT exchange(IVyxDmsLibrary* driver, const char* builder, const LibSession* session,
                 const LibCfg* configuration, const Command& command, Exchange& exchange) noexcept;

// Answer tests (1 or 0); a null answer gives 0.
int isOstraError(const char* answer) noexcept;
int hasOstraError(const char* answer) noexcept;

// Initialises the XML parser once per process, before any thread uses it.
void ensureXml() noexcept;

// The item id of a Holdfast document id, bounded by its field.
std::string itemIdOf(const DocId* docId);

} // namespace ter

extern "C" {
int kwendo_IsOstraError(const char* answer);
int kwendo_HasOstraError(const char* answer);
}
