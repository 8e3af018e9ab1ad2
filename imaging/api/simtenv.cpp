// imaging/api/simtenv.cpp — the exports that start and stop the toolkit, its
// version and environment values, code-page translation and memory.

#include "imaging/api/apiargs.h"
#include "imaging/api/codepage.h"
#include "imaging/api/device.h"
#include "imaging/api/file.h"
#include "imaging/api/frame.h"
#include "imaging/api/toolkitenv.h"
#include "imaging/api/vexaapi.h"
#include "imaging/datastreams/dsmgr.h"
#include "imaging/raster/ptextren.h"

#include <atomic>

#undef VEXA_UNIT
// Starts and stops the toolkit's shared parts and offers process-wide services beside them.
// Start-up is a chain in which call.run stops at the first error, with memory management started
// first and, in the terminate export, stopped last. The environment values sit in atomics that the
// query and set exports share with three accessors in vexa, so toolkit code reads what a client
// last set. The memory exports check their arguments and leave the work to the vexamem functions,
// reporting under a unit name of their own.
#define VEXA_UNIT "simtenv"

namespace vexa {
namespace {

constexpr const char* kMemUnit = "simtmem";
constexpr const char* kConfigUnit = "config";
constexpr std::uint32_t kVersion = 8;

constexpr std::int32_t kSimFileNotFound = 3072;
constexpr std::int32_t kSimBadEnvironmentId = 6300;
constexpr std::int32_t kSimNoBuffer = 6341;
constexpr std::int32_t kSimNoTarget = 6310;
constexpr std::int32_t kSimNoSource = 6309;

// Process-wide values, kept across a terminate and a new start.
std::atomic<std::uint16_t> gQuantisationFactor{100};
// Both indices stay within 0 to 15, which SimTbsSetEnvVar enforces; the accessors below rely on it
// and check nothing.
std::atomic<std::uint32_t> gForegroundIndex{1};
std::atomic<std::uint32_t> gBackgroundIndex{0};

// A refused value is reported under the config unit. An id out of range takes the other way,
// through call.require.
Error refusedValue() { return makeError(kErrBadArgument, kConfigUnit, __LINE__, 1); }

} // namespace

// The environment's own start: nothing to prepare on this platform.
Error SimtEnv::initHook() { return 0; }

// Each accessor is one atomic load, so it may run while another thread sets a value. Two calls are
// not a joint snapshot: a change can fall between them.
std::uint16_t jpegQuantisationFactor() { return gQuantisationFactor; }
std::uint32_t bilevelForegroundIndex() { return gForegroundIndex; }
std::uint32_t bilevelBackgroundIndex() { return gBackgroundIndex; }

} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsInitialize(std::uint32_t option, const char* fontMapFile, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70000, rc);
    // Refused before anything is started, so a bad option leaves nothing to stop.
    if (!call.require(option <= 1, kSimBadOption, __LINE__))
        return call.finish();
    if (!call.run(vexamem_Start(), __LINE__))
        return call.finish();
    // A font-mapping file that cannot be opened is dropped: the toolkit
    // starts without one and says so with 3072, unless a later step fails.
    bool fontMapMissing = false;
    if (fontMapFile) {
        // The file is opened only to learn whether it can be, and closed at once:
        // DSMgr::initialize is given the path, not the open file.
        File map(fontMapFile);
        std::uint16_t result = 0;
        if (Error e = map.open(result, 0, kOpenExisting, kAccessReadShareRead)) {
            makeError(0, VEXA_UNIT, __LINE__, 0, e);
            fontMapMissing = true;
        } else {
            map.close();
        }
    }
    // The data-stream manager's tables and the font mapping (none when the
    // file could not be opened), then the shared drawing resource and the
    // description of its device.
    if (call.run(SimtEnv::initHook(), __LINE__) &&
        call.run(DSMgr::initialize(fontMapMissing ? nullptr : fontMapFile), __LINE__) &&
        call.run(SysRes::startShared(), __LINE__) && call.run(PTextRen::initialize(), __LINE__)) {
        // A SysRes is made only after startShared has succeeded, and its own error is looked at
        // before the device description is started from it. It is destroyed at the end of this
        // block.
        SysRes holder;
        if (call.run(holder.pendingError(), __LINE__))
            call.run(DevInfo::startGlobal(holder), __LINE__);
    }
    const std::int32_t code = call.finish();
    // An error from a start-up step keeps its own code, and 3072 is reported only when there was
    // none. finish() has already run, so the record is set by hand to agree with the returned
    // value.
    if (code == 0 && fontMapMissing) {
        rc->returnCode = kSimFileNotFound;
        return kSimFileNotFound;
    }
    return code;
}

