// server/repository/holdfast/objhf/common.cpp — tracing, the library log,
// exception handling and the layer's settings.

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/files/tracelogfile.h"
#include "core/util/fileini.h"
#include "core/util/safestring.h"

#include <chrono>
#include <cstring>
#include <new>

namespace objhf {

// Turns what goes wrong in a repository operation into an HRESULT, trace lines and an error block.
// Operation logs the start and end of a call, while guarded runs its body and stops C++ exceptions
// from leaving it. A repository exception passes from guarded to vyxobjhf_HandleException, which
// fills the connection's error block and builds the result. Where a check of the layer itself
// fails and a readable text is wanted, vyxobjhf_FillOutHFVyxError does the same from that text.
// The trace log they share is created on first use.
QanTraceLog& traceLog()
{
    static QanTraceLog log("QanObjHf");
    return log;
}

// Milliseconds cut to 32 bits, so the count wraps after about 49.7 days. An unsigned difference
// survives one wrap: 4294967290 followed by 10 gives 16.
std::uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void traceFailure(int line, const char* text)
{
    plat::traceError(traceLog(), "QanObjHf", line, text);
}

// One flag per thread, handed out by reference so that callers can set it. While it is true,
// traceLookupFailure traces at detail level instead of as an error; nothing here resets it.
bool& nothingStored()
{
    static thread_local bool answer = false;
    return answer;
}

void traceLookupFailure(int line, const char* text)
{
    if (nothingStored())
        plat::tracef(traceLog(), plat::kTraceDetail, "QanObjHf(%d) - %s: not stored", line, text);
    else
        traceFailure(line, text);
}

// A view onto the session's own bytes, not a copy: writing to it changes the session. The
// connection must not be null.
VyxErrorBlock& sessionError(HfConnection* connection)
{
    static_assert(sizeof(VyxErrorBlock) == sizeof connection->session.errorDesc);
    return *reinterpret_cast<VyxErrorBlock*>(connection->session.errorDesc);
}

Operation::Operation(HfConnection* connection, const char* name)
    : connection_(connection), name_(name), start_(tickCount())
{
    plat::traceEntered(traceLog(), name_);
    if (connection_)
        vyxdmobj_TraceLogRscFormatMsgSession(3, &connection_->session, plat::ModuleHandle{}, kMsgOperationStart, name_);
}

// The elapsed time is taken here, so it covers everything done while the object was in scope.
Operation::~Operation()
{
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(result_));
    if (connection_)
        vyxdmobj_TraceLogRscFormatMsgSession(3, &connection_->session, plat::ModuleHandle{}, kMsgOperationEnd, name_,
                                             static_cast<int>(result_),
                                             static_cast<int>(tickCount() - start_));
    plat::traceExiting(traceLog(), name_);
}

// A result the body returns passes through unchanged, failures included. The bad_alloc handler
// must stay ahead of std::exception, its base class, or running out of memory would come back as
// E_FAIL.
HRESULT guarded(HfConnection* connection, int line, const std::function<HRESULT()>& body)
{
    HRESULT hr = E_FAIL;
    try {
        hr = body();
    } catch (const hf::Exception& e) {
        vyxobjhf_HandleException(&hr, nullptr, e, connection, "QanObjHf", line);
    } catch (const std::bad_alloc&) {
        traceFailure(line, "Out of memory");
        hr = E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        plat::tracef(traceLog(), plat::kTraceError, "QanObjHf(%d) - %s", line, e.what());
        hr = E_FAIL;
    } catch (...) {
        traceFailure(line, "Unexpected exception");
        hr = E_FAIL;
    }
    return hr;
}

// The pointer leads into the connection's datastore and is not the caller's to free; null means
// there is no connection or no datastore.
hf::Connection* datastoreOf(HfConnection* connection)
{
    return connection && connection->datastore ? &connection->datastore->connection : nullptr;
}

