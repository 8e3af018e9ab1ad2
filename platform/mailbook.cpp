// platform/mailbook.cpp — the mail layer's address book, one per process.

#include "platform/mailbook.h"

#include <mutex>

namespace plat {
namespace {

// Keeps one process-wide entry list behind one mutex: readers get a copy, setters replace it
// whole, and a scope object installs a list and later restores the previous one.
std::mutex& bookLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<MailBookEntry>& book()
{
    static std::vector<MailBookEntry> entries;
    return entries;
}

} // namespace

std::vector<MailBookEntry> mailAddressBook()
{
    std::lock_guard<std::mutex> hold(bookLock());
    return book();
}

void setMailAddressBook(std::vector<MailBookEntry> entries)
{
    std::lock_guard<std::mutex> hold(bookLock());
    book() = std::move(entries);
}

MailBookScope::MailBookScope(std::vector<MailBookEntry> entries) : before_(mailAddressBook())
{
    setMailAddressBook(std::move(entries));
}

// Replaces whatever was set meanwhile, so nested scopes must end in reverse order.
MailBookScope::~MailBookScope()
{
    setMailAddressBook(std::move(before_));
}

} // namespace plat
