// library/libmgtrace.h — the trace log of the library manager and the
// entry, exit and result traces of its exported functions. Internal to
// QanLibMg.
#pragma once

#include "platform/tracelog.h"
#include "platform/types.h"

#include <new>

namespace libmg {

QanTraceLog& trace() noexcept;

// Traces entry now and exit when the call ends; result() traces the result.
class TracedCall {
public:
    explicit TracedCall(const char* function) noexcept : scope_(trace(), function) {}
    HRESULT result(HRESULT hr) noexcept
    {
        plat::tracef(trace(), plat::kTraceEntry, "Return: %d", static_cast<int>(hr));
        return hr;
    }

private:
    plat::TraceScope scope_;
};

// Runs an exported function's body; nothing thrown leaves it.
template <class Body>
HRESULT guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace libmg

#define LIBMG_ERROR(text) QAN_TRACE_ERROR(::libmg::trace(), (text))
