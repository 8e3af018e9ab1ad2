// Printing the view's pages: how a range fills sheets and in what order the
// pages and copies come, the job's name and the print error's text, and
// whole jobs: a five-page TIFF document printed two pages a sheet with an
// annotation, rendered to PDF and sent to a private CUPS scheduler's file:
// queue, and a job cancelled before it printed.

#include "viewer/print/viewprint.h"

#include "platform/spooler/tests/privatecupsd.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace viewer;

namespace {

// The queue tests share this scheduler and use it without a null check, because
// PrintJobEnvironment sets it before the first test runs and clears it after the last.
qantest::PrivateCupsd* scheduler = nullptr;
// Stays null when an application already existed, so TearDown deletes only an application that
// SetUp itself made.
QGuiApplication* guiApp = nullptr;

class PrintJobEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QGuiApplication keeps referring to argc and argv for its whole life, so these are
        // static; as plain locals they would dangle once SetUp returned.
        static int argc = 1;
        static char name[] = "viewprint";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            guiApp = new QGuiApplication(argc, argv);
        scheduler = new qantest::PrivateCupsd(QAN_PPD_FOLDER);
    }
    void TearDown() override
    {
        delete scheduler;
        scheduler = nullptr;
        delete guiApp;
        guiApp = nullptr;
    }
};
// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object from then on, and nothing here may delete it.
const auto* const kPrintJobEnvironment = ::testing::AddGlobalTestEnvironment(new PrintJobEnvironment);

