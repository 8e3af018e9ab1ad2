// designer/areas/application/serviceadvanced.cpp — the lifecycle service's
// advanced settings: which document classes the service processes. Only
// the classes switched off are stored; a class without an entry is
// processed.

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "platform/winerror.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kAdvancedDialog = 31100;
constexpr int kSvTabs = 31101, kSvApply = 31103, kSvCancel = 31102, kSvRows = 31110, kSvSetTo = 31112, kSvSet = 31114;
constexpr UINT kTabText = 31270, kColumnName = 31271, kColumnStatus = 31272, kActive = 31273, kInactive = 31274;
constexpr std::size_t kStatusCompare = 30;
constexpr LONG kLifecycleService = 9;

class AdvancedDialog : public plat::Dialog {
public:
    AdvancedDialog(utlVyxList* processes, ClientLib* lib)
        : plat::Dialog(advancedTemplate(), areaResources()), processes_(processes), lib_(lib)
    {
    }

protected:
    bool onInitDialog() override
    {
        control(kSvTabs)->addItem(areaString(kTabText));
        control(kSvTabs)->setSelection(0);
        plat::Control* rows = control(kSvRows);
        rows->addColumn(areaString(kColumnName), 120);
        rows->addColumn(areaString(kColumnStatus), 80);
        setChecked(kSvSetTo, 1);
        for (const std::string& name : configurationNames(lib_, vyxDmObjTypeClassCfg, {}))
            setRow(name, areaString(kActive));
        const DWORD count = vyxutil_utlVyxListHeldCount(processes_, sizeof(ServiceProcess));
        const auto* entries = vyxutil_utlVyxListItems<ServiceProcess>(*processes_);
        for (DWORD i = 0; i < count; ++i)
            setRow(fieldText(entries[i].achName), areaString(entries[i].lActive == 1 ? kActive : kInactive));
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kSvSet) {
            const std::string status = areaString(isChecked(kSvSetTo) == 1 ? kActive : kInactive);
            for (int row : control(kSvRows)->selectedItems())
                control(kSvRows)->setItemText(row, 1, status);
        } else if (id == kSvApply) {
            rebuild();
        } else if (id == kSvCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            plat::Dialog::onCommand(id);
        }
    }
    void onOK() override
    {
        rebuild();
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& advancedTemplate()
    {
        static const plat::DialogTemplate tpl{kAdvancedDialog, "Lifecycle Service",
                                              {{kSvTabs, ControlKind::kTab},
                                               {kSvRows, ControlKind::kListView, "", st::kMultiSelect},
                                               {kSvSetTo, ControlKind::kCheckBox, "Active"},
                                               {kSvSet, ControlKind::kButton, "Set"},
                                               {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                               {kSvApply, ControlKind::kButton, "Apply"},
                                               {kSvCancel, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    void setRow(const std::string& name, const std::string& status)
    {
        if (name.empty())
            return;
        plat::Control* rows = control(kSvRows);
        int at = rows->findItemText(name);
        if (at < 0)
            at = rows->addItem(name);
        rows->setItemText(at, 1, status);
    }
    void rebuild()
    {
        vyxdmobj_ServiceProcessListFree(processes_);
        const plat::Control* rows = control(kSvRows);
        const std::string inactive = areaString(kInactive, kStatusCompare);
        for (int i = 0; i < rows->itemCount(); ++i) {
            if (!equalNoCase(rows->itemText(i, 1).substr(0, kStatusCompare), inactive))
                continue;
            ServiceProcess entry{};
            putField(entry.achName, rows->itemText(i));
            entry.lActive = 0;
            vyxdmobj_ServiceProcessListAdd(processes_, &entry);
        }
    }

    utlVyxList* processes_;
    ClientLib* lib_;
};

} // namespace
} // namespace cfgtw

extern "C" QAN_EXPORT int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library,
                                                plat::HWND parent)
{
    try {
        if (objectType != cfgtw::kLifecycleService || !processes || !library)
            return 0;
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
        cfgtw::AdvancedDialog dialog(processes, static_cast<ClientLib*>(library));
        dialog.doModal(parent ? parent : plat::activeWindow());
    } catch (...) {
    }
    return 0;
}
