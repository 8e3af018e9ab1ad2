// viewer/engines/modca/engine.cpp — the ORVBR engine: library start-up, the
// engine instance, file type recognition, errors and traces, and the
// engine-level entry points.

#include "viewer/engines/modca/engine.h"

#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "platform/winuser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <ctime>
#include <new>
#include <iterator>
#include <string_view>

// Holds one library-wide state record that the exported ImageEng functions and the toolkit
// wrappers share: last error, trace settings, TIFF switch and count of live engines. A static
// object reads the settings files while the library loads. ImageEngInit then hands out a slot id,
// and the entry points that work on an engine resolve that id first. Toolkit calls that open files
// go through failed(), which logs the call and stores its code. explainUnreadPicture() can then
// replace the general invalid-data code with a more exact one, which ImageEngGetErrorString turns
// into text.
#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {


struct LibraryState {
    std::uint32_t lastError = 0;
    std::uint32_t cause = 0;
    std::uint32_t unreadBits = 0;   // the depth that kErrTiffSampleDepth or kErrBitmapDepth names
    // Cleared only when the settings say No. It decides both the filter list that ImageEngGet
    // returns and whether fileType() admits to a TIFF.
    bool tiff = true;
    // 0 is off. startLevelTrace() leaves it at 0 for a configured level of 1 or less, so tracing
    // starts at level 2.
    std::int16_t traceLevel = 0;
    std::string tracePath;
    int instances = 0;          // engines alive: the toolkit is up while one is
    std::vector<FileObject*> files;
};

// The record is built on first use, so gStartup can reach it during static initialisation without
// depending on the order in which globals are constructed.
LibraryState& state()
{
    static LibraryState s;
    return s;
}

// The folder is created on demand at each call. The result of mkdir is ignored because the folder
// usually exists already; if it cannot be made, the later open fails and appendTo() drops the
// line.
std::string logFolderFile(const char* name)
{
    const std::string folder = plat::dataHome() + "/logs";
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + name;
}

// The file is opened and closed for each text, so no handle is held between calls. A failed open
// leaves the last error alone, so logging cannot hide the fault being logged.
void appendTo(const std::string& path, std::string_view text)
{
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}


// Replaces each %NAME% with the environment's value: with HOME=/home/u, "%HOME%/t" becomes
// "/home/u/t". A name that is not set stays as written, percent signs included, and a percent sign
// without a partner is copied as it is.
std::string expandVariables(const std::string& in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t end = in[i] == '%' ? in.find('%', i + 1) : std::string::npos;
        if (end == std::string::npos) {
            out += in[i];
            continue;
        }
        const char* value = std::getenv(in.substr(i + 1, end - i - 1).c_str());
        out += value ? value : in.substr(i, end - i + 1);
        // Continues after the closing percent sign. The inserted value is not scanned again, so
        // percent signs inside it are not expanded.
        i = end;
    }
    return out.substr(0, 255);
}

// The trace file's name comes from the settings file but the level from the viewer's file. The
// level defaults to 2, so naming a trace file is enough to turn the trace on.
void startLevelTrace()
{
    char file[300] = "";
    plat::profileGetString("TRACE", "LUMOVIEW_TRACE_FILE", "", file, sizeof file, kSettingsFile);
    char level[16] = "";
    plat::profileGetString("TRACE", "LUMOVIEW_TRACE_LEVEL", "2", level, sizeof level, kViewerFile);
    // Text that is not a number reads as 0, which leaves the trace off.
    const auto value = static_cast<std::int16_t>(std::atoi(level));
    if (file[0] == '\0' || value <= 1)
        return;
    state().tracePath = expandVariables(std::string(file) + ".tvn");
    state().traceLevel = value;
    std::FILE* f = std::fopen(state().tracePath.c_str(), "a");
    if (!f) {
        // The level was set before the file was tried. Taking it back keeps levelTrace() from
        // attempting an open for every later line.
        state().traceLevel = 0;
        return;
    }
    const std::time_t now = std::time(nullptr);
    char date[32] = "";
    std::tm local{};
    localtime_r(&now, &local);
    // asctime_r ends its text with a newline of its own, so the second row of equals signs in the
    // banner starts a new line. It needs 26 bytes, which the 32-byte buffer covers.
    asctime_r(&local, date);
    std::fprintf(f, "\n%s\n=============== BEGIN TRACE    %s===============\n", std::string(65, '=').c_str(), date);
    std::fclose(f);
}

