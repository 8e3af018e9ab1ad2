// messaging/community/qancommunity.cpp — the community server of the
// instant-messaging toolkit, kept small: it speaks the framed protocol over
// TCP and the HTTP tunnel, answers the handshake, checks logins against its
// own accounts and lets a session come back quickly with its token.
//
//   qancommunity [--bind ADDRESS] [--port N] [--minor N] [--token-lifetime SECONDS]
//                [--home-server NAME] [--service TYPE]... [--inline-limit BYTES]
//                [--refuse-directory] [--group-content-elsewhere]
//                [--login-time SECONDS] [--max-strangers N] [--stranger-bytes BYTES]
//                [--unsent-bytes BYTES]
//   qancommunity --add-user NAME        (the password on standard input)
//
// A connection that has not logged in is a stranger: it has --login-time
// seconds to log in, at most --max-strangers are kept (a newcomer beyond them
// ends the oldest) and each may buffer at most --stranger-bytes of a frame it
// has not finished, so idle or half-sent connections cannot crowd out the
// sessions. A connection for which more than --unsent-bytes wait unsent
// (one that reads slower than others send to it, or not at all) is ended.
// The loop waits with epoll and looks only at the connections that changed.
// Account names compare ignoring ASCII letter case.
//
// A token login (auth type 5) gives the token of the user's last session in
// hexadecimal, as the client opens it from LOGIN_ACK. Expired tokens are
// dropped, and an account keeps its latest few (kTokensPerAccount).
//
// Accounts are libsodium password hashes in <data home>/community/accounts
// (owner-only). A first start without accounts creates "admin" and prints its
// password once. It listens on loopback unless told otherwise and prints
// "listening on ADDRESS:PORT" when ready. --minor sets the minor version of its
// handshake answer, for trying what clients do with older servers;
// --home-server answers a good login with AUTH_PASSED naming that home server
// and sends LOGIN_ACK when the client continues.
//
// Between its sessions it relays channels (their encryption data and
// encrypted payloads untouched: a channel stays end to end), routes SEND_TO
// and its denial, delivers multicasts to the users they name, answers
// SENSE_SERVICE for the service types given with --service, and keeps each
// session's status, privacy list and name; a watcher the privacy list does
// not let see a session's user sees that session as not there (its status,
// its attributes), and one who begins to watch a user hidden from him asks
// that user's permission (the user's requesters). Whatever it relays names its
// sender as this server recorded the login, never as the client claims.
// A channel addressed to nobody is one of the server's own services,
// accepted and answered here: name resolution, the directories and group
// content (served.h), and (services.h) each account's stored attributes in
// <data home>/community/attributes.sqlite and the buddy list (who watches
// whom, with --inline-limit as the largest attribute it passes on with its
// bytes; 0, the default, passes all). --refuse-directory refuses the
// directories' channel and --group-content-elsewhere sends every
// group-content query to the directories, for trying what clients do then.

#include "messaging/community/served.h"
#include "messaging/community/services.h"
#include "messaging/toolkit/ozmirt.h"
#include "messaging/toolkit/wdqkenc.h"
#include "messaging/toolkit/wdqkmsg.h"
#include "server/repository/common/passwords.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace prly;

namespace {

constexpr std::uint32_t kLoginRefused = 0x80000211u;
constexpr std::uint32_t kTokenBytes = 16;
constexpr std::size_t kMaxFrame = 1u << 20;
constexpr const char* kTunnelPath = "/communityCBR/";

struct Options {
    std::string bind = "127.0.0.1";
    int port = 1533;
    std::uint16_t minor = 30;
    std::uint32_t tokenLifetime = 3600;
    std::string homeServer;   // --home-server: AUTH_PASSED first, LOGIN_ACK on LOGIN_CONTINUE
    std::vector<std::uint32_t> services;   // --service: the types SENSE_SERVICE finds
    std::uint32_t inlineLimit = 0;          // --inline-limit
    // What a connection that has not logged in may take: the seconds it has
    // to log in (--login-time), how many such connections are kept at once
    // (--max-strangers; a newcomer beyond it ends the oldest) and the bytes
    // one may have buffered (--stranger-bytes).
    std::uint32_t loginTime = 30;
    std::size_t maxStrangers = 1024;
    std::size_t strangerBytes = 16384;
    // The most that may wait unsent for one connection (--unsent-bytes): one
    // that takes its bytes slower than they come for it, or not at all, is
    // ended beyond it rather than held in memory without end.
    std::size_t unsentBytes = 64u << 20;
};

Options gOptions;
} // namespace

namespace community {

std::filesystem::path communityFolder() { return std::filesystem::path(programFolder()) / "community"; }

} // namespace community

namespace {
volatile sig_atomic_t gStop = 0;

[[noreturn]] void failStart(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "qancommunity: %s%s\n", what, detail.c_str());
    std::exit(1);
}

void noFailureReturn(const repo::Failure& failure) { failStart("password library: ", failure.message); }

// --- accounts ---

// Names of accounts compare ignoring ASCII letter case, as name resolution
// and the clients compare user ids: "ALICE" is alice.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::filesystem::path accountsPath() { return community::communityFolder() / "accounts"; }

std::map<std::string, std::string> readAccounts()
{
    std::map<std::string, std::string> accounts;
    std::ifstream in(accountsPath());
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0)
            accounts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return accounts;
}

} // namespace

std::vector<std::string> community::accountNames()
{
    std::vector<std::string> names;
    for (const auto& [name, hash] : readAccounts())
        names.push_back(name);
    return names;
}

namespace {

// The account of that name, ignoring case; end() when there is none.
std::map<std::string, std::string>::const_iterator findAccount(const std::map<std::string, std::string>& accounts,
                                                               const std::string& name)
{
    const auto exact = accounts.find(name);
    if (exact != accounts.end())
        return exact;
    return std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return sameName(a.first, name); });
}

void writeAccounts(const std::map<std::string, std::string>& accounts)
{
    std::filesystem::create_directories(accountsPath().parent_path());
    const std::string temporary = accountsPath().string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        failStart("cannot write ", temporary);
    std::string text;
    for (const auto& [name, hash] : accounts)
        text += name + "\t" + hash + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
        failStart("cannot write ", temporary);
    ::close(fd);
    std::filesystem::rename(temporary, accountsPath());
}

