// designer/areas/common/runeditor.h — an editor of the print and rendition
// areas run on a fresh record of its kind.
#pragma once

#include "designer/areas/common/queuearea.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"

#include <memory>

namespace cfgarea {

template <class Record, class Dialog>
int runEditorOn(LONG kind, ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                plat::HWND owner)
{
    auto record = std::make_unique<Record>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType, kind, nullptr);
    putField(record->hdr.achName, name ? name : "");
    putField(record->hdr.achName2, adminArea ? adminArea : "");
    Dialog dialog(lib, record.get(), mode, oldName ? oldName : "");
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgarea
