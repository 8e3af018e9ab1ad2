// client/messages/msgvwoptions.cpp — the options dialog of the message view
// (dialog 15311): seven tabs over the list, the columns, the contacts, new
// messages, receiving, the login and the server.

#include "client/messages/msgvw.h"
#include "client/messages/msgvwoptions.h"
#include "client/messages/listedit.h"

#include "core/util/langdll.h"
#include "platform/windowfit.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace msgvw {

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr int kTabs = 15339;
// These two bound the ids of all seven pages together. The upper bound comes from the third page,
// 15440 to 15450, whose ids lie above those of the pages after it. A new page control needs an id
// inside these bounds and inside its row of kPages, or showTab will not switch it.
constexpr int kFirstPageControl = 15380;
constexpr int kLastPageControl = 15450;
// String ids, in the same order as the rows of kPages: entry i names the tab that shows page i.
// onEvent finds the page by comparing titles, so the seven strings must differ by more than case.
constexpr UINT kTabTitles[7] = {15300, 15301, 15407, 15302, 15303, 15401, 15402};
// First and last control id of each page, both included.
constexpr int kPages[7][2] = {{15380, 15384}, {15390, 15398}, {15440, 15450}, {15400, 15403},
                              {15410, 15414}, {15420, 15424}, {15430, 15434}};
// Lengths to which onOK cuts the login and server (64) and the password (32) before they are
// stored.
constexpr std::size_t kDialogFieldChars = 64;
constexpr std::size_t kDialogPasswordChars = 32;

// Every page but the first starts hidden: the window is sized for the page
// it shows, not for all seven stacked.
const plat::DialogTemplate& optionsTemplate()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid for every dialog opened later.
    static const plat::DialogTemplate tpl = [] {
        plat::DialogTemplate t{
            kOptionsTemplate,
            "Message options",
            {
                {kTabs, ControlKind::kTab},
                {15380, ControlKind::kStatic, "Most messages kept (1 to 50):"},
                {kOptMaxMessages, ControlKind::kEdit, {}, style::kNumber},
                {kOptShowSendReport, ControlKind::kCheckBox, "Show the send report"},
                {15396, ControlKind::kStatic, "Hidden columns:"},
                {kOptHiddenColumns, ControlKind::kListView, {}, style::kMultiSelect},
                {15397, ControlKind::kStatic, "Shown columns:"},
                {kOptShownColumns, ControlKind::kListView, {}, style::kMultiSelect},
                {kOptColumnUp, ControlKind::kButton, "Up"},
                {kOptColumnDown, ControlKind::kButton, "Down"},
                {kOptColumnShow, ControlKind::kButton, "Show"},
                {kOptColumnHide, ControlKind::kButton, "Hide"},
                {kOptLists, ControlKind::kListView, {}, style::kCheckBoxes},
                {kOptEditList, ControlKind::kButton, "Edit..."},
                {kOptDeleteList, ControlKind::kButton, "Delete"},
                {kOptAddList, ControlKind::kButton, "Add"},
                {15445, ControlKind::kStatic, "New list:"},
                {kOptNewListName, ControlKind::kEdit},
                {15447, ControlKind::kStatic, "Show contacts by:"},
                {kOptNameDisplay, ControlKind::kCombo},
                {kOptHideOffline, ControlKind::kCheckBox, "Hide contacts who are offline"},
                {15400, ControlKind::kStatic, "Documents in a new message:"},
                {kOptIncludeDocs, ControlKind::kCombo},
                {kOptTextHeader, ControlKind::kCheckBox, "Send a text header"},
                {kOptFormat0, ControlKind::kCheckBox, "Receive messages of people"},
                {kOptFormat1, ControlKind::kCheckBox, "Receive messages of the suite"},
                {kOptBeep, ControlKind::kCheckBox, "Beep when a message arrives"},
                {15420, ControlKind::kStatic, "Login:"},
                {kOptLogin, ControlKind::kEdit},
                {15422, ControlKind::kStatic, "Password:"},
                {kOptPassword, ControlKind::kEdit, {}, style::kPassword},
                {15430, ControlKind::kStatic, "Server:"},
                {kOptServer, ControlKind::kEdit},
                {15432, ControlKind::kStatic, "Port:"},
                {kOptPort, ControlKind::kEdit, {}, style::kNumber},
                {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
            },
            0};   // its caption is its own: the string of the template's number is another text
        // Hides by id, so the tab control, OK and Cancel, which lie outside the page range, stay
        // visible on every page.
        for (plat::ControlTemplate& c : t.controls)
            if (c.id >= kFirstPageControl && c.id <= kLastPageControl &&
                !(c.id >= kPages[0][0] && c.id <= kPages[0][1]))
                c.style |= style::kHidden;
        return t;
    }();
    return tpl;
}

} // namespace

