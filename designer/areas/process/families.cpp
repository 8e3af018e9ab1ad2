// designer/areas/process/families.cpp — the commands of the editor
// families on their folders and objects: the editors in their modes, the
// delete of everything a folder lists, and the delete of a job with its
// queued requests.

#include "designer/areas/process/cfgpcarea.h"
#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/holddlg.h"
#include "designer/areas/process/requestops.h"

#include "core/objects/dmobj.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cnfgexports.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

namespace cfgpc {
namespace {

constexpr UINT kJobDeleteCaption = 22614;
constexpr UINT kJobDeleteQuestion = 22615;

// Any value other than 1 counts as a folder, so an object has to carry exactly 1 before a command
// treats it as a single record.
bool isFolder(const CfgNode* node) { return node->stored != 1; }

int openEditor(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, FamilyEditor editor)
{
    // A command without an editor mode gives 0 and ends here. A folder has no record of its own to
    // open, so New is the one mode it accepts.
    const LONG mode = editorModeOf(command);
    if (!mode || (isFolder(node) && mode != kModeNew))
        return 0;
    ClientLib* lib = nullptr;
    std::string area;
    if (!libraryAbove(node, &lib, &area))
        return 0;
    const std::string name = mode == kModeNew ? std::string() : node->header.achName;
    const int stored = editor(lib, area, name, mode, treeWindow(tree));
    // Just New and Copy hand on whether a record was stored, as they can add an object to the
    // tree. View and Modify report 0 even after a successful save; holdCommand avoids this path
    // for Modify for that reason.
    return mode == kModeNew || mode == kModeCopy ? stored : 0;
}

} // namespace

int editorFamilyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, FamilyEditor editor)
{
    // Delete is taken out before openEditor. On a folder it covers everything listObjects finds;
    // on a single object it returns 0 and does nothing here.
    if (command == kCmdDelete)
        return isFolder(node) ? cfgarea::deleteListed(tree, node, listObjects) : 0;
    return openEditor(tree, node, command, editor);
}

int alarmCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (node->nodeType == kNodeAlarmMonitor)
        return monitorCommand(tree, node, command, vyxcfgalarmmon_showMonitorDlg);
    return editorFamilyCommand(tree, node, command, runAlarmEditor);
}

int monitorCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command,
                   HRESULT (*show)(ClientLib*, plat::HWND, LONG))
{
    ClientLib* lib = nullptr;
    std::string area;
    // The library is looked up for View alone, and the result of show is dropped, so callers get 0
    // in each case.
    if (command == kCmdView && libraryAbove(node, &lib, &area))
        show(lib, treeWindow(tree), 1);
    return 0;
}

int deleteJob(CVyxCfgTreeCtrl* tree, CfgNode* job)
{
    ClientLib* lib = nullptr;
    std::string area;
    if (!libraryAbove(job, &lib, &area))
        return 0;
    if (plat::messageBox({}, areaString(kJobDeleteQuestion), areaString(kJobDeleteCaption), plat::MB_YESNO) !=
        plat::IDYES)
        return 0;
    // The name is copied before the delete, so clearing the requests afterwards does not depend on
    // the node. The requests go last: if the delete does not return 1, they stay queued.
    const std::string name = job->header.achName;
    LONG confirm = 0;
    if (vyxcfgutil_cfgobjHandleGenericDelete(tree->tree, job, vyxDmObjTypeJobCfg, &confirm, 0, 0) != 1)
        return 0;
    CVyxProcessRequestOps().deleteJobRequests(name, lib);
    return 1;
}

int jobCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (command != kCmdDelete)
        return openEditor(tree, node, command, runJobEditor);
    if (!isFolder(node))
        return deleteJob(tree, node);
    // The loop walks a separate listing, released below however the loop ends. Each job asks its
    // own question, and the first one not deleted stops the run: with five jobs and No at the
    // third, two are gone, three remain and the result is still 1.
    CfgNode copy = listedCopy(node);
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (deleteJob(tree, vyxcfgNodeChild(&copy, i)) != 1)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

int holdCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (node->nodeType == kNodeHoldMonitor) {
        ClientLib* lib = nullptr;
        std::string area;
        if (command == kCmdView && libraryAbove(node, &lib, &area))
            vyxcfgholdmon_showMonitorDlg(lib, treeWindow(tree), 1);
        return 0;
    }
    if (command != kCmdModify || isFolder(node))
        return editorFamilyCommand(tree, node, command, runHoldEditor);
    // A modified hold may change the folders below it.
    ClientLib* lib = nullptr;
    std::string area;
    if (!libraryAbove(node, &lib, &area))
        return 0;
    return runHoldEditor(lib, area, node->header.achName, kModeModify, treeWindow(tree));
}

} // namespace cfgpc
