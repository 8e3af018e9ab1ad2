// viewer/engines/modca/engine.h — the inner objects of the ORVBR engine: the
// engine instance, its files and documents and their pages, the library-wide
// state, and the failed-call trace.
//
// Handles that cross the engine contract are Slot ids of these objects, so a
// stale or made-up handle reads as null and is refused, never followed.
#pragma once

#include "imaging/api/vexaapi.h"
#include "viewer/engines/manager/imageeng.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat::gdi {
class Bitmap;
class Dc;
}
#include <vector>

namespace orvbr {

// The engine's own error codes (the last error); any other value is the
// toolkit's return code of the call that failed.
using namespace qzimg::engineerrors;

// File type codes.
enum : std::uint32_t {
    kTypeTiff = 1,
    kTypePcx = 4,
    kTypeDcx = 5,
    kTypeGif = 7,
    kTypeJpeg = 8,
    kTypeBitmap = 9,
    kTypeModca = 2596,
    kTypeIoca = 2625,
};

// The settings files, in the data home: the engine list's file (it holds the
// TIFF switch and the trace path too) and the viewer's.
inline constexpr const char* kSettingsFile = "VUZozaro.ini";
inline constexpr const char* kViewerFile = "lumoview.ini";

// Units of the toolkit's sizes and resolutions.
inline constexpr std::uint32_t kUnitInch = 0;
inline constexpr std::uint32_t kUnitPixel = 2;

// The toolkit's return-code record as the engine hands it: 44 bytes, its
// own size first.
struct ReturnRecord {
    rcStruct rc{44, 0};
    std::uint8_t rest[36]{};
    rcStruct* get()
    {
        rc.size = 44;
        return &rc;
    }
};
static_assert(sizeof(ReturnRecord) == 44);

void setLastError(std::uint32_t code);

// How a failed-call line ends: the file and document calls end theirs with
// CR LF, the page calls with LF.
enum class LineEnd { crlf, lf };

// Appends "text=code at site\r\n" to brtrace.log in the log folder; a file
// that cannot be opened is skipped.
void traceFailedCall(const char* text, std::int32_t code, int site, LineEnd end);

// The level trace (on while its level is above 0): "source\tline\ttext"
// lines, and the entering and exiting lines of a function.
bool levelTraceOn();
void levelTrace(const char* source, int line, const std::string& text);
void levelTraceStep(const char* source, int line, bool entering, const char* function);

// Records a failed toolkit call: its line and its code as the last error.
// True when the call failed.
bool failed(std::int32_t result, const char* text, int site, LineEnd end = LineEnd::crlf);

// A TIFF whose compression or sample depth the toolkit does not decode, with
// an alpha sample in compressed data, or with more pages than the toolkit
// numbers, fails as invalid data; these codes say which compression, depth,
// sample or page count it is and what is read.
enum : std::uint32_t {
    kErrTiffLzw = 6390,
    kErrTiffDeflate = 6391,
    kErrTiffJpeg = 6392,
    kErrTiffOtherCompression = 6393,
    kErrTiffSampleDepth = 6394,
    kErrTiffExtraSamples = 6395,
    kErrTiffTooManyPages = 6396,
};
// A bitmap of a depth the toolkit does not draw (16 or 32 bits a pixel, its
// colours in bit-field masks) or stored top-down fails as invalid data too;
// these codes say which it is and what is read.
enum : std::uint32_t {
    kErrBitmapDepth = 6397,
    kErrBitmapTopDown = 6398,
};
// After a toolkit call on the file failed: the code of an unread TIFF
// compression or sample depth, or of an unread bitmap's depth or row order,
// in place of the last error, when the file is such a TIFF or bitmap.
void explainUnreadPicture(const std::string& path);

// The percentage a page's display is built at for the scale k (thousandths):
// the exact one with enhancement, else the nearest of eight steps of 25
// (up to 29 thousandths above a step keep it).
constexpr std::int32_t snappedPercentage(std::uint32_t k, bool enhance)
{
    const std::uint32_t p = enhance ? (k + 5) / 10 : ((k + 220) / 250) * 25;
    return static_cast<std::int32_t>(p < 25 ? 25 : p > 200 ? 200 : p);
}

// Rows of a rendered page, top row first. A page's rows are megabytes that
// the toolkit writes whole: they are not cleared first.
struct Rendering {
    std::unique_ptr<std::uint8_t[]> bits;
    std::size_t size = 0;
    std::uint32_t rowBytes = 0;
    std::int32_t width = 0, height = 0;
};

// The rows of a toolkit page rendered at about the wanted size along the
// page's own sides (1 or 24 bits a pixel, turned by rotation degrees), read
// in order as the toolkit delivers them.
class PageRows {
public:
    PageRows() = default;
    PageRows(const PageRows&) = delete;
    PageRows& operator=(const PageRows&) = delete;
    ~PageRows();
    // 0, or the toolkit's return code.
    std::int32_t open(SimHandle page, std::uint16_t bits, std::int32_t width, std::int32_t height,
                      std::int32_t rotation);
    // The next count bytes of rows into buffer; what the toolkit does not
    // deliver is blank. 0, or the toolkit's return code.
    std::int32_t read(std::uint8_t* buffer, std::size_t count);