bool usableName(const std::string& name)
{
    if (name.empty() || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string randomPassword()
{
    static const char* alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::uint8_t bytes[16];
    randomBytes(bytes, sizeof bytes);
    std::string out;
    for (std::uint8_t b : bytes)
        out += alphabet[b % std::strlen(alphabet)];
    return out;
}

// --- wire helpers ---

std::string frameOf(const WdqkMsg& message)
{
    const std::uint32_t n = message.offset();
    std::string out;
    out.push_back(static_cast<char>(n >> 24));
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
    out.append(reinterpret_cast<const char*>(message.data()), n);
    return out;
}

std::string hexText(std::uint32_t a, std::uint32_t b)
{
    char text[32];
    std::snprintf(text, sizeof text, "@L %08x %08x", a, b);
    return text;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A session that may come back with its token. The token is good only while
// the account keeps the password it had when the token was given: a
// password replaced with --add-user ends every token of the old one, which
// would otherwise renew itself at each token login for as long as it was used.
struct Resumable {
    std::string user;
    std::string accountHash;   // the account's password hash when the token was given
    WdqkSecurityKey sessionKey;
    std::vector<std::uint8_t> token;
    std::time_t until = 0;
    std::uint64_t given = 0;   // the order in which the tokens were given
};
std::map<std::string, Resumable> gResumable;   // by login id
std::uint64_t gTokensGiven = 0;

// The tokens one account keeps live at once. Each login gives one and a
// token login renews it, so without a bound one account logging in over and
// over would grow the table (and every token login's scan of it) for as long
// as the lifetime lasts: beyond the bound the oldest goes.
constexpr std::size_t kTokensPerAccount = 8;

// Keeps the token of a session, after the expired tokens of every account
// and, when the account holds its bound already, its oldest.
void keepResumable(const std::string& loginId, Resumable r)
{
    const std::time_t now = std::time(nullptr);
    std::erase_if(gResumable, [&](const auto& e) { return e.second.until <= now; });
    gResumable.erase(loginId);
    std::vector<std::map<std::string, Resumable>::iterator> own;
    for (auto it = gResumable.begin(); it != gResumable.end(); ++it)
        if (sameName(it->second.user, r.user))
            own.push_back(it);
    if (own.size() >= kTokensPerAccount) {
        std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a->second.given < b->second.given; });
        for (std::size_t i = 0; i + kTokensPerAccount <= own.size(); ++i)
            gResumable.erase(own[i]);
    }
    r.given = ++gTokensGiven;
    gResumable[loginId] = std::move(r);
}

// --- clients ---

struct Client;
using Clients = std::list<std::unique_ptr<Client>>;
using Clock = std::chrono::steady_clock;

struct Client : qancommunity::ServerSession {
    enum Kind { Unknown, Framed, TunnelDown, TunnelUp };
    int fd = -1;
    Clients::iterator self;          // where it is in gClients
    // Not yet logged in (nor a tunnel request of a logged-in session): kept
    // in gStrangers, oldest first, until its login deadline.
    bool stranger = false;
    std::list<Client*>::iterator strangerAt;
    Clock::time_point deadline;
    bool dirty = false;              // in gDirty: its output or state changed
    bool watchingOutput = false;     // EPOLLOUT asked for
    bool finished = false;           // closed, its relays dropped
    Kind kind = Unknown;
    std::string in, out;
    bool closeWhenSent = false;
    bool closed = false;
    std::uint32_t peer = 0;   // network order
    std::uint32_t local = 0;
    std::uint32_t statedAddress = 0;   // what the client's HANDSHAKE says it is at

    // Session
    bool handshaken = false;
    std::uint16_t loginType = 0;
    std::uint32_t serverValue = 0;
    std::unique_ptr<WdqkDiffieHellman> dh;
    UserStatus status;
    std::string resumeId;
    bool loggedIn = false;
    std::string loginId;
    std::string tunnelSession;
    std::string waitingAck;   // a LOGIN_ACK held until LOGIN_CONTINUE
    WdqkLoginInfo login;      // as this server made it
    WdqkPrivacyList privacy;
    std::uint32_t nextIncoming = 0;   // ids of the channels offered to this session

    // A login whose password is being checked, away from the loop; until its
    // answer the frames that follow it wait (in `in`, or in `held` for a
    // tunnel's session, whose frames come in other connections' requests).
    struct Checking {
        LoginBody body;
        std::string name;
        WdqkSecurityKey sessionKey;
        bool known = false;   // the name is an account's
        std::string hash;     // the account's password hash the secret is checked against
    };
    std::unique_ptr<Checking> checking;
    std::uint64_t checkSerial = 0;
    std::string held;
};

Clients gClients;
std::list<Client*> gStrangers;
std::vector<Client*> gDirty;

// Password checks, made on threads of their own. One costs about a tenth of
// a second of a core and 64 MiB (Argon2id at its interactive cost): made on
// the loop, each would hold every session's messages that long, and a
// peer logging in with wrong passwords again and again would stop the
// server for everyone. Each connection has one check at a time, a check
// whose connection has gone is dropped before it is made, and the loop is
// woken (an eventfd) for every answer.
class PasswordChecks {
public:
    PasswordChecks() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    int wakeFd() const { return wake_; }

    void ask(std::uint64_t serial, std::string hash, std::string secret)
    {
        std::lock_guard hold(guard_);
        if (!started_) {
            started_ = true;
            for (int i = 0; i < kThreads; ++i)
                std::thread([this] { check(); }).detach();   // they live as long as the process
        }
        waiting_.push_back({serial, std::move(hash), std::move(secret)});
        more_.notify_one();
    }
    void cancel(std::uint64_t serial)
    {
        std::lock_guard hold(guard_);
        for (auto at = waiting_.begin(); at != waiting_.end(); ++at)
            if (at->serial == serial) {
                wipe(at->secret);
                waiting_.erase(at);
                return;
            }
    }
    // The answers since the last call: each check's serial and whether the
    // password was the hash's.
    std::vector<std::pair<std::uint64_t, bool>> answers()
    {
        std::uint64_t count = 0;
        while (::read(wake_, &count, sizeof count) > 0) {
        }
        std::lock_guard hold(guard_);
        return std::exchange(answered_, {});
    }

private:
    struct Job {
        std::uint64_t serial;
        std::string hash;
        std::string secret;
    };
    // Two: a flood of wrong logins takes no more than two cores and 128 MiB,
    // and a person's login waits behind the checks asked before it.
    static constexpr int kThreads = 2;

    static void wipe(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

    void check()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock hold(guard_);
                more_.wait(hold, [this] { return !waiting_.empty(); });
                job = std::move(waiting_.front());
                waiting_.pop_front();
            }
            const bool good = repo::verifyPassword(job.hash, job.secret);
            wipe(job.secret);
            {
                std::lock_guard hold(guard_);
                answered_.emplace_back(job.serial, good);
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        }
    }

    const int wake_;
    std::mutex guard_;
    std::condition_variable more_;
    bool started_ = false;
    std::deque<Job> waiting_;
    std::vector<std::pair<std::uint64_t, bool>> answered_;
};
// Never destroyed: its threads may be in a check when the process ends.
PasswordChecks& gChecks = *new PasswordChecks;
std::map<std::uint64_t, Client*> gChecking;   // by serial, the connections whose check is asked
std::uint64_t gLastCheck = 0;

// Marks the client to be looked at before the loop waits again.
void touch(Client& c)
{
    if (!c.dirty) {
        c.dirty = true;
        gDirty.push_back(&c);
    }
}

void leaveStrangers(Client& c)
{
    if (c.stranger) {
        gStrangers.erase(c.strangerAt);
        c.stranger = false;
    }
}

// Ends a connection now: its descriptor goes at once (a flood of
// connections must not run the process out of them), the object at the end
// of the pass, as events of this pass may still name it.
void closeNow(Client& c)
{
    c.closed = true;
    leaveStrangers(c);
    if (c.fd >= 0) {
        ::close(c.fd);
        c.fd = -1;
    }
    touch(c);
}

Client* downstreamOf(const std::string& session)
{
    for (auto& c : gClients)
        if (c->kind == Client::TunnelDown && !c->closed && c->tunnelSession == session)
            return c.get();
    return nullptr;
}

void sendMessage(Client& c, const WdqkMsg& message)
{
    if (c.closed)
        return;
    c.out += frameOf(message);
    if (c.out.size() > gOptions.unsentBytes) {
        std::printf("ended %s: more than %zu bytes waited unsent\n", c.loginId.empty() ? "a connection" : c.loginId.c_str(),
                    gOptions.unsentBytes);
        std::fflush(stdout);
        std::string().swap(c.out);
        closeNow(c);
        return;
    }
    touch(c);
}

// --- requests to see a user's presence ---

// Whether a privacy list lets the user of that community see its owner: an
// item names him by his id (letter case aside) and by his community, or by
// his id alone.
bool listShows(const WdqkPrivacyList& list, const OzmiRcString& user, const OzmiRcString& community)
{
    bool listed = false;
    for (const WdqkItem* item : list.items())
        if (sameName(item->id.id.c_str(), user.c_str()) && (item->id.community.isEmpty() || item->id.community == community))
            listed = true;
    return list.exclude ? !listed : listed;
}

// A watcher who begins to watch a user while every session of that user
// hides from him asks the user's permission: he is one of the user's
// requesters, the second list of the user's own privacy, sent with LOGIN_ACK
// and with every SET_PRIVACY_LIST. He stays one until a list the user sets
// shows him (allowed), a change of the list names him among the users it
// removes (declined), or he takes the user off his watch list (a request
// outlives the asker's session, so the user hears of it at his next login).
// The asker is named as this server logged him in, never as a client writes
// him. An account keeps its latest kRequestersPerAccount, held in memory
// while the server runs.
constexpr std::size_t kRequestersPerAccount = 64;

