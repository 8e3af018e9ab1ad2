// server/repository/common/passwords.cpp — users' passwords as salted hashes.

#include "server/repository/common/passwords.h"

#include <sodium.h>

#include <cstdlib>
#include <string_view>

namespace repo {
namespace {

struct HashCost {
    unsigned long long operations;
    std::size_t memory;
};

// The cost of a new hash: the interactive cost, unless the setting
// QAN_PASSWORD_HASH_COST is "minimal". The test programs set that, as they
// make and check thousands of hashes of throw-away users; a hash keeps its
// own cost, so one made at either cost verifies the same way.
HashCost newHashCost()
{
    const char* setting = std::getenv("QAN_PASSWORD_HASH_COST");
    if (setting && std::string_view(setting) == "minimal")
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

int sodiumStart()
{
    static const int rc = sodium_init();
    return rc;
}

}  // namespace

void requirePasswordLibrary(FailureHandler fail)
{
    const int rc = sodiumStart();
    if (rc < 0)
        report(fail, {Problem::passwordLibrary, "the password library cannot start", rc});
}

std::string hashPassword(std::string_view password, FailureHandler fail)
{
    requirePasswordLibrary(fail);
    char out[crypto_pwhash_STRBYTES];
    const HashCost cost = newHashCost();
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.operations, cost.memory) != 0)
        report(fail, {Problem::passwordMemory, "out of memory hashing a password", 0});
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    if (sodiumStart() < 0 || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& dummyPasswordHash(FailureHandler fail)
{
    static const std::string hash = [fail] {
        requirePasswordLibrary(fail);
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        return hashPassword(std::string_view(reinterpret_cast<const char*>(random), sizeof random), fail);
    }();
    return hash;
}

}  // namespace repo