// Gives what the command wrote to its standard output. The exit status is dropped and a pipe that
// cannot be opened gives an empty string, so callers judge success by the text or by the files
// left behind.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Reads the count out of pdfinfo's listing. A missing or unreadable PDF prints no such line and
// gives -1, which no expected page count equals.
int pdfPages(const fs::path& pdf)
{
    std::istringstream in(run("pdfinfo '" + pdf.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

// The PDF's page (1-based) as pdftoppm draws it at 72 dots per inch.
QImage pdfPage(const fs::path& pdf, int page, const fs::path& folder)
{
    // With -singlefile, pdftoppm adds no page digits to the name, so the picture is exactly the
    // stem plus ".png". At 72 dots per inch one pixel is one PDF point, which lets the tests probe
    // pixels with page coordinates.
    const fs::path stem = folder / ("page" + std::to_string(page));
    run("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '"
        + pdf.string() + "' '" + stem.string() + "'");
    // If pdftoppm wrote nothing, the load fails and the image stays null through the conversion.
    return QImage(QString::fromStdString(stem.string() + ".png")).convertToFormat(QImage::Format_RGB32);
}

// Takes the file's page, counted from 1: page 1 is red and page 5 cyan. Six colours cover the five
// pages without a repeat, so a wrong page shows up as a wrong colour.
QColor pageColour(std::uint32_t page)
{
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    return colours[(page - 1) % 6];
}

// Each channel may differ by up to 39, which leaves room for rendering and scaling. The page
// colours and black have channels of only 0 or 255, so two different ones are 255 apart somewhere
// and never pass as near.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
           && std::abs(a.blue() - b.blue()) < 40;
}

// A document over a multi-page TIFF file, its pages in flat colours, with
// a black rectangle annotation on page 1. Its pages were fetched out of
// order: document page n is the file's page (n mod count) + 1, so a job
// that skipped the engine's numbering would print the wrong picture.
class TiffDocument : public PrintPageSource {
public:
    // Writes the whole file at once, and printInRect opens it again for each page, so the folder
    // must outlive the document. A file that cannot be created goes unreported here and surfaces
    // when a page is read.
    explicit TiffDocument(const fs::path& folder) : file_(folder / "pages.tif")
    {
        TIFF* tiff = TIFFOpen(file_.c_str(), "w");
        for (std::uint32_t page = 1; tiff && page <= kPages; ++page) {
            const int width = 200, height = 280;
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The tag holds the page counted from 0 and then the total.
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page - 1, kPages);
            const QColor c = pageColour(page);
            // One row serves all the scanlines, since a page has a single flat colour.
            std::vector<std::uint8_t> row(width * 3);
            for (int x = 0; x < width; ++x) {
                row[x * 3] = static_cast<std::uint8_t>(c.red());
                row[x * 3 + 1] = static_cast<std::uint8_t>(c.green());
                row[x * 3 + 2] = static_cast<std::uint8_t>(c.blue());
            }
            for (int y = 0; y < height; ++y)
                TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
            // Closes the current page and starts an empty one, which is why the tags are set again
            // on each turn.
            TIFFWriteDirectory(tiff);
        }
        if (tiff)
            TIFFClose(tiff);
    }
    static constexpr std::uint32_t kPages = 5;

    std::uint32_t pageCount() const override { return kPages; }
    // Document pages 1 to 5 give the file's pages 2, 3, 4, 5 and 1, so the annotated page is the
    // document's last.
    std::uint32_t enginePageNumber(std::uint32_t page) const override { return page % kPages + 1; }
    // The file's page stretched into the cell as large as fits, at its top
    // left, through the printer's context as an engine draws it.
    bool printInRect(PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool preview,
                     bool annotations, PrintError* error) override
    {
        // The page comes in as a document page and is mapped here; a caller that had mapped it
        // already would shift it twice.
        const std::uint32_t enginePage = enginePageNumber(page);
        TIFF* tiff = TIFFOpen(file_.c_str(), "r");
        std::uint32_t width = 0, height = 0;
        // libtiff counts directories from 0, hence the minus one. The chain stops at the first
        // failure, so a file that did not open is never used.
        const bool found = tiff && TIFFSetDirectory(tiff, static_cast<tdir_t>(enginePage - 1))
                           && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<std::uint32_t> rgba;
        bool read = false;
        if (found) {
            rgba.resize(std::size_t{width} * height);
            // Asks for the top row first, to match the top-down bitmap built below; libtiff's
            // plain RGBA read starts at the bottom.
            read = TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0) != 0;
        }
        if (tiff)
            TIFFClose(tiff);
        // The return value and the text carry this failure, while the code stays kPrintErrorNone.
        // The caller has to pass an error object, as it is written without a test.
        if (!read) {
            error->code = kPrintErrorNone;
            error->text = printErrorText("Page " + std::to_string(enginePage) + " cannot be read", 1);
            return false;
        }
        // Top-down rows of blue, green, red, padded to 4 bytes.
        const std::size_t stride = (std::size_t{width} * 3 + 3) & ~std::size_t{3};
        // A row 200 pixels wide takes 600 bytes and needs no padding; 201 pixels would take 603
        // and be padded to 604. The vector starts zeroed, so padding bytes are 0.
        std::vector<std::uint8_t> bits(stride * height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = rgba[std::size_t{y} * width + x];   // ABGR
                std::uint8_t* at = &bits[y * stride + x * 3];
                // libtiff packs red in the lowest byte and blue in the third, so the shifts turn
                // the order round for the bitmap; alpha is dropped.
                at[0] = static_cast<std::uint8_t>(p >> 16);
                at[1] = static_cast<std::uint8_t>(p >> 8);
                at[2] = static_cast<std::uint8_t>(p);
            }
        plat::gdi::BITMAPINFO info{};
        // The negative height marks the rows as top-down; a positive one would draw the page
        // upside down.
        info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), static_cast<std::int32_t>(width),
                          -static_cast<std::int32_t>(height), 1, 24, plat::gdi::BI_RGB, 0, 0, 0, 0, 0};
        const QRectF target = pageRectInCell(QSizeF(width, height),
                                             QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
        const QRect t = target.toRect();
        plat::gdi::stretchDIBits(printer.dc, t.x(), t.y(), t.width(), t.height(), 0, 0, static_cast<std::int32_t>(width),
                                 static_cast<std::int32_t>(height), bits.data(), &info, plat::gdi::DIB_RGB_COLORS,
                                 plat::gdi::SRCCOPY);
        if (annotations && enginePage == 1) {
            // 40 × 40 at (50, 50) of the page, scaled to the target.
            const double s = target.width() / width;
            const int x = t.x() + static_cast<int>(50 * s), y = t.y() + static_cast<int>(50 * s);
            printer.dc.fillRect({x, y, x + static_cast<int>(40 * s), y + static_cast<int>(40 * s)}, plat::gdi::BLACK_BRUSH);
        }
        // For a real print the rectangle goes back as the area drawn, not the cell; a preview
        // leaves it alone. The far edges are left plus width and top plus height because QRect's
        // right() and bottom() lie one pixel short of a RECT's exclusive edges.
        if (!preview)
            rect = {t.left(), t.top(), t.left() + t.width(), t.top() + t.height()};
        return true;
    }
    // The file's page a document page shows.
    static std::uint32_t shown(std::uint32_t page) { return page % kPages + 1; }

