// viewer/frames/menuitemsdlg.h — the menu-items dialog: every command of the
// menu manager's tree, indented by depth, with one check box that switches
// the selected commands on or off.
#pragma once

#include "viewer/app/menumanager.h"

#include "platform/window.h"

namespace viewer {

inline constexpr UINT kMenuItemsDialog = 119;
inline constexpr int kMenuItemsEnabledBox = 1117;
inline constexpr int kMenuItemsList = 1118;

class CMenuItemsDialog : public plat::Dialog {
public:
    explicit CMenuItemsDialog(CMenuManager& menus);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    void showSelectionState();

    CMenuManager& menus_;
    std::vector<CMenuItem*> rows_;
};

} // namespace viewer
