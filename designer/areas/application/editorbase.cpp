// designer/areas/application/editorbase.cpp — the property dialogs' shared
// half: record texts, messages, page ranges, combos and the store.

#include "designer/areas/application/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clcmdexports.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/asciitext.h"
#include "platform/viewservices.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cfgtw {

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

std::vector<std::string> configurationNames(ClientLib* lib, LONG objectType, const std::string& adminArea)
{
    std::vector<std::string> names;
    utlVyxList found{};
    const bool area = !adminArea.empty();
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, objectType, area ? 0 : 1, area ? 1 : 0, area ? 1 : 0,
                                              area ? adminArea.c_str() : nullptr, lib))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i)
            if (entries[i].hdr.achName[0])
                names.push_back(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    return names;
}

std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea, bool keepUnreadable,
                                             DWORD wanted)
{
    std::vector<std::string> kept;
    for (const std::string& name : configurationNames(lib, vyxDmObjTypePluginCfg, adminArea)) {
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

void widenColumns(plat::Control* list)
{
    SIZE extent{};
    for (int c = 0; c < list->columnCount(); ++c) {
        int width = list->column(c)->width;
        auto widen = [&](const std::string& text) {
            if (plat::textExtent(list->handle(), text, &extent))
                width = std::max(width, static_cast<int>(extent.cx) + 16);
        };
        widen(list->column(c)->text);
        for (int r = 0; r < list->itemCount(); ++r)
            widen(list->itemText(r, c));
        list->setColumnWidth(c, width);
    }
}

EditorDialog::EditorDialog(const plat::DialogTemplate& tpl, ClientLib* lib, DmObj* record, LONG mode,
                           std::string sourceName, int saveId, int cancelId)
    : plat::Dialog(tpl, areaResources()), lib_(lib), record_(record), mode_(mode),
      sourceName_(std::move(sourceName)), saveId_(saveId), cancelId_(cancelId)
{
}

void EditorDialog::onCommand(UINT id)
{
    if (static_cast<int>(id) == saveId_)
        save();
    else if (static_cast<int>(id) == cancelId_)
        endDialog(plat::IDCANCEL);
    else
        plat::Dialog::onCommand(id);
}

void EditorDialog::onOK()
{
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

std::vector<std::string> libraryNames(ClientLib* lib, LONG scope, LONG subKind, const std::string& area,
                                      plat::HWND window)
{
    std::vector<std::string> out;
    utlVyxList names{};
    DmObj* search = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&search, lib->session.hdr.libType, vyxDmObjTypeVyxSearch, nullptr))) {
        std::memcpy(reinterpret_cast<BYTE*>(search) + kCfgSearchScope, &scope, sizeof scope);
        std::memcpy(reinterpret_cast<BYTE*>(search) + kCfgSearchSubKind, &subKind, sizeof subKind);
        if (!area.empty())
            putField(reinterpret_cast<char*>(search) + kCfgSearchAreaName, 65, area);
        if (SUCCEEDED(vyxcfgutil_cfgGetLibNameList(nullptr, reinterpret_cast<VyxSearch*>(search), &names, lib,
                                                   window))) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
            const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
            for (DWORD i = 0; i < count; ++i)
                out.push_back(fieldText(entries[i].achName));
        }
        vyxdmobj_ObjectAllocFree(&search);
    }
    vyxdmobj_NameListFree(&names);
    return out;
}

HRESULT pickDesktopDocument(plat::HWND owner, const char* extensionFilter, LONG flags, DocId* picked,
                            std::string* library)
{
    plat::ModuleHandle commands =
        plat::loadModuleBeside(reinterpret_cast<const void*>(&pickDesktopDocument), "QanClCmd");
    if (!commands)
        commands = plat::loadModule("QanClCmd");
    const auto select = QAN_MODULE_FUNCTION(commands, vyxdsktpcmd_documentSelectDocuments);
    if (!select) {
        if (commands)
            plat::unloadModule(commands);
        return E_NOINTERFACE;
    }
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
    plat::unloadModule(commands);
    return hr;
}

void showRefusal(plat::HWND owner, HRESULT message, const char* insert)
{
    vyxdmmsg_dialogsDisplayMsg(owner, vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, kErrorCaption,
                               static_cast<UINT>(message) & 0xFFFFu, insert ? insert : "");
}

void EditorDialog::refuse(HRESULT message, const char* insert) { showRefusal(handle(), message, insert); }

