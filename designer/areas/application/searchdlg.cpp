// designer/areas/application/searchdlg.cpp — the search editor: its form,
// fields and scope pages, and the rules it keeps on the record.

#include "designer/areas/application/searchdlg.h"

#include "designer/areas/application/formfielddlg.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cfgutilexports.h"
#include "platform/winerror.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Edits a SearchCfg through a tabbed dialog and keeps the rules for its fixed-size arrays of
// fields, folders and item types. The list commands change those arrays in the record at once,
// through the small rule functions or directly, and then patch or refill the list on screen.
// Texts, sizes and check boxes reach the record only in readPages, which save and preview call. A
// list row's number is used as the array index, so the arrays must stay packed from the front. The
// session's library type decides whether there is a scope page and which of its two forms is
// shown.
constexpr UINT kFormPage = 29510, kFieldsPage = 29511, kScopePage = 29512, kReplicaPage = 29513;
constexpr int kFieldMax = kSearchFieldCount, kFolderMax = kSearchFolderCount, kItemTypeMax = kSearchItemTypeCount;
constexpr LONG kItemTypeObjects = 37;
// The choice for what follows a search sits in bits 4 to 7 of dwDisplayFlags, a mask of 0xF0, just
// above the four check box bits.
constexpr DWORD kAfterShift = 4, kAfterBits = 0xFu << kAfterShift;
constexpr LONG kSelectCabinet = 220;

// Two id patterns matter here. The code writes a spin's number to the control with id spin - 1, so
// each number edit must come directly before its spin. The scope boxes are reached as first + bit
// from kSrFolderAll and kSrItemTypeAll, so their ids must run on without gaps in the order of the
// flag bits.
const plat::DialogTemplate& searchTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kSearchDialog, "Search");
        add.head(kSrTabs, kSrNameLabel, kSrName, kSrDescriptionLabel, kSrDescription);
        add(29520, ControlKind::kStatic, "Window title:");
        add(kSrTitle, ControlKind::kEdit);
        add(29522, ControlKind::kStatic, "Search button:");
        add(kSrSearchLabel, ControlKind::kEdit);
        add(29524, ControlKind::kStatic, "Done button:");
        add(kSrDoneLabel, ControlKind::kEdit);
        add(kSrSaveShown, ControlKind::kCheckBox, "Save button:");
        add(kSrSaveText, ControlKind::kEdit);
        add(kSrLoadShown, ControlKind::kCheckBox, "Load button:");
        add(kSrLoadText, ControlKind::kEdit);
        add(kSrClearShown, ControlKind::kCheckBox, "Clear button:");
        add(kSrClearText, ControlKind::kEdit);
        add(kSrResizable, ControlKind::kCheckBox, "The form can be resized");
        add(29536, ControlKind::kStatic, "Width:");
        add(kSrWidth, ControlKind::kEdit, "", st::kNumber);
        add(kSrWidthSpin, ControlKind::kSpin, "", st::kWrap);
        add(29539, ControlKind::kStatic, "Height:");
        add(kSrHeight, ControlKind::kEdit, "", st::kNumber);
        add(kSrHeightSpin, ControlKind::kSpin, "", st::kWrap);
        add(29542, ControlKind::kStatic, "After a search:");
        add(kSrAfter, ControlKind::kCombo);
        add(kSrExtraPage, ControlKind::kCheckBox, "Show the additional page");
        add(kSrGroupBox, ControlKind::kCheckBox, "Frame the fields");
        add(kSrCaptionLabel, ControlKind::kStatic, "Frame caption:");
        add(kSrCaption, ControlKind::kEdit);
        add(29554, ControlKind::kStatic, "Columns:");
        add(kSrColumns, ControlKind::kEdit, "", st::kNumber);
        add(kSrColumnsSpin, ControlKind::kSpin, "", st::kWrap);
        add(kSrFields, ControlKind::kListView);
        add(kSrFieldAdd, ControlKind::kButton, "Add...");
        add(kSrFieldEdit, ControlKind::kButton, "Edit...");
        add(kSrFieldDelete, ControlKind::kButton, "Delete");
        add(kSrFieldUp, ControlKind::kButton, "Up");
        add(kSrFieldDown, ControlKind::kButton, "Down");
        add(kSrFolders, ControlKind::kListView);
        add(kSrFolderAdd, ControlKind::kButton, "Add...");
        add(kSrFolderDelete, ControlKind::kButton, "Delete");
        add(kSrFolderUp, ControlKind::kButton, "Up");
        add(kSrFolderDown, ControlKind::kButton, "Down");
        add(kSrFolderAll, ControlKind::kCheckBox, "Every folder");
        add(29586, ControlKind::kCheckBox, "Include subfolders");
        add(29587, ControlKind::kCheckBox, "Include shortcuts");
        add(kSrItemTypes, ControlKind::kListView, "", st::kMultiSelect);
        add(kSrItemTypeAdd, ControlKind::kButton, "Add...");
        add(kSrItemTypeDelete, ControlKind::kButton, "Delete");
        add(kSrItemTypeUp, ControlKind::kButton, "Up");
        add(kSrItemTypeDown, ControlKind::kButton, "Down");
        add(kSrItemTypeAll, ControlKind::kCheckBox, "Limit the item types");
        add(kSrItemTypeSub, ControlKind::kCheckBox, "Include sub-types");
        add(kSrItemTypeChosen, ControlKind::kCheckBox, "Only the types listed");
        add(29598, ControlKind::kCheckBox, "Search every version");
        add(29599, ControlKind::kCheckBox, "Search the contents");
        add(kSrPreview, ControlKind::kButton, "Preview...");
        add.tail(29610, kSrClose, kSrSave);
        return add.done();
    }();
    return tpl;
}

