// viewer/frames/toolbarconfig.h — the toolbar catalogue the user customises:
// the items bars are made of, the categories the customize panel shows, the
// button-size options of the process, the bar context menu, customize mode
// and its dialog, and the stored form of items, bars and options.
#pragma once

#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qzov {
class OvArchive;
}

namespace viewer {

class CBaseBar;
class CCustomizeDialog;

inline constexpr std::uint32_t kCmdCustomize = 32815;   // enter customize mode
inline constexpr unsigned kStringCustomizeEntry = 602;   // the bar menu's customize entry
inline constexpr unsigned kStringConfigStream = 518;     // the settings-file stream of the configuration
inline constexpr unsigned kStringCategoryFailed = 40301;

// Button bitmaps: small, small alternate, large, large alternate.
inline constexpr unsigned kBitmapSmall = 150;
inline constexpr unsigned kBitmapSmallAlternate = 148;
inline constexpr unsigned kBitmapLarge = 149;
inline constexpr unsigned kBitmapLargeAlternate = 152;

inline constexpr std::uint32_t kItemStyleSeparator = 1;

// A child control an item shows in its place on a bar (the zoom box): the
// bar places it over the item and switches it on and off; the catalogue's
// one is cloned for each bar the item is copied to.
class CHostedControl {
public:
    virtual ~CHostedControl() = default;
    // A control of the same kind and state that belongs to bar.
    virtual std::shared_ptr<CHostedControl> clone(CBaseBar& bar) const = 0;
    virtual int controlId() const noexcept = 0;
    virtual int height() const noexcept = 0;
    // A combo box is cleared when it alone is switched off.
    virtual bool isComboBox() const noexcept { return false; }
    virtual void clear() {}

    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool on) noexcept { enabled_ = on; }
    bool visible() const noexcept { return visible_; }
    // Where the bar put it, in the bar's client pixels.
    plat::gdi::RECT placement() const noexcept { return placement_; }
    void place(int left, int top, int width) noexcept
    {
        placement_ = {left, top, left + width, top + height()};
        visible_ = true;
    }

private:
    bool enabled_ = true;
    bool visible_ = false;
    plat::gdi::RECT placement_{0, 0, 0, 0};
};

// One toolbar entry; command id 0 is a separator whose image is its width,
// as it is for an item that hosts a control.
struct CToolbarItem {
    CToolbarItem() = default;
    CToolbarItem(std::uint32_t command, std::uint32_t itemStyle, std::uint32_t itemImage,
                 std::shared_ptr<CHostedControl> hosted = {})
        : commandId(command), style(itemStyle), image(itemImage), control(std::move(hosted))
    {
    }

    std::uint32_t commandId = 0;
    std::uint32_t style = 0;
    std::uint32_t image = 0;
    std::shared_ptr<CHostedControl> control;

    static CToolbarItem separator() noexcept { return {0, kItemStyleSeparator, 6, {}}; }
    bool isSeparator() const noexcept { return commandId == 0; }
    bool operator==(const CToolbarItem& o) const noexcept
    {
        return commandId == o.commandId && style == o.style && image == o.image;
    }
};

// An item as the customize panel shows it.
struct CategoryEntry {
    CToolbarItem item;
    int row = 1;                 // 1-based
    unsigned column = 0;         // smaller is further left
    int width = 24;
    std::string label;           // entries that stand for controls
};

struct Category {
    std::string name;
    std::vector<CategoryEntry> entries;
};

// Where the panel draws an entry, and what a click there finds.
struct PanelPlace {
    const CategoryEntry* entry = nullptr;
    plat::gdi::RECT rect{0, 0, 0, 0};
};

// One entry of the bar context menu: a bar (checked when shown), a separator
// (id 0) or the customize entry.
struct BarMenuEntry {
    std::string text;
    std::uint32_t id = 0;
    bool checked = false;
};

// The longest item list a stored bar may name.
inline constexpr std::size_t kMaxStoredItems = 512;

