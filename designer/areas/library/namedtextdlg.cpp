// designer/areas/library/namedtextdlg.cpp — the editor of a name and one
// text, shared by status message settings and administration areas.

#include "designer/areas/library/namedtextdlg.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/control.h"
#include "platform/winerror.h"

#include <vector>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// The text field holds 257 bytes, so 256 typed characters leave room for the terminating zero. The
// assertion below stops the build if the field moves or changes size.
constexpr int kNtTextLimit = 256;
constexpr int kNtNameLimit = 64;
static_assert(offsetof(StatusMsgCfg, achText) == 500 && sizeof(StatusMsgCfg::achText) == 257);

// Administration areas are read and written through this cast too, so their text must lie at the
// same offset as in a status message record.
char* textOf(DmObj* record) { return reinterpret_cast<StatusMsgCfg*>(record)->achText; }

// Control ids are the spec's base plus the NamedTextControl offset: with base 25690 the name field
// is 25692. Cancel and Apply have ids of their own, outside that run.
plat::DialogTemplate templateOf(const NamedTextSpec& s)
{
    const int b = s.baseId;
    return plat::DialogTemplate{s.templateId, s.caption,
                                {
                                    {b + kNtTabs, ControlKind::kTab},
                                    {b + kNtNameLabel, ControlKind::kStatic, "Name:"},
                                    {b + kNtName, ControlKind::kEdit},
                                    {b + kNtTextLabel, ControlKind::kStatic, s.textLabel},
                                    {b + kNtText, ControlKind::kEdit},
                                    {b + kNtSourceLabel, ControlKind::kStatic, "Replicated from:"},
                                    {b + kNtSource, ControlKind::kEdit, "", st::kReadOnly},
                                    {b + kNtTimeLabel, ControlKind::kStatic, "Replicated on:"},
                                    {b + kNtTime, ControlKind::kEdit, "", st::kReadOnly},
                                    {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                    {s.cancelId, ControlKind::kButton, "Cancel"},
                                    {s.applyId, ControlKind::kButton, "Apply"},
                                }};
}

} // namespace

const NamedTextSpec& statusMessageSpec()
{
    // The dialog keeps a reference to its spec, not a copy, so the spec is a static that outlives
    // it.
    static const NamedTextSpec spec{kStatusMsgDialog, "Status Message", 25630, 25640, 25642, 25688, 25689, 25690,
                                    "Text:", false};
    return spec;
}

const NamedTextSpec& adminAreaSpec()
{
    static const NamedTextSpec spec{kAdminAreaDialog, "Administration Area", 23500, 23525, 23526, 23511, 23512, 23513,
                                    "Description:", true};
    return spec;
}

NamedTextDialog::NamedTextDialog(const NamedTextSpec& spec, ClientLib* lib, DmObj* record, LONG mode,
                                 std::string oldName)
    : plat::Dialog(templateOf(spec), vyxutil_utilGetLanguageDllHandle("QanRscs")), spec_(spec), lib_(lib),
      record_(record), mode_(mode), oldName_(std::move(oldName))
{
}

bool NamedTextDialog::onInitDialog()
{
    ActiveLibrary active(lib_);
    setTitle(editorTitle(spec_.titleBase, mode_, spec_.caption));
    if (spec_.nameLimitByLibrary)
        vyxcfgutil_editLimitNameLengthByLibraryType(control(id(kNtName))->handle(), lib_->session.hdr.libType);
    else
        control(id(kNtName))->setTextLimit(kNtNameLimit);
    control(id(kNtText))->setTextLimit(kNtTextLimit);
    if (mode_ != kModeNew) {
        // A record that can't be retrieved closes the editor as cancelled, before a tab or field
        // is filled.
        if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()))) {
            endDialog(plat::IDCANCEL);
            return true;
        }
        setItemText(id(kNtName), record_->hdr.achName);
        setItemText(id(kNtText), fieldText(textOf(record_), sizeof(StatusMsgCfg::achText)));
    }
    plat::Control* tabs = control(id(kNtTabs));
    tabs->addItem(editorString(spec_.firstTab, "Settings"));
    // Without the stored flag there is no second tab, so showPage keeps the replication controls
    // hidden.
    if (record_->hdr.dwFlags & kDmObjFlagStored) {
        tabs->addItem(editorString(spec_.replicationTab, "Replication"));
        const auto* r = reinterpret_cast<const StatusMsgCfg*>(record_);
        setItemText(id(kNtSource), r->cfg.achReplicatedFrom);
        setItemText(id(kNtTime), replicationTimeText(r->cfg.lReplicatedTime));
    }
    tabs->setSelection(0);
    // In View mode this enables the name field and showPage disables it again, so showPage has to
    // run afterwards.
    enableControl(id(kNtName), mode_ != kModeModify);
    showPage();
    return true;
}

void NamedTextDialog::showPage()
{
    // No selection (a negative value) counts as the settings page.
    const bool settings = control(id(kNtTabs))->selection() <= 0;
    // Both loops rely on the order of NamedTextControl: offsets 1 to 4 form the settings page, 5
    // to 8 the replication page.
    for (int c = kNtNameLabel; c <= kNtText; ++c)
        showControl(spec_.baseId + c, settings);
    for (int c = kNtSourceLabel; c <= kNtTime; ++c)
        showControl(spec_.baseId + c, !settings);
    if (mode_ == kModeView) {
        for (int c = kNtNameLabel; c <= kNtTime; ++c)
            enableControl(spec_.baseId + c, false);
        enableControl(plat::IDOK, false);
        enableControl(spec_.applyId, false);
    }
}

void NamedTextDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == id(kNtTabs))
        showPage();
    plat::Dialog::onEvent(e);
}

void NamedTextDialog::onCommand(UINT command)
{
    // Apply leaves the dialog open whether or not the save succeeds.
    if (static_cast<int>(command) == spec_.applyId) {
        save();
        return;
    }
    // The Cancel button carries the spec's id rather than IDCANCEL, so it is mapped here.
    if (static_cast<int>(command) == spec_.cancelId) {
        endDialog(plat::IDCANCEL);
        return;
    }
    plat::Dialog::onCommand(command);
}

void NamedTextDialog::onOK()
{
    // A refused name or a failed store keeps the dialog open with what was typed.
    if (mode_ != kModeView && save())
        endDialog(plat::IDOK);
}

bool NamedTextDialog::save()
{
    if (mode_ == kModeView)
        return false;
    std::string name;
    // The name is checked before the record is touched, so a refused name leaves the record as it
    // was. After this point the caller's record holds the edited values even if storing fails.
    if (!nameToStore(name, itemText(id(kNtName)), handle()))
        return false;
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(textOf(record_), sizeof(StatusMsgCfg::achText), itemText(id(kNtText)).c_str());
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    // Stays set once a save has succeeded, so the caller can still learn of an Apply that was
    // followed by Cancel.
    stored_ = true;
    return true;
}

} // namespace cfglb
