// services/engines/snapshot/pscrn.cpp — QanPScrn, the snapshot renderer: one
// drawing or image file drawn by the viewer control into a DIB (thumbnails)
// or exported as TIFF (TIF renditions), as the command file pscrncmd.ini
// named on its command line asks. It ends without output when it cannot
// draw the file; the caller sees that by the missing output file.

#include "services/engines/snapshot/pctl/pctl.h"
#include "services/engines/snapshot/pscrnrules.h"
#include "services/engines/leakchecker.h"

#include "core/util/filedir.h"
#include "core/util/fileprogram.h"
#include "platform/commandline.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace pctl;
using pscrn::Command;
using pscrn::SnapshotBitmap;

// Does one drawing job per process. main reads the command file, loads the viewer control at run
// time and creates a base control; load() opens the source in it, may lay a second drawing over it
// as the overlay, and sets the view. writeDib() or writeTiff() then draws base first and overlay
// second into a SnapshotBitmap; for a TIFF the control's own exporter usually pulls that picture
// back through callback slots. Everything shares the one Run through g_run, which has to be set
// before the first send() and stay set until the controls are destroyed.
constexpr const char* kViewerProgram = "avwin.exe";
constexpr const char* kViewerRegistration = "avwinreg.ini";
constexpr const char* kSettingsFile = "qanpscrn.ini";
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

// The control's functions, resolved by name at run time. locateViewer() fails unless all six are
// found, so the rest of the code calls them without testing for null.
struct Viewer {
    plat::ModuleHandle module;
    LoadControlsFunction loadControls = nullptr;
    GetCtlErrorCodeFunction errorCode = nullptr;
    CreateControlFunction createControl = nullptr;
    FreeControlsFunction freeControls = nullptr;
    SendMessageFunction send = nullptr;
    DestroyControlFunction destroy = nullptr;
};

struct Run {
    Command command;
    Viewer viewer;
    std::string settingsFile;
    Control* base = nullptr;
    Control* overlay = nullptr;
    pscrn::Alignment alignment;   // of the overlay; cleared with it
    // Set just before kDraw and cleared by notified(); load() takes a flag still set as a drawing
    // that failed.
    bool waiting = false;
};
// Points at the Run on main's stack. notified() tests it for null, send() does not, so no message
// may be sent before main sets it or after it is cleared.
Run* g_run = nullptr;

std::intptr_t send(Control* c, unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0)
{
    return g_run->viewer.send(c, message, wParam, lParam);
}
// Passes the record's address as lParam. The control reads or fills the record in place, so one
// call serves both to hand values over and to get them back.
template <class T>
std::intptr_t send(Control* c, unsigned message, std::intptr_t wParam, T* record)
{
    return send(c, message, wParam, reinterpret_cast<std::intptr_t>(record));
}

void update(Control* c)
{
    int dummy = 0;
    send(c, kUpdate, 0, &dummy);
}

// Stores the overlay's alignment and gives the overlay the view that covers
// the base's window.
void applyAlignment(pscrn::Alignment a)
{
    Run& r = *g_run;
    if (!r.overlay)
        return;
    // Keeps a zero or negative scale out of the view computation: a scale of 0 becomes 0.01. The
    // limited value is the one stored, so later uses of r.alignment agree with the view set here.
    a.scale = std::max(a.scale, 0.01);
    r.alignment = a;
    // The window's corners in pixels, (0, 0) and (width, height), which the base turns into
    // drawing coordinates in place. The overlay's view thus depends on the base's current view and
    // has to be worked out again whenever that changes.
    Point corner1{0, 0, 0}, corner2{double(r.command.width), double(r.command.height), 0};
    send(r.base, kWindowToDrawing, 0, &corner1);
    send(r.base, kWindowToDrawing, 0, &corner2);
    Extents view = pscrn::overlayView(corner1, corner2, a);
    send(r.overlay, kSetView, 0, &view);
}

// Puts the overlay on the default alignment first, then works out the real one from both files'
// information and page extents. Needs an overlay whose file is already open.
void alignOverlay()
{
    Run& r = *g_run;
    applyAlignment({});
    FileInfo base{}, overlay{};
    send(r.base, kFileInfo, 0, &base);
    send(r.overlay, kFileInfo, 0, &overlay);
    Extents basePage{}, overlayPage{};
    send(r.base, kPageExtents, 0, &basePage);
    send(r.overlay, kPageExtents, 0, &overlayPage);
    applyAlignment(pscrn::alignmentOf(base, overlay, basePage, overlayPage));
}

