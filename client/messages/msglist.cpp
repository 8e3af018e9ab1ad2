// client/messages/msglist.cpp — the received-message list of the message
// view: the rows and their records, the columns, the cell texts, trimming to
// the maximum and deleting. Every row removed is removed from the
// messenger's receiving queue too.

#include "client/messages/msgvw.h"

#include "platform/bstr.h"
#include "platform/control.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

namespace msgvw {

namespace {

// Component 1 to 6 show strings 15343 to 15348; any other 15321.
constexpr UINT kFirstComponentName = 15343;
// CellText uses this string too when the messenger gives no name for the sender.
constexpr UINT kOtherSender = 15321;
constexpr UINT kPriorityNames[4] = {15351, 15310, 15311, 15312};
constexpr int kTipWidth = 5;

// Row i of the table below fills columns[i] in setDefaultColumns, so the table needs kColumnCount
// rows in the order in which the settings hold them.
struct ColumnDefault {
    UINT title;
    SHORT kind;
    SHORT width;
};
constexpr ColumnDefault kColumnDefaults[kColumnCount] = {
    {15338, kColumnSender, 80}, {15339, kColumnText, 250}, {15340, kColumnCode, 40},
    {15341, kColumnPriority, 40}, {15342, kColumnTime, 40},
};

// The visible column at a display position; null when none.
const ColumnDescription* columnAt(const ColumnDescription (&columns)[kColumnCount], int position)
{
    // When two visible columns claim the same position, the first one in the array is taken.
    for (const ColumnDescription& c : columns)
        if (c.visible && c.position == position)
            return &c;
    return nullptr;
}

} // namespace

// Fills the caller's array in place. The titles come from the string resources, so they are read
// anew at each call.
void setDefaultColumns(ColumnDescription (&columns)[kColumnCount])
{
    for (int i = 0; i < kColumnCount; ++i) {
        ColumnDescription& c = columns[i];
        // Zeroing first leaves the fields that are not assigned below at 0, visible and position
        // among them.
        std::memset(&c, 0, sizeof c);
        const std::string title = CMsgVw::ResourceText(kColumnDefaults[i].title);
        // snprintf cuts a title that is too long for the array and still ends it with a zero.
        std::snprintf(c.title, sizeof c.title, "%s", title.c_str());
        c.kind = kColumnDefaults[i].kind;
        c.width = kColumnDefaults[i].width;
    }
}

const ReceivedMessage* CMsgVw::MessageAt(int row) const
{
    // The range check lets callers pass any row, -1 included, and test for null. The record stays
    // owned by messages_, so the pointer is good until RemoveMessage erases that row.
    return row >= 0 && row < MessageCount() ? messages_[static_cast<std::size_t>(row)].get() : nullptr;
}

// The position counts from 1, unlike the row. A row or position that does not exist gives an empty
// text.
std::string CMsgVw::CellText(int row, int position)
{
    const ReceivedMessage* m = MessageAt(row);
    const ColumnDescription* column = columnAt(settings_.columns, position);
    if (!m || !column)
        return {};
    char text[kTextChars + 1] = {};
    switch (column->kind) {
    case kColumnSender:
        // The component number is the offset from the first name string: component 3 gives 15343 +
        // 2 = 15345.
        if (m->componentId >= prly::vyxControl && m->componentId <= prly::vyxPublish)
            return ResourceText(kFirstComponentName + static_cast<UINT>(m->componentId - 1));
        if (messenger_) {
            BSTR name = nullptr;
            // The name comes back as a BSTR that belongs to this function, so it is freed once it
            // was converted. A failed call or a null name falls through to the general sender
            // text.
            if (SUCCEEDED(messenger_->GetOriginatorName(m->queueId, m->componentId, m->messageId, &name)) && name) {
                plat::bstrToUtf8(text, sizeof text, name);
                plat::SysFreeString(name);
                return text;
            }
        }
        return ResourceText(kOtherSender);
    case kColumnPriority:
        // The range check guards the index into the four names; another priority shows as an empty
        // cell.
        return m->priority >= 0 && m->priority < 4 ? ResourceText(kPriorityNames[m->priority]) : std::string();
    case kColumnCode:
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(m->code));
        return text;
    case kColumnText: {
        // Works on a copy, so the record keeps its full text and its line breaks while the cell
        // shows one line.
        std::string shown = m->text.substr(0, kTextChars);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        return shown;
    }
    case kColumnTime:
        return m->time;
    default:
        ReportError(kErrColumnKind, E_FAIL, true);
        return {};
    }
}

