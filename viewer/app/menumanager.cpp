// viewer/app/menumanager.cpp — the menu manager.
#include "viewer/app/menumanager.h"

#include "platform/menu.h"
#include "platform/winuser.h"

#include <algorithm>
#include <new>

namespace viewer {
namespace {

// Texts are read into a buffer of 48 characters.
constexpr std::size_t kTextLimit = 47;

bool isHidden(std::uint32_t id)
{
    return std::find(std::begin(kHiddenCommands), std::end(kHiddenCommands), id) != std::end(kHiddenCommands);
}

// A sub-menu has no command of its own and counts as id 0; AddMenu then matches it by its text
// instead of by id.
std::uint32_t entryId(const plat::Menu::Item& entry) { return entry.popup ? 0 : entry.id; }

// Upper-cases the letters a to z only. Other bytes, such as those of accented letters in UTF-8,
// are kept and must match exactly.
std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Searches item, what lies below it, then its later siblings, depth first, so the first match in
// menu order wins. With low16 only the low half of an item's id counts: 0x1E001 matches 0xE001.
CMenuItem* searchId(CMenuItem* item, std::uint32_t id, bool low16)
{
    for (; item; item = item->nextSibling) {
        if (low16 ? (item->id & 0xFFFF) == id : item->id == id)
            return item;
        if (CMenuItem* found = searchId(item->firstChild, id, low16))
            return found;
    }
    return nullptr;
}

CMenuItem* searchPath(CMenuItem* item, std::string_view path)
{
    // Takes one component off the path per level: "File|Open" looks for FILE among these siblings,
    // then for "Open" among its children. Without a bar, find gives npos and the whole text is the
    // last component.
    const std::size_t bar = path.find('|');
    const std::string component = folded(path.substr(0, bar));
    for (; item; item = item->nextSibling) {
        if (folded(item->text) != component)
            continue;
        if (bar == std::string_view::npos)
            return item;
        // The first sibling with the right name decides: if the rest of the path is not below it,
        // a later sibling of the same name is not tried.
        return searchPath(item->firstChild, path.substr(bar + 1));
    }
    return nullptr;
}

// Lists each item before its children and those before its next sibling, the order that
// GetMenuItem's index counts in: File with Open and Close, then Edit, gives depths 0, 1, 1, 0.
void preOrder(CMenuItem* item, int depth, std::vector<CMenuManager::Node>& out)
{
    for (; item; item = item->nextSibling) {
        out.push_back({item, depth});
        preOrder(item->firstChild, depth + 1, out);
    }
}

void readSystemMenu(const plat::Menu* menu, std::vector<std::uint32_t>& ids, std::vector<std::int32_t>& states)
{
    // The two lists run in step: position i in both belongs to the menu's entry i, which the
    // lookups by id depend on.
    ids.clear();
    states.clear();
    for (int i = 0; menu && i < menu->count(); ++i) {
        ids.push_back(menu->item(i).id);
        states.push_back((menu->item(i).flags & plat::MF_GRAYED) ? 0 : 1);
    }
}

// Sets the entry with this id enabled or disabled (never grayed) and notes
// it in the cache; false when the menu has no such id.
bool enableSystemEntry(plat::Menu& menu, std::vector<std::uint32_t>& ids, std::vector<std::int32_t>& states,
                       std::uint32_t id, bool enable)
{
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end())
        return false;
    const auto index = static_cast<std::size_t>(at - ids.begin());
    states[index] = enable ? 1 : 0;
    for (int i = 0; i < menu.count(); ++i) {
        if (menu.item(i).id != id)
            continue;
        UINT& flags = menu.item(i).flags;
        // Both flags are cleared first, so switching on also lifts a gray the entry had before.
        flags &= ~(plat::MF_GRAYED | plat::MF_DISABLED);
        if (!enable)
            flags |= plat::MF_DISABLED;
        break;
    }
    return true;
}

} // namespace

CMenuManager::CMenuManager(MenuHost host, const plat::Menu* defaultMenu) : host_(std::move(host))
{
    LoadMenuResource(defaultMenu);
}

CMenuManager::~CMenuManager() = default;

