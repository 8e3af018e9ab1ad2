// client/dialogs/searchpages.cpp — the content and library criteria pages of
// the search dialogs.

#include "client/dialogs/searchpages.h"

#include "interfaces/cfgutilexports.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/docid.h"
#include "core/util/filepath.h"
#include "core/util/vyxlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cldlg {

// A zero stands for a control the set does not have, and createControls skips it. The three
// content rows are picked by library type, and only the middle one has ids for order and distance.
// The last two numbers of a row bound the id range that showPage switches, so a control numbered
// outside that range would not appear or disappear with its page.
const SearchPageIds kSearchDialogPageIds{
    {
        {13870, 13871, 0, 0, 0, 0, 13875, 13876, 13870, 13880},
        {13890, 13891, 13896, 13897, 13901, 13902, 13906, 13907, 13890, 13911},
        {13920, 13921, 0, 0, 0, 0, 13925, 13926, 13920, 13930},
    },
    {13826, 13827, 13828, 13829, 13830, 13831, 0, 13825, 13832},
    {13850, 13851, 13852, 13853, 13854, 13855, 13856, 13850, 13857},
};
// Zeros sit in the same places as in the set above, so the code below takes the same branches for
// both dialogs and only the ids differ.
const SearchPageIds kPowerSearchPageIds{
    {
        {14020, 14021, 0, 0, 0, 0, 14025, 14026, 14020, 14030},
        {14040, 14041, 14046, 14047, 14051, 14052, 14056, 14057, 14040, 14061},
        {14070, 14071, 0, 0, 0, 0, 14076, 14077, 14070, 14081},
    },
    {13981, 13982, 13983, 13984, 13985, 13986, 0, 13980, 13987},
    {14000, 14001, 14002, 14003, 14004, 14005, 14006, 14000, 14007},
};

namespace {

using plat::ControlKind;
using plat::ControlRect;
using plat::ControlTemplate;

// These four are text ids handed to text(), not control ids. 13820 and 13821 also occur as control
// ids in the search dialog, so the two uses must not be mixed up.
constexpr UINT kOrderExactId = 13820;
constexpr UINT kOrderRangeId = 13821;
constexpr UINT kCabinetHeadingId = 13840;
constexpr UINT kItemTypeHeadingId = 13841;
// Each number becomes both the text and the item data of a distance entry. The first one is the
// opening selection, so the order matters.
constexpr int kDistances[] = {0, 3, 5, 10, 20, 50, 100, 200};
// Fallbacks for collectContent when a box is missing or has no selected entry. They are not the
// opening values: prepareContentCombos starts the boxes on Exact and on distance 0.
constexpr int kDefaultOrder = 1;
constexpr int kDefaultDistance = 5;

constexpr int kPageLabelHeight = 13;
constexpr int kPageLineHeight = 23;
constexpr int kPageGap = 4;
constexpr int kPageButtonWidth = 75;
constexpr int kPageCheckHeight = 17;

constexpr const char* kCabinetDialogLibrary = "QanClCmd";
constexpr const char* kNameListLibrary = "QanCfgUt";
constexpr LONG kItemTypeConfigKind = 37;


// A folder counts as empty when it has neither a repository id nor a local id. A name alone does
// not make it an entry, and a zeroed slot is empty by this test.
bool pagesFolderEmpty(const FolderId& f) noexcept
{
    return f.achRepositoryId[0] == '\0' && f.achLocalId[0] == '\0';
}

plat::ControlFont pagesFont()
{
    return plat::ControlFont{"DejaVu Sans", -11, 400};
}

// A library loaded by name from this module's folder for one call.
template <class Function, class Call>
bool callLibrary(const char* library, plat::ExportName<Function> function, Call&& call)
{
    // Only the address of this variable is used: it lies inside this module, which lets the module
    // handle be found without knowing the module's name.
    static const int anchor = 0;
    const plat::ModuleHandle module = vyxutil_fileLoadDLL(library, plat::moduleOfAddress(&anchor));
    if (!module)
        return false;
    const Function f = plat::moduleFunction(module, function);
    if (f)
        call(f);
    // The library is gone after this, so the call must finish its work inside the callback and
    // keep no pointer to the library's code or static data. The result is true only if the export
    // was found, and says nothing about what the call itself achieved.
    plat::unloadModule(module);
    return f != nullptr;
}

} // namespace