// Library start-up: traces, then the TIFF switch.
struct Startup {
    Startup()
    {
        // Must come first: the entering line below is written only once the trace level and path
        // are set.
        startLevelTrace();
        levelTraceStep("engine.cpp", __LINE__, true, "BOOL CEngineApp::InitInstance");
        char tiff[19] = "";
        // The default "aaa" stands for a missing key. In that case Yes is written back, so the
        // switch becomes visible in the settings file, and TIFF stays on. Any other value except
        // No, in any letter case, also leaves it on.
        plat::profileGetString("Settings", "TORVANE_TIFF", "aaa", tiff, sizeof tiff, kSettingsFile);
        if (strcasecmp(tiff, "aaa") == 0)
            plat::profileWriteString("Settings", "TORVANE_TIFF", "Yes", kSettingsFile);
        else if (strcasecmp(tiff, "No") == 0)
            state().tiff = false;
        levelTraceStep("engine.cpp", __LINE__, false, "BOOL CEngineApp::InitInstance");
    }
};
// The constructor runs as the library is loaded, so the trace and the TIFF switch are settled
// before the first exported call.
const Startup gStartup;

// The font-mapping file beside the modules or along PATH.
std::string findFontMap()
{
    // The module folder is searched first, so a copy of the file there wins over any found along
    // PATH.
    std::vector<std::string> folders{plat::moduleFolder()};
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // On the last entry colon is npos, and substr then takes the whole remainder. Empty
            // entries are added too and passed over in the search below.
            folders.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/VEXAFONT.FLT";
        struct stat st{};
        // An empty folder would turn the candidate into a path at the file system's root, so it is
        // skipped. A directory of that name does not count, and neither does a path longer than
        // 258 characters.
        if (!folder.empty() && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && candidate.size() <= 258)
            return candidate;
    }
    return {};
}

// Framework exceptions leaving an entry point become the last error.
template <class F>
auto guarded(F&& work, decltype(work()) onThrow = {}) -> decltype(work())
{
    // An exception must not travel through an extern "C" function into the caller. The result
    // after one is onThrow, by default the zero value of the return type, which the entry points
    // here use for failure. The bad_alloc handler has to precede the general one to be reached.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        setLastError(kErrNoMemory);
    } catch (...) {
        setLastError(kErrOther);
    }
    return onThrow;
}

// Records the bad-argument error itself, so a caller that gets null only has to return its own
// failure value.
Engine* checkedEngine(std::uint32_t instance)
{
    Engine* e = engineOf(instance);
    if (!e)
        setLastError(kErrBadArgument);
    return e;
}

// Searched from top to bottom by code. The markers %READS%, %BMPREADS% and %BITS% are filled in by
// ImageEngGetErrorString, which replaces only the first of each kind, so a text may hold each
// marker once.
constexpr struct {
    std::uint32_t code;
    const char* text;
} kErrorTexts[] = {
    // The toolkit's code for data that end too early (a file with nothing
    // in it, or cut short) had only its number to show.
    {3400, "This file is incomplete: it ends before its data do.\n"
           "It is empty, or it was cut short while it was copied or written."},
    {3401, "Unresolved resource."},
    // The toolkit's out of memory, met above all when a page is drawn whole
    // at a size its display may not take (a header declaring a huge page).
    {5001, "There is not enough memory to draw this page.\n"
           "Its file may declare a page larger than the viewer draws."},
    {6301, "Unrecognized image format."},
    // The toolkit's line too long: the engine asks for displays at no
    // minimum size, so it comes only from an image whose lines hold more
    // than the toolkit's line buffer.
    {6333, "A picture on this page is too wide for the viewer to draw.\n"
           "The viewer draws pictures up to 65,520 pixels wide\n"
           "in grey or palette colour, 21,840 in RGB colour\n"
           "and 524,160 in black and white.\n"
           "A copy at a lower resolution, or cut into parts, opens."},
    {6303, "Invalid data encountered\nin document."},
    {6353, "File open failed."},
    {kErrTiffLzw, "This TIFF file is compressed with LZW, which the viewer cannot read.\n" "%READS%"},
    {kErrTiffDeflate, "This TIFF file is compressed with Deflate (Zip), which the viewer cannot read.\n" "%READS%"},
    {kErrTiffJpeg, "This TIFF file is compressed with JPEG, which the viewer cannot read.\n" "%READS%"},
    {kErrTiffOtherCompression, "This TIFF file is compressed in a way the viewer cannot read.\n" "%READS%"},
    {kErrTiffSampleDepth, "This TIFF file has %BITS% bits a sample, which the viewer cannot draw.\n"
                          "The viewer reads TIFF files of 1, 4 or 8-bit grey or palette colour and of 8-bit RGB colour."},
    {kErrTiffExtraSamples, "This TIFF file has an alpha (transparency) sample in compressed data, which the viewer "
                           "cannot draw.\nThe viewer reads TIFF files with an alpha sample when they are uncompressed."},
    {kErrTiffTooManyPages, "This TIFF file has more than 65,535 pages, which the viewer cannot number.\n"
                           "The viewer opens TIFF files of up to 65,535 pages; a file split into parts opens."},
    {kErrBitmapDepth, "This bitmap has %BITS% bits a pixel, which the viewer cannot draw.\n" "%BMPREADS%"},
    {kErrBitmapTopDown, "This bitmap is stored top-down, which the viewer cannot draw.\n" "%BMPREADS%"},
};

