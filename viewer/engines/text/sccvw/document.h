// viewer/engines/text/sccvw/document.h — an open document of the library, as
// the view window asks it for pages (inside the library only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QanTraceLog;
class QColor;
class QImage;

namespace sccvw {

// A span of the document's text to be drawn highlighted.
struct Highlight {
    std::int64_t position = 0;
    std::int64_t length = 0;
    std::uint32_t textColour = 0;   // 0x00BBGGRR
    std::uint32_t backColour = 0;
};

// The text of one page: its bytes and where they start in the document.
struct PageText {
    std::int64_t base = 0;
    std::string bytes;
};

// Where a page goes on the bitmap, from the draw request.
struct PageArea {
    int width = 0;             // pixels of the output area
    int height = 0;
    std::uint32_t pageWidth = 0;    // the page it stands for, 1440 units per inch
    std::uint32_t pageHeight = 0;
};

class Document {
public:
    virtual ~Document() = default;
    virtual std::uint32_t fileId() const = 0;
    virtual const char* formatName() const = 0;
    virtual int pageCount() const = 0;
    virtual std::uint32_t pageKind() const = 0;
    // The document's own page, 1440 units per inch.
    virtual std::uint32_t pageWidth() const = 0;
    virtual std::uint32_t pageHeight() const = 0;
    // The text of page index (0-based, in range); false when it has none.
    virtual bool pageText(int index, PageText& text) = 0;
    // Page index drawn into an image of the area's size (white already),
    // with the highlights that fall on it.
    virtual void drawPage(int index, const PageArea& area, const std::vector<Highlight>& highlights,
                          QImage& image) = 0;
};

// Opening answers a document, or null with the library's answer in *answer
// (kNotSupported, kCannotRead, the conversion's failures).
std::unique_ptr<Document> openPlainText(const std::string& path, long* answer);
std::unique_ptr<Document> openPdf(const std::string& pdfPath, long* answer);
// An office document: its PDF from the cache, or converted by LibreOffice.
std::unique_ptr<Document> openOffice(const std::string& path, long* answer);
// A JPEG picture as one page (kCannotRead when its data cannot be read).
std::unique_ptr<Document> openPicture(const std::string& path, long* answer);

// Whether the file's ending names an office document (or a PDF).
bool isOfficeDocument(const std::string& path);
bool isPdfDocument(const std::string& path);
// Whether it names a picture, which the library does not show unless it is
// a JPEG.
bool isPicture(const std::string& path);
// Whether the file's content begins as a JPEG stream does, whatever its name.
bool isJpegPicture(const std::string& path);

// A colour of the requests (0x00BBGGRR) as Qt's.
QColor colourOf(std::uint32_t colorref);

// The library's trace log (logs/SCCVW.log).
QanTraceLog& libraryLog();

} // namespace sccvw