// The criteria area is read as a row of fixed-size slots, the slot for an index starting at index
// times the slot size. The length is bounded by the slot because a name that fills it completely
// has no terminating zero.
std::string recordItemType(const VyxSearch& search, int index)
{
    const char* slot = reinterpret_cast<const char*>(search.libCriteria) + kLibCriteriaItemTypeSize * index;
    return std::string(slot, strnlen(slot, kLibCriteriaItemTypeSize));
}

void setRecordItemType(VyxSearch& search, int index, const std::string& name)
{
    // The record's shelf hold 15 characters: a longer name is cut.
    copyText(reinterpret_cast<char*>(search.libCriteria) + kLibCriteriaItemTypeSize * index, kLibCriteriaItemTypeSize,
             name.c_str());
}

// Cabinets and item types lie over the same bytes of the record. Writing one kind destroys the
// other, so the library type has to decide which view is used.
FolderId* recordCabinets(VyxSearch& search)
{
    return reinterpret_cast<FolderId*>(search.libCriteria);
}

// Falls back from the name to the repository id and then to the local id, so a folder that passes
// the empty test still has something to show in the list.
std::string cabinetDisplayName(const FolderId& cabinet)
{
    if (cabinet.achName[0])
        return cabinet.achName;
    return cabinet.achRepositoryId[0] ? cabinet.achRepositoryId : cabinet.achLocalId;
}

// A library type outside 1 to 3 gets the first set, which keeps the index in range: type 2 reads
// content[1], while 0 or 4 reads content[0].
const ContentIds& SearchPages::contentIds() const
{
    const LONG t = libType_ >= 1 && libType_ <= 3 ? libType_ : 1;
    return ids_.content[t - 1];
}

// Null means the library type has no criteria list, and the library methods then do nothing.
// Callers compare the result with the address of ids_.cabinets to tell cabinets from item types,
// so it must point into ids_ and not at a copy.
const LibraryListIds* SearchPages::listIds() const
{
    if (libType_ == vyxLibTypeVelcorDoc)
        return &ids_.cabinets;
    if (libType_ == vyxLibTypeHoldfastMgr)
        return &ids_.itemTypes;
    return nullptr;
}

// Makes the controls for the current library type only, hidden until showPage turns them on. An id
// that already has a control is left alone, so a repeated call neither duplicates controls nor
// loses what was entered in them.
void SearchPages::createControls()
{
    const ContentIds& c = contentIds();
    auto add = [&](int id, ControlKind kind, const std::string& caption, DWORD style = 0) {
        if (id == 0 || window_.control(id))
            return;
        if (plat::Control* made = window_.addControl(ControlTemplate(id, kind, caption, style | plat::style::kHidden)))
            made->setFont(pagesFont());
    };
    add(c.textHead, ControlKind::kStatic, text(13834, "Text"));
    add(c.linkHead, ControlKind::kStatic, text(13837, "Link"));
    if (c.orderHead) {
        add(c.orderHead, ControlKind::kStatic, text(13835, "Order"));
        add(c.distanceHead, ControlKind::kStatic, text(13836, "Distance"));
    }
    for (int r = 0; r < kContentRows; ++r) {
        add(c.firstText + r, ControlKind::kEdit, "");
        add(c.firstLink + r, ControlKind::kCombo, "");
        if (c.orderHead) {
            add(c.firstOrder + r, ControlKind::kCombo, "");
            add(c.firstDistance + r, ControlKind::kCombo, "", plat::style::kEditableCombo);
        }
    }
    if (const LibraryListIds* l = listIds()) {
        const bool cabinets = l == &ids_.cabinets;
        add(l->list, ControlKind::kListView, "", plat::style::kMultiSelect);
        add(l->add, ControlKind::kButton, text(13842, "Add..."));
        add(l->remove, ControlKind::kButton, text(13843, "Remove"));
        add(l->up, ControlKind::kButton, text(13844, "Up"));
        add(l->down, ControlKind::kButton, text(13845, "Down"));
        add(l->all, ControlKind::kCheckBox, cabinets ? text(13846, "All cabinets") : text(13847, "All item types"));
        if (!cabinets)
            add(l->caseInsensitive, ControlKind::kCheckBox, text(13848, "Case-insensitive"));
        // The list's one column, fitted to its heading.
        if (plat::Control* list = control(l->list); list && list->columnCount() == 0) {
            // The width is estimated from the number of bytes in the heading: "Cabinets" gives 8 *
            // 7 + 12 = 68. The column count test above keeps a second call from adding another
            // column.
            const std::string heading =
                cabinets ? text(kCabinetHeadingId, "Cabinets") : text(kItemTypeHeadingId, "Item types");
            list->addColumn(heading, static_cast<int>(heading.size()) * 7 + 12);
        }
    }
}

