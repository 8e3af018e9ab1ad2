// designer/areas/process/procmonitor.cpp — the process monitor window, its
// priority and decision dialogs.

#include "designer/areas/process/procmonitor.h"

#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/reqdetails.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "core/util/vyxlist.h"
#include "interfaces/cnfgexports.h"
#include "library/cache/vyxcache.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;
namespace qe = processrec::entry;
namespace pq = processrec::process;

constexpr UINT kTitle = 27500;
constexpr UINT kViewTexts = 27520;          // five, views 7, 8, 9, 2, 5
// Must stay in step with the five texts from kViewTexts on, because onInitDialog pairs them by
// position: i = 2 loads text 27522 and stores kViewByPriority as its value.
constexpr LONG kViews[] = {kViewAll, kViewByStatus, kViewByPriority, kViewByJob, kViewNoStep};
// The order follows the columns as the rows are filled: id, priority, status, name. The text
// numbers are therefore not ascending; the two header arrays below keep the same order.
constexpr UINT kMainHeaders[] = {27501, 27505, 27504, 27503};
constexpr UINT kChildHeaders[] = {27560, 27563, 27562, 27561};
constexpr UINT kApprovalHeaders[] = {27570, 27573, 27572, 27571};
constexpr UINT kApprovalCountText = 27550, kChildCountText = 27551;
constexpr UINT kPriorityCaption = 27584, kDecideCaption = 27585;
constexpr UINT kReleaseQuestion = 27588, kReleaseCaption = 27589;
constexpr UINT kDeleteQuestion = 27590, kDeleteCaption = 27591;
constexpr UINT kDeleteChildQuestion = 27592, kDeleteChildCaption = 27593;
constexpr UINT kRequestLockedText = 27594, kChildLockedText = 27595, kChildrenLockedText = 27596;
constexpr UINT kApprovalsRemainText = 42300, kJobUnreadableText = 42301;
// The library's own error text, as the configuration framework shows it.
constexpr UINT kMsgLibraryError = 0x4E16, kErrorCaption = 2050;
// Status values of a process request. Together with kInWork (3) they cover 1 to 4, the range that
// processStatusText accepts.
constexpr LONG kWaiting = 1, kSuspended = 2, kFailed = 4;
constexpr LONG kNormalPriority = 5, kHighPriority = 6, kInWork = 3;
constexpr LONG kApprovedStatus = 1;
// A bit of the same flags word whose low four bits hold the priority, so the two can be read
// independently of each other.
constexpr std::uint32_t kDecisionsAllowed = 1u << 7;
constexpr int kVkDelete = 0x2E, kVkF5 = 0x74;

// Puts the insert in place of the first %1 only. A text without %1 comes back unchanged, so the
// insert is then silently dropped.
std::string formatted(UINT id, const std::string& insert)
{
    std::string text = areaString(id);
    const std::size_t at = text.find("%1");
    return at == std::string::npos ? text : text.replace(at, 2, insert);
}

// Works like formatted, with the number written in decimal.
std::string countText(UINT id, std::size_t n)
{
    std::string text = areaString(id);
    const std::size_t at = text.find("%1");
    return at == std::string::npos ? text : text.replace(at, 2, std::to_string(n));
}

// List entries are raw bytes, and this and the next three helpers read their fields by offset.
// None of them checks for null, so callers must pass a valid entry.
LONG entryWord(const BYTE* e, std::size_t at) { return wordAt<LONG>(e, at); }
std::string entryName(const BYTE* e) { return textAt(e, qe::kObjName, pq::kNameSize); }
std::string entryId(const BYTE* e) { return textAt(e, qe::kKey, 11); }
// The priority is the low four bits of the flags word. Flags of 0x85 give priority 5, while the
// 0x80 that is masked off is kDecisionsAllowed.
LONG entryPriority(const BYTE* e) { return static_cast<LONG>(static_cast<DWORD>(entryWord(e, qe::kFlags)) & 0xFu); }

const plat::DialogTemplate& monitorTemplate()
{
    // Built once, on the first call, and shared by later windows. Each spin control must have the
    // number of its edit field plus one, because onEvent gets from one to the other by adding or
    // subtracting 1.
    static const plat::DialogTemplate tpl{
        kProcessMonitorDialog, "Process Monitor",
        {
            {kPmViewLabel, ControlKind::kStatic, "Show:"},
            {kPmViews, ControlKind::kCombo},
            {kPmFilterLabel, ControlKind::kStatic, "Of:"},
            {kPmFilter, ControlKind::kCombo},
            {kPmCountLabel, ControlKind::kStatic, "At most:"},
            {kPmCount, ControlKind::kEdit, "", st::kNumber},
            {kPmCountSpin, ControlKind::kSpin},
            {kPmList, ControlKind::kListView, "", st::kMultiSelect},
            {kPmAutoRefresh, ControlKind::kCheckBox, "Refresh automatically"},
            {kPmIntervalLabel, ControlKind::kStatic, "Every (seconds):"},
            {kPmInterval, ControlKind::kEdit, "", st::kNumber},
            {kPmIntervalSpin, ControlKind::kSpin},
            {kPmApprovalExpander, ControlKind::kCheckBox, "Approvals"},
            {kPmApprovalCount, ControlKind::kStatic, "( 0 Items )"},
            {kPmApprovalList, ControlKind::kListView, "", st::kMultiSelect},
            {kPmChildExpander, ControlKind::kCheckBox, "Document requests"},
            {kPmChildCount, ControlKind::kStatic, "( 0 Items )"},
            {kPmChildList, ControlKind::kListView, "", st::kMultiSelect},
            {kPmDelete, ControlKind::kButton, "Delete"},
            {kPmPriority, ControlKind::kButton, "Priority..."},
            {kPmDetails, ControlKind::kButton, "Details..."},
            {kPmSuspend, ControlKind::kButton, "Suspend / Resume"},
            {kPmRefresh, ControlKind::kButton, "Refresh"},
            {kPmSelectAll, ControlKind::kButton, "Select All"},
            {kPmRelease, ControlKind::kButton, "Release..."},
            {kPmRetry, ControlKind::kButton, "Retry"},
            {kPmClose, ControlKind::kButton, "Close"},
        },
        0, true};
    return tpl;
}