// The base's callback; the overlay is created without one. A sync code applies the stored
// alignment again, which keeps the overlay on the base when the base's view moves.
// applyAlignment() returns at once when there is no overlay, so these codes may arrive at any
// stage of loading.
int notified(Control* /*control*/, int code)
{
    if (!g_run)
        return 0;
    if (code == kNotifyDrawn)
        g_run->waiting = false;
    else if (code >= kNotifySyncFirst && code <= kNotifySyncLast)
        applyAlignment(g_run->alignment);
    return 0;
}

// Follows the link to the running executable, so the files beside it are found whatever the
// working directory is. The module folder stands in when the link cannot be read.
std::string programFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? plat::moduleFolder() : self.parent_path().string();
}

// The viewer's folder: where its program is registered, else the suite's
// own module folder, which holds the viewer control of this installation.
bool locateViewer(Viewer& v, const std::string& ownFolder)
{
    char program[261] = {};
    std::string folder;
    if (SUCCEEDED(vyxutil_fileGetExecutablePathFromRegistry(program, kViewerProgram)) && program[0])
        folder = fs::path(program).parent_path().string();
    if (folder.empty())
        folder = plat::moduleFolder();
    std::error_code ec;
    const fs::path registration = fs::path(ownFolder) / kViewerRegistration;
    // Copies the viewer's registration file beside this program only when none is there, so an
    // existing one is kept. A failed copy goes into ec and does not stop the run.
    if (!fs::exists(registration, ec) && fs::exists(fs::path(folder) / kViewerRegistration, ec))
        fs::copy_file(fs::path(folder) / kViewerRegistration, registration, ec);
    v.module = plat::loadModule((folder + "/pctl").c_str());
    if (!v.module)
        return false;
    v.loadControls = plat::moduleFunction<LoadControlsFunction>(v.module, "PAN_LoadControls");
    v.errorCode = plat::moduleFunction<GetCtlErrorCodeFunction>(v.module, "PAN_GetCtlErrorCode");
    v.createControl = plat::moduleFunction<CreateControlFunction>(v.module, "PAN_CreateControl");
    v.freeControls = plat::moduleFunction<FreeControlsFunction>(v.module, "PAN_FreeControls");
    v.send = plat::moduleFunction<SendMessageFunction>(v.module, "PAN_SendMessage");
    v.destroy = plat::moduleFunction<DestroyControlFunction>(v.module, "PAN_DestroyControl");
    return v.loadControls && v.errorCode && v.createControl && v.freeControls && v.send && v.destroy;
}

// Takes the pointer by reference and nulls it, so a second call does nothing; load() and main both
// rely on that for the overlay. kBeforeDestroy has to go out while the control still exists.
void destroyControl(Control*& c)
{
    if (!c)
        return;
    send(c, kBeforeDestroy);
    if (c == g_run->overlay)
        g_run->alignment = {};
    g_run->viewer.destroy(c);
    c = nullptr;
}

// ---- Loading -------------------------------------------------------------------------------------

void createOverlay(const std::string& drawing)
{
    Run& r = *g_run;
    const Rect rect{0, 0, r.command.width, r.command.height};
    r.overlay = r.viewer.createControl(r.base, 99, &rect, 0, nullptr);
    if (!r.overlay)
        return;
    int flags = 0;
    send(r.base, kGetFlagsA, 0, &flags);
    // The overlay takes the base's flags except for the bits changed here: four are cleared and
    // 0x10 is set. Base flags of 0x61 give 0x11.
    send(r.overlay, kSetFlagsA, 0, static_cast<std::intptr_t>((flags & ~(0x80 | 0x100 | 0x20 | 0x40)) | 0x10));
    send(r.overlay, kOverlayReady);
    send(r.base, kGetFlagsB, 0, &flags);
    // Same scheme for the second set of flags: if the base still has the 5 that main gave it, the
    // overlay gets 4.
    send(r.overlay, kSetFlagsB, 0, static_cast<std::intptr_t>((flags & ~(0x1 | 0x10)) | 0x4));
    char saved[32] = {};
    plat::profileGetString("Options", "TILEMODE", "-1", saved, sizeof saved, r.settingsFile.c_str());
    const int tileMode = std::atoi(saved);
    // The control reads its settings from this file, so TILEMODE is changed on disk for the
    // opening of the overlay alone and written back below whether or not the file opened. Keep
    // early returns out of this stretch. A missing entry is read as -1 and written back as -1.
    plat::profileWriteString("Options", "TILEMODE", "2", r.settingsFile.c_str());
    const bool opened = send(r.overlay, kOpen, -1, drawing.c_str()) != 0;
    if (opened)
        send(r.overlay, kSetColor, 1, &r.command.backgroundColor);
    plat::profileWriteString("Options", "TILEMODE", std::to_string(tileMode).c_str(), r.settingsFile.c_str());
    // A drawing the control cannot read is no overlay.
    if (!opened) {
        // Also nulls r.overlay, so load() and the writers go on with the base alone.
        destroyControl(r.overlay);
        return;
    }
    alignOverlay();
}

