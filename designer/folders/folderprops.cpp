// designer/folders/folderprops.cpp — the folder properties dialog: a new
// folder, a copy, a delete and a read-only view, with the folder's access
// entries on a second tab that change the library as soon as the user adds
// or removes one.

#include "designer/folders/clfrinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/messagebox.h"

#include <algorithm>

#include <cctype>
#include <cstring>
#include <ctime>

namespace clfr {

// Merges access rows into a list and runs the modal form that creates, copies, deletes or renames
// one folder of a library. The constructor allocates a single folder record, onInitDialog fills it
// from the library and shows it, and apply() writes the controls back into that record before
// sending it as one folder command. Access rows take a separate path: they are held in rows_,
// redrawn by showRows() and sent to the library one at a time. The record must exist before other
// methods run, so the form ends at once when its allocation failed. The caller learns from the
// changed flag whether an apply succeeded.
AccessChange addAccessRow(std::vector<AccessRow>& rows, const AccessRow& row)
{
    AccessChange change;
    bool present = false;
    for (auto it = rows.begin(); it != rows.end();) {
        // Names match without regard to case, but a user and a group of the same name stay two
        // separate entries.
        const bool same = it->type == row.type && plat::equalsIgnoringCase(it->name, row.name);
        // An entry of another level is moved out to make room. With ("Staff", group, 2) in the
        // list, adding ("staff", group, 3) puts the old row in replaced and leaves only the new
        // one; adding the same row again then changes nothing.
        if (same && it->level != row.level) {
            change.replaced.push_back(*it);
            // erase returns the next position, so the loop must not advance the iterator again on
            // this path.
            it = rows.erase(it);
            continue;
        }
        present = present || same;
        ++it;
    }
    if (!present) {
        rows.push_back(row);
        change.added = true;
    }
    return change;
}

namespace {

constexpr UINT kPropertiesDialog = 2330;
constexpr int kTabs = 2331;
constexpr int kNameLabel = 2332;
constexpr int kName = 2333;
constexpr int kKindLabel = 2334;
constexpr int kKind = 2335;
constexpr int kIdLabel = 2336;
constexpr int kId = 2337;
constexpr int kDescriptionLabel = 2338;
constexpr int kDescription = 2339;
constexpr int kClose = 2340;
constexpr int kApply = 2341;
constexpr int kViewLabel = 2350;
constexpr int kView = 2351;
constexpr int kLevelLabel = 2352;
constexpr int kDefaultLevel = 2353;
constexpr int kSearchLabel = 2355;
constexpr int kSearchTitle = 2356;
constexpr int kSearchPick = 2357;
constexpr int kSearchProperties = 2358;
constexpr int kCheck2359 = 2359;
constexpr int kCheck2360 = 2360;
constexpr int kAccessList = 2380;
constexpr int kNamesLabel = 2381;
constexpr int kNames = 2382;
constexpr int kChooseNames = 2383;
constexpr int kUsers = 2384;
constexpr int kGroups = 2385;
constexpr int kAccessLevelLabel = 2386;
constexpr int kAccessLevel = 2387;
constexpr int kAddAccess = 2388;
constexpr int kRemoveAccess = 2389;
constexpr int kCreatorLabel = 2411;
constexpr int kCreator = 2412;
constexpr int kCreatedLabel = 2413;
constexpr int kCreated = 2414;
// The range showTab() disables when a folder is viewed or deleted. It starts just after the tab
// control, 2331, so the user can still change tabs.
constexpr int kFirstViewDisabled = 2332;
constexpr int kLastViewDisabled = 2421;

// Ordered as onInitDialog numbers them: new, copy, delete, then view.
constexpr UINT kTitles[] = {2322, 2323, 2324, 2325};   // modes 3, 4, 5, 10
constexpr UINT kGeneralTab = 2326;
constexpr UINT kSecurityTab = 2327;
constexpr UINT kFolderKindText = 2330;
constexpr UINT kSmartKindText = 2331;
constexpr UINT kNewIdText = 2332;
constexpr UINT kNoViewText = 2333;
constexpr UINT kNameColumn = 2337;
constexpr UINT kTypeColumn = 2338;
constexpr UINT kLevelColumn = 2339;
constexpr UINT kUserTypeText = 2344;
constexpr UINT kGroupTypeText = 2345;
constexpr UINT kNoSearchMessage = 2346;
constexpr UINT kSearchNeededMessage = 2348;
constexpr UINT kDeleteButtonText = 2349;
constexpr UINT kDeleteQuestionText = 2334;

constexpr LONG kGroupType = vyxDmObjTypeGroupCfg;   // 30
constexpr LONG kUserType = vyxDmObjTypeUserCfg;     // 31
constexpr LONG kViewConfigType = 19;
// These limits are set on the edit controls and applied again in apply(), where the text is cut
// before it is copied into the record.
constexpr std::size_t kNameLimit = 64;
constexpr std::size_t kDescriptionLimit = 256;
constexpr std::size_t kNamesShownLimit = 512;
// The low two bits of the folder word hold the kind, the same 0 or 1 that the kind list keeps as
// item data; the next bit holds the second check box. apply() rewrites these three bits and keeps
// the others.
constexpr DWORD kFolderKindMask = 0x3;
constexpr DWORD kBit2360 = 1u << 2;
// The default access level sits in bits 1 to 3 of the options word, a mask of 0xE, so it is
// shifted by one on the way in and out.
constexpr DWORD kLevelBits = 0x7u << 1;

// Tab membership goes by control number. Controls outside both this range and the next, such as
// name, description and the two bottom buttons, stay visible on both tabs, so the number given to
// a new control decides where it appears.
bool generalControl(int id) { return id >= 2350 && id <= 2372; }
bool securityControl(int id) { return id >= 2380 && id <= 2490; }
// A subset of the general range: these controls appear only while the smart kind is chosen.
bool smartOnly(int id) { return id >= kSearchLabel && id <= 2362; }

std::string trimmed(std::string text)
{
    // isspace is undefined for negative values, which a plain char can hold for non-ASCII text,
    // hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    // Text of nothing but blanks has been emptied by the first loop, so the result is an empty
    // string, which apply() takes as no name.
    return text.substr(start);
}

// Controls that belong to the access tab or to smart folders start hidden, and showTab() reveals
// them. The order of the entries is not the order of their numbers, so look controls up by id.
plat::DialogTemplate propertiesTemplate()
{
    using plat::ControlKind;
    namespace style = plat::style;
    return plat::DialogTemplate{
        kPropertiesDialog,
        "Folder properties",
        {{kTabs, ControlKind::kTab, ""},
         {kNameLabel, ControlKind::kStatic, "Name:"},
         {kName, ControlKind::kEdit},
         {kKindLabel, ControlKind::kStatic, "Kind:"},
         {kKind, ControlKind::kCombo},
         {kIdLabel, ControlKind::kStatic, "Folder id:"},
         {kId, ControlKind::kStatic, ""},
         {kDescriptionLabel, ControlKind::kStatic, "Description:"},
         {kDescription, ControlKind::kEdit, {}, style::kMultiline},
         {kViewLabel, ControlKind::kStatic, "View:"},
         {kView, ControlKind::kCombo},
         {kLevelLabel, ControlKind::kStatic, "Default access:"},
         {kDefaultLevel, ControlKind::kCombo},
         {kSearchLabel, ControlKind::kStatic, "Saved search:", style::kHidden},
         {kSearchTitle, ControlKind::kStatic, "", style::kHidden},
         {kSearchPick, ControlKind::kButton, "Choose...", style::kHidden},
         {kSearchProperties, ControlKind::kButton, "Properties...", style::kHidden},
         {kCheck2359, ControlKind::kCheckBox, "Search each time it is opened", style::kHidden},
         {kCheck2360, ControlKind::kCheckBox, "Show in the desktop", style::kHidden},
         {kAccessList, ControlKind::kListView, {}, style::kMultiSelect | style::kHidden},
         {kNamesLabel, ControlKind::kStatic, "Names:", style::kHidden},
         {kNames, ControlKind::kEdit, {}, style::kReadOnly | style::kHidden},
         {kChooseNames, ControlKind::kButton, "Choose...", style::kHidden},
         {kGroups, ControlKind::kRadio, "Groups", style::kGroup | style::kHidden},
         {kUsers, ControlKind::kRadio, "Users", style::kHidden},
         {kAccessLevelLabel, ControlKind::kStatic, "Access:", style::kHidden},
         {kAccessLevel, ControlKind::kCombo, {}, style::kHidden},
         {kAddAccess, ControlKind::kButton, "Add", style::kHidden},
         {kRemoveAccess, ControlKind::kButton, "Remove", style::kHidden},
         {kCreatorLabel, ControlKind::kStatic, "Created by:", style::kHidden},
         {kCreator, ControlKind::kStatic, "", style::kHidden},
         {kCreatedLabel, ControlKind::kStatic, "Created:", style::kHidden},
         {kCreated, ControlKind::kStatic, "", style::kHidden},
         {kApply, ControlKind::kButton, "Apply"},
         {kClose, ControlKind::kButton, "Close", style::kDefaultButton}}};
}


// The form's state is the record in folder_, the access rows in rows_ and the names picked for the
// next add in chosen_. The list control is only a picture of rows_ and has to be redrawn after
// each change to it.
class PropertiesDialog : public plat::Dialog {
public:
    PropertiesDialog(LONG mode, ClientLib* lib, const FolderLink& parentPath, const FolderId* folder, bool parentIsSmart)
        : Dialog(propertiesTemplate(), resources()), mode_(mode), lib_(lib), parentPath_(parentPath),
          parentIsSmart_(parentIsSmart)
    {
        // The caller's id is copied, so its pointer is not needed after construction. Without one,
        // source_ stays zeroed, which suits a new folder.
        if (folder)
            source_ = *folder;
        DmObj* object = nullptr;
        // A constructor cannot report failure here, so a failed allocation leaves folder_ empty
        // and onInitDialog cancels the form. On success folder_ takes over the object.
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, libType(), vyxDmObjTypeFolder, nullptr)))
            folder_.reset(object);
    }

    // Turns true once apply() has a folder command succeed and stays true even if a later one
    // fails, so closing the form afterwards still reports the change.
    bool changed = false;

