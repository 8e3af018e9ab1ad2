// viewer/view/tests/viewprint_test.cpp — the view's pages printed through
// the engine: two TIFF pages drawn two to a sheet onto the printer's
// context with frames, page numbers, a header and a page set-up, the view's
// own page left open; a page the engine cannot paint, kept as the print
// error; and the silent print to a private scheduler's queue, with no
// message box, its failure read back as the print error's text; and a
// landscape page out of a portrait queue's filters, turned to fill the sheet.

#include "viewer/view/viewprint.h"
#include "viewer/view/viewview.h"
#include "viewer/view/tests/viewtest.h"

#include "viewer/document/cntritem.h"
#include "viewer/document/docapp.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/dochost.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/print/previewview.h"

#include "platform/gdiimage.h"
#include "platform/profile.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace viewer;
namespace fs = std::filesystem;

struct PrintPane {
    CViewDoc doc;
    std::shared_ptr<CViewView> view;
    explicit PrintPane(const std::string& path)
    {
        view = std::make_shared<CViewView>(&doc);
        EXPECT_TRUE(view->create());
        view->move({0, 0, 300, 300});
        doc.AddView(view);
        EXPECT_TRUE(doc.AddFileToDocument(path.c_str(), nullptr));
        view->OnInitialUpdate();
    }
    ~PrintPane() { view->ClosePage(); }
};

// Dark pixels of the image within [x0, x1) × [y0, y1).
std::size_t inkIn(const plat::Image& image, int x0, int y0, int x1, int y1)
{
    std::size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
            n += (image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0xFFu) < 0x80u;
    return n;
}

// The sheet of a PDF file at 72 dots per inch (or another resolution), as
// pdftoppm rasterises it.
plat::Image pdfSheet(const fs::path& pdf, const fs::path& stem, int dotsPerInch = 72)
{
    plat::Image image;
    EXPECT_EQ(qantest::commandOutput("pdftoppm -r " + std::to_string(dotsPerInch) + " -singlefile '" + pdf.string()
                                     + "' '" + stem.string() + "' && echo ok"),
              "ok\n");
    std::ifstream in(stem.string() + ".ppm", std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> image.width >> image.height >> depth;
    in.get();
    if (magic != "P6" || image.width <= 0 || image.height <= 0 || image.width > 8000 || image.height > 8000) {
        ADD_FAILURE() << "no sheet in " << pdf;
        return {};
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    image.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return image;
}

// The bounds of the pixels of an image, within its first width × height,
// that are neither black, white nor grey.
plat::gdi::RECT colouredBounds(const plat::Image& image, int width, int height)
{
    plat::gdi::RECT r{image.width, image.height, -1, -1};
    for (int y = 0; y < std::min(height, image.height); ++y)
        for (int x = 0; x < std::min(width, image.width); ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            if (std::max({red, green, blue}) - std::min({red, green, blue}) < 60)
                continue;
            r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        }
    return r;
}

class ViewPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewtest::startEngines(); }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }
    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        documentHost().profile = (folder_ / "lumoview.ini").string();
        viewHost().messageBox = [this](const std::string& text, plat::UINT) {
            messages.push_back(text);
            return 1;
        };
    }
    void TearDown() override
    {
        viewHost() = {};
        documentHost().profile = "lumoview.ini";
        lastPrintError() = {};
    }
    fs::path folder_;
    std::vector<std::string> messages;
};