// Compares the bytes of the whole record, so a folder with no name but some other value set still
// counts as occupied.
bool emptyFolder(const FolderId& f)
{
    static const FolderId none{};
    return std::memcmp(&f, &none, sizeof f) == 0;
}

} // namespace

// ---- Rules -----------------------------------------------------------------------------------

int searchFieldCount(const SearchCfg& search)
{
    // The first empty name ends the count, and entries behind a gap are not seen: names in slots
    // 0, 1 and 3 give 2. The other field functions rely on a packed array for this reason.
    int n = 0;
    while (n < kFieldMax && search.aFields[n].achName[0])
        ++n;
    return n;
}

// A field whose name is already present, in any letter case, is replaced where it stands and keeps
// its position; a new name goes behind the last field. Returns the slot used, or -1 when nothing
// was written.
int putSearchField(SearchCfg& search, const PropertyEntry& field)
{
    const int count = searchFieldCount(search);
    const std::string name = fieldText(field.achName);
    int slot = count;
    for (int i = 0; i < count; ++i)
        if (equalNoCase(fieldText(search.aFields[i].achName), name))
            slot = i;
    // A full array leaves slot at kFieldMax unless the name matched, so replacing still works when
    // there is no room to add. An empty name is refused because it would end the count at that
    // slot.
    if (slot >= kFieldMax || name.empty())
        return -1;
    search.aFields[slot] = field;
    return slot;
}

void removeSearchField(SearchCfg& search, int index)
{
    if (index < 0 || index >= kFieldMax)
        return;
    // Closes the gap: A, B, C without index 1 becomes A, C. For the last index the length is zero
    // and nothing moves.
    std::memmove(&search.aFields[index], &search.aFields[index + 1], (kFieldMax - index - 1) * sizeof search.aFields[0]);
    // After the move the last slot still holds its old entry, so it is cleared; in a full array it
    // would otherwise be counted twice.
    search.aFields[kFieldMax - 1] = PropertyEntry{};
}

// The limits are those of the array, not of the fields in use. Callers must keep both indexes on
// filled slots, as moveIn does with the row count, because an empty entry moved forward would cut
// searchFieldCount short.
void swapSearchFields(SearchCfg& search, int a, int b)
{
    if (a >= 0 && b >= 0 && a < kFieldMax && b < kFieldMax)
        std::swap(search.aFields[a], search.aFields[b]);
}

// Takes the first free slot but scans to the end, since a duplicate may stand behind a gap.
// Returns -1 for a name already there in any letter case, for an empty name and for a full array.
int addSearchItemType(SearchCfg& search, const std::string& name)
{
    auto& types = search.library.aachItemTypes;
    int empty = -1;
    for (int i = 0; i < kItemTypeMax; ++i) {
        if (!types[i][0]) {
            if (empty < 0)
                empty = i;
        } else if (equalNoCase(fieldText(types[i]), name)) {
            return -1;
        }
    }
    if (empty >= 0 && !name.empty())
        putField(types[empty], name);
    return name.empty() ? -1 : empty;
}

// Moves the later names down by one and zeroes the last, so the names stay packed and rows keep
// matching slots. An index outside the array changes nothing.
void removeSearchItemType(SearchCfg& search, int index)
{
    auto& types = search.library.aachItemTypes;
    if (index < 0 || index >= kItemTypeMax)
        return;
    std::memmove(types[index], types[index + 1], (kItemTypeMax - index - 1) * sizeof types[0]);
    std::memset(types[kItemTypeMax - 1], 0, sizeof types[0]);
}

