// viewer/app/menumanager.h — the tree of the viewer's menu commands with an
// enabled state per command that outside programs may switch off. Every
// command-enable rule of the viewer asks IsMenuIDEnabled first, so a command a
// client disabled stays disabled whatever its own rule says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Menu;
}

namespace viewer {

// Commands that never enter the tree and are taken out of every menu read.
inline constexpr std::uint32_t kHiddenCommands[] = {32766, 32814, 32815};

struct CMenuItem {
    std::uint32_t id = 0;       // 0 for a sub-menu
    std::string text;           // without "&", cut at the first tab
    std::int32_t state = 1;     // 1 enabled, 0 disabled by a client
    CMenuItem* firstChild = nullptr;
    CMenuItem* nextSibling = nullptr;
    CMenuItem* backLink = nullptr;   // the parent of a first child, else the previous sibling
};

// What the manager reaches of the windows around it.
struct MenuHost {
    // Posts WM_COMMAND with this id to the frame the application works in
    // (the in-place frame, else the main frame); false without such a window.
    std::function<bool(std::uint32_t)> postCommand;
    // The main window's and the active frame's system menus; null when none.
    std::function<plat::Menu*()> mainSystemMenu;
    std::function<plat::Menu*()> frameSystemMenu;
    // Shows an exception's text (OK button).
    std::function<void(const std::string&)> message;
};

class CMenuManager {
public:
    // Built from the viewer's default menu (null: an empty tree).
    CMenuManager(MenuHost host, const plat::Menu* defaultMenu);
    ~CMenuManager();
    CMenuManager(const CMenuManager&) = delete;
    CMenuManager& operator=(const CMenuManager&) = delete;

    bool LoadMenuResource(const plat::Menu* menu);
    // Adds what the window's menu holds and the tree lacks; false without a menu.
    bool MergeWindowMenu(plat::Menu* windowMenu);
    // Reads menu into the tree under parent (the root when null), taking the
    // hidden commands out of menu itself.
    void AddMenu(plat::Menu& menu, CMenuItem* parent, bool merge);
    static std::string StripAmpersands(std::string_view text);
    static std::string CutAtTab(std::string_view text);

    // The automation members, in dispatch order.
    bool SaveSettings(std::string_view) const noexcept { return true; }
    bool LoadSettings(std::string_view) const noexcept { return true; }
    bool IsMenuIDEnabled(std::int16_t id);
    std::int16_t GetMenuItemCount() const;
    std::string GetMenuItem(std::int16_t index) const;
    std::int16_t IsEnabled(std::string_view path) const;
    std::int16_t Enable(std::string_view path, std::int16_t state);
    bool Execute(std::string_view path);
    bool SysEnable(std::int32_t id, bool enable, std::int16_t menus);
    std::int32_t SysIsEnabled(std::int32_t id, std::int16_t menus);
    std::int32_t IsEnabledID(std::int32_t id);
    bool EnableID(std::int32_t id, std::int32_t state);
    bool ExecuteID(std::int32_t id);

    // The items in pre-order with their depth, as the menu-items dialog lists them.
    struct Node {
        CMenuItem* item;
        int depth;
    };
    std::vector<Node> nodes() const;
    CMenuItem* root() const noexcept { return root_; }
    // The item found by path from the root, or null.
    CMenuItem* findPath(std::string_view path) const;
    // The item with this command id (its low 16 bits when low16), or null.
    CMenuItem* findId(std::uint32_t id, bool low16 = false);

private:
    CMenuItem* makeItem(std::string text, std::uint32_t id);
    bool run(const CMenuItem* item);
    void refreshSystemMenus();

    MenuHost host_;
    std::vector<std::unique_ptr<CMenuItem>> items_;   // owns every item of the tree
    CMenuItem* root_ = nullptr;
    CMenuItem* lastFound_ = nullptr;
    std::vector<std::uint32_t> mainIds_, frameIds_;
    std::vector<std::int32_t> mainStates_, frameStates_;
};

} // namespace viewer
