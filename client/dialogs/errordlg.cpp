// client/dialogs/errordlg.cpp — the error dialog: one error with its number,
// its text, the buttons that close it and a link to the support page of
// product error numbers.

#include "client/dialogs/clientdlg.h"

#include "client/dialogs/dlginternal.h"
#include "client/dialogs/libraryfields.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/fileprogram.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "platform/errorinfo.h"
#include "platform/registry.h"
#include "platform/systemtext.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace cldlg {

namespace {

using plat::ControlKind;

constexpr UINT kErrorTemplate = 13760;
constexpr int kNumberLabel = 13761;
constexpr int kNumber = 13762;
constexpr int kMessageLabel = 13763;
constexpr int kMessage = 13764;
constexpr int kSupportLink = 13765;
constexpr int kOkButton = 13766;
constexpr int kYesButton = 13767;
constexpr int kNoButton = 13768;
constexpr int kDetailsButton = 13769;

// Byte offsets into the display record, reached with fieldAt and setFieldAt instead of named
// members; both have to follow the record's layout.
constexpr std::size_t kDisplayOwner = 1360;
constexpr std::size_t kDisplayLibrary = 1364;
constexpr std::size_t kClientCfgErrorMsgCfgName = 21192;
constexpr std::size_t kUserMessageSize = 1024;
// Ends in '#' because the error number is appended directly, so the number becomes the anchor on
// the page.
constexpr const char* kSupportPath = "/support/errcodes.html#";
// The installation's settings of the client dialogs.
constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\Client";
constexpr const char* kSupportSiteSetting = "SupportSiteRoot";

const plat::DialogTemplate kErrorDialogTemplate{
    kErrorTemplate,
    "Error",
    {
        {kNumberLabel, ControlKind::kStatic, "Error number:", 0, kNumberLabel},
        {kNumber, ControlKind::kEdit, "", plat::style::kReadOnly},
        {kMessageLabel, ControlKind::kStatic, "Message:", 0, kMessageLabel},
        {kMessage, ControlKind::kEdit, "", plat::style::kReadOnly | plat::style::kMultiline},
        {kSupportLink, ControlKind::kButton, "Support page", 0, kSupportLink},
        {kOkButton, ControlKind::kButton, "OK", plat::style::kDefaultButton, kOkButton},
        {kYesButton, ControlKind::kButton, "Yes", plat::style::kHidden, kYesButton},
        {kNoButton, ControlKind::kButton, "No", plat::style::kHidden, kNoButton},
        {kDetailsButton, ControlKind::kButton, "Details", plat::style::kHidden, kDetailsButton},
    },
    kErrorTemplate};

// A product error: facility 4 and a low word from 0x4800 to 0x53FF.
bool isProductError(HRESULT code)
{
    // The mask drops the severity bits, so success codes of the same range pass too. 0x80044800
    // gives facility 4 and low word 0x4800 and is accepted; 0x80070005 gives facility 7 and is
    // not, and 0x80044005 fails on its low word.
    const DWORD c = static_cast<DWORD>(code);
    const DWORD facility = (c >> 16) & 0x1FFF;
    const DWORD low = c & 0xFFFF;
    return facility == 4 && low >= 0x4800 && low <= 0x53FF;
}

std::string displayNumber(DWORD number)
{
    // Cleared first, so the result is an empty string if the formatter writes nothing. The number
    // is passed as an array of one.
    char text[16] = {};
    vyxdmerror_numberToDisplayString(text, &number, 1);
    return text;
}

std::string decimal(LONG n)
{
    return std::to_string(n);
}

std::string hexadecimal(LONG n)
{
    // Eight digits at most plus the terminator, so 16 bytes are enough. The cast prints a negative
    // code by its bits: -2147024891 becomes "80070005", without a prefix.
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(n));
    return text;
}

std::string supportSiteRoot()
{
    // A missing value reads as an empty root, which both hides the link when the dialog opens and
    // makes a click on it do nothing.
    return plat::regReadText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, kSupportSiteSetting).value_or("");
}