int putSearchFolder(SearchCfg& search, const FolderId& folder)
{
    auto& folders = search.library.aFolders;
    int empty = -1;
    for (int i = 0; i < kFolderMax; ++i) {
        if (emptyFolder(folders[i])) {
            if (empty < 0)
                empty = i;
        } else if (vyxdmobj_FolderIdsAreSame(&folders[i], &folder)) {
            // A folder that is already listed is overwritten rather than refused, so its details
            // are renewed while its position stays. The returned index lets the caller treat this
            // like an added folder.
            folders[i] = folder;
            return i;
        }
    }
    // With no match and no free slot, empty is still -1, which tells the caller that the array is
    // full.
    if (empty >= 0)
        folders[empty] = folder;
    return empty;
}

// A stored 0 means that no size was set, and the editor shows kSearchShownForZero in its place.
LONG shownSearchSize(LONG stored) { return stored == 0 ? kSearchShownForZero : stored; }

// A typed 0 becomes the same value that shownSearchSize displays for 0, and skips the limits.
// Other numbers are pulled to the nearest limit rather than refused.
LONG storedSearchSize(LONG typed)
{
    return typed == 0 ? kSearchShownForZero : std::clamp<LONG>(typed, kSearchSizeLow, kSearchSizeHigh);
}

// An empty choice of 0 becomes two columns; other numbers are held between 1 and 4, so 9 gives 4
// and -3 gives 1. onInitDialog shows a stored 0 as 2 as well.
LONG storedSearchColumns(LONG typed) { return typed == 0 ? 2 : std::clamp<LONG>(typed, 1, 4); }

// ---- The dialog ------------------------------------------------------------------------------

