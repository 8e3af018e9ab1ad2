// imaging/api/vexaapi.h — the imaging toolkit's exported interface: the
// caller's return-code record, the kinds of the handles it hands out, and
// the return codes every export may give.
//
// Every export takes the caller's rcStruct last, stores its return code in
// it and returns the same code. Handles are ids of the toolkit's table of
// live objects: a stale or made-up handle is refused with 3020, never
// followed.
#pragma once

#include <cstdint>

// The caller's return-code record. The toolkit writes returnCode and nothing
// else; size is the caller's (it may be larger than this).
struct rcStruct {
    std::uint32_t size;
    std::int32_t returnCode;
};

using SimHandle = std::uint32_t;

// Kinds of the exported objects; an object is of its own kind and of each
// kind above it (a page is a resource, a buffer source with completion a
// buffer source, a byte source and a source).
enum : std::uint32_t {
    kSimKindDSManager = 0,
    kSimKindDocument = 1,
    kSimKindPage = 2,
    kSimKindImage = 3,
    kSimKindPresText = 4,
    kSimKindPresObject = 5,       // abstract
    kSimKindResource = 6,         // abstract
    kSimKindFileSource = 7,
    kSimKindBufferSource = 8,
    kSimKindBufferSourceWithCompletion = 9,
    kSimKindByteSource = 10,      // also the pipe source
    kSimKindSource = 11,          // abstract
    kSimKindResourceRef = 12,
    kSimKindDisplay = 13,
    kSimKindOtherByteSource = 14,
    kSimKindGraphic = 15,
    kSimKindNotifier = 255,       // internal, never handed out
};

// Return codes of the checks every export makes.
enum : std::int32_t {
    kSimOk = 0,
    kSimNoReturnRecord = 3002,     // rcStruct is null
    kSimReservedNotZero = 3004,
    kSimBadOption = 3005,
    kSimBadHandle = 3020,          // null, stale or of the wrong kind
    kSimNoOutput = 6308,           // a required output pointer is null
    kSimUnknownError = 6307,
};

// A code-paged name as the interface passes it: text (not zero-terminated),
// its length and its code page.
struct SIMNLSNAME {
    const char* text;
    std::uint32_t length;
    std::uint32_t codePage;
};

// Buffer modes of the buffer-source exports: the source reads the caller's
// block in place (refer), takes it over and frees it (adopt; also when the
// call fails), or copies it.
enum : std::uint32_t {
    kSimBufferRefer = 0,
    kSimBufferAdopt = 1,
    kSimBufferCopy = 2,
};

// A format as SimTbsGetDSMgrFormats hands it out: its name and the name of
// its module (empty for the built-in module), each a zero-terminated text
// in its own memory-library block, and its value word. The array and the
// texts go back with SimTbsFreeDSMgrFormats.
struct SimDSFormatEntry {
    char* name;
    char* moduleName;
    std::uint32_t attribute;
};

#include "platform/export.h"

extern "C" {

// Set-up, version, environment values, code pages and memory.
QAN_EXPORT std::int32_t SimTbsInitialize(std::uint32_t option, const char* fontMapFile, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsTerminate(rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryVersion(std::uint32_t* version, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryEnvVar(std::uint32_t id, void* value, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetEnvVar(std::uint32_t id, std::uint32_t value, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCodePageTranslateString(std::uint32_t from, std::uint32_t to, char* buffer,
                                                      std::uint16_t length, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsAllocMem(std::uint32_t size, void** block, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsAllocMem16(std::uint32_t size, void** block, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsReallocMem(std::uint32_t size, void** block, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsFreeMem(void** block, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCopyMem(void* target, const void* source, std::uint32_t count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsMoveMem(void* target, const void* source, std::uint32_t count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetMem(void* target, std::uint16_t value, std::uint32_t count, rcStruct* rc);

// Byte sources.
QAN_EXPORT std::int32_t SimTbsCreateByteFileSrc(const char* fileName, std::uint32_t flags, SimHandle* source,
                                                rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateByteBufferSrc(void* data, std::uint32_t length, std::uint32_t mode,
                                                  SimHandle* source, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsAppendByteBufferSrc(SimHandle source, void* data, std::uint32_t length,
                                                  std::uint32_t mode, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetByteSrcComplete(SimHandle source, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsReadByteSrc(SimHandle source, void* buffer, std::uint32_t count,
                                          std::uint32_t* delivered, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSeekByteSrc(SimHandle source, std::int32_t offset, std::uint32_t origin,
                                          std::uint32_t* position, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQuerySrcLength(SimHandle source, std::uint32_t* length, std::uint32_t unused,
                                             rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCloneByteSrc(SimHandle source, SimHandle* clone, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDuplicateByteSrc(SimHandle source, SimHandle* duplicate, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroySrc(SimHandle source, rcStruct* rc);

// Data-stream managers: the formats the toolkit reads and writes, and the
// one a source holds. Registering modules and formats is accepted and
// changes nothing: the formats are the toolkit's own (and those of module
// libraries its configuration names).
QAN_EXPORT std::int32_t SimTbsCreateDSMgr(SimHandle* manager, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroyDSMgr(SimHandle manager, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetDSMgrFormats(SimHandle manager, SimDSFormatEntry** formats, std::uint32_t* count,
                                              rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsFreeDSMgrFormats(SimDSFormatEntry* formats, std::uint32_t count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRegisterDSMgrModule(const char* moduleName, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRegisterDSMgrFormats(SimHandle manager, const char* formatNames, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDeregisterDSMgrFormats(SimHandle manager, const char* formatNames, rcStruct* rc);
// The name of the format the source holds, in a memory-library block the
// caller frees with SimTbsFreeMem; the source keeps its position.
QAN_EXPORT std::int32_t SimTbsDetermineDSFormat(SimHandle source, SimHandle manager, char** formatName,
                                                rcStruct* rc);

} // extern "C"
