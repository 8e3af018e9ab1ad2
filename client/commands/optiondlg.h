// client/commands/optiondlg.h — the option dialogs as models, for their entry
// functions and their tests. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <memory>
#include <string>

namespace clcmd {

// Templates and controls.
inline constexpr UINT kAuthenticateDialog = 8400;
inline constexpr int kAuthenticateApply = 8401;
inline constexpr int kAuthenticateCancel = 8402;
inline constexpr int kAuthenticateUser = 8404;
inline constexpr int kAuthenticatePassword = 8406;

inline constexpr UINT kLinkDialog = 8250;
inline constexpr int kLinkLink = 8251;
inline constexpr int kLinkNothing = 8252;
inline constexpr int kLinkList = 8253;
inline constexpr int kLinkPathLabel = 8254;
inline constexpr int kLinkPath = 8255;
inline constexpr int kLinkAdd = 8256;
inline constexpr int kLinkDelete = 8257;
inline constexpr int kLinkListLabel = 8258;
inline constexpr int kLinkLinkLabel = 8259;
inline constexpr int kLinkAddLabel = 8260;

inline constexpr UINT kCheckinDialog = 8150;
inline constexpr int kCheckinNothing = 8151;
inline constexpr int kCheckinCheckin = 8152;
inline constexpr int kCheckinUpdate = 8153;
inline constexpr int kCheckinCancelCheckout = 8154;
inline constexpr int kCheckinName = 8155;
inline constexpr int kCheckinPath = 8156;
inline constexpr int kCheckinId = 8157;
inline constexpr int kCheckinVersion = 8158;
inline constexpr int kCheckinOldSize = 8159;
inline constexpr int kCheckinOldTime = 8160;
inline constexpr int kCheckinNewSize = 8161;
inline constexpr int kCheckinNewTime = 8162;
inline constexpr int kCheckinText = 8163;
inline constexpr int kCheckinUnchanged = 8164;
inline constexpr int kCheckinDate = 8165;
inline constexpr int kCheckinTime = 8166;
inline constexpr int kCheckinTimeLabel = 8167;

inline constexpr UINT kAddDialog = 3420;
inline constexpr int kAddNothing = 3421;
inline constexpr int kAddAdd = 3422;
inline constexpr int kAddDelete = 3423;
inline constexpr int kAddFileName = 3424;
inline constexpr int kAddMessage = 3425;

inline constexpr UINT kConfirmationDialog = 8100;
inline constexpr int kConfirmationText = 8101;

inline constexpr UINT kSelectDialog = 8000;
inline constexpr int kSelectList = 8001;
inline constexpr int kSelectApply = 8002;
inline constexpr int kSelectDone = 8003;

inline constexpr UINT kRenameDialog = 8360;
inline constexpr int kRenameCurrent = 8361;
inline constexpr int kRenameNew = 8362;
inline constexpr int kRenameApply = 8363;

inline constexpr UINT kRevisionDialog = 8370;
inline constexpr int kRevisionEdit = 8370;

inline constexpr UINT kLaunchDialog = 8375;
inline constexpr int kLaunchCheckout = 8376;
inline constexpr int kLaunchCheckoutOpen = 8377;
inline constexpr int kLaunchNothing = 8378;

inline constexpr UINT kLibrarySelectDialog = 8350;
inline constexpr int kLibrarySelectList = 8351;
inline constexpr int kLibrarySelectPrompt = 8352;

UINT confirmationTextId(LONG cmdId) noexcept;

class AuthenticateDialog : public plat::Dialog {
public:
    AuthenticateDialog(const ClientLib* lib, LONG limitMode);
    HRESULT result = E_FAIL;
    int failures = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    void apply();
    const ClientLib* lib_;
    LONG limitMode_;
    std::string expectedUser_;
    std::string expectedPassword_;
};

class LinkToDocumentOptionsDialog : public plat::Dialog {
public:
    LinkToDocumentOptionsDialog();
    DocId* outDocId = nullptr;
    const utlVyxList* candidates = nullptr;
    const ClientLib* lib = nullptr;
    bool mayAddLocal = true;
    bool showDeleteLocal = false;
    bool mayLink = true;
    std::string localPath;
    int result = 3;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
};

class CheckinOptionsDialog : public plat::Dialog {
public:
    CheckinOptionsDialog();
    const DocId* docId = nullptr;
    const DmObj* profile = nullptr;
    std::string text;
    std::string localPath;
    LONG sizeAtCheckout = 0;
    LONG timeAtCheckout = 0;
    int result = 4;
    bool showCheckin = true;
    bool showCancelCheckout = true;
    bool showNothing = true;
    bool showUpdateLibrary = true;
    int defaultButton = kCheckinCheckin;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    void fillProfile();
};

class AddOptionsDialog : public plat::Dialog {
public:
    AddOptionsDialog();
    std::string fileName;
    std::string message;
    int result = 0;
    LONG reason = 0;
    bool showDelete = false;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};

class ConfirmationDialog : public plat::Dialog {
public:
    explicit ConfirmationDialog(LONG cmdId);

protected:
    bool onInitDialog() override;

private:
    LONG cmdId_;
};

class SelectFromListDialog : public plat::Dialog {
public:
    SelectFromListDialog();
    const utlVyxList* inList = nullptr;
    utlVyxList* outList = nullptr;
    LONG maximum = 1000;
    bool enableDone = true;
    std::string title;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    bool building_ = false;
};

class FileRenameDialog : public plat::Dialog {
public:
    FileRenameDialog();
    std::string currentName;
    std::string newName;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};

class RevVerifyDialog : public plat::Dialog {
public:
    RevVerifyDialog();
    std::string revision;
    bool editable = false;

protected:
    bool onInitDialog() override;
    void onOK() override;
};

class LaunchOptionDialog : public plat::Dialog {
public:
    LaunchOptionDialog();
    LONG result = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};

class LibrarySelectDialog : public plat::Dialog {
public:
    LibrarySelectDialog();
    std::string prompt;
    std::string current;
    const utlVyxList* libraries = nullptr;
    std::string chosen;

protected:
    bool onInitDialog() override;
    void onOK() override;
};

// The password dialog of the change-password command (template 1500); OK
// puts the old and new passwords, encrypted, into the command.
std::unique_ptr<plat::Dialog> makePasswordDialog(ClientLib* lib, DmCmd* cmd);

} // namespace clcmd
