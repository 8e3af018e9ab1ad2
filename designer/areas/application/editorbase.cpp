// designer/areas/application/editorbase.cpp — the property dialogs' shared
// half: record texts, messages, page ranges, combos and the store.

#include "designer/areas/application/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clcmdexports.h"
#include "interfaces/clfrexports.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/asciitext.h"
#include "platform/viewservices.h"
#include "platform/windowfit.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cfgtw {

std::vector<std::string> searchedConfigurationNames(ClientLib* lib, LONG objectType, const std::string& adminArea,
                                                    LONG maxResults, LONG cache)
{
    std::vector<std::string> names;
    DmObj* search = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&search, lib->session.hdr.libType, vyxDmObjTypeVyxSearch, nullptr)))
        return names;
    auto setLong = [&](std::size_t at, LONG value) {
        std::memcpy(reinterpret_cast<BYTE*>(search) + at, &value, sizeof value);
    };
    constexpr LONG kScopeObjects = 1, kPartialObjects = 2;
    setLong(kCfgSearchScope, kScopeObjects);
    setLong(kCfgSearchType, kPartialObjects);
    setLong(kCfgSearchSubKind, 0);
    setLong(kCfgSearchObjectType, objectType);
    setLong(kCfgSearchMaxResults, maxResults);
    setLong(kCfgSearchPathCount, 1);
    if (adminArea.empty()) {
        setLong(kCfgSearchAllObjects, 1);
    } else {
        setLong(kCfgSearchGlobalObjects, 1);
        setLong(kCfgSearchAreaFlag, 1);
        putField(reinterpret_cast<char*>(search) + kCfgSearchAreaName, 65, adminArea);
    }
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgSearch(&found, reinterpret_cast<VyxSearch*>(search), lib, cache))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count && names.size() < static_cast<std::size_t>(maxResults); ++i) {
            const PartialObject& e = entries[i];
            // The cache keeps the whole library's names: the area is told here.
            const std::string area = fieldText(e.hdr.achName2);
            if (e.hdr.achName[0] && (adminArea.empty() || area.empty() || equalNoCase(area, adminArea)))
                names.push_back(fieldText(e.hdr.achName));
        }
    }
    vyxdmobj_PartialObjectListFree(&found);
    vyxdmobj_ObjectAllocFree(&search);
    return names;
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

bool runConfigurationCommand(DmObj* object, LONG code, ClientLib* lib, plat::HWND window)
{
    DmObj* command = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&command, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr)))
        return false;
    std::unique_ptr<DmObj, ObjectAllocFree> owned(command);
    std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdCode, &code, sizeof code);
    return SUCCEEDED(vyxcfgutil_cfgobjCmd(nullptr, object, reinterpret_cast<CfgCmd*>(command), lib, window));
}

void ObjectAllocFree::operator()(DmObj* o) const { vyxdmobj_ObjectAllocFree(&o); }

void showRefusal(plat::HWND owner, HRESULT message, const char* insert)
{
    vyxdmmsg_dialogsDisplayMsg(owner, vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, kErrorCaption,
                               static_cast<UINT>(message) & 0xFFFFu, insert ? insert : "");
}

void EditorDialog::refuse(HRESULT message, const char* insert) { showRefusal(handle(), message, insert); }

bool EditorDialog::chooseLibraryDocument(const char* extensions, LONG flags, DocId& picked, HRESULT otherLibrary)
{
    DocId chosen{};
    std::string from;
    const HRESULT hr = pickDesktopDocument(handle(), extensions, flags, &chosen, &from);
    if (hr == S_FALSE)
        return false;
    if (hr != S_OK) {
        refuse(kMsgClientCommandsMissing);
        return false;
    }
    const std::string ours = fieldText(lib_->session.hdr.achName);
    if (!equalNoCase(from, ours)) {
        refuse(otherLibrary, ours.c_str());
        return false;
    }
    picked = chosen;
    return true;
}

bool EditorDialog::chooseFolderPath(FolderLink& path, LONG mode)
{
    plat::ModuleHandle folders = plat::loadModuleBeside(reinterpret_cast<const void*>(&libraryNames), "QanClFr");
    if (!folders)
        folders = plat::loadModule("QanClFr");
    const auto select = QAN_MODULE_FUNCTION(folders, vyxFolderCabinetBinderSelectCmd);
    if (select) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&path), lib_->session.hdr.libType, vyxDmObjTypeFolderLink,
                                  nullptr);
        constexpr LONG kReadLibrary = 1, kFoldersAndContainers = 2;
        select(&path, lib_, kReadLibrary, kFoldersAndContainers, mode, handle());
    }
    plat::unloadModule(folders);
    return select && path.lNodeCount > 0;
}

void EditorDialog::showDocument(const std::string& idText)
{
    if (trimmed(idText).empty())
        return;   // no document to show
    DocId document{};
    vyxdmobj_DocIdSetIdAndVersion(&document, lib_->session.hdr.libType, trimmed(idText).c_str(), nullptr);
    if (FAILED(cfgarea::showDocumentProperties(document, handle())))
        refuse(kMsgClientCommandsMissing);
}

