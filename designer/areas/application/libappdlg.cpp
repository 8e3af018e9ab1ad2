// designer/areas/application/libappdlg.cpp — the editor of the library's
// application settings (node 5240) on its library configuration. The
// service password is never shown: the dialog keeps the stored value
// unless a new one is typed.

#include "designer/areas/application/libappdlg.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "core/util/encryption.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/areas/application/rmclassify.h"
#include "library/libmg.h"
#include "library/ter/kwendo.h"
#include "platform/bstr.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kPropertiesPage = 20200, kModesPage = 20201, kServicePage = 20202, kLimitsPage = 20203,
               kRecordsPage = 20204;
constexpr UINT kNoProperty = 20250, kModeValue0 = 20206, kModeValue2 = 20208, kLinkMissing = 20214;
constexpr HRESULT kMsgAccountRefused = plat::hresult(0x80044E08);
constexpr const char* kLibraryCfgName = "Library Configuration";
constexpr int kPasswordChars = 63;
// Shown in the masked field while the stored password stays as it is.
constexpr const char* kKeptPassword = "\x01\x01\x01\x01\x01\x01\x01\x01";

constexpr int kPropertyCombos[4] = {20212, 20214, 20216, 20218};

struct Limit {
    int edit, arrows, low, high, start;
};
constexpr Limit kLimits[4] = {{kLaLimit1, kLaLimit1Arrows, 1, 10, 3},
                              {kLaLimit2, kLaLimit2Arrows, 1, 10000, 30},
                              {kLaLimit3, kLaLimit3Arrows, 1, 10000, 60},
                              {kLaLimit4, kLaLimit4Arrows, 1, 100, 10}};
// The switch bit each limit belongs to.
constexpr int kLimitSwitch[4] = {0, 0, 1, 2};
constexpr int kSwitches[4] = {kLaSwitch0, kLaSwitch1, kLaSwitch2, kLaSwitch3};

LONG& limitField(LibCfg& c, int i)
{
    LONG* fields[4] = {&c.lFailedLoginLimit, &c.lLockMinutes, &c.lInactivityMinutes, &c.lLoginValue4};
    return *fields[i];
}

