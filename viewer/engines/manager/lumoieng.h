// viewer/engines/manager/lumoieng.h — the engine manager's exports.
//
// The viewer opens files, gathers them into documents and shows their pages
// only through these twelve functions; the manager hands each request to the
// engine plug-in that owns the file (viewer/engines/manager/imageeng.h).
//
// Handles (server, document, file, page) are 32-bit ids of live objects: a
// handle of an object that is gone, or one made up, is refused with the bad
// handle error of the call (11 to 14) and never reaches freed memory.
// Arguments and results that may carry a text or record address (the value
// of qzImgDo code 21002, text results of qzImgGet) are pointer-wide;
// everything else keeps its 32-bit meaning.
//
// Manager errors are n x 65536 with a detail (1 unless told); engine errors
// keep the engine's code. qzImgGetErrorString gives the text.
#pragma once

#include "platform/export.h"
#include "viewer/engines/manager/imageeng.h"

#include <cstdint>

typedef std::uint32_t QZIMG_HANDLE;

extern "C" {

QAN_EXPORT std::int32_t qzImgDeInit(QZIMG_HANDLE handle);
QAN_EXPORT std::intptr_t qzImgDo(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t value, void* data);
QAN_EXPORT std::intptr_t qzImgGet(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t index, void* data);
// *length: the buffer's size on entry, the title's length with its zero on return.
QAN_EXPORT std::int32_t qzImgGetEngineTitle(QZIMG_HANDLE handle, std::uint16_t engine, char* buffer,
                                            std::uint32_t* length);
QAN_EXPORT const char* qzImgGetErrorString(QZIMG_HANDLE handle, std::int32_t code);
QAN_EXPORT std::int32_t qzImgGetLastError(QZIMG_HANDLE handle, std::uint16_t* detail);
QAN_EXPORT std::intptr_t qzImgGetOpenFileFilter(QZIMG_HANDLE handle, char* buffer, std::uint16_t size);
QAN_EXPORT QZIMG_HANDLE qzImgInit(std::uint32_t version, std::int32_t quiet);
QAN_EXPORT std::int32_t qzImgInitResource(const char* language);
QAN_EXPORT std::int32_t qzImgRegFormCallback(QZIMG_HANDLE handle, QzFormCallback callback);
// parent: a WindowHandle id, or 0.
QAN_EXPORT std::int16_t qzImgSelectFileTypes(QZIMG_HANDLE handle, std::uint32_t parent, char* buffer,
                                             std::uint16_t size, std::int32_t extensionsOnly, std::int32_t centre);
QAN_EXPORT std::int32_t qzImgSet(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t value, void* data);

} // extern "C"