void EditorDialog::disableRange(int first, int last, std::initializer_list<int> kept)
{
    for (int id = first; id <= last; ++id)
        if (control(id) && std::find(kept.begin(), kept.end(), id) == kept.end())
            enableControl(id, false);
}

void EditorDialog::showRange(int first, int last, bool on) { cfgarea::showRange(*this, first, last, on); }

void EditorDialog::onCreate() { plat::setWindowFitsContents(handle(), true); }

std::string EditorDialog::selectedTab(int tabs) const
{
    const plat::Control* c = control(tabs);
    const int at = c ? c->selection() : -1;
    return at >= 0 ? c->itemText(at) : std::string();
}

std::string EditorDialog::selectedText(int combo) const { return cfgarea::selectedText(*this, combo); }

int EditorDialog::selectByText(int combo, std::string_view text)
{
    return cfgarea::selectByText(*this, combo, text);
}

int EditorDialog::selectByData(int combo, DWORD data) { return cfgarea::selectByData(*this, combo, data); }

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
    return cfgarea::selectedData(*this, combo, otherwise);
}

int EditorDialog::numberOf(int edit) const { return std::atoi(itemText(edit).c_str()); }

void addNameRows(TemplateBuilder& add, int nameLabel, int name, int descriptionLabel, int description,
                 const char* nameText)
{
    add(nameLabel, plat::ControlKind::kStatic, nameText);
    add(name, plat::ControlKind::kEdit);
    add(descriptionLabel, plat::ControlKind::kStatic, "Description:");
    add(description, plat::ControlKind::kEdit, "", plat::style::kMultiline);
}

void addReplicaRows(TemplateBuilder& add, int sourceLabel, int source, int timeLabel, int time)
{
    namespace st = plat::style;
    add(sourceLabel, plat::ControlKind::kStatic, "Replicated from:", st::kHidden);
    add(source, plat::ControlKind::kEdit, "", st::kReadOnly | st::kHidden);
    add(timeLabel, plat::ControlKind::kStatic, "Replicated on:", st::kHidden);
    add(time, plat::ControlKind::kEdit, "", st::kReadOnly | st::kHidden);
}

void addClosingButtons(TemplateBuilder& add, int close, int save, const char* closeText, const char* saveText)
{
    add(plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton);
    add(close, plat::ControlKind::kButton, closeText);
    add(save, plat::ControlKind::kButton, saveText);
}

std::string replicaTimeText(LONG when)
{
    char text[128] = {};
    if (when)
        vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, when);
    return text;
}

void fillNameCombo(plat::Control* combo, const std::string& first, const std::vector<std::string>& names)
{
    combo->clearItems();
    if (!first.empty())
        combo->addItem(first);
    for (const std::string& n : names)
        combo->addItem(n);
    combo->setSelection(0);
}

std::vector<std::string> configurationNamesWhere(ClientLib* lib, LONG kind, const std::string& adminArea,
                                                 const std::function<bool(const DmObj*)>& keep)
{
    std::vector<std::string> kept;
    for (const std::string& name : configurationNames(lib, kind, adminArea)) {
        DmObj* object = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, kind, nullptr)))
            continue;
        putField(object->hdr.achName, name);
        if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0)) && keep(object))
            kept.push_back(name);
        vyxdmobj_ObjectAllocFree(&object);
    }
    return kept;
}

std::string prepareEditorRecord(DmObj* record, CfgNode* node, LONG mode)
{
    char area[65] = {};
    vyxcfgutil_cfgobjGetAdminArea(area, node);
    putField(record->hdr.achName2, area);
    if (mode == kModeNew)
        return {};
    putField(record->hdr.achName, vyxcfgNodeName(node));
    return mode == kModeCopy ? vyxcfgNodeName(node) : std::string();
}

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

std::vector<NameEntry> EditorDialog::propertyNames() const
{
    std::vector<NameEntry> properties;
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        properties.assign(entries, entries + count);
    }
    vyxdmobj_NameListFree(&names);
    return properties;
}

std::vector<NameEntry> EditorDialog::definedProperties(
    const std::function<bool(const std::string& name, DWORD bits)>& keep) const
{
    std::vector<NameEntry> kept;
    utlVyxList definitions{};
    if (SUCCEEDED(vyxcfgutil_GetDocPropDefList(&definitions, lib_, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
        for (DWORD i = 0; i < count; ++i) {
            const auto* d = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
            if (!d || !d->hdr.achName[0] || !keep(fieldText(d->hdr.achName), d->dwTypeWord))
                continue;
            NameEntry e{};
            putField(e.achName, fieldText(d->hdr.achName));
            putField(e.achDisplayName, fieldText(d->achDisplayName));
            kept.push_back(e);
        }
    }
    vyxdmobj_ObjectListFree(&definitions);
    return kept;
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
