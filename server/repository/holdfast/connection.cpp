// server/repository/holdfast/connection.cpp — repositories, log-on and new items.

#include "server/repository/holdfast/content.h"
#include "server/repository/holdfast/password.h"
#include "server/repository/holdfast/session.h"

#include "platform/filestamp.h"
#include "platform/winerror.h"
#include "platform/module.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

namespace hf {
namespace {

constexpr const char* kRepositoriesFolder = "repositories";
constexpr const char* kDatabaseName = "repository.db";
// Where a repository keeps its rows and files when that is not its folder.
constexpr const char* kSettingsName = "repository.conf";
constexpr std::size_t kMaxRepositoryName = 64;

// A repository name names one folder below repositories/: letters, digits,
// "_", "-" and "." only, not starting with ".".
bool validRepositoryName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxRepositoryName || name.front() == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

struct SeedPrivilege {
    const char* name;
    const char* description;
    bool clientEdit;
    bool clientRead;
};

constexpr SeedPrivilege kPrivileges[] = {
    {"ItemRead", "Read items", true, true},
    {"ItemAdd", "Add items", true, false},
    {"ItemUpdate", "Change items", true, false},
    {"ItemDelete", "Delete items", true, false},
    {"ItemCheckOut", "Check items out and in", true, false},
    {"DefinitionAdmin", "Change definitions", false, false},
    {"UserAdmin", "Manage users, groups and passwords", false, false},
    {"UserACLOwner", "Own access-control lists", false, false},
};

constexpr const char* kPartTypes[] = {"TLXANNOTATION", "TLXBASE", "TLXBASESTREAM", "TLXBASETEXT", "TLXNOTELOG"};

void seed(sql::Store& store, const CreateSettings& settings)
{
    using sql::NamedKind;
    std::int64_t all = store.insertNamed(NamedKind::PrivilegeSet, {0, "AllPrivs", "Every privilege"});
    std::int64_t edit = store.insertNamed(NamedKind::PrivilegeSet, {0, "ClientUserEdit", "Read and change items"});
    std::int64_t read = store.insertNamed(NamedKind::PrivilegeSet, {0, "ClientUserRead", "Read items"});
    std::int64_t itemGroup = store.insertNamed(NamedKind::PrivilegeGroup, {0, "ItemPrivs", "Privileges on items"});
    std::vector<std::int64_t> allIds, editIds, readIds, itemIds;
    for (const auto& p : kPrivileges) {
        std::int64_t id = store.insertNamed(NamedKind::Privilege, {0, p.name, p.description});
        allIds.push_back(id);
        if (p.clientEdit)
            editIds.push_back(id), itemIds.push_back(id);
        if (p.clientRead)
            readIds.push_back(id);
    }
    store.setMembers(sql::MemberKind::PrivilegeSetMember, all, allIds);
    store.setMembers(sql::MemberKind::PrivilegeSetMember, edit, editIds);
    store.setMembers(sql::MemberKind::PrivilegeSetMember, read, readIds);
    store.setMembers(sql::MemberKind::PrivilegeGroupMember, itemGroup, itemIds);

    std::int64_t acl = store.insertNamed(NamedKind::Acl, {0, "PublicReadACL", "Everyone reads"});
    store.setAclRules(acl, {{kPublicPatron, kPatronPublic, read}});

    std::int64_t lob = store.insertNamed(NamedKind::ContentClass, {0, kLargeObjectClass, "Large object"});
    std::int64_t rm = store.insertNamed(NamedKind::ResourceManager, {1, "RMDB", "Content folder of the repository"});
    std::int64_t collection = store.insertCollection({1, rm, "CBR.CLLCT001"});
    for (const char* name : kPartTypes) {
        sql::ItemTypeRow part;
        part.name = name;
        part.description = name;
        part.classification = 3;
        part.aclName = "PublicReadACL";
        part.contentClassId = static_cast<int>(lob);
        part.rmCode = static_cast<int>(rm);
        part.collectionCode = static_cast<int>(collection);
        store.insertItemType(part);
    }
    store.insertNamed(NamedKind::LinkType, {0, kFolderLinkType, "Folder contents"});

    sql::UserRow admin;
    admin.name = settings.adminUser;
    admin.description = "Administrator";
    admin.passwordHash = detail::hashPassword(settings.adminPassword);
    admin.privsetId = all;
    store.insertUser(admin);
    store.setMeta("defs_generation", "1");
}

// A repository's settings: where its rows and its content files are.
struct RepositorySettings {
    sql::StoreLocation location;
    std::filesystem::path contentRoot;
};

std::string settingsLine(std::string_view key, const std::string& value)
{
    if (value.find('\n') != std::string::npos || value.find('\r') != std::string::npos)
        throw Exception(kErrInvalidArgument, "a repository setting holds a line break", 0, "Connection");
    return std::string(key) + "=" + value + "\n";
}

// The settings a repository.conf holds, parsed: a request looks for them at
// its start.
struct SettingsFile {
    sql::StoreLocation location;   // its schema empty when the file names none
    std::filesystem::path content;
};

[[noreturn]] void damagedSettings(const std::filesystem::path& path, const std::string& how)
{
    throw Exception(kErrStorage, "the repository settings file " + path.string() + " is damaged: " + how, 0,
                    "Connection");
}

// The file is written whole, each setting on a line of its own ending with
// a line break, and renamed into place: one cut short, emptied, garbled (a
// line that is no setting, or names none of these) or naming PostgreSQL
// without its connection is damage, which is refused
// rather than read as "the embedded database and the folder's content" (a
// library that then reads and stores its files elsewhere).
SettingsFile parseSettings(const std::filesystem::path& path, const std::string& text)
{
    if (text.empty())
        damagedSettings(path, "it is empty");
    if (text.back() != '\n')
        damagedSettings(path, "it is cut short (its last line has no end)");
    if (text.find('\0') != std::string::npos)
        damagedSettings(path, "it holds zero bytes");
    SettingsFile out;
    bool connection = false;
    std::size_t lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            damagedSettings(path, "line " + std::to_string(lineNo) + " is no setting");
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "database") {
            if (value != "postgresql")
                damagedSettings(path, "line " + std::to_string(lineNo) + " names no database engine");
            out.location.engine = sql::Engine::PostgreSQL;
        } else if (key == "connection") {
            out.location.connection = value;
            connection = !value.empty();
        } else if (key == "schema")
            out.location.schema = value;
        else if (key == "content") {
            if (!value.empty())
                out.content = value;
        } else
            damagedSettings(path, "line " + std::to_string(lineNo) + " names no setting of a repository");
    }
    if (out.location.engine == sql::Engine::PostgreSQL && !connection)
        damagedSettings(path, "it names PostgreSQL without its connection");
    return out;
}

