// messaging/community/awareness.cpp — the community server's buddy list: the
// users each session watches, the attributes each user sets for others to
// see, and the status and attribute changes sent to the watchers, each
// under its own attribute filter.
//
// A user's sessions show to a watcher only as far as their privacy lists let
// the watcher's user see them: one hidden from him is, to him, not there, so
// neither its status nor its user's attributes reach him, and a change of
// the list sends him what he sees now.
//
// A watcher who begins to watch a user that hides from him asks that user's
// permission to see him (the server keeps the user's requesters), and asks
// no more once he stops watching him.
//
// An attribute whose bytes are not shorter than the inline limit goes to the
// watchers without them; a watcher that asks for them (204) is answered from
// what the server holds, or the owner is asked and its answer, his alone,
// passed on.

#include "messaging/community/served.h"
#include "messaging/community/services.h"
#include "messaging/services/awareness/blproto.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qancommunity {

namespace {

using namespace prly;

constexpr std::uint32_t kNoContent = 0x80000000u;
// The attribute of the server by which a client learns that the server
// offers directories to browse.
constexpr std::uint32_t kServerDirectoryAttribute = 9004;

struct OwnAttribute {
    std::uint32_t hasValue = 0;
    OzmiOpaque value;   // all of it, or nothing yet
    bool complete() const { return value.length() == hasValue; }
};

struct Watcher {
    std::uint32_t chId = 0;
    std::vector<std::uint32_t> filter;
    std::vector<BlId> watched;
};

struct Asked {
    ServerSession* requester;
    std::uint32_t reference;
    BlId object;
    ServerSession* owner;   // the session asked, the only one whose answer counts
};

class Awareness final : public ServerService {
public:
    Awareness(ServerHost& host, std::uint32_t inlineLimit) : host_(host), inlineLimit_(inlineLimit) {}

    bool channelCreated(ServerSession& s, const CreateChannelBody& body) override
    {
        if (body.svcType != kBlSvcType || body.prType != kBlPrType)
            return false;
        watchers_[&s] = Watcher{body.newChId, {}, {}};
        OzmiNdr limit;
        writeChannelRetData(limit, inlineLimit_);
        acceptChannel(host_, s, body, kBlVersion, OzmiOpaque(limit.offset(), limit.data(), true));
        return true;
    }

    bool channelDestroyed(ServerSession& s, std::uint32_t chId) override
    {
        const auto found = watchers_.find(&s);
        if (found == watchers_.end() || found->second.chId != chId)
            return false;
        watchers_.erase(found);
        return true;
    }

    bool channelMessage(ServerSession& s, std::uint32_t chId, std::uint16_t type, const OzmiOpaque& data) override
    {
        const auto found = watchers_.find(&s);
        if (found == watchers_.end() || found->second.chId != chId)
            return false;
        Watcher& w = found->second;
        OzmiNdr r(data.length(), data.data());
        switch (type) {
        case kBlSubscribe: {
            std::vector<BlId> ids;
            if (BlRequestMsg::read(r, ids))
                subscribe(s, w, ids);
            break;
        }
        case kBlUnsubscribe: {
            std::vector<BlId> ids;
            if (!BlRequestMsg::read(r, ids))
                break;
            const std::vector<BlId> before = w.watched;
            if (ids.empty())
                w.watched.clear();
            for (const BlId& id : ids)
                std::erase_if(w.watched, [&](const BlId& x) { return x.kind == id.kind && x.id.id == id.id.id; });
            for (const BlId& id : before)
                if (id.kind == kBlUser && !watches(w, id.id.id))
                    host_.stopAsking(s, id.id.id);
            break;
        }
        case kBlSetAttribute: {
            OzmiAttributeEx a;
            if (a.unmarshal(r) != 1)
                break;
            OwnAttribute& own = attributes_[account(s)][a.key()];
            own.hasValue = a.hasValue();
            own.value = a.complete() ? a.value() : OzmiOpaque();
            result(s, w, kBlSetResult, a.key());
            changedAttribute(s, a.key(), false);
            break;
        }
        case kBlRemoveAttribute: {
            std::uint32_t key = 0;
            if (!readBlKey(r, key))
                break;
            const bool had = attributes_[account(s)].erase(key) != 0;
            result(s, w, kBlRemoveResult, key);
            if (had)
                changedAttribute(s, key, true);
            break;
        }
        case kBlAttributeFilter:
            if (readBlFilter(r, w.filter))
                for (const BlId& id : std::vector<BlId>(w.watched))
                    sendAttributes(s, w, id);
            break;
        case kBlGetContent: {
            BlAttrGetContent asked;
            if (asked.read(r))
                content(s, w, asked);
            break;
        }
        case kBlContent:
        case kBlContentFailed: {
            BlAttrGotContent answer;
            if (answer.read(r))
                answered(s, answer);
            break;
        }
        default:
            break;
        }
        return true;
    }

