// designer/areas/rendition/outputdlg.cpp — the rendition output editor.
//
// An output into another library keeps that library's login in the record,
// its password only in the protected form the library record holds it in:
// the editor never shows it, and the library's copies for clients and its
// export files go without it.

#include "designer/areas/rendition/outputdlg.h"

#include "designer/areas/common/runeditor.h"

#include "designer/areas/common/queuearea.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/winerror.h"

#include <memory>

namespace cfgrn {
using cfgarea::areaString;
using cfgarea::fieldText;
using cfgarea::setBit;
using cfgarea::setBits;
using cfgarea::putField;
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kErrorCaption = 2050;
constexpr UINT kMsgNameMissing = 0x4E02, kMsgOutputIncomplete = 41125, kMsgParentIdTooLong = 41126;
constexpr LONG kClassKind = 9, kTemplateKind = 34;


const plat::DialogTemplate& outputTemplate()
{
    static const plat::DialogTemplate tpl{
        kOutputDialog, "Rendition Output",
        {{kOcNameLabel, ControlKind::kStatic, "Name:"},
         {kOcName, ControlKind::kEdit},
         {kOcDescriptionLabel, ControlKind::kStatic, "Description:"},
         {kOcDescription, ControlKind::kEdit},
         {kOcKindLabel, ControlKind::kStatic, "Output into:"},
         {kOcKind, ControlKind::kCombo},
         {kOcThisLibrary, ControlKind::kRadio, "This library", st::kGroup},
         {kOcOtherLibrary, ControlKind::kRadio, "Another library"},
         {kOcConfigure, ControlKind::kButton, "Configure..."},
         {kOcDestination, ControlKind::kEdit, "", st::kReadOnly},
         {kOcCopyProfile, ControlKind::kCheckBox, "Copy the source document's profile"},
         {kOcTemplate, ControlKind::kCheckBox, "Apply a document template"},
         {kOcTemplateList, ControlKind::kCombo},
         {kOcTemplateModeLabel, ControlKind::kStatic, "Template use:"},
         {kOcTemplateMode, ControlKind::kCombo},
         {kOcClass, ControlKind::kCheckBox, "Set the document class"},
         {kOcClassList, ControlKind::kCombo},
         {kOcState, ControlKind::kCheckBox, "Set the state"},
         {kOcStateName, ControlKind::kEdit},
         {kOcParentId, ControlKind::kCheckBox, "Keep the source document's id in a property"},
         {kOcParentIdList, ControlKind::kCombo},
         {kOcOption11, ControlKind::kCheckBox, "Link the rendition to its source"},
         {kOcSecurity, ControlKind::kCheckBox, "Apply the security actions"},
         {kOcSecurityEdit, ControlKind::kButton, "Security..."},
         {kOcFolderActions, ControlKind::kCheckBox, "Apply the folder actions"},
         {kOcFolderActionsEdit, ControlKind::kButton, "Folders..."},
         {kOcFolderLabel, ControlKind::kStatic, "Folder:"},
         {kOcFolder, ControlKind::kEdit},
         {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
         {kOcApply, ControlKind::kButton, "Apply"},
         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}};
    return tpl;
}


} // namespace

OutputDialog::OutputDialog(ClientLib* lib, RenditionOutputCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(outputTemplate(), cfgarea::areaResources()), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName))
{
}

OutputDialog::~OutputDialog() { logOutOther(); }

ClientLib* OutputDialog::destination() const
{
    if (!otherLibrary_)
        return lib_;
    return otherLoggedIn_ ? other_.get() : nullptr;
}

void OutputDialog::logInOther(LONG flags)
{
    other_->dwFlags &= ~kClientLibAllowNetworkLogin;
    other_->dwFlags |= kClientLibAutoLogin;
    otherLoggedIn_ = SUCCEEDED(vyxlibmg_libraryLogin(other_.get(), flags, handle()));
}

void OutputDialog::logOutOther()
{
    if (other_ && otherLoggedIn_)
        vyxlibmg_libraryLogout(other_.get());
    otherLoggedIn_ = false;
}