// The list holds no texts of its own: it is told the number of rows and asks for each cell through
// the source set in RebuildMessageList. Call this after messages_ grew. Without a window nothing
// is lost, since the records stay in messages_.
void CMsgVw::ShowRows()
{
    plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    if (!list)
        return;
    list->setVirtualItemCount(MessageCount());
    list->redrawVirtualRows();
}

void CMsgVw::RebuildMessageList()
{
    plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    if (!list)
        return;
    list->clearColumns();
    // Positions must run from 1 without a gap, because the first one missing ends the loop: with
    // columns at 1, 2 and 4, two are shown.
    for (int position = 1; position <= kColumnCount; ++position) {
        const ColumnDescription* c = columnAt(settings_.columns, position);
        if (!c)
            break;
        // strnlen stops at the end of the array, so a title that fills it without a terminating
        // zero is not read past its end.
        if (list->addColumn(std::string(c->title, strnlen(c->title, sizeof c->title)), c->width) < 0)
            ReportError(kErrColumn, E_FAIL, true);
    }
    // The list counts columns from 0 and positions count from 1, hence the + 1. As columns are
    // added in position order, list column 2 is position 3. The lambda reads messages_ at each
    // call, so a new row needs no new source.
    list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& cell) {
        cell.text = CellText(row, column + 1);
    });
    list->setTipMaxWidth(kTipWidth);
    ShowRows();
}

// Takes ownership of the record and appends it, which keeps the oldest message at row 0, where
// DeleteOldestMessage looks for it.
void CMsgVw::AddMessageToList(std::unique_ptr<ReceivedMessage> message)
{
    if (!message)
        return;
    messages_.push_back(std::move(message));
    ShowRows();
    if (settings_.beepOnMessage)
        plat::messageBeep();
    // A maximum of 0 or less means the default here. One row came in, so one goes out: with a
    // maximum of 100, the message that makes 101 pushes out row 0.
    const SHORT most = settings_.maxMessages > 0 ? settings_.maxMessages : kDefaultMaxMessages;
    if (MessageCount() > most)
        DeleteOldestMessage();
}

void CMsgVw::TakeArrivedMessages()
{
    std::deque<std::unique_ptr<ReceivedMessage>> arrived;
    {
        // The lock is held just for the swap. The rows are added after it is released, since
        // adding one draws the list and may call the messenger to delete the oldest message.
        std::lock_guard<std::mutex> hold(link_->lock);
        arrived.swap(link_->arrived);
    }
    for (auto& m : arrived)
        AddMessageToList(std::move(m));
}

void CMsgVw::TakeListReports()
{
    std::deque<ListReport> reports;
    {
        // The same swap as in TakeArrivedMessages. The reports are then applied in the order in
        // which they came in.
        std::lock_guard<std::mutex> hold(link_->lock);
        reports.swap(link_->listReports);
    }
    for (const ListReport& r : reports)
        contacts_.onListEntry(r.listType, r.userType, r.userStatus, r.groupType, r.group, r.id, r.name, r.nickname);
}

std::string CMsgVw::SyncContactLists()
{
    // The model decides which lists to store and calls back here for each; storing one blocks
    // until its answer or time-out, with window messages handled meanwhile.
    return contacts_.syncContactLists([this](LONG type, VARIANT* storage) { return StoreListAndWait(type, storage); },
                                      [this](int) { ReportError(kErrListNotStored, E_FAIL, true); });
}

