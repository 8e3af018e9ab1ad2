// platform/colordialog.h — the colour dialog: a colour chosen by its red,
// green and blue parts (0 to 255 each), any colour allowed.
//
//   706/726  red and its label      707/727  green and its label
//   708/728  blue and its label     709      the chosen colour as "#RRGGBB"
//   IDOK, IDCANCEL
//
// Colours are COLORREF values: 0x00BBGGRR.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

namespace plat {

inline constexpr UINT kColorDialogTemplate = 10;
inline constexpr int kColorRed = 706;
inline constexpr int kColorGreen = 707;
inline constexpr int kColorBlue = 708;
inline constexpr int kColorSample = 709;

inline constexpr DWORD rgb(int red, int green, int blue) noexcept
{
    return static_cast<DWORD>(red & 0xFF) | static_cast<DWORD>(green & 0xFF) << 8 |
           static_cast<DWORD>(blue & 0xFF) << 16;
}

class QAN_EXPORT ColorDialog : public Dialog {
public:
    explicit ColorDialog(DWORD initial);

    // The colour the dialog shows now (after OK: the chosen one).
    DWORD color() const noexcept { return color_; }

protected:
    bool onInitDialog() override;
    void onEvent(const ControlEvent& event) override;
    void onOK() override;

private:
    void takeParts() noexcept;

    DWORD color_;
};

// Shows the dialog modal over owner, starting at color: true with the
// chosen colour in color after OK; false (color unchanged) otherwise.
QAN_EXPORT bool chooseColor(WindowHandle owner, DWORD& color) noexcept;

} // namespace plat
