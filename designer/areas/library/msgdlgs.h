// designer/areas/library/msgdlgs.h — the editor of a library's error
// message settings: the error dialog's texts and the user text of each
// product error, kept in the object's error message file. (Status message
// settings are edited with the named text editor, namedtextdlg.h.)
#pragma once

#include "core/objects/records/repocfgrecords.h"
#include "platform/window.h"

#include <optional>
#include <string>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kErrorMsgDialog = 25600;
inline constexpr UINT kErrorNumberDialog = 25730;

enum ErrorMsgControl : int {
    kEmTabs = 25605,
    kEmCancel = 25608,
    kEmSave = 25609,
    kEmNameLabel = 25650,
    kEmName = 25651,
    kEmDescriptionLabel = 25652,
    kEmDescription = 25653,
    kEmTitleLabel = 25654,
    kEmTitle = 25655,
    kEmNumberLabelLabel = 25656,
    kEmNumberLabel = 25657,
    kEmMessageLabelLabel = 25658,
    kEmMessageLabel = 25659,
    kEmDetailsLabel = 25660,
    kEmDetails = 25661,
    kEmOkLabel = 25662,
    kEmOk = 25663,
    kEmYesLabel = 25664,
    kEmYes = 25665,
    kEmNoLabel = 25666,
    kEmNo = 25667,
    kEmList = 25670,
    kEmNumberFieldLabel = 25671,
    kEmNumberField = 25672,
    kEmTextLabel = 25673,
    kEmText = 25674,
    kEmApply = 25675,
    kEmUseDefault = 25676,
    kEmClear = 25677,
    kEmHelp = 25678,
    kEmPreview = 25679,
    kEmSourceLabel = 25690,
    kEmSource = 25691,
    kEmTimeLabel = 25692,
    kEmTime = 25693,
    kEnNumber = 25731,
};

// The help address of an error number typed by a person: the support
// site's root, "/support/errcodes.html#" and the number as "0x" with eight
// hexadecimal digits. Nothing for an empty root or a text that is not a
// hexadecimal number of at most 32 bits (an optional "0x" before it).
std::optional<std::string> errorHelpAddress(const std::string& root, const std::string& typed);

// Asks for an error number (at most 256 characters), preset with number;
// IDOK with the typed text in number.
int askErrorNumber(std::string& number, plat::HWND owner);

class ErrorMsgDialog : public plat::Dialog {
public:
    ErrorMsgDialog(ClientLib* lib, ErrorMsgCfg* record, LONG mode, std::string oldName);
    ~ErrorMsgDialog() override;
    bool stored() const { return stored_; }
    bool messagesLoaded() const { return loaded_; }
    const std::string& folder() const { return folder_; }
    bool save();
    // Opens the help page of the number typed into the number dialog.
    void help();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showPage();
    void loadMessages();
    void enableListActions();
    void applyText();
    void useDefault();
    void clearTexts();
    void preview();
    VyxErrorDialog typedDialog() const;

    ClientLib* lib_;
    ErrorMsgCfg* record_;
    LONG mode_;
    std::string oldName_;
    std::string folder_;
    bool loaded_ = false;
    bool replicated_ = false;
    bool stored_ = false;
};


} // namespace cfglb
