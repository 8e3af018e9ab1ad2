// messaging/community/cmtyresolve.cpp — the community server's name
// resolution: a name is looked up among the accounts (users) and in the
// groups file of the data home (served.h). A name matches, without regard to
// ASCII letter case, the account of that name and every group whose id or
// display name it is. A name that is empty, longer than 255 bytes or holds
// control characters is refused with its own record code; a request that
// cannot be read fails as a whole.

#include "messaging/community/served.h"

#include "messaging/services/lookup/wdqlookup.h"
#include "messaging/toolkit/ozmindr.h"

#include <strings.h>


namespace community {

namespace {

using namespace prly;

constexpr std::uint32_t kNameRefused = 0x80000001u;
constexpr std::uint32_t kRequestRefused = 0x80010000u;

bool sameName(const std::string& a, const OzmiRcString& b)
{
    return a.size() == b.length() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool usable(const OzmiRcString& name)
{
    if (name.length() == 0 || name.length() > 255)
        return false;
    for (std::uint32_t i = 0; i < name.length(); ++i)
        if (static_cast<unsigned char>(name.at(i)) < 0x20 || name.at(i) == 0x7F)
            return false;
    return true;
}

WdqResolveInfo match(const std::string& id, const std::string& name, std::uint32_t type)
{
    WdqResolveInfo info;
    info.id.id = OzmiRcString(id.c_str(), static_cast<std::int64_t>(id.size()));
    info.name = OzmiRcString(name.c_str(), static_cast<std::int64_t>(name.size()));
    info.type = type;
    return info;
}

void resolve(const ServedSession&, std::uint16_t msgType, const OzmiOpaque& body, std::vector<ServedAnswer>& answers)
{
    if (msgType != kResolveMessage)
        return;
    OzmiNdr r(body.length(), body.data());
    std::uint32_t reqId = 0, options = 0;
    std::vector<OzmiRcString> names;
    std::vector<WdqResolveMatches> records;
    std::uint32_t code = 0;
    if (!readResolveRequest(r, reqId, names, options)) {
        code = kRequestRefused;
    } else {
        const std::vector<std::string> accounts = options & kResolveUsers ? accountNames() : std::vector<std::string>{};
        const std::vector<ServedGroup> groups = options & kResolveGroups ? readGroups() : std::vector<ServedGroup>{};
        for (const OzmiRcString& name : names) {
            WdqResolveMatches record;
            record.name = name;
            if (!usable(name)) {
                record.code = kNameRefused;
                records.push_back(std::move(record));
                continue;
            }
            for (const std::string& account : accounts)
                if (sameName(account, name))
                    record.matches.push_back(match(account, account, WdqResolveInfo::User));
            for (const ServedGroup& group : groups)
                if (sameName(group.id, name) || sameName(group.name, name))
                    record.matches.push_back(match(group.id, group.name, WdqResolveInfo::Group));
            records.push_back(std::move(record));
        }
    }
    WdqkNdr w;
    writeResolveAnswer(w, reqId, code, records);
    answers.push_back({kResolveMessage, std::string(reinterpret_cast<const char*>(w.data()), w.offset())});
}

} // namespace

const ServedService kServedResolve{prly::kResolveService, resolve};

} // namespace community