void CMsgVw::ReloadContactLists()
{
    // The old lists go first, so that the model holds just what the settings describe and no entry
    // twice.
    contacts_.removeAllContactLists();
    contacts_.parseListOfLists(settings_.listOfLists);
}

bool CMsgVw::StoreListAndWait(LONG listType, VARIANT* storage)
{
    if (!messenger_ || !window() || !isStoredListType(listType))
        return false;
    WaitFlags& flags = waitFlags();
    // The flags are shared and keep the last answer, so they are cleared before the call; a stale
    // one would end the wait at once.
    flags.listStored = false;
    flags.listStoreFailed = false;
    flags.listStoreTimedOut = false;
    if (FAILED(messenger_->StoreList(static_cast<SHORT>(listType), storage)))
        return false;
    WaitForAnswer(kListStoreTimer, kListStoreWaitMs,
                  [&] { return flags.listStored || flags.listStoreFailed || flags.listStoreTimedOut; });
    // A failure and a time-out both leave this flag false, so the caller learns of success or
    // nothing more.
    return flags.listStored;
}

void CMsgVw::WaitForAnswer(UINT timer, UINT ms, const std::function<bool()>& answered)
{
    // The window's timer sets the time-out flag that answered looks at.
    // The view reached as the window it is (its class is msgvw.cpp's own).
    plat::Window* shown = window();
    // Without a window there is no timer to end the wait, so it does not begin; the flags then
    // stay as the caller cleared them.
    if (!shown)
        return;
    shown->setTimer(timer, ms);
    // Messages are pumped inside the loop because the timer's message has to be handled before its
    // time-out flag can be set.
    while (!answered()) {
        plat::waitForMessages(kListStorePollMs);
        plat::pumpMessages();
    }
    // The window is fetched again, since a message handled in the loop may have closed it.
    if ((shown = window()))
        shown->killTimer(timer);
}

// Returns false when nothing was tried. True means that the loop ran, not that the sends
// succeeded: each recipient's result is in its sendState.
bool CMsgVw::SendToRecipients(const OutgoingMessage& message)
{
    LONG component = 0;
    if (!messenger_ || !window() || messenger_->GetDefaultComponentId(&component) == E_FAIL) {
        ReportError(kErrNoComponent, E_FAIL, true);
        return false;
    }
    if (!message.references.empty() && message.format == 0) {
        ReportError(kErrReferencesWithoutDocuments, E_FAIL, true);
        return false;
    }
    // Without a session every send would end by its time-out, some counted
    // as sent: nothing is sent.
    if (!sessionActive()) {
        ReportError(kErrNoSession, E_FAIL, true);
        return false;
    }
    std::string text;
    // Drops a carriage return that stands before a line feed, so "a\r\nb" becomes "a\nb"; one that
    // stands alone is kept.
    for (std::size_t i = 0; i < message.text.size(); ++i)
        if (!(message.text[i] == '\r' && i + 1 < message.text.size() && message.text[i + 1] == '\n'))
            text += message.text[i];
    const plat::Bstr wide = plat::Bstr::fromUtf8(text);
    plat::Variant references;
    if (!message.references.empty())
        referenceArrayCreate(&references, message.references.data(), message.references.size());
    const auto recipients = contacts_.recipientsInSendOrder();
    WaitFlags& flags = waitFlags();
    for (const ContactModel::Recipient& r : recipients) {
        r.entry->sendState = 0;
        // Cleared for each recipient, or the answer for the one before would count for this one.
        flags.messageSent = false;
        flags.messageFailed = false;
        flags.sendTimedOut = false;
        plat::Bstr to = plat::Bstr::fromUtf8(r.entry->id);
        constexpr SHORT kPeerToPeer = 2;
        // Refused at once (a name no account has, a contact the messenger
        // does not list): failed, without waiting for an answer.
        if (FAILED(messenger_->SendMessagingMessage(prly::vyxQDefaultSending, component, message.format, kPeerToPeer,
                                                    message.references.empty() ? 0 : 1,
                                                    static_cast<SHORT>(r.group ? kBuddyListType : kUnlistedListType),
                                                    to.get(), wide.get(), message.priority, message.code, references))) {
            r.entry->sendState = 4;
            continue;
        }
        WaitForAnswer(kSendTimer, sendWaitMs_,
                      [&] { return flags.messageSent || flags.messageFailed || flags.sendTimedOut; });
        // A confirmation gives 2 and a failure 4. A time-out gives 3 for format 0 and 4 for any
        // other format.
        r.entry->sendState = flags.messageSent ? 2 : flags.messageFailed ? 4 : message.format == 0 ? 3 : 4;
    }
    // An empty list is reported, yet the result is still true.
    if (recipients.empty())
        ReportError(kErrNoRecipient, E_FAIL, true);
    return true;
}

