// viewer/print/viewprint.cpp — the view's printing: sheet layout, the job's
// PDF and its way through the spooler.

#include "viewer/print/viewprint.h"

#include "platform/gdiimage.h"
#include "platform/slot.h"
#include "viewer/engines/manager/devicecontext.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace viewer {

// Turns a page range into printed sheets: pure layout functions decide which page goes in which
// cell and in what order sheets are sent, and the job class draws and submits them. print() makes
// a spool file, has render() fill it, then hands it to the spooler; render() calls drawSheet() for
// each sheet, which paints a bitmap surface through drawSheetOn() and the page source.
// checkRange() comes first on these paths, because it sets the from_ and to_ that the later steps
// read. Failures return false or 0 with the details in error_, while jobId_ stays 0 until a
// submission fills it, and cancelling and waiting depend on it.
PrintPageSource::~PrintPageSource() = default;

std::uint32_t sheetCount(const PrintOptions& options, std::uint32_t from, std::uint32_t to) noexcept
{
    return sheetsForRange(from, to, cellsPerSheet(options));
}

// Each sheet's first page follows from its number alone, so sheets can be laid out in any order.
// With four cells a sheet and pages 3 to 8, sheet 2 starts at 3 + 1 * 4 = 7 and holds only 7 and
// 8. A layout without cells, sheet 0 or a sheet past the last gives an empty list.
std::vector<SheetCell> sheetCells(const PrintOptions& options, std::uint32_t sheet, std::uint32_t from,
                                  std::uint32_t to)
{
    std::vector<SheetCell> cells;
    const std::uint32_t perSheet = cellsPerSheet(options);
    if (perSheet == 0 || sheet == 0 || sheet > sheetCount(options, from, to))
        return cells;
    const std::uint32_t rows = options.onePagePerSheet ? 1 : options.rows;
    const std::uint32_t columns = options.onePagePerSheet ? 1 : options.columns;
    // 64 bits keep the sum from wrapping for late sheets, and let page step past to even when to
    // is the largest 32-bit value.
    std::uint64_t page = std::uint64_t{from} + std::uint64_t{sheet - 1} * perSheet;
    // The outer loop runs over whichever direction changes slowest. On a 2 by 2 sheet the second
    // page lands at row 0, column 1 when going across first, otherwise at row 1, column 0.
    const std::uint32_t outer = options.acrossFirst ? rows : columns;
    const std::uint32_t inner = options.acrossFirst ? columns : rows;
    for (std::uint32_t i = 0; i < outer; ++i)
        for (std::uint32_t j = 0; j < inner; ++j) {
            if (page > to)
                return cells;
            const std::uint32_t row = options.acrossFirst ? i : j;
            const std::uint32_t column = options.acrossFirst ? j : i;
            cells.push_back({static_cast<std::uint32_t>(page), row, column});
            ++page;
        }
    return cells;
}

// Sheet 0 or a reversed run gives an empty order, not an error; render() passes 1 as the first
// sheet, so a count of 0 ends up here as an empty run.
std::vector<std::uint32_t> copySequence(std::uint32_t firstSheet, std::uint32_t lastSheet, std::int32_t copies,
                                        bool collate)
{
    std::vector<std::uint32_t> order;
    if (firstSheet == 0 || lastSheet < firstSheet)
        return order;
    // Zero or negative copies count as one, which also keeps the cast to size_t below from turning
    // a negative number into a huge one.
    const std::int32_t n = std::max(copies, 1);
    if (collate) {
        for (std::int32_t c = 0; c < n; ++c)
            for (std::uint32_t s = firstSheet; s <= lastSheet; ++s)
                order.push_back(s);
    } else {
        for (std::uint32_t s = firstSheet; s <= lastSheet; ++s)
            order.insert(order.end(), static_cast<std::size_t>(n), s);
    }
    return order;
}

