// server/repository/velcor/password.cpp — web passwords as salted hashes.

#include "server/repository/velcor/password.h"

#include "server/repository/common/passwords.h"
#include "server/repository/velcor/records.h"

#include <sodium.h>

namespace velcor {
namespace {

// Hashes web passwords and checks them by way of the shared repo functions, adding this store's
// own terms: trouble with the password library or memory becomes an Error with kErrStorage, and
// both checks pass a stored text on only after isPasswordHash has taken it.
[[noreturn]] void velcorPasswordFailure(const repo::Failure& failure)
{
    throw Error(kErrStorage, failure.problem == repo::Problem::passwordLibrary ? "libsodium did not start"
                                                                              : "out of memory for the password hash");
}

}  // namespace

std::string hashPassword(std::string_view password)
{
    return repo::hashPassword(password, velcorPasswordFailure);
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    // Only Argon2id hash strings are taken.
    return isPasswordHash(hash) && repo::verifyPassword(hash, password);
}

bool verifyLoginPassword(const std::string& hash, std::string_view password, std::string_view serverName)
{
    if (!isPasswordHash(hash))
        return false;
    const repo::PasswordCheck found = repo::checkLoginPassword(hash, password, "Velcor " + std::string(serverName));
    // Busy says nothing about the password, so it leaves as an exception; a plain false would read
    // as a wrong password.
    if (found == repo::PasswordCheck::busy)
        throw Error(kErrLoginsBusy, repo::kPasswordChecksBusy);
    return found == repo::PasswordCheck::good;
}

bool isPasswordHash(const std::string& text)
{
    // With position 0, rfind tests the prefix alone. crypto_pwhash_STRBYTES counts the closing
    // zero byte, so the text itself must be shorter.
    return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES;
}

}  // namespace velcor