// One list of values to choose from, each carrying its value.
class ChoiceDialog : public plat::Dialog {
public:
    // The preselected value is also the initial result, so value() means a choice by the user only
    // after the dialog has ended with OK.
    ChoiceDialog(UINT id, const char* title, std::vector<std::pair<std::string, LONG>> choices, LONG preselected)
        : plat::Dialog(plat::DialogTemplate{id, title,
                                            {{kPmChoice, ControlKind::kCombo},
                                             {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                             {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}},
                       areaResources()),
          choices_(std::move(choices)), value_(preselected)
    {
    }
    LONG value() const { return value_; }

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        for (const auto& [text, value] : choices_)
            control(kPmChoice)->addItem(text, static_cast<DWORD>(value));
        // Selects by the value an item carries, not by its position: among the priorities 4 to 6,
        // the value 5 is the second item.
        cfgarea::selectByData(*this, kPmChoice, static_cast<DWORD>(value_));
        return true;
    }
    void onOK() override
    {
        const plat::Control* c = control(kPmChoice);
        // Without a selection OK does nothing and the dialog stays open, so an OK result stands
        // for an item of the list.
        if (c->selection() < 0)
            return;
        value_ = static_cast<LONG>(c->itemData(c->selection()));
        endDialog(plat::IDOK);
    }

private:
    std::vector<std::pair<std::string, LONG>> choices_;
    LONG value_;
};

} // namespace

// Maps 1 to 4 onto four consecutive texts, so status 3 loads 27532. Any other status gives an
// empty text instead of a wrong one.
std::string processStatusText(LONG status)
{
    return status >= 1 && status <= 4 ? areaString(27530 + static_cast<UINT>(status - 1)) : std::string();
}

// Only 4, 5 and 6 have texts, from 27540 on, so priority 5 loads 27541. Others show as empty.
std::string priorityText(LONG priority)
{
    return priority >= 4 && priority <= 6 ? areaString(27540 + static_cast<UINT>(priority - 4)) : std::string();
}

// Texts for the status column of the approval list. Status 0 has its own text here (27580),
// different from the one chooseDecision offers for 0 (27581); 1 and 2 use the same texts in both
// places.
std::string approvalListText(LONG status)
{
    switch (status) {
    case 0: return areaString(27580);
    case 1: return areaString(27582);
    case 2: return areaString(27583);
    default: return {};
    }
}

// Returns -1 when the dialog ends with anything but OK. The values offered must therefore not be
// negative, since callers take a result below 0 as a cancel.
LONG chooseValue(UINT dialogId, const char* title, const std::vector<std::pair<std::string, LONG>>& choices,
                 LONG preselected, plat::HWND owner)
{
    ChoiceDialog dialog(dialogId, title, choices, preselected);
    return dialog.doModal(owner) == plat::IDOK ? dialog.value() : -1;
}

LONG choosePriority(LONG preselected, plat::HWND owner)
{
    std::vector<std::pair<std::string, LONG>> choices;
    for (LONG p = 4; p <= 6; ++p)
        choices.emplace_back(priorityText(p), p);
    return chooseValue(kProcessPriorityDialog, "Priority", choices, preselected, owner);
}

// The values 0 to 2 are the approval statuses themselves, so the result can be handed on to
// decideApprovals without conversion. Decision 2 loads text 27583.
LONG chooseDecision(LONG preselected, plat::HWND owner)
{
    std::vector<std::pair<std::string, LONG>> choices;
    for (LONG s = 0; s <= 2; ++s)
        choices.emplace_back(areaString(27581 + static_cast<UINT>(s)), s);
    return chooseValue(kDecisionDialog, "Decision", choices, preselected, owner);
}

// ---- The window ---------------------------------------------------------------------------

CVyxProcessMonitorDlg::CVyxProcessMonitorDlg(const ClientLib& lib, bool modeless)
    : cfgarea::MonitorWindow(monitorTemplate(), areaResources(), modeless, kPmInterval), own_(new ClientLib)
{
    // The new structure is cleared first so that the copy does not start from indeterminate bytes.
    // From here on lib_ points to the window's own copy, not to the caller's structure.
    std::memset(static_cast<void*>(own_.get()), 0, sizeof(ClientLib));
    vyxdmobj_ClientLibCopy(own_.get(), &lib);
    lib_ = own_.get();
}