struct Requester {
    WdqkId id;
    OzmiRcString name;
};
std::map<std::string, std::vector<Requester>> gRequesters;   // by account, in lower case

std::string accountKey(const OzmiRcString& user)
{
    std::string key(user.c_str(), user.length());
    for (char& ch : key)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return key;
}

WdqkUserList requestersOf(const OzmiRcString& user)
{
    WdqkUserList list;
    if (const auto found = gRequesters.find(accountKey(user)); found != gRequesters.end())
        for (const Requester& r : found->second)
            list.add(WdqkItem(r.id, r.name));
    return list;
}

bool sameRequester(const Requester& r, const OzmiRcString& user, const OzmiRcString& community)
{
    return sameName(r.id.id.c_str(), user.c_str()) && r.id.community == community;
}

// The session's own privacy as it now stands: its list and its user's
// requesters.
void sendPrivacy(Client& c)
{
    SetPrivacyListBody answer;
    answer.list = c.privacy;
    answer.withChanges = true;
    answer.added = requestersOf(c.login.userId);
    sendMessage(c, WdqkMsgSetPrivacyList(0, answer));
}

void sendPrivacyToSessionsOf(const OzmiRcString& user, const Client* except = nullptr)
{
    for (auto& c : gClients)
        if (c.get() != except && c->loggedIn && !c->closed && sameName(c->login.userId.c_str(), user.c_str()))
            sendPrivacy(*c);
}

void askToSee(const Client& watcher, const OzmiRcString& user)
{
    const WdqkLoginInfo& w = watcher.login;
    if (sameName(w.userId.c_str(), user.c_str()))
        return;
    bool online = false;
    for (auto& c : gClients)
        if (c->loggedIn && !c->closed && sameName(c->login.userId.c_str(), user.c_str())) {
            if (listShows(c->privacy, w.userId, w.community))
                return;
            online = true;
        }
    if (!online)
        return;
    std::vector<Requester>& asking = gRequesters[accountKey(user)];
    if (std::any_of(asking.begin(), asking.end(), [&](const Requester& r) { return sameRequester(r, w.userId, w.community); }))
        return;
    if (asking.size() >= kRequestersPerAccount)
        asking.erase(asking.begin());
    asking.push_back({WdqkId{w.userId, w.community}, w.userName});
    sendPrivacyToSessionsOf(user);
}

void stopAsking(const Client& watcher, const OzmiRcString& user)
{
    const auto found = gRequesters.find(accountKey(user));
    if (found == gRequesters.end() ||
        std::erase_if(found->second, [&](const Requester& r) {
            return sameRequester(r, watcher.login.userId, watcher.login.community);
        }) == 0)
        return;
    if (found->second.empty())
        gRequesters.erase(found);
    sendPrivacyToSessionsOf(user);
}

// A session's new list answers its user's requesters: those it shows are
// allowed and those among the users it removes are declined; either way they
// ask no more. True when any went.
bool answerRequesters(const Client& c, const WdqkUserList& removed)
{
    const auto found = gRequesters.find(accountKey(c.login.userId));
    if (found == gRequesters.end())
        return false;
    const std::size_t went = std::erase_if(found->second, [&](const Requester& r) {
        if (listShows(c.privacy, r.id.id, r.id.community))
            return true;
        for (const WdqkItem* item : removed.items())
            if (sameName(item->id.id.c_str(), r.id.id.c_str()) &&
                (item->id.community.isEmpty() || item->id.community == r.id.community))
                return true;
        return false;
    });
    if (found->second.empty())
        gRequesters.erase(found);
    return went != 0;
}

// SET_PRIVACY_LIST as a client sends it: the list, then (the visibility
// forms) the users it adds and the users it removes.
struct SentPrivacyListBody {
    WdqkPrivacyList list;
    WdqkUserList added, removed;
    void write(OzmiNdr& w) const
    {
        list.marshal(w, true);
        added.marshal(w, true);
        removed.marshal(w, true);
    }
    bool read(OzmiNdr& r)
    {
        if (!list.unmarshal(r))
            return false;
        const std::uint32_t mark = r.offset();
        if (!added.unmarshal(r) || !removed.unmarshal(r)) {
            added.clear();
            removed.clear();
            r.setOffset(mark);
        }
        return true;
    }
};
using SentPrivacyListMsg = WdqkTypedMsg<kMsgSetPrivacyList, SentPrivacyListBody>;

// --- the server's own services ---

struct Host final : qancommunity::ServerHost {
    std::vector<qancommunity::ServerSession*> sessions() override
    {
        std::vector<qancommunity::ServerSession*> out;
        for (auto& c : gClients)
            if (c->loggedIn && !c->closed)
                out.push_back(c.get());
        return out;
    }
    const WdqkLoginInfo& login(const qancommunity::ServerSession& s) override
    {
        return static_cast<const Client&>(s).login;
    }
    const UserStatus& status(const qancommunity::ServerSession& s) override
    {
        return static_cast<const Client&>(s).status;
    }
    bool shows(const qancommunity::ServerSession& owner, const qancommunity::ServerSession& watcher) override
    {
        const Client& o = static_cast<const Client&>(owner);
        const WdqkLoginInfo& w = static_cast<const Client&>(watcher).login;
        return sameName(o.login.userId.c_str(), w.userId.c_str()) || listShows(o.privacy, w.userId, w.community);
    }
    void askToSee(const qancommunity::ServerSession& watcher, const OzmiRcString& user) override
    {
        ::askToSee(static_cast<const Client&>(watcher), user);
    }
    void stopAsking(const qancommunity::ServerSession& watcher, const OzmiRcString& user) override
    {
        ::stopAsking(static_cast<const Client&>(watcher), user);
    }
    void send(qancommunity::ServerSession& s, const WdqkMsg& message) override
    {
        sendMessage(static_cast<Client&>(s), message);
    }
    std::string folder() override { return (std::filesystem::path(programFolder()) / "community").string(); }
};
Host gHost;
std::vector<std::unique_ptr<qancommunity::ServerService>> gServices;

template <class Offer>
bool offered(Offer offer)
{
    for (auto& s : gServices)
        if (offer(*s))
            return true;
    return false;
}

void changed(Client& c, qancommunity::ServerService::Change change)
{
    for (auto& s : gServices)
        s->sessionChanged(c, change);
}

void refuse(Client& c, std::uint32_t reason)
{
    DestroyChannelBody body;
    body.reason = reason;
    sendMessage(c, WdqkMsgDestroyCnl(0, body));
    c.closeWhenSent = true;
}

void onHandshake(Client& c, WdqkMsg& message)
{
    HandshakeBody body;
    if (!WdqkMsgHandshake::read(message, body) || c.handshaken) {
        refuse(c, kLoginRefused);
        return;
    }
    c.handshaken = true;
    c.loginType = body.loginType;
    c.status = body.status;
    c.statedAddress = body.clientAddress;
    if (body.hasToken) {
        // A session coming back: its block is under the key it agreed before.
        const auto found = gResumable.find(body.loginId.c_str());
        if (found != gResumable.end() && std::time(nullptr) < found->second.until) {
            OzmiOpaque plain;
            if (EncMngr::instance().decryptWithKey(found->second.sessionKey, body.token, plain, 1) == kEncOk) {
                OzmiNdr r(plain.length(), plain.data());
                std::uint32_t when = 0;
                std::vector<std::uint8_t> token(kTokenBytes);
                OzmiRcString loginId;
                if (r.getLong(when, true) && r.getBytes(kTokenBytes, token.data()) && r.getString(loginId) &&
                    token == found->second.token && loginId == body.loginId.c_str())
                    c.resumeId = loginId.c_str();
            }
        }
    }
    HandshakeAckBody ack;
    ack.major = 30;
    ack.minor = gOptions.minor;
    ack.clientAddress = c.peer;
    if (ack.minor > 25) {
        renewRandomSeed();
        c.dh = std::make_unique<WdqkDiffieHellman>();
        randomBytes(reinterpret_cast<std::uint8_t*>(&c.serverValue), sizeof c.serverValue);
        ack.serverValue = c.serverValue;
        ack.serverKey.assignCopy(static_cast<std::uint32_t>(c.dh->publicKey().size()),
                                 c.dh->publicKey().bytes().data());
    }
    sendMessage(c, WdqkMsgHandshakeAck(0, ack));
}

