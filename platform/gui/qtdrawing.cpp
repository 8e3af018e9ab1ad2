// platform/gui/qtdrawing.cpp — pictures that windows draw themselves, painted
// with QPainter: raised boxes with their labels, lines with the pens of the
// window model and dots, the whole scaled to fit the room and centred.

#include "platform/drawing.h"
#include "platform/gui/qtview_internal.h"
#include "platform/imagelist.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plat::gui::detail {
namespace {

// Renders a drawing model off screen into an image of the size asked for. QtView::renderDrawing
// sets one painter transform from model coordinates to pixels, then paints boxes, lines and dots
// in that order, so that later kinds lie over earlier ones. The helpers turn the model's colours
// and pens into Qt's and work in model coordinates under that transform. The painter has to end
// before the finished rows are copied to the caller's image.
QColor colourOf(DWORD colourRef)
{
    return QColor(static_cast<int>(colourRef & 0xFF), static_cast<int>((colourRef >> 8) & 0xFF),
                  static_cast<int>((colourRef >> 16) & 0xFF));
}

QPen penOf(const DrawPen& pen)
{
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine, Qt::NoPen};
    // The low four bits choose the style in the order of the table and higher bits are dropped, so
    // 0x102 gives style 2, a dotted line. Values 6 to 15 lie past the table and become solid.
    const int style = pen.style & 0xF;
    QPen q(colourOf(pen.colour));
    // Qt draws a pen of width 0 one pixel wide whatever the scale; a width of at least 1 keeps the
    // line scaling with the picture.
    q.setWidth(std::max(pen.width, 1));
    q.setStyle(style < 6 ? kStyles[style] : Qt::SolidLine);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    return q;
}

void paintBox(QPainter& painter, const DrawBox& box)
{
    const QRect frame(box.left, box.top, box.right - box.left, box.bottom - box.top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(box.face));
    painter.drawRect(frame);
    // A dialog frame: light at the top and left, dark at the bottom and right.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    // QRect counts its right edge as the last column inside: a box from 10 to 50 has it at 49, so
    // the light line runs to 48 and leaves the corner to the dark one.
    painter.drawLine(frame.topLeft(), frame.topRight() - QPoint(1, 0));
    painter.drawLine(frame.topLeft(), frame.bottomLeft() - QPoint(0, 1));
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
    const QRect label(box.labelLeft, box.labelTop, box.labelRight - box.labelLeft, box.labelBottom - box.labelTop);
    painter.setPen(colourOf(box.labelColour));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(box.label));
}

} // namespace

bool QtView::renderDrawing(const Drawing& drawing, int width, int height, Image* out) noexcept
{
    try {
        if (!onGuiThread() || width < 1 || height < 1)
            return false;
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(colourOf(drawing.background));
        // An empty or reversed extent counts as 1, which keeps the divisions below defined. An
        // extent of 400 by 100 in a room of 200 by 200 gives the scale 0.5 and the offsets 0 and
        // 75.
        const int extentX = std::max(drawing.right - drawing.left, 1);
        const int extentY = std::max(drawing.bottom - drawing.top, 1);
        // Fits the room, never enlarged; centred when smaller.
        const double scale = std::min({1.0, static_cast<double>(width) / extentX,
                                       static_cast<double>(height) / extentY});
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(QApplication::font());
            // The transform added last acts on a point first: the model's left top corner goes to
            // 0,0, is scaled, and is then moved by the offsets. In another order the offsets would
            // be scaled too.
            painter.translate((width - extentX * scale) / 2.0, (height - extentY * scale) / 2.0);
            painter.scale(scale, scale);
            painter.translate(-drawing.left, -drawing.top);
            for (const DrawBox& box : drawing.boxes)
                paintBox(painter, box);
            painter.setBrush(Qt::NoBrush);
            for (const DrawLine& line : drawing.lines) {
                if (line.points.empty())
                    continue;
                QPainterPath path(QPointF(line.points[0].x, line.points[0].y));
                for (std::size_t i = 1; i < line.points.size(); ++i)
                    path.lineTo(line.points[i].x, line.points[i].y);
                painter.setPen(penOf(line.pen));
                painter.drawPath(path);
            }
            painter.setPen(Qt::NoPen);
            for (const DrawDot& dot : drawing.dots) {
                painter.setBrush(colourOf(dot.colour));
                const double r = dot.diameter / 2.0;
                painter.drawEllipse(QPointF(dot.centre.x, dot.centre.y), r, r);
            }
        }
        // The size is set before the pixels are resized, which can throw, so out counts only when
        // the result is true.
        out->width = width;
        out->height = height;
        out->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            std::copy(row, row + width, out->pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace plat::gui::detail
