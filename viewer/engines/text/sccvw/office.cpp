// viewer/engines/text/sccvw/office.cpp — office documents: converted to PDF
// by LibreOffice (once for each version of a file, kept in the cache) and
// drawn, like any PDF, with poppler.

#include "viewer/engines/text/sccvw/document.h"
#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/asciitext.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace sccvw {
namespace {

// The endings LibreOffice reads for the word-processor, spreadsheet,
// database, presentation and HTML formats of the engine's format table and
// their successors.
constexpr std::array<std::string_view, 42> kOfficeEndings = {
    "doc", "docx", "docm", "dot", "dotx", "dotm", "rtf", "odt", "ott", "fodt", "wpd", "wp", "wp5", "wp6",
    "wps", "wri", "wks", "xls", "xlsx", "xlsm", "xlsb", "xlt", "xltx", "ods", "ots", "fods", "dbf", "wk1",
    "wq1", "wq2", "ppt", "pptx", "pps", "ppsx", "pot", "potx", "odp", "otp", "fodp", "htm", "html", "xhtml",
};

// The picture formats of the format table: neither text nor anything the
// word processor, spreadsheet or presentation converts.
constexpr std::array<std::string_view, 16> kPictureEndings = {
    "pcx", "tif", "eps", "msp", "bmp", "dib", "ico", "cdr", "jpg", "ras", "pct", "cgm", "clp", "wpg", "wmf", "xif",
};

// The picture and print formats the viewer's image engine shows. Such a file
// reaches this library only when that engine did not recognise it (a file
// left empty, say); read as text it would open as a blank page, a picture
// that is not there shown as if it opened.
constexpr std::array<std::string_view, 5> kImageEngineEndings = {"gif", "tiff", "mda", "afp", "ica"};

constexpr unsigned kDefaultTimeoutSeconds = 120;
constexpr unsigned kLongestTimeoutSeconds = 24 * 3600;
// A PDF page is never drawn larger than this many pixels a side.
constexpr double kLargestSide = 20000;

std::string endingOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return plat::asciiLowered(path.substr(dot + 1));
}

// --- LibreOffice

std::string officeProgram()
{
    if (const auto folder = plat::environmentVariable("QAN_OFFICE_PROGRAM"); folder && !folder->empty())
        return plat::searchPath(*folder + "/soffice");
    return plat::searchPath("soffice");
}

unsigned conversionTimeoutSeconds()
{
    const auto text = plat::environmentVariable("QAN_SCCVW_CONVERT_SECONDS");
    if (!text || text->empty())
        return kDefaultTimeoutSeconds;
    unsigned long value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9' || value > kLongestTimeoutSeconds)
            return kDefaultTimeoutSeconds;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= 1 && value <= kLongestTimeoutSeconds ? static_cast<unsigned>(value) : kDefaultTimeoutSeconds;
}

// A file URL of a local path, every byte outside the unreserved set escaped.
std::string fileUrl(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string sccvwFolder() { return plat::dataHome() + "/sccvw"; }

// This process's working folder, with the LibreOffice profile that every
// conversion of the process shares (a first start in a new profile costs
// seconds). Folders of processes that are gone are removed first.
struct OwnFolder {
    std::string path;
    // Nobody else uses it: it goes with the library.
    ~OwnFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

const std::string& workingFolder()
{
    static OwnFolder own;
    static std::string& folder = own.path;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string root = sccvwFolder() + "/work/";
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        plat::removeAbandonedWorkingFolders(root);
        std::string made;
        if (plat::createWorkingFolder(root, &made) == 0)
            folder = made;
    });
    return folder;
}

// --- The cache: one PDF for each path, size and time of a document.

struct CacheEntry {
    std::string key;   // path, size and time, one a line
    std::string pdf;   // <cache>/<hash>.pdf
    std::string keyFile;
};

std::uint64_t fnv1a64(std::string_view text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

bool cacheEntryOf(const std::string& absolute, CacheEntry& entry)
{
    plat::FileStatus status;
    if (plat::fileStatus(absolute, &status) != 0)
        return false;
    entry.key = absolute + "\n" + std::to_string(status.size) + "\n" +
                std::to_string((static_cast<std::uint64_t>(status.lastWriteTime.dwHighDateTime) << 32) |
                               status.lastWriteTime.dwLowDateTime) +
                "\n";
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a64(entry.key)));
    const std::string base = sccvwFolder() + "/cache/" + name;
    entry.pdf = base + ".pdf";
    entry.keyFile = base + ".key";
    return true;
}