// The password or token of a LOGIN, recovered from its protection; false
// when it cannot be.
bool recoverSecret(Client& c, const WdqkAuthInfo& auth, std::string& secret, WdqkSecurityKey& sessionKey)
{
    OzmiNdr r(auth.authData.length(), auth.authData.data());
    if ((auth.authType == 4 || auth.authType == 5) && c.dh) {
        std::uint16_t version = 0;
        OzmiOpaque clientKey, cipher;
        if (!r.getShort(version, true) || version != 1 || !clientKey.unmarshal(r) || !cipher.unmarshal(r))
            return false;
        if (!c.dh->agree(clientKey.data(), clientKey.length()))
            return false;
        OzmiOpaque plain;
        if (EncMngr::instance().decryptWithKey(c.dh->secret(), cipher, plain, 1) != kEncOk)
            return false;
        OzmiNdr p(plain.length(), plain.data());
        std::uint32_t value = 0;
        OzmiRcString s;
        if (!p.getLong(value, true) || value != c.serverValue || !p.getString(s))
            return false;
        secret.assign(s.c_str(), s.length());
        sessionKey = c.dh->secret();
        return true;
    }
    if (auth.authType == 2 && (gOptions.minor == 24 || gOptions.minor == 25)) {
        std::uint16_t zero = 0;
        OzmiRcString t;
        OzmiOpaque cipher;
        if (!r.getShort(zero, true) || !r.getString(t) || t.length() < 5 || !cipher.unmarshal(r))
            return false;
        WdqkRc2 rc2(false, reinterpret_cast<const std::uint8_t*>(t.c_str()), 5);
        OzmiOpaque plain;
        if (!rc2.decrypt(cipher, plain))
            return false;
        secret.assign(reinterpret_cast<const char*>(plain.data()), plain.length());
        return true;
    }
    return false;   // secrets in the clear, or no credentials: no login here
}

void finishLogin(Client& c, const LoginBody& body, const std::string& name, const WdqkSecurityKey& sessionKey,
                 const std::string& accountHash, bool accepted);

void onLogin(Client& c, WdqkMsg& message)
{
    LoginBody body;
    if (!WdqkMsgLogin::read(message, body) || !c.handshaken || c.loggedIn) {
        refuse(c, kLoginRefused);
        return;
    }
    std::string name(body.loginName.c_str(), body.loginName.length());
    std::string secret;
    WdqkSecurityKey sessionKey;
    std::string accountHash;
    bool accepted = false;
    if (recoverSecret(c, body.auth, secret, sessionKey)) {
        const auto accounts = readAccounts();
        const auto found = findAccount(accounts, name);
        if (found != accounts.end()) {
            name = found->first;   // the session is the account's, spelt as the account is
            accountHash = found->second;
        }
        if (body.auth.authType == 5) {
            // A token login: the token this server gave that user's last
            // session, in hexadecimal, while the account keeps that
            // session's password.
            for (const auto& [id, r] : gResumable)
                if (sameName(r.user, name) && std::time(nullptr) < r.until && secret == hexOf(r.token) &&
                    !accountHash.empty() && r.accountHash == accountHash)
                    accepted = true;
        } else {
            // An unknown name is checked against a made-up hash, as long.
            auto checking = std::make_unique<Client::Checking>();
            checking->known = found != accounts.end();
            std::string hash = checking->known ? found->second : repo::dummyPasswordHash(noFailureReturn);
            checking->body = body;
            checking->name = name;
            checking->sessionKey = sessionKey;
            checking->hash = hash;
            c.checking = std::move(checking);
            c.checkSerial = ++gLastCheck;
            gChecking[c.checkSerial] = &c;
            gChecks.ask(c.checkSerial, std::move(hash), std::move(secret));
            std::fill(secret.begin(), secret.end(), '\0');
            return;
        }
    }
    std::fill(secret.begin(), secret.end(), '\0');
    finishLogin(c, body, name, sessionKey, accountHash, accepted);
}

// The login's answer, once its secret is known good or not.
void finishLogin(Client& c, const LoginBody& body, const std::string& name, const WdqkSecurityKey& sessionKey,
                 const std::string& accountHash, bool accepted)
{
    if (!accepted) {
        std::printf("login refused: %s\n", name.c_str());
        std::fflush(stdout);
        refuse(c, kLoginRefused);
        return;
    }
    std::uint32_t ids[2];
    randomBytes(reinterpret_cast<std::uint8_t*>(ids), sizeof ids);
    const bool resumed = !c.resumeId.empty() && gResumable.count(c.resumeId) && gResumable[c.resumeId].user == name;
    c.loginId = resumed ? c.resumeId : hexText(ids[0], ids[1]);
    c.loggedIn = true;
    leaveStrangers(c);
    LoginAckBody ack;
    ack.login.loginId = c.loginId.c_str();
    ack.login.loginType = body.loginType;
    ack.login.userId = name.c_str();
    ack.login.userName = name.c_str();
    ack.login.community = body.community;
    ack.login.hasExtra = true;
    ack.login.extraHost = "qancommunity";
    ack.login.address = c.peer;
    ack.status = c.status;
    ack.privacy.second = requestersOf(ack.login.userId);
    c.login = ack.login;
    if (sessionKey.size() != 0 && gOptions.tokenLifetime != 0) {
        Resumable r;
        r.user = name;
        r.accountHash = accountHash;
        r.sessionKey = sessionKey;
        r.token.resize(kTokenBytes);
        randomBytes(r.token.data(), r.token.size());
        r.until = std::time(nullptr) + gOptions.tokenLifetime;
        OzmiOpaque sealed;
        EncMngr::instance().encryptWithKey(sessionKey, OzmiOpaque(kTokenBytes, r.token.data(), true), sealed, 1);
        ack.token = sealed;
        ack.tokenLifetime = gOptions.tokenLifetime;
        keepResumable(c.loginId, std::move(r));
    }
    char stated[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &c.statedAddress, stated, sizeof stated);
    std::printf("logged in: %s %s%s, stated at %s\n", name.c_str(), c.loginId.c_str(), resumed ? " (resumed)" : "",
                stated);
    std::fflush(stdout);
    if (!gOptions.homeServer.empty()) {
        // The login passed here; the session goes on once the client says so.
        AuthPassedBody passed;
        passed.homeServer = gOptions.homeServer.c_str();
        sendMessage(c, WdqkMsgAuthPassed(0, passed));
        c.waitingAck = frameOf(WdqkMsgLoginAck(0, ack));
        changed(c, qancommunity::ServerService::Change::LoggedIn);
        return;
    }
    sendMessage(c, WdqkMsgLoginAck(0, ack));
    changed(c, qancommunity::ServerService::Change::LoggedIn);
}

// --- the relay between sessions ---

constexpr std::uint32_t kNotReachable = 0x80000001u;   // nobody of that id is logged in
constexpr std::uint32_t kIncomingIds = 0x80000000u;    // apart from the ids a client gives its own

// One channel between two sessions, each end under its own id.
struct Relay {
    Client* creator;
    std::uint32_t creatorId;
    Client* acceptor;
    std::uint32_t acceptorId;
};
std::vector<Relay> gRelays;

// The other end of a session's channel, with that end's id.
bool otherEnd(const Client& c, std::uint32_t chId, Client*& peer, std::uint32_t& peerId)
{
    for (const Relay& r : gRelays) {
        if (r.creator == &c && r.creatorId == chId) {
            peer = r.acceptor;
            peerId = r.acceptorId;
            return true;
        }
        if (r.acceptor == &c && r.acceptorId == chId) {
            peer = r.creator;
            peerId = r.creatorId;
            return true;
        }
    }
    return false;
}

