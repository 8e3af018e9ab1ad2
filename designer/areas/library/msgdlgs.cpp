// designer/areas/library/msgdlgs.cpp — the error message settings editor:
// the error dialog's texts, the product errors of every error set with
// their user texts, the help page and the preview of an error.

#include "designer/areas/library/msgdlgs.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/session/session.h"
#include "core/objects/records/records.h"
#include "core/util/filedir.h"
#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clientdlgexports.h"
#include "platform/control.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kEmTitleBase = 25600;
constexpr UINT kEmTabBase = 25610;      // settings, messages, replication
constexpr UINT kEmColumnBase = 25620;   // number, user text, default text
constexpr UINT kEmStringNotHex = 40900;
// The low 16 bits, 0x4818 or 18456, are the message id that loadMessages looks up. The full value
// is compared as well, so that this number itself is still listed.
constexpr DWORD kEmNoTextMarker = 0x80044818u;
constexpr LONG kEmErrorSetCount = 10;
constexpr int kEmUserTextLimit = 511;
constexpr int kEmLabelLimit = 64;
constexpr int kEmTitleLimit = 256;
constexpr int kEmNumberDialogLimit = 256;
constexpr const char* kEmSupportPath = "/support/errcodes.html#";
// The support site of the error dialogs, shared with the client's own.
constexpr const char* kEmSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\Client";
constexpr const char* kEmSupportSiteSetting = "SupportSiteRoot";

// These values are tab indexes: showPage compares them with the tab control's selection, so they
// must follow the order in which onInitDialog adds the tabs.
enum EmPage { kEmSettingsPage, kEmMessagesPage, kEmReplicationPage };

const plat::DialogTemplate& errorMsgTemplate()
{
    // Built on the first call and shared by later dialogs. Which page a control belongs to is not
    // stated here; it follows from the id ranges that showPage walks.
    static const plat::DialogTemplate tpl{
        kErrorMsgDialog, "Error Messages",
        {
            {kEmTabs, ControlKind::kTab},
            {kEmNameLabel, ControlKind::kStatic, "Name:"},
            {kEmName, ControlKind::kEdit},
            {kEmDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kEmDescription, ControlKind::kEdit, "", st::kMultiline},
            {kEmTitleLabel, ControlKind::kStatic, "Dialog title:"},
            {kEmTitle, ControlKind::kEdit},
            {kEmNumberLabelLabel, ControlKind::kStatic, "Number label:"},
            {kEmNumberLabel, ControlKind::kEdit},
            {kEmMessageLabelLabel, ControlKind::kStatic, "Message label:"},
            {kEmMessageLabel, ControlKind::kEdit},
            {kEmDetailsLabel, ControlKind::kStatic, "Details button:"},
            {kEmDetails, ControlKind::kEdit},
            {kEmOkLabel, ControlKind::kStatic, "OK button:"},
            {kEmOk, ControlKind::kEdit},
            {kEmYesLabel, ControlKind::kStatic, "Yes button:"},
            {kEmYes, ControlKind::kEdit},
            {kEmNoLabel, ControlKind::kStatic, "No button:"},
            {kEmNo, ControlKind::kEdit},
            {kEmList, ControlKind::kListView, "", st::kMultiSelect},
            {kEmNumberFieldLabel, ControlKind::kStatic, "Number:"},
            {kEmNumberField, ControlKind::kEdit},
            {kEmTextLabel, ControlKind::kStatic, "User text:"},
            {kEmText, ControlKind::kEdit, "", st::kMultiline},
            {kEmApply, ControlKind::kButton, "Apply"},
            {kEmUseDefault, ControlKind::kButton, "Use Default"},
            {kEmClear, ControlKind::kButton, "Clear"},
            {kEmHelp, ControlKind::kButton, "Help..."},
            {kEmPreview, ControlKind::kButton, "Preview..."},
            {kEmSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kEmSource, ControlKind::kEdit, "", st::kReadOnly},
            {kEmTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kEmTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kEmCancel, ControlKind::kButton, "Cancel"},
            {kEmSave, ControlKind::kButton, "Save"},
        }};
    return tpl;
}

