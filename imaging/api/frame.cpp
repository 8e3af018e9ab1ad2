// imaging/api/frame.cpp — the export frame and the return-code tables.

#include "imaging/api/frame.h"

#include <algorithm>
#include <iterator>

#undef VEXA_UNIT
#define VEXA_UNIT "errorsb"

namespace vexa {

namespace {

constexpr std::uint32_t kTraceLevel = 1;
constexpr std::uint32_t kTraceComponent = 15;

struct CodeMapping {
    std::uint16_t internal;
    std::int32_t returnCode;
};

constexpr CodeMapping kErrorTable[] = {
    {1, 5001},    {3, 5010},    {5, 6333},    {6, 6303},    {10, 6304},   {11, 6347},   {16, 3030},
    {257, 6342},  {258, 6350},  {512, 3070},  {515, 3072},  {516, 3070},  {518, 6352},  {519, 3025},
    {520, 3070},  {521, 3030},  {522, 6353},  {768, 6304},  {849, 6301},  {1024, 6301}, {1025, 5011},
    {1026, 5011}, {1027, 3072}, {1104, 6301}, {1105, 3400}, {1106, 6303}, {1107, 6303}, {1108, 6301},
    {1109, 6354}, {1280, 6301}, {1312, 6303}, {1313, 6303}, {1317, 6333}, {1344, 6303}, {1345, 6303},
    {1360, 6303}, {1381, 6303}, {1382, 6303}, {1552, 6303},
};

constexpr CodeMapping kWarningTable[] = {
    {4, 3401}, {12, 3400}, {17, 0}, {1025, 5011}, {1026, 5011}, {1027, 6338}, {1108, 0}, {1109, 6354}, {1313, 0},
};

const CodeMapping* lookUp(const CodeMapping* first, const CodeMapping* last, std::uint16_t code)
{
    const CodeMapping* found = std::find_if(first, last, [&](const CodeMapping& m) { return m.internal == code; });
    return found == last ? nullptr : found;
}

} // namespace

int TraceHook(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const TraceArgument*) { return 0; }

std::int32_t ReturnCodeFromError(Error chain)
{
    if (chain == 0)
        return 0;
    const std::uint16_t code = codeOf(chain);
    if (isError(chain)) {
        const CodeMapping* m = lookUp(std::begin(kErrorTable), std::end(kErrorTable), code);
        const std::int32_t rc = m ? m->returnCode : kSimUnknownError;
        vexamem_CreateError(kVexaSeverityError, code, static_cast<std::uint32_t>(rc), 0, __LINE__, VEXA_UNIT);
        return rc;
    }
    const CodeMapping* m = lookUp(std::begin(kWarningTable), std::end(kWarningTable), code);
    if (!m)
        makeError(kErrBadValue, VEXA_UNIT, __LINE__);   // an unknown warning is a fault of its own
    const std::int32_t rc = m ? m->returnCode : 0;
    vexamem_CreateError(kVexaSeverityWarning, code, static_cast<std::uint32_t>(rc), 0, __LINE__, VEXA_UNIT);
    return rc;
}

ExportFrame::ExportFrame(const char* family, std::uint32_t entryEvent, rcStruct* rc)
    : family_(family), entryEvent_(entryEvent), rc_(rc)
{
    const TraceArgument rcArgument{1, 4, &rc_};
    TraceHook(kTraceLevel, entryEvent_, kTraceComponent, 1, &rcArgument);
}

bool ExportFrame::fail(std::int32_t code, int line)
{
    if (checkCode_ == 0) {
        checkCode_ = code;
        vexamem_CreateError(kVexaSeverityError, 0, static_cast<std::uint32_t>(code), 0, line, family_);
    }
    return false;
}

bool ExportFrame::returnRecord()
{
    if (checkCode_)
        return false;
    if (!rc_) {
        checkCode_ = kSimNoReturnRecord;   // nothing can be stored: the code is only returned
        return false;
    }
    return true;
}

bool ExportFrame::checkHandle(SimHandle h, std::uint32_t kind, Export*& object)
{
    if (!returnRecord())
        return false;
    Export* found = Export::fromHandle(h);
    if (!Export::isKindOf(found, kind))
        return fail(kSimBadHandle, __LINE__);
    object = found;
    return true;
}

bool ExportFrame::output(const void* pointer)
{
    if (!returnRecord())
        return false;
    return pointer ? true : fail(kSimNoOutput, __LINE__);
}

bool ExportFrame::require(bool condition, std::int32_t code, int line)
{
    if (!returnRecord())
        return false;
    return condition ? true : fail(code, line);
}

bool ExportFrame::run(Error result, int line)
{
    if (!ok() || !rc_)
        return false;
    if (result == 0)
        return true;
    Error passed = 0;
    const bool stop = passOn(passed, result, family_, line);
    // A warning does not end the export, but a later error replaces it.
    if (!isError(chain_))
        chain_ = passed;
    return !stop;
}

std::int32_t ExportFrame::finish()
{
    std::int32_t code = checkCode_;
    if (code == 0 && chain_ != 0)
        code = ReturnCodeFromError(chain_);
    if (rc_)
        rc_->returnCode = code;
    const TraceArgument exitArgument{1, 4, &code};
    TraceHook(kTraceLevel, entryEvent_ + 1, kTraceComponent, 1, &exitArgument);
    return code;
}

} // namespace vexa
