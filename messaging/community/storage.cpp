// messaging/community/storage.cpp — the community server's attribute store:
// each account's attributes in an SQLite file of the data home, served on
// storage channels, and the update message to the account's other sessions
// that asked for it when a session stores attributes.

#include "messaging/community/services.h"
#include "messaging/services/storage/wdqstor.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qancommunity {

namespace {

using namespace prly;

// The answer to a get that finds some keys not stored.
constexpr std::uint32_t kNotAllStored = 0x80000003u;

// One SQLite connection holding one blob for each pair of account and key. When the file could not
// be opened db_ is null, and get, set and remove then return false, so the server runs on without
// stored attributes.
class AttributeFile {
public:
    explicit AttributeFile(const std::string& folder)
    {
        // SQLite creates a missing file but no missing folder, so the folder has to be there
        // before the open.
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/attributes.sqlite";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            std::fprintf(stderr, "qancommunity: cannot open %s\n", path.c_str());
            // A failed sqlite3_open usually still hands out a handle, which has to be closed; the
            // null left in db_ is what exec and prepare test.
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        ::chmod(path.c_str(), 0600);   // like the accounts: the owner's alone
        // Another connection holding the file's lock makes a statement wait up to 5000 ms instead
        // of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        // The primary key over both columns is also what the ON CONFLICT clause in set relies on.
        exec("CREATE TABLE IF NOT EXISTS attributes (account TEXT NOT NULL, key INTEGER NOT NULL, "
             "value BLOB NOT NULL, PRIMARY KEY (account, key))");
    }
    // Closing a null handle does nothing, so this also holds after a failed open.
    ~AttributeFile() { sqlite3_close(db_); }
    // A copy would close the same handle a second time.
    AttributeFile(const AttributeFile&) = delete;
    AttributeFile& operator=(const AttributeFile&) = delete;