// Keeps a reference to the view and edits its settings and contact lists in place, so the view
// must outlive the dialog.
CMsgVwOptionsDlg::CMsgVwOptionsDlg(CMsgVw& view)
    : Dialog(optionsTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), view_(view)
{
}

// The window takes the size of its largest page as it opens and keeps it
// while the person goes from tab to tab: it grew, and moved, the first time
// a larger page showed, and again each time it opened.
void CMsgVwOptionsDlg::onCreate() { plat::setWindowFitsContents(handle(), true); }

bool CMsgVwOptionsDlg::onInitDialog()
{
    const ViewSettings& s = view_.settings();
    setChecked(kOptShowSendReport, s.showSendReport ? 1 : 0);
    setItemText(kOptMaxMessages, std::to_string(s.maxMessages));
    // Both column lists need their one column before fillColumnLists puts rows in them.
    for (int list : {kOptHiddenColumns, kOptShownColumns})
        control(list)->addColumn(CMsgVw::ResourceText(15301), 200);
    fillColumnLists();
    plat::Control* lists = control(kOptLists);
    lists->addColumn(CMsgVw::ResourceText(15408), 117);
    lists->addColumn(CMsgVw::ResourceText(15409), 150);
    // Lists already marked kRemoved get no row. The slot number travels with each row as its item
    // data, because row numbers stop matching slots once a slot is empty or a row is deleted.
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (CContactList* l = view_.contacts().list(slot); l && l->editState != kRemoved) {
            // Records the active flag as it stood on opening; onOK later overwrites active from
            // the check boxes.
            l->previousActive = l->active;
            addListRow(*l, slot);
        }
    control(kOptNewListName)->setTextLimit(static_cast<int>(kContactTextChars));
    // Without a session the contact lists can be seen but not ticked, edited, added or deleted.
    if (!view_.sessionActive())
        for (int id : {kOptEditList, kOptDeleteList, kOptAddList, kOptLists})
            enableControl(id, false);
    plat::Control* docs = control(kOptIncludeDocs);
    docs->addItem(CMsgVw::ResourceText(15313));
    docs->addItem(CMsgVw::ResourceText(15314));
    docs->setSelection(s.includeDocsDefault != 0 ? 1 : 0);
    plat::Control* names = control(kOptNameDisplay);
    // These are string ids, a separate number space from the controls: 15422 is also the control
    // id of the password label.
    for (UINT id : {15422u, 15423u, 15424u})
        names->addItem(CMsgVw::ResourceText(id));
    // nameDisplay runs from 1 to 3 and the combo from 0 to 2. A stored 3 selects entry 2, and any
    // value other than 2 or 3 falls back to entry 0. onOK does the reverse.
    names->setSelection(s.nameDisplay == 2 ? 1 : s.nameDisplay == 3 ? 2 : 0);
    setChecked(kOptTextHeader, s.textHeader ? 1 : 0);
    setChecked(kOptHideOffline, s.hideOffline ? 1 : 0);
    setChecked(kOptFormat0, s.receiveFormat0 ? 1 : 0);
    setChecked(kOptFormat1, s.receiveFormat1 ? 1 : 0);
    setChecked(kOptBeep, s.beepOnMessage ? 1 : 0);
    setItemText(kOptLogin, s.login);
    setItemText(kOptPassword, s.password);
    setItemText(kOptServer, s.server);
    setItemText(kOptPort, std::to_string(s.serverPort));
    plat::Control* tabs = control(kTabs);
    for (UINT title : kTabTitles)
        tabs->addItem(CMsgVw::ResourceText(title));
    tabs->setSelection(0);
    // Called directly so that the first page and shownTab_ are set whether or not the selection
    // above raises an event.
    showTab(0);
    return true;
}