// Refills the boxes from scratch and returns them to their first entry, so earlier choices are
// lost. The item data carries the code that the record works with, which leaves collectContent and
// fillContent independent of the displayed wording for link and order.
void SearchPages::prepareContentCombos()
{
    const ContentIds& c = contentIds();
    for (int r = 0; r < kContentRows; ++r) {
        if (plat::Control* link = control(c.firstLink + r)) {
            link->clearItems();
            link->addItem(linkDisplay(1), 1);
            link->addItem(linkDisplay(2), 2);
            link->setSelection(0);
        }
        // Without an order heading the first order and distance ids are 0, and adding the row
        // number would give ids that do not belong to this page.
        if (!c.orderHead)
            continue;
        if (plat::Control* order = control(c.firstOrder + r)) {
            order->clearItems();
            order->addItem(text(kOrderExactId, "Exact"), 0);
            order->addItem(text(kOrderRangeId, "Range"), 1);
            order->setSelection(0);
        }
        if (plat::Control* distance = control(c.firstDistance + r)) {
            distance->clearItems();
            for (int d : kDistances)
                distance->addItem(std::to_string(d), static_cast<DWORD>(d));
            distance->setSelection(0);
        }
    }
}

// Replaces the record's content criteria with what the page shows. The old list is freed first,
// since otherwise a second search would append its rows to those of the first.
void SearchPages::collectContent(VyxSearch& search)
{
    vyxdmobj_VyxQueryCriteriaListFree(&search.contents);
    const ContentIds& c = contentIds();
    for (int r = 0; r < kContentRows; ++r) {
        VyxCriteria row{};
        const plat::Control* textBox = control(c.firstText + r);
        // Text beyond 256 characters is dropped, and a missing box counts as blank text.
        CRIT_SET(row, achValue, textBox ? textBox->text().substr(0, 256) : std::string());
        const plat::Control* link = control(c.firstLink + r);
        const int linkSelected = link ? link->selection() : -1;
        // The item data, not the shown text, is turned into the record's link word. With no
        // selection, link code 1 is used.
        CRIT_SET(row, achLogical1, linkText(linkSelected >= 0 ? static_cast<int>(link->itemData(linkSelected)) : 1));
        if (libType_ == vyxLibTypeBrixomDS) {
            const plat::Control* order = control(c.firstOrder + r);
            const int o = order ? order->selection() : -1;
            row.lOrder = o >= 0 ? static_cast<LONG>(order->itemData(o)) : kDefaultOrder;
            const plat::Control* distance = control(c.firstDistance + r);
            const int d = distance ? distance->selection() : -1;
            row.lDistance = d >= 0 ? std::atoi(distance->itemText(d).c_str()) : kDefaultDistance;
        }
        CRIT_SET(row, achSearchOp, "like");
        // Blank rows are left out, so the list has no gaps: text in the first and third rows gives
        // two criteria, which fillContent later shows in the first and second rows.
        if (row.achValue[0] == '\0')
            continue;
        vyxdmobj_VyxQueryCriteriaListAdd(&search.contents, &row);
    }
    // This waits until the list is complete, because skipped blank rows mean that the last
    // criterion need not come from the last row of the page.
    clearLastLinks(search.contents);
}

// Criteria beyond the number of rows on the page are not shown. Rows for which there is no
// criterion keep their present contents, so a caller that wants only the record's values has to
// clear the page first.
void SearchPages::fillContent(const VyxSearch& search)
{
    const ContentIds& c = contentIds();
    const std::vector<VyxCriteria> rows = criteriaOf(search.contents);
    for (int r = 0; r < kContentRows && r < static_cast<int>(rows.size()); ++r) {
        const VyxCriteria& row = rows[static_cast<std::size_t>(r)];
        if (plat::Control* t = control(c.firstText + r))
            t->setText(row.achValue);
        if (plat::Control* link = control(c.firstLink + r))
            link->setSelection(link->findItemData(static_cast<DWORD>(linkCode(row.achLogical1))));
        if (libType_ != vyxLibTypeBrixomDS)
            continue;
        if (plat::Control* order = control(c.firstOrder + r))
            order->setSelection(order->findItemData(static_cast<DWORD>(row.lOrder)));
        if (plat::Control* distance = control(c.firstDistance + r)) {
            distance->setSelection(-1);
            distance->setText(std::to_string(row.lDistance));
        }
    }
}

