// platform/menu.cpp — menus and pop-up menus.

#include "platform/menu.h"

#include "platform/windowview.h"

namespace plat {

// Builds, copies, searches and edits a tree of menu items, and shows such a tree as a pop-up. Each
// sub-menu is a Menu owned by its item, so copying, find and remove recurse into it, while enable,
// check and setImage change the item that find returns. trackPopupMenu lets the owner adjust the
// menu, passes it to the view and returns or posts the choice.
Menu::Menu(const Menu& other)
{
    *this = other;
}

Menu& Menu::operator=(const Menu& other)
{
    if (this == &other)
        return *this;
    // An Item owns its sub-menu through a unique_ptr and cannot be copied whole. The copy is built
    // aside, so items_ stays as it was until every item has been copied.
    std::vector<Item> copy;
    copy.reserve(other.items_.size());
    for (const Item& item : other.items_) {
        Item c;
        c.id = item.id;
        c.text = item.text;
        c.flags = item.flags;
        c.image = item.image;
        if (item.popup)
            c.popup = std::make_unique<Menu>(*item.popup);
        copy.push_back(std::move(c));
    }
    items_ = std::move(copy);
    imageList_ = other.imageList_;
    return *this;
}

Menu::~Menu() = default;

void Menu::append(UINT id, std::string_view text, UINT flags) noexcept
{
    Item item;
    item.id = id;
    item.text.assign(text);
    // find and remove tell the kinds of item apart by popup and MF_SEPARATOR, so a command must
    // carry neither mark.
    item.flags = flags & ~(MF_POPUP | MF_SEPARATOR);
    items_.push_back(std::move(item));
}

void Menu::appendSeparator() noexcept
{
    Item item;
    item.flags = MF_SEPARATOR;
    items_.push_back(std::move(item));
}

Menu& Menu::appendPopup(std::string_view text, UINT flags) noexcept
{
    Item item;
    item.text.assign(text);
    item.flags = (flags & ~MF_SEPARATOR) | MF_POPUP;
    item.popup = std::make_unique<Menu>();
    items_.push_back(std::move(item));
    // The sub-menu lives on the heap, so this reference survives later appends to the parent, but
    // not clearing, assigning to or destroying it.
    return *items_.back().popup;
}

bool Menu::remove(UINT id) noexcept
{
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->popup) {
            if (it->popup->remove(id))
                return true;
        } else if (!it->isSeparator() && it->id == id) {
            // Only the first match goes, and the erase ends the loop because it invalidates the
            // iterator. A sub-menu emptied this way stays in its parent.
            items_.erase(it);
            return true;
        }
    }
    return false;
}

// The result points into an item vector, so appending to or removing from the menu that holds the
// item can invalidate it. With duplicate ids the first in depth-first order wins.
Menu::Item* Menu::find(UINT id) noexcept
{
    for (Item& item : items_) {
        if (item.popup) {
            if (Item* found = item.popup->find(id))
                return found;
        } else if (!item.isSeparator() && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

const Menu::Item* Menu::find(UINT id) const noexcept
{
    return const_cast<Menu*>(this)->find(id);
}

bool Menu::enable(UINT id, bool on) noexcept
{
    Item* item = find(id);
    if (!item)
        return false;
    // Enabling clears both bits, since either one alone makes isEnabled false.
    item->flags = on ? (item->flags & ~(MF_GRAYED | MF_DISABLED)) : (item->flags | MF_GRAYED);
    return true;
}

bool Menu::check(UINT id, bool on) noexcept
{
    Item* item = find(id);
    if (!item)
        return false;
    item->flags = on ? (item->flags | MF_CHECKED) : (item->flags & ~MF_CHECKED);
    return true;
}

bool Menu::isEnabled(UINT id) const noexcept
{
    const Item* item = find(id);
    return item && item->isEnabled();
}

bool Menu::isChecked(UINT id) const noexcept
{
    const Item* item = find(id);
    return item && item->isChecked();
}

// Lets trackPopupMenu reach the owner's protected onInitMenuPopup.
struct MenuDispatch {
    static void initMenu(Window& owner, Menu& menu) noexcept { owner.deliverInitMenu(menu); }
};

UINT trackPopupMenu(Menu& menu, UINT flags, int x, int y, WindowHandle owner) noexcept
{
    Window* ownerWindow = windowFromHandle(owner);
    if (ownerWindow && !(flags & TPM_NONOTIFY))
        MenuDispatch::initMenu(*ownerWindow, menu);
    PopupMenuRequest request;
    request.menu = &menu;
    request.owner = owner;
    request.x = x;
    request.y = y;
    request.flags = flags;
    const UINT chosen = windowView().popupMenu(request);
    if (flags & TPM_RETURNCMD)
        return chosen;
    // TPM_NONOTIFY suppresses only the call before the menu opens; the chosen command is still
    // posted.
    if (chosen != 0)
        postMessage(owner, WM_COMMAND, chosen, 0);
    return chosen != 0 ? 1 : 0;
}

bool Menu::setImage(UINT id, int image) noexcept
{
    Item* item = find(id);
    if (!item)
        return false;
    item->image = image;
    return true;
}

} // namespace plat