// The dialog texts' fields by control, in the order of the record.
char* dialogText(VyxErrorDialog& d, int id)
{
    // The pointer leads into the given struct and is valid only as long as that struct. The
    // callers pass ids from kEmTextControls without testing for null, so each id in that array
    // needs a case here.
    switch (id) {
    case kEmTitle: return d.achTitle;
    case kEmNumberLabel: return d.achErrNumberLabel;
    case kEmMessageLabel: return d.achErrMessageLabel;
    case kEmDetails: return d.achDetailsBtnLabel;
    case kEmOk: return d.achOKBtnLabel;
    case kEmYes: return d.achYESBtnLabel;
    case kEmNo: return d.achNOBtnLabel;
    default: return nullptr;
    }
}
// Setting limits, filling the controls and reading them back all loop over this array. A new text
// needs an entry here as well as a case in dialogText.
constexpr int kEmTextControls[] = {kEmTitle, kEmNumberLabel, kEmMessageLabel, kEmDetails, kEmOk, kEmYes, kEmNo};

std::string hexNumber(DWORD number)
{
    char text[16];
    // The width of 10 includes the "0x", so 0x2A becomes "0x0000002a". The same form is used in
    // the list's first column and in the help address, and parseHex reads it back.
    std::snprintf(text, sizeof text, "%#010x", number);
    return text;
}

std::optional<DWORD> parseHex(const std::string& typed)
{
    std::string digits = typed;
    // The prefix is removed only when something follows it. A bare "0x" keeps its x and is turned
    // down by the digit test below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Eight digits are the most a 32-bit number needs. The digit test also rejects signs and
    // blanks, which std::stoul would accept.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    // Cannot throw, since one to eight hexadecimal digits are left by now: "0x80044818" arrives as
    // "80044818" and gives 2147764248.
    return static_cast<DWORD>(std::stoul(digits, nullptr, 16));
}

// The small dialog that asks for an error number.
class ErrorNumberDialog : public plat::Dialog {
public:
    explicit ErrorNumberDialog(std::string preset)
        : Dialog(plat::DialogTemplate{kErrorNumberDialog, "Error Number",
                                      {{kEnNumber, ControlKind::kEdit},
                                       {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                       {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}},
                 vyxutil_utilGetLanguageDllHandle("QanRscs")),
          number(std::move(preset))
    {
    }
    // Holds the preset until OK is pressed and the typed text afterwards; Cancel leaves the preset
    // in place.
    std::string number;

protected:
    bool onInitDialog() override
    {
        control(kEnNumber)->setTextLimit(kEmNumberDialogLimit);
        setItemText(kEnNumber, number);
        return true;
    }
    void onOK() override
    {
        // Taken before the dialog ends, because askErrorNumber reads the member once doModal has
        // returned. The text is not checked here; errorHelpAddress does that.
        number = itemText(kEnNumber);
        endDialog(plat::IDOK);
    }
};

// A fresh configuration command of the library's type.
DmObj* newCommand(ClientLib* lib, LONG code)
{
    // The caller owns the command and releases it with vyxdmobj_ObjectAllocFree. Null means that
    // the allocation failed.
    DmObj* command = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&command, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr)))
        return nullptr;
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdCode) = code;
    return command;
}

} // namespace

std::optional<std::string> errorHelpAddress(const std::string& root, const std::string& typed)
{
    // The number is parsed and formatted again, so "80044818" and "0x80044818" lead to the same
    // address. The path starts with a slash, so the root is expected without one at its end.
    const std::optional<DWORD> number = parseHex(typed);
    if (root.empty() || !number)
        return std::nullopt;
    return root + kEmSupportPath + hexNumber(*number);
}

