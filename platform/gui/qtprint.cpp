// platform/gui/qtprint.cpp — print jobs through Qt: the system's printers
// (CUPS) or a PDF file.

#include "platform/gui/qtview.h"
#include "platform/gui/qtview_internal.h"
#include "platform/printing.h"

#include <QFontMetrics>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace plat::gui::detail {

// Renders the widget and its children afresh, so windows lying over it do not show in the picture.
// Gives nothing off the GUI thread or for a window without a widget.
std::optional<Image> QtView::windowPicture(WindowHandle window)
{
    if (!onGuiThread())
        return std::nullopt;
    QWidget* widget = widgetOfWindow(window);
    if (!widget)
        return std::nullopt;
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Image out;
    out.width = shot.width();
    out.height = shot.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        // Copied row by row, as scan lines are addressed through QImage: with a width of 4, row 2
        // lands at pixels 8 to 11.
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return out;
}

std::vector<std::string> QtView::printerNames()
{
    std::vector<std::string> names;
    if (!onGuiThread())
        return names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(us(name));
    return names;
}

bool QtView::print(const PrintTarget& target, const PrintJob& job) noexcept
{
    try {
        if (!onGuiThread())
            return false;
        QPrinter printer(QPrinter::HighResolution);
        if (!target.pdfFile.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(qs(target.pdfFile));
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
            // With no name given, the printer QPrinter chose for itself stays.
            if (!target.printer.empty())
                printer.setPrinterName(qs(target.printer));
            if (!printer.isValid())
                return false;
        }
        printer.setDocName(qs(job.name));
        QPainter painter;
        // Output format, file and document name must be set before begin(), which starts the job.
        if (!painter.begin(&printer))
            return false;
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // The painter's origin is already the corner of the printable area, so the rectangle
        // starts at 0, 0 without the margins.
        const QRect area(0, 0, page.width(), page.height());
        if (job.picture) {
            // One page: the picture over the whole printable area.
            painter.drawImage(area, qtImage(*job.picture));
        } else {
            // Measured against the printer, since its resolution differs from the screen's.
            const QFontMetrics metrics(painter.font(), &printer);
            const int lineHeight = metrics.lineSpacing();
            int y = 0;
            for (const std::string& line : job.lines) {
                // With a height of 1000 and lines of 300, lines start at 0, 300 and 600; the
                // fourth would end at 1200 and opens a new page. The test y > 0 lets a line taller
                // than the page print without an empty page before it.
                if (y + lineHeight > area.height() && y > 0) {
                    printer.newPage();
                    y = 0;
                }
                // A long line is not wrapped; what passes the right edge is cut.
                painter.drawText(QRect(0, y, area.width(), lineHeight), Qt::AlignLeft | Qt::TextSingleLine,
                                 qs(line));
                y += lineHeight;
            }
        }
        return painter.end();
    } catch (...) {
        return false;
    }
}

} // namespace plat::gui::detail