void OutputDialog::fillProperties()
{
    plat::Control* list = control(kOcParentIdList);
    const std::string kept = list->selection() >= 0 && static_cast<std::size_t>(list->itemData(list->selection())) <
                                                           propertyNames_.size()
                                 ? propertyNames_[list->itemData(list->selection())]
                                 : std::string();
    list->clearItems();
    propertyNames_.clear();
    ClientLib* target = destination();
    if (!target)
        return;
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, target, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            propertyNames_.push_back(fieldText(entries[i].achName));
            list->addItem(entries[i].achDisplayName[0] ? fieldText(entries[i].achDisplayName)
                                                       : fieldText(entries[i].achName),
                          i);
        }
    }
    vyxdmobj_NameListFree(&names);
    int at = list->itemCount() > 0 ? 0 : -1;
    for (std::size_t i = 0; i < propertyNames_.size(); ++i)
        if (!kept.empty() && propertyNames_[i] == kept)
            at = static_cast<int>(i);
    list->setSelection(at);
}

void OutputDialog::destinationChanged()
{
    otherLibrary_ = isChecked(kOcOtherLibrary) == 1;
    const bool on = mode_ != cfgarea::kModeView;
    enableControl(kOcConfigure, on && otherLibrary_);
    for (int id : {kOcSecurity, kOcFolderActions})
        enableControl(id, on && !otherLibrary_);
    showControl(kOcDestination, otherLibrary_);
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    fillProperties();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
}

// The security and folder actions are edited in place in the record and
// reach the library when it is stored; without a destination library the
// buttons do nothing.
void OutputDialog::editActions(int button)
{
    ClientLib* target = destination();
    if (!target)
        return;
    constexpr LONG kContext = 15, kCount = 20;
    RendOutputType1& t = record_->output.type1;
    if (button == kOcSecurityEdit)
        vyxcfgutil_securityactionSet(mode_, kContext, kCount, reinterpret_cast<CfgSecurityAction*>(t.steps), target,
                                     handle());
    else
        vyxcfgutil_folderactionSet(mode_, kContext, kCount, reinterpret_cast<CfgFolderAction*>(t.groups), target,
                                   handle());
}

void OutputDialog::configureOther()
{
    auto copy = std::make_unique<ClientLib>(other_ ? *other_ : ClientLib{});
    if (vyxlibmg_libraryConfigureDialog(copy.get(), other_ ? 1 : 0) != 1)
        return;
    logOutOther();
    other_ = std::move(copy);
    setItemText(kOcDestination, fieldText(other_->login.hdr.achName));
    logInOther(2);
    destinationChanged();
}

void OutputDialog::refuse(UINT message, const char* insert)
{
    vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                               kErrorCaption, message, insert);
}

std::string OutputDialog::chosen(int combo) const
{
    const plat::Control* c = control(combo);
    return c->selection() >= 0 ? c->itemText(c->selection()) : std::string();
}

void OutputDialog::select(int combo, const std::string& text)
{
    const int at = text.empty() ? -1 : control(combo)->findItemText(text);
    if (at >= 0)
        control(combo)->setSelection(at);
}