protected:
    // The order matters: the lists are filled before showFolder() selects entries in them, and
    // showTab() comes after both because it reads the chosen kind.
    bool onInitDialog() override
    {
        centerOn(owner());
        if (!folder_) {
            endDialog(plat::IDCANCEL);
            return false;
        }
        const std::size_t title = mode_ == kPropertiesNew ? 0 : mode_ == kPropertiesCopy ? 1 : mode_ == kPropertiesDelete ? 2 : 3;
        if (const std::string text = resourceString(kTitles[title]); !text.empty())
            setTitle(text);
        plat::Control* tabs = control(kTabs);
        tabs->addItem(textOr(kGeneralTab, "General"));
        // A new folder or a copy has no entry in the library yet for access to be attached to, so
        // it gets the general tab alone.
        if (mode_ != kPropertiesNew && mode_ != kPropertiesCopy)
            tabs->addItem(textOr(kSecurityTab, "Security"));
        tabs->setSelection(0);
        fillLists();
        control(kName)->setTextLimit(static_cast<int>(kNameLimit));
        control(kDescription)->setTextLimit(static_cast<int>(kDescriptionLimit));
        if (mode_ != kPropertiesNew) {
            auto* cfg = record();
            // The header's name holds the folder's local id, not the name people see. It is set
            // first because the retrieve is given only this record to tell which folder is wanted.
            vyxutil_utlSafeStrncpy(cfg->hdr.achName, sizeof cfg->hdr.achName, source_.achLocalId, sizeof source_.achLocalId);
            if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(folder_.get(), lib_, handle()))) {
                endDialog(plat::IDCANCEL);
                return false;
            }
            showFolder();
            if (mode_ != kPropertiesCopy)
                readAccess();
        } else {
            setItemText(kId, textOr(kNewIdText, "(new)"));
        }
        // showFolder() has just put the source's id in this field, so for a copy it is replaced
        // afterwards; apply() gives the copy an id of its own.
        if (mode_ == kPropertiesCopy)
            setItemText(kId, textOr(kNewIdText, "(new)"));
        // One of the two radio buttons has to start checked, as ownerType() takes anything but a
        // checked Users button to mean groups.
        setChecked(kGroups, plat::BST_CHECKED);
        if (mode_ == kPropertiesDelete)
            setItemText(kApply, textOr(kDeleteButtonText, "Delete"));
        // The name typed and Enter make or rename the folder, as a form's OK
        // does: with Close the default, Enter dropped the name without a
        // word. A delete keeps Close for Enter.
        if (mode_ != kPropertiesDelete) {
            control(kApply)->setStyle(plat::style::kDefaultButton, true);
            control(kClose)->setStyle(plat::style::kDefaultButton, false);
        }
        showTab(0);
        // The name is what the person types first, for a new folder, a copy
        // and a rename alike: the keys went to the tabs above it, and the
        // name typed as the form opened was nowhere.
        if (mode_ != kPropertiesDelete && control(kName)->isEnabled()) {
            setFocus(kName);
            return false;
        }
        return true;
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kTabs && e.kind == plat::ControlEvent::kSelectionChanged) {
            showTab(control(kTabs)->selection());
            return;
        }
        // The kind decides whether the saved search controls are visible, so a new choice lays out
        // the current tab again.
        if (e.controlId == kKind && e.kind == plat::ControlEvent::kSelectionChanged) {
            showTab(control(kTabs)->selection());
            return;
        }
        if (e.controlId == kAccessList && e.kind == plat::ControlEvent::kSelectionChanged) {
            showSelectedRow();
            return;
        }
        Dialog::onEvent(e);
    }

    void onCommand(UINT id) override
    {
        switch (id) {
        case kApply: apply(); return;
        case kClose: endDialog(changed ? plat::IDOK : plat::IDCANCEL); return;
        case kUsers:
        case kGroups:
            // Names already picked belong to the other type. Kept, a group's name would be added
            // as a user by the next Add.
            chosen_.clear();
            setItemText(kNames, "");
            return;
        case kChooseNames: chooseNames(); return;
        case kAddAccess: addAccess(); return;
        case kRemoveAccess: removeAccess(); return;
        case kSearchPick: pickSearch(); return;
        case kSearchProperties:
            if (!hasSearch_)
                showMessageText(kNoSearchMessage);
            return;
        default: Dialog::onCommand(id); return;
        }
    }
    // OK does nothing by itself, so the form is written and closed only through the Apply and
    // Close commands.
    void onOK() override {}
    void onCancel() override { endDialog(changed ? plat::IDOK : plat::IDCANCEL); }

