// services/engines/snapshot/pctl/pctl.h — the viewer control library that the
// snapshot renderer draws with: its entries, the messages its controls take,
// the records they exchange, and its export interface (the format queries,
// the export itself and the renderer's callback table).
//
// The controls here are objects, not windows: a message goes to a control
// with PAN_SendMessage and is handled at once, and the end-of-drawing
// notification comes back through the control's callback before the draw
// message returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pctl {

// Messages (WM_USER + n).
enum : unsigned {
    kUpdate = 1027,
    kGetFlagsA = 1028,
    kSetFlagsA = 1029,
    kGetFlagsB = 1030,
    kSetFlagsB = 1031,
    kOverlayReady = 1033,
    kFileInfo = 1036,
    kOpen = 1037,
    kDraw = 1038,
    kDrawInto = 1039,
    kPageExtents = 1043,
    kWindowToDrawing = 1059,
    kGetView = 1063,
    kSetView = 1064,
    kGetColor = 1071,
    kSetColor = 1072,
    kPalette = 1073,
    kAfterOpenA = 1080,
    kBeforeDestroy = 1096,
    kExportEntry = 1103,
    kAfterOpenB = 1105,
};
// Notifications to the base control's callback.
enum : int {
    kNotifyDrawn = 1029,
    kNotifyResized = 1032,
    // 1030 to 1033: the view changed; an overlay follows its base again.
    kNotifySyncFirst = 1030,
    kNotifySyncLast = 1033,
};

enum : std::int32_t {
    kKindRaster = 1,
    kKindVector = 2,
};

struct Extents {
    double xMin, yMin, zMin, xMax, yMax, zMax;
};
static_assert(sizeof(Extents) == 48);

struct Point {
    double x, y, z;
};

struct FileInfo {
    std::int32_t kind;
    char path[396];
    Extents extents;
    char reserved1[24];
    double originX, originY, originZ;
    double scaleX, scaleY;
    char reserved2[24];
    double unitFactor;
    char reserved3[16];
};
static_assert(sizeof(FileInfo) == 560);
static_assert(offsetof(FileInfo, path) == 4);
static_assert(offsetof(FileInfo, extents) == 400);
static_assert(offsetof(FileInfo, originX) == 472);
static_assert(offsetof(FileInfo, originZ) == 488);
static_assert(offsetof(FileInfo, scaleX) == 496);
static_assert(offsetof(FileInfo, scaleY) == 504);
static_assert(offsetof(FileInfo, unitFactor) == 536);

// What the controls draw into: a bottom-up device-independent bitmap with
// its colour table (0x00RRGGBB) and, at 24 bits, blue-green-red pixels.
struct Bitmap {
    int width;
    int height;
    int bitsPerPixel;
    int stride;
    std::uint8_t* bits;
    int colorCount;
    std::uint32_t colors[256];
};

enum : std::int32_t {
    kDrawBase = 1,
    kDrawVector = 8,
    kDrawMonochrome = 0x100,
    kDrawOverlay = 0,
};

struct DrawRecord {
    std::uint64_t dc;   // the Bitmap drawn into
    Extents extents;
    std::int32_t flags;
    std::int32_t reserved1[2];
    std::int32_t width;
    std::int32_t height;
    char reserved2[36];
};
static_assert(sizeof(DrawRecord) == 112);
static_assert(offsetof(DrawRecord, extents) == 8);
static_assert(offsetof(DrawRecord, flags) == 56);
static_assert(offsetof(DrawRecord, width) == 68);
static_assert(offsetof(DrawRecord, height) == 72);

struct PaletteEntry {
    std::uint8_t red, green, blue, flags;
};
struct Palette {
    std::uint16_t version;   // 0x300
    std::uint16_t count;
    PaletteEntry entries[256];
};

// ---- Export interface ---------------------------------------------------------------------------