SearchDialog::SearchDialog(ClientLib* lib, SearchCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(searchTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kSrSave,
                   kSrClose)
{
}

LONG SearchDialog::libType() const { return lib_->session.hdr.libType; }

// Falls back to the name itself when the property is not in the list or has no display name, so a
// field of a property that is gone still shows something.
std::string SearchDialog::displayOf(const std::string& name) const
{
    for (const NameEntry& p : properties_)
        if (equalNoCase(fieldText(p.achName), name))
            return p.achDisplayName[0] ? fieldText(p.achDisplayName) : name;
    return name;
}

bool SearchDialog::onInitDialog()
{
    // The library is activated before the property names are fetched, and the result is handed on
    // to readStored below.
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 29501 : mode_ == kModeEdit ? 29502 : mode_ == kModeView ? 29503 : 29500;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kSrName, mode_ != kModeEdit);
    // For these two library types the defined properties are filtered down to the searchable ones.
    // Other types take the list from propertyNames without a filter here.
    if (libType() == vyxLibTypeBrixomDS || libType() == vyxLibTypeHoldfastMgr) {
        properties_ = definedProperties(
            [&](const std::string& name, DWORD bits) {
                return vyxdmobj_DocPropDefIsSearchable(libType(), bits, name.c_str());
            });
    } else {
        properties_ = propertyNames();
    }
    plat::Control* fields = control(kSrFields);
    // The width is estimated from the heading, 8 for each character plus 16, so a heading of ten
    // characters gets 96. fillFields widens the columns later.
    for (UINT header = 29515; header <= 29518; ++header)
        fields->addColumn(areaString(header), static_cast<int>(areaString(header).size()) * 8 + 16);
    // Each item carries its own number as data, and that number is what goes into bits 4 to 7 of
    // the display flags.
    for (DWORD after = 0; after <= 2; ++after)
        control(kSrAfter)->addItem(areaString(29520 + after), after);
    control(kSrAfter)->setSelection(0);
    // Each entry holds the lowest, the highest and the starting value. A new search keeps the
    // starting values; in other modes the stored sizes replace them below.
    const std::pair<int, std::array<int, 3>> spins[] = {
        {kSrWidthSpin, {kSearchSizeLow, kSearchSizeHigh, kSearchWidthStart}},
        {kSrHeightSpin, {kSearchSizeLow, kSearchSizeHigh, kSearchHeightStart}},
        {kSrColumnsSpin, {1, 4, 1}}};
    for (const auto& [spin, r] : spins) {
        control(spin)->setRange(r[0], r[1]);
        control(spin)->setValue(r[2]);
        setItemText(spin - 1, std::to_string(r[2]));
    }
    // These captions serve a new search. For a stored one they are overwritten below, also where
    // the stored caption is empty.
    const std::pair<int, const char*> labels[] = {{kSrSearchLabel, "Search"}, {kSrDoneLabel, "Done"},
                                                  {kSrSaveText, "Save..."}, {kSrLoadText, "Load..."},
                                                  {kSrClearText, "Clear All"}};
    for (const auto& [edit, text] : labels)
        setItemText(edit, text);
    // The record's texts are written with a size of 33, which is 32 characters and the terminator.
    for (int edit : {kSrTitle, kSrSearchLabel, kSrDoneLabel, kSrSaveText, kSrLoadText, kSrClearText, kSrCaption})
        control(edit)->setTextLimit(32);
    if (libType() == vyxLibTypeVelcorDoc)
        control(kSrFolders)->addColumn(areaString(29530), 200);
    if (libType() == vyxLibTypeHoldfastMgr)
        control(kSrItemTypes)->addColumn(areaString(29540), 200);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kSrName)->handle(), libType());
    control(kSrDescription)->setTextLimit(kDescriptionLimit);
    buildTabs(false);
    // Set before the read and in each mode, so a new search carries the session's library type
    // too.
    search()->hdr.libType = libType();
    if (!readStored(activated))
        return true;
    const SearchCfg& s = *search();
    if (mode_ != kModeNew) {
        setItemText(kSrName, fieldText(s.hdr.achName));
        setItemText(kSrDescription, fieldText(s.achDescription));
        const std::pair<int, const char*> texts[] = {{kSrTitle, s.achTitle}, {kSrSearchLabel, s.achSearchCaption},
                                                     {kSrDoneLabel, s.achCancelCaption}, {kSrSaveText, s.achSaveCaption},
                                                     {kSrLoadText, s.achOpenCaption}, {kSrClearText, s.achClearCaption}};
        for (const auto& [edit, text] : texts)
            setItemText(edit, fieldText(text, 33));
        // The order of this array is the order of bits 0 to 3, and readPages repeats it. Flags of
        // 0x25 tick Resizable and Load (bits 0 and 2) and select choice 2 from the upper four
        // bits.
        const int checks[] = {kSrResizable, kSrSaveShown, kSrLoadShown, kSrClearShown};
        for (int bit = 0; bit < 4; ++bit)
            setChecked(checks[bit], (s.dwDisplayFlags >> bit) & 1u);
        selectByData(kSrAfter, (s.dwDisplayFlags & kAfterBits) >> kAfterShift);
        const std::pair<int, LONG> sizes[] = {{kSrWidthSpin, shownSearchSize(s.lWidth)},
                                              {kSrHeightSpin, shownSearchSize(s.lHeight)},
                                              {kSrColumnsSpin, s.lColumns == 0 ? 2 : s.lColumns}};
        for (const auto& [spin, value] : sizes) {
            control(spin)->setValue(static_cast<int>(value));
            setItemText(spin - 1, std::to_string(value));
        }
        setChecked(kSrExtraPage, (s.dwFormFlags >> 1) & 1u);
        setChecked(kSrGroupBox, s.dwFormFlags & 1u);
        setItemText(kSrCaption, fieldText(s.achGroupBoxCaption, 33));
        // Library types without a scope page also come through here with five boxes, which stay
        // hidden. readPages uses a scope of 0 for them, so their bits are not written back.
        const int scope = libType() == vyxLibTypeVelcorDoc ? 3 : 5;
        const int first = libType() == vyxLibTypeVelcorDoc ? kSrFolderAll : kSrItemTypeAll;
        for (int bit = 0; bit < scope; ++bit)
            setChecked(first + bit, (s.dwLibraryFlags >> bit) & 1u);
        showReplica(29611, 29613);
        buildTabs((s.hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    // The lists are filled before showPage because it ends in updateButtons, which decides by row
    // counts and selection.
    fillFields();
    fillScope();
    showPage();
    return true;
}

void SearchDialog::buildTabs(bool replicated)
{
    if (libType() == vyxLibTypeVelcorDoc || libType() == vyxLibTypeHoldfastMgr)
        buildPageTabs(kSrTabs, {kFormPage, kFieldsPage, kScopePage}, kReplicaPage, replicated);
    else
        buildPageTabs(kSrTabs, {kFormPage, kFieldsPage}, kReplicaPage, replicated);
    // No tab has this index, so the next showPage lays out its page even if the selected tab is
    // the one it showed before.
    page_ = -1;
}

// Does two jobs: a changed tab swaps the visible range of controls, and each call brings the
// enabled states up to date. Pages are recognised by their tab text, and the scope text stands for
// the folder page or the item type page depending on the library type.
void SearchDialog::showPage()
{
    const int selected = control(kSrTabs)->selection();
    if (selected != page_) {
        page_ = selected;
        showRange(29520, 29614, false);
        const std::string tab = selectedTab(kSrTabs);
        if (equalNoCase(tab, areaString(kFormPage)))
            showRange(29520, 29544, true);
        else if (equalNoCase(tab, areaString(kFieldsPage)))
            showRange(29550, 29563, true);
        else if (equalNoCase(tab, areaString(kScopePage)) && libType() == vyxLibTypeVelcorDoc)
            showRange(29580, 29588, true);
        else if (equalNoCase(tab, areaString(kScopePage)))
            showRange(29590, 29601, true);
        else if (equalNoCase(tab, areaString(kReplicaPage)))
            showRange(29610, 29614, true);
    }
    enableControl(kSrSaveText, isChecked(kSrSaveShown) == 1);
    enableControl(kSrLoadText, isChecked(kSrLoadShown) == 1);
    enableControl(kSrClearText, isChecked(kSrClearShown) == 1);
    enableControl(kSrCaptionLabel, isChecked(kSrGroupBox) == 1);
    enableControl(kSrCaption, isChecked(kSrGroupBox) == 1);
    // Must come before updateButtons, which reads from the item type list whether it is enabled.
    applyItemTypeChecks();
    updateButtons();
}

void SearchDialog::applyItemTypeChecks()
{
    if (libType() != vyxLibTypeHoldfastMgr)
        return;
    // The list is open unless the types are limited and "Only the types listed" is off. In that
    // one case the sub-types box is cleared as well as disabled. The names in the record stay as
    // they are and come back into use when the list opens again.
    bool listOn = true;
    if (isChecked(kSrItemTypeAll) == 1) {
        listOn = isChecked(kSrItemTypeChosen) == 1;
        if (!listOn)
            setChecked(kSrItemTypeSub, 0);
    }
    enableControl(kSrItemTypeSub, listOn);
    enableControl(kSrItemTypes, listOn);
}

// Rows are added in array order without skipping any, because the edit, delete and move commands
// use the row number as the index into aFields.
void SearchDialog::fillFields()
{
    plat::Control* list = control(kSrFields);
    list->clearItems();
    const SearchCfg& s = *search();
    for (int i = 0; i < searchFieldCount(s); ++i) {
        const PropertyEntry& f = s.aFields[i];
        const int row = list->addItem(displayOf(fieldText(f.achName)));
        list->setItemText(row, 1, fieldText(f.achText));
        // Types 1 to 8 map to strings 21425 to 21432, so type 3 reads 21427. A type outside that
        // range leaves the cell blank.
        if (f.lType >= 1 && f.lType <= 8)
            list->setItemText(row, 2, areaString(21425 + f.lType - 1));
        // The operator is a part of the flags, shifted down to a plain number. Values 0 to 8 have
        // a string from 21460 on; higher ones leave the column empty.
        const DWORD op = (f.dwFlags & kFieldOperatorMask) >> kFieldOperatorShift;
        if (op <= 8)
            list->setItemText(row, 3, areaString(21460 + op));
    }
    widenColumns(list);
}

// Empty slots are skipped, so row and slot agree only while the filled slots stand together at the
// front. Adding to the first free slot and closing the gap on removal keep it that way.
void SearchDialog::fillScope()
{
    const SearchCfg& s = *search();
    if (libType() == vyxLibTypeVelcorDoc) {
        plat::Control* list = control(kSrFolders);
        list->clearItems();
        for (const FolderId& f : s.library.aFolders)
            if (!emptyFolder(f))
                list->addItem(fieldText(f.achName));
    } else if (libType() == vyxLibTypeHoldfastMgr) {
        plat::Control* list = control(kSrItemTypes);
        list->clearItems();
        for (const auto& name : s.library.aachItemTypes)
            if (name[0])
                list->addItem(fieldText(name));
    }
}

void SearchDialog::updateButtons()
{
    // Looks only at the first selected row, as moveIn does. With three rows and the first one
    // selected, Up is off and Down is on. The selection is returned so that the caller can decide
    // about the other buttons.
    const auto neighbours = [&](int listId, int up, int down, bool on) {
        const plat::Control* list = control(listId);
        const std::vector<int> sel = list->selectedItems();
        const int rows = list->itemCount();
        enableControl(up, on && rows >= 2 && !sel.empty() && sel.front() > 0);
        enableControl(down, on && rows >= 2 && !sel.empty() && sel.front() < rows - 1);
        return sel;
    };
    const std::vector<int> fields = neighbours(kSrFields, kSrFieldUp, kSrFieldDown, true);
    enableControl(kSrFieldAdd, control(kSrFields)->itemCount() < kFieldMax);
    enableControl(kSrFieldEdit, fields.size() == 1);
    enableControl(kSrFieldDelete, !fields.empty());
    if (libType() == vyxLibTypeVelcorDoc) {
        const bool all = isChecked(kSrFolderAll) == 1;
        const std::vector<int> sel = neighbours(kSrFolders, kSrFolderUp, kSrFolderDown, !all);
        // Deleting depends on the selection alone, while adding and moving also stop when "Every
        // folder" is ticked.
        enableControl(kSrFolderDelete, !sel.empty());
        enableControl(kSrFolderAdd, !all && control(kSrFolders)->itemCount() < kFolderMax);
    } else if (libType() == vyxLibTypeHoldfastMgr) {
        // Uses the state that applyItemTypeChecks left on the list, so the rule about the check
        // boxes stands in one place.
        const bool on = control(kSrItemTypes)->isEnabled();
        const std::vector<int> sel = neighbours(kSrItemTypes, kSrItemTypeUp, kSrItemTypeDown, on);
        enableControl(kSrItemTypeAdd, on && control(kSrItemTypes)->itemCount() < kItemTypeMax);
        enableControl(kSrItemTypeDelete, on && !sel.empty());
    }
    // Has to stay last, since the lines above and showPage enable controls without looking at the
    // mode. The three lists are spared so that their rows can still be looked through.
    if (mode_ == kModeView)
        disableRange(29502, 29614, {kSrClose, kSrFields, kSrFolders, kSrItemTypes});
}

void SearchDialog::editField(int index)
{
    SearchCfg& s = *search();
    // The field dialog works on a copy, so leaving it without OK does not change the record. A
    // negative index starts from an empty entry and means a new field.
    PropertyEntry entry = index >= 0 ? s.aFields[index] : PropertyEntry{};
    FormFieldDialog dialog(&entry, properties_, kFieldModeSearch, libType(), lib_);
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    // An edited field returns to its own slot, even under a changed name. A new one goes through
    // putSearchField, which replaces a field of the same name or refuses when the array is full;
    // after a refusal the list needs no refill.
    if (index >= 0)
        s.aFields[index] = entry;
    else if (putSearchField(s, entry) < 0)
        return;
    fillFields();
}

void SearchDialog::onCommand(UINT id)
{
    SearchCfg& s = *search();
    const auto moveIn = [&](int listId, int delta, auto swap) {
        plat::Control* list = control(listId);
        const std::vector<int> sel = list->selectedItems();
        if (sel.empty())
            return;
        // Only the first selected row moves, by one place. A step past either end is dropped
        // before the record or the list is touched.
        const int at = sel.front(), to = at + delta;
        if (to < 0 || to >= list->itemCount())
            return;
        swap(at, to);
        // The texts are exchanged cell by cell instead of refilling the list, which lets the
        // selection follow the moved row below. The max covers a list that reports no columns,
        // whose single text still has to move.
        for (int c = 0; c < std::max(1, list->columnCount()); ++c) {
            const std::string t = list->itemText(at, c);
            list->setItemText(at, c, list->itemText(to, c));
            list->setItemText(to, c, t);
        }
        list->setItemSelected(at, false);
        list->setItemSelected(to, true);
    };
    const auto removeSelected = [&](int listId, auto remove) {
        plat::Control* list = control(listId);
        std::vector<int> sel = list->selectedItems();
        // Goes from the last selected row to the first, so a removal does not shift the rows still
        // to come: with 1 and 3 selected, 3 goes before 1. This relies on selectedItems giving the
        // rows in rising order. Record and list lose the same index in each round.
        for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
            remove(*it);
            list->deleteItem(*it);
        }
    };
    switch (id) {
    case kSrFieldAdd:
        if (searchFieldCount(s) < kFieldMax)
            editField(-1);
        break;
    case kSrFieldEdit:
        // Checked again here because a double click reaches this command through onEvent, without
        // passing the button and its enabled state.
        if (control(kSrFields)->selectedItems().size() == 1)
            editField(control(kSrFields)->selectedItems().front());
        break;
    case kSrFieldDelete: removeSelected(kSrFields, [&](int i) { removeSearchField(s, i); }); break;
    case kSrFieldUp:
    case kSrFieldDown:
        moveIn(kSrFields, id == kSrFieldUp ? -1 : 1, [&](int a, int b) { swapSearchFields(s, a, b); });
        break;
    case kSrFolderAdd: addFolder(); break;
    case kSrPreview: preview(); return;
    case kSrFolderDelete:
        removeSelected(kSrFolders, [&](int i) {
            // Same closing of the gap as in removeSearchField, done without a range check: the
            // index comes from a selected row, and fillScope adds no more rows than there are
            // slots.
            std::memmove(&s.library.aFolders[i], &s.library.aFolders[i + 1], (kFolderMax - i - 1) * sizeof(FolderId));
            s.library.aFolders[kFolderMax - 1] = FolderId{};
        });
        break;
    case kSrFolderUp:
    case kSrFolderDown:
        moveIn(kSrFolders, id == kSrFolderUp ? -1 : 1,
               [&](int a, int b) { std::swap(s.library.aFolders[a], s.library.aFolders[b]); });
        break;
    case kSrItemTypeAdd: {
        utlVyxList chosen{};
        if (SUCCEEDED(vyxcfgutil_CfgNameList(&chosen, kItemTypeMax, kItemTypeObjects, 1, 0, 0, nullptr, 1, lib_,
                                             handle()))) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&chosen, sizeof(NameEntry));
            const auto* names = vyxutil_utlVyxListItems<NameEntry>(chosen);
            // The results are not looked at: names already present, and those for which no slot is
            // left, are simply passed over. The list is then refilled from the record.
            for (DWORD i = 0; i < count; ++i)
                addSearchItemType(s, fieldText(names[i].achName));
        }
        // Called after a failed or cancelled choice too; the list was zeroed at the start for
        // that.
        vyxdmobj_NameListFree(&chosen);
        fillScope();
        break;
    }
    case kSrItemTypeDelete:
        removeSelected(kSrItemTypes, [&](int i) { removeSearchItemType(s, i); });
        break;
    case kSrItemTypeUp:
    case kSrItemTypeDown:
        moveIn(kSrItemTypes, id == kSrItemTypeUp ? -1 : 1, [&](int a, int b) {
            std::swap(s.library.aachItemTypes[a], s.library.aachItemTypes[b]);
        });
        break;
    case kSrSaveShown:
    case kSrLoadShown:
    case kSrClearShown:
    case kSrGroupBox:
    case kSrFolderAll:
    case kSrItemTypeAll:
    // Setting page_ to the current tab makes showPage skip the layout and only renew the enabled
    // states. It ends in updateButtons, so this case returns instead of reaching the call below.
    case kSrItemTypeChosen: page_ = control(kSrTabs)->selection(); showPage(); return;
    default: EditorDialog::onCommand(id); return;
    }
    updateButtons();
}

void SearchDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == kSrTabs)
            showPage();
        else if (e.controlId == kSrFields || e.controlId == kSrFolders || e.controlId == kSrItemTypes)
            updateButtons();
    } else if (e.kind == plat::ControlEvent::kValueChanged &&
               (e.controlId == kSrWidthSpin || e.controlId == kSrHeightSpin || e.controlId == kSrColumnsSpin)) {
        // readPages takes the numbers from the edits, not from the spins, so a spin's new value
        // has to be written into its edit.
        setItemText(e.controlId - 1, std::to_string(control(e.controlId)->value()));
    } else if (e.kind == plat::ControlEvent::kDoubleClicked && e.controlId == kSrFields && mode_ != kModeView) {
        // The field list stays enabled in view mode and this call goes past the disabled Edit
        // button, so the condition above must test the mode itself.
        onCommand(kSrFieldEdit);
    }
    plat::Dialog::onEvent(e);
}

void SearchDialog::addFolder()
{
    auto path = std::make_unique<FolderLink>();
    if (!chooseFolderPath(*path, kSelectCabinet))
        return;
    // The last node of the path is the chosen folder: a path of three nodes gives aNodes[2]. The
    // count is held to the array size, and chooseFolderPath must have delivered at least one node
    // when it returns true.
    FolderId folder = path->aNodes[std::min<LONG>(path->lNodeCount, kFolderLinkMaxNodes) - 1];
    folder.lLibType = vyxLibTypeVelcorDoc;
    // A result of -1 means that there was no room; the record is unchanged and the list can stay
    // as it is.
    if (putSearchFolder(*search(), folder) >= 0)
        fillScope();
}

