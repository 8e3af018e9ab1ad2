// server/repository/holdfast/objhf/itemguard.cpp — a user's right on an item,
// and a check-out for the length of a change.
//
// The repository keeps an item's access-control list but leaves testing it to
// its callers; this layer tests it wherever it would otherwise do work for the
// user on the administrator connection.

#include "server/repository/holdfast/objhf/itemguard.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace objhf {

namespace {

std::optional<hf::AclDef> aclOfItem(const hf::ItemPtr& item, hf::Authorization& authorization)
{
    const hf::Value code = item->property(hf::kAclCodeProperty);
    if (code.isNull() || code.asLong() == 0)
        return std::nullopt;
    for (const auto& name : authorization.aclNames())
        if (auto acl = authorization.acl(name); acl && acl->code == code.asLong())
            return acl;
    return std::nullopt;
}

bool setHolds(hf::Authorization& authorization, const std::string& setName, const char* privilege)
{
    auto set = authorization.privilegeSet(setName);
    return set && std::find(set->privileges.begin(), set->privileges.end(), privilege) != set->privileges.end();
}

}  // namespace

std::string itemAclName(const hf::ItemPtr& item, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository || !item)
        return {};
    auto authorization = repository->authorization();
    auto acl = aclOfItem(item, authorization);
    return acl ? acl->name : std::string();
}

bool userHoldsItemPrivilege(const hf::ItemPtr& item, const char* privilege, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository || !item || !privilege)
        return false;
    const std::string user = repository->userName();
    auto authorization = repository->authorization();
    std::vector<std::string> own;
    for (const auto& p : authorization.privilegesOfUser(user))
        own.push_back(p.name);
    auto holds = [&](const char* name) { return std::find(own.begin(), own.end(), name) != own.end(); };
    if (!holds(privilege))
        return false;
    auto acl = aclOfItem(item, authorization);
    if (!acl || holds(kPrivilegeAclOwner))
        return true;
    const std::vector<std::string> groups = repository->users().groupsOfUser(user);
    for (const auto& rule : acl->rules) {
        const bool applies =
            rule.patronType == hf::kPatronPublic ||
            (rule.patronType == hf::kPatronUser && rule.patron == user) ||
            (rule.patronType == hf::kPatronGroup && std::find(groups.begin(), groups.end(), rule.patron) != groups.end());
        if (applies && setHolds(authorization, rule.privilegeSet, privilege))
            return true;
    }
    return false;
}

ItemCheckOut::ItemCheckOut(hf::ItemPtr item, const char* releaseTrace)
    : item_(std::move(item)), releaseTrace_(releaseTrace)
{
    if (!item_->isCheckedOut()) {
        item_->checkOut();
        taken_ = true;
    }
}

void ItemCheckOut::release()
{
    if (!taken_)
        return;
    taken_ = false;
    plat::traceDetail(traceLog(), releaseTrace_);
    try {
        item_->checkIn();
    } catch (const hf::Exception& e) {
        plat::tracef(traceLog(), plat::kTraceDetail, "YRException while checking in document: %s", e.what());
    }
}

}  // namespace objhf
