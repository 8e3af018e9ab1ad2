// server/repository/common/passwords.cpp — users' passwords as salted hashes.

#include "server/repository/common/passwords.h"

#include "platform/servingthreads.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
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

// Logins that verified, remembered for the life of the process. A background
// service logs in to its library each time it looks at its queue (once a
// second by default, idle or not), and each login would pay a whole Argon2id
// verification, 64 MiB filled twice over, for the same user and password: about
// a seventh of a core per idle service. So a password that verified against a
// stored hash is remembered as a digest of the two, keyed with a key drawn at
// random when the process first needs one; a later login that brings the same
// password against the same hash is known good without the verification.
//
// Only successes are remembered: a wrong password always pays the full cost,
// so guessing is no cheaper, and an unknown user's refusal (checked against a
// dummy hash) still costs what a wrong password costs. A changed password is a
// new hash (a new salt), which nothing remembered matches. No password is
// kept, only digests that are worthless without this process's key.
class VerifiedLogins {
public:
    bool knows(const std::string& hash, std::string_view password)
    {
        const Digest d = digestOf(hash, password);
        std::lock_guard hold(guard_);
        for (std::size_t i = 0; i < used_; ++i)
            if (sodium_memcmp(kept_[i].data(), d.data(), d.size()) == 0)
                return true;
        return false;
    }

    void remember(const std::string& hash, std::string_view password)
    {
        const Digest d = digestOf(hash, password);
        std::lock_guard hold(guard_);
        kept_[next_] = d;   // the oldest goes first once every place is taken
        next_ = (next_ + 1) % kept_.size();
        used_ = std::max(used_, next_ == 0 ? kept_.size() : next_);
    }

private:
    using Digest = std::array<unsigned char, crypto_generichash_BYTES>;
    // A process logs in as a handful of users; a server with many more
    // verifies the rest in full.
    static constexpr std::size_t kRemembered = 64;

    Digest digestOf(const std::string& hash, std::string_view password)
    {
        std::call_once(keyMade_, [this] { crypto_generichash_keygen(key_.data()); });
        // The hash's length goes first, so that no other split of the same
        // bytes into a hash and a password gives the same digest.
        const std::uint64_t hashBytes = hash.size();
        crypto_generichash_state state;
        crypto_generichash_init(&state, key_.data(), key_.size(), crypto_generichash_BYTES);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&hashBytes), sizeof hashBytes);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
        Digest d;
        crypto_generichash_final(&state, d.data(), d.size());
        return d;
    }

    std::once_flag keyMade_;
    std::array<unsigned char, crypto_generichash_KEYBYTES> key_{};
    std::mutex guard_;
    std::array<Digest, kRemembered> kept_{};
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};

VerifiedLogins& verifiedLogins()
{
    static VerifiedLogins* logins = new VerifiedLogins;   // never destroyed: logins may run at exit
    return *logins;
}

// The Argon2id verifications running at once in the process (two, as the
// community server's), and the logins waiting for one. Each verification
// fills 64 MiB and holds a core some 0.1 s: 64 peers sending wrong passwords
// made a server 1 to 2 GB larger when every one was verified at once, and left
// the cores too few for anyone else; with four at once the others' requests
// took three times as long as with two. The turns are the platform's, one set
// for the process: each repository's module links this file, and turns of its
// own in each let a server of three kinds of library run six at once.
//
// A login's thread waits for its turn, and a server's threads are few: were
// every one of them waiting, the requests of the logged-in sessions would find
// none. So a login takes one of the places the process's listeners keep for
// requests that wait long (plat::WaitingPlace, in the lane of its library)
// while it waits and is checked, and none waits longer than kLongestWait;
// without a place, or after that, it is busy. A turn that comes free goes to
// the libraries in rotation, so the logins of one library wait behind a turn
// or so of another's, never behind its whole flood. Thirty-two people's first
// logins at once (a load's clients at its start) all wait and pass on a server
// of fourteen cores or more; a login whose password verified before needs no
// turn at all.
constexpr std::chrono::seconds kLongestWait{15};

// A login (mayRefuse) waits in its library's lane; another check, as an
// administrator's, waits for its turn however long it takes.
PasswordCheck check(const std::string& hash, std::string_view password, bool mayRefuse, std::string_view library)
{
    if (sodiumStart() < 0 || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return PasswordCheck::wrong;
    VerifiedLogins& verified = verifiedLogins();
    if (verified.knows(hash, password))
        return PasswordCheck::good;
    std::optional<plat::WaitingPlace> place;
    if (mayRefuse && !place.emplace(library).held())
        return PasswordCheck::busy;
    const plat::CostlyTurn turn(library, mayRefuse ? std::optional<std::chrono::milliseconds>(kLongestWait) : std::nullopt);
    if (!turn.taken())
        return PasswordCheck::busy;
    // Logins of one user that came together find the first one's success.
    if (verified.knows(hash, password))
        return PasswordCheck::good;
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
        return PasswordCheck::wrong;
    verified.remember(hash, password);
    return PasswordCheck::good;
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
    return check(hash, password, false, {}) == PasswordCheck::good;
}

PasswordCheck checkLoginPassword(const std::string& hash, std::string_view password, std::string_view library)
{
    return check(hash, password, true, library);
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
