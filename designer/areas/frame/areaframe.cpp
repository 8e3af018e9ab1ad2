// designer/areas/frame/areaframe.cpp — the area libraries' shared frame.

#include "designer/areas/frame/areaframe.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "core/util/langdll.h"
#include "platform/asciitext.h"
#include "platform/langlib.h"
#include "platform/window.h"
#include "platform/menu.h"
#include "platform/winerror.h"
#include "core/util/msg/dmmsg.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "interfaces/clcmdexports.h"
#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace cfgarea {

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

void TableBuilder::hide(std::initializer_list<LONG> commands)
{
    for (CommandEntry& e : table_.entries)
        if (std::find(commands.begin(), commands.end(), e.commandId) != commands.end())
            e.enabled = 0;
}

void TableBuilder::show(LONG command)
{
    for (CommandEntry& e : table_.entries)
        if (e.commandId == command)
            e.enabled = 1;
}

plat::ModuleHandle areaResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string areaString(UINT id, std::size_t max)
{
    std::string text;
    if (plat::loadString(areaResources(), id, text) != 0)
        text.clear();
    return text.substr(0, max);
}

void appendCommandTable(plat::Menu& menu, const CommandTable& table)
{
    appendCommandTable(menu, table, [](LONG id) { return areaString(static_cast<UINT>(id), 100); });
}

std::vector<LONG> toolbarCommands(const CommandTable& table)
{
    return toolbarCommands(table, [](LONG id) { return areaString(static_cast<UINT>(id), 256); });
}

void appendCommandTable(plat::Menu& menu, const CommandTable& table, const CommandText& text)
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
            menu.append(static_cast<UINT>(e.commandId), text(e.stringId).substr(0, 100));
    }
}

std::vector<LONG> toolbarCommands(const CommandTable& table, const CommandText& text)
{
    std::vector<LONG> out;
    for (const CommandEntry& e : table.entries) {
        if (e.commandId == kCmdSeparator) {
            if (!out.empty() && out.back() != kCmdSeparator)
                out.push_back(kCmdSeparator);
        } else if (e.commandId > kCmdSeparator && e.enabled == 1 && !text(e.stringId).empty()) {
            out.push_back(e.commandId);
        }
    }
    if (!out.empty() && out.back() == kCmdSeparator)
        out.pop_back();
    return out;
}

plat::HWND treeWindow(const CVyxCfgTreeCtrl* tree)
{
    const plat::Control* control = tree ? plat::controlFromHandle(tree->tree) : nullptr;
    return control ? control->window().handle() : plat::HWND{};
}

void refreshAfter(CVyxCfgTreeCtrl* tree, int result, CfgNode* refresh)
{
    if (result == 1 && refresh && tree)
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(refresh, 0, refresh->stored == 1 ? 1 : 0, tree->tree);
}

int runPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item,
                 const TableOf& tableOf, const CommandText& text, const Dispatch& dispatch)
{
    constexpr UINT kPopupFlags = 0x142;   // right button, vertical alignment, return the command
    if (!point || !popup)
        return E_FAIL;
    CfgNode* node = vyxcfgTreeNode(tree, item);
    if (!node)
        return 0;
    if (SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, 0, {}, 0)))
        vyxcfgutil_popupmenuCommon(popup, node);
    appendCommandTable(*popup, tableOf(node), text);
    const UINT chosen = plat::trackPopupMenu(*popup, kPopupFlags, point[0], point[1], treeWindow(tree));
    if (!chosen)
        return 0;
    if (chosen == kCmdCopyNode || chosen == kCmdPasteNode) {
        vyxcfgutil_CmdProcess(tree->tree, node, static_cast<LONG>(chosen));
        return 0;
    }
    CfgNode* refresh = nullptr;
    const int result = dispatch(&refresh, tree, node, static_cast<LONG>(chosen));
    refreshAfter(tree, result, refresh);
    return result;
}

int runExpand(CVyxCfgTreeCtrl* tree, plat::TreeItem item, const std::function<bool(const CfgNode*)>& served,
              const std::function<void(CVyxCfgTreeCtrl*, plat::TreeItem, CfgNode*)>& expand)
{
    CfgNode* node = vyxcfgTreeNode(tree, item);
    if (!node || !served(node))
        return 1;
    expand(tree, item, node);
    return 0;
}

int runCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, SHORT area, const Dispatch& dispatch)
{
    if (!tree || !node || node->area != area)
        return 0;
    CfgNode* refresh = nullptr;
    const int result = dispatch(&refresh, tree, node, command);
    refreshAfter(tree, result, refresh);
    return 0;
}

void addToolbarButtons(CVyxCfgTreeCtrl* tree, const CommandTable& table, const CommandText& text)
{
    if (!tree || !tree->commandToolbar)
        return;
    // The designer's toolbar lays its buttons out itself: the separators
    // the table keeps are gaps of that layout.
    for (LONG command : toolbarCommands(table, text)) {
        if (command == kCmdSeparator)
            continue;
        for (const CommandEntry& e : table.entries)
            if (e.commandId == command)
                vyxcfgToolbarAddButton(tree->commandToolbar, command, e.iconId, text(e.stringId).c_str());
    }
}

void addFullEntries(TableBuilder& b)
{
    b.add(kCmdNew, 200);
    b.separator();
    b.add(kCmdCopy, 201);
    b.add(kCmdEdit, 202);
    b.add(kCmdDelete, 204);
    b.separator();
    b.add(kCmdView, 203);
    b.add(kCmdReferencedBy, 20036);
    b.add(kCmdRefresh, 20035);
    b.separator();
    b.add(kCmdAbout, 20102);
}

void addViewAndAbout(TableBuilder& b)
{
    b.add(kCmdView, 203);
    b.separator();
    b.add(kCmdAbout, 20102);
}

void hideForListFolder(TableBuilder& b, bool rights, bool editable)
{
    b.hide({kCmdCopy, kCmdEdit, kCmdView, kCmdReferencedBy});
    if (!rights)
        b.hide({kCmdNew, kCmdDelete});
    else if (!editable)
        b.hide({kCmdNew});
}

void hideForObject(TableBuilder& b, bool rights, bool editable)
{
    if (!rights)
        b.hide({kCmdNew, kCmdCopy, kCmdEdit, kCmdDelete});
    else if (!editable)
        b.hide({kCmdNew, kCmdCopy, kCmdEdit});
}

int genericDelete(CVyxCfgTreeCtrl* tree, CfgNode* node)
{
    LONG confirm = 1;
    return vyxcfgutil_cfgobjHandleGenericDelete(tree ? tree->tree : plat::HWND{}, node, node->header.objType, &confirm, 1, 0);
}

void addReplicatedEntries(TableBuilder& b, bool rights)
{
    b.add(kCmdDelete, 204);
    b.add(kCmdRemoveReplicateFlag, 20038);
    b.separator();
    b.add(kCmdView, 203);
    b.add(kCmdReferencedBy, 20036);
    b.add(kCmdRefresh, 20035);
    b.separator();
    b.add(kCmdAbout, 20102);
    if (!rights)
        b.hide({kCmdDelete, kCmdRemoveReplicateFlag});
}

bool listFolderObjects(CfgNode* folder, CfgNode objectNode)
{
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, folder);
    if (path.lNodeCount <= 0) {
        objectNode.editable = 1;
        vyxcfgutil_cfgobjBuildCfgList(&objectNode, folder, objectNode.header.objType);
        return true;
    }
    if (path.lNodeCount >= kCfgLinkMaxNodes)
        return false;
    path.aNodes[path.lNodeCount].objType = objectNode.header.objType;
    ++path.lNodeCount;
    objectNode.editable = 0;
    vyxcfgutil_cfgobjBuildCfgLinkList(&objectNode, &path, folder);
    return false;
}

CfgNode listedCopy(CfgNode* folder, const FolderLister& list)
{
    CfgNode copy = *folder;
    copy.childCount = 0;
    copy.children = {};
    copy.expanded = 0;
    list(&copy);
    return copy;
}