// The number the support link names; empty when none.
std::string linkNumber(const VyxErrorBlock& e)
{
    // A product record whose code lies outside the product range gets no link number, although the
    // dialog still shows its number in the number field.
    if (e.dwSource == kVyxErrorSourceProduct)
        return isProductError(e.hrCode) ? displayNumber(static_cast<DWORD>(e.hrCode)) : std::string();
    // These cases have to format the number as onInitDialog does, so that the page opened is the
    // one for the number the user reads.
    switch (e.dwSource) {
    case kVyxErrorSourceComponent2: return displayNumber(static_cast<DWORD>(e.lNativeCode));
    case kVyxErrorSourceSystem:
        return e.system.dwHexNumber ? hexadecimal(e.lNativeCode) : decimal(e.lNativeCode);
    case kVyxErrorSourceComponent1:
    case kVyxErrorSourceComponent3: return decimal(e.lNativeCode);
    default: return {};
    }
}

// The modal window for one error. It borrows the display record, the message configuration and the
// texts, so all three must outlive doModal(); only the cause is its own copy. onInitDialog() fills
// the controls once, and the button pressed is left in resultCode for the caller to read
// afterwards.
class ErrorDialog : public plat::Dialog {
public:
    // cause: the words of the failure behind a product error, shown after
    // its message unless the message holds them already.
    ErrorDialog(ErrorDisplay* display, const DmObj* messageCfg, const VyxErrorDialog* texts, bool textsOnly,
                std::string cause = {})
        : Dialog(kErrorDialogTemplate, resources()), display_(display), messageCfg_(messageCfg), texts_(texts),
          textsOnly_(textsOnly), cause_(std::move(cause))
    {
    }
    // Stays 0 when the dialog ends by a way other than finish().
    LONG resultCode = 0;

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        showControl(kDetailsButton, false);
        if (texts_) {
            auto set = [&](int id, const char* value) {
                // An empty text leaves the template's own label in place, so a partly filled or
                // wholly empty set of texts still gives a readable dialog.
                if (value[0])
                    setItemText(id, value);
            };
            if (texts_->achTitle[0])
                setTitle(texts_->achTitle);
            set(kNumberLabel, texts_->achErrNumberLabel);
            set(kMessageLabel, texts_->achErrMessageLabel);
            set(kOkButton, texts_->achOKBtnLabel);
            set(kYesButton, texts_->achYESBtnLabel);
            set(kNoButton, texts_->achNOBtnLabel);
            // The test above is on the pointer, not the contents: even a set of empty texts hides
            // the link and leaves the support site unread.
            showControl(kSupportLink, false);
        } else if (supportSiteRoot().empty()) {
            showControl(kSupportLink, false);   // no support site is configured here
        }
        // Labels and buttons are set by now; the number and message fields stay empty.
        if (textsOnly_ || !display_)
            return true;
        const VyxErrorBlock& e = display_->errorDesc;
        std::string number, message;
        // Source and code range must both fit. A product source with another code goes to the else
        // branch, matches no case there and arrives at the later steps with number and message
        // empty.
        if (e.dwSource == kVyxErrorSourceProduct && isProductError(e.hrCode)) {
            char text[kUserMessageSize + 1] = {};
            // The configured file's wording is used only on S_OK; any other result, or an empty
            // text, falls back to the product's own message below.
            if (messageCfg_ && messageCfg_->hdr.achFilePath[0] &&
                vyxdmerror_formatUserMsg(text, sizeof text, messageCfg_->hdr.achFilePath, &e) == S_OK)
                message = text;
            if (message.empty()) {
                char product[2048] = {};
                vyxdmerror_formatVyxMsg(product, sizeof product, &e);
                message = product;
            }
            number = displayNumber(static_cast<DWORD>(e.hrCode));
            // The cause may already be in the message, because the formatter can receive it as an
            // argument. The search keeps it from being shown twice; otherwise it follows after a
            // blank line.
            if (!cause_.empty() && message.find(cause_) == std::string::npos)
                message += (message.empty() ? "" : "\r\n\r\n") + cause_;
        } else {
            switch (e.dwSource) {
            case kVyxErrorSourceComponent1:
            case kVyxErrorSourceComponent3:
                number = decimal(e.lNativeCode);
                // strnlen stops at the array's end, so a text that fills the array without a
                // terminator is still read within bounds.
                message = std::string(e.achText, strnlen(e.achText, sizeof e.achText));
                break;
            case kVyxErrorSourceComponent2:
                number = displayNumber(static_cast<DWORD>(e.lNativeCode));
                message = std::string(e.achText, strnlen(e.achText, sizeof e.achText));
                break;
            case kVyxErrorSourceSystem:
                number = e.system.dwHexNumber ? hexadecimal(e.lNativeCode) : decimal(e.lNativeCode);
                message = std::string(e.system.achText, strnlen(e.system.achText, sizeof e.system.achText));
                break;
            default: break;
            }
        }
        // Only failure codes get this sentence; a product record with a success code outside the
        // range goes on to the general failure below.
        if (message.empty() && e.dwSource == kVyxErrorSourceProduct && FAILED(e.hrCode) &&
            !isProductError(e.hrCode)) {
            // A code no one has words for: a sentence naming it, not the
            // general failure's number in its place.
            char text[kUserMessageSize + 1] = {};
            vyxdmmsg_messagesRscSNPrintf(text, sizeof text, VYXDMMSG_IDS_ERROR_NO_TEXT, static_cast<DWORD>(e.hrCode));
            message = text;
            number = displayNumber(static_cast<DWORD>(e.hrCode));
            // The system's words for a code it has them for (a file name too
            // long, say), after the sentence.
            std::string system = plat::systemErrorText(static_cast<DWORD>(e.hrCode));
            // System texts usually end in a line break, which would leave an empty line at the end
            // of the message field.
            while (!system.empty() && (system.back() == '\n' || system.back() == '\r'))
                system.pop_back();
            if (!system.empty())
                message += " " + system;
        }
        if (message.empty()) {
            // The general failure stands in for a record without a usable message.
            VyxErrorBlock fallback{};
            fallback.hrCode = VYX_E_GENERAL_FAILURE;
            char product[2048] = {};
            vyxdmerror_formatVyxMsg(product, sizeof product, &fallback);
            message = product;
            // A number found earlier is kept: a Component1 record with native code 5 and no text
            // shows 5 beside the general failure's words.
            if (number.empty())
                number = displayNumber(static_cast<DWORD>(VYX_E_GENERAL_FAILURE));
        }
        setItemText(kMessage, message);
        setItemText(kNumber, number);
        return true;
    }

    void onCommand(UINT id) override
    {
        switch (static_cast<int>(id)) {
        case kOkButton: return finish(kErrorDlgOk);
        case kYesButton: return finish(kErrorDlgYes);
        case kNoButton: return finish(kErrorDlgNo);
        case kSupportLink: {
            // Opening the page does not close the dialog: this case returns without finish(), and
            // the user still has to answer.
            const std::string number = display_ ? linkNumber(display_->errorDesc) : std::string();
            const std::string root = supportSiteRoot();
            if (!number.empty() && !root.empty())
                vyxutil_fileExecuteURL(root.c_str(), (std::string(kSupportPath) + number).c_str());
            return;
        }
        default: Dialog::onCommand(id);
        }
    }

