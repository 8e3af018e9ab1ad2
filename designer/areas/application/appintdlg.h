// designer/areas/application/appintdlg.h — the application-integration
// settings that the office, drawing and mail add-ins read: the frame with
// its tab set per application type, the option tabs, the choice tab and the
// menu entries of the office and mail hosts.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kAppIntDialog = 23000;

enum AppIntControl : int {
    kAiTabs = 23001,
    kAiName = 23003,
    kAiType = 23005,
    kAiDescription = 23007,
    kAiClose = 23008,
    kAiSave = 23009,
    kAiMenuList = 23170,
    kAiMenuKind = 23172,
    kAiMenuLabel = 23174,
    kAiMenuName = 23176,
    kAiMenuFlag = 23178,
    kAiMenuAdd = 23179,
    kAiMenuRemove = 23180,
    kAiMenuContext = 23211,
    kAiCommands = 23225,
    kAiCommandKind = 23227,
    kAiCommandName = 23229,
    kAiCommandAdd = 23230,
    kAiCommandRemove = 23231,
    kAiCommandUp = 23232,
    kAiCommandDown = 23233,
    kAiChoice0 = 23285,   // to 23288
    kAiSource = 23301,
    kAiTime = 23303,
};

// Tab labels.
inline constexpr UINT kTabGeneral = 23010, kTabMenus = 23011, kTabOptions = 23012, kTabItemKinds = 23013,
                      kTabChoice = 23014, kTabReplica = 23015, kTabDatabases = 23016;

// The tabs an application type has, in their order; the replica tab last
// for a replicated record.
std::vector<UINT> appIntTabs(LONG appType, LONG libType, bool replicated);
// The tab set after a type switch: tabs the type lacks go, tabs that stay
// keep their place, missing ones are appended in the order of appIntTabs.
std::vector<UINT> adjustAppIntTabs(const std::vector<UINT>& current, LONG appType, LONG libType, bool replicated);

// An extension list as stored: *.dgn;*.dwg becomes dgn;dwg.
std::string normaliseExtensions(std::string_view text);
// A spin step that leaves the range wraps round to the other end.
int wrapSpin(int position, int step, int low, int high);
// The choice word of a choice-tab button (23285 to 23288), and the button
// for a stored word (0 for a word no button stands for).
DWORD choiceWordOf(int button);
int choiceButtonOf(DWORD word);

// The menu entries of a host: seven for types 4 to 6, seventy for type 7;
// null for the others.
AppLinkEntry* menuEntries(AppIntegrationCfg& cfg, LONG appType, std::size_t* count);
// Writes the entry at the first unused place or over the entry of the same
// kind (and, for the mail host, the same context); -1 when the list is full.
int putMenuEntry(AppLinkEntry* entries, std::size_t count, const AppLinkEntry& entry, bool withContext);
// Removes the entry, moving those behind it up.
void removeMenuEntry(AppLinkEntry* entries, std::size_t count, std::size_t at);
// Carries the first seven menu entries over when the type changes; a new
// record clears them when the old type had none.
void moveMenuEntries(AppIntegrationCfg& cfg, LONG oldType, LONG newType, LONG mode);
// The fixed texts of the mail host's contexts 1 to 10; empty for others.
const char* outlookContextText(LONG context);

class AppIntDialog : public EditorDialog {
public:
    AppIntDialog(ClientLib* lib, AppIntegrationCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    AppIntegrationCfg* cfg() const { return reinterpret_cast<AppIntegrationCfg*>(record_); }
    LONG libType() const;
    void switchType(LONG type);
    void setTabs(const std::vector<UINT>& tabs);
    void showTab(bool force);
    void applyRules();
    void fillChoices();
    void loadOptions();
    void saveOptions();
    void loadMenus();
    void showMenuEntry(const AppLinkEntry& entry);
    void addMenuEntry();
    void removeMenuEntries();
    void menuChosen();
    void adjustMenuColumns();
    void loadCommands();
    void showCommand(DWORD kind, const std::string& name, int position);
    void commandButtons();
    void moveCommand(int by);
    void saveCommands();
    void prepareItemKinds();
    void adjustItemKinds();
    void loadItemKinds();
    void itemKindRules();
    void itemKindChosen();
    void addItemKind();
    void removeItemKinds();
    void showItemKindRow(const AppIntSettingsA& entry);
    AppIntSettingsA* itemKindEntries(std::size_t* count);
    std::vector<std::string> groupwareKindNames() const;
    void prepareDbMaps();
    void showDbPage();
    void dbRules();
    void addDbMapping();
    void removeDbMappings();
    void showDbRow(const AppIntSettingsD& mapping);
    void loadDbMappings();
    void selectDbRow(int row);

    LONG type_ = -1;
    int shownTab_ = -1;
    std::vector<std::pair<std::string, std::string>> menus_;   // name, menu text
};

int appIntCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
bool isAppIntNode(SHORT nodeType);

} // namespace cfgtw