const plat::DialogTemplate& libAppTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kLibAppDialog, "Library Application Settings");
        add(kLaTabs, ControlKind::kTab);
        static const char* const propertyLabels[4] = {"Class property:", "State property:", "Compound relation:",
                                                      "Records indicator:"};
        for (int i = 0; i < 4; ++i) {
            add(kPropertyCombos[i] - 1, ControlKind::kStatic, propertyLabels[i]);
            add(kPropertyCombos[i], ControlKind::kCombo);
        }
        add(kLaMode1 - 1, ControlKind::kStatic, "First mode:");
        add(kLaMode1, ControlKind::kCombo);
        add(kLaMode2 - 1, ControlKind::kStatic, "Second mode:");
        add(kLaMode2, ControlKind::kCombo);
        add(kLaItemOption, ControlKind::kCheckBox, "Access lists on items");
        add(kLaUser - 1, ControlKind::kStatic, "Service user:");
        add(kLaUser, ControlKind::kEdit);
        add(kLaPassword - 1, ControlKind::kStatic, "Service password:");
        add(kLaPassword, ControlKind::kEdit, "", st::kPassword);
        add(kLaCheckAccount, ControlKind::kCheckBox, "Check the account when saving");
        add(20280, ControlKind::kStatic, "");
        add(20282, ControlKind::kStatic, "");
        add(20291, ControlKind::kStatic, "");
        add(20301, ControlKind::kStatic, "");
        add(kLaSwitch0, ControlKind::kCheckBox, "Lock after failed logins");
        add(kLaLimit1 - 1, ControlKind::kStatic, "Failed logins:");
        add(kLaLimit1, ControlKind::kEdit, "", st::kNumber);
        add(kLaLimit1Arrows, ControlKind::kSpin);
        add(kLaLimit2 - 1, ControlKind::kStatic, "Locked for minutes:");
        add(kLaLimit2, ControlKind::kEdit, "", st::kNumber);
        add(kLaLimit2Arrows, ControlKind::kSpin);
        add(kLaSwitch1, ControlKind::kCheckBox, "Log in again after inactivity");
        add(kLaLimit3 - 1, ControlKind::kStatic, "Inactive minutes:");
        add(kLaLimit3, ControlKind::kEdit, "", st::kNumber);
        add(kLaLimit3Arrows, ControlKind::kSpin);
        add(kLaSwitch2, ControlKind::kCheckBox, "Limit the sessions");
        add(kLaLimit4 - 1, ControlKind::kStatic, "Sessions:");
        add(kLaLimit4, ControlKind::kEdit, "", st::kNumber);
        add(kLaLimit4Arrows, ControlKind::kSpin);
        add(kLaSwitch3, ControlKind::kCheckBox, "Keep a session log");
        add(20326, ControlKind::kStatic, "");
        add(kLaRecords, ControlKind::kCheckBox, "Records management");
        add(kLaRecordsText - 1, ControlKind::kStatic, "Records service:");
        add(kLaRecordsText, ControlKind::kEdit, "", st::kReadOnly);
        add(kLaManualLink - 1, ControlKind::kStatic, "Manual declaration:");
        add(kLaManualLink, ControlKind::kEdit, "", st::kReadOnly);
        add(kLaViewLink - 1, ControlKind::kStatic, "Record view:");
        add(kLaViewLink, ControlKind::kEdit, "", st::kReadOnly);
        addClosingButtons(add, kLaClose, kLaApply, "Cancel", "Apply");
        add(kLaAbout, ControlKind::kButton, "About");
        return add.done();
    }();
    return tpl;
}

// Puts the account into the login fields of the library's type.
bool putAccount(LibSession& login, LONG libType, const std::string& user, const char* password)
{
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        putField(login.velcorDoc.achUser, user);
        putField(login.velcorDoc.achPassword, fieldText(password, 145));
        return true;
    case vyxLibTypeBrixomDS:
        putField(login.brixom.achUser, user);
        putField(login.brixom.achPassword, fieldText(password, 145));
        return true;
    default: return false;
    }
}

std::string recordsLink(plat::ModuleHandle ter, const char* function, ClientLib* lib, const LibCfg* cfg)
{
    using Link = HRESULT (*)(IVyxDmsLibrary*, const LibSession*, const LibCfg*, BSTR*);
    const auto call = ter ? plat::moduleFunction<Link>(ter, function) : nullptr;
    BSTR url = nullptr;
    if (!call || FAILED(call(lib->pIVyxDmsLibrary.get(), &lib->session, cfg, &url)) || !url) {
        plat::SysFreeString(url);
        return areaString(kLinkMissing);
    }
    std::string text = plat::bstrToUtf8(url);
    plat::SysFreeString(url);
    return text;
}

} // namespace

std::string serviceUserOf(std::string_view typed)
{
    const std::string user = trimmed(typed);
    return user.empty() ? kDefaultServiceUser : user;
}

bool serviceAccountLogsIn(const ClientLib* lib, const std::string& user, const char* encryptedPassword)
{
    auto copy = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(copy.get()), 0, sizeof *copy);
    if (FAILED(vyxdmobj_ClientLibCopy(copy.get(), lib)))
        return false;
    // A login of its own: the copy neither borrows the session nor keeps its token.
    vyxdmobj_ClientLibReleaseDriver(copy.get());
    copy->dwFlags &= ~kClientLibBorrowedSession;
    copy->session.lLoggedIn = 0;
    std::memset(copy->session.achServiceToken, 0, sizeof copy->session.achServiceToken);
    const LONG type = copy->login.hdr.libType;
    bool in = false;
    if (putAccount(copy->login, type, user, encryptedPassword)) {
        in = SUCCEEDED(vyxlibmg_libraryLogin(copy.get(), 0, {}));
        if (in)
            vyxlibmg_libraryLogout(copy.get());
    }
    vyxdmobj_ClientLibFree(copy.get());
    return in;
}

