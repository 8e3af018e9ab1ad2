// messaging/toolkit/wdqkmsg.cpp — the wire messages.

#include "messaging/toolkit/wdqkmsg.h"

#include "messaging/toolkit/ozmictl.h"

namespace prly {

namespace {

OzmiDebug& messageTrace()
{
    static OzmiDebug category("WDQK_DEBUG", "WDQK");
    return category;
}

// Reads an optional trailing group: on any failure every field of it is
// left empty and the reader goes back to where the group began.
template <class Read>
void optionalGroup(OzmiNdr& r, Read read)
{
    const std::uint32_t mark = r.offset();
    if (!read())
        r.setOffset(mark);
}

void writeExtra(OzmiNdr& w, const ChannelExtra& e, std::uint8_t priority)
{
    w.putLong(e.keySource, true);
    w.putBool(e.flag);
    e.data.marshal(w);
    w.putByte(priority);
}

void readExtra(OzmiNdr& r, ChannelExtra& e, std::uint8_t& priority)
{
    e = ChannelExtra{};
    optionalGroup(r, [&] {
        ChannelExtra read;
        if (!r.getLong(read.keySource, true) || !r.getBool(read.flag) || !read.data.unmarshal(r))
            return false;
        e = read;
        return true;
    });
    std::uint8_t p = kDefaultPriority;
    priority = r.getByte(p) ? p : kDefaultPriority;
}

void writeEncryption(OzmiNdr& w, const EncData* e)
{
    if (e)
        e->marshal(w);
    else
        w.putShort(0, true);
}

} // namespace

const char* loginTypeName(std::uint16_t type)
{
    switch (type) {
    case kLoginUserClient: return "User component client";
    case kLoginUserClient2: return "User component client";
    case kLoginUserApplication: return "User application client";
    case kLoginUserApplication2: return "User application client";
    case kLoginServerApplication: return "Server application";
    case kLoginMultiplexor: return "Multiplexor";
    case kLoginServer: return "Server";
    default: return "Unknown login";
    }
}

void WdqkLoginInfo::marshal(OzmiNdr& w, bool longForm) const
{
    w.putString(loginId);
    w.putShort(loginType, true);
    w.putString(userId);
    w.putString(userName);
    w.putString(community);
    w.putBool(longForm);
    if (longForm) {
        w.putString(extraHost);
        w.putLong(address, false);
        w.putString(extraName);
    }
}

bool WdqkLoginInfo::unmarshal(OzmiNdr& r)
{
    if (!r.getString(loginId) || !r.getShort(loginType, true) || !r.getString(userId) || !r.getString(userName) ||
        !r.getString(community) || !r.getBool(hasExtra))
        return false;
    if (!hasExtra) {
        extraHost = OzmiRcString();
        address = 0;
        extraName = OzmiRcString();
        return true;
    }
    return r.getString(extraHost) && r.getLong(address, false) && r.getString(extraName);
}

void WdqkAuthInfo::marshal(OzmiNdr& w) const
{
    authData.marshal(w);
    w.putShort(authType, true);
}

bool WdqkAuthInfo::unmarshal(OzmiNdr& r) { return authData.unmarshal(r) && r.getShort(authType, true); }

// --- the header ---

WdqkMsg::WdqkMsg(std::uint16_t type, std::uint32_t chId, std::uint16_t options)
    : type_(type), options_(options & ~kMsgOptionSkip), chId_(chId)
{
    putShort(type_, true);
    putShort(options_, true);
    putLong(chId_, true);
}

WdqkMsg::WdqkMsg(std::uint32_t length, const void* bytes) : WdqkNdr(length, bytes)
{
    valid_ = getShort(type_, true) && getShort(options_, true) && getLong(chId_, true);
    if (valid_ && (options_ & kMsgOptionSkip)) {
        std::uint32_t skip = 0;
        const std::uint8_t* skipped = nullptr;
        valid_ = getLong(skip, true) && skip <= remaining() && getPointer(skip, skipped);
    }
    bodyOffset_ = valid_ ? offset() : kHeaderSize;
}

void WdqkMsg::setChannelId(std::uint32_t chId)
{
    if (size() < kHeaderSize || external())
        return;
    chId_ = chId;
    patchLong(4, chId);
}

bool WdqkMsg::bodyLong(std::uint32_t& value) const
{
    const std::uint32_t written = external() ? size() : offset();
    if (written < bodyOffset_ + 8)
        return false;
    const std::uint8_t* p = data() + bodyOffset_ + 4;
    value = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    return true;
}

void WdqkMsg::setBodyLong(std::uint32_t value)
{
    if (external() || offset() < bodyOffset_ + 8)
        return;
    patchLong(bodyOffset_ + 4, value);
}

// --- bodies ---

void HandshakeBody::write(OzmiNdr& w) const
{
    w.putShort(major, true);
    w.putShort(minor, true);
    w.putLong(masterId, true);
    w.putLong(0, true);
    w.putShort(loginType, true);
    w.putLong(clientAddress, false);
    w.putByte(1);
    w.putShort(0, true);
    w.putByte(hasToken ? 1 : 0);
    if (hasToken) {
        w.putString(loginId);
        token.marshal(w);
    }
    hostName.marshal(w);
    w.putByte(1);
    w.putByte(loginFlag);
    status.marshal(w);
}

bool HandshakeBody::read(OzmiNdr& r)
{
    std::uint32_t reserved = 0;
    std::uint8_t one = 0, flag = 0;
    std::uint16_t zero = 0;
    if (!r.getShort(major, true) || !r.getShort(minor, true) || !r.getLong(masterId, true) ||
        !r.getLong(reserved, true) || !r.getShort(loginType, true) || !r.getLong(clientAddress, false) ||
        !r.getByte(one) || !r.getShort(zero, true) || !r.getByte(flag))
        return false;
    hasToken = flag == 1;
    if (hasToken && (!r.getString(loginId) || !token.unmarshal(r)))
        return false;
    return hostName.unmarshal(r) && r.getByte(one) && r.getByte(loginFlag) && status.unmarshal(r);
}

void HandshakeAckBody::write(OzmiNdr& w) const
{
    w.putShort(major, true);
    w.putShort(minor, true);
    w.putLong(clientAddress, false);
    if (minor > 25) {
        w.putLong(serverValue, true);
        serverKey.marshal(w);
    }
}

bool HandshakeAckBody::read(OzmiNdr& r)
{
    if (!r.getShort(major, true) || !r.getShort(minor, true) || !r.getLong(clientAddress, false))
        return false;
    return minor <= 25 || (r.getLong(serverValue, true) && serverKey.unmarshal(r));
}

void LoginBody::write(OzmiNdr& w) const
{
    w.putShort(loginType, true);
    w.putString(loginName);
    auth.marshal(w);
    w.putString(community);
}

bool LoginBody::read(OzmiNdr& r)
{
    return r.getShort(loginType, true) && r.getString(loginName) && auth.unmarshal(r) && r.getString(community);
}

void LoginAckBody::write(OzmiNdr& w) const
{
    login.marshal(w, true);
    privacy.marshalFirst(w, true);
    status.marshal(w);
    w.putString(optionalText);
    token.marshal(w);
    w.putLong(tokenLifetime, true);
    privacy.marshalSecond(w, true);
}

bool LoginAckBody::read(OzmiNdr& r)
{
    if (!login.unmarshal(r) || !r.getShort(privacy.type, true) || !privacy.list.unmarshal(r) || !status.unmarshal(r))
        return false;
    optionalText = OzmiRcString();
    token = OzmiOpaque();
    tokenLifetime = 0;
    optionalGroup(r, [&] {
        OzmiRcString text;
        OzmiOpaque t;
        std::uint32_t lifetime = 0;
        if (!r.getString(text) || !t.unmarshal(r) || !r.getLong(lifetime, true))
            return false;
        optionalText = text;
        token = t;
        tokenLifetime = lifetime;
        return true;
    });
    optionalGroup(r, [&] { return privacy.second.unmarshal(r); });
    return true;
}

void CreateChannelBody::write(OzmiNdr& w) const
{
    w.putLong(reserved, true);
    w.putLong(newChId, true);
    peer.marshal(w);
    w.putLong(svcType, true);
    w.putLong(prType, true);
    w.putLong(prVersion, true);
    w.putLong(0, true);
    data.marshal(w);
    w.putBool(hasLoginInfo);
    if (hasLoginInfo)
        login.marshal(w, true);
    writeEncryption(w, encryption);
    writeExtra(w, extra, priority);
}

bool CreateChannelBody::read(OzmiNdr& r)
{
    std::uint32_t zero = 0;
    if (!r.getLong(reserved, true) || !r.getLong(newChId, true) || !peer.unmarshal(r) || !r.getLong(svcType, true) ||
        !r.getLong(prType, true) || !r.getLong(prVersion, true) || !r.getLong(zero, true) || !data.unmarshal(r) ||
        !r.getBool(hasLoginInfo))
        return false;
    if (hasLoginInfo && !login.unmarshal(r))
        return false;
    if (!received.unmarshal(r))
        return false;
    readExtra(r, extra, priority);
    return true;
}

void DestroyChannelBody::write(OzmiNdr& w) const
{
    w.putLong(reason, true);
    data.marshal(w);
}

bool DestroyChannelBody::read(OzmiNdr& r) { return r.getLong(reason, true) && data.unmarshal(r); }

void SendOnChannelBody::write(OzmiNdr& w) const
{
    w.putShort(msgType, true);
    data.marshal(w);
}

bool SendOnChannelBody::read(OzmiNdr& r) { return r.getShort(msgType, true) && data.unmarshal(r); }

void MultiSendBody::write(OzmiNdr& w) const
{
    channels.marshal(w);
    w.putShort(msgType, true);
    data.marshal(w);
}

bool MultiSendBody::read(OzmiNdr& r) { return channels.unmarshal(r) && r.getShort(msgType, true) && data.unmarshal(r); }

void AcceptChannelBody::write(OzmiNdr& w) const
{
    w.putLong(svcType, true);
    w.putLong(prType, true);
    w.putLong(prVersion, true);
    data.marshal(w);
    w.putBool(hasLoginInfo);
    if (hasLoginInfo)
        login.marshal(w, true);
    writeEncryption(w, encryption);
    writeExtra(w, extra, priority);
}

bool AcceptChannelBody::read(OzmiNdr& r)
{
    if (!r.getLong(svcType, true) || !r.getLong(prType, true) || !r.getLong(prVersion, true) || !data.unmarshal(r) ||
        !r.getBool(hasLoginInfo))
        return false;
    if (hasLoginInfo && !login.unmarshal(r))
        return false;
    if (!received.unmarshal(r))
        return false;
    readExtra(r, extra, priority);
    return true;
}

void SendToBody::write(OzmiNdr& w) const
{
    w.putLong(reqId, true);
    id.marshal(w);
    w.putLong(svcType, true);
    w.putLong(prType, true);
    w.putLong(prVersion, true);
    w.putShort(msgType, true);
    data.marshal(w);
    w.putBool(hasLoginInfo);
    if (hasLoginInfo)
        login.marshal(w, false);
}

bool SendToBody::read(OzmiNdr& r)
{
    if (!r.getLong(reqId, true) || !id.unmarshal(r) || !r.getLong(svcType, true) || !r.getLong(prType, true) ||
        !r.getLong(prVersion, true) || !r.getShort(msgType, true) || !data.unmarshal(r) || !r.getBool(hasLoginInfo))
        return false;
    return !hasLoginInfo || login.unmarshal(r);
}

void SendToDeniedBody::write(OzmiNdr& w) const
{
    w.putLong(reqId, true);
    id.marshal(w);
    w.putLong(reason, true);
    w.putBool(hasLoginInfo);
    if (hasLoginInfo)
        login.marshal(w, false);
}

bool SendToDeniedBody::read(OzmiNdr& r)
{
    if (!r.getLong(reqId, true) || !id.unmarshal(r) || !r.getLong(reason, true) || !r.getBool(hasLoginInfo))
        return false;
    return !hasLoginInfo || login.unmarshal(r);
}

void SetPrivacyListBody::write(OzmiNdr& w) const
{
    list.marshal(w, true);
    if (withChanges) {
        added.marshal(w, true);
        removed.marshal(w, true);
    }
}

bool SetPrivacyListBody::read(OzmiNdr& r)
{
    if (!list.unmarshal(r))
        return false;
    optionalGroup(r, [&] {
        hasSecond = second.unmarshal(r);
        if (!hasSecond)
            second.clear();
        return hasSecond;
    });
    return true;
}

void RedirectChannelBody::write(OzmiNdr& w) const
{
    toId.marshal(w);
    data.marshal(w);
    writeEncryption(w, encryption);
    w.putBool(continues);
}

bool RedirectChannelBody::read(OzmiNdr& r)
{
    EncData ignored;
    return toId.unmarshal(r) && data.unmarshal(r) && ignored.unmarshal(r) && r.getBool(continues);
}

void AuthPassedBody::write(OzmiNdr& w) const
{
    w.putString(homeServer);
    w.putString(other);
}

bool AuthPassedBody::read(OzmiNdr& r) { return r.getString(homeServer); }

void MulticastBody::write(OzmiNdr& w) const
{
    w.putBool(hasSender);
    if (hasSender)
        sender.marshal(w, false);
    w.putShort(msgType, true);
    data.marshal(w);
    w.putLong(static_cast<std::uint32_t>(recipients.size()), true);
    for (const OzmiRcString& r : recipients)
        w.putString(r);
}

bool MulticastBody::read(OzmiNdr& r)
{
    if (!r.getBool(hasSender) || (hasSender && !sender.unmarshal(r)) || !r.getShort(msgType, true) ||
        !data.unmarshal(r))
        return false;
    std::uint32_t n = 0;
    if (!r.getLong(n, true) || n > r.remaining() / 2)
        return false;
    recipients.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        OzmiRcString s;
        if (!r.getString(s))
            return false;
        recipients.push_back(s);
    }
    return true;
}

