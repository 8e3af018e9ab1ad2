// designer/areas/application/roles.cpp — the role family: the roles folder
// under the area root and under states, role nodes with their groups and
// users, the role editor, and the members display the lifecycle map opens.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/roledlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cfgtwexports.h"
#include "platform/winerror.h"

#include <algorithm>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Shows role records in the tree and edits them, and lists the users and groups linked under a
// role. roleExpand adds the folders and role nodes, and roleCommand hands a node's command to
// runRoleEditor, which opens a RoleDialog on a RoleCfg. That dialog fills its controls from the
// record in onInitDialog, and save writes them back before store. MembersDialog stands apart from
// this: vyxRoleMembersDisplay runs it on a path record owned by the caller, and it changes that
// record.
constexpr UINT kDetailsPage = 29210;
constexpr UINT kReplicaPage = 29212;
constexpr LONG kAnyType = -1;

// The lambda runs on the first call only. Later dialogs share the same static template, so the
// returned reference stays valid.
const plat::DialogTemplate& roleTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kRoleDialog, "Role");
        add(kRlTabs, ControlKind::kTab);
        add(kRlNameLabel, ControlKind::kStatic, "Name:");
        add(kRlName, ControlKind::kEdit);
        add(kRlDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kRlDescription, ControlKind::kEdit);
        // The document commands the client and the server allow with each
        // bit (bit 8 allows none).
        static const char* const flagTexts[10] = {"Add documents", "Check out", "Copy", "Delete", "Revise",
                                                  "Properties, rename and security", "Print", "Transition",
                                                  "Reserved", "View"};
        // The texts, the box ids and the flag bits share one index, so a change to one order needs
        // the same change in the others. The ids are not in rising order: bit 8 is box 29220 and
        // bit 9 is box 29219.
        for (int bit = 0; bit < 10; ++bit)
            add(kRoleFlagBoxes[bit], ControlKind::kCheckBox, flagTexts[bit]);
        add(kRlSourceLabel, ControlKind::kStatic, "Replicated from:");
        add(kRlSource, ControlKind::kEdit, "", st::kReadOnly);
        add(kRlTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kRlTime, ControlKind::kEdit, "", st::kReadOnly);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kRlCancel, ControlKind::kButton, "Cancel");
        add(kRlSave, ControlKind::kButton, "Save");
        return add.done();
    }();
    return tpl;
}

class MembersDialog : public plat::Dialog {
public:
    // Only the pointer to the path is kept, so the record must outlive the dialog. The modal call
    // in vyxRoleMembersDisplay sees to that.
    MembersDialog(CfgLink* path, ClientLib* lib) : plat::Dialog(membersTemplate(), areaResources()), path_(path), lib_(lib)
    {
    }

protected:
    bool onInitDialog() override
    {
        bool hasClass = false;
        // The loop is bounded by the array size as well as by the count, so a count above
        // kCfgLinkMaxNodes does not read past aNodes. Nodes of other types get field 0 and are
        // passed over; of two nodes with the same type the later name stays.
        for (LONG i = 0; i < std::min<LONG>(path_->lNodeCount, kCfgLinkMaxNodes); ++i) {
            const DmObjHeader& e = path_->aNodes[i];
            const int field = e.objType == vyxDmObjTypeClassCfg ? kMbClass
                              : e.objType == vyxDmObjTypeStateCfg ? kMbState
                              : e.objType == vyxDmObjTypeRole     ? kMbRole : 0;
            if (field)
                setItemText(field, fieldText(e.achName));
            hasClass = hasClass || e.objType == vyxDmObjTypeClassCfg;
        }
        // A path that holds just a state and a role has no class to show, so the label and its
        // field are hidden together.
        showControl(kMbClassLabel, hasClass);
        showControl(kMbClass, hasClass);
        plat::Control* list = control(kMbList);
        list->addColumn(areaString(29220), 80);
        list->addColumn(areaString(29221), 80);
        // The caller's path gets one more element: any object linked below it.
        if (path_->lNodeCount >= 0 && path_->lNodeCount < kCfgLinkMaxNodes) {
            // The old count is the index of the new element: with three nodes, aNodes[3] is
            // written and the count becomes 4. The count is not put back when the dialog closes,
            // so the caller's path stays one longer. A path that is already full gets no query,
            // and its list stays empty.
            DmObjHeader& any = path_->aNodes[path_->lNodeCount++];
            // The slot may hold leftovers, so it is cleared before the type is set; the type is
            // then the one thing the element asks for.
            any = DmObjHeader{};
            any.objType = kAnyType;
            utlVyxList linked{};
            if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgLinkList(&linked, reinterpret_cast<const DmObj*>(path_), lib_))) {
                const DWORD count = vyxutil_utlVyxListHeldCount(&linked, sizeof(PartialObject));
                const auto* entries = vyxutil_utlVyxListItems<PartialObject>(linked);
                for (DWORD i = 0; i < count; ++i) {
                    if (!entries[i].hdr.achName[0])
                        continue;
                    const LONG type = entries[i].hdr.objType;
                    const int row = list->addItem(fieldText(entries[i].hdr.achName));
                    // The type decides the second column's string: 29222 for a user and 29223 for
                    // a group, while another type asks for string 0.
                    list->setItemText(row, 1, areaString(type == vyxDmObjTypeUserCfg    ? 29222
                                                         : type == vyxDmObjTypeGroupCfg ? 29223 : 0));
                }
            }
            // Runs after a failed query too, which is why the list starts out zeroed.
            vyxdmobj_PartialObjectListFree(&linked);
        }
        return true;
    }
    void onCommand(UINT id) override
    {
        // Close counts as OK. kMbOther has no control in the template and is swallowed here, so
        // the base class does not get to act on it.
        if (id == kMbClose)
            endDialog(plat::IDOK);
        else if (id != kMbOther)
            plat::Dialog::onCommand(id);
    }