int askErrorNumber(std::string& number, plat::HWND owner)
{
    // The dialog works on its own copy, so the caller's text changes only on OK.
    ErrorNumberDialog ask(number);
    const int answer = ask.doModal(owner);
    if (answer == plat::IDOK)
        number = ask.number;
    return answer;
}

// ---- Error message settings ------------------------------------------------------------------

ErrorMsgDialog::ErrorMsgDialog(ClientLib* lib, ErrorMsgCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(errorMsgTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), lib_(lib), record_(record),
      mode_(mode), oldName_(std::move(oldName))
{
}

ErrorMsgDialog::~ErrorMsgDialog()
{
    // The name is empty when no temporary folder could be created, and then there is nothing to
    // remove. The error_code overload keeps a failed removal from throwing out of the destructor.
    // Files in this folder are usable only while the dialog exists.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool ErrorMsgDialog::onInitDialog()
{
    // The folder comes first because the read command below takes it as its working folder, and
    // save later hands it to vyxdmerror_initializeFile.
    char folder[261] = {};
    if (SUCCEEDED(vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, "errmsg")))
        folder_ = folder;
    ActiveLibrary active(lib_);
    setTitle(editorTitle(kEmTitleBase, mode_, "Error Messages"));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kEmName)->handle(), lib_->session.hdr.libType);
    control(kEmDescription)->setTextLimit(kEmTitleLimit);
    control(kEmTitle)->setTextLimit(kEmTitleLimit);
    for (int id : kEmTextControls)
        if (id != kEmTitle)
            control(id)->setTextLimit(kEmLabelLimit);
    control(kEmText)->setTextLimit(kEmUserTextLimit);
    plat::Control* list = control(kEmList);
    // The column positions are fixed for the whole class: 0 is the number, 1 the user text and 2
    // the default text.
    for (UINT c = 0; c < 3; ++c)
        list->addColumn(editorString(kEmColumnBase + c, "Column"));
    sizeColumnsToHeaders(list);
    // In the new mode nothing is read and the text controls start empty. The other modes, viewing
    // included, load the stored object first.
    if (mode_ != kModeNew) {
        DmObj* command = newCommand(lib_, vyxDmCfgCmdRead);
        // Stays false both when the command cannot be allocated and when it fails, so one test
        // below covers the two cases.
        bool read = false;
        if (command) {
            *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdDocumentFlag) = 1;
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kCfgCmdWorkingFolder, 261, folder_.c_str());
            read = SUCCEEDED(vyxcfgutil_cfgobjCmd(nullptr, reinterpret_cast<DmObj*>(record_),
                                                  reinterpret_cast<CfgCmd*>(command), lib_, handle()));
            vyxdmobj_ObjectAllocFree(&command);
        }
        // Without the stored object there is nothing to edit, so the dialog closes as if
        // cancelled. The tabs and texts below are then never set up.
        if (!read) {
            endDialog(plat::IDCANCEL);
            return true;
        }
        // The dialog texts come from the error message file if it exists. Otherwise the path is
        // cleared, so loadMessages finds no file to take user texts from.
        const std::string file = fieldText(record_->hdr.achFilePath, sizeof record_->hdr.achFilePath);
        if (!file.empty() && std::filesystem::exists(file))
            vyxdmerror_readDialog(&record_->dialog, file.c_str());
        else
            record_->hdr.achFilePath[0] = '\0';
        setItemText(kEmName, record_->hdr.achName);
        setItemText(kEmDescription, fieldText(record_->achDescription, sizeof record_->achDescription));
        for (int id : kEmTextControls) {
            const char* text = dialogText(record_->dialog, id);
            setItemText(id, fieldText(text, id == kEmTitle ? kVyxErrorDialogTitleSize : kVyxErrorDialogLabelSize));
        }
    }
    // Decides whether the third tab is added. Without it the replication page cannot be selected,
    // and its controls stay hidden.
    replicated_ = (record_->hdr.dwFlags & kDmObjFlagStored) != 0;
    plat::Control* tabs = control(kEmTabs);
    tabs->addItem(editorString(kEmTabBase, "Settings"));
    tabs->addItem(editorString(kEmTabBase + 1, "Messages"));
    if (replicated_)
        tabs->addItem(editorString(kEmTabBase + 2, "Replication"));
    tabs->setSelection(0);
    setItemText(kEmSource, record_->cfg.achReplicatedFrom);
    setItemText(kEmTime, replicationTimeText(record_->cfg.lReplicatedTime));
    // An existing object keeps its name while it is modified. This has to precede showPage, which
    // disables the field again for viewing.
    enableControl(kEmName, mode_ != kModeModify);
    // Comes last because it reads the tab selection and, in view mode, must override the enabling
    // done before.
    showPage();
    return true;
}

