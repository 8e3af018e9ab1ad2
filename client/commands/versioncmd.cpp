// client/commands/versioncmd.cpp — one library command over a list of
// documents, in batches with a status text naming the documents of each
// batch and Cancel between batches: the index, archive and permanent-version
// commands, the groupware version and workflow commands (each with a small
// option dialog); the history command of one document and the view-data
// command that fills a list from a view.

#include "client/commands/versioncmd.h"
#include "client/commands/searchcmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "library/lbcmd/vyxlbcmd.h"

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr UINT kHistoryStatusText = 1318;
constexpr std::size_t kCmdWorkflowText = 3840;
constexpr std::size_t kWorkflowTextSize = 260;
// Place of the action name in the command, 12 past the action header. It is read when the profile
// form is shown.
constexpr std::size_t kActionName = kCmdActionHeader + 12;

struct CommandTexts {
    LONG cmdId;
    BatchTexts texts;
};
// A batch command missing from this table still runs, but versionBatchTexts then gives it three
// zero ids.
constexpr CommandTexts kBatchTexts[] = {
    {45, {1296, 1300, 1301}}, {47, {1297, 1302, 1303}}, {49, {1310, 1306, 1307}}, {44, {1311, 1308, 1309}},
    {61, {1316, 1312, 1313}}, {48, {1317, 1314, 1315}}, {32, {8158, 8159, 8160}}, {33, {8161, 8162, 8163}},
};

// Accepts null, so callers can test a list pointer and its count in one call before they
// dereference it.
bool hasList(const utlVyxList* docs) noexcept { return docs && docs->dwNumInList > 0; }

// Checks the library and the list here because vyxversioncmd_runBatches itself tests only the
// command for null.
HRESULT listCommand(utlVyxList* docs, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib || !cmd || !hasList(docs))
        return E_FAIL;
    return vyxversioncmd_runBatches(nullptr, docs, cmd, parent, lib);
}

// A null refresh list means that the caller wants no refresh, and the loop condition then ends at
// once. docs is dereferenced before the loop and must not be null; groupwareCommand has checked it
// with hasList.
void addToRefresh(utlVyxList* refresh, const utlVyxList* docs)
{
    const auto* ids = static_cast<const DocId*>(docs->pArray.get());
    for (DWORD i = 0; refresh && ids && i < docs->dwNumInList; ++i)
        vyxdmobj_DocIdListAddObject(refresh, &ids[i]);
}

} // namespace