// The window is destroyed before its library copy is freed, because the handlers and refreshes of
// a living window still use lib_.
CVyxProcessMonitorDlg::~CVyxProcessMonitorDlg()
{
    destroy();
    vyxdmobj_ClientLibFree(own_.get());
}

// Order matters here: the jobs and the number fields are prepared before the views, because
// viewChanged fills the job filter from jobs_ and ends in refreshMain, which reads the count field
// and filters by jobs_.
bool CVyxProcessMonitorDlg::onInitDialog()
{
    // Wide enough for the row of commands, in the middle of its owner.
    move(plat::Rect{0, 0, 1040, 720});
    centerOn(owner());
    // F5 sends the same command as the Refresh button, so it also keeps the selection.
    setAccelerators({{kVkF5, 0, kPmRefresh}});
    // The lower lists get their columns once, here. The main list is left out because viewChanged
    // builds its columns again for each view.
    for (int list : {kPmApprovalList, kPmChildList}) {
        const UINT* headers = list == kPmApprovalList ? kApprovalHeaders : kChildHeaders;
        for (int c = 0; c < 4; ++c)
            control(list)->addColumn(areaString(headers[c]), 60);
        cfgarea::sizeColumnsToHeaders(control(list));
    }
    setChecked(kPmApprovalExpander, 1);
    setChecked(kPmChildExpander, 1);
    setItemText(kPmApprovalCount, countText(kApprovalCountText, 0));
    setItemText(kPmChildCount, countText(kChildCountText, 0));
    // The layout goes by approvalsOpen_ and childrenOpen_, not by the check boxes. The boxes set
    // above and these two flags have to agree; later onCommand copies the boxes into the flags.
    layOutLower();
    jobs_ = usersJobs(lib_);
    cfgarea::setUpMonitorNumber(*this, kPmCount, kPmCountSpin, cfgarea::kMonitorFirstCount);
    cfgarea::setUpMonitorNumber(*this, kPmInterval, kPmIntervalSpin, cfgarea::kMonitorFirstInterval);
    for (UINT i = 0; i < 5; ++i)
        control(kPmViews)->addItem(areaString(kViewTexts + i), static_cast<DWORD>(kViews[i]));
    control(kPmViews)->setSelection(0);
    viewChanged();
    setChecked(kPmAutoRefresh, autoRefresh_ ? 1 : 0);
    setTitle(formatted(kTitle, fieldText(lib_->session.hdr.achName)));
    refreshMain();
    return true;
}

// Passes kViewAll as the value to use when no view is selected.
LONG CVyxProcessMonitorDlg::view() const
{
    return static_cast<LONG>(cfgarea::selectedData(*this, kPmViews, kViewAll));
}

// Rebuilds the main list's columns and the filter for the chosen view, then searches again. The
// filter must be filled and preselected before refreshMain, which reads its value and its text.
void CVyxProcessMonitorDlg::viewChanged()
{
    plat::Control* list = control(kPmList);
    list->clearItems();
    list->clearColumns();
    for (UINT header : kMainHeaders)
        list->addColumn(areaString(header), 60);
    cfgarea::sizeColumnsToHeaders(list);
    const LONG v = view();
    showControl(kPmFilterLabel, v != kViewAll);
    showControl(kPmFilter, v != kViewAll);
    plat::Control* filter = control(kPmFilter);
    filter->clearItems();
    // Jobs are added by text alone, so this view depends on the selected text, whereas status and
    // priority carry their number as item data. A user without jobs gets an empty filter with no
    // selection.
    if (v == kViewByJob) {
        for (const std::string& job : jobs_)
            filter->addItem(job);
        if (filter->itemCount() > 0)
            filter->setSelection(0);
    } else if (v == kViewByStatus) {
        for (LONG s = 1; s <= 4; ++s)
            filter->addItem(processStatusText(s), static_cast<DWORD>(s));
        // The view opens on status 3, the requests in work, rather than on the first status in the
        // filter.
        cfgarea::selectByData(*this, kPmFilter, static_cast<DWORD>(kInWork));
    } else if (v == kViewByPriority) {
        for (LONG p = 4; p <= 6; ++p)
            filter->addItem(priorityText(p), static_cast<DWORD>(p));
        cfgarea::selectByData(*this, kPmFilter, static_cast<DWORD>(kHighPriority));
    }
    refreshMain();
}

// Vectors and lists are emptied together because each row stores an index into its vector.
// Emptying held_ also makes updateButtons disable Release until a request is selected again.
void CVyxProcessMonitorDlg::clearLower()
{
    approvals_.clear();
    held_.clear();
    control(kPmApprovalList)->clearItems();
    children_.clear();
    control(kPmChildList)->clearItems();
}

