// client/commands/xmlmanager.h — the XML manager (command 67): the XML
// document tree with the selected node's menu bar, command bar and popup
// menu, and the commands chosen on a node. Internal to QanClCmd.
#pragma once

#include "client/commands/xmltree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clcmd {

inline constexpr UINT kXmlMgrDialog = 4300;
inline constexpr int kXmlMgrTree = 4311;
inline constexpr int kXmlMgrFirstCommandButton = 2000;   // command bar: 2000 + entry index
inline constexpr int kXmlMgrFirstMenuButton = 2100;      // menu bar: 2100 + entry index
inline constexpr int kXmlMgrButtons = 20;
inline constexpr std::size_t kXmlMgrMaxPopupEntries = 125;

class XmlMgrDialog : public plat::Dialog {
public:
    XmlMgrDialog(const DocId* start, DmCmd* cmd, ClientLib* lib);
    ~XmlMgrDialog() override;

    XmlTree* tree() const noexcept { return tree_.get(); }
    // The menu configurations of the selected node (kind 20).
    const MenuCfg& menuBar() const noexcept { return *menus_[0]; }
    const MenuCfg& commandBar() const noexcept { return *menus_[1]; }
    const MenuCfg& popup() const noexcept { return *menus_[2]; }

    // The popup menu of the named configuration for the node of the item (0:
    // the selected one) at the screen point; the chosen entry runs.
    void InterfaceProcessPopupMenu(int x, int y, const std::string& menuName, plat::TreeItem item);
    // The command bar's entry at index on the selected node.
    HRESULT ProcessToolbarCmd(int index);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onSize(int width, int height) override;

private:
    void InterfaceGetCmdMenus(const VyxXmlObject* node);
    void InterfaceBuild(plat::TreeItem item);
    void InterfaceBuildToolbars(plat::TreeItem item);
    void RepositionControls();
    void ClearToolbars(bool menuBar, bool commandBar);
    void buildMenuToolbar();
    void buildCommandToolbar();
    HRESULT runOnNode(VyxXmlObject& node, const MenuEntry& entry, plat::TreeItem item);
    HRESULT ProcessItemCmd(VyxXmlObject& node, const MenuEntry& entry);
    HRESULT ProcessNewItemCmd(VyxXmlObject& node, const MenuEntry& entry);
    HRESULT ProcessComponentCmd(VyxXmlObject& node, const MenuEntry& entry, plat::TreeItem item);
    // Runs the entry's command through the processor; after is handed the
    // record before it goes (the command's results).
    HRESULT runCommand(const MenuEntry& entry, utlVyxList* docs, DWORD extraClear, const std::string& className,
                       const std::function<void(const DmCmd*)>& after);

    DocId start_{};
    DmCmd* cmd_;
    ClientLib* lib_;
    std::unique_ptr<XmlTree> tree_;
    std::unique_ptr<MenuCfg> menus_[3];
    std::string shownMenuBar_;
    std::string shownCommandBar_;
};

// Command 67: the manager over the first selected document (null: a new one).
QAN_EXPORT_C HRESULT vyxxmlmgrcmd_cmdXMLMgr(utlVyxList* refresh, const DocId* first, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);

} // namespace clcmd
