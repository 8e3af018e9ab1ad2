// designer/cfgutil/actioneditors.cpp — the editors of folder-action and
// security-action lists that lifecycle states, external actions, rendition
// outputs, document templates and the item loader carry, and the display
// texts of their values. Both edit a copy of the caller's records.

#include "designer/cfgutil/cfginternal.h"

#include "interfaces/clfrexports.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <vector>

using namespace cfgutil;

namespace {

constexpr std::size_t kDisplayTextSize = 256;

// Contexts: the owners of the lists.
constexpr LONG kContextState = 10;
constexpr LONG kContextExternalAction = 48;
constexpr LONG kContextRenditionOutput = 15;
constexpr LONG kContextTemplate = 34;
constexpr LONG kContextItemLoader = 83;
constexpr LONG kContextFolderAction = kCfgActionContextFolderAction;

constexpr UINT kFolderKindText = 20410;         // kinds 1 to 5
constexpr UINT kFolderKindDescription = 20420;
constexpr UINT kSecurityKindText = 29710;       // kinds 1 to 17
constexpr UINT kUserKindUserText = 29731;
constexpr UINT kUserKindGroupText = 29730;
constexpr UINT kUserKindListText = 29732;
constexpr UINT kLevelText = 29740;              // levels 0 to 4

constexpr LONG kUserKindUser = 1;
constexpr LONG kUserKindGroup = 2;
constexpr LONG kUserKindAccessList = 3;

DWORD folderKind(const CfgFolderAction& a) { return a.dwFlags & kCfgFolderActionKindMask; }
LONG securityKind(const CfgSecurityAction& a) { return static_cast<LONG>((a.dwFlags >> kCfgSecurityKindShift) & kCfgSecurityKindMask); }
LONG userKind(const CfgSecurityAction& a) { return static_cast<LONG>(a.dwFlags & kCfgSecurityUserKindMask); }
LONG levelOf(const CfgSecurityAction& a) { return static_cast<LONG>((a.dwFlags >> kCfgSecurityLevelShift) & kCfgSecurityLevelMask); }
bool takesUser(LONG kind) { return kind == 1 || kind == 2; }
bool takesLevel(LONG kind) { return takesUser(kind) || (kind >= 8 && kind <= 12); }

std::string text(UINT id) { return resourceString(id); }

// ---- Names of a Holdfast library: users and groups shown by display name ----------------------

struct NamePair {
    std::string name;
    std::string shown;
};

std::vector<NamePair> namePairs(const utlVyxList& list)
{
    std::vector<NamePair> out;
    const DWORD n = vyxutil_utlVyxListHeldCount(&list, sizeof(NameEntry));
    const auto* entries = static_cast<const NameEntry*>(list.pArray.get());
    for (DWORD i = 0; i < n; ++i) {
        NamePair p{fieldText(entries[i].achName), fieldText(entries[i].achDisplayName)};
        if (p.shown.empty())
            p.shown = p.name;
        out.push_back(std::move(p));
    }
    return out;
}

// A name search of the library's security names (scope 20) or of the holders
// of a privilege (scope 22); parameters as the repository reads them.
constexpr LONG kScopeSecurityNames = 20;
constexpr LONG kScopePrivilegeHolders = 22;
constexpr std::size_t kNameParameters = 508;
constexpr std::size_t kSecuritySelector = kNameParameters + 68;
constexpr std::size_t kPrivilegeName = kNameParameters;
constexpr std::size_t kPrivilegeUser = kNameParameters + 65;
constexpr LONG kSelectorAccessLists = 0;
constexpr LONG kSelectorAccessLevels = 3;

std::vector<NamePair> securityNames(ClientLib* lib, LONG selector, plat::HWND window)
{
    ObjectPtr search = newSearch(lib, kScopeSecurityNames, 0, 0, 0, 0);
    if (!search)
        return {};
    setLongAt(search.get(), kSecuritySelector, selector);
    utlVyxList names{};
    std::vector<NamePair> out;
    if (SUCCEEDED(vyxcfgutil_cfgGetLibNameList(nullptr, as<VyxSearch>(search), &names, lib, window)))
        out = namePairs(names);
    vyxdmobj_NameListFree(&names);
    return out;
}

bool holdsSuperAccess(ClientLib* lib, const std::string& user, plat::HWND window)
{
    ObjectPtr search = newSearch(lib, kScopePrivilegeHolders, 0, 0, 0, 0);
    if (!search)
        return false;
    setTextAt(search.get(), kPrivilegeName, 65, "ItemSuperAccess");
    setTextAt(search.get(), kPrivilegeUser, 65, user.c_str());
    utlVyxList names{};
    const bool holds = SUCCEEDED(vyxcfgutil_cfgGetLibNameList(nullptr, as<VyxSearch>(search), &names, lib, window)) &&
                       names.dwNumInList > 0;
    vyxdmobj_NameListFree(&names);
    return holds;
}

// ---- Security action editor (dialog 29700) ------------------------------------------------------

constexpr UINT kSecurityDialog = 29700;
constexpr int kSecList = 29701;
constexpr int kSecAdd = 29702;
constexpr int kSecRemove = 29703;
constexpr int kSecUp = 29704;
constexpr int kSecDown = 29705;
constexpr int kSecKindLabel = 29706;
constexpr int kSecKind = 29707;
constexpr int kSecNameLabel = 29708;
constexpr int kSecName = 29709;
constexpr int kSecUser = 29710;
constexpr int kSecGroup = 29711;
constexpr int kSecAccessList = 29712;
constexpr int kSecLevelLabel = 29713;
constexpr int kSecLevel = 29714;
constexpr int kSecCancel = 29715;
constexpr int kSecApply = 29716;
constexpr int kSecOk = 29717;
constexpr int kSecMaxRows = 20;
// The language resources' text of a user who holds super access, and its caption.
constexpr UINT kSuperAccessMessage = 1236;
constexpr UINT kSuperAccessCaption = 2049;

plat::DialogTemplate securityTemplate()
{
    using plat::ControlKind;
    namespace style = plat::style;
    return plat::DialogTemplate{kSecurityDialog,
                                "Security actions",
                                {{kSecList, ControlKind::kListView},
                                 {kSecKindLabel, ControlKind::kStatic, "Action:"},
                                 {kSecKind, ControlKind::kCombo},
                                 {kSecUser, ControlKind::kRadio, "User", style::kGroup},
                                 {kSecGroup, ControlKind::kRadio, "Group"},
                                 {kSecAccessList, ControlKind::kRadio, "Access list"},
                                 {kSecNameLabel, ControlKind::kStatic, "Name:"},
                                 {kSecName, ControlKind::kCombo, {}, style::kEditableCombo},
                                 {kSecLevelLabel, ControlKind::kStatic, "Access:"},
                                 {kSecLevel, ControlKind::kCombo},
                                 {kSecAdd, ControlKind::kButton, "Add"},
                                 {kSecRemove, ControlKind::kButton, "Remove"},
                                 {kSecUp, ControlKind::kButton, "Up"},
                                 {kSecDown, ControlKind::kButton, "Down"},
                                 {kSecApply, ControlKind::kButton, "Apply"},
                                 {kSecOk, ControlKind::kButton, "OK", style::kDefaultButton},
                                 {kSecCancel, ControlKind::kButton, "Cancel"}}};
}

class SecurityEditor : public plat::Dialog {
public:
    SecurityEditor(LONG mode, LONG context, std::vector<CfgSecurityAction>& records, ClientLib* lib)
        : Dialog(securityTemplate(), cfgutil::resourceModule()), mode_(mode), context_(context), records_(records),
          lib_(lib)
    {
    }
    ~SecurityEditor() override
    {
        if (activated_)
            vyxlibmg_libraryObjectRelease(lib_);
    }
    bool applied = false;

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        if (lib_ && !lib_->pIVyxDmsLibrary.get())
            activated_ = SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, handle()));
        const LONG type = libraryType(lib_);
        holdfast_ = type == vyxLibTypeHoldfastMgr;
        userGroupMode_ = type == vyxLibTypeVelcorDoc || type == vyxLibTypeBrixomDS ||
                         (holdfast_ && (context_ == kContextFolderAction || holdfastUserGroupMode()));
        if (userGroupMode_) {
            utlVyxList list{};
            vyxcfgutil_cfgGetGroupList(nullptr, &list, lib_, handle());
            groups_ = namePairs(list);
            vyxdmobj_NameListFree(&list);
            vyxcfgutil_cfgGetUserList(nullptr, &list, lib_, handle());
            users_ = namePairs(list);
            vyxdmobj_NameListFree(&list);
        }
        fillKinds();
        vyxcfgutil_securityactionBuildAccessLevelCombo(controlHandle(kSecLevel), lib_, context_);
        control(kSecName)->setTextLimit(64);
        plat::Control* list = control(kSecList);
        for (UINT column = 29700; column <= 29703; ++column)
            list->addColumn(text(column));
        if (!holdfast_ || context_ == kContextFolderAction) {
            showControl(kSecAccessList, false);
            choose(kSecGroup);
        } else {
            accessLists_ = securityNames(lib_, kSelectorAccessLists, handle());
            choose(kSecAccessList);
        }
        for (const CfgSecurityAction& record : records_) {
            if (securityKind(record) == 0)
                continue;
            if ((holdfast_ || context_ == kContextFolderAction) && takesUser(securityKind(record)) && !record.achName[0])
                continue;
            CfgSecurityAction shown = record;
            if (holdfast_ && (userKind(record) == kUserKindUser || userKind(record) == kUserKindGroup))
                setField(shown.achName, displayOf(fieldText(record.achName), userKind(record)));
            working_.push_back(shown);
        }
        showRows();
        kindChanged();
        if (mode_ == kCfgActionModeView)
            for (int id = kSecList + 1; id <= 29718; ++id)
                if (id != kSecCancel)
                    enableControl(id, false);
        return true;
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kSecKind && e.kind == plat::ControlEvent::kSelectionChanged) {
            kindChanged();
            return;
        }
        if (e.controlId == kSecList && e.kind == plat::ControlEvent::kSelectionChanged) {
            updateButtons();
            return;
        }
        Dialog::onEvent(e);
    }

    void onCommand(UINT id) override
    {
        switch (id) {
        case kSecUser:
        case kSecGroup:
        case kSecAccessList: choose(static_cast<int>(id)); return;
        case kSecAdd: add(); return;
        case kSecRemove: remove(); return;
        case kSecUp: move(-1); return;
        case kSecDown: move(1); return;
        case kSecApply: apply(); return;
        case kSecOk:
            apply();
            endDialog(plat::IDOK);
            return;
        case kSecCancel: endDialog(plat::IDCANCEL); return;
        default: Dialog::onCommand(id); return;
        }
    }
    void onOK() override {}