    void sessionChanged(ServerSession& s, Change change) override
    {
        if (change == Change::Gone) {
            watchers_.erase(&s);
            std::erase_if(asked_, [&](const auto& e) { return e.second.requester == &s || e.second.owner == &s; });
        }
        const OzmiRcString user = host_.login(s).userId;
        const ServerSession* leaving = change == Change::Gone ? &s : nullptr;
        if (change == Change::Gone && !recordOf(user, host_.login(s).community, leaving, nullptr).online)
            attributes_.erase(user.c_str());   // the user's last session went
        for (auto& [session, w] : watchers_)
            if (session != &s && watches(w, user)) {
                const BlUserMsg record = recordOf(user, host_.login(s).community, leaving, session);
                OzmiNdr m;
                record.write(m);
                channelSend(*session, w, kBlUserUpdate, m);
                if (change == Change::LoggedIn || (change == Change::Privacy && record.online))
                    sendAttributes(*session, w, record.user);
            }
    }

private:
    std::string account(const ServerSession& s) { return host_.login(s).userId.c_str(); }

    static bool watches(const Watcher& w, const OzmiRcString& user)
    {
        return std::any_of(w.watched.begin(), w.watched.end(),
                           [&](const BlId& id) { return id.kind == kBlUser && id.id.id == user; });
    }

    // A user's status now as the watcher sees it (null: as it is): online
    // with the latest of its sessions that show to him, but leaving.
    BlUserMsg recordOf(const OzmiRcString& user, const OzmiRcString& community, const ServerSession* leaving,
                       const ServerSession* watcher)
    {
        BlUserMsg record;
        record.user = BlId(kBlUser, user, community);
        for (ServerSession* s : host_.sessions())
            if (s != leaving && host_.login(*s).userId == user && (!watcher || host_.shows(*s, *watcher))) {
                record.online = true;
                record.status = host_.status(*s);
                record.userName = host_.login(*s).userName;
                record.user.id.community = host_.login(*s).community;
            }
        return record;
    }

    void channelSend(ServerSession& s, const Watcher& w, std::uint16_t type, const OzmiNdr& body)
    {
        sendOnChannel(host_, s, w.chId, type, body);
    }

    void result(ServerSession& s, const Watcher& w, std::uint16_t type, std::uint32_t key)
    {
        OzmiNdr m;
        BlAttrUpdResult{key, 0}.write(m);
        channelSend(s, w, type, m);
    }

    void subscribe(ServerSession& s, Watcher& w, const std::vector<BlId>& ids)
    {
        std::vector<BlUserMsg> records;
        for (const BlId& id : ids) {
            if (std::find(w.watched.begin(), w.watched.end(), id) == w.watched.end())
                w.watched.push_back(id);
            if (id.kind != kBlUser)
                continue;
            records.push_back(recordOf(id.id.id, id.id.community, nullptr, &s));
            if (!records.back().online)
                host_.askToSee(s, id.id.id);
        }
        if (!records.empty()) {
            OzmiNdr m;
            writeBlSnapshot(m, records);
            channelSend(s, w, kBlSnapshot, m);
        }
        for (const BlId& id : ids)
            sendAttributes(s, w, id);
    }

    void sendAttribute(ServerSession& s, const Watcher& w, const BlId& id, std::uint32_t key, const OwnAttribute* a)
    {
        OzmiNdr m;
        BlObjAttrChanged change;
        change.object = id;
        change.deleted = a == nullptr;
        change.key = key;
        if (a) {
            change.attribute.setKey(key);
            change.attribute.setValue(a->value);
            change.attribute.setHasValue(a->hasValue);
        }
        change.write(m, a && a->complete() ? inlineLimit_ : 1);
        channelSend(s, w, a ? kBlAttributeChanged : kBlAttributeDeleted, m);
    }

    // The watched user's attributes that the watcher's filter names.
    void sendAttributes(ServerSession& s, const Watcher& w, const BlId& id)
    {
        if (id.kind == kBlServer) {
            if (!community::directoryOptions().refused &&
                std::find(w.filter.begin(), w.filter.end(), kServerDirectoryAttribute) != w.filter.end()) {
                static const std::uint8_t kOffered = 1;
                OwnAttribute offered{1, OzmiOpaque(1, &kOffered)};
                sendAttribute(s, w, id, kServerDirectoryAttribute, &offered);
            }
            return;
        }
        if (id.kind != kBlUser || !recordOf(id.id.id, id.id.community, nullptr, &s).online)
            return;
        const auto found = attributes_.find(id.id.id.c_str());
        if (found == attributes_.end())
            return;
        for (const auto& [key, a] : found->second)
            if (std::find(w.filter.begin(), w.filter.end(), key) != w.filter.end())
                sendAttribute(s, w, BlId(kBlUser, id.id.id, id.id.community), key, &a);
    }

