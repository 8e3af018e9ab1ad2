// server/repository/holdfast/admin.cpp — users and groups, authorization,
// resource managers and storage collections.

#include "server/repository/holdfast/password.h"
#include "server/repository/holdfast/session.h"

namespace hf {

using detail::Session;
using sql::MemberKind;
using sql::NamedKind;

namespace {

[[noreturn]] void adminMissing(const std::string& what) { detail::throwMissing(what, "Administration"); }
[[noreturn]] void adminExists(const std::string& what) { detail::throwExists(what, "Administration"); }
void checkAdminName(std::string_view name) { detail::checkDefinitionName(name, "Administration"); }

// One changing call. Users, groups and access lists decide what a reader
// may read, so a change to them is a change of the definitions' generation
// too: what a reader kept under the generation is read again.
template <typename Body>
void writing(Session& s, Body body)
{
    // An exception out of body, such as one from adminMissing, skips both definitionsChanged and
    // commit, so tx goes out of scope uncommitted. Callers rely on this: addGroup, updateGroup and
    // updateAcl write a row first and resolve the names it refers to afterwards.
    sql::Store::Transaction tx(s.store(), true);
    body(s.store());
    s.definitionsChanged();
    tx.commit();
}

// An empty name means no set and gives nullopt, while a name that no set has throws. addUser and
// updateUser store the nullopt as a user without a set; ruleRows refuses it.
std::optional<std::int64_t> privsetId(sql::Store& store, const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    auto set = store.named(NamedKind::PrivilegeSet, name);
    if (!set)
        adminMissing("privilege set " + name);
    return set->id;
}

// The definition handed out carries no password hash. A user without a set, or whose set has no
// row, gets an empty privilegeSet, which privsetId reads as none when the definition comes back
// through updateUser.
UserDef toDef(sql::Store& store, const sql::UserRow& r)
{
    UserDef d{r.name, r.description, r.dn, r.altName, {}};
    if (r.privsetId)
        if (auto set = store.namedById(NamedKind::PrivilegeSet, *r.privsetId))
            d.privilegeSet = set->name;
    return d;
}

// Ids come in the order of the names, and a name given twice gives its id twice. The first unknown
// name throws, so addGroup and updateGroup refuse the whole change rather than store part of the
// members.
std::vector<std::int64_t> userIds(sql::Store& store, const std::vector<std::string>& names)
{
    std::vector<std::int64_t> out;
    for (const auto& n : names) {
        auto u = store.user(n);
        if (!u)
            adminMissing("user " + n);
        out.push_back(u->id);
    }
    return out;
}

// Serves privilege sets and privilege groups alike: owner is the id of one or the other, and kind
// must match it. A member id without a privilege row is left out.
std::vector<std::string> privilegeNames(sql::Store& store, MemberKind kind, std::int64_t owner)
{
    std::vector<std::string> out;
    for (auto id : store.members(kind, owner))
        if (auto p = store.namedById(NamedKind::Privilege, id))
            out.push_back(p->name);
    return out;
}

std::vector<std::string> names(sql::Store& store, NamedKind kind)
{
    std::vector<std::string> out;
    for (const auto& r : store.namedList(kind))
        out.push_back(r.name);
    return out;
}

// A list's rules decide who reaches the items that name it, so changing a
// list needs "UserAdmin". The one exception is a list the connection added
// itself and that nothing uses yet: its creator may still give it its rules
// and its final name.
void requireAclChange(Session& s, sql::Store& store, const sql::NamedRow& acl)
{
    // UserAdmin settles it for any list. Otherwise both halves must hold: once aclInUse finds the
    // list in use, its creator needs UserAdmin too. Callers ask this inside writing(), before they
    // change the list.
    if (s.userHasPrivilege(detail::kPrivilegeUserAdmin) || (s.addedAcl(acl.id) && !store.aclInUse(acl.id, acl.name)))
        return;
    throw Exception(kErrNotAuthorized, "the user " + s.user() + " may not change the access-control list " + acl.name, 0,
                    "Administration");
}

// Throws where Authorization::acl answers nullopt. updateAcl has its own look-up, as it may find
// the list by code.
sql::NamedRow requireAcl(sql::Store& store, std::string_view name)
{
    auto a = store.named(NamedKind::Acl, name);
    if (!a)
        adminMissing("access-control list " + std::string(name));
    return *a;
}

// Writes nothing itself: it gives one row per rule, in the same order, or throws at the first bad
// rule.
std::vector<sql::AclRuleRow> ruleRows(sql::Store& store, const std::vector<AclRule>& rules)
{
    std::vector<sql::AclRuleRow> out;
    for (const auto& r : rules) {
        // The patron types are tested as a range, so kPatronUser and kPatronPublic have to stay
        // the lowest and the highest of them.
        if (r.patronType < kPatronUser || r.patronType > kPatronPublic)
            throw Exception(kErrInvalidArgument, "unknown patron type", 0, "Administration");
        // privsetId has already thrown for an unknown name, so no set here means that the rule's
        // privilegeSet is empty. A rule without a set is refused, unlike a user without one.
        auto set = privsetId(store, r.privilegeSet);
        if (!set)
            adminMissing("privilege set");
        out.push_back({r.patron, r.patronType, *set});
    }
    return out;
}

}  // namespace

// ---- Users and groups --------------------------------------------------------------------

std::vector<UserDef> UserManagement::users()
{
    auto& store = session_->store();
    std::vector<UserDef> out;
    for (const auto& r : store.users())
        out.push_back(toDef(store, r));
    return out;
}

// An unknown name is an empty answer here, not an error as in groupsOfUser and the changing calls.
std::optional<UserDef> UserManagement::user(std::string_view name)
{
    auto& store = session_->store();
    auto r = store.user(name);
    return r ? std::optional<UserDef>(toDef(store, *r)) : std::nullopt;
}

// The name and password are checked and the hash is made before the write transaction opens, so
// bad input opens none and the hashing does not lengthen it. The privilege and the duplicate are
// checked inside it, together with the insert.
void UserManagement::addUser(const UserDef& def, std::string_view password)
{
    checkAdminName(def.name);
    if (password.empty())
        throw Exception(kErrInvalidArgument, "a user needs a password", 0, "Administration");
    std::string hash = detail::hashPassword(password);
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        if (store.user(def.name))
            adminExists("user " + def.name);
        // The fields go by position, the leading 0 filling the id. An unknown privilege set throws
        // from privsetId while the row is being built, before insertUser runs.
        store.insertUser({0, def.name, def.description, def.distinguishedName, def.otherName, hash,
                          privsetId(store, def.privilegeSet)});
    });
}