void ErrorMsgDialog::showPage()
{
    const int page = control(kEmTabs)->selection();
    // The messages are loaded on the first visit to their page, not when the dialog opens, and
    // loaded_ keeps later visits from adding the rows again.
    if (page == kEmMessagesPage && !loaded_)
        loadMessages();
    // The three loops rely on the numbering in msgdlgs.h, where each page's controls form an
    // unbroken range of ids between the first and last one named here. A control numbered outside
    // its page's range would not be switched with it.
    for (int id = kEmNameLabel; id <= kEmNo; ++id)
        showControl(id, page == kEmSettingsPage);
    for (int id = kEmList; id <= kEmPreview; ++id)
        showControl(id, page == kEmMessagesPage);
    for (int id = kEmSourceLabel; id <= kEmTime; ++id)
        showControl(id, page == kEmReplicationPage);
    // Has to run before the view mode block, which then turns everything off regardless of the
    // selection.
    enableListActions();
    if (mode_ == kModeView) {
        // The range spans all three pages, so the list, Help and Preview are disabled too. Cancel
        // has an id below the range and stays usable, and the tabs are enabled so that the pages
        // can still be looked through.
        for (int id = kEmNameLabel; id <= kEmTime; ++id)
            enableControl(id, false);
        enableControl(plat::IDOK, false);
        enableControl(kEmSave, false);
        enableControl(kEmTabs, true);
    }
}

void ErrorMsgDialog::loadMessages()
{
    // A code whose text equals this one counts as having no text of its own.
    char marker[1024] = {};
    vyxdmmsg_messagesGetVyxMsgStringFromId(marker, sizeof marker, kEmNoTextMarker & 0xFFFFu);
    const std::string file = fieldText(record_->hdr.achFilePath, sizeof record_->hdr.achFilePath);
    const bool haveFile = !file.empty() && std::filesystem::exists(file);
    plat::Control* list = control(kEmList);
    for (LONG s = 0; s < kEmErrorSetCount; ++s) {
        // A set that cannot be read is skipped, and the remaining sets are still listed.
        VyxErrorSet set{};
        if (FAILED(vyxdmerror_readErrorSetByType(&set, s)))
            continue;
        // The first code itself is not listed. For example, a first code of 0x80040000 with a
        // count of 3 gives 0x80040001 to 0x80040003, and a count of 0 gives no rows.
        for (DWORD n = set.dwFirstCode + 1; n <= set.dwFirstCode + set.dwCodeCount; ++n) {
            char product[1024] = {};
            vyxdmmsg_messagesGetVyxMsgStringFromId(product, sizeof product, n & 0xFFFFu);
            // The first code without a text ends its set, not only its own row; the outer loop
            // then goes on with the next set.
            if (!product[0] || (n != kEmNoTextMarker && std::string(product) == marker))
                break;
            // Starts empty and stays so without a file, so the row shows a blank user text.
            char user[kVyxUserMessageMax + 1] = {};
            if (haveFile)
                vyxdmerror_readErrorByNumber(user, sizeof user, static_cast<HRESULT>(n), file.c_str());
            char shown[1024] = {};
            // The raw product text serves only for the test above. The list shows it in the format
            // of user texts, so that useDefault can offer it for editing.
            vyxdmerror_translateVyxMsgFmtToUserMsgFmt(shown, sizeof shown, static_cast<HRESULT>(n));
            // The number is also stored as the row's item data; applyText finds the row by it and
            // save writes the text under it.
            const int row = list->addItem(hexNumber(n), n);
            list->setItemText(row, 1, user);
            list->setItemText(row, 2, shown);
        }
    }
    widenColumnsToContents(list);
    loaded_ = true;
}

