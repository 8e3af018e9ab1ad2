// imaging/api/simtdmgr.cpp — the exports over data-stream managers: made
// and destroyed, their formats listed, and a source's format recognised.

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/frame.h"
#include "imaging/api/vexaapi.h"
#include "imaging/datastreams/dsmgr.h"

#include <cstring>

#undef VEXA_UNIT
// Wraps the data-stream manager in C exports that take and hand out handles. An export opens an
// ExportFrame, checks its arguments through it, resolves the handle to a DSMgr where it needs one,
// and returns what call.finish() gives. A manager made here lives until the destroy export deletes
// it, and the other exports look it up by handle in between. Format lists and recognised names
// leave as copies for the client, so listFormats and freeEntries have to agree on how an array is
// allocated and laid out.
#define VEXA_UNIT "simtdmgr"

namespace vexa {
namespace {

constexpr std::int32_t kSimNoManager = 6314;

// The four-argument overload in vexa does the copying; this one supplies the length and the unit.
// The copy belongs to whoever receives out, and is given back with vexamem_Free.
Error copyText(const Str& text, char*& out) { return vexa::copyText(text.text(), text.length(), out, VEXA_UNIT); }

// count must be the number listFormats reported: a smaller one leaves strings allocated, a larger
// one reads past the block. It also clears up an array that was filled only in part.
void freeEntries(SimDSFormatEntry* entries, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // vexamem_Free takes the address of a void pointer, so the typed members go through
        // locals.
        void* name = entries[i].name;
        void* module = entries[i].moduleName;
        vexamem_Free(&name, __LINE__, VEXA_UNIT);
        vexamem_Free(&module, __LINE__, VEXA_UNIT);
    }
    // The block goes last, because the string pointers are read out of it.
    void* block = entries;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

Error listFormats(const DSMgr& manager, SimDSFormatEntry*& out, std::uint32_t& count)
{
    DSFmtList formats(true);
    Error result = 0;
    if (passOn(result, manager.copyFormats(formats), VEXA_UNIT, __LINE__))
        return result;
    const std::uint32_t n = formats.count();
    void* block = nullptr;
    if (passOn(result, vexamem_Allocate(n * sizeof(SimDSFormatEntry), &block, __LINE__, VEXA_UNIT), VEXA_UNIT, __LINE__))
        return result;
    auto* entries = static_cast<SimDSFormatEntry*>(block);
    // Zeroed first so that a failure midway leaves null pointers for freeEntries, not stray ones:
    // with three formats and a failed copy in entry 1, entry 2 is still all null.
    std::memset(entries, 0, n * sizeof(SimDSFormatEntry));
    for (std::uint32_t i = 0; i < n; ++i) {
        const DSFormat& f = *formats.at(i);
        if (passOn(result, copyText(f.name(), entries[i].name), VEXA_UNIT, __LINE__) ||
            passOn(result, copyText(f.moduleName(), entries[i].moduleName), VEXA_UNIT, __LINE__)) {
            freeEntries(entries, n);
            return result;
        }
        entries[i].attribute = f.attribute();
    }
    // Set only once all entries are filled, so a failed listing leaves the caller's pointer and
    // count as they were.
    out = entries;
    count = n;
    return result;
}

// Registering and deregistering formats: the arguments are checked, and
// the tables stay as they are.
std::int32_t acceptRegistration(std::uint32_t event, SimHandle manager, const char* formatNames, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, event, rc);
    DSMgr* mgr = nullptr;
    // The names are tested only after the handle has resolved, so a call with both wrong reports
    // the handle.
    if (call.handle(manager, kSimKindDSManager, mgr))
        call.output(formatNames);
    return call.finish();
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateDSMgr(SimHandle* manager, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70300, rc);
    if (!call.output(manager))
        return call.finish();
    *manager = 0;
    auto* made = new DSMgr;
    if (!made) {
        call.run(makeError(kErrNoMemory, VEXA_UNIT, __LINE__), __LINE__);
    } else if (Error e = made->pendingError(); isError(e)) {
        // The error was read out of the manager before this delete, and the client keeps the zero
        // handle written above.
        delete made;
        call.run(e, __LINE__);
    } else {
        *manager = made->handle();
    }
    return call.finish();
}

std::int32_t SimTbsDestroyDSMgr(SimHandle manager, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70307, rc);
    DSMgr* mgr = nullptr;
    if (call.handle(manager, kSimKindDSManager, mgr))
        delete mgr;
    return call.finish();
}

std::int32_t SimTbsGetDSMgrFormats(SimHandle manager, SimDSFormatEntry** formats, std::uint32_t* count, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70302, rc);
    DSMgr* mgr = nullptr;
    if (!call.handle(manager, kSimKindDSManager, mgr) || !call.require(formats != nullptr, kSimNoFormatArray, __LINE__))
        return call.finish();
    *formats = nullptr;
    // The array pointer is already null here, so a call that lacks only count still leaves the
    // client a null array.
    if (call.output(count))
        call.run(listFormats(*mgr, *formats, *count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsFreeDSMgrFormats(SimDSFormatEntry* formats, std::uint32_t count, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70305, rc);
    if (call.require(formats != nullptr, kSimNoFormatArray, __LINE__))
        freeEntries(formats, count);
    return call.finish();
}

std::int32_t SimTbsRegisterDSMgrModule(const char* moduleName, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7030d, rc);
    call.output(moduleName);
    return call.finish();
}

std::int32_t SimTbsRegisterDSMgrFormats(SimHandle manager, const char* formatNames, rcStruct* rc)
{
    return acceptRegistration(0x70309, manager, formatNames, rc);
}

std::int32_t SimTbsDeregisterDSMgrFormats(SimHandle manager, const char* formatNames, rcStruct* rc)
{
    return acceptRegistration(0x7030b, manager, formatNames, rc);
}

std::int32_t SimTbsDetermineDSFormat(SimHandle source, SimHandle manager, char** formatName, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7030f, rc);
    // A zero manager has a code of its own, 6314, so it is told apart before the handles are
    // looked up; a zero source gives kSimBadHandle.
    if (!call.require(source != 0, kSimBadHandle, __LINE__) || !call.require(manager != 0, kSimNoManager, __LINE__) ||
        !call.output(formatName))
        return call.finish();
    *formatName = nullptr;
    DSMgr* mgr = nullptr;
    Source* src = nullptr;
    if (!call.handle(manager, kSimKindDSManager, mgr) || !call.handle(source, kSimKindByteSource, src))
        return call.finish();
    DSFormat* format = nullptr;
    if (call.run(mgr->determineFormat(src, format), __LINE__)) {
        // A run without error may still recognise nothing. That becomes kErrBadValue, so a null
        // name does not pass for success.
        if (!format)
            call.run(makeError(kErrBadValue, VEXA_UNIT, __LINE__), __LINE__);
        else
            call.run(copyText(format->name(), *formatName), __LINE__);
    }
    return call.finish();
}

} // extern "C"
