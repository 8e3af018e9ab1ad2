// designer/areas/application/rmclassify.cpp — the file-plan picker over the
// records client's lists, and the classification list of a class.

#include "designer/areas/application/rmclassify.h"

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/ter/kwendo.h"
#include "platform/winerror.h"

#include <algorithm>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr int kPlanTree = 20717, kRecordTypes = 20719, kChoose = 20720, kPlanCancel = 20721;
constexpr int kClassRows = 20755, kClassAdd = 20751, kClassRemove = 20752, kClassDefault = 20753, kClassApply = 20754, kClassCancel = 20756;
constexpr UINT kDefaultMark = 20564, kOtherMark = 20565;
constexpr UINT kMsgChooseRecordType = 20590, kMsgChooseCaption = 20591;
// itemText joins name and description with this, and chooseItem cuts the name back out of the item
// text at the first one, so both places must use the same string.
constexpr const char* kBranchSeparator = "...";
// Depth counts from 0 for the components directly under a view, and a call is refused once depth
// exceeds this, so at most 17 levels are filled (0 to 16). The limit also ends the recursion if
// the library reports a component as its own descendant.
constexpr int kMaxDepth = 16;

// Owns the list that a records client call fills and frees it on scope exit, so early returns and
// failed calls need no cleanup of their own.
struct ValueList {
    utlVyxList list{};
    ~ValueList() { vyxdmobj_ValueListFree(&list); }
    // An index past the held count gives an empty string instead of a read past the end. A
    // descriptions list shorter than the names list is therefore harmless: itemText then shows the
    // name alone.
    std::string at(DWORD i) const
    {
        const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(ValueEntry));
        return i < count ? fieldText(vyxutil_utlVyxListItems<ValueEntry>(list)[i].achValue) : std::string();
    }
};

// Picks one component and one record type from the file plan. The public members carry the result
// to vyxclasscfg_RMClassifyDlg after doModal. componentId and viewId follow each tree selection,
// even if the user then cancels, so the caller must test accepted before it reads them.
class PickerDialog : public plat::Dialog {
public:
    PickerDialog(plat::ModuleHandle ter, ClientLib* lib, const LibCfg* libCfg, LONG componentId, std::string typeName)
        : plat::Dialog(pickerTemplate(), areaResources()), componentId(componentId),
          recordTypeName(std::move(typeName)), ter_(ter), lib_(lib), libCfg_(libCfg)
    {
    }

    LONG componentId, recordTypeId = 0, viewId = 0;
    std::string recordTypeName, componentPath;
    bool accepted = false;

protected:
    bool onInitDialog() override
    {
        const auto views = QAN_MODULE_FUNCTION(ter_, kwendo_GetFilePlanViews);
        // Without the module, its views function or the configuration there is nothing to list, so
        // the dialog ends at once. accepted stays false and the caller sees the same result as for
        // a cancel.
        if (!ter_ || !views || !libCfg_) {
            endDialog(plat::IDCANCEL);
            return true;
        }
        ValueList names, descriptions;
        // The call is given no buffer size, so the array has the fixed maximum length. The count
        // below is cut to the same maximum, which keeps ids[i] inside the array however many names
        // come back.
        auto ids = std::make_unique<LONG[]>(kKwendoMaxIds);
        plat::Control* tree = control(kPlanTree);
        if (SUCCEEDED(views(driver(), &lib_->session, libCfg_, &names.list, &descriptions.list, ids.get()))) {
            const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&names.list, sizeof(ValueEntry)),
                                                kKwendoMaxIds);
            for (DWORD i = 0; i < count; ++i) {
                // Views are the root items and carry the view id as item data, while the items
                // below them carry component ids. chooseItem relies on this when it reads the view
                // id from the root.
                const plat::TreeItem item = tree->insertTreeItem(0, 0, itemText(names.at(i), descriptions.at(i)),
                                                                 static_cast<DWORD>(ids[i]));
                addComponents(item, 0, ids[i], 0);
            }
        }
        // Must come after the tree is filled: it searches the items for the component id the
        // caller passed in.
        selectComponent(0);
        centerOn(owner());
        return true;
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        // The check for a null item keeps the previous choice when the selection is merely
        // cleared.
        if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPlanTree && e.treeItem)
            chooseItem(e.treeItem);
        plat::Dialog::onEvent(e);
    }

    void onCommand(UINT id) override
    {
        if (id == kChoose) {
            const plat::Control* types = control(kRecordTypes);
            const int at = types->selection();
            // With no record type selected, or an entry whose id is -1, the user gets a message
            // and the dialog stays open. The cast back to LONG matters: -1 was stored as the DWORD
            // 0xFFFFFFFF and compares equal again only as a signed value.
            if (at < 0 || static_cast<LONG>(types->itemData(at)) == -1) {
                vyxdmmsg_dialogsDisplayMsg(handle(), areaResources(), plat::MB_ICONERROR, kMsgChooseCaption,
                                           kMsgChooseRecordType);
                return;
            }
            // Component, view and path are already set here, because the combo gets its entries in
            // chooseItem, which sets those three first.
            recordTypeId = static_cast<LONG>(types->itemData(at));
            recordTypeName = types->itemText(at);
            accepted = true;
            endDialog(plat::IDOK);
            return;
        }
        if (id == kPlanCancel) {
            endDialog(plat::IDCANCEL);
            return;
        }
        plat::Dialog::onCommand(id);
    }

