// viewer/app/insertobjectdlg.cpp — the insert-object dialog.
#include "viewer/app/insertobjectdlg.h"

#include "platform/control.h"

#include <utility>

namespace viewer {
namespace {

const plat::DialogTemplate& insertObjectTemplate()
{
    using plat::ControlKind;
    // Built once and kept for the whole run: every dialog's constructor hands the same template to
    // its base class.
    static const plat::DialogTemplate tpl{
        kInsertObjectDialog,
        "Insert Object",
        {
            {kInsertObjectCreateNew, ControlKind::kRadio, "Create &New"},
            {kInsertObjectTypeLabel, ControlKind::kStatic, "Object &Type:"},
            {kInsertObjectTypes, ControlKind::kListBox, {}},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

} // namespace

CInsertObjectDlg::CInsertObjectDlg(std::vector<InsertableClass> classes, std::string hiddenName,
                                   plat::ModuleHandle resources)
    : Dialog(insertObjectTemplate(), resources), classes_(std::move(classes)), hiddenName_(std::move(hiddenName))
{
}

bool CInsertObjectDlg::onInitDialog()
{
    control(kInsertObjectCreateNew)->setChecked(1);
    plat::Control* list = control(kInsertObjectTypes);
    // Each row carries its class's index in classes_ as item data, because a hidden entry makes
    // rows and indexes differ: with A, B and C offered and B hidden, rows 0 and 1 carry 0 and 2.
    for (std::size_t i = 0; i < classes_.size(); ++i)
        if (hiddenName_.empty() || classes_[i].name != hiddenName_)
            list->addItem(classes_[i].name, static_cast<plat::DWORD>(i));
    if (list->itemCount() > 0)
        list->setItemSelected(0, true);
    // With nothing listed there is nothing to accept, so OK is off and only Cancel is left;
    // otherwise the first row starts selected and OK works at once.
    enableControl(plat::IDOK, list->itemCount() > 0);
    return true;
}

void CInsertObjectDlg::onOK()
{
    const plat::Control* list = control(kInsertObjectTypes);
    const std::vector<int> rows = list->selectedItems();
    if (rows.empty())
        return;   // nothing chosen: the dialog stays
    const plat::DWORD at = list->itemData(rows.front());
    // The item data indexes classes_, so it is checked before use; out of range, the dialog stays
    // open.
    if (at >= classes_.size())
        return;
    // Set before the dialog ends, since askInsertObject reads it as soon as doModal returns IDOK.
    chosen = classes_[at].clsid;
    endDialog(plat::IDOK);
}

std::optional<plat::CLSID> askInsertObject(plat::WindowHandle owner, const std::vector<InsertableClass>& classes,
                                           const std::string& hiddenName, plat::ModuleHandle resources)
{
    CInsertObjectDlg dialog(classes, hiddenName, resources);
    if (dialog.doModal(owner) != plat::IDOK)
        return std::nullopt;
    return dialog.chosen;
}

} // namespace viewer