// The preview works on the record itself, so the controls are read into it first and stay there
// without being stored. Nothing is shown in view mode or when readPages refuses the name.
void SearchDialog::preview()
{
    if (mode_ == kModeView || !readPages())
        return;
    vyxclientdlg_cmdSearchPreview(record_, lib_, handle());
    const SearchCfg& s = *search();
    // Shows the sizes as the record now holds them, so a number that readPages pulled to a limit
    // appears corrected in both the spin and its edit.
    for (const auto& [spin, value] : {std::pair{kSrWidthSpin, s.lWidth}, std::pair{kSrHeightSpin, s.lHeight}}) {
        const LONG shown = shownSearchSize(value);
        control(spin)->setValue(static_cast<int>(shown));
        setItemText(spin - 1, std::to_string(shown));
    }
}

// View mode counts as saved with nothing written. Otherwise store runs only after readPages has
// accepted the name.
bool SearchDialog::save()
{
    if (mode_ == kModeView)
        return true;
    return readPages() && store();
}

bool SearchDialog::readPages()
{
    SearchCfg& s = *search();
    // Bit 0 is the frame and bit 1 the additional page. The other bits are kept from the record.
    s.dwFormFlags = (s.dwFormFlags & ~3u) | (isChecked(kSrGroupBox) == 1 ? 1u : 0u) |
                    (isChecked(kSrExtraPage) == 1 ? 2u : 0u);
    putField(s.achGroupBoxCaption, 33, itemText(kSrCaption).substr(0, 32));
    s.lColumns = storedSearchColumns(numberOf(kSrColumns));
    // Three bits for folders, five for item types and none for other libraries, whose
    // dwLibraryFlags then pass through unchanged.
    const int scope = libType() == vyxLibTypeVelcorDoc ? 3 : libType() == vyxLibTypeHoldfastMgr ? 5 : 0;
    const int first = libType() == vyxLibTypeVelcorDoc ? kSrFolderAll : kSrItemTypeAll;
    for (int bit = 0; bit < scope; ++bit)
        s.dwLibraryFlags = (s.dwLibraryFlags & ~(1u << bit)) | (isChecked(first + bit) == 1 ? 1u << bit : 0u);
    // A refused name stops here. The form flags, frame caption, columns and scope bits are by then
    // already in the record, but save does not go on to store them.
    if (!takeName(kSrName))
        return false;
    putField(s.achDescription, itemText(kSrDescription));
    const std::pair<int, char*> texts[] = {{kSrTitle, s.achTitle}, {kSrSearchLabel, s.achSearchCaption},
                                           {kSrDoneLabel, s.achCancelCaption}, {kSrSaveText, s.achSaveCaption},
                                           {kSrLoadText, s.achOpenCaption}, {kSrClearText, s.achClearCaption}};
    for (const auto& [edit, text] : texts)
        putField(text, 33, itemText(edit));
    // Clears the low eight bits, four boxes and the choice, and keeps the rest. With 0x100 left
    // over, Resizable and Save ticked and choice 1 selected, the result is 0x100 + 0x3 + 0x10 =
    // 0x113.
    DWORD flags = s.dwDisplayFlags & ~(0xFu | kAfterBits);
    const int checks[] = {kSrResizable, kSrSaveShown, kSrLoadShown, kSrClearShown};
    for (int bit = 0; bit < 4; ++bit)
        if (isChecked(checks[bit]) == 1)
            flags |= 1u << bit;
    // The mask holds the choice to four bits, so it cannot spill into the flags above bit 7.
    s.dwDisplayFlags = flags | ((selectedData(kSrAfter, 0) & 0xF) << kAfterShift);
    s.lWidth = storedSearchSize(numberOf(kSrWidth));
    s.lHeight = storedSearchSize(numberOf(kSrHeight));
    return true;
}

void searchExpand(CfgNode* node)
{
    CfgNode links = folderNode(node, kNodeListLinks, 31161, vyxDmObjTypeCvlLinkCfg);
    // Clears the editable mark that folderNode may have set, before the node is added under the
    // search.
    links.editable = 0;
    vyxcfgutil_cfgobjAddToList(&links, node);
}

int searchCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // The lambda captures nothing and has the same parameters as runRoleEditor, so both families
    // share editorFamilyCommand. The record and dialog types are fixed here and must belong
    // together, since SearchDialog casts its record to SearchCfg.
    return editorFamilyCommand(tree, node, command, kNodeSearches,
                               [](ClientLib* lib, CfgNode* n, LONG mode, plat::HWND owner) {
                                   return runRecordEditor<SearchCfg, SearchDialog>(lib, n, mode, owner,
                                                                                   vyxDmObjTypeSearchCfg);
                               },
                               false);
}

} // namespace cfgtw
