// client/commands/optiondlg.cpp — the small decision dialogs of the document
// commands: authenticate, link to document, check-in options, add options,
// confirmation, select from list, new file name, revision number, launch
// option, and the library choice. Each entry function runs its dialog
// modally over the owner (the active window when none) and returns the
// choice.

#include "client/commands/optiondlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/encryption.h"
#include "core/util/file.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"

#include <algorithm>
#include <memory>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr int kAuthenticateLimit = 3;
constexpr UINT kAuthenticateFailedText = 8006;
constexpr UINT kAuthenticateGiveUpText = 8005;
constexpr UINT kAuthenticateCaption = 100;
constexpr UINT kUnknownValueText = 8365;
constexpr UINT kUnchangedText = 8366;
constexpr UINT kAddMessageText = 8360;
constexpr UINT kAddMarkupMessageText = 8361;
constexpr UINT kSelectColumnText = 8000;
constexpr UINT kLibraryColumnText = 8350;
constexpr UINT kSessionColumnText = 8351;
constexpr UINT kSessionOpenText = 8352;
constexpr UINT kNoSessionText = 8353;
constexpr UINT kLibraryPromptText = 8354;
constexpr LONG kMarkupReason = -5;

void closeStatusWindow()
{
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
}

void traceResult(const char* function, HRESULT result)
{
    plat::tracef(trace(), plat::kTraceData, "%s Return: %d", function, static_cast<int>(result));
}

std::string cut(std::string text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

std::string sessionUserName(const ClientLib* lib)
{
    std::string user, group;
    sessionUserAndGroup(lib, 64, user, group);
    return user;
}

std::string sessionPassword(const ClientLib* lib)
{
    const char* stored = nullptr;
    switch (libraryType(lib)) {
    case vyxLibTypeVelcorDoc: stored = lib->session.velcorDoc.achPassword; break;
    case vyxLibTypeBrixomDS: stored = lib->session.brixom.achPassword; break;
    case vyxLibTypeHoldfastMgr: stored = lib->session.holdfast.achPassword; break;
    default: return {};
    }
    char clear[kPasswordFieldSize + 16] = {};
    DWORD size = sizeof clear - 1;
    if (!stored[0] || !vyxutil_utlStringDecrypt(clear, &size, stored, nullptr, 0))
        return {};
    std::string out(clear, strnlen(clear, std::min<std::size_t>(size, 64)));
    std::fill(std::begin(clear), std::end(clear), '\0');
    return out;
}

} // namespace