// The whole text of a settings file that is there; none when it is not.
std::optional<std::string> settingsText(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::not_found)
        return std::nullopt;   // removed since it was looked at
    if (type != std::filesystem::file_type::regular)
        damagedSettings(path, "it is not a file");
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;   // removed since it was looked at
        throw Exception(kErrStorage,
                        "the repository settings file " + path.string() + " cannot be read: " + std::strerror(error),
                        error, "Connection");
    }
    return text;
}

// The settings files read, by path, with the stamp each had: read again only
// when its stamp moves or while it has not settled, so a file another
// process writes is seen by the next look.
struct KeptSettings {
    std::mutex m;
    std::map<std::string, std::pair<plat::FileStamp, SettingsFile>> byPath;
};

constexpr std::size_t kKeptSettingsMax = 256;

KeptSettings& keptSettings()
{
    static auto* kept = new KeptSettings;   // left to the process's end
    return *kept;
}

std::optional<SettingsFile> settingsFile(const std::filesystem::path& path)
{
    plat::FileStamp stamp;
    if (const DWORD looked = plat::fileStamp(path.string(), &stamp); looked != 0) {
        if (looked == plat::ERROR_FILE_NOT_FOUND || looked == plat::ERROR_PATH_NOT_FOUND)
            return std::nullopt;   // none (one look, as opening it was)
        throw Exception(kErrStorage, "the repository settings file " + path.string() + " cannot be looked at", 0,
                        "Connection");
    }
    KeptSettings& kept = keptSettings();
    {
        std::lock_guard hold(kept.m);
        if (const auto it = kept.byPath.find(path.string()); it != kept.byPath.end() && it->second.first == stamp)
            return it->second.second;
    }
    const std::optional<std::string> text = settingsText(path);
    if (!text)
        return std::nullopt;
    SettingsFile read = parseSettings(path, *text);
    plat::FileStamp after;
    std::lock_guard hold(kept.m);
    if (plat::fileStamp(path.string(), &after) == 0 && after == stamp &&
        plat::fileStampSettled(stamp, static_cast<std::int64_t>(std::time(nullptr)))) {
        if (kept.byPath.size() >= kKeptSettingsMax)
            kept.byPath.clear();
        kept.byPath.insert_or_assign(path.string(), std::make_pair(stamp, read));
    }
    else
        kept.byPath.erase(path.string());
    return read;
}