namespace clcmd {

BatchTexts versionBatchTexts(LONG cmdId) noexcept
{
    for (const CommandTexts& c : kBatchTexts)
        if (c.cmdId == cmdId)
            return c.texts;
    return {0, 0, 0};
}

// ---- Groupware version options ----------------------------------------------------------------

const plat::DialogTemplate& gwVersionsTemplate()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for each dialog made from it.
    static const plat::DialogTemplate tpl{
        kGwVersionsDialog,
        "Groupware Versions",
        {
            {kGwVersionsAll, ControlKind::kRadio, "Every version", style::kGroup},
            {kGwVersionsSome, ControlKind::kRadio, "The latest versions"},
            {kGwVersionsKeep, ControlKind::kCheckBox, "Keep the current version", style::kGroup},
            {2901, ControlKind::kStatic, "Number of versions:"},
            {kGwVersionsCount, ControlKind::kEdit, {}, style::kNumber | style::kReadOnly},
            {kGwVersionsSpin, ControlKind::kSpin},
            {kGwVersionsOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

// The dialog keeps the caller's pointer and writes the choices through it on OK, so the command
// has to outlive the dialog. Leaving by Cancel goes to the base class and these handlers write
// nothing.
GroupwareVersionsDialog::GroupwareVersionsDialog(DmCmd* cmd) : Dialog(gwVersionsTemplate(), resources()), cmd_(cmd) {}

bool GroupwareVersionsDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* spin = control(kGwVersionsSpin);
    // The range matches the clamp applied on OK, so a change to one limit needs the other changed
    // too.
    spin->setRange(1, 99);
    spin->setValue(5);
    // The edit field is read-only and follows the spin control. Its first text is set here to
    // agree with the value 5 above, without relying on a change event.
    setItemText(kGwVersionsCount, "5");
    setChecked(kGwVersionsAll, 1);
    setChecked(kGwVersionsSome, 0);
    setChecked(kGwVersionsKeep, 0);
    enableControl(kGwVersionsKeep, true);
    return true;
}

void GroupwareVersionsDialog::onEvent(const plat::ControlEvent& event)
{
    // Copies each new spin value into the edit field, which is where OK reads the count from.
    // Other events go on to the base class, which must still see them.
    if (event.controlId == kGwVersionsSpin && event.kind == plat::ControlEvent::kValueChanged) {
        setItemText(kGwVersionsCount, std::to_string(control(kGwVersionsSpin)->value()));
        return;
    }
    Dialog::onEvent(event);
}

void GroupwareVersionsDialog::onCommand(UINT id)
{
    switch (id) {
    case kGwVersionsAll:
    // Keeping the current version can be chosen only while every version is selected, so either
    // radio button re-evaluates the check box. onInitDialog starts in the matching state.
    case kGwVersionsSome: enableControl(kGwVersionsKeep, isChecked(kGwVersionsAll) != 0); break;
    case kGwVersionsOk: {
        // The choices travel in three words of the command. With the dialog's starting values, OK
        // stores 1 for every version, 0 for keep and 5 for the count.
        setWordAt(cmd_, kCmdData1, isChecked(kGwVersionsAll) ? 1 : 0);
        setWordAt(cmd_, kCmdData2, isChecked(kGwVersionsKeep) ? 1 : 0);
        const int count = std::atoi(itemText(kGwVersionsCount).c_str());
        // atoi gives 0 for text without a leading number, and the clamp turns that into 1, so the
        // stored count lies between 1 and 99.
        setWordAt(cmd_, kCmdData3, static_cast<DWORD>(std::clamp(count, 1, 99)));
        // groupwareCommand runs the batches only on this result, so the command has to be filled
        // before the dialog ends.
        endDialog(plat::IDOK);
        break;
    }
    default: Dialog::onCommand(id);
    }
}

// ---- Groupware workflow -------------------------------------------------------------------------

const plat::DialogTemplate& gwWorkflowTemplate()
{
    static const plat::DialogTemplate tpl{
        kGwWorkflowDialog,
        "Groupware Workflow",
        {
            {2931, ControlKind::kStatic, "Workflow step:"},
            {kGwWorkflowList, ControlKind::kListBox},
            {kGwWorkflowOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

GroupwareWorkflowDialog::GroupwareWorkflowDialog(DmCmd* cmd) : Dialog(gwWorkflowTemplate(), resources()), cmd_(cmd)
{
}

bool GroupwareWorkflowDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* list = control(kGwWorkflowList);
    for (const char* step : {"Start review", "Approve", "Reject", "Publish", "Withdraw"})
        list->addItem(step);
    // The steps must be in the list before the search. A command that already names one of them
    // opens with it selected; for other text the index is negative and nothing is selected here.
    const int stored = list->findItemText(fieldText(cmd_, kCmdWorkflowText, kWorkflowTextSize));
    if (stored >= 0)
        list->setSelection(stored);
    return true;
}

void GroupwareWorkflowDialog::onCommand(UINT id)
{
    if (id != kGwWorkflowOk) {
        Dialog::onCommand(id);
        return;
    }
    const plat::Control* list = control(kGwWorkflowList);
    const int row = list->selection();
    // The step is stored as its text, not as a row number, so rewording an entry in onInitDialog
    // changes what the command carries and stops older text from being found. With no row
    // selected, an empty text is stored.
    setFieldText(cmd_, kCmdWorkflowText, kWorkflowTextSize, row >= 0 ? list->itemText(row) : std::string());
    endDialog(plat::IDOK);
}

} // namespace clcmd

// ---- The commands ----------------------------------------------------------------------------------

HRESULT vyxversioncmd_runBatches(DWORD* lastStart, utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxversioncmd_runBatches");
    // Cleared before the command is checked, so a caller who passed lastStart finds 0 there even
    // when the result is E_FAIL.
    if (lastStart)
        *lastStart = 0;
    if (!cmd)
        return E_FAIL;
    // The command's own id picks the status texts, and lastStart is handed on for the batch run to
    // use.
    return multidocRun(docIds, cmd, parent, lib, versionBatchTexts(cmd->cmdId), 1, nullptr, nullptr, nullptr,
                       lastStart);
}

// The index, archive and permanent entry points share one body. What is run depends on cmd->cmdId,
// not on which of them was called, so the caller has to set the id first.
HRESULT vyxversioncmd_cmdIndex(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    return listCommand(docIds, cmd, parent, lib);
}

HRESULT vyxversioncmd_cmdArchive(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    return listCommand(docIds, cmd, parent, lib);
}

HRESULT vyxversioncmd_cmdPermanent(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    return listCommand(docIds, cmd, parent, lib);
}

HRESULT vyxversioncmd_showProfileForm(DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    // Without flag 0x100 there is no form to show, and the result is S_OK rather than an error. A
    // null command is treated the same way.
    if (!cmd || !(wordAt(cmd, kCmdActionFlags) & 0x100))
        return S_OK;
    const std::string action = fieldText(cmd, kActionName, 65);
    return vyxclientdlg_cmdProcess(docId, nullptr, cmd->cmdId, cmd, action.c_str(), lib, ownerOr(parent));
}

HRESULT vyxversioncmd_cmdHistory(DocId* docId, DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxversioncmd_cmdHistory");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    // An interactive call ends with the form's result; the library command further down is for
    // calls that aren't interactive.
    if (isInteractive(cmd))
        return vyxversioncmd_showProfileForm(docId, cmd, parent, lib);
    const HWND window = ownerOr(parent);
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kHistoryStatusText);
    // The library call below gets no document list, so the document has to be in the command
    // before it. The whole DocId is copied, which leaves the caller's own unchanged by this step.
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, extra, 1, window, lib);
    // Closes the status text opened above whether the command succeeded or not; hr is held so that
    // closing doesn't change the result.
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

namespace {

// A groupware command: its option dialog, then the batches; Cancel runs nothing.
template <class OptionDialog>
HRESULT groupwareCommand(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib || !cmd || !hasList(docIds))
        return E_FAIL;
    if (!isInteractive(cmd))
        return S_OK;
    // The dialog writes its options straight into cmd, and the same cmd then drives the batches.
    // OptionDialog therefore needs a constructor taking a DmCmd pointer and must end with IDOK
    // when the options are stored.
    OptionDialog dialog(cmd);
    if (dialog.doModal(ownerOr(parent)) != plat::IDOK)
        return S_OK;
    const HRESULT hr = vyxversioncmd_runBatches(nullptr, docIds, cmd, parent, lib);
    // Done whatever hr says, because a run that stops between batches may already have changed
    // some documents. The entire list is added, including documents of batches that were not
    // reached.
    addToRefresh(refresh, docIds);
    return hr;
}

} // namespace

HRESULT vyxversioncmd_cmdGroupwareVersions(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                           ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxversioncmd_cmdGroupwareVersions");
    return groupwareCommand<GroupwareVersionsDialog>(refresh, docIds, cmd, parent, lib);
}

HRESULT vyxversioncmd_cmdGroupwareWorkflow(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                           ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxversioncmd_cmdGroupwareWorkflow");
    return groupwareCommand<GroupwareWorkflowDialog>(refresh, docIds, cmd, parent, lib);
}

HRESULT vyxversioncmd_cmdViewData(utlVyxList* docIds, DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxversioncmd_cmdViewData");
    if (!lib || !cmd || !hasList(docIds))
        return E_FAIL;
    // The search view the caller built is the fixed view's when it says so;
    // otherwise the saved view the caller named is read into it first.
    if (!equalsIgnoringCase(fieldText(cmd, kCmdViewDataSearchViewName, 65), kFixedViewName)) {
        const std::string view = fieldText(cmd, kCmdViewDataViewName, 65);
        const DWORD flags = cmdFlags(cmd);
        // Points into the command itself, so the saved view read below lands where the library
        // command will find it, with no copy afterwards.
        auto* settings = reinterpret_cast<BYTE*>(textAt(cmd, kCmdViewDataSearchView));
        // The status window and error flags of the command are passed on as 1 or 0. If the view
        // can't be read, its error is returned and the library command isn't started.
        if (const HRESULT hr = vyxsearchcmd_SearchViewGet(settings, nullptr, view.c_str(), ownerOr(parent),
                                                          (flags & flag::kStatusWindow) ? 1 : 0,
                                                          (flags & flag::kShowErrors) ? 1 : 0, lib);
            hr != S_OK)
            return hr;
    }
    return vyxlbcmd_cmdProcessDocumentCmd(docIds, cmd, extra, 1, ownerOr(parent), lib);
}