int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, const FolderLister& list, LONG askIfReferenced)
{
    CfgNode copy = listedCopy(folder, list);
    LONG confirm = 1;
    for (DWORD i = 0; i < copy.childCount; ++i) {
        CfgNode* object = vyxcfgNodeChild(&copy, i);
        if (vyxcfgutil_cfgobjHandleGenericDelete(tree ? tree->tree : plat::HWND{}, object, object->header.objType, &confirm,
                                                 askIfReferenced, 0) != 1)
            break;
    }
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

bool frameCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    switch (command) {
    case kCmdRefresh: vyxcfgutil_cfgobjNodeRefreshByCfgObj(node, 0, 0, window); return true;
    case kCmdReferencedBy: vyxcfgutil_cfgobjReferencedBy(node, window); return true;
    case kCmdRemoveReplicateFlag: vyxcfgutil_cfgobjRemoveReplicateFlag(node, window); return true;
    default: return false;
    }
}

CfgNode* refreshTarget(CfgNode* node, LONG command)
{
    if (node->stored == 0)
        return node;
    return command == kCmdEdit ? node : node->parent.get();
}

std::string fieldText(const char* field, std::size_t width) { return std::string(field, ::strnlen(field, width)); }

void putField(char* field, std::size_t width, std::string_view text)
{
    if (!width)
        return;
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, width - n);
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool equalNoCase(std::string_view a, std::string_view b) { return plat::equalsIgnoringCase(a, b); }

std::string selectedText(const plat::Window& w, int id)
{
    const plat::Control* c = w.control(id);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemText(at) : std::string();
}

int selectByText(plat::Window& w, int id, std::string_view text)
{
    plat::Control* c = w.control(id);
    if (!c)
        return -1;
    const int at = c->findItemText(text);
    c->setSelection(at);
    return at;
}

int selectByData(plat::Window& w, int id, DWORD data)
{
    plat::Control* c = w.control(id);
    if (!c)
        return -1;
    const int at = c->findItemData(data);
    c->setSelection(at);
    return at;
}

DWORD selectedData(const plat::Window& w, int id, DWORD otherwise)
{
    const plat::Control* c = w.control(id);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemData(at) : otherwise;
}

void showRange(plat::Window& w, int first, int last, bool on)
{
    for (int id = first; id <= last; ++id)
        if (w.control(id))
            w.showControl(id, on);
}

std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea,
                                            std::size_t limit)
{
    std::vector<std::string> names;
    utlVyxList found{};
    const bool area = !adminArea.empty();
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind, area ? 0 : 1, area ? 1 : 0, area ? 1 : 0,
                                              area ? adminArea.c_str() : nullptr, lib))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count && names.size() < limit; ++i)
            if (entries[i].hdr.achName[0])
                names.push_back(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    return names;
}

std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea, bool keepUnreadable,
                                             std::size_t limit, DWORD wanted)
{
    std::vector<std::string> kept;
    for (const std::string& name : configurationNames(lib, vyxDmObjTypePluginCfg, adminArea, limit)) {
        DmObj* object = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, vyxDmObjTypePluginCfg, nullptr)))
            continue;
        putField(object->hdr.achName, name);
        const bool read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0));
        const DWORD kind = reinterpret_cast<const PluginCfg*>(object)->dwFlags & 0xFu;
        if ((read && kind == wanted) || (!read && keepUnreadable))
            kept.push_back(name);
        vyxdmobj_ObjectAllocFree(&object);
    }
    return kept;
}

// ---- Library documents ---------------------------------------------------------------------

namespace {

// The client commands, from this library's folder and otherwise the search
// path; unloaded with the holder.
struct ClientCommands {
    ClientCommands()
        : module(plat::loadModuleBeside(reinterpret_cast<const void*>(&pickDesktopDocument), "QanClCmd"))
    {
        if (!module)
            module = plat::loadModule("QanClCmd");
    }
    ~ClientCommands()
    {
        if (module)
            plat::unloadModule(module);
    }
    ClientCommands(const ClientCommands&) = delete;
    ClientCommands& operator=(const ClientCommands&) = delete;
    plat::ModuleHandle module;
};

// The operation the client's integration runs, and its words.
using AppIntOpProcess = int (*)(AppIntOperation* operation);
constexpr std::size_t kOpId = 0, kOpCallerFlags = 4, kOpParent = 12, kOpFlags = 368;
constexpr LONG kOpDocumentProperties = 32;
constexpr DWORD kCallerDocumentsGiven = 0x2;
void putWord(AppIntOperation& op, std::size_t offset, DWORD value)
{
    std::memcpy(reinterpret_cast<BYTE*>(&op) + offset, &value, sizeof value);
}

} // namespace

