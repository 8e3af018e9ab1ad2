// server/repository/holdfast/session.cpp — the inside of a connection.

#include "server/repository/holdfast/session.h"

#include "platform/servingthreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <random>

namespace hf::detail {

namespace {
// The meta rows of counted changes: the item types counted, one a line, and
// the count of each.
constexpr const char* kCountedTypesKey = "counted_item_types";
const std::string kChangesKeyPrefix(sql::kChangeCountPrefix);
constexpr const char* kRepositoryIdKey = "repository_id";

// The request the calling thread serves (ServerRequest); 0 for none. Numbers
// come from one counter, so that no two requests of any threads share one.
std::atomic<std::uint64_t> requestCounter{0};
thread_local std::uint64_t currentRequest = 0;
thread_local ServerRequest* currentServerRequest = nullptr;
}  // namespace

void throwMissing(const std::string& what, const char* location)
{
    throw Exception(kErrDefinitionMissing, "no " + what, 0, location);
}

void throwExists(const std::string& what, const char* location)
{
    throw Exception(kErrDefinitionExists, what + " exists already", 0, location);
}

void checkDefinitionName(std::string_view name, const char* location)
{
    if (name.empty() || name.size() > 128)
        throw Exception(kErrInvalidArgument, "a name of 1 to 128 characters is needed", 0, location);
}

std::string timestampNow()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d.%02d.%02d.%06lld", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
    return buffer;
}

// ---- the pool of stores ----------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> sessionCounter{0};

struct IdleStore {
    std::unique_ptr<sql::Store> store;
    std::uint64_t lastUser = 0;
    std::chrono::steady_clock::time_point parkedAt{};
};

struct StorePool {
    std::mutex lock;
    std::condition_variable parked;
    std::map<std::string, std::vector<IdleStore>> idle;   // the latest handed back last
    std::map<std::string, std::size_t> inUse;             // taken and not handed back
};

StorePool& storePool()
{
    static StorePool* pool = new StorePool;   // kept for the life of the process
    return *pool;
}

// Under the pool's lock: the stores idle for kStoreIdle go (into closing,
// to be closed outside the lock), so that a burst of requests long past
// holds none of the database's connections that another server may need.
void dropLongIdle(std::vector<IdleStore>& idle, std::vector<std::unique_ptr<sql::Store>>& closing)
{
    const auto now = std::chrono::steady_clock::now();
    auto kept = std::find_if(idle.begin(), idle.end(), [&](const IdleStore& s) { return now - s.parkedAt < kStoreIdle; });
    for (auto it = idle.begin(); it != kept; ++it)
        closing.push_back(std::move(it->store));
    idle.erase(idle.begin(), kept);
}

std::size_t idleStoresKept()
{
    const int serving = plat::servingThreads();
    return static_cast<std::size_t>(std::max(serving > 0 ? serving : plat::defaultServingThreads(), 1));
}
}  // namespace

TakenStore takeStore(const sql::StoreLocation& location, std::uint64_t taker)
{
    const std::string key = sql::locationKey(location);
    StorePool& pool = storePool();
    const auto takeIdle = [&](std::vector<IdleStore>& idle) {
        TakenStore taken;
        auto own = std::find_if(idle.rbegin(), idle.rend(), [&](const IdleStore& s) { return s.lastUser == taker; });
        auto at = own != idle.rend() ? std::prev(own.base()) : std::prev(idle.end());
        taken.lastUsedByTaker = own != idle.rend();
        taken.store = std::move(at->store);
        idle.erase(at);
        ++pool.inUse[key];
        return taken;
    };
    std::vector<std::unique_ptr<sql::Store>> closing;   // closed once the lock is left
    {
        const std::lock_guard<std::mutex> held(pool.lock);
        std::vector<IdleStore>& idle = pool.idle[key];
        dropLongIdle(idle, closing);
        if (!idle.empty())
            return takeIdle(idle);
    }
    try {
        TakenStore taken{sql::Store::open(location, false), false};
        const std::lock_guard<std::mutex> held(pool.lock);
        ++pool.inUse[key];
        return taken;
    } catch (const Exception&) {
        // The database refuses another connection (its limit of them, as a
        // rule) while this process holds some: one of those comes back as
        // soon as its request ends.
        std::unique_lock<std::mutex> held(pool.lock);
        std::vector<IdleStore>& idle = pool.idle[key];
        if (pool.inUse[key] == 0 || !pool.parked.wait_for(held, kStoreWait, [&] { return !idle.empty(); }))
            throw;
        return takeIdle(idle);
    }
}

