// viewer/view/viewprint.cpp — the view's printing through the engine: a
// print page per cell, the printer's context in the display record, the
// annotations drawn by the page's overlay manager; the print and silent
// print commands.

#include "viewer/view/viewprint.h"

#include "viewer/document/cntritem.h"
#include "viewer/document/docapp.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/repodoc.h"
#include "viewer/document/viewdoc.h"
#include "viewer/engines/manager/imageeng.h"
#include "viewer/print/previewview.h"
#include "viewer/print/printcaps.h"
#include "viewer/view/viewview.h"

#include "platform/gdiimage.h"
#include "platform/printing.h"
#include "platform/slot.h"

#include <algorithm>

namespace viewer {

namespace {

// The fit mode of a printed page: the whole page within the cell.
constexpr std::uint16_t kPrintFit = 7;

// Lowers the use count of the page's overlay manager when it goes.
struct ManagerUse {
    CPageObj* page = nullptr;
    ~ManagerUse()
    {
        if (page && page->ManagerInUse() > 0)
            --page->ManagerInUse();
    }
};

// The page's manager for printing: its own when nobody uses it (made for
// the page size when it has none), else the one in use, its count raised.
QZOV_HANDLE printManager(CPageObj& page, const CViewDoc& document, std::uint16_t documentPage, std::int32_t width,
                         std::int32_t height)
{
    if (page.ManagerInUse() == 0)
        return page.PreloadOverlays(nullptr, documentPage, document.CommentMode(), width, height);
    ++page.ManagerInUse();
    return page.OverlayManager();
}

// The items of the page drawn into the place the page took on the sheet:
// their page rectangles scaled alike in both directions.
void printPageItems(CPageObj& page, plat::gdi::Dc& dc, const plat::gdi::RECT& drawn, std::int32_t width,
                    std::int32_t height)
{
    const std::int64_t across = drawn.right - drawn.left, down = drawn.bottom - drawn.top;
    if (width <= 0 || height <= 0 || across <= 0 || down <= 0)
        return;
    // The smaller of the two scales, as numerator over denominator.
    const bool byWidth = across * height <= down * width;
    const std::int64_t num = byWidth ? across : down, den = byWidth ? width : height;
    const auto place = [&](std::int64_t v, std::int32_t origin) { return std::int32_t(origin + v * num / den); };
    for (const auto& item : page.Items()) {
        const plat::gdi::RECT& at = item->position;
        const std::int64_t w = himetricToPixels(item->extent.cx), h = himetricToPixels(item->extent.cy);
        const plat::gdi::RECT r{place(at.left, drawn.left), place(at.top, drawn.top),
                                place(at.left + w, drawn.left), place(at.top + h, drawn.top)};
        item->Draw(dc, r);
    }
}

// The most pixels a page is drawn at to be smoothed; a larger page is
// drawn at a half, a third … of its size.
constexpr std::int64_t kSmoothedPagePixels = std::int64_t{16} << 20;

} // namespace

bool CViewPrintSource::drawSmoothed(QZIMG_HANDLE page, PrintSurface& printer, const QzRect& place,
                                    std::int32_t width, std::int32_t height)
{
    const std::int32_t placeWidth = place.right - place.left, placeHeight = place.bottom - place.top;
    if (placeWidth <= 0 || placeHeight <= 0 || width <= 0 || height <= 0)
        return true;
    // The page drawn pixel for pixel, so that the engine leaves out or
    // doubles none of its pixels (which in a fine dither shows as stripes),
    // then scaled to its place averaging. The engine's size of a page is in
    // whole pixels, a pixel or two short of its picture, which asked for at
    // that size would come a little shrunk, with the same stripes: the page
    // is asked for two pixels more.
    const bool sideways = rotation_ == 90 || rotation_ == 270;
    const std::int32_t pageAcross = (sideways ? height : width) + 2, pageDown = (sideways ? width : height) + 2;
    std::int32_t across = pageAcross, down = pageDown;
    for (std::int32_t part = 2; std::int64_t{across} * down > kSmoothedPagePixels; ++part) {
        across = std::max(pageAcross / part, 1);
        down = std::max(pageDown / part, 1);
    }
    plat::gdi::Window whole(across, down, plat::gdi::DeviceKind::trueColour);
    whole.dc().setTechnology(plat::gdi::DT_RASPRINTER);
    qzimg::DeviceContext context{across, down, 0, 0, &whole.dc(), printer.dotsPerInch, printer.dotsPerInch};
    plat::Slot<qzimg::DeviceContext> slot = plat::Slot<qzimg::DeviceContext>::adopt(&context);
    QzShowRecord record = makeShowRecord(0, slot.id(), {0, 0, across, down}, {0, 0, 0, 0}, rotation_, kPrintFit, 0,
                                         false, false, false);
    const bool drawn = qzImgDo(page, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record) != 0;
    slot.release();
    if (!drawn)
        return false;
    const plat::gdi::RECT took{record.destination.left, record.destination.top, record.destination.right,
                               record.destination.bottom};
    const plat::Image shown = smoothlyScaled(plat::gdi::imageOfSurface(whole.dc(), took), placeWidth, placeHeight);
    if (shown.pixels.empty())
        return false;
    // Rows of blue, green and red, top-down, padded to 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(shown.width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(shown.height));
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const std::uint32_t p = shown.pixels[static_cast<std::size_t>(y) * shown.width + x];
            std::uint8_t* at = &bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
            at[0] = static_cast<std::uint8_t>(p);
            at[1] = static_cast<std::uint8_t>(p >> 8);
            at[2] = static_cast<std::uint8_t>(p >> 16);
        }
    plat::gdi::BITMAPINFO info{};
    info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), shown.width, -shown.height, 1, 24, plat::gdi::BI_RGB,
                      0, 0, 0, 0, 0};
    return plat::gdi::stretchDIBits(printer.dc, place.left, place.top, shown.width, shown.height, 0, 0, shown.width,
                                    shown.height, bits.data(), &info, plat::gdi::DIB_RGB_COLORS, plat::gdi::SRCCOPY)
           != 0;
}