bool keepsNoSettings(ClientLib* lib)
{
    utlVyxList found{};
    bool none = SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, vyxDmObjTypeLibCfg, 1, 0, 0, nullptr, lib));
    const DWORD count = none ? vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)) : 0;
    const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
    for (DWORD i = 0; i < count && none; ++i)
        none = !equalNoCase(fieldText(entries[i].hdr.achName), kLibraryCfgName);
    vyxdmobj_PartialObjectListFree(&found);
    return none;
}

LibAppDialog::LibAppDialog(ClientLib* lib, LibCfg* record, LONG mode)
    : EditorDialog(libAppTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::string(), kLaApply, kLaClose)
{
}

LONG LibAppDialog::libType() const { return lib_->session.hdr.libType; }

bool LibAppDialog::onInitDialog()
{
    setTitle(areaString(mode_ == kModeView ? 20221 : 20220));
    putField(cfg()->hdr.achName, kLibraryCfgName);
    const bool activated = activateLibrary();
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        properties_.assign(entries, entries + count);
    }
    vyxdmobj_NameListFree(&names);
    for (int combo : kPropertyCombos) {
        plat::Control* c = control(combo);
        for (std::size_t i = 0; i < properties_.size(); ++i) {
            const NameEntry& e = properties_[i];
            c->addItem(fieldText(e.achDisplayName[0] ? e.achDisplayName : e.achName), static_cast<DWORD>(i));
        }
        c->addItem(areaString(kNoProperty), static_cast<DWORD>(-1));
    }
    for (int combo : {kLaMode1, kLaMode2}) {
        control(combo)->addItem(areaString(kModeValue0), 0);
        control(combo)->addItem(areaString(kModeValue2), 2);
        control(combo)->setSelection(0);
    }
    for (int sw : {kLaSwitch0, kLaSwitch1, kLaSwitch2})
        setChecked(sw, 1);
    for (const Limit& l : kLimits) {
        control(l.arrows)->setRange(l.low, l.high);
        control(l.arrows)->setValue(l.start);
        setItemText(l.edit, std::to_string(l.start));
    }
    for (int i = 0; i < 5; ++i)
        setItemText(i == 0 ? 20280 : i == 1 ? 20282 : i == 2 ? 20291 : i == 3 ? 20301 : 20326,
                    areaString(static_cast<UINT>(20209 + i)));
    control(kLaUser)->setTextLimit(64);
    control(kLaPassword)->setTextLimit(kPasswordChars);
    // A library whose settings were never saved (a new Brixom library keeps
    // none) opens on the starting values set above, and its first save
    // writes the record. Any other failed read is told, and the editor
    // closes.
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(record_, lib_, handle(), 0))) {
        firstRecord_ = keepsNoSettings(lib_);
        if (!firstRecord_) {
            vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle());
            releaseLibrary(activated);
            endDialog(plat::IDCANCEL);
            return true;
        }
    }
    const LibCfg& c = *cfg();
    const char* stored[4] = {c.properties.achClass, c.properties.achState, c.properties.achCompoundRelation,
                             c.properties.achRecordIndicator};
    for (int i = 0; i < 4; ++i) {
        const std::string name = fieldText(stored[i], 33);
        int at = -1;
        for (std::size_t p = 0; p < properties_.size() && at < 0 && !name.empty(); ++p)
            if (equalNoCase(fieldText(properties_[p].achName), name))
                at = control(kPropertyCombos[i])->findItemData(static_cast<DWORD>(p));
        control(kPropertyCombos[i])->setSelection(at >= 0 ? at : control(kPropertyCombos[i])->itemCount() - 1);
    }
    selectByData(kLaMode1, c.dwLibOptions & 0x3u);
    selectByData(kLaMode2, (c.dwLibOptions >> 2) & 0x3u);
    setChecked(kLaItemOption, c.dwItemOptions & 1u);
    setItemText(kLaUser, serviceUserOf(fieldText(c.achAdminUserId)));
    setItemText(kLaPassword, c.achAdminPassword[0] ? kKeptPassword : "");
    setChecked(kLaCheckAccount, c.dwAdminLoginOptions & 1u);
    for (int b = 0; b < 4 && !firstRecord_; ++b)   // none stored: the switches as opened
        setChecked(kSwitches[b], (c.dwLoginFlags >> b) & 1u);
    for (int i = 0; i < 4; ++i) {
        if (!((c.dwLoginFlags >> kLimitSwitch[i]) & 1u))
            continue;
        control(kLimits[i].arrows)->setValue(limitField(*cfg(), i));
        setItemText(kLimits[i].edit, std::to_string(limitField(*cfg(), i)));
    }
    setChecked(kLaRecords, c.dwRecordsFlags & 1u);
    if (c.dwRecordsFlags & 1u) {
        const plat::ModuleHandle ter = loadRecordsClient();
        setItemText(kLaRecordsText, fieldText(c.achRecordsServletUrl));
        setItemText(kLaManualLink, recordsLink(ter, "kwendo_GetManualURL", lib_, cfg()));
        setItemText(kLaViewLink, recordsLink(ter, "kwendo_GetViewURL", lib_, cfg()));
        if (ter)
            plat::unloadModule(ter);
    }
    releaseLibrary(activated);
    plat::Control* tabs = control(kLaTabs);
    for (UINT page : {kPropertiesPage, kModesPage, kServicePage, kLimitsPage, kRecordsPage})
        tabs->addItem(areaString(page), page);
    tabs->setSelection(0);
    filling_ = false;
    showPage();
    return true;
}

