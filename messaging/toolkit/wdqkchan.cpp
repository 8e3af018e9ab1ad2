// messaging/toolkit/wdqkchan.cpp — what a logged-in connection does besides
// its login: the channel table and the channel messages with their
// encryption, sends to other logins, multicasts and the session's own status,
// privacy and name; and the shared connection handing all of it on to its
// listeners.

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkconn.h"

#include <algorithm>

namespace prly {

namespace {

OzmiDebug& trace() { return connectionTrace(); }

// A strict channel carries only what its cipher sealed.
bool refusesPlain(const WdqkTransCnl& c) { return c.enc.strict && c.enc.level != 0; }

} // namespace

WdqkTransCnl* WdqkConnection::channel(std::uint32_t chId) const
{
    const auto found = channels_.find(chId);
    return found == channels_.end() ? nullptr : found->second.get();
}

std::unique_ptr<WdqkTransCnl> WdqkConnection::takeChannel(std::uint32_t chId)
{
    const auto found = channels_.find(chId);
    if (found == channels_.end())
        return nullptr;
    std::unique_ptr<WdqkTransCnl> taken = std::move(found->second);
    channels_.erase(found);
    return taken;
}

bool WdqkConnection::canInclude(const WdqkLoginInfo* include) const
{
    return !include || (ownLogin_.loginType & kLoginServerApplication) != 0;
}

bool WdqkConnection::channelInfo(std::uint32_t chId, std::uint16_t& level, bool& strict, std::uint8_t& priority) const
{
    const WdqkTransCnl* c = channel(chId);
    if (!c)
        return false;
    level = c->enc.level;
    strict = c->enc.strict;
    priority = c->priority;
    return true;
}

void WdqkConnection::adoptSession(std::unique_ptr<WdqkProtocol> protocol, const WdqkLoginInfo& own)
{
    protocol_ = std::move(protocol);
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownLogin_ = own;
    }
    state_ = ConnectionState::LoggedIn;
}

// The channel is given up in both directions: to the server and to the listeners.
void WdqkConnection::channelFailed(std::uint32_t chId, std::uint32_t code)
{
    destroyChannel(chId, code, OzmiOpaque());
    onChannelDestroyed(chId, code, OzmiOpaque());
}

// --- senders ---

std::int32_t WdqkConnection::createChannel(std::uint32_t& chId, const WdqkId& target, std::uint32_t svcType,
                                           std::uint32_t prType, std::uint32_t version, std::uint16_t level,
                                           const OzmiOpaque& data, std::uint32_t keySource,
                                           const OzmiOpaque& secondData, const WdqkLoginInfo* include,
                                           std::uint8_t priority)
{
    if (!requireLoggedIn() || !canInclude(include) || !protocol_)
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    chId = protocol_->nextChannelId();
    auto record = std::make_unique<WdqkTransCnl>();
    record->id = chId;
    record->creatorId = ownLogin_.loginId;
    if (keySource != 0) {
        const WdqkTransCnl* source = channel(keySource);
        if (!source) {
            trace().print("Cannot initialize encryption key while sending CREATE_CHANNEL message. chId=%x, svcType=%x, "
                          "prType=%x, dataLen=%x",
                          chId, svcType, prType, data.length());
            return static_cast<std::int32_t>(kConnUnknownKeySource);
        }
        record->creatorId = source->creatorId;
    }
    record->enc.level = level;
    record->enc.negotiated = level;
    record->priority = kDefaultPriority;
    if (const std::int32_t r = EncMngr::instance().prepareOffer(*record); r != kEncOk)
        return static_cast<std::int32_t>(encryptionResultCode(r));
    CreateChannelBody body;
    body.newChId = chId;
    body.peer = target;
    body.svcType = svcType;
    body.prType = prType;
    body.prVersion = version;
    body.data = data;
    body.hasLoginInfo = include != nullptr;
    if (include)
        body.login = *include;
    body.encryption = &record->enc;
    body.extra.keySource = keySource;
    body.extra.data = secondData;
    body.priority = priority;
    WdqkTransCnl* entered = record.get();
    channels_[chId] = std::move(record);
    trace().print("Sending CREATE_CHANNEL message. chId=%x, svcType=%x, prType=%x, dataLen=%x", chId, svcType, prType,
                  data.length());
    WdqkMsgCreateCnl message(0, body);
    sendMessage(message, entered->priority);
    return 0;
}