// The repository's settings: from repository.conf ("key=value" lines:
// "database" postgresql, "connection", "schema", "content"), else the
// embedded database and content of its folder.
RepositorySettings readSettings(const std::filesystem::path& folder, std::string_view name)
{
    RepositorySettings out;
    out.location.file = folder / kDatabaseName;
    out.contentRoot = folder;
    const std::optional<SettingsFile> file = settingsFile(folder / kSettingsName);
    if (!file)
        return out;
    out.location.engine = file->location.engine;
    out.location.connection = file->location.connection;
    out.location.schema = file->location.schema;
    if (!file->content.empty()) {
        // Its own content folder, made with the repository: one not there
        // (not mounted, moved, the name damaged) is not made anew, where
        // the library would store files that its own folder never sees.
        std::error_code ec;
        if (!std::filesystem::is_directory(file->content, ec))
            throw Exception(kErrStorage,
                            "the content folder " + file->content.string() + " that " +
                                (folder / kSettingsName).string() + " names is not there",
                            0, "Connection");
        out.contentRoot = file->content;
    }
    if (out.location.schema.empty())
        out.location.schema = std::string(name);
    return out;
}

// A stored (not empty) file in a content folder or one of its subfolders,
// by its path; empty when it holds none.
std::string storedContentIn(const std::filesystem::path& contentFolder)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(contentFolder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code inner;
        if (it->is_regular_file(inner) && it->file_size(inner) > 0)
            return it->path().string();
        if (it.depth() >= 1)
            it.disable_recursion_pending();   // the layout has one level of subfolders
    }
    return {};
}

}  // namespace

CreateSettings CreateSettings::fromEnvironment()
{
    CreateSettings s;
    auto take = [](const char* variable, std::string& into) {
        if (const char* v = std::getenv(variable))
            into = v;
    };
    take("QAN_HOLDFAST_ADMIN_USER", s.adminUser);
    take("QAN_HOLDFAST_ADMIN_PASSWORD", s.adminPassword);
    take("QAN_HOLDFAST_DATABASE", s.database);
    take("QAN_HOLDFAST_DATABASE_SCHEMA", s.databaseSchema);
    take("QAN_HOLDFAST_CONTENT_FOLDER", s.contentFolder);
    return s;
}

Connection::Connection() = default;

Connection::~Connection()
{
    if (session_)
        session_->close();
}

std::filesystem::path Connection::repositoryFolder(std::string_view name)
{
    if (!validRepositoryName(name))
        throw Exception(kErrInvalidArgument, "not a repository name: " + std::string(name), 0, "Connection");
    return std::filesystem::path(plat::dataHome()) / kRepositoriesFolder / std::string(name);
}

