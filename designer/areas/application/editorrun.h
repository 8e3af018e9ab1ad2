// designer/areas/application/editorrun.h — how a family opens its editor on
// a node: a blank record of its kind named after the node, in the node's
// administration area, the dialog run modally, the record freed after.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include <memory>
#include <string>

namespace cfgtw {

// The replication page's two fields, as the editors show them.
std::string replicatedTime(LONG seconds);

template <class Record> struct OwnedRecord {
    explicit OwnedRecord(LONG libType, LONG kind) : record(std::make_unique<Record>())
    {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), libType, kind, nullptr);
    }
    ~OwnedRecord() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get())); }
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    Record* get() const { return record.get(); }
    std::unique_ptr<Record> record;
};

// 1 when the dialog stored the record.
template <class Record, class Dialog>
int runRecordEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner, LONG kind)
{
    OwnedRecord<Record> record(lib->session.hdr.libType, kind);
    char area[65] = {};
    vyxcfgutil_cfgobjGetAdminArea(area, node);
    putField(record.get()->hdr.achName2, area);
    std::string source;
    if (mode != kModeNew) {
        putField(record.get()->hdr.achName, vyxcfgNodeName(node));
        if (mode == kModeCopy)
            source = vyxcfgNodeName(node);
    }
    Dialog dialog(lib, record.get(), mode, source);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

// The command handler of a family whose folder opens new editors and
// deletes what it lists, and whose objects open an editor per mode; the
// view-only mode answers viewResult's way.
template <class Run>
int familyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, SHORT folderType, bool viewResult, Run run)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return 0;
    const LONG mode = editorModeOf(command);
    if (node->nodeType == folderType) {
        if (command == kCmdDelete)
            return deleteFolderObjects(tree, node);
        return mode == kModeNew ? run(lib, mode) : 0;
    }
    if (!mode)
        return 0;
    const int stored = run(lib, mode);
    if (mode == kModeEdit)
        return 0;
    return mode == kModeView && !viewResult ? 0 : stored;
}

} // namespace cfgtw
