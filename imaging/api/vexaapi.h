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

// Client callbacks: three values, the last the user data of the registration.
// Objects reach the client as their handles. The resource lookup (event 5)
// gives a SIMNLSNAME and a pointer-sized answer place holding 0; the client
// may write there the handle of a page or presentation object of its own,
// free-standing, which the toolkit then takes over. Any other answer is
// refused and the resource stays unresolved.
using SimNotifyCallback = void (*)(std::uintptr_t first, std::uintptr_t second, std::uintptr_t userData);

// What a client passes to register a callback. The client builds it in its
// own memory and it is never stored or sent, so the callback and the user
// data are native fields.
struct SimNotificationRecord {
    std::uint32_t type;
    SimNotifyCallback callback;
    std::uintptr_t userData;
    std::uint32_t freeUserData;   // non-zero: userData is a block of the memory library the notifier frees
};

// Sizes, positions and resolutions cross the interface as fractions.
struct SimRational {
    std::int32_t numerator;
    std::int32_t denominator;
};

// A position (x, y), a size (width, height) or a resolution (across, down).
struct SimRationalPair {
    SimRational x;
    SimRational y;
};

// An area of a page in one unit, from the page's top-left corner; width and
// height both 0 stand for the whole page.
struct SimRegion {
    std::uint32_t unit;
    SimRational x, y, width, height;
};

// Tolerances of a rendering, in percent, and whether it keeps to the
// requested fit.
struct SimFidelity {
    std::uint32_t unused;
    std::uint32_t flag;
    std::uint16_t upperTolerance;
    std::uint16_t lowerTolerance;
};

struct SimLevelSetting {
    std::uint32_t type;    // 0, 1 or 2
    std::uint32_t value;   // 0 to 254
};

// The presentation objects a rendering is limited to: with count 1 the
// reference is one object's handle, with more it points to count handles.
struct SimObjectSelection {
    std::uint32_t type;   // 0
    std::uint32_t count;
    std::uintptr_t reference;
};

struct SimProcessingOrder {
    const SimLevelSetting* levels;
    const SimObjectSelection* selection;
    std::uint16_t levelCount;
    std::uint16_t selectionCount;   // 1 when selection is set
};

// A rectangle of device pixels, and a point of a display.
struct SimRect {
    std::int32_t x, y, width, height;
};
struct SimPoint {
    std::int32_t x, y;
};

