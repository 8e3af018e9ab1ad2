// server/repository/brixom/session.cpp — repositories, logons and rights.

#include "server/repository/brixom/internal.h"

#include "platform/module.h"
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace brx::detail {
namespace {

constexpr const char* kRepositoriesFolder = "repositories";
constexpr const char* kDatabaseName = "repository.db";
// Counted in bytes, as string_view::size() counts.
constexpr std::size_t kMaxRepositoryName = 64;
constexpr const char* kAdminGroup = "Administrators";
constexpr const char* kGeneralGroup = "Users";
constexpr const char* kDefaultClass = "Document";

// Description states the seed sets (bit n-1 of a description's states: state n).
constexpr int kStateReadOnly = 8;
constexpr int kStateSystemProperty = 13;
struct SeededSystemProperty {
    const char* name;
    const char* label;
    int size;
};
// Both names are also fixed columns of the document search in sqlsearch.cpp, so a search reads
// them from brx_version and brx_document, not from brx_value.
constexpr SeededSystemProperty kDescribedSystemProperties[] = {
    {"brxVerFileName", "File Name", 260},
    {"brxDocCurVerNum", "Version", 9},
};

// The name becomes one folder below the repositories folder, so no path separator may pass, and a
// leading dot is refused, which rules out "." and "..". "Main-2" passes; "a/b", ".x" and an empty
// name do not.
bool validRepositoryName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxRepositoryName || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

bool sameText(std::string_view a, std::string_view b) { return a == b; }

// Holds the logons weakly: the registry keeps no session alive, so an entry may be expired and
// must be locked before use. The mutex guards the list.
struct LogonRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<Session>> sessions;
};
LogonRegistry& logons()
{
    static LogonRegistry* registry = new LogonRegistry;   // kept for the life of the process
    return *registry;
}

// Runs inside the caller's write transaction. The order follows the foreign keys: groups and user
// before the membership, a description before its choices, and the object row before the custom
// row, values and permissions that refer to it.
void seedRepository(sql::Store& store, const CreateSettings& settings)
{
    const std::int64_t admins = store.insertGroup(kAdminGroup);
    const std::int64_t users = store.insertGroup(kGeneralGroup);
    sql::UserRow admin;
    admin.name = settings.adminUser;
    admin.fullName = "Administrator";
    admin.passwordHash = hashPassword(settings.adminPassword);
    const std::int64_t adminId = store.insertUser(admin);
    store.addMember(admins, adminId);
    store.addMember(users, adminId);
    store.setLibraryProperty(kAdminGroupProperty, kAdminGroup);
    store.setLibraryProperty(kGeneralGroupProperty, kGeneralGroup);
    store.setLibraryProperty(kAccessDomainProperty, "0");

    sql::DescriptionRow name;
    name.name = "brxName";
    name.label = "Name";
    name.size = 254;
    name.states = 1u << 0;   // state 1: a list of values (those in use)
    name.choicesInUse = true;
    store.insertDescription(name);
    sql::DescriptionRow cls;
    cls.name = "brxDocType";
    cls.label = "Class";
    cls.size = 64;
    cls.states = 1u << 0;
    const std::int64_t clsId = store.insertDescription(cls);
    store.addChoice(clsId, {kDefaultClass, kDefaultClass});
    // The repository's own properties that callers read from a document's
    // profile: described as system properties (state 13) that only the
    // repository sets (state 8), for every class.
    for (const auto& [property, label, size] : kDescribedSystemProperties) {
        sql::DescriptionRow system;
        system.name = property;
        system.label = label;
        system.size = size;
        // States 8 and 13 become bits 7 and 12: 128 + 4096 = 4224.
        system.states = (1u << (kStateReadOnly - 1)) | (1u << (kStateSystemProperty - 1));
        store.insertDescription(system);
    }

    // The default document class, as the document classes' control object
    // says it: the text between its second and third colon.
    const std::int64_t control = store.nextObjectId();
    // In a new store the number counter stands at 1, so the control object gets id 1.
    store.insertObject(control, kTypeCustomObject, settings.adminUser, nowText());
    store.insertCustom({control, "KELDROPG", "DOCTYPE", "DOCTYPE_CONTROL_OBJECT", "KELDROPG^DOCTYPE^DOCTYPE_CONTROL_OBJECT"});
    store.setValues(control, {{"brxCustObjText1", {std::string("DOCTYPE:CONTROL:") + kDefaultClass}}});
    // The administrator named in the settings owns the object and so has full rights; members of
    // the general group may only read it.
    store.setPermissions(control, {{kGeneralGroup, kTypeGroup, kLevelView}});
}

}  // namespace

