// platform/menu.h — menus: a window's menu bar and pop-up (context) menus.
//
// A menu is a list of items: commands (an id and a text), separators and
// sub-menus. Item flags are the MF_ values of platform/winuser.h: MF_GRAYED
// or MF_DISABLED (the item cannot be chosen), MF_CHECKED. Menus are values:
// copying one copies its sub-menus.
//
// trackPopupMenu shows a pop-up menu through the view (headless: a test's
// responder picks the item) and returns the chosen command, or posts it to the
// owner, as TPM_RETURNCMD says.
#pragma once

#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The height of the menu bar of a window that places its own controls: the
// view draws the bar in that band at the top of the client area, which the
// window leaves free of controls.
inline constexpr int kPlacedMenuBarHeight = 24;

class QAN_EXPORT Menu {
public:
    struct Item {
        UINT id = 0;            // 0 for separators and sub-menus
        std::string text;
        UINT flags = 0;         // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
        std::unique_ptr<Menu> popup;   // set for a sub-menu (MF_POPUP)
        int image = -1;         // in the image list of the menu holding it; -1: none

        bool isSeparator() const noexcept { return (flags & MF_SEPARATOR) != 0; }
        bool isEnabled() const noexcept { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
        bool isChecked() const noexcept { return (flags & MF_CHECKED) != 0; }
    };

    Menu() = default;
    Menu(const Menu& other);
    Menu& operator=(const Menu& other);
    Menu(Menu&&) noexcept = default;
    Menu& operator=(Menu&&) noexcept = default;
    ~Menu();

    void append(UINT id, std::string_view text, UINT flags = 0) noexcept;
    void appendSeparator() noexcept;
    // Appends a sub-menu and returns it, to be filled.
    Menu& appendPopup(std::string_view text, UINT flags = 0) noexcept;
    // Removes the command with this id (searching sub-menus); false when none.
    bool remove(UINT id) noexcept;
    void clear() noexcept { items_.clear(); }

    int count() const noexcept { return static_cast<int>(items_.size()); }
    const Item& item(int index) const noexcept { return items_[static_cast<std::size_t>(index)]; }
    Item& item(int index) noexcept { return items_[static_cast<std::size_t>(index)]; }
    // The command item with this id, searching sub-menus; null when none.
    Item* find(UINT id) noexcept;
    const Item* find(UINT id) const noexcept;

    // Enabling and checking by command id; false when there is no such command.
    bool enable(UINT id, bool on) noexcept;
    bool check(UINT id, bool on) noexcept;
    bool isEnabled(UINT id) const noexcept;
    bool isChecked(UINT id) const noexcept;

    // Images of the items, from an image list (platform/imagelist.h) that
    // the menu does not own; sub-menus have lists of their own.
    ImageListHandle imageList() const noexcept { return imageList_; }
    void setImageList(ImageListHandle list) noexcept { imageList_ = list; }
    // The image of a command by id (searching sub-menus); false when none.
    bool setImage(UINT id, int image) noexcept;

private:
    std::vector<Item> items_;
    ImageListHandle imageList_;
};

// Shows menu as a pop-up at screen point (x, y) for owner. The owner's
// onInitMenuPopup runs first (it may change the menu). With TPM_RETURNCMD the
// result is the chosen command id, 0 when the menu was dismissed; without it,
// a chosen command is posted to the owner as WM_COMMAND and the result is
// non-zero when one was chosen.
QAN_EXPORT UINT trackPopupMenu(Menu& menu, UINT flags, int x, int y, WindowHandle owner) noexcept;

} // namespace plat