std::string printJobName(const std::string& title)
{
    if (title.empty())
        return "Document";
    if (title.size() <= kMostJobNameBytes)
        return title;
    // title[end] is the first byte to be dropped; if it continues a character, that character
    // began earlier and must go whole. With 30 ASCII bytes followed by a two-byte letter, byte 31
    // is a continuation, so the cut moves back to 30. The index is valid because the title is
    // longer than the limit here.
    std::size_t end = kMostJobNameBytes;
    // Back off over continuation bytes so no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80)
        --end;
    return title.substr(0, end);
}

std::string printErrorText(const std::string& engineText, std::int32_t level)
{
    return engineText + (level == 1 ? " Critical Error" : " Informational Error");
}

// The smaller of the two ratios wins, so neither side overflows the cell: a 100 by 200 page in a
// 300 by 300 cell has ratios 3 and 1.5 and becomes 150 by 300. A page or cell without area gives
// an empty rectangle, which also avoids dividing by zero.
QRectF pageRectInCell(QSizeF page, const QRectF& cell)
{
    if (page.width() <= 0 || page.height() <= 0 || cell.isEmpty())
        return {};
    const double scale = std::min(cell.width() / page.width(), cell.height() / page.height());
    return {cell.topLeft(), QSizeF(page.width() * scale, page.height() * scale)};
}

ViewPrintJob::ViewPrintJob(std::shared_ptr<PrintPageSource> source, ViewPrintSettings settings)
    : source_(std::move(source)), settings_(std::move(settings))
{}

// The spool file lives as long as the job object, or until its next print(). The error_code
// overload keeps a failed removal from throwing out of the destructor.
ViewPrintJob::~ViewPrintJob()
{
    if (!spoolFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(spoolFile_, ignored);
    }
}

// Keeps only the latest failure, replacing any earlier one; a later success does not clear it, so
// error() is meaningful only after a call has reported failure.
void ViewPrintJob::fail(std::int32_t code, const std::string& text)
{
    error_.code = code;
    error_.text = text;
}

