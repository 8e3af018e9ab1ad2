// messaging/services/lookup/wdqlookup.h — the two request-and-answer
// exchanges of the lookup service with the server, each on a channel of its
// own: resolving names to users, groups and servers, and listing a group's
// members. One request per channel, one answer, then the channel closes.
//
// The client channels hand their answers to the lookup parts through a link
// that the part cuts when it goes, so a late answer finds nobody and is
// dropped. Everything here runs on the connection's thread.
#pragma once

#include "messaging/services/channels/wdqkcnl.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prly {

// Channel attributes and message types of the two exchanges.
enum : std::uint32_t {
    kResolveService = 0x15,
    kResolveProtocol = 0x15,
    kResolveVersion = 0,
    kGroupContentService = 0x27,
    kGroupContentProtocol = 0,
    kGroupContentVersion = 5,
};
enum : std::uint16_t {
    kResolveMessage = 2,
    kGroupContentMessage = 4,
};

// Result codes of the exchanges.
enum : std::uint32_t {
    kResolveFailedMask = 0xFFFF0000u,    // any of these bits: the whole request failed
    kResolveWrongMessage = 0x80000009u,
    kResolveUnreadable = 0x8000000Fu,
    kGroupContentUnreadable = 0x80000007u,
    kGroupQueryUnreadable = 0x80000001u,
};

// Bits of the options word of a resolve request.
enum : std::uint32_t {
    kResolveOption01 = 0x01,
    kResolveOption04 = 0x04,
    kResolveUsers = 0x08,
    kResolveGroups = 0x10,
};

// The trace category of the exchanges, WDQ_RESOLVE_DEBUG.
OzmiDebug& resolveTrace();

// One match of a name.
struct WdqResolveInfo {
    enum : std::uint32_t { User = 1, Group = 2 };   // any other type: a server
    WdqkId id;
    OzmiRcString name, description;
    std::uint32_t type = User;

    // The short form carries the id text only (its community stays empty),
    // the long one the whole id, the user form no type word.
    void write(OzmiNdr& w) const;
    void writeLong(OzmiNdr& w) const;
    void writeUser(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
    bool readLong(OzmiNdr& r);
    bool readUser(OzmiNdr& r);
};

// The answer for one name: a code (0: the matches follow) and its matches.
struct WdqResolveMatches {
    std::uint32_t code = 0;
    OzmiRcString name;
    std::vector<WdqResolveInfo> matches;

    // Each record is a block, so a reader skips what a peer appends to it.
    void write(OzmiNdr& w) const;
    void writeLong(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
    bool readLong(OzmiNdr& r);
};

// The bodies, for both ends.
void writeResolveRequest(OzmiNdr& w, std::uint32_t reqId, const OzmiStrList& names, std::uint32_t options);
bool readResolveRequest(OzmiNdr& r, std::uint32_t& reqId, std::vector<OzmiRcString>& names, std::uint32_t& options);
void writeResolveAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code,
                        const std::vector<WdqResolveMatches>& records);
// False when any of it cannot be read: records is then empty and reqId holds
// the request id as far as it was read (0 when not).
bool readResolveAnswer(const OzmiOpaque& body, std::uint32_t& reqId, std::uint32_t& code,
                       std::vector<WdqResolveMatches>& records);

// What a part that may go before its channels are answered hands them.
template <class Owner>
class OwnerLink {
public:
    explicit OwnerLink(Owner* owner) : owner_(owner) {}
    // Runs call with the owner unless it went; the owner cannot go meanwhile.
    template <class Call>
    bool with(Call call)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!owner_)
            return false;
        call(*owner_);
        return true;
    }
    void cut()
    {
        std::lock_guard<std::mutex> hold(lock_);
        owner_ = nullptr;
    }

private:
    std::mutex lock_;
    Owner* owner_;
};

// What a lookup part's channels on the connection's thread share with it.
template <class Owner>
struct OwnedChannels {
    PLYNConnection* connection = nullptr;
    std::shared_ptr<OwnerLink<Owner>> owner;
    std::unique_ptr<PLYNCnlManager> manager;   // made and ended on the connection's thread
    ~OwnedChannels()
    {
        if (manager && PLYNConnection::references() == 0)
            manager->forgetConnection();
    }
};

// --- resolving ---

struct ResolveOwner {
    virtual ~ResolveOwner() = default;
    virtual void deliverResults(std::uint32_t reqId, const std::vector<WdqResolveMatches>& records) = 0;
    virtual void reportFailure(std::uint32_t reqId, const std::vector<std::u16string>& names,
                               std::uint32_t reason) = 0;
};