void LibAppDialog::showPage()
{
    showRange(20210, 20340, false);
    const DWORD page = selectedData(kLaTabs, kPropertiesPage);
    switch (page) {
    case kPropertiesPage: showRange(20210, 20219, true); break;
    case kModesPage:
        showRange(20230, 20239, true);
        showRange(20240, 20242, libType() == vyxLibTypeHoldfastMgr);
        break;
    case kServicePage:
        showRange(20260, 20266, true);
        showRange(20280, 20283, libType() == vyxLibTypeBrixomDS);
        showRange(20290, 20292, libType() == vyxLibTypeVelcorDoc);
        showRange(20300, 20302, libType() == vyxLibTypeHoldfastMgr);
        break;
    case kLimitsPage: showRange(20310, 20326, true); break;
    case kRecordsPage: showRange(20330, 20337, true); break;
    default: break;
    }
    applySwitches();
    if (mode_ == kModeView) {
        disableRange(20201, 20340, {kLaClose});
        enableControl(plat::IDOK, false);
        enableControl(kLaTabs, true);
    }
}

void LibAppDialog::applySwitches()
{
    for (int i = 0; i < 4; ++i) {
        const bool on = isChecked(kSwitches[kLimitSwitch[i]]) == 1;
        enableControl(kLimits[i].edit, on);
        enableControl(kLimits[i].arrows, on);
        enableControl(kLimits[i].edit - 1, on);
    }
    for (int id : {kLaRecords, kLaRecordsText, kLaManualLink, kLaViewLink})
        enableControl(id, false);   // shown, never edited here
}

void LibAppDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kLaTabs && e.kind == plat::ControlEvent::kSelectionChanged)
        showPage();
    if (e.kind == plat::ControlEvent::kClicked && (e.controlId == kLaSwitch0 || e.controlId == kLaSwitch1 ||
                                                   e.controlId == kLaSwitch2))
        applySwitches();
    if (e.kind == plat::ControlEvent::kTextChanged && e.controlId == kLaPassword && !filling_)
        passwordTyped_ = true;
    if (e.kind == plat::ControlEvent::kValueChanged)
        for (const Limit& l : kLimits)
            if (e.controlId == l.arrows)
                setItemText(l.edit, std::to_string(control(l.arrows)->value()));
    plat::Dialog::onEvent(e);
}