// What the toolkit decodes, said after each of the TIFF codes and of the
// bitmap codes.
constexpr const char kTiffReads[] =
    "The viewer reads TIFF files that are uncompressed or compressed with PackBits, CCITT Group 3 or Group 4.";
constexpr const char kBitmapReads[] = "The viewer reads bitmaps of 1, 4, 8 or 24 bits a pixel, stored bottom-up.";

// The types whose pages the engine shows; AFP files (as print formatters
// name them) are MO:DCA documents. TIFF files are listed while the engine
// takes them (TORVANE_TIFF).
constexpr const char kFilter[] = "MO:DCA IS2 (*.mda;*.afp)|*.mda;*.afp|IOCA FS11 (*.ica)|*.ica|"
                                 "TIFF Format (*.tif;*.tiff)|*.tif;*.tiff|GIF - CompuServe GIF (*.gif)|*.gif||";
// The same list without the TIFF pair. A change to any other entry has to be made in both lists.
constexpr const char kFilterWithoutTiff[] = "MO:DCA IS2 (*.mda;*.afp)|*.mda;*.afp|IOCA FS11 (*.ica)|*.ica|"
                                            "GIF - CompuServe GIF (*.gif)|*.gif||";

// ImageEngGet copies these rows in this order and reports their number as the type count. The list
// is fixed: it does not follow the TIFF switch, and fileType() works from its own list of format
// names.
constexpr struct {
    std::uint32_t code;
    const char* extension;
    const char* description;
} kFileTypes[] = {
    {kTypeModca, ".MDA", "MO:DCA IS2 (*.mda)"},
    {kTypeIoca, ".ICA", "IOCA FS11 (*.ica)"},
    {kTypeTiff, ".TIF", "TIFF Format (*.tif)"},
    {kTypePcx, ".PCX", "PCX - PC Paintbrush (*.pcx)"},
    {kTypeDcx, ".DCX", "DCX - Multipage PCX (*.dcx)"},
    {kTypeGif, ".GIF", "GIF - CompuServe GIF (*.gif)"},
    {kTypeJpeg, ".JPG", "JPG - JPEG (*.jpg)"},
};

constexpr std::int32_t kCapabilities[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1000, 1001};

} // namespace

void setLastError(std::uint32_t code) { state().lastError = code; }

bool levelTraceOn() { return state().traceLevel > 0; }

void levelTrace(const char* source, int line, const std::string& text)
{
    if (levelTraceOn())
        appendTo(state().tracePath, std::string(source) + "\t" + std::to_string(line) + "\t" + text + "\n");
}

void levelTraceStep(const char* source, int line, bool entering, const char* function)
{
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%m/%d/%y, %H:%M:%S", &local);
    levelTrace(source, line, std::string(entering ? "-->ENTERING " : "<-- EXITING ") + function + " at " + stamp);
}

// Written whether or not the level trace is on. The code is printed unsigned, so a result of -1
// appears as 4294967295.
void traceFailedCall(const char* text, std::int32_t code, int site, LineEnd end)
{
    appendTo(logFolderFile("brtrace.log"), std::string(text) + "=" + std::to_string(static_cast<std::uint32_t>(code)) +
                                               " at " + std::to_string(site) + (end == LineEnd::crlf ? "\r\n" : "\n"));
}

// Zero means success. Returning true on failure lets callers join calls with && and stop at the
// first that fails, whose code is then the last error.
bool failed(std::int32_t result, const char* text, int site, LineEnd end)
{
    if (result == 0)
        return false;
    traceFailedCall(text, result, site, end);
    setLastError(static_cast<std::uint32_t>(result));
    return true;
}