namespace {

// The paper as the PDF surface lays it out, edge to edge; turned, its width
// is the paper's height.
QPageLayout paperLayout(const ViewPrintSettings& settings, bool turned = false)
{
    const QSizeF paper = turned ? QSizeF(settings.paperHeightMm, settings.paperWidthMm)
                                : QSizeF(settings.paperWidthMm, settings.paperHeightMm);
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
}

// The printer's own font for the page numbers: 12 points.
plat::TextFont pageNumberFont(int dotsPerInch)
{
    plat::TextFont font;
    // Twelve points are a sixth of an inch, so 300 dots per inch give 50 pixels; below 48 the
    // floor of 8 pixels takes over.
    font.height = std::max(dotsPerInch / 6, 8);
    font.charSet = 1;
    font.face = "Arial";
    return font;
}

// Draws the number at the top right, inset by 5 pixels, twice: white first, then black one pixel
// up and to the left, so a light edge remains that sets it off from dark content. The order
// matters, as the second drawing covers the first. A cell too small for the inset gets no number.
void drawPageNumber(plat::gdi::Dc& dc, std::uint32_t page, const plat::gdi::RECT& cell, int dotsPerInch)
{
    const int saved = dc.saveDC();
    plat::gdi::RECT box{cell.left, cell.top + 5, cell.right - 5, cell.bottom};
    dc.setBkMode(plat::gdi::TRANSPARENT);
    if (box.right > box.left && box.bottom > box.top) {
        dc.selectFont(pageNumberFont(dotsPerInch));
        const std::string text = std::to_string(page);
        dc.setTextColor(0xFFFFFF);
        dc.drawText(text, box, plat::gdi::DT_RIGHT | plat::gdi::DT_SINGLELINE | plat::gdi::DT_NOPREFIX);
        box = {box.left - 1, box.top - 1, box.right - 1, box.bottom - 1};
        dc.setTextColor(0x000000);
        dc.drawText(text, box, plat::gdi::DT_RIGHT | plat::gdi::DT_SINGLELINE | plat::gdi::DT_NOPREFIX);
    }
    dc.restoreDC(saved);
}

// Right and bottom are exclusive, hence the - 1 on the outer lines. The inner lines start at k = 1
// because the border already covers the first edge, so a single-cell sheet gets only the border.
// They step by the cell size passed in, not by a fresh division of r, to match where the pages
// were placed.
void drawSheetFrames(plat::gdi::Dc& dc, const plat::gdi::RECT& r, std::uint32_t rows, std::uint32_t columns,
                     std::int32_t cellWidth, std::int32_t cellHeight)
{
    const int saved = dc.saveDC();
    // The coordinates here are device pixels, so the mapping is reset first; restoreDC brings back
    // the caller's mapping and pen.
    dc.setMapping({});
    dc.selectPen({plat::gdi::PS_SOLID, 1, 0x000000});
    dc.moveTo(r.left, r.top);
    dc.lineTo(r.right - 1, r.top);
    dc.lineTo(r.right - 1, r.bottom - 1);
    dc.lineTo(r.left, r.bottom - 1);
    dc.lineTo(r.left, r.top);
    for (std::uint32_t k = 1; k < columns; ++k) {
        const std::int32_t x = r.left + static_cast<std::int32_t>(k) * cellWidth;
        dc.moveTo(x, r.top);
        dc.lineTo(x, r.bottom - 1);
    }
    for (std::uint32_t k = 1; k < rows; ++k) {
        const std::int32_t y = r.top + static_cast<std::int32_t>(k) * cellHeight;
        dc.moveTo(r.left, y);
        dc.lineTo(r.right - 1, y);
    }
    dc.restoreDC(saved);
}

void drawPrintHeaders(plat::gdi::Dc& dc, const std::vector<PrintHeader>& headers, std::uint32_t sheet)
{
    for (const PrintHeader& header : headers) {
        // The sign is tested before the cast, since -1 would otherwise become a very large sheet
        // number.
        if (header.sheet < 0 || static_cast<std::uint32_t>(header.sheet) != sheet)
            continue;
        plat::TextFont font;
        font.height = header.fontHeight;
        font.charSet = 1;
        font.face = header.fontFace;
        const std::optional<plat::TextFont> old = dc.selectFont(font);
        // The one-pixel box only anchors the text at its top left; DT_NOCLIP lets the text run
        // beyond it.
        plat::gdi::RECT at{header.x, header.y, header.x + 1, header.y + 1};
        dc.drawText(header.text, at, plat::gdi::DT_LEFT | plat::gdi::DT_SINGLELINE | plat::gdi::DT_NOCLIP
                                         | plat::gdi::DT_NOPREFIX);
        dc.selectFont(old);
    }
}

} // namespace

// One object shared by the whole program. The job's methods here record into their own error_ and
// do not write to this one, so a caller that wants the error kept has to copy it.
PrintError& lastPrintError() noexcept
{
    static PrintError error;
    return error;
}

// Always the paper as set, never turned: 210 by 297 mm at 72 dots per inch is 595 by 842 pixels.
// For a turned sheet the surface made in drawSheet() has the two swapped.
int ViewPrintJob::sheetWidth() const noexcept
{
    return paperLayout(settings_).paintRectPixels(settings_.dotsPerInch).width();
}

int ViewPrintJob::sheetHeight() const noexcept
{
    return paperLayout(settings_).paintRectPixels(settings_.dotsPerInch).height();
}

// Reads from_ and to_, so checkRange() must have succeeded first. Only the shapes are compared, so
// the source's units do not matter: a 297 by 210 page on 210 by 297 paper gives true, while a
// square page or square paper gives false.
bool ViewPrintJob::turned(std::uint32_t sheet)
{
    if (!source_ || !settings_.options.onePagePerSheet || settings_.document.pageSetup.right != 0)
        return false;
    const std::vector<SheetCell> cells = sheetCells(settings_.options, sheet, from_, to_);
    std::int32_t width = 0, height = 0;
    if (cells.size() != 1 || !source_->pageShape(cells.front().page, width, height) || width <= 0 || height <= 0)
        return false;
    const bool widePage = width > height, tallPage = height > width;
    const bool widePaper = settings_.paperWidthMm > settings_.paperHeightMm;
    const bool tallPaper = settings_.paperHeightMm > settings_.paperWidthMm;
    return (widePage && tallPaper) || (tallPage && widePaper);
}