PrintError enginePrintError()
{
    PrintError error;
    const QZIMG_HANDLE server = documentApp().EngineServer();
    std::uint16_t level = 0;
    const std::int32_t code = server ? qzImgGetLastError(server, &level) : 0;
    if (code == 0) {
        error.code = kPrintErrorNone;
        const char* text = server ? qzImgGetErrorString(server, kPrintErrorNone) : nullptr;
        error.text = text && *text ? text : "The page could not be printed";
        return error;
    }
    const char* text = qzImgGetErrorString(server, code);
    error.code = code;
    error.text = printErrorText(text ? text : "", level);
    return error;
}

CViewPrintSource::CViewPrintSource(CViewDoc* document, std::uint16_t rotation, std::int32_t printFlags)
    : document_(document), rotation_(rotation), printFlags_(printFlags)
{
    if (document_)
        ++document_->printJobs;
}

CViewPrintSource::~CViewPrintSource()
{
    if (document_ && document_->printJobs > 0)
        --document_->printJobs;
}

std::uint32_t CViewPrintSource::pageCount() const { return document_ ? document_->TotalPages() : 0; }

std::uint32_t CViewPrintSource::enginePageNumber(std::uint32_t page) const
{
    if (!document_ || page > 0xFFFF)
        return page;
    const std::uint16_t engine = document_->GetEnginePageNumber(static_cast<std::uint16_t>(page));
    return engine ? engine : page;
}

bool CViewPrintSource::pageShape(std::uint32_t page, std::int32_t& width, std::int32_t& height)
{
    if (!document_ || document_->IsClosed() || page == 0 || page > 0xFFFF)
        return false;
    const auto printPage = static_cast<QZIMG_HANDLE>(
        qzImgDo(document_->EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE, enginePageNumber(page), nullptr));
    if (!printPage)
        return false;
    std::int32_t size[2] = {};
    const bool known = qzImgGet(printPage, qzimg::QZDSP_GET_PAGE_SIZE, 0, size) && size[0] > 0 && size[1] > 0;
    qzImgDo(printPage, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr);
    if (!known)
        return false;
    const bool sideways = rotation_ == 90 || rotation_ == 270;
    width = sideways ? size[1] : size[0];
    height = sideways ? size[0] : size[1];
    return true;
}

