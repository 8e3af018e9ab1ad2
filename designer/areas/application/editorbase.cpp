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
