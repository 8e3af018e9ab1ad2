// designer/areas/application/searchdlg.h — the search editor: a search form
// of the desktop with its title, buttons and size, the document properties
// it offers as fields, and the folders or item types it covers.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kSearchDialog = 29500;

enum SearchControl : int {
    kSrTabs = 29501,
    kSrNameLabel = 29502,
    kSrName = 29503,
    kSrDescriptionLabel = 29504,
    kSrDescription = 29505,
    kSrClose = 29506,
    kSrSave = 29507,
    kSrPreview = 29508,
    kSrTitle = 29521,
    kSrSearchLabel = 29523,
    kSrDoneLabel = 29525,
    kSrSaveShown = 29526,
    kSrSaveText = 29528,
    kSrLoadShown = 29529,
    kSrLoadText = 29531,
    kSrClearShown = 29532,
    kSrClearText = 29534,
    kSrResizable = 29535,
    kSrWidth = 29537,
    kSrWidthSpin = 29538,
    kSrHeight = 29540,
    kSrHeightSpin = 29541,
    kSrAfter = 29543,
    kSrExtraPage = 29550,
    kSrGroupBox = 29551,
    kSrCaptionLabel = 29552,
    kSrCaption = 29553,
    kSrColumns = 29555,
    kSrColumnsSpin = 29556,
    kSrFields = 29557,
    kSrFieldAdd = 29558,
    kSrFieldEdit = 29559,
    kSrFieldDelete = 29560,
    kSrFieldUp = 29561,
    kSrFieldDown = 29562,
    kSrFolders = 29580,
    kSrFolderAdd = 29581,
    kSrFolderDelete = 29582,
    kSrFolderUp = 29583,
    kSrFolderDown = 29584,
    kSrFolderAll = 29585,
    kSrItemTypes = 29590,
    kSrItemTypeAdd = 29591,
    kSrItemTypeDelete = 29592,
    kSrItemTypeUp = 29593,
    kSrItemTypeDown = 29594,
    kSrItemTypeAll = 29595,
    kSrItemTypeSub = 29596,
    kSrItemTypeChosen = 29597,
    kSrSource = 29611,
    kSrTime = 29613,
};

inline constexpr int kSearchSizeLow = 100, kSearchSizeHigh = 2000;
inline constexpr LONG kSearchWidthStart = 700, kSearchHeightStart = 600, kSearchShownForZero = 300;

// The form's fields up to the first without a property.
int searchFieldCount(const SearchCfg& search);
// Puts the field in the place of the field of the same property (whole
// name, ignoring case) or after the last; the slot, -1 with 40 fields.
int putSearchField(SearchCfg& search, const PropertyEntry& field);
void removeSearchField(SearchCfg& search, int index);
void swapSearchFields(SearchCfg& search, int a, int b);
// Item types of a type 3 library: a name not yet there goes into the first
// empty slot; the slot, -1 when it is there or all 20 are used.
int addSearchItemType(SearchCfg& search, const std::string& name);
void removeSearchItemType(SearchCfg& search, int index);
// A folder of a type 1 library into the scope: over the slot holding the
// same folder, else into the first empty one; the slot, -1 with all 10 used.
int putSearchFolder(SearchCfg& search, const FolderId& folder);
// A stored size as the form shows it, and a typed size as stored.
LONG shownSearchSize(LONG stored);
LONG storedSearchSize(LONG typed);
LONG storedSearchColumns(LONG typed);

class SearchDialog : public EditorDialog {
public:
    SearchDialog(ClientLib* lib, SearchCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    SearchCfg* search() const { return reinterpret_cast<SearchCfg*>(record_); }
    LONG libType() const;
    void buildTabs(bool replicated);
    void showPage();
    void fillFields();
    void fillScope();
    void updateButtons();
    void applyItemTypeChecks();
    void editField(int index);
    void addFolder();
    // The pages read into the record as for storing; false when a page refuses.
    bool readPages();
    void preview();
    std::string displayOf(const std::string& name) const;

    std::vector<NameEntry> properties_;
    int page_ = -1;
};

} // namespace cfgtw