std::int32_t WdqkConnection::acceptChannel(std::uint32_t chId, std::uint32_t svcType, std::uint32_t prType,
                                           std::uint32_t version, std::uint16_t& level, const OzmiOpaque& reply,
                                           std::uint32_t keySource, const OzmiOpaque& secondData,
                                           const WdqkLoginInfo* include, std::uint8_t priority)
{
    WdqkTransCnl* c = channel(chId);
    if (!requireLoggedIn() || !canInclude(include) || !c)
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    c->priority = std::min<std::uint8_t>(priority, 15);
    if (keySource != 0) {
        const WdqkTransCnl* source = channel(keySource);
        if (!source) {
            trace().print("Cannot initialize encryption key while sending ACCEPT_CHANNEL message. chId=%x, svcType=%x, "
                          "prType=%x, dataLen=%x",
                          chId, svcType, prType, reply.length());
            return static_cast<std::int32_t>(kConnUnknownKeySource);
        }
        c->acceptorId = source->acceptorId;
    }
    if (const std::int32_t r = EncMngr::instance().answerOffer(level, *c); r != kEncOk)
        return static_cast<std::int32_t>(encryptionResultCode(r));
    AcceptChannelBody body;
    body.svcType = svcType;
    body.prType = prType;
    body.prVersion = version;
    body.data = reply;
    body.hasLoginInfo = include != nullptr;
    if (include)
        body.login = *include;
    body.encryption = &c->enc;
    body.extra.keySource = keySource;
    body.extra.data = secondData;
    body.priority = c->priority;
    trace().print("Sending ACCEPT_CHANNEL message. chId=%x, svcType=%x, prType=%x, dataLen=%x", chId, svcType, prType,
                  reply.length());
    WdqkMsgAcceptCnl message(chId, body);
    sendMessage(message, c->priority);
    return 0;
}

std::int32_t WdqkConnection::redirectChannel(std::uint32_t chId, const WdqkId& target, const OzmiOpaque& data,
                                             bool continues)
{
    std::unique_ptr<WdqkTransCnl> c = takeChannel(chId);
    if (!c)
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending REDIRECT_CHANNEL message. chId=%x, toId=%s, dataLen=%x, continue=%d", chId,
                  target.text().c_str(), data.length(), continues ? 1 : 0);
    RedirectChannelBody body;
    body.toId = target;
    body.data = data;
    body.encryption = &c->enc;
    body.continues = continues;
    WdqkMsgRedirectCnl message(chId, body);
    sendMessage(message, c->priority);
    return 0;
}

std::int32_t WdqkConnection::sendOnChannel(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data,
                                           bool encrypt)
{
    WdqkTransCnl* c = chId == masterId() ? nullptr : channel(chId);
    if (!requireLoggedIn() || !c)
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    SendOnChannelBody body;
    body.msgType = msgType;
    body.data = data;
    std::uint16_t options = 0;
    if ((encrypt || c->enc.strict) && c->enc.level != 0) {
        OzmiOpaque sealed;
        if (const std::int32_t r = EncMngr::instance().encrypt(data, *c, sealed); r != kEncOk) {
            trace().print("Encryption failed while sending on a channel %x, destroying the channel...", chId);
            channelFailed(chId, kConnChannelCipherFailed);
            return static_cast<std::int32_t>(encryptionResultCode(r));
        }
        body.data = sealed;
        options = kMsgOptionEncrypted;
    }
    trace().print("Sending SEND_ON_CHANNEL message. chId=%x, msgType=%x, dataLen=%x", chId, msgType, data.length());
    WdqkMsgSendOnCnl message(chId, body, options);
    sendMessage(message, c->priority);
    return 0;
}