// def.name is the key, so this call cannot rename a user. The stored row is read and selected
// fields are overwritten, which leaves the id and the password hash as they were.
void UserManagement::updateUser(const UserDef& def)
{
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        auto r = store.user(def.name);
        if (!r)
            adminMissing("user " + def.name);
        r->description = def.description;
        r->dn = def.distinguishedName;
        r->altName = def.otherName;
        // An empty privilegeSet takes the user's set away: privsetId gives nullopt, and that is
        // stored.
        r->privsetId = privsetId(store, def.privilegeSet);
        store.updateUser(*r);
    });
}

// Takes no old password, unlike changePassword. A user may call it for himself; for another name
// it needs UserAdmin.
void UserManagement::setPassword(std::string_view name, std::string_view password)
{
    if (password.empty())
        throw Exception(kErrInvalidArgument, "a user needs a password", 0, "Administration");
    std::string hash = detail::hashPassword(password);
    writing(*session_, [&](sql::Store& store) {
        // Asked before the look-up, so a caller without the privilege gets the same refusal
        // whether the other name exists or not.
        if (name != session_->user())
            session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        auto r = store.user(name);
        if (!r)
            adminMissing("user " + std::string(name));
        r->passwordHash = hash;
        store.updateUser(*r);
    });
}

// UserAdmin lets the caller name another user, but does not replace the old password: that must
// match for an administrator as well.
void UserManagement::changePassword(std::string_view name, std::string_view oldPassword,
                                    std::string_view newPassword)
{
    if (newPassword.empty())
        throw Exception(kErrInvalidArgument, "a user needs a password", 0, "Administration");
    std::string hash = detail::hashPassword(newPassword);
    writing(*session_, [&](sql::Store& store) {
        if (name != session_->user())
            session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        // A missing user is not reported at once. verifyPassword stands first in the && below so
        // that it also runs for an empty r; with r tested first, an unknown name would skip it.
        // Both cases then end in the same kErrConnectRefused.
        auto r = store.user(name);
        // The same cost whether the user exists or not.
        const bool known = detail::verifyPassword(r ? r->passwordHash : detail::dummyHash(), oldPassword) && r;
        if (!known)
            throw Exception(kErrConnectRefused, "the old password is not the user's", kRcBadUserOrPassword,
                            "Administration");
        r->passwordHash = hash;
        store.updateUser(*r);
    });
}