private:
    static const plat::DialogTemplate& pickerTemplate()
    {
        static const plat::DialogTemplate tpl{kClassifyPickerDialog, "File Plan",
                                              {{kPlanTree, ControlKind::kTree},
                                               {20718, ControlKind::kStatic, "Record type:"},
                                               {kRecordTypes, ControlKind::kCombo},
                                               {kChoose, ControlKind::kButton, "Choose", st::kDefaultButton},
                                               {kPlanCancel, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    // Borrowed pointer: the library object in lib_ keeps the ownership. lib_ is used unchecked
    // here, so the null test in vyxclasscfg_RMClassifyDlg has to come before the dialog is built.
    IVyxDmsLibrary* driver() const { return lib_->pIVyxDmsLibrary.get(); }
    static std::string itemText(const std::string& name, const std::string& description)
    {
        return description.empty() ? name : name + kBranchSeparator + description;
    }
    // Adds the children of parentId below the given tree item and calls itself for each of them;
    // parentId 0 asks for the top components of the view. Each call has its own lists and ids, so
    // deeper calls can't disturb the loop here. A failed call just leaves the item without
    // children.
    void addComponents(plat::TreeItem parent, LONG parentId, LONG viewId, int depth)
    {
        const auto children = QAN_MODULE_FUNCTION(ter_, kwendo_GetChildComponents);
        if (!children || depth > kMaxDepth)
            return;
        ValueList names, titles;
        auto ids = std::make_unique<LONG[]>(kKwendoMaxIds);
        if (FAILED(children(driver(), &lib_->session, libCfg_, &names.list, &titles.list, ids.get(), parentId, viewId)))
            return;
        const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&names.list, sizeof(ValueEntry)),
                                            kKwendoMaxIds);
        plat::Control* tree = control(kPlanTree);
        for (DWORD i = 0; i < count; ++i) {
            const std::string name = names.at(i);
            // An unnamed entry is left out together with everything below it, since the recursive
            // call is skipped too.
            if (name.empty())
                continue;
            const plat::TreeItem item =
                tree->insertTreeItem(parent, 0, itemText(name, titles.at(i)), static_cast<DWORD>(ids[i]));
            addComponents(item, ids[i], viewId, depth + 1);
        }
    }
    // Walks the tree depth first. The roots are not compared, as their data are view ids, which
    // could equal a component id by chance.
    void selectComponent(plat::TreeItem under)
    {
        plat::Control* tree = control(kPlanTree);
        for (plat::TreeItem item : tree->treeChildren(under)) {
            if (under && static_cast<LONG>(tree->treeItemData(item)) == componentId) {
                tree->selectTreeItem(item);
                // Called directly, so that the ids and the record types are filled in without
                // depending on a selection event.
                chooseItem(item);
                return;
            }
            selectComponent(item);
        }
    }
    // Takes over a tree item as the current choice and refills the record types allowed for it.
    // For component 40 below component 12 below view 3, componentId becomes 40 and viewId 3.
    void chooseItem(plat::TreeItem item)
    {
        if (!ter_)
            return;
        plat::Control* tree = control(kPlanTree);
        componentId = static_cast<LONG>(tree->treeItemData(item));
        plat::TreeItem root = item;
        while (tree->treeParent(root))
            root = tree->treeParent(root);
        viewId = static_cast<LONG>(tree->treeItemData(root));
        const std::string text = tree->treeItemText(item);
        // Keeps the item's own name, not the chain of its parents: "Invoices...Incoming" gives
        // "Invoices". Without a separator, find returns npos and the whole text is kept.
        componentPath = text.substr(0, text.find(kBranchSeparator));
        plat::Control* types = control(kRecordTypes);
        // Cleared before the call, so that if it fails the combo does not go on offering the types
        // of the previous component.
        types->clearItems();
        const auto allowed = QAN_MODULE_FUNCTION(ter_, kwendo_GetAllowableRecordTypes);
        ValueList names;
        auto ids = std::make_unique<LONG[]>(kKwendoMaxIds);
        if (allowed && SUCCEEDED(allowed(driver(), &lib_->session, libCfg_, &names.list, ids.get(), componentId, viewId))) {
            const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&names.list, sizeof(ValueEntry)),
                                                kKwendoMaxIds);
            for (DWORD i = 0; i < count; ++i)
                types->addItem(names.at(i), static_cast<DWORD>(ids[i]));
        }
        // recordTypeName still holds the name the caller passed in, so that type is selected again
        // for each component that allows it. Where it is not allowed, nothing is selected here.
        selectByName(types, recordTypeName);
    }
    static void selectByName(plat::Control* combo, const std::string& name)
    {
        for (int i = 0; i < combo->itemCount(); ++i)
            if (combo->itemText(i) == name) {
                combo->setSelection(i);
                return;
            }
    }

    plat::ModuleHandle ter_;
    ClientLib* lib_;
    const LibCfg* libCfg_;
};