// Only builds the path: it neither looks for the folder nor creates it.
std::filesystem::path repositoryFolderOf(std::string_view name)
{
    if (!validRepositoryName(name))
        refuse(E_INVALIDARG, "not a repository name: " + std::string(name));
    return std::filesystem::path(plat::dataHome()) / kRepositoriesFolder / std::string(name);
}

// Reads the user's rows in one transaction, checks the logon, settles the group the session acts
// in, cleans the content folder and registers the session last, so a refused logon never gets into
// the registry.
std::shared_ptr<Session> Session::logon(const std::string& repository, const std::optional<std::string>& user,
                                        const std::optional<std::string>& password,
                                        const std::optional<std::string>& group, LONG option)
{
    // A malformed name is answered just like a missing repository, before repositoryFolderOf()
    // could refuse it with E_INVALIDARG.
    if (!validRepositoryName(repository))
        refuse(BRX_E_LOGON_REFUSED, "no repository " + repository);
    const auto folder = repositoryFolderOf(repository);
    const auto database = folder / kDatabaseName;
    if (!std::filesystem::exists(database))
        refuse(BRX_E_LOGON_REFUSED, "no repository " + repository);
    std::shared_ptr<Session> s(new Session);
    s->repository_ = repository;
    s->folder_ = folder;
    s->store_ = sql::Store::open(database, false);
    auto& store = *s->store_;

    std::optional<sql::UserRow> row;
    std::vector<sql::GroupRow> memberOf;
    std::string adminGroup;
    // User, groups and administrators' group are read together so that they fit each other. The
    // password is checked only after this transaction. An unknown option leaves row empty and is
    // refused below.
    s->transaction(false, [&] {
        if (option == kLogonAsCaller) {
            // The account the process runs as, never a name the caller sends.
            row = store.user(plat::loginUserName());
            // Without a password, only users whose row has networkLogon set get through; any other
            // is treated as if not found.
            if (row && !row->networkLogon)
                row.reset();
        } else if (option == kLogonWithPassword) {
            row = user ? store.user(*user) : std::nullopt;
        }
        if (row)
            memberOf = store.groupsOfUser(row->id);
        adminGroup = store.libraryProperty(kAdminGroupProperty).value_or("");
    });
    if (option == kLogonWithPassword) {
        // Unknown users are checked against a dummy hash: both refusals cost the same.
        const bool ok = verifyLogonPassword(row ? row->passwordHash : dummyPasswordHash(), password.value_or(""), repository) && row;
        // A missing password was checked as an empty text, so it is refused here even if the empty
        // text matched.
        if (!ok || !password)
            refuse(BRX_E_LOGON_REFUSED, "wrong user name or password");
    } else if (option != kLogonAsCaller) {
        refuse(E_INVALIDARG, "no such logon option");
    } else if (!row) {
        refuse(BRX_E_LOGON_REFUSED, "this account may not log on without a password");
    }
    s->user_ = row->name;
    s->userId_ = row->id;
    s->passwordLogon_ = option == kLogonWithPassword;
    auto isMember = [&](const std::string& g) {
        return std::any_of(memberOf.begin(), memberOf.end(), [&](const sql::GroupRow& r) { return sameText(r.name, g); });
    };
    if (group && !group->empty()) {
        // A logon with a group acts in that group alone.
        if (!isMember(*group))
            refuse(BRX_E_GROUP_REFUSED, "not a member of the group " + *group);
        s->group_ = *group;
        s->groups_ = {*group};
    } else {
        for (const auto& g : memberOf)
            s->groups_.push_back(g.name);
        // The administrators' group wins; otherwise the first group by name, since groupsOfUser()
        // sorts them. A member of Sales and Users acts in Sales; a user with no group gets an
        // empty name.
        s->group_ = isMember(adminGroup) ? adminGroup : memberOf.empty() ? std::string() : memberOf.front().name;
    }
    // Judged by the session's groups, not by all memberships: an administrator who logs on with
    // the group Users is no administrator in this session.
    s->administrator_ = !adminGroup.empty() && std::find(s->groups_.begin(), s->groups_.end(), adminGroup) != s->groups_.end();

    std::filesystem::create_directories(s->contentFolder());
    // The callback names the content files that some version still refers to; these are the ones
    // to keep.
    cleanContentFolder(folder, [&] {
        std::set<std::string> keep;
        s->transaction(false, [&] {
            for (auto& f : store.contentFiles())
                keep.insert(std::move(f));
        });
        return keep;
    });
    registerLogon(s);
    return s;
}

// A second session with the same identity and rights but its own database connection, without
// another password check. It is not registered here, so findLogon() does not return it and
// liveLibraryCount() does not count it.
std::shared_ptr<Session> Session::alongside(const Session& other)
{
    std::shared_ptr<Session> s(new Session);
    s->repository_ = other.repository_;
    s->user_ = other.user_;
    s->userId_ = other.userId_;
    s->group_ = other.group_;
    s->administrator_ = other.administrator_;
    s->passwordLogon_ = other.passwordLogon_;
    s->groups_ = other.groups_;
    s->folder_ = other.folder_;
    s->store_ = sql::Store::open(other.folder_ / kDatabaseName, false);
    return s;
}