namespace {

// What a TIFF file's first image is stored with: its compression (0 when
// the file is no TIFF or its first directory cannot be read, 1 without the
// tag), the bits of its first sample and its samples a pixel.
struct TiffLayout {
    std::uint32_t compression = 0;
    // One bit and one sample are the values TIFF prescribes when the tags are absent.
    std::uint32_t bits = 1;
    std::uint32_t samples = 1;
    std::uint32_t extraSamples = 0;   // alpha and other samples beside the colour
    bool tooManyPages = false;        // more directories in the chain than the toolkit numbers pages
};

// The toolkit numbers a file's pages from 1 to 65,535.
constexpr std::uint32_t kMostTiffPages = 65535;

// Reads the header, then the first directory's tags, then follows the chain of directories. Each
// early return hands back what is known so far. Until the first directory has been read whole,
// compression stays 0, which explainUnreadPicture() accepts as a readable compression and depth.
TiffLayout tiffLayout(const std::string& path)
{
    TiffLayout layout;
    std::ifstream in(path, std::ios::binary);
    unsigned char header[8] = {};
    if (!in.read(reinterpret_cast<char*>(header), 8))
        return layout;
    // "II" marks little-endian and "MM" big-endian numbers; the two readers below follow that
    // choice for the rest of the file.
    const bool little = header[0] == 'I' && header[1] == 'I';
    if (!little && !(header[0] == 'M' && header[1] == 'M'))
        return layout;
    auto u16 = [&](const unsigned char* b) {
        return little ? std::uint32_t(b[0] | b[1] << 8) : std::uint32_t(b[0] << 8 | b[1]);
    };
    auto u32 = [&](const unsigned char* b) {
        return little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                            std::uint32_t(b[3]) << 24
                      : std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
                            std::uint32_t(b[3]);
    };
    // 42 is the number that identifies a classic TIFF, read in the byte order just found.
    if (u16(header + 2) != 42)
        return layout;
    unsigned char count[2] = {};
    if (!in.seekg(u32(header + 4)) || !in.read(reinterpret_cast<char*>(count), 2))
        return layout;
    std::uint32_t compression = 1;   // no Compression tag: uncompressed
    std::uint32_t bitsAt = 0;        // where the bits of more samples than the entry holds lie
    for (std::uint32_t i = 0, n = u16(count); i < n; ++i) {
        unsigned char entry[12] = {};
        if (!in.read(reinterpret_cast<char*>(entry), 12))
            return layout;
        const std::uint32_t tag = u16(entry), type = u16(entry + 2);
        // A 16-bit value fills the first two bytes of the four-byte field in either byte order.
        // Reading it as 32 bits would go wrong in a big-endian file: compression 5 is stored as 00
        // 05 00 00 and would read as 327680.
        const std::uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        // The tags are Compression (259), SamplesPerPixel (277), ExtraSamples (338) and
        // BitsPerSample (258). For 338 the entry's count is what matters, as it holds one value
        // for each extra sample. Up to two 16-bit depths fit in the entry itself; RGB's three need
        // six bytes, so the field then holds their offset.
        if (tag == 259)
            compression = value;
        else if (tag == 277)
            layout.samples = value;
        else if (tag == 338)
            layout.extraSamples = u32(entry + 4);
        else if (tag == 258 && type == 3 && u32(entry + 4) > 2)
            bitsAt = u32(entry + 8);
        else if (tag == 258 && type == 3)
            layout.bits = value;
    }
    // Done after the loop, because a seek inside it would lose the place in the sequence of
    // entries. Only the first sample's depth is read.
    if (bitsAt != 0) {
        unsigned char first[2] = {};
        if (!in.seekg(bitsAt) || !in.read(reinterpret_cast<char*>(first), 2))
            return layout;
        layout.bits = u16(first);
    }
    // Set only here, so a directory that breaks off earlier does not pass for an uncompressed one.
    layout.compression = compression;
    // The chain of directories, each once (a chain that loops ends where it
    // meets one again), counted until it holds more than the toolkit numbers.
    std::set<std::uint32_t> met{u32(header + 4)};
    std::uint32_t at = u32(header + 4);
    // Each pass confirms one directory and looks for the next. With 65,535 directories the last
    // pass finds the end of the chain and returns; with 65,536 it finds another new offset, the
    // loop runs out and tooManyPages is set.
    for (std::uint32_t pages = 1; pages <= kMostTiffPages; ++pages) {
        unsigned char entries[2] = {}, next[4] = {};
        // The next offset follows the two-byte count and the 12-byte entries: a directory at 8
        // with 10 entries has it at 8 + 2 + 120 = 130. The sum is made in streamoff, so a large
        // 32-bit offset does not wrap around.
        if (!in.seekg(at) || !in.read(reinterpret_cast<char*>(entries), 2) ||
            !in.seekg(std::streamoff(at) + 2 + 12 * std::streamoff(u16(entries))) ||
            !in.read(reinterpret_cast<char*>(next), 4))
            return layout;
        at = u32(next);
        if (at == 0 || !met.insert(at).second)
            return layout;
    }
    layout.tooManyPages = true;
    return layout;
}

// A bitmap's bits a pixel and whether its rows are stored top-down (a
// negative height); 0 bits when the file is no bitmap or its header cannot
// be read. The core header of 12 bytes has 16-bit sizes, never negative.
struct BitmapLayout {
    std::uint32_t bits = 0;
    bool topDown = false;
};

BitmapLayout bitmapLayout(const std::string& path)
{
    BitmapLayout layout;
    std::ifstream in(path, std::ios::binary);
    // 30 bytes reach just past the depth field of the 40-byte info header: 14 bytes of file
    // header, then the depth at offset 14 within the info header.
    unsigned char h[30] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M')
        return layout;
    const auto u16 = [&](int at) { return std::uint32_t(h[at] | h[at + 1] << 8); };
    // The info header's own size tells the layouts apart: 12 puts the depth at byte 24, 40 or more
    // at byte 28. Any other size leaves the depth at 0, as if the file were no bitmap.
    const std::uint32_t infoSize = u16(14) | u16(16) << 16;
    if (infoSize == 12) {
        layout.bits = u16(24);
    } else if (infoSize >= 40) {
        layout.bits = u16(28);
        // The height occupies bytes 22 to 25 in little-endian order, so its sign is the top bit of
        // byte 25. A height of -100 is stored as 9C FF FF FF.
        layout.topDown = (h[25] & 0x80) != 0;   // the height's sign
    }
    return layout;
}

// The toolkit's bitmap reader draws 1, 4, 8 and 24 bits a pixel, bottom-up:
// a 16- or 32-bit bitmap (whose colours may lie in bit-field masks) and a
// top-down one are no fault of the data.
bool explainUnreadBitmap(const std::string& path)
{
    // True means that the file is a bitmap, even if neither reason applies and the last error
    // stays as it was; the caller then skips the TIFF checks. Depth is tested before row order, so
    // a 32-bit top-down bitmap is reported for its depth.
    const BitmapLayout layout = bitmapLayout(path);
    if (layout.bits == 0)
        return false;
    if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24) {
        // Kept beside the error code, because the message needs the number when
        // ImageEngGetErrorString is called later.
        state().unreadBits = layout.bits;
        setLastError(kErrBitmapDepth);
    } else if (layout.topDown) {
        setLastError(kErrBitmapTopDown);
    }
    return true;
}

} // namespace