// Resets only the controls. The record keeps its criteria until collectContent runs again.
void SearchPages::clearContent()
{
    const ContentIds& c = contentIds();
    for (int r = 0; r < kContentRows; ++r) {
        if (plat::Control* t = control(c.firstText + r))
            t->setText("");
        if (plat::Control* link = control(c.firstLink + r))
            link->setSelection(link->findItemData(1));
        if (libType_ != vyxLibTypeBrixomDS)
            continue;
        if (plat::Control* order = control(c.firstOrder + r))
            order->setSelection(order->findItemData(1));
        if (plat::Control* distance = control(c.firstDistance + r)) {
            distance->setSelection(-1);
            distance->setText("0");
        }
    }
}

// Empties the list view and the store together, as the row numbers of one are used as slot numbers
// in the other. The check boxes for all entries and for case are not touched.
void SearchPages::clearLibraryList()
{
    const LibraryListIds* l = listIds();
    if (!l || !store_)
        return;
    if (plat::Control* list = control(l->list))
        list->clearItems();
    if (l == &ids_.cabinets)
        std::memset(static_cast<void*>(store_->cabinets()), 0, sizeof(FolderId) * kLibCriteriaCabinets);
    else
        for (int i = 0; i < kLibCriteriaItemTypes; ++i)
            store_->setItemType(i, "");
    updateAddButton();
}

int SearchPages::listedCount() const
{
    const LibraryListIds* l = listIds();
    const plat::Control* list = l ? window_.control(l->list) : nullptr;
    return list ? list->itemCount() : 0;
}

// Add is available only while the list is enabled and has room. The list's enabled state stands in
// for the "all" box here, so it must be set before this is called.
void SearchPages::updateAddButton()
{
    const LibraryListIds* l = listIds();
    if (!l)
        return;
    const int limit = l == &ids_.cabinets ? kLibCriteriaCabinets : kLibCriteriaItemTypes;
    const bool listEnabled = window_.control(l->list) && window_.control(l->list)->isEnabled();
    window_.enableControl(l->add, listEnabled && listedCount() < limit);
}

// With a position of 0 or more, only the list view changes and the store is expected to hold the
// entry already. With -1, an equal entry is looked up in the store and refreshed in both places;
// if none is found, nothing is added. Empty entries are ignored.
void SearchPages::insertListEntry(int position, const FolderId* cabinet, const std::string& itemType)
{
    const LibraryListIds* l = listIds();
    plat::Control* list = l ? control(l->list) : nullptr;
    if (!list || !store_)
        return;
    const bool cabinets = l == &ids_.cabinets;
    if (cabinets ? (!cabinet || pagesFolderEmpty(*cabinet)) : itemType.empty())
        return;
    const std::string shown = cabinets ? cabinetDisplayName(*cabinet) : itemType;
    if (position == -1) {
        const int shelf = cabinets ? kLibCriteriaCabinets : kLibCriteriaItemTypes;
        for (int i = 0; i < shelf; ++i) {
            const bool same = cabinets ? sameFolder(store_->cabinets()[i], *cabinet)
                                       : equalsNoCase(store_->itemType(i).c_str(), itemType.c_str());
            if (!same)
                continue;
            // The slot number doubles as the row number, which holds as long as the store has no
            // empty slot before a used one.
            list->deleteItem(i);
            if (cabinets)
                store_->cabinets()[i] = *cabinet;
            else
                store_->setItemType(i, itemType);
            list->insertItem(i, shown);
            break;
        }
    } else {
        list->insertItem(position, shown);
    }
    updateAddButton();
}

