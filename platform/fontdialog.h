// platform/fontdialog.h — the font dialog: a face of the screen's fonts
// and a size in points, with the effects (underline, strikeout) when asked.
//
//   1088/1136  the face and its label (the screen's faces; any face may be typed)
//   1090/1138  the size in points and its label (1 to 400)
//   1040, 1041 strikeout and underline (shown only with the effects)
//   1092       a sample of the face, size and effects
//   IDOK, IDCANCEL
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

#include <string>

namespace plat {

inline constexpr UINT kFontDialogTemplate = 1543;
inline constexpr int kFontFace = 1136;
inline constexpr int kFontSize = 1138;
inline constexpr int kFontStrikeout = 1040;
inline constexpr int kFontUnderline = 1041;
inline constexpr int kFontSample = 1092;
inline constexpr int kFontSmallest = 1;
inline constexpr int kFontLargest = 400;

// What the dialog starts with and what was chosen. The size is in tenths of
// a point, as the system's font dialog hands it back.
struct FontChoice {
    std::string face;
    int pointSizeTenths = 100;
    bool underline = false;
    bool strikeout = false;
};

class QAN_EXPORT FontDialog : public Dialog {
public:
    FontDialog(FontChoice initial, bool effects);
    const FontChoice& choice() const noexcept { return choice_; }

protected:
    bool onInitDialog() override;
    void onEvent(const ControlEvent& event) override;
    void onOK() override;

private:
    void takeChoice();

    FontChoice choice_;
    bool effects_;
    bool filled_ = false;
};

// Shows the dialog modal over owner: true with the chosen font in choice
// after OK (a face given); false, choice unchanged, otherwise.
QAN_EXPORT bool chooseFont(WindowHandle owner, FontChoice& choice, bool effects) noexcept;

} // namespace plat