bool CViewPrintSource::printInRect(PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool preview,
                                   bool annotations, PrintError* error)
{
    if (!document_ || page == 0 || page > 0xFFFF) {
        *error = enginePrintError();
        return false;
    }
    if (document_->IsClosed()) {
        *error = {kPrintErrorNone, printErrorText("The document was closed while it printed", 1)};
        return false;
    }
    const auto documentPage = static_cast<std::uint16_t>(page);
    // A page of its own for printing, apart from the one the view shows.
    const auto printPage = static_cast<QZIMG_HANDLE>(
        qzImgDo(document_->EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE, enginePageNumber(page), nullptr));
    if (!printPage) {
        *error = enginePrintError();
        return false;
    }
    struct Close {
        QZIMG_HANDLE page;
        ~Close() { qzImgDo(page, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr); }
    } close{printPage};

    CPageObj* pageObject = document_->GetPage(documentPage);
    if (!pageObject)
        return true;
    std::int32_t size[2] = {};
    if (!qzImgGet(printPage, qzimg::QZDSP_GET_PAGE_SIZE, 0, size)) {
        // Shown to the user rather than kept as the print error.
        showEngineError();
        return true;
    }
    // A page the cell holds smaller than its own pixels (a 200-dpi scan on
    // the 150-dpi sheet) would come from the engine with whole rows and
    // columns of it left out, which in a fine dither prints as stripes: the
    // engine is asked only where the page goes, and the page is drawn there
    // smoothed, as the preview always draws it. A page the cell enlarges
    // the engine prints itself.
    const bool sideways = rotation_ == 90 || rotation_ == 270;
    const std::int64_t pageAcross = sideways ? size[1] : size[0], pageDown = sideways ? size[0] : size[1];
    const std::int64_t cellAcross = rect.right - rect.left, cellDown = rect.bottom - rect.top;
    const bool shrunk = cellAcross * pageDown < pageAcross * cellDown ? cellAcross < pageAcross : cellDown < pageDown;
    const bool smoothed = preview || shrunk;
    QzShowRecord record = makeShowRecord(0, printer.id, rect, {0, 0, 0, 0}, rotation_, kPrintFit, 0, smoothed, false,
                                         false);
    record.extra = printFlags_ <= 0 ? 1 : 0;
    ManagerUse use{pageObject};
    const QZOV_HANDLE manager = printManager(*pageObject, *document_, documentPage, size[0], size[1]);
    if (!manager)
        use.page = nullptr;
    if (!qzImgDo(printPage, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record)
        || (smoothed && !drawSmoothed(printPage, printer, record.destination, size[0], size[1]))) {
        *error = enginePrintError();
        return false;
    }
    // A hidden printing document prints annotations only when it names an
    // overlay object file.
    const bool hidden = document_->IsHidden();
    if (!((annotations && !hidden) || (hidden && !document_->OverlayObjectFile().empty())))
        return true;
    const plat::gdi::RECT drawn{record.destination.left, record.destination.top, record.destination.right,
                                record.destination.bottom};
    if (!preview)
        rect = drawn;
    printPageItems(*pageObject, printer.dc, drawn, size[0], size[1]);
    if (manager && size[0] > 0 && size[1] > 0) {
        const int saved = printer.dc.saveDC();
        qzov::QzOvDisplayInfo info;
        info.source = info.working = {0, 0, size[0], size[1]};
        info.destination = {drawn.left, drawn.top, drawn.right, drawn.bottom};
        info.deviceContext = printer.id;
        info.rotation = rotation_;
        // A turned page shows its height across the place it took.
        const bool turned = rotation_ == 90 || rotation_ == 270;
        info.scaleNumerator = std::max(drawn.right - drawn.left, 1);
        info.scaleDenominator = turned ? size[1] : size[0];
        info.interactive = 0;
        qzOverlayDraw(manager, &info);   // a failure is not reported
        printer.dc.restoreDC(saved);
    }
    return true;
}

ViewPrintSettings viewPrintSettings(const CViewView& view, const ViewPrintRequestArgs& args, std::uint32_t from,
                                    std::uint32_t to, std::int32_t copies)
{
    ViewPrintSettings settings;
    if (args.options)
        settings.options = *args.options;
    if (args.document)
        settings.document = *args.document;
    settings.from = from;
    settings.to = to;
    settings.copies = copies;
    settings.title = view.GetDocument() ? view.GetDocument()->GetTitle() : std::string();
    settings.dotsPerInch = 150;
    if (args.setup && args.setup->hasPrinter())
        if (const std::optional<PrinterCaps> caps = printerCaps(args.setup->printer().name, args.setup->devMode().record());
            caps && caps->logPixelsX > 0 && caps->logPixelsY > 0 && caps->physicalWidth > 0) {
            settings.paperWidthMm = caps->physicalWidth * 25.4 / caps->logPixelsX;
            settings.paperHeightMm = caps->physicalHeight * 25.4 / caps->logPixelsY;
        }
    return settings;
}

