// designer/areas/library/servicedlg.cpp — the notification service's
// advanced settings: every notification configuration of the library with
// its state, and the process list of the inactive ones.

#include "designer/areas/library/servicedlg.h"

#include "designer/areas/library/editorsupport.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/control.h"
#include "platform/winerror.h"

#include <string>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kSaTabText = 25950;
constexpr UINT kSaColumnBase = 25951;   // name, state
constexpr UINT kSaActiveText = 25953;
constexpr UINT kSaInactiveText = 25954;
constexpr LONG kSaKindNotification = 11;

const plat::DialogTemplate& serviceTemplate()
{
    static const plat::DialogTemplate tpl{
        kServiceAdvancedDialog, "Notification Service",
        {
            {kSaTabs, ControlKind::kTab},
            {kSaList, ControlKind::kListView, "", st::kMultiSelect},
            {kSaActive, ControlKind::kCheckBox, "Active"},
            {kSaSet, ControlKind::kButton, "Set"},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kSaApply, ControlKind::kButton, "Apply"},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

std::string stateText(bool active)
{
    return active ? editorString(kSaActiveText, "Active") : editorString(kSaInactiveText, "Inactive");
}

} // namespace

ServiceAdvancedDialog::ServiceAdvancedDialog(utlVyxList* processes, ClientLib* lib)
    : plat::Dialog(serviceTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), processes_(processes), lib_(lib)
{
}

bool ServiceAdvancedDialog::onInitDialog()
{
    control(kSaTabs)->addItem(editorString(kSaTabText, "Notifications"));
    control(kSaTabs)->setSelection(0);
    plat::Control* list = control(kSaList);
    for (UINT c = 0; c < 2; ++c)
        list->addColumn(editorString(kSaColumnBase + c, "Column"));
    sizeColumnsToHeaders(list);
    setChecked(kSaActive, 1);
    utlVyxList found{};
    if (lib_ && SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kSaKindNotification, 1, 0, 0, nullptr, lib_))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i) {
            const std::string name = fieldText(entries[i].hdr.achName, sizeof entries[i].hdr.achName);
            if (!name.empty())
                setState(name, true);
        }
    }
    vyxdmobj_PartialObjectListFree(&found);
    const DWORD count = processes_ ? vyxutil_utlVyxListHeldCount(processes_, sizeof(ServiceProcess)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        const auto* p = static_cast<const ServiceProcess*>(vyxutil_utlVyxListItem(processes_, i, sizeof(ServiceProcess)));
        setState(fieldText(p->achName, sizeof p->achName), p->lActive == 1);
    }
    showPage();
    return true;
}

void ServiceAdvancedDialog::setState(const std::string& name, bool active)
{
    plat::Control* list = control(kSaList);
    int row = list->findItemText(name);
    if (row >= 0)
        list->setItemText(row, 1, stateText(active));
    else
        row = list->addItem(name, 0);
    list->setItemText(row, 1, stateText(active));
    list->setItemData(row, active ? 1 : 0);
    widenColumnsToContents(list);
}

void ServiceAdvancedDialog::showPage()
{
    const plat::Control* tabs = control(kSaTabs);
    const bool shown = tabs->selection() >= 0 && tabs->itemText(tabs->selection()) == editorString(kSaTabText, "Notifications");
    for (int id : {kSaList, kSaActive, kSaSet})
        showControl(id, shown);
}

void ServiceAdvancedDialog::save()
{
    if (!processes_)
        return;
    vyxdmobj_ServiceProcessListFree(processes_);
    vyxdmobj_ServiceProcessListCreate(processes_, 0);
    const plat::Control* list = control(kSaList);
    for (int row = 0; row < list->itemCount(); ++row) {
        if (list->itemData(row) == 1)
            continue;   // a configuration the list does not name is processed
        ServiceProcess p{};
        vyxutil_utlSafeStrcpy(p.achName, sizeof p.achName, list->itemText(row, 0).c_str());
        p.lActive = 0;
        vyxdmobj_ServiceProcessListAdd(processes_, &p);
    }
}

void ServiceAdvancedDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kSaTabs)
        showPage();
    plat::Dialog::onEvent(e);
}

void ServiceAdvancedDialog::onCommand(UINT id)
{
    if (id == kSaSet) {
        const bool active = isChecked(kSaActive) == 1;
        for (int row : control(kSaList)->selectedItems())
            setState(control(kSaList)->itemText(row, 0), active);
        return;
    }
    if (id == kSaApply) {
        save();
        return;
    }
    plat::Dialog::onCommand(id);
}

void ServiceAdvancedDialog::onOK()
{
    save();
    endDialog(plat::IDOK);
}

} // namespace cfglb
