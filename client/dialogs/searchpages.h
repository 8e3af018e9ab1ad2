// client/dialogs/searchpages.h — the content page (up to four rows of text
// looked for in the documents' content) and the library criteria page
// (cabinets of type 1 libraries, item types of type 3) that both search
// dialogs carry, each with its own control ids and its own place for the
// library criteria while it is open.
#pragma once

#include "client/dialogs/searchrules.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/clientlib.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace cldlg {

inline constexpr int kContentRows = 4;

// The ids of one dialog's pages.
struct ContentIds {
    int textHead, firstText;
    int orderHead, firstOrder;        // type 2 only (0 elsewhere)
    int distanceHead, firstDistance;  // type 2 only
    int linkHead, firstLink;
    int rangeFirst, rangeLast;        // shown with the page
};
struct LibraryListIds {
    int list, add, remove, up, down, all, caseInsensitive;   // caseInsensitive: item types only
    int rangeFirst, rangeLast;
};
struct SearchPageIds {
    ContentIds content[3];   // library types 1, 2, 3
    LibraryListIds cabinets, itemTypes;
};
extern const SearchPageIds kSearchDialogPageIds;
extern const SearchPageIds kPowerSearchPageIds;

// Where a dialog keeps its library criteria while it is open: the search
// dialog in its copy of the search configuration, the power search in the
// search record.
class LibraryCriteriaStore {
public:
    virtual ~LibraryCriteriaStore() = default;
    virtual bool all() const = 0;
    virtual void setAll(bool on) = 0;
    virtual bool caseInsensitive() const = 0;
    virtual void setCaseInsensitive(bool on) = 0;
    virtual FolderId* cabinets() = 0;   // kLibCriteriaCabinets shelf
    virtual std::string itemType(int index) const = 0;
    virtual void setItemType(int index, const std::string& name) = 0;
};

// The item types of a search record: 16-byte shelf (15 characters).
std::string recordItemType(const VyxSearch& search, int index);
void setRecordItemType(VyxSearch& search, int index, const std::string& name);
FolderId* recordCabinets(VyxSearch& search);

class SearchPages {
public:
    SearchPages(plat::Window& window, const SearchPageIds& ids) : window_(window), ids_(ids) {}

    void setLibrary(ClientLib* lib, LONG libType) noexcept
    {
        lib_ = lib;
        libType_ = libType;
    }
    void setStore(LibraryCriteriaStore* store) noexcept { store_ = store; }
    LONG libType() const noexcept { return libType_; }

    // Adds the page controls of the library type to the window.
    void createControls();
    // Fills the link, order and distance boxes; selects the first entries.
    void prepareContentCombos();
    // Collects the content rows into the record's content criteria list.
    void collectContent(VyxSearch& search);
    // Puts the record's first four content criteria into the rows.
    void fillContent(const VyxSearch& search);
    void clearContent();
    // Empties the list and the shelf behind it.
    void clearLibraryList();

    // Refills the list from the store (with refill), applies the all-entries
    // rule and then enables by the configuration's flags (search dialog:
    // permissions given) or by the record's all flag (power search).
    void refreshLibrary(bool refill, const DWORD* permissions);
    // The list and its buttons follow the all-entries check box.
    void applyAllEntriesRule();
    // Handles a click of the page's own controls; false for other controls.
    bool onClicked(int id);
    // Adds the entry at the slot index to the list, or (position -1) puts an
    // entry over the slot holding an equal one.
    void insertListEntry(int position, const FolderId* cabinet, const std::string& itemType);
    // Item types chosen in the name list: those not yet listed go into the
    // first empty shelf while there are any.
    void addItemTypes(const std::vector<std::string>& names);
    // A cabinet chosen in the selection dialog.
    void addCabinet(FolderId cabinet);

    const ContentIds& contentIds() const;
    const LibraryListIds* listIds() const;
    void layoutContent(const plat::ControlRect& page);
    void layoutLibrary(const plat::ControlRect& page);
    // Shows the controls of the content (1) or library criteria (2) page.
    void showPage(int page, bool on);

private:
    plat::Control* control(int id) { return window_.control(id); }
    int listedCount() const;
    void updateAddButton();
    void removeSelected();
    void moveSelected(int direction);
    void chooseCabinet();
    void chooseItemTypes();

    plat::Window& window_;
    const SearchPageIds& ids_;
    ClientLib* lib_ = nullptr;
    LONG libType_ = 0;
    LibraryCriteriaStore* store_ = nullptr;
    bool powerMode_ = false;
    friend class PowerSearchDlg;
};

// The display name of a cabinet as the list shows it.
std::string cabinetDisplayName(const FolderId& cabinet);

} // namespace cldlg
