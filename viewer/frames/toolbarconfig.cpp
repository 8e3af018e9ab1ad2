// viewer/frames/toolbarconfig.cpp — the toolbar catalogue, its options and its stored form.
#include "viewer/frames/toolbarconfig.h"

#include "viewer/frames/controlbar.h"
#include "viewer/frames/customizedlg.h"
#include "viewer/frames/zoombox.h"
#include "viewer/overlays/ovarchive.h"

#include <algorithm>

namespace viewer {
namespace {

// Builds the catalogue of toolbar items, keeps the list of bars, and turns the bars and button
// options into bytes and back. The master's constructor fills a hidden bar with the items and,
// alongside it, the categories that the customize panel lays out and hit-tests. A stored bar names
// its items by command id, so loading looks each id up in the hidden bar to get the full item.
// Bars are plain pointers the master does not own, and their list order is also their order in the
// menu and in the stored form.
struct CatalogueGroup {
    const char* name;
    std::vector<std::uint32_t> ids;   // 0: a separator
};

// The commands the frames' bars ask for, by category.
const std::vector<CatalogueGroup>& catalogueGroups()
{
    // The order of the ids matters: the constructor numbers button images as it walks them, so an
    // id inserted in the middle shifts the image of each button after it. Zeros take no number:
    // File uses images 0 to 4, and 32787 gets 5.
    static const std::vector<CatalogueGroup> groups{
        {"File", {57600, 57601, 57603, 57607, 0, 57664}},
        {"Annotations", {32787, 32788, 32794, 32795, 32859, 32860, 32798, 32866, 32867, 0, 32789, 0, 32887, 32793}},
        {"View", {32801, 32802, 0, 32817, 32818}},
        {"Pages", {32771, 32772, 32773, 32774, 0, 32775, 32776, 0, 32844}},
    };
    return groups;
}

constexpr int kPanelRowHeight = 22 + 3;
constexpr int kPanelButtonWidth = 24;

// False means the word was neither 0 nor 1. The flag is set even then, so callers must test the
// result before using it.
bool readFlag(qzov::OvArchive& ar, bool& flag)
{
    const std::uint16_t v = ar.readU16();
    flag = v != 0;
    return v <= 1;
}

} // namespace

CToolMaster::CToolMaster(bool withCatalogue) : catalogueBar_(std::make_unique<CBaseBar>())
{
    catalogueBar_->master_ = this;   // never registered: the catalogue is no bar of a frame
    if (!withCatalogue)
        return;
    // Lookup goes by command id and separators share id 0, so this single one serves them all;
    // without it a stored bar containing a separator would be refused. The groups' own separators
    // go into the categories only.
    catalogueBar_->items_.push_back(CToolbarItem::separator());
    std::uint32_t image = 0;
    for (const CatalogueGroup& group : catalogueGroups()) {
        Category category{group.name, {}};
        unsigned column = 0;
        for (std::uint32_t id : group.ids) {
            CategoryEntry entry;
            if (id == 0) {
                entry.item = CToolbarItem::separator();
                entry.width = static_cast<int>(entry.item.image);
            } else if (id == static_cast<std::uint32_t>(kZoomBoxId)) {
                // The zoom box: a control in the item's place, as wide as the item.
                entry.item = {id, kItemStyleSeparator, static_cast<std::uint32_t>(kZoomBoxWidth), catalogueZoomBox()};
                entry.width = kZoomBoxWidth;
                entry.label = "100%";
                catalogueBar_->items_.push_back(entry.item);
            } else {
                entry.item = {id, 0, image++};
                catalogueBar_->items_.push_back(entry.item);
            }
            entry.column = column++;
            category.entries.push_back(entry);
        }
        categories_.push_back(std::move(category));
    }
}

CToolMaster::~CToolMaster()
{
    // Destroying the window can hand the dialog over to closedDialog_ through
    // customizeDialogClosed, so both pointers are released, and before the catalogue the dialog
    // was built on.
    if (dialog_)
        dialog_->destroy();
    dialog_.reset();
    closedDialog_.reset();
    // Bars that outlive their master are left without one.
    for (CBaseBar* bar : bars_)
        bar->master_ = nullptr;
    catalogueBar_.reset();
}

bool CToolMaster::hasCatalogue() const noexcept
{
    return !catalogueBar_->items().empty();
}

void CToolMaster::addCatalogueItem(const CToolbarItem& item)
{
    catalogueBar_->items_.push_back(item);
}

// The first match wins when an id was added twice. Id 0 finds the leading separator.
const CToolbarItem* CToolMaster::FindCatalogueItem(std::uint32_t commandId) const noexcept
{
    for (const CToolbarItem& item : catalogueBar_->items())
        if (item.commandId == commandId)
            return &item;
    return nullptr;
}

// Null for an index out of range. The pointer leads into categories_, so a later addCategory can
// invalidate it.
const Category* CToolMaster::category(int index) const noexcept
{
    if (index < 0 || index >= GetCategoryCount())
        return nullptr;
    return &categories_[static_cast<std::size_t>(index)];
}

std::string CToolMaster::GetCategoryName(int index) const
{
    const Category* c = category(index);
    return c ? c->name : std::string();
}

// Null and repeated bars are ignored; a bar listed twice would be stored twice and shown twice in
// the menu.
void CToolMaster::registerBar(CBaseBar* bar)
{
    if (bar && !IsRegisteredBar(bar))
        bars_.push_back(bar);
}

void CToolMaster::unregisterBar(const CBaseBar* bar) noexcept
{
    std::erase(bars_, bar);
}

bool CToolMaster::IsRegisteredBar(const CBaseBar* bar) const noexcept
{
    return bar && std::find(bars_.begin(), bars_.end(), bar) != bars_.end();
}

std::vector<BarMenuEntry> CToolMaster::barMenu() const
{
    std::vector<BarMenuEntry> menu;
    for (const CBaseBar* bar : bars_)
        menu.push_back({bar->title(), bar->barId(), bar->shown()});
    menu.push_back({});
    menu.push_back({"Customize...", kCmdCustomize, false});
    return menu;
}

bool CToolMaster::SetCustomizeMode(bool on, plat::WindowHandle parent)
{
    if (!hasCatalogue())
        return false;
    customizing_ = on;
    if (dialog_) {
        CCustomizeDialog* open = dialog_.get();
        open->destroy();   // its window's end comes back through customizeDialogClosed
        // customizeDialogClosed cleared the flag during destroy, so it is set again for the case
        // where customize mode is entered while a dialog is already open.
        customizing_ = on;
    }
    // The bars' controls take no input while their places are being moved.
    for (CBaseBar* bar : bars_)
        bar->EnableControls(!on, 0);
    if (!on) {
        CBaseBar::cancelDrag();
        return true;
    }
    closedDialog_.reset();
    dialog_ = std::make_unique<CCustomizeDialog>(*this);
    if (!dialog_->createModeless(parent)) {
        dialog_.reset();
        customizing_ = false;
        return false;
    }
    return true;
}

// Runs while the dialog's own window is ending, so the object is only moved aside here. It is
// freed when customize mode is next entered or the master goes.
void CToolMaster::customizeDialogClosed()
{
    customizing_ = false;
    CBaseBar::cancelDrag();
    closedDialog_ = std::move(dialog_);
}

void CToolMaster::SetButtonOptions(bool large, bool alternate)
{
    const bool changed = large != large_ || alternate != alternate_;
    // Both options are stored before the first bar reloads, so a bar that asks for bitmapId or
    // buttonSize meanwhile gets the new values.
    large_ = large;
    alternate_ = alternate;
    if (!changed)
        return;
    for (CBaseBar* bar : bars_) {
        bar->LoadButtonImages();
        bar->RebuildButtons();
    }
}

unsigned CToolMaster::bitmapId() const noexcept
{
    if (large_)
        return alternate_ ? kBitmapLargeAlternate : kBitmapLarge;
    return alternate_ ? kBitmapSmallAlternate : kBitmapSmall;
}

std::vector<plat::BYTE> CToolMaster::storeConfiguration() const
{
    qzov::OvArchive ar;
    ar.writeU16(large_ ? 1 : 0);
    ar.writeU16(alternate_ ? 1 : 0);
    for (const CBaseBar* bar : bars_)
        bar->storeItems(ar);
    return ar.bytes();
}

// Returns the reason on failure and nothing on success. Everything is read into locals first, and
// members and bars change only after the last check has passed.
std::optional<std::string> CToolMaster::loadConfiguration(const std::vector<plat::BYTE>& bytes)
{
    bool large = false;
    bool alternate = false;
    bool toolTips = toolTips_;
    std::vector<std::vector<CToolbarItem>> read;
    try {
        qzov::OvArchive ar(bytes);
        if (!readFlag(ar, large) || !readFlag(ar, alternate))
            return "a button option is neither on nor off";
        // The number of bars is not in the stream: the registered bars decide how many are read,
        // so they must be the same, in the same order, as when it was stored. A bar of three items
        // reads as five words: tooltip flag, count, three ids.
        for (std::size_t b = 0; b < bars_.size(); ++b) {
            if (!readFlag(ar, toolTips))
                return "the tooltip option is neither on nor off";
            const std::uint16_t count = ar.readU16();
            if (count > kMaxStoredItems)
                return "a bar names more items than a bar can hold";
            std::vector<CToolbarItem>& items = read.emplace_back();
            for (std::uint16_t i = 0; i < count; ++i) {
                const CToolbarItem* item = FindCatalogueItem(ar.readU16());
                if (!item)
                    return "a bar names a command the catalogue does not have";
                items.push_back(*item);
            }
        }
        // The stream must be used up exactly. The probe for one more byte is expected to throw,
        // and a byte that can be read means the data belongs to another set of bars.
        bool more = true;
        try {
            (void)ar.readU8();
        } catch (const qzov::OvException&) {
            more = false;
        }
        if (more)
            return "bytes follow the last bar";
    } catch (const qzov::OvException&) {
        return "the configuration ends early";
    }
    // The tooltip flag is read once per bar but is one option, so the last bar's value holds; with
    // no bars the present setting stays.
    toolTips_ = toolTips;
    for (std::size_t b = 0; b < bars_.size(); ++b) {
        bars_[b]->setItems(std::move(read[b]));
        bars_[b]->RebuildButtons();
    }
    SetButtonOptions(large, alternate);
    return std::nullopt;
}

// Entries whose command is not in the catalogue get no place, yet still push later entries to the
// right. In File, the separator in column 4 starts at x 96 and is 6 wide, so the button after it
// spans 102 to 126.
std::vector<PanelPlace> panelLayout(const Category& category, const CToolMaster& master)
{
    std::vector<PanelPlace> places;
    for (const CategoryEntry& entry : category.entries) {
        if (!master.FindCatalogueItem(entry.item.commandId))
            continue;
        const int y = (entry.row - 1) * kPanelRowHeight;
        int x = 0;
        for (const CategoryEntry& other : category.entries)
            if (other.row == entry.row && other.column < entry.column)
                x += other.item.isSeparator() ? other.width : kPanelButtonWidth;
        const int w = entry.item.isSeparator() || !entry.label.empty() ? entry.width : kPanelButtonWidth;
        places.push_back({&entry, {x, y, x + w, y + (entry.label.empty() ? 22 : 24)}});
    }
    return places;
}

// Returns a null entry when nothing is hit. The left edge is a running sum, so entries of a row
// must stand together and in column order. The result points into the category, which must outlive
// it.
PanelPlace panelHitTest(const Category& category, int x, int y)
{
    int left = 0;
    int row = category.entries.empty() ? 0 : category.entries.front().row;
    for (const CategoryEntry& entry : category.entries) {
        if (entry.row != row) {
            row = entry.row;
            left = 0;
        }
        const int top = kPanelRowHeight * (entry.row - 1);
        const plat::gdi::RECT r{left, top, left + entry.width, top + kPanelRowHeight};
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return {&entry, r};
        left += entry.width;
    }
    return {};
}

} // namespace viewer