// With refill, the page is rebuilt from the store; without it, only the enabled states are worked
// out again. Permissions are optional, and null means that the store's "all" flag decides about
// the buttons.
void SearchPages::refreshLibrary(bool refill, const DWORD* permissions)
{
    const LibraryListIds* l = listIds();
    if (!l || !store_)
        return;
    const bool cabinets = l == &ids_.cabinets;
    if (refill) {
        window_.setChecked(l->all, store_->all() ? 1 : 0);
        if (!cabinets)
            window_.setChecked(l->caseInsensitive, store_->caseInsensitive() ? 1 : 0);
        if (plat::Control* list = control(l->list))
            list->clearItems();
        const int shelf = cabinets ? kLibCriteriaCabinets : kLibCriteriaItemTypes;
        for (int i = 0; i < shelf; ++i) {
            // The slot number is passed as the position, so insertListEntry adds a row and leaves
            // the store as it is.
            if (cabinets && !pagesFolderEmpty(store_->cabinets()[i]))
                insertListEntry(i, &store_->cabinets()[i], {});
            else if (!cabinets && !store_->itemType(i).empty())
                insertListEntry(i, nullptr, store_->itemType(i));
        }
    }
    applyAllEntriesRule();
    if (permissions) {
        // These bits are applied after applyAllEntriesRule and therefore override it for the
        // controls named here, while the list itself keeps the state that rule gave it. Flags of
        // 6, for example, enable the "all" box and the four buttons but not the case box.
        const DWORD flags = *permissions;
        window_.enableControl(l->all, (flags & (1u << 2)) != 0);
        const bool listMayChange = (flags & (1u << 1)) != 0;
        for (int id : {l->add, l->remove, l->up, l->down})
            window_.enableControl(id, listMayChange);
        if (!cabinets)
            window_.enableControl(l->caseInsensitive, (flags & (1u << 4)) != 0);
    } else {
        const bool free = !store_->all();
        for (int id : {l->add, l->remove, l->up, l->down})
            window_.enableControl(id, free);
    }
}

// Checking "all" disables the list and its buttons but deletes nothing, so the entries are there
// again when the box is cleared.
void SearchPages::applyAllEntriesRule()
{
    const LibraryListIds* l = listIds();
    if (!l)
        return;
    const bool free = window_.isChecked(l->all) == 0;
    for (int id : {l->list, l->add, l->remove, l->up, l->down})
        window_.enableControl(id, free);
    // The loop has just enabled Add whatever the number of entries, so the limit has to be applied
    // afterwards.
    if (free)
        updateAddButton();
}

// True means the click belonged to the library page and needs no further handling. That holds even
// without a store, when the click changes no criteria.
bool SearchPages::onClicked(int id)
{
    const LibraryListIds* l = listIds();
    // An id of 0 is turned away because absent controls are also stored as 0, and the cabinet set
    // has no case box.
    if (!l || id == 0)
        return false;
    if (id == l->all) {
        if (store_)
            store_->setAll(window_.isChecked(l->all) != 0);
        applyAllEntriesRule();
    } else if (id == l->caseInsensitive && l->caseInsensitive) {
        if (store_)
            store_->setCaseInsensitive(window_.isChecked(id) != 0);
    } else if (id == l->add) {
        if (l == &ids_.cabinets)
            chooseCabinet();
        else
            chooseItemTypes();
    } else if (id == l->remove) {
        removeSelected();
    } else if (id == l->up) {
        moveSelected(-1);
    } else if (id == l->down) {
        moveSelected(+1);
    } else {
        return false;
    }
    return true;
}

// The cabinet is taken by value, so setting its library type leaves the caller's copy unchanged.
// An empty cabinet is ignored, and so is one for which placeCabinet finds no slot.
void SearchPages::addCabinet(FolderId cabinet)
{
    if (!store_ || pagesFolderEmpty(cabinet))
        return;
    cabinet.lLibType = vyxLibTypeVelcorDoc;
    bool replaced = false;
    const int slot = placeCabinet(store_->cabinets(), cabinet, &replaced);
    if (slot < 0)
        return;
    plat::Control* list = control(ids_.cabinets.list);
    // A replaced cabinet already has a row at this slot. It goes first, or the cabinet would be
    // listed twice and the later rows would no longer match their slots.
    if (list && replaced)
        list->deleteItem(slot);
    if (list)
        list->insertItem(slot, cabinetDisplayName(cabinet));
    updateAddButton();
}

