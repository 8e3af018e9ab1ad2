// viewer/dialogs/optionsdlg.cpp — the viewer options dialog.
#include "viewer/dialogs/optionsdlg.h"

#include "viewer/dialogs/dialogtext.h"

#include "platform/messagebox.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace viewer {
namespace {

// Moves the viewer's settings between the public members and the controls: into the controls when
// the dialog opens, back into the members when OK passes the check of the row count. The check box
// for the thumbnail bar governs the other thumbnail controls through applyThumbnailsRule, which
// runs at opening and at each click of that box. That rule also updates thumbnailsShown at once,
// so this member can differ after Cancel, and callers should apply the members only after OK.
constexpr int kMinRows = 1, kMaxRows = 999;

const plat::DialogTemplate& optionsTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kOptionsDialog,
        "Viewer Options",
        {
            {kOptionsShowThumbnails, ControlKind::kCheckBox, "Show the thumbnail bar", 0, 7201},
            {kOptionsLargeThumbnails, ControlKind::kCheckBox, "Large thumbnails", 0, 7202},
            {kOptionsRowsLabel, ControlKind::kStatic, "Thumbnail rows:", 0, 7203},
            {kOptionsThumbnailRows, ControlKind::kEdit, {}, plat::style::kNumber},
            {kOptionsThumbnailAnnotations, ControlKind::kCheckBox, "Show annotations on thumbnails", 0, 7204},
            {kOptionsBuildThumbnails, ControlKind::kCheckBox, "Build thumbnails when a file opens", 0, 7205},
            {kOptionsPlainThumbnails, ControlKind::kCheckBox, "Plain thumbnails", 0, 7206},
            {kOptionsHideAnnotations, ControlKind::kCheckBox, "Hide annotations", 0, 7207},
            {kOptionsKeepTool, ControlKind::kCheckBox, "Keep the annotation tool after drawing", 0, 7208},
            {kOptionsAdvanced, ControlKind::kButton, "Advanced...", plat::style::kDisabled, 7209},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 7210},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 7211},
        },
        7200};
    return tpl;
}

// The number of a text as a signed integer; false when it is not one.
bool signedNumber(const std::string& text, long& value)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    value = std::strtol(p, &end, 10);
    // end stays at p when no number was found, as for an empty text.
    if (end == p || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Only blanks may follow the number: " 12 " gives 12, while "12a" is refused. value has been
    // written even when the answer is false.
    return *end == '\0';
}

} // namespace

COptionsDlg::COptionsDlg(plat::ModuleHandle resources) : Dialog(optionsTemplate(), resources), resources_(resources) {}

bool COptionsDlg::onInitDialog()
{
    setChecked(kOptionsShowThumbnails, thumbnailsShown ? 1 : 0);
    setChecked(kOptionsLargeThumbnails, largeThumbnails ? 1 : 0);
    setItemText(kOptionsThumbnailRows, std::to_string(thumbnailRows));
    setChecked(kOptionsThumbnailAnnotations, thumbnailAnnotations ? 1 : 0);
    setChecked(kOptionsHideAnnotations, annotationsHidden ? 1 : 0);
    setChecked(kOptionsBuildThumbnails, thumbnailBuilding ? 1 : 0);
    setChecked(kOptionsPlainThumbnails, plainThumbnails ? 1 : 0);
    setChecked(kOptionsKeepTool, keepTool ? 1 : 0);
    // Comes after the box and the row text are set, because the rule reads both back from the
    // controls.
    applyThumbnailsRule();
    setFocus(kOptionsShowThumbnails);
    enableControl(kOptionsAdvanced, false);
    // By the Windows dialog convention, false says that the focus was already set here and the
    // default must not replace it.
    return false;
}

void COptionsDlg::applyThumbnailsRule()
{
    thumbnailsShown = isChecked(kOptionsShowThumbnails) == 1 ? 1 : 0;
    // Works only on a change of state. lastThumbnailsState starts at 1, so a first opening with
    // the box checked touches nothing, and one with it unchecked disables the controls.
    if (thumbnailsShown != lastThumbnailsState) {
        for (int id : {kOptionsLargeThumbnails, kOptionsThumbnailAnnotations, kOptionsRowsLabel, kOptionsThumbnailRows,
                       kOptionsPlainThumbnails, kOptionsBuildThumbnails})
            enableControl(id, thumbnailsShown != 0);
        long rows = 0;
        // Replaces a text that is no positive number with "1", for example "0" or an empty field.
        // Too large a number, such as 1500, is left for onOK to refuse.
        if (!signedNumber(itemText(kOptionsThumbnailRows), rows) || rows <= 0)
            setItemText(kOptionsThumbnailRows, "1");
    }
    lastThumbnailsState = thumbnailsShown;
}

void COptionsDlg::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kClicked && event.controlId == kOptionsShowThumbnails) {
        applyThumbnailsRule();
        return;
    }
    // The button's click ends here and does not reach the base class.
    if (event.kind == plat::ControlEvent::kClicked && event.controlId == kOptionsAdvanced)
        return;
    Dialog::onEvent(event);
}

void COptionsDlg::onOK()
{
    long rows = 0;
    // Checked before any member is taken over in onOK, so a refusal leaves the dialog open with
    // those settings unwritten. The check applies even when the thumbnail bar is off and the field
    // disabled.
    if (!signedNumber(itemText(kOptionsThumbnailRows), rows) || rows < kMinRows || rows > kMaxRows) {
        plat::messageBox(handle(), dialogText(resources_, kTextIntegerRange, "Please enter an integer between 1 and 999."),
                         title(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
        setFocus(kOptionsThumbnailRows);
        return;
    }
    // Only the value 1 counts as checked; any other state is stored as 0.
    thumbnailsShown = isChecked(kOptionsShowThumbnails) == 1 ? 1 : 0;
    largeThumbnails = isChecked(kOptionsLargeThumbnails) == 1 ? 1 : 0;
    // The range check above makes the narrowing cast lossless.
    thumbnailRows = static_cast<std::int32_t>(rows);
    thumbnailAnnotations = isChecked(kOptionsThumbnailAnnotations) == 1 ? 1 : 0;
    annotationsHidden = isChecked(kOptionsHideAnnotations) == 1 ? 1 : 0;
    thumbnailBuilding = isChecked(kOptionsBuildThumbnails) == 1 ? 1 : 0;
    plainThumbnails = isChecked(kOptionsPlainThumbnails) == 1 ? 1 : 0;
    keepTool = isChecked(kOptionsKeepTool) == 1 ? 1 : 0;
    endDialog(plat::IDOK);
}

} // namespace viewer