std::string readSmallFile(const std::string& path)
{
    std::string text;
    if (std::FILE* f = plat::openFileStream(path, "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while (text.size() < 65536 && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, got);
        std::fclose(f);
    }
    return text;
}

bool isCached(const CacheEntry& entry)
{
    plat::FileStatus status;
    return plat::fileStatus(entry.pdf, &status) == 0 && readSmallFile(entry.keyFile) == entry.key;
}

// Written beside and renamed, so that a reader never sees half a file.
bool writeFileWhole(const std::string& path, std::string_view data)
{
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE* f = plat::openFileStream(temporary, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The PDFs of older versions of a document go when a new one is kept.
void removeOlderVersions(const std::string& absolute, const CacheEntry& kept)
{
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(sccvwFolder() + "/cache", ignored)) {
        const std::string key = item.path().string();
        if (item.path().extension() != ".key" || key == kept.keyFile || readSmallFile(key).rfind(absolute + "\n", 0) != 0)
            continue;
        std::filesystem::path pdf = item.path();
        pdf.replace_extension(".pdf");
        std::filesystem::remove(item.path(), ignored);
        std::filesystem::remove(pdf, ignored);
    }
}

bool storeInCache(const std::string& madePdf, const CacheEntry& entry)
{
    std::error_code ignored;
    std::filesystem::create_directories(sccvwFolder() + "/cache", ignored);
    const std::string temporary = entry.pdf + "." + std::to_string(::getpid()) + ".tmp";
    std::error_code e;
    std::filesystem::copy_file(madePdf, temporary, std::filesystem::copy_options::overwrite_existing, e);
    if (e || !writeFileWhole(entry.keyFile, entry.key) || std::rename(temporary.c_str(), entry.pdf.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void trace(const std::string& text, int level) { libraryLog().logMessage(text.c_str(), level); }

// Converts the document into a PDF in the cache entry: kOk, or the failure.
long convert(const std::string& absolute, const CacheEntry& entry)
{
    const std::string program = officeProgram();
    if (program.empty()) {
        trace("LibreOffice (soffice) is not installed: " + absolute + " cannot be shown", 1);
        return kNotSupported;
    }
    const std::string& work = workingFolder();
    if (work.empty())
        return kConversionFailed;
    static unsigned conversions = 0;
    const std::string out = work + "out" + std::to_string(++conversions);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::create_directories(out, ignored);

    const std::vector<std::string> arguments = {
        program, "-env:UserInstallation=" + fileUrl(work + "profile"), "--headless", "--invisible", "--norestore",
        "--nologo", "--nodefault", "--nolockcheck", "--convert-to", "pdf", "--outdir", out, absolute};
    plat::Process office;
    const plat::DWORD started = office.start(arguments, out.c_str(), true, true);
    if (started != 0) {
        trace("soffice cannot be started (" + std::to_string(started) + ")", 1);
        std::filesystem::remove_all(out, ignored);
        return started == plat::ERROR_FILE_NOT_FOUND ? kNotSupported : kConversionFailed;
    }
    const unsigned seconds = conversionTimeoutSeconds();
    if (!office.wait(seconds * 1000u)) {
        office.terminateGroup(plat::WAIT_TIMEOUT);
        trace("the conversion of " + absolute + " ran past " + std::to_string(seconds) +
                  " seconds and was ended (QAN_SCCVW_CONVERT_SECONDS)",
              1);
        std::filesystem::remove_all(out, ignored);
        return kConversionTimedOut;
    }
    std::string made;
    for (const auto& item : std::filesystem::directory_iterator(out, ignored))
        if (item.path().extension() == ".pdf")
            made = item.path().string();
    long answer = kOk;
    if (made.empty()) {
        trace("LibreOffice made no PDF of " + absolute + " (exit code " + std::to_string(office.exitCode()) + ")", 1);
        answer = kConversionFailed;
    } else if (!storeInCache(made, entry)) {
        trace("the PDF of " + absolute + " cannot be kept in " + sccvwFolder() + "/cache", 1);
        answer = kConversionFailed;
    } else {
        removeOlderVersions(absolute, entry);
    }
    std::filesystem::remove_all(out, ignored);
    return answer;
}

// --- PDF pages

// A place on a page drawn limit pixels wide (or high), cut at its edges: a
// character's box may lie far outside the page, further than an int reaches,
// or be of no number at all.
int pixelOf(double place, int limit)
{
    if (!(place > 0))
        return 0;
    return place < limit ? static_cast<int>(place) : limit;
}

// Where a byte of a page's text lies on the page, in points from its top left.
struct CharPlace {
    std::int64_t byteStart = 0;   // of the page's text
    std::int64_t byteEnd = 0;
    poppler::rectf box;
};

struct PagePieces {
    std::string bytes;
    std::vector<CharPlace> places;   // ordered by byteEnd
};

class PdfDocument : public Document {
public:
    PdfDocument(std::unique_ptr<poppler::document> pdf, const char* formatName)
        : pdf_(std::move(pdf)), formatName_(formatName)
    {
        pageCount_ = pdf_->pages();
        if (std::unique_ptr<poppler::page> first{pdf_->create_page(0)}) {
            const poppler::rectf box = pageBox(*first);
            pageWidth_ = static_cast<std::uint32_t>(std::lround(box.width() * 20));
            pageHeight_ = static_cast<std::uint32_t>(std::lround(box.height() * 20));
        }
    }

    std::uint32_t fileId() const override { return kFileIdPaged; }
    const char* formatName() const override { return formatName_; }
    int pageCount() const override { return pageCount_; }
    std::uint32_t pageKind() const override { return kPageKindFull; }
    std::uint32_t pageWidth() const override { return pageWidth_; }
    std::uint32_t pageHeight() const override { return pageHeight_; }

    bool pageText(int index, PageText& text) override
    {
        const PagePieces& pieces = piecesOf(index);
        if (pieces.bytes.empty())
            return false;
        text.base = baseOf(index);
        text.bytes = pieces.bytes;
        return true;
    }

    void drawPage(int index, const PageArea& area, const std::vector<Highlight>& highlights,
                  QImage& image) override
    {
        std::unique_ptr<poppler::page> page(pdf_->create_page(index));
        if (!page)
            return;
        const poppler::rectf box = pageBox(*page);
        if (box.width() <= 0 || box.height() <= 0)
            return;
        // The page keeps its proportions: as large as the area allows, at its
        // top left corner.
        const double scale = std::min(area.width / box.width(), area.height / box.height());
        if (scale <= 0 || box.width() * scale > kLargestSide || box.height() * scale > kLargestSide)
            return;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_paper_color(0xFFFFFFFFu);
        const double dpi = 72.0 * scale;
        const poppler::image drawn = renderer.render_page(page.get(), dpi, dpi);
        if (!drawn.is_valid() || drawn.format() != poppler::image::format_argb32)
            return;
        QImage rendered(reinterpret_cast<const uchar*>(drawn.const_data()), drawn.width(), drawn.height(),
                        drawn.bytes_per_row(), QImage::Format_ARGB32);
        QImage pageImage = rendered.convertToFormat(QImage::Format_RGB32);
        markHighlights(index, scale, highlights, pageImage);
        QPainter painter(&image);
        painter.drawImage(0, 0, pageImage);
    }

private:
    static poppler::rectf pageBox(const poppler::page& page)
    {
        poppler::rectf box = page.page_rect(poppler::crop_box);
        const poppler::page::orientation_enum turn = page.orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape)
            box = poppler::rectf(box.x(), box.y(), box.height(), box.width());
        return box;
    }

    // The words of the page, a blank between words and a line end where
    // poppler sees none; each character keeps its box.
    PagePieces extract(int index) const
    {
        PagePieces pieces;
        std::unique_ptr<poppler::page> page(pdf_->create_page(index));
        if (!page)
            return pieces;
        for (const poppler::text_box& word : page->text_list()) {
            const poppler::ustring text = word.text();
            for (std::size_t k = 0; k < text.size(); ++k) {
                const poppler::byte_array utf8 = poppler::ustring(1, text[k]).to_utf8();
                const auto start = static_cast<std::int64_t>(pieces.bytes.size());
                pieces.bytes.append(utf8.data(), utf8.size());
                pieces.places.push_back(
                    CharPlace{start, static_cast<std::int64_t>(pieces.bytes.size()), word.char_bbox(k)});
            }
            pieces.bytes += word.has_space_after() ? ' ' : '\n';
        }
        return pieces;
    }

    // The pieces of the page last asked for are kept.
    const PagePieces& piecesOf(int index)
    {
        if (index != piecesIndex_) {
            pieces_ = extract(index);
            piecesIndex_ = index;
            lengths_.resize(static_cast<std::size_t>(pageCount_), -1);
            lengths_[static_cast<std::size_t>(index)] = static_cast<std::int64_t>(pieces_.bytes.size());
        }
        return pieces_;
    }

    // A page's text starts where the text of the pages before it ends.
    std::int64_t baseOf(int index)
    {
        lengths_.resize(static_cast<std::size_t>(pageCount_), -1);
        std::int64_t base = 0;
        for (int i = 0; i < index; ++i) {
            std::int64_t& length = lengths_[static_cast<std::size_t>(i)];
            if (length < 0)
                length = static_cast<std::int64_t>(extract(i).bytes.size());
            base += length;
        }
        return base;
    }

    // Highlighted characters: their dark pixels take the text colour, the
    // rest the background colour.
    void markHighlights(int index, double scale, const std::vector<Highlight>& highlights, QImage& image)
    {
        if (highlights.empty())
            return;
        const PagePieces& pieces = piecesOf(index);
        const std::int64_t base = baseOf(index);
        const std::int64_t end = base + static_cast<std::int64_t>(pieces.bytes.size());
        std::vector<Highlight> onPage;
        for (const Highlight& h : highlights)
            if (h.position < end && h.position + h.length > base)
                onPage.push_back(h);
        if (onPage.empty())
            return;
        for (const CharPlace& place : pieces.places) {
            const std::int64_t from = base + place.byteStart, to = base + place.byteEnd;
            for (const Highlight& h : onPage) {
                if (h.position >= to || h.position + h.length <= from)
                    continue;
                const QRgb text = colourOf(h.textColour).rgb(), back = colourOf(h.backColour).rgb();
                const int x0 = pixelOf(std::floor(place.box.left() * scale), image.width());
                const int y0 = pixelOf(std::floor(place.box.top() * scale), image.height());
                const int x1 = pixelOf(std::ceil(place.box.right() * scale), image.width());
                const int y1 = pixelOf(std::ceil(place.box.bottom() * scale), image.height());
                for (int y = y0; y < y1; ++y) {
                    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = x0; x < x1; ++x)
                        row[x] = qGray(row[x]) < 128 ? text : back;
                }
                break;
            }
        }
    }

    std::unique_ptr<poppler::document> pdf_;
    const char* formatName_;
    int pageCount_ = 0;
    std::uint32_t pageWidth_ = 12240;
    std::uint32_t pageHeight_ = 15840;
    PagePieces pieces_;
    int piecesIndex_ = -1;
    std::vector<std::int64_t> lengths_;   // text bytes of each page; -1 until read
};

std::unique_ptr<Document> loadPdf(const std::string& path, const char* formatName, long* answer)
{
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path));
    if (!pdf || pdf->is_locked() || pdf->pages() < 1) {
        *answer = kUnreadablePdf;
        return nullptr;
    }
    return std::make_unique<PdfDocument>(std::move(pdf), formatName);
}

} // namespace

