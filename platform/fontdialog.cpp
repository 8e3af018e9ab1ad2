// platform/fontdialog.cpp — the font dialog.

#include "platform/fontdialog.h"

#include "platform/windowview.h"

#include <algorithm>

namespace plat {

namespace {

DialogTemplate fontTemplate()
{
    return DialogTemplate{kFontDialogTemplate,
                          "Font",
                          {{1088, ControlKind::kStatic, "&Font:"},
                           {kFontFace, ControlKind::kCombo, "", style::kEditableCombo | style::kSorted},
                           {1090, ControlKind::kStatic, "&Size:"},
                           {kFontSize, ControlKind::kSpin},
                           {kFontStrikeout, ControlKind::kCheckBox, "Stri&keout", style::kHidden},
                           {kFontUnderline, ControlKind::kCheckBox, "&Underline", style::kHidden},
                           {kFontSample, ControlKind::kStatic, "AaBbYyZz"},
                           {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                           {IDCANCEL, ControlKind::kButton, "Cancel"}}};
}

} // namespace

FontDialog::FontDialog(FontChoice initial, bool effects)
    : Dialog(fontTemplate()), choice_(std::move(initial)), effects_(effects)
{
}

bool FontDialog::onInitDialog()
{
    // Filling the controls reports their changes: the choice is taken from
    // them only once they hold it.
    const FontChoice initial = choice_;
    filled_ = false;
    Control* faces = control(kFontFace);
    for (const std::string& face : windowView().fontFaces())
        faces->addItem(face);
    setItemText(kFontFace, initial.face);
    const int at = faces->findItemText(initial.face);
    if (at >= 0)
        faces->setSelection(at);
    control(kFontSize)->setRange(kFontSmallest, kFontLargest);
    control(kFontSize)->setValue(std::clamp(initial.pointSizeTenths / 10, kFontSmallest, kFontLargest));
    showControl(kFontStrikeout, effects_);
    showControl(kFontUnderline, effects_);
    setChecked(kFontStrikeout, effects_ && initial.strikeout ? 1 : 0);
    setChecked(kFontUnderline, effects_ && initial.underline ? 1 : 0);
    filled_ = true;
    takeChoice();
    return true;
}

void FontDialog::onEvent(const ControlEvent& event)
{
    Dialog::onEvent(event);
    takeChoice();
}

void FontDialog::onOK()
{
    takeChoice();
    if (choice_.face.empty())
        return;   // a font needs a face
    endDialog(IDOK);
}

void FontDialog::takeChoice()
{
    if (!filled_)
        return;
    choice_.face = itemText(kFontFace);   // a face picked from the list or typed
    choice_.pointSizeTenths = control(kFontSize)->value() * 10;
    choice_.strikeout = effects_ && isChecked(kFontStrikeout) == BST_CHECKED;
    choice_.underline = effects_ && isChecked(kFontUnderline) == BST_CHECKED;
    // The sample in the face chosen, at the size on a 96-dot screen.
    control(kFontSample)->setFont({choice_.face.substr(0, 31), -(control(kFontSize)->value() * 96 / 72), 400});
}

bool chooseFont(WindowHandle owner, FontChoice& choice, bool effects) noexcept
{
    FontDialog dialog(choice, effects);
    if (dialog.doModal(owner) != IDOK)
        return false;
    choice = dialog.choice();
    return true;
}

} // namespace plat