void parkStore(std::unique_ptr<sql::Store> store, const std::string& locationKey, std::uint64_t lastUser)
{
    if (!store)
        return;
    StorePool& pool = storePool();
    std::vector<std::unique_ptr<sql::Store>> closing;   // closed once the lock is left
    {
        const std::lock_guard<std::mutex> held(pool.lock);
        if (std::size_t& used = pool.inUse[locationKey]; used > 0)
            --used;
        std::vector<IdleStore>& idle = pool.idle[locationKey];
        dropLongIdle(idle, closing);
        if (idle.size() < idleStoresKept() && !store->inTransaction())
            idle.push_back({std::move(store), lastUser, std::chrono::steady_clock::now()});
    }
    pool.parked.notify_one();
    // One not kept closes here, outside the lock.
}

// ---- Session ---------------------------------------------------------------------------

Session::Session(std::filesystem::path folder, std::filesystem::path contentRoot, std::unique_ptr<sql::Store> store,
                 std::string user, std::optional<sql::StoreLocation> pool)
    : folder_(std::move(folder)), contentRoot_(std::move(contentRoot)), store_(std::move(store)),
      pool_(std::move(pool)), poolKey_(pool_ ? sql::locationKey(*pool_) : std::string()), id_(++sessionCounter),
      user_(std::move(user))
{
    // Nearly every transaction asks for the user's rights: read with its begin.
    if (store_)
        store_->readPrivilegesAtBegin(user_, kPrivilegeEveryItem);
}

Session::~Session()
{
    if (pool_ && store_) {
        try {
            detail::parkStore(std::move(store_), poolKey_, id_);
        } catch (...) {
            // No room to keep it: the store closes with the session.
        }
    }
}

sql::Store& Session::store()
{
    if (!open_)
        throw Exception(kErrNotConnected, "not connected", 0, "Session");
    if (pool_) {
        if (!store_) {
            TakenStore taken = takeStore(*pool_, id_);
            store_ = std::move(taken.store);
            if (!taken.lastUsedByTaker)
                forgetStoreState();
        }
        if (ServerRequest* request = currentServerRequest; request && notedRequest_ != currentRequest) {
            request->sessions_.push_back(weak_from_this());
            notedRequest_ = currentRequest;
        }
    }
    return *store_;
}

void Session::parkStore()
{
    if (pool_ && store_ && !store_->inTransaction())
        detail::parkStore(std::move(store_), poolKey_, id_);
}

void Session::forgetStoreState()
{
    // The rights read with a begin, the marks and versions of the last looks
    // belong to the store they were read on; the definitions themselves
    // stand while the generation does, which the next look reads.
    store_->readPrivilegesAtBegin(user_, kPrivilegeEveryItem);
    cacheVersion_.reset();
    setCacheMark(std::nullopt);
    readerVersion_.reset();
    readerKnown_ = false;
    lookRequest_ = 0;
    countsInRequest_.clear();
}

void Session::close()
{
    types_.clear();
    missingTypes_.clear();
    mimeTypes_.clear();
    translated_.clear();
    translatedIndex_.clear();
    if (pool_)
        detail::parkStore(std::move(store_), poolKey_, id_);
    store_.reset();
    open_ = false;
}

sql::ItemTypeRow Session::requireItemType(std::string_view name)
{
    auto info = typeInfo(name);
    if (!info || info->row.kind != 0)
        throw Exception(kErrItemTypeMissing, "no item type " + std::string(name), 0, "Session");
    return info->row;
}

bool Session::userHasPrivilege(std::string_view privilege)
{
    return store().userPrivilege(user_, privilege, kPrivilegeEveryItem).id.has_value();
}

namespace {
bool holdsWithPrivilege(sql::Store& store, const std::string& user, std::int64_t aclCode,
                        const sql::Store::UserPrivilege& held)
{
    if (!held.id)
        return false;
    return held.everyItem || store.aclGrants(aclCode, user, *held.id);
}
}  // namespace

bool Session::holdsOnItem(std::int64_t aclCode, std::string_view privilege)
{
    return holdsWithPrivilege(store(), user_, aclCode, store().userPrivilege(user_, privilege, kPrivilegeEveryItem));
}

void Session::requireOnItem(const sql::ItemRecord& item, std::string_view privilege)
{
    requireOnItem(item, privilege, store().userPrivilege(user_, privilege, kPrivilegeEveryItem));
}

