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

// Font descriptions of the version and title statics: a face name, a line
// break and a point size.
inline constexpr UINT kLoginVersionFont = 120;
inline constexpr UINT kLoginTitleFont = 121;

// The dialog is at least this large, in dialog units.
inline constexpr int kLoginDialogWidthDlu = 290;
inline constexpr int kLoginDialogHeightDlu = 110;

// Message strings of the dialogs.
inline constexpr UINT kLoginCaptionText = 8192;   // argument: the library name
inline constexpr UINT kUserMissingText = 8193;
inline constexpr UINT kPasswordMissingText = 8203;

// Makes the font of a font description string of QanRscs ("MS Sans Serif\n8"
// when the string is empty or missing): the face (31 characters at most),
// the point size as a character height on the screen, bold or not. 1 at once
// when the font is made already; 0, and no font, for a description without
// a line break.
int qanlogindlg_LoadFontFromRscId(plat::ControlFont& font, UINT stringId, bool bold);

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
    // Made at the first opening, kept for the dialog object's life.
    plat::ControlFont versionFont;
    plat::ControlFont titleFont;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void enlarge();
    void networkToggled();
    void refuse(UINT textId, int focusId);

    LoginDialogKind kind_;
};

} // namespace libmg