namespace clcmd {

// ---- Authenticate ---------------------------------------------------------------------

const plat::DialogTemplate& authenticateTemplate()
{
    static const plat::DialogTemplate tpl{
        kAuthenticateDialog,
        "Confirm Your Identity",
        {
            {8403, ControlKind::kStatic, "User name:"},
            {kAuthenticateUser, ControlKind::kEdit},
            {8405, ControlKind::kStatic, "Password:"},
            {kAuthenticatePassword, ControlKind::kEdit, {}, style::kPassword},
            {kAuthenticateApply, ControlKind::kButton, "OK", style::kDefaultButton},
            {kAuthenticateCancel, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

AuthenticateDialog::AuthenticateDialog(const ClientLib* lib, LONG limitMode)
    : Dialog(authenticateTemplate(), resources()), lib_(lib), limitMode_(limitMode)
{
}

bool AuthenticateDialog::onInitDialog()
{
    centerOn(owner());
    expectedUser_ = cut(sessionUserName(lib_), 64);
    expectedPassword_ = sessionPassword(lib_);
    setItemText(kAuthenticateUser, expectedUser_);
    setFocus(kAuthenticatePassword);
    return false;
}

void AuthenticateDialog::onCommand(UINT id)
{
    if (id == kAuthenticateApply || id == plat::IDOK)
        apply();
    else if (id == kAuthenticateCancel || id == plat::IDCANCEL)
        endDialog(plat::IDCANCEL);
}

void AuthenticateDialog::apply()
{
    const std::string user = cut(itemText(kAuthenticateUser), 256);
    std::string password = cut(itemText(kAuthenticatePassword), 256);
    const bool same = user == expectedUser_ && password == expectedPassword_ && !expectedPassword_.empty();
    std::fill(password.begin(), password.end(), '\0');
    if (same) {
        result = S_OK;
        endDialog(plat::IDOK);
        return;
    }
    ++failures;
    if (limitMode_ != 1)
        return;
    if (failures <= kAuthenticateLimit) {
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONSTOP, kAuthenticateCaption,
                                   kAuthenticateFailedText);
        return;
    }
    plat::tracef(trace(), plat::kTraceError, "Authentication has failed after maximum number of trys.");
    vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONSTOP, kAuthenticateCaption,
                               kAuthenticateGiveUpText);
    endDialog(plat::IDCANCEL);
}

// ---- Link to document options ------------------------------------------------------------

const plat::DialogTemplate& linkTemplate()
{
    static const plat::DialogTemplate tpl{
        kLinkDialog,
        "Local File Referenced",
        {
            {kLinkPathLabel, ControlKind::kStatic, "Local file:"},
            {kLinkPath, ControlKind::kEdit, {}, style::kReadOnly},
            {kLinkListLabel, ControlKind::kStatic, "Library documents with this file:"},
            {kLinkList, ControlKind::kListView, {}, style::kMultiSelect},
            {kLinkLinkLabel, ControlKind::kStatic, "Link to the selected library version, or use the local file."},
            {kLinkAddLabel, ControlKind::kStatic, "The local file can be added to the library."},
            {kLinkLink, ControlKind::kButton, "Link"},
            {kLinkAdd, ControlKind::kButton, "Add Local"},
            {kLinkDelete, ControlKind::kButton, "Delete Local"},
            {kLinkNothing, ControlKind::kButton, "Do Nothing"},
        }};
    return tpl;
}

LinkToDocumentOptionsDialog::LinkToDocumentOptionsDialog() : Dialog(linkTemplate(), resources()) {}

bool LinkToDocumentOptionsDialog::onInitDialog()
{
    bringToTop();
    setItemText(kLinkPath, localPath);
    const bool canAdd = mayAddLocal && vyxutilcmd_checkFileExclusive(localPath.c_str(), 0, 0, 0) == S_OK;
    enableControl(kLinkAdd, canAdd);
    enableControl(kLinkAddLabel, canAdd);
    showControl(kLinkDelete, showDeleteLocal);
    const bool listed = mayLink && candidates && candidates->dwNumInList > 0;
    if (listed) {
        plat::Control* list = control(kLinkList);
        list->addColumn("Name");
        list->addColumn("Number");
        list->addColumn("Version");
        const auto* docs = static_cast<const DocId*>(candidates->pArray.get());
        for (DWORD i = 0; i < candidates->dwNumInList; ++i) {
            const int row = list->addItem(fieldText(&docs[i], offsetof(DocId, achDisplay1), 65), i);
            list->setItemText(row, 1, fieldText(&docs[i], offsetof(DocId, achDisplay2), 65));
            list->setItemText(row, 2, fieldText(&docs[i], offsetof(DocId, achDisplay3), 65));
        }
    } else {
        for (int id : {kLinkLinkLabel, kLinkList, kLinkLink, kLinkListLabel}) {
            enableControl(id, false);
            showControl(id, false);
        }
    }
    enableControl(kLinkLink, false);
    return true;
}

void LinkToDocumentOptionsDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kLinkList && event.kind == plat::ControlEvent::kSelectionChanged)
        enableControl(kLinkLink, control(kLinkList)->selection() >= 0);
    Dialog::onEvent(event);
}

void LinkToDocumentOptionsDialog::onCommand(UINT id)
{
    switch (id) {
    case kLinkLink: {
        if (!outDocId) {
            plat::tracef(trace(), plat::kTraceError, "'m_pDocId' = NULL.");
            return;
        }
        const std::vector<int> rows = control(kLinkList)->selectedItems();
        if (rows.size() != 1) {
            plat::tracef(trace(), plat::kTraceError, "'docIdList.dwNumInList' != '1'.");
            return;
        }
        const DWORD index = control(kLinkList)->itemData(rows.front());
        std::memcpy(outDocId, static_cast<const DocId*>(candidates->pArray.get()) + index, sizeof(DocId));
        result = 1;
        endDialog(plat::IDOK);
        return;
    }
    case kLinkAdd: result = 2; endDialog(plat::IDOK); return;
    case kLinkDelete: result = 4; endDialog(plat::IDOK); return;
    case kLinkNothing: result = 3; endDialog(plat::IDOK); return;
    default: Dialog::onCommand(id);
    }
}

// ---- Check-in options -----------------------------------------------------------------------

const plat::DialogTemplate& checkinTemplate()
{
    static const plat::DialogTemplate tpl{
        kCheckinDialog,
        "Checked-out Document",
        {
            {9155, ControlKind::kStatic, "Name:"},
            {kCheckinName, ControlKind::kEdit, {}, style::kReadOnly},
            {9156, ControlKind::kStatic, "Local file:"},
            {kCheckinPath, ControlKind::kEdit, {}, style::kReadOnly},
            {9157, ControlKind::kStatic, "Document id:"},
            {kCheckinId, ControlKind::kEdit, {}, style::kReadOnly},
            {9158, ControlKind::kStatic, "Version:"},
            {kCheckinVersion, ControlKind::kEdit, {}, style::kReadOnly},
            {9159, ControlKind::kStatic, "Size at check-out:"},
            {kCheckinOldSize, ControlKind::kEdit, {}, style::kReadOnly},
            {9160, ControlKind::kStatic, "Time at check-out:"},
            {kCheckinOldTime, ControlKind::kEdit, {}, style::kReadOnly},
            {9161, ControlKind::kStatic, "Size now:"},
            {kCheckinNewSize, ControlKind::kEdit, {}, style::kReadOnly},
            {9162, ControlKind::kStatic, "Time now:"},
            {kCheckinNewTime, ControlKind::kEdit, {}, style::kReadOnly},
            {9163, ControlKind::kStatic, "Note:"},
            {kCheckinText, ControlKind::kEdit, {}, style::kReadOnly},
            {9165, ControlKind::kStatic, "Checked out on:"},
            {kCheckinDate, ControlKind::kEdit, {}, style::kReadOnly},
            {kCheckinTimeLabel, ControlKind::kStatic, "at:"},
            {kCheckinTime, ControlKind::kEdit, {}, style::kReadOnly},
            {kCheckinUnchanged, ControlKind::kStatic},
            {kCheckinCheckin, ControlKind::kButton, "Check In", style::kDefaultButton},
            {kCheckinUpdate, ControlKind::kButton, "Update Library"},
            {kCheckinCancelCheckout, ControlKind::kButton, "Cancel Check-out"},
            {kCheckinNothing, ControlKind::kButton, "Do Nothing"},
        }};
    return tpl;
}

CheckinOptionsDialog::CheckinOptionsDialog() : Dialog(checkinTemplate(), resources()) {}

bool CheckinOptionsDialog::onInitDialog()
{
    bringToTop();
    showControl(kCheckinCheckin, showCheckin);
    showControl(kCheckinUpdate, showUpdateLibrary);
    showControl(kCheckinCancelCheckout, showCancelCheckout);
    showControl(kCheckinNothing, showNothing);
    setItemText(kCheckinPath, localPath);
    setItemText(kCheckinText, text);
    const std::string unknown = rscText(kUnknownValueText);
    setItemText(kCheckinOldSize, sizeAtCheckout < 1 ? unknown : std::to_string(sizeAtCheckout));
    char when[128] = {};
    if (timeAtCheckout >= 1)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, timeAtCheckout);
    setItemText(kCheckinOldTime, timeAtCheckout < 1 ? unknown : std::string(when));
    DWORD size = 0;
    LONG time = 0;
    vyxutil_fileGetFileStats(&size, &time, localPath.c_str());
    setItemText(kCheckinNewSize, size < 1 ? std::string("-") : std::to_string(size));
    char now[128] = {};
    if (time >= 1)
        vyxutil_timeFormatDateTimeStringFromTime(now, sizeof now, nullptr, nullptr, 1, 1, time);
    setItemText(kCheckinNewTime, time < 1 ? std::string("-") : std::string(now));
    if (sizeAtCheckout > 0 && timeAtCheckout > 0 && static_cast<LONG>(size) == sizeAtCheckout &&
        time == timeAtCheckout) {
        setItemText(kCheckinUnchanged, rscText(kUnchangedText));
        defaultButton = kCheckinCancelCheckout;
        control(kCheckinCancelCheckout)->setStyle(style::kDefaultButton, true);
        control(kCheckinCheckin)->setStyle(style::kDefaultButton, false);
    }
    fillProfile();
    return true;
}

