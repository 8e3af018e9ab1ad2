// designer/areas/common/areaframe.cpp — the frame the print and rendition
// areas share: command tables, menu and toolbar, folder listings and the
// services' advanced settings.

#include "designer/areas/common/areaframe.h"
#include "designer/areas/common/grouplist.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/window.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cctype>

namespace cfgarea {
namespace {

constexpr LONG kIconAbout = 20102, kIconNew = 200, kIconCopy = 201, kIconEdit = 202, kIconDelete = 204,
               kIconRefresh = 20035, kIconView = 203, kIconReferencedBy = 20036, kIconReplicate = 20038;
constexpr UINT kPopupFlags = 0x142;   // right button, vertical alignment, return the command

} // namespace

LONG editorModeOf(LONG command)
{
    switch (command) {
    case kCmdNew: return kModeNew;
    case kCmdCopy: return kModeCopy;
    case kCmdEdit: return kModeEdit;
    case kCmdView: return kModeView;
    default: return 0;
    }
}

void TableBuilder::add(LONG command, LONG icon)
{
    if (count_ < kCommandCount)
        table_.entries[count_++] = {command, icon, command, 1};
}

void TableBuilder::disable(std::initializer_list<LONG> commands)
{
    for (CommandEntry& e : table_.entries)
        if (std::find(commands.begin(), commands.end(), e.commandId) != commands.end())
            e.enabled = 0;
}

void TableBuilder::replicated(bool rights)
{
    add(kCmdDelete, kIconDelete);
    add(kCmdRemoveReplicateFlag, kIconReplicate);
    separator();
    add(kCmdView, kIconView);
    add(kCmdReferencedBy, kIconReferencedBy);
    add(kCmdRefresh, kIconRefresh);
    separator();
    add(kCmdAbout, kIconAbout);
    if (!rights)
        disable({kCmdDelete, kCmdRemoveReplicateFlag});
}

void TableBuilder::viewAndAbout()
{
    add(kCmdView, kIconView);
    separator();
    add(kCmdAbout, kIconAbout);
}

void TableBuilder::full()
{
    add(kCmdNew, kIconNew);
    separator();
    add(kCmdCopy, kIconCopy);
    add(kCmdEdit, kIconEdit);
    add(kCmdDelete, kIconDelete);
    separator();
    add(kCmdView, kIconView);
    add(kCmdReferencedBy, kIconReferencedBy);
    add(kCmdRefresh, kIconRefresh);
    separator();
    add(kCmdAbout, kIconAbout);
}

void putText(char* field, std::size_t width, const std::string& value)
{
    vyxutil_utlSafeStrcpy(field, width, value.c_str());
}

bool hasRights(CfgNode* node) { return SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeRights, {}, 0)); }

void appendCommandTable(plat::Menu& menu, const CommandTable& table)
{
    for (const CommandEntry& e : table.entries) {
        if (e.commandId == 0)
            continue;
        if (e.commandId == kCmdSeparator) {
            if (menu.count() == 0 || !menu.item(menu.count() - 1).isSeparator())
                menu.appendSeparator();
            continue;
        }
        if (e.enabled == 1)
            menu.append(static_cast<UINT>(e.commandId), areaString(static_cast<UINT>(e.stringId), 100));
    }
}

std::vector<LONG> toolbarCommands(const CommandTable& table)
{
    std::vector<LONG> out;
    for (const CommandEntry& e : table.entries) {
        if (e.commandId == kCmdSeparator) {
            if (!out.empty() && out.back() != kCmdSeparator)
                out.push_back(kCmdSeparator);
        } else if (e.commandId > kCmdSeparator && e.enabled == 1 &&
                   !areaString(static_cast<UINT>(e.stringId), 256).empty()) {
            out.push_back(e.commandId);
        }
    }
    return out;
}

plat::ModuleHandle areaResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string areaString(UINT id, std::size_t max)
{
    std::string text;
    if (plat::loadString(areaResources(), id, text) != 0)
        text.clear();
    return text.substr(0, max);
}