void explainUnreadPicture(const std::string& path)
{
    // Only the toolkit's invalid-data code is refined; any other last error is already specific
    // and stays.
    if (state().lastError != 6303 || explainUnreadBitmap(path))
        return;
    // The compressions the toolkit decodes (none, CCITT, PackBits, old JPEG
    // and the 40960 range) leave the fault with the data, unless the depth
    // of the samples is one it does not draw.
    constexpr std::uint32_t kRead[] = {0, 1, 2, 3, 4, 6, 31, 32773};
    const TiffLayout layout = tiffLayout(path);
    const std::uint32_t c = layout.compression;
    // The first reason that applies is reported, in the order compression, page count, extra
    // samples, depth. An LZW file with 16-bit samples is therefore reported as LZW.
    if (std::find(std::begin(kRead), std::end(kRead), c) == std::end(kRead) && !(c >= 40960 && c <= 40993)) {
        setLastError(c == 5 ? kErrTiffLzw : c == 8 || c == 32946 ? kErrTiffDeflate : c == 7 ? kErrTiffJpeg
                                                                                           : kErrTiffOtherCompression);
        return;
    }
    if (layout.tooManyPages) {
        setLastError(kErrTiffTooManyPages);
        return;
    }
    // Alpha (or any other extra sample) is taken out of uncompressed data
    // only.
    if (layout.extraSamples != 0 && c != 1) {
        setLastError(kErrTiffExtraSamples);
        return;
    }
    // The toolkit draws grey and palette images of 1, 4 or 8 bits a sample
    // and colour of 8; any other depth (16-bit grey scans, say) is no fault
    // of the data.
    const bool drawn = c == 0 || (layout.samples >= 3 ? layout.bits == 8
                                                      : layout.bits == 1 || layout.bits == 4 || layout.bits == 8);
    // A 16-bit grey scan has one sample of 16 bits, so it ends here with 16 kept for the message.
    // RGB with 4 bits a sample ends here too, although 4 bits would do for grey.
    if (!drawn) {
        state().unreadBits = layout.bits;
        setLastError(kErrTiffSampleDepth);
    }
}