    // Moves count rows read into buffer to the image's row length.
    void fit(std::uint8_t* buffer, std::uint32_t count) const;

    std::uint32_t rowBytes = 0, rows = 0;   // as the toolkit delivers them
    std::int32_t width = 0;                 // in pixels
    std::uint32_t stride = 0;               // of the image's rows, at most rowBytes

private:
    SimHandle source_ = 0;
    bool exhausted_ = false;
};

// Renders the toolkit page at about the wanted size (1 or 24 bits a pixel,
// turned by rotation degrees); 0, or the toolkit's return code.
std::int32_t renderPageBits(SimHandle page, std::uint16_t bits, std::int32_t width, std::int32_t height,
                            std::int32_t rotation, Rendering& out);
// The print mode, read once when the first page is made.
void readPrintMode();

// The toolkit objects of one opening of a file (source, manager,
// document), released unless taken.
struct ToolkitFile {
    ReturnRecord rc;
    SimHandle source = 0, manager = 0, document = 0;
    ~ToolkitFile();
    // Opens the file, with the notification record when given. False with
    // the failed call's line and code recorded; openText names the opening
    // call in that line.
    bool open(const char* path, const SimNotificationRecord* notify, int site,
              const char* openText = "SimTbsCreateByteFileSrc( (PUCHAR)(LPCSTR)m_strFileName, 0, &hSrc, &rcStruct )");
};

class FileObject;
class EngineDoc;
class PageObject;

class Engine {
public:
    std::uint32_t handle = 0;
    QzFormCallback formCallback = nullptr;
    bool started = false;   // counted among the instances that hold the toolkit

    bool start();
    ~Engine();
    // The file type code of the file at path; 0 when not recognised.
    std::uint32_t fileType(const char* path);
    // The first page of the form file the viewer names, detached from its
    // document; 0 when none.
    SimHandle locateForm(const char* name);
};

// One document's opening of a file: its own toolkit source and document.
struct DocLink {
    EngineDoc* doc = nullptr;
    SimHandle source = 0;
    SimHandle document = 0;
};

class FileObject {
public:
    std::uint32_t handle = 0;
    std::string path;
    std::uint16_t pages = 0;
    std::vector<DocLink> links;
    Engine* engine = nullptr;
    // The opening that counted the pages, kept for the first document the
    // file joins: a long file is read once at its open, not twice.
    std::unique_ptr<ToolkitFile> counted;

    void countPages();
    // Opens the file for the document; false (the toolkit's code recorded)
    // when it cannot be.
    bool addDocument(EngineDoc* doc);
    void removeDocument(EngineDoc* doc);
    SimHandle docHandle(const EngineDoc* doc) const;
    // Writes the thumbnail file at target: 1, or 0 with the error recorded.
    std::int32_t buildThumbnails(const char* target);

private:
    std::unique_ptr<ToolkitFile> open(int site);
};

class EngineDoc {
public:
    std::uint32_t handle = 0;
    std::uint16_t pages = 0;
    Engine* engine = nullptr;
    std::vector<FileObject*> files;

    std::int32_t addFile(FileObject* file);
    void removeFile(FileObject* file);
    bool holds(const FileObject* file) const;
    PageObject* initPage(std::uint16_t n);
};

class PageObject {
public:
    std::uint32_t handle = 0;
    SimHandle page = 0;          // the toolkit's, held by its document
    std::uint16_t number = 0;
    SimHandle display = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t minScale = 0, maxScale = 0;
    std::int32_t xResolution = 0, yResolution = 0;
    std::uint32_t maxBits = 0;
    Engine* engine = nullptr;
    std::uint16_t rotation = 0;      // of the current display
    std::int32_t percentage = 100;   // of the current display
    std::int32_t enhance = 0;        // of the last show
    std::int32_t inverted = 0;       // of the current display

    bool load(SimHandle document, std::uint16_t n);
    std::int32_t show(QzShowRecord& record);
    // The whole page as a bitmap of about the size (the caller's), or null.
    plat::gdi::Bitmap* renderToBitmap(std::int32_t width, std::int32_t height);
    // Its bits a pixel as rendered: 1 when the page holds nothing deeper.
    std::uint16_t renderedBits() const { return maxBits == 1 ? 1 : 24; }
    // Prints the page onto the printer's context; false when it could not.
    bool print(const QzShowRecord& record, plat::gdi::Dc& printer);
    // The page fitted into the box, copied as a box-sized area into a
    // metafile: its bytes, or none (error 3).
    std::vector<std::uint8_t> renderToMetafile(std::int32_t boxWidth, std::int32_t boxHeight);
    ~PageObject();

private:
    bool rebuild(const QzShowRecord& record, std::int32_t percent);
    std::int32_t fit(QzShowRecord& record);
    std::int32_t draw(QzShowRecord& record);
};

// The toolkit's resource notification (event 5): name, answer slot, file.
void locateFormCallback(std::uintptr_t name, std::uintptr_t slot, std::uintptr_t file);

// Files alive, in creation order.
std::vector<FileObject*>& fileRegistry();

Engine* engineOf(std::uint32_t handle);
FileObject* fileOf(std::uint32_t handle);
EngineDoc* docOf(std::uint32_t handle);
PageObject* pageOf(std::uint32_t handle);

} // namespace orvbr
