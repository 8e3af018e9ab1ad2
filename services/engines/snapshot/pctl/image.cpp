// services/engines/snapshot/pctl/image.cpp — pctlimage, the viewer control's
// raster images through Qt's image readers, TIFF through libtiff (the
// documents of the viewer's engines are in engine.cpp).

#include "services/engines/snapshot/pctl/qtimage.h"

#include "platform/export.h"

#include <QImage>
#include <QPainter>
#include <tiffio.h>

#include <string>
#include <vector>

namespace pctl {

namespace {

// Decodes through libtiff's RGBA interface, which turns the file's bit depths and colour models
// into one 32-bit layout. A file that does not open, has no size, is too large or fails to decode
// gives a null image, which open() turns into a null handle.
QImage readTiff(const std::string& path)
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    QImage image;
    // The product is taken in 64 bits so it cannot wrap. 16384 × 16384 is exactly 2^28 and is
    // already refused, which keeps the buffer under 1 GiB.
    if (w > 0 && h > 0 && std::uint64_t(w) * h < (1u << 28)) {
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        // Top-left orientation makes row 0 the top row, as QImage counts them. The final 0 asks
        // libtiff to carry on after a read error.
        if (TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
            image = QImage(int(w), int(h), QImage::Format_RGB32);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint32_t p = pixels[std::size_t(y) * w + x];
                    image.setPixel(int(x), int(y), qRgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)));
                }
        }
    }
    TIFFClose(tif);
    return image;
}

RasterImage* open(const char* path, RasterInfo* info)
{
    if (!path || !info)
        return nullptr;
    const std::string file = path;
    QImage image = endsWith(file, ".tif") || endsWith(file, ".tiff") ? readTiff(file) : QImage(QString::fromStdString(file));
    if (image.isNull())
        return nullptr;
    *info = RasterInfo{};
    info->width = image.width();
    info->height = image.height();
    // Depths above 8 are reported as 24, so a TIFF gives 24 here, readTiff having made it RGB32.
    info->bits = image.depth() <= 8 ? image.depth() : 24;
    // The colour table has to be read before the conversion below, which drops it.
    for (QRgb rgb : image.colorTable())
        if (info->paletteCount < 256)
            info->palette[info->paletteCount++] = rgb & 0xFFFFFF;
    info->hasResolution = image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0;
    // The caller owns the result and gives it back through close().
    return new RasterImage{image.convertToFormat(QImage::Format_RGB32)};
}

} // namespace

void draw(RasterImage* raster, std::uint32_t* canvas, int width, int height, const double target[4], const double clip[4])
{
    if (!raster || !canvas || width <= 0 || height <= 0)
        return;
    // The surface wraps the caller's pixels without copying, so painting lands directly in the
    // canvas, whose rows must follow each other without padding.
    QImage surface(reinterpret_cast<uchar*>(canvas), width, height, width * 4, QImage::Format_RGB32);
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(clip[0], clip[1], clip[2], clip[3]));
    painter.drawImage(QRectF(target[0], target[1], target[2], target[3]), raster->image);
    painter.end();
}

void close(RasterImage* raster) { delete raster; }

namespace {
// The order here must match the order of RasterApi's members.
const RasterApi kApi{open, draw, close};

} // namespace
} // namespace pctl

QAN_EXPORT_C const pctl::RasterApi* pctl_RasterApi() { return &pctl::kApi; }
