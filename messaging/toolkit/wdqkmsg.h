// messaging/toolkit/wdqkmsg.h — the wire messages between the toolkit and the
// messaging server.
//
// A message is an 8-byte header (u16 type, u16 options, u32 channel id) and
// its body, each type with its fields in a fixed order. Option 0x0001 puts a
// u32 length and that many bytes between header and body, which readers skip;
// option 0x4000 marks an encrypted SEND_ON_CHANNEL payload. A reader that
// meets too few bytes for a required field fails and the message is dropped;
// optional trailing groups read as empty when they are cut short.
#pragma once

#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/wdqkenc.h"

#include <cstdint>
#include <vector>

namespace prly {

enum : std::uint16_t {
    kMsgHandshake = 0,
    kMsgLogin = 1,
    kMsgCreateChannel = 2,
    kMsgDestroyChannel = 3,
    kMsgSendOnChannel = 4,
    kMsgMultiSendOnChannels = 5,
    kMsgAcceptChannel = 6,
    kMsgSendTo = 7,
    kMsgSendToDenied = 8,
    kMsgSetStatus = 9,
    kMsgSetPrivacyMode = 10,
    kMsgSetPrivacyList = 11,
    kMsgSetPrivacyDenied = 12,
    kMsgSenseService = 17,
    kMsgServiceUp = 18,
    kMsgServiceDown = 19,
    kMsgRedirectChannel = 20,
    kMsgQueryStats = 21,
    kMsgLoginContinue = 22,
    kMsgLoginTrusted = 23,
    kMsgAuthPassed = 24,
    kMsgAdminMsg = 25,
    kMsgQueryCommunities = 26,
    kMsgSetUserName = 30,
    kMsgSetUserNameDenied = 31,
    kMsgServiceSnatcherUp = 32,
    kMsgServiceSnatcherDown = 33,
    kMsgMulticast = 34,
    kMsgEncryptChannelRequest = 35,
    kMsgEncryptChannelResponse = 36,
    kMsgHandshakeAck = 0x8000,
    kMsgLoginAck = 0x8001,
};

enum : std::uint16_t {
    kMsgOptionSkip = 0x0001,
    kMsgOptionEncrypted = 0x4000,
};

// Login types.
enum : std::uint16_t {
    kLoginUserClient = 0x1000,
    kLoginUserClient2 = 0x1001,
    kLoginUserApplication = 0x1002,
    kLoginUserApplication2 = 0x1003,
    kLoginServerApplication = 0x2000,
    kLoginMultiplexor = 0x4000,
    kLoginServer = 0x8000,
};
const char* loginTypeName(std::uint16_t type);

constexpr std::uint8_t kDefaultPriority = 7;

struct WdqkLoginInfo {
    OzmiRcString loginId;
    std::uint16_t loginType = 0;
    OzmiRcString userId;
    OzmiRcString userName;
    OzmiRcString community;
    bool hasExtra = false;
    OzmiRcString extraHost;
    std::uint32_t address = 0;   // raw: as held, in network order
    OzmiRcString extraName;

    // The short form leaves the three extra fields out.
    void marshal(OzmiNdr& writer, bool longForm) const;
    bool unmarshal(OzmiNdr& reader);
};

struct WdqkAuthInfo {
    OzmiOpaque authData;
    std::uint16_t authType = 0;
    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);
};

class WdqkMsg : public WdqkNdr {
public:
    static constexpr std::uint32_t kHeaderSize = 8;

    // A message to send: the header written, the body to follow.
    WdqkMsg(std::uint16_t type, std::uint32_t chId, std::uint16_t options = 0);
    // A received message over the caller's bytes: the header parsed.
    WdqkMsg(std::uint32_t length, const void* bytes);

    bool valid() const { return valid_; }
    std::uint16_t type() const { return type_; }
    std::uint16_t options() const { return options_; }
    std::uint32_t chId() const { return chId_; }
    std::uint32_t bodyOffset() const { return bodyOffset_; }
    // The reader at the start of the body.
    void toBody() { setOffset(bodyOffset_); }

    // The patches the connection makes before sending: the header's channel
    // id, and the u32 at body offset 4 (bodies of at least 8 bytes).
    void setChannelId(std::uint32_t chId);
    bool bodyLong(std::uint32_t& value) const;
    void setBodyLong(std::uint32_t value);

private:
    bool valid_ = true;
    std::uint16_t type_ = 0;
    std::uint16_t options_ = 0;
    std::uint32_t chId_ = 0;
    std::uint32_t bodyOffset_ = kHeaderSize;
};

// --- bodies ---

