// client/dialogs/searchdlg.h — the search dialog: a search form designed as a
// search configuration (kind 18), each field with its operator box, the
// content and library criteria pages, the remembered values and the saved
// searches; on Search it fills the search record (kind 77) with criteria.
#pragma once

#include "client/dialogs/formfield.h"
#include "client/dialogs/libraryfields.h"
#include "client/dialogs/searchpages.h"
#include "core/objects/records/cfgrecords.h"

#include <memory>
#include <string>
#include <vector>

namespace cldlg {

inline constexpr UINT kSearchTemplate = 13800;
inline constexpr int kSearchConfigCombo = 13801;
inline constexpr int kSearchConfigLabel = 13802;
inline constexpr int kSearchViewCombo = 13803;
inline constexpr int kSearchViewLabel = 13804;
inline constexpr int kSearchButton = 13805;
inline constexpr int kSearchCancel = 13806;
inline constexpr int kSearchClear = 13807;
inline constexpr int kSearchSave = 13808;
inline constexpr int kSearchSaveAs = 13809;
inline constexpr int kSearchOpen = 13810;
inline constexpr int kSearchStatusBar = 13811;
inline constexpr int kSearchTabs = 13813;
inline constexpr int kSearchGroupBox = 13820;
inline constexpr int kSearchScrollBar = 13821;
inline constexpr int kSearchFirstFieldId = 1000;
inline constexpr int kSearchFieldIdStep = 10;
inline constexpr int kSearchOperatorOffset = 4;

inline constexpr int kSearchCommand = 38;
inline constexpr int kSearchPreviewCommand = 42;

// Where the search record keeps the saved-search document it came from.
inline constexpr std::size_t kSearchSavedDocId = 8780;
static_assert(kSearchSavedDocId + sizeof(DocId) == offsetof(VyxSearch, dwLibCriteriaFlags));
DocId& savedSearchDocId(VyxSearch& search);

// The remembered values of the search dialog.
inline constexpr const char* kSearchDataIni = "QanSearchData.Ini";

// The frame both search dialogs share: the button row, the top row and the
// tab control with its page rectangle.
struct SearchFrameIds {
    int statusBar, cancel, search, clear, save, saveAs, open;
    int configLabel, configCombo;   // 0 in the power search
    int viewCombo, viewLabel, tabs;
};
// Places the frame's controls in the client rectangle; the page rectangle.
plat::ControlRect layoutSearchFrame(plat::Window& window, const SearchFrameIds& ids, const plat::ControlRect& client);

// Fills a view combo box from the session's client configuration: the
// display names of its views that the cache holds, the default selected.
void fillViewCombo(plat::Control& combo, ClientLib* lib, std::vector<std::string>* searchConfigs,
                   std::string* defaultSearchConfig);
// The configuration name of the view whose display name is selected; the
// last of equal display names wins. Empty when none matches.
std::string resolveViewName(const std::string& displayName, ClientLib* lib);
// The display name of a view configuration.
std::string viewDisplayName(const std::string& viewName, ClientLib* lib);
// The search command with a search action (2 save, 3 load) on the record,
// run through the client commands. False when they cannot be loaded.
bool runSearchAction(VyxSearch* search, LONG action, plat::HWND window, ClientLib* lib, DocId* returnedId);
// Open: the user picks a saved search in the desktop, which the client
// commands then load into the record. False when nothing was loaded.
bool openSavedSearch(VyxSearch* search, plat::HWND window);

class SearchDlg : public plat::Dialog, public FormHost {
public:
    explicit SearchDlg(plat::HWND parent);
    ~SearchDlg() override;

    // Inputs, set before doModal.
    VyxSearch* search = nullptr;
    DmCmd* cmd = nullptr;
    ClientLib* lib = nullptr;
    DmObj* profile = nullptr;
    int commandId = kSearchCommand;
    bool preview = false;
    ClientDisplaySettings settings{};
    bool configLoaded = false;

    SearchCfg& config() noexcept { return *reinterpret_cast<SearchCfg*>(config_); }
    DmObj* configObject() noexcept { return config_; }
    LONG libType() const noexcept;

    // --- what the handlers do, callable from tests
    bool loadConfiguration(const std::string& name);
    bool collect(bool forSearch);
    void clearAll();
    void rememberValues();
    void restoreValues();
    void fillFromSearch();
    void layoutAll();
    int fieldCount() const noexcept { return static_cast<int>(fields_.size()); }
    FormField* field(int index) noexcept { return fields_[static_cast<std::size_t>(index)].get(); }
    plat::Control* operatorBox(int index) noexcept;
    int currentPage() const noexcept { return page_; }
    int firstVisibleRow() const noexcept { return firstVisibleRow_; }
    int lastVisibleRow() const noexcept { return lastVisibleRow_; }
    int rowCount() const noexcept { return rows_; }
    int neededHeight() const noexcept { return neededHeight_; }
    SearchPages& pages() noexcept { return pages_; }

    // --- FormHost
    plat::Window& formWindow() override { return *this; }
    int formCommandId() const override { return kFormSearch; }
    ClientLib* formLibrary() override { return lib; }
    DocId* formDocId() override { return nullptr; }
    DmObj* formProfile() override { return profile; }
    const ClientDisplaySettings* formDisplaySettings() const override { return &settings; }
    void fieldChanged(FormField& sender, int senderKind) override;
    HRESULT applyAll(bool) override { return S_OK; }
    void reloadFields() override {}
    void focusFieldByName(const char*) override {}

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onCancel() override;
    void onSize(int width, int height) override;

private:
    class ConfigStore;
    void bindControls();
    void createFields();
    FormField* addField(PropertyEntry& def, int index);
    void fillOperatorBox(int index);
    std::vector<LinkObject> readLinks();
    void applyValueListLinks();
    void buildTabs();
    void showCurrentPage();
    void sizeDialog();
    void storeClientSize();
    void layoutForm(const plat::ControlRect& page);
    void save(bool asNew);
    void open();
    plat::ControlRect clientRect() const;
    std::string iniPath() const;

    DmObj* config_ = nullptr;
    std::unique_ptr<ConfigStore> store_;
    SearchPages pages_;
    std::string configName_;
    std::vector<std::unique_ptr<FormField>> fields_;
    int page_ = 0;
    int lastTab_ = -1;
    int firstVisibleRow_ = 1;
    int lastVisibleRow_ = 0;
    int rows_ = -1;
    int neededHeight_ = 0;
    bool inLayout_ = false;
};

} // namespace cldlg