// Returns the shared list itself, so what a caller adds or removes is seen by all users of the
// registry.
std::vector<FileObject*>& fileRegistry() { return state().files; }

Engine* engineOf(std::uint32_t handle) { return plat::Slot<Engine>::fromId(handle).get(); }

bool Engine::start()
{
    // Only the first live engine brings the toolkit up; later ones just raise the count.
    if (state().instances++ > 0)
        return started = true;
    const std::string fontMap = findFontMap();
    ReturnRecord rc;
    if (failed(SimTbsInitialize(0, fontMap.empty() ? nullptr : fontMap.c_str(), rc.get()),
               "SimTbsInitialize( 0L, ptrString, &rcStruct )", __LINE__)) {
        // Gives the count back so that the next engine tries the start-up again. started stays
        // false, which keeps the destructor from lowering the count a second time.
        --state().instances;
        return false;
    }
    return started = true;
}

Engine::~Engine()
{
    // With two engines alive, deleting one brings the count to 1 and the toolkit stays up;
    // deleting the second shuts it down. An engine that never started does not touch the count.
    if (started && --state().instances == 0) {
        ReturnRecord rc;
        SimTbsTerminate(rc.get());
    }
}

std::uint32_t Engine::fileType(const char* path)
{
    ReturnRecord rc;
    SimHandle source = 0, manager = 0;
    std::uint32_t code = 0;
    if (!failed(SimTbsCreateByteFileSrc(path, 0, &source, rc.get()),
                "SimTbsCreateByteFileSrc( (PUCHAR)pszFileName, 0, &hSrc, &rcStruct )", __LINE__) &&
        !failed(SimTbsCreateDSMgr(&manager, rc.get()), "SimTbsCreateDSMgr( &hDsMgr, &rcStruct )", __LINE__)) {
        char* name = nullptr;
        // This call bypasses failed(), so a file the toolkit does not recognise gives 0 without a
        // log line or a new last error. A recognised TIFF also gives 0 while the TIFF switch is
        // off.
        if (SimTbsDetermineDSFormat(source, manager, &name, rc.get()) == 0 && name) {
            // A view into the toolkit's memory, so the comparisons must be finished before the
            // block is freed below.
            const std::string_view format(name);
            if (format == "MO:DCA_P_IS2")
                code = kTypeModca;
            else if (format == "IOCA_FS11")
                code = kTypeIoca;
            else if (format == "TIFF_V6")
                code = state().tiff ? std::uint32_t{kTypeTiff} : 0u;
            else if (format == "KW7_BMP")
                code = kTypeBitmap;
            else if (format == "GIF")
                code = kTypeGif;
            void* block = name;
            SimTbsFreeMem(&block, rc.get());
        }
    }
    // A handle is still 0 if its creation failed or was never reached, so only what was made is
    // released, on success and failure alike.
    if (source)
        SimTbsDestroySrc(source, rc.get());
    if (manager)
        SimTbsDestroyDSMgr(manager, rc.get());
    return code;
}

} // namespace orvbr

using namespace orvbr;

ORVBR_EXPORT std::uint32_t ImageEngInit(std::uint32_t version)
{
    return guarded([&]() -> std::uint32_t {
        if (version != qzimg::kEngineVersion) {
            setLastError(kErrBadArgument);
            return 0;
        }
        auto* engine = new Engine;
        // The slot id becomes the engine's handle, the only thing the caller receives. It has to
        // be given back through ImageEngDeInit.
        engine->handle = plat::Slot<Engine>::adopt(engine).id();
        if (!engine->handle) {
            delete engine;
            setLastError(kErrNoMemory);
            return 0;
        }
        if (!engine->start()) {
            // The id is withdrawn before the object is deleted, so that it never leads to freed
            // memory. start() has already recorded the toolkit's error.
            plat::Slot<Engine>::fromId(engine->handle).release();
            delete engine;
            return 0;
        }
        return engine->handle;
    });
}

