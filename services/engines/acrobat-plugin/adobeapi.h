// services/engines/acrobat-plugin/adobeapi.h — what the PDF application and
// its plug-in QanAdobePlugin hand each other: the handshake of PlugInMain,
// the application's documents as the plug-in sees them, the members of the
// plug-in's automation object "QANI:AdobeApi", and the byte records that the
// PDF assembly library packs for two of them.
#pragma once

#include <cstddef>
#include <cstdint>

class QPDF;

namespace adobeapi {

inline constexpr const char* kExtensionName = "QANI:AdobeApi";
inline constexpr std::uint32_t kHandshakeVersion = 0x20000;
inline constexpr std::int32_t kResultOk = 0;      // S_OK
inline constexpr std::int32_t kResultFalse = 1;   // S_FALSE
inline constexpr std::int32_t kResultFail = static_cast<std::int32_t>(0x80004005);

// One bookmark to add: 520 bytes; the entry after the last has page -1.
struct BookmarkEntry {
    char title[256];
    char reserved[260];
    std::int32_t page;   // 0 = the first page
};
static_assert(sizeof(BookmarkEntry) == 520);
static_assert(offsetof(BookmarkEntry, page) == 516);
inline constexpr std::int32_t kLastBookmark = -1;

// One text watermark: 480 bytes, packed as the library writes it.
#pragma pack(push, 4)
struct WatermarkRecord {
    char text[31];
    char font[129];
    std::int32_t type;
    std::int32_t fontSize;
    double x;   // 0..1 of the page width, the text's centre
    double y;   // 0..1 of the page height
    std::int32_t angle;   // degrees counter-clockwise
    std::int32_t color;   // 0x00BBGGRR
    double opacity;       // 0..1
    std::int32_t pageRange;
    std::int32_t startPage;   // 1 = the first page
    std::int32_t endPage;
    std::int32_t last;
    char jobFile[261];
    char reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(WatermarkRecord) == 480);
static_assert(offsetof(WatermarkRecord, font) == 31);
static_assert(offsetof(WatermarkRecord, type) == 160);
static_assert(offsetof(WatermarkRecord, fontSize) == 164);
static_assert(offsetof(WatermarkRecord, x) == 168);
static_assert(offsetof(WatermarkRecord, y) == 176);
static_assert(offsetof(WatermarkRecord, angle) == 184);
static_assert(offsetof(WatermarkRecord, color) == 188);
static_assert(offsetof(WatermarkRecord, opacity) == 192);
static_assert(offsetof(WatermarkRecord, pageRange) == 200);
static_assert(offsetof(WatermarkRecord, startPage) == 204);
static_assert(offsetof(WatermarkRecord, endPage) == 208);
static_assert(offsetof(WatermarkRecord, last) == 212);
static_assert(offsetof(WatermarkRecord, jobFile) == 216);
inline constexpr int kMaxWatermarks = 5;

// An open document of the application.
struct HostDocument {
    QPDF* pdf;
    const unsigned char* id;   // the instance identifier
    int idSize;
};

// The application's side, given to the plug-in at its start.
struct Host {
    void* context;
    int (*documentCount)(void* context);
    int (*document)(void* context, int index, HostDocument* out);
    // The active view's document and its current page (0-based); 0 when no
    // view is open.
    int (*activeView)(void* context, HostDocument* out, int* currentPage);
    // The application's support functions take an error text.
    void (*reportError)(void* context, const char* text);
    // Runs the batch sequence the application lists under a menu item.
    int (*executeMenuItem)(void* context, const char* name);
};

struct Object;   // an AdobeApi object of the plug-in

// The plug-in's answer to the handshake.
struct Handshake {
    std::uint32_t version;          // in: kHandshakeVersion
    const Host* host;               // in
    const char* extensionName;      // out
    Object* (*create)(const Host* host);
    void (*release)(Object* object);
    std::int32_t (*addBookmarksToFile)(Object*, const char* docId, const void* data, std::size_t size,
                                       std::int32_t* result);
    std::int32_t (*executeJScript)(Object*, const char* docId, const char* script, std::int32_t* result);
    std::int32_t (*createWatermark)(Object*, const char* docId, const void* data, std::size_t size,
                                    std::int32_t* result);
    // title out: at most titleSize bytes with the terminator.
    std::int32_t (*getFirstOrLastBookmark)(Object*, const char* docId, int first, char* title,
                                           std::size_t titleSize);
    std::int32_t (*insertNewParentBookmark)(Object*, const char* docId, const char* newParent, const char* first,
                                            const char* last, std::int32_t* result);
    std::int32_t (*cleanUpExtractedBookmarks)(Object*, const char* docId, const char* parent, const char* begin,
                                              const char* end, std::int32_t* result);
};

using PlugInMainFunction = int (*)(Handshake*);

} // namespace adobeapi

// The plug-in's entry: fills the handshake; 1 when it answers the version.
extern "C" int PlugInMain(adobeapi::Handshake* handshake);