void CheckinOptionsDialog::fillProfile()
{
    if (!profile) {
        plat::tracef(trace(), plat::kTraceData, "'m_pDocProfile' = NULL.");
        return;
    }
    const auto value = [&](const char* name) {
        char buffer[513] = {};
        vyxdmobj_DocProfileGetAttrValue(buffer, sizeof buffer, name, profile);
        return std::string(buffer);
    };
    struct Names {
        const char* name;
        const char* id;
        const char* version;
        const char* draft;
        const char* checkedOut;
    };
    Names names{};
    switch (docId ? docId->lLibType : 0) {
    case vyxLibTypeBrixomDS: names = {"brxName", "brxId", "brxDocCurVerNum", nullptr, "brxCheckoutDate"}; break;
    case vyxLibTypeVelcorDoc: names = {"Title", "Id", "VersionNumber", "DraftNumber", "CheckedOutDate2"}; break;
    case vyxLibTypeHoldfastMgr: names = {"Title", "ITEMID", "VERSIONID", nullptr, "Checked_Out_TS"}; break;
    default: return;
    }
    setItemText(kCheckinName, value(names.name));
    setItemText(kCheckinId, value(names.id));
    setItemText(kCheckinVersion, names.draft ? cut(value(names.version), 20) + "." + cut(value(names.draft), 20)
                                             : value(names.version));
    const std::string checkedOut = value(names.checkedOut);
    SYSTEMTIME utc{};
    char date[128] = {}, time[128] = {};
    const bool known = !checkedOut.empty() && vyxutil_timeGetSystemTimeFromVyxTimeString(&utc, checkedOut.c_str()) == S_OK;
    if (docId->lLibType == vyxLibTypeBrixomDS) {
        if (known) {
            vyxutil_timeFormatDateTimeStringFromSystemTime(date, sizeof date, nullptr, nullptr, 1, 0, 0, &utc, 1);
            vyxutil_timeFormatDateTimeStringFromSystemTime(time, sizeof time, nullptr, nullptr, 0, 1, 0, &utc, 1);
        }
        setItemText(kCheckinDate, known ? date : checkedOut);
        setItemText(kCheckinTime, time);
    } else {
        if (known)
            vyxutil_timeFormatDateTimeStringFromSystemTime(date, sizeof date, nullptr, nullptr, 1, 1, 1, &utc, 1);
        setItemText(kCheckinDate, known ? date : checkedOut);
        showControl(kCheckinTime, false);
        showControl(kCheckinTimeLabel, false);
    }
}