private:
    static const plat::DialogTemplate& membersTemplate()
    {
        static const plat::DialogTemplate tpl{kMembersDialog, "Role Members",
                                              {{kMbClassLabel, ControlKind::kStatic, "Class:"},
                                               {kMbClass, ControlKind::kEdit, "", st::kReadOnly},
                                               {kMbStateLabel, ControlKind::kStatic, "State:"},
                                               {kMbState, ControlKind::kEdit, "", st::kReadOnly},
                                               {kMbRoleLabel, ControlKind::kStatic, "Role:"},
                                               {kMbRole, ControlKind::kEdit, "", st::kReadOnly},
                                               {kMbList, ControlKind::kListView},
                                               {kMbClose, ControlKind::kButton, "Close", st::kDefaultButton}}};
        return tpl;
    }
    CfgLink* path_;
    ClientLib* lib_;
};

} // namespace

// The base class holds the record as a plain DmObj, and role() casts it back. The record passed in
// must therefore be a RoleCfg.
RoleDialog::RoleDialog(ClientLib* lib, RoleCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(roleTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kRlSave, kRlCancel)
{
}

bool RoleDialog::onInitDialog()
{
    const UINT title = mode_ == kModeCopy ? 29201 : mode_ == kModeEdit ? 29202 : mode_ == kModeView ? 29203 : 29200;
    setTitle(areaString(title));
    // An existing role keeps its name; new and copied roles can be given one. View mode is locked
    // later, by showPage.
    enableControl(kRlName, mode_ != kModeEdit);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kRlName)->handle(), lib_->session.hdr.libType);
    control(kRlDescription)->setTextLimit(kDescriptionLimit);
    // The library is released right after the read and before the result is looked at, so the
    // failed path and the normal path both give it back.
    const bool activated = activateLibrary();
    // A new role gets its tabs from this call alone. Other modes build them again below, once the
    // record's flags are known.
    buildTabs(false);
    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    if (mode_ != kModeNew) {
        const RoleCfg& r = *role();
        setItemText(kRlName, fieldText(r.hdr.achName));
        setItemText(kRlDescription, fieldText(r.achDescription));
        // Flags of 0x203 tick the boxes of bits 0, 1 and 9: Add documents, Check out and View.
        for (int bit = 0; bit < 10; ++bit)
            setChecked(kRoleFlagBoxes[bit], (r.dwFlags >> bit) & 1u);
        setItemText(kRlSource, fieldText(r.cfg.achReplicatedFrom));
        // Starts as an empty string, so a role with no replication time shows a blank field.
        char when[128] = {};
        if (r.cfg.lReplicatedTime)
            vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, r.cfg.lReplicatedTime);
        setItemText(kRlTime, when);
        buildTabs((r.hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    showPage();
    return true;
}

// Clears the old tabs first because onInitDialog may call it twice, and goes back to the first
// page, which is present with or without the replica tab.
void RoleDialog::buildTabs(bool replicated)
{
    plat::Control* tabs = control(kRlTabs);
    tabs->clearItems();
    tabs->addItem(areaString(kDetailsPage), kDetailsPage);
    if (replicated)
        tabs->addItem(areaString(kReplicaPage), kReplicaPage);
    tabs->setSelection(0);
}

// Hides both pages and then shows the one whose tab text matches, so the two page strings must
// differ. The name controls have ids below 29210 and stay visible on both pages. In view mode the
// disabling starts at 29202, which leaves the tabs (29201) usable for changing pages.
void RoleDialog::showPage()
{
    showRange(29210, 29244, false);
    const std::string tab = selectedTab(kRlTabs);
    if (equalNoCase(tab, areaString(kDetailsPage)))
        showRange(29210, 29221, true);
    else if (equalNoCase(tab, areaString(kReplicaPage)))
        showRange(29240, 29244, true);
    if (mode_ == kModeView)
        disableRange(29202, 29244, {kRlCancel});
}

void RoleDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRlTabs)
        showPage();
    plat::Dialog::onEvent(e);
}