// Each row carries its column index as item data. That index, not the title, is what moveRows and
// swapShown carry along and what onOK reads back.
void CMsgVwOptionsDlg::fillColumnLists()
{
    const ViewSettings& s = view_.settings();
    plat::Control* hidden = control(kOptHiddenColumns);
    plat::Control* shown = control(kOptShownColumns);
    hidden->clearItems();
    shown->clearItems();
    // Hidden columns come in index order, and those of kind 0 are left out.
    for (int i = 0; i < kColumnCount; ++i)
        if (!s.columns[i].visible && s.columns[i].kind != 0)
            hidden->addItem(s.columns[i].title, static_cast<DWORD>(i));
    // Going through the positions from 1 up puts the rows in display order: with column 4 at
    // position 1 and column 0 at position 2, the rows hold 4, then 0. Two columns with the same
    // position both appear, lower index first, and onOK numbers them afresh.
    for (int position = 1; position <= kColumnCount; ++position)
        for (int i = 0; i < kColumnCount; ++i)
            if (s.columns[i].visible && s.columns[i].position == position)
                shown->addItem(s.columns[i].title, static_cast<DWORD>(i));
}

void CMsgVwOptionsDlg::addListRow(const CContactList& list, int slot)
{
    plat::Control* lists = control(kOptLists);
    const int row = lists->addItem(list.name, static_cast<DWORD>(slot));
    // The second cell tells the buddy list from the lists of types 10 to 14; for any other type it
    // stays blank.
    const UINT kind = list.listType == kBuddyListType ? 15410u : list.listType >= 10 && list.listType <= 14 ? 15411u : 0u;
    if (kind)
        lists->setItemText(row, 1, CMsgVw::ResourceText(kind));
    lists->setItemChecked(row, list.active);
}

// The list of the one selected row, and its row; null without exactly one.
CContactList* CMsgVwOptionsDlg::selectedList(int* row)
{
    const std::vector<int> rows = control(kOptLists)->selectedItems();
    if (rows.size() != 1)
        return nullptr;
    *row = rows[0];
    return view_.contacts().list(static_cast<int>(control(kOptLists)->itemData(rows[0])));
}

// Works on the contact model at once, not on OK. A new list needs both an empty slot and one of
// the five types 10 to 14, each of which serves one list.
void CMsgVwOptionsDlg::addList()
{
    ContactModel& contacts = view_.contacts();
    int freeSlot = -1;
    bool typeUsed[5] = {};
    for (int slot = 0; slot < kContactListSlots; ++slot) {
        // A list marked kRemoved still occupies its slot and its type here, since deleteList
        // leaves it in the model.
        const CContactList* l = contacts.list(slot);
        if (!l && freeSlot < 0)
            freeSlot = slot;
        if (l && l->listType >= 10 && l->listType <= 14)
            typeUsed[l->listType - 10] = true;
    }
    if (freeSlot < 0) {
        view_.ReportError(kErrNoListSlot, E_FAIL, true);
        return;
    }
    LONG type = 0;
    // Takes the lowest free type: with 10 and 12 in use, the new list gets 11.
    for (LONG t = 10; t <= 14 && type == 0; ++t)
        if (!typeUsed[t - 10])
            type = t;
    if (type == 0) {
        view_.ReportError(kErrNoListType, E_FAIL, true);
        return;
    }
    const std::string name = itemText(kOptNewListName);
    // The name stays in its box when this fails, so it can be corrected; it is cleared only after
    // a successful add.
    if (!contacts.addContactList(name, type, {}, false)) {
        view_.ReportError(kErrListName, E_FAIL, true);
        return;
    }
    // The model picks the slot itself, so the new list is found by its type, which no other list
    // had a moment ago. kAdded lets deleteList tell it from a stored list.
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (CContactList* l = contacts.list(slot); l && l->listType == type) {
            l->editState = kAdded;
            addListRow(*l, slot);
        }
    setItemText(kOptNewListName, "");
}

void CMsgVwOptionsDlg::deleteList()
{
    int row = -1;
    CContactList* list = selectedList(&row);
    if (!list)
        return;
    // The buddy list is refused before the question is asked, so nobody confirms a deletion that
    // cannot happen.
    if (list->listType == kBuddyListType) {
        view_.ReportError(kErrBuddyListKept, E_FAIL, true);
        return;
    }
    if (!view_.Ask(kQuestionCaption, kAskDeleteList, 1))
        return;
    // The slot must be read before the row goes, as it is stored in the row.
    const int slot = static_cast<int>(control(kOptLists)->itemData(row));
    control(kOptLists)->deleteItem(row);
    if (list->editState == kAdded)
        view_.contacts().removeContactList(slot, false);   // never stored: nothing to tell the server
    else
        list->editState = kRemoved;
}