// The palette record of callback slot 2.
struct PaletteRecord {
    std::int32_t count;
    std::uint8_t red[256];
    std::uint8_t green[256];
    std::uint8_t blue[256];
};
static_assert(sizeof(PaletteRecord) == 772);
static_assert(offsetof(PaletteRecord, green) == 260);
static_assert(offsetof(PaletteRecord, blue) == 516);

enum : std::int16_t {
    kRunNone = 1,
    kRun = 3,
};
struct RunRecord {
    std::int16_t kind;
    char reserved[6];
    double xStart, yStart, zStart;
    double xEnd, yEnd, zEnd;
    std::int32_t value;
    char reserved2[4];
};
static_assert(offsetof(RunRecord, xStart) == 8);
static_assert(offsetof(RunRecord, xEnd) == 32);
static_assert(offsetof(RunRecord, value) == 56);

// The renderer's callbacks for the export (15 slots), its job and the
// pixel-run state.
struct ExportTable {
    void* callbacks[15];
    std::int32_t zero;
    void* context;
    std::int32_t row;
    std::int32_t column;
    std::uint8_t* rowBuffer;
};

enum ExportSlot : int {
    kSlotPageSize = 0,
    kSlotPalette = 2,
    kSlotIntSetting = 3,
    kSlotDoubleSetting = 4,
    kSlotTextSetting = 5,
    kSlotPixel = 11,
    kSlotRowBytes = 12,
    kSlotScale = 13,
    kSlotRuns = 14,
};

using PageSizeCallback = int (*)(void*, ExportTable*, std::uint16_t* units, double* scale, double* width,
                                 double* height);
using PaletteCallback = int (*)(void*, ExportTable*, int* bits, PaletteRecord* palette);
using IntSettingCallback = int (*)(void*, ExportTable*, int, const char* section, const char* key, int fallback,
                                   int* out);
using DoubleSettingCallback = int (*)(void*, ExportTable*, int, const char* section, const char* key,
                                      double fallback, double* out);
using TextSettingCallback = int (*)(void*, ExportTable*, int, const char* section, const char* key,
                                    const char* fallback, char* out, int size);
using PixelCallback = int (*)(void*, ExportTable*, int x, int y, int* out);
using RowBytesCallback = int (*)(void*, ExportTable*, int x, int y, int count, std::uint8_t* out);
using ScaleCallback = int (*)(void*, ExportTable*, int value, std::uint16_t*, double*, std::uint16_t*);
using RunsCallback = int (*)(void*, ExportTable*, RunRecord* run);

// Entries of the export interface (message kExportEntry, by number).
enum : int {
    kEntryFormats = 2,
    kEntryFormatNames = 3,
    kEntrySubFormat = 4,
    kEntryExport = 6,
};
using FormatsEntry = int (*)(std::uint16_t* formatOrCount, std::uint16_t* subFormats, std::uint16_t* unitKind);
using FormatNamesEntry = int (*)(int, int, int format, char* description, char* shortName);
using SubFormatEntry = int (*)(int, int, int format, int subFormat, char* text1, char* text2, char* text3,
                               std::uint16_t* bppCount, const std::uint16_t** bppList, std::uint32_t* flags,
                               std::uint16_t* value, double* d1, double* d2);
using ExportEntry = int (*)(ExportTable* table, int format, int subFormat, const char* source, const char* output);
inline constexpr std::uint32_t kFixedPageSize = 0x10000;

// ---- Library entries ---------------------------------------------------------------------------------

struct Control;
using NotifyCallback = int (*)(Control* control, int code);
struct Rect {
    int left, top, right, bottom;
};

using LoadControlsFunction = int (*)(const char* settingsFile, int);
using GetCtlErrorCodeFunction = int (*)();
using CreateControlFunction = Control* (*)(void* parent, int id, const Rect* rect, int, NotifyCallback notify);
using FreeControlsFunction = void (*)();
using SendMessageFunction = std::intptr_t (*)(Control* control, unsigned message, std::intptr_t wParam,
                                              std::intptr_t lParam);
using DestroyControlFunction = void (*)(Control* control);

} // namespace pctl