bool documentIdIsEmpty(const DocId& document)
{
    DocId id = document;   // the test trims the id field; the caller's stays as stored
    return vyxdmobj_DocIdIsEmpty(&id) != 0;
}

HRESULT pickDesktopDocument(plat::HWND owner, const char* extensionFilter, LONG flags, DocId* picked,
                            std::string* library)
{
    ClientCommands commands;
    const auto select = QAN_MODULE_FUNCTION(commands.module, vyxdsktpcmd_documentSelectDocuments);
    if (!select)
        return E_NOINTERFACE;
    utlVyxList ids{};
    auto from = std::make_unique<ClientLib>();
    HRESULT hr = select(&ids, from.get(), 0, nullptr, extensionFilter, flags, nullptr, owner, nullptr);
    if (SUCCEEDED(hr)) {
        hr = S_FALSE;
        if (vyxutil_utlVyxListHeldCount(&ids, sizeof(DocId)) > 0) {
            *picked = *static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, 0, sizeof(DocId)));
            *library = fieldText(from->session.hdr.achName);
            hr = S_OK;
        }
    }
    vyxdmobj_DocIdListFree(&ids);
    vyxdmobj_ClientLibFree(from.get());
    return hr;
}

std::string documentTitle(ClientLib* lib, const DocId& document, plat::HWND owner, std::string* description)
{
    if (description)
        description->clear();
    if (!lib || documentIdIsEmpty(document))
        return {};
    ClientCommands commands;
    const auto read = QAN_MODULE_FUNCTION(commands.module, vyxutilcmd_getDocumentData);
    if (!read)
        return {};
    DmObj* profile = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&profile, lib->session.hdr.libType, vyxDmObjTypeDocProfile, nullptr)))
        return {};
    std::string title;
    if (SUCCEEDED(read(&document, nullptr, nullptr, profile, nullptr, owner, lib))) {
        char text[257] = {};
        const LONG type = lib->session.hdr.libType;
        const char* attribute = type == vyxLibTypeBrixomDS ? "brxName" : "Title";
        if (SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(text, sizeof text, attribute, profile)))
            title = text;
        const char* comment = type == vyxLibTypeBrixomDS   ? "brxComment"
                              : type == vyxLibTypeVelcorDoc ? "Description"
                                                            : "Comment";
        char about[257] = {};
        if (description && SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(about, sizeof about, comment, profile)))
            *description = about;
    }
    vyxdmobj_ObjectAllocFree(&profile);
    return title;
}

HRESULT showDocumentProperties(const DocId& document, plat::HWND owner)
{
    if (documentIdIsEmpty(document))
        return S_FALSE;
    ClientCommands commands;
    const auto process = plat::moduleFunction(commands.module,
                                              plat::ExportName<AppIntOpProcess>{"vyxmacrocmd_appIntOpProcess"});
    if (!process)
        return E_NOINTERFACE;
    auto operation = std::make_unique<AppIntOperation>();
    std::memset(static_cast<void*>(operation.get()), 0, sizeof *operation);
    putWord(*operation, kOpId, kOpDocumentProperties);
    putWord(*operation, kOpCallerFlags, kCallerDocumentsGiven);
    putWord(*operation, kOpFlags, 1);
    putWord(*operation, kOpParent, static_cast<DWORD>(owner.id));
    auto entry = std::make_unique<AppIntDoc>();
    std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry);
    std::memcpy(entry->docId, &document, std::min(sizeof entry->docId, sizeof document));
    vyxdmobj_AppIntDocListAddDoc(&operation->documents, entry.get());
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const HRESULT hr = static_cast<HRESULT>(process(operation.get()));
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    vyxdmobj_AppIntOperationFree(operation.get());
    return hr;
}

// ---- A service's advanced settings ----------------------------------------------------------