void EditorDialog::disableRange(int first, int last, std::initializer_list<int> kept)
{
    for (int id = first; id <= last; ++id)
        if (control(id) && std::find(kept.begin(), kept.end(), id) == kept.end())
            enableControl(id, false);
}

void EditorDialog::showRange(int first, int last, bool on)
{
    for (int id = first; id <= last; ++id)
        if (control(id))
            showControl(id, on);
}

std::string EditorDialog::selectedTab(int tabs) const
{
    const plat::Control* c = control(tabs);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemText(at) : std::string();
}

std::string EditorDialog::selectedText(int combo) const
{
    const plat::Control* c = control(combo);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemText(at) : std::string();
}

int EditorDialog::selectByText(int combo, std::string_view text)
{
    plat::Control* c = control(combo);
    if (!c)
        return -1;
    for (int i = 0; i < c->itemCount(); ++i)
        if (equalNoCase(c->itemText(i), text)) {
            c->setSelection(i);
            return i;
        }
    c->setSelection(-1);
    return -1;
}

int EditorDialog::selectByData(int combo, DWORD data)
{
    plat::Control* c = control(combo);
    if (!c)
        return -1;
    const int at = c->findItemData(data);
    c->setSelection(at);
    return at;
}

int EditorDialog::selectByPrefix(int combo, const std::string& text)
{
    plat::Control* c = control(combo);
    for (int i = 0; c && i < c->itemCount(); ++i) {
        const std::string item = c->itemText(i);
        if (item.size() >= text.size() && equalNoCase(item.substr(0, text.size()), text)) {
            c->setSelection(i);
            return i;
        }
    }
    return -1;
}

DWORD EditorDialog::selectedData(int combo, DWORD otherwise) const
{
    const plat::Control* c = control(combo);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemData(at) : otherwise;
}

int EditorDialog::numberOf(int edit) const { return std::atoi(itemText(edit).c_str()); }

bool EditorDialog::store()
{
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(record_, sourceName_.empty() ? nullptr : sourceName_.c_str(), mode_,
                                                lib_, handle())))
        return false;
    stored_ = true;
    return true;
}

bool EditorDialog::takeName(int nameEdit, std::size_t max)
{
    const std::string name = trimmed(itemText(nameEdit).substr(0, max));
    if (name.empty()) {
        refuse(kMsgNameMissing);
        return false;
    }
    putField(record_->hdr.achName, name);
    return true;
}

void EditorDialog::buildPageTabs(int tabs, std::initializer_list<UINT> pages, UINT replicaPage, bool replicated)
{
    plat::Control* c = control(tabs);
    const int selected = std::max(0, c->selection());
    c->clearItems();
    for (UINT page : pages)
        c->addItem(areaString(page), page);
    if (replicated)
        c->addItem(areaString(replicaPage), replicaPage);
    c->setSelection(std::min(selected, c->itemCount() - 1));
}

void EditorDialog::showReplica(int sourceId, int timeId)
{
    const auto* block = reinterpret_cast<const DmObjCfgBlock*>(reinterpret_cast<const BYTE*>(record_) +
                                                               sizeof(DmObjHeader));
    setItemText(sourceId, fieldText(block->achReplicatedFrom));
    char when[128] = {};
    if (block->lReplicatedTime)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, block->lReplicatedTime);
    setItemText(timeId, when);
}

bool EditorDialog::activateLibrary()
{
    return !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
}

bool EditorDialog::readStored(bool activated)
{
    const bool ok = mode_ == kModeNew || SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    if (!ok)
        endDialog(plat::IDCANCEL);
    return ok;
}

void EditorDialog::releaseLibrary(bool activated)
{
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
}

std::string prepareRecord(DmObj* record, CfgNode* node, LONG mode)
{
    char area[65] = {};
    vyxcfgutil_cfgobjGetAdminArea(area, node);
    putField(record->hdr.achName2, area);
    if (mode == kModeNew)
        return {};
    putField(record->hdr.achName, vyxcfgNodeName(node));
    return mode == kModeCopy ? std::string(vyxcfgNodeName(node)) : std::string();
}

int editorFamilyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, SHORT folderType, EditorRunner run,
                        bool editReports)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const LONG mode = editorModeOf(command);
    if (node->nodeType == folderType) {
        if (command == kCmdDelete)
            return deleteFolderObjects(tree, node);
        return mode == kModeNew ? run(lib, node, mode, treeWindow(tree)) : 0;
    }
    if (!mode)
        return 0;
    const int stored = run(lib, node, mode, treeWindow(tree));
    return mode == kModeView || (mode == kModeEdit && !editReports) ? 0 : stored;
}

} // namespace cfgtw