private:
    void finish(LONG code)
    {
        // endDialog gets IDOK for every button, so the choice travels only in resultCode.
        resultCode = code;
        endDialog(plat::IDOK);
    }

    ErrorDisplay* display_;
    const DmObj* messageCfg_;
    const VyxErrorDialog* texts_;
    bool textsOnly_;
    std::string cause_;
};

} // namespace

ClientLib* errorDisplayLibrary(const ErrorDisplay& display)
{
    // The pointer is only lent: the slot in the record keeps it.
    return fieldAt<plat::Slot<ClientLib>>(&display, kDisplayLibrary).get();
}

void setErrorDisplayLibrary(ErrorDisplay& display, ClientLib* lib)
{
    // The slot's earlier content is let go before the new pointer is written over it. Passing null
    // empties the slot.
    fieldAt<plat::Slot<ClientLib>>(&display, kDisplayLibrary).release();
    setFieldAt(&display, kDisplayLibrary, plat::Slot<ClientLib>::adopt(lib));
}

} // namespace cldlg

using namespace cldlg;

namespace {

// The shared path of both entry points: finds the owner window and the library's configured texts,
// runs the dialog and returns its result code. Exceptions end here and are reported as
// kErrorDlgClosed.
LONG displayError(ErrorDisplay* display, const VyxErrorDialog* texts, LONG textsOnly, std::string cause)
{
    try {
        plat::HWND owner = display ? fieldAt<plat::HWND>(display, kDisplayOwner) : plat::HWND{};
        // Without a window from the caller, the active one becomes the owner, so the dialog is
        // still modal to something the user sees.
        if (!owner)
            owner = plat::activeWindow();
        ClientLib* lib = display ? errorDisplayLibrary(*display) : nullptr;
        DmObj* messageCfg = nullptr;
        VyxErrorDialog configured{};
        // Texts from the caller win over the library's configuration. With neither texts nor a
        // library, messageCfg stays null, the template's labels stand and the link depends on the
        // support site setting.
        if (!texts && lib) {
            // The library's error message configuration replaces the texts.
            vyxdmobj_ObjectAllocInitialize(&messageCfg, lib->session.hdr.libType, vyxDmObjTypeErrorMsgCfg, nullptr);
            // The client configuration is read only for the name of the error message
            // configuration. That name is copied out before the object is freed, and stays empty
            // if there is no object to read.
            DmObj* clientCfg = nullptr;
            vyxdmobj_ObjectAllocInitialize(&clientCfg, lib->session.hdr.libType, vyxDmObjTypeClientCfg, nullptr);
            char name[65] = {};
            if (clientCfg) {
                callClientCommands(
                    QAN_EXPORT_NAME(vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache), [&](auto read) {
                        read(clientCfg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lib);
                    });
                copyText(name, sizeof name, textAt(clientCfg, kClientCfgErrorMsgCfgName));
                vyxdmobj_ObjectAllocFree(&clientCfg);
            }
            // Each test guards the next: without a name there is nothing to look up, and without a
            // file path there is no dialog description to read. The same object later supplies the
            // wording of product messages.
            if (messageCfg && name[0] &&
                vyxcache_clientReadObject(messageCfg, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                          lib->session.achSOAPServerURL, vyxDmObjTypeErrorMsgCfg, name) == S_OK &&
                messageCfg->hdr.achFilePath[0])
                vyxdmerror_readDialog(&configured, messageCfg->hdr.achFilePath);
            texts = &configured;   // empty texts when the configuration could not be had
        }
        ErrorDialog dialog(display, messageCfg, texts, textsOnly != 0, std::move(cause));
        dialog.doModal(owner);
        // Freed only after doModal(), because the dialog takes the message file's path from it
        // while opening.
        vyxdmobj_ObjectAllocFree(&messageCfg);
        return dialog.resultCode;
    } catch (...) {
        return kErrorDlgClosed;
    }
}

} // namespace