bool OutputDialog::onInitDialog()
{
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    const UINT title = mode_ == cfgarea::kModeCopy ? 28711 : mode_ == cfgarea::kModeEdit ? 28712
                       : mode_ == cfgarea::kModeView ? 28713 : 28710;
    if (!areaString(title).empty())
        setTitle(areaString(title));
    enableControl(kOcName, mode_ != cfgarea::kModeEdit);
    control(kOcKind)->addItem(areaString(28700), kOutputLibrary);
    control(kOcKind)->addItem(areaString(28701), kOutputDirectory);
    control(kOcKind)->setSelection(0);
    for (UINT m = 0; m < 4; ++m)
        control(kOcTemplateMode)->addItem(areaString(28720 + m), m);
    control(kOcTemplateMode)->setSelection(3);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kOcName)->handle(), lib_->session.hdr.libType);
    control(kOcDescription)->setTextLimit(256);
    control(kOcFolder)->setTextLimit(260);
    const std::string area = fieldText(record_->hdr.achName2);
    for (const std::string& n : cfgarea::configurationNames(lib_, kTemplateKind, area))
        control(kOcTemplateList)->addItem(n);
    for (const std::string& n : cfgarea::configurationNames(lib_, kClassKind, area))
        control(kOcClassList)->addItem(n);
    setChecked(kOcThisLibrary, 1);
    record_->hdr.libType = lib_->session.hdr.libType;
    record_->output.type1.dwOptions = kOutThisLibrary;

    if (mode_ != cfgarea::kModeNew) {
        // A record that cannot be read is never shown: storing a name-only
        // record would overwrite the configuration in the library.
        if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
            if (activated)
                vyxlibmg_libraryObjectRelease(lib_);
            endDialog(plat::IDCANCEL);
            return true;
        }
        RenditionOutputCfg& r = *record_;
        setItemText(kOcName, fieldText(r.hdr.achName));
        setItemText(kOcDescription, fieldText(r.achDescription));
        const DWORD kind = r.dwFlags & 0x7u;
        const int at = control(kOcKind)->findItemData(kind);
        if (at >= 0)
            control(kOcKind)->setSelection(at);
        if (kind == kOutputDirectory) {
            setItemText(kOcFolder, fieldText(r.output.achPath));
        } else {
            const DWORD f = r.output.type1.dwOptions;
            if ((f & kOutThisLibrary) == 0) {
                // The other library's record from the stored fields, logged in.
                other_ = std::make_unique<ClientLib>();
                vyxdmobj_RendOutputToLibrary(other_.get(), &r.output.type1);
                logInOther(4);
                setChecked(kOcThisLibrary, 0);
                setChecked(kOcOtherLibrary, 1);
                setItemText(kOcDestination, fieldText(r.output.type1.achName));
            }
            setChecked(kOcCopyProfile, (f & kOutCopyProfile) ? 1 : 0);
            setChecked(kOcTemplate, (f & kOutTemplate) ? 1 : 0);
            setChecked(kOcClass, (f & kOutClass) ? 1 : 0);
            setChecked(kOcState, (f & kOutState) ? 1 : 0);
            setChecked(kOcParentId, (f & kOutParentId) ? 1 : 0);
            setChecked(kOcOption11, (f & kOutOption11) ? 1 : 0);
            setChecked(kOcSecurity, (r.output.type1.dwStepFlags & 1u) ? 1 : 0);
            setChecked(kOcFolderActions, (r.output.type1.dwGroupFlags & 1u) ? 1 : 0);
            const int mode = control(kOcTemplateMode)->findItemData((f & kOutTemplateModeMask) >> kOutTemplateModeShift);
            if (mode >= 0)
                control(kOcTemplateMode)->setSelection(mode);
            select(kOcTemplateList, fieldText(r.achName3));
            select(kOcClassList, fieldText(r.achName1));
            setItemText(kOcStateName, fieldText(r.achName2));
        }
    }
    destinationChanged();
    if (mode_ != cfgarea::kModeNew && (record_->dwFlags & 0x7u) == kOutputLibrary)
        for (std::size_t i = 0; i < propertyNames_.size(); ++i)
            if (propertyNames_[i] == fieldText(record_->achText))
                control(kOcParentIdList)->setSelection(static_cast<int>(i));
    if (mode_ != cfgarea::kModeNew)
        enableControl(kOcKind, false);
    kindChanged();
    if (mode_ == cfgarea::kModeView) {
        for (int id = kOcName; id <= kOcFolderActionsEdit; ++id)
            if (id != kOcSecurityEdit && id != kOcFolderActionsEdit)   // the actions can be looked at
                enableControl(id, false);
    }
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
    return true;
}

void OutputDialog::kindChanged()
{
    const bool library = control(kOcKind)->selection() < 0 ||
                         control(kOcKind)->itemData(control(kOcKind)->selection()) == kOutputLibrary;
    for (int id = kOcDestination; id <= kOcOption11; ++id)
        showControl(id, library);
    for (int id : {kOcThisLibrary, kOcOtherLibrary, kOcConfigure, kOcSecurity, kOcSecurityEdit, kOcFolderActions,
                   kOcFolderActionsEdit})
        showControl(id, library);
    showControl(kOcDestination, library && otherLibrary_);
    showControl(kOcFolderLabel, !library);
    showControl(kOcFolder, !library);
    enableOptions();
}

void OutputDialog::enableOptions()
{
    const bool on = mode_ != cfgarea::kModeView;
    enableControl(kOcTemplateList, on && isChecked(kOcTemplate) == 1);
    enableControl(kOcTemplateMode, on && isChecked(kOcTemplate) == 1);
    enableControl(kOcClassList, on && isChecked(kOcClass) == 1);
    enableControl(kOcStateName, on && isChecked(kOcState) == 1);
    enableControl(kOcParentIdList, on && isChecked(kOcParentId) == 1);
}

void OutputDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kOcKind) {
        kindChanged();
        return;
    }
    plat::Dialog::onEvent(e);
}