// Brings the requested range into order and refuses what cannot be printed. 0, 0 means every page
// and 5, 3 becomes 3, 5, but 0, 4 is refused because only one end is missing. from_ and to_ are
// written last, so a refused check leaves the earlier range in place.
bool ViewPrintJob::checkRange()
{
    if (!source_) {
        fail(kPrintErrorNone, printErrorText("No document", 1));
        return false;
    }
    const std::uint32_t pages = source_->pageCount();
    std::uint32_t from = settings_.from, to = settings_.to;
    if (from == 0 && to == 0) {
        from = 1;
        to = pages;
    }
    if (from > to)
        std::swap(from, to);
    // An empty document asked for all its pages arrives here as 0 to 1 after the swap, so the page
    // count is tested by itself too.
    if (pages == 0 || from == 0 || to > pages) {
        fail(kPrintErrorNone, printErrorText("No pages to print", 1));
        return false;
    }
    if (!settings_.options.onePagePerSheet && !sheetLayoutAccepted(settings_.options.rows, settings_.options.columns)) {
        fail(kPrintErrorNone, printErrorText("The sheet layout cannot be printed", 1));
        return false;
    }
    if (settings_.dotsPerInch <= 0 || sheetWidth() <= 0 || sheetHeight() <= 0) {
        fail(kPrintErrorNone, printErrorText("The printer surface cannot be opened", 1));
        return false;
    }
    from_ = from;
    to_ = to;
    return true;
}

std::uint32_t ViewPrintJob::sheets()
{
    return checkRange() ? sheetCount(settings_.options, from_, to_) : 0;
}

// Draws one sheet's cells, then frames, then headers, so the later items lie on top of the pages.
// Needs from_ and to_ from checkRange().
bool ViewPrintJob::drawSheetOn(PrintSurface& printer, std::uint32_t sheet, bool preview)
{
    plat::gdi::Dc& dc = printer.dc;
    const std::int32_t width = dc.width(), height = dc.height();
    // The printable rectangle: the document's page set-up when it has one,
    // else the whole printable area; the cells start at its top left, or
    // at the top margin when it starts at the top.
    plat::gdi::RECT printable{0, 0, width, height};
    PrinterCaps caps;
    caps.horzSize = static_cast<int>(settings_.paperWidthMm);
    caps.vertSize = static_cast<int>(settings_.paperHeightMm);
    caps.horzRes = width;
    caps.vertRes = height;
    if (const std::optional<DeviceRect> set = pageSetupRect(settings_.document.pageSetup, caps))
        printable = {set->left, set->top, set->right, set->bottom};
    std::int32_t originX = printable.left, originY = printable.top;
    // The top margin moves the cells down and also shrinks the height they share. With a height of
    // 842, a margin of 42 and two rows, each cell is 400 high and they start at 42 and 442.
    if (printable.top == 0) {
        originX = 0;
        originY = settings_.document.topMargin;
        printable.top = settings_.document.topMargin;
    }
    const std::uint32_t rows = settings_.options.onePagePerSheet ? 1 : settings_.options.rows;
    const std::uint32_t columns = settings_.options.onePagePerSheet ? 1 : settings_.options.columns;
    // Integer division drops the remainder, which stays unused at the right and bottom: 595 pixels
    // in two columns give 297 each and leave one over.
    const std::int32_t cellWidth = (printable.right - printable.left) / static_cast<std::int32_t>(columns);
    const std::int32_t cellHeight = (printable.bottom - printable.top) / static_cast<std::int32_t>(rows);
    bool ok = true;
    for (const SheetCell& cell : sheetCells(settings_.options, sheet, from_, to_)) {
        const std::int32_t left = originX + static_cast<std::int32_t>(cell.column) * cellWidth;
        const std::int32_t top = originY + static_cast<std::int32_t>(cell.row) * cellHeight;
        plat::gdi::RECT box{left, top, left + cellWidth, top + cellHeight};
        PrintError error;
        // A page that cannot be drawn keeps the error; the sheet goes on.
        if (!source_->printInRect(printer, cell.page, box, preview,
                                  settings_.options.printAnnotations != 0, &error)) {
            // When several pages fail, the last one's error is what remains. A source that gives
            // no code or text gets the general ones, so the failure is never recorded blank.
            fail(error.code ? error.code : kPrintErrorNone,
                 error.text.empty() ? printErrorText("The page cannot be drawn", 1) : error.text);
            ok = false;
        }
        // Has to follow printInRect(), which outside preview changes box to where the page was
        // drawn; the number then sits in the page's corner rather than the cell's. Neighbouring
        // cells are unaffected, as each is computed from the origin.
        if (settings_.options.pageNumbers)
            drawPageNumber(dc, cell.page, box, printer.dotsPerInch);
    }
    if (settings_.options.sheetFrames)
        drawSheetFrames(dc, printable, rows, columns, cellWidth, cellHeight);
    drawPrintHeaders(dc, settings_.document.headers, sheet);
    return ok;
}