std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea)
{
    std::vector<std::string> names;
    utlVyxList found{};
    const bool inArea = !adminArea.empty();
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind, inArea ? 0 : 1, inArea ? 1 : 0, inArea ? 1 : 0,
                                              inArea ? adminArea.c_str() : nullptr, lib))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i)
            if (entries[i].hdr.achName[0])
                names.push_back(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    return names;
}

void showGroupRows(plat::Control* list, const std::vector<GroupRow>& rows, UINT equals, UINT contains, UINT mark)
{
    list->clearItems();
    for (const GroupRow& r : rows) {
        const int row = list->addItem(r.target);
        list->setItemText(row, 1, r.property);
        list->setItemText(row, 2, r.value);
        list->setItemText(row, 3, areaString(r.compare == 1 ? contains : equals));
        list->setItemText(row, 4, r.isDefault ? areaString(mark) : " ");
    }
}

std::string dateTimeText(LONG seconds)
{
    char when[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, seconds);
    return when;
}

plat::HWND treeWindow(const CVyxCfgTreeCtrl* tree)
{
    const plat::Control* control = tree ? plat::controlFromHandle(tree->tree) : nullptr;
    return control ? control->window().handle() : plat::HWND{};
}

CfgNode makeNode(SHORT area, SHORT type, UINT nameId, SHORT image, LONG objectType)
{
    CfgNode node{};
    node.area = area;
    node.nodeType = type;
    node.image = image;
    node.openImage = static_cast<SHORT>(image + 1);
    node.header.objType = objectType;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, areaString(nameId, 64).c_str());
    return node;
}

LONG folderRights(CfgNode* parent)
{
    CfgNode* owner = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&owner, parent)) || !owner)
        return 1;
    return owner->header.objType == kAdminAreaKind ? 1 : 0;
}

void listConfigurations(CfgNode* folder, CfgNode templateNode)
{
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, folder);
    templateNode.parent = plat::Slot<CfgNode>{};
    if (path.lNodeCount <= 0) {
        templateNode.editable = 1;
        vyxcfgutil_cfgobjBuildCfgList(&templateNode, folder, templateNode.header.objType);
        return;
    }
    if (path.lNodeCount >= kCfgLinkMaxNodes)
        return;
    path.aNodes[path.lNodeCount].objType = templateNode.header.objType;
    ++path.lNodeCount;
    templateNode.editable = 0;
    vyxcfgutil_cfgobjBuildCfgLinkList(&templateNode, &path, folder);
}

void listIntoCopy(CfgNode* folder, CfgNode& copy, const std::function<void(CfgNode*)>& lister)
{
    copy = *folder;
    copy.childCount = 0;
    copy.children = {};
    copy.expanded = 0;
    lister(&copy);
}

int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, const std::function<void(CfgNode*)>& lister)
{
    CfgNode copy{};
    listIntoCopy(folder, copy, lister);
    LONG confirm = 1;
    for (DWORD i = 0; i < copy.childCount; ++i) {
        CfgNode* object = vyxcfgNodeChild(&copy, i);
        if (vyxcfgutil_cfgobjHandleGenericDelete(tree ? tree->tree : plat::HWND{}, object, folder->header.objType,
                                                 &confirm, 1, 0) != 1)
            break;
    }
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

bool genericCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result)
{
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    result = 0;
    switch (command) {
    case kCmdAbout: vyxutilcfg_cmdAbout(); return true;
    case kCmdDelete:
        if (node->stored != 1)
            return false;
        {
            LONG confirm = 1;
            result = vyxcfgutil_cfgobjHandleGenericDelete(window, node, node->header.objType, &confirm, 1, 0);
        }
        return true;
    case kCmdRefresh: vyxcfgutil_cfgobjNodeRefreshByCfgObj(node, 0, 0, window); return true;
    case kCmdReferencedBy: vyxcfgutil_cfgobjReferencedBy(node, window); return true;
    case kCmdRemoveReplicateFlag: vyxcfgutil_cfgobjRemoveReplicateFlag(node, window); return true;
    default: return false;
    }
}

bool commonSteps(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result)
{
    *refresh = node->stored == 1 && command != kCmdEdit ? node->parent.get() : node;
    return genericCommand(tree, node, command, result);
}

