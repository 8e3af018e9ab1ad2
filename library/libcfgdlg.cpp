// library/libcfgdlg.cpp — the library list dialog and the library settings
// dialog.

#include "library/libcfgdlg.h"

#include "core/util/msg/dmmsg.h"
#include "core/util/vyxutil.h"
#include "library/libmg.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "platform/messagebox.h"
#include "platform/system.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using libmg::TracedCall;
using libmg::guarded;

namespace libmg {

namespace {

// Strings of the dialogs.
constexpr UINT kColumnTitles = 15200;          // 15200 to 15206
constexpr UINT kNetworkUserText = 15207;
constexpr UINT kSystemLabelBrixom = 15208;
constexpr UINT kSystemLabelVelcorDoc = 15209;
constexpr UINT kSystemLabelHoldfast = 15210;
constexpr UINT kSecondMachineText = 18320;
constexpr UINT kAutoLoginYes = 1024;
constexpr UINT kAutoLoginNo = 1025;
constexpr UINT kValidationCaption = 8197;
constexpr UINT kNameMissing = 8198;
constexpr UINT kMachineMissing = 8199;
constexpr UINT kSystemMissing = 8200;
constexpr UINT kTypeMachineMissing = 8201;
constexpr UINT kUserMissing = 8202;
constexpr UINT kPasswordMissing = 8203;
constexpr UINT kReplaceCaption = 8207;
constexpr UINT kNotAccepted = 8208;
constexpr UINT kReplaceQuestion = 8209;
constexpr int kColumnCount = 7;
constexpr int kTypeChoices = 5;   // the library types in the settings choice lists
constexpr LONG kListLoginFlags = 6;   // show status and errors, network login permitted

constexpr DWORD kKeptFlags = kClientLibEnableLogging | kClientLibEnableVerboseLogging | kClientLibDisabled;

plat::DialogTemplate settingsTemplate()
{
    using plat::ControlKind;
    return plat::DialogTemplate(
        kLibrarySettingsDialog, "Library Settings",
        {
            {kSettingsName - 1000, ControlKind::kStatic, "Library name:"},
            {kSettingsName, ControlKind::kEdit},
            {kSettingsType - 1000, ControlKind::kStatic, "Library type:"},
            {kSettingsType, ControlKind::kCombo},
            {kSettingsMachine - 1000, ControlKind::kStatic, "Library machine:"},
            {kSettingsMachine, ControlKind::kCombo, {}, plat::style::kEditableCombo},
            {kSettingsSystemLabel, ControlKind::kStatic, "Library system:"},
            {kSettingsSystem, ControlKind::kEdit},
            {kSettingsTypeMachineLabel, ControlKind::kStatic, "System machine:"},
            {kSettingsTypeMachine, ControlKind::kEdit},
            {kSettingsAutoLogin, ControlKind::kCheckBox, "Log in automatically"},
            {kSettingsNetwork, ControlKind::kCheckBox, "Network login"},
            {kSettingsUserLabel, ControlKind::kStatic, "User name:"},
            {kSettingsUser, ControlKind::kEdit},
            {kSettingsPasswordLabel, ControlKind::kStatic, "Password:"},
            {kSettingsPassword, ControlKind::kEdit, {}, plat::style::kPassword},
            {kSettingsGroupLabel, ControlKind::kStatic, "Group:"},
            {kSettingsGroup, ControlKind::kEdit},
            {kSettingsUrlLabel, ControlKind::kStatic, "SOAP server URL:"},
            {kSettingsUrl, ControlKind::kEdit},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        });
}

plat::DialogTemplate listTemplate()
{
    using plat::ControlKind;
    return plat::DialogTemplate(kLibraryListDialog, "Libraries",
                                {
                                    {kLibraryListView, ControlKind::kListView, {}, plat::style::kMultiSelect},
                                    {kListLogIn, ControlKind::kButton, "Log In"},
                                    {kListLogOut, ControlKind::kButton, "Log Out"},
                                    {kListAdd, ControlKind::kButton, "Add..."},
                                    {kListDelete, ControlKind::kButton, "Delete"},
                                    {kListEdit, ControlKind::kButton, "Edit..."},
                                    {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                    {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                });
}

int showMessage(plat::HWND owner, const std::string& text, UINT captionId, UINT type)
{
    if (vyxutil_utilIsCurrentLanguageRTL())
        type |= plat::MB_RTLREADING | plat::MB_RIGHT;
    return plat::messageBox(owner, text, resourceText(captionId), type);
}

std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

template <std::size_t N>
void put(char (&field)[N], const std::string& value, std::size_t chars)
{
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), std::min({value.size(), chars, N - 1}));
}

// The encrypted password of a session of its type; empty for another type.
std::string storedPassword(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return text(s.brixom.achPassword, sizeof s.brixom.achPassword);
    case vyxLibTypeVelcorDoc: return text(s.velcorDoc.achPassword, sizeof s.velcorDoc.achPassword);
    case vyxLibTypeHoldfastMgr: return text(s.holdfast.achPassword, sizeof s.holdfast.achPassword);
    default: return {};
    }
}

} // namespace

