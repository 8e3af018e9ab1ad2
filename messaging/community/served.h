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
    std::uint32_t chId = 0;   // the served channel, this session's id of it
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
    // Whether a channel of it is accepted now (always, when not given).
    bool (*offered)() = nullptr;
    // The channel ended: what the service kept for it goes.
    void (*ended)(const ServedSession& from, std::uint32_t chId) = nullptr;
};

// The server's data: its folder under the data home and its accounts' names.
std::filesystem::path communityFolder();
std::vector<std::string> accountNames();

// The groups file, "community/groups" of the data home, one group a line:
//   id<TAB>display name[<TAB>member,member,...]
// (lines starting with '#' are notes).
struct ServedGroup {
    std::string id, name;
    std::vector<std::string> members;
};
std::vector<ServedGroup> readGroups();

// Name resolution from the accounts and the groups file.
extern const ServedService kServedResolve;

// What the start options change of the directories and group content.
struct DirectoryOptions {
    bool refused = false;             // --refuse-directory: the browse channel is not offered
    bool contentElsewhere = false;    // --group-content-elsewhere: group content answers "ask the directory"
};
DirectoryOptions& directoryOptions();

// The two directories (every account; the groups of the groups file), and
// the members of a group on the browse channel and on its own channel.
extern const ServedService kServedDirectory;
extern const ServedService kServedGroupContent;

} // namespace community