void LibAppDialog::onCommand(UINT id)
{
    if (id == kLaAbout)
        vyxutilcfg_cmdAbout();
    else
        EditorDialog::onCommand(id);
}

bool LibAppDialog::save()
{
    if (mode_ == kModeView)
        return true;
    LibCfg& c = *cfg();
    char* stored[4] = {c.properties.achClass, c.properties.achState, c.properties.achCompoundRelation,
                       c.properties.achRecordIndicator};
    for (int i = 0; i < 4; ++i) {
        const DWORD at = selectedData(kPropertyCombos[i], static_cast<DWORD>(-1));
        putField(stored[i], 33, at < properties_.size() ? fieldText(properties_[at].achName) : std::string());
    }
    c.dwLibOptions = (c.dwLibOptions & ~0xFu) | (selectedData(kLaMode1, 0) & 0x3u) |
                     ((selectedData(kLaMode2, 0) & 0x3u) << 2);
    if (libType() == vyxLibTypeHoldfastMgr)
        c.dwItemOptions = (c.dwItemOptions & ~1u) | (isChecked(kLaItemOption) == 1 ? 1u : 0u);
    const std::string user = serviceUserOf(itemText(kLaUser));
    putField(c.achAdminUserId, user);
    if (passwordTyped_) {
        std::string plain = itemText(kLaPassword);
        std::erase(plain, kKeptPassword[0]);   // what is left of the placeholder is no part of it
        plain = plain.substr(0, kPasswordChars);
        char encrypted[145] = {};
        DWORD size = sizeof encrypted;
        if (!plain.empty() && !vyxutil_utlStringEncrypt(encrypted, &size, plain.data(),
                                                        static_cast<DWORD>(plain.size()), nullptr, 0))
            return false;
        putField(c.achAdminPassword, fieldText(encrypted));
    }
    c.dwAdminLoginOptions = (c.dwAdminLoginOptions & ~1u) | (isChecked(kLaCheckAccount) == 1 ? 1u : 0u);
    const bool check = libType() == vyxLibTypeBrixomDS ||
                       (libType() == vyxLibTypeVelcorDoc && (c.dwAdminLoginOptions & 1u));
    if (check && !serviceAccountLogsIn(lib_, user, c.achAdminPassword)) {
        refuse(kMsgAccountRefused, user.c_str());
        return false;
    }
    DWORD switches = 0;
    for (int b = 0; b < 4; ++b)
        if (isChecked(kSwitches[b]) == 1)
            switches |= 1u << b;
    c.dwLoginFlags = (c.dwLoginFlags & ~0xFu) | switches;
    for (int i = 0; i < 4; ++i)
        if ((switches >> kLimitSwitch[i]) & 1u)
            limitField(c, i) = numberOf(kLimits[i].edit);
    if (!firstRecord_)
        return store();
    // The first record is written as a new one; later applies change it.
    const LONG mode = mode_;
    mode_ = kModeNew;
    const bool written = store();
    mode_ = mode;
    firstRecord_ = !written;
    return written;
}

int runLibAppEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    auto record = std::make_unique<LibCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType, vyxDmObjTypeLibCfg,
                              nullptr);
    prepareEditorRecord(reinterpret_cast<DmObj*>(record.get()), node, kModeNew);
    LibAppDialog dialog(lib, record.get(), mode);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

int libAppCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    if (command == kCmdEdit) {
        runLibAppEditor(lib, node, kModeEdit, treeWindow(tree));
        return 0;
    }
    return command == kCmdProperties ? runLibAppEditor(lib, node, kModeView, treeWindow(tree)) : 0;
}

} // namespace cfgtw
