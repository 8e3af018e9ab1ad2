// viewer/dialogs/imagefixdlg.cpp — the image-fix file selection dialog.
#include "viewer/dialogs/imagefixdlg.h"

namespace viewer {
namespace {

// Sorts the document's files into two lists by whether the server supports their type, and appends
// the selected supported ones to the caller's vector on OK. Each list entry carries the file's
// index in files_, stored while the dialog is initialised and looked up again in onOK, so the
// caller's vector must not change while the dialog is up. Cancel and Help leave the caller's
// vector alone.
const plat::DialogTemplate& imageFixTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kImageFixDialog,
        "Image Fix",
        {
            {1190, ControlKind::kStatic, "Files to fix:", 0, 7251},
            {kImageFixAccepted, ControlKind::kListBox, {}, plat::style::kMultiSelect},
            {1191, ControlKind::kStatic, "Files the image fix cannot take:", 0, 7252},
            {kImageFixRejected, ControlKind::kListBox},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 7210},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 7211},
            {kImageFixHelp, ControlKind::kButton, "Help", 0, 7253},
        },
        7250};
    return tpl;
}

} // namespace

CImageFixFilesDlg::CImageFixFilesDlg(const std::vector<DocumentFile*>* files, std::vector<DocumentFile*>* chosen,
                                     CImageFixServer* server, plat::ModuleHandle resources)
    : Dialog(imageFixTemplate(), resources), files_(files), chosen_(chosen), server_(server)
{
}

bool CImageFixFilesDlg::onInitDialog()
{
    if (!chosen_ || !files_)
        enableControl(plat::IDOK, false);
    plat::Control* accepted = control(kImageFixAccepted);
    plat::Control* rejected = control(kImageFixRejected);
    if (server_ && files_) {
        for (std::size_t i = 0; i < files_->size(); ++i) {
            DocumentFile* file = (*files_)[i];
            plat::Control* list = server_->IsFileTypeSupported(file->FileType()) ? accepted : rejected;
            // With three files of which the second is unsupported, the accepted entries carry 0
            // and 2. A negative result means the entry was not added, and filling stops there.
            if (list->addItem(file->Title(), static_cast<plat::DWORD>(i)) < 0)
                break;
        }
    }
    if (rejected->itemCount() > 0)
        rejected->setSelection(0);
    if (accepted->itemCount() > 0) {
        // Every accepted file starts selected, so a plain OK takes them all.
        for (int i = 0; i < accepted->itemCount(); ++i)
            accepted->setItemSelected(i, true);
    } else {
        enableControl(plat::IDOK, false);
    }
    return true;
}

void CImageFixFilesDlg::onCommand(plat::UINT id)
{
    if (id == static_cast<plat::UINT>(kImageFixHelp)) {
        if (showHelp)
            showHelp();
        return;
    }
    Dialog::onCommand(id);
}

void CImageFixFilesDlg::onOK()
{
    if (chosen_ && files_) {
        const plat::Control* accepted = control(kImageFixAccepted);
        for (int index : accepted->selectedItems()) {
            const plat::DWORD data = accepted->itemData(index);
            // The stored index is checked against the vector before use. Results are appended, so
            // entries the caller already had stay in front.
            if (data < files_->size())
                chosen_->push_back((*files_)[data]);
        }
    }
    endDialog(plat::IDOK);
}

} // namespace viewer