// Hides the whole id range and then shows one page, so it works from any earlier state; index 3
// leaves only 15400 to 15403 visible. An index outside 0 to 6 changes nothing.
void CMsgVwOptionsDlg::showTab(int index)
{
    if (index < 0 || index >= 7)
        return;
    for (int id = kFirstPageControl; id <= kLastPageControl; ++id)
        showControl(id, false);
    for (int id = kPages[index][0]; id <= kPages[index][1]; ++id)
        showControl(id, true);
    shownTab_ = index;
}

void CMsgVwOptionsDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kTabs && e.kind == plat::ControlEvent::kSelectionChanged) {
        // The tab is known by its title.
        const std::string title = control(kTabs)->itemText(e.item);
        for (int i = 0; i < 7; ++i)
            if (strcasecmp(title.c_str(), CMsgVw::ResourceText(kTabTitles[i]).c_str()) == 0)
                showTab(i);
        return;
    }
    if (e.controlId == kOptMaxMessages && e.kind == plat::ControlEvent::kTextChanged) {
        keepMaximumInRange();
        return;
    }
    Dialog::onEvent(e);
}

// Runs on each change of the text. It rewrites only text that differs from its clamped form, so
// "0" becomes "1" and "007" becomes "7". The rewritten text passes the same test, so a change
// event caused by the rewrite ends there.
void CMsgVwOptionsDlg::keepMaximumInRange()
{
    const std::string text = itemText(kOptMaxMessages);
    if (text.empty())
        return;   // still being typed
    const long typed = std::strtol(text.c_str(), nullptr, 10);
    const long kept = std::clamp<long>(typed, 1, kMostMessagesLimit);
    if (kept != typed || std::to_string(kept) != text)
        setItemText(kOptMaxMessages, std::to_string(kept));
}

// Copies every selected row before deleting any, while the row numbers still hold. Moved rows land
// at the end of the target, so a column shown again becomes the last one.
void CMsgVwOptionsDlg::moveRows(int from, int to)
{
    plat::Control* source = control(from);
    plat::Control* target = control(to);
    std::vector<int> rows = source->selectedItems();
    for (int row : rows)
        target->addItem(source->itemText(row), source->itemData(row));
    // Sorting through reverse iterators gives descending order. With rows 1 and 3 selected, 3 goes
    // first; deleting 1 first would shift the other row to 2 and the wrong one would be removed.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        source->deleteItem(row);
}

// Moves the one selected row by step, -1 for up and 1 for down; at either end, or with several
// rows selected, nothing happens.
void CMsgVwOptionsDlg::swapShown(int step)
{
    plat::Control* shown = control(kOptShownColumns);
    const std::vector<int> rows = shown->selectedItems();
    if (rows.size() != 1)
        return;
    const int row = rows[0], other = row + step;
    if (other < 0 || other >= shown->itemCount())
        return;
    const std::string text = shown->itemText(row);
    const DWORD data = shown->itemData(row);
    // After the deletion, other is still the right place in both directions. Moving row 1 down,
    // old row 2 slides to 1 and the moved row goes in at 2.
    shown->deleteItem(row);
    shown->insertItem(other, text, data);
    // Selects the row again so that repeated presses keep moving the same column.
    shown->setItemSelected(other, true);
}

// The column buttons change only the controls, and onOK turns the result into settings. The list
// buttons act on the contact model straight away, which is why OnOptions reloads the lists after
// Cancel.
void CMsgVwOptionsDlg::onCommand(UINT id)
{
    switch (id) {
    case kOptColumnUp:
        swapShown(-1);
        return;
    case kOptColumnDown:
        swapShown(1);
        return;
    case kOptColumnShow:
        moveRows(kOptHiddenColumns, kOptShownColumns);
        return;
    case kOptColumnHide:
        moveRows(kOptShownColumns, kOptHiddenColumns);
        return;
    case kOptAddList:
        addList();
        return;
    case kOptDeleteList:
        deleteList();
        return;
    case kOptEditList: {
        int row = -1;
        if (CContactList* list = selectedList(&row)) {
            CListEditDlg editor(view_, *list);
            editor.doModal(handle());
        }
        return;
    }
    default:
        Dialog::onCommand(id);
    }
}