std::int32_t SimTbsTerminate(rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70002, rc);
    // Nothing is stopped unless the frame accepts the return record.
    if (call.returnRecord()) {
        // The renderer and the device description go before the shared drawing resource, since
        // both were started after it. Memory was the first to start and so is the last to stop.
        PTextRen::terminate();
        DevInfo::stopGlobal();
        SysRes::stopShared();
        DSMgr::shutdown();
        vexamem_Stop();
    }
    return call.finish();
}

std::int32_t SimTbsQueryVersion(std::uint32_t* version, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70008, rc);
    if (call.output(version))
        *version = kVersion;
    return call.finish();
}

std::int32_t SimTbsQueryEnvVar(std::uint32_t id, void* value, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70004, rc);
    if (call.output(value) && call.require(id <= 2, kSimBadEnvironmentId, __LINE__)) {
        // The width written depends on the id: 16 bits for 0, 32 bits for 1 and 2. value has to
        // point to a variable of that size; a 32-bit one queried with id 0 keeps its other two
        // bytes.
        if (id == 0)
            *static_cast<std::uint16_t*>(value) = gQuantisationFactor;
        else
            *static_cast<std::uint32_t*>(value) = id == 1 ? gForegroundIndex.load() : gBackgroundIndex.load();
    }
    return call.finish();
}

std::int32_t SimTbsSetEnvVar(std::uint32_t id, std::uint32_t value, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70006, rc);
    if (call.require(id <= 2, kSimBadEnvironmentId, __LINE__)) {
        if (id == 0) {
            const auto factor = static_cast<std::uint16_t>(value & 0xFFFF);
            // Both ends are included, so 0 and 256 are refused. A refused value leaves the old one
            // in force.
            if (factor >= 1 && factor <= 255)
                gQuantisationFactor = factor;
            else
                call.run(refusedValue(), __LINE__);
        } else if (value <= 15) {
            (id == 1 ? gForegroundIndex : gBackgroundIndex) = value;
        } else {
            call.run(refusedValue(), __LINE__);
        }
    }
    return call.finish();
}

std::int32_t SimTbsCodePageTranslateString(std::uint32_t from, std::uint32_t to, char* buffer, std::uint16_t length,
                                           rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7000a, rc);
    // length has 16 bits, so one call covers at most 65535 bytes.
    if (call.require(buffer != nullptr, kSimNoBuffer, __LINE__))
        call.run(CodePage::translate(from, to, buffer, length), __LINE__);
    return call.finish();
}

std::int32_t SimTbsAllocMem(std::uint32_t size, void** block, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x70100, rc);
    if (call.require(size != 0, kSimBadLength, __LINE__) && call.output(block))
        call.run(vexamem_Allocate(size, block, __LINE__, kMemUnit), __LINE__);
    return call.finish();
}

std::int32_t SimTbsAllocMem16(std::uint32_t size, void** block, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x70102, rc);
    if (call.require(size != 0, kSimBadLength, __LINE__) && call.output(block))
        call.run(vexamem_Allocate2(size, block, __LINE__, kMemUnit), __LINE__);
    return call.finish();
}

std::int32_t SimTbsReallocMem(std::uint32_t size, void** block, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x7010a, rc);
    // The old block must exist: unlike C's realloc, a null block is refused and not taken as a
    // request for a new one. *block is read only after block itself has passed.
    if (call.require(size != 0, kSimBadLength, __LINE__) && call.output(block) && call.output(*block))
        call.run(vexamem_Reallocate(size, block, __LINE__, kMemUnit), __LINE__);
    return call.finish();
}

std::int32_t SimTbsFreeMem(void** block, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x70106, rc);
    // A null block is an error here, where C's free would accept it.
    if (call.output(block) && call.output(*block))
        call.run(vexamem_Free(block, __LINE__, kMemUnit), __LINE__);
    return call.finish();
}

std::int32_t SimTbsCopyMem(void* target, const void* source, std::uint32_t count, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x70104, rc);
    // A count of 0 is no error, but the pointers are still checked first, so a null target fails
    // even when there is nothing to copy.
    if (call.require(target != nullptr, kSimNoTarget, __LINE__) && call.require(source != nullptr, kSimNoSource, __LINE__) &&
        count != 0)
        call.run(vexamem_Copy(target, source, count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsMoveMem(void* target, const void* source, std::uint32_t count, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x70108, rc);
    if (call.require(target != nullptr, kSimNoTarget, __LINE__) && call.require(source != nullptr, kSimNoSource, __LINE__) &&
        count != 0)
        call.run(vexamem_Move(target, source, count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsSetMem(void* target, std::uint16_t value, std::uint32_t count, rcStruct* rc)
{
    ExportFrame call(kMemUnit, 0x7010c, rc);
    // As with copying, a zero count is accepted once the target has passed, and nothing is
    // written.
    if (call.output(target) && count != 0)
        call.run(vexamem_Fill(target, value, count), __LINE__);
    return call.finish();
}

} // extern "C"
