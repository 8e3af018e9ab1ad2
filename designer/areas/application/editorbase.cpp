// designer/areas/application/editorbase.cpp — the property dialogs' shared
// half: record texts, messages, page ranges, combos and the store.

#include "designer/areas/application/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea, bool keepUnreadable)
{
    constexpr DWORD kCallbackKind = 3;
    return pluginNamesOfKind(lib, adminArea, kCallbackKind, keepUnreadable);
}

std::vector<std::string> pluginNamesOfKind(ClientLib* lib, const std::string& adminArea, DWORD wanted,
                                           bool keepUnreadable)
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

void EditorDialog::refuse(HRESULT message, const char* insert)
{
    vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                               kErrorCaption, static_cast<UINT>(message) & 0xFFFFu, insert ? insert : "");
}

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

bool EditorDialog::activateLibrary()
{
    return !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
}

void EditorDialog::releaseLibrary(bool activated)
{
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
}

} // namespace cfgtw
