// designer/areas/application/editorbase.cpp — the property dialogs' shared
// half: record texts, messages, page ranges, combos and the store.

#include "designer/areas/application/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfgtw {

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

void EditorDialog::showRange(int first, int last, bool on) { cfgarea::showRange(*this, first, last, on); }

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