private:
    bool holdfastUserGroupMode()
    {
        ObjectPtr cfg = newObject(libraryType(lib_), vyxDmObjTypeLibCfg);
        if (!cfg || FAILED(vyxcfgutil_cfgRead(cfg.get(), lib_, 0)))
            return false;
        return (as<LibCfg>(cfg)->dwItemOptions & 1u) != 0 && lib_->session.holdfast.lAclOwner == 1;
    }

    void fillKinds()
    {
        plat::Control* kinds = control(kSecKind);
        auto add = [&](LONG kind) { kinds->addItem(text(kSecurityKindText + static_cast<UINT>(kind) - 1), static_cast<DWORD>(kind)); };
        add(1);
        if (context_ == kContextFolderAction) {
            add(2);
        } else if (context_ != kContextItemLoader) {
            if (userGroupMode_) {
                for (LONG k = 2; k <= 5; ++k)
                    add(k);
                if (libraryType(lib_) == vyxLibTypeBrixomDS)
                    add(6), add(7);
            } else {
                enableControl(kSecKind, false);
            }
            if (libraryType(lib_) == vyxLibTypeBrixomDS)
                for (LONG k = 8; k <= 17; ++k)
                    add(k);
        }
        kinds->setSelection(0);
    }

    LONG chosenKind() { return static_cast<LONG>(control(kSecKind)->itemData(control(kSecKind)->selection())); }
    LONG chosenUserKind()
    {
        if (isChecked(kSecAccessList) == plat::BST_CHECKED)
            return kUserKindAccessList;
        return isChecked(kSecUser) == plat::BST_CHECKED ? kUserKindUser : kUserKindGroup;
    }
    bool accessListsApart() const { return holdfast_ && context_ != kContextFolderAction; }

    std::string displayOf(const std::string& name, LONG kind) const
    {
        for (const NamePair& p : kind == kUserKindUser ? users_ : groups_)
            if (plat::equalsIgnoringCase(p.name, name))
                return p.shown;
        return name;
    }
    std::string nameOf(const std::string& shown, LONG kind) const
    {
        for (const NamePair& p : kind == kUserKindUser ? users_ : groups_)
            if (p.shown == shown)
                return p.name;
        return shown;
    }

    void kindChanged()
    {
        const LONG kind = chosenKind();
        const bool user = takesUser(kind);
        for (int id : {kSecUser, kSecGroup, kSecNameLabel, kSecName})
            showControl(id, user);
        showControl(kSecAccessList, user && accessListsApart());
        showControl(kSecLevelLabel, takesLevel(kind));
        showControl(kSecLevel, takesLevel(kind));
        updateButtons();
    }

    void choose(int id)
    {
        for (int radio : {kSecUser, kSecGroup, kSecAccessList})
            setChecked(radio, radio == id ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        plat::Control* names = control(kSecName);
        names->clearItems();
        const std::vector<NamePair>& list = id == kSecUser ? users_ : id == kSecGroup ? groups_ : accessLists_;
        for (const NamePair& p : list)
            names->addItem(holdfast_ || id == kSecAccessList ? p.shown : p.name);
        if (accessListsApart()) {
            // Access lists and user or group entries exclude each other.
            const bool lists = id == kSecAccessList;
            std::erase_if(working_, [&](const CfgSecurityAction& a) {
                return lists ? userKind(a) != kUserKindAccessList
                             : userKind(a) == kUserKindAccessList && takesUser(securityKind(a));
            });
            enableControl(kSecKind, !lists && userGroupMode_);
            enableControl(kSecLevel, !lists);
            showRows();
        }
        updateButtons();
    }

    void add()
    {
        if (static_cast<LONG>(working_.size()) >= static_cast<LONG>(records_.size()) ||
            static_cast<int>(working_.size()) >= kSecMaxRows)
            return;
        CfgSecurityAction entry{};
        const LONG kind = chosenKind();
        if (kind <= 0)
            return;
        entry.dwFlags = static_cast<DWORD>(kind) << kCfgSecurityKindShift;
        const LONG user = chosenUserKind();
        if (takesUser(kind)) {
            const std::string name = itemText(kSecName);
            if (name.empty())
                return;
            entry.dwFlags |= static_cast<DWORD>(user);
            setField(entry.achName, name);
            if (holdfast_ && user == kUserKindUser && holdsSuperAccess(lib_, nameOf(name, user), handle())) {
                vyxdmmsg_dialogsDisplayMsg(handle(), resourceModule(), MB_ICONWARNING, kSuperAccessCaption,
                                           kSuperAccessMessage, name.c_str());
                return;
            }
        }
        if (takesLevel(kind)) {
            plat::Control* levels = control(kSecLevel);
            const int at = levels->selection();
            if (accessListsApart())
                setField(entry.achName2, at >= 0 ? levels->itemText(at) : std::string());
            else if (at >= 0)
                entry.dwFlags |= (levels->itemData(at) & kCfgSecurityLevelMask) << kCfgSecurityLevelShift;
        }
        if (takesUser(kind) && user == kUserKindAccessList)
            working_.clear();
        auto same = std::find_if(working_.begin(), working_.end(), [&](const CfgSecurityAction& a) {
            if (takesUser(kind))
                return takesUser(securityKind(a)) && userKind(a) == user &&
                       plat::equalsIgnoringCase(fieldText(a.achName), fieldText(entry.achName));
            return securityKind(a) == kind;
        });
        if (same != working_.end())
            *same = entry;
        else
            working_.push_back(entry);
        showRows();
    }

    void remove()
    {
        plat::Control* list = control(kSecList);
        const std::vector<int> selected = list->selectedItems();
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            if (*it >= 0 && *it < static_cast<int>(working_.size()))
                working_.erase(working_.begin() + *it);
        showRows();
    }

    void move(int step)
    {
        const int at = control(kSecList)->selection();
        const int to = at + step;
        if (at < 0 || to < 0 || to >= static_cast<int>(working_.size()))
            return;
        std::swap(working_[static_cast<std::size_t>(at)], working_[static_cast<std::size_t>(to)]);
        showRows();
        control(kSecList)->setSelection(to);
        updateButtons();
    }

    void apply()
    {
        std::fill(records_.begin(), records_.end(), CfgSecurityAction{});
        for (std::size_t i = 0; i < working_.size() && i < records_.size(); ++i) {
            CfgSecurityAction out = working_[i];
            if (holdfast_ && (userKind(out) == kUserKindUser || userKind(out) == kUserKindGroup))
                setField(out.achName, nameOf(fieldText(out.achName), userKind(out)));
            records_[i] = out;
        }
        applied = true;
    }

    void showRows()
    {
        plat::Control* list = control(kSecList);
        list->clearItems();
        char buffer[kDisplayTextSize] = {};
        for (const CfgSecurityAction& a : working_) {
            vyxcfgutil_securityactionGetDisplayString(buffer, securityKind(a));
            const int row = list->addItem(buffer);
            if (takesUser(securityKind(a))) {
                list->setItemText(row, 1, fieldText(a.achName));
                vyxcfgutil_securityactionGetUserTypeDisplayString(buffer, userKind(a));
                list->setItemText(row, 2, buffer);
            }
            if (takesLevel(securityKind(a))) {
                if (accessListsApart()) {
                    list->setItemText(row, 3, fieldText(a.achName2));
                } else {
                    vyxcfgutil_securityactionGetAccessLevelDisplayString(buffer, levelOf(a), libraryType(lib_), context_);
                    list->setItemText(row, 3, buffer);
                }
            }
        }
        updateButtons();
    }

    void updateButtons()
    {
        if (mode_ == kCfgActionModeView)
            return;
        const int rows = static_cast<int>(working_.size());
        const int at = control(kSecList)->selection();
        const bool userGroupEntry = !accessListsApart() || isChecked(kSecAccessList) != plat::BST_CHECKED;
        enableControl(kSecAdd, rows < kSecMaxRows && rows < static_cast<int>(records_.size()));
        enableControl(kSecRemove, at >= 0);
        enableControl(kSecUp, userGroupEntry && at > 0);
        enableControl(kSecDown, userGroupEntry && at >= 0 && at < rows - 1);
    }

    LONG mode_;
    LONG context_;
    std::vector<CfgSecurityAction>& records_;
    ClientLib* lib_;
    bool activated_ = false;
    bool holdfast_ = false;
    bool userGroupMode_ = false;
    std::vector<NamePair> users_;
    std::vector<NamePair> groups_;
    std::vector<NamePair> accessLists_;
    std::vector<CfgSecurityAction> working_;
};