// Usable on its own, since it checks the range itself. When a page fails, out still receives the
// sheet as far as it was drawn, although the result is false.
bool ViewPrintJob::drawSheet(std::uint32_t sheet, plat::Image* out, bool preview)
{
    if (!checkRange())
        return false;
    const QRect paper = paperLayout(settings_, turned(sheet)).paintRectPixels(settings_.dotsPerInch);
    plat::gdi::Window surface(paper.width(), paper.height(), plat::gdi::DeviceKind::trueColour);
    surface.dc().setTechnology(plat::gdi::DT_RASPRINTER);
    qzimg::DeviceContext context{surface.dc().width(), surface.dc().height(), 0, 0, &surface.dc(),
                                 settings_.dotsPerInch, settings_.dotsPerInch};
    // The slot gives the page source an id for a context that lives on this stack frame, so the id
    // is good only during drawSheetOn() and is released before the context and surface go.
    plat::Slot<qzimg::DeviceContext> slot = plat::Slot<qzimg::DeviceContext>::adopt(&context);
    PrintSurface printer{surface.dc(), slot.id(), settings_.dotsPerInch};
    const bool ok = drawSheetOn(printer, sheet, preview);
    slot.release();
    if (out)
        *out = plat::gdi::imageOfSurface(surface.dc(), surface.clientRect());
    return ok;
}

// Copies are drawn as real pages: three sheets in two copies make a six-page PDF, each page drawn
// afresh, and sheets_ ends at 6. On failure sheets_ tells how many were finished, and the file may
// be left incomplete.
bool ViewPrintJob::render(const std::string& pdfFile)
{
    sheets_ = 0;
    if (!checkRange())
        return false;
    const std::uint32_t sheets = sheetCount(settings_.options, from_, to_);

    const std::vector<std::uint32_t> order = copySequence(1, sheets, settings_.copies, settings_.collate);
    QPdfWriter writer(QString::fromStdString(pdfFile));
    writer.setTitle(QString::fromStdString(printJobName(settings_.title)));
    writer.setResolution(settings_.dotsPerInch);
    // The first page takes the layout in force when painting begins, so its orientation must be
    // settled before painter.begin().
    writer.setPageLayout(paperLayout(settings_, !order.empty() && turned(order.front())));
    QPainter painter;
    if (!painter.begin(&writer)) {
        fail(kPrintErrorNone, printErrorText("The printer surface cannot be opened", 1));
        return false;
    }
    bool first = true;
    for (const std::uint32_t sheet : order) {
        plat::Image image;
        // A sheet with a page that failed is not sent: the job stops there.
        if (!drawSheet(sheet, &image)) {
            painter.end();
            return false;
        }
        // Each sheet's paper lies its own way; the layout set is the next page's.
        if (!first) {
            writer.setPageLayout(paperLayout(settings_, turned(sheet)));
            writer.newPage();
        }
        first = false;
        // QImage borrows the pixels without copying them, so image must outlive the drawing; both
        // end with this round of the loop.
        const QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                             image.width * 4, QImage::Format_ARGB32);
        painter.drawImage(QRect(0, 0, writer.width(), writer.height()), picture);
        ++sheets_;
    }
    painter.end();
    return true;
}