// ---- the settings of one library --------------------------------------------------------

LibrarySettingsDialog::LibrarySettingsDialog(ClientLib& work, bool existing)
    : Dialog(settingsTemplate()), work_(work), existing_(existing)
{
}

bool LibrarySettingsDialog::onInitDialog()
{
    LibSession& login = work_.login;
    if (!existing_)
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), login.hdr.libType, vyxDmObjTypeSession, nullptr);
    if (login.hdr.libType >= vyxLibTypeVelcorDoc && login.hdr.libType <= vyxLibTypeHoldfastMgr)
        type_ = login.hdr.libType;
    vyxdmmsg_settingsComboBoxLoadChoices(controlHandle(kSettingsType), kTypeChoices, type_);
    if (plat::Control* machines = control(kSettingsMachine)) {
        machines->addItem(plat::computerName());
        const std::string second = resourceText(kSecondMachineText);
        if (!second.empty())
            machines->addItem(second);
    }
    loadFields();
    enableForType();
    return true;
}

void LibrarySettingsDialog::loadFields()
{
    const LibSession& login = work_.login;
    network_ = (work_.dwFlags & kClientLibAllowNetworkLogin) && login.lNetworkLogin;
    setItemText(kSettingsName, text(login.hdr.achName, sizeof login.hdr.achName));
    setItemText(kSettingsMachine, text(login.achVyxLibraryMachine, sizeof login.achVyxLibraryMachine));
    setItemText(kSettingsUrl, text(login.achSOAPServerURL, sizeof login.achSOAPServerURL));
    setChecked(kSettingsAutoLogin, (work_.dwFlags & kClientLibAutoLogin) ? 1 : 0);
    // The password field starts empty: a stored password is never shown.
    setItemText(kSettingsPassword, "");
    switch (type_) {
    case vyxLibTypeBrixomDS: {
        const auto& f = login.brixom;
        setItemText(kSettingsSystem, text(f.achLibrarySystem, sizeof f.achLibrarySystem));
        setItemText(kSettingsTypeMachine, text(f.achLibraryMachine, sizeof f.achLibraryMachine));
        setChecked(kSettingsNetwork, network_ ? 1 : 0);
        setItemText(kSettingsUser, network_ ? std::string() : text(f.achUser, sizeof f.achUser));
        setItemText(kSettingsGroup, text(f.achGroup, sizeof f.achGroup));
        break;
    }
    case vyxLibTypeVelcorDoc: {
        const auto& f = login.velcorDoc;
        setItemText(kSettingsSystem, text(f.achLibrarySystem, sizeof f.achLibrarySystem));
        setItemText(kSettingsTypeMachine, text(f.achLibraryMachine, sizeof f.achLibraryMachine));
        setItemText(kSettingsUser, text(f.achUser, sizeof f.achUser));
        setItemText(kSettingsGroup, text(f.achGroup, sizeof f.achGroup));
        break;
    }
    default: {
        const auto& f = login.holdfast;
        setItemText(kSettingsSystem, text(f.achLibrarySystem, sizeof f.achLibrarySystem));
        setItemText(kSettingsUser, text(f.achUser, sizeof f.achUser));
        setItemText(kSettingsGroup, "");
        break;
    }
    }
}

LONG LibrarySettingsDialog::selectedType() const
{
    const plat::Control* types = control(kSettingsType);
    if (!types || types->selection() < 0)
        return type_;
    return static_cast<LONG>(types->itemData(types->selection()));
}

