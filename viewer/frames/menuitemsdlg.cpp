// viewer/frames/menuitemsdlg.cpp — the menu-items dialog.
#include "viewer/frames/menuitemsdlg.h"

#include "platform/control.h"

namespace viewer {
namespace {

const plat::DialogTemplate& menuItemsTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kMenuItemsDialog,
        "Menu Items",
        {
            {kMenuItemsList, ControlKind::kListBox, {}, plat::style::kMultiSelect},
            {kMenuItemsEnabledBox, ControlKind::kCheckBox, "Enabled", plat::style::kThreeState},
            {plat::IDOK, ControlKind::kButton, "Close", plat::style::kDefaultButton},
        }};
    return tpl;
}

} // namespace

CMenuItemsDialog::CMenuItemsDialog(CMenuManager& menus) : Dialog(menuItemsTemplate()), menus_(menus) {}

bool CMenuItemsDialog::onInitDialog()
{
    plat::Control* list = control(kMenuItemsList);
    rows_.clear();
    for (const CMenuManager::Node& node : menus_.nodes()) {
        list->addItem(std::string(static_cast<std::size_t>(node.depth) * 3, ' ') + node.item->text,
                      static_cast<plat::DWORD>(rows_.size()));
        rows_.push_back(node.item);
    }
    showSelectionState();
    return true;
}

void CMenuItemsDialog::showSelectionState()
{
    const std::vector<int> selected = control(kMenuItemsList)->selectedItems();
    int state = -1;
    for (int row : selected) {
        const int on = rows_[static_cast<std::size_t>(row)]->state ? 1 : 0;
        state = state < 0 || state == on ? on : 2;
    }
    setChecked(kMenuItemsEnabledBox, state < 0 ? 0 : state);
}

void CMenuItemsDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kMenuItemsList && event.kind == plat::ControlEvent::kSelectionChanged) {
        showSelectionState();
        return;
    }
    if (event.controlId == kMenuItemsEnabledBox && event.kind == plat::ControlEvent::kClicked) {
        // Only a checked box switches the commands on; the mixed state counts as off.
        const int on = isChecked(kMenuItemsEnabledBox) == 1 ? 1 : 0;
        for (int row : control(kMenuItemsList)->selectedItems())
            rows_[static_cast<std::size_t>(row)]->state = on;
        setChecked(kMenuItemsEnabledBox, on);
        return;
    }
    Dialog::onEvent(event);
}

} // namespace viewer