namespace qzimg {

// The question bit: the low 15 bits name a code, and the answer is whether it is handled.
inline constexpr std::uint32_t kQuestion = 0x8000;

enum GetCode : std::uint32_t {
    QZIMG_GET_SERVER_VERSION = 1001,
    QZIMG_GET_NUM_ENGINES = 1002,
    QZIMG_GET_ENGINE_TITLE = 1003,
    QZIMG_GET_ENGINE_WITH_CAPS = 1004,
    QZIMG_GET_DOC_NUM_FILES = 1006,
    QZIMG_GET_PATH_FILE_TYPE = 1007,
    QZIMG_GET_TYPE_ANSWER = 1008,
    QZIMG_GET_FILE_PAGE_IN_DOC = 1010,
    QZIMG_GET_ENG_TITLE_FROM_PAGE = 1011,
    QZIMG_GET_ENG_ID_FROM_PAGE = 1012,
    QZENG_GET_CAPS = 2001,
    QZENG_GET_FIRST_ENGINE = 2002,
    QZDSP_GET_NUM_PAGES = 3001,
    QZDSP_GET_PAGE_SIZE = 3002,
    QZDSP_GET_PAGE_HWND = 3003,
    QZDSP_GET_PAGE_HDC = 3004,
    QZDSP_GET_PAGE_SOURCE_RECT = 3005,
    QZDSP_GET_PAGE_DEST_RECT = 3006,
    QZDSP_GET_PAGE_ROTATION = 3007,
    QZDSP_GET_PAGE_FIT_MODE = 3008,
    QZDSP_GET_PAGE_SCALE = 3009,
    QZDSP_GET_PAGE_NO_PAINT_FLAG = 3010,
    QZDSP_GET_PAGE_ENHANCE_FLAG = 3011,
    QZDSP_GET_PAGE_INVERT_FLAG = 3012,
    QZDSP_GET_OPENFILE_FILTER = 3013,
    QZDSP_GET_MIN_SCALE_FACTOR = 3014,
    QZDSP_GET_MAX_SCALE_FACTOR = 3015,
    QZDSP_GET_FILE_NUM_PAGES = 3016,
    QZDSP_GET_FILE_TYPE = 3017,
    QZDSP_GET_PAGE_RESOLUTION = 3018,
    QZCPT_GET_NUM_FILE_TYPES = 4001,
    QZCPT_GET_FILE_TYPES = 4002,
    QZCPT_GET_NUM_DEVICES = 4003,
    QZCPT_GET_DEVICE_TITLE = 4004,
};

enum SetCode : std::uint32_t {
    QZIMG_SET_SERVER_VERSION = 11001,
    QZIMG_SET_HELP_FILE = 11002,
    QZDSP_SET_DOC_ADDFILE = 13001,
    QZDSP_SET_PAGE_HWND = 13002,
    QZDSP_SET_PAGE_HDC = 13003,
    QZDSP_SET_PAGE_SOURCE_RECT = 13004,
    QZDSP_SET_PAGE_DEST_RECT = 13005,
    QZDSP_SET_PAGE_ROTATION = 13006,
    QZDSP_SET_PAGE_FIT_MODE = 13007,
    QZDSP_SET_PAGE_SCALE = 13008,
    QZDSP_SET_PAGE_NO_PAINT_FLAG = 13009,
    QZDSP_SET_PAGE_ENHANCE_FLAG = 13010,
    QZDSP_SET_PAGE_INVERT_FLAG = 13011,
    QZDSP_SET_DOC_REMOVEFILE = 13012,
};

enum DoCode : std::uint32_t {
    QZIMG_DO_CONFIGURE = 21001,
    QZIMG_DO_INIT_FILE = 21002,
    QZIMG_DO_DEINIT_FILE = 21003,
    QZIMG_DO_RELOAD_FILE = 21004,
    QZIMG_DO_BUILD_THUMBNAILS = 21005,
    QZENG_DO_INSTALL = 22001,
    QZENG_DO_UNINSTALL = 22002,
    QZENG_DO_CONFIGURE = 22004,
    QZDSP_DO_INIT_DOCUMENT = 23001,
    QZDSP_DO_DEINIT_DOCUMENT = 23002,
    QZDSP_DO_INIT_PAGE = 23003,
    QZDSP_DO_DEINIT_PAGE = 23004,
    QZDSP_DO_SHOW_PAGE = 23005,
    QZDSP_DO_QUERY_NEW_PALETTE = 23006,
    QZDSP_DO_PALETTE_CHANGED = 23007,
    QZDSP_DO_PAGE_RECT_TO_BITMAP = 23008,
    QZCPT_DO_CONFIGURE = 24001,
    QZCPT_DO_DEVICE = 24002,
    QZCPT_DO_CAPTURE = 24003,
    QZPRT_DO_CONFIGURE = 25001,
    QZPRT_DO_DEVICE = 25002,
};

// Manager error numbers (stored as n x 65536).
enum ErrorNumber : std::uint16_t {
    kErrPluginNotLoadable = 2,
    kErrEntryPointMissing = 3,
    kErrNoMemoryForMessage = 4,
    kErrBadPointer = 5,
    kErrFitMode = 6,
    kErrRotation = 7,
    kErrWaitClass = 8,
    kErrWaitWindow = 9,
    kErrStartBlocked = 10,
    kErrBadHandleDeInit = 11,
    kErrBadHandleGet = 12,
    kErrBadHandleSet = 13,
    kErrBadHandleDo = 14,
    kErrScaleZero = 15,
    kErrNoMemory = 16,
    kErrNotDocument = 17,
    kErrNotPage = 18,
    kErrNotWindow = 19,
    kErrBadDc = 20,
    kErrNoDc = 21,
    kErrCapability = 23,
    kErrNoFileName = 25,
    kErrNoEngine = 26,
    kErrNoEngineAccepts = 27,
    kErrNoEngineDoc = 29,
    kErrPageNotInit = 30,
    kErrEngineNumber = 31,
    kErrNoEngineForType = 32,
    kErrNotFile = 33,
    kErrPageNumberTaken = 34,
    kErrCodeNotHandled = 35,
    kErrVersion = 36,
    kErrFileAnswer2 = 37,
    kErrFileAnswer3 = 38,
    kErrFileAnswer1 = 39,
    kErrFileAnswer4 = 40,
    kErrFileAnswerOther = 41,
};

constexpr std::int32_t managerError(std::uint16_t n) { return static_cast<std::int32_t>(std::uint32_t{n} << 16); }

} // namespace qzimg