// Opens the source, sets colours, overlay and view, and has the control draw once. True only when
// the control reported that drawing as done.
bool load()
{
    Run& r = *g_run;
    destroyControl(r.overlay);
    send(r.base, kOpen, -1, r.command.sourceFile.c_str());
    FileInfo info{};
    send(r.base, kFileInfo, 0, &info);
    // The result of kOpen is not looked at: the file counts as opened when its information names a
    // raster or a vector kind.
    if (info.kind != kKindRaster && info.kind != kKindVector)
        return false;
    std::uint32_t color0 = 0, color1 = 0;
    send(r.base, kGetColor, 0, &color0);
    send(r.base, kGetColor, 1, &color1);
    // Colour 1 is the background and colour 0 the drawing. If the background asked for equals
    // colour 0, colour 0 first takes the old background. With white lines on black and white asked
    // for, the lines turn black before the background turns white.
    if (r.command.backgroundColor != color1) {
        if (r.command.backgroundColor == color0)   // the drawing stays visible
            send(r.base, kSetColor, 0, &color1);
        send(r.base, kSetColor, 1, &r.command.backgroundColor);
    }
    send(r.base, kAfterOpenA, 16, 0);
    update(r.base);
    send(r.base, kAfterOpenB, 1, 1);
    update(r.base);
    // An overlay is looked for only under a raster that has a scale in both directions;
    // overlayCandidate() gets the file test as a function and returns an empty path when there is
    // none to use.
    if (info.kind == kKindRaster && info.scaleX != 0 && info.scaleY != 0) {
        const std::string drawing = pscrn::overlayCandidate(
            r.command.sourceFile, [](const std::string& p) { std::error_code ec; return fs::is_regular_file(p, ec); });
        if (!drawing.empty())
            createOverlay(drawing);
    }
    Extents view{};
    send(r.base, kGetView, 0, &view);
    if (r.overlay) {
        FileInfo overlayInfo{};
        send(r.overlay, kFileInfo, 0, &overlayInfo);
        // The overlay's extents are in its own coordinates and have to be mapped to the base's
        // before the two are joined. A base from 0 to 100 and an overlay mapped to -10 to 80 give
        // a view from -10 to 100, so neither is cut off.
        const Extents mapped = pscrn::toBase(overlayInfo.extents, r.alignment);
        view.xMin = std::min(view.xMin, mapped.xMin);
        view.yMin = std::min(view.yMin, mapped.yMin);
        view.xMax = std::max(view.xMax, mapped.xMax);
        view.yMax = std::max(view.yMax, mapped.yMax);
    }
    view = pscrn::withMargin(view);
    // A section is cut from the base's view, read afresh here, so the overlay's extents and the
    // margin count only for a whole picture. A grid size of 1 or less means the whole picture.
    if (r.command.gridSize > 1) {
        send(r.base, kGetView, 0, &view);
        view = pscrn::sectionOf(view, r.command.gridSize, r.command.section);
    }
    send(r.base, kSetView, 0, &view);
    // Has to follow kSetView: the overlay's view comes from the base's window corners, which have
    // just moved.
    applyAlignment(r.alignment);
    update(r.base);
    // Has to be set before kDraw, because the notification that clears it is expected before that
    // send() returns. Nothing waits for a later one.
    r.waiting = true;
    send(r.base, kDraw);
    return !r.waiting;
}

