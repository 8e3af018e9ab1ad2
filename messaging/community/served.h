// messaging/community/served.h — the channels the community server serves
// itself (a channel addressed to no user): each kind is a service type with
// a handler that answers the messages sent on it.
#pragma once

#include "messaging/toolkit/ozmistr.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace community {

// The session that opened the channel, as this server recorded its login.
struct ServedSession {
    std::string userId;
    std::string community;
};

struct ServedAnswer {
    std::uint16_t msgType;
    std::string body;
};

struct ServedService {
    std::uint32_t svcType;
    // One message on a served channel; what it answers goes back on it.
    void (*received)(const ServedSession& from, std::uint16_t msgType, const prly::OzmiOpaque& body,
                     std::vector<ServedAnswer>& answers);
};

// The server's data: its folder under the data home and its accounts' names.
std::filesystem::path communityFolder();
std::vector<std::string> accountNames();

// Name resolution from the accounts and the groups file.
extern const ServedService kServedResolve;

} // namespace community