void CMsgVwOptionsDlg::onOK()
{
    // A reference to the view's live settings, so each assignment below takes effect at once.
    ViewSettings& s = view_.settings();
    prly::IVyxMessenger* m = view_.messenger();
    s.receiveFormat0 = isChecked(kOptFormat0) == 1;
    s.receiveFormat1 = isChecked(kOptFormat1) == 1;
    // Without a messenger the choices are still stored in the settings; only the calls that pass
    // them on are skipped.
    if (m) {
        m->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatPLYNConnect,
                            s.receiveFormat0 ? VARIANT_TRUE : VARIANT_FALSE);
        m->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatVYX,
                            s.receiveFormat1 ? VARIANT_TRUE : VARIANT_FALSE);
    }
    s.beepOnMessage = isChecked(kOptBeep) == 1;
    s.showSendReport = isChecked(kOptShowSendReport) == 1;
    s.hideOffline = isChecked(kOptHideOffline) == 1;
    s.includeDocsDefault = control(kOptIncludeDocs)->selection() > 0 ? 1 : 0;
    const int display = control(kOptNameDisplay)->selection();
    // Entries 0 to 2 become 1 to 3; no selection becomes 1.
    s.nameDisplay = static_cast<SHORT>(display >= 0 && display <= 2 ? display + 1 : 1);
    s.textHeader = isChecked(kOptTextHeader) == 1;
    if (m)
        m->put_TextHeaderOn(s.textHeader ? VARIANT_TRUE : VARIANT_FALSE);
    // Clamped again because keepMaximumInRange lets an empty box stand: empty text parses as 0 and
    // becomes 1.
    const long most = std::clamp<long>(std::strtol(itemText(kOptMaxMessages).c_str(), nullptr, 10), 1,
                                       kMostMessagesLimit);
    view_.ApplyMaximum(static_cast<SHORT>(most));
    // Clears every column first, as the loop below writes only those in the shown list; the rest
    // end up hidden with position 0.
    for (ColumnDescription& c : s.columns) {
        c.visible = 0;
        c.position = 0;
    }
    plat::Control* shown = control(kOptShownColumns);
    for (int row = 0; row < shown->itemCount(); ++row) {
        const DWORD entry = shown->itemData(row);
        if (entry < static_cast<DWORD>(kColumnCount)) {
            s.columns[entry].visible = 1;
            // Positions count from 1, as fillColumnLists expects: row 0 is stored as position 1.
            s.columns[entry].position = static_cast<SHORT>(row + 1);
        }
    }
    s.login = cutText(itemText(kOptLogin), kDialogFieldChars);
    s.password = cutText(itemText(kOptPassword), kDialogPasswordChars);
    s.server = cutText(itemText(kOptServer), kDialogFieldChars);
    const long port = std::strtol(itemText(kOptPort).c_str(), nullptr, 10);
    // Empty text, zero, a negative number or one above 65535, such as 70000, gives the default
    // port.
    s.serverPort = port > 0 && port <= 0xFFFF ? static_cast<USHORT>(port) : kDefaultServerPort;
    plat::Control* lists = control(kOptLists);
    // Goes by the rows, so a list deleted in this dialog has no row and keeps its active flag.
    for (int row = 0; row < lists->itemCount(); ++row)
        if (CContactList* l = view_.contacts().list(static_cast<int>(lists->itemData(row))))
            l->active = lists->itemChecked(row);
    // The active flags are set before the rebuild and the sync. Saving comes last because the sync
    // result is part of the settings being saved.
    view_.RebuildMessageList();
    s.listOfLists = view_.SyncContactLists();
    saveSettings(s);
    endDialog(plat::IDOK);
}

void CMsgVw::OnOptions()
{
    // A full copy taken before the dialog opens, to undo changes to the settings if it ends with
    // anything but OK. The contact lists are not covered by this copy and are reloaded separately.
    // After OK nothing remains to do, since onOK has already applied and saved everything.
    const ViewSettings before = settings_;
    CMsgVwOptionsDlg dialog(*this);
    if (dialog.doModal(DialogOwner()) != plat::IDOK) {
        settings_ = before;
        ReloadContactLists();
    }
}

} // namespace msgvw
