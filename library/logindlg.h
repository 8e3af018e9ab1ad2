// library/logindlg.h — the login dialogs of the three library types: user
// name, password and (for Brixom libraries) network login. The password is
// encrypted as soon as OK is pressed; the group becomes the one the user last
// used in that library. Internal to QanLibMg.
#pragma once

#include "platform/window.h"

#include <string>

namespace libmg {

enum class LoginDialogKind { kBrixom, kVelcorDoc, kHoldfast };

// Template and control numbers.
inline constexpr UINT kBrixomLoginDialog = 15202;
inline constexpr UINT kVelcorDocLoginDialog = 15201;
inline constexpr UINT kHoldfastLoginDialog = 15200;
inline constexpr int kLoginNetworkCheck = 15210;
inline constexpr int kLoginUserEdit = 15211;
inline constexpr int kLoginPasswordEdit = 15212;
inline constexpr int kLoginVersionStatic = 15213;
inline constexpr int kLoginTitleStatic = 15214;
inline constexpr int kLoginVersionStatic2 = 15215;

// Message strings of the dialogs.
inline constexpr UINT kLoginCaptionText = 8192;   // argument: the library name
inline constexpr UINT kUserMissingText = 8193;
inline constexpr UINT kPasswordMissingText = 8203;

class LoginDialog : public plat::Dialog {
public:
    explicit LoginDialog(LoginDialogKind kind);

    // In before the dialog opens; user name, password, group and network
    // chosen are out after OK.
    std::string caption;
    std::string libraryName;
    std::string user;
    std::string password;   // the encrypted text of the typed password
    std::string group;
    bool networkOffered = false;   // Brixom only
    bool networkChosen = false;    // Brixom only

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void networkToggled();
    void refuse(UINT textId, int focusId);

    LoginDialogKind kind_;
};

} // namespace libmg