void refreshAfter(CVyxCfgTreeCtrl* tree, int result, CfgNode* refresh)
{
    if (result == 1 && refresh && tree)
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(refresh, 0, refresh->stored == 1 ? 1 : 0, tree->tree);
}

int runPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item,
                 const CommandTable& table, const Router& route)
{
    if (!point || !popup)
        return static_cast<int>(E_FAIL);
    CfgNode* node = vyxcfgTreeNode(tree, item);
    if (!node)
        return 0;
    if (hasRights(node))
        vyxcfgutil_popupmenuCommon(popup, node);
    appendCommandTable(*popup, table);
    const UINT chosen = plat::trackPopupMenu(*popup, kPopupFlags, point[0], point[1], treeWindow(tree));
    if (!chosen)
        return 0;
    if (chosen == kCmdCopyNode || chosen == kCmdPasteNode) {
        vyxcfgutil_CmdProcess(tree->tree, node, static_cast<LONG>(chosen));
        return 0;
    }
    CfgNode* refresh = nullptr;
    const int result = route(&refresh, tree, node, static_cast<LONG>(chosen));
    refreshAfter(tree, result, refresh);
    return 0;
}

void buildToolbar(CVyxCfgTreeCtrl* tree, const CommandTable& table)
{
    if (!tree || !tree->commandToolbar)
        return;
    // The designer's toolbar lays its buttons out itself: the separators
    // the table keeps are gaps of that layout.
    for (LONG command : toolbarCommands(table)) {
        if (command == kCmdSeparator)
            continue;
        for (const CommandEntry& e : table.entries)
            if (e.commandId == command)
                vyxcfgToolbarAddButton(tree->commandToolbar, command, e.iconId,
                                       areaString(static_cast<UINT>(e.stringId), 256).c_str());
    }
}

int openEditor(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG mode, EditorRun editor)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib || !editor)
        return 0;
    char adminArea[sizeof node->header.achName]{};
    vyxcfgutil_cfgobjGetAdminArea(adminArea, node);
    const char* name = mode == kModeNew ? "" : node->header.achName;
    const char* oldName = mode == kModeCopy ? node->header.achName : "";
    const int stored = editor(lib, name, oldName, adminArea, mode, treeWindow(tree));
    return mode == kModeNew || mode == kModeCopy ? stored : 0;
}

int dropListed(CfgNode* folder, const std::function<void(CfgNode*)>& lister,
               const std::function<int(CfgNode* config, LONG last, LONG* states)>& drop)
{
    CfgNode copy{};
    listIntoCopy(folder, copy, lister);
    // Asked once and kept: ask, no mark, overwrite, links, users and groups.
    LONG states[5] = {1, 1, 0, 1, 1};
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (drop(vyxcfgNodeChild(&copy, i), i + 1 == copy.childCount ? 1 : 0, states) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

// ---- Entry points --------------------------------------------------------------------------

int areaExpandNode(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        if (CfgNode* node = vyxcfgTreeNode(tree, item))
            a.expand(tree, item, node);
    } catch (...) {
    }
    return 0;
}

int areaProcessCmd(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        if (!node || node->area != a.area)
            return 0;
        CfgNode* refresh = nullptr;
        const int result = a.route(&refresh, tree, node, command);
        refreshAfter(tree, result, refresh);
    } catch (...) {
    }
    return 0;
}

int areaPopupMenu(const AreaParts& a, const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        return runPopupMenu(point, popup, tree, item, a.table(node), a.route);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

int areaBuildCmdInterfaces(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (node && node->area == a.area)
            buildToolbar(tree, a.table(node));
    } catch (...) {
    }
    return 0;
}