TEST_F(ViewPrint, EnginePagesTwoToASheetWithFramesNumbersAndHeader)
{
    PrintPane pane(viewtest::tiffOf(folder_ / "two.tif", 2));
    const QZIMG_HANDLE shown = pane.view->pageHandle;
    ASSERT_NE(shown, 0u);

    ViewPrintSettings settings;
    settings.options.onePagePerSheet = 0;
    settings.options.rows = 1;
    settings.options.columns = 2;
    settings.paperWidthMm = 254;   // 720 × 360 pixels at 72 dots per inch
    settings.paperHeightMm = 127;
    // Printed from 10 mm down, the right edge past the paper cut to it.
    settings.document.pageSetup = {10, 0, 400, 127};
    settings.document.headers = {{"HEADER", 300, 0, "DejaVu Sans", 20, 1}, {"OTHER", 300, 150, "DejaVu Sans", 20, 2}};
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    ASSERT_EQ(job.sheets(), 1u);
    plat::Image sheet;
    ASSERT_TRUE(job.drawSheet(1, &sheet)) << job.error().text;
    ASSERT_EQ(sheet.width, 720);
    ASSERT_EQ(job.pageSetup().right, 254);

    // Each cell holds its page, drawn by the engine.
    const int top = 28;   // 10 mm at 72 dots per inch
    EXPECT_GT(inkIn(sheet, 2, top + 2, 358, 360), 100u);
    EXPECT_GT(inkIn(sheet, 362, top + 2, 718, 360), 100u);
    // The frame's outline and the line between the cells.
    EXPECT_EQ(inkIn(sheet, 0, top, 720, top + 1), 720u);
    EXPECT_EQ(inkIn(sheet, 360, top, 361, 360), 332u);
    // The first sheet's header only, above the printable area.
    EXPECT_GT(inkIn(sheet, 300, 0, 400, top - 2), 20u);
    EXPECT_EQ(inkIn(sheet, 0, 0, 290, top - 1), 0u);

    // The view still shows its page: printing opened pages of its own.
    EXPECT_EQ(pane.view->pageHandle, shown);
    EXPECT_TRUE(messages.empty());

    const fs::path pdf = folder_ / "two.pdf";
    ASSERT_TRUE(job.render(pdf.string())) << job.error().text;
    EXPECT_EQ(qantest::commandOutput("pdfinfo '" + pdf.string() + "' | grep '^Pages:' | tr -s ' '"), "Pages: 1\n");
}

TEST_F(ViewPrint, PageTheEngineCannotPaintIsThePrintError)
{
    const fs::path path = folder_ / "blank.fkc";
    std::ofstream(path) << 2 << "\n";
    PrintPane pane(path.string());
    ViewPrintSettings settings;
    settings.paperWidthMm = 50;
    settings.paperHeightMm = 50;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    plat::Image sheet;
    EXPECT_FALSE(job.drawSheet(1, &sheet));
    EXPECT_NE(job.error().code, 0);
    EXPECT_NE(job.error().text.find(" Error"), std::string::npos) << job.error().text;
    EXPECT_FALSE(job.render((folder_ / "none.pdf").string()));
    EXPECT_EQ(job.sheetsRendered(), 0u);
}