void forget(const Client& c, std::uint32_t chId)
{
    std::erase_if(gRelays, [&](const Relay& r) {
        return (r.creator == &c && r.creatorId == chId) || (r.acceptor == &c && r.acceptorId == chId);
    });
}

void forgetServed(const Client& c, std::uint32_t chId);

// A session going: the other end of each of its channels hears so.
void dropRelays(Client& c, std::uint32_t reason)
{
    forgetServed(c, 0);
    for (const Relay& r : gRelays) {
        if (r.creator != &c && r.acceptor != &c)
            continue;
        Client* peer = r.creator == &c ? r.acceptor : r.creator;
        DestroyChannelBody body;
        body.reason = reason;
        sendMessage(*peer, WdqkMsgDestroyCnl(r.creator == &c ? r.acceptorId : r.creatorId, body));
    }
    std::erase_if(gRelays, [&](const Relay& r) { return r.creator == &c || r.acceptor == &c; });
}

// The session an id names: its login id, or the first login of that user.
Client* sessionOf(const OzmiRcString& id)
{
    const std::string wanted(id.c_str(), id.length());
    for (auto& c : gClients)
        if (c->loggedIn && !c->closed && c->loginId == wanted)
            return c.get();
    for (auto& c : gClients)
        if (c->loggedIn && !c->closed && sameName(wanted, c->login.userId.c_str()))
            return c.get();
    return nullptr;
}

WdqkId idOf(const Client& c) { return WdqkId{c.login.loginId, c.login.community}; }

// The message as received but under another header channel id: the body's
// bytes, encrypted or not, pass unchanged.
WdqkMsg retagged(const WdqkMsg& message, std::uint32_t chId)
{
    WdqkMsg out(message.type(), chId, message.options() & ~kMsgOptionSkip);
    out.putBytes(message.data() + message.bodyOffset(), message.size() - message.bodyOffset());
    return out;
}

// --- the server's own channels ---

const community::ServedService* const kServed[] = {
    &community::kServedResolve,
    &community::kServedDirectory,
    &community::kServedGroupContent,
};

struct Served {
    Client* client;
    std::uint32_t chId;
    const community::ServedService* service;
};
std::vector<Served> gServed;

bool serveChannel(Client& c, const CreateChannelBody& body)
{
    const auto found = std::find_if(std::begin(kServed), std::end(kServed),
                                    [&](const community::ServedService* s) { return s->svcType == body.svcType; });
    if (found == std::end(kServed) || ((*found)->offered && !(*found)->offered()))
        return false;
    gServed.push_back(Served{&c, body.newChId, *found});
    EncData plain;   // the server's channels are not encrypted
    AcceptChannelBody accept;
    accept.svcType = body.svcType;
    accept.prType = body.prType;
    accept.prVersion = body.prVersion;
    accept.encryption = &plain;
    accept.priority = body.priority;
    sendMessage(c, WdqkMsgAcceptCnl(body.newChId, accept));
    return true;
}

// A message on one of the server's channels: its service answers on it.
bool servedMessage(Client& c, WdqkMsg& message)
{
    const auto found = std::find_if(gServed.begin(), gServed.end(),
                                    [&](const Served& s) { return s.client == &c && s.chId == message.chId(); });
    if (found == gServed.end())
        return false;
    SendOnChannelBody body;
    if (message.type() != kMsgSendOnChannel || !WdqkMsgSendOnCnl::read(message, body))
        return true;
    std::vector<community::ServedAnswer> answers;
    found->service->received({c.login.userId.c_str(), c.login.community.c_str(), message.chId()}, body.msgType,
                             body.data, answers);
    for (const community::ServedAnswer& a : answers) {
        SendOnChannelBody out;
        out.msgType = a.msgType;
        out.data = OzmiOpaque(static_cast<std::uint32_t>(a.body.size()), a.body.data(), true);
        sendMessage(c, WdqkMsgSendOnCnl(message.chId(), out));
    }
    return true;
}

void forgetServed(const Client& c, std::uint32_t chId)
{
    for (const Served& s : gServed)
        if (s.client == &c && (chId == 0 || s.chId == chId) && s.service->ended)
            s.service->ended({c.login.userId.c_str(), c.login.community.c_str(), s.chId}, s.chId);
    std::erase_if(gServed, [&](const Served& s) { return s.client == &c && (chId == 0 || s.chId == chId); });
}

void onCreateChannel(Client& c, WdqkMsg& message)
{
    CreateChannelBody body;
    if (!WdqkMsgCreateCnl::read(message, body))
        return;
    if (body.peer.id.length() == 0 &&
        (serveChannel(c, body) || offered([&](auto& s) { return s.channelCreated(c, body); })))
        return;
    Client* target = sessionOf(body.peer.id);
    if (!target || target == &c) {
        DestroyChannelBody refused;
        refused.reason = kNotReachable;
        sendMessage(c, WdqkMsgDestroyCnl(body.newChId, refused));
        return;
    }
    const std::uint32_t incoming = kIncomingIds | ++target->nextIncoming;
    gRelays.push_back(Relay{&c, body.newChId, target, incoming});
    body.newChId = incoming;
    body.peer = idOf(c);
    body.hasLoginInfo = true;
    body.login = c.login;
    body.encryption = &body.received;
    sendMessage(*target, WdqkMsgCreateCnl(0, body));
}

void onAcceptChannel(Client& c, WdqkMsg& message)
{
    AcceptChannelBody body;
    Client* peer = nullptr;
    std::uint32_t peerId = 0;
    const bool offeredHere = std::any_of(gRelays.begin(), gRelays.end(), [&](const Relay& r) {
        return r.acceptor == &c && r.acceptorId == message.chId();
    });
    if (!offeredHere || !otherEnd(c, message.chId(), peer, peerId) || !WdqkMsgAcceptCnl::read(message, body))
        return;
    body.hasLoginInfo = true;
    body.login = c.login;
    body.encryption = &body.received;
    sendMessage(*peer, WdqkMsgAcceptCnl(peerId, body));
}

void onDestroyChannel(Client& c, WdqkMsg& message)
{
    forgetServed(c, message.chId());
    Client* peer = nullptr;
    std::uint32_t peerId = 0;
    if (offered([&](auto& s) { return s.channelDestroyed(c, message.chId()); }))
        return;
    if (!otherEnd(c, message.chId(), peer, peerId))
        return;
    forget(c, message.chId());
    sendMessage(*peer, retagged(message, peerId));
}

void onMultiSend(Client& c, WdqkMsg& message)
{
    MultiSendBody body;
    if (!WdqkMsgMultiSendOnCnls::read(message, body))
        return;
    // One message to each session at the other ends, naming its own ids.
    std::vector<std::pair<Client*, MultiSendBody>> out;
    for (std::uint32_t i = 0; i < body.channels.count(); ++i) {
        Client* peer = nullptr;
        std::uint32_t peerId = 0;
        if (!otherEnd(c, body.channels.get(i), peer, peerId))
            continue;
        auto to = std::find_if(out.begin(), out.end(), [&](const auto& o) { return o.first == peer; });
        if (to == out.end()) {
            out.emplace_back(peer, MultiSendBody{});
            to = out.end() - 1;
            to->second.msgType = body.msgType;
            to->second.data = body.data;
        }
        to->second.channels.add(peerId);
    }
    for (const auto& [peer, b] : out)
        sendMessage(*peer, WdqkMsgMultiSendOnCnls(0, b));
}

void onSendTo(Client& c, WdqkMsg& message)
{
    SendToBody body;
    if (!WdqkMsgSendTo::read(message, body))
        return;
    if (body.id.id.length() == 0 && offered([&](auto& s) { return s.sendTo(c, body); }))
        return;
    Client* target = sessionOf(body.id.id);
    if (!target) {
        SendToDeniedBody denied;
        denied.reqId = body.reqId;
        denied.id = body.id;
        denied.reason = kNotReachable;
        sendMessage(c, WdqkMsgSendToDenied(0, denied));
        return;
    }
    body.id = idOf(c);
    body.hasLoginInfo = true;
    body.login = c.login;
    sendMessage(*target, WdqkMsgSendTo(0, body));
}