std::int32_t WdqkConnection::multiSendOnChannels(const std::vector<std::uint32_t>& chIds, std::uint16_t msgType,
                                                 const OzmiOpaque& data, bool encrypt)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending MULTI_SEND_ON_CHANNELS message. msgType=%x, dataLen=%x", msgType, data.length());
    if (encrypt) {
        for (auto it = chIds.rbegin(); it != chIds.rend(); ++it)
            sendOnChannel(*it, msgType, data, true);
        return 0;
    }
    std::vector<std::uint32_t> byPriority[16];
    for (auto it = chIds.rbegin(); it != chIds.rend(); ++it)
        if (const WdqkTransCnl* c = *it == masterId() ? nullptr : channel(*it))
            byPriority[c->priority & 15].push_back(*it);
    for (std::uint8_t priority = 0; priority < 16; ++priority) {
        if (byPriority[priority].empty())
            continue;
        MultiSendBody body;
        for (std::uint32_t id : byPriority[priority])
            body.channels.add(id);
        body.msgType = msgType;
        body.data = data;
        WdqkMsgMultiSendOnCnls message(0, body);
        sendMessage(message, priority);
    }
    return 0;
}

void WdqkConnection::destroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data)
{
    if (chId == masterId()) {
        endSession(reason, data);
        return;
    }
    trace().print("Sending DESTROY_CHANNEL message. chId=%x, reason=%x", chId, reason);
    if (!requireLoggedIn())
        return;
    const std::unique_ptr<WdqkTransCnl> c = takeChannel(chId);
    DestroyChannelBody body;
    body.reason = reason;
    body.data = data;
    WdqkMsgDestroyCnl message(chId, body);
    sendMessage(message, c ? c->priority : 15);
}

std::int32_t WdqkConnection::sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType,
                                    std::uint32_t prType, std::uint32_t version, std::uint16_t msgType,
                                    const OzmiOpaque& data)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SEND_TO message. reqId=%x, toId=%s, svcType=%x, prType=%x, msgType=%x", reqId,
                  target.text().c_str(), svcType, prType, msgType);
    SendToBody body;
    body.reqId = reqId;
    body.id = target;
    body.svcType = svcType;
    body.prType = prType;
    body.prVersion = version;
    body.msgType = msgType;
    body.data = data;
    WdqkMsgSendTo message(0, body);
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::denySendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t reason)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending DENY_SEND_TO message. reqId=%x, toId=%s, reason=%x", reqId, target.text().c_str(), reason);
    SendToDeniedBody body;
    body.reqId = reqId;
    body.id = target;
    body.reason = reason;
    WdqkMsgSendToDenied message(0, body);
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::multicast(const std::vector<OzmiRcString>& recipients, std::uint16_t msgType,
                                       const OzmiOpaque& data)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending MULTICAST message. msgType=%x, dataLen=%x, recipients#=%d", msgType, data.length(),
                  static_cast<int>(recipients.size()));
    MulticastBody body;
    body.msgType = msgType;
    body.data = data;
    body.recipients = recipients;
    WdqkMsgMulticast message(0, body);
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::setStatus(const UserStatus& status)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_STATUS message. Status type=%x, description=%s", status.type,
                  status.description.c_str());
    WdqkMsgSetStatus message(0, StatusBody{status});
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::setPrivacyMode(std::uint16_t mode)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_PRIVACY_MODE message. privMode=%x", mode);
    WdqkMsgSetPrivacyMode message(0, U16Body{mode});
    sendMessage(message, 0);
    return 0;
}

void WdqkConnection::sendPrivacyChange(const WdqkPrivacyList& list, const WdqkUserList* added,
                                       const WdqkUserList* removed)
{
    SetPrivacyListBody body;
    body.list = list;
    body.withChanges = added || removed;
    if (added)
        body.added = *added;
    if (removed)
        body.removed = *removed;
    WdqkMsgSetPrivacyList message(0, body);
    sendMessage(message, 0);
}

std::int32_t WdqkConnection::setPrivacyList(const WdqkPrivacyList& list)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_PRIVACY_LIST message");
    const WdqkUserList none;
    sendPrivacyChange(list, &none, &none);
    return 0;
}

std::int32_t WdqkConnection::requestVisibility(const WdqkUserList& users)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_PRIVACY_LIST (requestVisibility) message");
    WdqkPrivacyList copy = ownPrivacy_.list;
    if (copy.exclude)
        copy.removeAll(users);
    else
        copy.addAll(users);
    const WdqkUserList none;
    sendPrivacyChange(copy, &users, &none);
    return 0;
}

std::int32_t WdqkConnection::cancelVisibility(const WdqkUserList& users)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_PRIVACY_LIST (cancelVisibility) message");
    WdqkPrivacyList copy = ownPrivacy_.list;
    if (copy.exclude)
        copy.addAll(users);
    else
        copy.removeAll(users);
    const WdqkUserList none;
    sendPrivacyChange(copy, &none, &users);
    return 0;
}

