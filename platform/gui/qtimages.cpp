// platform/gui/qtimages.cpp — the model's pictures and image lists as Qt
// images and icons.

#include "platform/gui/qtview_internal.h"

#include "platform/imagelist.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace plat::gui::detail {

QImage qtImage(const Image& image)
{
    if (image.empty())
        return {};
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x)
            row[x] = image.pixel(x, y);
    }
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
