// server/repository/holdfast/objhf/itemguard.h — what guards work on an
// item: the user's right, tested before the administrator connection does
// work for him, and a check-out for the length of a change.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include <string>
#include <utility>

namespace objhf {

// Privileges of the repository that the operations test.
inline constexpr const char* kPrivilegeItemRead = "ItemRead";
inline constexpr const char* kPrivilegeItemUpdate = "ItemUpdate";
inline constexpr const char* kPrivilegeItemDelete = "ItemDelete";

// Whether the connection's user holds the privilege on the stored item: his
// privilege set must hold it, and the item's access-control list must grant
// it to him, a group of his or the public (an item without a list, or a user
// holding "UserACLOwner", needs only the first). The repository answers.
bool userHoldsItemPrivilege(const hf::ItemPtr& item, const char* privilege, HfConnection* connection);

// The name of the item's access-control list; empty when it has none.
std::string itemAclName(const hf::ItemPtr& item, HfConnection* connection);

// Checks the item out for the length of a change unless it is checked out
// already; releases (without storing) only the check-out it took.
class ItemCheckOut {
public:
    explicit ItemCheckOut(hf::ItemPtr item, const char* releaseTrace = "Checkin document");
    // Takes over the check-out that the item's read took (taken), or none.
    ItemCheckOut(hf::ItemPtr item, bool taken, const char* releaseTrace)
        : item_(std::move(item)), releaseTrace_(releaseTrace), taken_(taken)
    {
    }
    ~ItemCheckOut() { release(); }
    ItemCheckOut(const ItemCheckOut&) = delete;
    ItemCheckOut& operator=(const ItemCheckOut&) = delete;
    // Releases now; a refusal is traced and ignored.
    void release();
    // The check-out ended with the item's update (which checked it in).
    void checkedIn() { taken_ = false; }
    bool taken() const { return taken_; }

private:
    hf::ItemPtr item_;
    const char* releaseTrace_;
    bool taken_ = false;
};

}  // namespace objhf