std::int32_t WdqkConnection::setUserName(const OzmiRcString& name)
{
    constexpr std::uint16_t kNamedLogin = kLoginUserClient | 0x800;
    if (!requireLoggedIn() || (ownLogin_.loginType & kNamedLogin) != kNamedLogin)
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SET_USER_NAME message. userName=%s", name.c_str());
    WdqkMsgSetUserName message(0, StringBody{name});
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::senseService(std::uint32_t svcType)
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending SENSE_SERVICE message. svcType=%x", svcType);
    WdqkMsgSenseService message(0, U32Body{svcType});
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::queryCommunities()
{
    if (!requireLoggedIn())
        return static_cast<std::int32_t>(kConnNotLoggedIn);
    trace().print("Sending QUERY_COMMUNITIES message");
    WdqkMsgQueryCommunities message(0, QueryCommunitiesBody{});
    sendMessage(message, 0);
    return 0;
}

std::int32_t WdqkConnection::requestChannelEncryption(std::uint32_t chId, std::uint16_t level)
{
    const WdqkTransCnl* old = channel(chId);
    if (!old || old->enc.level != 0 || level == 0)
        return 0;
    auto upgraded = std::make_unique<WdqkTransCnl>();
    upgraded->id = chId;
    upgraded->creatorId = old->creatorId;
    upgraded->acceptorId = old->acceptorId;
    upgraded->priority = old->priority;
    upgraded->enc.level = level;
    if (const std::int32_t r = EncMngr::instance().prepareOffer(*upgraded); r != kEncOk)
        return static_cast<std::int32_t>(encryptionResultCode(r));
    const std::uint8_t priority = upgraded->priority;
    EncryptChannelBody body;
    body.encryption = &upgraded->enc;
    WdqkMsgEncryptCnlRequest message(chId, body);
    channels_[chId] = std::move(upgraded);
    sendMessage(message, priority);
    return 0;
}

// --- handlers ---

void WdqkConnection::handleSessionMessage(WdqkMsg& message)
{
    using Handler = void (WdqkConnection::*)(WdqkMsg&);
    static constexpr struct {
        std::uint16_t type;
        Handler handler;
    } kHandlers[] = {
        {kMsgCreateChannel, &WdqkConnection::handleCreateChannel},
        {kMsgAcceptChannel, &WdqkConnection::handleAcceptChannel},
        {kMsgSendOnChannel, &WdqkConnection::handleChannelData},
        {kMsgMultiSendOnChannels, &WdqkConnection::handleMultiChannelData},
        {kMsgEncryptChannelRequest, &WdqkConnection::handleEncryptChannelRequest},
        {kMsgEncryptChannelResponse, &WdqkConnection::handleEncryptChannelResponse},
        {kMsgSendTo, &WdqkConnection::handleSendTo},
        {kMsgSendToDenied, &WdqkConnection::handleSendToDenied},
        {kMsgMulticast, &WdqkConnection::handleMulticast},
        {kMsgSetPrivacyList, &WdqkConnection::handlePrivacyList},
    };
    for (const auto& h : kHandlers)
        if (h.type == message.type()) {
            (this->*h.handler)(message);
            return;
        }
    handleSettings(message);
}

void WdqkConnection::handleCreateChannel(WdqkMsg& message)
{
    CreateChannelBody body;
    if (!WdqkMsgCreateCnl::read(message, body))
        return;
    auto record = std::make_unique<WdqkTransCnl>();
    record->id = body.newChId;
    record->creatorId = body.hasLoginInfo ? body.login.loginId : OzmiRcString();
    record->acceptorId = ownLogin_.loginId;
    record->enc.level = body.received.level;
    record->enc.received = std::move(body.received.received);
    const std::uint32_t chId = body.newChId;
    const std::uint16_t offered = record->enc.level;
    const OzmiRcString creatorId = record->creatorId;
    channels_[chId] = std::move(record);

    ChannelRequest request;
    request.chId = chId;
    request.creator = body.peer;
    request.svcType = body.svcType;
    request.prType = body.prType;
    request.version = body.prVersion;
    request.level = offered;
    request.data = OzmiOpaque(body.data.length(), body.data.data(), true);
    request.creatorLogin = body.login;
    request.flag = body.extra.flag;
    request.secondData = OzmiOpaque(body.extra.data.length(), body.extra.data.data(), true);
    request.priority = body.priority;
    onChannelRequested(request);
    std::int32_t code = request.answered ? request.acceptCode : static_cast<std::int32_t>(kConnNoChannelListener);
    trace().print("Got CREATE_CHANNEL message. masterChId =%x, chId=%x, svcType=%x, prType=%x, priority=%x from "
                  "(%s,%s), acceptCode=%x",
                  message.chId(), chId, body.svcType, body.prType, body.priority, creatorId.c_str(),
                  body.login.userId.c_str(), static_cast<std::uint32_t>(code));
    const std::uint16_t wanted = request.level;
    if (code == kVoteLater || !channel(chId))
        return;   // answered later, or already closed by the listener
    if (code == kVoteRedirect) {
        redirectChannel(chId, body.peer, request.data, false);
        return;
    }
    if (code == kVoteRedirectAt) {
        const bool tooWeak = wanted != offered && (offered == 0 || offered > (wanted & ~kEncLevelStrict));
        if (!tooWeak) {
            channel(chId)->enc.level = wanted;
            redirectChannel(chId, body.peer, request.data, true);
            return;
        }
        code = static_cast<std::int32_t>(kConnLevelRefused);
    }
    if (code < 0) {
        destroyChannel(chId, static_cast<std::uint32_t>(code), OzmiOpaque());
        return;
    }
    const std::uint8_t priority = std::max(body.priority, request.priority);
    std::uint16_t level = wanted;
    const std::int32_t accepted = acceptChannel(chId, body.svcType, body.prType, request.version, level, request.reply,
                                                0, OzmiOpaque(), request.includeOwnLogin ? &ownLogin_ : nullptr,
                                                priority);
    if (accepted < 0) {
        onChannelDestroyed(chId, static_cast<std::uint32_t>(accepted), OzmiOpaque());
        destroyChannel(chId, static_cast<std::uint32_t>(accepted), OzmiOpaque());
        return;
    }
    const WdqkTransCnl* now = channel(chId);
    ChannelReport report;
    report.chId = chId;
    report.svcType = body.svcType;
    report.prType = body.prType;
    report.version = request.version;
    report.data = request.data;
    report.login = body.login;
    report.flag = request.flag;
    report.secondData = request.secondData;
    report.level = now ? now->enc.level : 0;
    report.negotiated = now ? now->enc.negotiated : 0;
    report.priority = priority;
    onChannelCreated(report);
}

void WdqkConnection::handleAcceptChannel(WdqkMsg& message)
{
    WdqkTransCnl* c = channel(message.chId());
    if (!c)
        return;
    AcceptChannelBody body;
    if (!WdqkMsgAcceptCnl::read(message, body))
        return;
    // The answer names the method chosen, at its level.
    c->enc.level = body.received.level;
    c->enc.received = std::move(body.received.received);
    std::uint16_t answered = body.received.level;
    c->priority = std::min<std::uint8_t>(body.priority, 15);
    c->acceptorId = body.login.loginId;
    trace().print("Got ACCEPT_CHANNEL message. chId=%x, svcType=%x, prType=%x, priority=%x from (%s,%s)",
                  message.chId(), body.svcType, body.prType, body.priority, body.login.loginId.c_str(),
                  body.login.userId.c_str());
    const std::int32_t r = EncMngr::instance().completeNegotiation(answered, *c);
    if (r != kEncOk) {
        const std::uint32_t code = encryptionResultCode(r);
        channelFailed(message.chId(), code);
        return;
    }
    ChannelReport report;
    report.chId = message.chId();
    report.svcType = body.svcType;
    report.prType = body.prType;
    report.version = body.prVersion;
    report.data = body.data;
    report.login = body.login;
    report.flag = body.extra.flag;
    report.secondData = body.extra.data;
    report.level = c->enc.level;
    report.negotiated = c->enc.negotiated;
    report.priority = c->priority;
    onChannelAccepted(report);
}

void WdqkConnection::handleChannelData(WdqkMsg& message)
{
    SendOnChannelBody body;
    if (!WdqkMsgSendOnCnl::read(message, body))
        return;
    const std::uint32_t chId = message.chId();
    WdqkTransCnl* c = channel(chId);
    if (!c)
        return;
    const bool sealed = (message.options() & kMsgOptionEncrypted) != 0;
    if (!sealed && refusesPlain(*c)) {
        // Anyone on the path could otherwise put plaintext into an encrypted conversation.
        trace().print("Dropped a plain SEND_ON_CHANNEL message on the strict channel %x. msgType=%x, dataLen=%x",
                      chId, body.msgType, body.data.length());
        return;
    }
    OzmiOpaque data = body.data;
    if (sealed) {
        bool decrypted = false;
        if (EncMngr::instance().decrypt(body.data, *c, data, decrypted) != kEncOk) {
            trace().print("Encryption failed while receiving message on a channel %x, destroying the channel...", chId);
            channelFailed(chId, kConnChannelCipherFailed);
            return;
        }
    }
    trace().print("Got SEND_ON_CHANNEL message. chId=%x, msgType=%x, dataLen=%x", chId, body.msgType, data.length());
    onChannelMessage(chId, body.msgType, data, sealed);
}

void WdqkConnection::handleMultiChannelData(WdqkMsg& message)
{
    MultiSendBody body;
    if (!WdqkMsgMultiSendOnCnls::read(message, body))
        return;
    trace().print("Got MULTI_SEND_ON_CHANNEL message. msgType=%x, dataLen=%x", body.msgType, body.data.length());
    for (std::uint32_t i = 0; i < body.channels.count(); ++i) {
        const std::uint32_t chId = body.channels.get(i);
        // Never sealed, so never for a strict channel.
        if (const WdqkTransCnl* c = channel(chId); c && refusesPlain(*c)) {
            trace().print("Dropped a MULTI_SEND_ON_CHANNELS message on the strict channel %x", chId);
            continue;
        }
        onChannelMessage(chId, body.msgType, body.data, false);
    }
}

void WdqkConnection::handleEncryptChannelRequest(WdqkMsg& message)
{
    WdqkTransCnl* c = channel(message.chId());
    if (!c)
        return;
    EncryptChannelBody body;
    if (!WdqkMsgEncryptCnlRequest::read(message, body))
        return;
    c->enc = EncData();
    c->enc.level = body.received.level;
    c->enc.received = std::move(body.received.received);
    std::uint16_t level = c->enc.level;
    if (EncMngr::instance().answerOffer(level, *c) != kEncOk)
        return;
    EncryptChannelBody answer;
    answer.encryption = &c->enc;
    WdqkMsgEncryptCnlResponse response(message.chId(), answer);
    sendMessage(response, c->priority);
    onChannelEncrypted(message.chId(), level);
}

void WdqkConnection::handleEncryptChannelResponse(WdqkMsg& message)
{
    WdqkTransCnl* c = channel(message.chId());
    if (!c)
        return;
    EncryptChannelBody body;
    if (!WdqkMsgEncryptCnlResponse::read(message, body))
        return;
    // The answer names the method chosen, at its level.
    c->enc.level = body.received.level;
    c->enc.received = std::move(body.received.received);
    std::uint16_t answered = body.received.level;
    const std::int32_t r = EncMngr::instance().completeNegotiation(answered, *c);
    if (r != kEncOk) {
        channelFailed(message.chId(), encryptionResultCode(r));
        return;
    }
    onChannelEncrypted(message.chId(), answered);
}

void WdqkConnection::handleSendTo(WdqkMsg& message)
{
    SendToBody body;
    if (!WdqkMsgSendTo::read(message, body))
        return;
    SendToReport report;
    report.reqId = body.reqId;
    report.sender = body.id;
    if (body.hasLoginInfo)
        report.sender = WdqkId{body.login.loginId, body.login.community};
    report.svcType = body.svcType;
    report.prType = body.prType;
    report.version = body.prVersion;
    report.msgType = body.msgType;
    report.data = body.data;
    trace().print("Got SEND_TO message. reqId=%x, svcType=%x, msgType=%x, from (%s), dataLen=%x", body.reqId,
                  body.svcType, body.msgType, report.sender.text().c_str(), body.data.length());
    onSendTo(report);
}

void WdqkConnection::handleSendToDenied(WdqkMsg& message)
{
    SendToDeniedBody body;
    if (!WdqkMsgSendToDenied::read(message, body))
        return;
    SendToReport report;
    report.reqId = body.reqId;
    report.sender = body.hasLoginInfo ? WdqkId{body.login.loginId, body.login.community} : body.id;
    report.reason = body.reason;
    trace().print("Got SEND_TO_DENIED message. reqId=%x, from (%s), reason=%x", body.reqId,
                  report.sender.text().c_str(), body.reason);
    onSendToDenied(report);
}

void WdqkConnection::handleMulticast(WdqkMsg& message)
{
    MulticastBody body;
    if (!WdqkMsgMulticast::read(message, body) || !body.deliverable())
        return;
    trace().print("Got MULTICAST message from %s. msgType=%x, dataLen=%x", body.sender.userId.c_str(), body.msgType,
                  body.data.length());
    onMulticast(body.sender, body.msgType, body.data);
}

void WdqkConnection::handlePrivacyList(WdqkMsg& message)
{
    SetPrivacyListBody body;
    if (!WdqkMsgSetPrivacyList::read(message, body))
        return;
    trace().print("Got SET_PRIVACY_LIST message");
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownPrivacy_.list = body.list;
        if (body.hasSecond)
            ownPrivacy_.second = body.second;
    }
    if (body.hasSecond) {
        const WdqkUserList added = WdqkUserList::difference(body.second, lastPrivacyUsers_);
        const WdqkUserList dropped = WdqkUserList::difference(lastPrivacyUsers_, body.second);
        lastPrivacyUsers_ = body.second;
        if (added.count() != 0)
            onPrivacyUsersAdded(added);
        if (dropped.count() != 0) {
            WdqkUserList kept, lost;
            if (body.list.exclude) {
                kept = WdqkUserList::difference(body.list, dropped);
                lost = WdqkUserList::unite(dropped, body.list);
            } else {
                kept = WdqkUserList::intersection(dropped, body.list);
                lost = WdqkUserList::difference(dropped, body.list);
            }
            if (kept.count() != 0)
                onPrivacyUsersKept(kept);
            if (lost.count() != 0)
                onPrivacyUsersDropped(lost);
        }
    }
    onMyPrivacyChanged(ownPrivacy_);
}