void LibrarySettingsDialog::enableForType()
{
    enableControl(kSettingsUrlLabel, true);
    enableControl(kSettingsUrl, true);
    const bool shortFields = type_ != vyxLibTypeVelcorDoc;
    if (plat::Control* user = control(kSettingsUser))
        user->setTextLimit(shortFields ? 32 : 63);
    if (plat::Control* password = control(kSettingsPassword))
        password->setTextLimit(type_ == vyxLibTypeHoldfastMgr ? 64 : shortFields ? 32 : 63);
    if (plat::Control* group = control(kSettingsGroup))
        group->setTextLimit(shortFields ? 32 : 63);
    const auto noNetwork = [this] {
        setChecked(kSettingsNetwork, 0);
        enableControl(kSettingsNetwork, false);
        network_ = false;
    };
    bool credentials = true;
    bool group = true;
    switch (type_) {
    case vyxLibTypeBrixomDS:
        setItemText(kSettingsSystemLabel, resourceText(kSystemLabelBrixom));
        enableControl(kSettingsTypeMachineLabel, true);
        enableControl(kSettingsTypeMachine, true);
        enableControl(kSettingsNetwork, true);
        credentials = !network_;
        break;
    case vyxLibTypeVelcorDoc:
        setItemText(kSettingsSystemLabel, resourceText(kSystemLabelVelcorDoc));
        enableControl(kSettingsTypeMachineLabel, true);
        enableControl(kSettingsTypeMachine, true);
        noNetwork();
        break;
    default:
        setItemText(kSettingsSystemLabel, resourceText(kSystemLabelHoldfast));
        enableControl(kSettingsTypeMachineLabel, false);
        setItemText(kSettingsTypeMachine, "");
        enableControl(kSettingsTypeMachine, false);
        noNetwork();
        group = false;
        break;
    }
    for (int id : {kSettingsUserLabel, kSettingsUser, kSettingsPasswordLabel, kSettingsPassword})
        enableControl(id, credentials);
    enableControl(kSettingsGroupLabel, group);
    enableControl(kSettingsGroup, group);
}

void LibrarySettingsDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kSettingsType && event.kind == plat::ControlEvent::kSelectionChanged) {
        type_ = selectedType();
        enableForType();
    } else if (event.controlId == kSettingsNetwork && event.kind == plat::ControlEvent::kClicked) {
        network_ = isChecked(kSettingsNetwork) == 1;
        enableForType();
    }
    Dialog::onEvent(event);
}

