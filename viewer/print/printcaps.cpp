// viewer/print/printcaps.cpp — the printer's page measured by Qt's printer.

#include "viewer/print/printcaps.h"

#include "platform/gdisurface.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace viewer {

// Measures a print queue's page for one device mode through Qt and answers capability queries from
// the stored figures. printerCaps sets a QPrinter to the mode's paper and orientation and copies
// the resulting page layout into a PrinterCaps. deviceCaps then only looks those numbers up, so a
// changed mode needs a new measurement.
int PrinterCaps::deviceCaps(int index) const noexcept
{
    switch (index) {
    case TECHNOLOGY: return plat::gdi::DT_RASPRINTER;
    case HORZSIZE: return horzSize;
    case VERTSIZE: return vertSize;
    case HORZRES: return horzRes;
    case VERTRES: return vertRes;
    case LOGPIXELSX: return logPixelsX;
    case LOGPIXELSY: return logPixelsY;
    case PHYSICALWIDTH: return physicalWidth;
    case PHYSICALHEIGHT: return physicalHeight;
    case PHYSICALOFFSETX: return physicalOffsetX;
    case PHYSICALOFFSETY: return physicalOffsetY;
    default: return 0;
    }
}

std::optional<PrinterCaps> printerCaps(const std::string& printer, const DEVMODEA& mode)
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printer));
    if (info.isNull())
        return std::nullopt;
    QPrinter qt(info, QPrinter::HighResolution);
    if (!qt.isValid())
        return std::nullopt;
    // The paper table counts tenths of a millimetre: a width of 2100 becomes 210.0 mm. An unknown
    // code leaves the size the QPrinter started with.
    if (const PaperKind* paper = paperByCode(mode.dmPaperSize))
        qt.setPageSize(QPageSize(QSizeF(paper->width / 10.0, paper->length / 10.0), QPageSize::Millimeter));
    qt.setPageOrientation(mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Taken only after paper and orientation are set, because the layout's rectangles follow both.
    const QPageLayout layout = qt.pageLayout();
    const int dpi = qt.resolution();
    const QRect full = layout.fullRectPixels(dpi), paint = layout.paintRectPixels(dpi);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    PrinterCaps caps;
    caps.logPixelsX = caps.logPixelsY = dpi;
    caps.physicalWidth = full.width();
    caps.physicalHeight = full.height();
    caps.horzRes = paint.width();
    caps.vertRes = paint.height();
    caps.physicalOffsetX = paint.left();
    caps.physicalOffsetY = paint.top();
    // Millimetres of the same rectangle that gave horzRes, so the two can be divided into a
    // density; 203.2 mm is kept as 203.
    caps.horzSize = static_cast<int>(std::lround(paintMm.width()));
    caps.vertSize = static_cast<int>(std::lround(paintMm.height()));
    return caps;
}

} // namespace viewer