// Loads the main list from the search and resets everything that depends on its selection. When
// busy_ is already taken, the search is skipped and the old main rows stay, although the lower
// lists have been emptied.
void CVyxProcessMonitorDlg::refreshMain()
{
    // Stopped first so that no timed refresh falls due during this one; the restart at the end
    // begins a full new interval.
    timer_.stop();
    clearLower();
    {
        cfgarea::BusyGuard guard(busy_);
        if (guard.taken()) {
            UtlWaitCursor wait;
            // The field may hold a number just typed that has not lost the focus yet, so it is
            // brought into range before it is read as the search limit.
            cfgarea::clampNumberField(control(kPmCount), control(kPmCountSpin));
            const LONG maximum = cfgarea::monitorNumber(*this, kPmCount);
            control(kPmList)->clearItems();
            main_.clear();
            // Row numbers mean nothing after the list is emptied, so currentEntry returns null
            // until a new selection sets the row.
            current_ = -1;
            const LONG v = view();
            // Both the number and the text of the filter go to the search along with the view. The
            // number falls back to 1 in the status view, where 0 is not a status, and to 0 in the
            // others.
            const LONG value = static_cast<LONG>(cfgarea::selectedData(*this, kPmFilter, v == kViewByStatus ? 1 : 0));
            const std::string text = cfgarea::selectedText(*this, kPmFilter);
            // The window takes no input while the search runs, so the user cannot start a command
            // on a half-filled list.
            enable(false);
            ops_.searchMonitorView(&main_, v, value, text, maximum, lib_);
            enable(true);
            // Has to run before the rows are made: a row stores its index in main_, and changing
            // the vector afterwards would leave rows pointing at other entries.
            keepUsersJobs(&main_, jobs_);
            plat::Control* list = control(kPmList);
            for (std::size_t i = 0; i < main_.size(); ++i) {
                const BYTE* e = main_[i].data();
                // The index is stored with the row, and the texts go to the row number that
                // addItem returned. Nothing here relies on rows and entries having the same order.
                const int row = list->addItem(entryId(e), static_cast<DWORD>(i));
                list->setItemText(row, 1, priorityText(entryPriority(e)));
                list->setItemText(row, 2, processStatusText(entryWord(e, qe::kStatus)));
                list->setItemText(row, 3, entryName(e));
            }
            cfgarea::widenColumnsToContents(list);
        }
    }
    updateButtons();
    // Every refresh, by the timer or not, leaves the timed refresh running
    // when it is on: it never stops by itself.
    timer_.restart(autoRefresh_);
}

// Name and id are copied out before the refresh, which replaces the entries they come from. If
// several rows were selected, only the last one is looked for again.
void CVyxProcessMonitorDlg::refreshKeepingSelection()
{
    UtlWaitCursor wait;
    std::string name, id;
    if (const std::vector<int> rows = selectedRows(kPmList); !rows.empty()) {
        const BYTE* e = entryOfRow(kPmList, rows.back());
        name = entryName(e);
        id = entryId(e);
    }
    refreshMain();
    if (id.empty())
        return;
    for (int row = 0; row < control(kPmList)->itemCount(); ++row) {
        const BYTE* e = entryOfRow(kPmList, row);
        // Both name and id must match, ignoring case. If the request is no longer in the result,
        // nothing is selected.
        if (equalNoCase(entryName(e), name) && equalNoCase(entryId(e), id)) {
            // refreshMain has emptied the lower lists, and refreshLower, which fills them for a
            // selection, runs from the main list's selection event in onEvent.
            plat::UserInput(*this).select(kPmList, row, plat::ControlEvent::kByKeyboard);
            break;
        }
    }
}

std::vector<int> CVyxProcessMonitorDlg::selectedRows(int list) const { return control(list)->selectedItems(); }

// Finds the entry through the index stored with the row. The pointer leads into the list's vector
// and is good only until that vector is refilled; an index past the end gives null.
const BYTE* CVyxProcessMonitorDlg::entryOfRow(int list, int row) const
{
    const auto& entries = list == kPmList ? main_ : list == kPmChildList ? children_ : approvals_;
    const DWORD at = control(list)->itemData(row);
    return at < entries.size() ? entries[at].data() : nullptr;
}

// The entry of the row that refreshLower recorded last. It is null after a refresh of the main
// list, until a row is selected.
const BYTE* CVyxProcessMonitorDlg::currentEntry() const
{
    return current_ >= 0 && current_ < control(kPmList)->itemCount() ? entryOfRow(kPmList, current_) : nullptr;
}

// Returns copies, so a command can work through them without depending on the vectors behind the
// lists. Approval entries have a different size from process entries, so the list decides how many
// bytes are copied.
std::vector<std::vector<BYTE>> CVyxProcessMonitorDlg::selectedEntries(int list) const
{
    std::vector<std::vector<BYTE>> out;
    for (int row : selectedRows(list))
        if (const BYTE* e = entryOfRow(list, row))
            out.emplace_back(e, e + (list == kPmApprovalList ? qe::kApprovalSize : qe::kProcessSize));
    return out;
}

void CVyxProcessMonitorDlg::refreshLower()
{
    const std::vector<int> rows = selectedRows(kPmList);
    // With nothing selected, the lower lists and the current row stay as they were.
    if (rows.empty())
        return;
    refreshApprovals();
    refreshChildren();
    // With several rows selected, the first becomes the current one. The two refreshes above do
    // not need it, as they read the selection themselves.
    current_ = rows.front();
}