void onSendToDenied(Client& c, WdqkMsg& message)
{
    SendToDeniedBody body;
    if (!WdqkMsgSendToDenied::read(message, body))
        return;
    Client* target = sessionOf(body.id.id);
    if (!target)
        return;
    body.id = idOf(c);
    body.hasLoginInfo = true;
    body.login = c.login;
    sendMessage(*target, WdqkMsgSendToDenied(0, body));
}

// To the users ("@U name") and logins ("@L id") named, each session once;
// the sender is this server's record of the login.
void onMulticast(Client& c, WdqkMsg& message)
{
    MulticastBody body;
    if (!WdqkMsgMulticast::read(message, body))
        return;
    std::vector<Client*> reached;
    std::string named;
    for (const OzmiRcString& recipient : body.recipients)
        named += (named.empty() ? "" : ",") + std::string(recipient.c_str(), recipient.length());
    std::printf("multicast from %s to %s\n", c.loginId.c_str(), named.c_str());
    std::fflush(stdout);
    for (const OzmiRcString& recipient : body.recipients) {
        const std::string text(recipient.c_str(), recipient.length());
        if (text.size() < 4 || text[0] != '@' || text[2] != ' ' || (text[1] != 'U' && text[1] != 'L'))
            continue;
        const std::string id = text.substr(3);
        for (auto& other : gClients) {
            if (!other->loggedIn || other->closed || other.get() == &c)
                continue;
            if ((text[1] == 'U' && sameName(id, other->login.userId.c_str())) ||
                (text[1] == 'L' && id == other->loginId))
                if (std::find(reached.begin(), reached.end(), other.get()) == reached.end())
                    reached.push_back(other.get());
        }
    }
    body.hasSender = true;
    body.sender = c.login;
    body.recipients = {OzmiRcString("@C 0")};
    for (Client* to : reached)
        sendMessage(*to, WdqkMsgMulticast(0, body));
}

void onSessionMessage(Client& c, WdqkMsg& message)
{
    switch (message.type()) {
    case kMsgCreateChannel:
        onCreateChannel(c, message);
        return;
    case kMsgAcceptChannel:
        onAcceptChannel(c, message);
        return;
    case kMsgSendOnChannel: {
        SendOnChannelBody body;
        if ((message.options() & kMsgOptionEncrypted) == 0 && WdqkMsgSendOnCnl::read(message, body) &&
            offered([&](auto& s) { return s.channelMessage(c, message.chId(), body.msgType, body.data); }))
            return;
        [[fallthrough]];
    }
    case kMsgEncryptChannelRequest:
    case kMsgEncryptChannelResponse: {
        if (servedMessage(c, message))
            return;
        Client* peer = nullptr;
        std::uint32_t peerId = 0;
        if (otherEnd(c, message.chId(), peer, peerId))
            sendMessage(*peer, retagged(message, peerId));
        return;
    }
    case kMsgRedirectChannel: {
        // Nobody else serves channels here: the creator hears it refused.
        Client* peer = nullptr;
        std::uint32_t peerId = 0;
        if (!otherEnd(c, message.chId(), peer, peerId))
            return;
        forget(c, message.chId());
        DestroyChannelBody body;
        body.reason = kNotReachable;
        sendMessage(*peer, WdqkMsgDestroyCnl(peerId, body));
        return;
    }
    case kMsgMultiSendOnChannels:
        onMultiSend(c, message);
        return;
    case kMsgSendTo:
        onSendTo(c, message);
        return;
    case kMsgSendToDenied:
        onSendToDenied(c, message);
        return;
    case kMsgMulticast:
        onMulticast(c, message);
        return;
    case kMsgSenseService: {
        U32Body body;
        if (WdqkMsgSenseService::read(message, body) &&
            std::find(gOptions.services.begin(), gOptions.services.end(), body.value) != gOptions.services.end())
            sendMessage(c, WdqkMsgSenseService(0, body));
        return;
    }
    case kMsgSetStatus: {
        StatusBody body;
        if (!WdqkMsgSetStatus::read(message, body))
            return;
        c.status = body.status;
        std::printf("status: %s %x\n", c.loginId.c_str(), c.status.type);
        std::fflush(stdout);
        sendMessage(c, WdqkMsgSetStatus(0, body));
        changed(c, qancommunity::ServerService::Change::Status);
        return;
    }
    case kMsgSetPrivacyList: {
        SentPrivacyListBody body;
        if (!SentPrivacyListMsg::read(message, body))
            return;
        c.privacy = body.list;
        const bool answered = answerRequesters(c, body.removed);
        sendPrivacy(c);
        if (answered)
            sendPrivacyToSessionsOf(c.login.userId, &c);
        changed(c, qancommunity::ServerService::Change::Privacy);
        return;
    }
    case kMsgSetPrivacyMode: {
        U16Body body;
        if (WdqkMsgSetPrivacyMode::read(message, body))
            sendMessage(c, WdqkMsgSetPrivacyMode(0, body));
        return;
    }
    case kMsgSetUserName: {
        StringBody body;
        if (!WdqkMsgSetUserName::read(message, body))
            return;
        if (body.text.length() == 0 || body.text.length() > 255) {
            sendMessage(c, WdqkMsgSetUserNameDenied(0, U32Body{kNotReachable}));
            return;
        }
        c.login.userName = body.text;
        sendMessage(c, WdqkMsgSetUserName(0, body));
        return;
    }
    case kMsgQueryCommunities: {
        QueryCommunitiesBody body;
        body.communities.addUnique(c.login.community);
        sendMessage(c, WdqkMsgQueryCommunities(0, body));
        return;
    }
    default:
        return;
    }
}

// A frame from a client (over TCP, or in a tunnel POST for its session).
void onFrame(Client& c, const std::uint8_t* bytes, std::uint32_t n)
{
    WdqkMsg message(n, bytes);
    if (!message.valid())
        return;
    switch (message.type()) {
    case kMsgHandshake:
        onHandshake(c, message);
        break;
    case kMsgLogin:
        onLogin(c, message);
        break;
    case kMsgLoginContinue:
        c.out += c.waitingAck;
        c.waitingAck.clear();
        touch(c);
        break;
    case kMsgDestroyChannel:
        if (message.chId() == 0) {
            std::printf("logged out: %s\n", c.loginId.c_str());
            std::fflush(stdout);
            c.loggedIn = false;
            c.closeWhenSent = true;
            touch(c);   // a tunnel's session is not the connection being read
            dropRelays(c, kNotReachable);
        } else if (c.loggedIn) {
            onDestroyChannel(c, message);
        }
        break;
    default:
        if (c.loggedIn)
            onSessionMessage(c, message);
        break;
    }
}

// Frames in the bytes: keep-alive bytes skipped, an empty frame ends the
// connection. Returns the bytes consumed; false in ok when the stream is bad.
std::size_t readFrames(Client& session, const std::string& bytes, bool& ok)
{
    std::size_t at = 0;
    ok = true;
    while (at < bytes.size() && !session.checking) {
        if (static_cast<std::uint8_t>(bytes[at]) == 0x80) {
            ++at;
            continue;
        }
        if (bytes.size() - at < 4)
            break;
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        const std::uint32_t n = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        if (n == 0 || n > kMaxFrame) {
            ok = n == 0;
            session.closeWhenSent = true;
            touch(session);
            return bytes.size();
        }
        if (bytes.size() - at - 4 < n)
            break;
        onFrame(session, p + 4, n);
        at += 4 + n;
    }
    return at;
}

std::string httpAnswer(int status, const char* reason, const std::string& body, long long length = -1)
{
    char head[256];
    std::snprintf(head, sizeof head, "HTTP/1.0 %d %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %lld\r\n\r\n",
                  status, reason, length >= 0 ? length : static_cast<long long>(body.size()));
    return head + body;
}

