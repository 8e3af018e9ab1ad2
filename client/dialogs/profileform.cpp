// client/dialogs/profileform.cpp — the default profile form: fields, load
// and write-back, options, OK and Cancel, plug-ins on OK.

#include "client/dialogs/profileform.h"

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/libraryfields.h"
#include "core/util/msg/dmmsg.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/winuser.h"

#include <cstring>

namespace cldlg {

const DocumentOption kDocumentOptions[7] = {
    {0x0002, 0x0001, 13621, 13611, "Keep a local copy"},
    {0x0008, 0x0004, 13622, 13612, "Keep checked out"},
    {0x0020, 0x0010, 13623, 13613, "Make a new version"},
    {0x0080, 0x0040, 13624, 13614, "Update the profile only"},
    {0x2000, 0x1000, 13626, 13615, "Remove the local file"},
    {0x0800, 0x0400, 13627, 13616, "Index the content"},
    {0x0200, 0x0100, 13625, 13617, "Open the document afterwards"},
};

namespace {

using plat::ControlKind;

// The commands whose form shows the document options.
bool commandHasOptions(int id)
{
    return id == 10 || id == 37 || id == 50;
}

// Commands that may change the document only while nobody has it checked out.
bool needsCheckedIn(int id)
{
    for (int c : {11, 12, 13, 14, 30, 37, 40, 50})
        if (c == id)
            return true;
    return false;
}
constexpr int kViewCommand = 42;
constexpr int kCheckInCommand = 10;
constexpr DWORD kOptionsAlwaysShowBits = 0x0002 | 0x0001;

const plat::DialogTemplate kProfileFormDialog{
    kProfileFormTemplate,
    "Document Properties",
    {
        {kFormOk, ControlKind::kButton, "OK", plat::style::kDefaultButton},
        {kFormCancel, ControlKind::kButton, "Cancel"},
    },
    kProfileFormTemplate};

} // namespace

plat::ControlFont formFont()
{
    return plat::ControlFont{"DejaVu Sans", -11, 400};
}

ProfileForm::ProfileForm(plat::HWND parent) : Dialog(kProfileFormDialog, resources()), parent_(parent)
{
    setPlacesControls(true);
    vyxdmobj_ObjectAllocInitialize(&action_, vyxLibTypeNone, vyxDmObjTypeActionCfg, nullptr);
}

ProfileForm::~ProfileForm()
{
    destroy();
    header_.clear();
    body_.clear();
    vyxdmobj_ObjectAllocFree(&action_);
}

plat::Control* ProfileForm::addPlaced(int id, ControlKind kind, const std::string& caption, DWORD style)
{
    plat::Control* c = control(id);
    if (!c)
        c = addControl(plat::ControlTemplate(id, kind, caption, style));
    if (c) {
        c->setText(caption);
        c->setFont(formFont());
        c->setVisible(true);
    }
    return c;
}

// ---- fields -------------------------------------------------------------------------------

void ProfileForm::createFields(bool header)
{
    auto& list = header ? header_ : body_;
    list.clear();
    FormDef& d = def();
    PropertyEntry* defs = header ? d.aHeaderFields : d.aBodyFields;
    const int count = header ? kHeaderFieldCount : kBodyFieldCount;
    const int first = header ? kFirstHeaderId : kFirstBodyId;
    for (int i = 0; i < count; ++i) {
        // A definition of a kind other than 9 without a name ends the list.
        if (defs[i].lType != kFieldLabel && defs[i].achName[0] == '\0')
            break;
        std::unique_ptr<FormField> field = FormField::create(*this, defs[i], first + kFieldIdStep * i, profile);
        if (!field)
            break;
        for (int k = 0; k <= 3; ++k)
            if (plat::Control* c = control(field->baseId() + k))
                c->setFont(formFont());
        list.push_back(std::move(field));
    }
}

void ProfileForm::createHeaderFields()
{
    createFields(true);
}

void ProfileForm::createBodyFields()
{
    createFields(false);
}

void ProfileForm::loadPass()
{
    auto isLinkedLater = [](FormField& f) {
        const LONG k = f.kind();
        const bool editOrCombo = k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin || k == kFieldList ||
                                 k == kFieldCombo;
        return editOrCombo && (!f.hasLink() || !f.linkControllingAttribute().empty());
    };
    for (auto* list : {&header_, &body_}) {
        // Fields that can drive others load first, their dependants after.
        for (auto& f : *list) {
            if (!f->isBound() && profile) {
                f->setLibraryType(profile->hdr.libType);
                f->bind(profile);
            }
            if (!isLinkedLater(*f))
                f->setValue(nullptr);
        }
        for (auto& f : *list)
            if (isLinkedLater(*f))
                f->setValue(nullptr);
    }
}

HRESULT ProfileForm::applyAll(bool skipRequired)
{
    if (!profile)
        return S_OK;
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (f->apply(skipRequired) != S_OK)
                return E_FAIL;   // the form stays open at the field shown in the message
    return S_OK;
}

FormField* ProfileForm::findField(const char* name)
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (equalsNoCase(f->attributeName(), name) || equalsNoCase(f->definition().achText, name))
                return f.get();
    return nullptr;
}

