// server/repository/holdfast/password.cpp — users' passwords as salted hashes.

#include "server/repository/holdfast/password.h"

#include "server/repository/holdfast/exception.h"

#include <sodium.h>

namespace hf::detail {
namespace {

void initSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw Exception(kErrStorage, "the password library cannot start", rc, "password");
}

}  // namespace

std::string hashPassword(std::string_view password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(kErrStorage, "out of memory hashing a password", 0, "password");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    initSodium();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& dummyHash()
{
    static const std::string hash = [] {
        initSodium();
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        return hashPassword(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
    }();
    return hash;
}

}  // namespace hf::detail
