// imaging/api/frame.h — the one frame every export of the toolkit follows.
//
// An export reports its entry to the trace hook, checks its arguments in its
// own order (the return record first, then handles, then outputs, then its
// own checks; the first failure ends the checks), runs its internal
// operations, turns the error chain that comes back into a return code,
// stores the code in the caller's rcStruct, reports its exit and returns the
// code:
//
//     ExportFrame call("simtdoc", 0x70411, rc);
//     Document* doc = nullptr;
//     if (call.handle(docHandle, kSimKindDocument, doc) && call.output(count))
//         call.run(doc->countPages(*count), __LINE__);
//     return call.finish();
#pragma once

#include "imaging/api/export.h"
#include "imaging/api/vexaapi.h"
#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

// The trace hook: level, event id, component, then count triples (kind 1 a
// value of the size given, kind 2 the data it points to). It records
// nothing and always answers 0; nothing depends on its answer.
struct TraceArgument {
    std::uint32_t kind;
    std::uint32_t size;
    const void* value;
};
int TraceHook(std::uint32_t level, std::uint32_t event, std::uint32_t component, std::uint32_t count,
              const TraceArgument* arguments);

// The return code of an error chain: the error table for errors (6307 for a
// code it lacks), the warning table for warnings (0, after a bad-value
// record, for one it lacks).
std::int32_t ReturnCodeFromError(Error chain);

class ExportFrame {
public:
    ExportFrame(const char* family, std::uint32_t entryEvent, rcStruct* rc);

    // The checks; each is false once a check has failed.
    bool returnRecord();
    template <class T>
    bool handle(SimHandle h, std::uint32_t kind, T*& object)
    {
        Export* found = nullptr;
        if (!checkHandle(h, kind, found))
            return false;
        object = static_cast<T*>(found);
        return true;
    }
    bool output(const void* pointer);
    // A family's own check: false (and the code kept) when the condition fails.
    bool require(bool condition, std::int32_t code, int line);

    // An internal operation's result, chained with the export's call site.
    // False once the chain holds an error: the remaining steps are skipped.
    bool run(Error result, int line);
    bool ok() const { return checkCode_ == 0 && !isError(chain_); }

    std::int32_t finish();

private:
    bool checkHandle(SimHandle h, std::uint32_t kind, Export*& object);
    bool fail(std::int32_t code, int line);

    const char* family_;
    std::uint32_t entryEvent_;
    rcStruct* rc_;
    std::int32_t checkCode_ = 0;
    Error chain_ = 0;
};

} // namespace vexa
