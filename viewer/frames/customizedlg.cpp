// viewer/frames/customizedlg.cpp — the customize dialog.
#include "viewer/frames/customizedlg.h"

#include "viewer/frames/controlbar.h"

#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"

namespace viewer {
namespace {

const plat::DialogTemplate& customizeTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kCustomizeDialog,
        "Customize Toolbars",
        {
            {kCustomizeCategories, ControlKind::kListBox},
            {kCustomizePanel, ControlKind::kStatic, "Drag a button onto a toolbar; drag it off to remove it."},
            {kCustomizePrompt, ControlKind::kStatic, " "},
            {kCustomizeLarge, ControlKind::kCheckBox, "Large buttons"},
            {kCustomizeAlternate, ControlKind::kCheckBox, "Alternate images"},
            {kCustomizeToolTips, ControlKind::kCheckBox, "Show tooltips"},
            {kCustomizeClose, ControlKind::kButton, "Close", plat::style::kDefaultButton},
            {kCustomizeHelp, ControlKind::kButton, "Help"},
            {kCustomizeResetPath, ControlKind::kButton, "Default Settings File"},
        }};
    return tpl;
}

} // namespace

std::string commandPrompt(plat::ModuleHandle resources, std::uint32_t commandId)
{
    std::string text;
    if (plat::loadString(resources, commandId, text) != 0)
        return {};
    return text.substr(0, text.find('\n'));
}

CCustomizeDialog::CCustomizeDialog(CToolMaster& master, plat::ModuleHandle resources)
    : Dialog(customizeTemplate(), resources), master_(master), resources_(resources)
{
}

bool CCustomizeDialog::onInitDialog()
{
    setChecked(kCustomizeLarge, master_.largeButtons() ? 1 : 0);
    setChecked(kCustomizeAlternate, master_.alternateImages() ? 1 : 0);
    setChecked(kCustomizeToolTips, master_.GetToolTips());
    plat::Control* list = control(kCustomizeCategories);
    for (int i = 0; i < master_.GetCategoryCount(); ++i)
        if (list->addItem(master_.GetCategoryName(i), static_cast<plat::DWORD>(i)) < 0)
            plat::messageBox(handle(), "A category cannot be listed.", "Customize Toolbars", 0);
    list->setSelection(0);
    return true;
}

const Category* CCustomizeDialog::shownCategory() const
{
    const plat::Control* list = control(kCustomizeCategories);
    const int row = list ? list->selection() : -1;
    return row < 0 ? nullptr : master_.category(static_cast<int>(list->itemData(row)));
}

const CategoryEntry* CCustomizeDialog::pressPanel(int x, int y)
{
    const Category* shown = shownCategory();
    const PanelPlace place = shown ? panelHitTest(*shown, x, y) : PanelPlace{};
    setItemText(kCustomizePrompt, place.entry ? commandPrompt(resources_, place.entry->item.commandId) : "");
    if (!place.entry)
        return nullptr;
    CBaseBar& catalogue = master_.catalogueBar();
    const std::vector<CToolbarItem>& items = catalogue.items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].commandId == place.entry->item.commandId) {
            catalogue.beginDragOf(static_cast<int>(i));
            break;
        }
    return place.entry;
}

void CCustomizeDialog::applyButtonOptions()
{
    master_.SetButtonOptions(isChecked(kCustomizeLarge) == 1, isChecked(kCustomizeAlternate) == 1);
}

void CCustomizeDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kClicked) {
        switch (event.controlId) {
        case kCustomizeLarge:
        case kCustomizeAlternate:
            applyButtonOptions();
            return;
        case kCustomizeClose:
            destroy();
            return;
        case kCustomizeHelp:
            if (onHelp)
                onHelp();
            return;
        case kCustomizeResetPath:
            if (onResetSettingsPath)
                onResetSettingsPath();
            return;
        default:
            break;
        }
    }
    Dialog::onEvent(event);
}

void CCustomizeDialog::onCancel()
{
    destroy();
}

void CCustomizeDialog::onDestroy()
{
    // However the dialog ends, its check boxes are what the options become.
    applyButtonOptions();
    master_.SetToolTips(isChecked(kCustomizeToolTips) == 1);
    master_.customizeDialogClosed();
}

} // namespace viewer
