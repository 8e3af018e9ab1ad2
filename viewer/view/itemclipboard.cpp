// viewer/view/itemclipboard.cpp — pictures on Qt's clipboard.
#include "viewer/view/itemclipboard.h"

#include "viewer/view/viewitems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace viewer {

// Both hooks look the clipboard up at each call instead of keeping a pointer, and report a missing
// one as no picture or as false.
void useQtClipboardForItems()
{
    itemHost().clipboardImage = []() -> std::optional<plat::Image> {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return std::nullopt;
        const QImage shown = clipboard->image();
        // The sides are checked before the conversion and the copy, so an oversized picture costs
        // no further memory.
        if (shown.isNull() || shown.width() > kMaxPictureSide || shown.height() > kMaxPictureSide)
            return std::nullopt;
        // ARGB32 stores each pixel as one 32-bit QRgb, which is what lets the rows below be read
        // through a QRgb pointer.
        const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
        plat::Image out;
        out.width = image.width(), out.height = image.height();
        // The sides are widened before multiplying, so the product cannot overflow int.
        out.pixels.reserve(std::size_t(out.width) * std::size_t(out.height));
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            out.pixels.insert(out.pixels.end(), row, row + image.width());
        }
        return out;
    };
    itemHost().setClipboardImage = [](const plat::Image& picture) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || picture.empty())
            return false;
        QImage image(picture.width, picture.height, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                image.setPixel(x, y, picture.pixel(x, y));
        clipboard->setImage(image);
        // setImage reports nothing back, so true means only that the picture was handed over.
        return true;
    };
}

} // namespace viewer