// ---- Folder action editor (dialog 20400) ------------------------------------------------------

constexpr UINT kFolderDialog = 20400;
constexpr int kFolList = 20401;
constexpr int kFolAdd = 20402;
constexpr int kFolRemove = 20403;
constexpr int kFolUp = 20404;
constexpr int kFolDown = 20405;
constexpr int kFolKindLabel = 20406;
constexpr int kFolKind = 20407;
constexpr int kFolTextLabel = 20408;
constexpr int kFolText = 20409;
constexpr int kFolFolder = 20410;
constexpr int kFolSecurity = 20411;
constexpr int kFolDescription = 20412;
constexpr int kFolCancel = 20415;
constexpr int kFolOk = 20416;
constexpr int kActionColumnWidth = 220;


plat::DialogTemplate folderTemplate()
{
    using plat::ControlKind;
    namespace style = plat::style;
    return plat::DialogTemplate{kFolderDialog,
                                "Folder actions",
                                {{kFolList, ControlKind::kListView},
                                 {kFolKindLabel, ControlKind::kStatic, "Action:"},
                                 {kFolKind, ControlKind::kCombo},
                                 {kFolDescription, ControlKind::kStatic, ""},
                                 {kFolTextLabel, ControlKind::kStatic, "Folder name:", style::kHidden},
                                 {kFolText, ControlKind::kEdit, {}, style::kHidden},
                                 {kFolFolder, ControlKind::kButton, "Folders...", style::kHidden},
                                 {kFolSecurity, ControlKind::kButton, "Security...", style::kHidden},
                                 {kFolAdd, ControlKind::kButton, "Add"},
                                 {kFolRemove, ControlKind::kButton, "Remove"},
                                 {kFolUp, ControlKind::kButton, "Up"},
                                 {kFolDown, ControlKind::kButton, "Down"},
                                 {kFolOk, ControlKind::kButton, "OK", style::kDefaultButton},
                                 {kFolCancel, ControlKind::kButton, "Cancel"}}};
}