void UserManagement::deleteUser(std::string_view name)
{
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        // Compared with the session's own user name, so however many users one session deletes,
        // the one it is logged on as is not among them.
        if (name == session_->user())
            throw Exception(kErrInvalidArgument, "a user cannot delete himself", 0, "Administration");
        auto r = store.user(name);
        if (!r)
            adminMissing("user " + std::string(name));
        // The items he holds would stay checked out to a name no one logs
        // in as, and no one could change them again.
        if (const std::int64_t held = store.checkOutsOf(name); held > 0)
            throw Exception(kErrDefinitionInUse,
                            "the user " + std::string(name) + " holds " + std::to_string(held) +
                                " item(s) checked out: they are checked in first",
                            0, "Administration");
        store.deleteUser(r->id);
    });
}

std::vector<std::string> UserManagement::groupNames() { return names(session_->store(), NamedKind::Group); }

// Members are stored as user ids and handed out as names; an id without a user row is left out.
std::optional<GroupDef> UserManagement::group(std::string_view name)
{
    auto& store = session_->store();
    auto g = store.named(NamedKind::Group, name);
    if (!g)
        return std::nullopt;
    GroupDef d{g->name, g->description, {}};
    for (auto id : store.members(MemberKind::GroupMember, g->id))
        if (auto u = store.userById(id))
            d.members.push_back(u->name);
    return d;
}

void UserManagement::addGroup(const GroupDef& def)
{
    checkAdminName(def.name);
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        if (store.named(NamedKind::Group, def.name))
            adminExists("group " + def.name);
        // The group goes in first because its members are stored under the id that insertNamed
        // returns. An unknown member makes userIds throw after the insert, and writing() then
        // commits neither.
        std::int64_t id = store.insertNamed(NamedKind::Group, {0, def.name, def.description});
        store.setMembers(MemberKind::GroupMember, id, userIds(store, def.members));
    });
}

// The name is the key and cannot be changed here. def.members is passed on as the whole
// membership, with no merging: to add eve to a group of ann and bob, the caller passes all three.
void UserManagement::updateGroup(const GroupDef& def)
{
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        auto g = store.named(NamedKind::Group, def.name);
        if (!g)
            adminMissing("group " + def.name);
        store.updateNamed(NamedKind::Group, {g->id, def.name, def.description});
        store.setMembers(MemberKind::GroupMember, g->id, userIds(store, def.members));
    });
}

// A group that is not there throws, so deleting the same group twice fails the second time.
void UserManagement::deleteGroup(std::string_view name)
{
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        auto g = store.named(NamedKind::Group, name);
        if (!g)
            adminMissing("group " + std::string(name));
        store.deleteNamed(NamedKind::Group, g->id);
    });
}

// An unknown user throws, so a caller can tell him from a known user with no groups, who gives an
// empty list.
std::vector<std::string> UserManagement::groupsOfUser(std::string_view userName)
{
    auto& store = session_->store();
    auto u = store.user(userName);
    if (!u)
        adminMissing("user " + std::string(userName));
    std::vector<std::string> out;
    for (auto id : store.groupsOfUser(u->id))
        if (auto g = store.namedById(NamedKind::Group, id))
            out.push_back(g->name);
    return out;
}

// ---- Authorization ----------------------------------------------------------------------------

std::vector<std::string> Authorization::aclNames() { return names(session_->store(), NamedKind::Acl); }

std::optional<AclDef> Authorization::acl(std::string_view name)
{
    auto& store = session_->store();
    auto a = store.named(NamedKind::Acl, name);
    if (!a)
        return std::nullopt;
    AclDef d{a->id, a->name, a->description, {}};
    for (const auto& r : store.aclRules(a->id)) {
        // A rule whose privilege set has no row stays in the answer with an empty set name.
        // ruleRows refuses an empty name, so such a definition cannot go back through updateAcl
        // unchanged.
        auto set = store.namedById(NamedKind::PrivilegeSet, r.privsetId);
        d.rules.push_back({r.patron, r.patronType, set ? set->name : std::string()});
    }
    return d;
}

std::int64_t Authorization::addAcl(const AclDef& def)
{
    checkAdminName(def.name);
    // Lives outside the lambda, which fills it in, because it is needed after the commit.
    std::int64_t id = 0;
    writing(*session_, [&](sql::Store& store) {
        if (store.named(NamedKind::Acl, def.name))
            adminExists("access-control list " + def.name);
        auto rules = ruleRows(store, def.rules);
        id = store.insertNamed(NamedKind::Acl, {0, def.name, def.description});
        store.setAclRules(id, rules);
        session_->definitionsChanged();   // item types name their list
    });
    // Told to the session after writing() has returned, hence after the commit, so a list whose
    // insert failed is not remembered. requireAclChange asks addedAcl about this id.
    session_->aclAdded(id);
    return id;
}