bool LibrarySettingsDialog::refuse(UINT textId, int focusId)
{
    showMessage(handle(), resourceText(textId), kValidationCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
    setFocus(focusId);
    return false;
}

void LibrarySettingsDialog::onOK()
{
    // The new settings are built apart and replace the work copy only when
    // every field is accepted. Settings this dialog does not show (logging,
    // Disabled, the log size, the cache machines) are kept.
    auto fresh = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(fresh.get()), 0, sizeof *fresh);
    LibSession& login = fresh->login;
    const LibSession& old = work_.login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), type_, vyxDmObjTypeSession, nullptr);
    fresh->dwFlags = kClientLibSaveLogin | (work_.dwFlags & kKeptFlags);
    fresh->dwMaxLogFileSizeK = work_.dwMaxLogFileSizeK;
    std::memcpy(login.achClientCacheServer, old.achClientCacheServer, sizeof login.achClientCacheServer);
    std::memcpy(login.achServerCacheMachine, old.achServerCacheMachine, sizeof login.achServerCacheMachine);

    char name[65] = {};
    put(name, itemText(kSettingsName), 64);
    if (!name[0]) {
        refuse(kNameMissing, kSettingsName);
        return;
    }
    vyxutil_fileNameNormalize(name);
    put(login.hdr.achName, name, 64);
    const std::string machine = itemText(kSettingsMachine);
    if (machine.empty()) {
        refuse(kMachineMissing, kSettingsMachine);
        return;
    }
    put(login.achVyxLibraryMachine, machine, 256);
    put(login.achSOAPServerURL, itemText(kSettingsUrl), 260);
    if (isChecked(kSettingsAutoLogin) == 1)
        fresh->dwFlags |= kClientLibAutoLogin;

    const std::string system = itemText(kSettingsSystem);
    const std::string typeMachine = itemText(kSettingsTypeMachine);
    const std::string user = itemText(kSettingsUser);
    std::string typed = itemText(kSettingsPassword);
    // A password left empty keeps the one stored for the same type.
    std::string password = old.hdr.libType == type_ ? storedPassword(old) : std::string();
    if (!typed.empty()) {
        char field[145] = {};
        encryptPassword(field, sizeof field, typed);
        password = field;
        std::memset(typed.data(), 0, typed.size());
    }
    if (system.empty()) {
        refuse(kSystemMissing, kSettingsSystem);
        return;
    }
    switch (type_) {
    case vyxLibTypeBrixomDS: {
        auto& f = login.brixom;
        if (typeMachine.empty()) {
            refuse(kTypeMachineMissing, kSettingsTypeMachine);
            return;
        }
        put(f.achLibrarySystem, system, 64);
        put(f.achLibraryMachine, typeMachine, 64);
        vyxutil_utlSafeSNPrintf(f.achSystemAndMachine, sizeof f.achSystemAndMachine, "%s^%s", f.achLibrarySystem,
                                f.achLibraryMachine);
        const bool network = isChecked(kSettingsNetwork) == 1;
        if (network) {
            fresh->dwFlags |= kClientLibAllowNetworkLogin;
            login.lNetworkLogin = 1;
        } else {
            if (user.empty()) {
                refuse(kUserMissing, kSettingsUser);
                return;
            }
            put(f.achUser, user, 32);
            put(f.achPassword, password, 144);
        }
        put(f.achGroup, itemText(kSettingsGroup), 32);
        break;
    }
    case vyxLibTypeVelcorDoc: {
        auto& f = login.velcorDoc;
        if (typeMachine.empty()) {
            refuse(kTypeMachineMissing, kSettingsTypeMachine);
            return;
        }
        if (user.empty()) {
            refuse(kUserMissing, kSettingsUser);
            return;
        }
        put(f.achLibrarySystem, system, 64);
        put(f.achLibraryMachine, typeMachine, 64);
        put(f.achUser, user, 63);
        put(f.achPassword, password, 144);
        put(f.achGroup, itemText(kSettingsGroup), 63);
        break;
    }
    default: {
        auto& f = login.holdfast;
        if (user.empty()) {
            refuse(kUserMissing, kSettingsUser);
            return;
        }
        if (password.empty()) {
            refuse(kPasswordMissing, kSettingsPassword);
            return;
        }
        put(f.achLibrarySystem, system, 64);
        put(f.achUser, user, 32);
        put(f.achPassword, password, 144);
        break;
    }
    }
    vyxdmobj_ClientLibFree(&work_);
    std::memcpy(static_cast<void*>(&work_), fresh.get(), sizeof work_);
    endDialog(plat::IDOK);
}

// ---- the library list -------------------------------------------------------------------

LibraryListDialog::LibraryListDialog(utlVyxList& list) : Dialog(listTemplate()), list_(list) {}

DWORD LibraryListDialog::count() const { return vyxutil_utlVyxListHeldCount(&list_, sizeof(ClientLib)); }

ClientLib* LibraryListDialog::library(DWORD index) const
{
    return index < count() ? &vyxutil_utlVyxListItems<ClientLib>(list_)[index] : nullptr;
}

bool LibraryListDialog::onInitDialog()
{
    plat::Control* view = control(kLibraryListView);
    for (int column = 0; column < kColumnCount; ++column)
        view->addColumn(resourceText(kColumnTitles + column));
    buildRows();
    return true;
}

void LibraryListDialog::buildRows()
{
    plat::Control* view = control(kLibraryListView);
    view->clearItems();
    for (DWORD i = 0; i < count(); ++i)
        writeRow(view->insertItem(-1, "", i), i);
    updateButtons();
}