// One selected row enables Apply and Use Default, two or more enable Clear, and none leaves all
// three disabled. A single text is emptied by applying an empty one.
void ErrorMsgDialog::enableListActions()
{
    const std::size_t selected = control(kEmList)->selectedItems().size();
    const bool editable = mode_ != kModeView;
    enableControl(kEmApply, editable && selected == 1);
    enableControl(kEmUseDefault, editable && selected == 1);
    enableControl(kEmClear, editable && selected > 1);
}

void ErrorMsgDialog::applyText()
{
    // The number field decides the row, not the selection, so a number typed by hand works too.
    // Text that is not hexadecimal or a number that is not listed changes nothing.
    const std::optional<DWORD> number = parseHex(itemText(kEmNumberField));
    if (!number)
        return;
    plat::Control* list = control(kEmList);
    const int row = list->findItemData(*number);
    // Only the list is changed here; the file gets the text in save. Longer text is cut to 511
    // characters, the same limit as the edit control's.
    if (row >= 0)
        list->setItemText(row, 1, itemText(kEmText).substr(0, kEmUserTextLimit));
}

void ErrorMsgDialog::useDefault()
{
    const plat::Control* list = control(kEmList);
    const int row = list->selection();
    if (row < 0)
        return;
    // Fills the two fields only. The row keeps its user text until Apply is pressed.
    setItemText(kEmNumberField, list->itemText(row, 0));
    setItemText(kEmText, list->itemText(row, 2));
}

void ErrorMsgDialog::clearTexts()
{
    plat::Control* list = control(kEmList);
    // Blanks the user text column of the selected rows; save then writes an empty text for each of
    // them.
    for (int row : list->selectedItems())
        list->setItemText(row, 1, "");
}

void ErrorMsgDialog::help()
{
    const plat::Control* list = control(kEmList);
    const int row = list->selection();
    // The selected row's number is the preset. Before the Messages page has been opened the list
    // has no rows, so the number dialog starts empty.
    std::string number = row >= 0 ? list->itemText(row, 0) : std::string();
    if (askErrorNumber(number, handle()) != plat::IDOK || number.empty())
        return;
    const std::string root =
        plat::regReadText(plat::HKEY_LOCAL_MACHINE, kEmSettingsKey, kEmSupportSiteSetting).value_or("");
    const std::optional<std::string> address = errorHelpAddress(root, number);
    if (!address) {
        plat::messageBox(handle(),
                         editorString(kEmStringNotHex, "The error number must be a hexadecimal number."),
                         editorTitle(kEmTitleBase, mode_, "Error Messages"), plat::MB_ICONERROR);
        return;
    }
    vyxutil_fileExecuteURL(address->c_str(), nullptr);
}

VyxErrorDialog ErrorMsgDialog::typedDialog() const
{
    // Starts from the record's texts, so fields without a control keep their values. The result is
    // a copy, which lets preview show what is typed without changing the record.
    VyxErrorDialog d = record_->dialog;
    for (int id : kEmTextControls) {
        char* field = dialogText(d, id);
        // The title field is larger than the label fields, so the size has to be chosen by
        // control; the copy is bounded by it.
        vyxutil_utlSafeStrcpy(field, id == kEmTitle ? kVyxErrorDialogTitleSize : kVyxErrorDialogLabelSize,
                              itemText(id).c_str());
    }
    return d;
}