void CheckinOptionsDialog::onCommand(UINT id)
{
    switch (id) {
    case kCheckinCheckin: result = 1; endDialog(plat::IDOK); return;
    case kCheckinUpdate: result = 3; endDialog(plat::IDOK); return;
    case kCheckinCancelCheckout: result = 2; endDialog(plat::IDOK); return;
    case kCheckinNothing: result = 4; endDialog(plat::IDOK); return;
    case plat::IDOK: onCommand(static_cast<UINT>(defaultButton)); return;
    default: Dialog::onCommand(id);
    }
}

// ---- Add options ---------------------------------------------------------------------------------

const plat::DialogTemplate& addTemplate()
{
    static const plat::DialogTemplate tpl{
        kAddDialog,
        "Add File",
        {
            {3426, ControlKind::kStatic, "File:"},
            {kAddFileName, ControlKind::kEdit, {}, style::kReadOnly},
            {kAddMessage, ControlKind::kStatic},
            {kAddAdd, ControlKind::kButton, "Add", style::kDefaultButton},
            {kAddDelete, ControlKind::kButton, "Delete"},
            {kAddNothing, ControlKind::kButton, "Do Nothing"},
        }};
    return tpl;
}

AddOptionsDialog::AddOptionsDialog() : Dialog(addTemplate(), resources()) {}