class FolderActionEditor : public plat::Dialog {
public:
    FolderActionEditor(LONG mode, LONG context, std::vector<CfgFolderAction>& records, ClientLib* lib)
        : Dialog(folderTemplate(), cfgutil::resourceModule()), mode_(mode), context_(context), records_(records),
          lib_(lib)
    {
        vyxdmobj_FolderIdListCreate(&chosen_, 0);
    }
    ~FolderActionEditor() override { vyxdmobj_FolderIdListFree(&chosen_); }

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        plat::Control* kinds = control(kFolKind);
        std::vector<DWORD> offered;
        if (context_ == kContextState || context_ == kContextExternalAction)
            offered = {1, 2, 3, 4, 5};
        else if (context_ == kContextRenditionOutput || context_ == kContextTemplate)
            offered = {1, 2};
        else if (context_ == kContextItemLoader)
            offered = {1};
        char buffer[kDisplayTextSize] = {};
        for (DWORD kind : offered) {
            vyxcfgutil_folderactionGetDisplayString(buffer, static_cast<LONG>(kind));
            kinds->addItem(buffer, kind);
        }
        control(kFolText)->setTextLimit(255);
        plat::Control* list = control(kFolList);
        list->addColumn(text(20400), kActionColumnWidth);
        list->addColumn(text(20401), kActionColumnWidth);
        if (mode_ == kCfgActionModeView)
            for (int id = kFolAdd; id <= 20416; ++id)
                if (id != kFolCancel)
                    enableControl(id, false);
        // Rows follow the records that hold an action, in their order.
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (folderKind(records_[i]) >= 1 && folderKind(records_[i]) <= 5)
                rows_.push_back(i);
        showRows();
        kinds->setSelection(0);
        kindChanged();
        return true;
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kFolKind && e.kind == plat::ControlEvent::kSelectionChanged) {
            kindChanged();
            return;
        }
        if (e.controlId == kFolList && e.kind == plat::ControlEvent::kSelectionChanged) {
            showSelected();
            return;
        }
        Dialog::onEvent(e);
    }

    void onCommand(UINT id) override
    {
        switch (id) {
        case kFolFolder: chooseFolders(); return;
        case kFolAdd: add(); return;
        case kFolRemove: remove(); return;
        case kFolUp: move(-1); return;
        case kFolDown: move(1); return;
        case kFolSecurity: editSecurity(); return;
        case kFolOk: endDialog(plat::IDOK); return;
        case kFolCancel: endDialog(plat::IDCANCEL); return;
        default: Dialog::onCommand(id); return;
        }
    }
    void onOK() override {}

