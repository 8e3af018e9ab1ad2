// platform/mailbook.h — the address book of the mail layer: the entries its
// address dialog offers. The application fills it with what its users may
// address (the suite's designer: a library's users and groups); an empty
// book offers nothing.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

namespace plat {

struct MailBookEntry {
    std::string displayName;
    std::string address;
};

// The entries of the book, in the order they were given.
QAN_EXPORT std::vector<MailBookEntry> mailAddressBook();
QAN_EXPORT void setMailAddressBook(std::vector<MailBookEntry> entries);

// The book holds these entries while the scope lasts, and then what it held before.
class QAN_EXPORT MailBookScope {
public:
    explicit MailBookScope(std::vector<MailBookEntry> entries);
    ~MailBookScope();
    MailBookScope(const MailBookScope&) = delete;
    MailBookScope& operator=(const MailBookScope&) = delete;

private:
    std::vector<MailBookEntry> before_;
};

} // namespace plat