// ---- Writing ------------------------------------------------------------------------------------------

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Written whole under another name and moved in: the caller takes the
    // file once it exists.
    const std::string partial = path + ".part";
    {
        // The inner block closes the stream, and so flushes it, before the file is renamed. A file
        // that could not be opened fails the same stream test as a failed write.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec)
        fs::remove(partial, ec);
    return !ec;
}

// The record's dc field carries the address of the bitmap in memory, and the control draws into
// that. Width and height come from the bitmap, not from the command, so they fit the memory
// actually there.
void drawWith(Control* c, SnapshotBitmap& s, const Extents& extents, std::int32_t flags)
{
    DrawRecord record{};
    record.dc = reinterpret_cast<std::uintptr_t>(&s.bitmap);
    record.extents = extents;
    record.flags = flags;
    record.width = s.bitmap.width;
    record.height = s.bitmap.height;
    send(c, kDrawInto, 0, &record);
}

void drawBase(SnapshotBitmap& s, const Extents& extents, std::int32_t flags) { drawWith(g_run->base, s, extents, flags); }

// The overlay over what the base drew, in the overlay's own view.
void drawOverlay(SnapshotBitmap& s)
{
    if (!g_run->overlay)
        return;
    Extents view{};
    send(g_run->overlay, kGetView, 0, &view);
    drawWith(g_run->overlay, s, view, kDrawOverlay);
}

// The control whose depth and colours the picture takes: the overlay when it
// has more bits per pixel than the base.
Control* paletteSource()
{
    Run& r = *g_run;
    // Without a record, kPalette only returns the bits per pixel; with one, as in writeDib(), it
    // also fills in the colours. On a tie the base wins.
    if (r.overlay && send(r.overlay, kPalette, 0, 0) > send(r.base, kPalette, 0, 0))
        return r.overlay;
    return r.base;
}

bool writeDib()
{
    Run& r = *g_run;
    int colorDepth = r.command.colorDepth;
    Control* source = paletteSource();
    const int depth = static_cast<int>(send(source, kPalette, 0, 0));
    // The picture gets no more depth than its source has: 8 bits in the source and 24 asked for
    // give 8. A source of 1 bit is the exception and keeps the depth asked for, and a depth of 0
    // or less changes nothing.
    if (depth < colorDepth && depth != 1 && depth > 0)
        colorDepth = depth;
    std::unique_ptr<Palette> palette;
    // The source's own palette goes along when its colours fit the depth chosen; a source of 4
    // bits gives 16 entries. Otherwise createSnapshot() gets null.
    if (depth > 0 && depth <= colorDepth) {
        palette = std::make_unique<Palette>();
        palette->version = 0x300;
        palette->count = static_cast<std::uint16_t>(1 << depth);
        send(source, kPalette, 0, palette.get());
    }
    std::unique_ptr<SnapshotBitmap> s =
        pscrn::createSnapshot(r.command.width, r.command.height, depth, colorDepth, false, palette.get());
    if (!s)
        return false;
    // Whatever neither control paints stays white. This has to come before drawBase(), and
    // drawOverlay() last, since each draws over what is there.
    pscrn::fillWhite(*s);
    Extents view{};
    send(r.base, kGetView, 0, &view);
    drawBase(*s, view, kDrawBase);
    drawOverlay(*s);
    char folder[261] = {};
    if (FAILED(vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr)))
        return false;
    const fs::path dib = fs::path(folder) / "out.dib";
    const bool saved = writeFile(dib.string(), pscrn::dibFile(s->bitmap));
    std::error_code ec;
    // The file is copied, not renamed, out of the temporary folder, because that folder may be on
    // another file system, where a rename fails. The rename that follows stays within the output's
    // folder, so the output's name appears only with the whole file behind it.
    const bool copied = saved && fs::copy_file(dib, r.command.outputFile + ".part", fs::copy_options::overwrite_existing, ec);
    if (copied)
        fs::rename(r.command.outputFile + ".part", r.command.outputFile, ec);
    // Runs whether or not the copy worked, so the temporary folder is not left behind. It also
    // overwrites ec, which is why the result rests on the output file being there.
    fs::remove_all(folder, ec);
    return copied && fs::exists(r.command.outputFile);
}

// ---- TIFF export --------------------------------------------------------------------------------------