namespace {

using plat::ControlKind;
namespace st = plat::style;

// States compare on their first characters, as the list stores them.
constexpr std::size_t kStateCompare = 30;

class ServiceAdvancedDialog : public plat::Dialog {
public:
    ServiceAdvancedDialog(utlVyxList* processes, ClientLib* lib, LONG kind, const ServiceAdvancedTexts& texts)
        : plat::Dialog(makeTemplate(texts), areaResources()), processes_(processes), lib_(lib), kind_(kind),
          texts_(texts)
    {
    }

protected:
    bool onInitDialog() override
    {
        control(id(kSvTabsAt))->addItem(areaString(texts_.tab));
        control(id(kSvTabsAt))->setSelection(0);
        plat::Control* rows = control(id(kSvRowsAt));
        rows->addColumn(areaString(texts_.columnName), 140);
        rows->addColumn(areaString(texts_.columnState), 90);
        setChecked(id(kSvSetToAt), 1);
        for (const std::string& name : configurationNames(lib_, kind_, {}))
            setRow(name, true);
        const DWORD count = vyxutil_utlVyxListHeldCount(processes_, sizeof(ServiceProcess));
        const auto* entries = vyxutil_utlVyxListItems<ServiceProcess>(*processes_);
        for (DWORD i = 0; i < count; ++i)
            setRow(fieldText(entries[i].achName), entries[i].lActive == 1);
        return true;
    }
    void onCommand(UINT command) override
    {
        const int c = static_cast<int>(command);
        if (c == id(kSvSetAt)) {
            const std::string state = areaString(isChecked(id(kSvSetToAt)) == 1 ? texts_.active : texts_.inactive);
            for (int row : control(id(kSvRowsAt))->selectedItems())
                control(id(kSvRowsAt))->setItemText(row, 1, state);
        } else if (c == id(kSvApplyAt)) {
            store();
        } else if (c == id(kSvCancelAt)) {
            endDialog(plat::IDCANCEL);
        } else {
            plat::Dialog::onCommand(command);
        }
    }
    void onOK() override
    {
        store();
        endDialog(plat::IDOK);
    }

private:
    int id(ServiceAdvancedControl c) const { return texts_.firstControl + c; }
    static plat::DialogTemplate makeTemplate(const ServiceAdvancedTexts& t)
    {
        const int at = t.firstControl;
        return {t.dialogId, t.title,
                {{at + kSvTabsAt, ControlKind::kTab},
                 {at + kSvRowsAt, ControlKind::kListView, "", st::kMultiSelect},
                 {at + kSvSetToAt, ControlKind::kCheckBox, "Active"},
                 {at + kSvSetAt, ControlKind::kButton, "Set"},
                 {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                 {at + kSvApplyAt, ControlKind::kButton, "Apply"},
                 {at + kSvCancelAt, ControlKind::kButton, "Cancel"}}};
    }
    void setRow(const std::string& name, bool active)
    {
        if (name.empty())
            return;
        plat::Control* rows = control(id(kSvRowsAt));
        int at = rows->findItemText(name);
        if (at < 0)
            at = rows->addItem(name);
        rows->setItemText(at, 1, areaString(active ? texts_.active : texts_.inactive));
    }
    void store()
    {
        vyxdmobj_ServiceProcessListFree(processes_);
        const plat::Control* rows = control(id(kSvRowsAt));
        const std::string inactive = areaString(texts_.inactive, kStateCompare);
        for (int i = 0; i < rows->itemCount(); ++i) {
            if (!equalNoCase(rows->itemText(i, 1).substr(0, kStateCompare), inactive))
                continue;
            ServiceProcess entry{};
            putField(entry.achName, rows->itemText(i));
            entry.lActive = 0;
            vyxdmobj_ServiceProcessListAdd(processes_, &entry);
        }
    }

    utlVyxList* processes_;
    ClientLib* lib_;
    LONG kind_;
    ServiceAdvancedTexts texts_;
};

} // namespace

void runServiceAdvanced(utlVyxList* processes, ClientLib* lib, plat::HWND parent, LONG objectKind,
                        const ServiceAdvancedTexts& texts)
{
    if (!processes || !lib)
        return;
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    ServiceAdvancedDialog dialog(processes, lib, objectKind, texts);
    dialog.doModal(parent ? parent : plat::activeWindow());
}

} // namespace cfgarea