std::string CMenuManager::StripAmpersands(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

// Drops the shortcut shown after the tab: "Open\tCtrl+O" gives "Open". Without a tab, find gives
// npos and the whole text stays.
std::string CMenuManager::CutAtTab(std::string_view text) { return std::string(text.substr(0, text.find('\t'))); }

bool CMenuManager::LoadMenuResource(const plat::Menu* menu)
{
    if (!menu)
        return false;
    plat::Menu copy = *menu;   // the loaded menu is the manager's to change and drop
    AddMenu(copy, nullptr, false);
    return true;
}

bool CMenuManager::MergeWindowMenu(plat::Menu* windowMenu)
{
    if (!windowMenu)
        return false;
    // Unlike a loaded menu, this one is not copied: the hidden commands are taken out of the
    // caller's own menu.
    AddMenu(*windowMenu, nullptr, true);
    return true;
}

CMenuItem* CMenuManager::makeItem(std::string text, std::uint32_t id)
{
    auto item = std::make_unique<CMenuItem>();
    item->text = std::move(text);
    item->id = id;
    // items_ owns every item and the tree's links are plain pointers. Each item is allocated on
    // its own, so its address holds while the vector grows.
    items_.push_back(std::move(item));
    return items_.back().get();
}

// Builds the tree level by level: a parent points to its first child, and each child to its next
// sibling. backLink leads the other way, to the parent for a first child and to the previous
// sibling for the others; GetMenuItem relies on this.
void CMenuManager::AddMenu(plat::Menu& menu, CMenuItem* parent, bool merge)
{
    auto textOf = [](const plat::Menu::Item& entry) {
        return CutAtTab(StripAmpersands(std::string_view(entry.text).substr(0, kTextLimit)));
    };
    // Hidden commands at the front go first, because the entry at 0 is the one hung on the parent
    // or made the root.
    while (menu.count() > 0 && isHidden(entryId(menu.item(0))))
        menu.remove(menu.item(0).id);
    if (menu.count() == 0)
        return;

    // Each level catches for itself: when a sub-menu runs out of memory, the message is shown, the
    // items made so far stay, and the menu above goes on with its next entry.
    try {
        plat::Menu::Item& first = menu.item(0);
        const std::uint32_t firstId = entryId(first);
        std::string text = textOf(first);
        CMenuItem* item = nullptr;
        if (merge)
            item = firstId != 0 ? findId(firstId) : searchPath(parent ? parent : root_, text);
        if (!item) {
            item = makeItem(std::move(text), firstId);
            if (parent) {
                parent->firstChild = item;
                item->backLink = parent;
            } else {
                root_ = item;
            }
        }
        if (first.popup)
            AddMenu(*first.popup, item, merge);

        CMenuItem* previous = item;
        int count = menu.count();
        for (int p = 1; p < count;) {
            plat::Menu::Item& entry = menu.item(p);
            // Copied out of the entry, because removing a command below ends the entry it came
            // from.
            const std::uint32_t id = entryId(entry);
            if (entry.isSeparator() || (id == 0 && !entry.popup)) {
                ++p;
                continue;
            }
            if (isHidden(id)) {
                // Hidden commands before this one are gone already, in sub-menus too,
                // so the first command of this id is the one at p.
                menu.remove(id);
                // The next entry has moved into position p, so p stays and only the count drops:
                // of 5 entries with a hidden one at 2, 4 are left and position 2 is looked at
                // again.
                --count;
                continue;
            }
            std::string entryText = textOf(entry);
            CMenuItem* found = nullptr;
            if (merge)
                found = id != 0 ? findId(id) : searchPath(previous ? previous : root_, entryText);
            if (!found) {
                found = makeItem(std::move(entryText), id);
                previous->nextSibling = found;
                found->backLink = previous;
            }
            previous = found;
            if (entry.popup)
                AddMenu(*entry.popup, found, merge);
            ++p;
        }
    } catch (const std::bad_alloc&) {
        if (host_.message)
            host_.message("There is not enough memory.");
    }
}

CMenuItem* CMenuManager::findId(std::uint32_t id, bool low16)
{
    // Where an id occurs more than once, the answer can depend on the search before, as items from
    // the last one found onward are preferred. A failed search clears lastFound_, so the next one
    // starts at the root.
    CMenuItem* found = nullptr;
    if (lastFound_) {
        // The last item found first, with what follows it in the tree.
        if (low16 ? (lastFound_->id & 0xFFFF) == id : lastFound_->id == id)
            found = lastFound_;
        else if (!(found = searchId(lastFound_->firstChild, id, low16)))
            found = searchId(lastFound_->nextSibling, id, low16);
    }
    if (!found)
        found = searchId(root_, id, low16);
    lastFound_ = found;
    return found;
}

CMenuItem* CMenuManager::findPath(std::string_view path) const { return searchPath(root_, path); }

bool CMenuManager::IsMenuIDEnabled(std::int16_t id)
{
    // Scripts pass a signed 16-bit id: -8192 is read as 0xE000 and compared with the low half of
    // each item's id. An id in no menu counts as enabled.
    const CMenuItem* item = findId(static_cast<std::uint16_t>(id), true);
    return !item || item->state != 0;
}

std::vector<CMenuManager::Node> CMenuManager::nodes() const
{
    std::vector<Node> out;
    preOrder(root_, 0, out);
    return out;
}

std::int16_t CMenuManager::GetMenuItemCount() const { return static_cast<std::int16_t>(nodes().size()); }

std::string CMenuManager::GetMenuItem(std::int16_t index) const
{
    const std::vector<Node> all = nodes();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return {};
    const CMenuItem* item = all[static_cast<std::size_t>(index)].item;
    std::string path = item->text;
    // Walks back to the root, adding a name only where the link leads from a first child to its
    // parent. For Close after Open in File: Close leads to Open, a sibling, and adds nothing; Open
    // leads to File, which gives "File|Close".
    for (const CMenuItem* walk = item; walk->backLink; walk = walk->backLink)
        if (walk->backLink->firstChild == walk)
            path = walk->backLink->text + "|" + path;
    return path;
}

std::int16_t CMenuManager::IsEnabled(std::string_view path) const
{
    const CMenuItem* item = findPath(path);
    return item ? static_cast<std::int16_t>(item->state) : std::int16_t{-1};
}

std::int16_t CMenuManager::Enable(std::string_view path, std::int16_t state)
{
    // The state is checked before the path, so a bad state gives -2 even where the path is unknown
    // too.
    if (state != 0 && state != 1)
        return -2;
    CMenuItem* item = findPath(path);
    if (!item)
        return -1;
    item->state = state;
    return state;
}

// False for an item not found or a host without a postCommand; otherwise the host's own answer.
bool CMenuManager::run(const CMenuItem* item) { return item && host_.postCommand && host_.postCommand(item->id); }

bool CMenuManager::Execute(std::string_view path) { return run(findPath(path)); }

std::int32_t CMenuManager::IsEnabledID(std::int32_t id)
{
    const CMenuItem* item = findId(static_cast<std::uint32_t>(id));
    return item ? item->state : -1;
}

bool CMenuManager::EnableID(std::int32_t id, std::int32_t state)
{
    if (state != 0 && state != 1)
        return false;
    CMenuItem* item = findId(static_cast<std::uint32_t>(id));
    if (!item)
        return false;
    item->state = state;
    return true;
}

bool CMenuManager::ExecuteID(std::int32_t id) { return run(findId(static_cast<std::uint32_t>(id))); }

void CMenuManager::refreshSystemMenus()
{
    // A host without the callback, or without the menu at the moment, leaves the lists from the
    // last reading in place.
    if (plat::Menu* main = host_.mainSystemMenu ? host_.mainSystemMenu() : nullptr)
        readSystemMenu(main, mainIds_, mainStates_);
    if (plat::Menu* frame = host_.frameSystemMenu ? host_.frameSystemMenu() : nullptr)
        readSystemMenu(frame, frameIds_, frameStates_);
}

bool CMenuManager::SysEnable(std::int32_t id, bool enable, std::int16_t menus)
{
    if (menus < 0 || menus > 2)
        return false;
    // Read afresh first, since enableSystemEntry looks the id up in these lists before it touches
    // the menu.
    refreshSystemMenus();
    plat::Menu* main = host_.mainSystemMenu ? host_.mainSystemMenu() : nullptr;
    if (!main)
        return false;
    if (menus == 0 || menus == 1)
        enableSystemEntry(*main, mainIds_, mainStates_, static_cast<std::uint32_t>(id), enable);
    plat::Menu* frame = host_.frameSystemMenu ? host_.frameSystemMenu() : nullptr;
    if (!frame)
        return false;
    if (menus == 1)
        return true;
    enableSystemEntry(*frame, frameIds_, frameStates_, static_cast<std::uint32_t>(id), enable);
    return true;
}

std::int32_t CMenuManager::SysIsEnabled(std::int32_t id, std::int16_t menus)
{
    // One answer can speak for one menu only, so 0, which means both for SysEnable, is refused
    // here: 1 is the main menu, 2 the frame's.
    if (menus != 1 && menus != 2)
        return -1;
    refreshSystemMenus();
    const auto& ids = menus == 1 ? mainIds_ : frameIds_;
    const auto& states = menus == 1 ? mainStates_ : frameStates_;
    const auto at = std::find(ids.begin(), ids.end(), static_cast<std::uint32_t>(id));
    // The id's position in one list picks its state in the other; -1 when the menu has no such id.
    return at == ids.end() ? -1 : states[static_cast<std::size_t>(at - ids.begin())];
}

} // namespace viewer