void ErrorMsgDialog::preview()
{
    // Needed only as the object to display and freed right after the call. Nothing is stored, so a
    // preview does not count as a save.
    DmObj* display = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&display, lib_->session.hdr.libType, vyxDmObjTypeErrorDisplay,
                                              nullptr)))
        return;
    const VyxErrorDialog texts = typedDialog();
    vyxclientdlg_DisplayError(reinterpret_cast<ErrorDisplay*>(display), &texts, 1);
    vyxdmobj_ObjectAllocFree(&display);
}

void ErrorMsgDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.kind == E::kSelectionChanged && e.controlId == kEmTabs) {
        showPage();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kEmList) {
        const plat::Control* list = control(kEmList);
        const std::vector<int> rows = list->selectedItems();
        // With several rows selected the fields keep their content. Selecting a single row
        // replaces it, including text that was typed but not applied.
        if (rows.size() == 1) {
            setItemText(kEmNumberField, list->itemText(rows[0], 0));
            setItemText(kEmText, list->itemText(rows[0], 1));
        }
        enableListActions();
    }
    // The base class gets every event, also those handled above.
    plat::Dialog::onEvent(e);
}

void ErrorMsgDialog::onCommand(UINT id)
{
    switch (id) {
    // Saves and leaves the dialog open, whether or not it worked. Only OK closes the dialog after
    // a save.
    case kEmSave: save(); return;
    case kEmCancel: endDialog(plat::IDCANCEL); return;
    case kEmApply: applyText(); return;
    case kEmUseDefault: useDefault(); return;
    case kEmClear: clearTexts(); return;
    case kEmHelp: help(); return;
    case kEmPreview: preview(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void ErrorMsgDialog::onOK()
{
    // If saving fails the dialog stays open with everything typed still in place.
    if (mode_ != kModeView && save())
        endDialog(plat::IDOK);
}

// The stored ShowDetails setting is kept: the editor offers no control for it.
bool ErrorMsgDialog::save()
{
    // Tested here as well as in onOK, because the Save command and outside callers reach this
    // method directly.
    if (mode_ == kModeView)
        return false;
    std::string name;
    // Nothing in the record has been touched up to here, so a refused name leaves it as it was.
    if (!nameToStore(name, itemText(kEmName), handle()))
        return false;
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(record_->achDescription, sizeof record_->achDescription, itemText(kEmDescription).c_str());
    record_->dialog = typedDialog();
    if (FAILED(vyxdmerror_initializeFile(record_->hdr.achFilePath, reinterpret_cast<DmObj*>(record_),
                                         folder_.c_str())))
        return false;
    // Copied only after vyxdmerror_initializeFile has run, since that call is handed the record's
    // path field. Both kinds of writes below go to this file.
    const std::string file = record_->hdr.achFilePath;
    vyxdmerror_writeDialog(&record_->dialog, file.c_str());
    if (loaded_) {
        const plat::Control* list = control(kEmList);
        // Each row is written, also one with an empty user text, so that a cleared text replaces
        // an earlier one.
        for (int row = 0; row < list->itemCount(); ++row)
            vyxdmerror_writeError(list->itemText(row, 1).c_str(), static_cast<HRESULT>(list->itemData(row)),
                                  file.c_str());
    }
    // Set before the store call, so that the record goes out with the flag. The file has to be
    // complete by then too.
    record_->hdr.dwFlags |= kDmObjFlagHasFile;
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    // Never reset: Save followed by Cancel still counts as stored, and runErrorMsgEditor reports a
    // new object. A failed attempt leaves the earlier value.
    stored_ = true;
    return true;
}

} // namespace cfglb