int areaHandleDrop(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    try {
        if (!dragged || !target || dragged->area != a.area)
            return 0;
        return a.drop(tree, dragged, target);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

int areaServiceAdvanced(const AreaParts& a, utlVyxList* processes, void* library, plat::HWND parent)
{
    try {
        runServiceAdvanced(processes, static_cast<ClientLib*>(library), parent, a.serviceKind, a.serviceTexts);
    } catch (...) {
    }
    return 0;
}

// ---- Advanced service settings ---------------------------------------------------------

namespace {

using plat::ControlKind;
namespace st = plat::style;

bool sameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

class AdvancedDialog : public plat::Dialog {
public:
    AdvancedDialog(utlVyxList* processes, ClientLib* lib, LONG kind, const AdvancedTexts& texts)
        : plat::Dialog(makeTemplate(texts), areaResources()), processes_(processes), lib_(lib), kind_(kind),
          texts_(texts)
    {
    }

protected:
    bool onInitDialog() override
    {
        control(kSvTabs)->addItem(areaString(texts_.tab));
        control(kSvTabs)->setSelection(0);
        plat::Control* rows = control(kSvRows);
        rows->addColumn(areaString(texts_.columnName), 140);
        rows->addColumn(areaString(texts_.columnState), 90);
        setChecked(kSvSetTo, 1);
        utlVyxList found{};
        if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind_, 1, 0, 0, nullptr, lib_))) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
            const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
            for (DWORD i = 0; i < count; ++i)
                setRow(text(entries[i].hdr.achName, sizeof entries[i].hdr.achName), true);
        }
        vyxdmobj_PartialObjectListFree(&found);
        const DWORD count = vyxutil_utlVyxListHeldCount(processes_, sizeof(ServiceProcess));
        const auto* entries = vyxutil_utlVyxListItems<ServiceProcess>(*processes_);
        for (DWORD i = 0; i < count; ++i)
            setRow(text(entries[i].achName, sizeof entries[i].achName), entries[i].lActive == 1);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kSvSet) {
            const std::string state = areaString(isChecked(kSvSetTo) == 1 ? texts_.active : texts_.inactive);
            for (int row : control(kSvRows)->selectedItems())
                control(kSvRows)->setItemText(row, 1, state);
        } else if (id == kSvApply) {
            store();
        } else if (id == kSvCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            plat::Dialog::onCommand(id);
        }
    }
    void onOK() override
    {
        store();
        endDialog(plat::IDOK);
    }

private:
    static plat::DialogTemplate makeTemplate(const AdvancedTexts& t)
    {
        return {t.dialogId, t.title,
                {{kSvTabs, ControlKind::kTab},
                 {kSvRows, ControlKind::kListView, "", st::kMultiSelect},
                 {kSvSetTo, ControlKind::kCheckBox, "Active"},
                 {kSvSet, ControlKind::kButton, "Set"},
                 {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                 {kSvApply, ControlKind::kButton, "Apply"},
                 {kSvCancel, ControlKind::kButton, "Cancel"}}};
    }
    static std::string text(const char* field, std::size_t width) { return {field, strnlen(field, width)}; }
    void setRow(const std::string& name, bool active)
    {
        if (name.empty())
            return;
        plat::Control* rows = control(kSvRows);
        int at = rows->findItemText(name);
        if (at < 0)
            at = rows->addItem(name);
        rows->setItemText(at, 1, areaString(active ? texts_.active : texts_.inactive));
    }
    void store()
    {
        vyxdmobj_ServiceProcessListFree(processes_);
        const plat::Control* rows = control(kSvRows);
        const std::string inactive = areaString(texts_.inactive);
        for (int i = 0; i < rows->itemCount(); ++i) {
            if (!sameNoCase(rows->itemText(i, 1), inactive))
                continue;
            ServiceProcess entry{};
            vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, rows->itemText(i).c_str());
            entry.lActive = 0;
            vyxdmobj_ServiceProcessListAdd(processes_, &entry);
        }
    }

    utlVyxList* processes_;
    ClientLib* lib_;
    LONG kind_;
    AdvancedTexts texts_;
};

} // namespace

void runServiceAdvanced(utlVyxList* processes, ClientLib* lib, plat::HWND parent, LONG objectKind,
                        const AdvancedTexts& texts)
{
    if (!processes || !lib)
        return;
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    AdvancedDialog dialog(processes, lib, objectKind, texts);
    dialog.doModal(parent ? parent : plat::activeWindow());
}

} // namespace cfgarea