private:
    LONG libType() const { return lib_ ? lib_->session.hdr.libType : 0; }
    // Valid only while folder_ holds an object; onInitDialog ends the form before any use when it
    // does not.
    FolderCfg* record() const { return reinterpret_cast<FolderCfg*>(folder_.get()); }
    // The folder id is a view onto the record itself, starting at dwOptions, not a copy. Writing
    // through it changes what apply() sends, and the layouts of the two structures have to agree
    // from that field on.
    FolderId* ownId() const { return reinterpret_cast<FolderId*>(&record()->dwOptions); }
    LONG ownerType() const { return isChecked(kUsers) == plat::BST_CHECKED ? kUserType : kGroupType; }

    // A missing or empty resource string gives the English fallback, so no label or message comes
    // out blank.
    static std::string textOr(UINT id, const char* fallback)
    {
        std::string text = resourceString(id);
        return text.empty() ? fallback : text;
    }
    void showMessageText(UINT id)
    {
        plat::messageBox(handle(), textOr(id, "The folder cannot be changed."), title(), plat::MB_ICONERROR);
    }

    void fillLists()
    {
        plat::Control* kind = control(kKind);
        // Under a smart parent only the smart kind is offered, and it then sits at position 0 with
        // item data 1. The kind must therefore be read from the item data, never from the
        // position.
        if (!parentIsSmart_)
            kind->addItem(textOr(kFolderKindText, "Folder"), 0);
        kind->addItem(textOr(kSmartKindText, "Smart folder"), 1);
        kind->setSelection(0);

        plat::Control* views = control(kView);
        // Entry 0 stands for no view, so a real view always has an index above 0; showFolder() and
        // apply() both rely on that.
        views->addItem(textOr(kNoViewText, "(no view)"));
        utlVyxList found{};
        if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kViewConfigType, 1, 0, 0, nullptr, lib_))) {
            const DWORD n = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
            const auto* entries = static_cast<const PartialObject*>(found.pArray.get());
            for (DWORD i = 0; i < n; ++i)
                views->addItem(fieldText(entries[i].hdr.achName, sizeof entries[i].hdr.achName));
        }
        // Freed whether or not the query succeeded; the list was zeroed at its declaration.
        vyxdmobj_PartialObjectListFree(&found);
        views->setSelection(0);

        plat::Control* level = control(kDefaultLevel);
        // The default level stops at kLevelChange, while the list for single entries below goes up
        // to kLevelFull.
        for (LONG l = 0; l <= kLevelChange; ++l)
            level->addItem(levelName(l), static_cast<DWORD>(l));
        level->setSelection(1);
        plat::Control* access = control(kAccessLevel);
        // Filled from the highest level down, so position 0 is full access and that is what starts
        // selected. Position and level differ here, and the level has to come from the item data.
        for (LONG l = kLevelFull; l >= 0; --l)
            access->addItem(levelName(l), static_cast<DWORD>(l));
        access->setSelection(0);

        plat::Control* list = control(kAccessList);
        list->addColumn(textOr(kNameColumn, "Name"));
        list->addColumn(textOr(kTypeColumn, "Type"));
        list->addColumn(textOr(kLevelColumn, "Access"));
    }

    void showFolder()
    {
        const FolderCfg* cfg = record();
        const FolderId* id = ownId();
        setItemText(kName, fieldText(id->achName, sizeof id->achName));
        setItemText(kDescription, fieldText(cfg->achDescription, sizeof cfg->achDescription));
        const DWORD kind = cfg->dwFolderWord & kFolderKindMask;
        // A kind that the list does not offer leaves the current selection as it is.
        if (plat::Control* combo = control(kKind); combo->findItemData(kind) >= 0)
            combo->setSelection(combo->findItemData(kind));
        setChecked(kCheck2359, (cfg->dwDocFlags & 1u) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        setChecked(kCheck2360, (cfg->dwFolderWord & kBit2360) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        const std::string view = fieldText(cfg->achText43, sizeof cfg->achText43);
        plat::Control* views = control(kView);
        const int found = view.empty() ? -1 : views->findItemText(view);
        // An empty view name and one not in the list both select entry 0.
        views->setSelection(found > 0 ? found : 0);
        // The reverse of the packing in apply(): options of 0x35 masked with 0xE give 4, and
        // shifted right by one give level 2.
        const DWORD level = (cfg->dwOptions & kLevelBits) >> 1;
        if (plat::Control* combo = control(kDefaultLevel); combo->findItemData(level) >= 0)
            combo->setSelection(combo->findItemData(level));
        // A library type of zero in the stored document id means the folder has no saved search.
        // apply() refuses a smart folder while this flag is false.
        hasSearch_ = cfg->document.lLibType != 0;
        if (hasSearch_)
            setItemText(kSearchTitle, fieldText(cfg->document.achDisplay1, sizeof cfg->document.achDisplay1));
        setItemText(kId, fieldText(id->achLocalId, sizeof id->achLocalId));
        setItemText(kCreator, fieldText(cfg->hdr.achName2, sizeof cfg->hdr.achName2));
        // A store time of zero or less leaves the created field empty instead of showing a date
        // around 1970.
        if (cfg->hdr.lStoreTime > 0) {
            const std::time_t at = cfg->hdr.lStoreTime;
            std::tm local{};
            localtime_r(&at, &local);
            char text[64] = {};
            std::strftime(text, sizeof text, "%m/%d/%Y %I:%M %p", &local);
            setItemText(kCreated, text);
        }
        if (mode_ == kPropertiesDelete)
            enableControl(kKind, false);
    }

    // Rebuilds rows_ from the library. The form works from this copy afterwards and does not read
    // the entries again after an add or a remove.
    void readAccess()
    {
        std::vector<FolderAccessEntry> entries;
        readFolderAccess(lib_, *ownId(), &entries, handle());
        rows_.clear();
        for (const FolderAccessEntry& e : entries)
            rows_.push_back({fieldText(e.hdr.achName, sizeof e.hdr.achName), e.hdr.objType, e.lLevel});
        showRows();
    }

    // Redraws the list in the order of rows_, so a list position is also an index into rows_.
    // showSelectedRow() and removeAccess() depend on that, so nothing may sort or filter the list
    // alone.
    void showRows()
    {
        plat::Control* list = control(kAccessList);
        list->clearItems();
        for (const AccessRow& row : rows_) {
            const int at = list->addItem(row.name);
            list->setItemText(at, 1, row.type == kGroupType ? textOr(kGroupTypeText, "Group") : textOr(kUserTypeText, "User"));
            list->setItemText(at, 2, levelName(row.level));
        }
        // Columns widen to their content, never shrink.
        for (int c = 0; c < 3; ++c) {
            int widest = list->column(c) ? list->column(c)->width : 0;
            // Width is estimated at 7 units a character plus 12 for the margin: a name of 20
            // characters asks for 152.
            for (int r = 0; r < list->itemCount(); ++r)
                widest = std::max(widest, static_cast<int>(list->itemText(r, c).size()) * 7 + 12);
            list->setColumnWidth(c, widest);
        }
    }

    bool isSmartChosen() { return control(kKind)->itemData(control(kKind)->selection()) == 1; }

    // Visibility is set for both tabs on each call. Enabling is not: controls are disabled here
    // but never enabled again, which works because the mode is fixed for the life of the form.
    void showTab(int tab)
    {
        const bool smart = isSmartChosen();
        for (int i = 0; i < controlCount(); ++i) {
            const int id = controlAt(i).id();
            if (generalControl(id))
                showControl(id, tab == 0 && (smartOnly(id) ? smart : true) &&
                                    !((id == kDefaultLevel || id == kLevelLabel) && libType() == vyxLibTypeBrixomDS));
            else if (securityControl(id))
                showControl(id, tab == 1);
        }
        // Properties change the folder's name and description (a rename is
        // made here); the rest of the folder is shown, not changed. A delete
        // shows the folder it deletes, nothing of it to be changed.
        if (mode_ == kPropertiesView || mode_ == kPropertiesDelete)
            for (int i = 0; i < controlCount(); ++i) {
                const int id = controlAt(i).id();
                const bool renames = mode_ == kPropertiesView && (id == kName || id == kNameLabel ||
                                                                 id == kDescription || id == kDescriptionLabel);
                // In a delete the access tab keeps its controls enabled. In a view its add and
                // remove buttons are disabled along with the rest, leaving the list itself usable.
                const bool accessTab = mode_ == kPropertiesDelete && securityControl(id);
                if (id >= kFirstViewDisabled && id <= kLastViewDisabled && id != kAccessList && id != kClose &&
                    id != kApply && !renames && !accessTab)
                    enableControl(id, false);
            }
    }

    // Loads the selected row into the edit controls, so a level can be changed by selecting an
    // entry, picking another level and pressing Add, which replaces the old entry.
    void showSelectedRow()
    {
        const int row = control(kAccessList)->selection();
        if (row < 0 || row >= static_cast<int>(rows_.size()))
            return;
        const AccessRow& r = rows_[static_cast<std::size_t>(row)];
        if (plat::Control* combo = control(kAccessLevel); combo->findItemData(static_cast<DWORD>(r.level)) >= 0)
            combo->setSelection(combo->findItemData(static_cast<DWORD>(r.level)));
        setChecked(kUsers, r.type == kUserType ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        setChecked(kGroups, r.type == kGroupType ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        // Set after the radio buttons, so the name and the type the next Add uses both come from
        // this row.
        chosen_ = {r.name};
        setItemText(kNames, r.name);
    }

    void chooseNames()
    {
        LONG groupLevel = 0;
        LONG userLevel = 0;
        // The default levels for groups and users are asked for once, at the first use, and kept
        // for later picks.
        if (!defaultsRead_) {
            clientAccessDefaults(lib_, &groupLevel, &userLevel);
            groupDefault_ = groupLevel;
            userDefault_ = userLevel;
            defaultsRead_ = true;
        }
        const LONG type = ownerType();
        utlVyxList names{};
        callClientCommands(QAN_EXPORT_NAME(vyxutilcmd_selectGroupOrUserList), [&](auto select) {
            select(&names, type, type == kGroupType ? groupDefault_ : userDefault_, handle(), lib_);
        });
        // The earlier choice is dropped even when the selection brings back nothing; names is
        // zeroed beforehand and then counts as empty.
        chosen_.clear();
        const DWORD n = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = static_cast<const NameEntry*>(names.pArray.get());
        std::string shown;
        for (DWORD i = 0; i < n; ++i) {
            // For this library type the display name is taken when there is one, otherwise the
            // plain name.
            const bool display = libType() == vyxLibTypeVelcorDoc;
            const char* name = display && entries[i].achDisplayName[0] ? entries[i].achDisplayName : entries[i].achName;
            chosen_.push_back(fieldText(name, sizeof entries[i].achName));
            shown += (shown.empty() ? "" : ", ") + chosen_.back();
        }
        vyxdmobj_NameListFree(&names);
        // Only the text on screen is cut. chosen_ keeps the full set, and addAccess() works from
        // it instead of from this field.
        setItemText(kNames, shown.substr(0, kNamesShownLimit));
    }

    // Adds each chosen name with the type and level now selected. chosen_ is kept afterwards, so
    // the same names can be added again at another level.
    void addAccess()
    {
        plat::Control* combo = control(kAccessLevel);
        const int at = combo->selection();
        if (at < 0)
            return;
        const LONG level = static_cast<LONG>(combo->itemData(at));
        const LONG type = ownerType();
        for (const std::string& name : chosen_) {
            // The library keeps one entry per name and type: the add replaces
            // an entry of another level there as it does in the list.
            addAccessRow(rows_, {name, type, level});
            folderAccessCommand(lib_, vyxDmCfgCmdAdd, *ownId(), type, name.c_str(), level, handle());
        }
        showRows();
    }

    void removeAccess()
    {
        plat::Control* list = control(kAccessList);
        const std::vector<int> selected = list->selectedItems();
        // Goes from the last selected row to the first, so an erase does not move rows still to be
        // handled. With rows 1 and 3 selected, erasing 1 first would make 3 point at the wrong
        // row. This needs the selection in ascending order.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            if (*it < 0 || *it >= static_cast<int>(rows_.size()))
                continue;
            const AccessRow row = rows_[static_cast<std::size_t>(*it)];
            folderAccessCommand(lib_, vyxDmCfgCmdDelete, *ownId(), row.type, row.name.c_str(), row.level, handle());
            rows_.erase(rows_.begin() + *it);
        }
        showRows();
    }

    void pickSearch()
    {
        utlVyxList picked{};
        LONG status = 0;
        callClientCommands(QAN_EXPORT_NAME(vyxdsktpcmd_documentSelectDocuments), [&](auto select) {
            select(&picked, lib_, 1, nullptr, ".Vxl", 624, &status, handle(), nullptr);
        });
        if (vyxutil_utlVyxListHeldCount(&picked, sizeof(DocId)) > 0) {
            const auto* doc = static_cast<const DocId*>(picked.pArray.get());
            // The document id is copied into the record, so it outlives the list freed below; doc
            // itself points into that list and must not be used after the free.
            record()->document = *doc;
            hasSearch_ = true;
            // The display name is the starting title; readSearchTexts() replaces it only when the
            // profile has a title that is not empty.
            std::string title = fieldText(doc->achDisplay1, sizeof doc->achDisplay1);
            std::string comment;
            readSearchTexts(*doc, &title, &comment);
            setItemText(kSearchTitle, title);
            // A description already typed is kept. An empty one takes the search's comment, or its
            // title when there is no comment.
            if (itemText(kDescription).empty())
                setItemText(kDescription, comment.empty() ? title : comment);
        }
        vyxdmobj_DocIdListFree(&picked);
    }

    // The saved search's title and comment, from its profile.
    void readSearchTexts(const DocId& doc, std::string* title, std::string* comment)
    {
        const LONG type = libType();
        // The attribute names differ by library type, for the title as well as for the comment.
        const char* titleName = type == vyxLibTypeBrixomDS ? "brxName" : "Title";
        const char* commentName = type == vyxLibTypeBrixomDS   ? "brxComment"
                                  : type == vyxLibTypeVelcorDoc ? "Description"
                                                                : "Comment";
        DmObj* profile = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&profile, type, vyxDmObjTypeDocProfile, nullptr)))
            return;
        // Starts as a failure, so if the read is never called the profile is not used and both
        // texts keep what the caller gave them.
        HRESULT hr = E_FAIL;
        callClientCommands(QAN_EXPORT_NAME(vyxutilcmd_getDocumentData), [&](auto read) {
            hr = read(&doc, nullptr, nullptr, profile, nullptr, handle(), lib_);
        });
        char value[kDescriptionLimit + 1] = {};
        if (SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, titleName, profile)) && value[0])
            *title = value;
        // Cleared so that the title from the first read cannot pass for the comment.
        value[0] = '\0';
        if (SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, commentName, profile)))
            *comment = value;
        vyxdmobj_ObjectAllocFree(&profile);
    }

    // Copies the form into the record and sends it. Each early return leaves the library untouched
    // and the form open, and a later Apply fills the record again from the controls.
    void apply()
    {
        const std::string name = trimmed(itemText(kName));
        if (name.empty())
            return;
        FolderCfg* cfg = record();
        FolderId* id = ownId();
        if (mode_ == kPropertiesNew || mode_ == kPropertiesCopy) {
            // A new folder or a copy takes the current time in seconds as its id, such as
            // "1700000000", in both the folder id and the header. Without this a copy would still
            // carry its source's id.
            const std::string suiteId = std::to_string(static_cast<long long>(std::time(nullptr)));
            vyxutil_utlSafeStrcpy(id->achLocalId, sizeof id->achLocalId, suiteId.c_str());
            vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, suiteId.c_str());
            id->lLibType = libType();
        }
        vyxutil_utlSafeStrcpy(id->achName, sizeof id->achName, name.substr(0, kNameLimit).c_str());
        vyxutil_utlSafeStrcpy(cfg->achDescription, sizeof cfg->achDescription,
                              itemText(kDescription).substr(0, kDescriptionLimit).c_str());
        const bool smart = isSmartChosen();
        if (smart && !hasSearch_) {
            showMessageText(kSearchNeededMessage);
            return;
        }
        // Clears the kind and check box bits, then sets them from the form. A word of 0x15 (smart,
        // box checked) becomes 0x10 when a plain folder is chosen and the box is unchecked.
        cfg->dwFolderWord = (cfg->dwFolderWord & ~(kFolderKindMask | kBit2360)) | (smart ? 1u : 0u) |
                            (isChecked(kCheck2360) == plat::BST_CHECKED ? kBit2360 : 0u);
        cfg->dwDocFlags = (cfg->dwDocFlags & ~1u) | (isChecked(kCheck2359) == plat::BST_CHECKED ? 1u : 0u);
        const int view = control(kView)->selection();
        vyxutil_utlSafeStrcpy(cfg->achText43, sizeof cfg->achText43,
                              view > 0 ? control(kView)->itemText(view).c_str() : "");
        const int level = control(kDefaultLevel)->selection();
        const DWORD levelValue = level >= 0 ? control(kDefaultLevel)->itemData(level) : 1;
        // Level 2 put into options of 0x31 gives 0x35: the three level bits change and the rest
        // are kept.
        cfg->dwOptions = (cfg->dwOptions & ~kLevelBits) | ((levelValue << 1) & kLevelBits);
        if (mode_ == kPropertiesDelete &&
            plat::messageBox(handle(), textOr(kDeleteQuestionText, "Delete this folder?") + "\n\n" + name, title(),
                             plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
            return;
        // A delete goes to the library as the delete of the folder and its places.
        const LONG subCode = mode_ == kPropertiesDelete ? kFolderDeleteAll : mode_;
        const HRESULT hr = folderObjectCommand(lib_, subCode, parentPath_, folder_.get(),
                                               mode_ == kPropertiesCopy ? &source_ : nullptr, handle());
        if (SUCCEEDED(hr))
            changed = true;
        // The folder deleted, its form has nothing left to show; the folder
        // made (new or a copy), the form closes too, as a second Apply on a
        // form still showing "(new)" made a second folder of the name.
        if (SUCCEEDED(hr) && mode_ != kPropertiesView)
            endDialog(plat::IDOK);
    }

    LONG mode_;
    ClientLib* lib_;
    FolderLink parentPath_;
    bool parentIsSmart_;
    FolderId source_{};
    // Owns the record for the whole life of the form; record() and ownId() return pointers into
    // it.
    ObjectPtr folder_;
    std::vector<AccessRow> rows_;
    std::vector<std::string> chosen_;
    bool hasSearch_ = false;
    bool defaultsRead_ = false;
    LONG groupDefault_ = 0;
    LONG userDefault_ = 0;
};

}  // namespace

// Blocks until the form closes. The result is true if an Apply succeeded, however the form was
// closed, and false without showing anything when there is no library.
bool runFolderProperties(LONG mode, ClientLib* lib, const FolderLink& parentPath, const FolderId* folder,
                         bool parentIsSmart, plat::HWND owner)
{
    if (!lib)
        return false;
    auto dialog = std::make_unique<PropertiesDialog>(mode, lib, parentPath, folder, parentIsSmart);
    dialog->doModal(owner);
    return dialog->changed;
}

}  // namespace clfr
