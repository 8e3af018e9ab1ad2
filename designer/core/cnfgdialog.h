// designer/core/cnfgdialog.h — the designer dialog of QanCnfg: the tree of
// the libraries' configuration, the command toolbar of the selected node and
// the status line, kept in step with the node records; commands, menus,
// drops and reloads routed to the area libraries.
#pragma once

#include "designer/core/cfgtreectrl.h"

#include "platform/window.h"

#include <array>
#include <string>

namespace cnfg {

inline constexpr UINT kDesignerDialog = 20020;
inline constexpr int kTreeControl = 20021;
inline constexpr int kStatusBar = 20026;
inline constexpr int kFirstToolbarButton = 20200;   // one button control per toolbar place
inline constexpr UINT kSelectTimer = 2;
inline constexpr UINT kSelectDelayMs = 1000;
inline constexpr UINT kDragTimer = 1;
// The keys of the accelerator table: Ctrl+C and Ctrl+V on the selected node.
inline constexpr UINT kAccelCopyNode = 32046;
inline constexpr UINT kAccelPasteNode = 32047;

// The file names of the five slots, in loading order; QanWFMap is loaded
// just before slot 1 and released after it.
using AreaLibraryNames = std::array<std::string, kCfgAreaSlots>;
const AreaLibraryNames& defaultAreaLibraryNames();
// Tests name their own area libraries here (one process at a time).
void setAreaLibraryNames(const AreaLibraryNames& names);

class DesignerDialog : public plat::Dialog {
public:
    DesignerDialog(utlVyxList* libraries, int standalone);
    ~DesignerDialog() override;

    CVyxCfgTreeCtrl& treeObject() noexcept { return tree_; }
    plat::Control* treeControl() noexcept { return control(kTreeControl); }
    const plat::Control* treeControl() const noexcept { return control(kTreeControl); }
    CfgNode* nodeOf(plat::TreeItem item) noexcept;
    // The expansion step: 0 when the children were loaded now, 1 otherwise.
    int expandStep(plat::TreeItem item) noexcept;
    void reload(plat::TreeItem item, bool select) noexcept;
    void rebuildToolbars(plat::TreeItem item) noexcept;
    void runCommand(int command) noexcept;
    // A mouse drop of one item on another; false (with a beep) when refused.
    bool drop(plat::TreeItem dragged, plat::TreeItem target) noexcept;
    int toolbarRebuilds() const noexcept { return toolbarRebuilds_; }
    // The tree item whose commands the toolbar offers (0: none).
    plat::TreeItem toolbarItem() const noexcept { return toolbarItem_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onTimer(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroy() override;
    // The Object menu offers the selected item's own commands: those its
    // toolbar shows.
    void onInitMenuPopup(plat::Menu& menu) override;

private:
    plat::ModuleHandle areaModule(const CfgNode* node, bool* none = nullptr) const noexcept;
    void loadAreaLibraries() noexcept;
    void insertChildren(plat::TreeItem item, CfgNode* node) noexcept;
    void openItem(plat::TreeItem item) noexcept;
    // The children of an item just opened read their own children, so that
    // only those that have some show an expand arrow.
    void probeChildren(plat::TreeItem item) noexcept;
    void runCommandOn(CfgNode* node, int command) noexcept;
    void relabelProperty(plat::TreeItem item) noexcept;
    void showToolbar() noexcept;
    void popupMenu(plat::TreeItem item) noexcept;
    bool paste(CfgNode* copied) noexcept;
    void beginDrag(plat::TreeItem item) noexcept;
    // A drop there is refused with a beep: on the dragged item itself, on
    // one below it, or on its parent.
    bool dropRefused(plat::TreeItem dragged, plat::TreeItem target) const noexcept;
    void endDrag() noexcept;
    void keyCommand(int command) noexcept;

    CVyxCfgTreeCtrl tree_{};
    CfgToolbar toolbar1_{};
    CfgToolbar commandToolbar_{};
    int toolbarRebuilds_ = 0;
    plat::TreeItem toolbarItem_ = 0;
    const plat::Menu* itemPopup_ = nullptr;   // the right button's menu while it is open
    bool modulesFreed_ = false;
};

}  // namespace cnfg