std::string ndrString(const std::string& s)
{
    std::string out;
    out.push_back(static_cast<char>(s.size() >> 8));
    out.push_back(static_cast<char>(s.size()));
    return out + s;
}

// A client whose first bytes are an HTTP request: the tunnel.
bool onHttp(Client& c)
{
    const std::size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos)
        return c.in.size() < 8192;
    const std::string header = c.in.substr(0, end);
    const bool get = header.rfind("GET ", 0) == 0;
    if (header.find(kTunnelPath) == std::string::npos || header.find(kTunnelPath) > header.find('\n')) {
        c.out += httpAnswer(404, "Not Found", "");
        c.closeWhenSent = true;
        c.in.clear();
        return true;
    }
    if (get) {
        std::uint32_t ids[2];
        randomBytes(reinterpret_cast<std::uint8_t*>(ids), sizeof ids);
        c.kind = Client::TunnelDown;
        c.tunnelSession = hexText(ids[0], ids[1]);
        std::string body;
        body.push_back('\0');
        body += ndrString(c.tunnelSession);
        body.append(reinterpret_cast<const char*>(&c.local), 4);
        body.append(2, '\0');
        // The answer's body goes on for as long as the session does.
        c.out += httpAnswer(200, "OK", body, 0x7FFFFFFF);
        c.in.erase(0, end + 4);
        return true;
    }
    // A sending request: its whole body, then the frames for the session.
    long long length = -1;
    std::string lower = header;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t key = lower.find("content-length:");
    if (key != std::string::npos)
        length = std::atoll(lower.c_str() + key + 15);
    if (length < 0 || length > static_cast<long long>(kMaxFrame) * 4)
        return false;
    if (c.stranger) {
        // A request that sends for a logged-in session may be as long as
        // that session's frames; any other stays within a stranger's bytes.
        OzmiNdr head(static_cast<std::uint32_t>(c.in.size() - end - 4), c.in.data() + end + 4);
        std::uint8_t kind = 0;
        OzmiRcString session;
        if (head.getByte(kind) && head.getString(session)) {
            const Client* down = downstreamOf(session.c_str());
            if (down && down->loggedIn)
                leaveStrangers(c);
        }
    }
    if (c.in.size() < end + 4 + static_cast<std::size_t>(length))
        return true;
    const std::string body = c.in.substr(end + 4, static_cast<std::size_t>(length));
    c.in.clear();
    c.kind = Client::TunnelUp;
    OzmiNdr r(static_cast<std::uint32_t>(body.size()), body.data());
    std::uint8_t kind = 0;
    OzmiRcString session;
    if (!r.getByte(kind) || !r.getString(session))
        return false;
    Client* down = downstreamOf(session.c_str());
    if (!down) {
        c.out += httpAnswer(404, "Not Found", "");
        c.closeWhenSent = true;
        return true;
    }
    bool ok = true;
    const std::string frames = body.substr(r.offset());
    const std::size_t read = readFrames(*down, frames, ok);
    if (down->checking)
        down->held += frames.substr(read);   // read once its login is answered
    std::string answer;
    answer.push_back('\0');
    answer += ndrString(down->tunnelSession);
    c.out += httpAnswer(200, "OK", answer);
    c.closeWhenSent = true;
    return ok;
}

void onReadable(Client& c)
{
    char buffer[16384];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        c.closed = true;
        return;
    }
    if (n < 0)
        return;
    c.in.append(buffer, static_cast<std::size_t>(n));
    // Frames are taken as they arrive, so what a stranger has buffered is
    // the part of a frame or request it has not finished.
    const auto overStrangersBytes = [&] { return c.stranger && c.in.size() > gOptions.strangerBytes; };
    if (c.kind == Client::Unknown && c.in.size() >= 4)
        c.kind = c.in.rfind("GET ", 0) == 0 || c.in.rfind("POST", 0) == 0 ? Client::TunnelUp : Client::Framed;
    if (c.kind == Client::TunnelUp || (c.kind == Client::TunnelDown && c.in.size() > 8192)) {
        if (!onHttp(c) || overStrangersBytes())
            c.closed = true;
        return;
    }
    if (c.kind == Client::Framed) {
        if (c.in.size() > kMaxFrame + 8) {
            c.closed = true;
            return;
        }
        bool ok = true;
        c.in.erase(0, readFrames(c, c.in, ok));
        if (!ok || overStrangersBytes())
            c.closed = true;
    }
    if (c.kind == Client::Unknown && overStrangersBytes())
        c.closed = true;
}

void onWritable(Client& c)
{
    while (!c.out.empty() && c.fd >= 0) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                c.closed = true;
            return;
        }
        c.out.erase(0, static_cast<std::size_t>(n));
    }
    if (c.closeWhenSent)
        c.closed = true;
}

// Keeps each connection's wish to write in step with its output.
void watchOutput(int epoll, Client& c)
{
    const bool want = !c.out.empty();
    if (c.fd < 0 || want == c.watchingOutput)
        return;
    epoll_event e{};
    e.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    e.data.ptr = &c;
    if (::epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &e) == 0)
        c.watchingOutput = want;
}

// The end of a pass of the loop: answers made while reading (to a client,
// its tunnel or the sessions it reached) go out, and the connections that
// ended go, leaving no stranger, relay or session behind; ending one may give
// others something to send in turn. Those still open have their output
// watched on epoll (none when epoll is below 0).
void settleConnections(int epoll)
{
    std::vector<Client*> gone;
    while (!gDirty.empty()) {
        std::vector<Client*> batch;
        batch.swap(gDirty);
        for (Client* c : batch) {
            c->dirty = false;
            if (!c->closed && !c->out.empty())
                onWritable(*c);
            else if (!c->closed && c->closeWhenSent)
                c->closed = true;
            if (!c->closed) {
                if (epoll >= 0)
                    watchOutput(epoll, *c);
                continue;
            }
            if (c->finished)
                continue;
            c->finished = true;
            leaveStrangers(*c);
            if (c->checkSerial) {
                gChecks.cancel(c->checkSerial);
                gChecking.erase(c->checkSerial);
            }
            dropRelays(*c, kNotReachable);
            if (!c->loginId.empty())
                changed(*c, qancommunity::ServerService::Change::Gone);
            gone.push_back(c);
        }
    }
    for (Client* c : gone) {
        if (c->fd >= 0)
            ::close(c->fd);
        gClients.erase(c->self);
    }
}

// The password checks answered: each login is answered, and the frames that
// waited behind it are read.
void takeCheckAnswers()
{
    for (const auto& [serial, good] : gChecks.answers()) {
        const auto found = gChecking.find(serial);
        if (found == gChecking.end())
            continue;   // its connection has gone
        Client& c = *found->second;
        gChecking.erase(found);
        const std::unique_ptr<Client::Checking> checking = std::move(c.checking);
        c.checkSerial = 0;
        if (c.closed)
            continue;
        finishLogin(c, checking->body, checking->name, checking->sessionKey, checking->hash, good && checking->known);
        bool ok = true;
        if (c.kind == Client::TunnelDown) {
            const std::string held = std::exchange(c.held, {});
            const std::size_t read = readFrames(c, held, ok);
            if (c.checking)
                c.held = held.substr(read);
        } else {
            c.in.erase(0, readFrames(c, c.in, ok));
        }
        if (!ok)
            c.closed = true;
        touch(c);
    }
}

// Takes every connection waiting in the backlog. False when the process has
// no descriptor left and no stranger to end for one.
bool acceptAll(int epoll, int listener)
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t n = sizeof peer;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                if (gStrangers.empty())
                    return false;
                closeNow(*gStrangers.front());
                continue;
            }
            return true;   // EAGAIN: the backlog is empty
        }
        if (gStrangers.size() >= gOptions.maxStrangers)
            closeNow(*gStrangers.front());
        auto owned = std::make_unique<Client>();
        Client& c = *owned;
        c.fd = fd;
        c.peer = peer.sin_addr.s_addr;
        sockaddr_in own{};
        socklen_t m = sizeof own;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &m);
        c.local = own.sin_addr.s_addr;
        c.deadline = Clock::now() + std::chrono::seconds(gOptions.loginTime);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &c;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) != 0) {
            ::close(fd);
            continue;
        }
        gClients.push_back(std::move(owned));
        c.self = std::prev(gClients.end());
        c.stranger = true;
        gStrangers.push_back(&c);
        c.strangerAt = std::prev(gStrangers.end());
    }
}