// Shows the count and one row per entry, with the entry's index as row data. The entries passed
// must be the vector that entryOfRow uses for this list, or the indexes lead to the wrong entries.
void CVyxProcessMonitorDlg::fillLower(int list, int countLabel, const std::vector<std::vector<BYTE>>& entries,
                                      bool approvals)
{
    plat::Control* c = control(list);
    c->clearItems();
    std::string count = "( " + std::to_string(entries.size()) + " Items )";
    setItemText(countLabel, count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BYTE* e = entries[i].data();
        std::string parent = entryName(e);
        // Names can hold the byte 4 between their parts; it is shown as a hyphen, so A, byte 4, B
        // reads A-B. Only the displayed copy changes, and later calls still get the original name.
        std::replace(parent.begin(), parent.end(), '\x04', '-');
        const int row = c->addItem(entryId(e), static_cast<DWORD>(i));
        c->setItemText(row, 1, priorityText(entryPriority(e)));
        // The same number means different things in the two lists: status 1 loads text 27582 for
        // an approval but 27530 for a document request.
        c->setItemText(row, 2, approvals ? approvalListText(entryWord(e, qe::kStatus))
                                         : processStatusText(entryWord(e, qe::kStatus)));
        c->setItemText(row, 3, parent);
    }
    cfgarea::widenColumnsToContents(c);
}

// Searches in two steps. The first looks for the approval request that belongs to the selected
// process request; the second uses that one's id to list the approvals beneath it. An empty held_
// afterwards means there is nothing to decide or release.
void CVyxProcessMonitorDlg::refreshApprovals()
{
    approvals_.clear();
    held_.clear();
    enable(false);
    const LONG maximum = cfgarea::monitorNumber(*this, kPmCount);
    control(kPmApprovalList)->clearItems();
    // The searches use the request of the one selected row; with several
    // selected they find nothing.
    const std::vector<int> rows = selectedRows(kPmList);
    const BYTE* e = rows.size() == 1 ? entryOfRow(kPmList, rows.front()) : nullptr;
    const std::string name = e ? entryName(e) : std::string();
    const std::string id = e ? entryId(e) : std::string();
    std::vector<std::vector<BYTE>> collective;
    ops_.listRequestsOf(&collective, vyxDmObjTypeApprovalRequest, vyxDmObjTypeProcessRequest, name, id, maximum, lib_);
    // Only a single hit counts. With none or several, held_ and the approval list stay empty.
    if (collective.size() == 1) {
        // Copied because collective ends with this method, while decide, release and details need
        // the entry later.
        held_ = collective.front();
        ops_.listRequestsOf(&approvals_, vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, name,
                            entryId(held_.data()), maximum, lib_);
        fillLower(kPmApprovalList, kPmApprovalCount, approvals_, true);
    }
    enable(true);
}

void CVyxProcessMonitorDlg::refreshChildren()
{
    children_.clear();
    enable(false);
    const LONG maximum = cfgarea::monitorNumber(*this, kPmCount);
    const std::vector<int> rows = selectedRows(kPmList);
    const BYTE* e = rows.size() == 1 ? entryOfRow(kPmList, rows.front()) : nullptr;
    ops_.listRequestsOf(&children_, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, e ? entryName(e) : std::string(),
                        e ? entryId(e) : std::string(), maximum, lib_);
    // Called for an empty result too, which sets the count back to 0 Items.
    fillLower(kPmChildList, kPmChildCount, children_, false);
    enable(true);
}

void CVyxProcessMonitorDlg::layOutLower()
{
    // A closed list takes no room; the one below moves up to its expander.
    showControl(kPmApprovalList, approvalsOpen_);
    showControl(kPmChildList, childrenOpen_);
}

// Derives the buttons from focused_, held_, approvals_, the child selection and autoRefresh_, so
// it must be called after a change to one of them. No focus yet counts as the main list, which is
// also how onCommand treats it.
void CVyxProcessMonitorDlg::updateButtons()
{
    const bool main = focused_ == FocusedList::Main || focused_ == FocusedList::None;
    const bool approvals = focused_ == FocusedList::Approvals;
    const bool children = focused_ == FocusedList::Children;
    showControl(kPmDelete, !approvals);
    setItemText(kPmPriority, areaString(approvals ? kDecideCaption : kPriorityCaption));
    // Emptiness is tested first because an empty vector has no flags word to read. With flags 0x85
    // the mask leaves 0x80 and decisions are allowed; with 0x05 it leaves 0.
    const bool decisionsAllowed =
        !held_.empty() && (static_cast<std::uint32_t>(entryWord(held_.data(), qe::kFlags)) & kDecisionsAllowed) != 0;
    enableControl(kPmPriority, approvals ? decisionsAllowed : true);
    showControl(kPmSuspend, !approvals);
    showControl(kPmRelease, main);
    // Release needs a held approval request, and in addition either listed approvals or a held
    // entry that is itself of the approval request type.
    enableControl(kPmRelease, !held_.empty() && (!approvals_.empty() ||
                                                 entryWord(held_.data(), qe::kObjType) == vyxDmObjTypeApprovalRequest));
    showControl(kPmRetry, children);
    if (children) {
        // The first selected child decides whether Retry is offered. Others in the selection may
        // have another status, so retryChildren tests each one again.
        const std::vector<int> rows = selectedRows(kPmChildList);
        if (!rows.empty())
            enableControl(kPmRetry, entryWord(entryOfRow(kPmChildList, rows.front()), qe::kStatus) == kFailed);
    }
    // The timed refresh is set up while it is on.
    enableControl(kPmIntervalLabel, autoRefresh_);
    enableControl(kPmInterval, autoRefresh_);
    enableControl(kPmIntervalSpin, autoRefresh_);
}

