// viewer/print/viewprint.cpp — the view's printing: sheet layout, the job's
// PDF and its way through the spooler.

#include "viewer/print/viewprint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace viewer {

PrintPageSource::~PrintPageSource() = default;

void PrintPageSource::drawAnnotations(std::uint32_t, QPainter&, const QRectF&, QSizeF) {}

std::uint32_t sheetCount(const PrintOptions& options, std::uint32_t from, std::uint32_t to) noexcept
{
    return sheetsForRange(from, to, cellsPerSheet(options));
}

std::vector<SheetCell> sheetCells(const PrintOptions& options, std::uint32_t sheet, std::uint32_t from,
                                  std::uint32_t to)
{
    std::vector<SheetCell> cells;
    const std::uint32_t perSheet = cellsPerSheet(options);
    if (perSheet == 0 || sheet == 0 || sheet > sheetCount(options, from, to))
        return cells;
    const std::uint32_t rows = options.onePagePerSheet ? 1 : options.rows;
    const std::uint32_t columns = options.onePagePerSheet ? 1 : options.columns;
    std::uint64_t page = std::uint64_t{from} + std::uint64_t{sheet - 1} * perSheet;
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

std::vector<std::uint32_t> copySequence(std::uint32_t firstSheet, std::uint32_t lastSheet, std::int32_t copies,
                                        bool collate)
{
    std::vector<std::uint32_t> order;
    if (firstSheet == 0 || lastSheet < firstSheet)
        return order;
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

ViewPrintJob::~ViewPrintJob()
{
    if (!spoolFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(spoolFile_, ignored);
    }
}

void ViewPrintJob::fail(std::int32_t code, const std::string& text)
{
    error_.code = code;
    error_.text = text;
}

bool ViewPrintJob::render(const std::string& pdfFile)
{
    sheets_ = 0;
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
    if (pages == 0 || from == 0 || to > pages) {
        fail(kPrintErrorNone, printErrorText("No pages to print", 1));
        return false;
    }
    if (!settings_.options.onePagePerSheet && !sheetLayoutAccepted(settings_.options.rows, settings_.options.columns)) {
        fail(kPrintErrorNone, printErrorText("The sheet layout cannot be printed", 1));
        return false;
    }
    const std::uint32_t sheets = sheetCount(settings_.options, from, to);

    QPdfWriter writer(QString::fromStdString(pdfFile));
    writer.setTitle(QString::fromStdString(printJobName(settings_.title)));
    writer.setResolution(settings_.dotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(settings_.paperWidthMm, settings_.paperHeightMm),
                                               QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        fail(kPrintErrorNone, printErrorText("The printer surface cannot be opened", 1));
        return false;
    }
    const QRectF printable(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    const std::uint32_t rows = settings_.options.onePagePerSheet ? 1 : settings_.options.rows;
    const std::uint32_t columns = settings_.options.onePagePerSheet ? 1 : settings_.options.columns;
    const double cellWidth = std::floor(printable.width() / columns);
    const double cellHeight = std::floor(printable.height() / rows);
    bool ok = true;
    bool first = true;
    for (const std::uint32_t sheet : copySequence(1, sheets, settings_.copies, settings_.collate)) {
        if (!ok)
            break;
        if (!first)
            writer.newPage();
        first = false;
        for (const SheetCell& cell : sheetCells(settings_.options, sheet, from, to)) {
            const QRectF box(cell.column * cellWidth, cell.row * cellHeight, cellWidth, cellHeight);
            const std::uint32_t enginePage = source_->enginePageNumber(cell.page);
            QImage image;
            std::string text;
            std::int32_t level = 1;
            if (!source_->renderPage(enginePage, &image, &text, &level) || image.isNull()) {
                fail(kPrintErrorNone, printErrorText(text.empty() ? "The page cannot be drawn" : text, level));
                ok = false;
                break;
            }
            const QRectF target = pageRectInCell(QSizeF(image.size()), box);
            painter.drawImage(target, image);
            if (settings_.options.printAnnotations)
                source_->drawAnnotations(enginePage, painter, target, QSizeF(image.size()));
            if (settings_.options.pageNumbers) {
                const QRectF numberBox = box.adjusted(0, 5, -5, 0);
                if (!numberBox.isEmpty()) {
                    const QString number = QString::number(cell.page);
                    painter.setPen(Qt::white);
                    painter.drawText(numberBox, Qt::AlignRight | Qt::AlignTop, number);
                    painter.setPen(Qt::black);
                    painter.drawText(numberBox.translated(-1, -1), Qt::AlignRight | Qt::AlignTop, number);
                }
            }
        }
        if (ok && settings_.options.sheetFrames) {
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(0, 0, columns * cellWidth - 1, rows * cellHeight - 1));
            for (std::uint32_t k = 1; k < columns; ++k)
                painter.drawLine(QPointF(k * cellWidth, 0), QPointF(k * cellWidth, rows * cellHeight - 1));
            for (std::uint32_t k = 1; k < rows; ++k)
                painter.drawLine(QPointF(0, k * cellHeight), QPointF(columns * cellWidth - 1, k * cellHeight));
        }
        if (ok)
            ++sheets_;
    }
    painter.end();
    return ok;
}

bool ViewPrintJob::print(const CPrinterSetup& setup)
{
    if (!setup.hasPrinter()) {
        fail(static_cast<std::int32_t>(plat::kSpoolerInvalidPrinter), printErrorText("No printer is set up", 1));
        return false;
    }
    return print(setup.printer().name, setup.jobOptions(printJobName(settings_.title)));
}

bool ViewPrintJob::print(const std::string& printer, plat::SpoolerJobOptions options)
{
    printer_ = printer;
    options.title = printJobName(settings_.title);
    // The copies, in their order, are drawn into the file itself, so the
    // queue prints it once.
    options.copies = 1;
    options.collate = -1;
    const std::string file = (std::filesystem::temp_directory_path()
                              / ("qan-viewprint-" + std::to_string(::getpid()) + "-"
                                 + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".pdf"))
                                 .string();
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

bool ViewPrintJob::cancel()
{
    if (jobId_ == 0)
        return false;
    const bool taken = plat::spoolerCancelJob(printer_, jobId_);
    if (taken)
        fail(static_cast<std::int32_t>(plat::kSpoolerJobFailed), printErrorText("The print job was cancelled", 2));
    return taken;
}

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
