// viewer/print/viewprint.h — printing the pages of a view: the sheets a
// range fills with several pages a sheet, the order of the pages on a sheet
// and of the sheets for copies, the job's name and the print error's text,
// and the job itself: each sheet drawn onto a printer device context (every
// cell's page by its source, then page numbers, sheet frames and the print
// headers), the sheets put into a PDF and sent to the current printer
// through the spooler.
//
// A job holds its pages' source (the document) for as long as it lives, so
// closing the document during a print frees nothing the job still uses;
// whoever closes it waits for the job's end or cancels it first.
#pragma once

#include "viewer/print/printlayout.h"
#include "viewer/print/printsetup.h"

#include "platform/gdisurface.h"
#include "platform/imagelist.h"
#include "platform/spooler/spooler.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// The longest job name the spooler is given, in bytes.
inline constexpr std::size_t kMostJobNameBytes = 31;
// The code recorded when the engine had no error to tell.
inline constexpr std::int32_t kPrintErrorNone = 1801;

// One cell of a sheet: the page printed there and its place.
struct SheetCell {
    std::uint32_t page = 0;   // 1-based page of the document
    std::uint32_t row = 0, column = 0;
    bool operator==(const SheetCell&) const = default;
};

// The sheets pages from .. to fill with the options (one page per sheet:
// one a page); 0 for an empty range.
std::uint32_t sheetCount(const PrintOptions& options, std::uint32_t from, std::uint32_t to) noexcept;
// The cells of sheet (1-based) in drawing order: row by row when across
// first, else column by column, stopping after page to.
std::vector<SheetCell> sheetCells(const PrintOptions& options, std::uint32_t sheet, std::uint32_t from,
                                  std::uint32_t to);
// The sheets in the order they are sent: collated copies repeat the run
// (2, 3, 2, 3), uncollated ones repeat each sheet (2, 2, 3, 3).
std::vector<std::uint32_t> copySequence(std::uint32_t firstSheet, std::uint32_t lastSheet, std::int32_t copies,
                                        bool collate);
// The job's name from the document's title: at most kMostJobNameBytes,
// cut before a character rather than inside one; "Document" for none.
std::string printJobName(const std::string& title);
// The print error's text: the engine's text followed by " Critical Error"
// (level 1) or " Informational Error".
std::string printErrorText(const std::string& engineText, std::int32_t level);

// Where a page of that size lies in a cell: as large as fits, its shape
// kept, at the cell's top-left.
QRectF pageRectInCell(QSizeF page, const QRectF& cell);

// The picture at width × height, filtered as a screen shows a page: each
// pixel of a smaller picture the average of the area it covers (a fine
// dither comes out as its grey, not as stripes), one of a larger picture
// blended from its neighbours.
plat::Image smoothlyScaled(const plat::Image& picture, int width, int height);

// The print error kept for the automation client.
struct PrintError {
    std::int32_t code = 0;   // 0: none
    std::string text;
};

// The printer's device context a sheet is drawn on: a surface of the
// sheet's printable size in device pixels, marked as a raster printer, and
// its id as the engines and the overlay library take it (a device context
// slot, viewer/engines/manager/devicecontext.h).
struct PrintSurface {
    plat::gdi::Dc& dc;
    std::uint32_t id = 0;
    int dotsPerInch = 72;
};

// What a job prints from: the document behind the view.
class PrintPageSource {
public:
    virtual ~PrintPageSource();
    virtual std::uint32_t pageCount() const = 0;
    // The engine's page for a page of the document (pages may have been
    // fetched out of order).
    virtual std::uint32_t enginePageNumber(std::uint32_t page) const { return page; }
    // Draws a page (of the document, 1-based) into rect of the printer's
    // context, the engine's page for it, with its annotations when
    // annotations is set; unless preview is set, rect becomes where the
    // page was drawn. False with the print error.
    virtual bool printInRect(PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool preview,
                             bool annotations, PrintError* error) = 0;
    // The page's width and height as it prints (turned as it is drawn), in
    // units of the source's own; false when it cannot tell.
    virtual bool pageShape(std::uint32_t /*page*/, std::int32_t& /*width*/, std::int32_t& /*height*/)
    {
        return false;
    }
};

struct ViewPrintSettings {
    PrintOptions options;
    std::uint32_t from = 0, to = 0;   // pages; 0, 0: all of them
    std::int32_t copies = 1;
    bool collate = true;
    bool silent = false;               // no dialog; the current printer as it is
    std::string title;                 // the document's title
    double paperWidthMm = 210, paperHeightMm = 297;
    int dotsPerInch = 72;
    // The document's printing state: the page set-up rectangle (cut to the
    // paper when the job starts), the top margin and the print headers.
    DocumentPrintState document;
};

// The print error of the program's last print, for the automation client;
// cleared when a document is destroyed, not by printing.
PrintError& lastPrintError() noexcept;

class ViewPrintJob {
public:
    ViewPrintJob(std::shared_ptr<PrintPageSource> source, ViewPrintSettings settings);
    ~ViewPrintJob();
    ViewPrintJob(const ViewPrintJob&) = delete;
    ViewPrintJob& operator=(const ViewPrintJob&) = delete;

    // Draws the sheets into a PDF file; false with the print error set.
    bool render(const std::string& pdfFile);
    // The sheets the range takes (0 when it cannot be printed, with the
    // print error set), and one of them (1-based) drawn as the printer's
    // context holds it; preview leaves the cells as laid out.
    std::uint32_t sheets();
    bool drawSheet(std::uint32_t sheet, plat::Image* out, bool preview = false);
    // The sheet's size in device pixels, of the paper as set (a sheet that
    // is turned lies the other way).
    int sheetWidth() const noexcept;
    int sheetHeight() const noexcept;
    // Whether the sheet's paper is turned: with one page a sheet and no
    // page set-up of the document's, a page that lies the other way than the
    // paper (a landscape page on portrait paper) prints on the paper turned,
    // as large as the paper holds it, rather than across its width alone.
    bool turned(std::uint32_t sheet);
    // The page set-up as the job used it (its right and bottom cut to the
    // paper), for the document to keep.
    const PageSetupRect& pageSetup() const noexcept { return settings_.document.pageSetup; }
    // Renders and sends the job to printer with the set-up's options; false
    // with the print error set.
    bool print(const CPrinterSetup& setup);
    bool print(const std::string& printer, plat::SpoolerJobOptions options);

    int jobId() const noexcept { return jobId_; }
    const std::string& printer() const noexcept { return printer_; }
    const PrintError& error() const noexcept { return error_; }
    std::uint32_t sheetsRendered() const noexcept { return sheets_; }
    // Cancels the job at the spooler; the print error then says so.
    bool cancel();
    // Waits up to timeoutMs for the job to end; true when it completed
    // (printed). A job that ended otherwise records the print error.
    bool waitForEnd(int timeoutMs);
    // What a close of the document does while this job runs: wait for its
    // end, or cancel it when it has not ended in timeoutMs.
    void finishOrCancel(int timeoutMs);

private:
    void fail(std::int32_t code, const std::string& text);
    bool checkRange();
    bool drawSheetOn(PrintSurface& printer, std::uint32_t sheet, bool preview);

    std::shared_ptr<PrintPageSource> source_;
    ViewPrintSettings settings_;
    PrintError error_;
    std::string printer_;
    std::string spoolFile_;
    int jobId_ = 0;
    std::uint32_t sheets_ = 0;
    std::uint32_t from_ = 0, to_ = 0;   // the range checked
};

} // namespace viewer