namespace {

// One print of the view to the current printer or to a PDF file.
bool printView(CViewView& view, const ViewPrintRequestArgs& args, std::uint32_t from, std::uint32_t to,
               std::int32_t copies, const std::string& pdfFile)
{
    CViewDoc* document = view.GetDocument();
    if (auto* repository = dynamic_cast<CDBDocument*>(document))
        repository->OnPrintStart();
    const std::int32_t flags = args.document ? args.document->printFlags : 1;
    const std::uint16_t rotation = documentApp().alternateRotatedPrinting ? 0 : view.rotation;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(document, rotation, flags),
                     viewPrintSettings(view, args, from, to, copies));
    view.printing = true;
    bool ok = false;
    if (!pdfFile.empty())
        ok = job.render(pdfFile);
    else if (args.setup)
        ok = job.print(*args.setup);
    view.printing = false;
    if (args.document)
        args.document->pageSetup = job.pageSetup();
    if (!ok)
        lastPrintError() = job.error();
    return ok;
}

} // namespace

bool OnFilePrintSilent(CViewView& view, const ViewPrintRequestArgs& args, std::int16_t from, std::int16_t to,
                       std::int32_t copies)
{
    if (from < 0 || to < 0)
        return false;
    const bool silent = view.silentPrint;
    view.silentPrint = true;
    ViewHost& host = viewHost();
    auto messageBox = std::move(host.messageBox);
    host.messageBox = [](const std::string&, plat::UINT) { return 1; };   // no boxes while printing silently
    bool ok = false;
    try {
        ok = printView(view, args, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), copies, {});
    } catch (...) {
        ok = false;
    }
    host.messageBox = std::move(messageBox);
    view.silentPrint = silent;
    return ok && lastPrintError().code == 0;
}

PrintOutcome OnFilePrint(CViewView& view, const ViewPrintRequestArgs& args, plat::WindowHandle owner)
{
    if (!view.GetDocument() || view.GetDocument()->TotalPages() == 0)
        return PrintOutcome::cancelled;
    plat::PrintTarget target;
    if (!plat::choosePrintTarget(owner, &target))
        return PrintOutcome::cancelled;
    if (target.pdfFile.empty()) {
        if (!args.setup)
            return PrintOutcome::failed;
        if (!target.printer.empty() && !args.setup->selectPrinterByName(target.printer)) {
            lastPrintError() = {kPrintErrorNone, printErrorText("The printer " + target.printer + " is not known", 1)};
            return PrintOutcome::failed;
        }
    }
    return printView(view, args, 0, 0, 1, target.pdfFile) ? PrintOutcome::printed : PrintOutcome::failed;
}

PrintOutcome OnFilePrintPreview(CViewView& view, const ViewPrintRequestArgs& args, plat::WindowHandle owner,
                                plat::ModuleHandle resources, const std::function<void(bool shown)>& previewBars)
{
    CViewDoc* document = view.GetDocument();
    if (!document || document->TotalPages() == 0)
        return PrintOutcome::cancelled;
    const std::int32_t flags = args.document ? args.document->printFlags : 1;
    const std::uint16_t rotation = documentApp().alternateRotatedPrinting ? 0 : view.rotation;
    ViewPrintJob job(std::make_shared<CViewPrintSource>(document, rotation, flags),
                     viewPrintSettings(view, args, 0, 0, 1));
    if (previewBars)
        previewBars(false);
    const bool print = runPrintPreview(job, owner, &view.printing, resources);
    if (previewBars)
        previewBars(true);
    // A document closed meanwhile is not printed.
    if (!print || document->IsClosed())
        return PrintOutcome::cancelled;
    return printView(view, args, 0, 0, 1, {}) ? PrintOutcome::printed : PrintOutcome::failed;
}

std::string printErrorString() { return lastPrintError().text; }

} // namespace viewer
