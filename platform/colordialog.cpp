// platform/colordialog.cpp — the colour dialog.

#include "platform/colordialog.h"

#include <cstdio>

namespace plat {

namespace {

// Lets the user pick a colour with three spin controls and shows the result as text. The controls
// hold the working state: takeParts reads all three, rebuilds color_ and refreshes the sample, and
// it runs at the start, after value changes and on OK. chooseColor copies the colour out only when
// the dialog ends with IDOK.
DialogTemplate colorTemplate()
{
    return DialogTemplate{kColorDialogTemplate,
                          "Color",
                          {{726, ControlKind::kStatic, "&Red:"},
                           {kColorRed, ControlKind::kSpin},
                           {727, ControlKind::kStatic, "&Green:"},
                           {kColorGreen, ControlKind::kSpin},
                           {728, ControlKind::kStatic, "&Blue:"},
                           {kColorBlue, ControlKind::kSpin},
                           {kColorSample, ControlKind::kStatic},
                           {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                           {IDCANCEL, ControlKind::kButton, "Cancel"}}};
}

} // namespace

// The top byte of a COLORREF is no part of the colour, so it is dropped.
ColorDialog::ColorDialog(DWORD initial) : Dialog(colorTemplate()), color_(initial & 0xFFFFFFu) {}

bool ColorDialog::onInitDialog()
{
    // Red is the lowest byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    const int parts[3] = {static_cast<int>(color_ & 0xFF), static_cast<int>(color_ >> 8 & 0xFF),
                          static_cast<int>(color_ >> 16 & 0xFF)};
    const int ids[3] = {kColorRed, kColorGreen, kColorBlue};
    for (int i = 0; i < 3; ++i) {
        control(ids[i])->setRange(0, 255);
        control(ids[i])->setValue(parts[i]);
    }
    takeParts();
    return true;
}

void ColorDialog::onEvent(const ControlEvent& event)
{
    if (event.kind == ControlEvent::kValueChanged)
        takeParts();
    Dialog::onEvent(event);
}

void ColorDialog::onOK()
{
    takeParts();
    endDialog(IDOK);
}

void ColorDialog::takeParts() noexcept
{
    const int red = control(kColorRed)->value();
    const int green = control(kColorGreen)->value();
    const int blue = control(kColorBlue)->value();
    // The two forms order the parts differently: red 255, green 128 and blue 0 give the value
    // 0x000080FF but the text "#FF8000".
    color_ = rgb(red, green, blue);
    char sample[8];
    std::snprintf(sample, sizeof sample, "#%02X%02X%02X", red & 0xFF, green & 0xFF, blue & 0xFF);
    setItemText(kColorSample, sample);
}

bool chooseColor(WindowHandle owner, DWORD& color) noexcept
{
    ColorDialog dialog(color);
    if (dialog.doModal(owner) != IDOK)
        return false;
    color = dialog.color();
    return true;
}

} // namespace plat
