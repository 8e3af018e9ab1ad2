// server/repository/holdfast/logins.cpp — the logins of the library service
// kept in the repository, and the log-on by a login's token.

#include "server/repository/holdfast/session.h"

#include <sodium.h>

namespace hf {
namespace {

// A login's end is written again only once it has moved on by this much:
// a busy login does not write on every call.
constexpr std::chrono::seconds kLoginEndStep{60};

std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::string hexOf(std::string_view bytes)
{
    return hexOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The bytes of hex text; nullopt when it is not hex.
std::optional<std::string> bytesOfHex(std::string_view hex)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// What the repository keeps of a token: its SHA-256, as hex.
std::string loginTokenHash(std::string_view token)
{
    if (token.empty())
        throw Exception(kErrInvalidArgument, "a login needs a token", 0, "ServiceLogins");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return hexOf(digest, sizeof digest);
}

std::int64_t secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The live login under the token hash, read in the caller's transaction.
std::optional<sql::LoginRow> liveLogin(sql::Store& store, const std::string& hash, std::int64_t now)
{
    auto row = store.login(hash);
    if (!row || row->expiresAt <= now)
        return std::nullopt;
    return row;
}

}  // namespace

struct RequestLoginAccess {
    // The served request whose login is to be read at that location.
    static ServerRequest* pending(const std::string& location, ServerRequest::LoginState state)
    {
        ServerRequest* r = detail::servedServerRequest();
        if (!r || r->loginState_ != state || r->loginTokenHash_.empty() || r->loginLocation_ != location)
            return nullptr;
        return r;
    }
    static const std::string& tokenHash(const ServerRequest& r) { return r.loginTokenHash_; }
    static void settle(ServerRequest& r, std::optional<std::int64_t> end)
    {
        const bool live = end && *end > secondsNow();
        r.loginState_ = live ? ServerRequest::LoginState::Live : ServerRequest::LoginState::Ended;
        r.loginEnd_ = end.value_or(0);
    }
};

void ServerRequest::checkLogin(std::string_view repository, std::string_view token)
{
    loginLocation_ = sql::locationKey(detail::repositoryLocation(repository));
    loginTokenHash_ = loginTokenHash(token);
    loginState_ = LoginState::Unchecked;
    loginEnd_ = 0;
}

namespace sql {
std::string pendingRequestLogin(const std::string& location)
{
    const ServerRequest* r = RequestLoginAccess::pending(location, ServerRequest::LoginState::Unchecked);
    return r ? RequestLoginAccess::tokenHash(*r) : std::string();
}

bool requestLoginEnded(const std::string& location)
{
    return RequestLoginAccess::pending(location, ServerRequest::LoginState::Ended) != nullptr;
}

bool settleRequestLogin(std::optional<std::int64_t> end)
{
    ServerRequest* r = detail::servedServerRequest();
    if (!r)
        return true;
    RequestLoginAccess::settle(*r, end);
    return r->loginState() == ServerRequest::LoginState::Live;
}
}  // namespace sql

void Connection::connectWithLoginToken(std::string_view server, std::string_view userId, std::string_view token)
{
    const std::string hash = loginTokenHash(token);
    open(server, [&](sql::Store& store) -> std::optional<std::string> {
        sql::Store::Transaction tx(store, false);
        const auto login = liveLogin(store, hash, secondsNow());
        std::optional<sql::UserRow> user;
        if (login && login->user == userId)
            user = store.user(userId);
        tx.commit();
        return user ? std::optional<std::string>(user->name) : std::nullopt;
    });
}

ServiceLogins::ServiceLogins(std::string_view repository) : repository_(repository)
{
    Connection::repositoryFolder(repository_);   // refuses a name that is none
}

ServiceLogins::~ServiceLogins() = default;

sql::Store& ServiceLogins::store()
{
    if (!store_)
        store_ = sql::Store::open(detail::repositoryLocation(repository_), false);
    return *store_;
}

void ServiceLogins::add(std::string_view token, const ServiceLoginRecord& login, std::chrono::seconds lifetime)
{
    const std::string hash = loginTokenHash(token);
    sql::Store& s = store();
    const std::int64_t now = secondsNow();
    sql::Store::Transaction tx(s, sql::Store::Kind::ItemWrite);
    s.lockKey("logins ended");   // one writer clears them at a time
    s.deleteLoginsEndedBy(now);
    s.insertLogin({hash, login.user, hexOf(login.session), now + lifetime.count()});
    tx.commit();
}

std::optional<ServiceLoginRecord> ServiceLogins::use(std::string_view token, std::chrono::seconds lifetime)
{
    const std::string hash = loginTokenHash(token);
    sql::Store& s = store();
    // One statement: it needs no transaction of its own to read one row whole.
    const std::optional<sql::LoginRow> row = s.login(hash);
    if (!row || !liveFrom(token, hash, row->expiresAt, lifetime))
        return std::nullopt;
    auto session = bytesOfHex(row->session);
    if (!session)
        throw Exception(kErrStorage, "a login's session is damaged", 0, "ServiceLogins");
    return ServiceLoginRecord{row->user, std::move(*session)};
}

bool ServiceLogins::renew(std::string_view token, std::chrono::seconds lifetime)
{
    const std::string hash = loginTokenHash(token);
    sql::Store& s = store();
    const std::optional<std::int64_t> end = s.loginEnd(hash);
    return end && liveFrom(token, hash, *end, lifetime);
}

bool ServiceLogins::endWantsMovingOn(std::int64_t end, std::chrono::seconds lifetime)
{
    return secondsNow() + lifetime.count() - end >= kLoginEndStep.count();
}

bool ServiceLogins::liveFrom(std::string_view token, const std::string& hash, std::int64_t end,
                             std::chrono::seconds lifetime)
{
    const std::int64_t now = secondsNow();
    if (end <= now) {
        remove(token);
        return false;
    }
    const std::int64_t later = now + lifetime.count();
    if (endWantsMovingOn(end, lifetime)) {
        sql::Store& s = store();
        sql::Store::Transaction tx(s, sql::Store::Kind::ItemWrite);
        s.lockKey("login\n" + hash);
        // Ended meanwhile (a logout through another server) it stays ended.
        if (!liveLogin(s, hash, now))
            return false;
        s.setLoginExpiry(hash, later);
        tx.commit();
    }
    return true;
}

void ServiceLogins::remove(std::string_view token)
{
    const std::string hash = loginTokenHash(token);
    sql::Store& s = store();
    sql::Store::Transaction tx(s, sql::Store::Kind::ItemWrite);
    s.deleteLogin(hash);
    tx.commit();
}

}  // namespace hf
