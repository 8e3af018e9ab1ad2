// server/repository/velcor/password.cpp — web passwords as salted hashes.

#include "server/repository/velcor/password.h"

#include "server/repository/common/passwords.h"
#include "server/repository/velcor/records.h"

#include <sodium.h>

namespace velcor {
namespace {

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

bool isPasswordHash(const std::string& text)
{
    return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES;
}

}  // namespace velcor
