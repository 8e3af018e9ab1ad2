// messaging/community/services.h — the services the community server runs
// itself, and what the server offers them: its logged-in sessions, each
// session's login as the server recorded it and its status, and sending a
// message to a session.
//
// A channel a client opens toward the server itself (an empty target id) and
// a one-time message sent to it are offered to each service in turn until one
// takes it; a service hears when a session logs in, changes its status or
// its privacy list and goes. Everything runs on the server's one thread.
#pragma once

#include "messaging/toolkit/wdqkmsg.h"

#include <memory>
#include <string>
#include <vector>

namespace qancommunity {

// A session of the server, as its services see it.
struct ServerSession {
    virtual ~ServerSession() = default;
};

class ServerHost {
public:
    virtual ~ServerHost() = default;
    virtual std::vector<ServerSession*> sessions() = 0;   // logged in and not closed
    virtual const prly::WdqkLoginInfo& login(const ServerSession& s) = 0;
    virtual const prly::UserStatus& status(const ServerSession& s) = 0;
    // Whether the owner's privacy list lets the watcher's user see the
    // owner's presence (a user's own sessions always see each other).
    virtual bool shows(const ServerSession& owner, const ServerSession& watcher) = 0;
    // The watcher asks to see the user's presence (he began to watch him
    // while every session of the user hides from him), or asks no more.
    virtual void askToSee(const ServerSession& watcher, const prly::OzmiRcString& user) = 0;
    virtual void stopAsking(const ServerSession& watcher, const prly::OzmiRcString& user) = 0;
    virtual void send(ServerSession& s, const prly::WdqkMsg& message) = 0;
    // The data home's folder of the server's files.
    virtual std::string folder() = 0;
};

class ServerService {
public:
    enum class Change { LoggedIn, Status, Privacy, Gone };
    virtual ~ServerService() = default;
    // True when the service took (and answered) the channel.
    virtual bool channelCreated(ServerSession&, const prly::CreateChannelBody&) { return false; }
    // A message or the end of a channel the service took.
    virtual bool channelMessage(ServerSession&, std::uint32_t, std::uint16_t, const prly::OzmiOpaque&) { return false; }
    virtual bool channelDestroyed(ServerSession&, std::uint32_t) { return false; }
    virtual bool sendTo(ServerSession&, const prly::SendToBody&) { return false; }
    virtual void sessionChanged(ServerSession&, Change) {}
};

// The server accepts a channel offered to it: the acceptance names the
// server and carries the service's data.
void acceptChannel(ServerHost& host, ServerSession& s, const prly::CreateChannelBody& offer, std::uint32_t version,
                   const prly::OzmiOpaque& data = prly::OzmiOpaque());
// A message on a channel the server accepted: the bytes written into body.
void sendOnChannel(ServerHost& host, ServerSession& s, std::uint32_t chId, std::uint16_t type,
                   const prly::OzmiNdr& body);

// The attribute store of the accounts, kept in the data home.
std::unique_ptr<ServerService> makeStorageService(ServerHost& host);
// Who watches whom: status and attributes of the users watched.
std::unique_ptr<ServerService> makeAwarenessService(ServerHost& host, std::uint32_t inlineLimit);

} // namespace qancommunity
