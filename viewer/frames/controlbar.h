// viewer/frames/controlbar.h — the toolbar of the viewer's frames whose
// buttons come from the master's catalogue: its item list, the rebuild that
// tidies separators, hit tests, the customizing drag and drop, and its
// stored form (the tooltip option, the count, the command ids).
#pragma once

#include "viewer/frames/bardraw.h"
#include "viewer/frames/oldbars.h"
#include "viewer/frames/toolbarconfig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qzov {
class OvArchive;
}

namespace viewer {

// The kind of a bar place the drop looks at.
inline constexpr int kItemButton = 1;
inline constexpr int kItemSeparator = 2;

class CBaseBar : public COldToolBar {
public:
    CBaseBar() = default;
    ~CBaseBar() override;

    // Stores master and id, takes the title, registers with the master and
    // loads the button images. False without master.
    bool CreateBar(CToolMaster* master, std::string title, std::uint32_t barId);
    CToolMaster* master() const noexcept { return master_; }
    const std::string& title() const noexcept { return title_; }
    std::uint32_t barId() const noexcept { return barId_; }
    // Shown bars are checked in the bar menu.
    void setShown(bool on) noexcept { shown_ = on; }
    bool shown() const noexcept { return shown_; }

    // The button and image sizes and bitmap the master's options choose.
    bool LoadButtonImages();
    unsigned bitmapId() const noexcept { return bitmapId_; }

    // A copy of the catalogue item at position (-1: the end); false when the
    // master has no such item.
    bool InsertItem(int position, std::uint32_t commandId);
    // The document bar's buttons: unless keep is set the default layout
    // (new, open, save; the rotations; zoom in and out; the zoom box; about) goes in
    // first; then the bar is rebuilt.
    bool LoadDefaultButtons(bool keep);
    bool RemoveItem(int position);
    const std::vector<CToolbarItem>& items() const noexcept { return items_; }
    // The items as they stand, for a bar read from a stored configuration.
    void setItems(std::vector<CToolbarItem> items) { items_ = std::move(items); }

    // Drops a separator in first or last place and one after another (with
    // two items or more), gives an empty bar the catalogue's separator, and
    // makes the buttons from the items.
    bool RebuildButtons();

    // The first item whose rectangle holds the client point; -1 when none.
    int HitTestItem(int x, int y) const;
    // kItemSeparator for a separator button, kItemButton otherwise (also out of range).
    int ItemKind(int index) const noexcept;

    // The item's button, raised and in the normal state, at (x, y): a frame
    // in the window-frame colour, the face, highlight and shadow lines, and
    // the glyph from the image strip (none without one). A separator draws
    // nothing.
    void drawButton(plat::gdi::Dc& dc, int index, int x, int y, const plat::gdi::Dc* imageStrip) const;
    // The same with the glyph from the bar's own strip: the bitmap of the
    // master's resources in the system colours, greyed for a switched-off
    // command. A bar whose resources hold no such bitmap draws blank faces.
    void drawButton(plat::gdi::Dc& dc, int index, int x, int y) const;
    // The strip drawButton takes its glyphs from; null without a bitmap.
    const plat::gdi::Dc* buttonStrip(bool enabled) const;
    // A switched-off command's button draws greyed.
    void SetButtonEnabled(std::uint32_t commandId, bool enabled);
    bool IsButtonEnabled(std::uint32_t commandId) const noexcept;
    // Called after every rebuild of the buttons, for the bar's window to repaint.
    std::function<void()> onRebuilt;

    // Switches the hosted controls with this control id (0: all) on or off;
    // a combo box switched off by its id loses its selection, or its text
    // when nothing is selected.
    void EnableControls(bool enable, int controlId);
    // The hosted control with this id; null when none.
    CHostedControl* findControl(int controlId) const noexcept;
    // What the bar's controls hand on: a zoom value for the active view (-1
    // for the whole page within the window, else tenths of a per cent), a
    // message of the resource library to show, the focus back to the view.
    struct ControlHost {
        std::function<void(std::int32_t)> zoom;
        std::function<void(unsigned)> message;
        std::function<void()> focusView;
    };
    ControlHost controlHost;

    void SetContextMenuEnabled(bool on) noexcept { contextMenuEnabled_ = on; }
    bool contextMenuEnabled() const noexcept { return contextMenuEnabled_; }
    bool IsCustomizing() const noexcept { return master_ && master_->customizing(); }
    // The master's catalogue bar, whose items are copied and never taken out.
    bool isCatalogue() const noexcept;

    // The tooltip option, the count and the command ids, 16 bits each.
    void storeItems(qzov::OvArchive& ar) const;

    // --- Customizing drag and drop (client coordinates of this bar).
    // A press in customize mode on an item starts a drag of it.
    bool beginDrag(int x, int y);
    // A drag of the item at index (the customize panel's, on the catalogue bar).
    bool beginDragOf(int index);
    // No drag any more (the capture is lost).
    static void cancelDrag() noexcept;
    bool dragging() const noexcept;
    // Drops the dragged item on target at the target's client x (null: off
    // every bar, which removes it unless it came from the catalogue).
    void dropOn(CBaseBar* target, int x, int y);
    // The right button: customize mode ends and the master's bar menu is
    // what shows (empty when the bar has no master or its menu is off).
    std::vector<BarMenuEntry> rightButtonMenu();

private:
    friend class CToolMaster;   // fills the catalogue bar
    friend struct BarPosition;  // moves items between bars

    // A copy of an item for this bar; a hosted control is cloned for it.
    CToolbarItem copyOf(const CToolbarItem& item);

    void moveSource(CBaseBar* target, int index);
    void insertSeparator(CBaseBar* target, int index);
    void removeSource();

    CToolMaster* master_ = nullptr;
    std::string title_;
    std::uint32_t barId_ = 0;
    std::vector<CToolbarItem> items_;
    bool contextMenuEnabled_ = true;
    bool shown_ = true;
    unsigned bitmapId_ = 0;
    std::vector<std::uint32_t> disabled_;
    // The strips as loaded, for the bitmap and resources they were made from.
    struct Strips {
        unsigned bitmapId = 0;
        plat::ModuleHandle resources;
        std::shared_ptr<plat::gdi::Window> enabled, greyed;
    };
    mutable Strips strips_;
};

} // namespace viewer
