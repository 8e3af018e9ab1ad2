// server/repository/holdfast/password.h — users' passwords as salted hashes.
//
// Only the hash string of libsodium's crypto_pwhash (Argon2id, salt and
// limits inside the string) is ever stored; a password is never kept.
#pragma once

#include <string>
#include <string_view>

namespace hf::detail {

std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// verifyPassword for a login to the repository: refused with
// kErrConnectRefused, in the words of repo::kPasswordChecksBusy, when the
// process has more logins than it checks soon (repo::checkLoginPassword).
bool verifyLoginPassword(const std::string& hash, std::string_view password, std::string_view repository);
// A hash of a random password, for refusing unknown users at the same cost.
const std::string& dummyHash();

}  // namespace hf::detail