ORVBR_EXPORT std::int32_t ImageEngDeInit(std::uint32_t instance)
{
    // Taking the engine out of its slot first makes a second call with the same id find nothing
    // and end as a bad argument. Deleting the last started engine also shuts the toolkit down.
    Engine* engine = plat::Slot<Engine>::fromId(instance).release();
    if (!engine) {
        setLastError(kErrBadArgument);
        return 0;
    }
    delete engine;
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngInstall(void*) { return 1; }
ORVBR_EXPORT std::int32_t ImageEngUnInstall(void*) { return 1; }

// Reading the error does not clear it, and successful calls do not reset it either. The value
// means something only right after a call that reported failure.
ORVBR_EXPORT std::uint32_t ImageEngGetError(std::uint16_t* detail)
{
    if (detail)
        *detail = state().cause == 7 || state().cause == 8 ? 1 : 0xFFFF;
    return state().lastError;
}

ORVBR_EXPORT std::int32_t ImageEngGetErrorString(std::uint32_t code, char* buffer, std::uint16_t size)
{
    if (!buffer || size == 0)
        return 1;
    for (const auto& e : kErrorTexts)
        if (e.code == code) {
            // Worked on as a copy, since the markers are replaced by texts of other lengths.
            std::string text = e.text;
            if (const std::size_t at = text.find("%READS%"); at != std::string::npos)
                text.replace(at, 7, kTiffReads);
            if (const std::size_t at = text.find("%BMPREADS%"); at != std::string::npos)
                text.replace(at, 10, kBitmapReads);
            // The depth is that of the latest picture refused for its depth, so the text should be
            // fetched before another file is tried.
            if (const std::size_t at = text.find("%BITS%"); at != std::string::npos)
                text.replace(at, 6, std::to_string(state().unreadBits));
            // Cuts the text to the buffer and leaves room for the terminator: a size of 10 takes
            // at most 9 characters.
            const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return 1;
        }
    // A code without a text shows its number. A buffer of 10 bytes or fewer is left untouched, yet
    // the result is still 1.
    if (size > 10)
        std::snprintf(buffer, size, "Error %d.", static_cast<int>(code));
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngGet(std::uint32_t instance, std::int32_t code, std::int32_t index, void* data)
{
    if (!checkedEngine(instance))
        return 0;
    switch (code) {
    case qzimg::kEngGetFilter: {
        auto* record = static_cast<QzTextRecord*>(data);
        char* buffer = record ? plat::Slot<char>::fromId(record->buffer).get() : nullptr;
        const std::string_view filter = state().tiff ? std::string_view(kFilter) : std::string_view(kFilterWithoutTiff);
        // The record carries a slot id for the buffer, and only the low 16 bits of its size count.
        // The whole list with its terminator must fit; otherwise nothing is written and 0
        // returned, with the last error unchanged.
        if (!buffer || (record->size & 0xFFFFu) < filter.size() + 1)
            return 0;
        std::memcpy(buffer, filter.data(), filter.size());
        buffer[filter.size()] = '\0';
        return 1;
    }
    case qzimg::kEngGetFileTypes: {
        if (!data) {
            setLastError(kErrBadArgument);
            return 0;
        }
        // No array length is passed in, so the caller must provide room for as many entries as
        // kEngGetFileTypeCount reports.
        auto* entries = static_cast<QzFileTypeEntry*>(data);
        for (const auto& t : kFileTypes) {
            *entries = QzFileTypeEntry{};
            entries->type = t.code;
            std::snprintf(entries->extension, sizeof entries->extension, "%s", t.extension);
            std::snprintf(entries->description, sizeof entries->description, "%s", t.description);
            ++entries;
        }
        return 1;
    }
    case qzimg::kEngGetFileTypeCount:
    case qzimg::kEngGetTypeLookup: {
        auto* out = static_cast<std::int32_t*>(data);
        if (!out) {
            setLastError(kErrBadArgument);
            return 0;
        }
        if (code == qzimg::kEngGetFileTypeCount) {
            *out = static_cast<std::int32_t>(std::size(kFileTypes));
            return 1;
        }
        // 2596, 1 and 5 equal the type codes for MO:DCA, TIFF and DCX, 2625 and 4 those for IOCA
        // and PCX. Any other index returns 0 and leaves the output as it was.
        if (index == 2596 || index == 1 || index == 5)
            *out = 1;
        else if (index == 2625 || index == 4)
            *out = 0;
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

ORVBR_EXPORT std::int32_t ImageEngPut(std::uint32_t instance, std::int32_t, std::int32_t, void*)
{
    // Called only for its side effect: a bad instance is recorded as an error. The result is 0
    // either way.
    checkedEngine(instance);
    return 0;
}

ORVBR_EXPORT std::int32_t ImageEngCapability(std::uint32_t instance, std::int32_t code)
{
    if (!checkedEngine(instance))
        return 0;
    for (std::int32_t c : kCapabilities)
        if (c == code)
            return 1;
    return 0;
}

ORVBR_EXPORT std::int32_t ImageEngChangeCore()
{
    setLastError(kErrNotSupported);
    return 0;
}

ORVBR_EXPORT std::uint32_t ImageEngGetFileType(std::uint32_t instance, const char* path)
{
    Engine* engine = checkedEngine(instance);
    if (!engine)
        return 0;
    if (!path) {
        setLastError(kErrBadArgument);
        return 0;
    }
    // 0 can mean an unrecognised file, a failed toolkit call or an exception; the last two also
    // set the last error.
    return guarded([&] { return engine->fileType(path); });
}

ORVBR_EXPORT std::int32_t ImageEngRegFormCallback(std::uint32_t instance, QzFormCallback callback)
{
    Engine* engine = checkedEngine(instance);
    if (!engine)
        return 0;
    // Replaces any earlier callback; passing null removes it.
    engine->formCallback = callback;
    return 1;
}

// This export and the six after it answer 0 without looking at the instance or setting the last
// error.
ORVBR_EXPORT std::int32_t ImageEngCapture(std::uint32_t, void*) { return 0; }
ORVBR_EXPORT std::int32_t ImageEngCaptureConfig(std::uint32_t, std::uint16_t, void*) { return 0; }
ORVBR_EXPORT std::int32_t ImageEngCaptureDevice(std::uint32_t, std::intptr_t) { return 0; }
ORVBR_EXPORT std::uint32_t ImageEngCaptureDevicesCount(std::uint32_t) { return 0; }
ORVBR_EXPORT std::int32_t ImageEngCaptureDeviceTitle(std::uint32_t, std::uint16_t, void*) { return 0; }
ORVBR_EXPORT std::int32_t ImageEngPrintConfig(std::uint32_t, std::intptr_t) { return 0; }
ORVBR_EXPORT std::int32_t ImageEngPrintDevice(std::uint32_t, std::intptr_t) { return 0; }

// A bad instance gives -1 here, not the 0 that other entry points use.
ORVBR_EXPORT std::int32_t ImageEngDisplayConfig(std::uint32_t instance, std::uint32_t owner)
{
    if (!checkedEngine(instance))
        return -1;
    plat::messageBox(plat::WindowHandle{owner}, "Settings dialog goes here", "ORV Image Engine", plat::MB_OK);
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngConfigAll(std::uint32_t instance, void* owner)
{
    // Checked here as well, so that a bad instance returns 0 and not the -1 of
    // ImageEngDisplayConfig.
    if (!checkedEngine(instance))
        return 0;
    // The owner arrives as a pointer but is used as a 32-bit window id; going through uintptr_t
    // allows the narrowing where pointers are 64 bits wide.
    return ImageEngDisplayConfig(instance, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner)));
}

namespace orvbr {

// The document goes before the source and manager it was created from. Handles of 0 are skipped,
// so a half-opened file is cleaned up properly, and code that takes a handle over must set the
// member to 0.
ToolkitFile::~ToolkitFile()
{
    if (document)
        SimTbsDestroyDoc(document, rc.get());
    if (source)
        SimTbsDestroySrc(source, rc.get());
    if (manager)
        SimTbsDestroyDSMgr(manager, rc.get());
}

// The three calls run in order and stop at the first failure; handles already obtained stay in the
// members for the destructor. The log tells the calls apart by site: with site 100 the manager's
// failure is logged at 101 and the document's at 102.
bool ToolkitFile::open(const char* path, const SimNotificationRecord* notify, int site, const char* openText)
{
    return !failed(SimTbsCreateByteFileSrc(path, 0, &source, rc.get()), openText, site) &&
           !failed(SimTbsCreateDSMgr(&manager, rc.get()), "SimTbsCreateDSMgr( &hDsMgr, &rcStruct )", site + 1) &&
           !failed(SimTbsCreateDocFromSource(source, manager, nullptr, nullptr, 0, notify, notify ? 1 : 0, &document, 0,
                                             rc.get()),
                   notify ? "SimTbsCreateDocFromSource( hSrc, hDsMgr, 0, 0, 0, &simNotify, 1, &hDoc, 0, &rcStruct )"
                          : "SimTbsCreateDocFromSource( hSrc, hDsMgr, 0, 0, 0, 0, 0, &hDoc, 0, &rcStruct )",
                   site + 2);
}

} // namespace orvbr