void OutputDialog::onCommand(UINT id)
{
    switch (id) {
    case kOcApply: save(); return;
    case kOcThisLibrary:
    case kOcOtherLibrary: destinationChanged(); return;
    case kOcConfigure: configureOther(); return;
    case kOcSecurityEdit:
    case kOcFolderActionsEdit: editActions(static_cast<int>(id)); return;
    case kOcTemplate:
    case kOcClass:
    case kOcParentId:
        if (isChecked(static_cast<int>(id)) != 1) {
            const int list = id == kOcTemplate ? kOcTemplateList : id == kOcClass ? kOcClassList : kOcParentIdList;
            control(list)->setSelection(-1);
        }
        enableOptions();
        return;
    case kOcState:
        if (isChecked(kOcState) != 1)
            setItemText(kOcStateName, "");
        enableOptions();
        return;
    default: plat::Dialog::onCommand(id);
    }
}

void OutputDialog::onOK()
{
    if (mode_ == cfgarea::kModeView || save())
        endDialog(plat::IDOK);
}

bool OutputDialog::save()
{
    if (mode_ == cfgarea::kModeView)
        return true;
    RenditionOutputCfg& r = *record_;
    std::string name = itemText(kOcName).substr(0, 64);
    const auto b = name.find_first_not_of(' ');
    name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
    if (name.empty()) {
        refuse(kMsgNameMissing);
        return false;
    }
    if (control(kOcKind)->selection() < 0)
        return false;
    const DWORD kind = control(kOcKind)->itemData(control(kOcKind)->selection());
    putField(r.hdr.achName, name);
    putField(r.achDescription, itemText(kOcDescription).substr(0, 256));
    r.dwFlags = (r.dwFlags & ~0x7u) | kind;
    if (kind == kOutputDirectory) {
        putField(r.output.achPath, itemText(kOcFolder).substr(0, 260));
    } else {
        DWORD& f = r.output.type1.dwOptions;
        if (!destination()) {
            refuse(kMsgOutputIncomplete);
            return false;
        }
        setBit(f, kOutThisLibrary, !otherLibrary_);
        if (otherLibrary_ && other_)
            vyxdmobj_RendOutputFromSession(&r.output.type1, &other_->login);
        setBit(f, kOutCopyProfile, isChecked(kOcCopyProfile) == 1);
        setBit(f, kOutTemplate, isChecked(kOcTemplate) == 1);
        setBit(f, kOutClass, isChecked(kOcClass) == 1);
        setBit(f, kOutState, isChecked(kOcState) == 1);
        setBit(f, kOutParentId, isChecked(kOcParentId) == 1);
        setBit(f, kOutOption11, isChecked(kOcOption11) == 1);
        setBit(r.output.type1.dwStepFlags, 1u, isChecked(kOcSecurity) == 1);
        setBit(r.output.type1.dwGroupFlags, 1u, isChecked(kOcFolderActions) == 1);
        f &= ~kOutReserved9;
        if (f & kOutTemplate) {
            if (!chosen(kOcTemplateList).empty())
                putField(r.achName3, chosen(kOcTemplateList));
            f = (f & ~kOutTemplateModeMask) |
                ((control(kOcTemplateMode)->itemData(std::max(0, control(kOcTemplateMode)->selection())) & 0xFu)
                 << kOutTemplateModeShift);
        }
        if (f & kOutClass) {
            if (chosen(kOcClassList).empty()) {
                refuse(kMsgOutputIncomplete);
                return false;
            }
            putField(r.achName1, chosen(kOcClassList));
        }
        if (f & kOutState) {
            const std::string state = itemText(kOcStateName);
            if (state.empty()) {
                refuse(kMsgOutputIncomplete);
                return false;
            }
            putField(r.achName2, state);
        }
        if (f & kOutParentId) {
            const plat::Control* list = control(kOcParentIdList);
            if (list->selection() < 0) {
                refuse(kMsgOutputIncomplete);
                return false;
            }
            const std::string property = propertyNames_[list->itemData(list->selection())];
            if (property.size() >= sizeof r.achText) {
                refuse(kMsgParentIdTooLong, property.c_str());
                return false;
            }
            putField(r.achText, property);
        }
    }
    // New and Copy check that the name is free (asking before a replace),
    // and a refusal is shown with the library's text.
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(&r), oldName_.empty() ? nullptr
                                                                                                 : oldName_.c_str(),
                                                mode_, lib_, handle())))
        return false;
    stored_ = true;
    return true;
}

int runOutputEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode, plat::HWND owner)
{
    return cfgarea::runEditorOn<RenditionOutputCfg, OutputDialog>(vyxDmObjTypeRenditionOutputCfg, lib, name, oldName, adminArea, mode, owner);
}

} // namespace cfgrn