bool ViewPrintJob::print(const CPrinterSetup& setup)
{
    if (!setup.hasPrinter()) {
        fail(static_cast<std::int32_t>(plat::kSpoolerInvalidPrinter), printErrorText("No printer is set up", 1));
        return false;
    }
    return print(setup.printer().name, setup.jobOptions(printJobName(settings_.title)));
}

// Renders into a fresh temporary file and submits that. The title, copies and collation in options
// are overwritten; its other fields pass through to the spooler.
bool ViewPrintJob::print(const std::string& printer, plat::SpoolerJobOptions options)
{
    printer_ = printer;
    options.title = printJobName(settings_.title);
    // The copies, in their order, are drawn into the file itself, so the
    // queue prints it once.
    options.copies = 1;
    options.collate = -1;
    // The spool file is made anew, of a name nobody can foresee and open to
    // this user only: a link or file another user left in the shared
    // temporary folder is never what the job writes into.
    std::string file = (std::filesystem::temp_directory_path() / "qan-viewprint-XXXXXX.pdf").string();
    // The 4 is the length of ".pdf", which mkstemps must skip to find the X's it replaces. It
    // writes the final name into file, and the descriptor is closed because the PDF writer opens
    // the file by name.
    const int made = ::mkstemps(file.data(), 4);
    if (made < 0) {
        fail(kPrintErrorNone, printErrorText("The print file cannot be made", 1));
        return false;
    }
    ::close(made);
    if (!spoolFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(spoolFile_, ignored);
    }
    // Recorded before rendering, so the file is removed later even if render() or the submission
    // fails.
    spoolFile_ = file;
    if (!render(file))
        return false;
    std::string message;
    const DWORD rc = plat::spoolerSubmitFile(printer, file, options, &jobId_, &message);
    if (rc != 0) {
        fail(static_cast<std::int32_t>(rc), printErrorText(message, 1));
        return false;
    }
    return true;
}

// Nothing is recorded unless the spooler accepts the cancellation. jobId_ is kept, so the job's
// state can still be asked for afterwards.
bool ViewPrintJob::cancel()
{
    if (jobId_ == 0)
        return false;
    const bool taken = plat::spoolerCancelJob(printer_, jobId_);
    if (taken)
        fail(static_cast<std::int32_t>(plat::kSpoolerJobFailed), printErrorText("The print job was cancelled", 2));
    return taken;
}

// Blocks the calling thread, asking the spooler about every 50 ms. The state is read before the
// deadline is tested, so a timeout of 0 still asks once. Running out of time returns false without
// recording an error, unlike a job that ended unprinted.
bool ViewPrintJob::waitForEnd(int timeoutMs)
{
    if (jobId_ == 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string reason;
        const plat::SpoolerJobState state = plat::spoolerJobState(printer_, jobId_, &reason);
        if (state == plat::SpoolerJobState::kCompleted)
            return true;
        // Completion was handled above, so an ended state here means that the job stopped without
        // being printed.
        if (plat::spoolerJobEnded(state)) {
            fail(static_cast<std::int32_t>(plat::kSpoolerJobFailed),
                 printErrorText(reason.empty() ? "The print job was not printed" : reason, 1));
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ViewPrintJob::finishOrCancel(int timeoutMs)
{
    if (jobId_ != 0 && !waitForEnd(timeoutMs))
        cancel();
}

} // namespace viewer