void Session::requireOnItem(const sql::ItemRecord& item, std::string_view privilege,
                            const sql::Store::UserPrivilege& held)
{
    if (!holdsWithPrivilege(store(), user_, item.aclCode, held))
        throw Exception(kErrNotAuthorized,
                        "the user " + user_ + " may not " + std::string(privilege) + " the item " + item.itemId, 0,
                        "Item");
}

std::pair<sql::Store::UserPrivilege, sql::Store::UserPrivilege> Session::userPrivileges(std::string_view first,
                                                                                        std::string_view second)
{
    return store().userPrivileges(user_, first, second, kPrivilegeEveryItem);
}

std::optional<sql::QueryReader> Session::queryReader()
{
    // Inside a transaction, a database unchanged since the last look holds
    // the user's privileges as they were.
    const auto version = store().snapshotVersion();
    if (!version || version != readerVersion_) {
        const auto held = store().userPrivilege(user_, kPrivilegeItemRead, kPrivilegeEveryItem);
        reader_ = held.everyItem && held.id ? std::nullopt
                                             : std::optional<sql::QueryReader>(sql::QueryReader{user_, held.id.value_or(0)});
        readerVersion_ = version;
        readerKnown_ = true;
    }
    return reader_;
}

std::optional<std::pair<std::string, std::optional<sql::QueryReader>>> Session::lastQueryContext() const
{
    if (!readerKnown_ || !cacheVersion_ || cacheGeneration_.empty())
        return std::nullopt;
    return std::make_pair(cacheGeneration_, reader_);
}

bool Session::queryContextSeenAt(std::uint64_t snapshotVersion) const
{
    return readerKnown_ && cacheVersion_ == snapshotVersion && readerVersion_ == snapshotVersion &&
           !cacheGeneration_.empty();
}

void Session::requirePrivilege(std::string_view privilege)
{
    if (!userHasPrivilege(privilege))
        throw Exception(kErrNotAuthorized, "the user " + user_ + " lacks the privilege " + std::string(privilege), 0,
                        "Session");
}

void Session::refreshCache()
{
    // Inside a transaction, a database unchanged since the last look has
    // unchanged definitions too: no need to read the generation again.
    auto& s = store();
    const auto version = s.snapshotVersion();
    if (version && cacheVersion_ == version)
        return;
    // Outside a transaction, one look a request.
    if (!version && lookedInThisRequest())
        return;
    // Nothing committed since the last look outside a transaction (which
    // any transaction now began after) but this session's own commits: the
    // definitions stand.
    const auto mark = s.commitMark();
    if (markStands(mark)) {
        if (version)
            cacheVersion_ = version;
        return;
    }
    // A writer of items that may run again takes the definitions the
    // request looked at outside a transaction without waiting for its
    // begin, which checks them before anything it writes.
    if (version && lookedInThisRequest() && s.backend().expectGenerationAtBegin(cacheGeneration_)) {
        cacheVersion_ = version;
        return;
    }
    // A reader's or a writer of items' transaction read the generation as
    // it began, and neither changes the definitions: that look, made within
    // the request, stands for the request's look outside a transaction
    // too, as one made at the request's start would.
    const bool readAtBegin = version && s.backend().generationReadAtBegin().has_value();
    std::string generation = s.meta("defs_generation").value_or("0");
    // A look outside a transaction that finds the generation as it was
    // leaves the version of the last look inside one standing: a snapshot
    // of that version still holds these definitions.
    if (!version && generation == cacheGeneration_) {
        setCacheMark(mark);
        lookedNow();
        return;
    }
    // Inside a transaction the mark cannot vouch for what it reads (its own
    // changes may yet be rolled back); the same generation keeps the mark.
    if (!version || generation != cacheGeneration_)
        setCacheMark(version ? std::nullopt : mark);
    if (generation != cacheGeneration_) {
        types_.clear();
        manyItemTypes_.clear();   // a type's id may name another type now
        missingTypes_.clear();
        mimeTypes_.clear();
        countedTypes_.clear();
        const std::string counted = s.meta(kCountedTypesKey).value_or("");
        for (std::size_t start = 0; start < counted.size();) {
            std::size_t end = counted.find('\n', start);
            if (end == std::string::npos)
                end = counted.size();
            if (end > start)
                countedTypes_.insert(counted.substr(start, end - start));
            start = end + 1;
        }
        cacheGeneration_ = generation;
    }
    cacheVersion_ = s.snapshotVersion();
    const bool requestsFirstLook = currentRequest != 0 && !lookedInThisRequest();
    if (!version || readAtBegin)
        lookedNow();
    // Where the begin read the change counts with the generation, they are
    // the request's look at them too, as that of its start would be.
    if (readAtBegin && requestsFirstLook)
        if (const auto* counts = s.backend().countsReadAtBegin())
            for (const std::string& type : countedTypes_) {
                const auto count = counts->find(type);
                countsInRequest_[type] = count == counts->end() ? "0" : count->second;
            }
}