void Authorization::updateAcl(const AclDef& def)
{
    checkAdminName(def.name);
    writing(*session_, [&](sql::Store& store) {
        // Renaming needs the code: code 7 with name B finds list A by its 7 and gives it the name
        // B. With code 0 the name is the key, so the same definition looks for a list B and throws
        // if there is none.
        std::optional<sql::NamedRow> a =
            def.code != 0 ? store.namedById(NamedKind::Acl, def.code) : store.named(NamedKind::Acl, def.name);
        if (!a)
            adminMissing("access-control list " + def.name);
        requireAclChange(*session_, store, *a);
        // The duplicate test runs just for a changed name. Without this condition a plain update
        // would find the list itself under def.name and be refused.
        if (a->name != def.name) {
            if (store.named(NamedKind::Acl, def.name))
                adminExists("access-control list " + def.name);
            session_->definitionsChanged();   // item types name their list
        }
        store.updateNamed(NamedKind::Acl, {a->id, def.name, def.description});
        // The given rules stand for the whole list; addRule and deleteRule are the calls that keep
        // the others. A bad rule throws after updateNamed has run, and the new name is then not
        // committed either.
        store.setAclRules(a->id, ruleRows(store, def.rules));
    });
}

void Authorization::deleteAcl(std::string_view name)
{
    writing(*session_, [&](sql::Store& store) {
        const sql::NamedRow a = requireAcl(store, name);
        requireAclChange(*session_, store, a);
        store.deleteNamed(NamedKind::Acl, a.id);
        session_->definitionsChanged();
    });
}

void Authorization::addRule(std::string_view aclName, const AclRule& rule)
{
    writing(*session_, [&](sql::Store& store) {
        const sql::NamedRow acl = requireAcl(store, aclName);
        const sql::NamedRow* a = &acl;
        requireAclChange(*session_, store, acl);
        // setAclRules takes a list's rules as a whole, so adding one means reading them all,
        // appending and writing them all back, within the one transaction.
        auto rules = store.aclRules(a->id);
        // Patron and type together identify a rule. A user and a group both called sales can have
        // one each, while a second rule for the user sales is refused even if it names another
        // privilege set.
        for (const auto& r : rules)
            if (r.patron == rule.patron && r.patronType == rule.patronType)
                adminExists("a rule for " + rule.patron);
        // ruleRows gives one row for the one rule or throws, so front() has a row to return.
        auto added = ruleRows(store, {rule});
        rules.push_back(added.front());
        store.setAclRules(a->id, rules);
    });
}

void Authorization::deleteRule(std::string_view aclName, std::string_view patron)
{
    writing(*session_, [&](sql::Store& store) {
        const sql::NamedRow acl = requireAcl(store, aclName);
        const sql::NamedRow* a = &acl;
        requireAclChange(*session_, store, acl);
        std::vector<sql::AclRuleRow> kept;
        // Rules are matched by patron name alone, so those of a user and a group with the same
        // name go together. A patron without a rule is no error: the same rules are written back.
        for (const auto& r : store.aclRules(a->id))
            if (r.patron != patron)
                kept.push_back(r);
        store.setAclRules(a->id, kept);
    });
}

std::vector<PrivilegeDef> Authorization::privileges()
{
    std::vector<PrivilegeDef> out;
    for (const auto& r : session_->store().namedList(NamedKind::Privilege))
        out.push_back({r.id, r.name, r.description});
    return out;
}

std::optional<PrivilegeDef> Authorization::privilege(std::string_view name)
{
    auto r = session_->store().named(NamedKind::Privilege, name);
    return r ? std::optional<PrivilegeDef>(PrivilegeDef{r->id, r->name, r->description}) : std::nullopt;
}

std::vector<std::string> Authorization::privilegeSetNames() { return names(session_->store(), NamedKind::PrivilegeSet); }

std::optional<PrivilegeSetDef> Authorization::privilegeSet(std::string_view name)
{
    auto& store = session_->store();
    auto r = store.named(NamedKind::PrivilegeSet, name);
    if (!r)
        return std::nullopt;
    return PrivilegeSetDef{r->name, r->description, privilegeNames(store, MemberKind::PrivilegeSetMember, r->id)};
}