void SearchPages::chooseCabinet()
{
    if (!lib_)
        return;
    callLibrary(kCabinetDialogLibrary, QAN_EXPORT_NAME(vyxfoldercmd_cmdCabinetBinderSelect),
                                       [&](auto select) {
                                           // Starting from zeros means that a selection that
                                           // leaves the folder unfilled reaches addCabinet as an
                                           // empty cabinet, which it ignores.
                                           FolderId chosen{};
                                           select(&chosen, 0, 1, 2, 220, window_.handle(), lib_);
                                           addCabinet(chosen);
                                       });
}

// Adds the names that are new, as far as there are free slots; empty names, duplicates and names
// that no longer fit are passed over silently.
void SearchPages::addItemTypes(const std::vector<std::string>& names)
{
    if (!store_)
        return;
    plat::Control* list = control(ids_.itemTypes.list);
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        int empty = -1;
        bool listed = false;
        // One pass looks for both the first free slot and an equal name. Case is ignored, so
        // "invoice" is not added beside "INVOICE". The search goes on past a free slot, because an
        // equal name may follow it.
        for (int i = 0; i < kLibCriteriaItemTypes && !listed; ++i) {
            const std::string slot = store_->itemType(i);
            if (slot.empty() && empty < 0)
                empty = i;
            listed = !slot.empty() && equalsNoCase(slot.c_str(), name.c_str());
        }
        if (listed || empty < 0)
            continue;
        store_->setItemType(empty, name);
        // The name is read back from the store, so the list shows what was actually kept if the
        // store shortened it.
        if (list)
            list->insertItem(empty, store_->itemType(empty));
    }
    updateAddButton();
}

void SearchPages::chooseItemTypes()
{
    if (!lib_)
        return;
    callLibrary(kNameListLibrary, QAN_EXPORT_NAME(vyxcfgutil_CfgNameList), [&](auto nameList) {
        utlVyxList names{};
        nameList(&names, kLibCriteriaItemTypes, kItemTypeConfigKind, 1, 0, 0, nullptr, 0, lib_, window_.handle());
        std::vector<std::string> chosen;
        const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
        for (DWORD i = 0; entries && i < names.dwNumInList; ++i)
            chosen.emplace_back(entries[i].hdr.achName);
        addItemTypes(chosen);
        // The entries are read through a pointer into this list, so it is freed only after the
        // names have been copied out.
        vyxdmobj_PartialObjectListFree(&names);
    });
}

// Removes the selected rows from the list view and closes the gaps in the store, so that rows and
// slots keep matching.
void SearchPages::removeSelected()
{
    const LibraryListIds* l = listIds();
    plat::Control* list = l ? control(l->list) : nullptr;
    if (!list || !store_)
        return;
    const bool cabinets = l == &ids_.cabinets;
    const int shelf = cabinets ? kLibCriteriaCabinets : kLibCriteriaItemTypes;
    std::vector<int> selected = list->selectedItems();
    std::sort(selected.begin(), selected.end());
    int removed = 0;
    for (int s : selected) {
        // Each removal moves the later entries up by one, which is why the rows are sorted first.
        // With A B C D and rows 1 and 3 selected, B goes at 1, then D is found at 3 - 1 = 2,
        // leaving A C.
        const int index = s - removed;
        for (int i = index; i + 1 < shelf; ++i) {
            if (cabinets)
                store_->cabinets()[i] = store_->cabinets()[i + 1];
            else
                store_->setItemType(i, store_->itemType(i + 1));
        }
        // After the shift the last slot still holds a copy of the one before it, so it is cleared;
        // a full shelf would otherwise keep its last entry twice.
        if (cabinets)
            std::memset(static_cast<void*>(&store_->cabinets()[shelf - 1]), 0, sizeof(FolderId));
        else
            store_->setItemType(shelf - 1, "");
        list->deleteItem(index);
        ++removed;
    }
    updateAddButton();
}

void SearchPages::moveSelected(int direction)
{
    const LibraryListIds* l = listIds();
    plat::Control* list = l ? control(l->list) : nullptr;
    if (!list || !store_)
        return;
    const int from = list->selection();
    const int to = from + direction;
    // Nothing happens without a selection, for the first row going up or for the last row going
    // down. Comparing with the row count, not the shelf size, keeps an entry from being swapped
    // with an empty slot.
    if (from < 0 || to < 0 || to >= list->itemCount())
        return;
    if (l == &ids_.cabinets) {
        std::swap(store_->cabinets()[from], store_->cabinets()[to]);
    } else {
        const std::string a = store_->itemType(from);
        store_->setItemType(from, store_->itemType(to));
        store_->setItemType(to, a);
    }
    const std::string moved = list->itemText(from);
    list->deleteItem(from);
    // The target position is right in both directions because the row has already been taken out:
    // moving B down in A B C leaves A C, and inserting at 2 gives A C B. Selecting it again lets
    // repeated clicks carry the same entry on.
    list->insertItem(to, moved);
    list->setSelection(to);
}

