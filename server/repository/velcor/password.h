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
bool isPasswordHash(const std::string& text);

}  // namespace velcor