TEST_F(ViewPrint, SilentPrintReachesTheQueueAndAFailureIsTheErrorString)
{
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    CPrinterSetup setup;
    ASSERT_TRUE(setup.selectPrinterByName("QanRaw"));
    PrintOptions options;   // one page a sheet
    PrintPane pane(viewtest::tiffOf(folder_ / "two.tif", 2));
    const ViewPrintRequestArgs args{&options, &setup, &pane.doc.printState};
    ASSERT_TRUE(OnFilePrintSilent(*pane.view, args, 2, 2)) << printErrorString();
    EXPECT_FALSE(pane.view->silentPrint);
    std::string pages;
    // The queue's device file is whole once pdfinfo reads it.
    for (int i = 0; i < 300 && pages.empty(); ++i) {
        pages = qantest::commandOutput("pdfinfo '" + scheduler.rawOutput().string()
                                       + "' 2>/dev/null | grep '^Pages:' | tr -s ' '");
        if (pages.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pages, "Pages: 1\n");
    EXPECT_TRUE(messages.empty()) << "no message box while printing silently";

    const fs::path blank = folder_ / "blank.fkc";
    std::ofstream(blank) << 1 << "\n";
    PrintPane failing(blank.string());
    const ViewPrintRequestArgs failingArgs{&options, &setup, &failing.doc.printState};
    EXPECT_FALSE(OnFilePrintSilent(*failing.view, failingArgs, 0, 0));
    EXPECT_NE(printErrorString().find(" Error"), std::string::npos) << printErrorString();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ViewPrint, AnItemOnThePageIsPrintedInItsCell)
{
    PrintPane pane(viewtest::tiffOf(folder_ / "one.tif", 1));
    CPageObj* page = pane.doc.GetPage(1);
    ASSERT_NE(page, nullptr);
    plat::Image red;
    red.width = red.height = 8;
    red.pixels.assign(64, 0xFFFF0000u);
    page->Items().push_back(std::make_unique<CViewerCntrItem>(page));
    ASSERT_TRUE(page->Items().back()->CreateFromImage(red));
    page->Items().back()->position = {20, 20, 120, 120};
    page->Items().back()->extent = {pixelsToHimetric(100), pixelsToHimetric(100)};

    ViewPrintSettings settings;   // one page a sheet
    settings.paperWidthMm = 100;
    settings.paperHeightMm = 100;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    const fs::path pdf = folder_ / "item.pdf";
    ASSERT_TRUE(job.render(pdf.string())) << job.error().text;
    const plat::Image printed = pdfSheet(pdf, folder_ / "item");
    std::size_t redPixels = 0;
    for (const std::uint32_t p : printed.pixels)
        redPixels += ((p >> 16) & 0xFFu) > 200 && ((p >> 8) & 0xFFu) < 60 && (p & 0xFFu) < 60;
    EXPECT_GT(redPixels, 100u) << "the item's pixels on the printed sheet";

    // With annotations off the item stays off the sheet.
    settings.options.printAnnotations = 0;
    ViewPrintJob bare(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    plat::Image sheet;
    ASSERT_TRUE(bare.drawSheet(1, &sheet));
    std::size_t bareRed = 0;
    for (const std::uint32_t p : sheet.pixels)
        bareRed += ((p >> 16) & 0xFFu) > 200 && ((p >> 8) & 0xFFu) < 60 && (p & 0xFFu) < 60;
    EXPECT_EQ(bareRed, 0u);
}

TEST_F(ViewPrint, AnnotationsTurnWithTheirPrintedPage)
{
    const fs::path path = viewtest::tiffOf(folder_ / "page.tif", 1);
    fs::copy_file(QAN_OVFILE_SEEDS "/rectangle.ovl", CViewFileObject::MakeOverlayObjectFileName(path.string()),
                  fs::copy_options::overwrite_existing);
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    CPrinterSetup setup;
    ASSERT_TRUE(setup.selectPrinterByName("QanRaw"));
    PrintOptions options;   // one page a sheet
    for (const std::uint16_t angle : {0, 90}) {
        SCOPED_TRACE(angle);
        PrintPane pane(path.string());
        ASSERT_NE(pane.view->overlay, 0u);
        ASSERT_EQ(qzOverlayGetNumTotal(pane.view->overlay), 1);
        // In red, to tell it from the black and white page, and well inside
        // the page, so that no edge of the page cuts it.
        qzov::QzOvAttributes red{};
        ASSERT_EQ(qzOverlayObjGetData(pane.view->overlay, "00010001", &red), 1);
        red.lineColor = 0x0000FF;
        red.lineWidth = 3;
        const std::int32_t w = pane.view->pageWidth, h = pane.view->pageHeight;
        red.objectRect = {w / 5, h / 4, w / 2, h * 3 / 4};
        ASSERT_EQ(qzOverlayObjSetData(pane.view->overlay, "00010001", nullptr, &red), 1);
        ASSERT_TRUE(pane.view->RotateIt(angle));
        // Where the view shows the annotation, as a share of the page shown.
        pane.view->OnDraw();
        const plat::gdi::RECT page = pane.view->lastPaintedDest;
        const plat::Image screen = plat::gdi::imageOfSurface(pane.view->ClientDc(), page);
        const plat::gdi::RECT shown = colouredBounds(screen, screen.width, screen.height);
        ASSERT_LT(shown.left, shown.right) << "the annotation on the screen";

        fs::remove(scheduler.rawOutput());
        const ViewPrintRequestArgs args{&options, &setup, &pane.doc.printState};
        ASSERT_TRUE(OnFilePrintSilent(*pane.view, args, 1, 1)) << printErrorString();
        std::string pages;
        for (int i = 0; i < 300 && pages.empty(); ++i) {
            pages = qantest::commandOutput("pdfinfo '" + scheduler.rawOutput().string()
                                           + "' 2>/dev/null | grep '^Pages:' | tr -s ' '");
            if (pages.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(pages, "Pages: 1\n");
        const plat::Image sheet = pdfSheet(scheduler.rawOutput(), folder_ / ("sheet" + std::to_string(angle)));
        // The page as large as the sheet holds, from its top-left corner.
        const int pageW = page.right - page.left, pageH = page.bottom - page.top;
        const double scale = std::min(double(sheet.width) / pageW, double(sheet.height) / pageH);
        const plat::gdi::RECT printed = colouredBounds(sheet, static_cast<int>(pageW * scale), static_cast<int>(pageH * scale));
        ASSERT_LT(printed.left, printed.right) << "the annotation on the sheet";
        const int slack = 4 + static_cast<int>(scale);
        EXPECT_NEAR(printed.left, shown.left * scale, slack);
        EXPECT_NEAR(printed.top, shown.top * scale, slack);
        EXPECT_NEAR(printed.right, shown.right * scale, slack);
        EXPECT_NEAR(printed.bottom, shown.bottom * scale, slack);
    }
}

// A page that lies the other way than the paper (a landscape page, or a
// portrait one the view turned, on portrait paper) prints on the paper
// turned, as large as the paper holds it, not across its width alone; a
// document with a page set-up of its own keeps the paper as set.
TEST_F(ViewPrint, APageLyingTheOtherWayThanThePaperPrintsOnThePaperTurned)
{
    PrintPane pane(viewtest::tiffOf(folder_ / "page.tif", 1));
    for (const std::uint16_t angle : {0, 90}) {
        SCOPED_TRACE(angle);
        auto source = std::make_shared<CViewPrintSource>(&pane.doc, angle, 1);
        std::int32_t width = 0, height = 0;
        ASSERT_TRUE(source->pageShape(1, width, height));
        ASSERT_NE(width, height);
        const bool widePage = width > height;

        ViewPrintSettings settings;   // one page a sheet on A4, upright
        ViewPrintJob job(source, settings);
        ASSERT_EQ(job.sheets(), 1u);
        EXPECT_EQ(job.turned(1), widePage);
        plat::Image sheet;
        ASSERT_TRUE(job.drawSheet(1, &sheet)) << job.error().text;
        EXPECT_EQ(sheet.width > sheet.height, widePage) << sheet.width << " x " << sheet.height;
        const fs::path pdf = folder_ / ("turned" + std::to_string(angle) + ".pdf");
        ASSERT_TRUE(job.render(pdf.string())) << job.error().text;
        EXPECT_EQ(qantest::commandOutput("pdfinfo '" + pdf.string() + "' | grep '^Page size:' | tr -s ' '"),
                  widePage ? "Page size: 842 x 595 pts (A4)\n" : "Page size: 595 x 842 pts (A4)\n");

        settings.document.pageSetup = {10, 10, 200, 287};
        ViewPrintJob setUp(source, settings);
        ASSERT_EQ(setUp.sheets(), 1u);
        EXPECT_FALSE(setUp.turned(1));
    }
}

// A bilevel TIFF page, width × height, black where inked(x, y) says so.
std::string bilevelTiff(const fs::path& path, int width, int height, const std::function<bool(int, int)>& inked)
{
    const fs::path pbm = path.string() + ".pbm";
    {
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << width << ' ' << height << '\n';
        const int rowBytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            std::string row(static_cast<std::size_t>(rowBytes), '\0');
            for (int x = 0; x < width; ++x)
                if (inked(x, y))
                    row[static_cast<std::size_t>(x / 8)] = static_cast<char>(row[static_cast<std::size_t>(x / 8)]
                                                                             | (0x80 >> (x % 8)));
            out << row;
        }
    }
    EXPECT_EQ(qantest::commandOutput("pnmtotiff -packbits -xresolution 200 -yresolution 200 '" + pbm.string()
                                     + "' > '" + path.string() + "' 2>&1"),
              "");
    return path.string();
}

// White with a black frame 8 pixels wide along its edges: the frame's ink
// shows where the page lies on a printed sheet and how much of it it takes.
std::string framedTiff(const fs::path& path, int width, int height)
{
    return bilevelTiff(path, width, height,
                       [&](int x, int y) { return x < 8 || y < 8 || x >= width - 8 || y >= height - 8; });
}

// A landscape page printed on the portrait paper of a real queue, through
// the print system's own filters: the sheet that comes out is the queue's
// portrait sheet with the page turned along its length and filling it, not
// lying small across its top (as every printed landscape page once did).
TEST_F(ViewPrint, ALandscapePageComesOutOfTheQueueTurnedToFillItsPortraitSheet)
{
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    PrintPane pane(framedTiff(folder_ / "landscape.tif", 600, 400));
    ViewPrintSettings settings;   // one page a sheet on A4, upright
    // Nothing on the sheet but the page.
    settings.options.sheetFrames = 0;
    settings.options.pageNumbers = 0;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    ASSERT_TRUE(job.print("QanPdf", {})) << job.error().text;
    ASSERT_TRUE(job.waitForEnd(30000)) << job.error().text;
    std::string size;
    // The queue's device file is whole once pdfinfo reads it.
    for (int i = 0; i < 300 && size.empty(); ++i) {
        size = qantest::commandOutput("pdfinfo '" + scheduler.pdfOutput().string()
                                      + "' 2>/dev/null | grep '^Page size:' | tr -s ' '");
        if (size.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(size, "Page size: 595 x 842 pts (A4)\n") << "the queue's portrait sheet";

    const plat::Image sheet = pdfSheet(scheduler.pdfOutput(), folder_ / "printed");
    ASSERT_EQ(sheet.width, 595);
    ASSERT_EQ(sheet.height, 842);
    // The frame's bounds on the sheet.
    int left = sheet.width, top = sheet.height, right = -1, bottom = -1;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            if (inkIn(sheet, x, y, x + 1, y + 1)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    ASSERT_GT(right, left) << "nothing printed";
    // The page's 3 : 2 lies down the sheet: its long side along the sheet's.
    EXPECT_GT(bottom - top, (right - left) * 13 / 10) << left << "," << top << " - " << right << "," << bottom;
    EXPECT_GT(bottom - top, sheet.height * 85 / 100) << "the page fills the sheet's length";
    EXPECT_GT(right - left, sheet.width * 85 / 100) << "and its width";
}

// A page of a scanner's light grey, one pixel in nine black in an 8 × 8
// ordered dither: A4 at 200 dots per inch.
std::string ditheredTiff(const fs::path& path)
{
    static constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                         {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                         {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                         {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    return bilevelTiff(path, 1654, 2339, [](int x, int y) { return kBayer[y % 8][x % 8] < 7; });
}
constexpr double kDitherGrey = 255.0 * 57 / 64;

// Inside a sheet's page, away from its edges and the page number: the mean
// grey of the whole, and how far the mean grey of a band of rows or of
// columns (band pixels wide) lies from it at most (a stripe).
struct Evenness {
    double whole = 0, worst = 0;
};
Evenness evennessOf(const plat::Image& sheet, int band = 1)
{
    const int x0 = sheet.width / 10, x1 = sheet.width * 9 / 10, y0 = sheet.height / 10, y1 = sheet.height * 9 / 10;
    std::vector<double> columns(static_cast<std::size_t>(sheet.width)), rows(static_cast<std::size_t>(sheet.height));
    Evenness e;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double grey = sheet.pixels[static_cast<std::size_t>(y) * sheet.width + x] & 0xFFu;
            e.whole += grey;
            columns[static_cast<std::size_t>(x)] += grey;
            rows[static_cast<std::size_t>(y)] += grey;
        }
    e.whole /= double(x1 - x0) * (y1 - y0);
    const auto worstBand = [&](const std::vector<double>& sums, int from, int to, int across) {
        for (int at = from; at + band <= to; at += band) {
            double sum = 0;
            for (int k = at; k < at + band; ++k)
                sum += sums[static_cast<std::size_t>(k)];
            e.worst = std::max(e.worst, std::abs(sum / (double(band) * across) - e.whole));
        }
    };
    worstBand(columns, x0, x1, y1 - y0);
    worstBand(rows, y0, y1, x1 - x0);
    return e;
}

// The dithered page shown in the print preview as the page view shows it:
// smoothed, the grey even across the sheet. Drawn at the printer's
// resolution and shrunk, the engine left out whole rows and columns of the
// dither, and the preview showed the page striped like a plaid.
TEST_F(ViewPrint, ThePreviewShowsAFineDitherAsAnEvenGrey)
{
    PrintPane pane(ditheredTiff(folder_ / "grey.tif"));
    ViewPrintSettings settings;   // one page a sheet on A4
    settings.dotsPerInch = 150;   // as the viewer prints
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    qantest::UiScript ui;
    plat::Image shown;
    ui.answer(kPreviewDialog, [&](plat::DialogDriver& d) {
        shown = d.as<CPreviewView>()->picture();
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(runPrintPreview(job, {}));
    ASSERT_GT(shown.width, 100);
    ASSERT_GT(shown.height, 100);
    const Evenness e = evennessOf(shown);
    EXPECT_NEAR(e.whole, kDitherGrey, 8) << "the dither's grey";
    EXPECT_LT(e.worst, 10) << "a row or column of the page lighter or darker than the rest: stripes";
}

// The same page printed through a real queue at the viewer's 150 dots per
// inch: the sheet that comes out of the print system, read at its own
// pixels, carries the page's grey evenly. The engine drew the page onto the
// sheet leaving out every fourth row and column of the dither, and the
// printed sheet was striped where the preview was not.
TEST_F(ViewPrint, APrintedFineDitherComesOutOfTheQueueAsAnEvenGrey)
{
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    PrintPane pane(ditheredTiff(folder_ / "grey.tif"));
    ViewPrintSettings settings;   // one page a sheet on A4
    settings.dotsPerInch = 150;   // as the viewer prints
    settings.options.sheetFrames = 0;
    settings.options.pageNumbers = 0;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(&pane.doc, 0, 1), settings);
    ASSERT_TRUE(job.print("QanPdf", {})) << job.error().text;
    ASSERT_TRUE(job.waitForEnd(30000)) << job.error().text;
    // The queue's device file is whole once pdfinfo reads it.
    std::string pages;
    for (int i = 0; i < 300 && pages.empty(); ++i) {
        pages = qantest::commandOutput("pdfinfo '" + scheduler.pdfOutput().string()
                                       + "' 2>/dev/null | grep '^Pages:' | tr -s ' '");
        if (pages.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(pages, "Pages: 1\n");
    const plat::Image sheet = pdfSheet(scheduler.pdfOutput(), folder_ / "printed", 150);
    ASSERT_GT(sheet.width, 1000);
    // The dither's rows alternate between ink and none, finer than the
    // sheet's pixels hold evenly: its grey is measured over bands of 24
    // pixels, four of its squares.
    const Evenness e = evennessOf(sheet, 24);
    EXPECT_NEAR(e.whole, kDitherGrey, 8) << "the dither's grey";
    // Left out rows and columns made bands 13 greys off; smoothed, they lie
    // within a tenth of one.
    EXPECT_LT(e.worst, 4) << "a band of the printed page lighter or darker than the rest: stripes";
}

// A source that closes its document once the first page is printed, as a
// close the print's message loop dispatched would.
class ClosingSource : public CViewPrintSource {
public:
    using CViewPrintSource::CViewPrintSource;
    CViewDoc* document = nullptr;
    bool printInRect(PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool preview, bool annotations,
                     PrintError* error) override
    {
        const bool printed = CViewPrintSource::printInRect(printer, page, rect, preview, annotations, error);
        if (page == 1)
            document->OnCloseDocument();
        return printed;
    }
};

TEST_F(ViewPrint, AJobHoldsItsDocumentAndAClosedDocumentFailsTheJobsFurtherPages)
{
    PrintPane pane(viewtest::tiffOf(folder_ / "two.tif", 2));
    ViewPrintSettings settings;
    settings.options.onePagePerSheet = 0;
    settings.options.columns = 2;
    settings.paperWidthMm = 100;
    settings.paperHeightMm = 50;
    {
        auto source = std::make_shared<ClosingSource>(&pane.doc, 0, 1);
        source->document = &pane.doc;
        ViewPrintJob job(source, settings);
        EXPECT_EQ(pane.doc.printJobs, 1u);
        plat::Image sheet;
        EXPECT_FALSE(job.drawSheet(1, &sheet));
        EXPECT_NE(job.error().text.find("closed"), std::string::npos) << job.error().text;
        EXPECT_FALSE(job.render((folder_ / "closed.pdf").string()));
        EXPECT_FALSE(fs::exists(folder_ / "closed.pdf"));
    }
    EXPECT_EQ(pane.doc.printJobs, 0u) << "the job let go of the document";
}

} // namespace