// Edits a copy of the caller's entries held in list_. The caller's array changes only through
// store, on OK or Apply, so Cancel drops whatever was done since the last Apply.
class ListDialog : public plat::Dialog {
public:
    ListDialog(plat::ModuleHandle ter, ClientLib* lib, const LibCfg* libCfg, ClassMapEntry (&entries)[kClassMapCount])
        : plat::Dialog(listTemplate(), areaResources()), ter_(ter), lib_(lib), libCfg_(libCfg), entries_(entries)
    {
    }
    bool stored = false;

protected:
    bool onInitDialog() override
    {
        plat::Control* rows = control(kClassRows);
        // The order must match the cell indexes in show. The last three columns have width 0 and
        // hold the view, record type and component ids out of sight.
        static constexpr std::pair<UINT, int> columns[] = {{20566, 50}, {20567, 220}, {20568, 220},
                                                           {20569, 0},  {20570, 0},   {20571, 0}};
        for (auto [text, width] : columns)
            rows->addColumn(areaString(text), width);
        list_.load(entries_);
        show();
        return true;
    }
    void onCommand(UINT id) override
    {
        switch (id) {
        case kClassAdd: {
            // Tested before the picker opens, so the user does not choose something that could not
            // be added.
            if (list_.full())
                return;
            LONG component = 0, recordType = 0, view = 0;
            char typeName[257] = {}, path[257] = {};
            if (vyxclasscfg_RMClassifyDlg(handle(), ter_, lib_, libCfg_, &component, &recordType, &view, typeName,
                                          sizeof typeName, path, sizeof path) != 0)
                return;
            // add ignores the false given here and decides itself whether the row is the default.
            // It also refuses a duplicate, in which case show just draws the same rows again.
            list_.add({false, path, typeName, view, recordType, component});
            show();
            return;
        }
        // The selected row numbers can be used directly as indexes into list_, because show writes
        // the rows in the list's order and runs after each change.
        case kClassRemove: list_.remove(control(kClassRows)->selectedItems()); show(); return;
        case kClassDefault: {
            const auto rows = control(kClassRows)->selectedItems();
            // The list allows several selected rows but there is one default, so the first
            // selected row is taken.
            if (!rows.empty())
                list_.setDefault(rows.front());
            show();
            return;
        }
        // Writes the entries but leaves the dialog open. A later Cancel does not undo this, and
        // stored stays true.
        case kClassApply: list_.store(entries_); stored = true; return;
        case kClassCancel: endDialog(plat::IDCANCEL); return;
        default: plat::Dialog::onCommand(id);
        }
    }
    void onOK() override
    {
        list_.store(entries_);
        stored = true;
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& listTemplate()
    {
        static const plat::DialogTemplate tpl{kClassifyListDialog, "Classifications",
                                              {{kClassRows, ControlKind::kListView, "", st::kMultiSelect},
                                               {kClassAdd, ControlKind::kButton, "Add..."},
                                               {kClassRemove, ControlKind::kButton, "Remove"},
                                               {kClassDefault, ControlKind::kButton, "Set Default"},
                                               {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                               {kClassApply, ControlKind::kButton, "Apply"},
                                               {kClassCancel, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    void show()
    {
        plat::Control* rows = control(kClassRows);
        rows->clearItems();
        for (const Classification& c : list_.rows()) {
            const int row = rows->addItem(areaString(c.isDefault ? kDefaultMark : kOtherMark));
            rows->setItemText(row, 1, c.path);
            rows->setItemText(row, 2, c.recordType);
            rows->setItemText(row, 3, std::to_string(c.viewId));
            rows->setItemText(row, 4, std::to_string(c.recordTypeId));
            rows->setItemText(row, 5, std::to_string(c.componentId));
        }
    }

    // The dialog borrows the module, library and configuration and releases none of them.
    plat::ModuleHandle ter_;
    ClientLib* lib_;
    const LibCfg* libCfg_;
    // A reference to the caller's array, which must outlive the dialog.
    ClassMapEntry (&entries_)[kClassMapCount];
    ClassificationList list_;
};

} // namespace

plat::ModuleHandle loadRecordsClient()
{
    // The suite's own folder first: a library of that name elsewhere on the
    // search path is never taken in its place.
    plat::ModuleHandle ter = plat::loadModuleBeside(reinterpret_cast<const void*>(&loadRecordsClient), "QanTer");
    return ter ? ter : plat::loadModule("QanTer");
}

// Replaces the rows with the entries up to the first whose lValue1, the component id, is 0 or
// less. Component ids 7, 9, -1, 4 give two rows; the 4 is not reached.
void ClassificationList::load(const ClassMapEntry (&entries)[kClassMapCount])
{
    rows_.clear();
    for (const ClassMapEntry& e : entries) {
        if (e.lValue1 <= 0)
            break;
        rows_.push_back({e.lValue4 == 1, fieldText(e.achText1), fieldText(e.achText2), e.lValue3, e.lValue2, e.lValue1});
    }
}

void ClassificationList::store(ClassMapEntry (&entries)[kClassMapCount]) const
{
    // Marks each slot as unused first, so the slot after the last row written ends the list for
    // load. The other fields of unused slots keep their old contents.
    for (ClassMapEntry& e : entries)
        e.lValue1 = -1;
    for (std::size_t i = 0; i < rows_.size() && i < static_cast<std::size_t>(kClassMapCount); ++i) {
        ClassMapEntry& e = entries[i];
        const Classification& c = rows_[i];
        e.lValue4 = c.isDefault ? 1 : 0;
        putField(e.achText1, c.path);
        putField(e.achText2, c.recordType);
        e.lValue3 = c.viewId;
        e.lValue2 = c.recordTypeId;
        e.lValue1 = c.componentId;
    }
}

// Returns false, with the list unchanged, when it is full or already has a row with the same view,
// component and record type ids. The path and type names are not compared.
bool ClassificationList::add(Classification row)
{
    if (full())
        return false;
    for (const Classification& c : rows_)
        if (c.viewId == row.viewId && c.componentId == row.componentId && c.recordTypeId == row.recordTypeId)
            return false;
    // The first row becomes the default and later ones do not, whatever the caller set, so adding
    // can't produce a second default.
    row.isDefault = rows_.empty();
    rows_.push_back(std::move(row));
    return true;
}

// Takes the indexes by value because it sorts them and drops duplicates. It erases from the
// highest down, so the remaining indexes stay right: {2, 0, 2} becomes 0, 2, and row 2 goes before
// row 0. Indexes out of range are skipped.
void ClassificationList::remove(std::vector<int> indexes)
{
    const std::size_t before = rows_.size();
    bool defaultRemoved = false;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it >= 0 && *it < static_cast<int>(rows_.size())) {
            // The flag has to be read before the erase, which moves the next row into this place.
            defaultRemoved = defaultRemoved || rows_[static_cast<std::size_t>(*it)].isDefault;
            rows_.erase(rows_.begin() + *it);
        }
    // Passes the default on to the first remaining row: removing A from A (default), B, C makes B
    // the default.
    if (defaultRemoved && before >= 2 && !rows_.empty())
        rows_.front().isDefault = true;
}

// An index out of range leaves the present default alone; otherwise the loop sets one row and
// clears the others.
void ClassificationList::setDefault(int index)
{
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].isDefault = static_cast<int>(i) == index;
}

// True means the entries were written at least once, by OK or Apply, even if the dialog was then
// cancelled. False means they are as the caller passed them.
bool runClassificationList(plat::HWND owner, plat::ModuleHandle ter, ClientLib* lib, const LibCfg* libCfg,
                           ClassMapEntry (&entries)[kClassMapCount])
{
    ListDialog dialog(ter, lib, libCfg, entries);
    dialog.doModal(owner);
    return dialog.stored;
}

} // namespace cfgtw

// componentId and recordTypeName are read as the preselection and overwritten with the choice, so
// the caller must initialise them. On a cancel the outputs stay untouched and E_FAIL is returned,
// the same code as for a missing argument.
HRESULT vyxclasscfg_RMClassifyDlg(plat::HWND parent, plat::ModuleHandle ter, ClientLib* lib, const LibCfg* libCfg,
                                  LONG* componentId, LONG* recordTypeId, LONG* viewId, char* recordTypeName,
                                  DWORD recordTypeSize, char* componentPath, DWORD componentPathSize)
{
    // Turns any C++ exception into E_FAIL, so callers have just the HRESULT to check.
    try {
        if (!lib || !componentId || !recordTypeId || !viewId)
            return E_FAIL;
        cfgtw::PickerDialog dialog(ter, lib, libCfg, *componentId,
                                   recordTypeName ? cfgtw::fieldText(recordTypeName, recordTypeSize) : std::string());
        dialog.doModal(parent);
        if (!dialog.accepted)
            return E_FAIL;
        *componentId = dialog.componentId;
        *recordTypeId = dialog.recordTypeId;
        *viewId = dialog.viewId;
        // Both text buffers are optional: a null pointer or a size of 0 skips that output without
        // failing the call.
        if (recordTypeName && recordTypeSize)
            cfgtw::putField(recordTypeName, recordTypeSize, dialog.recordTypeName);
        if (componentPath && componentPathSize)
            cfgtw::putField(componentPath, componentPathSize, dialog.componentPath);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