void ProfileForm::focusFieldByName(const char* name)
{
    if (FormField* f = name ? findField(name) : nullptr)
        f->setFocus();
}

FormField* ProfileForm::fieldById(int id)
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (f->ownsControl(id))
                return f.get();
    return nullptr;
}

void ProfileForm::fieldChanged(FormField& sender, int senderKind)
{
    // The field-changed message goes to every field of the form.
    sendMessage(handle(), WM_VYX_FIELDCHANGED, static_cast<WPARAM>(senderKind),
                static_cast<LPARAM>(sender.baseId()));
}

void ProfileForm::onContextMenu(int x, int y)
{
    // The action's dialog menu, for this command and this document; the
    // client commands show it and run the entry chosen.
    if (dialogMenuName[0] == '\0')
        return;
    utlVyxList docIds{};
    if (docId)
        vyxdmobj_DocIdListAddObject(&docIds, docId);
    const VyxPoint at{x, y};
    callClientCommands(QAN_EXPORT_NAME(vyxDmDialogPopupMenu), [&](auto popup) {
        popup(&at, dialogMenuName, commandId, &docIds, handle(), lib);
    });
    vyxdmobj_DocIdListFree(&docIds);
}

LRESULT ProfileForm::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_VYX_FIELDCHANGED)
        return Dialog::onMessage(message, wParam, lParam);
    FormField* sender = fieldById(static_cast<int>(lParam));
    if (!sender)
        return 0;
    for (auto* list : {&header_, &body_})
        for (std::size_t i = 0; i < list->size(); ++i)
            (*list)[i]->onFieldChanged(*sender, static_cast<int>(wParam));
    return 0;
}

// ---- the dialog ---------------------------------------------------------------------------

void ProfileForm::addFrameControls()
{
    FormDef& d = def();
    if (d.achTitle[0])
        setTitle(d.achTitle);
    if (plat::Control* ok = control(kFormOk)) {
        ok->setFont(formFont());
        if (d.achOkCaption[0])
            ok->setText(d.achOkCaption);
    }
    if (plat::Control* cancel = control(kFormCancel)) {
        cancel->setFont(formFont());
        if (d.achCancelCaption[0])
            cancel->setText(d.achCancelCaption);
    }
    if (d.dwWindowFlags & 1)
        addPlaced(kFormStatusBar, ControlKind::kStatic, "", 0);
    if (d.dwHeaderFlags & 1)
        addPlaced(kFormHeaderGroup, ControlKind::kStatic, d.achHeaderCaption, plat::style::kGroupBox);
    if (d.dwBodyFlags & 1)
        addPlaced(kFormBodyGroup, ControlKind::kStatic, d.achBodyCaption, plat::style::kGroupBox);
    addPlaced(kFormScrollBar, ControlKind::kSpin, "", plat::style::kScrollBar);
}