void LibraryListDialog::writeRow(int row, DWORD index)
{
    plat::Control* view = control(kLibraryListView);
    const ClientLib* lib = library(index);
    if (!lib || !view->hasItem(row))
        return;
    const bool loggedIn = lib->session.lLoggedIn == 1;
    const LibSession& s = loggedIn ? lib->session : lib->login;
    const LONG type = s.hdr.libType;
    const int typeIndex = type == vyxLibTypeVelcorDoc ? 1 : type == vyxLibTypeBrixomDS ? 0
                          : type == vyxLibTypeHoldfastMgr ? 2 : 3;
    std::string system, machine, user, group;
    switch (type) {
    case vyxLibTypeBrixomDS:
        system = text(s.brixom.achLibrarySystem, sizeof s.brixom.achLibrarySystem);
        machine = text(s.brixom.achLibraryMachine, sizeof s.brixom.achLibraryMachine);
        user = text(s.brixom.achUser, sizeof s.brixom.achUser);
        group = text(s.brixom.achGroup, sizeof s.brixom.achGroup);
        break;
    case vyxLibTypeVelcorDoc:
        system = text(s.velcorDoc.achLibrarySystem, sizeof s.velcorDoc.achLibrarySystem);
        machine = text(s.velcorDoc.achLibraryMachine, sizeof s.velcorDoc.achLibraryMachine);
        user = loggedIn ? text(s.velcorDoc.achLoginUser, sizeof s.velcorDoc.achLoginUser)
                        : text(s.velcorDoc.achUser, sizeof s.velcorDoc.achUser);
        group = text(s.velcorDoc.achGroup, sizeof s.velcorDoc.achGroup);
        break;
    case vyxLibTypeHoldfastMgr:
        system = text(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem);
        user = text(s.holdfast.achUser, sizeof s.holdfast.achUser);
        break;
    default:
        break;
    }
    if (lib->dwFlags & kClientLibAllowNetworkLogin)
        user = resourceText(kNetworkUserText);
    view->setItemText(row, 0, text(s.hdr.achName, sizeof s.hdr.achName));
    view->setItemImage(row, 2 * typeIndex + (loggedIn ? 1 : 0));
    view->setItemData(row, index);
    view->setItemText(row, 1, text(lib->login.achVyxLibraryMachine, sizeof lib->login.achVyxLibraryMachine));
    view->setItemText(row, 2, system);
    view->setItemText(row, 3, machine);
    view->setItemText(row, 4, user);
    view->setItemText(row, 5, group);
    view->setItemText(row, 6, resourceText((lib->dwFlags & kClientLibAutoLogin) ? kAutoLoginYes : kAutoLoginNo));
}

void LibraryListDialog::updateButtons()
{
    const std::size_t selected = control(kLibraryListView)->selectedItems().size();
    enableControl(kListLogIn, selected >= 1);
    enableControl(kListLogOut, selected >= 1);
    enableControl(kListDelete, selected >= 1);
    enableControl(kListEdit, selected == 1);
    enableControl(kListAdd, true);
}

void LibraryListDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kLibraryListView) {
        if (event.kind == plat::ControlEvent::kSelectionChanged)
            updateButtons();
        else if (event.kind == plat::ControlEvent::kDoubleClicked && event.item >= 0)
            edit(event.item);
    }
    Dialog::onEvent(event);
}

void LibraryListDialog::onCommand(UINT id)
{
    switch (id) {
    case kListLogIn: logInOrOut(true); break;
    case kListLogOut: logInOrOut(false); break;
    case kListAdd: add(); break;
    case kListDelete: remove(); break;
    case kListEdit: edit(control(kLibraryListView)->selection()); break;
    default: Dialog::onCommand(id); break;
    }
}

void LibraryListDialog::logInOrOut(bool in)
{
    plat::Control* view = control(kLibraryListView);
    for (int row : view->selectedItems()) {
        ClientLib* lib = library(view->itemData(row));
        if (!lib)
            break;
        if (in)
            vyxlibmg_libraryLogin(lib, kListLoginFlags, handle());
        else
            vyxlibmg_libraryLogout(lib);
        writeRow(row, view->itemData(row));
    }
}

