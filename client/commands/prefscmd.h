// client/commands/prefscmd.h — the user preferences of a library (command
// 41): favourite documents, searches and printers, recent documents, mail
// options and the defaults of the add, check-out, view and copy commands.
// Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "core/objects/records/records.h"

#include <memory>
#include <string>
#include <vector>

namespace clcmd {

inline constexpr UINT kPrefsDialog = 6500;
inline constexpr int kPrefsApply = 6501;
inline constexpr int kPrefsTabs = 6502;
inline constexpr int kPrefsFavouriteDocs = 6551;
inline constexpr int kPrefsFavouriteDocsDelete = 6552;
inline constexpr int kPrefsFavouriteDocsAdd = 6553;
inline constexpr int kPrefsFavouriteSearches = 6581;
inline constexpr int kPrefsFavouriteSearchesDelete = 6582;
inline constexpr int kPrefsFavouriteSearchesAdd = 6583;
inline constexpr int kPrefsPrinters = 6621;
inline constexpr int kPrefsPrintersDelete = 6622;
inline constexpr int kPrefsPrintersAdd = 6623;
inline constexpr int kPrefsPrintersDefault = 6624;
inline constexpr int kPrefsDefaultPrinter = 6625;
inline constexpr int kPrefsRecentDocs = 6651;
inline constexpr int kPrefsRecentDocsDelete = 6652;
inline constexpr int kPrefsMailDialog = 6681;
inline constexpr int kPrefsMailClient = 6684;
inline constexpr int kPrefsMailPointer = 6686;
inline constexpr int kPrefsMailCopies = 6687;
inline constexpr int kPrefsAddClass = 6723;
// Each folder group: label, folder, browse, ask-for-folder.
inline constexpr int kPrefsCheckoutGroup = 6725;
inline constexpr int kPrefsViewGroup = 6729;
inline constexpr int kPrefsCopyGroup = 6733;
inline constexpr UINT kPrefsNextTab = 6790;       // Ctrl+Tab
inline constexpr UINT kPrefsPreviousTab = 6791;   // Ctrl+Shift+Tab

class UserPrefsDialog : public plat::Dialog {
public:
    UserPrefsDialog(DmCmd* cmd, ClientLib* lib);
    ~UserPrefsDialog() override;

    ClientPrefsCfg& prefs() noexcept { return *prefs_; }
    // Record to controls, and back; GetUserPrefs fails without a record.
    HRESULT SetUserPrefs();
    HRESULT GetUserPrefs();
    int shownTab() const noexcept { return shownTab_; }
    // Shows the page of the tab at index, as a click on it does.
    void selectTab(int index);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    void SetTab();
    void BuildAddClassList();
    HRESULT RetrieveUserPrefs();
    HRESULT ProcessUserPrefs();
    void addDocuments(int listId, utlVyxList& records, LONG flags, DWORD maximum);
    void deleteDocuments(int listId, utlVyxList& records, int addButton, DWORD maximum);
    void fillDocumentList(int listId, const utlVyxList& records);
    void fillPrinters();
    void addPrinters();
    void deletePrinter();
    void browseFolder(int group, std::size_t offset);

    DmCmd* cmd_;
    ClientLib* lib_;
    std::unique_ptr<ClientPrefsCfg> prefs_;
    std::vector<BYTE> clientCfg_;
    bool clientCfgRead_ = false;
    std::vector<std::string> printConfigs_;
    int shownTab_ = -1;
    DWORD maxFavouriteDocs_ = 25;
    DWORD maxFavouriteSearches_ = 25;
};

} // namespace clcmd

QAN_EXPORT_C HRESULT vyxuserprefscmd_cmdUserPrefs(DmCmd* cmd, HWND parent, ClientLib* lib);