// Administrators and the owner have full rights whatever the permission rows say. For others the
// highest matching row counts: a user row of level 1 and a group row of level 3 give 3. No
// matching row gives kLevelNone.
int Session::levelOn(const sql::ObjectRow& object)
{
    if (administrator_ || object.owner == user_)
        return kLevelFull;
    int level = kLevelNone;
    for (const auto& p : store_->permissions(object.id)) {
        const bool mine = (p.granteeType == kTypeUser && p.grantee == user_) ||
                          (p.granteeType == kTypeGroup &&
                           std::find(groups_.begin(), groups_.end(), p.grantee) != groups_.end());
        if (mine)
            level = std::max(level, p.level);
    }
    return level;
}

// Fetches the object and checks the right in one step. A missing object is reported before rights
// are looked at. The text in what completes the sentence "may not ...".
sql::ObjectRow Session::require(std::int64_t objectId, int level, const char* what)
{
    auto object = store_->object(objectId);
    if (!object)
        refuse(BRX_E_NOT_FOUND, std::string("no object ") + std::to_string(objectId));
    if (levelOn(*object) < level)
        refuse(E_ACCESSDENIED, std::string("the user ") + user_ + " may not " + what);
    return *object;
}

void Session::requireAdministrator(const char* what) const
{
    if (!administrator_)
        refuse(E_ACCESSDENIED, std::string("only an administrator may ") + what);
}

void registerLogon(const std::shared_ptr<Session>& session)
{
    auto& r = logons();
    std::lock_guard lock(r.mutex);
    // Expired entries are dropped at each new logon, which keeps the list from growing without
    // end.
    r.sessions.erase(std::remove_if(r.sessions.begin(), r.sessions.end(), [](const auto& w) { return w.expired(); }),
                     r.sessions.end());
    r.sessions.push_back(session);
}

// Returns the earliest registered logon that is still alive, or null. The returned pointer keeps
// that session alive for the caller.
std::shared_ptr<Session> findLogon(const std::string& repository, const std::string& user)
{
    auto& r = logons();
    std::lock_guard lock(r.mutex);
    for (const auto& w : r.sessions)
        if (auto s = w.lock(); s && s->repository() == repository && s->user() == user)
            return s;
    return nullptr;
}

// Expired entries may still be in the list, so they are left out of the count rather than removed.
LONG liveLibraryCount()
{
    auto& r = logons();
    std::lock_guard lock(r.mutex);
    return static_cast<LONG>(std::count_if(r.sessions.begin(), r.sessions.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace brx::detail

namespace brx {

CreateSettings CreateSettings::fromEnvironment()
{
    CreateSettings s;
    s.adminUser = "admin";
    // An empty variable counts as unset, so the name stays "admin".
    if (const char* u = std::getenv("QAN_BRIXOM_ADMIN_USER"); u && *u)
        s.adminUser = u;
    // With no variable adminPassword keeps its default; createRepository() refuses an empty one.
    if (const char* p = std::getenv("QAN_BRIXOM_ADMIN_PASSWORD"))
        s.adminPassword = p;
    return s;
}

HRESULT createRepository(std::string_view name, const CreateSettings& settings) noexcept
{
    return detail::guarded(IID_IBrxLibrary, [&] {
        const auto folder = detail::repositoryFolderOf(name);
        if (settings.adminUser.empty() || settings.adminPassword.empty())
            detail::refuse(E_INVALIDARG, "a new repository needs its administrator's name and password");
        // Must stay the same name as kDatabaseName, which logon() looks for.
        const auto database = folder / "repository.db";
        if (std::filesystem::exists(database))
            detail::refuse(BRX_E_EXISTS, "the repository " + std::string(name) + " exists");
        std::filesystem::create_directories(folder / "content");
        // Built under a temporary name, so that a repository is there whole or not at all.
        const auto building = folder / "repository.new";
        std::error_code ec;
        // Clears what an interrupted creation left behind. A file that is not there is no error,
        // and a failed removal is not reported here.
        std::filesystem::remove(building, ec);
        {
            // The block closes the store before the rename: closing the last connection folds
            // SQLite's write-ahead log into the file, so one file is all there is to move.
            // Store::open() commits the schema in a transaction of its own, so until the commit
            // below the file has tables but no seed.
            auto store = sql::Store::open(building, true);
            sql::Store::Transaction tx(*store, true);
            detail::seedRepository(*store, settings);
            tx.commit();
        }
        // Only now does logon() find the repository.
        std::filesystem::rename(building, database);
    });
}

}  // namespace brx
