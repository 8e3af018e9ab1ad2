// viewer/engines/manager/imageeng.h — what passes between the engine manager
// and an engine plug-in (an .ENG shared object exporting the ImageEng entry
// points by name).
//
// Engine instances, documents, files and pages are opaque non-zero 32-bit
// values that the engine hands out and the manager passes back. Records that
// cross the contract keep their 32-bit layout: window handles, device
// contexts and text buffers inside them are 32-bit Slot ids
// (platform/slot.h), never pointers, so the sizes below hold on every
// machine. An engine reads a text field with plat::Slot<char>::fromId(id).get().
//
// Failure: 0, except the page counts (low 16 bits 0) and the size results
// (both halves 0). After a failure the manager calls ImageEngGetError at once.
// Engine error codes must have non-zero low 16 bits; code 2 means "not
// supported".
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A page or bitmap size, or an x and y resolution: returned by value.
struct QzSizeRecord {
    std::int32_t x;
    std::int32_t y;
};
static_assert(sizeof(QzSizeRecord) == 8);

struct QzRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(QzRect) == 16);

// The show record of ImageEngShowPage; the manager's page settings have the
// same layout with its own rotation and fit mode (1 to 8 for fit codes 100 to 107).
struct QzShowRecord {
    std::uint32_t window;        // WindowHandle id, or 0
    std::uint32_t dc;            // device context id (viewer/engines/manager/devicecontext.h)
    QzRect destination;
    QzRect source;
    std::uint16_t rotation;      // 0, 90, 180, 270
    std::uint16_t padding;
    std::int32_t fit;
    std::int32_t scale;
    std::int32_t noPaint;
    std::int32_t enhance;
    std::int32_t invert;
    std::int32_t extra;          // passed through
};
static_assert(sizeof(QzShowRecord) == 68);
static_assert(offsetof(QzShowRecord, destination) == 8);
static_assert(offsetof(QzShowRecord, rotation) == 40);
static_assert(offsetof(QzShowRecord, fit) == 44);
static_assert(offsetof(QzShowRecord, extra) == 64);

struct QzPaletteRecord {
    std::uint32_t window;
    std::uint32_t dc;
    std::int32_t value;          // the engine may set it
};
static_assert(sizeof(QzPaletteRecord) == 12);

// The capture record: the device number is the engine's own when the engine
// sees it (the caller gives a global one); the rest is the caller's.
struct QzCaptureRecord {
    std::uint16_t device;
    std::uint16_t padding;
    std::int32_t values[6];
    std::uint16_t shorts[2];
    std::int32_t first;
    std::uint32_t path;          // Slot<char> id of the file receiving the capture
    std::int32_t last;
};
static_assert(sizeof(QzCaptureRecord) == 44);
static_assert(offsetof(QzCaptureRecord, path) == 36);

// A caller's text buffer: its size (low 16 bits used) and the buffer as a
// Slot<char> id.
struct QzTextRecord {
    std::uint32_t size;
    std::uint32_t buffer;
};
static_assert(sizeof(QzTextRecord) == 8);

// One entry of an engine's file-type table (ImageEngGet code 101).
struct QzFileTypeEntry {
    std::uint32_t type;
    char extension[5];           // ".TIF" and its zero
    char description[103];
};
static_assert(sizeof(QzFileTypeEntry) == 112);
static_assert(offsetof(QzFileTypeEntry, description) == 9);

// The viewer's form lookup, handed to every engine (ImageEngRegFormCallback).
typedef std::int32_t (*QzFormCallback)(const char* formName, char* path, std::uint32_t size);

} // extern "C"

namespace qzimg {

inline constexpr std::uint32_t kEngineVersion = 0x10001;
inline constexpr std::uint32_t kNotThisEngine = 0x10000000;   // file-type answer: the file is not ours
inline constexpr std::uint32_t kEngineNotSupported = 2;

// The plain error codes the suite's engines set as their last error.
namespace engineerrors {
enum : std::uint32_t {
    kErrOther = 1,          // an exception of any other kind
    kErrNotSupported = kEngineNotSupported,
    kErrNoMemory = 3,
    kErrResource = 4,
    kErrBadArgument = 5,    // an argument or handle is not valid
    kErrFileAlreadyIn = 10, // the file is in the engine document already
};
} // namespace engineerrors

// ImageEngGet request codes the manager uses.
inline constexpr std::int32_t kEngGetFilter = 100;
inline constexpr std::int32_t kEngGetFileTypes = 101;
inline constexpr std::int32_t kEngGetFileTypeCount = 102;
inline constexpr std::int32_t kEngGetTypeLookup = 300;

} // namespace qzimg