void Authorization::addPrivilegeSet(const PrivilegeSetDef& def)
{
    checkAdminName(def.name);
    writing(*session_, [&](sql::Store& store) {
        session_->requirePrivilege(detail::kPrivilegeUserAdmin);
        if (store.named(NamedKind::PrivilegeSet, def.name))
            adminExists("privilege set " + def.name);
        std::vector<std::int64_t> ids;
        // The names are resolved before the set is inserted, and each privilege must exist
        // already. An empty list is accepted and gives a set without privileges.
        for (const auto& p : def.privileges) {
            auto priv = store.named(NamedKind::Privilege, p);
            if (!priv)
                adminMissing("privilege " + p);
            ids.push_back(priv->id);
        }
        std::int64_t id = store.insertNamed(NamedKind::PrivilegeSet, {0, def.name, def.description});
        store.setMembers(MemberKind::PrivilegeSetMember, id, ids);
    });
}

std::vector<std::string> Authorization::privilegeGroupNames()
{
    return names(session_->store(), NamedKind::PrivilegeGroup);
}

// Shares its definition type with privilegeSet and differs in the two kinds passed to the store.
// They have to be changed together, or a group's id would be looked up among the sets' members.
std::optional<PrivilegeSetDef> Authorization::privilegeGroup(std::string_view name)
{
    auto& store = session_->store();
    auto r = store.named(NamedKind::PrivilegeGroup, name);
    if (!r)
        return std::nullopt;
    return PrivilegeSetDef{r->name, r->description, privilegeNames(store, MemberKind::PrivilegeGroupMember, r->id)};
}

// Reads the user's own privilege set; his groups and the access-control lists play no part.
// holdsOnItem answers for a single item.
std::vector<PrivilegeDef> Authorization::privilegesOfUser(std::string_view userName)
{
    auto& store = session_->store();
    auto u = store.user(userName);
    if (!u)
        adminMissing("user " + std::string(userName));
    std::vector<PrivilegeDef> out;
    // Having no set is a normal state, left by an empty privilegeSet in addUser or updateUser. The
    // dereference below depends on this return.
    if (!u->privsetId)
        return out;
    for (auto id : store.members(MemberKind::PrivilegeSetMember, *u->privsetId))
        if (auto p = store.namedById(NamedKind::Privilege, id))
            out.push_back({p->id, p->name, p->description});
    return out;
}

bool Authorization::holdsOnItem(std::string_view itemId, std::string_view privilege)
{
    // The item id is mapped to the code of its access-control list, and the session judges the
    // privilege against that. Without a code the answer is false, so the caller cannot tell an
    // unknown item from one he has no right to.
    const auto code = session_->store().itemAclCode(itemId);
    return code && session_->holdsOnItem(*code, privilege);
}

// ---- Resource managers and collections --------------------------------------------------------

std::vector<ResourceManagerDef> ResourceConfig::resourceManagers()
{
    std::vector<ResourceManagerDef> out;
    for (const auto& r : session_->store().namedList(NamedKind::ResourceManager))
        out.push_back({r.id, r.name, r.description});
    return out;
}

std::optional<ResourceManagerDef> ResourceConfig::resourceManager(std::string_view name)
{
    auto r = session_->store().named(NamedKind::ResourceManager, name);
    return r ? std::optional<ResourceManagerDef>(ResourceManagerDef{r->id, r->name, r->description}) : std::nullopt;
}

// Looks up by the id that resourceManagers() hands out as the first field, the same number that
// collections() takes.
std::optional<ResourceManagerDef> ResourceConfig::resourceManager(std::int64_t code)
{
    auto r = session_->store().namedById(NamedKind::ResourceManager, code);
    return r ? std::optional<ResourceManagerDef>(ResourceManagerDef{r->id, r->name, r->description}) : std::nullopt;
}

std::vector<CollectionDef> ResourceConfig::collections(std::int64_t resourceManager)
{
    std::vector<CollectionDef> out;
    for (const auto& r : session_->store().collections(resourceManager))
        out.push_back({r.code, r.rmCode, r.name});
    return out;
}

std::optional<CollectionDef> ResourceConfig::collection(std::int64_t resourceManager, std::string_view name)
{
    // Reads all collections of this one manager and compares names exactly, case included. The
    // match is returned as a copy, since the list ends with the loop.
    for (auto& c : collections(resourceManager))
        if (c.name == name)
            return c;
    return std::nullopt;
}

}  // namespace hf