LONG vyxclientdlg_DisplayError(ErrorDisplay* display, const VyxErrorDialog* texts, LONG textsOnly)
{
    // A caller with its own record has no separate cause to add; whatever is to be shown must
    // already be in the record.
    return displayError(display, texts, textsOnly, {});
}

LONG vyxclientdlg_FillOutAndDisplayError(HRESULT code, HRESULT windowsError, ClientLib* lib, plat::HWND owner,
                                         const void* arg1, const void* arg2, const void* arg3, const void* arg4,
                                         const void* arg5)
{
    // Builds a temporary record and shows it. Product codes are formatted with the caller's
    // arguments plus the underlying error; other codes are shown with the best text found for
    // them. If the record cannot be allocated, nothing is shown.
    try {
        DmObj* record = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeNone, vyxDmObjTypeErrorDisplay, nullptr)))
            return kErrorDlgClosed;
        // Frees the record on each way out from here, exceptions included.
        std::unique_ptr<DmObj, void (*)(DmObj*)> guard(record, [](DmObj* r) { vyxdmobj_ObjectAllocFree(&r); });
        auto* display = reinterpret_cast<ErrorDisplay*>(record);
        setFieldAt(display, kDisplayOwner, owner);
        setErrorDisplayLibrary(*display, lib);
        const void* args[5] = {arg1, arg2, arg3, arg4, arg5};
        // The argument array holds pointers, so the number needs a variable that lives until
        // vyxdmerror_formatArgs has run.
        LONG windowsNumber = windowsError;
        std::string systemText;
        std::string cause;
        if (isProductError(code)) {
            // Only a failed HRESULT counts as a cause: 0x80070005 is negative and is used, while 0
            // or a plain 5 is ignored.
            if (windowsError < 0) {
                // What the failing part said of the cause (such as which
                // server did not answer, and why) before this computer's
                // text for its code; shown after the message.
                cause = trimmed(plat::takeErrorDescription());
                systemText = cause.empty() ? trimmed(plat::systemErrorText(static_cast<DWORD>(windowsError))) : cause;
                // From here both hold the same words: systemText feeds the message arguments, and
                // cause goes to the dialog, which adds it if the message did not use it.
                cause = systemText;
                if (!systemText.empty()) {
                    // The number and its text go to the first free argument places.
                    int free = 0;
                    // The first null ends the caller's arguments. With one argument given, free is
                    // 1, the number goes to place 1 and the text to place 2. With four given, only
                    // the number fits; with five, neither does.
                    while (free < 5 && args[free])
                        ++free;
                    if (free < 5)
                        args[free] = &windowsNumber;
                    if (free < 4)
                        args[free + 1] = systemText.c_str();
                }
            }
            vyxdmerror_formatArgs(&display->errorDesc, code, args[0], args[1], args[2], args[3], args[4]);
        } else {
            // What the server said of the failure, where it said something,
            // before this computer's text for the code.
            systemText = trimmed(plat::takeErrorDescription());
            char noAnswer[512];
            // Tried only when the failure left no description and a library is known. The buffer
            // is read only if the call reports that it has an answer.
            if (systemText.empty() && lib &&
                vyxcache_clientDescribeNoAnswer(noAnswer, sizeof noAnswer, code, lib->session.achVyxLibraryMachine,
                                                lib->session.achSOAPServerURL))
                systemText = noAnswer;   // the library's server, which no longer answers
            if (systemText.empty())
                systemText = trimmed(plat::systemErrorText(static_cast<DWORD>(code)));
            if (!systemText.empty()) {
                display->errorDesc.dwSource = kVyxErrorSourceSystem;
                // Shows the code in hexadecimal, the usual way to write an HRESULT: 80070005 and
                // not -2147024891.
                display->errorDesc.system.dwHexNumber = 1;
                display->errorDesc.lNativeCode = code;
                copyText(display->errorDesc.system.achText, kVyxErrorSystemTextSize, systemText.c_str());
            } else {
                display->errorDesc.hrCode = code;   // shown by its number, in a sentence
            }
        }
        const LONG result = displayError(display, nullptr, 0, std::move(cause));
        // The library belongs to the caller, so it is taken out of the record before the guard
        // frees it on return.
        setErrorDisplayLibrary(*display, nullptr);
        return result;
    } catch (...) {
        return kErrorDlgClosed;
    }
}