class CToolMaster {
public:
    // With the viewer's catalogue and categories; empty for a bare master.
    explicit CToolMaster(bool withCatalogue = true);
    ~CToolMaster();
    CToolMaster(const CToolMaster&) = delete;
    CToolMaster& operator=(const CToolMaster&) = delete;

    // --- The catalogue
    bool hasCatalogue() const noexcept;
    // The hidden bar whose items are the catalogue.
    CBaseBar& catalogueBar() const noexcept { return *catalogueBar_; }
    void addCatalogueItem(const CToolbarItem& item);
    const CToolbarItem* FindCatalogueItem(std::uint32_t commandId) const noexcept;
    void addCategory(Category category) { categories_.push_back(std::move(category)); }
    int GetCategoryCount() const noexcept { return static_cast<int>(categories_.size()); }
    std::string GetCategoryName(int index) const;
    const Category* category(int index) const noexcept;

    // --- The bars
    void registerBar(CBaseBar* bar);
    void unregisterBar(const CBaseBar* bar) noexcept;
    bool IsRegisteredBar(const CBaseBar* bar) const noexcept;
    const std::vector<CBaseBar*>& bars() const noexcept { return bars_; }
    // The bars in list order, a separator, and the customize entry.
    std::vector<BarMenuEntry> barMenu() const;

    // --- Customize mode: leaving it closes the dialog and enables the bars'
    // controls, entering disables them and opens the dialog (modeless, with
    // this parent). False without catalogue.
    bool SetCustomizeMode(bool on, plat::WindowHandle parent = {});
    bool customizing() const noexcept { return customizing_; }
    CCustomizeDialog* customizeDialog() const noexcept { return dialog_.get(); }
    // The dialog's window is gone: customize mode ends; the dialog object is
    // released later, outside its own handlers.
    void customizeDialogClosed();

    // --- Options of the process
    // When either changes every bar reloads its images and rebuilds.
    void SetButtonOptions(bool large, bool alternate);
    void SetToolTips(bool on) noexcept { toolTips_ = on; }
    int GetToolTips() const noexcept { return hasCatalogue() && toolTips_ ? 1 : 0; }
    bool largeButtons() const noexcept { return large_; }
    bool alternateImages() const noexcept { return alternate_; }
    plat::SIZE buttonSize() const noexcept { return large_ ? plat::SIZE{32, 30} : plat::SIZE{24, 22}; }
    plat::SIZE imageSize() const noexcept { return large_ ? plat::SIZE{24, 22} : plat::SIZE{16, 15}; }
    unsigned bitmapId() const noexcept;
    // The resource library the button bitmaps are read from; setting it
    // repaints nothing, the bars read it when they next draw.
    void setResources(plat::ModuleHandle resources) noexcept { resources_ = resources; }
    plat::ModuleHandle resources() const noexcept { return resources_; }

    // --- Stored form: the options, then each registered bar in list order.
    std::vector<plat::BYTE> storeConfiguration() const;
    // All or nothing: a damaged or foreign configuration changes nothing and
    // gives the reason; the bars and options keep what they had.
    std::optional<std::string> loadConfiguration(const std::vector<plat::BYTE>& bytes);

private:
    plat::ModuleHandle resources_;
    std::unique_ptr<CBaseBar> catalogueBar_;
    std::vector<Category> categories_;
    std::vector<CBaseBar*> bars_;
    std::unique_ptr<CCustomizeDialog> dialog_;
    std::unique_ptr<CCustomizeDialog> closedDialog_;
    bool customizing_ = false;
    bool large_ = false;
    bool alternate_ = true;
    bool toolTips_ = true;
};

// The panel's places of a category's entries the catalogue knows: rows 25
// pixels apart, each entry right of the row's entries with a smaller column.
std::vector<PanelPlace> panelLayout(const Category& category, const CToolMaster& master);
// The entry under a click: entries in list order, x restarting with each row.
PanelPlace panelHitTest(const Category& category, int x, int y);

} // namespace viewer
