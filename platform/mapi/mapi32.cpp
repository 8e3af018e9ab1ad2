// platform/mapi/mapi32.cpp — the mail layer's Simple MAPI module: sessions
// are numbers of this process, and the address dialog lists the mail
// layer's address book, of which the user picks one or more entries.

#include "platform/mapi/mapi.h"

#include "platform/control.h"
#include "platform/mailbook.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace plat::mapi;

namespace {

using plat::ControlKind;

// Hands out session numbers, runs the address dialog for an open session and keeps the returned
// recipient arrays until the caller frees them. MAPILogon enters a number in the session set;
// MAPIAddress checks it, copies the address book, lets the dialog collect row numbers and turns
// those into an array registered under its own address. MAPIFreeBuffer finds the array again by
// that address. One mutex guards both the session set and the buffer map, and these functions do
// not hold it while the dialog runs.
std::mutex& stateLock()
{
    static std::mutex lock;
    return lock;
}

std::set<ULONG>& sessions()
{
    static std::set<ULONG> open;
    return open;
}

// A returned recipient array with the texts its entries point at.
struct Chosen {
    // Must not grow once its data pointer is handed out: that pointer is both the caller's array
    // and the key in the buffer map.
    std::vector<RecipDesc> entries;
    // Each string has its own allocation, so growing this vector leaves the character pointers in
    // entries valid, even for short texts stored inside the string object.
    std::vector<std::unique_ptr<std::string>> texts;
};

std::map<void*, std::unique_ptr<Chosen>>& buffers()
{
    static std::map<void*, std::unique_ptr<Chosen>> held;
    return held;
}

bool sessionOpen(ULONG session)
{
    std::lock_guard<std::mutex> hold(stateLock());
    return sessions().count(session) > 0;
}

const plat::DialogTemplate& addressTemplate()
{
    static const plat::DialogTemplate tpl{
        kAddressDialog, "Address Book",
        {
            {kAddressLabel, ControlKind::kStatic, "Choose the recipients:"},
            {kAddressList, ControlKind::kListView, "", plat::style::kMultiSelect},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

class AddressDialog : public plat::Dialog {
public:
    AddressDialog(std::string caption, std::vector<plat::MailBookEntry> book)
        : plat::Dialog(addressTemplate()), caption_(std::move(caption)), book_(std::move(book))
    {
    }
    const std::vector<int>& picked() const { return picked_; }

protected:
    bool onInitDialog() override
    {
        if (!caption_.empty())
            setTitle(caption_);
        plat::Control* list = control(kAddressList);
        list->addColumn("Name", 160);
        list->addColumn("Address", 200);
        for (std::size_t i = 0; i < book_.size(); ++i) {
            const int row = list->addItem(book_[i].displayName, static_cast<DWORD>(i));
            list->setItemText(row, 1, book_[i].address);
        }
        return true;
    }
    void onOK() override
    {
        // MAPIAddress uses these row numbers directly as indexes into its book, so the rows must
        // stay in book order.
        picked_ = control(kAddressList)->selectedItems();
        endDialog(plat::IDOK);
    }

private:
    std::string caption_;
    std::vector<plat::MailBookEntry> book_;
    std::vector<int> picked_;
};

} // namespace

ULONG MAPILogon(ULONG, const char*, const char*, ULONG, ULONG, ULONG* session)
{
    if (!session)
        return kFailure;
    std::lock_guard<std::mutex> hold(stateLock());
    // Incremented under the lock before use, so the first session is 1.
    static ULONG next = 0;
    *session = ++next;
    sessions().insert(*session);
    return kSuccess;
}

ULONG MAPIAddress(ULONG session, ULONG uiParam, const char* caption, ULONG, const char*, ULONG, RecipDesc*, ULONG,
                  ULONG, ULONG* newCount, RecipDesc** newRecipients)
{
    if (!newCount || !newRecipients)
        return kFailure;
    *newCount = 0;
    *newRecipients = nullptr;
    if (!sessionOpen(session))
        return kInvalidSession;
    // One copy serves both the dialog and the lookup below, so a picked row still means the same
    // entry if the book is replaced while the dialog is open.
    const std::vector<plat::MailBookEntry> book = plat::mailAddressBook();
    AddressDialog dialog(caption ? caption : "", book);
    if (dialog.doModal(plat::WindowHandle{uiParam}) != plat::IDOK)
        return kUserAbort;
    auto chosen = std::make_unique<Chosen>();
    chosen->entries.reserve(dialog.picked().size());
    for (int row : dialog.picked()) {
        if (row < 0 || static_cast<std::size_t>(row) >= book.size())
            continue;
        auto name = std::make_unique<std::string>(book[row].displayName);
        auto address = std::make_unique<std::string>(book[row].address);
        chosen->entries.push_back(RecipDesc{0, kRecipientTo, name->data(), address->data(), 0, nullptr});
        chosen->texts.push_back(std::move(name));
        chosen->texts.push_back(std::move(address));
    }
    // OK with nothing selected succeeds with a count of 0 and a null array, leaving no buffer to
    // free.
    if (chosen->entries.empty())
        return kSuccess;
    *newCount = static_cast<ULONG>(chosen->entries.size());
    *newRecipients = chosen->entries.data();
    std::lock_guard<std::mutex> hold(stateLock());
    // The move happens inside the assignment, after the key has been read from chosen. It passes
    // on ownership only; the array itself stays at the address given to the caller.
    buffers()[chosen->entries.data()] = std::move(chosen);
    return kSuccess;
}

ULONG MAPIFreeBuffer(void* buffer)
{
    std::lock_guard<std::mutex> hold(stateLock());
    // Null is accepted although it is not a key; a second free of the same array finds nothing and
    // gives kFailure.
    return buffers().erase(buffer) > 0 || !buffer ? kSuccess : kFailure;
}

ULONG MAPILogoff(ULONG session, ULONG, ULONG, ULONG)
{
    std::lock_guard<std::mutex> hold(stateLock());
    // Buffers are not tied to a session: arrays still held stay valid after logoff.
    return sessions().erase(session) > 0 ? kSuccess : kInvalidSession;
}
