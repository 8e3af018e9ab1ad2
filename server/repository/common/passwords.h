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
// What a login's check of its password found.
enum class PasswordCheck { good, wrong, busy };
// The check of a login, verifyPassword's but for a process full of other
// logins: at most two Argon2id verifications run at once in the process,
// whichever library asks (plat::CostlyTurn; each holds 64 MiB while it
// runs), and a login waits for one on a place of
// the process's serving threads kept for waiting requests, in the lane of its
// library (the library's name); a login that finds no place, or that waited
// some seconds, is busy, unchecked, so that a server's logins cannot take
// every thread it serves others with, nor one library's every place.
PasswordCheck checkLoginPassword(const std::string& hash, std::string_view password, std::string_view library);
// The sentence a busy login is refused with.
inline constexpr const char* kPasswordChecksBusy = "The server is busy with other logins; try again.";
// A hash of a random password, for refusing unknown users at the same cost.
const std::string& dummyPasswordHash(FailureHandler fail);

}  // namespace repo
