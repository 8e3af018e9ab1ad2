// server/repository/holdfast/objhf/itemguard.cpp — a user's right on an item,
// and a check-out for the length of a change.
//
// The repository tests a user's right on every item call; this layer asks it
// the same question before the administrator connection does work for the
// user, which the repository would otherwise allow.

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
    return repository->authorization().holdsOnItem(item->pid().itemId, privilege);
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