void Connection::createRepository(std::string_view name, const CreateSettings& settings)
{
    std::filesystem::path folder = repositoryFolder(name);
    if (settings.adminUser.empty() || settings.adminPassword.empty())
        throw Exception(kErrInvalidArgument, "a new repository needs its administrator's user id and password", 0,
                        "Connection");
    std::filesystem::path database = folder / kDatabaseName;
    if (std::filesystem::exists(database) || std::filesystem::exists(folder / kSettingsName))
        throw Exception(kErrDefinitionExists, "the repository " + std::string(name) + " exists", 0, "Connection");
    const bool postgres = !settings.database.empty();
    if (postgres)
        sql::checkPostgresConnection(settings.database);
    if (!settings.contentFolder.empty() && !std::filesystem::path(settings.contentFolder).is_absolute())
        throw Exception(kErrInvalidArgument, "the content folder must be an absolute path", 0, "Connection");
    const std::filesystem::path contentRoot =
        settings.contentFolder.empty() ? folder : std::filesystem::path(settings.contentFolder);
    std::error_code ec;
    auto makeFolders = [&] {
        std::filesystem::create_directories(folder, ec);
        if (!ec)
            std::filesystem::create_directories(contentRoot / "content", ec);
        if (ec)
            throw Exception(kErrStorage, "cannot create " + folder.string() + ": " + ec.message(), ec.value(),
                            "Connection");
    };

    if (!postgres && settings.contentFolder.empty()) {
        // The content of a repository whose database is gone (a copy cut
        // short, the file moved away) is not taken for a new one's, whose
        // first opening would remove every file its rows do not name.
        if (const std::string kept = storedContentIn(folder / "content"); !kept.empty())
            throw Exception(kErrStorage,
                            "the repository " + std::string(name) + " has no database " + database.string() +
                                ", but its content folder holds stored files (" + kept + ")",
                            0, "Connection");
        makeFolders();
        // Built under a temporary name, so that a repository is there whole or not at all.
        std::filesystem::path building = folder / "repository.new";
        // With the log of an earlier try too: a log left beside a new
        // database would be read into it.
        const auto removeBuilding = [&] {
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(building.string() + suffix, ec);
        };
        removeBuilding();
        try {
            auto store = sql::Store::open(building, true);
            {
                sql::Store::Transaction tx(*store, true);
                seed(*store, settings);
                tx.commit();
            }
            // Its log copied into the file before the file takes the
            // repository's name: a copy that finds no room (a full disk)
            // would leave the rows in a log under the building name, and
            // the repository's file without them.
            int busy = 1;
            store->select("PRAGMA wal_checkpoint(TRUNCATE)", {}, [&](const sql::ResultRow& row) {
                busy = static_cast<int>(row.integer(0));
                return false;
            });
            if (busy != 0)
                throw Exception(kErrStorage, "cannot create " + database.string() + ": its log cannot be copied into " +
                                                 building.string(),
                                0, "Connection");
        } catch (...) {
            removeBuilding();
            throw;
        }
        std::filesystem::rename(building, database, ec);
        if (ec)
            throw Exception(kErrStorage, "cannot create " + database.string() + ": " + ec.message(), ec.value(),
                            "Connection");
        return;
    }

    // The settings file goes last, so that a repository is there whole or
    // not at all; a PostgreSQL schema that holds a repository already (made
    // by another server of it) is adopted as it is.
    std::string text;
    sql::StoreLocation location;
    if (postgres) {
        location.engine = sql::Engine::PostgreSQL;
        location.connection = settings.database;
        location.schema = settings.databaseSchema.empty() ? std::string(name) : settings.databaseSchema;
        text += settingsLine("database", "postgresql");
        text += settingsLine("connection", location.connection);
        text += settingsLine("schema", location.schema);
    } else {
        location.file = database;
    }
    if (!settings.contentFolder.empty())
        text += settingsLine("content", settings.contentFolder);
    bool adopted = false;
    // A database that cannot be reached leaves no folder behind.
    if (!postgres)
        makeFolders();
    try {
        auto store = sql::Store::open(location, true);
        sql::Store::Transaction tx(*store, true);
        seed(*store, settings);
        tx.commit();
    } catch (const Exception& e) {
        if (e.errorId() != kErrDefinitionExists || !postgres)
            throw;
        sql::Store::open(location, false);   // it must be a repository
        adopted = true;
    }
    if (postgres)
        makeFolders();
    const std::filesystem::path written = folder / (std::string(kSettingsName) + ".new");
    {
        std::ofstream out(written, std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw Exception(kErrStorage, "cannot write " + written.string(), 0, "Connection");
    }
    std::filesystem::rename(written, folder / kSettingsName, ec);
    if (ec)
        throw Exception(kErrStorage, "cannot create " + (folder / kSettingsName).string() + ": " + ec.message(),
                        ec.value(), "Connection");
    if (adopted)
        throw Exception(kErrDefinitionExists,
                        "the repository " + std::string(name) + " exists in the schema " + location.schema, 0,
                        "Connection");
}

namespace detail {
sql::StoreLocation repositoryLocation(std::string_view name)
{
    return readSettings(Connection::repositoryFolder(name), name).location;
}
}  // namespace detail

void Connection::checkRepository(std::string_view name)
{
    if (!validRepositoryName(name))
        throw Exception(kErrConnectRefused, "no repository " + std::string(name), kRcNoRepository, "Connection");
    std::filesystem::path folder = repositoryFolder(name);
    const RepositorySettings settings = readSettings(folder, name);
    if (settings.location.engine == sql::Engine::SQLite && !std::filesystem::exists(settings.location.file))
        throw Exception(kErrConnectRefused, "no repository " + std::string(name), kRcNoRepository, "Connection");
    sql::Store::open(settings.location, false);
}

void Connection::open(std::string_view server,
                      const std::function<std::optional<std::string>(sql::Store&)>& userOf)
{
    if (session_)
        disconnect();
    if (!validRepositoryName(server))
        throw Exception(kErrConnectRefused, "no repository " + std::string(server), kRcNoRepository, "Connection");
    std::filesystem::path folder = repositoryFolder(server);
    const RepositorySettings settings = readSettings(folder, server);
    if (settings.location.engine == sql::Engine::SQLite && !std::filesystem::exists(settings.location.file))
        throw Exception(kErrConnectRefused, "no repository " + std::string(server), kRcNoRepository, "Connection");
    // A server's logins take their stores from the process's pool and hand
    // them back between requests; elsewhere a connection holds its own.
    std::optional<sql::StoreLocation> pool;
    if (detail::servedServerRequest())
        pool = settings.location;
    std::unique_ptr<sql::Store> store =
        pool ? detail::takeStore(*pool, 0).store : sql::Store::open(settings.location, false);
    // A login refused, or failing, hands a store of the pool back.
    struct HandBack {
        std::unique_ptr<sql::Store>& store;
        const std::optional<sql::StoreLocation>& pool;
        ~HandBack()
        {
            if (pool && store)
                detail::parkStore(std::move(store), sql::locationKey(*pool), 0);
        }
    } handBack{store, pool};
    const std::optional<std::string> user = userOf(*store);
    if (!user)
        throw Exception(kErrConnectRefused, "wrong user id or password", kRcBadUserOrPassword, "Connection");
    std::filesystem::create_directories(settings.contentRoot / "content");
    detail::cleanContentFolder(settings.contentRoot, *store);
    session_ = std::make_shared<detail::Session>(folder, settings.contentRoot, std::move(store), *user, std::move(pool));
}

void Connection::connect(std::string_view server, std::string_view userId, std::string_view password,
                         std::string_view /*connectString*/)
{
    open(server, [&](sql::Store& store) -> std::optional<std::string> {
        std::optional<sql::UserRow> user;
        {
            sql::Store::Transaction tx(store, false);
            user = store.user(userId);
            tx.commit();
        }
        // Unknown users are checked against a dummy hash, so both refusals cost the same.
        const bool ok = detail::verifyLoginPassword(user ? user->passwordHash : detail::dummyHash(), password, server) && user;
        return ok ? std::optional<std::string>(user->name) : std::nullopt;
    });
}

void Connection::connectAsOwner(std::string_view server)
{
    open(server, [](sql::Store& store) -> std::optional<std::string> {
        sql::Store::Transaction tx(store, false);
        for (const sql::UserRow& user : store.users())
            if (store.userPrivilege(user.name, detail::kPrivilegeUserAdmin, detail::kPrivilegeEveryItem).id) {
                tx.commit();
                return user.name;
            }
        throw Exception(kErrConnectRefused, "no user of the repository may administer users", kRcBadUserOrPassword,
                        "Connection");
    });
}

void Connection::disconnect()
{
    if (session_)
        session_->close();
    session_.reset();
}

bool Connection::isConnected() const { return session_ && session_->isOpen(); }

std::string Connection::userName() const
{
    if (!isConnected())
        throw Exception(kErrNotConnected, "not connected", 0, "Connection");
    return session_->user();
}

static std::shared_ptr<detail::Session> connected(const std::shared_ptr<detail::Session>& s)
{
    if (!s || !s->isOpen())
        throw Exception(kErrNotConnected, "not connected", 0, "Connection");
    return s;
}

Definitions Connection::definitions() { return Definitions(connected(session_)); }
UserManagement Connection::users() { return UserManagement(connected(session_)); }
Authorization Connection::authorization() { return Authorization(connected(session_)); }
ResourceConfig Connection::resources() { return ResourceConfig(connected(session_)); }

ItemPtr Connection::createItem(std::string_view itemType, int semanticType)
{
    auto s = connected(session_);
    auto info = s->typeInfo(itemType);
    if (!info || info->row.kind != 0)
        throw Exception(kErrDefinitionMissing, "no item type " + std::string(itemType), 0, "Connection");
    return s->newItem(info, semanticType, false);
}

ItemPtr Connection::createComponentRow(std::string_view componentType)
{
    auto s = connected(session_);
    auto info = s->typeInfo(componentType);
    if (!info || info->row.kind != 1)
        throw Exception(kErrDefinitionMissing, "no component type " + std::string(componentType), 0, "Connection");
    return s->newItem(info, 0, true);
}

std::optional<std::string> Connection::changeStamp(std::string_view itemType)
{
    // Both counts only grow: a stamp read before what it stamps can only
    // be older than that, never newer.
    auto s = connected(session_);
    const auto counted = s->changeCountAndGeneration(std::string(itemType));
    if (!counted)
        return std::nullopt;
    return s->repositoryId() + '\n' + counted->second + '\n' + counted->first;
}

std::optional<std::string> Connection::latestVersionId(std::string_view itemId)
{
    auto s = connected(session_);
    // The item's row is read whole by one statement; the user's right to it
    // is asked after, as any later request would ask it: no transaction of
    // their own (on PostgreSQL three statements and a round trip fewer).
    const auto latest = s->store().latestVersion(itemId);
    const bool readable = latest && s->holdsOnItem(latest->aclCode, detail::kPrivilegeItemRead);
    if (!readable)
        return std::nullopt;
    return std::to_string(latest->versionNo);
}

namespace {

ItemPtr storedItemStub(const std::shared_ptr<detail::Session>& s, std::string_view itemId, std::string_view versionId)
{
    if (itemId.empty() || itemId.size() > 26 || versionId.size() > 9)
        throw Exception(kErrInvalidArgument, "not a persistent id", 0, "Connection");
    return s->itemStub(std::string(itemId), std::string(versionId), {});
}

}  // namespace

ItemPtr Connection::itemFromPid(std::string_view itemId, std::string_view versionId)
{
    ItemPtr item = storedItemStub(connected(session_), itemId, versionId);
    item->retrieve(kRetrieveAttributes);
    return item;
}

ItemPtr Connection::itemHeadFromPid(std::string_view itemId, std::string_view versionId)
{
    ItemPtr item = storedItemStub(connected(session_), itemId, versionId);
    item->retrieveHead();
    return item;
}

}  // namespace hf