// The messages that set one field of the session, or report one value.
void WdqkConnection::handleSettings(WdqkMsg& message)
{
    switch (message.type()) {
    case kMsgSetStatus: {
        StatusBody body;
        if (!WdqkMsgSetStatus::read(message, body))
            return;
        {
            std::lock_guard<std::mutex> hold(ownLock_);
            ownStatus_ = body.status;
        }
        trace().print("Got SET_STATUS message. status=%x, %s", ownStatus_.type, ownStatus_.description.c_str());
        onMyStatusChanged(ownStatus_);
        return;
    }
    case kMsgSetPrivacyMode: {
        U16Body body;
        if (!WdqkMsgSetPrivacyMode::read(message, body))
            return;
        {
            std::lock_guard<std::mutex> hold(ownLock_);
            ownPrivacy_.type = body.value;
        }
        trace().print("Got SET_PRIVACY_MODE message. privMode=%x", body.value);
        onMyPrivacyModeChanged(body.value);
        return;
    }
    case kMsgSetPrivacyDenied: {
        U32Body body;
        if (!WdqkMsgSetPrivacyDenied::read(message, body))
            return;
        trace().print("Got SET_PRIVACY_DENIED message. reason=%x", body.value);
        onPrivacyDenied(body.value);
        return;
    }
    case kMsgSetUserName: {
        StringBody body;
        if (!WdqkMsgSetUserName::read(message, body))
            return;
        {
            std::lock_guard<std::mutex> hold(ownLock_);
            ownLogin_.userName = body.text;
        }
        trace().print("Got SET_USER_NAME message, userName=%s. ", body.text.c_str());
        onMyUserNameChanged(body.text);
        return;
    }
    case kMsgSetUserNameDenied: {
        U32Body body;
        if (!WdqkMsgSetUserNameDenied::read(message, body))
            return;
        trace().print("Got SET_USER_NAME_DENIED message, reason=0x%x. ", body.value);
        onUserNameDenied(body.value);
        return;
    }
    case kMsgSenseService: {
        U32Body body;
        if (!WdqkMsgSenseService::read(message, body))
            return;
        trace().print("Got SENSE_SERVICE message. svcType=%x", body.value);
        onServiceSensed(body.value);
        return;
    }
    case kMsgQueryCommunities: {
        QueryCommunitiesBody body;
        if (!WdqkMsgQueryCommunities::read(message, body))
            return;
        trace().print("Got QUERY_COMMUNITIES message. ");
        onCommunities(body.communities.strings());
        return;
    }
    case kMsgAdminMsg: {
        StringBody body;
        if (!WdqkMsgAdminMsg::read(message, body))
            return;
        trace().print("Got ADMIN_MSG message. msg=%.100s", body.text.c_str());
        onAdminMessage(body.text);
        return;
    }
    default:
        return;
    }
}