// View mode reports success without storing. A name that takeName refuses ends the save before the
// description and the flags are touched.
bool RoleDialog::save()
{
    if (mode_ == kModeView)
        return true;
    RoleCfg& r = *role();
    if (!takeName(kRlName))
        return false;
    putField(r.achDescription, itemText(kRlDescription));
    // Only the ten low bits belong to the boxes; higher bits are carried over. With 0x1403 stored
    // and just Print ticked, 0x1400 is kept, bit 6 is added and the result is 0x1440.
    DWORD flags = r.dwFlags & ~0x3FFu;
    for (int bit = 0; bit < 10; ++bit)
        if (isChecked(kRoleFlagBoxes[bit]) == 1)
            flags |= 1u << bit;
    r.dwFlags = flags;
    return store();
}

void roleExpand(CfgNode* node)
{
    switch (node->nodeType) {
    case kNodeAreaRoot:
    case kNodeState: {
        CfgNode folder = folderNode(node, kNodeRoles, 31130, vyxDmObjTypeRole);
        vyxcfgutil_cfgobjAddToList(&folder, node);
        return;
    }
    case kNodeRoles: {
        // This node is a pattern: listFolderObjects takes it for the roles it lists. It is marked
        // as having children because expanding a role adds the groups and users folders below.
        CfgNode role{};
        role.area = kAreaApplication;
        role.nodeType = kNodeRole;
        role.image = 15;
        role.openImage = 16;
        role.header.objType = vyxDmObjTypeRole;
        role.stored = 1;
        role.draggable = 1;
        role.hasChildren = 1;
        listFolderObjects(node, role);
        return;
    }
    case kNodeRole: {
        CfgNode groups = linkFolderNode(kNodeGroups, 31131, 13, vyxDmObjTypeGroupCfg, true);
        vyxcfgutil_cfgobjAddToList(&groups, node);
        CfgNode users = linkFolderNode(kNodeUsers, 31132, 13, vyxDmObjTypeUserCfg, true);
        vyxcfgutil_cfgobjAddToList(&users, node);
        return;
    }
    default: return;
    }
}

int runRoleEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    return runRecordEditor<RoleCfg, RoleDialog>(lib, node, mode, owner, vyxDmObjTypeRole);
}

// The first argument is not used. runRoleEditor goes along as the callback that opens the editor
// for the chosen mode.
int roleCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return editorFamilyCommand(tree, node, command, kNodeRoles, runRoleEditor, true);
}

} // namespace cfgtw

// The result is 0 in each case, with a null link or library and after an exception as well, so the
// caller cannot tell from it whether the dialog was shown. The catch keeps exceptions from
// crossing the exported call. Without an owner the active window takes that part.
HRESULT vyxRoleMembersDisplay(const DmObj* link, ClientLib* lib, plat::HWND owner)
{
    try {
        if (!link || !lib)
            return 0;
        // The path record is the caller's: the display appends its element there.
        cfgtw::MembersDialog dialog(reinterpret_cast<CfgLink*>(const_cast<DmObj*>(link)), lib);
        dialog.doModal(owner ? owner : plat::activeWindow());
    } catch (...) {
    }
    return 0;
}