struct HandshakeBody {
    std::uint16_t major = 30;
    std::uint16_t minor = 30;
    std::uint32_t masterId = 0;
    std::uint16_t loginType = kLoginUserClient;
    std::uint32_t clientAddress = 0;   // raw
    bool hasToken = false;
    OzmiRcString loginId;
    OzmiOpaque token;
    OzmiOpaque hostName;
    std::uint8_t loginFlag = 0;
    UserStatus status;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct HandshakeAckBody {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint32_t clientAddress = 0;   // raw
    std::uint32_t serverValue = 0;     // minor above 25
    OzmiOpaque serverKey;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct LoginBody {
    std::uint16_t loginType = kLoginUserClient;
    OzmiRcString loginName;
    WdqkAuthInfo auth;
    OzmiRcString community;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct LoginAckBody {
    WdqkLoginInfo login;
    WdqkPrivacy privacy;
    UserStatus status;
    OzmiRcString optionalText;
    OzmiOpaque token;
    std::uint32_t tokenLifetime = 0;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

// The trailing group of CREATE_CHANNEL and ACCEPT_CHANNEL.
struct ChannelExtra {
    std::uint32_t keySource = 0;
    bool flag = false;
    OzmiOpaque data;
};

struct CreateChannelBody {
    std::uint32_t reserved = 0;
    std::uint32_t newChId = 0;
    WdqkId peer;
    std::uint32_t svcType = 0, prType = 0, prVersion = 0;
    OzmiOpaque data;
    bool hasLoginInfo = false;
    WdqkLoginInfo login;
    const EncData* encryption = nullptr;   // written when sending
    EncData received;                      // read when receiving
    ChannelExtra extra;
    std::uint8_t priority = kDefaultPriority;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct DestroyChannelBody {
    std::uint32_t reason = 0;
    OzmiOpaque data;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct SendOnChannelBody {
    std::uint16_t msgType = 0;
    OzmiOpaque data;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct MultiSendBody {
    OzmiLongArray channels;
    std::uint16_t msgType = 0;
    OzmiOpaque data;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct AcceptChannelBody {
    std::uint32_t svcType = 0, prType = 0, prVersion = 0;
    OzmiOpaque data;
    bool hasLoginInfo = false;
    WdqkLoginInfo login;
    const EncData* encryption = nullptr;
    EncData received;
    ChannelExtra extra;
    std::uint8_t priority = kDefaultPriority;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct SendToBody {
    std::uint32_t reqId = 0;
    WdqkId id;
    std::uint32_t svcType = 0, prType = 0, prVersion = 0;
    std::uint16_t msgType = 0;
    OzmiOpaque data;
    bool hasLoginInfo = false;
    WdqkLoginInfo login;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct SendToDeniedBody {
    std::uint32_t reqId = 0;
    WdqkId id;
    std::uint32_t reason = 0;
    bool hasLoginInfo = false;
    WdqkLoginInfo login;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct StatusBody {
    UserStatus status;
    void write(OzmiNdr& w) const { status.marshal(w); }
    bool read(OzmiNdr& r) { return status.unmarshal(r); }
};

struct U16Body {
    std::uint16_t value = 0;
    void write(OzmiNdr& w) const { w.putShort(value, true); }
    bool read(OzmiNdr& r) { return r.getShort(value, true); }
};

struct U32Body {
    std::uint32_t value = 0;
    void write(OzmiNdr& w) const { w.putLong(value, true); }
    bool read(OzmiNdr& r) { return r.getLong(value, true); }
};

struct StringBody {
    OzmiRcString text;
    void write(OzmiNdr& w) const { w.putString(text); }
    bool read(OzmiNdr& r) { return r.getString(text); }
};

struct EmptyBody {
    void write(OzmiNdr&) const {}
    bool read(OzmiNdr&) { return true; }
};

struct SetPrivacyListBody {
    WdqkPrivacyList list;
    // Sent: the visibility forms write both lists, the plain form neither.
    bool withChanges = false;
    WdqkUserList added, removed;
    // Received: the second list of the own privacy, when present.
    bool hasSecond = false;
    WdqkUserList second;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct RedirectChannelBody {
    WdqkId toId;
    OzmiOpaque data;
    const EncData* encryption = nullptr;
    bool continues = false;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct AuthPassedBody {
    OzmiRcString homeServer;
    OzmiRcString other;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

struct QueryCommunitiesBody {
    OzmiStrList communities{false};   // duplicates dropped without regard to case
    void write(OzmiNdr& w) const { communities.marshal(w); }
    bool read(OzmiNdr& r) { return communities.unmarshal(r); }
};

struct MulticastBody {
    bool hasSender = false;
    WdqkLoginInfo sender;
    std::uint16_t msgType = 0;
    OzmiOpaque data;
    std::vector<OzmiRcString> recipients;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
    // Delivered only with a sender and exactly one recipient, the community
    // with value 0.
    bool deliverable() const;
};

struct EncryptChannelBody {
    const EncData* encryption = nullptr;
    EncData received;
    void write(OzmiNdr& w) const;
    bool read(OzmiNdr& r);
};

template <std::uint16_t Type, class Body>
class WdqkTypedMsg : public WdqkMsg {
public:
    static constexpr std::uint16_t kType = Type;
    WdqkTypedMsg(std::uint32_t chId, const Body& body, std::uint16_t options = 0) : WdqkMsg(Type, chId, options)
    {
        body.write(*this);
    }
    // The body of a received message of this type.
    static bool read(WdqkMsg& message, Body& body)
    {
        if (!message.valid() || message.type() != Type)
            return false;
        message.toBody();
        return body.read(message);
    }
};

using WdqkMsgHandshake = WdqkTypedMsg<kMsgHandshake, HandshakeBody>;
using WdqkMsgHandshakeAck = WdqkTypedMsg<kMsgHandshakeAck, HandshakeAckBody>;
using WdqkMsgLogin = WdqkTypedMsg<kMsgLogin, LoginBody>;
using WdqkMsgLoginAck = WdqkTypedMsg<kMsgLoginAck, LoginAckBody>;
using WdqkMsgCreateCnl = WdqkTypedMsg<kMsgCreateChannel, CreateChannelBody>;
using WdqkMsgDestroyCnl = WdqkTypedMsg<kMsgDestroyChannel, DestroyChannelBody>;
using WdqkMsgSendOnCnl = WdqkTypedMsg<kMsgSendOnChannel, SendOnChannelBody>;
using WdqkMsgMultiSendOnCnls = WdqkTypedMsg<kMsgMultiSendOnChannels, MultiSendBody>;
using WdqkMsgAcceptCnl = WdqkTypedMsg<kMsgAcceptChannel, AcceptChannelBody>;
using WdqkMsgSendTo = WdqkTypedMsg<kMsgSendTo, SendToBody>;
using WdqkMsgSendToDenied = WdqkTypedMsg<kMsgSendToDenied, SendToDeniedBody>;
using WdqkMsgSetStatus = WdqkTypedMsg<kMsgSetStatus, StatusBody>;
using WdqkMsgSetPrivacyMode = WdqkTypedMsg<kMsgSetPrivacyMode, U16Body>;
using WdqkMsgSetPrivacyList = WdqkTypedMsg<kMsgSetPrivacyList, SetPrivacyListBody>;
using WdqkMsgSetPrivacyDenied = WdqkTypedMsg<kMsgSetPrivacyDenied, U32Body>;
using WdqkMsgSenseService = WdqkTypedMsg<kMsgSenseService, U32Body>;
using WdqkMsgRedirectCnl = WdqkTypedMsg<kMsgRedirectChannel, RedirectChannelBody>;
using WdqkMsgLoginCont = WdqkTypedMsg<kMsgLoginContinue, EmptyBody>;
using WdqkMsgAuthPassed = WdqkTypedMsg<kMsgAuthPassed, AuthPassedBody>;
using WdqkMsgAdminMsg = WdqkTypedMsg<kMsgAdminMsg, StringBody>;
using WdqkMsgQueryCommunities = WdqkTypedMsg<kMsgQueryCommunities, QueryCommunitiesBody>;
using WdqkMsgSetUserName = WdqkTypedMsg<kMsgSetUserName, StringBody>;
using WdqkMsgSetUserNameDenied = WdqkTypedMsg<kMsgSetUserNameDenied, U32Body>;
using WdqkMsgMulticast = WdqkTypedMsg<kMsgMulticast, MulticastBody>;
using WdqkMsgEncryptCnlRequest = WdqkTypedMsg<kMsgEncryptChannelRequest, EncryptChannelBody>;
using WdqkMsgEncryptCnlResponse = WdqkTypedMsg<kMsgEncryptChannelResponse, EncryptChannelBody>;

// What the receive handler does with a message.
enum class MsgVerdict {
    BadHeader,     // dropped: "Got message with bad header: len=%d"
    Ignored,       // types 14 and 15: accepted and ignored
    UnknownType,   // dropped: "Got message with unknown type %x. Ignored.."
    BadBody,       // dropped: a required field is missing
    Accepted,      // its body reads whole
};
// Classifies a received message, reading its body to see that it parses, and
// traces as the connection does.
MsgVerdict examineReceived(std::uint32_t length, const void* bytes);

} // namespace prly