// --- the shared connection's listeners ---

namespace {

template <class List, class Call>
void toEach(List& list, Call call)
{
    list.each([&](auto& listener) {
        call(listener);
        return false;
    });
}

} // namespace

void PLYNConnection::onLoggedIn()
{
    toEach(connectionListeners_, [](PLYNBaseListener& l) { l.onLoggedIn(); });
}
void PLYNConnection::onLoggedOut(std::uint32_t reason)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onLoggedOut(reason); });
}
void PLYNConnection::onMyStatusChanged(const UserStatus& status)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onMyStatusChanged(status); });
}
void PLYNConnection::onMyPrivacyModeChanged(std::uint16_t mode)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onMyPrivacyModeChanged(mode); });
}
void PLYNConnection::onMyPrivacyChanged(const WdqkPrivacy& privacy)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onMyPrivacyChanged(privacy); });
}
void PLYNConnection::onPrivacyUsersAdded(const WdqkUserList& users)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onPrivacyUsersAdded(users); });
}
void PLYNConnection::onPrivacyUsersDropped(const WdqkUserList& users)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onPrivacyUsersDropped(users); });
}
void PLYNConnection::onPrivacyUsersKept(const WdqkUserList& users)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onPrivacyUsersKept(users); });
}
void PLYNConnection::onPrivacyDenied(std::uint32_t reason)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onPrivacyDenied(reason); });
}
void PLYNConnection::onMyUserNameChanged(const OzmiRcString& name)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onMyUserNameChanged(name); });
}
void PLYNConnection::onUserNameDenied(std::uint32_t reason)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onUserNameDenied(reason); });
}
void PLYNConnection::onSendTo(const SendToReport& report)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onSendTo(report); });
}
void PLYNConnection::onSendToDenied(const SendToReport& report)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onSendToDenied(report); });
}
void PLYNConnection::onServiceSensed(std::uint32_t svcType)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onServiceSensed(svcType); });
}
void PLYNConnection::onCommunities(const std::vector<OzmiRcString>& communities)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onCommunities(communities); });
}
void PLYNConnection::onAdminMessage(const OzmiRcString& text)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onAdminMessage(text); });
}
void PLYNConnection::onMulticast(const WdqkLoginInfo& sender, std::uint16_t msgType, const OzmiOpaque& data)
{
    toEach(connectionListeners_, [&](PLYNBaseListener& l) { l.onMulticast(sender, msgType, data); });
}
void PLYNConnection::onChannelAccepted(const ChannelReport& report)
{
    toEach(channelListeners_, [&](PLYNChannelListener& l) { l.onChannelAccepted(report); });
}
void PLYNConnection::onChannelDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data)
{
    toEach(channelListeners_, [&](PLYNChannelListener& l) { l.onChannelDestroyed(chId, reason, data); });
}
void PLYNConnection::onChannelCreated(const ChannelReport& report)
{
    toEach(channelListeners_, [&](PLYNChannelListener& l) { l.onChannelCreated(report); });
}
void PLYNConnection::onChannelMessage(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data,
                                      bool encrypted)
{
    toEach(channelListeners_, [&](PLYNChannelListener& l) { l.onChannelMessage(chId, msgType, data, encrypted); });
}

// The first listener that accepts outright ends the vote.
void PLYNConnection::onChannelRequested(ChannelRequest& request)
{
    channelListeners_.each([&](PLYNChannelListener& l) {
        l.onChannelRequested(request);
        return request.answered && request.acceptCode == 0;
    });
}

} // namespace prly