private:
    // Only the path is kept, so removing the file later makes every page fail to read; the
    // unreadable-page test relies on this.
    fs::path file_;
};

// One page per sheet must be off, or rows and columns would not count. Frames and page numbers are
// off too, so the sheets carry nothing but the pages.
PrintOptions nUp(std::uint16_t rows, std::uint16_t columns, bool acrossFirst = true)
{
    PrintOptions options;
    options.onePagePerSheet = 0;
    options.rows = rows;
    options.columns = columns;
    options.acrossFirst = acrossFirst;
    options.sheetFrames = 0;
    options.pageNumbers = 0;
    return options;
}

// The process id and the test's name keep folders of parallel runs apart. It works only inside a
// running test, since current_test_info() is null elsewhere. Tests declare it first so that it is
// destroyed last, after the documents and jobs using its files.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("viewprint-" + std::to_string(::getpid()) + "-"
                                                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

} // namespace

TEST(ViewPrintLayout, RangesFillSheetsInTheirOrder)
{
    struct Case {
        PrintOptions options;
        std::uint32_t from, to, sheet;
        std::uint32_t sheets;
        std::vector<std::uint32_t> pages;   // of that sheet, in drawing order
    };
    PrintOptions one;
    // With four cells a sheet, pages 1 to 10 need three sheets and the last holds 9 and 10. Pages
    // 3 to 10 need two, and the second starts at 3 + 4 = 7. The default options put one page on a
    // sheet although their rows and columns are 2.
    const Case cases[] = {
        {nUp(2, 2), 1, 10, 3, 3, {9, 10}},
        {nUp(2, 2), 1, 10, 1, 3, {1, 2, 3, 4}},
        {nUp(2, 2), 3, 10, 2, 2, {7, 8, 9, 10}},
        {one, 2, 4, 2, 3, {3}},
        {nUp(1, 2), 1, 5, 3, 3, {5}},
        {nUp(2, 2), 1, 10, 4, 3, {}},   // past the last sheet
        // 256 × 256 cells: a 16-bit product would be 0 and divide by it.
        {nUp(256, 256), 1, 10, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options.rows) + "x" + std::to_string(c.options.columns) + " "
                     + std::to_string(c.from) + ".." + std::to_string(c.to) + " sheet " + std::to_string(c.sheet));
        EXPECT_EQ(sheetCount(c.options, c.from, c.to), c.sheets);
        std::vector<std::uint32_t> pages;
        for (const SheetCell& cell : sheetCells(c.options, c.sheet, c.from, c.to))
            pages.push_back(cell.page);
        EXPECT_EQ(pages, c.pages);
    }
    // Across first fills row by row, else column by column.
    EXPECT_EQ(sheetCells(nUp(2, 2, true), 1, 1, 4)[1], (SheetCell{2, 0, 1}));
    // The second page lands in row 0, column 1 when filling across, and in row 1, column 0 when
    // filling down.
    EXPECT_EQ(sheetCells(nUp(2, 2, false), 1, 1, 4)[1], (SheetCell{2, 1, 0}));
}

TEST(ViewPrintLayout, CopiesComeCollatedOrSheetBySheet)
{
    EXPECT_EQ(copySequence(2, 3, 2, true), (std::vector<std::uint32_t>{2, 3, 2, 3}));
    EXPECT_EQ(copySequence(2, 3, 2, false), (std::vector<std::uint32_t>{2, 2, 3, 3}));
    // A count of 0 copies still gives one pass, while the descending range below gives nothing at
    // all.
    EXPECT_EQ(copySequence(1, 2, 0, true), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(copySequence(3, 2, 2, true).empty());
}

TEST(ViewPrintLayout, JobNameAndErrorText)
{
    // The limit is 31 bytes, not characters. After thirty letters the two-byte character would end
    // at byte 32, so the name stops at 30. An empty title gets a fixed name.
    const struct {
        std::string title, name;
    } names[] = {
        {"Short", "Short"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'b'), std::string(31, 'b')},
        // A two-byte character across the limit is left out whole.
        {std::string(30, 'c') + "\xC3\xA9" + "d", std::string(30, 'c')},
        {"", "Document"},
    };
    for (const auto& n : names)
        EXPECT_EQ(printJobName(n.title), n.name) << n.title;
    EXPECT_EQ(printErrorText("Out of paper", 1), "Out of paper Critical Error");
    EXPECT_EQ(printErrorText("Out of paper", 2), "Out of paper Informational Error");
    EXPECT_EQ(printErrorText("Out of paper", 0), "Out of paper Informational Error");
}