bool Session::lookedInThisRequest() const
{
    return lookRequest_ != 0 && lookRequest_ == currentRequest && !cacheGeneration_.empty();
}

void Session::lookedNow()
{
    if (lookRequest_ != currentRequest)
        countsInRequest_.clear();
    lookRequest_ = currentRequest;
}

void Session::definitionsChanged()
{
    auto& s = store();
    std::int64_t g = std::stoll(s.meta("defs_generation").value_or("0"));
    s.setMeta("defs_generation", std::to_string(g + 1));
    types_.clear();
    missingTypes_.clear();
    mimeTypes_.clear();
    cacheGeneration_.clear();
    cacheVersion_.reset();
    setCacheMark(std::nullopt);
    lookRequest_ = 0;
    countsInRequest_.clear();
}

bool Session::markStands(const std::optional<std::string>& mark)
{
    if (!mark || !cacheMark_)
        return false;
    if (*mark == *cacheMark_)
        return true;
    // The session's own commits change nothing kept under the mark: one
    // that changes the definitions forgets the mark, and one that counts a
    // change forgets that count (itemChanged).
    if (!store().backend().onlyOwnCommitsBetween(*cacheMark_, *mark))
        return false;
    cacheMark_ = mark;
    return true;
}

void Session::setCacheMark(std::optional<std::string> mark)
{
    if (mark != cacheMark_)
        countsAtMark_.clear();
    cacheMark_ = std::move(mark);
}

std::string Session::definitionsGeneration()
{
    refreshCache();
    return cacheGeneration_;
}

bool Session::countsChanges(const std::string& itemType)
{
    refreshCache();
    return countedTypes_.count(itemType) != 0;
}

void Session::countChanges(const std::string& itemType)
{
    if (countsChanges(itemType))
        return;
    std::string counted = store().meta(kCountedTypesKey).value_or("");
    counted.append(itemType).push_back('\n');
    store().setMeta(kCountedTypesKey, counted);
    definitionsChanged();
}

std::optional<std::string> Session::changeCount(const std::string& itemType)
{
    if (!countsChanges(itemType))
        return std::nullopt;
    return store().meta(kChangesKeyPrefix + itemType).value_or("0");
}

std::optional<std::pair<std::string, std::string>> Session::changeCountAndGeneration(const std::string& itemType)
{
    // Outside a transaction the generation and the count are read with one
    // look; while the generation is the one the cache holds, so are the
    // item types counted. Under the commit mark of that look the count read
    // then stands.
    if (!cacheGeneration_.empty() && !store().inTransaction()) {
        if (lookedInThisRequest()) {
            if (countedTypes_.count(itemType) == 0)
                return std::nullopt;
            if (auto known = countsInRequest_.find(itemType); known != countsInRequest_.end())
                return std::make_pair(known->second, cacheGeneration_);
        }
        const auto mark = store().commitMark();
        if (markStands(mark)) {
            if (countedTypes_.count(itemType) == 0)
                return std::nullopt;
            if (auto known = countsAtMark_.find(itemType); known != countsAtMark_.end())
                return std::make_pair(known->second, cacheGeneration_);
        }
        // The request's rights and login read with it, where the engine
        // pays a round trip for each statement: its first writer need not
        // wait for them.
        store().backend().readAtBeginWithNext();
        auto [generation, count] = store().meta("defs_generation", kChangesKeyPrefix + itemType);
        if (generation.value_or("0") == cacheGeneration_) {
            setCacheMark(mark);
            if (countedTypes_.count(itemType) == 0)
                return std::nullopt;
            const std::string value = count.value_or("0");
            if (cacheMark_)
                countsAtMark_[itemType] = value;
            lookedNow();
            if (currentRequest != 0)
                countsInRequest_[itemType] = value;
            return std::make_pair(value, cacheGeneration_);
        }
    }
    auto count = changeCount(itemType);
    if (!count)
        return std::nullopt;
    if (!store().inTransaction() && lookedInThisRequest())
        countsInRequest_[itemType] = *count;
    return std::make_pair(std::move(*count), cacheGeneration_);
}