bool MulticastBody::deliverable() const
{
    if (!hasSender || recipients.size() != 1)
        return false;
    std::uint32_t value = 1;
    return idKind(recipients[0], &value) == kIdCommunity && value == 0;
}

void EncryptChannelBody::write(OzmiNdr& w) const { writeEncryption(w, encryption); }
bool EncryptChannelBody::read(OzmiNdr& r) { return received.unmarshal(r); }

// --- receiving ---

namespace {

template <class Body>
bool parses(WdqkMsg& m)
{
    Body body;
    m.toBody();
    return body.read(m);
}

} // namespace

MsgVerdict examineReceived(std::uint32_t length, const void* bytes)
{
    WdqkMsg m(length, bytes);
    if (!m.valid()) {
        messageTrace().print("Got message with bad header: len=%u", length);
        return MsgVerdict::BadHeader;
    }
    messageTrace().print("Got message: len=%u, type=%u", length, m.type());
    bool ok = false;
    switch (m.type()) {
    case 14:
    case 15: return MsgVerdict::Ignored;
    case kMsgHandshakeAck: ok = parses<HandshakeAckBody>(m); break;
    case kMsgLoginAck: ok = parses<LoginAckBody>(m); break;
    case kMsgCreateChannel: ok = parses<CreateChannelBody>(m); break;
    case kMsgDestroyChannel: ok = parses<DestroyChannelBody>(m); break;
    case kMsgSendOnChannel: ok = parses<SendOnChannelBody>(m); break;
    case kMsgMultiSendOnChannels: ok = parses<MultiSendBody>(m); break;
    case kMsgAcceptChannel: ok = parses<AcceptChannelBody>(m); break;
    case kMsgSendTo: ok = parses<SendToBody>(m); break;
    case kMsgSendToDenied: ok = parses<SendToDeniedBody>(m); break;
    case kMsgSetStatus: ok = parses<StatusBody>(m); break;
    case kMsgSetPrivacyMode: ok = parses<U16Body>(m); break;
    case kMsgSetPrivacyList: ok = parses<SetPrivacyListBody>(m); break;
    case kMsgSetPrivacyDenied:
    case kMsgSetUserNameDenied:
    case kMsgSenseService: ok = parses<U32Body>(m); break;
    case kMsgAuthPassed: ok = parses<AuthPassedBody>(m); break;
    case kMsgAdminMsg:
    case kMsgSetUserName: ok = parses<StringBody>(m); break;
    case kMsgQueryCommunities: ok = parses<QueryCommunitiesBody>(m); break;
    case kMsgMulticast: {
        MulticastBody body;
        m.toBody();
        ok = body.read(m);
        if (ok && !body.deliverable())
            return MsgVerdict::BadBody;
        if (ok)
            messageTrace().print("Got MULTICAST message from %s. msgType=%x, dataLen=%x", body.sender.userId.c_str(),
                          body.msgType, body.data.length());
        break;
    }
    case kMsgEncryptChannelRequest:
    case kMsgEncryptChannelResponse: ok = parses<EncryptChannelBody>(m); break;
    default:
        messageTrace().print("Got message with unknown type %x. Ignored..", m.type());
        return MsgVerdict::UnknownType;
    }
    return ok ? MsgVerdict::Accepted : MsgVerdict::BadBody;
}

} // namespace prly