bool AddOptionsDialog::onInitDialog()
{
    centerOn(owner());
    setItemText(kAddFileName, fileName);
    setItemText(kAddMessage, !message.empty() ? message
                                              : rscText(reason == kMarkupReason ? kAddMarkupMessageText
                                                                                : kAddMessageText));
    showControl(kAddDelete, showDelete);
    return true;
}

void AddOptionsDialog::onCommand(UINT id)
{
    switch (id) {
    case kAddAdd: result = 1; endDialog(plat::IDOK); return;
    case kAddDelete: result = 2; endDialog(plat::IDOK); return;
    case kAddNothing: result = 0; endDialog(plat::IDOK); return;
    default: Dialog::onCommand(id);
    }
}

// ---- Confirmation ------------------------------------------------------------------------------

const plat::DialogTemplate& confirmationTemplate()
{
    static const plat::DialogTemplate tpl{kConfirmationDialog,
                                          "Command Completed",
                                          {
                                              {kConfirmationText, ControlKind::kStatic},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                          }};
    return tpl;
}

UINT confirmationTextId(LONG cmdId) noexcept
{
    switch (cmdId) {
    case 4: return 8015;
    case 8: return 8013;
    case 10: return 8014;
    case 11:
    case 12: return 8012;
    case 13:
    case 14: return 8011;
    case 37: return 8017;
    case 50: return 8016;
    default: return 8010;
    }
}

ConfirmationDialog::ConfirmationDialog(LONG cmdId)
    : Dialog(confirmationTemplate(), resources()), cmdId_(cmdId)
{
}

bool ConfirmationDialog::onInitDialog()
{
    setItemText(kConfirmationText, cut(rscText(confirmationTextId(cmdId_)), 512));
    return true;
}

// ---- Select from list ------------------------------------------------------------------------------

const plat::DialogTemplate& selectTemplate()
{
    static const plat::DialogTemplate tpl{kSelectDialog,
                                          "Select",
                                          {
                                              {kSelectList, ControlKind::kListView, {}, style::kMultiSelect},
                                              {kSelectApply, ControlKind::kButton, "Apply", style::kDefaultButton},
                                              {kSelectDone, ControlKind::kButton, "Done"},
                                          }};
    return tpl;
}

SelectFromListDialog::SelectFromListDialog() : Dialog(selectTemplate(), resources()) {}

bool SelectFromListDialog::onInitDialog()
{
    if (!title.empty())
        setTitle(title);
    enableControl(kSelectDone, enableDone);
    plat::Control* list = control(kSelectList);
    list->addColumn(rscText(kSelectColumnText), 60);
    const auto add = [&](const utlVyxList* from, bool selected) {
        const auto* entries = from ? static_cast<const PartialObject*>(from->pArray.get()) : nullptr;
        for (DWORD i = 0; entries && i < from->dwNumInList; ++i) {
            const std::string name = fieldText(&entries[i], offsetof(DmObjHeader, achName), 65);
            int row = list->findItemText(name);
            if (row < 0 || list->itemText(row) != name)
                row = list->addItem(name);
            if (selected)
                list->setItemSelected(row, true);
        }
    };
    building_ = true;
    add(inList, false);
    add(outList, true);
    building_ = false;
    return true;
}

void SelectFromListDialog::onEvent(const plat::ControlEvent& event)
{
    if (!building_ && event.controlId == kSelectList && event.kind == plat::ControlEvent::kSelectionChanged &&
        event.on) {
        plat::Control* list = control(kSelectList);
        if (list->selectedItems().size() > static_cast<std::size_t>(std::max<LONG>(maximum, 0))) {
            building_ = true;
            list->setItemSelected(event.item, false);   // one more than allowed is refused
            building_ = false;
        }
    }
    Dialog::onEvent(event);
}

void SelectFromListDialog::onCommand(UINT id)
{
    if (id == kSelectApply) {
        const LONG kind = inList && inList->dwNumInList > 0
                              ? static_cast<const PartialObject*>(inList->pArray.get())->hdr.objType
                              : vyxDmObjTypeNone;
        vyxdmobj_PartialObjectListFree(outList);
        plat::Control* list = control(kSelectList);
        for (int row : list->selectedItems()) {
            PartialObject entry{};
            entry.hdr.objType = kind;
            setFieldText(&entry, offsetof(DmObjHeader, achName), 65, list->itemText(row));
            vyxdmobj_PartialObjectListAddObject(outList, &entry);
        }
        endDialog(plat::IDOK);
        return;
    }
    if (id == kSelectDone) {
        endDialog(plat::IDCANCEL);
        return;
    }
    Dialog::onCommand(id);
}