// True means go on with the next request, false means stop. The box with only an OK button always
// gives false, because there the message leaves nothing to choose.
bool CVyxProcessMonitorDlg::askLocked(UINT text, const std::string& caption, bool okOnly)
{
    return plat::messageBox(handle(), areaString(text), caption,
                            (okOnly ? plat::MB_OK : plat::MB_OKCANCEL) | plat::MB_ICONWARNING) == plat::IDOK &&
           !okOnly;
}

// ---- Commands -----------------------------------------------------------------------------

void CVyxProcessMonitorDlg::deleteRequests()
{
    // No is the default button, so pressing Enter by reflex deletes nothing.
    if (plat::messageBox(handle(), areaString(kDeleteQuestion), areaString(kDeleteCaption),
                         plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
        return;
    // Declared outside the block so that the refresh comes after the guard has ended; refreshMain
    // would find busy_ taken otherwise and skip the search.
    bool deleted = false;
    {
        cfgarea::BusyGuard guard(busy_);
        if (!guard.taken())
            return;
        UtlWaitCursor wait;
        for (const auto& e : selectedEntries(kPmList)) {
            // Each request is locked before it is changed. If that fails, OK skips this request
            // and Cancel ends the loop; requests handled before stay deleted.
            if (FAILED(ops_.lockProcessRequest(e.data(), 1, nullptr, lib_))) {
                if (!askLocked(kRequestLockedText, entryName(e.data())))
                    break;
                continue;
            }
            // A deleted request needs no unlocking; only after a failed delete is the lock given
            // back.
            if (SUCCEEDED(ops_.changeProcessRequest(e.data(), CVyxProcessRequestOps::RequestChange::Delete, 0, lib_)))
                deleted = true;
            else
                ops_.lockProcessRequest(e.data(), 0, nullptr, lib_);
            if (!held_.empty()) {
                RecordBuffer approval(lib_->session.hdr.libType, vyxDmObjTypeApprovalRequest);
                ops_.approvalRequestFromEntry(approval.obj(), held_.data(), lib_);
                ops_.deleteApprovalRequestTree(approval.obj(), lib_);
            }
        }
    }
    if (deleted)
        refreshMain();
}

void CVyxProcessMonitorDlg::deleteChildren()
{
    const BYTE* current = currentEntry();
    // Without a current main request there is no parent to pass on, so the question is not even
    // asked.
    if (!current || plat::messageBox(handle(), areaString(kDeleteChildQuestion), areaString(kDeleteChildCaption),
                                     plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
        return;
    int deleted = 0;
    {
        cfgarea::BusyGuard guard(busy_);
        if (!guard.taken())
            return;
        UtlWaitCursor wait;
        const std::vector<BYTE> currentCopy(current, current + qe::kProcessSize);
        bool currentGone = false;
        deleted = ops_.deleteChildRequests(
            currentCopy.data(), held_.empty() ? nullptr : held_.data(), selectedEntries(kPmChildList), approvals_,
            [&](const std::string& name, bool isCurrent) {
                // A lock on the parent request is only reported, and the answer is false. A lock
                // on a child lets the user choose between skipping it and stopping.
                return isCurrent ? askLocked(kRequestLockedText, name, true) : askLocked(kChildLockedText, name);
            },
            &currentGone, lib_);
    }
    // The main list is loaded again, not just the children, and only once the guard above has
    // ended.
    if (deleted > 0)
        refreshMain();
}

void CVyxProcessMonitorDlg::changePriority(bool children)
{
    const int list = children ? kPmChildList : kPmList;
    // Held through a pointer because it is taken for the main list only and has to be released
    // before the end of the method.
    std::unique_ptr<cfgarea::BusyGuard> guard;
    if (!children) {
        guard = std::make_unique<cfgarea::BusyGuard>(busy_);
        if (!guard->taken() || control(list)->itemCount() == 0)
            return;
    }
    const std::vector<int> rows = selectedRows(list);
    // One selected row offers its own priority; several rows, or none, offer the normal one.
    LONG preselected = rows.size() == 1 ? entryPriority(entryOfRow(list, rows.front())) : kNormalPriority;
    // The four bits can hold 0 to 15 but the chooser has only 4 to 6, so a stored 9, for example,
    // is offered as 5.
    if (preselected < 4 || preselected > 6)
        preselected = kNormalPriority;   // a priority the chooser does not offer
    const LONG chosen = choosePriority(preselected, handle());
    if (chosen < 0)
        return;
    {
        UtlWaitCursor wait;
        for (const auto& e : selectedEntries(list)) {
            if (FAILED(ops_.lockProcessRequest(e.data(), 1, nullptr, lib_))) {
                if (!askLocked(children ? kChildLockedText : kRequestLockedText, entryName(e.data())))
                    break;
                continue;
            }
            // The lock is given back whether or not the change succeeded, and the list is loaded
            // again in either case, so it shows what is really stored.
            ops_.changeProcessRequest(e.data(), CVyxProcessRequestOps::RequestChange::Priority, chosen, lib_);
            ops_.lockProcessRequest(e.data(), 0, nullptr, lib_);
        }
    }
    // Must come before refreshMain, which takes busy_ itself and would leave the old rows in place
    // if this guard still held it.
    guard.reset();
    if (children)
        refreshChildren();
    else
        refreshMain();
}

void CVyxProcessMonitorDlg::suspendOrResume(bool children)
{
    const int list = children ? kPmChildList : kPmList;
    bool changed = false;
    {
        cfgarea::BusyGuard guard(busy_);
        if (!guard.taken())
            return;
        UtlWaitCursor wait;
        for (const auto& e : selectedEntries(list)) {
            const LONG status = entryWord(e.data(), qe::kStatus);
            // A child is looked at before it is locked, a request of the main
            // list under its lock (its stored status decides).
            if (children && status != kWaiting && status != kSuspended)
                continue;
            if (FAILED(ops_.lockProcessRequest(e.data(), 1, nullptr, lib_))) {
                if (!askLocked(children ? kChildLockedText : kRequestLockedText, entryName(e.data())))
                    break;
                continue;
            }
            // Only S_OK counts as a change; another success code does not cause a refresh. The
            // operator |= does not short-circuit, so the call is made for each request even after
            // one has changed.
            changed |= ops_.changeProcessRequest(e.data(), CVyxProcessRequestOps::RequestChange::SuspendOrResume, 0,
                                                 lib_) == S_OK;
            ops_.lockProcessRequest(e.data(), 0, nullptr, lib_);
        }
    }
    if (changed && children)
        refreshChildren();
    else if (changed)
        refreshMain();
}

// Works on failed children only and passes over the rest without a message, so a mixed selection
// is allowed.
void CVyxProcessMonitorDlg::retryChildren()
{
    bool changed = false;
    {
        UtlWaitCursor wait;
        for (const auto& e : selectedEntries(kPmChildList)) {
            if (entryWord(e.data(), qe::kStatus) != kFailed)
                continue;
            if (FAILED(ops_.lockProcessRequest(e.data(), 1, nullptr, lib_))) {
                if (!askLocked(kChildLockedText, entryName(e.data())))
                    break;
                continue;
            }
            changed |= ops_.changeProcessRequest(e.data(), CVyxProcessRequestOps::RequestChange::Retry, 0, lib_) == S_OK;
            ops_.lockProcessRequest(e.data(), 0, nullptr, lib_);
        }
    }
    if (changed)
        refreshChildren();
}

// Applies one decision to the selected approvals. It needs both the held approval request and the
// current main request, since decideApprovals is given both.
void CVyxProcessMonitorDlg::decide()
{
    const BYTE* current = currentEntry();
    if (held_.empty() || !current)
        return;
    const std::vector<int> rows = selectedRows(kPmApprovalList);
    // A single selected approval offers its present status; several, or none, offer approved.
    const LONG preselected = rows.size() == 1 ? entryWord(entryOfRow(kPmApprovalList, rows.front()), qe::kStatus)
                                              : kApprovedStatus;
    const LONG chosen = chooseDecision(preselected, handle());
    if (chosen < 0)
        return;
    {
        UtlWaitCursor wait;
        const std::vector<BYTE> currentCopy(current, current + qe::kProcessSize);
        bool released = false;
        ops_.decideApprovals(currentCopy.data(), held_.data(), selectedEntries(kPmApprovalList), chosen,
                             [&](const std::string& name, bool isCurrent) {
                                 // Unlike deleteChildren, a lock on the current request also gets
                                 // OK and Cancel here, so the user's answer is passed back.
                                 return askLocked(isCurrent ? kRequestLockedText : kChildLockedText, name);
                             },
                             &released, lib_);
    }
    // The main list is not loaded again, which keeps its selection. The buttons come last because
    // refreshApprovals replaces held_ and approvals_, on which Release and the decision button
    // depend.
    refreshChildren();
    refreshApprovals();
    updateButtons();
}

void CVyxProcessMonitorDlg::release()
{
    const BYTE* current = currentEntry();
    if (held_.empty() || !current)
        return;
    if (plat::messageBox(handle(), areaString(kReleaseQuestion), areaString(kReleaseCaption),
                         plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
        return;
    const std::vector<BYTE> currentCopy(current, current + qe::kProcessSize);
    using Result = CVyxProcessRequestOps::ReleaseResult;
    // Declared before the block so that the wait cursor is gone by the time a message is shown.
    Result result;
    std::string libraryError;
    {
        UtlWaitCursor wait;
        result = ops_.releaseFromApproval(currentCopy.data(), held_.data(), true, false, lib_, &libraryError);
    }
    const std::string caption = entryName(currentCopy.data());
    // The messages only report the outcome: the answers of askLocked are not used, and the lists
    // are refreshed below whatever the result.
    switch (result) {
    case Result::RequestLocked: askLocked(kRequestLockedText, caption); break;
    case Result::ChildrenLocked: askLocked(kChildrenLockedText, caption); break;
    case Result::ApprovalsRemain: askLocked(kApprovalsRemainText, caption, true); break;
    case Result::JobUnreadable:
        // The library's own text, as every configuration read shows it; a
        // library that gave none still gets the failure told.
        if (!libraryError.empty())
            vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                                       kErrorCaption, kMsgLibraryError, libraryError.c_str());
        else
            plat::messageBox(handle(), formatted(kJobUnreadableText, caption), windowTitle(handle()),
                             plat::MB_OK | plat::MB_ICONSTOP);
        break;
    case Result::Released: break;
    }
    refreshChildren();
    refreshApprovals();
    updateButtons();
}

void CVyxProcessMonitorDlg::details()
{
    // The list that last had the focus decides which details are shown, and from a multiple
    // selection only the first row is used.
    if (focused_ == FocusedList::Approvals || focused_ == FocusedList::Children) {
        const int list = focused_ == FocusedList::Approvals ? kPmApprovalList : kPmChildList;
        const std::vector<int> rows = selectedRows(list);
        if (rows.empty())
            return;
        const BYTE* e = entryOfRow(list, rows.front());
        // The flag tells the dialog whether the entry is an approval or a document request. The
        // held entry is passed as null when there is none, as it is for the main list below.
        showDocumentRequestDetails(lib_, e, focused_ == FocusedList::Approvals, children_,
                                   held_.empty() ? nullptr : held_.data(), owner());
        return;
    }
    const std::vector<int> rows = selectedRows(kPmList);
    if (rows.empty())
        return;
    showRequestDetails(lib_, entryOfRow(kPmList, rows.front()), held_.empty() ? nullptr : held_.data(), owner());
}

// Selects the rows of the main list whichever list has the focus, and does nothing while another
// operation holds busy_.
void CVyxProcessMonitorDlg::selectAll()
{
    cfgarea::BusyGuard guard(busy_);
    if (!guard.taken())
        return;
    plat::Control* list = control(kPmList);
    for (int row = 0; row < list->itemCount(); ++row)
        list->setItemSelected(row, true);
}

// ---- Events -------------------------------------------------------------------------------

void CVyxProcessMonitorDlg::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    // Remembers the list, not the present focus: clicking a button takes the focus away, but the
    // command must still act on the list used before.
    if (e.kind == E::kFocusGained && (e.controlId == kPmList || e.controlId == kPmApprovalList ||
                                      e.controlId == kPmChildList)) {
        focused_ = e.controlId == kPmList           ? FocusedList::Main
                   : e.controlId == kPmApprovalList ? FocusedList::Approvals
                                                    : FocusedList::Children;
        updateButtons();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmList) {
        // The lower lists come first because updateButtons reads held_ and approvals_, which this
        // call replaces.
        refreshLower();
        focused_ = FocusedList::Main;
        updateButtons();
    } else if (e.kind == E::kSelectionChanged && (e.controlId == kPmApprovalList || e.controlId == kPmChildList)) {
        // Retry depends on the status of the selected child, so the buttons follow the selection
        // as well as the focus.
        updateButtons();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmViews) {
        viewChanged();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmFilter) {
        refreshMain();
    } else if (e.kind == E::kFocusLost && (e.controlId == kPmCount || e.controlId == kPmInterval)) {
        // Finds the spin control as the edit field's number plus one, so the two numbers must stay
        // adjacent.
        cfgarea::clampNumberField(control(e.controlId), control(e.controlId + 1));
        // A corrected interval takes effect at once, but the timer runs only if the timed refresh
        // is on.
        if (e.controlId == kPmInterval)
            timer_.restart(autoRefresh_);
    } else if (e.kind == E::kValueChanged && (e.controlId == kPmCountSpin || e.controlId == kPmIntervalSpin)) {
        // The way back: the spin control's number minus one is its edit field, which receives the
        // new value as text.
        setItemText(e.controlId - 1, std::to_string(e.item));
    }
    plat::Dialog::onEvent(e);
}

// Delete, Priority and Suspend act on the list recorded in focused_. With approvals, Priority
// becomes the decision, while Delete and Suspend do nothing even if the command arrives.
void CVyxProcessMonitorDlg::onCommand(UINT id)
{
    const bool children = focused_ == FocusedList::Children;
    const bool approvals = focused_ == FocusedList::Approvals;
    switch (id) {
    case kPmDelete:
        if (children)
            deleteChildren();
        else if (!approvals)
            deleteRequests();
        return;
    case kPmPriority:
        if (approvals)
            decide();
        else
            changePriority(children);
        return;
    case kPmDetails: details(); return;
    case kPmSuspend:
        if (!approvals)
            suspendOrResume(children);
        return;
    case kPmRefresh: refreshKeepingSelection(); return;
    case kPmAutoRefresh:
        autoRefresh_ = isChecked(kPmAutoRefresh) == 1;
        // Enables or disables the interval fields to match the new setting.
        updateButtons();
        timer_.restart(autoRefresh_);
        return;
    case kPmSelectAll: selectAll(); return;
    case kPmRelease: release(); return;
    case kPmRetry: retryChildren(); return;
    case kPmApprovalExpander:
    case kPmChildExpander:
        (id == kPmApprovalExpander ? approvalsOpen_ : childrenOpen_) = isChecked(static_cast<int>(id)) == 1;
        layOutLower();
        return;
    case kPmClose: onCancel(); return;
    default: plat::Dialog::onCommand(id);
    }
}

} // namespace cfgpc

// ---- The export ---------------------------------------------------------------------------

HRESULT vyxcfgprocessmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, LONG modeless)
{
    // Exceptions end here and do not cross the exported function. The result is 0 in each case,
    // also for a null lib or a failure, so the caller cannot tell whether a window was shown.
    try {
        // The window is handed over by unique_ptr, so run owns it from this call on.
        if (lib)
            cfgarea::MonitorWindow::run(std::make_unique<cfgpc::CVyxProcessMonitorDlg>(*lib, modeless != 0), parent);
    } catch (...) {
    }
    return 0;
}
