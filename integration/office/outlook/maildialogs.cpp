// integration/office/outlook/maildialogs.cpp — the save-options, attachment
// and send-check dialogs over the control model.

#include "integration/office/outlook/maildialogs.h"

#include "core/util/langdll.h"
#include "platform/winuser.h"

namespace outlook {

namespace {

using plat::ControlKind;
namespace st = plat::style;

plat::ModuleHandle resources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

const plat::DialogTemplate& saveOptionsTemplate()
{
    static const plat::DialogTemplate t{
        kSaveOptionsDialog,
        "Save to Library",
        {
            {kSaveNameLabel, ControlKind::kStatic, "Format:", 0, 13327},
            {kSaveFormatList, ControlKind::kCombo},
            {kSaveFileLabel, ControlKind::kStatic, "File name:", 0, 13328},
            {kSaveFileEdit, ControlKind::kEdit},
            {kSaveOptionItem, ControlKind::kRadio, "The item only", st::kGroup, 13330},
            {kSaveOptionCompound, ControlKind::kRadio, "The item with its attachments", 0, 13329},
            {kSaveOptionSeparate, ControlKind::kRadio, "The item and its attachments separately", 0, 13331},
            {kSaveOptionAttachments, ControlKind::kRadio, "The attachments only", 0, 13332},
            {kSaveAttachmentList, ControlKind::kListBox, "", st::kMultiSelect},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        },
        13326};
    return t;
}

const plat::DialogTemplate& attachmentTemplate()
{
    static const plat::DialogTemplate t{kAttachmentDialog,
                                        "Save Attachments to Library",
                                        {
                                            {kAttachmentLabel, ControlKind::kStatic, "Attachments to save:", 0, 13335},
                                            {kAttachmentList, ControlKind::kListBox, "", st::kMultiSelect},
                                            {kAttachmentCheck, ControlKind::kCheckBox, "One document for each"},
                                            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                        },
                                        13334};
    return t;
}

const plat::DialogTemplate& sendCheckTemplate()
{
    static const plat::DialogTemplate t{
        kSendCheckDialog,
        "Sending Attachments",
        {
            {kSendCheckText, ControlKind::kStatic, "The mail has attachments. Send them:", 0, 13355},
            {kSendCheckSave, ControlKind::kRadio, "As they are", st::kGroup, 13356},
            {kSendCheckLink, ControlKind::kRadio, "As library links", 0, 13357},
            {kSendCheckNone, ControlKind::kRadio, "Without the library", 0, 13358},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        },
        13354};
    return t;
}

} // namespace

// ---- save options --------------------------------------------------------------------------

SaveOptionsDialog::SaveOptionsDialog(MailResponse&, SaveOptions& options)
    : Dialog(saveOptionsTemplate(), resources()), options_(options)
{
}

bool SaveOptionsDialog::onInitDialog()
{
    if (plat::Control* edit = control(kSaveFileEdit)) {
        edit->setTextLimit(260);
        edit->setText(options_.fileName);
        edit->setEnabled(!options_.nameFixed);
    }
    plat::Control* list = control(kSaveFormatList);
    list->clearItems();
    for (const SaveOptions::Format& f : options_.formats)
        list->addItem(f.text, static_cast<DWORD>(f.value));
    int selected = options_.preselected;
    if (options_.formatFixed) {
        const int at = list->findItemData(static_cast<DWORD>(options_.format));
        if (at >= 0)
            selected = at;
    }
    list->setSelection(selected);
    list->setEnabled(!options_.formatFixed);
    const int radios[] = {kSaveOptionItem, kSaveOptionCompound, kSaveOptionSeparate, kSaveOptionAttachments};
    for (int i = 0; i < 4; ++i) {
        setChecked(radios[i], i == options_.option ? 1 : 0);
        enableControl(radios[i], !options_.optionsFixed);
    }
    plat::Control* attachments = control(kSaveAttachmentList);
    attachments->clearItems();
    for (std::size_t i = 0; i < options_.attachmentNames.size(); ++i) {
        const int at = attachments->addItem(options_.attachmentNames[i], static_cast<DWORD>(i));
        if (options_.option == 1 || options_.option == 3)
            attachments->setItemSelected(at, true);
    }
    attachments->setEnabled(!options_.optionsFixed);
    centerOn(owner());
    return true;
}

void SaveOptionsDialog::onOK()
{
    const plat::Control* list = control(kSaveFormatList);
    if (const int s = list->selection(); s >= 0)
        options_.format = static_cast<int>(list->itemData(s));
    const int radios[] = {kSaveOptionItem, kSaveOptionCompound, kSaveOptionSeparate, kSaveOptionAttachments};
    for (int i = 0; i < 4; ++i)
        if (isChecked(radios[i])) {
            options_.option = i;
            break;
        }
    if (options_.option != 0) {
        const plat::Control* attachments = control(kSaveAttachmentList);
        for (int at : attachments->selectedItems()) {
            const DWORD index = attachments->itemData(at);
            if (index < static_cast<DWORD>(kAttachmentLimit))
                options_.flags[index] = true;
        }
    }
    std::string name = control(kSaveFileEdit)->text();
    if (name.size() > 260)
        name.resize(260);
    options_.fileName = name;
    endDialog(plat::IDOK);
}

// ---- attachment selection -----------------------------------------------------------------

AttachmentDialog::AttachmentDialog(MailResponse&, const std::vector<std::string>& names)
    : Dialog(attachmentTemplate(), resources()), names_(names)
{
}

bool AttachmentDialog::onInitDialog()
{
    plat::Control* list = control(kAttachmentList);
    list->clearItems();
    for (std::size_t i = 0; i < names_.size() && i < static_cast<std::size_t>(kAttachmentLimit); ++i)
        list->addItem(names_[i], static_cast<DWORD>(i));
    centerOn(owner());
    return true;
}

void AttachmentDialog::onOK()
{
    const plat::Control* list = control(kAttachmentList);
    const std::vector<int> selected = list->selectedItems();
    for (int at : selected) {
        const DWORD index = list->itemData(at);
        if (index < static_cast<DWORD>(kAttachmentLimit))
            flags_[index] = true;
    }
    check_ = selected.size() > 1 && isChecked(kAttachmentCheck);
    endDialog(plat::IDOK);
}

// ---- send check -----------------------------------------------------------------------------

SendCheckDialog::SendCheckDialog(MailResponse&) : Dialog(sendCheckTemplate(), resources()) {}

bool SendCheckDialog::onInitDialog()
{
    for (int id : {kSendCheckSave, kSendCheckLink, kSendCheckNone})
        setChecked(id, 0);
    centerOn(owner());
    return true;
}

void SendCheckDialog::onOK()
{
    const struct {
        int id, choice;
    } choices[] = {{kSendCheckSave, 0}, {kSendCheckLink, 2}, {kSendCheckNone, 3}};
    for (const auto& c : choices)
        if (isChecked(c.id))
            choice_ = c.choice;
    endDialog(plat::IDOK);
}

} // namespace outlook