// ---- layout ------------------------------------------------------------------------------------

void SearchPages::layoutContent(const ControlRect& page)
{
    const ContentIds& c = contentIds();
    const int width = page.width();
    struct Column {
        int head, first;
        int share;
        bool combo;
    };
    std::vector<Column> columns;
    if (c.orderHead)
        columns = {{c.textHead, c.firstText, 45, false},
                   {c.orderHead, c.firstOrder, 20, true},
                   {c.distanceHead, c.firstDistance, 15, true},
                   {c.linkHead, c.firstLink, 20, true}};
    else
        columns = {{c.textHead, c.firstText, 75, false}, {c.linkHead, c.firstLink, 25, true}};
    int left = page.left;
    for (const Column& col : columns) {
        // The shares add up to 100, but each width is rounded down, so a few units may stay free
        // at the right. A width of 333 gives 149, 66, 49 and 66, which leaves 3.
        const int w = width * col.share / 100;
        int next = page.top;
        // Places one control below the previous one, with 2 units free on either side. A missing
        // control takes no height. From a page top of 0, the heading covers 4 to 17, the first row
        // 21 to 44 and the second starts at 48.
        auto place = [&](int id, int height) {
            if (plat::Control* ctl = control(id)) {
                ctl->setPlacement({left + 2, next + kPageGap, left + w - 2, next + kPageGap + height});
                next += kPageGap + height;
            }
        };
        place(col.head, kPageLabelHeight);
        for (int r = 0; r < kContentRows; ++r)
            place(col.first + r, kPageLineHeight);
        left += w;
    }
}

void SearchPages::layoutLibrary(const ControlRect& pageIn)
{
    const LibraryListIds* l = listIds();
    if (!l)
        return;
    // The margin of 4 applies to everything below. For a page top of 0, the check boxes start at
    // 12 and the buttons and the list at 12 + 17 + 4 = 33.
    const ControlRect page{pageIn.left + 4, pageIn.top + 4, pageIn.right - 4, pageIn.bottom - 4};
    const int checkTop = page.top + 8;
    if (l == &ids_.cabinets) {
        if (plat::Control* all = control(l->all))
            all->setPlacement({page.left, checkTop, page.right, checkTop + kPageCheckHeight});
    } else {
        // Both check boxes share one line here: "all" takes the first 130 units and the case box
        // starts 8 units after it, using the rest of the width.
        const int allWidth = 130;
        if (plat::Control* all = control(l->all))
            all->setPlacement({page.left, checkTop, page.left + allWidth, checkTop + kPageCheckHeight});
        if (plat::Control* ci = control(l->caseInsensitive))
            ci->setPlacement({page.left + allWidth + 8, checkTop, page.right, checkTop + kPageCheckHeight});
    }
    const int buttonsTop = checkTop + kPageCheckHeight + 4;
    int top = buttonsTop;
    for (int id : {l->add, l->remove, l->up, l->down})
        if (plat::Control* b = control(id)) {
            b->setPlacement({page.right - kPageButtonWidth, top, page.right, top + kPageLineHeight});
            top += kPageLineHeight + 4;
        }
    if (plat::Control* list = control(l->list))
        list->setPlacement({page.left, buttonsTop, page.right - kPageButtonWidth - 4, page.bottom});
}

// Switches a single page and does not hide the others, so changing tabs takes a call for each page
// involved. Numbers other than 1 and 2 are ignored, as is page 2 when the library type has no
// list.
void SearchPages::showPage(int page, bool on)
{
    if (page == 1) {
        const ContentIds& c = contentIds();
        for (int id = c.rangeFirst; id <= c.rangeLast; ++id)
            window_.showControl(id, on);
    } else if (page == 2) {
        if (const LibraryListIds* l = listIds())
            for (int id = l->rangeFirst; id <= l->rangeLast; ++id)
                window_.showControl(id, on);
    }
}

} // namespace cldlg
