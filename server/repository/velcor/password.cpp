// server/repository/velcor/password.cpp — web passwords as salted hashes.

#include "server/repository/velcor/password.h"

#include "server/repository/velcor/records.h"

#include <sodium.h>

namespace velcor {

std::string hashPassword(std::string_view password)
{
    if (sodium_init() < 0)
        throw Error(kErrStorage, "libsodium did not start");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(kErrStorage, "out of memory for the password hash");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    if (sodium_init() < 0 || !isPasswordHash(hash))
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool isPasswordHash(const std::string& text)
{
    return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES;
}

}  // namespace velcor