private:
    DWORD chosenKind() { return control(kFolKind)->itemData(control(kFolKind)->selection()); }

    void kindChanged()
    {
        const DWORD kind = chosenKind();
        showControl(kFolSecurity, kind == 2);
        showControl(kFolTextLabel, kind == 2);
        showControl(kFolText, kind == 2);
        enableControl(kFolText, mode_ != kCfgActionModeView && (kind == 2 || kind == 4));
        setItemText(kFolText, "");
        showControl(kFolFolder, kind == 1 || kind == 3 || kind == 5);
        setItemText(kFolDescription, kind >= 1 && kind <= 5 ? text(kFolderKindDescription + kind - 1) : std::string());
        updateButtons();
    }

    // The next free record of the array; the count when there is none.
    std::size_t freeRecord() const
    {
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (folderKind(records_[i]) == 0 && std::find(rows_.begin(), rows_.end(), i) == rows_.end())
                return i;
        return records_.size();
    }

    void chooseFolders()
    {
        const plat::ModuleHandle module = vyxutil_fileLoadDLL("QanClFr", cfgutil::resourceModule());
        if (!module)
            return;
        if (auto select = QAN_MODULE_FUNCTION(module, vyxFolderSelectCmd))
            select(&chosen_, lib_, nullptr, 1, libraryType(lib_) == vyxLibTypeBrixomDS ? 5 : 3, handle());
        plat::unloadModule(module);
    }

    void add()
    {
        const DWORD kind = chosenKind();
        if (kind == 0)
            return;
        if (kind == 1 || kind == 3 || kind == 5) {
            const DWORD n = vyxutil_utlVyxListHeldCount(&chosen_, sizeof(FolderId));
            const auto* folders = static_cast<const FolderId*>(chosen_.pArray.get());
            for (DWORD i = 0; i < n && rows_.size() < records_.size(); ++i) {
                const std::size_t at = freeRecord();
                if (at >= records_.size())
                    break;
                CfgFolderAction& r = records_[at];
                const bool native = (folders[i].dwFlags & 1u) != 0;
                r.dwFlags = (r.dwFlags & ~(kCfgFolderActionKindMask | kCfgFolderActionNative)) | kind |
                            (native ? kCfgFolderActionNative : 0u);
                setField(r.achFolderId, native ? fieldText(folders[i].achRepositoryId) : fieldText(folders[i].achLocalId));
                setField(r.achText, fieldText(folders[i].achName));
                rows_.push_back(at);
            }
            vyxdmobj_FolderIdListFree(&chosen_);
            vyxdmobj_FolderIdListCreate(&chosen_, 0);
        } else {
            const std::string entered = itemText(kFolText);
            if (kind != 4 && entered.empty())
                return;
            const std::size_t at = freeRecord();
            if (rows_.size() >= records_.size() || at >= records_.size())
                return;
            CfgFolderAction& r = records_[at];
            r.dwFlags = (r.dwFlags & ~(kCfgFolderActionKindMask | kCfgFolderActionNative)) | kind;
            setField(r.achText, kind == 4 ? std::string() : entered);
            rows_.push_back(at);
        }
        showRows();
    }

    void remove()
    {
        plat::Control* list = control(kFolList);
        const std::vector<int> selected = list->selectedItems();
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            if (*it < 0 || *it >= static_cast<int>(rows_.size()))
                continue;
            // The later records move down by one and the last is cleared.
            const std::size_t at = rows_[static_cast<std::size_t>(*it)];
            for (std::size_t i = at; i + 1 < records_.size(); ++i)
                records_[i] = records_[i + 1];
            records_.back() = CfgFolderAction{};
            rows_.erase(rows_.begin() + *it);
            for (std::size_t& r : rows_)
                if (r > at)
                    --r;
        }
        showRows();
    }

    void move(int step)
    {
        const int at = control(kFolList)->selection();
        const int to = at + step;
        if (at < 0 || to < 0 || to >= static_cast<int>(rows_.size()))
            return;
        std::swap(records_[rows_[static_cast<std::size_t>(at)]], records_[rows_[static_cast<std::size_t>(to)]]);
        showRows();
        control(kFolList)->setSelection(to);
        updateButtons();
    }

    void editSecurity()
    {
        const int selected = control(kFolList)->selection();
        std::size_t at = selected >= 0 ? rows_[static_cast<std::size_t>(selected)] : freeRecord();
        if (at >= records_.size())
            return;
        vyxcfgutil_securityactionSet(mode_, kContextFolderAction, kCfgSecurityActionsPerFolderAction,
                                     records_[at].aSecurity, lib_, handle());
    }

    void showSelected()
    {
        const int selected = control(kFolList)->selection();
        if (selected < 0 || selected >= static_cast<int>(rows_.size())) {
            updateButtons();
            return;
        }
        const CfgFolderAction& r = records_[rows_[static_cast<std::size_t>(selected)]];
        plat::Control* kinds = control(kFolKind);
        if (const int i = kinds->findItemData(folderKind(r)); i >= 0)
            kinds->setSelection(i);
        kindChanged();
        setItemText(kFolText, folderKind(r) == 4 ? std::string() : fieldText(r.achText));
    }

    void showRows()
    {
        plat::Control* list = control(kFolList);
        list->clearItems();
        char buffer[kDisplayTextSize] = {};
        for (std::size_t at : rows_) {
            const CfgFolderAction& r = records_[at];
            vyxcfgutil_folderactionGetDisplayString(buffer, static_cast<LONG>(folderKind(r)));
            const int row = list->addItem(buffer);
            if (folderKind(r) != 4)
                list->setItemText(row, 1, fieldText(r.achText));
        }
        updateButtons();
    }

    void updateButtons()
    {
        if (mode_ == kCfgActionModeView)
            return;
        const std::size_t rows = rows_.size();
        enableControl(kFolAdd, rows < records_.size());
        enableControl(kFolRemove, rows > 0);
        enableControl(kFolUp, rows > 1);
        enableControl(kFolDown, rows > 1);
    }

    LONG mode_;
    LONG context_;
    std::vector<CfgFolderAction>& records_;
    ClientLib* lib_;
    std::vector<std::size_t> rows_;   // the record each row shows
    utlVyxList chosen_{};
};

}  // namespace

