// designer/areas/application/menudlg.h — the menu editor: a desktop menu's
// text, kind and up to twenty items (commands, submenus, user-defined
// commands and separators), and the rules that decide which commands a
// menu of each kind may hold.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kMenuDialog = 25400;

enum MenuControl : int {
    kMnTabs = 25401,
    kMnNameLabel = 25402,
    kMnName = 25403,
    kMnKindLabel = 25404,
    kMnKind = 25405,
    kMnDescriptionLabel = 25406,
    kMnDescription = 25407,
    kMnClose = 25408,
    kMnSave = 25409,
    kMnTextLabel = 25420,
    kMnText = 25421,
    kMnItems = 25430,
    kMnIsCommand = 25431,
    kMnIsSubmenu = 25432,
    kMnIsUserCommand = 25433,
    kMnIsSeparator = 25434,
    kMnCommandLabel = 25435,
    kMnChoice = 25436,
    kMnLabelLabel = 25437,
    kMnLabel = 25438,
    kMnRuleLabel = 25439,
    kMnRule3 = 25440,
    kMnRule1 = 25441,
    kMnRule2 = 25442,
    kMnBatchLabel = 25443,
    kMnBatch = 25444,
    kMnBatchSpin = 25445,
    kMnIconLabel = 25446,
    kMnIcon = 25447,
    kMnIconSpin = 25448,
    kMnSubmenuLabel = 25449,
    kMnTemplateLabel = 25460,
    kMnTemplate = 25461,
    kMnDocumentLabel = 25462,
    kMnDocument = 25463,
    kMnPickDocument = 25464,
    kMnShowDocument = 25465,
    kMnUserLabel = 25470,
    kMnUserCommand = 25471,
    kMnAdd = 25472,
    kMnReplace = 25473,
    kMnRemove = 25474,
    kMnUp = 25475,
    kMnDown = 25476,
    kMnSourceLabel = 25480,
    kMnSource = 25481,
    kMnTimeLabel = 25482,
    kMnTime = 25483,
};

enum MenuItemKind : LONG { kItemCommand = 1, kItemSubmenu = 2, kItemUserCommand = 3, kItemSeparator = 4 };

inline constexpr int kMenuItemMax = static_cast<int>(kMenuEntryCount);
inline constexpr LONG kCommandWithTemplate = 59;
inline constexpr LONG kCommandNeverOffered = 31;

// Whether a command item may stand in a menu of the kind; the library
// switch opens commands 65, 72 and 73 to kinds 0 and 1.
bool menuCommandAllowed(LONG menuKind, LONG commandId, bool librarySwitch);
// Removes the command items the kind does not allow, the later items moving
// up; how many were removed.
int dropDisallowedItems(MenuEntry (&items)[kMenuEntryCount], LONG menuKind, bool librarySwitch);
int menuItemCount(const MenuEntry (&items)[kMenuEntryCount]);
// Adds an item: a separator is appended, another item takes the place of
// the item with its label (ignoring case) or is appended. The slot, or -1
// with twenty items.
int addMenuItem(MenuEntry (&items)[kMenuEntryCount], const MenuEntry& item);
void removeMenuItem(MenuEntry (&items)[kMenuEntryCount], int index);
// The command descriptions of ids 1 to 73; ids the library type does not
// offer keep an empty one.
std::vector<DmCmdTypeData> menuCommandTable(LONG libType);
// The batch spin of a command: its range and the number it starts at.
struct BatchSpin {
    int low, high, start;
};
BatchSpin batchSpinOf(const DmCmdTypeData& command);
bool commandAllowsRule(const DmCmdTypeData& command, LONG rule);
bool commandAllowsBatching(const DmCmdTypeData& command);

class MenuDialog : public EditorDialog {
public:
    MenuDialog(ClientLib* lib, MenuCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    struct SubMenu {
        std::string name, text;
        LONG kind;
    };
    MenuCfg* menu() const { return reinterpret_cast<MenuCfg*>(record_); }
    LONG menuKind() const;
    LONG itemKind() const;
    LONG chosenRule() const;
    const DmCmdTypeData* chosenCommand() const;
    void buildTabs(bool replicated);
    void showPage();
    bool itemsShown() const;
    void applyMenuKind();
    void applyItemKind();
    void fillChoices();
    void commandChanged();
    void applyDefaults(LONG rule);
    void fillRows();
    void writeRow(int row, const MenuEntry& item);
    bool collect(MenuEntry& item) const;
    void showItem(int index);
    void updateButtons();
    void loadSubmenus();

    bool librarySwitch_ = false;
    std::vector<DmCmdTypeData> commands_;
    std::vector<SubMenu> submenus_;
    bool submenusLoaded_ = false;
    bool templatesLoaded_ = false;
    bool pluginsLoaded_ = false;
    std::string adminArea_;
    int page_ = -1;
};

} // namespace cfgtw