// Five pages in two cells a sheet make three sheets, the last with one page. The colours are
// checked in the PDF that came out of the queue, so drawing, page mapping and spooling are all
// covered.
TEST(ViewPrintJob, TwoUpDocumentWithAnnotationThroughTheQueue)
{
    TempFolder folder;
    auto document = std::make_shared<TiffDocument>(folder.path);
    ViewPrintSettings settings;
    settings.options = nUp(1, 2);
    settings.title = "A five page document with a long title";
    ViewPrintJob job(document, settings);
    // The job keeps the document alive though the view lets it go.
    std::weak_ptr<TiffDocument> watch = document;
    document.reset();
    ASSERT_FALSE(watch.expired());

    ASSERT_TRUE(job.print("QanRaw", {})) << job.error().text;
    ASSERT_TRUE(job.waitForEnd(30000)) << job.error().text;
    // Fetched only after the wait has succeeded, since the queue may still be writing before that.
    const fs::path out = scheduler->rawOutput();
    ASSERT_EQ(pdfPages(out), 3);

    // A4 at 72 dots per inch: 595 × 842; two cells of 297 across.
    const double cellWidth = 297, cellHeight = 842;
    for (std::uint32_t sheet = 1; sheet <= 3; ++sheet) {
        const QImage image = pdfPage(out, static_cast<int>(sheet), folder.path);
        ASSERT_FALSE(image.isNull());
        for (const SheetCell& cell : sheetCells(settings.options, sheet, 1, 5)) {
            const QRectF box(cell.column * cellWidth, 0, cellWidth, cellHeight);
            const QRectF target = pageRectInCell(QSizeF(200, 280), box);
            const std::uint32_t shown = TiffDocument::shown(cell.page);
            SCOPED_TRACE("page " + std::to_string(cell.page));
            // Away from the annotation: the page's own colour.
            const QPoint inside = (target.topLeft() + QPointF(target.width() * 0.75, target.height() * 0.75)).toPoint();
            EXPECT_TRUE(near(image.pixelColor(inside), pageColour(shown))) << image.pixelColor(inside).name().toStdString();
            // Inside the rectangle (the file's page 1 only): black.
            const double s = target.width() / 200;
            // 70 is the middle of the rectangle's 50 to 90. The other pages are probed at the same
            // spot and must show their own colour, so an annotation drawn on a wrong page fails
            // too.
            const QPoint mark = (target.topLeft() + QPointF(70 * s, 70 * s)).toPoint();
            EXPECT_TRUE(near(image.pixelColor(mark), shown == 1 ? QColor(Qt::black) : pageColour(shown)));
        }
    }
    EXPECT_EQ(job.error().code, 0);
}

// Another user can leave links in the shared temporary folder at names made
// of what anyone can see, such as the process's id and the job's address: the
// job writes its print file somewhere nobody foresaw, never through them.
TEST(ViewPrintJob, ThePrintFileIsNoneSomebodyLeftInTheTemporaryFolder)
{
    TempFolder folder;
    ViewPrintSettings settings;
    settings.from = settings.to = 1;
    ViewPrintJob job(std::make_shared<TiffDocument>(folder.path), settings);
    const fs::path mine = folder.path / "mine.txt";
    std::ofstream(mine) << "the user's own";
    // The name contains the job's address, so the job has to exist before the link, and the link
    // before print is called.
    const fs::path link = fs::temp_directory_path() / ("qan-viewprint-" + std::to_string(::getpid()) + "-"
                                                       + std::to_string(reinterpret_cast<std::uintptr_t>(&job)) + ".pdf");
    fs::create_symlink(mine, link);

    ASSERT_TRUE(job.print("QanRaw", {})) << job.error().text;
    ASSERT_TRUE(job.waitForEnd(30000)) << job.error().text;
    EXPECT_EQ(pdfPages(scheduler->rawOutput()), 1);
    std::ifstream in(mine);
    // The text is 14 characters; reading up to 20 still notices anything appended, yet keeps a
    // failure message short if the file was replaced by a long one.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 20), "the user's own");
    // The link lies outside the test's own folder, so TempFolder does not remove it.
    fs::remove(link);
}