struct ExportJob {
    std::string source;
    std::string output;
    Extents extents{};
    double pageWidth = 128, pageHeight = 128;
    double scale = 1.0;
    int unitKind = 1;
    int format = 0, subFormat = 0;
    int bitsPerPixel = 0;
    // Null when the control exports the drawing directly; the slots that need a picture then
    // answer 0.
    std::unique_ptr<SnapshotBitmap> snapshot;
    // Working storage handed to nextRun(), kept in the job so that it lasts from one runsSlot()
    // call to the next.
    std::vector<int> rowValues;
};

// How each slot finds its job: writeTiff() puts the job's address into the table's context before
// the export starts. No table or no context gives null, which the slots answer with 0.
ExportJob* jobOf(ExportTable* t) { return t ? static_cast<ExportJob*>(t->context) : nullptr; }

// Like the other slots, it is stored in the table as a plain void*, so the compiler cannot check
// its parameters against what the control calls. They have to be kept exactly in step by hand. A
// result of 1 means answered, 0 not.
int pageSizeSlot(void*, ExportTable* t, std::uint16_t* units, double* scale, double* w, double* h)
{
    ExportJob* job = jobOf(t);
    if (!job || !job->snapshot)
        return 0;
    *units = 1;
    *scale = 1.0;
    *w = job->pageWidth;
    *h = job->pageHeight;
    return 1;
}

int paletteSlot(void*, ExportTable* t, int* bits, PaletteRecord* palette)
{
    ExportJob* job = jobOf(t);
    if (!job || !job->snapshot)
        return 0;
    const Bitmap& b = job->snapshot->bitmap;
    *bits = b.bitsPerPixel;
    // One colour for each possible pixel value: 256 for 8 bits, 16777216 for 24. At 24 bits the
    // pixels hold the colours themselves, so the three colour tables are left untouched.
    palette->count = b.bitsPerPixel >= 24 ? 1 << 24 : 1 << b.bitsPerPixel;
    if (b.bitsPerPixel == 24)
        return 1;
    for (int i = 0; i < b.colorCount; ++i) {
        // A bitmap of two colours is reported as 0 white and 1 black, whatever its own table
        // holds. Other colours are split from 0xRRGGBB: 0x102030 gives red 0x10, green 0x20 and
        // blue 0x30.
        const std::uint32_t c = b.colorCount == 2 ? (i == 0 ? kWhite : kBlack) : b.colors[i];
        palette->red[i] = std::uint8_t(c >> 16);
        palette->green[i] = std::uint8_t(c >> 8);
        palette->blue[i] = std::uint8_t(c);
    }
    return 1;
}

// A missing entry and an empty one both give nullopt, so callers treat them alike and use their
// fallback. The buffer's extra zero byte keeps the text terminated even if a value fills the whole
// size.
std::optional<std::string> settingText(const char* section, const char* key, std::size_t size)
{
    std::vector<char> buffer(size + 1, '\0');
    plat::profileGetString(section, key, "", buffer.data(), static_cast<DWORD>(size), g_run->settingsFile.c_str());
    if (!buffer[0])
        return std::nullopt;
    return std::string(buffer.data());
}

int intSettingSlot(void*, ExportTable* t, int, const char* section, const char* key, int fallback, int* out)
{
    if (!jobOf(t) || !key)
        return 0;
    // The key looked up in the file may differ from the one the exporter asked for, while the
    // answer is worked out from the original key. out is written only when there is a value.
    const std::string lookedUp = pscrn::intSettingKey(key);
    const pscrn::IntAnswer a = pscrn::intSettingAnswer(key, settingText(section, lookedUp.c_str(), 31), fallback);
    if (a.value && out)
        *out = *a.value;
    return a.result;
}

// out is filled either way; the result only tells whether the value came from the settings file
// (1) or is the fallback (0). Text that does not start with a number reads as 0.
int doubleSettingSlot(void*, ExportTable* t, int, const char* section, const char* key, double fallback, double* out)
{
    if (!jobOf(t) || !key)
        return 0;
    const std::optional<std::string> text = settingText(section, key, 63);
    *out = text ? std::atof(text->c_str()) : fallback;
    return text ? 1 : 0;
}

