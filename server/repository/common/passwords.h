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
// False when the library did not start or the hash cannot be one. A pair
// that verified once is known good for the rest of the process (see the
// source): logins that repeat, as the background services' do at every look
// at their queue, cost a digest instead of an Argon2id verification.
bool verifyPassword(const std::string& hash, std::string_view password);
// A hash of a random password, for refusing unknown users at the same cost.
const std::string& dummyPasswordHash(FailureHandler fail);

}  // namespace repo