void CMsgVw::RemoveMessage(int row)
{
    const ReceivedMessage* m = MessageAt(row);
    if (!m)
        return;
    // The queue is told before the erase below, which destroys the record that m points to.
    if (messenger_)
        messenger_->DeleteMessageFromQ(m->queueId, m->componentId, m->messageId);
    // The rows after it move up one, and their selection with them.
    plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    std::vector<int> selected = list ? list->selectedItems() : std::vector<int>{};
    messages_.erase(messages_.begin() + row);
    if (list) {
        // The selection is cleared under the old numbering and set again under the new one. With
        // rows 1, 3 and 5 selected, removing row 3 leaves 1 and 4 selected.
        for (int s : selected)
            list->setItemSelected(s, false);
        list->setVirtualItemCount(MessageCount());
        for (int s : selected)
            if (s != row)
                list->setItemSelected(s > row ? s - 1 : s, true);
        list->redrawVirtualRows();
    }
}

void CMsgVw::DeleteOldestMessage()
{
    if (!messages_.empty())
        RemoveMessage(0);
}

void CMsgVw::DeleteAllMessages()
{
    // From the last row to the first, so no remaining row changes its number during the loop.
    for (int row = MessageCount() - 1; row >= 0; --row)
        RemoveMessage(row);
}

int CMsgVw::SelectedCount() const
{
    const plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    return list ? static_cast<int>(list->selectedItems().size()) : 0;
}

const ReceivedMessage* CMsgVw::SelectedMessage() const
{
    const plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    if (!list)
        return nullptr;
    const std::vector<int> selected = list->selectedItems();
    // Null when no row or more than one is selected, so callers can act on a single message
    // without counting first.
    return selected.size() == 1 ? MessageAt(selected[0]) : nullptr;
}

void CMsgVw::OnDeleteMessages()
{
    plat::Control* list = window() ? window()->control(kMessageList) : nullptr;
    if (!list)
        return;
    std::vector<int> selected = list->selectedItems();
    if (selected.empty() || !Ask(kQuestionCaption, kAskDeleteSelected, static_cast<long>(selected.size())))
        return;
    // Highest row first: of rows 2 and 5, removing 5 leaves 2 where it was, while the other order
    // would move 5 to 4.
    std::sort(selected.rbegin(), selected.rend());
    for (int row : selected)
        RemoveMessage(row);
}

void CMsgVw::OnClearMessages()
{
    // An empty list asks no question.
    if (messages_.empty() || !Ask(kQuestionCaption, kAskDeleteAll, static_cast<long>(messages_.size())))
        return;
    DeleteAllMessages();
}

void CMsgVw::ApplyMaximum(SHORT newMaximum)
{
    // Only the rows above the new maximum go, oldest first.
    settings_.maxMessages = newMaximum;
    // A maximum of 0 or less removes nothing here.
    while (newMaximum > 0 && MessageCount() > newMaximum)
        DeleteOldestMessage();
}

} // namespace msgvw