std::string Session::repositoryId()
{
    if (!repositoryId_.empty())
        return repositoryId_;
    auto& s = store();
    std::optional<std::string> id = s.meta(kRepositoryIdKey);
    if (!id) {
        std::random_device random;
        char made[33];
        std::snprintf(made, sizeof made, "%08x%08x%08x%08x", random(), random(), random(), random());
        sql::Store::Transaction tx(s, true);
        id = s.meta(kRepositoryIdKey);   // another server may have been first
        if (!id) {
            s.setMeta(kRepositoryIdKey, made);
            id = made;
        }
        tx.commit();
    }
    repositoryId_ = *id;
    return repositoryId_;
}

void Session::itemChanged(std::int64_t typeId)
{
    refreshCache();
    if (countedTypes_.empty())
        return;
    const auto type = typeInfo(typeId);
    if (!type || countedTypes_.count(type->row.name) == 0)
        return;
    store().countMeta(kChangesKeyPrefix + type->row.name);   // writers of other items count too
    countsAtMark_.erase(type->row.name);
    countsInRequest_.erase(type->row.name);
}

std::shared_ptr<const sql::TranslatedQuery> Session::translatedQuery(const std::string& key)
{
    auto found = translatedIndex_.find(key);
    if (found == translatedIndex_.end())
        return nullptr;
    translated_.splice(translated_.begin(), translated_, found->second);
    return translated_.front().second;
}

void Session::keepTranslatedQuery(const std::string& key, std::shared_ptr<const sql::TranslatedQuery> query)
{
    if (translatedIndex_.count(key) != 0)
        return;
    if (translated_.size() >= kTranslatedQueries) {
        translatedIndex_.erase(translated_.back().first);
        translated_.pop_back();
    }
    translated_.emplace_front(key, std::move(query));
    translatedIndex_[key] = translated_.begin();
}

std::shared_ptr<const TypeInfo> Session::typeInfo(std::int64_t typeId)
{
    refreshCache();
    auto it = types_.find(typeId);
    if (it != types_.end())
        return it->second;
    auto row = store().itemTypeById(typeId);
    if (!row)
        return nullptr;
    auto info = std::make_shared<TypeInfo>();
    info->row = std::move(*row);
    for (const auto& a : info->row.attributes) {
        auto def = store().attrDefById(a.attrId);
        if (!def)
            throw Exception(kErrStorage, "attribute definition missing", 0, "Session");
        info->attributes.push_back(std::move(*def));
    }
    if (auto acl = store().named(sql::NamedKind::Acl, info->row.aclName))
        info->aclCode = acl->id;
    types_[typeId] = info;
    return info;
}

std::optional<sql::NamedRow> Session::mimeType(std::string_view name)
{
    refreshCache();
    if (auto kept = mimeTypes_.find(name); kept != mimeTypes_.end())
        return kept->second;
    auto row = store().named(sql::NamedKind::MimeType, name);
    if (row)
        mimeTypes_.emplace(std::string(name), *row);
    return row;
}

std::shared_ptr<const TypeInfo> Session::typeInfo(std::string_view name)
{
    refreshCache();
    for (const auto& [id, info] : types_)
        if (info->row.name == name)
            return info;
    if (missingTypes_.count(name) != 0)
        return nullptr;
    auto row = store().itemType(name);
    if (!row) {
        missingTypes_.emplace(name);
        return nullptr;
    }
    return typeInfo(row->id);
}

}  // namespace hf::detail


namespace hf::sql {
std::uint64_t servedRequest() { return detail::currentRequest; }

std::string locationKey(const StoreLocation& location)
{
    return location.engine == Engine::PostgreSQL ? "postgresql\n" + location.connection + "\n" + location.schema
                                                 : "sqlite\n" + location.file.lexically_normal().string();
}
}  // namespace hf::sql

namespace hf::detail {
ServerRequest* servedServerRequest() { return currentServerRequest; }
}  // namespace hf::detail

namespace hf {
ServerRequest::ServerRequest() : outer_(detail::currentRequest), outerRequest_(detail::currentServerRequest)
{
    detail::currentRequest = ++detail::requestCounter;
    detail::currentServerRequest = this;
}
void ServerRequest::parkStores()
{
    for (const std::weak_ptr<detail::Session>& noted : sessions_)
        if (const std::shared_ptr<detail::Session> session = noted.lock())
            session->parkStore();
    sessions_.clear();
}
ServerRequest::~ServerRequest()
{
    detail::currentRequest = outer_;
    detail::currentServerRequest = outerRequest_;
}
}  // namespace hf
