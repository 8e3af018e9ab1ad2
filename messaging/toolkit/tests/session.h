// messaging/toolkit/tests/session.h — a shared connection taken as logged in
// over a recorder of what it sends, its events written down as short texts
// by a listener of each kind, and a channel listener that votes.
#pragma once

#include "messaging/toolkit/wdqkconn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace prly::test {

constexpr const char* kOwnLoginId = "@L a1 a2";

inline std::vector<std::uint8_t> bytesOf(const WdqkMsg& m) { return {m.data(), m.data() + m.offset()}; }
inline std::string text(const OzmiOpaque& o) { return {reinterpret_cast<const char*>(o.data()), o.length()}; }

struct Recorded {
    std::vector<std::uint8_t> bytes;
    std::uint8_t priority = 0;
    WdqkMsg message() const { return WdqkMsg(static_cast<std::uint32_t>(bytes.size()), bytes.data()); }
};

class RecordingProtocol final : public WdqkProtocol {
public:
    explicit RecordingProtocol(WdqkConnection* owner) : WdqkProtocol(owner) {}
    const OzmiRcString& serverHost() const override { return host_; }
    bool isAgent() const override { return false; }
    std::uint32_t resolve(const OzmiRcString&) override { return 0; }
    std::uint32_t connect(std::uint32_t, const ExrmProxyData&) override { return 0; }
    void send(const WdqkMsg& message, std::uint8_t priority) override { sent.push_back({bytesOf(message), priority}); }
    void closeGracefully() override {}
    void closeTransport() override {}
    void close() override {}
    std::vector<Recorded> sent;

private:
    OzmiRcString host_ = "loopback";
};

inline std::string idsOf(const WdqkUserList& users)
{
    std::vector<std::string> ids;
    for (const WdqkItem* item : users.items())
        ids.emplace_back(item->id.id.c_str());
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (const std::string& id : ids)
        out += " " + id;
    return out;
}

inline std::string format(const char* pattern, auto... values)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Writes every event down.
class EventLog : public PLYNBaseListener, public PLYNChannelListener {
public:
    explicit EventLog(std::vector<std::string>* log) : log_(log) {}
    void onLoggedIn() override { log_->push_back("logged in"); }
    void onLoggedOut(std::uint32_t r) override { log_->push_back(format("logged out %x", r)); }
    void onMyStatusChanged(const UserStatus& s) override
    {
        log_->push_back(format("status %x %s", s.type, s.description.c_str()));
    }
    void onMyPrivacyChanged(const WdqkPrivacy&) override { log_->push_back("privacy"); }
    void onPrivacyUsersKept(const WdqkUserList& u) override { log_->push_back("kept" + idsOf(u)); }
    void onPrivacyUsersAdded(const WdqkUserList& u) override { log_->push_back("added" + idsOf(u)); }
    void onPrivacyUsersDropped(const WdqkUserList& u) override { log_->push_back("dropped" + idsOf(u)); }
    void onPrivacyDenied(std::uint32_t r) override { log_->push_back(format("privacy denied %x", r)); }
    void onMyUserNameChanged(const OzmiRcString& n) override { log_->push_back(format("name %s", n.c_str())); }
    void onUserNameDenied(std::uint32_t r) override { log_->push_back(format("name denied %x", r)); }
    void onServiceSensed(std::uint32_t t) override { log_->push_back(format("service %x", t)); }
    void onAdminMessage(const OzmiRcString& t) override { log_->push_back(format("admin %s", t.c_str())); }
    void onMulticast(const WdqkLoginInfo& from, std::uint16_t type, const OzmiOpaque& data) override
    {
        log_->push_back(format("multicast %s %x %s", from.userId.c_str(), type, text(data).c_str()));
    }
    void onSendTo(const SendToReport& r) override
    {
        log_->push_back(format("send to %x from %s %s", r.reqId, r.sender.id.c_str(), text(r.data).c_str()));
    }
    void onSendToDenied(const SendToReport& r) override
    {
        log_->push_back(format("denied %x by %s reason %x", r.reqId, r.sender.id.c_str(), r.reason));
    }
    void onChannelAccepted(const ChannelReport& r) override
    {
        log_->push_back(format("accepted %x level %x priority %u", r.chId, r.level, r.priority));
    }
    void onChannelDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque&) override
    {
        log_->push_back(format("destroyed %x reason %x", chId, reason));
    }
    void onChannelCreated(const ChannelReport& r) override
    {
        log_->push_back(format("created %x priority %u", r.chId, r.priority));
    }
    void onChannelMessage(std::uint32_t chId, std::uint16_t type, const OzmiOpaque& data, bool sealed) override
    {
        log_->push_back(format("message %x type %x %s", chId, type, sealed ? "sealed " : "") + text(data));
    }

private:
    std::vector<std::string>* log_;
};

// Votes its code (none for INT32_MIN) at the level it wants.
struct Voter final : PLYNChannelListener {
    Voter(std::int32_t vote, std::uint16_t wanted) : vote(vote), wanted(wanted) {}
    void onChannelRequested(ChannelRequest& request) override
    {
        ++asked;
        if (vote == INT32_MIN)
            return;
        request.level = wanted;
        request.answer(vote);
    }
    std::int32_t vote;
    std::uint16_t wanted;
    int asked = 0;
};

class Wired : public PLYNConnection {
public:
    explicit Wired(ExrmCommMngr& manager, std::uint16_t loginType = kLoginUserClient) : PLYNConnection(manager)
    {
        WdqkLoginInfo own;
        own.loginId = kOwnLoginId;
        own.loginType = loginType;
        own.userId = "alice";
        own.community = "main";
        auto recorder = std::make_unique<RecordingProtocol>(this);
        recorder_ = recorder.get();
        adoptSession(std::move(recorder), own);
        addConnectionListener(&log_);
    }
    ~Wired() override
    {
        removeConnectionListener(&log_);
        removeChannelListener(&log_);
    }
    void listenToChannels() { addChannelListener(&log_); }
    bool receive(const std::vector<std::uint8_t>& bytes)
    {
        return processMessage(static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    // What went out while the session lasts.
    std::vector<Recorded>& sent() { return recorder_->sent; }
    std::vector<std::string> events;

private:
    RecordingProtocol* recorder_;
    EventLog log_{&events};
};

} // namespace prly::test