    // False stands for a key that is not stored as well as for a statement that failed; value is
    // left as it was in both cases.
    bool get(const std::string& account, std::uint32_t key, OzmiOpaque& value)
    {
        sqlite3_stmt* st = prepare("SELECT value FROM attributes WHERE account = ?1 AND key = ?2");
        if (!st)
            return false;
        sqlite3_bind_text(st, 1, account.c_str(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
        // The 64-bit bind keeps large keys positive: 0x80000000 is stored as 2147483648, where a
        // 32-bit bind would make it negative.
        sqlite3_bind_int64(st, 2, key);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        if (found)
            value.assignCopy(static_cast<std::uint32_t>(sqlite3_column_bytes(st, 0)), sqlite3_column_blob(st, 0));
        // The column's bytes belong to the statement and end with it, so the copy into value comes
        // before this.
        sqlite3_finalize(st);
        return found;
    }
    // All or none.
    bool set(const std::string& account, const std::vector<OzmiAttribute>& attributes)
    {
        // IMMEDIATE takes the write lock here, so any waiting for another writer happens before
        // the first insert.
        if (!exec("BEGIN IMMEDIATE"))
            return false;
        bool ok = true;
        for (const OzmiAttribute& a : attributes) {
            // An existing key gets the new value in place. When one request names a key twice, the
            // later value stays.
            sqlite3_stmt* st = prepare("INSERT INTO attributes (account, key, value) VALUES (?1, ?2, ?3) "
                                       "ON CONFLICT (account, key) DO UPDATE SET value = excluded.value");
            if (!st) {
                ok = false;
                break;
            }
            sqlite3_bind_text(st, 1, account.c_str(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, a.key());
            // A null pointer would be bound as SQL NULL, which the NOT NULL column refuses; the
            // pointer to "" makes an empty value a blob of length zero.
            sqlite3_bind_blob(st, 3, a.value().length() ? static_cast<const void*>(a.value().data()) : "", static_cast<int>(a.value().length()),
                              SQLITE_TRANSIENT);
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
            if (!ok)
                break;
        }
        // After a failure at the third attribute, for instance, the rollback takes back the first
        // two as well.
        exec(ok ? "COMMIT" : "ROLLBACK");
        return ok;
    }
    // Deletes the keys in one transaction. A key that is not stored is no failure, since its
    // DELETE still ends with SQLITE_DONE.
    bool remove(const std::string& account, const std::vector<std::uint32_t>& keys)
    {
        bool ok = exec("BEGIN IMMEDIATE");
        for (std::uint32_t k : keys) {
            sqlite3_stmt* st = prepare("DELETE FROM attributes WHERE account = ?1 AND key = ?2");
            if (!st) {
                ok = false;
                break;
            }
            sqlite3_bind_text(st, 1, account.c_str(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, k);
            // The test of ok comes first, so after a failed BEGIN or a failed delete no further
            // delete runs; the loop then only prepares and finalizes.
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
        }
        exec(ok ? "COMMIT" : "ROLLBACK");
        return ok;
    }

private:
    bool exec(const char* sql) { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Null when there is no database or the SQL does not compile. The caller has to finalize what
    // it gets.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return nullptr;
        return st;
    }
    sqlite3* db_ = nullptr;
};

class Storage;

// The one-time messages of the service, through the server's sessions.
class Messages final : public WdqkOtmMngr {
public:
    Messages(ServerHost& host) : host_(host) {}
    std::uint32_t sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType, std::uint32_t prType,
                         std::uint32_t version, std::uint16_t msgType, const OzmiOpaque& data) override
    {
        // The target is looked up by login id among the sessions logged in now, and the first
        // match gets the message; nothing is kept for a session that comes later.
        for (ServerSession* s : host_.sessions())
            if (host_.login(*s).loginId == target.id) {
                SendToBody body;
                body.reqId = reqId;
                // The empty id names the server itself as the sender, within the receiver's
                // community.
                body.id = WdqkId{"", host_.login(*s).community};
                body.svcType = svcType;
                body.prType = prType;
                body.prVersion = version;
                body.msgType = msgType;
                body.data = data;
                host_.send(*s, WdqkMsgSendTo(0, body));
                return 0;
            }
        return 0x80000001u;
    }
    void denySendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t reason) override
    {
        // A denial goes to the session whose message is being handled, not to a session looked up
        // from target; with no message under way it is dropped.
        if (!asker)
            return;
        SendToDeniedBody body;
        body.reqId = reqId;
        body.id = target;
        body.reason = reason;
        host_.send(*asker, WdqkMsgSendToDenied(0, body));
    }
    ServerSession* asker = nullptr;   // while its message is handled

private:
    ServerHost& host_;
};

// Keeps the sessions that asked to hear of attribute changes. Requests name a login id, which is
// turned into a session here; an id with no logged-in session changes nothing.
class Attachments final : public WdqStorageServerOtm {
public:
    Attachments(WdqkOtmMngr* manager, ServerHost& host) : WdqStorageServerOtm(manager), host_(host) {}
    // The sessions are the server's, not owned here. Storage::sessionChanged takes a session out
    // when it goes, so that no pointer outlives it.
    std::vector<ServerSession*> attached;

protected:
    void attach(const WdqkId& who) override
    {
        if (ServerSession* s = find(who); s && std::find(attached.begin(), attached.end(), s) == attached.end())
            attached.push_back(s);
    }
    // An unknown id gives null, which attach never stores, so nothing is erased.
    void detach(const WdqkId& who) override { std::erase(attached, find(who)); }

private:
    ServerSession* find(const WdqkId& who)
    {
        for (ServerSession* s : host_.sessions())
            if (host_.login(*s).loginId == who.id)
                return s;
        return nullptr;
    }
    ServerHost& host_;
};

// Serves requests on storage channels from the attribute file and passes one-time messages to the
// attachments. A successful set or remove joins the two: the answer goes out on the channel, then
// the account's other attached sessions get an update.
class Storage final : public ServerService {
public:
    explicit Storage(ServerHost& host)
        : host_(host), file_(host.folder()), messages_(host), attachments_(&messages_, host)
    {
        messages_.registerHandler(&attachments_);
    }
    // Members are destroyed in reverse order, attachments_ before messages_, so the handler is
    // taken out while both still exist.
    ~Storage() override { messages_.unregisterHandler(&attachments_); }

    bool channelCreated(ServerSession& s, const CreateChannelBody& body) override
    {
        if (body.svcType != kStorageSvcType || (body.prType != kStoragePrType && body.prType != kStoragePrTypeWithId))
            return false;
        // The protocol type is remembered for the channel's life, because it decides how the body
        // of each later request is read.
        channels_.push_back(Channel{&s, body.newChId, body.prType == kStoragePrTypeWithId});
        acceptChannel(host_, s, body, kStorageVersion);
        return true;
    }

    bool channelMessage(ServerSession& s, std::uint32_t chId, std::uint16_t type, const OzmiOpaque& data) override
    {
        // False tells the server that the channel is not one of this service, so that another
        // service can be asked.
        const Channel* c = find(s, chId);
        if (!c)
            return false;
        // The account is the login this server recorded, whatever a body says.
        const std::string account = host_.login(s).userId.c_str();
        OzmiNdr r(data.length(), data.data());
        StorageRequestBody request;
        // Has to be set before readKeys or readAttributes, as it tells them which form of the body
        // to expect.
        request.withId = c->withId;
        StorageAnswerBody answer;
        OzmiNdr w;
        if (type == kStorageGet && request.readKeys(r)) {
            answer.requestId = request.requestId;
            // Missing keys are left out and only change the result: asked for 5 and 9 with 9 not
            // stored, the answer carries 5 and kNotAllStored.
            for (std::uint32_t k : request.keys) {
                OzmiOpaque value;
                if (file_.get(account, k, value))
                    answer.attributes.emplace_back(k, value);
                else
                    answer.result = kNotAllStored;
            }
            answer.writeGet(w);
            reply(s, chId, kStorageGetAnswer, w);
        } else if (type == kStorageSet && request.readAttributes(r)) {
            answer.requestId = request.requestId;
            answer.result = file_.set(account, request.attributes) ? 0 : 0x80000000u;
            answer.writeSet(w);
            reply(s, chId, kStorageSetAnswer, w);
            // Others hear of a change only once it is stored, and after the session that made it
            // has its answer.
            if (answer.result == 0) {
                std::vector<std::uint32_t> keys;
                for (const OzmiAttribute& a : request.attributes)
                    keys.push_back(a.key());
                updated(s, keys);
            }
        } else if (type == kStorageRemove && request.readKeys(r)) {
            answer.requestId = request.requestId;
            answer.result = file_.remove(account, request.keys) ? 0 : 0x80000000u;
            answer.keys = request.keys;
            answer.writeRemove(w);
            reply(s, chId, kStorageRemoveAnswer, w);
            if (answer.result == 0)
                updated(s, request.keys);
        }
        return true;
    }

    bool channelDestroyed(ServerSession& s, std::uint32_t chId) override
    {
        // The change in size tells whether the channel was one of this service.
        const std::size_t before = channels_.size();
        std::erase_if(channels_, [&](const Channel& c) { return c.session == &s && c.chId == chId; });
        return channels_.size() != before;
    }

    bool sendTo(ServerSession& s, const SendToBody& body) override
    {
        if (body.svcType != kStorageOtmSvcType)
            return false;
        // Set for the length of the call only, so that denySendTo can answer this session while
        // its message is handled.
        messages_.asker = &s;
        messages_.onSendTo(body.msgType, body.data, body.svcType, body.reqId,
                           WdqkId{host_.login(s).loginId, host_.login(s).community}, body.prVersion);
        messages_.asker = nullptr;
        return true;
    }

    void sessionChanged(ServerSession& s, Change change) override
    {
        if (change != Change::Gone)
            return;
        // Channels and attachments hold plain pointers; left in place they would dangle, and a new
        // session at the same address could be taken for the old one.
        std::erase_if(channels_, [&](const Channel& c) { return c.session == &s; });
        std::erase(attachments_.attached, &s);
    }

private:
    struct Channel {
        ServerSession* session;
        std::uint32_t chId;
        bool withId;
    };
    // The pointer goes into channels_ and holds only until a channel is added or removed.
    const Channel* find(const ServerSession& s, std::uint32_t chId) const
    {
        for (const Channel& c : channels_)
            if (c.session == &s && c.chId == chId)
                return &c;
        return nullptr;
    }
    void reply(ServerSession& s, std::uint32_t chId, std::uint16_t type, const OzmiNdr& body)
    {
        sendOnChannel(host_, s, chId, type, body);
    }
    // The account's other sessions that asked to hear of changes.
    void updated(ServerSession& changer, const std::vector<std::uint32_t>& keys)
    {
        const OzmiRcString account = host_.login(changer).userId;
        // The changer is skipped even when attached: with three attached sessions of one account,
        // a set by the first is told to the second and third.
        for (ServerSession* s : attachments_.attached)
            if (s != &changer && host_.login(*s).userId == account) {
                attachments_.sendUpdate(WdqkId{host_.login(*s).loginId, host_.login(*s).community}, keys);
                std::printf("attributes updated for %s\n", host_.login(*s).loginId.c_str());
                std::fflush(stdout);
            }
    }

    // The order of these members matters: file_ is opened from host_, and attachments_ is given
    // the address of messages_.
    ServerHost& host_;
    AttributeFile file_;
    Messages messages_;
    Attachments attachments_;
    std::vector<Channel> channels_;
};

} // namespace

void acceptChannel(ServerHost& host, ServerSession& s, const CreateChannelBody& offer, std::uint32_t version,
                   const OzmiOpaque& data)
{
    AcceptChannelBody accept;
    accept.svcType = offer.svcType;
    accept.prType = offer.prType;
    accept.prVersion = version;
    accept.data = data;
    accept.hasLoginInfo = true;
    accept.login.userId = "qancommunity";
    accept.login.community = host.login(s).community;
    // The body keeps only a pointer to this local, so it has to live until send returns.
    EncData none;   // no encryption on the server's own channels
    accept.encryption = &none;
    host.send(s, WdqkMsgAcceptCnl(offer.newChId, accept));
}

void sendOnChannel(ServerHost& host, ServerSession& s, std::uint32_t chId, std::uint16_t type, const OzmiNdr& body)
{
    SendOnChannelBody m;
    m.msgType = type;
    // The writer's offset is the count of bytes written so far, and just those are sent.
    m.data = OzmiOpaque(body.offset(), body.data(), true);
    host.send(s, WdqkMsgSendOnCnl(chId, m));
}

std::unique_ptr<ServerService> makeStorageService(ServerHost& host) { return std::make_unique<Storage>(host); }

} // namespace qancommunity
