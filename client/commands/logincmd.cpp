// client/commands/logincmd.cpp — the login, logout and change-password
// commands. The last user of a library and his last group are remembered in
// the desktop INI file, section "Library", as pre-fills for the next login;
// they never override what the session already holds.

#include "client/commands/clcmdinternal.h"
#include "client/commands/optiondlg.h"

#include "core/objects/records/records.h"
#include "core/util/encryption.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"

#include <algorithm>
#include <string>

using namespace clcmd;

namespace {

constexpr const char* kLibrarySection = "Library";
constexpr const char* kRememberKey = "RememberLastUser";
constexpr std::size_t kKeyChars = 256;   // keys are built into 257 characters
constexpr DWORD kLoginPrompt = 0x1;
constexpr DWORD kLoginAskSecurity = 0x8;
constexpr std::size_t kPasswordChars = 64;
constexpr UINT kChangingPasswordText = 1500;
// The general group of a Brixom session: a group equal to it is no group.
constexpr std::size_t kBrixomGeneralGroup = 5488;
constexpr std::size_t kBrixomGroupSize = 33;

// The password change travels as the library's command takes it: the old
// password first, the new one after it.
constexpr std::size_t kOldPasswordField = kCmdData1;
constexpr std::size_t kNewPasswordField = kCmdData1 + kPasswordFieldSize;

std::string cutKey(std::string key)
{
    if (key.size() > kKeyChars)
        key.resize(kKeyChars);
    return key;
}

// The library's name; a session that was logged out keeps it in the login settings.
std::string libraryName(const ClientLib* lib)
{
    const LibSession& s = lib->session.hdr.achName[0] ? lib->session : lib->login;
    return std::string(s.hdr.achName, strnlen(s.hdr.achName, sizeof s.hdr.achName));
}

std::string lastUserKey(const ClientLib* lib)
{
    return cutKey("LastUser_" + libraryName(lib));
}

std::string lastGroupKey(const ClientLib* lib, const std::string& user)
{
    return cutKey("LastGroup_" + libraryName(lib) + "_" + user);
}

std::string iniValue(const std::string& key)
{
    char value[kKeyChars + 1] = {};
    vyxcache_clientGetDesktopIniValue(value, sizeof value, kLibrarySection, key.c_str());
    return value;
}

void setIniValue(const std::string& key, const std::string& value)
{
    vyxcache_clientSetDesktopIniValue(value.c_str(), kLibrarySection, key.c_str());
}

bool rememberingOn()
{
    const std::string value = iniValue(kRememberKey);
    return equalsIgnoringCase(value.substr(0, 3), "yes") || value == "1";
}

// The session's user name and group field of its library type, with sizes.
struct LoginFields {
    char* user = nullptr;
    std::size_t userSize = 0;
    char* group = nullptr;
    std::size_t groupSize = 0;
};

LoginFields loginFields(ClientLib* lib)
{
    LibSession& s = lib->session;
    switch (libraryType(lib)) {
    case vyxLibTypeVelcorDoc:
        return {s.velcorDoc.achUser, sizeof s.velcorDoc.achUser, s.velcorDoc.achGroup, sizeof s.velcorDoc.achGroup};
    case vyxLibTypeBrixomDS:
        return {s.brixom.achUser, sizeof s.brixom.achUser, s.brixom.achGroup, sizeof s.brixom.achGroup};
    case vyxLibTypeHoldfastMgr:
        return {s.holdfast.achUser, sizeof s.holdfast.achUser, s.holdfast.achGroup, sizeof s.holdfast.achGroup};
    default:
        return {};
    }
}

// The group remembered for the user: a Brixom group equal to the general
// group of the session counts as none.
std::string groupToRemember(ClientLib* lib)
{
    const LoginFields f = loginFields(lib);
    if (!f.group)
        return {};
    std::string group(f.group, strnlen(f.group, f.groupSize));
    if (libraryType(lib) == vyxLibTypeBrixomDS &&
        group == fieldText(lib, kBrixomGeneralGroup, kBrixomGroupSize))
        group.clear();
    return group;
}

void writeLastGroup(ClientLib* lib)
{
    const LoginFields f = loginFields(lib);
    if (!f.user)
        return;
    setIniValue(lastGroupKey(lib, std::string(f.user, strnlen(f.user, f.userSize))), groupToRemember(lib));
}

// The password dialog of the change-password command.
constexpr UINT kPasswordDialog = 1500;
constexpr int kPasswordUser = 1501;
constexpr int kPasswordOld = 1502;
constexpr int kPasswordNew = 1503;

const plat::DialogTemplate& passwordTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kPasswordDialog,
        "Change Password",
        {
            {kPasswordUser - 1000, ControlKind::kStatic, "User name:"},
            {kPasswordUser, ControlKind::kEdit, {}, plat::style::kReadOnly},
            {kPasswordOld - 1000, ControlKind::kStatic, "Old password:"},
            {kPasswordOld, ControlKind::kEdit, {}, plat::style::kPassword},
            {kPasswordNew - 1000, ControlKind::kStatic, "New password:"},
            {kPasswordNew, ControlKind::kEdit, {}, plat::style::kPassword},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

class PasswordDialog : public plat::Dialog {
public:
    PasswordDialog(ClientLib* lib, DmCmd* cmd) : Dialog(passwordTemplate(), resources()), lib_(lib), cmd_(cmd) {}

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        const LoginFields f = loginFields(lib_);
        if (f.user)
            setItemText(kPasswordUser, std::string(f.user, strnlen(f.user, f.userSize)));
        setItemText(kPasswordOld, "");
        setItemText(kPasswordNew, "");
        setFocus(kPasswordOld);
        return false;
    }
    void onOK() override
    {
        if (!encrypt(kPasswordOld, kOldPasswordField) || !encrypt(kPasswordNew, kNewPasswordField))
            return;
        endDialog(plat::IDOK);
    }

private:
    bool encrypt(int control, std::size_t field)
    {
        // Encrypted as every stored password is: the clear text in its
        // 64-byte field, the rest zero.
        std::string typed = itemText(control);
        char clear[kPasswordChars] = {};
        std::memcpy(clear, typed.data(), std::min(typed.size(), kPasswordChars - 1));
        std::fill(typed.begin(), typed.end(), '\0');
        char* out = textAt(cmd_, field);
        std::memset(out, 0, kPasswordFieldSize);
        DWORD size = kPasswordFieldSize;
        const BOOL ok = vyxutil_utlStringEncrypt(out, &size, clear, sizeof clear, nullptr, 0);
        std::memset(clear, 0, sizeof clear);
        return ok != 0;
    }

    ClientLib* lib_;
    DmCmd* cmd_;
};

char* sessionPasswordField(ClientLib* lib)
{
    switch (libraryType(lib)) {
    case vyxLibTypeVelcorDoc: return lib->session.velcorDoc.achPassword;
    case vyxLibTypeBrixomDS: return lib->session.brixom.achPassword;
    case vyxLibTypeHoldfastMgr: return lib->session.holdfast.achPassword;
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<plat::Dialog> clcmd::makePasswordDialog(ClientLib* lib, DmCmd* cmd)
{
    return std::make_unique<PasswordDialog>(lib, cmd);
}

HRESULT vyxlogincmd_cmdLogin(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!cmd || !lib)
        return E_FAIL;
    const plat::TraceScope scope(trace(), "vyxlogincmd_cmdLogin");
    const HWND window = parent;
    const bool interactive = isInteractive(cmd);
    const bool wasOpen = lib->session.lLoggedIn != 0;
    const DWORD options = wordAt(cmd, kCmdData1);
    const bool remembering = interactive && rememberingOn();
    LoginFields f = loginFields(lib);

    if (!(options & kLoginPrompt) && f.group && f.group[0] == '\0') {
        const std::string last = iniValue(lastGroupKey(lib, std::string(f.user, strnlen(f.user, f.userSize))));
        if (!last.empty())
            vyxutil_utlSafeStrcpy(f.group, f.groupSize, last.c_str());
    }
    if ((options & kLoginPrompt) && remembering && f.user && f.user[0] == '\0') {
        const std::string last = iniValue(lastUserKey(lib));
        if (!last.empty())
            vyxutil_utlSafeStrcpy(f.user, f.userSize, last.c_str());
    }

    if (const HRESULT hr = vyxlibmg_libraryLogin(lib, static_cast<LONG>(options | kLoginAskSecurity), window);
        hr != S_OK)
        return hr;

    if (interactive) {
        std::string user, group;
        sessionUserAndGroup(lib, 256, user, group);
        ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
        const CacheKeys keys = cacheKeys(lib);
        if (prefs)
            vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                         libraryType(lib), user.c_str(), 1);
    }
    if (wasOpen && interactive)
        vyxstartupcmd_cmdCloseLibrary(lib, window);
    vyxstartupcmd_cmdStartupLibrary(lib, window);

    f = loginFields(lib);
    if (remembering && f.user)
        setIniValue(lastUserKey(lib), std::string(f.user, strnlen(f.user, f.userSize)));
    if (interactive)
        writeLastGroup(lib);
    return S_OK;
}

HRESULT vyxlogincmd_cmdLogout(DmCmd* /*cmd*/, HWND parent, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    writeLastGroup(lib);
    vyxstartupcmd_cmdCloseLibrary(lib, parent);
    return vyxlibmg_libraryLogout(lib);
}

HRESULT vyxlogincmd_cmdChangePassword(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib || !cmd || !isInteractive(cmd))
        return E_FAIL;
    const HWND window = ownerOr(parent);
    PasswordDialog dialog(lib, cmd);
    if (dialog.doModal(window) != plat::IDOK)
        return S_OK;
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kChangingPasswordText);
    // The library writes the record's error only when the change fails: an
    // error left from an earlier run of the record would refuse a change
    // that succeeded, and the session would keep the replaced password.
    std::memset(cmd->errorDesc, 0, sizeof cmd->errorDesc);
    vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 1, window, lib);
    const HRESULT code = static_cast<HRESULT>(wordAt(cmd, kCmdErrorCode));
    if (code == S_OK) {
        if (char* field = sessionPasswordField(lib)) {
            vyxutil_utlSafeStrcpy(field, kPasswordFieldSize, textAt(cmd, kNewPasswordField));
            vyxdsktpcmd_librarySetClientLib(lib, 0, nullptr);
        }
    }
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    // The typed passwords do not stay in the record once the library has them.
    std::memset(textAt(cmd, kOldPasswordField), 0, 2 * kPasswordFieldSize);
    return code;
}
