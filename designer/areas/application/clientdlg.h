// designer/areas/application/clientdlg.h — the client settings editor: the
// menus, views and searches the desktop offers to the users and groups the
// settings are linked to, the programs that open files, and the desktop's
// switches; and the dialog of the programs for CAD files.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kClientSettingsDialog = 30100;
inline constexpr UINT kCadProgramsDialog = 30350;
inline constexpr UINT kDefaultSettingsName = 31201;

enum ClientControl : int {
    kCsTabs = 30101,
    kCsName = 30103,
    kCsDescription = 30105,
    kCsClose = 30106,
    kCsApply = 30107,
    kCsLanguage = 30111,
    kCsDatePicture = 30113,
    kCsTimePicture = 30115,
    kCsErrorMessages = 30117,
    kCsStatusMessages = 30119,
    kCsAllViews = 30180,
    kCsViews = 30182,
    kCsViewAdd = 30183,
    kCsViewRemove = 30184,
    kCsDefaultView = 30186,
    kCsAllSearches = 30200,
    kCsSearches = 30202,
    kCsSearchAdd = 30203,
    kCsSearchRemove = 30204,
    kCsDefaultSearch = 30206,
    kCsCmdOption = 30160,
    kCsCmdValue = 30162,
    kCsCmdSpin = 30163,
    kCsFolders = 30166,
    kCsFolderBit0 = 30167,
    kCsFolderBit1 = 30168,
    kCsFolderBit2 = 30169,
    kCsFolderPath = 30171,
    kCsFolderSet = 30172,
    kCsPrograms = 30310,
    kCsExtension = 30313,
    kCsOperation = 30315,
    kCsProgramPath = 30317,
    kCsProgramBrowse = 30323,
    kCsParameters = 30319,
    kCsRegistered = 30320,
    kCsProgramAdd = 30321,
    kCsProgramRemove = 30322,
    kCsCadPrograms = 30324,
    kCsViewerByPath = 30327,
    kCsViewerRegistered = 30328,
    kCsViewerPath = 30329,
    kCsViewerParameters = 30331,
    kCsViewerPathLabel = 30333,
    kCsViewerBrowse = 30332,
    kCsGeneralFlag = 30335,
    kCsSource = 30341,
    kCsTime = 30343,
};

enum CadControl : int {
    kCadOk = 30352,
    kCadList = 30353,
    kCadKind = 30355,
    kCadOperation = 30357,
    kCadPath = 30359,
    kCadParameters = 30361,
    kCadRegistered = 30362,
    kCadAdd = 30363,
    kCadRemove = 30364,
    kCadBrowse = 30365,
};

// The nine menu combos in the order of the record's menu names.
inline constexpr int kMenuCombos[9] = {30132, 30134, 30137, 30151, 30153, 30146, 30148, 30141, 30143};

inline constexpr int kChosenMax = static_cast<int>(kClientTextCount);
inline constexpr int kProgramMax = static_cast<int>(kClientToolCount);
inline constexpr int kCadMax = static_cast<int>(kClientExtraToolCount);

// The chosen names of a view or search list that the library still has,
// in order; the others are removed from the slots, the later ones moving
// up. How many remain.
int keepExistingNames(ClientTextEntry (&slots)[kClientTextCount], const std::vector<std::string>& existing);
// The stored default after the chosen list changed: kept when chosen.
std::string keptDefault(const std::string& remembered, const std::vector<std::string>& chosen);
// A program entry by extension (ignoring case) and operation: replaces the
// entry with both, else goes after the last; -1 when the table is full.
int putProgramEntry(ClientToolEntry* tools, int count, const ClientToolEntry& entry, bool byCadKind);
void removeProgramEntry(ClientToolEntry* tools, int count, int index);
int programEntryCount(const ClientToolEntry* tools, int count, bool byCadKind);
// Program entry fields: operation bits 1-3, CAD kind bits 4-8.
inline DWORD programOperation(const ClientToolEntry& e) { return (e.dwFlags >> 1) & 0x7; }
inline DWORD programCadKind(const ClientToolEntry& e) { return (e.dwFlags >> 4) & 0x1F; }
// The desktop's three extra values as loaded (never below 20) and stored
// (kept to 20 to 100).
LONG loadedExtraValue(LONG stored);
LONG storedExtraValue(LONG typed);
// The command option: the spin position of a stored value, what the edit
// shows for a position, and a typed value as stored (25 to 25000).
int commandOptionPosition(LONG stored);
LONG commandOptionShown(int position);
LONG storedCommandOption(LONG typed);
// Whether a name is the default settings' (ignoring case).
bool isDefaultSettings(const std::string& name);

class ClientSettingsDialog : public EditorDialog {
public:
    ClientSettingsDialog(ClientLib* lib, ClientCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    ClientCfg* client() const { return reinterpret_cast<ClientCfg*>(record_); }
    void buildTabs(bool replicated);
    void showPage();
    void fillNameCombo(int combo, const std::vector<std::string>& names, UINT none);
    void selectName(int combo, const std::string& name, UINT none);
    std::string chosenName(int combo, UINT none) const;
    void load();
    void loadChosen(bool views);
    void rebuildDefault(bool views, const std::string& remembered);
    void addChosen(bool views);
    void removeChosen(bool views);
    void fillAppSettings();
    void writeAppRows();
    void addAppSetting();
    void removeAppSetting();
    void writeFolderRows();
    void showFolder();
    void writeProgramRows();
    void updateButtons();
    void applyEnabling();

    std::vector<std::string> allViews_, allSearches_;
    std::vector<std::pair<LONG, std::string>> appSettings_;   // by application type
    int page_ = -1;
};

class CadProgramsDialog : public plat::Dialog {
public:
    // The entries are changed only by OK.
    CadProgramsDialog(ClientToolEntry (&entries)[kClientExtraToolCount], LONG mode);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void writeRows();
    ClientToolEntry (&entries_)[kClientExtraToolCount];
    ClientToolEntry edited_[kClientExtraToolCount];
    LONG mode_;
};

} // namespace cfgtw
