// server/repository/velcor/password.h — web passwords as salted hashes.
//
// Only libsodium's crypto_pwhash string (Argon2id, salt and limits inside)
// is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace velcor {

std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// verifyPassword for a login to the server: refused with kErrLoginsBusy, in
// the words of repo::kPasswordChecksBusy, when the process has more logins
// than it checks soon (repo::checkLoginPassword).
bool verifyLoginPassword(const std::string& hash, std::string_view password, std::string_view serverName);
bool isPasswordHash(const std::string& text);

}  // namespace velcor