// ---- New file name, revision number, launch option ---------------------------------------------

const plat::DialogTemplate& renameTemplate()
{
    static const plat::DialogTemplate tpl{kRenameDialog,
                                          "New File Name",
                                          {
                                              {9361, ControlKind::kStatic, "Current name:"},
                                              {kRenameCurrent, ControlKind::kEdit, {}, style::kReadOnly},
                                              {9362, ControlKind::kStatic, "New name:"},
                                              {kRenameNew, ControlKind::kEdit},
                                              {kRenameApply, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

FileRenameDialog::FileRenameDialog() : Dialog(renameTemplate(), resources()) {}

bool FileRenameDialog::onInitDialog()
{
    bringToTop();
    centerOn(owner());
    control(kRenameNew)->setTextLimit(static_cast<int>(kPathSize - 1));
    setItemText(kRenameCurrent, currentName);
    setItemText(kRenameNew, newName.empty() ? currentName : newName);
    return true;
}

void FileRenameDialog::onCommand(UINT id)
{
    if (id == kRenameApply || id == plat::IDOK) {
        newName = cut(itemText(kRenameNew), kPathSize - 1);
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

const plat::DialogTemplate& revisionTemplate()
{
    static const plat::DialogTemplate tpl{kRevisionDialog,
                                          "Revision Number",
                                          {
                                              {9370, ControlKind::kStatic, "Revision:"},
                                              {kRevisionEdit, ControlKind::kEdit},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

RevVerifyDialog::RevVerifyDialog() : Dialog(revisionTemplate(), resources()) {}

bool RevVerifyDialog::onInitDialog()
{
    centerOn(owner());
    control(kRevisionEdit)->setTextLimit(64);
    setItemText(kRevisionEdit, revision);
    enableControl(kRevisionEdit, editable);
    return false;
}

void RevVerifyDialog::onOK()
{
    revision = cut(itemText(kRevisionEdit), 64);
    endDialog(plat::IDOK);
}

const plat::DialogTemplate& launchTemplate()
{
    static const plat::DialogTemplate tpl{kLaunchDialog,
                                          "After Adding",
                                          {
                                              {9379, ControlKind::kStatic, "What should happen to the document now?"},
                                              {kLaunchCheckout, ControlKind::kButton, "Check Out"},
                                              {kLaunchCheckoutOpen, ControlKind::kButton, "Check Out and Open"},
                                              {kLaunchNothing, ControlKind::kButton, "Nothing", style::kDefaultButton},
                                          }};
    return tpl;
}

LaunchOptionDialog::LaunchOptionDialog() : Dialog(launchTemplate(), resources()) {}

bool LaunchOptionDialog::onInitDialog()
{
    centerOn(owner());
    return true;
}

void LaunchOptionDialog::onCommand(UINT id)
{
    switch (id) {
    case kLaunchCheckout: result = 11; endDialog(plat::IDOK); return;
    case kLaunchCheckoutOpen: result = 12; endDialog(plat::IDOK); return;
    case kLaunchNothing: result = 0; endDialog(plat::IDOK); return;
    default: Dialog::onCommand(id);
    }
}

// ---- Library selection ------------------------------------------------------------------------------

const plat::DialogTemplate& librarySelectTemplate()
{
    static const plat::DialogTemplate tpl{kLibrarySelectDialog,
                                          "Select a Library",
                                          {
                                              {kLibrarySelectPrompt, ControlKind::kStatic},
                                              {kLibrarySelectList, ControlKind::kListView},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

LibrarySelectDialog::LibrarySelectDialog() : Dialog(librarySelectTemplate(), resources()) {}

bool LibrarySelectDialog::onInitDialog()
{
    centerOn(owner());
    bringToTop();
    setItemText(kLibrarySelectPrompt, prompt.empty() ? rscText(kLibraryPromptText) : prompt);
    plat::Control* list = control(kLibrarySelectList);
    if (!libraries || !list) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    list->addColumn(rscText(kLibraryColumnText));
    list->addColumn(rscText(kSessionColumnText));
    const auto* libs = static_cast<const ClientLib*>(libraries->pArray.get());
    for (DWORD i = 0; libs && i < libraries->dwNumInList; ++i) {
        const std::string name = fieldText(&libs[i], offsetof(ClientLib, session.hdr.achName), 65);
        if (name.empty())
            continue;
        const int row = list->addItem(name, i);
        list->setItemText(row, 1, rscText(isLoggedIn(&libs[i]) ? kSessionOpenText : kNoSessionText));
        if (equalsIgnoringCase(name, current))
            list->setSelection(row);
    }
    if (list->selection() >= 0)
        setFocus(kLibrarySelectList);
    return list->selection() < 0;
}

void LibrarySelectDialog::onOK()
{
    const plat::Control* list = control(kLibrarySelectList);
    const int row = list ? list->selection() : -1;
    chosen = row >= 0 ? cut(list->itemText(row), 64) : std::string();
    if (!chosen.empty())
        endDialog(plat::IDOK);
}

} // namespace clcmd

// ---- Entry functions -----------------------------------------------------------------------------------

HRESULT vyxutilcmd_authenticateUser(ClientLib* lib, LONG limitMode, HWND parent)
{
    if (!lib)
        return E_FAIL;
    closeStatusWindow();
    AuthenticateDialog dialog(lib, limitMode);
    dialog.doModal(ownerOr(parent));
    traceResult("vyxutilcmd_authenticateUser", dialog.result);
    return dialog.result;
}

int vyxutilcmd_cmdDisplayLinkToDocumentOptions(DocId* outDocId, const utlVyxList* candidates, const char* localPath,
                                               BOOL mayAddLocal, BOOL showDeleteLocal, BOOL mayLink, ClientLib* lib,
                                               LONG /*reserved*/, HWND parent)
{
    closeStatusWindow();
    LinkToDocumentOptionsDialog dialog;
    dialog.outDocId = outDocId;
    dialog.candidates = candidates;
    dialog.localPath = localPath ? localPath : "";
    dialog.mayAddLocal = mayAddLocal != 0;
    dialog.showDeleteLocal = showDeleteLocal != 0;
    dialog.mayLink = mayLink != 0;
    dialog.lib = lib;
    return dialog.doModal(ownerOr(parent)) == plat::IDOK ? dialog.result : vyxAddOptionNothing;
}

int vyxutilcmd_cmdDisplayCheckinOptions(const DocId* docId, const DmObj* profile, const char* text,
                                        const char* localPath, LONG sizeAtCheckout, LONG timeAtCheckout,
                                        BOOL showCheckin, BOOL showCancelCheckout, BOOL showNothing,
                                        BOOL showUpdateLibrary, HWND parent)
{
    closeStatusWindow();
    CheckinOptionsDialog dialog;
    dialog.docId = docId;
    dialog.profile = profile;
    dialog.text = text ? text : "";
    dialog.localPath = localPath ? localPath : "";
    dialog.sizeAtCheckout = sizeAtCheckout;
    dialog.timeAtCheckout = timeAtCheckout;
    dialog.showCheckin = showCheckin != 0;
    dialog.showCancelCheckout = showCancelCheckout != 0;
    dialog.showNothing = showNothing != 0;
    dialog.showUpdateLibrary = showUpdateLibrary != 0;
    return dialog.doModal(ownerOr(parent)) == plat::IDOK ? dialog.result : vyxCheckinOptionNothing;
}

int vyxutilcmd_utlGetAddOption(const char* message, const char* fileName, LONG reason, BOOL showDelete,
                               HWND parent)
{
    auto dialog = std::make_unique<AddOptionsDialog>();
    dialog->message = message ? message : "";
    dialog->fileName = fileName ? fileName : "";
    dialog->reason = reason;
    dialog->showDelete = showDelete == 1;
    dialog->doModal(ownerOr(parent));
    return dialog->result;
}

HRESULT vyxutilcmd_cmdDisplayDmCmdConfirmation(const DocId* /*docId*/, LONG cmdId, HWND parent)
{
    ConfirmationDialog dialog(cmdId);
    dialog.doModal(ownerOr(parent));
    return S_OK;
}

HRESULT vyxutilcmd_cmdSelectFromList(utlVyxList* outList, const utlVyxList* inList, LONG maximum, BOOL enableDone,
                                     const char* title, HWND parent, LONG /*unused*/)
{
    if (!inList || !outList) {
        plat::tracef(trace(), plat::kTraceError, "'pInList' or 'pOutList' = NULL.");
        return E_FAIL;
    }
    SelectFromListDialog dialog;
    dialog.inList = inList;
    dialog.outList = outList;
    dialog.maximum = maximum;
    dialog.enableDone = enableDone != 0;
    dialog.title = title ? title : "";
    if (dialog.doModal(ownerOr(parent)) != plat::IDOK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'Dlg.DoModal' != IDOK.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxutilcmd_cmdGetNewFileName(char* newName, const char* currentName, HWND parent)
{
    if (!newName)
        return E_FAIL;
    closeStatusWindow();
    FileRenameDialog dialog;
    dialog.currentName = currentName ? currentName : "";
    dialog.newName = fieldText(newName, 0, kPathSize);
    if (dialog.doModal(ownerOr(parent)) != plat::IDOK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'Dlg.DoModal' != IDOK'.");
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(newName, kPathSize, dialog.newName.c_str());
    return S_OK;
}

HRESULT vyxutilcmd_cmdDisplayRevNumber(char* revision, BOOL editable, HWND parent)
{
    if (!revision)
        return E_FAIL;
    closeStatusWindow();
    RevVerifyDialog dialog;
    dialog.revision = fieldText(revision, 0, 65);
    dialog.editable = editable != 0;
    if (dialog.doModal(ownerOr(parent)) != plat::IDOK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'Dlg.DoModal' != IDOK'.");
        return E_FAIL;
    }
    if (editable == 1)
        vyxutil_utlSafeStrcpy(revision, 65, dialog.revision.c_str());
    return S_OK;
}

HRESULT vyxutilcmd_cmdGetLaunchOption(LONG* result, HWND parent)
{
    closeStatusWindow();
    LaunchOptionDialog dialog;
    dialog.doModal(ownerOr(parent));
    if (result)
        *result = dialog.result;
    return S_OK;
}

HRESULT vyxutilcmd_librarySelect(char* libraryName, const char* prompt, BOOL logIn, HWND parent)
{
    if (!libraryName)
        return E_FAIL;
    libraryName[0] = '\0';
    utlVyxList libraries{};
    if (vyxdsktpcmd_libraryGetList(&libraries, 1, nullptr) != S_OK || libraries.dwNumInList == 0) {
        vyxdmobj_ClientLibListFree(&libraries);
        return E_FAIL;
    }
    auto* libs = static_cast<ClientLib*>(libraries.pArray.get());
    std::string chosen;
    if (libraries.dwNumInList == 1) {
        chosen = fieldText(&libs[0], offsetof(ClientLib, session.hdr.achName), 65);
    } else {
        LibrarySelectDialog dialog;
        dialog.prompt = prompt ? prompt : "";
        dialog.libraries = &libraries;
        auto active = std::make_unique<ClientLib>();
        if (vyxdsktpcmd_libraryGetClientLib(active.get(), nullptr, nullptr) == S_OK)
            dialog.current = active->session.hdr.achName;
        vyxdmobj_ClientLibFree(active.get());
        if (dialog.doModal(ownerOr(parent)) == plat::IDOK)
            chosen = dialog.chosen;
    }
    HRESULT result = chosen.empty() ? E_FAIL : S_OK;
    if (result == S_OK && logIn == 1) {
        for (DWORD i = 0; i < libraries.dwNumInList; ++i) {
            ClientLib* lib = &libs[i];
            if (!equalsIgnoringCase(lib->session.hdr.achName, chosen) || isLoggedIn(lib))
                continue;
            result = loginBeforeCommand(ownerOr(parent), lib);
            if (result == S_OK)
                vyxdsktpcmd_librarySetClientLib(lib, 1, nullptr);
        }
    }
    if (!chosen.empty())
        vyxutil_utlSafeStrcpy(libraryName, 65, chosen.c_str());
    vyxdmobj_ClientLibListFree(&libraries);
    return result;
}