// A failed read and an empty value both come back as an empty string.
std::string setting(const char* key)
{
    char value[1024] = {};
    if (FAILED(vyxutil_fileGetIniFileSetting(value, sizeof value, kSettingsSection, key, kSettingsFile)))
        return {};
    return value;
}

}  // namespace objhf

using namespace objhf;

HRESULT vyxobjhf_HandleException(HRESULT* result, VyxErrorBlock* block, const hf::Exception& exception,
                                 HfConnection* connection, const char* sourceFile, int line)
{
    // The caller's block wins over the session's; with neither, only the logging and the result
    // remain.
    VyxErrorBlock* target = block ? block : (connection ? &sessionError(connection) : nullptr);
    if (target) {
        target->dwSource = kVyxErrorSourceComponent3;
        target->lNativeCode = exception.returnCode();
        if (!exception.texts().empty()) {
            char text[513] = {};
            vyxutil_utlSafeStrcpy(text, sizeof text, exception.texts().front().c_str());
            std::memset(target->achText, 0, sizeof target->achText);
            std::memcpy(target->achText, text, sizeof text);
            plat::tracef(traceLog(), plat::kTraceError, "Exception: %s", text);
        }
        // A change repeated on the administrator connection fails there, while the caller looks at
        // the user's connection, so the error is copied across.
        if (!block && connection && connection->lAdminRecord && connection->userConnection &&
            connection->userConnection != connection)
            std::memcpy(connection->userConnection->session.errorDesc, target, sizeof(VyxErrorBlock));
    }
    if (connection && connection->session.lSessionLog == 1) {
        const LibSession* s = &connection->session;
        vyxdmobj_TraceLogRscFormatMsgSession(1, s, plat::ModuleHandle{}, kMsgRepositoryException,
                                             static_cast<int>(exception.errorId()), exception.name().c_str());
        vyxdmobj_TraceLogRscFormatMsgSession(1, s, plat::ModuleHandle{}, kMsgExceptionPlace, sourceFile ? sourceFile : "", line);
        for (const auto& text : exception.texts()) {
            vyxdmobj_TraceLogPrintfMessageSession(1, s, "\t%s\n", text.c_str());
            plat::tracef(traceLog(), plat::kTraceError, "Exception: %s", text.c_str());
        }
        int index = 0;
        for (const auto& location : exception.locations())
            vyxdmobj_TraceLogPrintfMessageSession(1, s, "\t%d: %s\n", index++, location.c_str());
    }
    // The error id is ORed in unmasked, so it has to fit the bits the facility leaves clear.
    HRESULT hr = static_cast<HRESULT>(static_cast<std::uint32_t>(kRepositoryFacility) |
                                      static_cast<std::uint32_t>(exception.errorId()));
    if (result)
        *result = hr;
    return hr;
}

HRESULT vyxobjhf_FillOutHFVyxError(HRESULT* result, VyxErrorBlock* block, const char* text)
{
    // Only the low 16 bits of E_FAIL are kept, 0x80004005 giving 0x4005, so its own upper bits do
    // not mix with the facility.
    HRESULT hr = static_cast<HRESULT>(static_cast<std::uint32_t>(kRepositoryFacility) |
                                      static_cast<std::uint32_t>(E_FAIL & 0xFFFF));
    if (block) {
        // Formatted in a local block first, so the caller's block receives only the finished
        // message.
        VyxErrorBlock message{};
        vyxdmerror_formatArgs(&message, kLayerTextError, text ? text : "");
        char formatted[513] = {};
        vyxdmerror_formatVyxMsg(formatted, sizeof formatted, &message);
        block->dwSource = kVyxErrorSourceComponent3;
        block->lNativeCode = E_FAIL;
        std::memset(block->achText, 0, sizeof block->achText);
        std::memcpy(block->achText, formatted, sizeof formatted);
    }
    plat::tracef(traceLog(), plat::kTraceError, "Error: %s", text ? text : "");
    if (result)
        *result = hr;
    return hr;
}