// A presentation text as plain text; the text and the record are blocks the
// client frees with SimTbsFreeMem.
struct SimTextRecord {
    char* text;
    std::uint32_t length;
    std::uint32_t recordConstant;   // always 20
    std::uint32_t fontValue1;
    std::uint32_t fontValue2;
    std::uint32_t fontValue3;
    std::uint32_t codePage;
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

// Documents: read from a source in a format the manager knows or finds,
// or built empty; their pages, name and caller data, and a source that
// writes them in a format.
QAN_EXPORT std::int32_t SimTbsCreateDoc(const SIMNLSNAME* name, const SimNotificationRecord* records,
                                        std::uint16_t count, SimHandle* document, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateDocFromSource(SimHandle source, SimHandle manager, const char* formatName,
                                                  void* parserData, std::uint32_t parseOption,
                                                  const SimNotificationRecord* records, std::uint16_t count,
                                                  SimHandle* document, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroyDoc(SimHandle document, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryNumDocPages(SimHandle document, std::uint32_t* count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryDocPage(SimHandle document, std::uint32_t index, SimHandle* page, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryNumDocResources(SimHandle document, std::uint32_t* count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsInsertDocPage(SimHandle document, SimHandle page, std::uint32_t* index, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRemoveDocPage(SimHandle document, SimHandle page, rcStruct* rc);
// The text is a block the caller frees with SimTbsFreeMem.
QAN_EXPORT std::int32_t SimTbsGetDocName(SimHandle document, SIMNLSNAME* name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetDocName(SimHandle document, const SIMNLSNAME* name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetDocData(SimHandle document, void** data, std::uint32_t* length, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetDocData(SimHandle document, void* data, std::uint32_t length, std::uint32_t adopt,
                                         rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateDSSrcFromDoc(SimHandle document, SimHandle manager, const char* formatName,
                                                 void* generatorData, std::uint32_t flags, SimHandle* source,
                                                 rcStruct* rc);

// Pages: made empty at 1440 pixels an inch, copied, asked and edited.
QAN_EXPORT std::int32_t SimTbsCreatePage(const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                                         std::uint32_t flag, const SimNotificationRecord* records,
                                         std::uint16_t count, SimHandle* page, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsClonePage(SimHandle page, SimHandle* clone, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDuplicatePage(SimHandle page, SimHandle* copy, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroyPage(SimHandle page, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageExtents(SimHandle page, std::uint32_t unit, SimRationalPair* size,
                                               rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageByteSize(SimHandle page, std::uint32_t* bytes, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageMaxBitsPerPixel(SimHandle page, std::uint32_t* bits, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageMaxColorSpace(SimHandle page, std::uint32_t* colourSpace, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageOwner(SimHandle page, SimHandle* document, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryNumPagePresObj(SimHandle page, std::uint32_t* count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPagePresObj(SimHandle page, std::uint32_t index, SimHandle* object, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryNumPageResources(SimHandle page, std::uint32_t* count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPageResource(SimHandle page, std::uint32_t index, SimHandle* resource,
                                                rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRegisterPageNotification(SimHandle page, const SimNotificationRecord* records,
                                                       std::uint16_t count, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPageExtents(SimHandle page, std::uint32_t unit, const SimRationalPair* size,
                                             rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRotatePage(SimHandle page, std::int32_t degrees, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRotatePagePresObj(SimHandle page, SimHandle object, std::int32_t degrees, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCropPage(SimHandle page, std::uint32_t unit, const SimRationalPair* position,
                                       const SimRationalPair* size, const SimNotificationRecord* notification,
                                       rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsInsertPagePresObj(SimHandle page, SimHandle object, std::uint32_t unit,
                                                const SimRationalPair* position, const SimRationalPair* size,
                                                const SimRationalPair* offset, std::uint32_t mapping,
                                                std::uint32_t flag, std::uint32_t* index, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRemovePagePresObj(SimHandle page, SimHandle object, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPagePresObjArea(SimHandle page, SimHandle object, std::uint32_t unit,
                                                   SimRationalPair* position, SimRationalPair* size,
                                                   SimRationalPair* offset, std::uint32_t* mapping, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPagePresObjArea(SimHandle page, SimHandle object, std::uint32_t unit,
                                                 const SimRationalPair* position, const SimRationalPair* size,
                                                 const SimRationalPair* offset, std::uint32_t mapping,
                                                 std::uint32_t flag, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsInsertPageResource(SimHandle page, SimHandle resource, std::uint32_t* index,
                                                 rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRemovePageResource(SimHandle page, SimHandle resource, std::uint32_t flags,
                                                 rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetPageName(SimHandle page, SIMNLSNAME* name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPageName(SimHandle page, const SIMNLSNAME* name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetPageData(SimHandle page, void** data, std::uint32_t* length, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPageData(SimHandle page, void* data, std::uint32_t length, std::uint32_t adopt,
                                          rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPageMixOption(SimHandle page, std::uint32_t option, rcStruct* rc);
// A page rendered into bytes. An area that holds no pixel answers 3402 and
// still hands out a source (empty, complete): the caller destroys it also
// then.
QAN_EXPORT std::int32_t SimTbsCreateByteSrcFromPage(
    SimHandle page, SimRegion* region, std::uint32_t sizeUnit, SimRationalPair* size, std::uint32_t resolutionUnit,
    SimRationalPair* resolutions, std::uint16_t candidates, std::uint32_t flags, std::int32_t rotation,
    std::uint16_t components, std::uint16_t bitsPerComponent, std::uint16_t lineAlignment, const char* compression,
    std::uint32_t colourSpace, std::uint32_t reserved, std::uint32_t bilevelOption, const SimFidelity* fidelity,
    const SimProcessingOrder* order, SimHandle* source, std::uint32_t* bytesPerLine, std::uint32_t* lineCount,
    std::uint32_t reserved2, rcStruct* rc);

// Displays: a page prepared for a device and drawn into its context (a
// plat::gdi::Dc) and window (a plat::gdi::Window).
QAN_EXPORT std::int32_t SimTbsCreateDspFromPage(std::uint32_t unused, SimHandle page, const SimRegion* region,
                                                std::uint32_t resolutionUnit, const SimRationalPair* resolution,
                                                std::int32_t width, std::int32_t height, std::uint32_t scaleOption,
                                                const SimFidelity* fidelity, const SimProcessingOrder* order,
                                                SimHandle* display, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateDspFromPresObj(std::uint32_t unused, SimHandle object, const SimRegion* region,
                                                   std::uint32_t resolutionUnit, const SimRationalPair* resolution,
                                                   std::int32_t width, std::int32_t height, std::uint32_t scaleOption,
                                                   const SimFidelity* fidelity, const SimProcessingOrder* order,
                                                   SimHandle* display, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroyDsp(SimHandle display, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDisplayDsp(SimHandle display, void* deviceContext, void* window,
                                         const SimRect* destination, const SimPoint* position, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDisplayDsp2(SimHandle display, void* deviceContext, void* window,
                                          const SimRect* destination, const SimRect* source, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRealizePalette(std::uint32_t unused, void* deviceContext, std::uint32_t unused2,
                                             rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsNegateDsp(SimHandle display, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsRotateDsp(SimHandle display, std::int32_t degrees, std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryDspExtents(SimHandle display, std::uint32_t unit, SimRationalPair* size,
                                              rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryDspResolution(SimHandle display, std::uint32_t unit, SimRationalPair* resolution,
                                                 rcStruct* rc);

// Images made from the client's pixels or a source's, and how they are
// delivered. The compression name is a block the caller frees with
// SimTbsFreeMem.
QAN_EXPORT std::int32_t SimTbsCreateImg(const SIMNLSNAME* name, std::uint16_t bitsPerPixel, std::uint32_t sizeUnit,
                                        const SimRationalPair* size, std::uint32_t resolutionUnit,
                                        const SimRationalPair* resolution, const char* compression, void* data,
                                        std::uint32_t length, std::uint16_t lineAlignment, std::uint8_t* palette,
                                        std::uint32_t flags, std::uint32_t colourModel, SimHandle* image,
                                        std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateImgFromSource(const SIMNLSNAME* name, std::uint16_t bitsPerPixel,
                                                  std::uint32_t sizeUnit, const SimRationalPair* size,
                                                  std::uint32_t resolutionUnit, const SimRationalPair* resolution,
                                                  const char* compression, SimHandle source,
                                                  std::uint16_t lineAlignment, std::uint8_t* palette,
                                                  std::uint32_t flags, std::uint32_t colourModel, SimHandle* image,
                                                  std::uint32_t reserved, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryImgBitsPerPixel(SimHandle image, std::uint16_t* bits, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryImgBytesPerLine(SimHandle image, std::uint16_t alignment, std::uint32_t* bytes,
                                                   rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetImgCompression(SimHandle image, char** name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetImgCompression(SimHandle image, const char* name, std::uint32_t flags, rcStruct* rc);

// Any presentation object: its owner, name, type, extents and resolution.
QAN_EXPORT std::int32_t SimTbsQueryPresObjOwner(SimHandle object, SimHandle* page, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsDestroyPresObj(SimHandle object, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsGetPresObjName(SimHandle object, SIMNLSNAME* name, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPresObjType(SimHandle object, std::uint32_t* type, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPresObjExtents(SimHandle object, std::uint32_t unit, SimRationalPair* size,
                                                  rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryPresObjResolution(SimHandle object, std::uint32_t unit,
                                                     SimRationalPair* resolution, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsSetPresObjResolution(SimHandle object, std::uint32_t unit,
                                                   const SimRationalPair* resolution, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsScalePresObj(SimHandle object, std::uint32_t unit, const SimRationalPair* size,
                                           std::uint32_t option, std::uint32_t reserved, rcStruct* rc);

// Resources: copies, highlights and masks, and references by name.
QAN_EXPORT std::int32_t SimTbsDuplicateResource(SimHandle resource, SimHandle* copy, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateHighlightResource(const SIMNLSNAME* name, std::uint32_t unit,
                                                      const SimRationalPair* size, const std::uint8_t* colour,
                                                      SimHandle* resource, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateMaskResource(const SIMNLSNAME* name, std::uint32_t unit,
                                                 const SimRationalPair* size, SimHandle* resource, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsCreateResRef(const SIMNLSNAME* name, std::uint32_t type, std::uint16_t level,
                                           SimHandle* reference, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryResRefLevel(SimHandle reference, std::uint16_t* level, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryResRefType(SimHandle reference, std::uint32_t* type, rcStruct* rc);
QAN_EXPORT std::int32_t SimTbsQueryResRefResource(SimHandle reference, SimHandle* resource, rcStruct* rc);

// A presentation text as plain text: one record, freed with its text by
// SimTbsFreeMem.
QAN_EXPORT std::int32_t SimTbsCreateTextFromPText(SimHandle text, SimTextRecord** records, std::uint32_t* count,
                                                  std::uint32_t layout1, std::uint32_t layout2, rcStruct* rc);

} // extern "C"