    void changedAttribute(ServerSession& owner, std::uint32_t key, bool deleted)
    {
        const OzmiRcString user = host_.login(owner).userId;
        const auto& attributes = attributes_[user.c_str()];
        const auto found = attributes.find(key);
        const BlId id(kBlUser, user, host_.login(owner).community);
        for (auto& [session, w] : watchers_)
            if (watches(w, user) && std::find(w.filter.begin(), w.filter.end(), key) != w.filter.end() &&
                recordOf(user, id.id.community, nullptr, session).online)
                sendAttribute(*session, w, id, key, deleted || found == attributes.end() ? nullptr : &found->second);
    }

    void content(ServerSession& s, const Watcher& w, const BlAttrGetContent& asked)
    {
        const auto user = attributes_.find(asked.object.id.id.c_str());
        const OwnAttribute* a = nullptr;
        if (user != attributes_.end() && recordOf(asked.object.id.id, asked.object.id.community, nullptr, &s).online)
            if (const auto found = user->second.find(asked.key); found != user->second.end())
                a = &found->second;
        if (a && a->complete()) {
            BlAttrGotContent answer;
            answer.reference = asked.reference;
            answer.object = asked.object;
            answer.key = asked.key;
            answer.attribute.setKey(asked.key);
            answer.attribute.setValue(a->value);
            OzmiNdr m;
            answer.write(m);
            channelSend(s, w, kBlContent, m);
            return;
        }
        // Ask the owner, under a reference of this server's.
        if (a)
            for (auto& [owner, ow] : watchers_)
                if (host_.login(*owner).userId == asked.object.id.id && host_.shows(*owner, s)) {
                    const std::uint32_t reference = nextReference_++;
                    asked_[reference] = Asked{&s, asked.reference, asked.object, owner};
                    BlAttrGetContent forward{BlId(kBlUser, host_.login(*owner).userId, host_.login(*owner).community),
                                             asked.key, reference};
                    OzmiNdr m;
                    forward.write(m);
                    channelSend(*owner, ow, kBlGetContent, m);
                    return;
                }
        BlAttrGotContent failed;
        failed.result = kNoContent;
        failed.reference = asked.reference;
        failed.object = asked.object;
        failed.key = asked.key;
        OzmiNdr m;
        failed.write(m);
        channelSend(s, w, kBlContentFailed, m);
    }

    // The owner's answer, kept when it has the bytes and passed to the asker.
    // Only the session asked answers: another's answer under its reference
    // would pass his bytes on as the owner's.
    void answered(ServerSession& owner, const BlAttrGotContent& answer)
    {
        const auto found = asked_.find(answer.reference);
        if (found == asked_.end() || found->second.owner != &owner)
            return;
        const Asked asked = found->second;
        asked_.erase(found);
        if (answer.result == 0) {
            auto& attributes = attributes_[account(owner)];
            if (const auto a = attributes.find(answer.key); a != attributes.end()) {
                a->second.value = answer.attribute.value();
                a->second.hasValue = answer.attribute.value().length();
            }
        }
        const auto w = watchers_.find(asked.requester);
        if (w == watchers_.end())
            return;
        BlAttrGotContent out;
        out.result = answer.result;
        out.reference = asked.reference;
        out.object = asked.object;
        out.key = answer.key;
        out.attribute.setKey(answer.key);
        out.attribute.setValue(answer.attribute.value());
        OzmiNdr m;
        out.write(m);
        channelSend(*asked.requester, w->second, answer.result == 0 ? kBlContent : kBlContentFailed, m);
    }

    ServerHost& host_;
    std::uint32_t inlineLimit_;
    std::map<ServerSession*, Watcher> watchers_;
    std::map<std::string, std::map<std::uint32_t, OwnAttribute>> attributes_;   // by account
    std::map<std::uint32_t, Asked> asked_;
    std::uint32_t nextReference_ = 1;
};

} // namespace

std::unique_ptr<ServerService> makeAwarenessService(ServerHost& host, std::uint32_t inlineLimit)
{
    return std::make_unique<Awareness>(host, inlineLimit);
}

} // namespace qancommunity
