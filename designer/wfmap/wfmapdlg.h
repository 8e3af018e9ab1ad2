// designer/wfmap/wfmapdlg.h — the lifecycle map viewer: a class's map, or
// one document's lifecycle with its history, in a modal dialog with pages
// for the map, the general settings, the history, the versions, the options
// and the authors; saved to the library as the class map (commands 3 and 5)
// or with the document's history file (command 22).
#pragma once

#include "core/objects/files/dochistory.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "designer/wfmap/wfmapwnd.h"
#include "interfaces/wfmapexports.h"
#include "platform/export.h"
#include "platform/window.h"

#include <map>
#include <string>


namespace wfmap {

// The lifecycle view's data at the start of the command's data area.
inline constexpr std::size_t kLifecycleViewData = 3828;
inline constexpr DWORD kDmCmdLifecycleView = 0x20;

// Modes of the viewer and the route dialog.
inline constexpr LONG kModeNew = 3;
inline constexpr LONG kModeEdit = 5;
inline constexpr LONG kModeView = 10;

class CVyxWFMapDlg : public plat::Dialog {
public:
    CVyxWFMapDlg(ClientLib* lib, const DocId* document, LONG mode, LONG editFlag, LONG classHistory,
                 const char* className);
    ~CVyxWFMapDlg() override;

    // --- Operations (also what the tests drive).
    void BuildModel();
    HRESULT CollectModel();
    void ShowPage(int id);
    void LayoutDialog();
    HRESULT OnSave();
    // The status bar's line after Save: the time it saved; none when it did not.
    void showSaved(bool saved);
    void OnReload();
    void OnPrint();
    void OnReport();
    void OnResetPlayback();
    void OnNextEvent();
    void OnViewChange();
    // Reads the events of the history file (newest first) into the lists.
    void readEvents();
    // Takes a downloaded history file: its header and the document's map.
    void takeHistoryFile(const std::string& path);
    // Rebuilds the tabs from the page flags and shows the selected page.
    void rebuildTabs();

    // --- State.
    CVyxWFMapWnd map;
    MapPermissions permissions;
    LONG mode;
    LONG editFlag;
    LONG classHistory;
    bool documentMode;
    bool historyPage = false;
    bool versionsPage = false;
    bool optionsPage = false;
    bool authorsPage = false;
    LONG documentChanges = 1;
    LONG mayAct = 1;
    LONG eventCount = 0;
    LONG currentEvent = 0;
    std::string tempFolder;
    std::string historyFile;
    DocHistoryHeader header{};
    WFMapCfg* shown = nullptr;
    DmObj* classMap = nullptr;
    DmObj* documentMap = nullptr;
    ClientLib* lib;
    DocId docId{};
    std::map<std::string, std::string> userName;   // id to display name
    std::map<std::string, std::string> userId;     // display name to id
    // The command the last save sent, and its result.
    LONG savedCommand = 0;
    HRESULT savedResult = S_OK;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onSize(int width, int height) override;

private:
    void initialise();
    void resetControls();
    void readClassMap();
    void readDocument();
    void readCreator();
    // Whether a path names a file right inside the dialog's temporary folder.
    bool inTempFolder(const std::string& path) const;
    void fillGeneralPage();
    void fillOptionsPage();
    void fillAuthorsPage();
    void fillViewCombo();
    void addAuthorRow(const std::string& id);
    void enableOptions();
    void onDocumentChangesClicked();
    void addAuthors();
    void removeAuthors();
    bool mayEditAuthors() const;
    void addHistoryRow(const DocHistoryEvent& event);
    void addVersionRow(const DocHistoryEvent& event);
    WFMapCfg* classRecord() const { return reinterpret_cast<WFMapCfg*>(classMap); }
    WFMapCfg* documentRecord() const { return reinterpret_cast<WFMapCfg*>(documentMap); }

    int currentTab_ = -1;
    std::string className_;
    bool hasDocument_ = false;
};

} // namespace wfmap