bool isOfficeDocument(const std::string& path)
{
    const std::string ending = endingOf(path);
    return std::find(kOfficeEndings.begin(), kOfficeEndings.end(), ending) != kOfficeEndings.end();
}

bool isPdfDocument(const std::string& path) { return endingOf(path) == "pdf"; }

bool isPicture(const std::string& path)
{
    const std::string ending = endingOf(path);
    return std::find(kPictureEndings.begin(), kPictureEndings.end(), ending) != kPictureEndings.end() ||
           std::find(kImageEngineEndings.begin(), kImageEngineEndings.end(), ending) != kImageEngineEndings.end();
}

std::unique_ptr<Document> openPdf(const std::string& pdfPath, long* answer)
{
    return loadPdf(pdfPath, "PDF document", answer);
}

std::unique_ptr<Document> openOffice(const std::string& path, long* answer)
{
    std::error_code e;
    const std::string absolute = std::filesystem::absolute(plat::nativePath(path), e).lexically_normal().string();
    CacheEntry entry;
    if (e || !std::filesystem::is_regular_file(absolute, e) || !cacheEntryOf(absolute, entry)) {
        *answer = kCannotRead;
        return nullptr;
    }
    // One conversion at a time: two soffice runs in one profile would hand
    // their work to each other.
    static std::mutex converting;
    std::lock_guard guard(converting);
    if (isCached(entry)) {
        if (auto document = loadPdf(entry.pdf, "Office document", answer))
            return document;
        // A kept PDF poppler cannot read is made again, once.
        trace("the kept PDF of " + absolute + " cannot be read: converted again", 2);
        std::remove(entry.keyFile.c_str());
        std::remove(entry.pdf.c_str());
    }
    const long converted = convert(absolute, entry);
    if (converted != kOk) {
        *answer = converted;
        return nullptr;
    }
    return loadPdf(entry.pdf, "Office document", answer);
}

} // namespace sccvw
