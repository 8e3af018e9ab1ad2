// integration/installer/dialog.h — the installer's selection dialog: the
// nine targets with their state, the action chosen for the selected rows,
// a program browsed for, and the run of the chosen actions.
#pragma once

#include "integration/installer/installer.h"

#include "platform/imagelist.h"
#include "platform/window.h"

namespace integ {

inline constexpr UINT kIntegDialog = 15110;
inline constexpr int kSetActionButton = 15111, kTargetList = 15112, kInstallRadio = 15113, kRemoveRadio = 15114,
                     kRunButton = 15116, kBrowseButton = 15117;

class CVyxIntegDlg : public plat::Dialog {
public:
    explicit CVyxIntegDlg(Installer& installer);
    ~CVyxIntegDlg() override;

protected:
    bool onInitDialog() override;
    void onSize(int width, int height) override;
    void onCommand(UINT id) override;

private:
    void layOut(int width, int height);
    void fillList();
    void fitColumns();
    void setAction();
    void runActions();
    void browse();
    std::int16_t chosenAction() const;
    std::string actionText(std::int16_t action) const;

    Installer& installer_;
    plat::ImageListHandle icons_{};
};

} // namespace integ