bool LibraryListDialog::modify(ClientLib& lib, bool existing)
{
    auto copy = std::make_unique<ClientLib>();
    vyxlibmg_libraryCopy(copy.get(), &lib);
    for (;;) {
        LibrarySettingsDialog dialog(*copy, existing);
        if (dialog.doModal(handle()) != plat::IDOK) {
            vyxdmobj_ClientLibFree(copy.get());
            return false;
        }
        if (SUCCEEDED(vyxlibmg_libraryVerify(copy.get()))) {
            vyxdmobj_ClientLibFree(&lib);
            std::memcpy(static_cast<void*>(&lib), copy.get(), sizeof lib);
            return true;
        }
        showMessage(handle(), resourceText(kNotAccepted), kValidationCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
    }
}

void LibraryListDialog::add()
{
    auto fresh = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(fresh.get()), 0, sizeof *fresh);
    fresh->dwFlags = kClientLibAutoLogin;
    fresh->login.hdr.libType = vyxLibTypeHoldfastMgr;
    if (!modify(*fresh, false)) {
        vyxdmobj_ClientLibFree(fresh.get());
        return;
    }
    plat::Control* view = control(kLibraryListView);
    const std::string name = text(fresh->login.hdr.achName, sizeof fresh->login.hdr.achName);
    ClientLib* existing = nullptr;
    if (SUCCEEDED(vyxlibmg_libraryListGetLibByName(&existing, &list_, name.c_str()))) {
        const int answer = showMessage(handle(), resourceText(kReplaceQuestion, {name}), kReplaceCaption,
                                       plat::MB_YESNO | plat::MB_ICONQUESTION);
        if (answer != plat::IDYES) {
            vyxdmobj_ClientLibFree(fresh.get());
            return;
        }
        vyxdmobj_ClientLibFree(existing);
        std::memcpy(static_cast<void*>(existing), fresh.get(), sizeof *existing);
        const DWORD index = static_cast<DWORD>(existing - vyxutil_utlVyxListItems<ClientLib>(list_));
        if (existing->dwFlags & kClientLibAutoLogin) {
            plat::tracef(trace(), plat::kTraceEntry, "Perform auto login");
            vyxlibmg_libraryLogin(existing, kListLoginFlags, handle());
        }
        writeRow(view->findItemData(index), index);
        return;
    }
    const HRESULT hr = vyxdmobj_ClientLibListAddLib(&list_, fresh.get());
    vyxdmobj_ClientLibFree(fresh.get());
    if (FAILED(hr))
        return;
    const DWORD index = count() - 1;
    if (library(index)->dwFlags & kClientLibAutoLogin) {
        plat::tracef(trace(), plat::kTraceEntry, "Perform auto login");
        vyxlibmg_libraryLogin(library(index), kListLoginFlags, handle());
    }
    writeRow(view->insertItem(-1, "", index), index);
    updateButtons();
}

void LibraryListDialog::edit(int row)
{
    plat::Control* view = control(kLibraryListView);
    if (!view->hasItem(row))
        return;
    const DWORD index = view->itemData(row);
    ClientLib* lib = library(index);
    if (!lib)
        return;
    const std::string oldName = text(lib->login.hdr.achName, sizeof lib->login.hdr.achName);
    if (!modify(*lib, true))
        return;
    if (lib->dwFlags & kClientLibAutoLogin)
        vyxlibmg_libraryLogin(lib, kListLoginFlags, handle());
    if (vyxutil_utlStricmp(oldName.c_str(), lib->login.hdr.achName) != 0) {
        view->deleteItem(row);
        const int moved = view->insertItem(-1, "", index);
        writeRow(moved, index);
        view->setSelection(moved);
    } else {
        writeRow(row, index);
    }
}

void LibraryListDialog::remove()
{
    plat::Control* view = control(kLibraryListView);
    for (int row : view->selectedItems())
        if (ClientLib* lib = library(view->itemData(row)))
            lib->dwFlags |= kClientLibMarkedForDeletion;
    utlVyxList kept{};
    for (DWORD i = 0; i < count(); ++i)
        if (!(library(i)->dwFlags & kClientLibMarkedForDeletion))
            vyxdmobj_ClientLibListAddLib(&kept, library(i));
    vyxdmobj_ClientLibListFree(&list_);
    list_ = kept;
    buildRows();
}

} // namespace libmg

HRESULT vyxlibmg_libraryListConfigureDialog(utlVyxList* list, plat::HWND parent)
{
    TracedCall call("vyxlibmg_libraryListConfigureDialog");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        libmg::LibraryListDialog dialog(*list);
        dialog.doModal(parent);
        return S_OK;
    }));
}

HRESULT vyxlibmg_libraryConfigureDialog(ClientLib* lib, LONG existing)
{
    TracedCall call("vyxlibmg_libraryConfigureDialog");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib)
            return E_FAIL;
        auto copy = std::make_unique<ClientLib>();
        vyxlibmg_libraryCopy(copy.get(), lib);
        libmg::LibrarySettingsDialog dialog(*copy, existing != 0);
        if (dialog.doModal(plat::activeWindow()) != plat::IDOK) {
            vyxdmobj_ClientLibFree(copy.get());
            return plat::IDCANCEL;
        }
        vyxdmobj_ClientLibFree(lib);
        std::memcpy(static_cast<void*>(lib), copy.get(), sizeof *lib);
        return plat::IDOK;
    }));
}
