// library/logindlg.cpp — the login dialogs of the three library types.

#include "library/logindlg.h"

#include "core/util/vyxutil.h"
#include "library/libmginternal.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace libmg {

namespace {

// The numbers shown in the version texts.
constexpr int kVersionNumbers[] = {8, 3, 0, 61};
constexpr UINT kVersionFormat = 122;
constexpr UINT kVersionFormat2 = 123;
constexpr UINT kTitleText = 14700;
constexpr std::size_t kUserChars = 256;
constexpr std::size_t kPasswordChars = 64;
constexpr std::size_t kGroupChars = 256;
constexpr std::size_t kPasswordFieldSize = 145;
constexpr const char* kDefaultFontText = "MS Sans Serif\n8";
constexpr std::size_t kFaceChars = 31;
constexpr int kScreenPixelsPerInch = 96;
// Dialog units of the dialogs' own font (8-point MS Sans Serif on that
// screen): a character cell of 6 x 13 pixels is 4 x 8 units.
constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 13;
constexpr int kEnlargeSlack = 3;   // pixels

// a × b ÷ c rounded to the nearest whole number, halves away from zero.
int mulDivRounded(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

plat::DialogTemplate loginTemplate(LoginDialogKind kind)
{
    using plat::ControlKind;
    const UINT id = kind == LoginDialogKind::kBrixom      ? kBrixomLoginDialog
                    : kind == LoginDialogKind::kVelcorDoc ? kVelcorDocLoginDialog
                                                          : kHoldfastLoginDialog;
    std::vector<plat::ControlTemplate> controls = {
        {kLoginTitleStatic, ControlKind::kStatic},
        {kLoginVersionStatic, ControlKind::kStatic},
        {kLoginVersionStatic2, ControlKind::kStatic},
    };
    if (kind == LoginDialogKind::kBrixom)
        controls.push_back({kLoginNetworkCheck, ControlKind::kCheckBox, "Network login"});
    controls.push_back({kLoginUserEdit - 10000, ControlKind::kStatic, "User name:"});
    controls.push_back({kLoginUserEdit, ControlKind::kEdit});
    controls.push_back({kLoginPasswordEdit - 10000, ControlKind::kStatic, "Password:"});
    controls.push_back({kLoginPasswordEdit, ControlKind::kEdit, {}, plat::style::kPassword});
    controls.push_back({plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton});
    controls.push_back({plat::IDCANCEL, ControlKind::kButton, "Cancel"});
    return plat::DialogTemplate(id, "Login", std::move(controls));
}

std::string versionText(UINT id)
{
    return resourceText(id, {kVersionNumbers[0], kVersionNumbers[1], kVersionNumbers[2], kVersionNumbers[3]});
}

std::string cut(std::string text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

} // namespace

int qanlogindlg_LoadFontFromRscId(plat::ControlFont& font, UINT stringId, bool bold)
{
    if (!font.face.empty())
        return 1;
    std::string description = resourceText(stringId);
    if (description.empty())
        description = kDefaultFontText;
    const std::size_t lineBreak = description.find('\n');
    if (lineBreak == std::string::npos)
        return 0;
    const int points = std::atoi(description.c_str() + lineBreak + 1);
    plat::ControlFont made;
    made.face = cut(description.substr(0, lineBreak), kFaceChars);
    made.height = -mulDivRounded(points, kScreenPixelsPerInch, 72);
    made.weight = bold ? 700 : 400;
    if (made.face.empty())
        return 0;
    font = std::move(made);
    return 1;
}

LoginDialog::LoginDialog(LoginDialogKind kind) : Dialog(loginTemplate(kind)), kind_(kind) {}

void LoginDialog::enlarge()
{
    const int width = mulDivRounded(kLoginDialogWidthDlu, kDialogBaseX, 4);
    const int height = mulDivRounded(kLoginDialogHeightDlu, kDialogBaseY, 8);
    plat::Rect r = rect();
    if (r.width >= width - kEnlargeSlack && r.height >= height - kEnlargeSlack)
        return;
    r.width = std::max(r.width, width);
    r.height = std::max(r.height, height);
    move(r);
}

bool LoginDialog::onInitDialog()
{
    enlarge();
    if (kind_ != LoginDialogKind::kBrixom && qanlogindlg_LoadFontFromRscId(versionFont, kLoginVersionFont, true))
        if (plat::Control* version = control(kLoginVersionStatic))
            version->setFont(versionFont);
    if (qanlogindlg_LoadFontFromRscId(titleFont, kLoginTitleFont, true))
        if (plat::Control* title = control(kLoginTitleStatic))
            title->setFont(titleFont);
    setItemText(kLoginVersionStatic, versionText(kVersionFormat));
    setItemText(kLoginTitleStatic, resourceText(kTitleText));
    setItemText(kLoginVersionStatic2, versionText(kVersionFormat2));
    caption = resourceText(kLoginCaptionText, {libraryName});
    setTitle(caption);

    password.clear();
    setItemText(kLoginUserEdit, user);
    setItemText(kLoginPasswordEdit, "");
    const bool brixom = kind_ == LoginDialogKind::kBrixom;
    if (brixom) {
        enableControl(kLoginNetworkCheck, networkOffered);
        setChecked(kLoginNetworkCheck, networkChosen ? 1 : 0);
        enableControl(kLoginUserEdit, !networkChosen);
        enableControl(kLoginPasswordEdit, !networkChosen);
        if (networkChosen)
            setFocus(kLoginNetworkCheck);
    }
    bringToTop();
    if (!user.empty() && !(brixom && networkChosen)) {
        setFocus(kLoginPasswordEdit);
        return false;
    }
    return !(brixom && networkChosen);
}

void LoginDialog::onEvent(const plat::ControlEvent& event)
{
    if (kind_ == LoginDialogKind::kBrixom && event.controlId == kLoginNetworkCheck &&
        event.kind == plat::ControlEvent::kClicked)
        networkToggled();
    Dialog::onEvent(event);
}

void LoginDialog::networkToggled()
{
    const bool network = isChecked(kLoginNetworkCheck) == 1;
    enableControl(kLoginUserEdit, !network);
    enableControl(kLoginPasswordEdit, !network);
    if (!network)
        setFocus(kLoginUserEdit);
}

void LoginDialog::refuse(UINT textId, int focusId)
{
    UINT type = plat::MB_OK | plat::MB_ICONINFORMATION;
    if (vyxutil_utilIsCurrentLanguageRTL())
        type |= plat::MB_RTLREADING | plat::MB_RIGHT;
    plat::messageBox(handle(), resourceText(textId), caption, type);
    setFocus(focusId);
}

void LoginDialog::onOK()
{
    const bool brixom = kind_ == LoginDialogKind::kBrixom;
    if (brixom)
        networkChosen = isChecked(kLoginNetworkCheck) == 1;
    const std::string typedUser = cut(itemText(kLoginUserEdit), kUserChars);
    if (typedUser.empty() && !(brixom && networkChosen)) {
        refuse(kUserMissingText, kLoginUserEdit);
        return;
    }
    std::string typed = cut(itemText(kLoginPasswordEdit), kPasswordChars);
    char field[kPasswordFieldSize] = {};
    encryptPassword(field, sizeof field, typed);
    std::memset(typed.data(), 0, typed.size());
    if (kind_ == LoginDialogKind::kHoldfast && itemText(kLoginPasswordEdit).empty()) {
        refuse(kPasswordMissingText, kLoginPasswordEdit);
        return;
    }
    user = typedUser;
    password.assign(field, strnlen(field, sizeof field));
    const std::string key = "LastGroup_" + libraryName + "_" + user;
    group = cut(services().desktopIniValue("Library", key.c_str()), kGroupChars);
    endDialog(plat::IDOK);
}

} // namespace libmg
