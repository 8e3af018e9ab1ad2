// platform/gui/qtimages.cpp — the model's pictures and image lists as Qt
// images and icons.

#include "platform/gui/qtview_internal.h"

#include "platform/imagelist.h"

#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace plat::gui::detail {

QImage qtImage(const Image& image)
{
    if (image.empty())
        return {};
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    const auto width = static_cast<std::size_t>(image.width);
    if (out.isNull() || image.pixels.size() < width * static_cast<std::size_t>(image.height))
        return {};
    // 0xAARRGGBB is QRgb's own order: copied as it stands, its alpha noted
    // on the way, so that an opaque picture (a window's surface) is marked
    // opaque and Qt makes its pixmap without a pass of its own over it.
    std::uint32_t alpha = 0xFF000000u;
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* in = image.pixels.data() + static_cast<std::size_t>(y) * width;
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (std::size_t x = 0; x < width; ++x) {
            row[x] = in[x];
            alpha &= in[x];
        }
    }
    if (alpha == 0xFF000000u)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

QIcon iconOf(ImageListHandle list, int index)
{
    if (!list || index < 0)
        return {};
    const std::optional<Image> image = imageListImage(list, index);
    return image ? QIcon(QPixmap::fromImage(qtImage(*image))) : QIcon();
}

QIcon iconOf(ImageListHandle list, ImageListHandle disabled, ImageListHandle hot, int index)
{
    QIcon icon = iconOf(list, index);
    if (icon.isNull())
        return icon;
    const std::pair<ImageListHandle, QIcon::Mode> forms[] = {{disabled, QIcon::Disabled}, {hot, QIcon::Active}};
    for (const auto& [formList, mode] : forms)
        if (const std::optional<Image> image = formList ? imageListImage(formList, index) : std::nullopt)
            icon.addPixmap(QPixmap::fromImage(qtImage(*image)), mode);
    return icon;
}

} // namespace plat::gui::detail

namespace plat::gui::detail {
namespace {

// The icons of a file are few; one that claims more is read no further.
constexpr int kMaxIconPictures = 64;

Image modelImage(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    Image out;
    out.width = argb.width();
    out.height = argb.height();
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        out.pixels.insert(out.pixels.end(), row, row + argb.width());
    }
    return out;
}

// Qt's icon reader, over the bytes as they are (no detection by content: a
// file that is no icon is refused).
bool qtReadIcon(std::string_view bytes, int size, Image* out) noexcept
{
    try {
        if (!out || bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
            return false;
        QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly))
            return false;
        QImageReader reader(&buffer, "ico");
        reader.setAutoDetectImageFormat(false);
        const int count = std::min(std::max(reader.imageCount(), 1), kMaxIconPictures);
        QImage best;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                break;
            const QSize claimed = reader.size();
            if (claimed.isValid() && (claimed.width() > kMaxImageSide || claimed.height() > kMaxImageSide))
                continue;
            QImage picture;
            if (!reader.read(&picture) || picture.isNull() || picture.width() > kMaxImageSide ||
                picture.height() > kMaxImageSide)
                continue;
            if (best.isNull() || (size > 0 && std::abs(picture.width() - size) < std::abs(best.width() - size)))
                best = picture;
            if (size <= 0 || best.width() == size)
                break;
        }
        if (best.isNull())
            return false;
        *out = modelImage(best);
        return true;
    } catch (...) {
        return false;
    }
}

[[maybe_unused]] const bool kIconReaderOffered = (offerIconReader(&qtReadIcon), true);

} // namespace
} // namespace plat::gui::detail
