// platform/controlimages.cpp — the image list, image and tool tip of a control.

#include "platform/control.h"

namespace plat {

ImageListHandle Control::setImageList(ImageListHandle list) noexcept
{
    const ImageListHandle previous = imageList_;
    if (previous == list)
        return previous;
    imageList_ = list;
    changed();
    return previous;
}

namespace {

ImageListHandle replaceControlList(ImageListHandle& held, ImageListHandle list, bool& changedAny) noexcept
{
    const ImageListHandle previous = held;
    if (previous != list) {
        held = list;
        changedAny = true;
    }
    return previous;
}

} // namespace

ImageListHandle Control::setDisabledImageList(ImageListHandle list) noexcept
{
    bool changedAny = false;
    const ImageListHandle previous = replaceControlList(disabledImageList_, list, changedAny);
    if (changedAny)
        changed();
    return previous;
}

ImageListHandle Control::setHotImageList(ImageListHandle list) noexcept
{
    bool changedAny = false;
    const ImageListHandle previous = replaceControlList(hotImageList_, list, changedAny);
    if (changedAny)
        changed();
    return previous;
}

void Control::setHotTextColour(DWORD colour) noexcept
{
    if (hotTextColour_ == colour)
        return;
    hotTextColour_ = colour;
    changed();
}

void Control::setTextColour(DWORD colour) noexcept
{
    if (textColour_ == colour)
        return;
    textColour_ = colour;
    changed();
}

bool Control::setImage(int index) noexcept
{
    if ((kind_ != ControlKind::kButton && kind_ != ControlKind::kStatic) || index < -1)
        return false;
    if (image_ != index) {
        image_ = index;
        changed();
    }
    return true;
}

void Control::setToolTip(std::string_view text) noexcept
{
    if (toolTip_ == text)
        return;
    try {
        toolTip_.assign(text);
    } catch (...) {
        return;   // the tip stays as it was
    }
    changed();
}

} // namespace plat
