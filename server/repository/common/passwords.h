// server/repository/common/passwords.h — users' passwords as salted hashes.
//
// Only libsodium's crypto_pwhash string (Argon2id, salt and limits inside)
// is ever stored; a password is never kept.
#pragma once

#include "server/repository/common/failure.h"

#include <string>
#include <string_view>

namespace repo {

// Reports passwordLibrary through fail unless libsodium started (it is
// started once).
void requirePasswordLibrary(FailureHandler fail);
// Reports passwordLibrary or passwordMemory through fail.
std::string hashPassword(std::string_view password, FailureHandler fail);
// False when the library did not start or the hash cannot be one.
bool verifyPassword(const std::string& hash, std::string_view password);
// A hash of a random password, for refusing unknown users at the same cost.
const std::string& dummyPasswordHash(FailureHandler fail);

}  // namespace repo