class WdqResolveBaseChannel : public WdqkChannel {
public:
    explicit WdqResolveBaseChannel(WdqkCnlMgr* manager)
        : WdqkChannel(manager, kResolveService, kResolveProtocol, kResolveVersion)
    {
    }
    void receivedOnChannel(std::uint16_t msgType, const OzmiOpaque& body, bool encrypted) override;
    virtual void readAnswer(const OzmiOpaque& body) = 0;
    // May close the channel, which deletes it: the caller touches it no more.
    virtual void resultsReceived(std::uint32_t reqId, std::uint32_t code,
                                 const std::vector<WdqResolveMatches>& records) = 0;
    // The id of the request this channel carries.
    virtual std::uint32_t requestId() const = 0;
};

class WdqResolveChannel : public WdqResolveBaseChannel {
public:
    using WdqResolveBaseChannel::WdqResolveBaseChannel;
    void created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t) override { sendRequest(); }
    int destroyed(std::uint32_t reason, const OzmiOpaque&) override
    {
        requestFailed(reason);
        return 1;
    }
    void readAnswer(const OzmiOpaque& body) override;
    virtual void sendRequest() = 0;
    virtual void requestFailed(std::uint32_t reason) = 0;
    // Without users or groups to resolve nothing is sent: an empty result at once.
    void sendResolve(std::uint32_t reqId, const OzmiStrList& names, bool option01, bool option04, bool resolveUsers,
                     bool resolveGroups);
};

// The channel of one resolve request of a lookup part.
class CResolveChannel final : public WdqResolveChannel {
public:
    CResolveChannel(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<ResolveOwner>> owner,
                    std::vector<std::u16string> names, bool option01, bool option04, bool resolveUsers,
                    bool resolveGroups, std::uint32_t reqId);
    void sendRequest() override;
    void resultsReceived(std::uint32_t reqId, std::uint32_t code,
                         const std::vector<WdqResolveMatches>& records) override;
    void requestFailed(std::uint32_t reason) override;
    std::uint32_t requestId() const override { return reqId_; }

private:
    std::shared_ptr<OwnerLink<ResolveOwner>> owner_;   // null once answered
    bool option01_, option04_, resolveUsers_, resolveGroups_;
    std::uint32_t reqId_;
    std::vector<std::u16string> names_;
};

// --- group content ---

// A group a query names.
class WdqkGroupItem : public WdqkItem {
public:
    using WdqkItem::WdqkItem;
};

// The members of an answer as they lie: count directory entry records.
struct GroupContentEntries {
    std::uint32_t count = 0;
    OzmiOpaque records;
};

struct GroupContentOwner {
    virtual ~GroupContentOwner() = default;
    virtual void deliverContent(std::uint32_t reqId, const WdqkGroupItem& group,
                                const GroupContentEntries& entries) = 0;
    virtual void reportFailure(std::uint32_t reqId, const WdqkGroupItem& group, std::uint32_t reason,
                               bool fallbackAllowed) = 0;
};

void writeGroupContentQuery(OzmiNdr& w, std::uint32_t reqId, const OzmiRcString& groupId,
                            const OzmiRcString& groupName, const OzmiRcString& community);
// A code with bit 31 set writes the failure form.
void writeGroupContentAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, const OzmiRcString& groupText,
                             const GroupContentEntries& entries);

class DirGroupContentBaseChannel : public WdqkChannel {
public:
    using WdqkChannel::WdqkChannel;
    void received(std::uint16_t msgType, const OzmiOpaque& body) override
    {
        if (msgType == kGroupContentMessage)
            answerArrived(body);
    }
    virtual void answerArrived(const OzmiOpaque&) {}
    // Calls contentReceived or queryFailed.
    virtual void readAnswer(const OzmiOpaque& body);
    virtual void contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries&) {}
    virtual void queryFailed(std::uint32_t, std::uint32_t, std::uint16_t, const OzmiRcString&) {}
    void sendQuery(std::uint32_t reqId, const OzmiRcString& groupId, const OzmiRcString& groupName,
                   const OzmiRcString& community);
};

class DirGroupContentCnl : public DirGroupContentBaseChannel {
public:
    explicit DirGroupContentCnl(WdqkCnlMgr* manager)
        : DirGroupContentBaseChannel(manager, kGroupContentService, kGroupContentProtocol, kGroupContentVersion, 0)
    {
    }
    void answerArrived(const OzmiOpaque& body) override { readAnswer(body); }
};

// The channel of one group-content request of a lookup part.
class CGroupContentCnl final : public DirGroupContentCnl {
public:
    CGroupContentCnl(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<GroupContentOwner>> owner, std::uint32_t reqId,
                     const WdqkGroupItem& group);
    void created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t) override;
    int destroyed(std::uint32_t reason, const OzmiOpaque&) override;
    void contentReceived(std::uint32_t reqId, const OzmiRcString& groupText,
                         const GroupContentEntries& entries) override;
    void queryFailed(std::uint32_t reqId, std::uint32_t code, std::uint16_t, const OzmiRcString&) override;

private:
    std::shared_ptr<OwnerLink<GroupContentOwner>> owner_;   // null once answered
    std::uint32_t reqId_;
    WdqkGroupItem group_;
};

} // namespace prly