void ProfileForm::createOptions()
{
    if (!commandHasOptions(commandId))
        return;
    const LONG libType = lib ? lib->session.hdr.libType : 0;
    if (libType != vyxLibTypeBrixomDS && libType != vyxLibTypeHoldfastMgr)
        options[0] &= ~kOptionsAlwaysShowBits;
    bool any = false;
    for (const DocumentOption& o : kDocumentOptions)
        if ((options[0] & o.showBit) && !(commandId == kCheckInCommand && o.checkBoxId == 13625))
            any = true;
    if (!any)
        return;
    addPlaced(kFormOptionsGroup, ControlKind::kStatic, text(13610, "Options"), plat::style::kGroupBox);
    for (const DocumentOption& o : kDocumentOptions) {
        if (!(options[0] & o.showBit))
            continue;
        if (commandId == kCheckInCommand && o.checkBoxId == 13625)
            continue;   // check-in never offers it
        plat::Control* box = addPlaced(o.checkBoxId, ControlKind::kCheckBox, text(o.labelId, o.label), 0);
        if (box)
            box->setChecked((options[0] & o.valueBit) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    }
}

bool ProfileForm::onInitDialog()
{
    enable(false);
    if (!formDef)
        formDef = &action().form;
    if (docId && profile && lib && lib->session.hdr.libType == vyxLibTypeHoldfastMgr)
        filterDefinitionsByItemType(*formDef, lib, docId->achDisplay2);
    addFrameControls();
    createOptions();
    // Links that turn text fields into lists are known before the fields
    // are made, so each field is made once with its final kind.
    std::vector<LinkObject> links = readValueListLinks(lib, docId ? docId->achDisplay2 : "", action().hdr.achName);
    convertLinkedDefinitions(*formDef, links);
    createHeaderFields();
    createBodyFields();
    plat::Rect r = rect();
    // A negative stored size (a damaged record) opens at the minimum too,
    // rather than as a window of negative size.
    r.width = formDef->lWidth >= kFormMinimumOpenWidth ? formDef->lWidth : kFormMinimumOpenWidth;
    r.height = formDef->lHeight >= kFormMinimumOpenHeight ? formDef->lHeight : kFormMinimumOpenHeight;
    inLayout_ = true;   // the first layout runs once everything is there
    move(r);
    inLayout_ = false;
    attachValueListLinks(links, header_, body_);
    loadPass();
    layoutAll();
    if (docId) {
        bool okEnabled = true;
        if (needsCheckedIn(commandId))
            okEnabled = (docId->dwRowFlags & kDocIdSettingCheckedOut) == 0;
        else if (commandId == kViewCommand)
            okEnabled = false;
        enableControl(kFormOk, okEnabled);
    }
    centerOn(parent_);
    enable(true);
    bringToTop();
    // The keyboard goes to the form's first field that takes it, not to the
    // OK button made before the fields: what the person types goes there.
    for (int i = 0; i < controlCount(); ++i) {
        const plat::Control& c = controlAt(i);
        if (c.kind() != ControlKind::kStatic && c.kind() != ControlKind::kProgress && c.isEnabled() &&
            c.isVisible() && fieldById(c.id())) {
            setFocus(c.id());
            return false;
        }
    }
    return true;
}

void ProfileForm::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kFormOk))
        return onOK();
    if (id == static_cast<UINT>(kFormCancel))
        return onCancel();
    Dialog::onCommand(id);
}

void ProfileForm::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kFormScrollBar && e.kind == plat::ControlEvent::kValueChanged) {
        scroll(4, e.item);
        return;
    }
    if (FormField* f = fieldById(e.controlId)) {
        f->onEvent(e);
        if (e.kind == plat::ControlEvent::kClicked && (e.controlId == f->baseId() + 2 || f->kind() == kFieldRadio ||
                                                      f->kind() == kFieldCheckBox))
            return;
    }
    Dialog::onEvent(e);
}

void ProfileForm::storeWindowSize()
{
    const plat::Rect r = rect();
    def().lWidth = r.width;
    def().lHeight = r.height;
}

int ProfileForm::runFormOkPlugins()
{
    PluginExitReturn result{};
    vyxdmplg_clientsideProcessPluginSet(&result, docId, profile, action().aachPlugins[1][0], 3, handle(), lib);
    if (!result.lRan)
        return 0;
    if (result.achMessage[0])
        showPluginMessage(result.achMessage, handle(), lib);
    if (result.lStatus != 1)
        return 0;
    if (result.lRefreshMode == 1)
        loadPass();
    if (result.achFocusProperty[0])
        focusFieldByName(result.achFocusProperty);
    return 1;
}

void ProfileForm::onOK()
{
    if (profile && applyAll(false) != S_OK)
        return;
    if (commandHasOptions(commandId))
        for (const DocumentOption& o : kDocumentOptions)
            if (plat::Control* box = control(o.checkBoxId)) {
                if (box->checked() == plat::BST_CHECKED)
                    options[0] |= o.valueBit;
                else
                    options[0] &= ~o.valueBit;
            }
    storeWindowSize();
    if (cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagClientPlugins) && runFormOkPlugins())
        return;   // a plug-in refused: the form stays open
    endDialog(plat::IDOK);
}

void ProfileForm::onCancel()
{
    endDialog(plat::IDCANCEL);
    storeWindowSize();
}

void showPluginMessage(const char* message, plat::HWND owner, ClientLib* lib)
{
    DmObj* record = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeNone, vyxDmObjTypeErrorDisplay, nullptr)))
        return;
    auto* display = reinterpret_cast<ErrorDisplay*>(record);
    display->errorDesc.dwSource = kVyxErrorSourceSystem;
    display->errorDesc.lNativeCode = 0;
    display->errorDesc.system.dwHexNumber = 0;
    copyText(display->errorDesc.system.achText, 513, message);
    setFieldAt<plat::HWND>(display, 1360, owner);
    setErrorDisplayLibrary(*display, lib);
    vyxclientdlg_DisplayError(display, nullptr, 0);
    setErrorDisplayLibrary(*display, nullptr);
    vyxdmobj_ObjectAllocFree(&record);
}

} // namespace cldlg