int textSettingSlot(void*, ExportTable* t, int, const char* section, const char* key, const char* fallback, char* out,
                    int size)
{
    if (!jobOf(t) || !key || !out || size <= 0)
        return 0;
    const std::optional<std::string> text = settingText(section, key, 255);
    const std::string value = text ? *text : (fallback ? fallback : "");
    // Leaves room for the terminating zero: with a size of 4, "ABCDEF" arrives as "ABC". As with
    // numbers, a result of 0 still leaves the fallback in out.
    const std::size_t n = std::min(value.size(), std::size_t(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return text ? 1 : 0;
}

int zeroSlot() { return 0; }

int pixelSlot(void*, ExportTable* t, int x, int y, int* out)
{
    ExportJob* job = jobOf(t);
    if (!job || !job->snapshot)
        return 0;
    // A negative value means there is no such pixel; the slot then answers 0 and leaves out as it
    // was.
    const int v = pscrn::pixelAt(job->snapshot->bitmap, x, y);
    if (v < 0)
        return 0;
    *out = v;
    return 1;
}

int rowBytesSlot(void*, ExportTable* t, int x, int y, int count, std::uint8_t* out)
{
    ExportJob* job = jobOf(t);
    if (!job || !job->snapshot || !out)
        return 0;
    return pscrn::rowBytes(job->snapshot->bitmap, x, y, count, out) < 0 ? 0 : 1;
}

// Needs the job but no snapshot. With the job's scale of 1.0, b gets 0.01.
int scaleSlot(void*, ExportTable* t, int value, std::uint16_t* a, double* b, std::uint16_t* c)
{
    ExportJob* job = jobOf(t);
    if (!job)
        return 0;
    *a = static_cast<std::uint16_t>(value);
    *b = 0.01 * job->scale;
    *c = 36;
    return 1;
}

int runsSlot(void*, ExportTable* t, RunRecord* run)
{
    ExportJob* job = jobOf(t);
    if (!job || !job->snapshot || !run)
        return 0;
    // Answers 1 whatever nextRun() put into the record, so the exporter cannot tell the end of the
    // picture from this result.
    pscrn::nextRun(job->snapshot->bitmap, job->pageWidth, job->pageHeight, *t, job->rowValues, *run);
    return 1;
}

// Asks the base control for the address of an export function by number. It stays null when the
// control stores nothing, so callers test it before use. The cast is unchecked: F has to be the
// type that belongs to that number.
template <class F>
F entry(int number)
{
    void* address = nullptr;
    send(g_run->base, kExportEntry, number, &address);
    return reinterpret_cast<F>(address);
}

struct Format {
    int number = -1;
    int subFormats = 0;
    int unitKind = 1;
    std::vector<std::uint16_t> bpp;
    std::uint32_t flags = 0;
};

// Replaces the format's depths and flags by those of one sub-format. When the control refuses, f
// keeps what it had, which findFormat() builds on.
bool selectSubFormat(Format& f, int sub)
{
    auto details = entry<SubFormatEntry>(kEntrySubFormat);
    char t1[80], t2[80], t3[80];
    std::uint16_t count = 0, value = 0;
    const std::uint16_t* list = nullptr;
    double d1 = 0, d2 = 0;
    std::uint32_t flags = 0;
    if (!details || !details(0, 0, f.number, sub, t1, t2, t3, &count, &list, &flags, &value, &d1, &d2))
        return false;
    // The list is the control's memory, so its values are copied. A null list gives no depths,
    // whatever the count says.
    f.bpp.assign(list, list + (list ? count : 0));
    f.flags = flags;
    return true;
}

// The control's format of that short name, with the sub-format selected.
std::optional<Format> findFormat(const char* name, int subFormat)
{
    auto formats = entry<FormatsEntry>(kEntryFormats);
    auto names = entry<FormatNamesEntry>(kEntryFormatNames);
    if (!formats || !names)
        return std::nullopt;
    std::uint16_t count = 0;
    // Called with null for the rest, the entry only gives the number of formats; a refusal counts
    // as none.
    if (!formats(&count, nullptr, nullptr))
        count = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t number = i, subs = 0, unit = 0;
        formats(&number, &subs, &unit);
        char description[80] = {}, shortName[80] = {};
        names(0, 0, i, description, shortName);
        if (strcasecmp(shortName, name) != 0)
            continue;
        Format f;
        f.number = i;
        f.subFormats = subs;
        f.unitKind = unit;
        // Sub-format 0 is read first as a base to fall back on: its depths and flags stay when the
        // one asked for is beyond the format's count or is refused.
        selectSubFormat(f, 0);
        if (subFormat <= f.subFormats)
            selectSubFormat(f, subFormat);
        return f;
    }
    // No format of that name: a file of another format under the TIFF's
    // name would mislead whoever takes it, so nothing is written.
    return std::nullopt;
}

// Makes the picture the slots read from: picks a depth the format takes, creates the bitmap and
// draws base and overlay into it. Has to be done before the exporter is called.
bool prepareSnapshot(ExportJob& job, const Format& format, const FileInfo& info)
{
    const int drawingBits = static_cast<int>(send(g_run->base, kPalette, 0, 0));
    int bits = job.bitsPerPixel > 0 ? job.bitsPerPixel : drawingBits;
    if (job.unitKind == 1) {
        // A depth that is not in the format's list is replaced by the largest one that is: with 1,
        // 4 and 8 on the list, 24 becomes 8. An empty list accepts any depth.
        if (std::find(format.bpp.begin(), format.bpp.end(), bits) == format.bpp.end() && !format.bpp.empty())
            bits = *std::max_element(format.bpp.begin(), format.bpp.end());
    } else {
        bits = drawingBits;
    }
    if (bits == 0)
        bits = 1;
    const int width = static_cast<int>(std::lround(job.pageWidth));
    const int height = static_cast<int>(std::lround(job.pageHeight));
    std::unique_ptr<Palette> palette;
    // Only a target that is neither 1 nor 24 bits takes the drawing's palette, and only when the
    // drawing has 8 bits or fewer.
    if (bits != 24 && bits != 1 && drawingBits >= 1 && drawingBits <= 8) {
        palette = std::make_unique<Palette>();
        palette->version = 0x300;
        palette->count = static_cast<std::uint16_t>(1 << drawingBits);
        send(g_run->base, kPalette, 0, palette.get());
    }
    job.snapshot = pscrn::createSnapshot(width, height, drawingBits, bits, job.unitKind == 2, palette.get());
    if (!job.snapshot)
        return false;
    // The bitmap may differ in size from what was asked, and the exporter reads its pixels by the
    // page size, so the job takes the bitmap's real size.
    if (job.unitKind == 1) {
        job.pageWidth = job.snapshot->bitmap.width;
        job.pageHeight = job.snapshot->bitmap.height;
    }
    // Rendering: white, then the drawing with colours 2 and 3 as black and white.
    pscrn::fillWhite(*job.snapshot);
    std::uint32_t color1 = 0, color0 = 0;
    send(g_run->base, kGetColor, 1, &color1);
    send(g_run->base, kGetColor, 0, &color0);
    std::uint32_t white = kWhite, black = kBlack;
    send(g_run->base, kSetColor, 3, &white);
    send(g_run->base, kSetColor, 2, &black);
    const std::int32_t flags = info.kind == kKindVector
                                   ? kDrawVector | (job.snapshot->bitmap.bitsPerPixel == 1 ? kDrawMonochrome : 0)
                                   : kDrawBase;
    drawBase(*job.snapshot, job.extents, flags);
    drawOverlay(*job.snapshot);
    send(g_run->base, kSetColor, 3, &color1);
    send(g_run->base, kSetColor, 2, &color0);
    return true;
}

// Fills a table of callbacks and lets the control's exporter write the file. The exporter's own
// result is not used; whether the output file exists decides.
bool writeTiff()
{
    Run& r = *g_run;
    FileInfo info{};
    send(r.base, kFileInfo, 0, &info);
    const std::optional<Format> format = findFormat("TIFF", r.command.subFormat);
    if (!format)
        return false;
    ExportJob job;
    send(r.base, kGetView, 0, &job.extents);
    // The unit kind settles the page size: kind 1 takes the command's width and height, kind 2
    // does too unless the format has a fixed page, which is then 235 by 198, and other kinds get 0
    // by 0.
    switch (format->unitKind) {
    case 1:
        job.pageWidth = r.command.width;
        job.pageHeight = r.command.height;
        break;
    case 2:
        job.pageWidth = (format->flags & kFixedPageSize) ? 235 : r.command.width;
        job.pageHeight = (format->flags & kFixedPageSize) ? 198 : r.command.height;
        break;
    default: job.pageWidth = job.pageHeight = 0;
    }
    job.bitsPerPixel = pscrn::bitsFromList(r.command.colorDepth, format->bpp);
    job.source = info.path;
    job.output = r.command.outputFile;
    job.unitKind = format->unitKind;
    job.format = format->number;
    job.subFormat = r.command.subFormat;
    // A vector drawing in a format of unit kind 2 is exported straight from the source file. No
    // snapshot is made, and the pixel, row, scale and run slots stay null in the zeroed table.
    const bool direct = info.kind == kKindVector && job.unitKind == 2;
    ExportTable table{};
    table.callbacks[kSlotPageSize] = reinterpret_cast<void*>(&pageSizeSlot);
    table.callbacks[kSlotPalette] = reinterpret_cast<void*>(&paletteSlot);
    table.callbacks[kSlotIntSetting] = reinterpret_cast<void*>(&intSettingSlot);
    table.callbacks[kSlotDoubleSetting] = reinterpret_cast<void*>(&doubleSettingSlot);
    table.callbacks[kSlotTextSetting] = reinterpret_cast<void*>(&textSettingSlot);
    for (int slot : {6, 7, 8, 10})
        table.callbacks[slot] = reinterpret_cast<void*>(&zeroSlot);
    if (!direct) {
        table.callbacks[kSlotPixel] = reinterpret_cast<void*>(&pixelSlot);
        table.callbacks[kSlotRowBytes] = reinterpret_cast<void*>(&rowBytesSlot);
        table.callbacks[kSlotScale] = reinterpret_cast<void*>(&scaleSlot);
        table.callbacks[kSlotRuns] = reinterpret_cast<void*>(&runsSlot);
        if (!prepareSnapshot(job, *format, info))
            return false;
    }
    auto exportPicture = entry<ExportEntry>(kEntryExport);
    if (!exportPicture)
        return false;
    // The table borrows the job, which lives on this stack frame, so the table is of no use once
    // the function returns.
    table.context = &job;
    exportPicture(&table, job.format, job.subFormat, job.source.c_str(), job.output.c_str());
    job.snapshot.reset();
    std::error_code ec;
    return fs::exists(r.command.outputFile, ec);
}

} // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: QanPScrn <command file>\n"
                        "Draws the thumbnail or TIF picture the command file asks for (the rendition service\n"
                        "starts it).\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanPScrn", usage, 1))
        return *code;
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 1;
    }
    std::string commandLine;
    // Joins the arguments with single spaces, so a path containing a space that arrived as two
    // arguments is one again: "my" and "job.ini" become "my job.ini".
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    const std::string commandFile = pscrn::commandFilePath(commandLine);
    std::error_code ec;
    if (commandFile.empty() || !fs::is_regular_file(commandFile, ec)) {
        std::fprintf(stderr, "QanPScrn: the command file %s cannot be read\n", commandFile.c_str());
        return 1;
    }
    Run run;
    // Set before any control exists, since creating one may already call notified().
    g_run = &run;
    const std::optional<Command> command = pscrn::readCommand(commandFile);
    if (!command || !fs::exists(command->sourceFile, ec))
        return 1;
    run.command = *command;
    const std::string ownFolder = programFolder();
    if (!locateViewer(run.viewer, ownFolder))
        return 1;
    run.settingsFile = (fs::path(ownFolder) / kSettingsFile).string();
    // The control gets the same settings file that createOverlay() changes for a moment and
    // settingText() reads during the export, so the path has to be settled first.
    if (!run.viewer.loadControls(run.settingsFile.c_str(), 0)) {
        run.viewer.errorCode();
        return 1;
    }
    const Rect client{0, 0, run.command.width, run.command.height};
    run.base = run.viewer.createControl(nullptr, 1, &client, 0, notified);
    if (!run.base)
        return 1;
    send(run.base, kSetFlagsB, 0, 5);
    int flags = 0;
    send(run.base, kGetFlagsA, 1, &flags);
    // Clears two bits and hands the rest back as the control gave them.
    send(run.base, kSetFlagsA, 0, static_cast<std::intptr_t>(flags & ~(0x20 | 0x40)));
    bool written = false;
    // Format 0 is the DIB, any other number the TIFF. When load() fails nothing is written, but
    // the controls below are still taken down in order.
    if (load())
        written = run.command.format == 0 ? writeDib() : writeTiff();
    // The overlay was created with the base as its parent, so it goes first. freeControls() comes
    // after both, and g_run has to stay set until then because destroyControl() sends through it.
    destroyControl(run.overlay);
    destroyControl(run.base);
    run.viewer.freeControls();
    // The control library stays loaded to the end: what its libraries keep
    // for the process's life goes with the process.
    g_run = nullptr;
    return written ? 0 : 1;
}