// A flood of connections needs more descriptors than a login shell gives.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The listening socket on --bind and --port; a start that cannot listen
// ends here, before it makes anything.
int openListener()
{
    raiseDescriptorLimit();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(gOptions.port));
    if (::inet_pton(AF_INET, gOptions.bind.c_str(), &address.sin_addr) != 1)
        failStart("not an IPv4 address: ", gOptions.bind);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0)
        failStart("cannot listen: ", std::strerror(errno));
    return listener;
}

int serve(int listener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event listening{};
    listening.events = EPOLLIN;
    listening.data.ptr = nullptr;
    epoll_event answered{};
    answered.events = EPOLLIN;
    answered.data.ptr = &gChecks;
    if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &listening) != 0 ||
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, gChecks.wakeFd(), &answered) != 0)
        failStart("cannot wait for connections: ", std::strerror(errno));
    std::printf("listening on %s:%u\n", gOptions.bind.c_str(), ntohs(address.sin_port));
    std::fflush(stdout);
    bool accepting = true;
    Clock::time_point acceptAgain;
    std::vector<epoll_event> events(256);
    while (!gStop) {
        // Wake for the oldest stranger's deadline, or to take connections
        // again after running out of descriptors.
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + std::chrono::seconds(1);
        if (!gStrangers.empty())
            wake = std::min(wake, gStrangers.front()->deadline);
        if (!accepting)
            wake = std::min(wake, acceptAgain);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        const int ready = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                       static_cast<int>(std::max<long long>(wait, 0) + (wake > now ? 1 : 0)));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.ptr == &gChecks) {
                takeCheckAnswers();
                continue;
            }
            auto* c = static_cast<Client*>(events[i].data.ptr);
            if (!c) {
                if (!acceptAll(epoll, listener)) {
                    // No descriptor to take one with: stop listening a moment
                    // rather than be woken for it at once, again and again.
                    epoll_event none{};
                    none.data.ptr = nullptr;
                    ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &none);
                    accepting = false;
                    acceptAgain = Clock::now() + std::chrono::milliseconds(100);
                }
                continue;
            }
            if (c->closed)
                continue;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                onReadable(*c);
            if (!c->closed && (events[i].events & EPOLLOUT))
                onWritable(*c);
            touch(*c);
        }
        if (!accepting && Clock::now() >= acceptAgain) {
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &listening);
            accepting = true;
        }
        // Strangers past their deadline, oldest first.
        for (const Clock::time_point at = Clock::now(); !gStrangers.empty() && gStrangers.front()->deadline <= at;)
            closeNow(*gStrangers.front());
        settleConnections(epoll);
    }
    return 0;
}

int addUser(const std::string& name)
{
    if (!usableName(name))
        failStart("not a usable user name: ", name);
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        failStart("no password on standard input", "");
    auto accounts = readAccounts();
    // A name in other letter case is the same account, whose spelling stays.
    // An account of the name already there keeps its messages and gets the
    // new password, which the line says (it said "added" as for a new one).
    const auto existing = findAccount(accounts, name);
    const bool known = existing != accounts.end();
    const std::string account = known ? existing->first : name;
    accounts[account] = repo::hashPassword(password, noFailureReturn);
    std::fill(password.begin(), password.end(), '\0');
    writeAccounts(accounts);
    if (known)
        std::printf("user %s was there already: its password is replaced\n", account.c_str());
    else
        std::printf("user %s added\n", account.c_str());
    return 0;
}

void onSignal(int) { gStop = 1; }

} // namespace

int main(int argc, char** argv)
{
    std::string addName;
    bool adding = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                failStart("missing value after ", a);
            return argv[++i];
        };
        // A number of no digits, or one beyond what its setting holds, is
        // refused by name, as a port outside 0 to 65535 is, never cut.
        auto number = [&](int base = 10, unsigned long most = ULONG_MAX) -> unsigned long {
            const std::string text = value();
            try {
                std::size_t end = 0;
                const unsigned long n = std::stoul(text, &end, base);
                if (end == text.size() && text.find('-') == std::string::npos) {
                    if (n > most)
                        failStart(("not a number from 0 to " + std::to_string(most) + " after " + a + ": ").c_str(),
                                  text);
                    return n;
                }
            } catch (const std::exception&) {
            }
            failStart(("not a number after " + a + ": ").c_str(), text);
        };
        constexpr unsigned long kMost32 = UINT32_MAX;
        if (a == "--help" || a == "-h") {
            std::printf("usage: qancommunity [--bind <address>] [--port <port>] [--add-user <name>] [<option> ...]\n"
                        "The messaging community server on the data home (QAN_HOME); it listens on 127.0.0.1,\n"
                        "port 1533, unless told otherwise. --add-user reads the new account's password from\n"
                        "standard input and adds it, and the server does not start.\n"
                        "Further options: --home-server <name>, --service <number>, --minor <number>,\n"
                        "--inline-limit <bytes>, --login-time <seconds>, --max-strangers <count>,\n"
                        "--stranger-bytes <bytes>, --unsent-bytes <bytes>, --token-lifetime <seconds>,\n"
                        "--refuse-directory, --group-content-elsewhere.\n");
            return 0;
        }
        if (a == "--bind")
            gOptions.bind = value();
        else if (a == "--port") {
            const unsigned long port = number();
            if (port > 65535)
                failStart("not a port: ", std::to_string(port));
            gOptions.port = static_cast<int>(port);
        }
        else if (a == "--minor")
            gOptions.minor = static_cast<std::uint16_t>(number(10, UINT16_MAX));
        else if (a == "--home-server")
            gOptions.homeServer = value();
        else if (a == "--service")
            gOptions.services.push_back(static_cast<std::uint32_t>(number(0, kMost32)));
        else if (a == "--inline-limit")
            gOptions.inlineLimit = static_cast<std::uint32_t>(number(0, kMost32));
        else if (a == "--refuse-directory")
            community::directoryOptions().refused = true;
        else if (a == "--group-content-elsewhere")
            community::directoryOptions().contentElsewhere = true;
        else if (a == "--login-time")
            gOptions.loginTime = static_cast<std::uint32_t>(number(10, kMost32));
        else if (a == "--max-strangers")
            gOptions.maxStrangers = std::max<std::size_t>(1, number());
        else if (a == "--stranger-bytes")
            gOptions.strangerBytes = number();
        else if (a == "--unsent-bytes")
            gOptions.unsentBytes = std::max<std::size_t>(kMaxFrame + 4, number());
        else if (a == "--token-lifetime")
            gOptions.tokenLifetime = static_cast<std::uint32_t>(number(10, kMost32));
        else if (a == "--add-user") {
            adding = true;
            addName = value();
        } else
            failStart("unknown option ", a + " (qancommunity --help lists the options)");
    }
    repo::requirePasswordLibrary(noFailureReturn);
    renewRandomSeed();
    if (adding)
        return addUser(addName);
    // Listening first, so that a start that cannot serve makes no account
    // and shows no password, which no later start would show again.
    const int listener = openListener();
    if (!std::filesystem::exists(accountsPath())) {
        const std::string password = randomPassword();
        writeAccounts({{"admin", repo::hashPassword(password, noFailureReturn)}});
        std::printf("created user admin with password %s (shown once)\n", password.c_str());
    }
    struct sigaction stop {};
    stop.sa_handler = onSignal;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    gServices.push_back(qancommunity::makeStorageService(gHost));
    gServices.push_back(qancommunity::makeAwarenessService(gHost, gOptions.inlineLimit));
    return serve(listener);
}