HRESULT vyxcfgutil_folderactionSet(LONG mode, LONG context, LONG count, CfgFolderAction* actions, ClientLib* lib,
                                   plat::HWND parent)
{
    if (!actions || count <= 0)
        return E_FAIL;
    try {
        std::vector<CfgFolderAction> copy(actions, actions + count);
        FolderActionEditor editor(mode, context, copy, lib);
        if (editor.doModal(parent ? parent : plat::activeWindow()) != plat::IDOK)
            return E_FAIL;
        std::copy(copy.begin(), copy.end(), actions);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxcfgutil_securityactionSet(LONG mode, LONG context, LONG count, CfgSecurityAction* actions, ClientLib* lib,
                                     plat::HWND parent)
{
    if (!actions || count <= 0)
        return E_FAIL;
    try {
        std::vector<CfgSecurityAction> copy(actions, actions + count);
        SecurityEditor editor(mode, context, copy, lib);
        const int result = editor.doModal(parent ? parent : plat::activeWindow());
        if (result == plat::IDOK || editor.applied)
            std::copy(copy.begin(), copy.end(), actions);
        return result == plat::IDOK ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxcfgutil_folderactionGetDisplayString(char* buffer, LONG kind)
{
    if (!buffer || kind < 1 || kind > 5)
        return E_FAIL;
    setTextAt(buffer, 0, kDisplayTextSize, text(kFolderKindText + static_cast<UINT>(kind) - 1).c_str());
    return S_OK;
}

HRESULT vyxcfgutil_securityactionGetDisplayString(char* buffer, LONG kind)
{
    if (!buffer)
        return E_FAIL;
    buffer[0] = '\0';
    if (kind < 1 || kind > 17)
        return E_FAIL;
    setTextAt(buffer, 0, kDisplayTextSize, text(kSecurityKindText + static_cast<UINT>(kind) - 1).c_str());
    return S_OK;
}

HRESULT vyxcfgutil_securityactionGetUserTypeDisplayString(char* buffer, LONG userKindValue)
{
    if (!buffer)
        return S_OK;
    const UINT id = userKindValue == kUserKindUser    ? kUserKindUserText
                    : userKindValue == kUserKindGroup ? kUserKindGroupText
                    : userKindValue == kUserKindAccessList ? kUserKindListText
                                                           : 0;
    setTextAt(buffer, 0, kDisplayTextSize, id ? text(id).c_str() : "");
    return S_OK;
}

HRESULT vyxcfgutil_securityactionGetAccessLevelDisplayString(char* buffer, LONG level, LONG libType, LONG context)
{
    if (!buffer)
        return S_OK;
    const bool named = libType == vyxLibTypeVelcorDoc || libType == vyxLibTypeBrixomDS ||
                       (libType == vyxLibTypeHoldfastMgr && context == kContextFolderAction);
    setTextAt(buffer, 0, kDisplayTextSize,
              named && level >= 0 && level <= 4 ? text(kLevelText + static_cast<UINT>(level)).c_str() : "");
    return S_OK;
}

HRESULT vyxcfgutil_securityactionBuildAccessLevelCombo(plat::HWND comboHandle, ClientLib* lib, LONG context)
{
    plat::Control* combo = plat::controlFromHandle(comboHandle);
    if (!combo)
        return S_OK;
    combo->clearItems();
    const LONG type = libraryType(lib);
    if (type == vyxLibTypeHoldfastMgr && context != kContextFolderAction) {
        for (const NamePair& p : securityNames(lib, kSelectorAccessLevels, {}))
            if (!p.shown.empty())
                combo->addItem(p.shown);
    } else {
        const LONG top = type == vyxLibTypeHoldfastMgr || context == kContextFolderAction ? 3 : 4;
        for (LONG level = 0; level <= top; ++level)
            combo->addItem(text(kLevelText + static_cast<UINT>(level)), static_cast<DWORD>(level));
    }
    combo->setSelection(0);
    return S_OK;
}