// Renders straight to a file without the scheduler. Pages 2 and 3 twice, collated, make four
// sheets showing the file's pages 3, 4, 3 and 4: blue, yellow, blue, yellow.
TEST(ViewPrintJob, CopiesDrawnInTheirOrder)
{
    TempFolder folder;
    ViewPrintSettings settings;
    settings.from = 2;
    settings.to = 3;
    settings.copies = 2;
    settings.collate = true;
    ViewPrintJob job(std::make_shared<TiffDocument>(folder.path), settings);
    const fs::path pdf = folder.path / "copies.pdf";
    ASSERT_TRUE(job.render(pdf.string()));
    ASSERT_EQ(pdfPages(pdf), 4);
    const std::uint32_t order[] = {2, 3, 2, 3};
    for (int i = 0; i < 4; ++i) {
        const QImage image = pdfPage(pdf, i + 1, folder.path);
        EXPECT_TRUE(near(image.pixelColor(300, 300), pageColour(TiffDocument::shown(order[i])))) << i;
    }
}

TEST(ViewPrintJob, RefusedLayoutsAndUnreadablePagesReportErrors)
{
    TempFolder folder;
    auto document = std::make_shared<TiffDocument>(folder.path);
    const fs::path pdf = folder.path / "bad.pdf";
    ViewPrintSettings noRows;
    noRows.options = nUp(0, 2);
    ViewPrintJob refused(document, noRows);
    EXPECT_FALSE(refused.render(pdf.string()));
    EXPECT_NE(refused.error().code, 0);

    // The range 4 to 9 runs past the document's five pages, so the job is refused although its
    // first page exists.
    ViewPrintSettings pastEnd;
    pastEnd.from = 4;
    pastEnd.to = 9;
    ViewPrintJob tooFar(document, pastEnd);
    EXPECT_FALSE(tooFar.render(pdf.string()));

    // Removed only after the first two jobs, so that their failures cannot come from a missing
    // file. The last job fails on document page 1, which is the file's page 2, hence the number in
    // the text.
    fs::remove(folder.path / "pages.tif");
    ViewPrintJob unreadable(document, ViewPrintSettings{});
    EXPECT_FALSE(unreadable.render(pdf.string()));
    EXPECT_EQ(unreadable.error().text, "Page 2 cannot be read Critical Error");
}

TEST(ViewPrintJob, CancelledMidJobIsNotPrinted)
{
    TempFolder folder;
    // A disabled queue still accepts jobs but does not process them, so print succeeds and the job
    // stays waiting to be cancelled.
    ASSERT_EQ(scheduler->tool({"cupsdisable", "QanRaw"}), 0);
    ViewPrintJob job(std::make_shared<TiffDocument>(folder.path), ViewPrintSettings{});
    ASSERT_TRUE(job.print("QanRaw", {})) << job.error().text;
    EXPECT_FALSE(job.waitForEnd(300));   // held by the stopped queue
    job.finishOrCancel(0);
    // waitForEnd gives false both for a wait that ran out and for a job that ended unprinted. The
    // spooler's state and the job's error code below tell the two apart.
    EXPECT_FALSE(job.waitForEnd(10000));
    EXPECT_EQ(plat::spoolerJobState("QanRaw", job.jobId()), plat::SpoolerJobState::kCancelled);
    EXPECT_EQ(job.error().code, static_cast<std::int32_t>(plat::kSpoolerJobFailed));
    EXPECT_NE(job.error().text.find("Error"), std::string::npos);
    // The scheduler is shared, so the queue must run again or a later test printing to it would
    // wait until its time ran out.
    EXPECT_EQ(scheduler->tool({"cupsenable", "QanRaw"}), 0);
}
